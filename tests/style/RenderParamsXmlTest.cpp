// The XML form of a style table and saving by extension.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "style/RenderParams.h"
#include "style/StyleXmlTestUtil.h"

namespace {

// Pushes rp as the target that receives the parsed elements and hands back ParseText's result, so
// a test can demand 1. The parser lives only for this call; what was read stays in rp.
int ReadText(RenderParams& rp, const std::u16string& text) {
  KvtBaseParser parser(1);
  parser.PushTarget(&rp);
  return parser.ParseText(text.c_str());
}

// Sets only the range and Factor, enough to tell entries apart by Range0; the other fields keep
// the defaults of _PNTPAT.
_PNTPAT Pat(int r0, int r1) {
  _PNTPAT p;
  p.Range0 = r0;
  p.Range1 = r1;
  p.Factor = 1.0f;
  return p;
}

// An id is the constant of its kind or-ed with the number in brackets, so "Pen(3)" gives
// kPaletteIdPen | 3. Round and square brackets both work, and commas, blanks or line breaks may
// separate entries. A kind in the wrong case or an entry without a number yields no id, yet the
// parse still returns 1.
TEST(RenderParamsXmlTest, IdListNamesKindsCaseSensitively) {
  struct Case {
    const char16_t* text;
    std::vector<int32_t> ids;
  } cases[] = {
      {u"Pen(3), Brush(0)\nPntPat[2]", {kPaletteIdPen | 3, kPaletteIdBrush | 0, kPaletteIdPntPat | 2}},
      {u"ArcArrow(1) TextBox(4)", {kPaletteIdArrow | 1, kPaletteIdTextBox | 4}},
      {u"pen(3)", {}},
      {u"Pen() Brush", {}},
  };
  for (const Case& c : cases) {
    RenderParams rp;
    ASSERT_EQ(ReadText(rp, u"<RenderParams><PaletteWindow><IDList>" + std::u16string(c.text) +
                               u"</IDList></PaletteWindow></RenderParams>"),
              1);
    EXPECT_EQ(rp.PaletteIds(), c.ids) << HxUtf8FromU16(c.text);
  }
}

TEST(RenderParamsXmlTest, TablesAndLegendRoundTrip) {
  RenderParams rp;
  const _ARCPEN pens[] = {[] {
    _ARCPEN p;
    p.Range0 = 4;
    p.Range1 = 9;
    p.Width = 0.5f;
    return p;
  }()};
  rp.AddArcPens(pens, 1, 0);
  // The entry starting at 3 goes in before the one starting at 1, so the FindTextBox check below
  // can show an order by Range0.
  const _PNTPAT boxes[] = {Pat(3, 5), Pat(1, 2)};
  rp.AddTextBoxes(boxes, 2, 0);
  rp.RegeneratePaletteIds();
  rp.SetColumnWidths({72, 144, 144});
  // w is a copy; edits to it reach rp only through SetPaletteWindow.
  PaletteWindow w = rp.GetPaletteWindowBlock();
  w.Dan = 3;
  w.HideDefPat = 1;
  w.FrameWidth = 0.5;
  w.X = 10;
  rp.SetPaletteWindow(w);
  // The angle brackets would be taken for markup if they were written unescaped.
  rp.SetTitle(u"表 <1>");
  MemWriter out;
  ASSERT_TRUE(rp.WriteXmlBody(&out.writer, 0, nullptr));
  const std::u16string text = out.Text();
  EXPECT_NE(text.find(u"<TextBoxes>"), std::u16string::npos);

  RenderParams back;
  ASSERT_EQ(ReadText(back, text), 1);
  EXPECT_EQ(back.GetTitle(), u"表 <1>");
  EXPECT_EQ(back.GetArcPenCount(), 1);
  ASSERT_EQ(back.GetTextBoxCount(), 2);
  EXPECT_EQ(RenderParams::FindTextBox(&back, 0, 0)->Range0, 1);  // sorted as it was read
  EXPECT_EQ(back.PaletteIds(), rp.PaletteIds());
  std::vector<int32_t> widths;
  back.GetColumnWidths(widths);
  EXPECT_EQ(widths, (std::vector<int32_t>{72, 144, 144}));
  const PaletteWindow& r = back.GetPaletteWindowBlock();
  EXPECT_EQ(r.Dan, 3);
  EXPECT_EQ(r.HideDefPat, 1);
  EXPECT_EQ(r.FrameWidth, 0.5);
  EXPECT_EQ(r.X, 10);
  EXPECT_EQ(std::memcmp(&r.Font, &w.Font, sizeof w.Font), 0);
  // Filling a table from XML must not leave it marked as edited.
  EXPECT_FALSE(back.IsModified());
}

// The same element counts only inside its table: the PntPat directly below RenderParams is
// dropped, and the one within PntPats becomes entry 0.
TEST(RenderParamsXmlTest, PatternOutsideATableIsNotRead) {
  RenderParams rp;
  ReadText(rp, u"<RenderParams><PntPat Range0=\"1\" Range1=\"2\"/><PntPats><PntPat Range0=\"3\" Range1=\"4\"/>"
               u"</PntPats></RenderParams>");
  ASSERT_EQ(rp.GetPntPatCount(), 1);
  EXPECT_EQ(RenderParams::FindPntPat(&rp, 0, 0)->Range0, 3);
}

TEST(RenderParamsXmlTest, PictureFrameIsWrittenButNotTakenBack) {
  RenderParams rp;
  const _PNTPAT pats[] = {Pat(1, 1)};
  rp.AddPntPats(pats, 1, 0);
  MemWriter out;
  // This mapped id switches the frame on, so it has to be set before WriteXmlBody.
  out.writer.SetMappedId(u"Picture", 1);
  rp.WriteXmlBody(&out.writer, 0, nullptr);
  const std::u16string text = out.Text();
  const size_t frame = text.find(u"<CoordInfo");
  ASSERT_NE(frame, std::u16string::npos);
  EXPECT_LT(frame, text.find(u"<PaletteWindow>"));
  RenderParams back;
  // The frame does not disturb a later read: the parse still gives 1 and the pattern arrives,
  // while OnXmlElement answers 0 for CoordInfo.
  ASSERT_EQ(ReadText(back, text), 1);
  EXPECT_EQ(back.GetPntPatCount(), 1);
  COXParserElement coord(u"CoordInfo");
  EXPECT_EQ(back.OnXmlElement(&coord, nullptr), 0);
}

// 0.3 is compared exactly, so it has to be read as a double; by way of a float it would become
// about 0.30000001. HideNullPen 257 is 0x101 and comes back as 1, the value of its low byte.
TEST(RenderParamsXmlTest, FrameWidthReadsAsWritten) {
  RenderParams rp;
  ReadText(rp, u"<RenderParams><PaletteWindow><Frame Title=\"0\" FrameWidth=\"0.5\" PolFrameWidth=\"0.3\"/>"
               u"<Mode Retsu=\"4\" HideNullPen=\"257\"/></PaletteWindow></RenderParams>");
  EXPECT_EQ(rp.GetPaletteWindowBlock().FrameWidth, 0.5);
  EXPECT_EQ(rp.GetPaletteWindowBlock().PolFrameWidth, 0.3);
  EXPECT_EQ(rp.GetPaletteWindowBlock().FrameTitle, 0);
  EXPECT_EQ(rp.GetPaletteWindowBlock().Retsu, 4);
  EXPECT_EQ(rp.GetPaletteWindowBlock().HideNullPen, 1);
}

// The arrow and text box tables are filled too, since the absence of an empty table would show
// nothing about the SysPal mode.
TEST(RenderParamsXmlTest, SystemPaletteModeWritesOnlyTheThreeTables) {
  RenderParams rp;
  const _PNTPAT pats[] = {Pat(1, 1)};
  rp.AddPntPats(pats, 1, 0);
  rp.AddArcArrows(pats, 1, 0);
  rp.AddTextBoxes(pats, 1, 0);
  rp.RegeneratePaletteIds();
  MemWriter out;
  out.writer.SetMappedId(u"SysPal", 1);
  rp.WriteXmlBody(&out.writer, 0, nullptr);
  const std::u16string text = out.Text();
  EXPECT_NE(text.find(u"<PntPats>"), std::u16string::npos);
  for (const char16_t* absent : {u"<Title>", u"<ArcArrows>", u"<TextBoxes>", u"<PaletteWindow>", u"ScaleDispControl"})
    EXPECT_EQ(text.find(absent), std::u16string::npos) << HxUtf8FromU16(absent);
}

TEST(RenderParamsXmlTest, SavingChoosesTheFormByExtension) {
  HxTestDir dir;
  RenderParams rp;
  const _PNTPAT pats[] = {Pat(1, 1)};
  rp.AddPntPats(pats, 1, 0);
  // Returns eight bytes, zero-filled where the file is shorter; the explicit length keeps NUL
  // bytes in the string.
  auto head = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char bytes[8] = {};
    in.read(bytes, 8);
    return std::string(bytes, 8);
  };
  // A refused extension must leave no file behind, not even an empty one.
  EXPECT_FALSE(rp.Save(dir.WPath("page.HTML")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("page.HTML")));
  ASSERT_TRUE(rp.Save(dir.WPath("table.KVPEX")));
  // The bracket may stand anywhere in the first eight bytes, which leaves room for a byte order
  // mark.
  EXPECT_NE(head(dir.Path("table.KVPEX")).find('<'), std::string::npos);
  ASSERT_TRUE(rp.Save(dir.WPath("table")));
  EXPECT_EQ(head(dir.Path("table")).substr(0, 4), std::string("\x60\0\0\0", 4));  // object file header of 96 bytes

  RenderParams back;
  ASSERT_TRUE(back.ReadXml(dir.WPath("table.KVPEX")));
  EXPECT_EQ(back.GetPntPatCount(), 1);
}

}  // namespace
