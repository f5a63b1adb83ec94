/*
 * Compares direction angles, cosines and bounding boxes with values worked out by hand. The edge
 * inputs matter most here: zero vectors, directions on the axes, and point sets with no width or
 * height.
 */
#include "geom/Angle.h"

#include <gtest/gtest.h>

#include <numbers>

#include "geom/Bounds.h"

namespace {
using std::numbers::pi;
}

TEST(Angle, DirectionFunctions) {
  struct Case { double (*fn)(double, double); double dx, dy, expected; };
  // The rows pin each function's range and its answer for a zero vector. (1,-1) gives 7pi/4 from
  // VectorAngle, but -pi/4 from LineAngle, which folds opposite directions together: (-1,-1)
  // becomes pi/4.
  const Case cases[] = {
      {VectorAngle, 0, 0, 3 * pi / 2}, {VectorAngle, 0, 1, pi / 2}, {VectorAngle, -1, 0, pi},
      {VectorAngle, 1, -1, 7 * pi / 4}, {VectorAngle, 1, 1, pi / 4}, {Atan2Positive, 0, 0, pi / 2},
      {Atan2Positive, 0, -1, 3 * pi / 2}, {Atan2Safe, 0, -2, -pi / 2}, {LineAngle, -1, 0, 0},
      {LineAngle, -1, -1, pi / 4}, {LineAngle, 1, -1, -pi / 4},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.fn(c.dx, c.dy), c.expected, 1e-15) << c.dx << "," << c.dy;
}

TEST(Angle, VertexAngleIsTheTurnBetweenDirections) {
  // a -> v points east, c -> v points north: the turn is 3pi/2 measured from (v - a) to (v - c).
  double t = VertexAngle(_FPOINT(0, 0), _FPOINT(1, 0), _FPOINT(1, -1));
  EXPECT_NEAR(t, pi / 2, 1e-15);
}

TEST(Angle, DirectionCosSinOfZeroVectorIsZero) {
  // Starting at 9 proves that both outputs are written even when there is no direction.
  double c = 9, s = 9;
  EXPECT_EQ(DirectionCosSin(_FPOINT(1, 1), _FPOINT(1, 1), c, s), 0.0);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(DirectionCosSin(_FPOINT(3, 4), _FPOINT(0, 0), c, s), 5.0);
  EXPECT_DOUBLE_EQ(c, 0.6);
  EXPECT_EQ(VectorCosine(_FPOINT(1, 0), _FPOINT(0, 0), _FPOINT(0, 0), _FPOINT(0, 0)), 0.0);
}

TEST(Bounds, DegenerateBoxesReturnZero) {
  _FRECT box;
  EXPECT_EQ(GetPointsBounds({}, box), 0);
  EXPECT_EQ(box.x2, 0.0);
  EXPECT_EQ(GetPointsBounds({_FPOINT(1, 2)}, box), 0);
  EXPECT_EQ(box.x1, 1.0);
  EXPECT_EQ(box.y2, 2.0);
  // Equal x leaves the box without width, so the result is 0 despite a height of 3.
  EXPECT_EQ(GetPointsBounds({_FPOINT(1, 2), _FPOINT(1, 5)}, box), 0);
  EXPECT_EQ(GetPointsBounds({_FPOINT(3, 2), _FPOINT(1, 5), _FPOINT(2, -1)}, box), 1);
  EXPECT_EQ(box.x1, 1.0);
  EXPECT_EQ(box.y1, -1.0);
  EXPECT_EQ(box.x2, 3.0);
  EXPECT_EQ(box.y2, 5.0);
  RECT r;
  EXPECT_EQ(GetLPointsBounds({_LPOINT(3, 2), _LPOINT(-1, 5)}, r), 1);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.bottom, 5);
}
