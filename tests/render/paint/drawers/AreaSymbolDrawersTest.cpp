// The area drawer and the point-symbol drawer on a 100 x 100 GDI picture:
// what a layer's pass (the pen it holds) and a shape (its own pen, one
// figure) get of the same area, and a symbol's size by its sizing.
#include <gtest/gtest.h>

#include <vector>

#include "../PaintFixture.h"
#include "draw/PaintCanvas.h"
#include "render/paint/PaintSession.h"
#include "render/paint/drawers/AreaSymbolDrawers.h"
#include "style/StyleRecords.h"
#include "tests/util/PackedTestDib.h"
#include "util/HxConf.h"

// Named: the unity batches share one unnamed namespace.
namespace area_symbol_drawers_test {

constexpr COLORREF kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000;

int Count(const PaintPicture& pic, COLORREF c, int x0 = 0, int y0 = 0, int x1 = 100, int y1 = 100) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pic.Pixel(x, y) == c;
  return n;
}

// The pixels of a box in reading order.
std::vector<COLORREF> Pixels(const PaintPicture& pic, int x0, int y0, int x1, int y1) {
  std::vector<COLORREF> out;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) out.push_back(pic.Pixel(x, y));
  return out;
}

_POLBRUSH Brush(int pattern, COLORREF colour) {
  _POLBRUSH b;
  b.Pattern = static_cast<uint8_t>(pattern);
  b.Color = colour;
  b.ColorTP = kWhite;
  b.Alpha = 255;
  return b;
}

_ARCPEN Pen(COLORREF colour) {
  _ARCPEN p;
  p.Color = colour;
  p.Width = 0.0f;
  p.Alpha = 255;
  return p;
}

// The square (20, 20)-(60, 60), closed.
const POINT kSquare[] = {{20, 20}, {60, 20}, {60, 60}, {20, 60}, {20, 20}};
const INT kSquareCount = 5;

// A painter on a picture of its own with a 1-unit-per-pixel view.
struct Scene {
  Scene() {
    HxConfSetTarget(u"@None");
    attached = AttachUnitView(painter, picture, data.project) == 1;
    painter.UpdateTransform();
  }
  int Draw(const DeviceArea& area, const AreaStyle& style) { return DrawArea(painter.DrawContext(), area, style); }
  PaintPicture picture{100, 100};
  PaintProject data{1};
  KvtPaint painter;
  bool attached = false;
};


// A hatch fills the same pixels in the layer's pass (the pen it holds) and
// as a shape's figure (no pen of its own): the brush is fitted and filled
// once for both; only the outline is the document's.
TEST(AreaDrawing, AHatchFillsAlikeInTheHeldPenAndAsOneFigure) {
  const _POLBRUSH cross = Brush(kPatternCross, kRed);
  std::vector<COLORREF> inside[2];
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held);
    Scene scene;
    ASSERT_TRUE(scene.attached);
    AreaStyle style;
    style.brush = &cross;
    style.devicePen = held;
    style.ditherSeeThrough = held;
    EXPECT_EQ(scene.Draw(DeviceArea::Rings(kSquare, &kSquareCount, 1), style), 1);
    const PaintPicture& pic = scene.picture;
    inside[held] = Pixels(pic, 22, 22, 59, 59);
    EXPECT_GT(Count(pic, kRed, 22, 22, 59, 59), 100);
    EXPECT_GT(Count(pic, kWhite, 22, 22, 59, 59), 100);  // a hatch, not a solid fill
    EXPECT_EQ(Count(pic, kRed, 62, 0, 100, 100) + Count(pic, kRed, 0, 62, 62, 100), 0);
  }
  EXPECT_EQ(inside[0], inside[1]);
}

// What each road draws of a ring and a circle: a shape's own pen outlines
// (and alone, without a brush); the layer's pass draws nothing for a
// hollow brush, a shape its outline.
TEST(AreaDrawing, EachRoadOfARingAndACircle) {
  const _POLBRUSH solid = Brush(kPatternSolid, kRed), hollow = Brush(kPatternHollow, kRed);
  const _ARCPEN blue = Pen(kBlue);
  struct Case {
    const char* name;
    bool circle;
    const _POLBRUSH* brush;
    const _ARCPEN* pen;
    bool held;
    int drawn;
    int minRed, maxRed;  // inside, off the border
    int minBlue;         // on the whole picture
  };
  const Case cases[] = {
      {"ring, solid, own pen", false, &solid, &blue, false, 1, 37 * 37, 37 * 37, 4 * 39},
      {"ring, no brush, own pen", false, nullptr, &blue, false, 1, 0, 0, 4 * 39},
      {"ring, hollow, held pen", false, &hollow, nullptr, true, 0, 0, 0, 0},
      {"ring, hollow, own pen", false, &hollow, &blue, false, 1, 0, 0, 4 * 39},
      {"circle, solid, own pen", true, &solid, &blue, false, 1, 900, 1300, 100},
      {"circle, solid, held pen: a figure still", true, &solid, &blue, true, 1, 900, 1300, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    ASSERT_TRUE(scene.attached);
    const PaintPicture& pic = scene.picture;
    AreaStyle style;
    style.brush = c.brush;
    style.pen = c.pen;
    style.devicePen = c.held;
    const DeviceArea area =
        c.circle ? DeviceArea::Ellipse(20, 20, 60, 60) : DeviceArea::Rings(kSquare, &kSquareCount, 1);
    EXPECT_EQ(scene.Draw(area, style), c.drawn);
    const int red = Count(pic, kRed, 22, 22, 59, 59);
    EXPECT_GE(red, c.minRed);
    EXPECT_LE(red, c.maxRed);
    EXPECT_GE(Count(pic, kBlue), c.minBlue);
    EXPECT_EQ(Count(pic, kRed, 62, 0, 100, 100) + Count(pic, kBlue, 62, 0, 100, 100), 0);
    if (!c.drawn) EXPECT_EQ(Count(pic, kWhite), 100 * 100);
  }
}

// A bitmap symbol centred at its hot spot, sized by its sizing, and left
// out by the project's limits or the largest side a stored scale may ask.
TEST(PointSymbolDrawing, ABitmapBySizeRatioLimitsAndLargestSide) {
  HxConfSetTarget(u"@None");
  const std::vector<uint8_t> dib = PackedTestDib(10, 6, 24, {0xFF0000});  // red
  _PNTPAT icon;
  ASSERT_TRUE(IconPointEntry(StyleBlock::FromBytes(dib.data(), dib.size()), 1.0, -1, icon));
  _PNTPAT empty;
  const std::vector<uint8_t> none = PackedTestDib(0, 6, 24, {});
  ASSERT_TRUE(IconPointEntry(StyleBlock::FromBytes(none.data(), none.size()), 1.0, -1, empty));
  PaintSymbolSizeLimit hideSmall, holdLarge;
  hideSmall.set = true, hideSmall.minMm = 5.0, hideSmall.hideBelow = true;
  holdLarge.set = true, holdLarge.maxMm = 2.0;  // 2 mm at 96 dpi: 7.56 pixels wide
  struct Case {
    const char* name;
    const _PNTPAT* entry;
    double sizeMm, ratio, maxSide;
    const PaintSymbolSizeLimit* limits;
    bool drawn;
    int w, h;  // the box drawn
  };
  const Case cases[] = {
      {"its own pixels", &icon, 0, 1.0, 0, nullptr, true, 10, 6},
      {"kept on the map at half", &icon, 0, 0.5, 0, nullptr, true, 5, 3},
      {"20 mm wide", &icon, 20, 1.0, 0, nullptr, true, 76, 45},
      {"hidden below the minimum", &icon, 0, 1.0, 0, &hideSmall, false, 0, 0},
      {"held at the maximum", &icon, 20, 1.0, 0, &holdLarge, true, 8, 5},
      {"larger than the largest side", &icon, 0, 1.0, 9, nullptr, false, 0, 0},
      {"within the largest side", &icon, 0, 1.0, 10, nullptr, true, 10, 6},
      {"no pixels", &empty, 0, 1.0, 0, nullptr, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintPicture pic{100, 100};
    SymbolSizing how;
    how.sizeMm = c.sizeMm, how.ratio = c.ratio, how.maxSide = c.maxSide, how.limits = c.limits;
    int box[4];
    EXPECT_EQ(DrawPointSymbol(pic.Canvas(), *c.entry, POINT{50, 50}, how, box), c.drawn);
    EXPECT_NEAR(box[2], c.w, 1);
    EXPECT_NEAR(box[3], c.h, 1);
    const int red = Count(pic, kRed);
    EXPECT_NEAR(red, c.w * c.h, c.w + c.h);
    if (c.drawn && c.w >= 10) {
      // Centred: as many red pixels each side of the point (a few pixels
      // high, the hot spot's rounding is a row).
      EXPECT_NEAR(Count(pic, kRed, 0, 0, 50, 100), Count(pic, kRed, 50, 0, 100, 100), c.h + 1);
      EXPECT_NEAR(Count(pic, kRed, 0, 0, 100, 50), Count(pic, kRed, 0, 50, 100, 100), c.w + 1);
    }
  }
}

}  // namespace area_symbol_drawers_test
