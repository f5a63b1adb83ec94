// The named metafile document: its block forms, files, clipboard and XML.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "doc/KvtBaseParser.h"
#include "doc/KvtMetafile.h"
#include "platform/clip/Clipboard.h"
#include "tests/util/HxTestDir.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxSysInfo.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

namespace {

// A minimal enhanced metafile: the header record and the end record.
std::vector<BYTE> SmallEmf(int right = 100, int bottom = 50) {
  // 88 bytes of header and 20 of end record, 108 in all. Only the first 88 bytes of ENHMETAHEADER
  // are copied, its shortest form, and nSize, nBytes and nRecords have to agree with what is
  // really there.
  std::vector<BYTE> bits(88 + 20, 0);
  ENHMETAHEADER h{};
  h.iType = EMR_HEADER;
  h.nSize = 88;
  h.rclBounds = {0, 0, right, bottom};
  h.rclFrame = {0, 0, 2000, 1000};
  h.dSignature = ENHMETA_SIGNATURE;
  h.nVersion = 0x10000;
  h.nBytes = static_cast<DWORD>(bits.size());
  h.nRecords = 2;
  h.nHandles = 1;
  std::memcpy(bits.data(), &h, 88);
  // Record type, record size, no palette entries, palette offset, and the size once more, which
  // the format wants as the last word of this record.
  const DWORD eof[5] = {EMR_EOF, 20, 0, 16, 20};
  std::memcpy(bits.data() + 88, eof, 20);
  return bits;
}

// SetEnhMetaFileBits builds the metafile from a copy, so the temporary vectors the tests pass in
// may end with the statement.
HENHMETAFILE Handle(const std::vector<BYTE>& bits) {
  return SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
}

std::vector<BYTE> BitsOf(const KvtMetafile& m) {
  // With a null buffer the call returns only the size needed; the next call fills the buffer.
  std::vector<BYTE> bits(GetEnhMetaFileBits(m.GetHandle(), 0, nullptr));
  GetEnhMetaFileBits(m.GetHandle(), static_cast<UINT>(bits.size()), bits.data());
  return bits;
}

// Copies the value out instead of casting the pointer, because an offset inside a block need not
// suit the alignment of T.
template <class T>
T At(const BYTE* p, size_t offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

TEST(KvtMetafile, IdsAndTitlesComeFromTheRegistry) {
  // The switch is set before the objects are made, since the default title expected below is the
  // non-Japanese one.
  HxSetJapanese(0);
  KvtMetafile first;
  KvtMetafile second;
  // Only the difference is checked, because the other tests in this program draw ids from the same
  // counter.
  EXPECT_EQ(second.GetId(), first.GetId() + 1);
  EXPECT_EQ(first.GetTitle(), u"MetaFile-" + HxU16FromUtf8(std::to_string(first.GetId())));
  EXPECT_EQ(KvtMetafile::FromId(second.GetId()), &second);
  std::vector<KvtMetafile*> all;
  EXPECT_EQ(KvtMetafile::GetAll(all), KvtMetafile::GetCount());
  const int id = second.GetId();
  {
    KvtMetafile gone;
    EXPECT_EQ(gone.GetId(), id + 1);
  }
  EXPECT_EQ(KvtMetafile::FromId(id + 1), nullptr);
  HxSetJapanese(-1);
}

TEST(KvtMetafile, HandleQueries) {
  KvtMetafile m;
  RECT r{};
  EXPECT_EQ(m.IsValid(), 0);
  EXPECT_EQ(m.GetBounds(&r), 0);
  EXPECT_EQ(m.SetHandle(Handle(SmallEmf(320, 240))), nullptr);
  EXPECT_EQ(m.IsValid(), 1);
  EXPECT_EQ(KvtMetafile::GetVersion(m.GetHandle()), 0x10000);
  ASSERT_EQ(m.GetBounds(&r), 1);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 240);
}

TEST(KvtMetafile, BlockImageLayoutAndRoundTrip) {
  KvtMetafile m;
  m.SetTitle(u"地図 frame");
  m.SetHandle(Handle(SmallEmf()));
  _COORDINFO frame = ZeroCoordInfo();
  frame.CoordType = 3;
  frame.PaperSize.x = 297;
  frame.PaperSize.y = 210;
  frame.PaperResolution.x = frame.PaperResolution.y = 100;
  frame.PaperScaleDenomi = 1;
  m.SetData(frame);

  HxMemFile file;
  const BYTE prefix[100] = {};
  file.Write(prefix, sizeof prefix);  // the block sits inside a larger file
  ASSERT_TRUE(m.WriteBinary(&file, nullptr, nullptr));
  const BYTE* b = file.GetBufferPtr() + 100;
  // After the 100 prefix bytes come 956 bytes of head, 108 of metafile bits and the title: 8
  // characters of two bytes plus a 2-byte terminator, 18 bytes.
  ASSERT_EQ(file.GetLength(), 100u + 956 + 108 + 2 * 8 + 2);
  // The head opens with its own size and the size of the bits. The coordinate info takes 692 bytes
  // from offset 8, so the 32 pairs of size and offset start at 700 and end at 700 + 32 * 8 = 956.
  EXPECT_EQ(At<int32_t>(b, 0), 956);
  EXPECT_EQ(At<uint32_t>(b, 4), 108u);
  EXPECT_EQ(std::memcmp(b + 8, &m.Info(), 692), 0);
  EXPECT_EQ(At<int32_t>(b, 700), 18);        // 8 characters and the terminator
  EXPECT_EQ(At<int32_t>(b, 704), 956 + 108);  // from the block's start
  // Only slot 0, the title, is in use. The others have size 0, but their offset is a position of 0
  // made relative to the block: 0 - 100.
  for (int i = 1; i < 32; ++i) {
    EXPECT_EQ(At<int32_t>(b, 700 + 8 * i), 0);
    EXPECT_EQ(At<int32_t>(b, 704 + 8 * i), -100);  // minus the block's position, as stored files have it
  }

  KvtMetafile back;
  // The reader must start at the block's first byte, because the title offset counts from there.
  file.Seek(100, CFile::begin);
  ASSERT_TRUE(back.ReadBinary(&file, nullptr, nullptr));
  EXPECT_EQ(back.GetTitle(), u"地図 frame");
  EXPECT_EQ(BitsOf(back), SmallEmf());
  EXPECT_EQ(back.GetType(), 3);
  const double width = back.Info().PaperSize.x;
  EXPECT_EQ(width, 297.0);
}

TEST(KvtMetafile, EmptyTitleWritesTheTerminatorOnly) {
  KvtMetafile m;
  m.SetTitle(u"");
  m.SetHandle(Handle(SmallEmf()));
  HxMemFile file;
  m.WriteBinary(&file, nullptr, nullptr);
  // A size of 2 tells an empty title from an unused slot, whose size is 0, so the reader replaces
  // its default title with empty text.
  EXPECT_EQ(At<int32_t>(file.GetBufferPtr(), 700), 2);
  KvtMetafile back;
  file.SeekToBegin();
  ASSERT_TRUE(back.ReadBinary(&file, nullptr, nullptr));
  EXPECT_EQ(back.GetTitle(), u"");
}

TEST(KvtMetafile, BlocksThatCannotBeReadLeaveTheOldMetafile) {
  KvtMetafile empty;
  HxMemFile withoutBits;
  empty.WriteBinary(&withoutBits, nullptr, nullptr);
  // Writing works without a metafile too, but leaves a bits size of 0, which the reader then
  // refuses.
  EXPECT_EQ(At<uint32_t>(withoutBits.GetBufferPtr(), 4), 0u);

  KvtMetafile full;
  full.SetHandle(Handle(SmallEmf()));
  HxMemFile good;
  full.WriteBinary(&good, nullptr, nullptr);
  const std::vector<BYTE> image(good.GetBufferPtr(), good.GetBufferPtr() + good.GetLength());

  // Apart from the first, the cases start from one complete image and spoil one thing. 900 bytes
  // end inside the 956-byte head; 1000 bytes keep the head but only 44 of the 108 bytes of bits.
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"no bits", std::vector<BYTE>(withoutBits.GetBufferPtr(), withoutBits.GetBufferPtr() + withoutBits.GetLength())},
      {"short head", std::vector<BYTE>(image.begin(), image.begin() + 900)},
      {"bits cut", std::vector<BYTE>(image.begin(), image.begin() + 1000)},
      {"wrong size word", image},
      {"bits too large", image},
      {"not a metafile", image},
  };
  // 956 is 0x3BC, so this low byte turns the head size into 0x39C, or 924.
  cases[3].bytes[0] = 0x9C;
  // Third byte of the bits size at offset 4: 108 grows by 0x7F0000 to 8323180, far more than the
  // file holds.
  cases[4].bytes[6] = 0x7F;
  // The signature follows two words and two rectangles in the header, 4 + 4 + 16 + 16 = 40 bytes
  // in.
  cases[5].bytes[956 + 40] ^= 0xFF;  // the EMF signature
  for (Case& c : cases) {
    KvtMetafile target;
    // A right edge of 7 occurs in none of the images, so a read that swapped the metafile before
    // failing would show.
    target.SetHandle(Handle(SmallEmf(7, 7)));
    HxFile view(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(target.ReadBinary(&view, nullptr, nullptr)) << c.what;
    RECT r{};
    target.GetBounds(&r);
    EXPECT_EQ(r.right, 7) << c.what;
  }
}

TEST(KvtMetafile, TitleOutsideTheFileIsIgnored) {
  KvtMetafile m;
  m.SetTitle(u"kept");
  m.SetHandle(Handle(SmallEmf()));
  HxMemFile file;
  m.WriteBinary(&file, nullptr, nullptr);
  std::vector<BYTE> bytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
  // 704 holds the title's offset, which now points far past the end. The bits are intact, so the
  // block still loads and only the title stays as it was.
  const int32_t far = 1 << 30;
  std::memcpy(bytes.data() + 704, &far, 4);
  KvtMetafile back;
  back.SetTitle(u"before");
  HxFile view(bytes.data(), bytes.size());
  EXPECT_TRUE(back.ReadBinary(&view, nullptr, nullptr));
  EXPECT_EQ(back.GetTitle(), u"before");
}

TEST(KvtMetafile, OlderBlockWithNarrowTitle) {
  const std::vector<BYTE> emf = SmallEmf();
  // The older head has 684 bytes and keeps the title's size and offset at 428. The values 4 and
  // 684 + 108 = 792 point at the narrow text just behind the bits.
  std::vector<BYTE> block(684, 0);
  const int32_t size = 684;
  const uint32_t bits = static_cast<uint32_t>(emf.size());
  std::memcpy(block.data(), &size, 4);
  std::memcpy(block.data() + 4, &bits, 4);
  const int32_t title[2] = {4, static_cast<int32_t>(684 + emf.size())};
  std::memcpy(block.data() + 428, title, 8);
  block.insert(block.end(), emf.begin(), emf.end());
  // The explicit length keeps the terminator, which is part of the stored size of 4.
  for (char c : std::string("Old\0", 4)) block.push_back(static_cast<BYTE>(c));
  KvtMetafile m;
  HxFile view(block.data(), block.size());
  ASSERT_TRUE(m.ReadBlock(&view, nullptr, nullptr));
  EXPECT_EQ(m.GetTitle(), u"Old");
  EXPECT_EQ(BitsOf(m), emf);
  // 684 is 0x2AC; clearing its low byte leaves 0x200, or 512, a head size that ReadBlock refuses.
  block[0] = 0;
  HxFile wrong(block.data(), block.size());
  EXPECT_FALSE(m.ReadBlock(&wrong, nullptr, nullptr));
}

TEST(KvtMetafile, FilesByPath) {
  HxTestDir dir;
  const std::vector<BYTE> emf = SmallEmf(64, 32);
  dir.Write("drawing.emf", std::string(emf.begin(), emf.end()));
  KvtMetafile m;
  ASSERT_EQ(m.LoadFromFile(dir.WPath("drawing.emf")), 1);
  EXPECT_EQ(BitsOf(m), emf);
  ASSERT_EQ(m.SaveAs(dir.WPath("copy.emf")), 1);
  EXPECT_EQ(dir.Read("copy.emf"), std::string(emf.begin(), emf.end()));

  // Windows metafiles, with or without the placeable header, cannot be
  // converted here: both are refused alike and nothing changes.
  const std::string wmf = std::string("\x01\x00\x09\x00\x00\x03", 6) + std::string(12, '\0');
  dir.Write("plain.wmf", wmf);
  // The placeable header is 22 bytes, a 4-byte key and 18 more, in front of the same plain
  // metafile.
  dir.Write("placeable.wmf", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(18, '\0') + wmf);
  EXPECT_EQ(m.LoadFromFile(dir.WPath("plain.wmf")), 0);
  EXPECT_EQ(m.LoadFromFile(dir.WPath("placeable.wmf")), 0);
  EXPECT_EQ(m.LoadFromFile(dir.WPath("missing.emf")), 0);
  EXPECT_EQ(BitsOf(m), emf);

  KvtMetafile none;
  EXPECT_EQ(none.SaveAs(dir.WPath("none.emf")), 0);

  // LoadFile takes the block image first, then the metafile file itself.
  KvtMetafile loaded;
  // Starts at -1, so the 0 found afterwards must have been set by LoadFile.
  int error = -1;
  ASSERT_TRUE(loaded.LoadFile(dir.WPath("drawing.emf"), &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(loaded.GetPathName(), dir.WPath("drawing.emf"));
  EXPECT_EQ(BitsOf(loaded), emf);
  KvtMetafile missing;
  EXPECT_FALSE(missing.LoadFile(dir.WPath("missing.emf"), &error));
  EXPECT_NE(error, 0);
}

TEST(KvtMetafile, PasteTakesACopyOfTheClipboardMetafile) {
  KvtMetafile m;
  m.SetTitle(u"pasted");
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Emptied first, so that a metafile left on the clipboard by something else cannot be pasted by
  // accident.
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(m.PasteFromClipboard(), 0);

  const std::vector<BYTE> emf = SmallEmf(5, 6);
  HGLOBAL block = GlobalAlloc(0, emf.size());
  std::memcpy(GlobalLock(block), emf.data(), emf.size());
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard owns the block from here on, so the test does not free it.
  SetClipboardData(CF_ENHMETAFILE, block);
  CloseClipboard();
  ASSERT_EQ(m.PasteFromClipboard(), 1);
  EXPECT_EQ(BitsOf(m), emf);
  EXPECT_EQ(m.GetTitle(), u"pasted");
  // The paste must leave the clipboard's own metafile in place for others.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
}

// The first element of an XML text, read by a metafile object.
int ReadXmlText(const std::u16string& text, KvtMetafile& m) {
  // -1 means that the text did not parse or held no element, which keeps it apart from the 0 and 1
  // that OnXmlElement returns.
  HxXmlParser parser;
  if (parser.ParseText(text.c_str()) != 1) return -1;
  for (int i = 0; i < parser.GetRoot()->NumObjects(); ++i) {
    COXParserObject* o = parser.GetRoot()->GetObject(i);
    if (o->IsElement()) return m.OnXmlElement(static_cast<COXParserElement*>(o), nullptr);
  }
  return -1;
}

TEST(KvtMetafile, XmlFormSavesTheMetafileBesideTheDocument) {
  HxTestDir dir;
  KvtMetafile m;
  m.SetTitle(u"Plan <A&B> v1.2");
  m.SetHandle(Handle(SmallEmf(9, 8)));
  HxMemFile out;
  HxXmlWriter writer;
  writer.SetFile(&out);
  // The XML goes to memory, but the name still matters: the picture is saved in layout.Images
  // beside it.
  writer.SetFileName(dir.WPath("layout.xml"));
  ASSERT_TRUE(m.WriteXmlBody(&writer, 0, nullptr));
  const std::u16string text = HxU16FromUtf8(std::string(HxXmlMemBytes(out)));
  // In the file name the dot of v1.2 becomes an underscore, while <, & and > stay; in the XML
  // those three are escaped and the dot stays.
  const std::string emfPath = dir.Path("layout.Images") + "/Plan <A&B> v1_2.emf";
  EXPECT_NE(text.find(u"<Title>Plan &lt;A&amp;B&gt; v1.2</Title>"), std::u16string::npos);
  EXPECT_NE(text.find(u"<CoordInfo>"), std::u16string::npos);
  EXPECT_NE(text.find(u"<MetafilePath>"), std::u16string::npos);
  EXPECT_TRUE(std::filesystem::exists(emfPath));

  KvtMetafile back;
  // Set beforehand, so the check after reading proves that reading clears the flag.
  back.SetModified(TRUE);
  ASSERT_EQ(ReadXmlText(text, back), 1);
  EXPECT_EQ(back.GetTitle(), u"Plan <A&B> v1.2");
  EXPECT_EQ(BitsOf(back), SmallEmf(9, 8));
  EXPECT_FALSE(back.IsModified());

  // A second picture of the same name in one document is numbered.
  m.WriteXmlBody(&writer, 0, nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("layout.Images") + "/Plan <A&B> v1_2-2.emf"));

  // Without a metafile no MetafilePath is written; a path that does not load
  // leaves the reader without a metafile.
  KvtMetafile none;
  HxMemFile out2;
  HxXmlWriter w2;
  w2.SetFile(&out2);
  w2.SetFileName(dir.WPath("other.xml"));
  none.WriteXmlBody(&w2, 0, nullptr);
  EXPECT_EQ(std::string(HxXmlMemBytes(out2)).find("MetafilePath"), std::string::npos);
  // back still holds the metafile of the earlier read, so the null handle shows that it was
  // dropped. The element counts as read all the same, and its title is taken.
  ASSERT_EQ(ReadXmlText(u"<KvtMetafile><Title>T</Title><MetafilePath>/no/such.emf</MetafilePath></KvtMetafile>", back), 1);
  EXPECT_EQ(back.GetHandle(), nullptr);
  EXPECT_EQ(back.GetTitle(), u"T");
  EXPECT_EQ(ReadXmlText(u"<Other/>", back), 0);
}

}  // namespace

namespace {

TEST(KvtMetafile, XmlFileRoundTripThroughTheDocumentReader) {
  HxTestDir dir;
  KvtMetafile m;
  m.SetTitle(u"Sheet");
  m.SetHandle(Handle(SmallEmf(11, 12)));
  m.SetScaleDenomi(25000);
  const std::u16string path = dir.WPath("sheet.xml");
  ASSERT_TRUE(m.SaveXml(path));
  KvtMetafile back;
  // If the default were 25000 already, the check after reading would prove nothing.
  ASSERT_NE(back.GetScaleDenomi(), 25000);
  ASSERT_TRUE(back.ReadXml(path));
  EXPECT_EQ(back.GetTitle(), u"Sheet");
  EXPECT_EQ(back.GetScaleDenomi(), 25000);  // the frame it was written with comes back
  EXPECT_EQ(BitsOf(back), SmallEmf(11, 12));
  EXPECT_FALSE(back.IsModified());
}

TEST(KvtMetafile, XmlMetafilePathOutsideTheDocumentFolderIsNotLoaded) {
  HxTestDir dir, elsewhere;
  const std::vector<BYTE> emf = SmallEmf();
  elsewhere.Write("x.emf", std::string(emf.begin(), emf.end()));
  dir.Write("x.emf", std::string(emf.begin(), emf.end()));
  KvtBaseParser parser;
  // doc.xml is never written; only its folder matters, as the base for relative paths and the
  // limit for absolute ones.
  parser.SetDocPath(dir.WPath("doc.xml"));
  // Both folders hold the same bits, so the path alone decides: the absolute path into the other
  // folder is refused although the file exists, and the bare name is found beside doc.xml.
  for (auto [where, loads] : {std::pair{elsewhere.WPath("x.emf"), false}, std::pair{std::u16string(u"x.emf"), true}}) {
    HxXmlParser text;
    const std::u16string xml = u"<KvtMetafile><MetafilePath>" + where + u"</MetafilePath></KvtMetafile>";
    ASSERT_EQ(text.ParseText(xml.c_str()), 1);
    auto* element = static_cast<COXParserElement*>(text.GetRoot()->GetObject(0));
    KvtMetafile m;
    // The element is accepted in both cases; only the handle tells whether the metafile was
    // loaded.
    ASSERT_EQ(m.OnXmlElement(element, &parser), 1);
    EXPECT_EQ(m.GetHandle() != nullptr, loads) << HxUtf8FromU16(where);
  }
}

}  // namespace
