/*
 * Checks how arcs, circles and ellipses become polylines: how many points come out, where they
 * start and end, and which way they run. Most expected sizes follow from one segment per degree
 * plus a closing point, so a full turn gives 361. The remaining cases cover inputs that define no
 * curve.
 */
#include "geom/ArcPolyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {
using std::numbers::pi;

void ExpectNear(const _FPOINT& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
}
}  // namespace

TEST(ArcPolyline, SegmentCountRules) {
  struct Case { int segments; double sweep; size_t points; };
  // Zero asks for one segment per degree, kept within 16 to 1440: 0.1 rad still gets 16, while 30
  // rad stops at 1440. A negative count is a minimum: -100 gives 180 segments over pi but 100 over
  // pi/2. A count of 8 is used as given, whereas 7 falls back to the per-degree rule.
  const Case cases[] = {
      {0, 2 * pi, 361}, {0, 0.1, 17}, {0, 30, 1441}, {-100, pi, 181}, {-100, pi / 2, 101},
      {8, 2 * pi, 9}, {7, pi / 2, 91}, {-7, pi / 2, 91},
      // An explicit count is used as given up to 100,000 segments.
      {100000, 2 * pi, 100001}, {2000000000, 2 * pi, 100001},
      // The most negative count asks for at least as many segments as any other: the most there are.
      {std::numeric_limits<int>::min(), pi / 2, 1441}, {-2000000000, pi / 2, 1441},
  };
  std::vector<_FPOINT> out;
  for (const Case& c : cases) {
    EXPECT_EQ(ArcToPolyline(_FPOINT(1, 2), 3, c.segments, 0.5, 0.5 + c.sweep, out), static_cast<int>(c.points))
        << c.segments << " over " << c.sweep;
    EXPECT_EQ(out.size(), c.points);
  }
  ArcToPolyline(_FPOINT(0, 0), 1, 0, 0, 2 * pi, out);
  ExpectNear(out.back(), 1, 0);
}

TEST(ArcPolyline, ZeroRadiusGivesOnePoint) {
  std::vector<_FPOINT> out;
  EXPECT_EQ(ArcToPolyline(_FPOINT(4, 5, 9), 0, 0, 0, 2 * pi, out), 1);
  EXPECT_EQ(out[0], _FPOINT(4, 5));
  EXPECT_EQ(out[0].z, 0);
}

TEST(ArcPolyline, ThreePointArcDirections) {
  std::vector<_FPOINT> out;
  // The direction is both input and output: 0 lets the middle point decide and reports -1 for
  // counter-clockwise or 1 for clockwise.
  int dir = 0;
  ArcPolyline3P({1, 0}, {0, 1}, {-1, 0}, 0, out, dir);
  EXPECT_EQ(dir, -1);
  ExpectNear(out.front(), 1, 0);
  ExpectNear(out[out.size() / 2], 0, 1);
  ExpectNear(out.back(), -1, 0);
  dir = 0;
  ArcPolyline3P({1, 0}, {0, -1}, {-1, 0}, 0, out, dir);
  EXPECT_EQ(dir, 1);
  ExpectNear(out.front(), 1, 0);
  ExpectNear(out[out.size() / 2], 0, -1);
  ExpectNear(out.back(), -1, 0);
  // A preset direction is kept, so the ends swap: counter-clockwise through (0,-1) has to start at
  // (-1,0).
  dir = -1;
  ArcPolyline3P({1, 0}, {0, -1}, {-1, 0}, 0, out, dir);
  EXPECT_EQ(dir, -1);
  ExpectNear(out.front(), -1, 0);
  ExpectNear(out.back(), 1, 0);
  dir = 0;
  // Points on a line have no circle, so the three inputs come back with their z and the direction
  // stays 0.
  EXPECT_EQ(ArcPolyline3P({0, 0, 7}, {1, 1}, {2, 2}, 0, out, dir), 3);
  EXPECT_EQ(dir, 0);
  EXPECT_EQ(out[0].z, 7);
}

TEST(ArcPolyline, CircleThroughThreePoints) {
  _FPOINT c;
  double r = 0;
  EXPECT_EQ(CircleCentre3P({0, 0}, {2, 0}, {0, 2}, c, r), 1);
  EXPECT_DOUBLE_EQ(c.x, 1);
  EXPECT_DOUBLE_EQ(c.y, 1);
  EXPECT_DOUBLE_EQ(r, std::sqrt(2.0));
  EXPECT_EQ(CircleCentre3P({0, 0}, {1, 1}, {2, 2}, c, r), 0);
  // The leftover point shows that failure empties the output.
  std::vector<_FPOINT> out = {{9, 9}};
  int dir = 0;
  EXPECT_EQ(CirclePolylineThrough3P({0, 0}, {1, 1}, {2, 2}, 0, out, dir), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(CirclePolylineThrough3P({1, 0}, {0, -1}, {-1, 0}, 0, out, dir), 361);
  EXPECT_EQ(dir, 1);
  EXPECT_EQ(CirclePolyline({0, 0}, 2, 0, 32, out), 33);
  ExpectNear(out.front(), 2, 0);
}

TEST(ArcPolyline, EllipseByAxes) {
  std::vector<_FPOINT> out;
  _FPOINT c(10, 20, 5);
  EXPECT_EQ(EllipsePolylineByAxes(c, {12, 20}, {10, 21}, {12, 20}, 0, 0, out), 361);
  ExpectNear(out.front(), 12, 20);
  ExpectNear(out[90], 10, 21);  // counter-clockwise
  for (const _FPOINT& p : out) EXPECT_EQ(p.z, 5);
  // First axis at 90 degrees: the long axis is vertical whatever B's direction.
  EllipsePolylineByAxes(c, {10, 22}, {11, 20}, {10, 22}, 0, 0, out);
  ExpectNear(out.front(), 10, 22);
  // A quarter turn counter-clockwise from straight up points left, although B lies to the right.
  ExpectNear(out[90], 9, 20);
}

TEST(ArcPolyline, ArcBetweenPointsRunsFromQToP) {
  std::vector<_FPOINT> out;
  ArcBetweenPoints({0, 0}, 1, {0, 1}, {1, 0}, 0, 0, out);
  ExpectNear(out.front(), 1, 0);
  ExpectNear(out.back(), 0, 1);
  EXPECT_EQ(out.size(), 91u);
  // The clockwise flag keeps both ends but takes the other 270 degrees, hence 271 points.
  ArcBetweenPoints({0, 0}, 1, {0, 1}, {1, 0}, 1, 0, out);
  ExpectNear(out.front(), 1, 0);
  ExpectNear(out.back(), 0, 1);
  EXPECT_EQ(out.size(), 271u);
  // A point that is not a number has no angle to turn to: no arc (in either
  // direction), rather than a polyline of points that are not numbers.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int clockwise : {0, 1}) {
    EXPECT_EQ(ArcBetweenPoints({0, 0}, 1, {nan, 1}, {1, 0}, clockwise, 0, out), 0) << clockwise;
    EXPECT_TRUE(out.empty()) << clockwise;
    EXPECT_EQ(ArcBetweenPoints({0, 0}, 1, {0, 1}, {1, nan}, clockwise, 0, out), 0) << clockwise;
    EXPECT_TRUE(out.empty()) << clockwise;
  }
}
