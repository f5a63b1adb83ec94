/*
 * Checks the curve samplers by point counts and by the places where a curve must meet its input.
 * SplinePolylineArray writes each segment with both its ends, so n steps give n + 1 points per
 * segment and inner joints appear twice; the Bezier samplers write joints once. Input with too few
 * points is answered with 0, and SplinePolylineArray then hands back the input itself.
 */
#include "geom/Spline.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Spline, TooFewDistinctPointsGiveTheInputBack) {
  std::vector<_FPOINT> three = {{0, 0}, {1, 1}, {2, 0}}, out;
  EXPECT_EQ(SplinePolylineArray(three, out, 0, 16), 0);
  EXPECT_EQ(out, three);
  // Five points, but only three distinct ones once neighbouring repeats are dropped, one short of
  // the four that suffice below. The output keeps the repeats.
  std::vector<_FPOINT> repeated = {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {2, 0}};
  EXPECT_EQ(SplinePolylineArray(repeated, out, 0, 16), 0);
  EXPECT_EQ(out, repeated);
}

TEST(Spline, FourPointsWithSixteenStepsGiveFiftyOnePoints) {
  std::vector<_FPOINT> pts = {{0, 0, 1}, {10, 5, 2}, {20, 0, 3}, {30, 5, 4}}, out;
  ASSERT_EQ(SplinePolylineArray(pts, out, 0, 16), 1);
  ASSERT_EQ(out.size(), 51u);
  // Every segment passes through its vertices; the joints occur twice.
  for (int seg = 0; seg < 3; ++seg) {
    EXPECT_NEAR(out[seg * 17].x, pts[seg].x, 1e-12);
    EXPECT_NEAR(out[seg * 17 + 16].x, pts[seg + 1].x, 1e-12);
    EXPECT_NEAR(out[seg * 17 + 16].y, pts[seg + 1].y, 1e-12);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(out[seg * 17 + i].z, pts[seg].z);  // flat: z of the segment start
  }
  // The two copies of a joint share x and y but not z: index 16 still has z = 1 from the first
  // segment, index 17 has z = 2 from the second.
  EXPECT_EQ(out[16].x, out[17].x);
}

TEST(Spline, StepCountRules) {
  std::vector<_FPOINT> pts = {{0, 0}, {40, 5}, {80, 0}, {120, 5}}, out;
  SplinePolylineArray(pts, out, 0, 0);
  EXPECT_EQ(out.size(), 15u);  // 4 steps: 5 points per segment
  // The last argument is not always a step count: 16 gave 16 steps above, but 2 makes the steps
  // follow the segment's length.
  SplinePolylineArray(pts, out, 0, 2);
  EXPECT_EQ(out.size(), 33u);  // 40 / 4 = 10 steps: 11 per segment
  // The same 2 gives twice as many steps here, 40 / 2 = 20, so 3 segments of 21 points.
  ResamplePolyline(pts, out, 0, 2, 0);
  EXPECT_EQ(out.size(), 63u);  // 20 steps
}

TEST(Spline, SymmetricInputGivesSymmetricCurve) {
  // Mirror-symmetric control points: with chord-length ratios and 10 sweeps
  // the sampled curve is symmetric about x = 15.
  std::vector<_FPOINT> pts = {{0, 0}, {10, 5}, {20, 5}, {30, 0}}, out;
  ASSERT_EQ(SplinePolylineArray(pts, out, 0, 8), 1);
  // There are 3 * 9 = 27 points, and index i mirrors 26 - i. The doubled joints pair up as well: 8
  // and 9 with 18 and 17.
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_NEAR(out[i].x, 30 - out[out.size() - 1 - i].x, 1e-9);
    EXPECT_NEAR(out[i].y, out[out.size() - 1 - i].y, 1e-9);
  }
}

TEST(Spline, ClosedSquareIsAClosedLoop) {
  std::vector<_FPOINT> sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, out;
  ASSERT_EQ(SplinePolylineArray(sq, out, 0, 8), 1);
  EXPECT_EQ(out.size(), 36u);
  EXPECT_NEAR(out.front().x, 0, 1e-12);
  EXPECT_NEAR(out.back().x, 0, 1e-12);
  EXPECT_NEAR(out.back().y, 0, 1e-12);
  // A tolerance above 0 thins the sampled curve to fewer than the 4 * 9 points, and the loop must
  // still close exactly.
  ASSERT_EQ(SplinePolylineArray(sq, out, 0.5, 8), 1);
  EXPECT_EQ(out.front(), out.back());
  EXPECT_LT(out.size(), 36u);
}

TEST(Spline, BSplineOfTwoPoints) {
  EXPECT_DOUBLE_EQ(BSplineBasis(0), 2.0 / 3);
  EXPECT_DOUBLE_EQ(BSplineBasis(1), 1.0 / 6);
  EXPECT_EQ(BSplineBasis(2), 0);
  std::vector<_FPOINT> out;
  ASSERT_EQ(SamplePolylineByParam({{0, 0}, {3, 0}}, out, 1), 1);
  ASSERT_EQ(out.size(), 4u);
  // Next to an end the end point counts twice, for weights of 2/3 + 1/6 = 5/6 and 1/6: x = 3 * 1/6
  // = 0.5, and 2.5 from the other side. The ends themselves are added as they are.
  const double xs[] = {0, 0.5, 2.5, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(out[i].x, xs[i], 1e-15);
    EXPECT_EQ(out[i].y, 0);
  }
  EXPECT_EQ(SamplePolylineByParam({{0, 0}, {3, 0}}, out, 0), 0);
  // So small a step would ask for samples in the order of 1e12, and is refused like a step of 0.
  EXPECT_EQ(SamplePolylineByParam({{0, 0}, {3, 0}}, out, 1e-12), 0);
}

TEST(Spline, BezierPassesThroughThePoints) {
  std::vector<_FPOINT> pts = {{0, 0}, {1, 2}, {3, 3}, {4, 1}, {6, 0}}, out;
  ASSERT_EQ(BezierThroughPoints(pts, 10, out), 1);
  // Four segments of 10 steps share their joints: 4 * 10 + 1 points, with input point i at index
  // 10 * i.
  ASSERT_EQ(out.size(), 41u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(out[i * 10].x, pts[i].x, 1e-9);
    EXPECT_NEAR(out[i * 10].y, pts[i].y, 1e-9);
  }
  out.clear();
  ASSERT_EQ(BezierThroughPointsLocal(pts, out), 1);
  // The local variant takes 8 steps per segment: 4 * 8 + 1.
  EXPECT_EQ(out.size(), 33u);
  EXPECT_EQ(out.back(), pts.back());
  out.clear();
  EXPECT_EQ(BezierThroughPoints({{0, 0}, {1, 1}, {2, 0}}, 10, out), 0);
  // The control points come from one system over all points: more than
  // 1,000 points are refused.
  std::vector<_FPOINT> many, first, second;
  for (int i = 0; i < 1001; ++i) many.emplace_back(i, i % 2);
  EXPECT_EQ(BezierControlPoints(many, first, second), 0);
  EXPECT_EQ(BezierThroughPoints(many, 4, out), 0);
  // Without a step there are no curve points to make, open or closed.
  out.clear();
  EXPECT_EQ(BezierThroughPoints(pts, 0, out), 0);
  EXPECT_TRUE(out.empty());
  std::vector<_FPOINT> ring = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  EXPECT_EQ(BezierThroughPoints(ring, -3, out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(Spline, HermiteSegmentEndsOnTheDelta) {
  HermiteSegment h;
  const double d[3] = {8, 4, 0}, s[3] = {1, 0, 0}, e[3] = {0, 1, 0};
  h.Set(d, s, e, 0);
  EXPECT_EQ(h.steps, 4);
  std::vector<_FPOINT> out;
  // The curve starts at (1, 1) and runs by the delta (8, 4), so 4 steps give 5 points, the last at
  // (9, 5).
  EXPECT_EQ(h.Sample(1, 1, 0, out), 5);
  EXPECT_DOUBLE_EQ(out.back().x, 9);
  EXPECT_DOUBLE_EQ(out.back().y, 5);
  const double big[3] = {1e9, 0, 0};
  h.Set(big, s, e, 0);
  // The step count is capped at 100 however long the delta is.
  EXPECT_EQ(h.steps, 100);
}
