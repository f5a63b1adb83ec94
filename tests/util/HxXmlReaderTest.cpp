/*
 * Exercises the pull reader: finding elements, converting their text to typed values, dispatching
 * nodes to handlers, and decoding several encodings from memory, files and global blocks. The
 * reader only moves forward, so tests look up elements in document order and each read continues
 * from where the last one stopped. A return of 1 means success for most calls, whereas ReadNode
 * returns 0 for each node delivered. The remaining tests cover the free functions that sniff an
 * encoding, read the head of a file, parse colour lists and rewrite a file as UTF-16.
 */
#include "util/HxXmlReader.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. Callers that pass a literal create a temporary string that is gone before the first
// read, so those tests rely on the reader not needing the caller's bytes after OpenMemory.
std::unique_ptr<HxXmlReader> OpenText(const std::string& doc, int codePage = -1) {
  auto r = std::make_unique<HxXmlReader>();
  EXPECT_EQ(r->Init(0, nullptr), 1);
  EXPECT_EQ(r->OpenMemory(doc.data(), doc.size(), codePage), 1);
  return r;
}

TEST(HxXmlReader, TypedValues) {
  auto r = OpenText("<r><b>TRUE</b><c>yes</c><p>135.5, 35.25</p><q>135.5</q><n>-42</n><col>255,0,0</col></r>");
  int flag = -1;
  // "B" finds <b>, so element lookup ignores case.
  ASSERT_EQ(r->FindElement(u"B", 0), 1);
  EXPECT_EQ(r->ReadBool(flag), 1);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(r->FindElement(u"c", 0), 1);
  // The return value says that a text was read, and the flag says what it meant. "yes" is read
  // successfully but counts as false, while "TRUE" is true.
  EXPECT_EQ(r->ReadBool(flag), 1);
  EXPECT_EQ(flag, 0);
  double x = 0, y = 0;
  ASSERT_EQ(r->FindElement(u"p", 0), 1);
  ASSERT_EQ(r->ReadPoint(x, y), 1);
  EXPECT_EQ(x, 135.5);
  EXPECT_EQ(y, 35.25);
  ASSERT_EQ(r->FindElement(u"q", 0), 1);
  // A point needs two numbers, so a single one fails.
  EXPECT_EQ(r->ReadPoint(x, y), 0);
  int n = 0;
  ASSERT_EQ(r->FindElement(u"n", 0), 1);
  ASSERT_EQ(r->ReadInt(n), 1);
  EXPECT_EQ(n, -42);
  COLORREF c = 0;
  ASSERT_EQ(r->FindElement(u"col", 0), 1);
  ASSERT_EQ(r->ReadColor(c), 1);
  // Red is the low byte of a COLORREF, so 255,0,0 is 255.
  EXPECT_EQ(c, 255u);
}

// With no text to find, ReadText returns 0 and has already consumed the end tag. The reader stands
// on </a>, and the next boundary is the start of <b>. Code that skips one more end tag after a
// failed ReadText would go too far.
TEST(HxXmlReader, ReadTextOfAnEmptyElementReadsItsEnd) {
  auto r = OpenText("<r><a></a><b>x</b></r>");
  ASSERT_EQ(r->FindElement(u"a", 0), 1);
  std::u16string text;
  EXPECT_EQ(r->ReadText(text), 0);
  EXPECT_EQ(r->GetNodeType(), HXXML_NODE_END_ELEMENT);
  EXPECT_EQ(r->NextBoundary(), 1);
  EXPECT_EQ(std::u16string(r->GetLocalName()), u"b");
}

// Records the type of each node a handler receives. Note returns -1 at the call whose number,
// counted from 1, equals stopAt, and 0 otherwise. The default -1 never equals a count, so nothing
// is stopped.
struct Counter : HxXmlReader {
  std::vector<int> seen;
  int stopAt = -1;
  int OnXmlDeclaration() override { return Note(HXXML_NODE_XML_DECLARATION); }
  int OnElement() override { return Note(HXXML_NODE_ELEMENT); }
  int OnText() override { return Note(HXXML_NODE_TEXT); }
  int OnCData() override { return Note(HXXML_NODE_CDATA); }
  int OnComment() override { return Note(HXXML_NODE_COMMENT); }
  int OnProcessingInstruction() override { return Note(HXXML_NODE_PROCESSING_INSTRUCTION); }
  int Note(int t) {
    seen.push_back(t);
    return static_cast<int>(seen.size()) == stopAt ? -1 : 0;
  }
};

TEST(HxXmlReader, ReadAllCallsOneHandlerPerNodeAndStops) {
  std::string doc = "<?xml version=\"1.0\"?><r><!--c--><?p x?><a>t</a><![CDATA[d]]></r>";
  Counter all;
  all.Init();
  ASSERT_EQ(all.OpenMemory(doc.data(), doc.size()), 1);
  EXPECT_EQ(all.ReadAll(), 1);
  // In order: declaration, r, comment, processing instruction, a, its text, CDATA. End tags add no
  // entry.
  std::vector<int> want = {17, 1, 8, 7, 1, 3, 4};
  EXPECT_EQ(all.seen, want);
  Counter stop;
  stop.stopAt = 2;
  stop.Init();
  ASSERT_EQ(stop.OpenMemory(doc.data(), doc.size()), 1);
  // The second node is <r>. Its handler returns -1, and ReadAll passes that value on, which keeps
  // a stop by the handler distinct from 0 for a broken document.
  EXPECT_EQ(stop.ReadAll(), -1);
  Counter bad;
  bad.Init();
  std::string broken = "<r><a></r>";
  ASSERT_EQ(bad.OpenMemory(broken.data(), broken.size()), 1);
  EXPECT_EQ(bad.ReadAll(), 0);
  EXPECT_FALSE(bad.GetErrorText().empty());
}

// Callback for ForEachChild: the first pointer carries the vector to fill, and returning 0 lets
// the walk continue.
int CollectNames(const char16_t* name, void* argument, void*) {
  static_cast<std::vector<std::u16string>*>(argument)->push_back(name);
  return 0;
}

TEST(HxXmlReader, ForEachChildAndAttributes) {
  auto r = OpenText("<r><Placemark id=\"7\" idref=\"k\"><name>n</name><Point><coordinates>1,2</coordinates></Point></Placemark><x/></r>");
  ASSERT_EQ(r->FindElement(u"placemark", 0), 1);
  std::u16string v;
  EXPECT_EQ(r->FindAttribute(u"id", v), 1);
  EXPECT_EQ(v, u"7");
  // Attribute names are compared exactly, unlike element names.
  EXPECT_EQ(r->FindAttribute(u"ID", v), 0);
  // A null name is accepted and gives the value of the last attribute here, not the first.
  EXPECT_EQ(r->FindAttribute(nullptr, v), 1);
  EXPECT_EQ(v, u"k");
  std::vector<std::u16string> names;
  EXPECT_EQ(r->ForEachChild(CollectNames, &names, nullptr), 1);
  // Despite its name, the walk also reaches deeper levels: coordinates lies inside Point. It ends
  // with the Placemark, so the next element is its sibling x.
  std::vector<std::u16string> want = {u"name", u"Point", u"coordinates"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(r->NextElement(), 1);
  EXPECT_EQ(std::u16string(r->GetQualifiedName()), u"x");
}

TEST(HxXmlReader, JapaneseEncodingsAndUtf16WithoutMark) {
  auto dir = TestFolder("reader-enc");
  // The second byte of the last character is 5C, the ASCII backslash, so the pair must be decoded
  // as a unit.
  std::ofstream(dir / "sjis.xml", std::ios::binary) << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x93\xfa\x96\x7b\x81\x5c</a>";
  std::ofstream(dir / "euc.xml", std::ios::binary) << "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\xc6\xfc\xcb\xdc</a>";
  std::u16string w = u"<?xml version=\"1.0\"?><a>日本</a>";
  std::ofstream(dir / "u16.xml", std::ios::binary) << std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  // This reader honours the Latin-1 declaration: the single byte E9 becomes é, although it would
  // not be valid UTF-8.
  std::ofstream(dir / "latin.xml", std::ios::binary) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>";
  struct Case {
    const char* file;
    std::u16string text;
  } cases[] = {{"sjis.xml", u"日本―"}, {"euc.xml", u"日本"}, {"u16.xml", u"日本"}, {"latin.xml", u"é"}};
  for (const auto& c : cases) {
    HxXmlReader r;
    r.Init();
    ASSERT_EQ(r.Open(PathU(dir / c.file), -1), 1) << c.file;
    ASSERT_EQ(r.FindElement(u"a", 0), 1) << c.file;
    std::u16string text;
    ASSERT_EQ(r.ReadText(text), 1) << c.file;
    EXPECT_EQ(text, c.text) << c.file;
  }
  HxXmlReader r;
  r.Init();
  EXPECT_EQ(r.Open(PathU(dir / "missing.xml")), 0);
}

TEST(HxXmlReader, ShiftJisCharacterSplitAcrossInputBlocks) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>";
  // Pads the document to 65,535 bytes, so the lead byte is the last of the first 65,536 and its
  // partner begins the next block.
  doc += std::string(65536 - doc.size() - 1, 'x');
  doc += "\x93\xfa</a>";
  auto r = OpenText(doc);
  ASSERT_EQ(r->FindElement(u"a", 0), 1);
  std::u16string text;
  ASSERT_EQ(r->ReadText(text), 1);
  EXPECT_EQ(text.back(), u'日');
}

TEST(HxXmlReader, ExternalEntitiesAndNetworkAreRefused) {
  auto dir = TestFolder("reader-xxe");
  std::ofstream(dir / "secret.txt") << "SECRET";
  std::string doc = "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + (dir / "secret.txt").string() +
                    "\"><!ENTITY y SYSTEM \"http://127.0.0.1:1/x\">]><a>&x;&y;</a>";
  auto r = OpenText(doc);
  std::u16string all;
  // Reading stops at the first node that fails, which is a valid outcome here. What matters is
  // that the file's content is not among the values collected.
  while (r->ReadNode() == 0)
    if (const char16_t* v = r->GetValue()) all += v;
  EXPECT_EQ(N(all).find("SECRET"), std::string::npos);
}

TEST(HxXmlReader, EntityExpansionIsBounded) {
  std::string doc = "<!DOCTYPE a [<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
  // Each entity refers eight times to the one before, so a11 would stand for 8 to the power 11, or
  // 8,589,934,592, copies of a0. The reader must stop well before that, and the text delivered
  // must stay under 10,485,760 characters.
  for (int i = 1; i < 12; ++i)
    doc += "<!ENTITY a" + std::to_string(i) + " \"&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";&a" +
           std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";&a" +
           std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";\">";
  doc += "]><a>&a11;</a>";
  auto r = OpenText(doc);
  size_t total = 0;
  while (r->ReadNode() == 0)
    if (const char16_t* v = r->GetValue()) total += std::char_traits<char16_t>::length(v);
  EXPECT_LT(total, 10u << 20);
}

// The results are Windows code page numbers. 0 means that sniffing has no answer, not that the
// document is unreadable: a Latin-1 file gives 0 here and is still read correctly by the reader.
// The two UTF-16 cases end at their first zero byte, so the mark alone decides them.
TEST(HxXmlSniffEncoding, Table) {
  struct Case {
    std::string bytes;
    int cp;
  } cases[] = {
      {"\xFF\xFE<\0", 1200},
      {"\xFE\xFF\0<", 1201},
      {"\xEF\xBB\xBF<a/>", 65001},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", 65001},
      {"<?xml version=\"1.0\" encoding='Shift-JIS'?>", 932},
      {"<?xml version=\"1.0\" encoding=\"EUC-JP\"?>", 20932},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0},
      {"<?xml version=\"1.0\" encoding=\"\"?>", 0},
      {"<a/>", 0},
      {"x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(HxXmlSniffEncoding(c.bytes.data(), c.bytes.size()), c.cp) << c.bytes;
}

TEST(HxXmlReaderText, ColorListAndHeadAndUtf16Rewrite) {
  EXPECT_EQ(HxParseColorList(u"255,0,0"), 255u);
  // Values fill the number from the low byte upwards, and blanks separate them as well as commas.
  // A fourth value goes into the top byte.
  EXPECT_EQ(HxParseColorList(u"1 2 3 4"), 0x04030201u);
  auto dir = TestFolder("reader-head");
  std::ofstream(dir / "s.xml", std::ios::binary) << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<a>\x93\xfa\x96\x7b</a>";
  std::u16string head;
  // A count of 7 is refused, while 10 succeeds and yields nine characters.
  EXPECT_EQ(HxXmlReadFileHead(PathU(dir / "s.xml"), head, 7), 0);
  ASSERT_EQ(HxXmlReadFileHead(PathU(dir / "s.xml"), head, 10), 1);
  EXPECT_EQ(head, u"<?xml ver");
  ASSERT_EQ(HxXmlToUtf16File(PathU(dir / "s.xml"), PathU(dir / "w.xml")), 1);
  std::ifstream in(dir / "w.xml", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string w = HxXmlHeadToWide(bytes.data(), bytes.size(), 1200);
  // The declaration must name the new encoding, otherwise the rewritten file would contradict its
  // own bytes. The line break passes through unchanged.
  EXPECT_EQ(w, u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a>日本</a>");
  std::ofstream(dir / "bad.xml", std::ios::binary) << "<a/>";
  // Without a declaration the rewrite fails, and it must not leave an output file behind.
  EXPECT_EQ(HxXmlToUtf16File(PathU(dir / "bad.xml"), PathU(dir / "w2.xml")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "w2.xml"));
}

}  // namespace

// A global memory block as the input: read as a file would be; with the flag
// set the block goes with the reader, without it the caller keeps it.
TEST(HxXmlReader, GlobalBlockInput) {
  const std::string doc = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r><t>\x93\xfa</t></r>";
  for (int freeWithStream : {0, 1}) {
    // A movable block has no fixed address, so it is locked for the copy and unlocked before the
    // handle is handed over.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, doc.size());
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), doc.data(), doc.size());
    GlobalUnlock(block);
    {
      // The reader lives in an inner block because the ownership check below only makes sense
      // after it has been destroyed.
      HxXmlReader r;
      ASSERT_EQ(r.Init(0, nullptr), 1);
      ASSERT_EQ(r.OpenGlobal(block, freeWithStream), 1) << freeWithStream;
      std::u16string text;
      ASSERT_EQ(r.FindElement(u"t", 0), 1);
      ASSERT_EQ(r.ReadText(text), 1);
      EXPECT_EQ(text, u"日");
    }
    // GlobalSize gives 0 for a handle that is no longer valid. With the flag set the block must be
    // gone. Without it the block still exists, and the test frees it itself; freeing in both cases
    // would release it twice.
    EXPECT_EQ(GlobalSize(block) != 0, freeWithStream == 0) << freeWithStream;
    if (!freeWithStream) GlobalFree(block);
  }
  HxXmlReader r;
  ASSERT_EQ(r.Init(0, nullptr), 1);
  EXPECT_EQ(r.OpenGlobal(nullptr, 0), 0);
}
