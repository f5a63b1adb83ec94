#include "coord/Lcc.h"

#include "coord/Ellipsoids.h"
#include "coord/ProjectionEntry.h"
#include "geom/PolygonArea.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using std::numbers::pi;
// Angles (radians) closer than this count as equal: two parallels that make
// no secant cone, a latitude on a pole.
constexpr double kSameAngle = 1e-10;
// The cone constant of a tangent cone at the equator, which has none.
constexpr double kEquatorConeConstant = 1e-10;
// The inverse's latitude iteration stops when a step is below this (radians,
// 1e-4 arc second), or after kMaxLatSteps steps.
constexpr double kLatStepDone = 4.85e-10;
constexpr int kMaxLatSteps = 30;
// A longitude past +-pi by less than this (radians) is put on the antimeridian
// instead of being wrapped round.
constexpr double kAntimeridianSnap = 3.5e-6;
// A latitude or longitude closer to 0 than this (radians, 0.04 arc second) is 0.
constexpr double kZeroAngle = 2e-7;

}  // namespace

double LccParams::M(double phi) const {
  const double es = e * std::sin(phi);
  return std::cos(phi) / std::sqrt(1.0 - es * es);
}

double LccParams::T(double phi) const {
  const double es = e * std::sin(phi);
  return std::tan(pi / 4.0 - phi / 2.0) * std::pow((1.0 + es) / (1.0 - es), halfE);
}

void LccParams::Set(double parallel1, double parallel2, const _FPOINT& origin, double unitDivisor, double semiMajor,
                    double semiMinor) {
  a = semiMajor;
  f = (a - semiMinor) / a;
  lat1 = parallel1 * pi / 180.0;
  lat2 = parallel2 * pi / 180.0;
  lon0 = origin.x * pi / 180.0;
  if (lon0 > pi) lon0 -= 2.0 * pi;
  e = std::sqrt(2.0 * f - f * f);
  halfE = e / 2.0;
  // Two parallels symmetric about the equator give no cone (n = 0).
  const bool secant = std::fabs(lat1 - lat2) > kSameAngle && std::fabs(lat1 + lat2) > kSameAngle;
  if (secant) {
    n = std::log(M(lat1) / M(lat2)) / std::log(T(lat1) / T(lat2));
    lat0 = std::asin(n);
    k0 = (M(lat1) / M(lat0)) * std::pow(T(lat0) / T(lat1), n);
  } else {
    lat0 = lat1;
    k0 = 1.0;
  }
  n = std::sin(lat0);
  if (n == 0.0) n = kEquatorConeConstant;  // the Mercator limit
  t0 = T(lat0);
  rho0 = a * k0 * M(lat0) / n;
  unit = unitDivisor;
}

void LccParams::Forward(const _FPOINT& in, _FPOINT& out) const {
  const double phi = in.y / 180.0 * pi;
  const double lam = in.x / 180.0 * pi;
  const double rho = std::fabs(std::fabs(phi) - pi / 2.0) > kSameAngle ? rho0 * std::pow(T(phi) / t0, n) : 0.0;
  double dl = lam - lon0;
  if (dl > pi) dl -= 2.0 * pi;
  if (dl < -pi) dl += 2.0 * pi;
  const double theta = n * dl;
  out.x = rho * std::sin(theta) / unit * 1000.0;
  out.y = (rho0 - rho * std::cos(theta)) / unit * 1000.0;
}

int LccParams::Inverse(const _FPOINT& in, _FPOINT& out) const {
  const double x = in.x * unit / 1000.0;
  const double dy = rho0 - in.y * unit / 1000.0;
  double rho = std::sqrt(x * x + dy * dy);
  double theta;
  if (n < 0.0) {
    rho = -rho;
    theta = std::atan2(-x, -dy);
  } else {
    theta = std::atan2(x, dy);
  }
  double phi, lam;
  int result = 1;
  if (rho != 0.0) {
    const double t = t0 * std::pow(rho / rho0, 1.0 / n);
    phi = pi / 2.0 - 2.0 * std::atan(t);
    double prev = 0.0;
    int i = 0;
    for (; i < kMaxLatSteps; ++i) {
      const double es = e * std::sin(phi);
      prev = phi;
      phi = pi / 2.0 - 2.0 * std::atan(t * std::pow((1.0 - es) / (1.0 + es), halfE));
      if (std::fabs(phi - prev) <= kLatStepDone) break;
    }
    if (i == kMaxLatSteps) result = -1;
    lam = theta / n + lon0;
    if (std::fabs(phi) < kZeroAngle) phi = 0.0;
    if (phi > pi / 2.0) phi = pi / 2.0;
    else if (phi < -pi / 2.0) phi = -pi / 2.0;
    if (lam > pi) lam = (lam - pi < kAntimeridianSnap) ? pi : lam - 2.0 * pi;
    if (lam < -pi) lam = (std::fabs(lam + pi) < kAntimeridianSnap) ? -pi : lam + 2.0 * pi;
    if (std::fabs(lam) < kZeroAngle) lam = 0.0;
    lam = std::clamp(lam, -pi, pi);
  } else {
    phi = n > 0.0 ? pi / 2.0 : -pi / 2.0;
    lam = lon0;
  }
  out.x = lam * 180.0 / pi;
  out.y = phi * 180.0 / pi;
  return result;
}

void LccBasicParams::Set(double parallel1, double parallel2, const _FPOINT& origin, double unitDivisor,
                         double semiMajor, double semiMinor) {
  LccParams full;
  full.Set(parallel1, parallel2, origin, 1000.0, semiMajor, semiMinor);
  e = full.e;
  n = full.n;
  radiusFactor = full.rho0 / std::pow(full.t0, full.n);
  lon0Deg = origin.x;
  scale = 1000.0 / unitDivisor;
  // Radius at the origin's own latitude, so that y is measured from the origin point.
  const double phi = origin.y * pi / 180.0;
  const double es = e * std::sin(phi);
  const double t = std::tan(pi / 4.0 - phi / 2.0) * std::pow((1.0 + es) / (1.0 - es), e / 2.0);
  rho0 = radiusFactor * std::pow(t, n);
}

void LccBasicParams::Forward(_FPOINT& p) const {
  const double phi = p.y * pi / 180.0;
  const double es = e * std::sin(phi);
  const double t = std::tan(pi / 4.0 - phi / 2.0) * std::pow((1.0 + es) / (1.0 - es), e / 2.0);
  const double rho = std::fabs(std::fabs(phi) - pi / 2.0) > kSameAngle ? radiusFactor * std::pow(t, n) : 0.0;
  double dl = (p.x - lon0Deg) * pi / 180.0;
  if (dl > pi) dl -= 2.0 * pi;
  if (dl < -pi) dl += 2.0 * pi;
  const double theta = n * dl;
  p.x = rho * std::sin(theta) * scale;
  p.y = (rho0 - rho * std::cos(theta)) * scale;
}

double PointsSignedArea(const _FPOINT* p, int count) { return PolygonAreaArray(p, count); }

int GeoRingAreaLcc(const _FPOINT* ring, int count, double* area, double* length) {
  if (!ring || count < 3) return 0;
  const _FRECT box = PointsBox(ring, count);
  LccParams lcc;
  const _FPOINT origin((box.x1 + box.x2) / 2.0, (box.y1 + box.y2) / 2.0);
  lcc.Set(2.0 / 3.0 * box.y1 + box.y2 / 3.0, 2.0 / 3.0 * box.y2 + box.y1 / 3.0, origin, 1000.0, kBessel1841.a,
          kBessel1841SemiMinor);
  std::vector<_FPOINT> projected(ring, ring + count);
  for (auto& p : projected) lcc.ForwardInPlace(p);
  if (area) *area = PointsSignedArea(projected.data(), count);
  if (length) {
    double sum = 0.0;
    for (int i = 1; i < count; ++i)
      sum += std::hypot(projected[i].x - projected[i - 1].x, projected[i].y - projected[i - 1].y);
    *length = sum;
  }
  return 1;
}
