// The style element writers: golden texts for a pen, a brush, a point pattern
// and a vector symbol that read back equal, the attribute pieces, the levels,
// and the picture files beside the XML.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "StyleXmlTestUtil.h"
#include "doc/KvtBase.h"
#include "doc/XmlPictureNames.h"
#include "image/RasterPictureHooks.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"
#include "style/VSymbolBuilder.h"
#include "util/HxXmlValues.h"

namespace {

// Fills the fields with values that are mostly distinct and not zero, so that two attributes
// swapped by the writer or the reader show up as a mismatch. The caption mixes Japanese text with
// the XML special characters & < >, which have to be escaped and restored.
_ARCPEN GoldenPen() {
  _ARCPEN pen;
  SetStyleCaption(pen.Caption, u"道路&<1>");
  pen.Range0 = 1;
  pen.Range1 = 5;
  // One flag word that the writer splits into four attributes: Style="DASH", Geometric="1",
  // EndCap="FLAT" and Join="MITER". The geometric flag is needed here, because a pen without it
  // gets no cap, join or pattern attribute, and the CROSS pattern set next would not reach the
  // text.
  pen.Style = kPenDash | kPenGeometric | kPenCapFlat | kPenJoinMiter;
  pen.Pattern = kPatternCross;
  pen.Color = RGB(255, 128, 0);
  pen.Width = 0.35f;
  pen.Color2 = RGB(3, 2, 1);
  pen.Alpha2 = 10;
  pen.Gamma = 2;
  pen.AuroraFlag = 1;
  pen.Alpha = 200;
  pen.Line2D = 3;
  pen.GdiplusFlag = 1;
  // The count has no attribute of its own in the golden text. It comes back from the number of
  // values in the DashStyle element, here "1.50, 2.00", which gives 2.
  pen.DashCount = 2;
  pen.DashStyle[0] = 1.5f;
  pen.DashStyle[1] = 2.0f;
  pen.ScaleDispControl = {1, 25000.0f, 1000.0f};
  return pen;
}

// Expected text at depth 1, hence the single space before the opening tag and two before the child
// elements. It is compared character by character, so attribute order, line breaks and number
// forms all count: the width prints as 0.35, while dash lengths carry two decimals.
const char16_t* const kGoldenPen =
    u" <ArcPen Caption=\"道路&amp;&lt;1&gt;\" Range0=\"1\" Range1=\"5\"\r\n"
    u"   Style=\"DASH\" Geometric=\"1\" EndCap=\"FLAT\" Join=\"MITER\" Pattern=\"CROSS\" Color=\"255,128,0\" "
    u"Width=\"0.35\"\r\n"
    u"   Color2=\"3,2,1\" Alpha2=\"10\" Gamma=\"2\" AuroraFlag=\"1\"\r\n"
    u"   Alpha=\"200\" Line2D=\"3\" GdiplusFlag=\"1\">\r\n"
    u"  <DashStyle>1.50, 2.00</DashStyle>\r\n"
    u"  <ScaleDispControl Ctrl=\"1\" MinDenomi=\"25000\" MaxDenomi=\"1000\"/>\r\n"
    u" </ArcPen>\r\n";

// A symbol of a polyline and a circle polygon.
StyleBlock GoldenSymbol() {
  // Builds the packed bytes of a symbol with one segment of each kind. The rectangle and the angle
  // come out as the Rect and Rotation attributes of the VSymbol element.
  VSymbolBuilder builder(_FRECT(-1.5, -2, 1.5, 2), 45.0f);
  // Zeroed first, so the fields not set below print as 0 in the golden text. The style has no
  // geometric flag, which is why this ArcPen shows no Geometric, EndCap, Join or Pattern
  // attribute.
  _VPATPEN pen{};
  SetStyleCaption(pen.Caption, u"line");
  pen.Style = kPenDot;
  pen.Color = RGB(10, 20, 30);
  pen.Width = 0.25f;
  const _FPOINT line[] = {{0, 0}, {1, 0.5}, {-1, 2}};
  builder.AddLine(pen, line, 3);
  _VPATBRUSH brush{};
  brush.Color = RGB(0, 0, 255);
  brush.ColorTP = RGB(1, 1, 1);
  brush.Pattern = kPatternDiagCross;
  brush.Mode = 1;
  brush.Alpha = 128;
  // Two points are enough here, because the last argument of AddPolygon marks the shape as a
  // circle. It is written as Circle="1", where the polyline has Circle="0".
  const _FPOINT circle[] = {{0, 0}, {0.75, 0}};
  builder.AddPolygon(brush, circle, 2, true);
  return StyleBlock::Adopt(builder.Take());
}

// Expected text at depth 0. The pen and brush inside a segment differ from stand-alone ones:
// neither has a ScaleDispControl element, and the brush has no Factor or SizeFix, which leaves its
// closing bracket on a line of its own. The two spaces after VSymbol are part of the format.
const char16_t* const kGoldenSymbol =
    u"<VSymbol  Rotation=\"45\" Rect=\"-1.5,-2,1.5,2\">\r\n"
    u" <VPatSegment Type=\"Polyline\" Circle=\"0\">\r\n"
    u"  <ArcPen Caption=\"line\" Range0=\"0\" Range1=\"0\"\r\n"
    u"    Style=\"DOT\" Color=\"10,20,30\" Width=\"0.25\"\r\n"
    u"    Color2=\"0,0,0\" Alpha2=\"0\" Gamma=\"0\" AuroraFlag=\"0\"\r\n"
    u"    Alpha=\"0\" Line2D=\"0\" GdiplusFlag=\"0\">\r\n"
    u"  </ArcPen>\r\n"
    u"  <POS>\r\n"
    u"   0,0, 1,0.5, -1,2\r\n"
    u"  </POS>\r\n"
    u" </VPatSegment>\r\n"
    u" <VPatSegment Type=\"Polygon\" Circle=\"1\">\r\n"
    u"  <PolBrush Caption=\"\" Range0=\"0\" Range1=\"0\"\r\n"
    u"    Pattern=\"DIAGCROSS\" Mode=\"TRANSPARENT\" Color=\"0,0,255\" ColorTP=\"1,1,1\"\r\n"
    u"    Alpha=\"128\" Alpha2=\"0\" Gamma=\"0\" ExBrush=\"0\" GdiplusFlag=\"0\" AuroraFlag=\"0\" "
    u"AuroraWidth=\"0.00\"\r\n"
    u"  >\r\n"
    u"  </PolBrush>\r\n"
    u"  <POS>\r\n"
    u"   0,0, 0.75,0\r\n"
    u"  </POS>\r\n"
    u" </VPatSegment>\r\n"
    u"</VSymbol>\r\n";

// A brush whose picture is a vector symbol, so the picture is written inside the XML and no file
// or picture hook is needed. Mode 12 is written as LINEARGRADIENT_90. ExBrush keeps its default,
// which the text shows as 0.
_POLBRUSH GoldenBrush() {
  _POLBRUSH brush;
  SetStyleCaption(brush.Caption, u"水田");
  brush.Range0 = 100;
  brush.Range1 = 199;
  brush.Pattern = kPatternSymbol;
  brush.Mode = 12;
  brush.Color = RGB(0, 255, 0);
  brush.ColorTP = RGB(255, 255, 255);
  brush.Alpha = 255;
  brush.Alpha2 = 64;
  brush.Gamma = 1;
  brush.GdiplusFlag = 1;
  brush.AuroraFlag = 2;
  brush.AuroraWidth = 1.25f;
  brush.Image = GoldenSymbol();
  // The size is held beside the block and has to follow it. It is set from the block itself here,
  // and the read-back test compares both.
  brush.ImageSize = static_cast<int32_t>(brush.Image.Size());
  brush.Factor = 0.5f;
  brush.SizeFix = 1;
  brush.ScaleDispControl = {2, 0.0f, 50000.0f};
  return brush;
}

_PNTPAT GoldenPattern() {
  _PNTPAT pattern;
  SetStyleCaption(pattern.Caption, u"駅");
  pattern.Range0 = 7;
  pattern.Range1 = 7;
  pattern.tpMode = 1;
  pattern.ColorTP = RGB(255, 0, 255);
  pattern.Spot[0] = 8;
  pattern.Spot[1] = 15.5;
  pattern.Alpha = 100;
  pattern.ExPat = 3;
  pattern.GdiplusFlag = 1;
  // At 16 x 16 pixels and 8 bits, a row takes ((128 + 31) / 32) * 4 = 16 bytes, so the block is 40
  // bytes of header, 1024 of palette and 256 of pixels, 1320 in all. The picture of a point
  // pattern goes to a file, not into the XML.
  pattern.Image = TestDib(16, 16, 8);
  pattern.ImageSize = static_cast<int32_t>(pattern.Image.Size());
  pattern.ScaleDispControl = {1, 100.0f, 10.0f};
  return pattern;
}

// Puts depth spaces before each line, so that a golden text made for depth 0 can be nested in
// another. The text must end with a line feed, as the golden texts do, because the next line
// starts one past the line feed that was found. An empty text stays empty.
std::u16string Indented(const std::u16string& text, int depth) {
  std::u16string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    out += std::u16string(static_cast<size_t>(depth), u' ') + text.substr(start, end + 1 - start);
    start = end + 1;
  }
  return out;
}

// Compares the limits exactly, without a tolerance. This works because the tests use whole numbers
// such as 25000, which a float holds exactly and the text gives in full.
void ExpectSameScale(const ScaleDispControl& a, const ScaleDispControl& b) {
  EXPECT_EQ(a.Ctrl, b.Ctrl);
  EXPECT_EQ(a.MinDenomi, b.MinDenomi);
  EXPECT_EQ(a.MaxDenomi, b.MaxDenomi);
}

// Two empty blocks are equal. The size is tested before memcmp, so the data pointers of empty
// blocks are not used.
bool SameBytes(const StyleBlock& a, const StyleBlock& b) {
  return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

// The first element of text, read by `read` into a fresh record.
template <class Entry, class Reader>
Entry ReadBack(const std::u16string& text, Reader read, const std::u16string& docPath = u"") {
  ParsedXml doc(text);
  // Set before the read, so the reader already has the document's path when it meets a picture.
  // The default empty path suits records that keep everything in the XML.
  doc.parser.SetDocPath(docPath);
  Entry entry;
  read(&doc.parser, doc.First(), entry);
  // The record is returned by value while the parser and its tree end with this function, so a
  // test can compare it long after the parsed text is gone.
  return entry;
}

}  // namespace

TEST(StyleXmlWrite, GoldenPenReadsBackEqual) {
  MemWriter out;
  const _ARCPEN pen = GoldenPen();
  WriteArcPenXml(&out.writer, 1, pen);
  // An ASSERT, so that a wrong text ends the test here, before a long list of field mismatches
  // that would all have the same cause.
  ASSERT_EQ(out.Text(), kGoldenPen);

  const _ARCPEN back = ReadBack<_ARCPEN>(out.Text(), &ReadArcPenXml);
  EXPECT_EQ(StyleCaptionText(back.Caption), StyleCaptionText(pen.Caption));
  EXPECT_EQ(back.Range0, pen.Range0);
  EXPECT_EQ(back.Range1, pen.Range1);
  EXPECT_EQ(back.Style, pen.Style);
  EXPECT_EQ(back.Pattern, pen.Pattern);
  EXPECT_EQ(back.Color, pen.Color);
  EXPECT_EQ(back.Width, pen.Width);
  EXPECT_EQ(back.Color2, pen.Color2);
  EXPECT_EQ(back.Alpha2, pen.Alpha2);
  EXPECT_EQ(back.Gamma, pen.Gamma);
  EXPECT_EQ(back.AuroraFlag, pen.AuroraFlag);
  EXPECT_EQ(back.Alpha, pen.Alpha);
  EXPECT_EQ(back.Line2D, pen.Line2D);
  EXPECT_EQ(back.GdiplusFlag, pen.GdiplusFlag);
  EXPECT_EQ(back.DashCount, pen.DashCount);
  EXPECT_EQ(back.DashStyle[0], pen.DashStyle[0]);
  EXPECT_EQ(back.DashStyle[1], pen.DashStyle[1]);
  ExpectSameScale(back.ScaleDispControl, pen.ScaleDispControl);
}

TEST(StyleXmlWrite, GoldenSymbolReadsBackToTheSameBytes) {
  MemWriter out;
  const StyleBlock symbol = GoldenSymbol();
  WriteVSymbolXml(&out.writer, 0, symbol, 1);
  ASSERT_EQ(out.Text(), kGoldenSymbol);
  ParsedXml doc(out.Text());
  int size = 0;
  const StyleBlock back = ReadVSymbolXml(&doc.parser, doc.First(), size);
  // The reader reports the size through its last argument as well as in the block. Both must match
  // the source, since records store the size separately.
  EXPECT_EQ(static_cast<size_t>(size), symbol.Size());
  EXPECT_TRUE(SameBytes(back, symbol));
}

TEST(StyleXmlWrite, GoldenBrushWithSymbolReadsBackEqual) {
  MemWriter out;
  const _POLBRUSH brush = GoldenBrush();
  WritePolBrushXml(&out.writer, 0, brush);
  // Adjacent literals are joined before the + is applied, so each + has a std::u16string on one
  // side. The symbol is a child of the brush, and its depth 0 text is therefore moved in by one
  // space.
  const std::u16string expected =
      u"<PolBrush Caption=\"水田\" Range0=\"100\" Range1=\"199\"\r\n"
      u"  Pattern=\"SYMBOL\" Mode=\"LINEARGRADIENT_90\" Color=\"0,255,0\" ColorTP=\"255,255,255\"\r\n"
      u"  Alpha=\"255\" Alpha2=\"64\" Gamma=\"1\" ExBrush=\"0\" GdiplusFlag=\"1\" AuroraFlag=\"2\" "
      u"AuroraWidth=\"1.25\"\r\n"
      u"  Factor=\"0.5\" SizeFix=\"1\">\r\n" +
      Indented(kGoldenSymbol, 1) +
      u" <ScaleDispControl Ctrl=\"2\" MinDenomi=\"0\" MaxDenomi=\"50000\"/>\r\n"
      u"</PolBrush>\r\n";
  ASSERT_EQ(out.Text(), expected);

  // Passes no document path, as the symbol is read from the XML itself.
  const _POLBRUSH back = ReadBack<_POLBRUSH>(out.Text(), &ReadPolBrushXml);
  EXPECT_EQ(StyleCaptionText(back.Caption), StyleCaptionText(brush.Caption));
  EXPECT_EQ(back.Range0, brush.Range0);
  EXPECT_EQ(back.Range1, brush.Range1);
  EXPECT_EQ(back.Pattern, brush.Pattern);
  EXPECT_EQ(back.Mode, brush.Mode);
  EXPECT_EQ(back.Color, brush.Color);
  EXPECT_EQ(back.ColorTP, brush.ColorTP);
  EXPECT_EQ(back.Alpha, brush.Alpha);
  EXPECT_EQ(back.Alpha2, brush.Alpha2);
  EXPECT_EQ(back.Gamma, brush.Gamma);
  EXPECT_EQ(back.GdiplusFlag, brush.GdiplusFlag);
  EXPECT_EQ(back.AuroraFlag, brush.AuroraFlag);
  EXPECT_EQ(back.AuroraWidth, brush.AuroraWidth);
  EXPECT_EQ(back.Factor, brush.Factor);
  EXPECT_EQ(back.SizeFix, brush.SizeFix);
  EXPECT_EQ(back.ImageSize, brush.ImageSize);
  EXPECT_TRUE(SameBytes(back.Image, brush.Image));
  ExpectSameScale(back.ScaleDispControl, brush.ScaleDispControl);
}

TEST(StyleXmlWrite, GoldenPatternWithPictureReadsBackEqual) {
  HxTestDir dir;
  RawPictureHooks hooks;
  MemWriter out;
  // The picture folder is derived from this name: map.xml puts its pictures into map.Images beside
  // it. It must be set before the write, because a writer without a file name has nowhere to put
  // pictures.
  out.writer.SetFileName(dir.WPath("map.xml"));
  const _PNTPAT pattern = GoldenPattern();
  WritePntPatXml(&out.writer, 0, pattern);
  // The XML holds the full path with a backslash before the file name, while the check on disk
  // below uses a forward slash for the same file.
  const std::u16string picture = dir.WPath("map.Images\\PntPat-1.png");
  const std::u16string expected =
      u"<PntPat Caption=\"駅\" Range0=\"7\" Range1=\"7\" tpMode=\"1\" ColorTP=\"255,0,255\"  Spot=\"8,15.5\"  "
      u"Alpha=\"100\" ExPat=\"3\" GdiplusFlag=\"1\">\r\n"
      u" <BitmapFile>" + picture + u"</BitmapFile>\r\n"
      u" <ScaleDispControl Ctrl=\"1\" MinDenomi=\"100\" MaxDenomi=\"10\"/>\r\n"
      u"</PntPat>\r\n";
  ASSERT_EQ(out.Text(), expected);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/map.Images/PntPat-1.png"));

  const _PNTPAT back = ReadBack<_PNTPAT>(out.Text(), &ReadPntPatXml, dir.WPath("map.xml"));
  EXPECT_EQ(StyleCaptionText(back.Caption), StyleCaptionText(pattern.Caption));
  EXPECT_EQ(back.Range0, pattern.Range0);
  EXPECT_EQ(back.tpMode, pattern.tpMode);
  EXPECT_EQ(back.ColorTP, pattern.ColorTP);
  EXPECT_EQ(back.Spot[0], pattern.Spot[0]);
  EXPECT_EQ(back.Spot[1], pattern.Spot[1]);
  EXPECT_EQ(back.Alpha, pattern.Alpha);
  EXPECT_EQ(back.ExPat, pattern.ExPat);
  EXPECT_EQ(back.GdiplusFlag, pattern.GdiplusFlag);
  EXPECT_EQ(back.ImageSize, pattern.ImageSize);
  // Byte equality holds because the raw hooks store the DIB as it is, in spite of the .png ending.
  // With a real codec the bytes could differ.
  EXPECT_TRUE(SameBytes(back.Image, pattern.Image));
  ExpectSameScale(back.ScaleDispControl, pattern.ScaleDispControl);
}

// Parts without a known name are left out, not written as numbers. The first case is not
// geometric, so its CROSS pattern is dropped. Style value 8 gives no Style attribute. A geometric
// pen without cap and join flags gets ROUND for both. Pattern 9 has no name. In the last case
// style, cap and join all lack names, which leaves Geometric and Pattern after a leading space.
TEST(StyleXmlWrite, PenStylePieces) {
  struct Case {
    uint32_t flags;
    int32_t pattern;
    const char16_t* text;
  } cases[] = {
      {kPenDashDot, kPatternCross, u"Style=\"DASHDOT\""},
      {kPenSolid | 0x8, 0, u""},
      {kPenUserStyle | kPenGeometric, kPatternSolid, u"Style=\"USERSTYLE\" Geometric=\"1\" EndCap=\"ROUND\" "
                                                     u"Join=\"ROUND\" Pattern=\"SOLID\""},
      {kPenAurora | kPenGeometric | kPenCapSquare | kPenJoinBevel, 9,
       u"Style=\"AURORA\" Geometric=\"1\" EndCap=\"SQUARE\" Join=\"BEVEL\""},
      {0x8 | kPenGeometric | 0x300 | 0x3000, kPatternVertical, u" Geometric=\"1\" Pattern=\"VERTICAL\""},
  };
  for (const Case& c : cases) EXPECT_EQ(PenStyleAttributes(c.flags, c.pattern), c.text) << c.flags;
}

// Pattern 12 has no name but is kept as the number in ExHatch, with a leading space in the text.
// Pattern 64 with mode 7 yields nothing at all, and mode 18 drops just the Mode attribute.
TEST(StyleXmlWrite, BrushStylePiecesAndExHatchRoundTrip) {
  struct Case {
    int pattern, mode;
    const char16_t* text;
  } cases[] = {
      {8, 0, u"Pattern=\"HOLLOW\" Mode=\"NONE\""},
      {63, 17, u"Pattern=\"AURORA\" Mode=\"LINEARGRADIENT_315\""},
      {12, 5, u" ExHatch=\"12\" Mode=\"PATHGRADIENT_SURF_EC\""},
      {64, 7, u""},
      {1, 18, u"Pattern=\"BITMAP\""},
  };
  for (const Case& c : cases) EXPECT_EQ(BrushStyleAttributes(c.pattern, c.mode), c.text) << c.pattern;

  _POLBRUSH brush;
  brush.Pattern = 12;
  MemWriter out;
  WritePolBrushXml(&out.writer, 0, brush);
  // Shows that the ExHatch number returns to the same Pattern field that named patterns use.
  EXPECT_EQ(ReadBack<_POLBRUSH>(out.Text(), &ReadPolBrushXml).Pattern, 12);
}

// The level is the nesting depth of the styles, separate from the indent, which stays 0 here.
// Level 0 writes the brush with its scale control, level 3 the brush alone, and level 4 nothing.
TEST(StyleXmlWrite, LevelsDecideScaleControlsAndDeepBrushes) {
  _POLBRUSH brush;
  for (int level : {0, 3, 4}) {
    MemWriter out;
    WritePolBrushXml(&out.writer, 0, brush, level);
    const std::u16string text = out.Text();
    EXPECT_EQ(text.find(u"<PolBrush") != std::u16string::npos, level <= 3) << level;
    EXPECT_EQ(text.find(u"ScaleDispControl") != std::u16string::npos, level == 0) << level;
  }
}

TEST(StyleXmlWrite, PicturesAreNumberedPerNameAndPathsEscaped) {
  HxTestDir dir;
  RawPictureHooks hooks;
  MemWriter out;
  // The ampersand tests two spellings of one path: the folder on disk is a&b.Images, while the XML
  // must say a&amp;b.Images to stay well formed.
  out.writer.SetFileName(dir.WPath("a&b.xml"));
  _ARCPEN pen;
  pen.PatternDib = TestDib(8, 8, 24);
  // The same pen is written three times and gets three files, numbered 1 to 3. Equal pictures are
  // not shared.
  for (int i = 0; i < 3; ++i) WriteArcPenXml(&out.writer, 0, pen);
  const std::u16string text = out.Text();
  for (const char* name : {"ArcPenPat-1.png", "ArcPenPat-2.png", "ArcPenPat-3.png"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/a&b.Images/" + name)) << name;
    EXPECT_NE(text.find(HxU16FromUtf8(std::string("a&amp;b.Images\\") + name + "</BitmapFile>")), std::u16string::npos);
  }
  // A 1-bit picture goes to a TIFF file; the counter of a name is the
  // writer's own and an option of the same name is not touched.
  out.writer.SetMappedId(u"PolBrushPat", 0);
  _POLBRUSH brush;
  brush.Pattern = kPatternBitmap;
  brush.Image = TestDib(8, 8, 1);
  brush.ImageSize = static_cast<int32_t>(brush.Image.Size());
  WritePolBrushXml(&out.writer, 0, brush);
  // The number is 1 although three pictures were already written, because each base name is
  // counted separately.
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/a&b.Images/PolBrushPat-1.tif"));
  EXPECT_EQ(out.writer.GetMappedId(u"PolBrushPat"), 0);
  // The pictures read back through the BitmapFile paths.
  ParsedXml doc(u"<P>" + out.Text() + u"</P>");
  doc.parser.SetDocPath(dir.WPath("a&b.xml"));
  _ARCPEN back;
  ReadArcPenXml(&doc.parser, doc.First()->FindElement(u"ArcPen"), back);
  EXPECT_TRUE(SameBytes(back.PatternDib, pen.PatternDib));
}

TEST(StyleXmlWrite, NoDataAndExBrushLeavePicturesOut) {
  HxTestDir dir;
  RawPictureHooks hooks;
  _POLBRUSH brush;
  brush.Pattern = kPatternBitmap;
  brush.Image = TestDib(4, 4, 8);
  brush.ImageSize = static_cast<int32_t>(brush.Image.Size());
  // This flag alone keeps the picture out, since the pattern, the image, the hooks and the folder
  // are all in place.
  brush.ExBrush = 1;
  MemWriter out;
  out.writer.SetFileName(dir.WPath("m.xml"));
  WritePolBrushXml(&out.writer, 0, brush);
  EXPECT_EQ(out.Text().find(u"BitmapFile"), std::u16string::npos);

  MemWriter noData;
  noData.writer.SetFileName(dir.WPath("m.xml"));
  noData.writer.SetMappedId(kStyleXmlNoData, 1);
  // Cleared again, so that in the second half the no-data option is the reason for the missing
  // picture and not the flag.
  brush.ExBrush = 0;
  WritePolBrushXml(&noData.writer, 0, brush);
  _PNTPAT pattern = GoldenPattern();
  WritePntPatXml(&noData.writer, 0, pattern);
  EXPECT_EQ(noData.Text().find(u"BitmapFile"), std::u16string::npos);
  // Looks on disk too: the option must stop the file from being made, not just its mention in the
  // XML. An 8-bit brush picture would have had this name.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/m.Images/PolBrushPat-1.png"));
}

TEST(StyleXmlWrite, PictureWithoutFolderOrHookGivesAnEmptyPath) {
  MemWriter out;  // a memory file: no target path, no picture folder
  RawPictureHooks hooks;
  EXPECT_EQ(WriteStylePicture(&out.writer, TestDib(2, 2, 8), u"ArcPenPat"), u"");
  HxTestDir dir;
  // With a folder now available, the missing save hook is what makes the next call return an empty
  // path.
  out.writer.SetFileName(dir.WPath("x.xml"));
  // A second scope on top of the raw hooks. Being declared later, it also ends first.
  NoPictureHooks none;
  EXPECT_EQ(WriteStylePicture(&out.writer, TestDib(2, 2, 8), u"ArcPenPat"), u"");
  EXPECT_EQ(WriteStylePicture(&out.writer, StyleBlock(), u"ArcPenPat"), u"");
}

// Stands for a failing disk: it reports failure and writes nothing.
bool RefusingSave(const uint8_t*, size_t, const std::u16string&) { return false; }

// A picture file that could not be written is not named: the element stays empty.
TEST(StyleXmlWrite, PictureThatCannotBeWrittenGivesAnEmptyPath) {
  HxTestDir dir;
  MemWriter out;
  out.writer.SetFileName(dir.WPath("x.xml"));
  // Static because the service record is given its address, not a copy.
  static const KvtPictureHooks refusing{&RawLoad, &RefusingSave};
  EngineServicesScope services;
  services.Set(&EngineServices::Pictures, &refusing);
  EXPECT_EQ(WriteStylePicture(&out.writer, TestDib(2, 2, 8), u"ArcPenPat"), u"");
  _ARCPEN pen;
  pen.PatternDib = TestDib(8, 8, 24);
  WriteArcPenXml(&out.writer, 0, pen);
  // Looks for a file name before the closing tag, not for the tag itself, because the BitmapFile
  // element is still written, with no content.
  EXPECT_EQ(out.Text().find(u".png</BitmapFile>"), std::u16string::npos);
}

// Unlike style pictures, which start at -1, the first image of a title has no number and the
// second gets -2. The counter belongs to the writer, so two separate documents with one title do
// not overwrite each other's file.
TEST(StyleXmlWrite, ImagePicturesOfOneTitleAreNumbered) {
  HxTestDir dir;
  RawPictureHooks hooks;
  MemWriter out;
  out.writer.SetFileName(dir.WPath("doc.xml"));
  KvtBase first, second;
  first.SetTitle(u"航空写真");
  second.SetTitle(u"航空写真");
  EXPECT_EQ(WriteImagePicture(&out.writer, first, TestDib(4, 4, 24)), dir.WPath("doc.Images\\航空写真.png"));
  EXPECT_EQ(WriteImagePicture(&out.writer, second, TestDib(4, 4, 24)), dir.WPath("doc.Images\\航空写真-2.png"));
}

// A document's picture is named after its file, else after its title cut by
// the kind of document; one writer numbers the pictures of one name.
TEST(StyleXmlWrite, DocumentPictureNamesCutTheTitleByKind) {
  // One writer serves all the cases, so their order matters: "roads" must be asked for before
  // "roads-2". The two cut titles differ in length, 1022 and 259 letters, and so count as
  // different names and get no number.
  MemWriter out;
  KvtBase untitled, named;
  untitled.SetTitle(std::u16string(5000, u'a'));
  named.SetTitle(std::u16string(5000, u'b'));
  // With a path set, the name is the file name without folder and extension, and the long title is
  // ignored whatever the limit is.
  named.SetPathName(u"C:\\data\\roads.kvt");
  struct Case {
    const KvtBase* document;
    size_t maxTitle;
    std::u16string name;
  } cases[] = {
      {&untitled, kMaxImageTitle, std::u16string(1022, u'a')},  // a safe name keeps 1022
      {&untitled, kMaxMetafileTitle, std::u16string(259, u'a')},
      {&named, kMaxMetafileTitle, u"roads"},
      {&named, kMaxImageTitle, u"roads-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(DocumentPictureName(&out.writer, *c.document, c.maxTitle), c.name);
}

// The return value is a flag and not a count: the second case replaces four characters and still
// gives 1. Dots are replaced as well, so a base name passed in cannot bring its own extension.
// Blanks, brackets and Japanese letters stay.
TEST(StyleXmlWrite, SafeFileNames) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
    int replaced;
  } cases[] = {
      {u"ArcPenPat", u"ArcPenPat", 0},
      {u"a.b:c/d\\e", u"a_b_c_d_e", 1},
      {u"tab\there", u"tab_here", 1},
      {u"地図 (1)", u"地図 (1)", 0},
  };
  for (const Case& c : cases) {
    std::u16string out;
    EXPECT_EQ(MakeSafeFileName(c.in, out), c.replaced);
    EXPECT_EQ(out, c.out);
  }
  std::u16string out;
  MakeSafeFileName(std::u16string(5000, u'x'), out);
  EXPECT_EQ(out.size(), 1022u);
}

TEST(StyleXmlWrite, PngPicturesThroughTheImageCodecsReadBack) {
  HxTestDir dir;
  EngineServicesScope services;
  services.Set(&EngineServices::Pictures, &RasterPictureHooks());
  MemWriter out;
  out.writer.SetFileName(dir.WPath("map.xml"));
  _ARCPEN pen;
  // Five pixels at 24 bits fill 15 bytes of a 16-byte row, so the picture also covers row padding.
  pen.PatternDib = TestDib(5, 3, 24);
  WriteArcPenXml(&out.writer, 0, pen);
  ParsedXml doc(out.Text());
  doc.parser.SetDocPath(dir.WPath("map.xml"));
  _ARCPEN back;
  ReadArcPenXml(&doc.parser, doc.First(), back);
  // Must hold before the header is copied out of the block below.
  ASSERT_TRUE(back.PatternDib.IsDib());
  BITMAPINFOHEADER head{};
  std::memcpy(&head, back.PatternDib.Data(), sizeof head);
  EXPECT_EQ(head.biWidth, 5);
  // A DIB stored from the top row down has a negative height, so only the amount is compared.
  EXPECT_EQ(std::abs(head.biHeight), 3);
}

TEST(StyleXmlWrite, FontExLayerDispsAndMemo) {
  MemWriter out;
  LOGFONTW font{};
  // Pixel sizes are written at three quarters of their value, as points at 96 dpi: 12 gives 9.00
  // and the width 8 gives 6.00. The negative sign is not in the text, yet the reader returns -12.
  font.lfHeight = -12;
  font.lfWidth = 8;
  font.lfWeight = 700;
  std::u16string face = u"Arial";
  // Copies the letters without a terminator. The zeroed structure supplies it.
  std::copy(face.begin(), face.end(), font.lfFaceName);
  FontExInfo ext{};
  // The text does not show 40 but FontSize="1", and the reader turns that back into 40.
  ext.SizeMark = 40;
  ext.FontHeight = 2.5;
  WriteFontExXml(&out.writer, 0, font, RGB(1, 2, 3), ext);
  EXPECT_EQ(out.Text(),
            u"<FontEx Name=\"Arial\" Height=\"9.00\" Width=\"6.00\" Escapement=\"0\" Orientation=\"0\" Weight=\"700\" "
            u"Italic=\"0\" Underline=\"0\" Color=\"1,2,3\" FontSize=\"1\" FontFlag=\"0\" FontHeight=\"2.5\" "
            u"FontWidth=\"0\" FontPitch=\"0\"/>\r\n");
  ParsedXml doc(out.Text());
  LOGFONTW backFont{};
  COLORREF colour = 0;
  FontExInfo backExt{};
  ReadFontExXml(doc.First(), backFont, colour, backExt);
  EXPECT_EQ(backFont.lfHeight, -12);
  EXPECT_EQ(colour, RGB(1, 2, 3));
  EXPECT_EQ(backExt.SizeMark, 40);

  LayerDispStyle records[kLayerDispXmlCount];
  // A different value per record, 10 + i, shows whether a record came back in its own slot.
  for (int i = 0; i < kLayerDispXmlCount; ++i) records[i].Shape[0] = static_cast<BYTE>(10 + i);
  records[5].NoMark = 1;
  MemWriter layer;
  WriteLayerDispsXml(&layer.writer, 0, records);
  const std::u16string text = layer.Text();
  EXPECT_LT(text.find(u"Type=\"ARC\" BK=\"1\""), text.find(u"Type=\"NODE\" BK=\"0\""));
  ParsedXml back(u"<L>" + text + u"</L>");
  LayerDispStyle read[kLayerDispXmlCount];
  const COXParserElement* root = back.First();
  // The reader receives the whole array and no index, so it has to find the slot from the
  // element's own attributes. Every child of the root is taken as an element and must be accepted
  // with 1.
  for (int i = 0; i < root->NumObjects(); ++i)
    EXPECT_EQ(ReadLayerDispXml(&back.parser, static_cast<const COXParserElement*>(root->GetObject(i)), read), 1);
  for (int i = 0; i < kLayerDispXmlCount; ++i) EXPECT_EQ(read[i].Shape[0], 10 + i);
  EXPECT_EQ(read[5].NoMark, 1);

  MemWriter memo;
  // The sequence ]]> ends a CDATA section, so the writer cannot put it there unchanged. The text
  // must still come back whole. It is searched for, not compared in full, which leaves line ends
  // and surrounding blanks open.
  WriteMemoElement(&memo.writer, 1, u"line 1\r\nline ]]> 2");
  ParsedXml memoDoc(memo.Text());
  std::u16string value;
  HxXmlElementCData(memoDoc.First(), value);
  EXPECT_NE(value.find(u"line ]]> 2"), std::u16string::npos);
}
