/*
 * Checks mapping a point from one quadrilateral to another by way of unit coordinates (u, v). The
 * corners must be set before a point is mapped. Bilinear computes the way from (u, v) to the plane
 * on its own, so the tests can compare a round trip with it.
 */
#include "geom/QuadCornerMap.h"

#include <gtest/gtest.h>

namespace {
const _FPOINT kUnit[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// Corner 3, not corner 1, lies at u = 1, v = 0: u runs from c[0] to c[3], v from c[0] to c[1].
_FPOINT Bilinear(const _FPOINT c[4], double u, double v) {
  return _FPOINT((1 - v) * ((1 - u) * c[0].x + u * c[3].x) + v * ((1 - u) * c[1].x + u * c[2].x),
                 (1 - v) * ((1 - u) * c[0].y + u * c[3].y) + v * ((1 - u) * c[1].y + u * c[2].y));
}
}  // namespace

TEST(QuadCornerMap, UnitSquareIsLinear) {
  QuadCornerMap m;
  m.SetCorners(kUnit);
  EXPECT_EQ(m.k[0], 0);
  EXPECT_EQ(m.k[1], 0);
  double u, v;
  ASSERT_EQ(m.ToUnit(_FPOINT(0.3, 0.7), u, v), 1);
  EXPECT_NEAR(u, 0.3, 1e-15);
  EXPECT_NEAR(v, 0.7, 1e-15);
  const _FPOINT target[4] = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
  _FPOINT out;
  m.MapPoint(_FPOINT(0.3, 0.7, 5), target, out);
  EXPECT_NEAR(out.x, 0.6, 1e-15);
  EXPECT_NEAR(out.y, 1.4, 1e-15);
  EXPECT_EQ(out.z, 5);
}

TEST(QuadCornerMap, RoundTripOnConvexQuadrilaterals) {
  const _FPOINT quads[][4] = {
      {{0, 0}, {1, 5}, {6, 7}, {5, -1}},
      {{10, 10}, {12, 20}, {25, 22}, {21, 9}},
      {{-3, -2}, {-4, 3}, {4, 5}, {2, -3}},
  };
  for (const auto& q : quads) {
    QuadCornerMap m;
    m.SetCorners(q);
    for (double u = 0; u <= 1.0001; u += 0.25) {
      for (double v = 0; v <= 1.0001; v += 0.25) {
        _FPOINT p = Bilinear(q, u, v), back;
        double uu, vv;
        ASSERT_EQ(m.ToUnit(p, uu, vv), 1);
        EXPECT_NEAR(uu, u, 1e-9);
        EXPECT_NEAR(vv, v, 1e-9);
        // Mapping a quadrilateral onto itself has to give the point back.
        m.MapPoint(p, q, back);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
      }
    }
    EXPECT_EQ(m.failures, 0);
  }
}

TEST(QuadCornerMap, QuadRootPrefersTheUnitInterval) {
  double t = 0;
  // The roots are 0.3 and 0.7, both in 0..1, and the larger is expected.
  ASSERT_EQ(QuadRoot(1, -1, 0.21, t), 1);
  EXPECT_NEAR(t, 0.7, 1e-15);
  EXPECT_EQ(QuadRoot(1, 0, 1, t), 0);
  ASSERT_EQ(QuadRoot(0, 2, -1, t), 1);
  EXPECT_EQ(t, 0.5);
  EXPECT_EQ(QuadRoot(0, 0, 1, t), 0);
}

TEST(QuadCornerMap, AlignedSetUpOnAnAxisParallelRectangle) {
  QuadCornerMap m;
  const _FPOINT rect[4] = {{0, 0}, {0, 10}, {20, 10}, {20, 0}};
  _FPOINT target[4] = {{0, 0}, {0, 100}, {200, 100}, {200, 0}};
  // The inset is 5% a side, 1 of 20 and 0.5 of 10. The target is changed in place to match: 1/20
  // of 200 is 10, 9.5/10 of 100 is 95.
  ASSERT_EQ(m.SetCornersAligned(rect, target), 1);
  // Corners on the vertices do not count as inside: the 90% rectangle.
  EXPECT_NEAR(m.cornerX[0], 1, 1e-9);
  EXPECT_NEAR(m.cornerY[0], 0.5, 1e-9);
  EXPECT_NEAR(m.cornerX[2], 19, 1e-9);
  EXPECT_NEAR(target[0].x, 10, 1e-9);
  EXPECT_NEAR(target[2].y, 95, 1e-9);
}

TEST(QuadCornerMap, FailuresAreCounted) {
  QuadCornerMap m;
  const _FPOINT bow[4] = {{0, 0}, {0, 1}, {3, 0}, {1, 1}};  // crossed: some points have no root
  m.SetCorners(bow);
  const _FPOINT target[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  int before = 0;
  _FPOINT out;
  for (double x = -5; x <= 5; x += 0.5)
    for (double y = -5; y <= 5; y += 0.5)
      if (!m.MapPoint(_FPOINT(x, y), target, out)) {
        EXPECT_GE(m.failures - before, 2);
        before = m.failures;
      } else {
        // A call that succeeds may raise the counter too, so the base is taken afresh without a
        // check.
        before = m.failures;
      }
  EXPECT_GT(m.failures, 0);
  // Setting corners again clears the counter.
  m.SetCorners(kUnit);
  EXPECT_EQ(m.failures, 0);
}

