#include "coord/Lcc.h"

#include "coord/ProjectionEntry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kHalfPi = 1.5707963267948966;
}  // namespace

double LccParams::M(double phi) const {
  const double es = e * std::sin(phi);
  return std::cos(phi) / std::sqrt(1.0 - es * es);
}

double LccParams::T(double phi) const {
  const double es = e * std::sin(phi);
  return std::tan(kQuarterPi - phi / 2.0) * std::pow((1.0 + es) / (1.0 - es), halfE);
}

void LccParams::Set(double parallel1, double parallel2, const _FPOINT& origin, double unitDivisor, double semiMajor,
                    double semiMinor) {
  a = semiMajor;
  f = (a - semiMinor) / a;
  lat1 = parallel1 * kPi / 180.0;
  lat2 = parallel2 * kPi / 180.0;
  lon0 = origin.x * kPi / 180.0;
  if (lon0 > kPi) lon0 -= 2.0 * kPi;
  e = std::sqrt(2.0 * f - f * f);
  halfE = e / 2.0;
  // Two parallels symmetric about the equator give no cone (n = 0).
  const bool secant = std::fabs(lat1 - lat2) > 1e-10 && std::fabs(lat1 + lat2) > 1e-10;
  if (secant) {
    n = std::log(M(lat1) / M(lat2)) / std::log(T(lat1) / T(lat2));
    lat0 = std::asin(n);
    k0 = (M(lat1) / M(lat0)) * std::pow(T(lat0) / T(lat1), n);
  } else {
    lat0 = lat1;
    k0 = 1.0;
  }
  n = std::sin(lat0);
  if (n == 0.0) n = 1e-10;  // a tangent cone at the equator is the Mercator limit
  t0 = T(lat0);
  rho0 = a * k0 * M(lat0) / n;
  unit = unitDivisor;
}

void LccParams::Forward(const _FPOINT& in, _FPOINT& out) const {
  const double phi = in.y / 180.0 * kPi;
  const double lam = in.x / 180.0 * kPi;
  const double rho = std::fabs(std::fabs(phi) - kHalfPi) > 1e-10 ? rho0 * std::pow(T(phi) / t0, n) : 0.0;
  double dl = lam - lon0;
  if (dl > kPi) dl -= 2.0 * kPi;
  if (dl < -kPi) dl += 2.0 * kPi;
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
    phi = kHalfPi - 2.0 * std::atan(t);
    double prev = 0.0;
    int i = 0;
    for (; i < 30; ++i) {
      const double es = e * std::sin(phi);
      prev = phi;
      phi = kHalfPi - 2.0 * std::atan(t * std::pow((1.0 - es) / (1.0 + es), halfE));
      if (std::fabs(phi - prev) <= 4.85e-10) break;
    }
    if (i == 30) result = -1;
    lam = theta / n + lon0;
    if (std::fabs(phi) < 2e-7) phi = 0.0;
    if (phi > kHalfPi) phi = kHalfPi;
    else if (phi < -kHalfPi) phi = -kHalfPi;
    if (lam > kPi) lam = (lam - kPi < 3.5e-6) ? kPi : lam - 2.0 * kPi;
    if (lam < -kPi) lam = (std::fabs(lam + kPi) < 3.5e-6) ? -kPi : lam + 2.0 * kPi;
    if (std::fabs(lam) < 2e-7) lam = 0.0;
    lam = std::clamp(lam, -kPi, kPi);
  } else {
    phi = n > 0.0 ? kHalfPi : -kHalfPi;
    lam = lon0;
  }
  out.x = lam * 180.0 / kPi;
  out.y = phi * 180.0 / kPi;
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
  const double phi = origin.y * kPi / 180.0;
  const double es = e * std::sin(phi);
  const double t = std::tan(kQuarterPi - phi / 2.0) * std::pow((1.0 + es) / (1.0 - es), e / 2.0);
  rho0 = radiusFactor * std::pow(t, n);
}

void LccBasicParams::Forward(_FPOINT& p) const {
  const double phi = p.y * kPi / 180.0;
  const double es = e * std::sin(phi);
  const double t = std::tan(kQuarterPi - phi / 2.0) * std::pow((1.0 + es) / (1.0 - es), e / 2.0);
  const double rho = std::fabs(std::fabs(phi) - kHalfPi) > 1e-10 ? radiusFactor * std::pow(t, n) : 0.0;
  double dl = (p.x - lon0Deg) * kPi / 180.0;
  if (dl > kPi) dl -= 2.0 * kPi;
  if (dl < -kPi) dl += 2.0 * kPi;
  const double theta = n * dl;
  p.x = rho * std::sin(theta) * scale;
  p.y = (rho0 - rho * std::cos(theta)) * scale;
}

// The shoelace formula, with the closing edge added last.
double PointsSignedArea(const _FPOINT* p, int count) {
  if (!p || count < 3) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < count - 1; ++i) sum += p[i + 1].x * p[i].y - p[i].x * p[i + 1].y;
  sum += p[0].x * p[count - 1].y - p[count - 1].x * p[0].y;
  return sum / 2.0;
}

int GeoRingAreaLcc(const _FPOINT* ring, int count, double* area, double* length) {
  if (!ring || count < 3) return 0;
  const _FRECT box = PointsBox(ring, count);
  LccParams lcc;
  const _FPOINT origin((box.x1 + box.x2) / 2.0, (box.y1 + box.y2) / 2.0);
  lcc.Set(2.0 / 3.0 * box.y1 + box.y2 / 3.0, 2.0 / 3.0 * box.y2 + box.y1 / 3.0, origin, 1000.0, 6377397.155,
          6356078.963);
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
