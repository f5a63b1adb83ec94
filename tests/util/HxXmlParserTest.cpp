/*
 * Feeds short documents to the tree-building parser and checks the tree, the hook calls, the
 * return value (1 for success, 0 for failure) and the exact or partial text of the error file.
 * In-memory cases go through ParseText, byte buffers through HxXmlLoadBuffer, which settles the
 * encoding first, and files through ParsePath, which reads block by block. The tree is read from
 * GetRoot, whose first child element is the document's own top element. Attribute values stay raw
 * in the tree, so the tests go through HxXmlAttrText and HxXmlElementText where references must be
 * decoded. Hook behaviour is observed by small subclasses that override the virtual methods.
 */
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxProgress.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

// Logs each hook call with element name and depth, and can steer the parse through the return
// values. A nonzero result from OnStartElement hides the element's content, and a nonzero result
// from OnElement keeps the element out of the tree. With both names left empty it only listens.
// The base class also offers ParsePath, so the same recorder serves the stream tests.
struct Recorder : HxXmlParserEx {
  std::vector<std::string> calls;
  std::string skipName;
  std::string dropName;
  int OnStartElement(COXParserElement* e, int d) override {
    calls.push_back("start " + N(e->GetName()) + " " + std::to_string(d));
    return N(e->GetName()) == skipName;
  }
  int OnElement(COXParserElement* e, int d) override {
    calls.push_back("element " + N(e->GetName()) + " " + std::to_string(d));
    return N(e->GetName()) == dropName;
  }
  void OnEndElement(COXParserElement* e, int d) override { calls.push_back("end " + N(e->GetName()) + " " + std::to_string(d)); }
};

// The i-th child element (other objects are passed over).
const COXParserElement* Child(const COXParserElement* e, int i) {
  for (int k = 0; k < e->NumObjects(); ++k) {
    const COXParserObject* o = e->GetObject(k);
    // The index drops only when the object is an element, because && stops before i-- for the
    // others. For a root holding a declaration, a doctype and <a>, Child(root, 0) is therefore
    // <a>, while GetObject(0) is the declaration.
    if (o->IsElement() && i-- == 0) return static_cast<const COXParserElement*>(o);
  }
  return nullptr;
}

// An unquoted number becomes a typed integer with its sign, while either kind of quote gives a
// string. The string keeps the source text, so the reference is decoded only on request.
TEST(HxXmlParser, UnquotedIntegerAndQuotedStringAttributes) {
  HxXmlParser p;
  ASSERT_EQ(p.ParseText(u"<a n=12 m=-3 s=\"x &amp; y\" t='q'/>"), 1);
  const COXParserElement* a = Child(p.GetRoot(), 0);
  ASSERT_EQ(a->NumAttributes(), 4);
  EXPECT_EQ(a->GetAttribute(0)->GetType(), COXAttribute::ATTR_INTEGER);
  EXPECT_EQ(a->GetAttribute(0)->GetIntValue(), 12);
  EXPECT_EQ(a->GetAttribute(1)->GetIntValue(), -3);
  EXPECT_EQ(a->GetAttribute(2)->GetType(), COXAttribute::ATTR_STRING);
  EXPECT_EQ(a->GetAttribute(2)->GetStringValue(), u"x &amp; y");  // raw, reference not decoded
  EXPECT_EQ(HxXmlAttrText(a->GetAttribute(2)), u"x & y");
  EXPECT_EQ(a->GetAttribute(3)->GetStringValue(), u"q");
}

TEST(HxXmlParser, EndTagClosesIgnoringCaseAndTextIsDecoded) {
  HxXmlParser p;
  // The decimal 65 and the hexadecimal 42 give A and B. The last reference lies beyond 16 bits and
  // must come out as a surrogate pair. The element keeps the spelling of its start tag, although
  // </A> closes it.
  ASSERT_EQ(p.ParseText(u"<a>x &lt; &#65;&#x42; &#x1F600;</A>"), 1);
  const COXParserElement* a = Child(p.GetRoot(), 0);
  EXPECT_EQ(a->GetName(), u"a");
  EXPECT_EQ(HxXmlElementText(a), u"x < AB \U0001F600");
}

// The blanks around <b> make no text objects, which leaves <a> with one object. Inside <b>, CR LF
// and a lone CR each become one LF. The three spaces after the last break are not part of the
// expected text, but the break itself is.
TEST(HxXmlParser, LineBreaksFoldAndWhitespaceOnlyTextIsDropped) {
  HxXmlParser p;
  ASSERT_EQ(p.ParseText(u"<a>\r\n  <b>one\r\ntwo\rthree\n   </b>\r\n</a>"), 1);
  const COXParserElement* a = Child(p.GetRoot(), 0);
  ASSERT_EQ(a->NumObjects(), 1);
  EXPECT_EQ(HxXmlElementText(Child(a, 0)), u"one\ntwo\nthree\n");
}

TEST(HxXmlParser, StrayEndTagGivesOneWarningLineInUtf16) {
  HxMemFile errors;
  HxXmlParser p;
  p.SetErrorFile(&errors);
  EXPECT_EQ(p.ParseText(u"<a/>\n</b>"), 1);
  // Columns count from 1: in "</b>" the '>' is column 4, so the position is the one reached once
  // the name has been read. With no element open, the stray tag is a warning and the parse still
  // returns 1.
  EXPECT_EQ(MemUnits(errors), u"XMLParser: Warning (201) at line 2, col 4: Unexpected end tag 'b'.\r\n");
}

// SetStrict is not called here, so strict is the default. The message names both the tag that was
// due and the one found.
TEST(HxXmlParser, MismatchedEndTagFailsInStrictMode) {
  HxMemFile errors;
  HxXmlParser p;
  p.SetErrorFile(&errors);
  EXPECT_EQ(p.ParseText(u"<a><b></a>"), 0);
  EXPECT_NE(N(MemUnits(errors)).find("Error (107)"), std::string::npos);
  EXPECT_NE(N(MemUnits(errors)).find("Expecting end tag 'b'. Found end tag 'a' instead."), std::string::npos);
}

TEST(HxXmlParser, MismatchGoesOnWhenNotStrict) {
  HxXmlParser p;
  p.SetStrict(0);
  // </c> matches nothing that is open. The parse passes it by, and </b> and </a> must still close
  // their own elements for the result to be 1.
  EXPECT_EQ(p.ParseText(u"<a><b></c></b></a>"), 1);
}

TEST(HxXmlParser, DocumentEndingInsideElementReportsMissingEndTag) {
  HxMemFile errors;
  HxXmlParser p;
  p.SetErrorFile(&errors);
  EXPECT_EQ(p.ParseText(u"<a><b>text"), 0);
  // The text has ten characters, so column 11 is the position just past its end. Only the
  // innermost open element, b, is named, although a is open too.
  EXPECT_EQ(MemUnits(errors), u"XMLParser: Error (107) at line 1, col 11: Missing end tag 'b'.\r\n");
}

// The stream parse reports its progress once a block, by the fraction of
// the file read, up to the whole of it.
struct FractionLog : HxProgress {
  std::vector<double> fractions;
  int SetValue(double value) override {
    fractions.push_back(value);
    return 0;
  }
};

TEST(HxXmlParserEx, StreamParseReportsTheFractionOfTheFileRead) {
  auto dir = TestFolder("stream-progress");
  std::string big = "<r>";
  for (int i = 0; i < 40000; ++i) big += "<e/>";
  big += "</r>";
  // The stream is a temporary that closes at the end of this statement, so the whole file is on
  // disk before it is parsed. Binary mode keeps the byte count exact.
  std::ofstream(dir / "p.xml", std::ios::binary) << big;
  HxXmlParserEx s;
  FractionLog progress;
  s.SetProgress(&progress);
  ASSERT_EQ(s.ParsePath(PathU(dir / "p.xml")), 1);
  ASSERT_GE(progress.fractions.size(), 3u);  // 160,007 bytes: three blocks of 64 KiB
  EXPECT_GT(progress.fractions.front(), 0.0);
  // An exact comparison works because reading the whole file must report 1.0 itself, not a sum of
  // rounded steps.
  EXPECT_EQ(progress.fractions.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(progress.fractions.begin(), progress.fractions.end()));
}

// The first parse fails on the missing end tag, and the second is good. A length of 0 afterwards
// shows that messages do not pile up when one parser and one error file serve several parses.
TEST(HxXmlParser, ErrorFileIsCutAtEachParse) {
  HxMemFile errors;
  HxXmlParser p;
  p.SetErrorFile(&errors);
  EXPECT_EQ(p.ParseText(u"<a>"), 0);
  EXPECT_EQ(p.ParseText(u"<a/>"), 1);
  EXPECT_EQ(errors.GetLength(), 0u);
}

TEST(HxXmlParser, HookOrder) {
  Recorder r;
  ASSERT_EQ(r.ParseText(u"<r><e/><c>t</c></r>"), 1);
  // An element with content gives start, end, then element, with its children's calls in between.
  // The empty tag <e/> gives only the element call. The root sits at depth 0 and has a start and
  // an end but no element call, so code that pairs the hooks must allow for both exceptions.
  std::vector<std::string> want = {"start [Root] 0", "start r 1",     "element e 2", "start c 2", "end c 2",
                                   "element c 2",    "end r 1",       "element r 1", "end [Root] 0"};
  EXPECT_EQ(r.calls, want);
}

TEST(HxXmlParser, SkipModeHidesTheSubtree) {
  Recorder r;
  r.skipName = "s";
  ASSERT_EQ(r.ParseText(u"<s><x/><y>t</y></s>"), 1);
  // Neither x nor y reaches a hook, yet s itself still gets its end and element calls. A skipped
  // element can therefore still be handled on completion, but without children.
  std::vector<std::string> want = {"start [Root] 0", "start s 1", "end s 1", "element s 1", "end [Root] 0"};
  EXPECT_EQ(r.calls, want);
  const COXParserElement* s = Child(r.GetRoot(), 0);
  EXPECT_EQ(s->NumObjects(), 0);
}

// The element hook runs before the element is attached to its parent, and a nonzero result
// prevents that. Only y remains, so it moves up to index 0.
TEST(HxXmlParser, DroppedElementIsNotAttached) {
  Recorder r;
  r.dropName = "x";
  ASSERT_EQ(r.ParseText(u"<a><x/><y/></a>"), 1);
  const COXParserElement* a = Child(r.GetRoot(), 0);
  ASSERT_EQ(a->NumObjects(), 1);
  EXPECT_EQ(a->GetObject(0)->GetName(), u"y");
}

// Asks about the enclosing element from inside the hook, while that element is still open. The
// start value -1 tells a hook that never ran apart from an answer of 0.
struct StackProbe : HxXmlParser {
  int inPoints = -1;
  int OnElement(COXParserElement* e, int) override {
    if (e->GetName() == u"P") inPoints = IsInElement(u"Points", 1);
    return 0;
  }
};

TEST(HxXmlParser, IsInElementComparesExactly) {
  StackProbe p;
  ASSERT_EQ(p.ParseText(u"<Points><P/></Points>"), 1);
  EXPECT_EQ(p.inPoints, 1);
  // Here the name differs from the query only in case, and the answer is 0. End tags, by contrast,
  // are matched without regard to case.
  StackProbe q;
  ASSERT_EQ(q.ParseText(u"<points><P/></points>"), 1);
  EXPECT_EQ(q.inPoints, 0);
}

TEST(HxXmlParser, ObjectKinds) {
  HxXmlParser p;
  ASSERT_EQ(p.ParseText(u"<?xml version=\"1.0\"?><!DOCTYPE a><a><!--c--><![CDATA[<raw>]]></a>"), 1);
  const COXParserElement* root = p.GetRoot();
  // The declaration and the doctype are objects of the root beside <a>, hence three. GetObject
  // counts them, whereas Child passes over them.
  ASSERT_EQ(root->NumObjects(), 3);
  EXPECT_EQ(root->GetObject(0)->GetType(), COXParserObject::PROCINST);
  EXPECT_EQ(root->GetObject(1)->GetType(), COXParserObject::MARKUP);
  const COXParserElement* a = Child(root, 0);
  EXPECT_EQ(a->GetObject(0)->GetType(), COXParserObject::COMMENT);
  // A comment carries its text as its name. The CDATA content comes back literally, so "<raw>" is
  // text and not a tag.
  EXPECT_EQ(a->GetObject(0)->GetName(), u"c");
  EXPECT_EQ(a->GetObject(1)->GetType(), COXParserObject::CDATA);
  EXPECT_EQ(HxXmlElementText(a), u"<raw>");
}

// An unknown reference is reported as an error but does not fail the parse: the result is still 1
// and the reference stays in the text as written. The error file is looked at only after the text
// has been fetched, so the test does not fix which of the two steps reports it.
TEST(HxXmlParser, UndefinedEntityStaysAndIsReported) {
  HxMemFile errors;
  HxXmlParser p;
  p.SetErrorFile(&errors);
  ASSERT_EQ(p.ParseText(u"<a>x &foo; y</a>"), 1);
  EXPECT_EQ(HxXmlElementText(Child(p.GetRoot(), 0)), u"x &foo; y");
  EXPECT_NE(N(MemUnits(errors)).find("Error (108)"), std::string::npos);
}

TEST(HxXmlParser, InternalEntitiesExpandOnceAndExpansionIsBounded) {
  HxXmlParser p;
  ASSERT_EQ(p.ParseText(u"<!DOCTYPE a [<!ENTITY e \"v&#65;\"><!ENTITY f \"&e;&e;\">]><a>&e;&f;</a>"), 1);
  // &e; gives "vA", since the character reference in its value is resolved. &f; gives its value
  // "&e;&e;" as it stands, because references found in a replacement are not expanded again. This
  // rule keeps nested entities from multiplying.
  EXPECT_EQ(HxXmlElementText(Child(p.GetRoot(), 0)), u"vA&e;&e;");
  // A large value referenced many times stops at the expansion limit.
  std::u16string big(60000, u'x');
  std::u16string doc = u"<!DOCTYPE a [<!ENTITY b \"" + big + u"\">]><a>";
  // 200 references to 60,000 characters would make 12,000,000, and the parse must fail before
  // building that.
  for (int i = 0; i < 200; ++i) doc += u"&b;";
  doc += u"</a>";
  HxXmlParser q;
  EXPECT_EQ(q.ParseText(doc.c_str()), 0);
}

TEST(HxXmlParser, ExternalEntitiesAreNeverLoaded) {
  auto dir = TestFolder("xxe");
  std::ofstream(dir / "secret.txt") << "SECRET";
  std::u16string doc = u"<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + PathU(dir / "secret.txt") + u"\">]><a>&x;</a>";
  HxXmlParser p;
  // The result is not checked, because the test only requires that the file's content does not
  // show up in the element's text.
  p.ParseText(doc.c_str());
  EXPECT_EQ(N(HxXmlElementText(Child(p.GetRoot(), 0))).find("SECRET"), std::string::npos);
}

TEST(HxXmlParser, DeepNestingIsBounded) {
  std::u16string doc;
  // Coming back with 0 is the point here: a parser that used up the stack on 5,000 open levels
  // would take the test program down with it.
  for (int i = 0; i < 5000; ++i) doc += u"<a>";
  HxXmlParser p;
  EXPECT_EQ(p.ParseText(doc.c_str()), 0);
}

// Each case gets a new parser and error file, so no message carries over. Code 110 belongs to
// input that ends inside a tag, 102 to a quote or comment that is never closed, and 105 to a tag
// without a name or an attribute without a value. Only the code is searched for, so the wording
// may change freely.
TEST(HxXmlParser, BadInputFailsWithItsCode) {
  struct Case {
    const char16_t* text;
    const char* code;
  } cases[] = {
      {u"<a n=12px/>", "(109)"}, {u"<a n=\"x/>", "(102)"}, {u"<a", "(110)"},     {u"<a></a", "(110)"},
      {u"<a>>", "(106)"},        {u"<!-- x", "(102)"},     {u"< a/>", "(105)"}, {u"<a b/>", "(105)"},
  };
  for (const auto& c : cases) {
    HxMemFile errors;
    HxXmlParser p;
    p.SetErrorFile(&errors);
    EXPECT_EQ(p.ParseText(c.text), 0) << N(c.text);
    EXPECT_NE(N(MemUnits(errors)).find(c.code), std::string::npos) << N(c.text) << " " << N(MemUnits(errors));
  }
  HxXmlParser p;
  // A null text is a failed parse, not a crash.
  EXPECT_EQ(p.ParseText(nullptr), 0);
}

// The count is one less than the number of ancestors looked at. From d, 0 looks at c only, 1 at c
// and b, and 2 also reaches A, which matches "a" because case is ignored. With -1 no ancestor is
// looked at.
TEST(HxXmlHasAncestor, WalksNPlusOneAncestors) {
  HxXmlParser p;
  ASSERT_EQ(p.ParseText(u"<A><b><c><d/></c></b></A>"), 1);
  const COXParserElement* d = Child(Child(Child(Child(p.GetRoot(), 0), 0), 0), 0);
  EXPECT_EQ(HxXmlHasAncestor(d, u"c", 0), 1);
  EXPECT_EQ(HxXmlHasAncestor(d, u"a", 1), 0);
  EXPECT_EQ(HxXmlHasAncestor(d, u"a", 2), 1);
  EXPECT_EQ(HxXmlHasAncestor(d, u"a", -1), 0);
}

// ---- Encodings ----

TEST(HxXmlDetectEncoding, Table) {
  struct Case {
    // A string made from a plain literal ends at the first zero byte, so the first case holds just
    // three bytes: the mark and '<'. The case that begins with a zero byte has to pass its length.
    std::string bytes;
    int kind;
  } cases[] = {
      {"\xFF\xFE<\0a\0", 3},
      {"<?xml version=\"1.0\" encoding='Shift-JIS'?><a/>", 1},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a/>", 1},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", 2},
      {"<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a/>", 4},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", 0},
      {"<?xml version=\"1.0\"?><a/>", 0},
      {"<a/>", 0},
      {"<?xml encoding=\"UTF-8", 0},
      {std::string("\0<", 2), 0},
      {"x", 0},
  };
  for (auto& c : cases) {
    // Detection may rewrite the buffer, so it works on a copy and the case stays intact for the
    // failure message.
    std::string b = c.bytes;
    EXPECT_EQ(HxXmlDetectEncoding(b.data(), b.size()), c.kind) << c.bytes;
  }
  // UTF-16 without a mark must be recognised from the bytes alone. Each unit takes two bytes,
  // hence the doubled size.
  std::u16string w = u"<?xml version=\"1.0\"?><a/>";
  std::string b(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  EXPECT_EQ(HxXmlDetectEncoding(b.data(), b.size()), 3);
}

TEST(HxXmlDetectEncoding, BigEndianIsSwappedInPlace) {
  std::string b("\xFE\xFF\0<\0a\0/\0>", 10);
  EXPECT_EQ(HxXmlDetectEncoding(b.data(), b.size()), 3);
  // The mark is swapped along with the text, so afterwards the buffer is consistent little-endian
  // UTF-16 and the kind is the same 3 as for input that began that way.
  EXPECT_EQ(b, std::string("\xFF\xFE<\0a\0/\0>\0", 10));
  HxXmlParser p;
  // The first buffer has already been swapped, so the load needs fresh big-endian bytes.
  std::string again("\xFE\xFF\0<\0a\0/\0>", 10);
  ASSERT_EQ(HxXmlLoadBuffer(&p, again.data(), again.size()), 1);
  ASSERT_EQ(p.GetRoot()->NumObjects(), 1);
  EXPECT_EQ(p.GetRoot()->GetObject(0)->GetName(), u"a");
}

TEST(HxXmlLoadBuffer, ShiftJisUtf8EucAndUndeclared) {
  // One parser takes three documents in turn. Child 0 is the newest <a> each time, so a load must
  // start a new tree and not add to the old one.
  HxXmlParser p;
  std::string sjis = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x93\xfa\x96\x7b</a>";
  ASSERT_EQ(HxXmlLoadBuffer(&p, sjis.data(), sjis.size()), 1);
  EXPECT_EQ(HxXmlElementText(Child(p.GetRoot(), 0)), u"日本");
  std::string euc = "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\xc6\xfc\xcb\xdc</a>";
  ASSERT_EQ(HxXmlLoadBuffer(&p, euc.data(), euc.size()), 1);
  EXPECT_EQ(HxXmlElementText(Child(p.GetRoot(), 0)), u"日本");
  std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe6\x97\xa5</a>";
  ASSERT_EQ(HxXmlLoadBuffer(&p, latin.data(), latin.size()), 1);
  // The declared Latin-1 is not applied: the three bytes are read as UTF-8 and give one character.
  // A declared encoding that detection answers with 0 is handled this way.
  EXPECT_EQ(HxXmlElementText(Child(p.GetRoot(), 0)), u"日");
  EXPECT_EQ(HxXmlLoadBuffer(&p, nullptr, 3), 0);
  EXPECT_EQ(HxXmlLoadBuffer(&p, "x", 0), 0);
}

// ---- Stream mode ----

TEST(HxXmlParserEx, ShiftJisLeadByteAtBlockBoundaryDecodesWhole) {
  auto dir = TestFolder("stream-sjis");
  std::string head = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<a>";
  std::string body(65535 - head.size(), 'x');  // the lead byte lands at byte 65,536 (index 65,535)
  std::string doc = head + body + "\x93\xfa</a>\r\n";
  ASSERT_EQ(doc[65535], '\x93');
  std::ofstream(dir / "s.xml", std::ios::binary) << doc;
  Recorder r;
  ASSERT_EQ(r.ParsePath(PathU(dir / "s.xml")), 1);
  std::u16string text = HxXmlElementText(Child(r.GetRoot(), 0));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), u'日');
  // The two bytes on either side of the block boundary must become one character, hence body plus
  // one. Decoding each block on its own would break the pair.
  EXPECT_EQ(text.size(), body.size() + 1);
}

TEST(HxXmlParserEx, LineNumbersCountAcrossBlocks) {
  auto dir = TestFolder("stream-lines");
  std::string doc = "<r>\n";
  int lines = 1;
  while (doc.size() < 200000) {
    doc += "  <e v=\"1\"/>\r\n";
    ++lines;
  }
  doc += "</x>\n";  // mismatched end tag on the last line
  ++lines;
  std::ofstream(dir / "l.xml", std::ios::binary) << doc;
  HxMemFile errors;
  HxXmlParserEx p;
  p.SetErrorFile(&errors);
  EXPECT_EQ(p.ParsePath(PathU(dir / "l.xml")), 0);
  // The comma closes the number, so a longer line number with the same leading digits cannot
  // match.
  std::string line = "at line " + std::to_string(lines) + ",";
  EXPECT_NE(N(MemUnits(errors)).find(line), std::string::npos) << N(MemUnits(errors));
}

TEST(HxXmlParserEx, Utf16BothByteOrdersAndEucJp) {
  auto dir = TestFolder("stream-utf16");
  std::u16string w = u"<a>日本</a>";
  std::string le("\xFF\xFE"), be("\xFE\xFF");
  // Both files are built from shifted halves of each unit, so their byte order does not depend on
  // the machine running the test.
  for (char16_t c : w) {
    le.push_back(static_cast<char>(c & 0xFF));
    le.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c & 0xFF));
  }
  std::ofstream(dir / "le.xml", std::ios::binary) << le;
  std::ofstream(dir / "be.xml", std::ios::binary) << be;
  std::ofstream(dir / "euc.xml", std::ios::binary) << "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\xc6\xfc\xcb\xdc</a>";
  for (const char* f : {"le.xml", "be.xml"}) {
    HxXmlParserEx p;
    ASSERT_EQ(p.ParsePath(PathU(dir / f)), 1) << f;
    EXPECT_EQ(HxXmlElementText(Child(p.GetRoot(), 0)), u"日本") << f;
  }
  HxXmlParserEx p;
  ASSERT_EQ(p.ParsePath(PathU(dir / "euc.xml")), 1);
  EXPECT_EQ(HxXmlElementText(Child(p.GetRoot(), 0)), u"日本");
  EXPECT_EQ(p.ParsePath(PathU(dir / "missing.xml")), 0);
}

TEST(HxXmlReadHead, FirstCharactersOfAFile) {
  auto dir = TestFolder("head");
  std::ofstream(dir / "h.xml", std::ios::binary) << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>";
  std::u16string head;
  ASSERT_EQ(HxXmlReadHead(PathU(dir / "h.xml"), head, 6), 1);
  // A count of 6 yields five characters, as a buffer size that includes the closing zero would.
  // The UTF-8 mark is not counted or returned.
  EXPECT_EQ(head, u"<?xml");
  EXPECT_EQ(HxXmlReadHead(PathU(dir / "none.xml"), head, 6), 0);
}

}  // namespace
