#include "geom/PolygonArea.h"

#include "geom/Angle.h"

// The shoelace formula, edge by edge in order and the closing edge last (the
// order is part of the result: callers compare areas bit for bit).
// The shoelace sum about the first vertex: the products then stay of the
// ring's own size, so a ring far from the origin (plane coordinates of
// 1e6 m and more) keeps the digits of its area.
double PolygonAreaArray(const _FPOINT* r, int n) {
  if (!r || n < 3) return 0.0;
  const double ox = r[0].x, oy = r[0].y;
  double sum = 0.0;
  for (int i = 1; i < n - 1; ++i) {
    const double ax = r[i].x - ox, ay = r[i].y - oy, bx = r[i + 1].x - ox, by = r[i + 1].y - oy;
    sum += bx * ay - ax * by;
  }
  return sum / 2;
}

double FPolygonSignedArea(const std::vector<_FPOINT>& ring) {
  return PolygonAreaArray(ring.data(), static_cast<int>(ring.size()));
}
double PolygonArea(const std::vector<_FPOINT>& ring) { return FPolygonSignedArea(ring); }
double PolygonAreaVector(const std::vector<_FPOINT>& ring) { return FPolygonSignedArea(ring); }

double TriangleSignedArea(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  const _FPOINT t[3] = {a, b, c};
  return PolygonAreaArray(t, 3);
}

int PolygonCentroid(const std::vector<_FPOINT>& ring, _FPOINT* out) {
  double area = 0.0, mx = 0.0, my = 0.0;
  size_t n = ring.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
    double dx = xi - xj;
    area += dx * (yi + yj) / 2;
    mx += dx * ((2 * xi + xj) * yi + (xi + 2 * xj) * yj) / 6;
    my += dx * (yi * yi + yi * yj + yj * yj) / 6;
  }
  if (area == 0.0) {
    if (out) *out = _FPOINT(0, 0, 0);
    return 0;
  }
  if (out) *out = _FPOINT(mx / area, my / area, area);
  return 1;
}

int CompareAngleAroundCentre::operator()(const _FPOINT& p, const _FPOINT& q) const {
  double a = Atan2Positive(p.x - centre.x, p.y - centre.y);
  double b = Atan2Positive(q.x - centre.x, q.y - centre.y);
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}
