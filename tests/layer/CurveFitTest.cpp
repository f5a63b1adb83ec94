// Curve fitting judged by GEOS: the spline passes through the points, and
// the thinned curve stays within the tolerance of the full one.
#include "layer/CurveFit.h"

#include <gtest/gtest.h>

#include <vector>

#include "layer/LayerGeosKit.h"

namespace {

std::vector<_FPOINT> ToVector(const HxArray<_FPOINT>& a) { return std::vector<_FPOINT>(a.GetData(), a.GetData() + a.GetSize()); }

}  // namespace

TEST(LayerCurveFit, InterpolatesThePointsAndThinsWithinTheTolerance) {
  LayerGeosKit g;
  HxArray<_FPOINT> points;
  for (const _FPOINT& p : std::vector<_FPOINT>{{0, 0}, {3, 4}, {6, 1}, {9, 5}, {12, 0}, {15, 3}}) points.Add(p);
  HxArray<_FPOINT> full, thin;
  ASSERT_EQ(CurveFitArray(points, full, 0, 20), 1);
  EXPECT_EQ(full.GetSize(), 5 * 21);  // 20 segments per span, joints twice
  GEOSGeometry* curve = g.Line(ToVector(full));
  for (int i = 0; i < points.GetSize(); ++i) {
    GEOSGeometry* p = g.Point(points[i]);
    double d = 1;
    GEOSDistance_r(g.h, curve, p, &d);
    EXPECT_LT(d, 1e-9) << i;
    GEOSGeom_destroy_r(g.h, p);
  }
  const double t = 0.05;
  ASSERT_EQ(CurveFit(points.GetData(), points.GetSize(), thin, t, 20), 1);
  EXPECT_LT(thin.GetSize(), full.GetSize());
  GEOSGeometry* thinned = g.Line(ToVector(thin));
  double h = 0;
  GEOSHausdorffDistance_r(g.h, curve, thinned, &h);
  EXPECT_LE(h, t * 1.0001);
  GEOSGeom_destroy_r(g.h, curve);
  GEOSGeom_destroy_r(g.h, thinned);

  // In place, the points giving way to the curve.
  HxArray<_FPOINT> same = points;
  ASSERT_EQ(CurveFitArray(same, same, 0, 20), 1);
  EXPECT_EQ(same.GetSize(), full.GetSize());
  // Fewer than four distinct points: not fitted, the input handed back.
  HxArray<_FPOINT> three, out;
  for (const _FPOINT& p : std::vector<_FPOINT>{{0, 0}, {1, 1}, {2, 0}}) three.Add(p);
  EXPECT_EQ(CurveFitArray(three, out, 0, 20), 0);
  EXPECT_EQ(out.GetSize(), 3);
  EXPECT_EQ(CurveFit(nullptr, 0, out, 0, 20), 0);
  EXPECT_EQ(out.GetSize(), 0);
}
