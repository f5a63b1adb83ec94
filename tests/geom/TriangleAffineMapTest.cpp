// The piecewise-affine map: each triangle's map takes its corners onto
// their targets and interpolates linearly between them; a point moves by the
// triangle that holds it, the one found last tried first.
#include <gtest/gtest.h>

#include <random>

#include "geom/TriangleAffineMap.h"

namespace {

TEST(TriangleAffineMap, EachTriangleMapsItsCornersAndInterpolates) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1000, 1000);
  for (int n = 0; n < 500; ++n) {
    _FPOINT from[3], to[3];
    for (int k = 0; k < 3; ++k) from[k] = _FPOINT(u(rng), u(rng)), to[k] = _FPOINT(u(rng), u(rng));
    AffineTriangle t;
    for (int k = 0; k < 3; ++k) t.v[k] = from[k];
    if (!SolveTriangleAffine(from, to, t.c)) continue;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(t.MapX(from[k].x, from[k].y), to[k].x, 1e-6);
      EXPECT_NEAR(t.MapY(from[k].x, from[k].y), to[k].y, 1e-6);
    }
    // The centroid goes to the targets' centroid.
    const double cx = (from[0].x + from[1].x + from[2].x) / 3, cy = (from[0].y + from[1].y + from[2].y) / 3;
    EXPECT_NEAR(t.MapX(cx, cy), (to[0].x + to[1].x + to[2].x) / 3, 1e-6);
    EXPECT_NEAR(t.MapY(cx, cy), (to[0].y + to[1].y + to[2].y) / 3, 1e-6);
  }
  const _FPOINT line[3] = {{0, 0}, {1, 1}, {2, 2}};
  double c[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(SolveTriangleAffine(line, line, c), 0);
  EXPECT_EQ(c[0], 7);
}

TEST(TriangleAffineMap, TheTriangleFoundLastGoesFirst) {
  // Two triangles sharing the vertical edge x = 10, which both hold by the
  // vertical rule.
  AffineTriangle a, b;
  a.v[0] = _FPOINT(0, 0), a.v[1] = _FPOINT(10, 0), a.v[2] = _FPOINT(10, 10);
  b.v[0] = _FPOINT(10, 0), b.v[1] = _FPOINT(20, 0), b.v[2] = _FPOINT(10, 10);
  for (bool keep : {false, true}) {
    TriangleAffineMap map(TriangleBoundary::kCornersLowerLeftVertical, keep);
    map.Add(a);
    map.Add(b);
    EXPECT_EQ(map.Find(_FPOINT(10, 5)), 0);  // first in order
    EXPECT_EQ(map.Find(_FPOINT(15, 2)), 1);
    EXPECT_EQ(map.Find(_FPOINT(10, 5)), 1);  // the last one found holds it
    EXPECT_EQ(map.Find(_FPOINT(50, 50)), -1);
    EXPECT_EQ(map.Last(), keep ? 1 : -1);
    EXPECT_EQ(map.Find(_FPOINT(10, 5)), keep ? 1 : 0);
    map.Clear();
    EXPECT_EQ(map.Last(), -1);
    EXPECT_TRUE(map.empty());
  }
  // By the lower-left rule the shared edge belongs to the right triangle only.
  TriangleAffineMap half(TriangleBoundary::kCornersLowerLeft);
  half.Add(a);
  half.Add(b);
  EXPECT_EQ(half.Find(_FPOINT(10, 5)), 1);
  EXPECT_EQ(half.FindFirst(_FPOINT(10, 5)), 1);
  EXPECT_EQ(half.FindFirst(_FPOINT(9, 5)), 0);
}

}  // namespace
