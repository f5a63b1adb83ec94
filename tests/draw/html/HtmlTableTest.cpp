#include <gtest/gtest.h>

#include "draw/html/HtmlDrawer.h"
#include "draw/html/HtmlFakeSurface.h"

namespace html {
namespace {

const FakeRun* RunOf(const Laid& r, std::u16string_view text) {
  for (const FakeRun& run : r.drawn.runs)
    if (run.text == text) return &run;
  return nullptr;
}

TEST(HtmlTable, TwoCellsWithABorder) {
  Drawer16 d;
  const Laid r = MeasureAndDraw(d, u"<table border=1><tr><td>a</td><td>bb</td></tr></table>");
  // a: 8 + 2 + 2 + 2 (its own border, inherited); bb: 16 + 6; the table 2 more.
  ASSERT_EQ(d.TableSizes().size(), 2u);
  EXPECT_EQ(d.TableSizes()[0], (std::vector<int>{14, 22}));
  EXPECT_EQ(d.TableSizes()[1], (std::vector<int>{22}));
  EXPECT_EQ(r.size.cx, 38 + 1);
  EXPECT_EQ(r.size.cy, 24 + 1);
  const FakeRun* a = RunOf(r, u"a");
  const FakeRun* bb = RunOf(r, u"bb");
  ASSERT_TRUE(a && bb);
  EXPECT_EQ(a->x, 1 + 1 + 2);  // table border, cell border, padding
  EXPECT_EQ(a->y, 1 + 1 + 2);
  // Drawn into the measured width (one more than the table), the first column takes the extra pixel.
  EXPECT_EQ(bb->x, 1 + 15 + 1 + 2);
  EXPECT_EQ(r.drawn.lines.size(), 12u);  // the table's frame and the two cells', four sides each
}

TEST(HtmlTable, ColumnSpansWidenTheirColumns) {
  Drawer16 d;
  MeasureAndDraw(d,
                 u"<table><tr><td>a</td><td>b</td><td>c</td></tr>"
                 u"<tr><td colspan=3>xxxxxxxxxxx</td></tr></table>");
  // 11 units + paddings = 92 over three 12-pixel columns: 56 more, 18 each, the last 2 more.
  EXPECT_EQ(d.TableSizes()[0], (std::vector<int>{30, 30, 32}));
}

TEST(HtmlTable, RowSpansSkipTheCellBelow) {
  Drawer16 d;
  const Laid r = MeasureAndDraw(d, u"<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>");
  ASSERT_EQ(d.TableRows().size(), 3u);
  EXPECT_EQ(d.TableRows()[2][0].nColSpan, -1);
  EXPECT_EQ(d.TableRows()[2][1].szContent.cx, 8);
  const FakeRun* b = RunOf(r, u"b");
  const FakeRun* c = RunOf(r, u"c");
  ASSERT_TRUE(b && c);
  EXPECT_EQ(c->x, b->x);
  EXPECT_EQ(c->y, b->y + 20);
}

TEST(HtmlTable, HeightAndVerticalAlignment) {
  Drawer16 d;
  Laid r = MeasureAndDraw(d, u"<table><tr><td height=40 valign=middle>a</td><td>b</td></tr></table>");
  EXPECT_EQ(d.TableSizes()[1], (std::vector<int>{40}));
  // The cell's inner height 36 centres the 16-pixel content: 2 + 10.
  EXPECT_EQ(RunOf(r, u"a")->y, 12);
  EXPECT_EQ(RunOf(r, u"b")->y, 2);  // baseline: from the top
}

TEST(HtmlTable, CentredTableOfAGivenWidth) {
  Drawer16 d;
  const Laid r = MeasureAndDraw(d, u"<table align=center width=100><tr><td>a</td></tr></table>", 300);
  EXPECT_EQ(r.size.cx, 101);
  // The table at 100; its cell inherits the centring: (96 - 8) / 2 further in.
  EXPECT_EQ(RunOf(r, u"a")->x, 100 + 2 + 44);

  // Without a width the draw pass widens the table to the rectangle.
  Drawer16 e;
  const Laid t = MeasureAndDraw(e, u"<table bgcolor=red><tr><td>a</td><td>b</td></tr></table>", 200);
  ASSERT_FALSE(t.drawn.fills.empty());
  EXPECT_EQ(t.drawn.fills[0].right - t.drawn.fills[0].left, 200);
  EXPECT_EQ(RunOf(t, u"b")->x, 12 + 88 + 2);  // 176 more pixels, 88 a column
}

TEST(HtmlTable, CellsThatStartWithHttpLinkToThemselves) {
  Drawer16 d;
  MeasureAndDraw(d, u"<table><tr><td>http://x</td><td>see http://y</td><td>HTTP://z</td></tr></table>");
  ASSERT_EQ(d.LinkAreas().size(), 1u);
  EXPECT_EQ(d.LinkAreas()[0].strLinkTarget, u"http://x");
}

TEST(HtmlTable, TextAroundTablesAndEmptyTables) {
  Drawer16 d;
  const Laid r = MeasureAndDraw(d, u"top<table></table><table><tr><td>a</td></tr></table>end");
  EXPECT_EQ(d.TableSizes().size(), 4u);  // a pair for every table
  ASSERT_TRUE(RunOf(r, u"end"));
  EXPECT_EQ(RunOf(r, u"top")->y, 0);
  EXPECT_EQ(RunOf(r, u"a")->y, 16 + 2);
  EXPECT_EQ(RunOf(r, u"end")->y, 16 + 20);
}

TEST(HtmlTable, DeepNestsAndHugeSpansStayWithinBounds) {
  Drawer16 d;
  std::u16string deep;
  for (int i = 0; i < 100; ++i) deep += u"<table><tr><td>x";
  for (int i = 0; i < 100; ++i) deep += u"</td></tr></table>";
  Laid r = MeasureAndDraw(d, deep);
  EXPECT_TRUE(d.Clipped());
  EXPECT_EQ(d.TableSizes().size(), 2u * d.m_Limits.maxTableDepth);
  EXPECT_EQ(r.drawn.runs.size(), static_cast<size_t>(d.m_Limits.maxTableDepth));

  r = MeasureAndDraw(d, u"<table><tr><td colspan=99999999 rowspan=99999999 cellpadding=99999999>a</td><td>b</tr></table>");
  EXPECT_LE(d.TableRows().size(), 2u);
  EXPECT_LE(r.size.cx, 2 * 1024 + 100);

  r = MeasureAndDraw(d, u"<table><tr><td>a</td></tr><tr><td>b");  // no end tags: the rest of the text
  EXPECT_TRUE(RunOf(r, u"a"));
}

// The layout reads attribute names as written: an upper-case COLSPAN spans
// nothing (the column count still sees it), and the values keep their case,
// so that a cell's picture file is asked for by the name the label gives.
TEST(HtmlTable, AttributeNamesAsWrittenAndValuesAsGiven) {
  struct Names : HtmlImageLoader {
    std::vector<std::u16string> asked;
    bool Load(std::u16string_view name, HtmlPicture& out) override {
      asked.emplace_back(name);
      out.width = out.height = 1;
      out.pixels.assign(1, 0x0000FF);
      return true;
    }
  } names;
  Drawer16 d;
  d.m_pImageLoader = &names;
  MeasureAndDraw(d,
                 u"<table><tr><td COLSPAN=2>xxxxxxxxxxx</td></tr>"
                 u"<tr><td background=\"file: Pics/Tile.BMP\">a</td><td>b</td></tr></table>");
  ASSERT_EQ(d.TableRows().size(), 3u);
  EXPECT_EQ(d.TableRows()[1][0].nColSpan, 1);
  EXPECT_EQ(d.TableSizes()[0], (std::vector<int>{92, 12}));
  EXPECT_EQ(names.asked, (std::vector<std::u16string>{u"Pics/Tile.BMP"}));
}

TEST(HtmlTable, CellAttributes) {
  Drawer16 d;
  HtmlStyle s;
  const SIZE spans = d.ParseCellAttributes(
      u"td colspan=2 rowspan=3 border=2 bordercolor=red bgcolor=blue bgeffect=hgradient cellpadding=5 "
      u"cellspacing=1 align=right valign=bottom background=\"file: a.bmp\" COLSPAN=9",
      s);
  EXPECT_EQ(spans.cx, 2);
  EXPECT_EQ(spans.cy, 3);
  EXPECT_EQ(s.nBorderWidth, 2);
  EXPECT_EQ(s.nBorderStyle, kBorderSolid);
  EXPECT_EQ(s.crBorderDark, 0xFFu);
  EXPECT_EQ(s.crBack, 0xFF0000u);
  EXPECT_EQ(s.nBackEffect, 1);
  EXPECT_EQ(s.nPaddingBottom, 5);
  EXPECT_EQ(s.nMarginTop, 1);
  EXPECT_EQ(s.nAlign, kAlignRight);
  EXPECT_EQ(s.nVAlign, kVAlignBottom);
  EXPECT_EQ(s.strBackImage, u"file: a.bmp");
  d.ParseCellAttributes(u"td border=0", s);
  EXPECT_EQ(s.nBorderStyle, kBorderNone);
}

}  // namespace
}  // namespace html
