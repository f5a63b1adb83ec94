/*
 * Measures areas and angles on longitude/latitude points by first carrying them into a plane. The
 * area function adds points along wide edges, projects them through a conic and takes the signed
 * plane area. The angle function replaces each leg by its spherical distance and direction, then
 * works as it does for plane points. Neither changes its input or keeps state.
 */
#include "layer/ops/GeoMeasures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "coord/Geodesic.h"
#include "coord/Lcc.h"
#include "geom/Angle.h"

namespace {

constexpr double kGrs80A = 6378137.0;
constexpr double kGrs80B = 6356752.3141;
constexpr double kDensifyStep = 1.0 / 6.0;

}  // namespace

double GeoRingArea(const std::vector<_FPOINT>& ring) {
  if (ring.size() < 3) return 0;
  double x1 = ring[0].x, x2 = x1, y1 = ring[0].y, y2 = y1;
  for (const _FPOINT& p : ring) x1 = std::min(x1, p.x), x2 = std::max(x2, p.x), y1 = std::min(y1, p.y), y2 = std::max(y2, p.y);
  LccParams lcc;
  lcc.Set(y1 + (y2 - y1) * 2 / 3, y1 + (y2 - y1) / 3, _FPOINT(x1, y1), 10000, kGrs80A, kGrs80B);
  std::vector<_FPOINT> dense{ring[0]};
  for (size_t j = 1; j < ring.size(); ++j) {
    const _FPOINT& a = ring[j - 1];
    const _FPOINT& b = ring[j];
    const double dx = std::fabs(a.x - b.x);
    if (dx > kDensifyStep) {
      // dx * 6 rather than dx / (1/6): half a degree gives exactly 3 steps.
      const int m = static_cast<int>(std::ceil(dx * 6));
      for (int k = 1; k < m; ++k) {
        const double t = static_cast<double>(k) / m;
        dense.emplace_back((1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, 0.0);
      }
    }
    dense.push_back(b);
  }
  for (_FPOINT& p : dense) lcc.ForwardInPlace(p);
  return PointsSignedArea(dense.data(), static_cast<int>(dense.size())) * 10000.0 * 10000.0;
}

double VertexAngle(const _FPOINT points[3], int options) {
  _FPOINT p[3] = {points[0], points[1], points[2]};
  if (options & kAngleDegrees) {
    const _FPOINT v = points[1];
    for (int k : {0, 2}) {
      const double az = SphericalAzimuth(v.y, v.x, points[k].y, points[k].x, 0);
      const double d = SphericalDistance(v.y, v.x, points[k].y, points[k].x);
      // Azimuth runs clockwise from north, theta counterclockwise from the x axis: azimuth 90
      // gives theta 0.
      const double theta = (90 - az) * std::numbers::pi / 180;
      p[k] = _FPOINT(d * std::cos(theta), d * std::sin(theta));
    }
    p[1] = _FPOINT(0, 0);
  }
  const double a1 = Atan2Positive(p[0].x - p[1].x, p[0].y - p[1].y);
  const double a2 = Atan2Positive(p[2].x - p[1].x, p[2].y - p[1].y);
  // Directions of 350 and 10 degrees give r = -340, returned so when signed; otherwise 340 folds
  // to 20.
  const double r = a2 - a1;
  if (options & kAngleSigned) return r;
  const double m = std::fabs(r);
  return m > std::numbers::pi ? 2 * std::numbers::pi - m : m;
}
