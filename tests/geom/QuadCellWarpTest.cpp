#include "geom/QuadCellWarp.h"
#include "geom/SegmentCross.h"

#include <gtest/gtest.h>

TEST(QuadCellWarp, MapsBetweenCells) {
  QuadCellWarp warp;
  const _FPOINT A[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const _FPOINT B[4] = {{100, 100}, {100, 120}, {120, 120}, {120, 100}};
  warp.SetCell(3, A, B);
  _FPOINT out;
  ASSERT_EQ(warp.MapPoint(3, _FPOINT(5, 2.5), out), 1);
  EXPECT_NEAR(out.x, 110, 1e-9);
  EXPECT_NEAR(out.y, 105, 1e-9);
  EXPECT_EQ(warp.MapPoint(2, _FPOINT(5, 5), out), 0);
  EXPECT_EQ(warp.MapPoint(1000, _FPOINT(5, 5), out), 0);
  _FPOINT x;
  EXPECT_EQ(LinesCrossAt({0, 0}, {1, 0}, {0, 1}, {1, 1}, x), 0);
}
