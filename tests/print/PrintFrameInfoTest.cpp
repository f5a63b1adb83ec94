// Print frame settings: the defaults, the binary records with the losses
// they have always had, the XML form, and frames carried by the layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "print/PrintFrameInfo.h"
#include "print/WinPrintInfo.h"
#include "support/RealPrintFrames.h"
#include "tests/print/PictureTestUtil.h"
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

namespace {

using namespace picture_test;

// The bytes are copied into the memory file's holder, so a temporary vector may be passed. The
// result is that of Read: 1 when the record was taken, 0 when it was refused.
int ReadRecord(KvtBlockData& r, const std::vector<uint8_t>& bytes) {
  ByteFile in(bytes);
  return r.Read(in.file.get(), static_cast<int>(bytes.size()));
}

TEST(PrintFrameInfo, DefaultsComeBack) {
  PrintFrameInfo f;
  const std::vector<uint8_t> bytes = RecordOf(f);
  // The record starts with this number. The reader refuses a record that starts with another one,
  // as the 389 in the next test shows.
  EXPECT_EQ(IntAt(bytes, 0), 388);
  // An array is described by a 16-byte slot: its count is at byte 4 and the offset of its first
  // element, from the start of the record, at byte 8. The texts have their slot at 276 and the
  // pens at 292.
  EXPECT_EQ(IntAt(bytes, 276 + 4), 12);  // texts
  EXPECT_EQ(IntAt(bytes, 292 + 4), 2);   // pens
  // The title's slot and every text's string slot are all zero.
  const int texts = IntAt(bytes, 276 + 8);
  // Texts lie 220 bytes apart, each with a 16-byte string slot at byte 156. The slot of the second
  // text therefore starts at texts + 376.
  for (int i = 0; i < 12; ++i)
    for (int b = 0; b < 16; b += 4) EXPECT_EQ(IntAt(bytes, texts + 220 * i + 156 + b), 0) << i;
  for (int b = 0; b < 16; b += 4) EXPECT_EQ(IntAt(bytes, 260 + b), 0);
  PrintFrameInfo back;
  // A value other than the default goes in first. Finding 2 afterwards proves that the reader set
  // it, not the constructor.
  back.Mantissa = 7;
  ASSERT_EQ(ReadRecord(back, bytes), 1);
  EXPECT_EQ(back.FrameIn.Flag, 1);
  EXPECT_FLOAT_EQ(back.FrameIn.ArcPen.Width, 0.25f);
  EXPECT_FLOAT_EQ(back.FrameOut.ArcPen.Width, 0.5f);
  EXPECT_DOUBLE_EQ(back.FrameOut.Space.x2, 20);
  EXPECT_DOUBLE_EQ(back.CoordSpace, 3.0);
  EXPECT_EQ(back.Mantissa, 2);
  for (const PrintFrameText& t : back.FrameText) {
    EXPECT_TRUE(t.Text.empty());
    EXPECT_DOUBLE_EQ(t.FontEx.FontHeight, 3.0);
    EXPECT_EQ(t.FontEx.SizeMark, 40);
  }
  // Writing the restored settings again must give the same bytes, which also covers stored fields
  // that have no check of their own.
  EXPECT_EQ(RecordOf(back), bytes);
}

TEST(PrintFrameInfo, TextsPensAndLowBytes) {
  PrintFrameInfo f;
  f.Title = u"Frame";
  // Each text is different, so one restored into the wrong place would show.
  for (int i = 0; i < 12; ++i) f.FrameText[i].Text = u"T" + HxU16FromUtf8(std::to_string(i + 1));
  // Only the low byte of Disp survives the binary form: 300 is 256 + 44, so 44 comes back.
  f.FrameText[0].Disp = 300;
  f.FrameIn.ArcPen.Color = RGB(255, 0, 0);
  f.FrameOut.ArcPen.Width = 1.25f;
  f.Km = 1;
  std::vector<uint8_t> bytes = RecordOf(f);
  PrintFrameInfo back;
  ASSERT_EQ(ReadRecord(back, bytes), 1);
  EXPECT_EQ(back.Title, u"Frame");
  EXPECT_EQ(back.FrameText[0].Disp, 44);
  EXPECT_EQ(back.FrameText[11].Text, u"T12");
  EXPECT_EQ(back.FrameIn.ArcPen.Color, RGB(255, 0, 0));
  EXPECT_FLOAT_EQ(back.FrameOut.ArcPen.Width, 1.25f);
  EXPECT_EQ(back.Km, 1);

  // Five stored texts restore texts 1 to 5; one pen leaves both as they were.
  std::vector<uint8_t> five = bytes;
  // Only the counts are changed. The offsets and the elements stay as they were, so the first five
  // texts can still be found.
  PutInt(five, 276 + 4, 5);
  PutInt(five, 292 + 4, 1);
  PrintFrameInfo partial;
  partial.FrameText[7].Text = u"kept";
  // The record holds 1.25 for this width, so 9 can remain only if the pen was not read.
  partial.FrameOut.ArcPen.Width = 9.0f;
  ASSERT_EQ(ReadRecord(partial, five), 1);
  EXPECT_EQ(partial.FrameText[4].Text, u"T5");
  EXPECT_EQ(partial.FrameText[7].Text, u"kept");
  EXPECT_FLOAT_EQ(partial.FrameOut.ArcPen.Width, 9.0f);
  // A foreign or short record changes nothing.
  PrintFrameInfo untouched;
  std::vector<uint8_t> bad = bytes;
  PutInt(bad, 0, 389);
  EXPECT_EQ(ReadRecord(untouched, bad), 0);
  EXPECT_EQ(ReadRecord(untouched, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)), 0);
  PrintFrameInfo defaults;
  // Comparing written records compares all stored fields at once.
  EXPECT_EQ(RecordOf(untouched), RecordOf(defaults));
  // Cuts the record at 0, 61, 122 bytes and so on, to run the reader over data that ends at many
  // different places. The results are not checked.
  for (size_t cut = 0; cut < bytes.size(); cut += 61) ReadRecord(untouched, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
}

TEST(PrintFrameInfo, XmlForm) {
  PrintFrameInfo f;
  f.Title = u"A & B";
  f.FrameText[2].Text = u"%SCALE%";
  f.FrameText[2].Disp = 1;
  f.FrameText[2].FontEx.FontHeight = 4.5;
  f.FrameIn.ArcPen.Width = 0.75f;
  f.FrameOut.ArcPen.Color = RGB(0, 128, 255);
  f.CoordSpace = 2.5;
  // The size of the literal counts its terminator, so the copied name is closed.
  std::memcpy(f.CoordFont.lfFaceName, u"Courier", sizeof(u"Courier"));
  f.CoordFont.lfWeight = 700;
  f.CoordColor = RGB(10, 20, 30);
  f.FrameText[11].FontEx.FontWidth = 2.25;
  f.FrameText[11].FontEx.FontFlag = 1;
  HxMemFile out;
  HxXmlWriter writer;
  writer.SetFile(&out);
  f.WriteXml(&writer, 0);
  const std::u16string xml = HxU16FromUtf8(std::string(HxXmlMemBytes(out)));
  EXPECT_TRUE(Contains(xml, u"<Title>A &amp; B</Title>"));
  // The index in XML counts from 1, so FrameText[2] is written as 3.
  EXPECT_TRUE(Contains(xml, u"<FrameText Index=\"3\" Disp=\"1\" Text=\"%SCALE%\">"));
  HxXmlParser parser;
  const std::string utf8 = HxUtf8FromU16(xml);
  ASSERT_EQ(parser.ParseText(xml.c_str()), 1);
  PrintFrameInfo back;
  back.ReadXml(nullptr, parser.GetRoot());
  EXPECT_EQ(back.Title, u"A & B");
  EXPECT_EQ(back.FrameText[2].Text, u"%SCALE%");
  EXPECT_NEAR(back.FrameText[2].FontEx.FontHeight, 4.5, 1e-9);
  EXPECT_FLOAT_EQ(back.FrameIn.ArcPen.Width, 0.75f);
  EXPECT_DOUBLE_EQ(back.CoordSpace, 2.5);
  EXPECT_EQ(back.FrameOut.ArcPen.Color, RGB(0, 128, 255));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(back.CoordFont.lfFaceName)), u"Courier");
  EXPECT_EQ(back.CoordFont.lfWeight, 700);
  EXPECT_EQ(back.CoordColor, RGB(10, 20, 30));
  // Only the third text was given another height. The others must keep 3.0, so a value read for
  // one text may not spill into its neighbours.
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(back.FrameText[i].FontEx.FontHeight, i == 2 ? 4.5 : 3.0) << i;
  EXPECT_DOUBLE_EQ(back.FrameText[11].FontEx.FontWidth, 2.25);
  EXPECT_EQ(back.FrameText[11].FontEx.FontFlag, 1);

  // Index 0 and 13 change nothing; lower-case element names are read, attribute names only exactly.
  HxXmlParser other;
  ASSERT_EQ(other.ParseText(u"<printframeinfo><frametext Index=\"0\" Text=\"x\"/><FrameText Index=\"13\" Text=\"y\"/>"
                            u"<FrameIn Space=\"5\" flag=\"0\"/></printframeinfo>"),
            1);
  PrintFrameInfo fresh;
  fresh.ReadXml(nullptr, other.GetRoot());
  // Valid indexes run from 1 to 12, so neither x nor y may have landed in a text.
  for (const PrintFrameText& t : fresh.FrameText) EXPECT_TRUE(t.Text.empty());
  // A single number in Space sets x1 and makes the other sides 0.
  EXPECT_DOUBLE_EQ(fresh.FrameIn.Space.x1, 5);
  EXPECT_DOUBLE_EQ(fresh.FrameIn.Space.y1, 0);
  EXPECT_DOUBLE_EQ(fresh.FrameIn.Space.x2, 0);
  // The attribute is spelled flag, not Flag, so its 0 is ignored and the default 1 stays.
  EXPECT_EQ(fresh.FrameIn.Flag, 1);
}

// The settings as an XML document of their own: written in UTF-8 with the
// declaration and read back whole; a document that does not parse keeps the
// values; no file, no answer.
TEST(PrintFrameInfo, XmlDocumentOfItsOwn) {
  PrintFrameInfo f;
  f.Title = u"東京 & Co";
  f.FrameText[11].Text = u"%DATE%";
  f.FrameText[11].Disp = 1;
  f.FrameText[11].FontEx.FontPitch = 0.5;
  f.FrameOut.ArcPen.Width = 0.8f;
  f.Mantissa = 4;
  f.F3 = 1;
  HxMemFile out;
  ASSERT_EQ(f.WriteXmlFile(&out), 1);
  const std::string text(HxXmlMemBytes(out));
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // document begins with the declaration.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text.substr(0, 60);
  // The title is compared as raw UTF-8 bytes, which checks the encoding itself and not just that
  // writer and reader agree.
  EXPECT_NE(text.find("<Title>\xE6\x9D\xB1\xE4\xBA\xAC &amp; Co</Title>"), std::string::npos);
  EXPECT_NE(text.find("<!-- Generated on"), std::string::npos);
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  ByteFile in(bytes);
  PrintFrameInfo back;
  ASSERT_EQ(back.ReadXmlFile(in.file.get()), 1);
  EXPECT_EQ(back.Title, u"東京 & Co");
  EXPECT_EQ(back.FrameText[11].Text, u"%DATE%");
  EXPECT_EQ(back.FrameText[11].Disp, 1);
  EXPECT_NEAR(back.FrameText[11].FontEx.FontPitch, 0.5, 1e-9);
  EXPECT_FLOAT_EQ(back.FrameOut.ArcPen.Width, 0.8f);
  EXPECT_EQ(back.Mantissa, 4);
  EXPECT_EQ(back.F3, 1);

  const std::string broken = "<?xml version=\"1.0\"?><PrintFrameInfo><Title>x</Tit";
  ByteFile bad(std::vector<uint8_t>(broken.begin(), broken.end()));
  PrintFrameInfo kept;
  kept.Mantissa = 6;
  // The answer is 1 even though the text breaks off inside a closing tag. A caller can't tell from
  // it that settings were loaded; 0 comes back here only for a null file.
  EXPECT_EQ(kept.ReadXmlFile(bad.file.get()), 1);
  EXPECT_EQ(kept.Mantissa, 6);
  EXPECT_EQ(kept.ReadXmlFile(nullptr), 0);
  EXPECT_EQ(kept.WriteXmlFile(nullptr), 0);
}

TEST(PrintFrameInfo, LayoutsCarryRealFramesWithTheMaker) {
  // Created before any layout, and the inner block ends the layouts before this object goes.
  RealPrintFrames frames;
  {
    WinPrintInfo r;
    // A cast to a reference throws if the layout holds another kind of frame, so the test can't go
    // on with the wrong one.
    auto& frame = dynamic_cast<PrintFrameInfo&>(r.Frame());
    frame.FrameText[5].Text = u"North";
    HxMemFile out;
    r.Write(&out);
    const std::vector<uint8_t> bytes(out.GetBufferPtr(), out.GetBufferPtr() + out.GetLength());
    WinPrintInfo back;
    ByteFile in(bytes);
    ASSERT_EQ(back.Read(in.file.get(), static_cast<int>(bytes.size())), 1);
    EXPECT_EQ(dynamic_cast<PrintFrameInfo&>(back.Frame()).FrameText[5].Text, u"North");
  }
}

}  // namespace
