/*
 * Converts longitude and latitude to plane metres around a zone origin and back, by a transverse
 * Mercator series. Init or InitAt sets origin, scale and datum and then calls Derive, which
 * computes the constants that both directions read. Forward measures the meridian arc to the
 * latitude; Inverse runs the arc backwards through Footpoint and corrects for the distance from
 * the central meridian. PlaneRectConverter keeps ready-made records for the 19 zones on both
 * ellipsoids and checks the indices, while the remaining functions read the origin table.
 */
#include "coord/PlaneRect.h"

#include "coord/Ellipsoids.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using std::numbers::pi;
// The footpoint latitude iteration stops on a step below this (radians).
constexpr double kFootpointStepDone = 1e-14;

struct EllipsoidRow {
  const char* name;
  const Ellipsoid& ellipsoid;
};

// Bessel 1841 (Tokyo datum) and GRS80 (JGD2000, JGD2011).
constexpr EllipsoidRow kEllipsoids[2] = {
    {"Bessel", kBessel1841},
    {"GRS-80", kGrs80},
};

// The sum of c[k - 1] sin(2kx) for k = 1..N from sin x and cos x, by
// Clenshaw's recurrence: one sine and cosine pair instead of N sines.
template <int N>
double SinMultipleSum(const double* c, double s, double co) {
  // (co - s)(co + s) is cos 2x. The loop runs from the highest multiple down, and the last b1
  // times sin 2x is the sum; with N = 1 that is just c[0] sin 2x.
  const double twoCos2x = 2.0 * (co - s) * (co + s);
  double b1 = 0.0, b2 = 0.0;
  for (int k = N - 1; k >= 0; --k) {
    const double b = c[k] + twoCos2x * b1 - b2;
    b2 = b1;
    b1 = b;
  }
  return 2.0 * s * co * b1;
}

}  // namespace

// Must run again whenever rf changes. (2 rf - 1) / rf^2 is the same as 2f - f^2, the squared
// eccentricity.
void EllipsoidDef::Update() {
  f = 1.0 / rf;
  e2 = (2.0 * rf - 1.0) / rf / rf;
}

// Datum 0 selects Bessel and any other value GRS-80; the strict test for 0 or 1 is made in
// PlaneRectConverter.
EllipsoidDef PlaneRectEllipsoid(int datum) {
  const EllipsoidRow& row = kEllipsoids[datum == 0 ? 0 : 1];
  EllipsoidDef e;
  e.a = row.ellipsoid.a;
  e.rf = row.ellipsoid.invF;
  std::strncpy(e.name, row.name, sizeof(e.name) - 1);
  e.Update();
  return e;
}

// Origins of the 19 zones (public notice of the survey's coordinate system).
const DmsAngle PlaneRectZoneTable[20][2] = {
    {{0, 0, 0}, {0, 0, 0}},       {{33, 0, 0}, {129, 30, 0}}, {{33, 0, 0}, {131, 0, 0}},
    {{36, 0, 0}, {132, 10, 0}},   {{33, 0, 0}, {133, 30, 0}}, {{36, 0, 0}, {134, 20, 0}},
    {{36, 0, 0}, {136, 0, 0}},    {{36, 0, 0}, {137, 10, 0}}, {{36, 0, 0}, {138, 30, 0}},
    {{36, 0, 0}, {139, 50, 0}},   {{40, 0, 0}, {140, 50, 0}}, {{44, 0, 0}, {140, 15, 0}},
    {{44, 0, 0}, {142, 15, 0}},   {{44, 0, 0}, {144, 15, 0}}, {{26, 0, 0}, {142, 0, 0}},
    {{26, 0, 0}, {127, 30, 0}},   {{26, 0, 0}, {124, 0, 0}},  {{26, 0, 0}, {131, 0, 0}},
    {{20, 0, 0}, {136, 0, 0}},    {{26, 0, 0}, {154, 0, 0}},
};

// Metres along the meridian from the equator to phi (radians), negative to the south. k is the
// array coef built by Derive, with a1e2 taken from the same ellipsoid.
double MeridianArc(double phi, double a1e2, const double k[9]) {
  return a1e2 * (k[0] * phi - k[1] / 2.0 * std::sin(2.0 * phi) + k[2] / 4.0 * std::sin(4.0 * phi) -
                 k[3] / 6.0 * std::sin(6.0 * phi) + k[4] / 8.0 * std::sin(8.0 * phi) -
                 k[5] / 10.0 * std::sin(10.0 * phi) + k[6] / 12.0 * std::sin(12.0 * phi) -
                 k[7] / 14.0 * std::sin(14.0 * phi) + k[8] / 16.0 * std::sin(16.0 * phi));
}

void PlaneRectParams::Init(int zoneNumber, int datumIndex) {
  m0 = 0.9999;
  zone = zoneNumber;
  // PlaneRectOrigin leaves the array alone for a zone outside 1 to 19, so such a record gets its
  // origin at 0, 0.
  double origin[2] = {0.0, 0.0};
  PlaneRectOrigin(zoneNumber, origin);
  lon0 = origin[0];
  lat0 = origin[1];
  datum = datumIndex;
  Derive();
}

// For an origin of the caller's choice, in degrees; zone 0 marks the record as none of the 19.
void PlaneRectParams::InitAt(const _FPOINT& originDeg, int datumIndex, double scale) {
  zone = 0;
  lon0 = originDeg.x * pi / 180.0;
  lat0 = originDeg.y * pi / 180.0;
  m0 = scale;
  datum = datumIndex;
  Derive();
}

// Meridian-arc series to e^16 (the survey's standard formulas).
void PlaneRectParams::Derive() {
  ellipsoid = PlaneRectEllipsoid(datum);
  const double e2 = ellipsoid.e2;
  e2n[0] = e2;
  for (int i = 1; i < 8; ++i) e2n[i] = e2n[i - 1] * e2;
  const double e4 = e2n[1], e6 = e2n[2], e8 = e2n[3], e10 = e2n[4], e12 = e2n[5], e14 = e2n[6],
               e16 = e2n[7];
  // a1e2 scales the meridian arc, c is the radius of curvature at the pole, and ep2 is the second
  // eccentricity squared. Forward and Inverse get the radius across the meridian as c / sqrt(1 +
  // ep2 cos^2).
  a1e2 = ellipsoid.a * (1.0 - e2);
  c = ellipsoid.a / std::sqrt(1.0 - e2);
  ep2 = e2 / (1.0 - e2);
  // coef[k] starts at the power e^(2k), so the later coefficients need fewer terms to reach e^16.
  coef[0] = 1.0 + 3.0 / 4 * e2 + 45.0 / 64 * e4 + 175.0 / 256 * e6 + 11025.0 / 16384 * e8 +
            43659.0 / 65536 * e10 + 693693.0 / 1048576 * e12 + 2760615.0 / 4194304 * e14 +
            703956825.0 / 1073741824 * e16;
  coef[1] = 3.0 / 4 * e2 + 15.0 / 16 * e4 + 525.0 / 512 * e6 + 2205.0 / 2048 * e8 +
            72765.0 / 65536 * e10 + 297297.0 / 262144 * e12 + 19324305.0 / 16777216 * e14 +
            78217425.0 / 67108864 * e16;
  coef[2] = 15.0 / 64 * e4 + 105.0 / 256 * e6 + 2205.0 / 4096 * e8 + 10395.0 / 16384 * e10 +
            1486485.0 / 2097152 * e12 + 6441435.0 / 8388608 * e14 + 109504395.0 / 134217728 * e16;
  coef[3] = 35.0 / 512 * e6 + 315.0 / 2048 * e8 + 31185.0 / 131072 * e10 + 165165.0 / 524288 * e12 +
            6441435.0 / 16777216 * e14 + 29864835.0 / 67108864 * e16;
  coef[4] = 315.0 / 16384 * e8 + 3465.0 / 65536 * e10 + 99099.0 / 1048576 * e12 +
            585585.0 / 4194304 * e14 + 49774725.0 / 268435456 * e16;
  coef[5] = 693.0 / 131072 * e10 + 9009.0 / 524288 * e12 + 585585.0 / 16777216 * e14 +
            3828825.0 / 67108864 * e16;
  coef[6] = 3003.0 / 2097152 * e12 + 45045.0 / 8388608 * e14 + 1640925.0 / 134217728 * e16;
  coef[7] = 6435.0 / 16777216 * e14 + 109395.0 / 67108864 * e16;
  coef[8] = 109395.0 / 1073741824 * e16;
  // The arc from the equator to the origin. Forward subtracts it and Inverse adds it back, so y is
  // 0 at the origin; it needs the finished coef.
  s0 = MeridianArc(lat0, a1e2, coef);
  // Folds the alternating sign and the divisor 2k of MeridianArc into each coefficient, so that
  // Arc gives the same sum: k = 1 stores -coef[1] / 2 and k = 2 stores coef[2] / 4.
  for (int k = 1; k <= 8; ++k) arcSin[k - 1] = (k % 2 ? -coef[k] : coef[k]) / (2.0 * k);
  // Geodetic from rectifying latitude in the third flattening n to n^5
  // (Helmert's series); it leaves the Newton steps below a step of 1e-14.
  const double n = ellipsoid.f / (2.0 - ellipsoid.f);
  const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
  footSin[0] = 3.0 / 2 * n - 27.0 / 32 * n3 + 269.0 / 512 * n5;
  footSin[1] = 21.0 / 16 * n2 - 55.0 / 32 * n4;
  footSin[2] = 151.0 / 96 * n3 - 417.0 / 128 * n5;
  footSin[3] = 1097.0 / 512 * n4;
  footSin[4] = 8011.0 / 2560 * n5;
}

// The same length as MeridianArc, but s and c must be the sine and cosine of this very phi.
double PlaneRectParams::Arc(double phi, double s, double c) const {
  return a1e2 * (coef[0] * phi + SinMultipleSum<8>(arcSin, s, c));
}

// Finds the latitude whose meridian arc is m, and hands back its sine and cosine so that Inverse
// need not compute them again.
double PlaneRectParams::Footpoint(double m, double& s, double& c) const {
  const double e2 = ellipsoid.e2;
  // The arc divided by its mean length per radian gives the rectifying latitude, from which the
  // series makes a close first guess.
  const double mu = m / (a1e2 * coef[0]);
  double phi = mu + SinMultipleSum<5>(footSin, std::sin(mu), std::cos(mu));
  // Newton-Halley steps on the meridian arc.
  for (int i = 0; i < 100; ++i) {
    s = std::sin(phi);
    c = std::cos(phi);
    const double w = std::sqrt(1.0 - e2 * s * s);
    const double d = Arc(phi, s, c) - m;
    // With d the excess arc and a1e2 / w^3 its slope, this is Halley's step with the fraction
    // multiplied out. The minus sign is already in the denominator, so the step is added.
    const double step = 2.0 * d * w * w * w / (3.0 * e2 * d * s * c * w - 2.0 * a1e2);
    phi += step;
    if (std::fabs(step) < kFootpointStepDone) {
      // Below 1e-14 the first-order turn of sine and cosine is exact in doubles.
      const double sNext = s + c * step;
      // Uses the sine from before the step, which is why the new sine waits in sNext.
      c -= s * step;
      s = sNext;
      return phi;
    }
  }
  // Reached only after 100 steps without settling; the last latitude is returned with its matching
  // sine and cosine.
  s = std::sin(phi);
  c = std::cos(phi);
  return phi;
}

// x runs east and y north, both in metres. The series is in powers of the longitude difference
// from the central meridian, which is not folded at 180 degrees, so geo.x must be given on the
// same turn as the origin.
int PlaneRectParams::Forward(const _FPOINT& geo, _FPOINT& plane) const {
  const double lam = geo.x / 180.0 * pi;
  const double phi = geo.y / 180.0 * pi;
  const double dl = lam - lon0;
  const double t = std::tan(phi);
  const double u = t * t;
  const double cp = std::cos(phi);
  const double c2 = cp * cp;
  const double eta2 = ep2 * c2;
  const double eta4 = eta2 * eta2;
  const double n = c / std::sqrt(1.0 + eta2);
  const double dl2 = dl * dl;
  const double c2dl2 = c2 * dl2;
  // On the central meridian dl is 0 and only the arc from the origin remains, times m0; the other
  // terms add the northward bend of the parallel.
  const double y = m0 * (MeridianArc(phi, a1e2, coef) - s0 +
                         n * c2 * t * dl2 *
                             (0.5 + (5.0 - u + 9.0 * eta2 + 4.0 * eta4) * c2dl2 / 24.0 +
                              (61.0 - 58.0 * u + u * u + 270.0 * eta2 - 330.0 * u * eta2) * c2dl2 * c2dl2 / 720.0 +
                              (1385.0 - 3111.0 * u + 543.0 * u * u - u * u * u) * c2dl2 * c2dl2 * c2dl2 / 40320.0));
  const double x = m0 * n * cp * dl *
                   (1.0 + (1.0 - u + eta2) * c2dl2 / 6.0 +
                    (5.0 - 18.0 * u + u * u + 14.0 * eta2 - 58.0 * u * eta2) * c2dl2 * c2dl2 / 120.0 +
                    (61.0 - 479.0 * u + 179.0 * u * u - u * u * u) * c2dl2 * c2dl2 * c2dl2 / 5040.0);
  plane.x = x;
  plane.y = y;
  plane.z = geo.z;
  return 1;
}

int PlaneRectParams::Inverse(const _FPOINT& plane, _FPOINT& geo, double* convergence) const {
  double sp = 0.0, cp = 1.0;
  // The scale is removed before s0 is added because s0 is an unscaled arc.
  const double phi1 = Footpoint(plane.y / m0 + s0, sp, cp);
  const double t = plane.x / m0;
  const double tt = sp / cp;
  const double u = tt * tt;
  const double eta2 = ep2 * cp * cp;
  const double eta4 = eta2 * eta2;
  const double n = c / std::sqrt(1.0 + eta2);
  // Distance from the central meridian over the radius of curvature, the small quantity of the
  // series below. At 0 the point keeps the footpoint latitude and the longitude lon0.
  const double tn = t / n;
  const double tn2 = tn * tn;
  const double phi = phi1 + tt * (-(1.0 + eta2) * tn2 / 2.0 +
                                  (5.0 + 3.0 * u + 6.0 * eta2 - 6.0 * u * eta2 - 3.0 * eta4 - 9.0 * u * eta4) *
                                      tn2 * tn2 / 24.0 -
                                  (61.0 + 90.0 * u + 45.0 * u * u + 107.0 * eta2 - 162.0 * u * eta2 -
                                   45.0 * u * u * eta2) * tn2 * tn2 * tn2 / 720.0 +
                                  (1385.0 + 3633.0 * u + 4095.0 * u * u + 1575.0 * u * u * u) * tn2 * tn2 * tn2 *
                                      tn2 / 40320.0);
  const double lam = lon0 + (tn - (1.0 + 2.0 * u + eta2) * tn2 * tn / 6.0 +
                             (5.0 + 28.0 * u + 24.0 * u * u + 6.0 * eta2 + 8.0 * u * eta2) * tn2 * tn2 * tn / 120.0 -
                             (61.0 + 662.0 * u + 1320.0 * u * u + 720.0 * u * u * u) * tn2 * tn2 * tn2 * tn / 5040.0) /
                                cp;
  // In radians, 0 on the central meridian and, close to it, positive to the east in northern
  // latitudes. Pass null when it is not wanted.
  if (convergence) {
    *convergence = tt * tn - tt * (1.0 + u - eta2) * tn2 * tn / 3.0 +
                   tt * (1.0 + u) * (2.0 + 3.0 * u) * tn2 * tn2 * tn / 15.0;
  }
  geo.x = lam * 180.0 / pi;
  geo.y = phi * 180.0 / pi;
  geo.z = plane.z;
  return 1;
}

// Both directions get the same origin, datum and scale, so a point sent through one can be brought
// back through the other.
void PlaneRectPair::InitAt(const _FPOINT& originDeg, int datumIndex, double scale) {
  inverse.InitAt(originDeg, datumIndex, scale);
  forward.InitAt(originDeg, datumIndex, scale);
}

PlaneRectConverter::PlaneRectConverter() { Build(); }

void PlaneRectConverter::Build() {
  for (int zone = 1; zone <= 19; ++zone) {
    // The first index is the datum and the second the zone less one.
    m_inverse[0][zone - 1].Init(zone, 0);
    m_inverse[1][zone - 1].Init(zone, 1);
    m_forward[0][zone - 1].Init(zone, 0);
    m_forward[1][zone - 1].Init(zone, 1);
  }
}

// The local static is built once, on the first call, and C++ makes concurrent first calls wait for
// it. It is const afterwards, so threads can share it without a lock.
const PlaneRectConverter& PlaneRectConverter::Get() {
  static const PlaneRectConverter converter;
  return converter;
}

namespace {
// Built with the other static objects, before any request can arrive.
const PlaneRectConverter& g_startUpConverter = PlaneRectConverter::Get();
}  // namespace

int PlaneRectConverter::Inverse(int zone, int datum, const _FPOINT& plane, _FPOINT& geo,
                                double* convergence) const {
  // Keeps the array indices in range; a refused call returns 0 and leaves geo untouched.
  if (zone < 1 || zone > 19 || (datum != 0 && datum != 1)) return 0;
  return m_inverse[datum][zone - 1].Inverse(plane, geo, convergence);
}

int PlaneRectConverter::Forward(int zone, int datum, const _FPOINT& geo, _FPOINT& plane) const {
  if (zone < 1 || zone > 19 || (datum != 0 && datum != 1)) return 0;
  return m_forward[datum][zone - 1].Forward(geo, plane);
}

// Writes radians with longitude first, although the table stores latitude first. Zone 9, at 36 N
// and 139 50 E, gives about 2.4406 and 0.6283. A null out makes this a plain test of the zone
// number.
int PlaneRectOrigin(int zone, double* out) {
  if (zone < 1 || zone > 19) return 0;
  if (out) {
    out[0] = PlaneRectZoneTable[zone][1].ToDegrees() * pi / 180.0;
    out[1] = PlaneRectZoneTable[zone][0].ToDegrees() * pi / 180.0;
  }
  return zone;
}

int PlaneRectSelectKei(const _FPOINT& geo, _FPOINT* origin, int hint) {
  int zone = hint;
  // A hint from 1 to 19 is taken without looking at the point; any other value starts the search.
  if (zone < 1 || zone > 19) {
    zone = 1;
    double best = 0.0;
    for (int k = 1; k <= 19; ++k) {
      // Distance is the sum of the differences in degrees. For 139.76, 35.68 zone 9 scores about
      // 0.39 and zone 8 about 1.58, so 9 wins. On a tie the lower number stays, and a NaN point
      // ends in zone 1.
      const double d = std::fabs(geo.x - PlaneRectZoneTable[k][1].ToDegrees()) +
                       std::fabs(geo.y - PlaneRectZoneTable[k][0].ToDegrees());
      if (k == 1 || d < best) {
        best = d;
        zone = k;
      }
    }
  }
  if (origin) {
    double o[2] = {0, 0};
    PlaneRectOrigin(zone, o);
    // The origin comes out in radians, while geo is read in degrees.
    origin->x = o[0];
    origin->y = o[1];
    origin->z = geo.z;
  }
  return zone;
}
