// Pie and bar charts: sizes and slices worked out from their geometry, and
// what a few charts paint through GDI and GDI+ on a white picture.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/HxChart.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiTestCanvas.h"

namespace {
// A white picture with a pixel count.
struct Picture : GdiTestCanvas {
  Picture(int w, int h) : GdiTestCanvas(w, h), w(w), h(h) {}
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(x, y) == c;
    return n;
  }
  int w, h;
};

constexpr int kOpaque = static_cast<int>(0xFF000000u);
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

HxPieChart FlatPie(std::initializer_list<double> values, std::initializer_list<COLORREF> colours, double radius) {
  HxPieChart pie;
  pie.SetCount(static_cast<int>(values.size()));
  int i = 0;
  for (COLORREF c : colours) pie.SetColor(i++, static_cast<int>(c) | kOpaque);
  pie.SetFixedRadius(1);
  pie.SetFactor(radius);
  pie.SetStartAngle(90);
  i = 0;
  for (double v : values) pie.SetValue(i++, v);
  return pie;
}
}  // namespace

TEST(HxChart, PlacementFlagsPutTheBoxOnTheAnchor) {
  const struct { unsigned flags; int x, y; } cases[] = {
      {0, 100, 50}, {1, 95, 50}, {2, 89, 50}, {4, 100, 47}, {8, 100, 43}, {5, 95, 47}, {10, 89, 43}, {3, 95, 50}};
  for (const auto& c : cases) {
    const POINT o = HxChartOrigin(POINT{100, 50}, SIZE{11, 7}, c.flags);
    EXPECT_EQ(o.x, c.x) << c.flags;
    EXPECT_EQ(o.y, c.y) << c.flags;
  }
}

TEST(HxChart, ValuesScaleByTheirMode) {
  const struct { int mode; double v, scaled; } cases[] = {
      {1, 4, 0.25}, {1, 0, 0}, {2, 16, 4}, {2, -4, 0}, {3, std::exp(2.0), 2}, {3, -1, 0}, {4, 1000, 3}, {0, 5, 7}};
  for (const auto& c : cases) {
    HxBaseChart chart;
    chart.SetCount(1);
    chart.SetScaleMode(c.mode, 2.0);
    chart.SetValue(0, c.v);
    EXPECT_NEAR(chart.GetScaled(0), c.scaled, 1e-12) << c.mode << " " << c.v;
    EXPECT_EQ(chart.GetRaw(0), c.v);
  }
  HxBaseChart chart;
  chart.SetCount(2);
  chart.SetFactor(3);
  chart.SetValue(1, 2);
  chart.SetValue(5, 9);  // outside: ignored
  EXPECT_EQ(chart.GetScaled(1), 6);
  EXPECT_EQ(chart.SumRaw(), 2);
}

TEST(HxChart, PieTiltWrapsAtNinetyDegrees) {
  const struct { double tilt; float kept; } cases[] = {{90, 0}, {120, 30}, {60, 60}, {-120, -30}, {-90, 0}};
  for (const auto& c : cases) {
    HxPieChart pie;
    pie.SetShape(10, c.tilt, 0.6);
    EXPECT_FLOAT_EQ(pie.Tilt(), c.kept) << c.tilt;
  }
}

TEST(HxChart, PieSizeFollowsRadiusTiltAndWall) {
  HxPieChart pie = FlatPie({1, 1}, {kRed, kGreen}, 20);
  SIZE s, e;
  pie.CalcSize(&s, &e);
  EXPECT_EQ(s.cx, 40);
  EXPECT_EQ(s.cy, 40);
  pie.SetShape(10, 60, 0.6);  // half the height, a wall of 10 sin 60
  pie.CalcSize(&s, &e);
  EXPECT_EQ(e.cy, static_cast<int>(40 * std::cos(60 * std::numbers::pi / 180)));
  EXPECT_EQ(s.cy, static_cast<int>(e.cy + 10 * std::sin(60 * std::numbers::pi / 180)));
  pie.SetShape(10, 90, 0.6);  // flat again: no wall
  pie.CalcSize(&s, &e);
  EXPECT_EQ(s.cy, 40);
}

TEST(HxChart, OneItemCoversTheEllipse) {
  Picture pic(60, 60);
  HxPieChart pie = FlatPie({5}, {kRed}, 20);
  EXPECT_EQ(pie.Draw(GdiCanvas(pic.dc).Aliased(), POINT{30, 30}, 5), 1);
  // The 40 x 40 box's ellipse through the pixel centres: radius 19.5.
  EXPECT_NEAR(pic.Count(kRed), std::numbers::pi * 19.5 * 19.5, 40);
  EXPECT_EQ(GetPixel(pic.dc, 30, 30), kRed);
}

TEST(HxChart, TwoHalvesSplitAtTheStartAngle) {
  // Start 90: the first slice runs clockwise from 3 o'clock, the lower half.
  Picture pic(60, 60);
  HxPieChart pie = FlatPie({1, 1}, {kRed, kGreen}, 20);
  pie.Draw(GdiCanvas(pic.dc).Aliased(), POINT{30, 30}, 5);
  EXPECT_EQ(GetPixel(pic.dc, 30, 40), kRed);
  EXPECT_EQ(GetPixel(pic.dc, 30, 20), kGreen);
  EXPECT_NEAR(pic.Count(kRed), pic.Count(kGreen), 60);
}

TEST(HxChart, NegativeValuesDrawNoSliceButCount) {
  // 2, -1, 1: the total is 2, so the first slice alone takes the whole turn;
  // the negative item draws nothing.
  Picture pic(60, 60);
  HxPieChart pie = FlatPie({2, -1, 1}, {kRed, kBlue, kGreen}, 20);
  pie.Draw(GdiCanvas(pic.dc).Aliased(), POINT{30, 30}, 5);
  EXPECT_EQ(pic.Count(kBlue), 0);
  EXPECT_GT(pic.Count(kRed), 0);
  const std::vector<HxPieChart::Slice> slices = pie.Slices(40, 40);
  ASSERT_EQ(slices.size(), 3u);
}

TEST(HxChart, ATotalOfZeroDrawsNothing) {
  Picture pic(60, 60);
  HxPieChart pie = FlatPie({1, -1}, {kRed, kGreen}, 20);
  EXPECT_TRUE(pie.Slices(40, 40).empty());
  EXPECT_EQ(pie.Draw(GdiCanvas(pic.dc).Aliased(), POINT{30, 30}, 5), 1);
  EXPECT_EQ(pic.Count(0xFFFFFF), 60 * 60);
}

TEST(HxChart, BarSpanIsWidthAndGapPerItem) {
  for (int n = 1; n <= 5; ++n) {
    HxBarChart bar;
    bar.SetCount(n);
    bar.SetCylinder(0);
    for (int i = 0; i < n; ++i) bar.SetValue(i, 10);
    SIZE s;
    int base = -1;
    bar.CalcSize(&s, &base);
    EXPECT_EQ(s.cx, 32 * n - 8) << n;
    EXPECT_EQ(s.cy, 10);
    EXPECT_EQ(base, 0);
  }
  // A depth of 4: boxes add it to the span and the length, cylinders to the length only.
  for (int cylinder : {0, 1}) {
    HxBarChart bar;
    bar.SetCount(3);
    bar.SetCylinder(cylinder);
    bar.SetDepth(4, 0.6);
    for (int i = 0; i < 3; ++i) bar.SetValue(i, 10);
    SIZE s;
    bar.CalcSize(&s, nullptr);
    EXPECT_EQ(s.cx, 32 * 3 - 8 + (cylinder ? 0 : 4)) << cylinder;
    EXPECT_EQ(s.cy, 10 + 4) << cylinder;
    bar.SetStacked(1);
    bar.CalcSize(&s, nullptr);
    EXPECT_EQ(s.cx, 24 + (cylinder ? 0 : 4)) << cylinder;
  }
}

TEST(HxChart, NegativeBarsReserveRoomBelowTheZeroLine) {
  HxBarChart bar;
  bar.SetCount(3);
  bar.SetCylinder(0);
  bar.SetDepth(4, 0.6);
  bar.SetValue(0, 10), bar.SetValue(1, -6), bar.SetValue(2, 0);
  SIZE s;
  int base;
  bar.CalcSize(&s, &base);
  EXPECT_EQ(base, 6);
  EXPECT_EQ(s.cx, 3 * 24 + 2 * 8 + 4);  // boxes add the depth
  EXPECT_EQ(s.cy, 10 + 6 + 4);
  const std::vector<HxBarChart::Bar> bars = bar.Bars(POINT{0, 0}, s, base);
  ASSERT_EQ(bars.size(), 3u);  // zero still takes its slot
  EXPECT_EQ(bars[1].x, 32);
  EXPECT_EQ(bars[1].y, s.cy - 6);
  bar.SetIncludeNegative(0);
  bar.CalcSize(&s, &base);
  EXPECT_EQ(base, 0);
}

TEST(HxChart, StackedBarsSkipValuesThatAreNotPositive) {
  HxBarChart bar;
  bar.SetCount(4);
  bar.SetStacked(1);
  bar.SetValue(0, 10.6), bar.SetValue(1, 0), bar.SetValue(2, -5), bar.SetValue(3, 20.6);
  SIZE s;
  bar.CalcSize(&s, nullptr);
  EXPECT_EQ(s.cx, 24);
  EXPECT_EQ(s.cy, 11 + 21);
  const std::vector<HxBarChart::Bar> bars = bar.Bars(POINT{0, 0}, s, 0);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].item, 0);
  EXPECT_EQ(bars[0].y, 32);
  EXPECT_EQ(bars[0].value, 11);
  EXPECT_EQ(bars[1].item, 3);
  EXPECT_EQ(bars[1].y, static_cast<int>(32 - 10.6));  // the exact value, truncated
}

TEST(HxChart, BoxesPaintTheirFrontFaceInTheItemColour) {
  Picture pic(100, 60);
  HxBarChart bar;
  bar.SetCount(2);
  bar.SetCylinder(0);
  bar.SetColor(-1, static_cast<int>(kRed) | kOpaque);
  bar.SetValue(0, 30), bar.SetValue(1, 10);
  bar.Draw(GdiCanvas(pic.dc).Aliased(), POINT{10, 50}, 8);  // bottom-left on (10, 50)
  // Front faces: 24 x 30 from x 10 and 24 x 10 from x 42, standing on y 50.
  EXPECT_EQ(GetPixel(pic.dc, 20, 30), kRed);
  EXPECT_EQ(GetPixel(pic.dc, 50, 45), kRed);
  EXPECT_EQ(GetPixel(pic.dc, 50, 30), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(pic.dc, 38, 45), 0xFFFFFFu);  // the gap
}

TEST(HxChart, TheDrawingObjectPaintsPiesAndCylinders) {
  Picture pic(120, 60);
  HxGdiGraphics* g = HxGdiContext::Get()->CreateGraphics(pic.dc);
  ASSERT_NE(g, nullptr);
  std::unique_ptr<PaintCanvas> smooth = MakePaintCanvas(g, pic.dc);
  HxPieChart pie = FlatPie({1, 2}, {kRed, kGreen}, 20);
  pie.SetShape(8, 45, 0.6);
  pie.Draw(*smooth, POINT{30, 30}, 5);
  HxBarChart bar;
  bar.SetCount(2);
  bar.SetDepth(6, 0.6);
  bar.SetColor(-1, static_cast<int>(kBlue) | kOpaque);
  bar.SetValue(0, 20), bar.SetValue(1, 30);
  bar.Draw(*smooth, POINT{90, 30}, 5);
  g->Flush();
  int reddish = 0, bluish = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      const COLORREF c = GetPixel(pic.dc, x, y);
      reddish += x < 60 && GetRValue(c) > 150 && GetGValue(c) < 100;
      bluish += x >= 60 && GetBValue(c) > 150 && GetRValue(c) < 100;
    }
  EXPECT_GT(reddish, 100);
  EXPECT_GT(bluish, 200);
  smooth.reset();
  delete g;
}

TEST(HxChart, HugeOrMissingValuesGiveBoundedSizes) {
  const double values[] = {1e30, -1e30, std::nan(""), HUGE_VAL};
  for (double v : values) {
    HxPieChart pie = FlatPie({1}, {kRed}, v);
    SIZE s;
    pie.Measure(&s);
    EXPECT_LE(std::abs(static_cast<int>(s.cx)), 10000000 + 2) << v;
    HxBarChart bar;
    bar.SetCount(2);
    bar.SetStacked(1);
    bar.SetValue(0, v), bar.SetValue(1, v);
    bar.Measure(&s);
    EXPECT_LE(std::abs(static_cast<int>(s.cy)), 10000000) << v;
  }
  EXPECT_EQ(HxChartPixels(2.5), 3);
  EXPECT_EQ(HxChartPixels(-2.5), -3);
  EXPECT_EQ(HxChartPixels(2.9, false), 2);
  EXPECT_EQ(HxChartPixels(std::nan("")), 0);
}

// With the fixed radius the pie's size is twice |factor| whatever its values;
// a negative factor gives the same size.
TEST(HxChart, AFixedRadiusIgnoresTheValuesAndTheFactorsSign) {
  const struct {
    std::vector<double> values;
    double factor;
  } cases[] = {{{1, 1}, 20}, {{100, 300}, 20}, {{0.001}, 20}, {{5, 7}, -20}};
  for (const auto& c : cases) {
    HxPieChart pie = FlatPie({1}, {kRed}, c.factor);
    pie.SetCount(static_cast<int>(c.values.size()));
    for (size_t i = 0; i < c.values.size(); ++i) pie.SetValue(static_cast<int>(i), c.values[i]);
    SIZE s, e;
    pie.CalcSize(&s, &e);
    EXPECT_EQ(s.cx, 40) << c.factor;
    EXPECT_EQ(s.cy, 40) << c.factor;
  }
}

namespace {

// A white picture, a drawing object on it when asked, and the canvas over both.
struct ChartSurface {
  ChartSurface(int w, int h, bool smooth)
      : pic(w, h), g(smooth ? HxGdiContext::Get()->CreateGraphics(pic.dc) : nullptr), canvas(MakePaintCanvas(g.get(), pic.dc)) {}
  void Flush() {
    if (g) g->Flush();
  }
  Picture pic;
  std::unique_ptr<HxGdiGraphics> g;
  std::unique_ptr<PaintCanvas> canvas;  // goes first
};

}  // namespace

// Colours keep their top byte as opacity on the drawing object: 0 is fully
// clear there, while GDI draws the low 24 bits as they are.
TEST(HxChart, ATopByteOfZeroIsClearOnTheDrawingObjectOnly) {
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "drawing object" : "gdi");
    ChartSurface s(60, 60, smooth);
    HxPieChart pie = FlatPie({1}, {kRed}, 20);
    pie.SetColor(0, static_cast<int>(kRed));  // top byte 0
    pie.Draw(*s.canvas, POINT{30, 30}, 5);
    s.Flush();
    int reddish = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) reddish += GetGValue(s.pic.At(x, y)) < 200;
    if (smooth) EXPECT_EQ(reddish, 0);
    else EXPECT_GT(reddish, 1000);  // the disc of radius 20
  }
}

// Without an outline pen (style 5) the drawing object still edges each
// slice with a 1-pixel pen of its own colour: the rim at the top (the green
// half, from 9 to 3 o'clock), where the face's gradient is at 9 / 10 of the
// colour, shows the full green.
TEST(HxChart, SlicesWithoutAPenStillGetAnEdgeInTheirColour) {
  ChartSurface s(60, 60, true);
  ASSERT_NE(s.g, nullptr);
  HxPieChart pie = FlatPie({1, 1}, {kRed, kGreen}, 20);
  pie.Draw(*s.canvas, POINT{30, 30}, 5);
  s.Flush();
  // The face alone never gives a pixel that is full green yet not pale.
  int fullGreen = 0;
  for (int y = 8; y < 14; ++y)
    for (int x = 20; x < 40; ++x) {
      const COLORREF c = s.pic.At(x, y);
      fullGreen += GetGValue(c) == 255 && GetRValue(c) < 200 && GetBValue(c) < 200;
    }
  EXPECT_GT(fullGreen, 0);
}
