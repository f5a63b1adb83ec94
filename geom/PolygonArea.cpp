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

// The sums about the first vertex, as the area's: a small ring far from
// the origin (teeth of 1e-4 degree at 135 degrees east) would otherwise
// lose its area to the rounding of products of its coordinates, and the
// centroid would land outside it.
int PolygonCentroidArray(const _FPOINT* r, int n, _FPOINT* out) {
  if (out) *out = _FPOINT(0, 0, 0);
  if (!r || n < 3) return 0;
  const double ox = r[0].x, oy = r[0].y;
  double a = 0.0, cx = 0.0, cy = 0.0;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const double xi = r[i].x - ox, yi = r[i].y - oy, xj = r[j].x - ox, yj = r[j].y - oy;
    const double c = xj * yi - xi * yj;
    a += c;
    cx += (xj + xi) * c;
    cy += (yj + yi) * c;
  }
  if (a == 0.0) return 0;
  if (out) *out = _FPOINT(ox + cx / (3 * a), oy + cy / (3 * a), -a / 2);
  return 1;
}

int PolygonCentroid(const std::vector<_FPOINT>& ring, _FPOINT* out) {
  return PolygonCentroidArray(ring.data(), static_cast<int>(ring.size()), out);
}

int CompareAngleAroundCentre::operator()(const _FPOINT& p, const _FPOINT& q) const {
  double a = Atan2Positive(p.x - centre.x, p.y - centre.y);
  double b = Atan2Positive(q.x - centre.x, q.y - centre.y);
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}
