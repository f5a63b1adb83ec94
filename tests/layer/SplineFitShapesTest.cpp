#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geom/PolygonArea.h"
#include "layer/SplineFitMap.h"

namespace {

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
  f.MakeArcCentre({0, 0}, {2, 0}, {0, 3}, {1, 1});
  EXPECT_TRUE(f.reversed);  // kept
  EXPECT_EQ(f.type, 12);
  ASSERT_TRUE(f.Normalize());
  EXPECT_NEAR(std::hypot(f.points[2].x, f.points[2].y), 2, 1e-12);
  EXPECT_NEAR(std::hypot(f.points[3].x, f.points[3].y), 2, 1e-12);
  EXPECT_NEAR(f.points[3].x, std::sqrt(2.0), 1e-12);
  SplineFit bad;
  bad.type = 12;
  bad.points = {{0, 0}, {1, 0}};
  EXPECT_FALSE(bad.Normalize());
  EXPECT_EQ(bad.points.size(), 2u);
  SplineFit e;
  e.MakeEllipse({0, 0}, {2, 0}, {1, 1}, {0, 3}, 0);
  ASSERT_TRUE(e.Normalize());
  EXPECT_NEAR(e.points[2].x, 0, 1e-12);  // the second axis at right angles, length kept
  EXPECT_NEAR(std::fabs(e.points[2].y), std::sqrt(2.0), 1e-12);
  EXPECT_FALSE(e.AdjustAxes(3, {0, 0}));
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
  EXPECT_NEAR(backward[0].x, forward[forward.GetSize() - 1].x, 1e-9);
  EXPECT_NEAR(backward[backward.GetSize() - 1].x, forward[0].x, 1e-9);

  SplineFit line3;
  line3.MakeArc3P({0, 0}, {1, 1}, {2, 2}, 0);
  HxArray<_FPOINT> straight;
  ASSERT_EQ(line3.GetCurve(straight, 0, 0, 0), 3);
  EXPECT_EQ(straight[1].x, 1);
  SplineFit none;
  none.type = 7;
  none.points = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  EXPECT_EQ(none.GetCurve(straight, 0, 0, 0), 0);
}
