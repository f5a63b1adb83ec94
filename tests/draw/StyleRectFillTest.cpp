#include "draw/StyleRectFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/gdi/GdiTestCanvas.h"

namespace {

_POLBRUSH SymbolBrush(double sizeMm, uint8_t alpha) {
  // A filled square of sizeMm with its corner at the origin.
  VSymbolBuilder b = TestSymbol(0, 0, sizeMm, sizeMm);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)),
                 {{0, 0}, {sizeMm / 2, 0}, {sizeMm / 2, -sizeMm / 2}, {0, -sizeMm / 2}, {0, 0}});
  return TestSymbolBrush(b, alpha);
}

TEST(StyleRectFill, AuroraFrames) {
  EXPECT_EQ(AuroraFrameCount(RECT{0, 0, 100, 60}), 16);
  EXPECT_EQ(AuroraFrameCount(RECT{0, 0, 2, 2}), 1);
  EXPECT_EQ(AuroraFrameCount(RECT{10, 10, 2, 2}), 0);
  _POLBRUSH brush;
  brush.Pattern = kPatternAurora;
  brush.Color = RGB(0, 0, 0);
  brush.ColorTP = RGB(0, 160, 0);
  GdiTestCanvas canvas(120, 80);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, canvas.dc), &brush, RECT{10, 10, 110, 70});
  std::set<COLORREF> colours;
  for (int x = 0; x < 120; ++x) colours.insert(canvas.At(x, 40));
  colours.erase(RGB(255, 255, 255));
  EXPECT_EQ(colours.size(), 17u);
  EXPECT_EQ(canvas.At(10, 40), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(26, 40), RGB(0, 160, 0));  // the 17th frame
  EXPECT_EQ(canvas.At(60, 40), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(108, 40), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(109, 40), RGB(255, 255, 255));
}

TEST(StyleRectFill, AuroraFramesThroughGdipFadeOut) {
  _POLBRUSH brush;
  brush.Pattern = kPatternAurora;
  brush.Alpha = 255;
  brush.Alpha2 = 0;
  brush.GdiplusFlag = 2;
  HxGdiTestSurface gdip(120, 80);
  FillRectWithPolBrush(*MakePaintCanvas(gdip.g, gdip.dc), &brush, RECT{10, 10, 110, 70});
  // GDI+ takes integer coordinates as pixel centres: the outer frame lands on pixel 10 or 11.
  EXPECT_TRUE(gdip.At(10, 40) == 0 || gdip.At(11, 40) == 0);
  EXPECT_EQ(gdip.At(26, 40), 0xFFFFFFu);  // opacity 0 at the last frame
  EXPECT_GT(gdip.At(20, 40) & 0xFF, 100u);
}

TEST(StyleRectFill, GradientFigures) {
  _POLBRUSH brush;
  POINT pts[5];
  POINT centre{};
  bool has = false;
  brush.Mode = kBrushModePathGradientEc;
  ASSERT_EQ(PolBrushGradientFigure(brush, RECT{100, 100, 200, 200}, pts, &centre, &has), 2);
  EXPECT_TRUE(has);
  EXPECT_EQ(centre.x, 75);
  EXPECT_EQ(centre.y, 150);
  // r = sqrt(101^2 + 101^2) / 2 + 1 = 72.4: the square about (150, 150).
  EXPECT_EQ(pts[0].x, 150 - 72);
  EXPECT_EQ(pts[1].y, 150 + 72);
  brush.Mode = kBrushModePathGradientSurf;
  ASSERT_EQ(PolBrushGradientFigure(brush, RECT{1, 2, 3, 4}, pts, &centre, &has), 5);
  EXPECT_FALSE(has);
  EXPECT_EQ(pts[2].x, 3);
  EXPECT_EQ(pts[2].y, 4);
}

TEST(StyleRectFill, PlainAndTransparentPatterns) {
  _POLBRUSH brush;
  brush.Pattern = kPatternCross;
  brush.Color = RGB(255, 0, 0);
  brush.ColorTP = RGB(0, 255, 0);
  // Plain: the hatch on the brush's background (white) inside the rectangle only.
  GdiTestCanvas plain(40, 40);
  PatBlt(plain.dc, 0, 0, 40, 40, BLACKNESS);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, plain.dc), &brush, RECT{8, 8, 32, 32});
  EXPECT_GT(plain.Count(RGB(255, 0, 0)), 0);
  EXPECT_EQ(plain.At(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(plain.At(32, 32), RGB(0, 0, 0));
  // Mode 1: the target shows through where the pattern left ColorTP.
  brush.Mode = kBrushModeTransparent;
  GdiTestCanvas keyed(40, 40);
  PatBlt(keyed.dc, 0, 0, 40, 40, BLACKNESS);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, keyed.dc), &brush, RECT{8, 8, 32, 32});
  EXPECT_GT(keyed.Count(RGB(255, 0, 0)), 0);
  EXPECT_EQ(keyed.Count(RGB(0, 255, 0)), 0);
  EXPECT_EQ(keyed.Count(RGB(255, 0, 0)) + keyed.Count(RGB(0, 0, 0)), 1600);
  EXPECT_EQ(GetBkMode(keyed.dc), OPAQUE);
}

TEST(StyleRectFill, TransparentSolidIsTheDither) {
  _POLBRUSH brush;
  brush.Color = RGB(128, 128, 128);
  brush.ColorTP = RGB(0, 0, 0);
  brush.Mode = kBrushModeTransparent;
  GdiTestCanvas canvas(16, 16);
  PatBlt(canvas.dc, 0, 0, 16, 16, BLACKNESS);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, canvas.dc), &brush, RECT{0, 0, 16, 16});
  EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(1, 0), RGB(0, 0, 0));
}

TEST(StyleRectFill, GdipBrushGoesToTheGraphics) {
  _POLBRUSH brush;
  brush.Pattern = kPatternHorizontal;
  brush.Color = RGB(0, 0, 0);
  HxGdiTestSurface gdip(40, 40);
  GdiTestCanvas gdi(40, 40);
  FillRectWithPolBrush(*MakePaintCanvas(gdip.g, gdi.dc), &brush, RECT{0, 0, 40, 40});
  EXPECT_GT(gdip.CountDark(), 0);
  EXPECT_EQ(gdi.Count(RGB(255, 255, 255)), 1600);
  // Without graphics the GDI pattern.
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, gdi.dc), &brush, RECT{0, 0, 40, 40});
  EXPECT_GT(gdi.Count(RGB(0, 0, 0)), 0);
}

TEST(StyleRectFill, SymbolTiling) {
  // A 10 mm symbol at 96 dpi steps 37.8 px; its black quarter square is 18.9 px.
  const _POLBRUSH brush = SymbolBrush(10, 0);
  GdiTestCanvas canvas(120, 120);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, canvas.dc), &brush, RECT{30, 20, 100, 100});
  EXPECT_EQ(canvas.At(35, 25), RGB(0, 0, 0));   // first symbol at (30, 20)
  EXPECT_EQ(canvas.At(55, 25), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(72, 62), RGB(0, 0, 0));   // second row and column
  EXPECT_EQ(canvas.At(25, 25), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(105, 100), RGB(255, 255, 255));  // clipped at the rectangle
  EXPECT_EQ(canvas.At(99, 100), RGB(255, 255, 255));
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(canvas.dc, clip), 0);
  DeleteObject(clip);

  // Half opacity: the same grid blended.
  const _POLBRUSH half = SymbolBrush(10, 128);
  GdiTestCanvas blended(120, 120);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, blended.dc), &half, RECT{30, 20, 100, 100});
  EXPECT_NEAR(GetRValue(blended.At(35, 25)), 127, 2);
  EXPECT_EQ(blended.At(55, 25), RGB(255, 255, 255));

  // A brush factor of 0 steps and draws its symbols at factor 1: the same picture.
  _POLBRUSH unscaled = SymbolBrush(10, 0);
  unscaled.Factor = 0;
  GdiTestCanvas same(120, 120);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, same.dc), &unscaled, RECT{30, 20, 100, 100});
  for (int y = 0; y < 120; y += 3)
    for (int x = 0; x < 120; x += 3) ASSERT_EQ(same.At(x, y), canvas.At(x, y)) << x << "," << y;

  // A symbol 0.05 px wide: nothing.
  const _POLBRUSH tiny = SymbolBrush(0.01, 0);
  GdiTestCanvas none(40, 40);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, none.dc), &tiny, RECT{0, 0, 40, 40});
  EXPECT_EQ(none.Count(RGB(255, 255, 255)), 1600);
}

}  // namespace

namespace {

TEST(StyleRectFill, SymbolGridOfMillionsIsLeftOut) {
  // 0.2 px symbols over 1000 x 1000: 25 million cells, nothing drawn, no long wait.
  const _POLBRUSH specks = SymbolBrush(0.2 * 25.4 / 96, 0);
  GdiTestCanvas canvas(40, 40);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, canvas.dc), &specks, RECT{0, 0, 1000, 1000});
  EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 1600);
}

TEST(StyleRectFill, SymbolGridDenserThanItsPixelsIsLeftOut) {
  // 0.5 px symbols over 40 x 40: four symbols a pixel, nothing drawn; 2 px
  // symbols over the same box still draw.
  GdiTestCanvas canvas(40, 40);
  const _POLBRUSH dense = SymbolBrush(0.5 * 25.4 / 96, 0);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, canvas.dc), &dense, RECT{0, 0, 40, 40});
  EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 1600);
  const _POLBRUSH sparse = SymbolBrush(2.0 * 25.4 / 96, 0);
  FillRectWithPolBrush(*MakePaintCanvas(nullptr, canvas.dc), &sparse, RECT{0, 0, 40, 40});
  EXPECT_LT(canvas.Count(RGB(255, 255, 255)), 1600);
}

}  // namespace

namespace {

// Pixels whose centres lie well inside the ellipse of the box (ends
// included) are painted, those well outside are not: the ellipse's own
// equation judges the fill.
void ExpectEllipseOf(GdiTestCanvas& canvas, int w, int h, const RECT& box, COLORREF background) {
  const double cx = (box.left + box.right + 1) / 2.0, cy = (box.top + box.bottom + 1) / 2.0;
  const double rx = (box.right - box.left + 1) / 2.0, ry = (box.bottom - box.top + 1) / 2.0;
  int inside = 0, outside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      const double d = std::sqrt(u * u + v * v);
      if (d < 0.85) {
        ++inside;
        EXPECT_NE(canvas.At(x, y), background) << x << "," << y;
      } else if (d > 1.15) {
        ++outside;
        EXPECT_EQ(canvas.At(x, y), background) << x << "," << y;
      }
    }
  EXPECT_GT(inside, 100);
  EXPECT_GT(outside, 100);
}

TEST(StyleEllipseFill, EveryFillStaysInItsEllipse) {
  const RECT box{10, 8, 89, 51};  // 80 x 44 with the right column and bottom row
  struct Case {
    const char* name;
    int pattern, mode;
  } cases[] = {{"solid", 0, 0}, {"cross hatch", kPatternCross, 0}, {"see-through hatch", kPatternCross, 1},
               {"aurora", kPatternAurora, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _POLBRUSH brush;
    brush.Pattern = static_cast<uint8_t>(c.pattern);
    brush.Mode = static_cast<uint8_t>(c.mode);
    brush.Color = RGB(200, 0, 0);
    brush.ColorTP = RGB(0, 0, 200);
    brush.AuroraWidth = 50;
    GdiTestCanvas canvas(100, 60);
    PatBlt(canvas.dc, 0, 0, 100, 60, BLACKNESS);
    FillEllipseWithPolBrushNoGdip(canvas.dc, &brush, box);
    if (c.mode == 1 || c.pattern == kPatternCross) {
      // A hatch paints its lines; between them the target (see-through) or
      // the background colour (opaque) shows.
      EXPECT_GT(canvas.Count(RGB(200, 0, 0)), 50);
      EXPECT_EQ(canvas.Count(RGB(0, 0, 200)), 0);
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
          if (canvas.At(x, y) == RGB(200, 0, 0)) {
            const double u = (x + 0.5 - 50) / 40.0, v = (y + 0.5 - 30) / 22.0;
            EXPECT_LT(u * u + v * v, 1.3) << x << "," << y;
          }
      if (c.mode == 1) EXPECT_EQ(canvas.Count(RGB(200, 0, 0)) + canvas.Count(RGB(0, 0, 0)), 6000);
    } else if (c.pattern == kPatternAurora) {
      // Bands from the rim inwards: the first in Color, none outside.
      EXPECT_EQ(canvas.At(11, 30), RGB(200, 0, 0));
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
          const double u = (x + 0.5 - 50) / 40.0, v = (y + 0.5 - 30) / 22.0;
          if (u * u + v * v > 1.3) EXPECT_EQ(canvas.At(x, y), RGB(0, 0, 0)) << x << "," << y;
        }
    } else {
      ExpectEllipseOf(canvas, 100, 60, box, RGB(0, 0, 0));
    }
  }
}

TEST(StyleEllipseFill, GradientGoesThroughTheDrawingObject) {
  _POLBRUSH brush;
  brush.Pattern = kPatternHorizontal;
  brush.Color = RGB(0, 0, 0);
  HxGdiTestSurface gdip(60, 40);
  GdiTestCanvas gdi(60, 40);
  FillEllipseWithPolBrush(*MakePaintCanvas(gdip.g, gdi.dc), &brush, RECT{5, 5, 54, 34});
  EXPECT_GT(gdip.CountDark(), 0);
  EXPECT_EQ(gdi.Count(RGB(255, 255, 255)), 2400);
  EXPECT_EQ(gdip.At(1, 1), 0xFFFFFFu);  // outside the ellipse
  EXPECT_EQ(gdip.At(58, 38), 0xFFFFFFu);

  // A symbol brush is not drawn into an ellipse.
  GdiTestCanvas none(40, 40);
  _POLBRUSH symbol = SymbolBrush(5, 0);
  FillEllipseWithPolBrushNoGdip(none.dc, &symbol, RECT{0, 0, 39, 39});
  EXPECT_EQ(none.Count(RGB(255, 255, 255)), 1600);
}

}  // namespace
