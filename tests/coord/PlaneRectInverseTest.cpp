// The inverse's footpoint latitude comes from a series estimate and a
// Clenshaw sum of the meridian arc; these tests hold it to the plain form
// (nine sines per arc, Newton-Halley steps from the origin latitude).
#include "coord/PlaneRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using std::numbers::pi;

// The plain inverse: the arc by its nine-term sine series at every step.
_FPOINT PlainInverse(const PlaneRectParams& p, const _FPOINT& plane, double* convergence) {
  const double e2 = p.ellipsoid.e2;
  // The arc wanted at the footpoint: the northing with the scale taken out, plus the arc p.s0 of
  // the origin, so y = 0 leads back to lat0.
  const double m = plane.y / p.m0 + p.s0;
  double phi1 = p.lat0;
  for (int i = 0; i < 100; ++i) {
    const double s = std::sin(phi1);
    const double w = std::sqrt(1.0 - e2 * s * s);
    const double d = MeridianArc(phi1, p.a1e2, p.coef) - m;
    // Halley's step for d = 0. The arc's slope is a1e2 / w^3 and its second derivative 3 a1e2 e2
    // sin cos / w^5, and multiplying out leaves this one fraction; with the e2 term gone it is
    // Newton's -d w^3 / a1e2.
    const double step = 2.0 * d * w * w * w / (3.0 * e2 * d * s * std::cos(phi1) * w - 2.0 * p.a1e2);
    phi1 += step;
    if (std::fabs(step) < 1e-14) break;
  }
  const double t = plane.x / p.m0;
  const double tt = std::tan(phi1), u = tt * tt, cp = std::cos(phi1);
  const double eta2 = p.ep2 * cp * cp, eta4 = eta2 * eta2;
  const double n = p.c / std::sqrt(1.0 + eta2);
  const double tn = t / n, tn2 = tn * tn;
  // Latitude has even powers of tn, so it is the same east and west of the meridian; longitude
  // difference and convergence have odd powers and change sign with the easting.
  const double phi = phi1 + tt * (-(1.0 + eta2) * tn2 / 2.0 +
                                  (5.0 + 3.0 * u + 6.0 * eta2 - 6.0 * u * eta2 - 3.0 * eta4 - 9.0 * u * eta4) *
                                      tn2 * tn2 / 24.0 -
                                  (61.0 + 90.0 * u + 45.0 * u * u + 107.0 * eta2 - 162.0 * u * eta2 -
                                   45.0 * u * u * eta2) * tn2 * tn2 * tn2 / 720.0 +
                                  (1385.0 + 3633.0 * u + 4095.0 * u * u + 1575.0 * u * u * u) * tn2 * tn2 * tn2 *
                                      tn2 / 40320.0);
  const double lam =
      p.lon0 + (tn - (1.0 + 2.0 * u + eta2) * tn2 * tn / 6.0 +
                (5.0 + 28.0 * u + 24.0 * u * u + 6.0 * eta2 + 8.0 * u * eta2) * tn2 * tn2 * tn / 120.0 -
                (61.0 + 662.0 * u + 1320.0 * u * u + 720.0 * u * u * u) * tn2 * tn2 * tn2 * tn / 5040.0) /
                   cp;
  *convergence = tt * tn - tt * (1.0 + u - eta2) * tn2 * tn / 3.0 +
                 tt * (1.0 + u) * (2.0 + 3.0 * u) * tn2 * tn2 * tn / 15.0;
  // Longitude and latitude leave in degrees, the convergence in radians.
  return _FPOINT(lam * 180.0 / pi, phi * 180.0 / pi, plane.z);
}

// Compares both inverses over random plane points; returns the largest differences.
void ExpectSameInverse(const PlaneRectParams& p, double halfWidth, double halfHeight, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> ex(-halfWidth, halfWidth), ny(-halfHeight, halfHeight);
  for (int i = 0; i < 4000; ++i) {
    const _FPOINT plane(ex(rng), ny(rng), 3.0);
    _FPOINT fast, plain;
    double gFast = 0, gPlain = 0;
    // ASSERT returns from this function alone: the first bad point ends its own set instead of
    // reporting up to 4000 of them, and the caller goes on with the next zone or origin.
    ASSERT_EQ(p.Inverse(plane, fast, &gFast), 1);
    plain = PlainInverse(p, plane, &gPlain);
    ASSERT_NEAR(fast.x, plain.x, 1e-12) << plane.x << ' ' << plane.y;
    ASSERT_NEAR(fast.y, plain.y, 1e-12) << plane.x << ' ' << plane.y;
    ASSERT_NEAR(gFast, gPlain, 1e-14) << plane.x << ' ' << plane.y;
    ASSERT_EQ(fast.z, 3.0);
  }
}

}  // namespace

TEST(PlaneRectInverse, everyZoneAndDatumMatchesThePlainSeries) {
  for (int zone = 1; zone <= 19; ++zone)
    for (int datum = 0; datum <= 1; ++datum) {
      SCOPED_TRACE(zone * 10 + datum);
      PlaneRectParams p;
      p.Init(zone, datum);
      // The seed differs for each zone and datum, from 2 up to 39, and stays the same from run to
      // run, so a failing point comes back.
      ExpectSameInverse(p, 400000.0, 1500000.0, unsigned(zone * 2 + datum));
    }
}

TEST(PlaneRectInverse, customOriginsFromPoleToPoleMatchThePlainSeries) {
  // Each area stays a few degrees from its origin and short of the poles,
  // where the series hold.
  const struct {
    double lon, lat, scale, halfHeight;
  } origins[] = {{0, 0, 1.0, 2000000.0},       {139.5, 84.0, 0.9996, 500000.0}, {-70.0, -84.0, 0.9999, 500000.0},
                 {12.0, 60.0, 1.0, 2000000.0}, {135, -35, 0.9, 2000000.0}};
  for (const auto& o : origins) {
    SCOPED_TRACE(o.lat);
    PlaneRectPair pair;
    pair.InitAt(_FPOINT(o.lon, o.lat), 1, o.scale);
    ExpectSameInverse(pair.inverse, 100000.0, o.halfHeight, 17);
  }
}

TEST(PlaneRectInverse, northingsBeyondThePoleStillFindTheirArc) {
  PlaneRectParams p;
  p.Init(9, 1);
  // The pole is about 6,017 km of arc from the origin at 36 degrees: 6.0e6 stops just short of it,
  // 1.2e7 and 2.0e7 run past it, and -1.5e7 runs past the South Pole.
  for (double y : {6.0e6, 1.2e7, 2.0e7, -1.5e7}) {
    _FPOINT fast;
    double g = 0, gPlain = 0;
    p.Inverse(_FPOINT(1000.0, y), fast, &g);
    const _FPOINT plain = PlainInverse(p, _FPOINT(1000.0, y), &gPlain);
    // Latitude alone is compared. The longitude series divides by the cosine of the footpoint
    // latitude, which is close to zero for 6.0e6 and magnifies rounding.
    EXPECT_NEAR(fast.y, plain.y, 1e-12) << y;
  }
}
