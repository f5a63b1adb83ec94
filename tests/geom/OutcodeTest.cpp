/*
 * Pins the bit codes that place points, segments and boxes relative to a box: 1 left, 2 right, 4
 * below the smaller y, 8 above the larger. Borders count as inside, so touching gives 0.
 */
#include "geom/Outcode.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Outcode, PointCodesAgainstBox) {
  const _FRECT box(0, 0, 10, 10);
  struct Case { double x, y; unsigned code; };
  const Case cases[] = {
      {0, 5, 0}, {10, 10, 0}, {5, 0, 0}, {-1e-300, 5, 1}, {11, 5, 2}, {5, -1, 4}, {5, 11, 8},
      {-1, 11, 9}, {11, -1, 6}, {std::numeric_limits<double>::quiet_NaN(), 5, 0},
  };
  // NaN sets no bit because its comparisons are false, so code 0 alone does not prove a point
  // inside.
  for (const Case& c : cases) EXPECT_EQ(PointOutcode(_FPOINT(c.x, c.y), box), c.code) << c.x << "," << c.y;
}

TEST(Outcode, IntegerForms) {
  RECT r{0, 0, 10, 10};
  EXPECT_EQ(PointOutcodeIntXY(-1, 11, r), 9u);
  EXPECT_EQ(PointOutcodeInt(POINT{10, 0}, r), 0u);
  EXPECT_EQ(LPointOutcode(_LPOINT(11, 5), _FRECT(0, 0, 10, 10)), 2u);
  HxRect64 b{0, 0, 1LL << 40, 1LL << 40};
  EXPECT_EQ(PointOutcodeInt64XY((1LL << 40) + 1, 0, b), 2u);
}

TEST(Outcode, TouchingBoxesOverlap) {
  const _FRECT box(0, 0, 10, 10);
  EXPECT_EQ(RectOutcode(_FRECT(10, 0, 20, 10), box), 0u);   // shared edge
  EXPECT_EQ(RectOutcode(_FRECT(10, 10, 20, 20), box), 0u);  // shared corner
  EXPECT_EQ(RectOutcode(_FRECT(-5, 2, -1, 3), box), 1u);
  // The gap of 1 equals the tolerance and still counts as touching.
  EXPECT_EQ(RectOutcodeTol(_FRECT(-5, 2, -1, 3), box, 1.0), 0u);
  // The end codes 5 and 9 share only bit 1.
  EXPECT_EQ(SegmentOutcode(_FPOINT(-1, -1), _FPOINT(-2, 20), box), 1u);
  EXPECT_EQ(SegmentOutcode(_FPOINT(-1, 5), _FPOINT(20, 5), box), 0u);
  RECT a{0, 0, 10, 10}, c{11, 0, 12, 5};
  EXPECT_EQ(RectOutcodeInt(c, a), 2u);
}
