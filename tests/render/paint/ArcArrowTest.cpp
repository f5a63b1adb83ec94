#include <gtest/gtest.h>

#include <cstring>

#include "PaintFixture.h"
#include "draw/GdiCanvas.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/drawers/ArcDrawer.h"

namespace {

using Shape = ArcArrow::Shape;

std::vector<Shape> Shapes(int code, double size, double x1, double y1, double x2, double y2, double shift = 0,
                          double width = 1) {
  return ArcArrow(code, 0, width).Shapes(size, x1, y1, x2, y2, shift);
}

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

TEST(ArcArrow, CodesAndConstruction) {
  struct {
    int code, valid;
  } valid[] = {{0, 1}, {7, 1}, {8, 0}, {14, 1}, {15, 0}, {22, 1}, {29, 0}, {31, 1}, {43, 1}, {44, 0}, {122, 0}};
  for (auto& c : valid) EXPECT_EQ(ArcArrow::IsValidType(c.code), c.valid) << c.code;

  ArcArrow a(122, 0x80FF0000u, 2.4);
  EXPECT_EQ(a.Type(), 22);
  EXPECT_EQ(a.Alpha(), 0x80);
  EXPECT_EQ(a.Colour(), 0xFF0000u);
  EXPECT_EQ(a.Width(), 2);
  EXPECT_EQ(ArcArrow(1, 0, 0.4).Width(), 0);
  EXPECT_EQ(ArcArrow(1, 0, 2.5).Width(), 3);

  // The default arrow draws nothing in red; Set takes the values again.
  ArcArrow none;
  EXPECT_EQ(none.Type(), 0);
  EXPECT_EQ(none.Colour(), 0x0000FFu);
  EXPECT_EQ(none.Width(), 0);
  EXPECT_TRUE(none.Shapes(10, 0, 0, 100, 0, 0).empty());
  none.Set(222, 0x40000000u, 1.6);
  EXPECT_EQ(none.Type(), 22);
  EXPECT_EQ(none.Alpha(), 0x40);
  EXPECT_EQ(none.Width(), 2);

  // The code table: 33 codes ascending, each one valid.
  int count = 0;
  const int* codes = ArcArrow::Codes(&count);
  ASSERT_EQ(count, 33);
  int copied[33] = {};
  EXPECT_EQ(ArcArrow::CopyCodes(copied), 33);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(copied[i], codes[i]);
    EXPECT_EQ(ArcArrow::IsValidType(codes[i]), 1) << codes[i];
    if (i > 0) EXPECT_LT(codes[i - 1], codes[i]);
  }
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[8], 11);
  EXPECT_EQ(codes[32], 43);
}

TEST(ArcArrow, CodesWithoutShapeDrawNothing) {
  for (int code : {0, 8, 9, 10, 15, 18, 20, 29, 30, 44, 99, -2})
    EXPECT_TRUE(Shapes(code, 20, 0, 0, 100, 0).empty()) << code;
}

TEST(ArcArrow, StandardHeadPoints) {
  auto s = Shapes(2, 20, 0, 0, 100, 0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].kind, Shape::kFilled);
  ASSERT_EQ(s[0].points.size(), 4u);
  EXPECT_TRUE(Same(s[0].points[0], {100, 0}));
  EXPECT_TRUE(Same(s[0].points[1], {81, -7}));
  EXPECT_TRUE(Same(s[0].points[2], {81, 7}));
  // Half heads share the midpoint of the wings.
  auto left = Shapes(3, 20, 0, 0, 100, 0), right = Shapes(4, 20, 0, 0, 100, 0);
  EXPECT_TRUE(Same(left[0].points[2], {81, 0}));
  EXPECT_TRUE(Same(right[0].points[1], {81, 0}));
  // Open head: two lines from the tip.
  auto open = Shapes(1, 20, 0, 0, 100, 0);
  EXPECT_EQ(open[0].kind, Shape::kTwoLines);
  EXPECT_TRUE(Same(open[0].points[1], {81, -7}) && Same(open[0].points[3], {81, 7}));
}

TEST(ArcArrow, ShiftMovesTheTipInWholePixels) {
  struct {
    double shift;
    LONG tipX;
  } cases[] = {{10, 90}, {-10, 110}, {0.9, 100}, {-0.9, 100}};
  for (auto& c : cases) {
    auto s = Shapes(2, 20, 0, 0, 100, 0, c.shift);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].points[0].x, c.tipX) << c.shift;
    EXPECT_EQ(s[0].points[0].y, 0);
  }
}

TEST(ArcArrow, BarThicknessFollowsTheWidth) {
  // Width 2.4 rounds to 2; width 0.4 still gives a bar 2 units thick.
  for (double width : {2.4, 0.4}) {
    auto s = Shapes(5, 20, 0, 0, 100, 0, 0, width);
    ASSERT_EQ(s.size(), 1u);
    const auto& p = s[0].points;
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[2].x - p[1].x, 2) << width;
    EXPECT_EQ(p[1].y, -7);
    EXPECT_EQ(p[0].y, 7);
  }
  auto wide = Shapes(5, 20, 0, 0, 100, 0, 0, 6);
  EXPECT_EQ(wide[0].points[2].x - wide[0].points[1].x, 6);
}

TEST(ArcArrow, CombinedCodesDrawBothShapes) {
  struct {
    int code;
    Shape::Kind first, second;
  } cases[] = {{11, Shape::kTwoLines, Shape::kFilled},
               {22, Shape::kFilled, Shape::kDot},
               {24, Shape::kFilled, Shape::kDot},
               {26, Shape::kFilled, Shape::kFilled}};
  for (auto& c : cases) {
    auto s = Shapes(c.code, 20, 0, 0, 100, 0);
    ASSERT_EQ(s.size(), 2u) << c.code;
    EXPECT_EQ(s[0].kind, c.first) << c.code;
    EXPECT_EQ(s[1].kind, c.second) << c.code;
  }
}

TEST(ArcArrow, CirclesAndSquares) {
  auto circle = Shapes(39, 20, 0, 0, 100, 50);
  ASSERT_EQ(circle.size(), 1u);
  EXPECT_EQ(circle[0].kind, Shape::kFilledCircle);
  EXPECT_TRUE(Same(circle[0].points[0], {90, 40}));
  EXPECT_TRUE(Same(circle[0].points[1], {111, 61}));
  EXPECT_TRUE(Same(circle[0].points[2], {20, 20}));
  // A square of side 20 behind the tip, front edge centred on it.
  auto square = Shapes(37, 20, 0, 0, 100, 0);
  ASSERT_EQ(square.size(), 1u);
  const auto& q = square[0].points;
  EXPECT_TRUE(Same(q[0], {100, -10}) && Same(q[1], {100, 10}) && Same(q[2], {80, 10}) && Same(q[3], {80, -10}));
  // Without a direction squares and strokes draw nothing.
  for (int code : {34, 37, 40, 42}) EXPECT_TRUE(Shapes(code, 20, 5, 5, 5, 5).empty()) << code;
}

TEST(ArcArrow, HalfDiscOfAZeroSegmentPointsUp) {
  auto s = Shapes(7, 20, 50, 50, 50, 50);
  ASSERT_EQ(s.size(), 1u);
  LONG minY = 1000, maxY = -1000;
  for (POINT p : s[0].points) minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  EXPECT_EQ(minY, 40);
  EXPECT_EQ(maxY, 50);
  // No point repeats the one before it.
  for (size_t i = 1; i < s[0].points.size(); ++i) EXPECT_FALSE(Same(s[0].points[i], s[0].points[i - 1]));
}

TEST(ArcArrow, ZeroSegmentHeadsCollapseOnTheTip) {
  for (int code : {1, 2, 3, 4, 33, 38, 41, 43}) {
    for (const Shape& s : Shapes(code, 20, 30, 30, 30, 30))
      for (POINT p : s.points) EXPECT_TRUE(Same(p, {30, 30})) << code;
  }
}

TEST(ArcArrow, DrawsThroughGdi) {
  HxGdiContext::Get()->LineDraw = 0;
  PaintPicture pic(120, 40);
  GdiCanvas canvas(pic.dc);
  ArcArrow(2, 0x0000FF, 1).Draw(canvas, 20, 10, 20, 60, 20, 2, 0);
  EXPECT_EQ(pic.Pixel(55, 20), RGB(255, 0, 0));
  EXPECT_EQ(pic.Pixel(65, 20), RGB(255, 255, 255));
  EXPECT_EQ(pic.Pixel(42, 20), RGB(255, 0, 0));  // the head reaches 0.94 x size back
  EXPECT_EQ(pic.Pixel(40, 20), RGB(255, 255, 255));
  // The top byte is ignored by GDI: opaque blue.
  ArcArrow(39, 0x80FF0000u, 1).Draw(canvas, 10, 90, 20, 100, 20, 2, 0);
  EXPECT_EQ(pic.Pixel(100, 20), RGB(0, 0, 255));
  HxGdiContext::Get()->LineDraw = 1;
}

TEST(ArcArrow, DrawingObjectAppliesTheAlphaButNotToTheDot) {
  HxGdiContext::Get()->LineDraw = 1;
  PaintPicture pic(120, 40);
  HxGdiGraphics* g = HxGdiContext::Get()->CreateGraphics(pic.dc);
  ASSERT_NE(g, nullptr);
  ArcArrow arrow(22, 0x80FF0000u, 1);
  GdipCanvas canvas(*g, pic.dc);
  arrow.Draw(canvas, 30, 0, 20, 100, 20, 2, 0);
  g->Flush();
  const COLORREF head = pic.Pixel(85, 20), dot = pic.Pixel(100, 20);
  EXPECT_GT(GetRValue(head), 100);  // half transparent over white
  EXPECT_LT(GetRValue(head), 160);
  EXPECT_EQ(GetBValue(head), 255);
  EXPECT_EQ(dot, RGB(0, 0, 255));
  delete g;
}

}  // namespace

// The sample of an arc-arrow value: a filled red head at the right end, a
// blue dot where the middle arrows meet, no start arrow (code 0) and a black
// line between; a code naming a point pattern draws nothing of its own.
TEST(ArcArrow, PreviewOfAValueInACell) {
  uint8_t value[140] = {};
  auto put = [&](int part, int32_t type, uint32_t colour, float size) {
    uint8_t* b = value + 4 + 40 * part;
    std::memcpy(b, &type, 4);
    std::memcpy(b + 4, &colour, 4);
    std::memcpy(b + 8, &size, 4);
  };
  put(1, 6, 0xFF0000, 3.0f);
  put(2, 2, 0x0000FF, 5.0f);
  PaintPicture pic(160, 40, 96);
  DrawArcArrowPreview(pic.Canvas(), RECT{0, 0, 160, 40}, value, 96);
  // The line from 20 to 140 at y 20; the head's tip at 140, 18.9 pixels long.
  EXPECT_EQ(pic.Pixel(134, 20), 0x0000FFu);
  EXPECT_EQ(pic.Pixel(128, 23), 0x0000FFu);
  EXPECT_EQ(pic.Pixel(80, 20), 0xFF0000u);
  EXPECT_EQ(pic.Pixel(50, 20), 0u);
  EXPECT_EQ(pic.Pixel(24, 16), 0xFFFFFFu);  // no start arrow
  EXPECT_EQ(pic.Pixel(150, 20), 0xFFFFFFu);

  put(2, 101, 0x0000FF, 5.0f);  // a point pattern of the render parameters
  PaintPicture other(160, 40, 96);
  DrawArcArrowPreview(other.Canvas(), RECT{0, 0, 160, 40}, value, 96);
  EXPECT_EQ(other.Pixel(128, 23), 0xFFFFFFu);
  EXPECT_EQ(other.Pixel(80, 20), 0xFF0000u);
}
