/*
 * Ellipsoidal distances come from two independent inverse solvers: GeographicLib's, and an
 * iteration written out here that works in kilometres and returns metres. The ellipsoidal
 * destination has no direct solution of its own: it takes a point from the spherical destination,
 * measures it with the iteration and rescales the distance until both agree. The spherical
 * functions lean on each other in the same way, since the destination checks itself with the
 * distance and the azimuth tries its candidates with the destination. Densification joins all
 * three. Apart from solvers built on first use, no state is kept between calls.
 */
#include "coord/Geodesic.h"

#include "coord/Ellipsoids.h"
#include "coord/ProjectionEntry.h"
#include "geom/Angle.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;
constexpr double kDegToRad = pi / 180.0;
constexpr double kSphereKm = 6371.012;
// The cosine used for a latitude whose cosine is 0 (a pole), to keep tan finite.
constexpr double kPoleCosine = 1e-10;
// Vincenty's inverse iterates on the longitude until it moves less than this
// (radians), or for kMaxVincentyPasses passes.
constexpr double kVincentyLonDone = 5e-12;
constexpr int kMaxVincentyPasses = 1000;
// The destination search stops when the distance ratio is this close to 1.
constexpr double kDistanceRatioDone = 1e-12;

// Gives the axis in kilometres, as the iteration below wants it. The cases must stay in step with
// EllipsoidOfCode, which maps the same codes to the full records.
void EllipsoidByCode(int code, double& aKm, double& f) {
  switch (code) {
    case 2: aKm = kWgs84AKm; f = kWgs84.F(); break;
    case 3: aKm = kBessel1841AKm; f = kBessel1841.F(); break;
    default: aKm = kGrs80AKm; f = kGrs80.F(); break;
  }
}

// The solver of an ellipsoid: the three of the codes made once (a solver
// only reads its coefficients once made), any other made for the call.
double KarneyInverse(const Ellipsoid& e, double lat1, double lon1, double lat2, double lon2) {
  static const GeographicLib::Geodesic wgs84(kWgs84.a, kWgs84.F()), grs80(kGrs80.a, kGrs80.F()),
      bessel(kBessel1841.a, kBessel1841.F());
  // The match is exact on both numbers, so an ellipsoid that differs in the last digit gets a
  // solver of its own.
  auto same = [&](const Ellipsoid& k) { return e.a == k.a && e.invF == k.invF; };
  double s12 = 0;
  if (same(kWgs84)) wgs84.Inverse(lat1, lon1, lat2, lon2, s12);
  else if (same(kGrs80)) grs80.Inverse(lat1, lon1, lat2, lon2, s12);
  else if (same(kBessel1841)) bessel.Inverse(lat1, lon1, lat2, lon2, s12);
  else GeographicLib::Geodesic(e.a, e.F()).Inverse(lat1, lon1, lat2, lon2, s12);
  return s12;
}

}  // namespace

double KarneyDistance(const Ellipsoid& e, double lat1, double lon1, double lat2, double lon2) {
  // This has to come before the clamp, which would turn an infinite latitude into a pole and give
  // a believable distance.
  if (!std::isfinite(lat1) || !std::isfinite(lat2) || !std::isfinite(lon1) || !std::isfinite(lon2))
    return std::nan("");
  // A latitude beyond a pole counts as the pole (the solver has no point there).
  return KarneyInverse(e, std::clamp(lat1, -90.0, 90.0), lon1, std::clamp(lat2, -90.0, 90.0), lon2);
}

const Ellipsoid& EllipsoidOfCode(int ellipsoid) {
  switch (ellipsoid) {
    case 2: return kWgs84;
    case 3: return kBessel1841;
    default: return kGrs80;
  }
}

double GeodesicDistance(double lat1, double lon1, double lat2, double lon2, int ellipsoid) {
  // Identical points leave here because the arc between them has sine 0, and the loop divides by
  // that sine.
  if (lon1 == lon2 && lat1 == lat2) return 0.0;
  double a, f;
  EllipsoidByCode(ellipsoid, a, f);
  const double r = 1.0 - f;
  const double p1 = lat1 * kDegToRad, l1 = lon1 * kDegToRad, p2 = lat2 * kDegToRad, l2 = lon2 * kDegToRad;
  double cp1 = std::cos(p1), cp2 = std::cos(p2);
  if (cp1 == 0.0) cp1 = kPoleCosine;
  if (cp2 == 0.0) cp2 = kPoleCosine;
  // Tangents of the reduced latitudes, (1 - f) tan(lat). The cosines and sines that follow are
  // derived from them without another trigonometric call.
  const double tu1 = r * std::sin(p1) / cp1, tu2 = r * std::sin(p2) / cp2;
  const double cu1 = 1.0 / std::sqrt(tu1 * tu1 + 1.0);
  const double su1 = cu1 * tu1;
  const double cu2 = 1.0 / std::sqrt(tu2 * tu2 + 1.0);
  const double s = cu1 * cu2;
  const double baz = s * tu2;
  const double faz = baz * tu1;
  // The longitude difference on the auxiliary sphere. It starts as the true difference and is
  // corrected in each pass.
  double x = l2 - l1;
  double sy = 0, cy = 0, y = 0, c2a = 0, cz = 0, e = 0, c = 0, d = 0;
  int passes = 0;
  do {
    const double sx = std::sin(x), cx = std::cos(x);
    const double t1 = cu2 * sx, t2 = baz - su1 * cu2 * cx;
    // sy and cy are the sine and cosine of the arc between the points, and y is the arc itself.
    // atan2 keeps it accurate for very short and very long arcs.
    sy = std::sqrt(t1 * t1 + t2 * t2);
    cy = s * cx + faz;
    y = std::atan2(sy, cy);
    const double sa = s * sx / sy;
    c2a = 1.0 - sa * sa;
    cz = 2.0 * faz;
    // Along the equator c2a is 0, so the division is left out and cz stays 0.
    if (c2a > 0.0) cz = cy - cz / c2a;
    e = 2.0 * cz * cz - 1.0;
    c = ((4.0 - 3.0 * c2a) * f + 4.0) * c2a * f / 16.0;
    d = x;
    x = (1.0 - c) * ((e * cy * c + cz) * sy * c + y) * sa * f + (l2 - l1);
    ++passes;
  } while (passes <= kMaxVincentyPasses && std::fabs(d - x) > kVincentyLonDone);
  // From here x, c and d are reused for the distance series: x becomes its small expansion
  // parameter, c the factor on the arc and d the negated coefficient of the correction, which is
  // why the correction is added in the result. The product a * r is the semi-minor axis.
  x = std::sqrt((1.0 / (r * r) - 1.0) * c2a + 1.0) + 1.0;
  x = (x - 2.0) / x;
  c = (x * x / 4.0 + 1.0) / (1.0 - x);
  d = (0.375 * x * x - 1.0) * x;
  return ((((4.0 * sy * sy - 3.0) * (1.0 - 2.0 * e) * cz * d / 6.0 - e * cy) * d / 4.0 + cz) * sy * d + y) * c * a * r *
         1000.0;
}

void GeodesicDestination(double lat, double lon, double distance, double azimuth, double* latOut, double* lonOut,
                         int ellipsoid) {
  double la = lat, lo = lon;
  if (distance != 0.0) {
    double d = distance;
    // Only the length is adjusted. The azimuth stays the one given on the sphere, so the point
    // moves along a single great circle from the start.
    for (int i = 0; i < 10; ++i) {
      SphericalDestination(lat, lon, d, azimuth, &la, &lo);
      const double g = GeodesicDistance(lat, lon, la, lo, ellipsoid);
      if (!(g > 0.0)) break;
      // If 1000 m were asked for and the trial point measured 998 m, k is about 1.002 and the next
      // trial uses about 1002 m.
      const double k = distance / g;
      if (std::fabs(k - 1.0) < kDistanceRatioDone) break;
      d *= k;
    }
  }
  if (latOut) *latOut = la;
  if (lonOut) *lonOut = lo;
}

double SphericalDistance(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = lat1 * kDegToRad, p2 = lat2 * kDegToRad;
  // Rounding can lift this cosine just above 1 for nearly equal points, where acos gives NaN,
  // hence the clamp. One degree along a meridian comes to about 111195 m.
  const double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos((lon1 - lon2) * kDegToRad);
  return kSphereKm * std::acos(ClampUnit(c)) * 1000.0;
}

void SphericalDestination(double lat, double lon, double distance, double azimuth, double* latOut, double* lonOut) {
  const double delta = distance / kSphereKm / 1000.0;
  const double theta = (90.0 - lat) * kDegToRad;
  const double az = azimuth * kDegToRad;
  // Law of cosines on the triangle with the pole: theta is the start's angular distance from the
  // pole and t the destination's.
  const double t = std::acos(ClampUnit(std::cos(delta) * std::cos(theta) + std::sin(delta) * std::sin(theta) * std::cos(az)));
  double v = 0.0;
  // The sine rule gives the longitude difference, but asin reaches no further than a quarter
  // circle. On a pole the longitude is undefined and the start's is kept.
  if (std::sin(t) != 0.0) v = std::asin(ClampUnit(std::sin(delta) * std::sin(az) / std::sin(t)));
  double la = (pi / 2.0 - t) / kDegToRad;
  // The distance back to this point shows whether the quarter circle was exceeded. From latitude
  // 60, longitude 0, going 60 degrees of arc due north, v is 0 and the trial point is the start
  // itself; the distance falls short, so the longitude becomes -180. Results are not wrapped into
  // -180..180.
  double lo = lon + v / kDegToRad;
  // Beyond the quarter circle the longitude difference is the supplement.
  if (distance > SphericalDistance(lat, lon, la, lo) + 1.0) lo = lon + (v > 0.0 ? pi - v : -pi - v) / kDegToRad;
  if (latOut) *latOut = la;
  if (lonOut) *lonOut = lo;
}

double SphericalAzimuth(double lat1, double lon1, double lat2, double lon2, int flags) {
  // Coordinates are compared as whole ten-thousandths of an arc second, so rounding noise cannot
  // decide which direction case applies.
  const int64_t L1 = RoundHalfAway64(lat1 * 3600.0 * 10000.0), L2 = RoundHalfAway64(lat2 * 3600.0 * 10000.0);
  const int64_t M1 = RoundHalfAway64(lon1 * 3600.0 * 10000.0), M2 = RoundHalfAway64(lon2 * 3600.0 * 10000.0);
  if (L1 == L2 && M1 == M2) return 90.0 + VectorAngle((lon2 - lon1) * kDegToRad, 0.0) / kDegToRad;
  double result;
  if (M1 != M2) {
    const double p1 = lat1 * kDegToRad, p2 = lat2 * kDegToRad, dl = (lon2 - lon1) * kDegToRad;
    const double sigma = std::acos(ClampUnit(std::sin(p2) * std::sin(p1) + std::cos(p2) * std::cos(p1) * std::cos(dl)));
    // asin yields -90..90 and cannot tell A from 180 - A, which have the same sine. The cases
    // below settle it.
    const double A = std::asin(ClampUnit(std::cos(p2) * std::sin(dl) / std::sin(sigma))) / kDegToRad;
    if (L1 < L2 && M1 < M2) {
      result = A;
    } else if (L2 < L1) {
      // For a target further south both candidates are walked over the full distance, and the one
      // that lands nearer the target wins.
      const double dist = SphericalDistance(lat1, lon1, lat2, lon2);
      double la1, lo1, la2, lo2;
      SphericalDestination(lat1, lon1, dist, A, &la1, &lo1);
      SphericalDestination(lat1, lon1, dist, 180.0 - A, &la2, &lo2);
      const double d1 = std::fabs(la1 - lat2) + std::fabs(lo1 - lon2);
      const double d2 = std::fabs(la2 - lat2) + std::fabs(lo2 - lon2);
      result = d1 < d2 ? A : 180.0 - A;
      if (d1 < d2) return result;
    } else if (L1 < L2 && M2 < M1) {
      // A is negative towards the north-west, so -30 becomes 330; flag 0x1000 turns it back into
      // -30.
      result = A + 360.0;
    } else {
      result = A;
    }
  } else {
    result = L2 < L1 ? 180.0 : 0.0;
  }
  if (flags & 0x1000) {
    if (result < -180.0) result += 360.0;
    if (result > 180.0) result -= 360.0;
  }
  return result;
}

int GreatCircleDensify(const _FPOINT& p0, const _FPOINT& p1, HxArray<_FPOINT>& out, double step) {
  out.RemoveAll();
  const double dist = SphericalDistance(p0.y, p0.x, p1.y, p1.x);
  if (!(step > 0.0)) return 0;
  // A line of 1000 m with a step of 300 m gives floor 3, so n becomes 4 and the inner points lie
  // at 250, 500 and 750 m. The spacing is even and stays below the step. Lines shorter than two
  // steps get no points, nor do those needing more than ten million.
  double n = std::floor(dist / step);
  if (!(n > 1.0) || n > 1e7) return 0;
  n += 1.0;
  const double az = SphericalAzimuth(p0.y, p0.x, p1.y, p1.x, 1);
  const int count = static_cast<int>(n);
  for (int i = 1; i < count; ++i) {
    double la, lo;
    SphericalDestination(p0.y, p0.x, i * dist / n, az, &la, &lo);
    out.Add(_FPOINT(lo, la, 0.0));
  }
  return out.GetSize();
}

double PolylineLength2D(const _FPOINT* p, int count) {
  double sum = 0.0;
  // The result is in the units of the coordinates. The line is not closed, and fewer than two
  // points give 0.
  for (int i = 1; i < count; ++i) sum += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  return sum;
}

double PolylineLength2D(const HxArray<_FPOINT>& points) {
  return PolylineLength2D(points.GetData(), points.GetSize());
}

double PolylineLength3D(const HxArray<_FPOINT>& points) {
  const _FPOINT* p = points.GetData();
  double sum = 0.0;
  for (int i = 1; i < points.GetSize(); ++i) {
    const double dx = p[i].x - p[i - 1].x, dy = p[i].y - p[i - 1].y, dz = p[i].z - p[i - 1].z;
    sum += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return sum;
}
