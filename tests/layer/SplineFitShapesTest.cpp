/*
 * Checks the geometry of shape records: the points the Make functions lay down, how Normalize,
 * AdjustAxes and EqualizeRadii move them into agreement, and the polyline GetCurve draws from
 * them. Most shapes are centred on the origin, so a radius can be read with hypot and an ellipse
 * tested by its equation. Direction is judged by the sign of the area under CurveArea or by the
 * first and last vertices. The last test covers the plain angle comparison on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geom/PolygonArea.h"
#include "layer/SplineFitMap.h"

namespace {

// The callers use only the sign of the result, which tells the direction in which the curve was
// drawn.
double CurveArea(const SplineFit& f) {
  HxArray<_FPOINT> line;
  f.GetCurve(line, 0, 0, 0);
  return FPolygonSignedArea(std::vector<_FPOINT>(line.GetData(), line.GetData() + line.GetSize()));
}

}  // namespace

TEST(SplineFitShapes, ConstructionAndLayout) {
  SplineFit f;
  f.MakeCircle({0, 0}, {1, 0}, 0);
  EXPECT_TRUE(f.IsValid());
  EXPECT_EQ(f.type, 10);
  f.reversed = true;
  // Point 0 is the centre and point 1 sets the radius, 2. Normalize pulls the other two onto that
  // circle along their rays: (0, 3) to (0, 2) and (1, 1) to (sqrt 2, sqrt 2).
  f.MakeArcCentre({0, 0}, {2, 0}, {0, 3}, {1, 1});
  EXPECT_TRUE(f.reversed);  // kept
  EXPECT_EQ(f.type, 12);
  ASSERT_TRUE(f.Normalize());
  EXPECT_NEAR(std::hypot(f.points[2].x, f.points[2].y), 2, 1e-12);
  EXPECT_NEAR(std::hypot(f.points[3].x, f.points[3].y), 2, 1e-12);
  EXPECT_NEAR(f.points[3].x, std::sqrt(2.0), 1e-12);
  // Type 12 needs four points; with two, Normalize refuses and leaves the points alone.
  SplineFit bad;
  bad.type = 12;
  bad.points = {{0, 0}, {1, 0}};
  EXPECT_FALSE(bad.Normalize());
  EXPECT_EQ(bad.points.size(), 2u);
  SplineFit e;
  e.MakeEllipse({0, 0}, {2, 0}, {1, 1}, {0, 3}, 0);
  ASSERT_TRUE(e.Normalize());
  EXPECT_NEAR(e.points[2].x, 0, 1e-12);  // the second axis at right angles, length kept
  // Compared without its sign, so the test does not fix on which side of the first axis the point
  // lands.
  EXPECT_NEAR(std::fabs(e.points[2].y), std::sqrt(2.0), 1e-12);
  EXPECT_FALSE(e.AdjustAxes(3, {0, 0}));
  // In mode 0 the x of point 1 goes from 2 to 3 while point 0 stays, so this call does not move
  // the centre.
  ASSERT_TRUE(e.AdjustAxes(0, {1, 1}));
  EXPECT_NEAR(e.points[1].x, 3, 1e-12);
  EXPECT_EQ(e.points[0].x, 0);
}

TEST(SplineFitShapes, CurvesRunByTheReversedFlag) {
  SplineFit f;
  f.MakeCircle({0, 0}, {1, 0}, 0);
  const double ccw = CurveArea(f);
  f.MakeCircle({0, 0}, {1, 0}, 1);
  const double cw = CurveArea(f);
  EXPECT_NE(ccw, 0);
  // A negative product means opposite signs, whichever of the two is positive.
  EXPECT_LT(ccw * cw, 0);  // opposite senses
  EXPECT_GT(cw, 0);        // clockwise rings have a positive signed area here
  HxArray<_FPOINT> line;
  ASSERT_GT(f.GetCurve(line, 0, 0, 0), 8);
  EXPECT_NEAR(line[0].x, 1, 1e-12);  // starting at the point on the circle

  SplineFit arc;
  arc.MakeArc3P({1, 0}, {0, 1}, {-1, 0}, 0);
  HxArray<_FPOINT> forward, backward;
  ASSERT_GT(arc.GetCurve(forward, 0, 0, 0), 2);
  ASSERT_TRUE(arc.Reverse(1));
  ASSERT_GT(arc.GetCurve(backward, 0, 0, 0), 2);
  // The reversed arc must start where the forward one ended and end where it started.
  EXPECT_NEAR(backward[0].x, forward[forward.GetSize() - 1].x, 1e-9);
  EXPECT_NEAR(backward[backward.GetSize() - 1].x, forward[0].x, 1e-9);

  SplineFit line3;
  // Three points on one line have no circle through them, so the curve is just those points.
  line3.MakeArc3P({0, 0}, {1, 1}, {2, 2}, 0);
  HxArray<_FPOINT> straight;
  ASSERT_EQ(line3.GetCurve(straight, 0, 0, 0), 3);
  EXPECT_EQ(straight[1].x, 1);
  SplineFit none;
  // A type that is not known gives no curve, although four points would be enough for several
  // other types.
  none.type = 7;
  none.points = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  EXPECT_EQ(none.GetCurve(straight, 0, 0, 0), 0);
}

TEST(SplineFitShapes, TheSecondAxisModeKeepsTheOldRotationForTheLaterPoints) {
  SplineFit e;
  e.MakeEllipse({0, 0}, {2, 0}, {1, 1}, {0, 3}, 0);
  // AdjustAxes changes the record in place, so mode 1 works on a copy and mode 2 below still
  // starts from the raw points.
  SplineFit one = e;
  ASSERT_TRUE(one.AdjustAxes(1, one.points[1]));
  EXPECT_NEAR(one.points[3].x, 0, 1e-12);  // parametric angle 90 degrees, semi-axis sqrt 2
  EXPECT_NEAR(one.points[3].y, std::sqrt(2.0), 1e-12);
  ASSERT_TRUE(e.AdjustAxes(2, {0, 0}));
  // s = -1 (the second axis 45 degrees after the first): the first axis turns
  // to (sqrt 2, -sqrt 2), length 2 kept, at right angles to the second.
  EXPECT_NEAR(e.points[1].x, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(e.points[1].y, -std::sqrt(2.0), 1e-12);
  // In mode 2 the second axis leads: its point keeps its place and the first axis turns to suit
  // it.
  EXPECT_EQ(e.points[2].x, 1);
  // Point 3 goes onto the ellipse of rotation 0 (the first axis's direction
  // before the move), semi-axes 2 and sqrt 2.
  EXPECT_NEAR(e.points[3].x, 0, 1e-12);
  // This value tells the two rotations apart: on the turned ellipse the ray towards (0, 3) would
  // end at about y = 1.633, not 1.414.
  EXPECT_NEAR(e.points[3].y, std::sqrt(2.0), 1e-12);
  SplineFit arc;
  arc.MakeArcCentre({0, 0}, {2, 0}, {0, 5}, {3, 3});
  // The argument picks the point whose radius the others take: point 2 lies 5 from the centre, so
  // the radii 2 and 3 * sqrt 2 both become 5.
  ASSERT_TRUE(arc.EqualizeRadii(2));
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(std::hypot(arc.points[i].x, arc.points[i].y), 5, 1e-12);
  EXPECT_NEAR(arc.points[1].x, 5, 1e-12);  // along its ray
  EXPECT_EQ(arc.points[0].x, 0);
}

TEST(SplineFitShapes, CirclesEllipsesAndFreeCurves) {
  SplineFit c;
  c.MakeCircle3P({1, 0}, {0, 1}, {-1, 0}, 0);
  EXPECT_EQ(c.type, 11);
  EXPECT_EQ(c.GetCount(), 3);
  HxArray<_FPOINT> line;
  ASSERT_GT(c.GetCurve(line, 0, 0, 0), 8);
  EXPECT_NEAR(line[0].x, 1, 1e-12);  // starting at point 0
  EXPECT_NEAR(line[0].y, 0, 1e-12);
  for (int i = 0; i < line.GetSize(); ++i) EXPECT_NEAR(std::hypot(line[i].x, line[i].y), 1, 1e-9);
  const double ccw = CurveArea(c);
  c.reversed = true;
  EXPECT_LT(ccw * CurveArea(c), 0);

  SplineFit e;
  // Point 3, (0, 5), lies off the ellipse on purpose: only its angle counts, so the curve starts
  // at (0, 1).
  e.MakeEllipse({0, 0}, {2, 0}, {0, 1}, {0, 5}, 0);
  EXPECT_EQ(e.type, 20);
  ASSERT_GT(e.GetCurve(line, 0, 0, 0), 8);
  EXPECT_NEAR(line[0].x, 0, 1e-9);  // the parametric angle of point 3
  EXPECT_NEAR(line[0].y, 1, 1e-9);
  for (int i = 0; i < line.GetSize(); ++i)
    EXPECT_NEAR(line[i].x * line[i].x / 4 + line[i].y * line[i].y, 1, 1e-9);

  SplineFit a;
  a.reversed = true;
  // After the centre and the two axis ends come the start, the end and a point that picks the
  // side.
  a.MakeEllipseArc({0, 0}, {2, 0}, {0, 1}, {2, 0}, {-2, 0}, {0, 1});
  EXPECT_EQ(a.type, 21);
  EXPECT_EQ(a.GetCount(), 6);
  EXPECT_TRUE(a.reversed);  // left as it was
  ASSERT_GT(a.GetCurve(line, 0, 0, 0), 2);
  EXPECT_NEAR(line[0].x, 2, 1e-9);
  EXPECT_NEAR(line[line.GetSize() - 1].x, -2, 1e-9);
  for (int i = 0; i < line.GetSize(); ++i) EXPECT_GE(line[i].y, -1e-9);  // over the side of point 5
  // The same ends with point 5 moved below the centre must give the other half.
  a.points[5] = {0, -1};
  ASSERT_GT(a.GetCurve(line, 0, 0, 0), 2);
  for (int i = 0; i < line.GetSize(); ++i) EXPECT_LE(line[i].y, 1e-9);

  SplineFit free;
  free.type = 1;
  free.points = {{0, 0}, {1, 2}, {3, 1}, {4, 3}};
  ASSERT_GT(free.GetCurve(line, 0, 0, 0), 4);
  for (const _FPOINT& p : free.points) {
    bool through = false;
    for (int i = 0; i < line.GetSize(); ++i)
      through = through || std::hypot(line[i].x - p.x, line[i].y - p.y) < 1e-9;
    EXPECT_TRUE(through) << p.x << "," << p.y;  // the interpolating spline
  }
  SplineFit bspline;
  bspline.type = 2;
  // Evenly spaced points on the x axis: the curve may not leave y = 0, and a vertex repeated where
  // two spans meet would show up as equal neighbours.
  bspline.points = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  ASSERT_GT(bspline.GetCurve(line, 0, 0, 0), 4);
  for (int i = 0; i < line.GetSize(); ++i) {
    EXPECT_NEAR(line[i].y, 0, 1e-12);
    if (i > 0) EXPECT_FALSE(line[i].x == line[i - 1].x && line[i].y == line[i - 1].y);  // no repeats
  }

  SplineFitMap map(nullptr);
  map.Set(7, std::make_unique<SplineFit>(c));
  HxArray<_FPOINT> fromMap;
  EXPECT_EQ(map.GetCurve(7, fromMap, 0, 0, 0), c.GetCurve(line, 0, 0, 0));
  fromMap.Add({9, 9});
  // Arc 8 has no record, and the caller must not be left with the curve of arc 7.
  EXPECT_EQ(map.GetCurve(8, fromMap, 0, 0, 0), 0);
  EXPECT_EQ(fromMap.GetSize(), 0);  // emptied first
}

// The arguments are start, tested angle and end, compared as plain numbers. With start < end only
// angles strictly between them give 0. Otherwise the sweep passes through the wrap, and an angle
// above the start, such as 4 in (3, 4, 1), gives 0.
TEST(SplineFitShapes, AngleOutsideTheSweep) {
  EXPECT_EQ(AngleOutsideSweep(1, 2, 3), 0);
  EXPECT_EQ(AngleOutsideSweep(1, 1, 3), 1);  // the ends are not strictly between
  EXPECT_EQ(AngleOutsideSweep(1, 3, 3), 1);
  EXPECT_EQ(AngleOutsideSweep(1, 4, 3), 1);
  EXPECT_EQ(AngleOutsideSweep(3, 2, 1), 1);  // a >= c: inside [c, a] is outside
  EXPECT_EQ(AngleOutsideSweep(3, 1, 1), 1);
  EXPECT_EQ(AngleOutsideSweep(3, 4, 1), 0);
  // Equal start and end count as a full turn in which only the shared end itself is outside.
  EXPECT_EQ(AngleOutsideSweep(2, 2, 2), 1);
  EXPECT_EQ(AngleOutsideSweep(2, 3, 2), 0);
}
