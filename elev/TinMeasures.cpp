#include "elev/TinMeasures.h"

#include <algorithm>
#include <cmath>

double PointLineDistance(double px, double py, double x1, double y1, double x2, double y2, double* footX,
                         double* footY, int mode) {
  double fx, fy;
  if (x1 == x2) {
    fx = x1, fy = py;
  } else if (y1 == y2) {
    fx = px, fy = y1;
  } else {
    const double u = (y2 - y1) / (x2 - x1);
    const double v = -(u * px - py - u * x1 + y1) / (u * u + 1.0);
    fx = px + u * v, fy = py - v;
  }
  double d = std::hypot(px - fx, py - fy);
  if (mode == 1 && (fx < std::min(x1, x2) || fx > std::max(x1, x2) || fy < std::min(y1, y2) ||
                    fy > std::max(y1, y2))) {
    const double d1 = std::hypot(px - x1, py - y1), d2 = std::hypot(px - x2, py - y2);
    if (d1 < d2) {
      d = d1, fx = x1, fy = y1;
    } else {
      d = d2, fx = x2, fy = y2;
    }
  }
  if (footX && footY) *footX = fx, *footY = fy;
  return d;
}

double PointSegmentDistance(const _FPOINT& p, const _FPOINT& e1, const _FPOINT& e2, _FPOINT* foot, int mode) {
  double fx = 0, fy = 0;
  const double d = PointLineDistance(p.x, p.y, e1.x, e1.y, e2.x, e2.y, &fx, &fy, mode);
  if (foot) foot->x = fx, foot->y = fy;
  return d;
}

int RingCrossCount(double px, double py, double dx, double dy, int count, const _FPOINT* ring) {
  int crossings = 0;
  for (int i = 0; i + 1 < count; ++i) {
    const double sx = ring[i + 1].x - ring[i].x, sy = ring[i + 1].y - ring[i].y;
    const double g = dx * sy - dy * sx;
    if (g == 0) continue;
    double h = (dx * (py - ring[i].y) - dy * (px - ring[i].x)) / g;
    double l = (sx * (py - ring[i].y) - sy * (px - ring[i].x)) / g;
    if (l > 0 && (h == 0 || h == 1)) {
      // Through a vertex: step off the ray's line and ask again.
      px += 0.1 * dy, py -= 0.1 * dx;
      h = (dx * (py - ring[i].y) - dy * (px - ring[i].x)) / g;
      l = (sx * (py - ring[i].y) - sy * (px - ring[i].x)) / g;
    }
    if (h > 0 && h < 1 && l > 0) ++crossings;
  }
  return crossings;
}

int PointInRing(const _FPOINT& p, int count, const _FPOINT* ring) {
  int crossings = 0;
  for (int i = 0; i + 1 < count; ++i) {
    const _FPOINT& a = ring[i];
    const _FPOINT& b = ring[i + 1];
    if ((a.x == p.x && a.y == p.y) || (b.x == p.x && b.y == p.y)) return -1;
    if (a.x == b.x) return RingCrossCount(p.x, p.y, 0, 1, count, ring) % 2;
    const _FPOINT& left = a.x < b.x ? a : b;
    const _FPOINT& right = a.x < b.x ? b : a;
    if (!(left.x <= p.x && p.x < right.x)) continue;
    if (left.y < p.y && right.y < p.y) continue;
    if (left.y > p.y && right.y > p.y) {
      ++crossings;
      continue;
    }
    const double y = left.y + (p.x - left.x) * (right.y - left.y) / (right.x - left.x);
    if (y > p.y) ++crossings;
  }
  return crossings % 2;
}

double TriangleAspect(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  const auto sq = [](const _FPOINT& p, const _FPOINT& q) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); };
  const double ab = sq(a, b), bc = sq(b, c), ca = sq(c, a);
  const _FPOINT *e1, *e2, *opposite;
  if (ab >= bc && ab >= ca) {
    e1 = &a, e2 = &b, opposite = &c;
  } else if (bc >= ab && bc >= ca) {
    e1 = &b, e2 = &c, opposite = &a;
  } else {
    e1 = &c, e2 = &a, opposite = &b;
  }
  const double side = std::hypot(e2->x - e1->x, e2->y - e1->y);
  if (side == 0) return 0.0;
  return PointSegmentDistance(*opposite, *e1, *e2, nullptr, 1) / side;
}

double VectorLength(const _FPOINT& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

_FPOINT VectorNormalize(const _FPOINT& v) {
  const double length = VectorLength(v);
  if (length == 0) return v;
  return _FPOINT(v.x / length, v.y / length, v.z / length);
}

double VectorCosine(const _FPOINT& a, const _FPOINT& b) {
  const _FPOINT u = VectorNormalize(a), w = VectorNormalize(b);
  return u.x * w.x + u.y * w.y + u.z * w.z;
}
