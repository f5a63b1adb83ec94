#include "geom/LineCross.h"

#include <gtest/gtest.h>

TEST(LineCross, ParamsAlongBothLines) {
  struct Case {
    _FPOINT p, q, a, b;
    int result;
    double s, t;
  } cases[] = {
      {{0, 0}, {2, 0}, {1, 1}, {1, -1}, 1, 0.5, 0.5},   // crossing in the middles
      {{0, 0}, {1, 0}, {4, 2}, {4, 1}, 1, 4, -1},       // meeting beyond both
      {{0, 0}, {2, 2}, {0, 1}, {1, 0}, 1, 0.25, 0.5},
      {{0, 0}, {1, 0}, {0, 1}, {5, 1}, 0, -7, -7},      // parallel
      {{0, 0}, {1, 0}, {3, 0}, {5, 0}, 0, -7, -7},      // collinear
      {{1, 1}, {1, 1}, {0, 0}, {0, 1}, 0, -7, -7},      // P equals Q
      {{0, 0}, {1, 1}, {2, 0}, {2, 0}, 0, -7, -7},      // A equals B
  };
  for (const Case& c : cases) {
    double s = -7, t = -7;
    EXPECT_EQ(LineIntersectionParams(c.p, c.q, c.a, c.b, s, t), c.result);
    EXPECT_DOUBLE_EQ(s, c.s);
    EXPECT_DOUBLE_EQ(t, c.t);
  }
}

TEST(LineCross, LineAgainstSegment) {
  struct Case {
    _FPOINT p, q, a, b;
    int result;
    _FPOINT out;
  } cases[] = {
      {{0, 0}, {1, 0}, {5, 3}, {5, -1}, 1, {5, 0, 0}},    // the line reaches the segment far ahead
      {{0, 0}, {1, 1}, {0, 4}, {4, 4}, 1, {4, 4, 0}},     // through B: B itself
      {{0, 0}, {1, 1}, {4, 4}, {0, 4}, 1, {4, 4, 0}},     // through A
      {{0, 0}, {1, 1}, {5, 4}, {9, 4}, 0, {-1, -1, -1}},  // the segment beside the crossing
      {{0, 0}, {1, 0}, {0, 2}, {4, 2}, 0, {-1, -1, -1}},  // parallel
  };
  for (const Case& c : cases) {
    _FPOINT out(-1, -1, -1);
    EXPECT_EQ(LineCrossSegment(c.p, c.q, c.a, c.b, out), c.result);
    EXPECT_DOUBLE_EQ(out.x, c.out.x);
    EXPECT_DOUBLE_EQ(out.y, c.out.y);
    EXPECT_DOUBLE_EQ(out.z, c.out.z);
  }
}
