/*
 * Checks the least-squares fits, the grid point expansion and the convex hull against small inputs
 * whose answers can be worked out by hand. The fits report success as 1 and write their result
 * through reference or pointer parameters. A known map makes the target points, and the fit has to
 * give that map back. The grid expansion reads its records through an in-memory source that plays
 * the part of a layer.
 */
#include "geom/FitParam.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geom/ConvexHull.h"

namespace {
// A similarity: scale 2, rotation 30 degrees, shift (100, -50).
_FPOINT Similar(const _FPOINT& p) {
  // With a = 1.732 and b = 1 the point (10, 5) goes to about (122.32, -51.34). The signs of b
  // follow the coefficient layout of the fits: X = c0*x + c1*y + c2 and Y = c3*x + c4*y + c5.
  const double a = 2 * std::cos(0.5235987755982988), b = 2 * std::sin(0.5235987755982988);
  return _FPOINT(a * p.x + b * p.y + 100, -b * p.x + a * p.y - 50);
}
}  // namespace

TEST(FitSimilarity, TwoPairsGiveTheExactSimilarity) {
  std::vector<_FPOINT> src = {{0, 0}, {10, 5}}, dst = {Similar(src[0]), Similar(src[1])};
  FitParam f;
  std::vector<_FPOINT> res;
  // Two pairs give four equations for the four unknowns of a similarity, so nothing is left over:
  // rms is zero up to rounding, and sigma is expected as an exact 0.
  ASSERT_EQ(FitSimilarity(src, dst, f, &res, 0), 1);
  EXPECT_EQ(f.type, 1);
  EXPECT_NEAR(f.coef[0], 2 * std::cos(0.5235987755982988), 1e-12);
  EXPECT_NEAR(f.coef[2], 100, 1e-9);
  EXPECT_NEAR(f.coef[5], -50, 1e-9);
  EXPECT_EQ(f.coef[3], -f.coef[1]);
  EXPECT_NEAR(f.rms, 0, 1e-9);
  EXPECT_EQ(f.sigma, 0.0);
  ASSERT_EQ(res.size(), 2u);
}

TEST(FitSimilarity, IdentityAndFlags) {
  std::vector<_FPOINT> pts = {{0, 0}, {10, 0}, {10, 10}, {3, 7}};
  FitParam f;
  ASSERT_EQ(FitSimilarity(pts, pts, f, nullptr, 0), 1);
  EXPECT_NEAR(f.coef[0], 1, 1e-12);
  EXPECT_NEAR(f.coef[1], 0, 1e-12);
  EXPECT_NEAR(f.coef[2], 0, 1e-9);
  EXPECT_NEAR(f.coef[5], 0, 1e-9);
  std::vector<_FPOINT> dst;
  for (const _FPOINT& p : pts) dst.push_back(Similar(p));
  ASSERT_EQ(FitSimilarity(pts, dst, f, nullptr, FIT_UNIT_SCALE), 1);
  EXPECT_NEAR(f.coef[0] * f.coef[0] + f.coef[1] * f.coef[1], 1, 1e-12);
  ASSERT_EQ(FitSimilarity(pts, dst, f, nullptr, FIT_NO_ROTATION), 1);
  EXPECT_EQ(f.coef[1], 0);
  EXPECT_EQ(f.coef[3], 0);
  FitParam untouched;
  untouched.rms = 42;
  // One pair is too few for four unknowns. The refused fit must leave the caller's struct as it
  // was, which the marker 42 shows.
  EXPECT_EQ(FitSimilarity({{0, 0}}, {{1, 1}}, untouched, nullptr, 0), 0);
  EXPECT_EQ(untouched.rms, 42);
}

TEST(FitSimilarity, WeightsMultiplyBothSides) {
  std::vector<_FPOINT> src = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 11, 1}};
  std::vector<_FPOINT> dst = {{1, 1}, {11, 0}, {12, 10}, {0, 10}};
  FitParam plain, weighted, twice;
  FitSimilarity(src, dst, plain, nullptr, 0);
  FitSimilarity(src, dst, weighted, nullptr, FIT_Z_IS_WEIGHT);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(plain.coef[i], weighted.coef[i], 1e-12);
  for (_FPOINT& p : src) p.z = 2;
  // In a usual weighted fit a common weight of 2 would cancel out. Here it moves the shift, so the
  // weights must not be normalised away.
  FitSimilarity(src, dst, twice, nullptr, FIT_Z_IS_WEIGHT);
  EXPECT_EQ(twice.nWeight, 8);
  EXPECT_GT(std::fabs(twice.coef[2] - plain.coef[2]), 1e-6);  // not a plain multiple
}

TEST(FitAffine, HandWorkedExample) {
  // X = 2x + y + 3, Y = -x + 4y - 1 on four points: exact, sigma from 2*4 - 6.
  std::vector<_FPOINT> src = {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, dst;
  for (const _FPOINT& p : src) dst.emplace_back(2 * p.x + p.y + 3, -p.x + 4 * p.y - 1);
  dst[3].x += 0.4;  // one residual
  FitParam f;
  ASSERT_EQ(FitAffine(src, dst, f, nullptr, 0), 1);
  // Least squares spreads the 0.4 as +-0.1 over the four points.
  EXPECT_NEAR(f.coef[0], 2.2, 1e-12);
  EXPECT_NEAR(f.coef[1], 1.2, 1e-12);
  EXPECT_NEAR(f.coef[2], 2.9, 1e-12);
  // The x residuals are 0.1, -0.1, -0.1 and 0.1, with squares adding up to 0.04. rms divides that
  // by the 4 points, sigma by the 2 spare equations.
  EXPECT_NEAR(f.rms, 0.1, 1e-12);
  EXPECT_NEAR(f.sigma, std::sqrt(0.04 / 2), 1e-12);
  FitParam collinear;
  EXPECT_EQ(FitAffine({{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}}, collinear, nullptr, 0), 0);
  // The type reads 2 even though the fit failed, so type alone does not tell that the coefficients
  // are usable.
  EXPECT_EQ(collinear.type, 2);
}

TEST(FitFourPoints, BilinearAndProjective) {
  const _FPOINT src[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const _FPOINT dst[4] = {{0, 0}, {0, 2}, {3, 3}, {2, 0}};
  double c[8];
  ASSERT_EQ(FitBilinear4(src, dst, c), 1);
  for (int i = 0; i < 4; ++i) {
    double x = src[i].x, y = src[i].y;
    EXPECT_NEAR(c[0] * x * y + c[1] * x + c[2] * y + c[3], dst[i].x, 1e-12);
    EXPECT_NEAR(c[4] * x * y + c[5] * x + c[6] * y + c[7], dst[i].y, 1e-12);
  }
  // The exact answer has w = 1 - x/4 - y/4 and the numerators 1.5x and 1.5y; at (1, 1) this gives
  // 1.5 / 0.5 = 3.
  ASSERT_EQ(FitProjective4(src, dst, c), 1);
  for (int i = 0; i < 4; ++i) {
    double x = src[i].x, y = src[i].y, w = c[6] * x + c[7] * y + 1;
    EXPECT_NEAR((c[0] * x + c[1] * y + c[2]) / w, dst[i].x, 1e-12);
    EXPECT_NEAR((c[3] * x + c[4] * y + c[5]) / w, dst[i].y, 1e-12);
  }
  const _FPOINT same[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  double keep[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(FitBilinear4(same, dst, keep), 0);
  EXPECT_EQ(keep[0], 7);
}

namespace {
class FakeSource : public ControlPointSource {
public:
  int first = 1;
  std::vector<FitControlPoint> records;
  int FirstNumber() const override { return first; }
  int LastNumber() const override { return first + static_cast<int>(records.size()) - 1; }
  bool GetRecord(int number, FitControlPoint& out) override {
    out = records[number - first];
    return true;
  }
};

FitControlPoint Rec(BYTE kind, double px, double py, double rx, double ry) {
  FitControlPoint r;
  r.status = 1;
  r.kind = kind;
  r.P = _FPOINT(px, py);
  r.R = _FPOINT(rx, ry);
  return r;
}
}  // namespace

TEST(FitGridPoints, CrossingGridLinesBecomeAControlPoint) {
  FakeSource layer;
  layer.records = {Rec(4, 0, 5, 0, 500), Rec(4, 10, 5, 0, 500), Rec(4, 20, 5, 0, 500),
                   Rec(5, 3, 0, 300, 0), Rec(5, 3, 10, 300, 0), Rec(1, 7, 7, 70, 70)};
  std::vector<FitControlPoint> out;
  std::vector<_FPOINT> lines;
  // The kind-4 records fix y = 5 as 500 and the kind-5 records fix x = 3 as 300, so the lines
  // cross at (3, 5) with the target (300, 500). The given kind-1 record comes first in the output.
  ASSERT_EQ(ExpandLayerGridPoints(layer, out, &lines), 2);
  EXPECT_EQ(out[0].kind, 1);
  EXPECT_EQ(out[0].R.x, 70);
  EXPECT_EQ(out[1].status, 1);
  EXPECT_EQ(out[1].kind, 1);
  EXPECT_EQ(out[1].P.x, 3);
  EXPECT_EQ(out[1].P.y, 5);
  EXPECT_EQ(out[1].R.x, 300);
  EXPECT_EQ(out[1].R.y, 500);
  EXPECT_EQ(lines.size(), 4u);  // three kind-4 points of one y make one segment
  EXPECT_EQ(lines[0].z, 1);
}

TEST(ConvexHull, SquareWithCentre) {
  std::vector<_FPOINT> in = {{1, 1}, {0.5, 0.5}, {0, 0}, {1, 0}, {0, 1}}, out;
  ASSERT_EQ(ConvexHull(in, out, 1), 4);
  EXPECT_EQ(out, (std::vector<_FPOINT>{{0, 1}, {0, 0}, {1, 0}, {1, 1}}));
  std::vector<_FPOINT> three = {{0, 0}, {5, 5}, {1, 0}};
  // Three points come back in their given order, here clockwise, while the square's hull above
  // runs counterclockwise.
  EXPECT_EQ(ConvexHull(three, out, 0), 3);
  EXPECT_EQ(out, three);
}

TEST(ConvexHull, Convexity) {
  EXPECT_EQ(IsConvex({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), 1);
  EXPECT_EQ(IsConvex({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 0);
  EXPECT_EQ(IsConvex({{0, 0}, {1, 0}, {1, 1}}), 1);
}
