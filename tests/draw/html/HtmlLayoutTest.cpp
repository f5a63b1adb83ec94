#include <gtest/gtest.h>

#include "draw/html/HtmlDrawer.h"
#include "draw/html/HtmlFakeSurface.h"

namespace html {
namespace {

TEST(HtmlLayout, OneRunMeasuresItsExtentPlusOne) {
  Drawer16 d;
  const Laid r = MeasureAndDraw(d, u"ab");
  EXPECT_EQ(r.size.cx, 16 + 1);
  EXPECT_EQ(r.size.cy, 16 + 1);
  ASSERT_EQ(d.Lines().size(), 1u);
  ASSERT_EQ(r.drawn.runs.size(), 1u);
  EXPECT_EQ(r.drawn.runs[0].text, u"ab");
  EXPECT_EQ(r.drawn.runs[0].y, 0);  // baseline: 16 - 4 - 12
  // The measuring pass must leave nothing on the surface; output appears in the draw pass alone.
  EXPECT_TRUE(r.measured.runs.empty());
}

// With no text there is not even a line of font height, so only the extra pixel remains each way.
TEST(HtmlLayout, EmptyTextMeasuresOneByOne) {
  Drawer16 d;
  FakeSurface s;
  const SIZE size = d.Layout(s, u"", RECT{0, 0, 0, 0}, 3);
  EXPECT_EQ(size.cx, 1);
  EXPECT_EQ(size.cy, 1);
}

TEST(HtmlLayout, LineBreaksAndTheirMultipliers) {
  struct Case {
    std::u16string text;
    size_t lines;
    // Top of the second drawn run, which need not be on the second line: an empty line draws no
    // run, so in the last case this is the third line, at 32.
    int secondY;
    int height;
  };
  // The multiplier stretches the line that the break ends: with 2, b starts at 2 * 16 = 32 and the
  // height is 32 + 16 + 1 = 49. A fraction is cut to its whole part, so 1.5 acts as 1, and 0 also
  // counts as 1. A carriage return and line feed together make one break, not two.
  const Case cases[] = {
      {u"a<br>b", 2, 16, 33},     {u"a<br=2>b", 2, 32, 49},   {u"a<br = 2>b", 2, 32, 49}, {u"a<br=1.5>b", 2, 16, 33},
      {u"a<br=0>b", 2, 16, 33},   {u"a</br>b", 2, 16, 33},    {u"a\nb", 2, 16, 33},       {u"a\r\nb", 2, 16, 33},
      {u"a<br><br>b", 3, 32, 49},  // an empty line is as high as the font
  };
  for (const Case& c : cases) {
    Drawer16 d;
    const Laid r = MeasureAndDraw(d, c.text);
    EXPECT_EQ(d.Lines().size(), c.lines) << std::string(c.text.begin(), c.text.end());
    ASSERT_EQ(r.drawn.runs.size(), 2u);
    EXPECT_EQ(r.drawn.runs[1].y, c.secondY) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(r.size.cy, c.height);
  }
}

TEST(HtmlLayout, BreakCharactersCanBeDropped) {
  Drawer16 d;
  // With no break characters set, the return, line feed and tab vanish from the text without
  // leaving a space or starting a line.
  d.SetBreakChars(0);
  const Laid r = MeasureAndDraw(d, u"a\r\nb\tc");
  EXPECT_EQ(d.Lines().size(), 1u);
  std::u16string all;
  for (const FakeRun& run : r.drawn.runs) all += run.text;
  EXPECT_EQ(all, u"abc");
}

TEST(HtmlLayout, LiteralLessThanAndOddTags) {
  Drawer16 d;
  // A doubled less-than sign stands for one literal sign and does not split the run.
  Laid r = MeasureAndDraw(d, u"x<<y");
  ASSERT_EQ(r.drawn.runs.size(), 1u);
  EXPECT_EQ(r.drawn.runs[0].text, u"x<y");
  r = MeasureAndDraw(d, u"a<br/>b");  // "br/" is no tag of ours
  EXPECT_EQ(d.Lines().size(), 1u);
  // A less-than sign with nothing behind it opens no tag and is kept as text.
  r = MeasureAndDraw(d, u"a<");
  ASSERT_EQ(r.drawn.runs.size(), 1u);
  EXPECT_EQ(r.drawn.runs[0].text, u"a<");
  r = MeasureAndDraw(d, u"a<b");  // an unterminated tag takes the rest
  ASSERT_EQ(r.drawn.runs.size(), 1u);
  EXPECT_EQ(r.drawn.runs[0].text, u"a");
}

TEST(HtmlLayout, StyleTagsPushAndPop) {
  Drawer16 d;
  // Both closing tags are needed to get back to 400; the run between them would be empty and is
  // not recorded.
  Laid r = MeasureAndDraw(d, u"<b><b>x</b></b>y");
  ASSERT_EQ(r.drawn.runs.size(), 2u);
  EXPECT_EQ(r.drawn.runs[0].font.weight, 900);
  EXPECT_EQ(r.drawn.runs[1].font.weight, 400);

  // Nested i tags cancel each other, while the nested b tags above still give 900.
  r = MeasureAndDraw(d, u"<i><i>x</i></i>");
  ASSERT_EQ(r.drawn.runs.size(), 1u);
  EXPECT_FALSE(r.drawn.runs[0].font.italic);

  // The stray closing b must not undo the underline, though it does end the run: x and y come out
  // separately, both underlined.
  r = MeasureAndDraw(d, u"<u>x</b>y</u>z");
  ASSERT_EQ(r.drawn.runs.size(), 3u);
  EXPECT_TRUE(r.drawn.runs[0].font.underline);
  EXPECT_TRUE(r.drawn.runs[1].font.underline);
  EXPECT_FALSE(r.drawn.runs[2].font.underline);

  r = MeasureAndDraw(d, u"<font color=red size=7 style=bi>x</font>y");
  ASSERT_EQ(r.drawn.runs.size(), 2u);
  // A COLORREF keeps red in its low byte, so red is 0xFF and blue 0xFF0000.
  EXPECT_EQ(r.drawn.runs[0].text_color, 0xFFu);
  EXPECT_EQ(r.drawn.runs[0].font.height, 36);
  EXPECT_TRUE(r.drawn.runs[0].font.italic);
  EXPECT_EQ(r.drawn.runs[0].font.weight, 700);
  EXPECT_EQ(r.drawn.runs[1].text_color, 0u);

  r = MeasureAndDraw(d, u"<span class=cpp-comment>x</span><span>y</span>");
  ASSERT_EQ(r.drawn.runs.size(), 2u);
  EXPECT_EQ(r.drawn.runs[0].text_color, 0x008000u);
  EXPECT_TRUE(r.drawn.runs[0].font.italic);
  EXPECT_EQ(r.drawn.runs[1].text_color, 0u);
}

TEST(HtmlLayout, IgnoredTextColourAndTransforms) {
  Drawer16 d;
  d.m_bIgnoreTextColor = 1;
  Laid r = MeasureAndDraw(d, u"<font color=red>x</font>");
  EXPECT_EQ(r.drawn.runs[0].text_color, 0u);
  // Capitalizing also lowers the other letters: wORLD becomes World.
  d.StoreClass(u"h1", u"text-transform: capitalize");
  r = MeasureAndDraw(d, u"<h1>hello wORLD</h1>");
  EXPECT_EQ(r.drawn.runs[0].text, u"Hello World");
}

TEST(HtmlLayout, FontBackgrounds) {
  struct Case {
    std::u16string text;
    int mode;
    COLORREF back;
  };
  const Case cases[] = {
      {u"<font bkgnd=transparent>x</font>", kBackTransparent, 0xFFFFFF},
      {u"<font bkgnd=\"\">x</font>", kBackTransparent, 0xFFFFFF},
      {u"<font bkgnd=red>x</font>", kBackOpaque, 0x0000FF},
  };
  for (const Case& c : cases) {
    Drawer16 d;
    // Starting from opaque makes the first two cases meaningful, since the tag itself has to
    // switch the mode. An empty value counts as transparent, and neither case touches the back
    // colour.
    d.m_Style.nBackMode = kBackOpaque;
    const Laid r = MeasureAndDraw(d, c.text);
    ASSERT_EQ(r.drawn.runs.size(), 1u);
    EXPECT_EQ(r.drawn.runs[0].backMode, c.mode);
    EXPECT_EQ(r.drawn.runs[0].back, c.back);
  }
}

TEST(HtmlLayout, LinksTakeTheLinkClass) {
  Drawer16 d;
  // An anchor without a target still gets an area, of kind 2 with an empty target; one with a
  // target is kind 1. Areas are numbered from 0 in text order, and tag and attribute names match
  // in either case.
  const Laid r = MeasureAndDraw(d, u"<a>x</a><A HREF=Page.htm>y</a>");
  ASSERT_EQ(d.LinkAreas().size(), 2u);
  EXPECT_EQ(d.LinkAreas()[0].nLinkKind, 2);
  EXPECT_EQ(d.LinkAreas()[0].strLinkTarget, u"");
  EXPECT_EQ(d.LinkAreas()[0].nLink, 0);
  EXPECT_EQ(d.LinkAreas()[1].nLinkKind, 1);
  EXPECT_EQ(d.LinkAreas()[1].strLinkTarget, u"Page.htm");  // as written
  EXPECT_EQ(d.LinkAreas()[1].nLink, 1);
  EXPECT_EQ(r.drawn.runs[0].text_color, 0xFF0000u);  // blue
  EXPECT_FALSE(r.drawn.runs[0].font.underline);
}

TEST(HtmlLayout, RulesTakeTheirShareOfTheRectangle) {
  Drawer16 d;
  // A 25-unit run is 200 pixels wide.
  const std::u16string wide(25, u'w');
  // A rule without a width adds nothing to the measured width: 201 is 25 * 8 + 1 from the text
  // alone. Its length is only settled in the draw pass, from the rectangle.
  Laid r = MeasureAndDraw(d, u"<hr><br>" + wide);
  EXPECT_EQ(r.size.cx, 201);
  ASSERT_EQ(r.drawn.lines.size(), 1u);
  EXPECT_EQ(r.drawn.lines[0].x0, 0);
  EXPECT_EQ(r.drawn.lines[0].x1, 201);  // the draw rectangle's width
  EXPECT_EQ(r.drawn.lines[0].y0, 4);    // the middle of the rule's line, 1 + 8 high
  EXPECT_EQ(r.drawn.lines[0].width, 1);

  // The percentage is taken of the rectangle's width, here 200, which gives 100.
  r = MeasureAndDraw(d, u"<hr width=50% size=3 color=red>", 200);
  ASSERT_EQ(r.drawn.lines.size(), 1u);
  EXPECT_EQ(r.drawn.lines[0].x1 - r.drawn.lines[0].x0, 100);
  EXPECT_EQ(r.drawn.lines[0].width, 3);
  EXPECT_EQ(r.drawn.lines[0].color, 0xFFu);
  EXPECT_EQ(d.Lines()[0].nHeight, 11);  // the rule + 8

  // Text may follow a rule on the same line, so the rule's 40 pixels and the 8 of x add up.
  r = MeasureAndDraw(d, u"<hr width=40>x");
  EXPECT_EQ(r.size.cx, 40 + 8 + 1);
}

TEST(HtmlLayout, TabStopsEvery32Pixels) {
  struct Case {
    std::u16string text;
    int x;
  };
  const Case cases[] = {
      {u"a<t>b", 32},  // 'a' is 8 wide
      {u"aaaaa<t>b", 64},
      {u"aaaaa<t=3>b", 128},
      {u"aaaaaaaa<t>b", 96},  // on a stop: a whole step
      {u"a\tb", 32},
      {u"a<t=0>b", 32},
  };
  for (const Case& c : cases) {
    Drawer16 d;
    // The origin of 10 shows that stops count from the left edge of the label, not of the surface.
    // For five units, 40 pixels, the next stop is 64, and a tab of 3 goes on over 96 to 128. A
    // count of 0 acts as 1.
    const Laid r = MeasureAndDraw(d, c.text, 0, POINT{10, 0});
    ASSERT_EQ(r.drawn.runs.size(), 2u);
    EXPECT_EQ(r.drawn.runs[1].x, 10 + c.x) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(HtmlLayout, CentredAndRightAlignedLines) {
  Drawer16 d;
  d.m_lfBase.lfWidth = 1;  // one pixel a unit
  // An odd width leaves 200 - 101 = 99 pixels free, so centring has to round: half of it is cut to
  // 49.
  const std::u16string run(101, u'x');
  Laid r = MeasureAndDraw(d, u"<center>" + run + u"</center>", 200, POINT{5, 0});
  ASSERT_EQ(r.drawn.runs.size(), 1u);
  EXPECT_EQ(r.drawn.runs[0].x, 5 + 49);
  r = MeasureAndDraw(d, u"<right>" + run + u"</right>", 200, POINT{5, 0});
  EXPECT_EQ(r.drawn.runs[0].x, 5 + 99);
}

TEST(HtmlLayout, BaselinePlacementInAMixedLine) {
  Drawer16 d;
  d.m_lfBase.lfHeight = 20;  // ascent 16, descent 4
  d.StoreClass(u"body", u"font-size: 20px");
  // The taller run sets the line's ascent of 16 and descent of 4. The smaller one, with ascent 12,
  // moves down by 4 so that both stand on the same baseline.
  const Laid r = MeasureAndDraw(d, u"A<font size=15px>b</font>");
  ASSERT_EQ(d.Lines().size(), 1u);
  EXPECT_EQ(d.Lines()[0].nHeight, 20);
  EXPECT_EQ(d.Lines()[0].nDescent, 4);
  ASSERT_EQ(r.drawn.runs.size(), 2u);
  EXPECT_EQ(r.drawn.runs[0].y, 0);
  EXPECT_EQ(r.drawn.runs[1].y, 4);  // 20 - 4 - 12
}

TEST(HtmlLayout, LineFactorScalesTheStoredHeights) {
  Drawer16 d;
  d.m_lfBase.lfHeight = 20;
  d.StoreClass(u"body", u"font-size: 20px");
  // Only the stored line height grows, 20 * 1.5 = 30; the font keeps its ascent of 16 and descent
  // of 4.
  d.m_fLineFactor = 1.5;
  const Laid r = MeasureAndDraw(d, u"a<br>b");
  EXPECT_EQ(d.Lines()[0].nHeight, 30);
  EXPECT_EQ(r.size.cy, 41);          // the measured height uses the unscaled lines
  // The draw pass steps by the stored height and places the run on the
  // stored line's baseline: 30 + 30 - 4 - 16.
  EXPECT_EQ(r.drawn.runs[1].y, 40);
}

TEST(HtmlLayout, StyleSheetBodyAndHeadings) {
  Drawer16 d;
  d.LoadStyleSheet(std::u16string_view(u"H1 {color:red; font-size: 30px}"));
  FakeSurface s;
  d.Layout(s, u"<h1>x</h1>y", RECT{0, 0, 100, 100}, 0);
  ASSERT_EQ(s.runs.size(), 2u);
  EXPECT_EQ(s.runs[0].text_color, 0xFFu);
  EXPECT_EQ(s.runs[0].font.height, 30);

  CPPHtmlDrawer e;  // the built-in sheet: body 10pt at 96 dpi
  FakeSurface t;
  e.Layout(t, u"x", RECT{0, 0, 100, 100}, 0);
  ASSERT_EQ(t.runs.size(), 1u);
  // 10 * 96 / 72 is 13.3, rounded to 13.
  EXPECT_EQ(t.runs[0].font.height, 13);
  EXPECT_EQ(t.runs[0].font.face, u"ms ui gothic");
}

TEST(HtmlLayout, TableCellsCounted) {
  Drawer16 d;
  // The width is that of the widest row with spans added up, 1 + 2 = 3 in the second row. The five
  // cells of the nested table count for nothing in the outer one.
  const SIZE n = d.CountTableCells(
      u"<table><tr><td>a</td><td>b</td></tr><tr><td>a</td><td colspan=2>b</td></tr>"
      u"<tr><td><table><tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td></tr></table></td></tr></table>");
  EXPECT_EQ(n.cx, 3);
  EXPECT_EQ(n.cy, 3);
  // Cells without end tags and upper-case names are counted too: 1 + 1 + 2 = 4.
  const SIZE m = d.CountTableCells(
      u"<TABLE><TR><TD>a<TD>b</TR><TR><TD>a<TD>b<TD COLSPAN=2>c</TR><TR><TD>z</TR></TABLE>");
  EXPECT_EQ(m.cx, 4);
  EXPECT_EQ(m.cy, 3);
}

TEST(HtmlLayout, WidthAttributes) {
  Drawer16 d;
  EXPECT_EQ(d.ReadWidthAttribute(u"table width=50%", 300, 100, false), 150);
  // With the last argument true a percentage is not worked out, and the third argument comes back
  // instead.
  EXPECT_EQ(d.ReadWidthAttribute(u"table width=50%", 300, 100, true), 100);
  // A width of 20 is below the third argument and is raised to 40; without the attribute the
  // second argument is returned.
  EXPECT_EQ(d.ReadWidthAttribute(u"table width=20", 300, 40, false), 40);
  EXPECT_EQ(d.ReadWidthAttribute(u"table border=1", 300, 40, false), 300);
}

TEST(HtmlLayout, OversizedMarkupIsClampedAndCut) {
  Drawer16 d;
  Laid r = MeasureAndDraw(d, u"<font size=100000px>x</font>");
  EXPECT_TRUE(d.Clipped());
  ASSERT_EQ(r.drawn.runs.size(), 1u);
  EXPECT_EQ(r.drawn.runs[0].font.height, d.m_Limits.maxFontSize);

  r = MeasureAndDraw(d, u"a<br=1000000>b<t=99999999>c");
  EXPECT_TRUE(d.Clipped());
  // At most the first line stretched maxBreak times plus one plain line, and the extra pixel.
  EXPECT_LE(r.size.cy, 16 * (d.m_Limits.maxBreak + 1) + 1);

  const std::u16string long_text(100000, u'x');
  r = MeasureAndDraw(d, long_text);
  EXPECT_TRUE(d.Clipped());
  EXPECT_EQ(r.size.cx, static_cast<LONG>(d.m_Limits.maxTextUnits * 8 + 1));

  // Rules of any asked width add up within the int range.
  std::u16string rules;
  // Each pair adds one absolute width, held at maxExtent, and one percentage, held at ten times
  // that. Hence the factor 11 in the upper bound, while the absolute widths alone give the lower
  // one.
  for (int i = 0; i < 200; ++i) rules += u"<hr width=999999999999><hr width=50000000%>";
  r = MeasureAndDraw(d, rules);
  EXPECT_TRUE(d.Clipped());
  EXPECT_GE(r.size.cx, 200 * d.m_Limits.maxExtent);
  EXPECT_LE(r.size.cx, 11 * 200 * d.m_Limits.maxExtent + 1);  // and the percentages at most 1000 %

  // Deep opening tags only grow the style stack as far as the text allows.
  std::u16string deep;
  for (int i = 0; i < 1300; ++i) deep += u"<b>";
  r = MeasureAndDraw(d, deep + u"x");
  EXPECT_EQ(r.drawn.runs.size(), 1u);
}

}  // namespace
}  // namespace html
