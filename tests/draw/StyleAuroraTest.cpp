#include "draw/StyleAurora.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>

#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTestCanvas.h"
#include "style/StyleRecords.h"

namespace {

std::set<COLORREF> Colours(const GdiTestCanvas& c, int w, int h) {
  std::set<COLORREF> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.insert(c.At(x, y));
  out.erase(RGB(255, 255, 255));
  return out;
}

TEST(StyleAurora, StepAndBandCount) {
  struct Case { int width, base, step, bands; } cases[] = {
      {40, 2, 2, 21}, {1000, 2, 3, 334}, {512, 2, 2, 257}, {600, 3, 3, 201}, {1000, 3, 3, 334}};
  for (const auto& c : cases) {
    const int step = AuroraStep(c.width, c.base);
    EXPECT_EQ(step, c.step) << c.width;
    int bands = 0;
    for (int i = 0; i <= c.width; i += step) ++bands;
    EXPECT_EQ(bands, c.bands) << c.width;
  }
}

TEST(StyleAurora, TableAndEllipsePolygon) {
  double t[722];
  CosSinTable(t);
  EXPECT_DOUBLE_EQ(t[0], 1.0);
  EXPECT_NEAR(t[90], 0.0, 1e-12);
  EXPECT_NEAR(t[361 + 90], 1.0, 1e-12);
  EXPECT_EQ(t[360], t[0]);
  EXPECT_EQ(t[721], t[361]);
  std::vector<POINT> pts;
  EXPECT_EQ(EllipsePolygon(t, 0, 0, 2, 10, pts), 0);
  EXPECT_TRUE(pts.empty());
  const int last = EllipsePolygon(t, 10, 20, 100, 60, pts);
  ASSERT_EQ(last, static_cast<int>(pts.size()) - 1);
  EXPECT_EQ(pts.front().x, 110);
  EXPECT_EQ(pts.front().y, 50);
  EXPECT_EQ(pts[static_cast<size_t>(last)].x, pts[0].x);
  for (size_t i = 1; i < pts.size(); ++i)
    EXPECT_FALSE(pts[i].x == pts[i - 1].x && pts[i].y == pts[i - 1].y);
}

TEST(StyleAurora, FortyPixelBandHasTwentyOneShades) {
  GdiTestCanvas canvas(200, 70);
  const POINT line[2] = {{10, 10}, {190, 10}};
  DrawAuroraBand(*MakePaintCanvas(nullptr, canvas.dc), line, 2, 40, RGB(0, 0, 0), RGB(200, 200, 200), 0, 0, 0);
  EXPECT_EQ(Colours(canvas, 200, 70).size(), 21u);
  // On the right of travel (below), starting at the line in the first colour.
  EXPECT_EQ(canvas.At(100, 11), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(100, 5), RGB(255, 255, 255));
  EXPECT_NE(canvas.At(100, 45), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(100, 60), RGB(255, 255, 255));
  // The null pen is back out of the device context.
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
}

TEST(StyleAurora, NegativeWidthOnTheLeftAndGamma) {
  GdiTestCanvas canvas(200, 70);
  const POINT line[2] = {{10, 60}, {190, 60}};
  DrawAuroraBand(*MakePaintCanvas(nullptr, canvas.dc), line, 2, -20, RGB(0, 0, 0), RGB(200, 0, 0), 0, 0, 1);
  EXPECT_EQ(canvas.At(100, 65), RGB(255, 255, 255));
  EXPECT_NE(canvas.At(100, 50), RGB(255, 255, 255));
  // With the gamma ramp the band at a quarter of the width is already half way.
  const COLORREF quarter = canvas.At(100, 60 - 1 - 5);
  EXPECT_NEAR(GetRValue(quarter), 100, 12);
}

TEST(StyleAurora, ThinAndDegenerateLines) {
  GdiTestCanvas canvas(40, 40);
  const POINT line[2] = {{5, 20}, {35, 20}};
  DrawAuroraBand(*MakePaintCanvas(nullptr, canvas.dc), line, 2, 1, RGB(255, 0, 0), RGB(0, 0, 255), 0, 0, 0);
  EXPECT_EQ(Colours(canvas, 40, 40), (std::set<COLORREF>{RGB(255, 0, 0)}));
  EXPECT_EQ(canvas.Count(RGB(255, 0, 0)), 30);

  // Two equal points: nothing.
  GdiTestCanvas empty(40, 40);
  const POINT same[2] = {{5, 5}, {5, 5}};
  DrawAuroraBand(*MakePaintCanvas(nullptr, empty.dc), same, 2, 10, RGB(255, 0, 0), RGB(0, 0, 255), 0, 0, 0);
  EXPECT_TRUE(Colours(empty, 40, 40).empty());

  // A closed ring of at most 4 square pixels: the thin line.
  GdiTestCanvas ring(40, 40);
  const POINT tiny[4] = {{10, 10}, {12, 10}, {12, 12}, {10, 10}};
  DrawAuroraBand(*MakePaintCanvas(nullptr, ring.dc), tiny, 4, 10, RGB(255, 0, 0), RGB(0, 0, 255), 0, 0, 0);
  EXPECT_EQ(Colours(ring, 40, 40), (std::set<COLORREF>{RGB(255, 0, 0)}));

  // A closed line out and back along one segment has no area: the thin line too.
  GdiTestCanvas back(40, 40);
  const POINT outAndBack[3] = {{10, 10}, {30, 10}, {10, 10}};
  DrawAuroraBand(*MakePaintCanvas(nullptr, back.dc), outAndBack, 3, 10, RGB(255, 0, 0), RGB(0, 0, 255), 0, 0, 0);
  EXPECT_EQ(Colours(back, 40, 40), (std::set<COLORREF>{RGB(255, 0, 0)}));
}

TEST(StyleAurora, ClosedRingShadesInside) {
  // Clockwise on the device: the right of travel is inside.
  GdiTestCanvas canvas(100, 100);
  const POINT ring[5] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}};
  DrawAuroraBand(*MakePaintCanvas(nullptr, canvas.dc), ring, 5, 20, RGB(0, 0, 0), RGB(0, 0, 200), 0, 0, 0);
  EXPECT_NE(canvas.At(50, 15), RGB(255, 255, 255));
  EXPECT_NE(canvas.At(15, 50), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(50, 50), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(50, 5), RGB(255, 255, 255));
}

TEST(StyleAurora, EntrySides) {
  _ARCPEN pen;
  pen.Color = RGB(0, 0, 0);
  pen.Color2 = RGB(0, 200, 0);
  const POINT line[2] = {{10, 50}, {190, 50}};
  struct Case { int flag; bool above, below; } cases[] = {
      {0, false, true}, {1, true, false}, {2, true, true}, {3, false, false}};
  for (const auto& c : cases) {
    GdiTestCanvas canvas(200, 100);
    pen.AuroraFlag = static_cast<uint8_t>(c.flag);
    DrawAuroraLine(*MakePaintCanvas(nullptr, canvas.dc), &pen, line, 2, 20);
    EXPECT_EQ(canvas.At(100, 40) != RGB(255, 255, 255), c.above) << c.flag;
    EXPECT_EQ(canvas.At(100, 60) != RGB(255, 255, 255), c.below) << c.flag;
  }
}

// A stored width of 1e30 mm is held before it becomes pixels: it draws as
// the largest device width given outright does; one that is no number
// becomes 0 and draws the thin line.
TEST(StyleAurora, HugeStoredWidthsAreHeldBeforeTheyBecomePixels) {
  const POINT line[2] = {{10, 50}, {190, 50}};
  auto draw = [&line](float mm, int width) {
    _ARCPEN pen;
    pen.Color = RGB(0, 0, 0);
    pen.Color2 = RGB(0, 200, 0);
    pen.Width = mm;
    auto canvas = std::make_unique<GdiTestCanvas>(200, 100);
    DrawAuroraLine(*MakePaintCanvas(nullptr, canvas->dc), &pen, line, 2, width);
    _POLBRUSH brush;
    brush.AuroraWidth = mm;
    DrawBrushAuroraEllipse(*MakePaintCanvas(nullptr, canvas->dc), &brush, 10, 10, 100, 60, width);
    return canvas;
  };
  const auto huge = draw(1e30f, 0), held = draw(1.0f, static_cast<int>(kHxMaxDevicePixels));
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(huge->At(x, y), held->At(x, y)) << x << ", " << y;
  const auto none = draw(std::numeric_limits<float>::quiet_NaN(), 0);
  EXPECT_NE(none->At(100, 50), RGB(255, 255, 255));
  EXPECT_EQ(none->At(100, 60), RGB(255, 255, 255));
}

TEST(StyleAurora, EllipseBands) {
  GdiTestCanvas canvas(120, 120);
  DrawAuroraEllipse(*MakePaintCanvas(nullptr, canvas.dc), 10, 10, 100, 100, 30, RGB(0, 0, 0), RGB(0, 0, 240), 0, 0, 0);
  // Without graphics the step is 3: 11 shades for 30 pixels.
  EXPECT_EQ(Colours(canvas, 120, 120).size(), 11u);
  EXPECT_EQ(canvas.At(60, 60), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(60, 12), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(3, 3), RGB(255, 255, 255));

  // Too small or too thin: the one-pixel outline in the first colour.
  GdiTestCanvas small(20, 20);
  DrawAuroraEllipse(*MakePaintCanvas(nullptr, small.dc), 5, 5, 3, 10, 5, RGB(255, 0, 0), RGB(0, 0, 255), 0, 0, 0);
  EXPECT_EQ(Colours(small, 20, 20), (std::set<COLORREF>{RGB(255, 0, 0)}));
  EXPECT_EQ(GetCurrentObject(small.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
}

}  // namespace

#include "draw/HxGdiTestSurface.h"

namespace {

std::set<uint32_t> SurfaceColours(HxGdiTestSurface& s) {
  std::set<uint32_t> out;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) out.insert(s.At(x, y));
  out.erase(0xFFFFFF);
  return out;
}

TEST(StyleAuroraGdip, BandsThroughTheGraphicsObject) {
  HxGdiTestSurface gdip(200, 70);
  GdiTestCanvas gdi(200, 70);
  gdip.g->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  const POINT line[2] = {{10, 10}, {190, 10}};
  DrawAuroraBand(*MakePaintCanvas(gdip.g, gdi.dc), line, 2, 40, RGB(0, 0, 0), RGB(200, 200, 200), 0, 0, 0);
  // Filled without smoothing: exactly the 21 shades, nothing on the device context.
  EXPECT_EQ(SurfaceColours(gdip).size(), 21u);
  EXPECT_EQ(gdip.At(100, 11), 0x000000u);
  EXPECT_EQ(gdi.Count(RGB(255, 255, 255)), 200 * 70);
  EXPECT_EQ(gdip.g->GetSmoothingMode(), Gdiplus::SmoothingModeAntiAlias);
}

TEST(StyleAuroraGdip, OpacityRamp) {
  // Opacities 0 and 255: the first band leaves the white ground, the last is nearly opaque.
  HxGdiTestSurface gdip(200, 70);
  const POINT line[2] = {{10, 10}, {190, 10}};
  DrawAuroraBand(*MakePaintCanvas(gdip.g, nullptr), line, 2, 40, RGB(0, 0, 0), RGB(0, 0, 0), 0, 255, 0);
  EXPECT_EQ(gdip.At(100, 11), 0xFFFFFFu);
  EXPECT_LT(gdip.At(100, 50) & 0xFF, 20u);
}

TEST(StyleAuroraGdip, EllipseStepIsTwoWithGraphics) {
  HxGdiTestSurface gdip(120, 120);
  DrawAuroraEllipse(*MakePaintCanvas(gdip.g, nullptr), 10, 10, 100, 100, 30, RGB(0, 0, 0), RGB(0, 0, 240), 0, 0, 0);
  EXPECT_EQ(SurfaceColours(gdip).size(), 16u);
  EXPECT_EQ(gdip.At(60, 60), 0xFFFFFFu);
}

}  // namespace
