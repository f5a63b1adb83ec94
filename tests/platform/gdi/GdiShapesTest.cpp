#include <gtest/gtest.h>

#include "GdiTestCanvas.h"

namespace {

// Draws with a black pen and a solid grey brush.
struct ShapeCanvas : GdiTestCanvas {
  ShapeCanvas(int w, int h, int penStyle = PS_SOLID) : GdiTestCanvas(w, h) {
    pen = CreatePen(penStyle, 1, RGB(0, 0, 0));
    brush = CreateSolidBrush(RGB(128, 128, 128));
    oldPen = SelectObject(dc, pen);
    oldBrush = SelectObject(dc, brush);
  }
  ~ShapeCanvas() {
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  HPEN pen;
  HBRUSH brush;
  HGDIOBJ oldPen, oldBrush;
};

}  // namespace

TEST(GdiShapes, RectangleLeavesOutTheRightAndBottomEdges) {
  ShapeCanvas c(7, 6);
  Rectangle(c.dc, 1, 1, 6, 5);
  const std::vector<std::string> expected = {
      ".......",  //
      ".#####.",  //
      ".#ooo#.",  //
      ".#ooo#.",  //
      ".#####.",  //
      ".......",
  };
  EXPECT_EQ(c.Rows(), expected);
}

TEST(GdiShapes, RectangleWithoutPenIsOnePixelSmaller) {
  ShapeCanvas c(7, 6, PS_NULL);
  Rectangle(c.dc, 1, 1, 6, 5);
  const std::vector<std::string> expected = {
      ".......",  //
      ".oooo..",  //
      ".oooo..",  //
      ".oooo..",  //
      ".......",  //
      ".......",
  };
  EXPECT_EQ(c.Rows(), expected);
}

TEST(GdiShapes, EllipseFillsItsBoxWithoutTheRightAndBottomEdges) {
  ShapeCanvas c(9, 9);
  Ellipse(c.dc, 1, 1, 8, 8);
  const std::vector<std::string> expected = {
      ".........",  //
      "...###...",  //
      "..#ooo#..",  //
      ".#ooooo#.",  //
      ".#ooooo#.",  //
      ".#ooooo#.",  //
      "..#ooo#..",  //
      "...###...",  //
      ".........",
  };
  EXPECT_EQ(c.Rows(), expected);
}

TEST(GdiShapes, HugeEllipseDrawsOnlyWhatShows) {
  ShapeCanvas c(4, 4);
  Ellipse(c.dc, -1000000000, -1000000000, 1000000000, 1000000000);
  EXPECT_EQ(c.Count(RGB(128, 128, 128)), 16);
}

TEST(GdiShapes, PolygonFillRuleDecidesTheCentreOfAStar) {
  // A five-pointed star drawn in one stroke: its centre is wound twice.
  const POINT star[5] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  struct Case {
    int mode;
    COLORREF centre;
  } cases[] = {{ALTERNATE, RGB(255, 255, 255)}, {WINDING, RGB(128, 128, 128)}};
  for (const auto& k : cases) {
    ShapeCanvas c(21, 21, PS_NULL);
    SetPolyFillMode(c.dc, k.mode);
    Polygon(c.dc, star, 5);
    EXPECT_EQ(c.At(10, 10), k.centre) << k.mode;
    EXPECT_EQ(c.At(10, 3), RGB(128, 128, 128)) << k.mode;  // a point of the star
    EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255)) << k.mode;
  }
}

TEST(GdiShapes, PolygonWithoutPenExcludesRightAndBottomEdges) {
  ShapeCanvas c(6, 6, PS_NULL);
  const POINT sq[4] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
  Polygon(c.dc, sq, 4);
  const std::vector<std::string> expected = {
      "......",  //
      ".oooo.",  //
      ".oooo.",  //
      ".oooo.",  //
      "......",  //
      "......",
  };
  EXPECT_EQ(c.Rows(), expected);
}

TEST(GdiShapes, PolygonWithPenDrawsItsWholeOutline) {
  ShapeCanvas c(6, 6);
  const POINT sq[4] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
  Polygon(c.dc, sq, 4);
  const std::vector<std::string> expected = {
      "......",  //
      ".####.",  //
      ".#oo#.",  //
      ".#oo#.",  //
      ".####.",  //
      "......",
  };
  EXPECT_EQ(c.Rows(), expected);
}

TEST(GdiShapes, PieFillsTheQuarterBetweenItsRadials) {
  ShapeCanvas c(21, 21, PS_NULL);
  // From the right radial counter-clockwise to the top one: the upper right quarter.
  Pie(c.dc, 0, 0, 21, 21, 20, 10, 10, 0);
  EXPECT_EQ(c.At(14, 6), RGB(128, 128, 128));
  EXPECT_EQ(c.At(6, 6), RGB(255, 255, 255));
  EXPECT_EQ(c.At(14, 14), RGB(255, 255, 255));
  EXPECT_EQ(c.At(6, 14), RGB(255, 255, 255));
}

TEST(GdiShapes, WorldTransformMovesAndScalesShapes) {
  ShapeCanvas c(10, 10, PS_NULL);
  SetGraphicsMode(c.dc, GM_ADVANCED);
  const XFORM xf{2, 0, 0, 2, 1, 1};
  ASSERT_TRUE(SetWorldTransform(c.dc, &xf));
  RECT r{0, 0, 2, 2};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(c.dc, &r, black);
  ModifyWorldTransform(c.dc, nullptr, MWT_IDENTITY);
  const std::vector<std::string> expected = {
      "..........",  //
      ".####.....",  //
      ".####.....",  //
      ".####.....",  //
      ".####.....",  //
      "..........", "..........", "..........", "..........", "..........",
  };
  EXPECT_EQ(c.Rows(), expected);
}

TEST(GdiShapes, SaveAndRestoreBringBackObjectsColoursAndClip) {
  ShapeCanvas c(4, 1);
  const int saved = SaveDC(c.dc);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SelectObject(c.dc, red);
  SetBkColor(c.dc, RGB(1, 2, 3));
  IntersectClipRect(c.dc, 0, 0, 1, 1);
  EXPECT_TRUE(RestoreDC(c.dc, saved));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), c.pen);
  EXPECT_EQ(GetBkColor(c.dc), RGB(255, 255, 255));
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 4);
  DeleteObject(red);  // no longer selected anywhere: freed now
  EXPECT_FALSE(RestoreDC(c.dc, saved));
}

TEST(GdiShapes, DeletingASelectedPenWaitsUntilItIsDeselected) {
  ShapeCanvas c(4, 1);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SelectObject(c.dc, red);
  DeleteObject(red);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 4, 0);  // the pen is still alive while selected
  EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
  SelectObject(c.dc, c.pen);
}

TEST(GdiShapes, PathClipKeepsDrawingInsideTheRecordedRectangle) {
  ShapeCanvas c(6, 4, PS_NULL);
  BeginPath(c.dc);
  Rectangle(c.dc, 1, 1, 4, 3);
  EndPath(c.dc);
  ASSERT_TRUE(SelectClipPath(c.dc, RGN_COPY));
  RECT all{0, 0, 6, 4};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SelectClipRgn(c.dc, nullptr);
  const std::vector<std::string> expected = {"......", ".###..", ".###..", "......"};
  EXPECT_EQ(c.Rows(), expected);
}

TEST(GdiShapes, SetPixelOutsideTheSurfaceFails) {
  GdiTestCanvas c(2, 2);
  EXPECT_EQ(SetPixel(c.dc, 1, 1, RGB(10, 20, 30)), RGB(10, 20, 30));
  EXPECT_EQ(c.At(1, 1), RGB(10, 20, 30));
  EXPECT_EQ(SetPixel(c.dc, 2, 0, 0), CLR_INVALID);
  EXPECT_FALSE(SetPixelV(c.dc, -1, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 5, 5), CLR_INVALID);
}

TEST(GdiShapes, DottedEllipseOutlineAlternatesAlongTheRing) {
  ShapeCanvas c(21, 21, PS_DOT);
  SetBkMode(c.dc, TRANSPARENT);
  Ellipse(c.dc, 0, 0, 21, 21);
  const int black = c.Count(RGB(0, 0, 0));
  // Roughly half of a ring of some 60 pixels, in runs of three.
  EXPECT_GT(black, 20);
  EXPECT_LT(black, 45);
  EXPECT_EQ(c.At(10, 10), RGB(128, 128, 128));
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
}

// A large circle under a pen wider than the circle: the stroke covers the
// inside and reaches half the pen width beyond the circle.
TEST(GdiShapes, PenWiderThanALargeCircleCoversItAndHalfThePenBeyond) {
  GdiTestCanvas canvas(48, 48);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 2080, &lb, 0, nullptr);
  HGDIOBJ oldPen = SelectObject(canvas.dc, pen);
  HGDIOBJ oldBrush = SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
  // Centre (-2030, 24), radius 1000: the stroke's outer edge crosses x = 10.
  Ellipse(canvas.dc, -3030, -976, -1029, 1025);
  EXPECT_EQ(canvas.At(0, 24), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(8, 24), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(12, 24), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(47, 24), RGB(255, 255, 255));
  // Centred on the picture, the stroke covers all of it.
  Ellipse(canvas.dc, -976, -976, 1025, 1025);
  EXPECT_EQ(canvas.Count(RGB(0, 0, 0)), 48 * 48);
  SelectObject(canvas.dc, oldBrush);
  SelectObject(canvas.dc, oldPen);
  DeleteObject(pen);
}

// A long flat ellipse under a pen wider than its ends bend: the stroke is
// the band within half the pen width of the ellipse, the brush inside it.
TEST(GdiShapes, PenWiderThanAFlatEllipseBendDrawsTheBandAndTheBrush) {
  GdiTestCanvas canvas(48, 48);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 40, &lb, 0, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(canvas.dc, pen);
  HGDIOBJ oldBrush = SelectObject(canvas.dc, brush);
  // Centre (24, 100), half-axes 1000 and 60 (the ends bend with radius 3.6):
  // the top of the ellipse is at y = 40, the band reaches from 20 to 60.
  Ellipse(canvas.dc, -976, 40, 1025, 161);
  EXPECT_EQ(canvas.At(24, 10), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(24, 22), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(24, 40), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(24, 47), RGB(0, 0, 0));
  // Moved up by 30: the band ends at y = 30 and the brush shows below it.
  PatBlt(canvas.dc, 0, 0, 48, 48, WHITENESS);
  Ellipse(canvas.dc, -976, 10, 1025, 131);
  EXPECT_EQ(canvas.At(24, 5), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(24, 28), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(24, 34), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(24, 47), RGB(255, 0, 0));
  SelectObject(canvas.dc, oldBrush);
  SelectObject(canvas.dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// The dotted outline of a circle far larger than the picture is walked only
// near the picture: what shows lies on the circle, dots and gaps in turn.
TEST(GdiShapes, DottedOutlineOfAHugeCircleShowsOnlyOnTheCircle) {
  GdiTestCanvas canvas(48, 48);
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(canvas.dc, pen);
  HGDIOBJ oldBrush = SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
  // Centre (24, 24 + 40000), radius 40000: the top of the circle crosses
  // the picture along row 24.
  Ellipse(canvas.dc, 24 - 40000, 24, 24 + 40001, 24 + 80001);
  int inked = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      if (canvas.At(x, y) == RGB(0, 0, 0)) {
        ++inked;
        EXPECT_EQ(y, 24) << x;
      }
  EXPECT_GE(inked, 16);
  EXPECT_LE(inked, 32);
  SelectObject(canvas.dc, oldBrush);
  SelectObject(canvas.dc, oldPen);
  DeleteObject(pen);
}
