/*
 * Checks how world points become device points, in a flat view and in a perspective one, and the
 * matrix and segment routines around them. The flat-view tests share one view and one device
 * rectangle, map points forward and, for the round trip, back again. Where two ways have to agree,
 * such as rounding after the mapping or a matrix built from its factors, one serves as the
 * reference for the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "geom/HxAffine.h"
#include "geom/HxBirdsEye.h"
#include "geom/SegmentCross.h"

namespace {
using std::numbers::pi;
// A view 50 by 25 around (100, 200) on a 200 by 100 device gives 4 pixels per unit on both axes,
// so its centre lands on (100, 50).
const HxRotRect kView(100, 200, 50, 25);
const _FRECT kDevice(0, 0, 200, 100);
}  // namespace

TEST(HxMatrix3, InvertsAndRefusesSingular) {
  HxMatrix3 m = HxMatrix3::Rotate(0.7).Multiply(HxMatrix3::Scale(2, 3)).Multiply(HxMatrix3::Translate(5, -4));
  HxMatrix3 inv = m;
  ASSERT_EQ(inv.Invert(), 1);
  HxMatrix3 id = m.Multiply(inv);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(id.m[r][c], r == c ? 1.0 : 0.0, 1e-14);
  HxMatrix3 zeroRow;
  zeroRow.m[1][0] = zeroRow.m[1][1] = zeroRow.m[1][2] = 0;
  EXPECT_EQ(zeroRow.Invert(), 0);
  HxMatrix3 perm;  // swaps x and y
  perm.m[0][0] = perm.m[1][1] = 0;
  perm.m[0][1] = perm.m[1][0] = 1;
  HxMatrix3 p = perm;
  // The zero at the top left rules out elimination without a row exchange. The inverse of a
  // permutation is its transpose, so the values are compared exactly.
  ASSERT_EQ(p.Invert(), 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p.m[r][c], perm.m[c][r]);
}

TEST(HxAffine, IdentityMapsPointsToThemselves) {
  HxAffine a;
  _FPOINT out;
  a.Forward(_FPOINT(3, 4, 5), out);
  EXPECT_EQ(out.x, 3);
  EXPECT_EQ(out.y, 4);
  EXPECT_EQ(out.z, 5);
  EXPECT_EQ(a.IsRotatedOrFlipped(), 0);
}

TEST(HxAffine, ViewCentreGoesToDeviceCentreAndBack) {
  for (int flip = 0; flip < 2; ++flip) {
    for (double angle : {0.0, 0.4}) {
      HxAffine a;
      a.SetViewRect(kView, kDevice, angle, flip);
      _FPOINT d, w;
      a.Forward(_FPOINT(100, 200), d);
      EXPECT_NEAR(d.x, 100, 1e-12);
      EXPECT_NEAR(d.y, 50, 1e-12);
      a.Forward(_FPOINT(110, 207), d);
      a.Inverse(d, w);
      EXPECT_NEAR(w.x, 110, 1e-9);
      EXPECT_NEAR(w.y, 207, 1e-9);
    }
  }
}

TEST(HxAffine, FlipMirrorsYAndCountsAsFlipped) {
  HxAffine a;
  a.SetViewRectNoAngle(kView, kDevice, 1);
  _FPOINT d;
  a.Forward(_FPOINT(100, 200 + 12.5), d);  // top of the view
  // 12.5 units above the centre are 50 pixels, so y is 50 - 50 = 0.
  EXPECT_NEAR(d.y, 0, 1e-12);
  EXPECT_EQ(a.IsRotatedOrFlipped(), 1);
}

TEST(HxAffine, AngleZeroIsTheUnrotatedSetUp) {
  HxAffine a, b;
  a.SetViewRect(kView, kDevice, 0.0, 0);
  b.SetViewRectNoAngle(kView, kDevice, 0);
  EXPECT_EQ(a.rotated, 0);
  EXPECT_EQ(std::memcmp(&a.forward, &b.forward, sizeof a.forward), 0);
  // An angle this small still sets rotated, but its sine is snapped to zero in the matrix.
  // IsRotatedOrFlipped then answers 0, so it does not simply return the rotated flag.
  a.SetViewRect(kView, kDevice, 1e-300, 0);
  EXPECT_EQ(a.rotated, 1);
  EXPECT_EQ(a.forward.m[0][1], 0.0);  // snapped
  EXPECT_EQ(a.forward.m[1][0], 0.0);
  EXPECT_EQ(a.IsRotatedOrFlipped(), 0);
}

TEST(HxAffine, ForwardToPointRoundsHalfAwayFromZero) {
  HxAffine a;
  // The third row holds the shift, so 0.5 becomes 2.5 and -0.5 becomes -2.5; rounding halves to
  // even would give 2 and -2.
  a.forward.m[2][0] = 2.0;
  a.forward.m[2][1] = -2.0;
  POINT p = a.ForwardToPoint(0.5, -0.5);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, -3);
}

// The device point of every world point is Forward's, each coordinate
// rounded by HxRound: halves, the ends of the 32-bit range, infinities and
// NaN, and random points through a turned view.
TEST(HxAffine, ForwardToPointIsForwardRoundedByHxRound) {
  auto expectRounded = [](const HxAffine& a, double x, double y) {
    _FPOINT f;
    a.Forward(_FPOINT(x, y), f);
    const POINT p = a.ForwardToPoint(x, y);
    EXPECT_EQ(p.x, HxRound(f.x)) << x << " (device " << f.x << ")";
    EXPECT_EQ(p.y, HxRound(f.y)) << y << " (device " << f.y << ")";
  };
  const HxAffine identity;
  const double inf = HUGE_VAL, nan = std::nan("");
  // 0.49999999999999994 is the largest double below 0.5: adding 0.5 and cutting off the fraction
  // would give 1 instead of 0.
  const double edges[] = {0.0,           -0.0,          0.5,           -0.5,          0.49999999999999994,
                          -0.49999999999999994,         1.5,           -1.5,          2.5,
                          -2.5,          1e-300,        -1e-300,       2147483646.5,  2147483647.0,
                          2147483647.4,  2147483647.5,  2147483648.0,  -2147483647.5, -2147483648.0,
                          -2147483648.4, -2147483648.5, -2147483649.0, 1e300,         -1e300,
                          inf,           -inf,          nan};
  for (double x : edges)
    for (double y : {0.25, -0.75, x}) expectRounded(identity, x, y);
  HxAffine turned;
  turned.SetViewRect(kView, kDevice, 0.3, 1);
  uint64_t state = 99;
  auto next = [&] {
    // The product wraps modulo 2^64, as unsigned arithmetic does. The top 53 bits divided by 2^53
    // give a double from 0 up to but not including 1, and the fixed seed makes the sequence
    // repeatable.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 20000; ++i) expectRounded(turned, 40 + 120 * next(), 150 + 100 * next());
}

TEST(HxAffine, TrueLengthRotationKeepsCentre) {
  HxAffine a;
  a.SetViewRectXY(kView, kDevice, 0.3, 90000, 111000, 1);
  _FPOINT d;
  a.Forward(_FPOINT(100, 200), d);
  EXPECT_NEAR(d.x, 100, 1e-9);
  EXPECT_NEAR(d.y, 50, 1e-9);
}

TEST(SegmentsCrossAt, TouchingAndCrossing) {
  double a1[2] = {0, 0}, a2[2] = {2, 2}, out[2] = {-1, -1};
  double b1[2] = {0, 2}, b2[2] = {2, 0};
  EXPECT_EQ(SegmentsCrossAt(a1, a2, b1, b2, out), 1);
  EXPECT_DOUBLE_EQ(out[0], 1);
  EXPECT_DOUBLE_EQ(out[1], 1);
  // An end of the second segment that lies on the first counts at b2 but not at b1, so a chain of
  // segments meeting the line in a shared vertex counts it once.
  double c1[2] = {2, 2}, c2[2] = {3, 0};
  EXPECT_EQ(SegmentsCrossAt(a1, a2, c1, c2, out), 0);  // touching at b1
  double d1[2] = {3, 0};
  EXPECT_EQ(SegmentsCrossAt(a1, a2, d1, c1, out), 1);  // touching at b2
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 2);
}

TEST(HxPerspective, PointsBehindTheEye) {
  HxPerspective p;
  EXPECT_EQ(p.IsValid(), 0);
  p.matrix[0] = p.matrix[5] = 1;
  p.matrix[15] = -1;  // W = -1 everywhere
  p.offsetX = 3;
  p.offsetY = 4;
  _FPOINT out;
  p.Project(_FPOINT(2, 6), out);
  EXPECT_EQ(out.x, -9999);
  // With offsetY 0 the division by W = -1 goes ahead: 2 / -1 + 3 = 1 and 6 / -1 + 0 = -6. The
  // offsets before gave the mark -9999.
  p.offsetY = 0;
  p.Project(_FPOINT(2, 6), out);
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, -6);
}

TEST(HxPerspective, StraightDownViewProjectsOntoItself) {
  HxPerspective p;
  _FPOINT corners[8];
  p.SetView(pi / 2, 0.0, _FRECT(0, 0, 100, 50), 0.0, 1.0, corners);
  EXPECT_EQ(p.IsValid(), 1);
  // Looking straight down: y is mirrored about the centre and moved back by the offsets.
  POINT q = p.ProjectToPoint(10, 10, 0);
  EXPECT_EQ(q.x, 10);
  EXPECT_EQ(q.y, 40);
  p.SetView(0.6, 0.2, _FRECT(0, 0, 100, 50), 500.0, 1.0, corners);
  EXPECT_EQ(p.IsValid(), 1);
}

TEST(HxPerspective, TransformIsCentreTurnLeanAndDepthInThatOrder) {
  // The written-out transform equals the product of its four factors.
  const struct {
    double tilt, rotation, distance, height;
  } cases[] = {{0.6, 0.2, 500, 1}, {1.2, -2.5, 80, 3}, {0, 0, 0, 1}, {3.0, 1.0, 10, 0.5}};
  const _FRECT v(-40, 10, 260, 90);
  const double cx = 110, cy = 50;
  for (const auto& c : cases) {
    HxPerspective p;
    p.BuildMatrix(c.tilt, c.rotation, v, c.distance, c.height);
    const double st = std::sin(-c.tilt), ct = std::cos(-c.tilt), sr = std::sin(c.rotation), cr = std::cos(c.rotation);
    // For tilt 0.6 and distance 500, k is 500 / 0.8253 - 1, about 604.8. A distance of 0 gives k =
    // 0, and the depth factor is then the identity.
    const double k = (c.distance > 0 && ct != 0) ? std::fabs(c.distance / ct) - 1 : 0;
    const double centre[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, c.height, 0, -cx, cy, 0, 1};
    const double turn[16] = {cr, -sr, 0, 0, sr, cr, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double lean[16] = {1, 0, 0, 0, 0, -st, ct, 0, 0, -ct, -st, 0, 0, 0, 0, 1};
    const double depth[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, k > 0 ? 1 / k : 0, 0, 0, 0, 1};
    double m[16];
    Multiply4x4(m, turn, lean);
    // Points are row vectors, with the shift in the last row, so the leftmost factor acts first.
    // The result array is also an operand in this call and the next, which Multiply4x4 has to
    // allow.
    Multiply4x4(m, centre, m);
    Multiply4x4(m, m, depth);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p.matrix[i], m[i], 1e-12) << c.tilt << " " << i;
  }
}
