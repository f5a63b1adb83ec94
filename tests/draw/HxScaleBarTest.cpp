// The scale bar's length rule, fitting with a fixed count, colour texts and what it draws.
#include <gtest/gtest.h>

#include "draw/GdiCanvas.h"
#include "draw/HxScaleBar.h"
#include "draw/PlainFigures.h"
#include "draw/ScaleBarPattern.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiTestCanvas.h"

namespace {

int DarkPixels(const GdiTestCanvas& canvas, int w, int h) {
  return w * h - canvas.Count(RGB(255, 255, 255));
}

TEST(ScaleBarLength, ChoosesSegmentsOfAPowerOfTen) {
  struct Case {
    int style;
    double length;
    int unit;
    double step;
    int count;
  } cases[] = {
      {0, 0.35, kScaleBarMm, 0.1, 3},     // 300 mm in three segments
      {0, 1500, kScaleBarM, 100, 10},     // 1000 m labelled in metres
      {0, 15000, kScaleBarKm, 1000, 10},  // 10 km
      {0, 7400, kScaleBarKm, 1000, 10},   // longer than asked
      {0, 25, kScaleBarM, 10, 2},
      {0, 1, kScaleBarM, 1, 1},
      {0, 0.005, kScaleBarMm, 0.001, 5},
      {2, 300, kScaleBarM, 100, 4},       // compact: three becomes four
      {2, 7000, kScaleBarKm, 1000, 6},
      {2, 1500, kScaleBarKm, 1000, 1},    // no switch to ten in the compact style
  };
  for (const Case& c : cases) {
    int t = -1, n = -1;
    double q = -1;
    ASSERT_TRUE(ChooseScaleBarLength(c.style, c.length, &t, &q, &n)) << c.length;
    EXPECT_EQ(t, c.unit) << c.length;
    EXPECT_DOUBLE_EQ(q, c.step) << c.length;
    EXPECT_EQ(n, c.count) << c.length;
  }
  int t = 7, n = 7;
  double q = 7;
  EXPECT_FALSE(ChooseScaleBarLength(0, 0.0009, &t, &q, &n));
  EXPECT_EQ(t, 7);
  EXPECT_EQ(n, 7);
}

TEST(HxScaleBar, FixedCountFitsTheRectangle) {
  struct Case {
    int ndigit;
    int left, right;
  } cases[] = {
      {4, -58, 358},  // four segments of 100 m: 416 px with the margin, widened symmetrically
      {9, 97, 203},   // nine of 100 m is too long; nine of 10 m gives 106 px
  };
  for (const Case& c : cases) {
    GdiTestCanvas canvas(400, 60);
    HxScaleBar bar;
    bar.NDIGIT = c.ndigit;
    bar.SetValid(TRUE);
    RECT r{0, 0, 300, 40};
    bar.Draw(GdiCanvas(canvas.dc).Aliased(), r, 1.0, 96, nullptr);
    EXPECT_EQ(r.left, c.left) << c.ndigit;
    EXPECT_EQ(r.right, c.right) << c.ndigit;
  }
}

TEST(HxScaleBar, DrawsOnlyWhenValid) {
  GdiTestCanvas canvas(200, 40);
  HxScaleBar bar;
  RECT r{50, 0, 150, 40};
  bar.Draw(GdiCanvas(canvas.dc).Aliased(), r, 2.0, 96, nullptr);
  EXPECT_EQ(DarkPixels(canvas, 200, 40), 0);
  EXPECT_EQ(r.left, 50);
  bar.SetValid(TRUE);
  bar.Draw(GdiCanvas(canvas.dc).Aliased(), r, 2.0, 96, nullptr);
  EXPECT_GT(DarkPixels(canvas, 200, 40), 50);
  // A ground length below a millimetre draws nothing and leaves the bar invalid.
  GdiTestCanvas tiny(200, 40);
  RECT t{50, 0, 150, 40};
  bar.Draw(GdiCanvas(tiny.dc).Aliased(), t, 1e-7, 96, nullptr);
  EXPECT_EQ(DarkPixels(tiny, 200, 40), 0);
  EXPECT_FALSE(bar.IsValid());
}

// The texts of a bar: its total and unit by the unit class, "0", and the
// intermediate values only where half a segment is wider than the total text
// (of ten segments only the fifth).
TEST(HxScaleBar, LabelsByUnitAndRoom) {
  struct Case {
    int unit;
    double step, metresPerPixel;
    int count;
    std::vector<std::u16string> texts;
  } cases[] = {
      {kScaleBarMm, 0.1, 0.001, 3, {u"300", u"mm", u"0", u"100", u"200"}},
      {kScaleBarM, 100, 1.0, 4, {u"400", u"m", u"0", u"100", u"200", u"300"}},
      {kScaleBarKm, 1000, 10.0, 2, {u"2", u"km", u"0", u"1"}},
      {kScaleBarM, 100, 1.0, 10, {u"1000", u"m", u"0", u"500"}},
      {kScaleBarM, 100, 20.0, 4, {u"400", u"m", u"0"}},  // 2.5-pixel half segments: no room
  };
  for (const Case& c : cases) {
    GdiTestCanvas canvas(1200, 60);
    HxScaleBar bar;
    bar.SetValid(TRUE);
    const LOGFONTW lf = bar.BarFont(96);
    HFONT font = CreateFontIndirectW(&lf);
    const HGDIOBJ old = SelectObject(canvas.dc, font);
    GdiCanvas device(canvas.dc);
    const HxScaleBarLayout l = bar.LayoutBar(device, RECT{0, 0, 1200, 40}, c.unit, c.step, c.count, c.metresPerPixel, 96);
    std::vector<std::u16string> texts;
    for (const auto& label : l.labels) texts.push_back(label.text);
    EXPECT_EQ(texts, c.texts) << c.unit << " " << c.count << " " << c.metresPerPixel;
    SelectObject(canvas.dc, old);
    DeleteObject(font);
  }
}

TEST(HxScaleBar, ColourTexts) {
  struct Case {
    const char16_t* text;
    COLORREF colour;
  } cases[] = {
      {u"255,0,0", 0x0000FF},  {u"255;0;0", 0x0000FF},      {u"255 0 0", 0x0000FF},
      {u"RGB(255,0,0)", 0x0000FF}, {u"(255, 0, 0)", 0x0000FF}, {u"", 0},
      {u"0,128", 0x008000},    {u"256,1,2", 0x020100},      {u"10/20/30", 0x1E140A},
  };
  for (const Case& c : cases) EXPECT_EQ(HxScaleBar::ParseColor(c.text), c.colour);
}

TEST(ScaleBarPattern, BlocksAlternateBlackAndWhite) {
  GdiTestCanvas canvas(60, 30);
  GdiCanvas device(canvas.dc);
  ScaleBarCanvasFigure figure(device, PlainStyle{});
  DrawScaleBarFigure(1, 10, 15, figure, 2, 10.0, 1.0, 5, TRUE);
  EXPECT_EQ(GetPixel(canvas.dc, 15, 17) & 0xFFFFFF, 0u);         // first block filled black
  EXPECT_EQ(GetPixel(canvas.dc, 25, 17) & 0xFFFFFF, 0xFFFFFFu);  // second white
  EXPECT_EQ(GetPixel(canvas.dc, 10, 11) & 0xFFFFFF, 0u);         // the left tick reaches the top
  EXPECT_EQ(GetPixel(canvas.dc, 15, 12) & 0xFFFFFF, 0xFFFFFFu);  // the upper half stays open
}

TEST(HxScaleBar, PutsTheDevicesStateBack) {
  for (const int mode : {0, 1, 2}) {
    GdiTestCanvas canvas(400, 60);
    HDC dc = canvas.dc;
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 200));
    HPEN red = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    SelectObject(dc, hatch);
    SelectObject(dc, red);
    SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, RGB(1, 2, 3));
    const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    HxScaleBar bar;
    bar.Mode = mode;
    bar.SetValid(TRUE);
    RECT r{20, 0, 380, 50};
    GdiCanvas device(dc);
    bar.Draw(device, r, 2.0, 96, nullptr);
    EXPECT_GT(DarkPixels(canvas, 400, 60), 50) << mode;
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), hatch) << mode;
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red) << mode;
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font) << mode;
    EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_RIGHT | TA_BASELINE)) << mode;
    EXPECT_EQ(GetBkMode(dc), OPAQUE) << mode;
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3)) << mode;
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
    DeleteObject(hatch);
  }
}

}  // namespace
