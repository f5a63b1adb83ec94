/*
 * Answers membership in two ways: the closed rule compares the signs of three orientation tests,
 * while the corner rules count the edges above the point and take the parity. Both yield 1 or 0.
 */
#include "geom/PointInTriangle.h"

#include <algorithm>

#include "geom/Orientation.h"

namespace {

bool Same(const _FPOINT& p, const _FPOINT& q) { return p.x == q.x && p.y == q.y; }

bool Between(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

int Closed(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  const int s0 = OrientationSign(a, b, p), s1 = OrientationSign(b, c, p), s2 = OrientationSign(c, a, p);
  // Three zero signs also hold for points beyond the corners on the same line, so the box of the
  // corners decides.
  if (s0 == 0 && s1 == 0 && s2 == 0)  // collinear corners and p on their line
    return Between(p.x, std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x})) &&
                   Between(p.y, std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}))
               ? 1
               : 0;
  return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0) ? 1 : 0;
}

int RayCount(const _FPOINT& p, const _FPOINT v[3], bool verticalEdges) {
  int crossings = 0;
  for (int k = 0; k < 3; ++k) {
    const _FPOINT& a = v[k];
    const _FPOINT& b = v[(k + 1) % 3];
    if (Same(p, a) || Same(p, b)) return 1;
    if (a.x == b.x) {
      if (verticalEdges && p.x == a.x && Between(p.y, a.y, b.y)) return 1;
      continue;
    }
    const _FPOINT& left = a.x < b.x ? a : b;
    const _FPOINT& right = a.x < b.x ? b : a;
    // Two edges meeting at a corner must count once over it. For (0,0), (4,0), (2,3) and p (2,1),
    // the edge starting at x 2 counts, the one ending there does not, giving 1.
    if (p.x < left.x || p.x >= right.x) continue;
    // Right of left -> right: below the edge.
    if (Orient2d(left, right, p) < 0) ++crossings;
  }
  return crossings & 1;
}

}  // namespace

int PointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, TriangleBoundary rule) {
  switch (rule) {
    case TriangleBoundary::kClosed: return Closed(p, a, b, c);
    case TriangleBoundary::kCornersLowerLeft:
    case TriangleBoundary::kCornersLowerLeftVertical: {
      const _FPOINT v[3] = {a, b, c};
      return RayCount(p, v, rule == TriangleBoundary::kCornersLowerLeftVertical);
    }
  }
  return 0;
}
