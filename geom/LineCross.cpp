/*
 * Solves P + s(Q - P) = B + t(A - B) by cross products; the segment test leaves s free and limits
 * t to 0..1.
 */
#include "geom/LineCross.h"

#include <cmath>

int LineIntersectionParams(const _FPOINT& p, const _FPOINT& q, const _FPOINT& a, const _FPOINT& b, double& s,
                           double& t, double parallelSine) {
  if ((p.x == q.x && p.y == q.y) || (a.x == b.x && a.y == b.y)) return 0;
  const double d1x = q.x - p.x, d1y = q.y - p.y;
  const double d2x = a.x - b.x, d2y = a.y - b.y;
  const double den = d1x * d2y - d1y * d2x;
  if (den == 0.0) return 0;
  if (parallelSine > 0 && std::fabs(den) < parallelSine * std::hypot(d1x, d1y) * std::hypot(d2x, d2y)) return 0;
  const double wx = b.x - p.x, wy = b.y - p.y;
  // For P (0,0), Q (2,0), A (1,3), B (1,-1): den = 8, s = 4/8 = 0.5 and t = 2/8 = 0.25, both
  // giving (1,0).
  s = (wx * d2y - wy * d2x) / den;
  t = (wx * d1y - wy * d1x) / den;
  return 1;
}

int LineCrossSegment(const _FPOINT& p, const _FPOINT& q, const _FPOINT& a, const _FPOINT& b, _FPOINT& out) {
  double s = 0, t = 0;
  if (!LineIntersectionParams(p, q, a, b, s, t) || t < 0.0 || t > 1.0) return 0;
  out = _FPOINT((1 - t) * b.x + t * a.x, (1 - t) * b.y + t * a.y, 0);
  return 1;
}
