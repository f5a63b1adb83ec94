/*
 * Measures distances, shape and directions on plain coordinates, without any frame tolerance.
 * PointLineDistance does the projection, PointSegmentDistance wraps it for points, and
 * TriangleAspect uses that wrapper for its height.
 */
#include "elev/TinMeasures.h"

#include <algorithm>
#include <cmath>

#include "geom/PointInPolygon.h"

double PointLineDistance(double px, double py, double x1, double y1, double x2, double y2, double* footX,
                         double* footY, int mode) {
  double fx, fy;
  // Vertical and horizontal lines are taken apart so the slope below is finite and not zero. Two
  // equal ends count as a vertical line in mode 0.
  if (x1 == x2) {
    fx = x1, fy = py;
  } else if (y1 == y2) {
    fx = px, fy = y1;
  } else {
    const double u = (y2 - y1) / (x2 - x1);
    // The bracket is the line's height at px minus py. For (0,2) and the line (0,0)-(2,2), u is 1,
    // the bracket -2 and v 1, so the foot is (1,1).
    const double v = -(u * px - py - u * x1 + y1) / (u * u + 1.0);
    fx = px + u * v, fy = py - v;
  }
  double d = std::hypot(px - fx, py - fy);
  // The foot lies on the line, so a test against the box of the ends tells whether it is between
  // them.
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

int PointInRing(const _FPOINT& p, int count, const _FPOINT* ring) {
  if (count < 2) return 0;
  return UpwardRayWalk(p, ring, static_cast<size_t>(count), UpwardRayRules{-1, true, true, true});
}

double TriangleAspect(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  const auto sq = [](const _FPOINT& p, const _FPOINT& q) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); };
  const double ab = sq(a, b), bc = sq(b, c), ca = sq(c, a);
  const _FPOINT *e1, *e2, *opposite;
  // Squared lengths are enough to find the longest side. Corners (0,0), (4,0), (0,3) give side 5,
  // height 2.4 and aspect 0.48.
  if (ab >= bc && ab >= ca) {
    e1 = &a, e2 = &b, opposite = &c;
  } else if (bc >= ab && bc >= ca) {
    e1 = &b, e2 = &c, opposite = &a;
  } else {
    e1 = &c, e2 = &a, opposite = &b;
  }
  const double side = std::hypot(e2->x - e1->x, e2->y - e1->y);
  // The longest side is zero only when all corners coincide.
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
  // A zero vector stays zero, so its cosine is 0 with no division by zero.
  const _FPOINT u = VectorNormalize(a), w = VectorNormalize(b);
  return u.x * w.x + u.y * w.y + u.z * w.z;
}
