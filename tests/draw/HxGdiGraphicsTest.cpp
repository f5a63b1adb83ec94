/*
 * Draws lines, fills and text through the graphics wrapper on small test surfaces and checks which
 * pixels turn dark. Drawing calls return 1 on success and 0 on failure, so most tests check both
 * that result and the picture. Pens are either selected into the object first or passed with the
 * call. The last tests cover an object without graphics, which falls back to the context's
 * process-wide defaults, and the separation of modes between objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HxGdiTestSurface.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipPen.h"

namespace G = Gdiplus;

namespace {

// The one-pixel width lets the tests name the exact row a horizontal line lands on.
struct Black {
  G::Pen pen{G::Color(255, 0, 0, 0), 1.0f};
};

// The rows of column x that are dark.
std::vector<int> DarkRows(HxGdiTestSurface& s, int x) {
  // Rows are collected from the top down, so the expected lists must be in ascending order.
  std::vector<int> rows;
  for (int y = 0; y < s.h; ++y)
    if (s.Dark(x, y)) rows.push_back(y);
  return rows;
}

}  // namespace

TEST(HxGdiGraphics, PolylineOfTwoPointsDrawsALineAndOfOneFails) {
  HxGdiTestSurface s(20, 20);
  Black b;
  s.g->SelectPen(&b.pen);
  const POINT two[] = {{2, 10}, {17, 10}};
  EXPECT_EQ(s.g->Polyline(two, 2), 1);
  EXPECT_TRUE(s.Dark(10, 10));
  const POINT one[] = {{5, 5}};
  EXPECT_EQ(s.g->Polyline(one, 1), 0);
  EXPECT_NE(s.g->GetStatus(), 0);
  // SelectPen hands back the pen that was selected before, and passing null leaves the object
  // without one.
  EXPECT_EQ(s.g->SelectPen(nullptr), &b.pen);
  EXPECT_EQ(s.g->Polyline(two, 2), 0);  // no pen
}

// Runs of every length one after another on one object (short, long, then
// short again, the points handed on from one buffer): each draws its own
// points; a run without points draws nothing and fails, whatever its count.
TEST(HxGdiGraphics, RunsOfAnyLengthDrawTheirOwnPoints) {
  HxGdiTestSurface s(300, 40), fresh(300, 40);
  Black b;
  std::vector<POINT> zigzag;
  // x steps by 2, so y alternates between 8 and 30, and the buffer holds 148 points. The run
  // lengths thus go 3, 148, 70, 2, 5, and points left over from a longer run would show in a
  // shorter one.
  for (int x = 2; x < 298; x += 2) zigzag.push_back(POINT{x, x % 4 ? 8 : 30});
  for (int n : {3, static_cast<int>(zigzag.size()), 70, 2, 5}) {
    // This surface is new for each length and proves that the run itself leaves ink; s and fresh
    // gather all runs and must stay identical.
    HxGdiTestSurface alone(300, 40);
    EXPECT_EQ(s.g->DrawPolyline(&b.pen, zigzag.data(), n), 1) << n;
    EXPECT_EQ(alone.g->DrawPolyline(&b.pen, zigzag.data(), n), 1) << n;
    EXPECT_EQ(fresh.g->DrawPolyline(&b.pen, zigzag.data(), n), 1) << n;
    EXPECT_GT(alone.CountDark(), 10) << n;
    EXPECT_EQ(s.CountApart(fresh), 0) << n;
  }
  HxGdiTestSurface none(300, 40);
  // The count of 200 is deliberately not 0: the null pointer alone has to stop the call.
  EXPECT_EQ(none.g->DrawPolyline(&b.pen, nullptr, 200), 0);
  G::SolidBrush brush(G::Color(255, 0, 0, 0));
  EXPECT_EQ(none.g->FillPolygonWith(&brush, nullptr, 200, 0), 0);
  EXPECT_EQ(none.CountInked(), 0);
}

TEST(HxGdiGraphics, PolylineBytesDrawsEachPartOnItsOwn) {
  HxGdiTestSurface s(30, 30);
  Black b;
  s.g->SelectPen(&b.pen);
  const POINT pts[] = {{2, 2}, {12, 2}, {12, 12}, {20, 20}, {28, 20}};
  // The counts split the five points into 0 to 2 and 3 to 4. A joint from (12, 12) to (20, 20)
  // would cross (16, 16), which is checked to be light.
  const int counts[] = {3, 2};
  EXPECT_EQ(s.g->PolylineBytes(pts, counts, 2), 1);
  EXPECT_TRUE(s.Dark(7, 2));
  EXPECT_TRUE(s.Dark(12, 7));
  EXPECT_TRUE(s.Dark(24, 20));
  EXPECT_FALSE(s.Dark(16, 16));  // no joint between the parts
}

TEST(HxGdiGraphics, OffsetPolylineMovesSidewaysOrDrawsTheLineItself) {
  Black b;
  const POINT line[] = {{5, 20}, {35, 20}};
  {
    HxGdiTestSurface s(40, 40);
    EXPECT_EQ(s.g->DrawOffsetPolyline(&b.pen, line, 2, 0), 1);
    EXPECT_EQ(DarkRows(s, 20), std::vector<int>{20});
  }
  {
    HxGdiTestSurface s(40, 40);
    EXPECT_EQ(s.g->DrawOffsetPolyline(&b.pen, line, 2, 5), 1);
    const std::vector<int> rows = DarkRows(s, 20);
    ASSERT_EQ(rows.size(), 1u);
    // Only the distance is fixed here, not the side on which a positive offset falls.
    EXPECT_EQ(std::abs(rows[0] - 20), 5);
  }
  {
    // A 6-pixel ring shifted inwards by 5 turns inside out: the ring itself.
    HxGdiTestSurface s(40, 40);
    // Moving both sides of a 6-pixel ring inwards by 5 leaves 6 - 10 = -4. The second ring runs
    // the other way round with the sign reversed, so both calls shift to the same side and must
    // fall back alike.
    const POINT ring[] = {{10, 10}, {16, 10}, {16, 16}, {10, 16}, {10, 10}};
    const POINT inward[] = {{10, 10}, {10, 16}, {16, 16}, {16, 10}, {10, 10}};
    HxGdiTestSurface t(40, 40);
    EXPECT_EQ(s.g->DrawOffsetPolyline(&b.pen, ring, 5, 5), 1);
    EXPECT_EQ(t.g->DrawOffsetPolyline(&b.pen, inward, 5, -5), 1);
    for (HxGdiTestSurface* u : {&s, &t}) {
      EXPECT_TRUE(u->Dark(13, 10));
      EXPECT_TRUE(u->Dark(10, 13));
    }
  }
}

TEST(HxGdiGraphics, OffsetSidesDrawBothLinesOrNothing) {
  Black b;
  const POINT line[] = {{5, 20}, {35, 20}};
  {
    HxGdiTestSurface s(40, 40);
    // The last argument picks the sides: 3 draws both, at rows 20 - 4 and 20 + 4, 1 draws a single
    // one, and 0 draws none and reports failure.
    EXPECT_EQ(s.g->DrawOffsetPolylineSides(&b.pen, line, 2, 4, 3), 1);
    EXPECT_EQ(DarkRows(s, 20), (std::vector<int>{16, 24}));
  }
  {
    HxGdiTestSurface s(40, 40);
    EXPECT_EQ(s.g->DrawOffsetPolylineSides(&b.pen, line, 2, 4, 0), 0);
    EXPECT_EQ(s.CountDark(), 0);
  }
  {
    HxGdiTestSurface s(40, 40);
    EXPECT_EQ(s.g->DrawOffsetPolylineSides(&b.pen, line, 2, 4, 1), 1);
    EXPECT_EQ(DarkRows(s, 20).size(), 1u);
  }
}

TEST(HxGdiGraphics, EmptyTextDrawsNothing) {
  HxGdiTestSurface s(20, 20);
  G::Font font(u"Arial", 10);
  G::SolidBrush brush(G::Color(255, 0, 0, 0));
  EXPECT_EQ(s.g->DrawString(&font, &brush, 2, 2, u""), 0);
  EXPECT_EQ(s.g->DrawString(&font, &brush, 2, 2, nullptr), 0);
  EXPECT_EQ(s.CountDark(), 0);
}

TEST(HxGdiGraphics, RotateAtReplacesTheEarlierTransform) {
  HxGdiTestSurface s(40, 40);
  G::SolidBrush brush(G::Color(255, 0, 0, 0));
  // Moving by (100, 100) puts everything off the 40x40 surface. If RotateAt combined with it
  // instead of replacing it, nothing would be dark at (20, 25).
  EXPECT_EQ(s.g->SetTransform(1, 0, 0, 1, 100, 100), 1);
  // A quarter turn about (20, 20): the bar (20..30, 19..21) lands on (19..21, 20..30).
  EXPECT_EQ(s.g->RotateAt(90, 20, 20, G::MatrixOrderPrepend), 1);
  EXPECT_EQ(s.g->FillRect(&brush, 20, 19, 10, 2), 1);
  EXPECT_TRUE(s.Dark(20, 25));
  EXPECT_FALSE(s.Dark(25, 20));
  EXPECT_EQ(s.g->ResetTransform(), 1);
}

TEST(HxGdiGraphics, ClipPolygonLimitsFills) {
  HxGdiTestSurface s(40, 40);
  G::SolidBrush brush(G::Color(255, 0, 0, 0));
  // The slanted edge runs along x + y = 40, so (5, 5) is inside and (35, 35) outside, although the
  // fill covers the whole surface.
  const POINT tri[] = {{0, 0}, {40, 0}, {0, 40}};
  EXPECT_EQ(s.g->SetClipPolygon(tri, 3, G::CombineModeReplace), 1);
  EXPECT_EQ(s.g->FillRect(&brush, 0, 0, 40, 40), 1);
  EXPECT_TRUE(s.Dark(5, 5));
  EXPECT_FALSE(s.Dark(35, 35));
  EXPECT_EQ(s.g->ResetClip(), 1);
}

TEST(HxGdiGraphics, WithoutGraphicsEveryOperationFailsAndModesAreTheDefaults) {
  HxGdiGraphics empty;
  Black b;
  const POINT two[] = {{0, 0}, {5, 5}};
  EXPECT_EQ(empty.DrawPolyline(&b.pen, two, 2), 0);
  EXPECT_EQ(empty.DrawOffsetPolyline(&b.pen, two, 2, 3), 0);
  EXPECT_EQ(empty.SetClipRect(0, 0, 5, 5, 0), 0);
  // The mode getters have no failure value; they answer with the defaults, while the status is -1
  // and the device context null.
  EXPECT_EQ(empty.GetInterpolationMode(), HxGdiContext::GetDefaultInterpolationMode());
  EXPECT_EQ(empty.GetSmoothingMode(), HxGdiContext::GetDefaultSmoothingMode());
  EXPECT_EQ(empty.GetLastStatus(), -1);
  EXPECT_EQ(empty.GetHdc(), nullptr);
}

TEST(HxGdiGraphics, InterpolationModeStaysWithItsObject) {
  HxGdiTestSurface a(8, 8), b(8, 8);
  EXPECT_EQ(a.g->SetInterpolationMode(G::InterpolationModeNearestNeighbor), 1);
  EXPECT_EQ(a.g->GetInterpolationMode(), 5);
  EXPECT_EQ(b.g->GetInterpolationMode(), 7);
  EXPECT_EQ(HxGdiContext::GetDefaultInterpolationMode(), 7);
  // Made after a was changed, this object shows that the setter did not alter the default. The
  // value 7 also relies on the settings tests putting that default back when they finish.
  HxGdiTestSurface c(8, 8);
  EXPECT_EQ(c.g->GetInterpolationMode(), 7);
}
