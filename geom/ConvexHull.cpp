/*
 * Walks points in angular or ring order and keeps those where the path turns counter-clockwise;
 * the same turn test tells whether a ring is convex. Both walks start at a leftmost point, which
 * lies on the hull, and wrap round by index modulo n.
 */
#include "geom/ConvexHull.h"

#include <algorithm>

#include "geom/PolygonArea.h"

namespace {

// Negative when a, b, c turn counter-clockwise for y upwards.
double Turn(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  // Half the signed area: (0, 0), (1, 0), (0, 1) gives -0.5, and points in a line give 0.
  return ((b.x * a.y - a.x * b.y) + (c.x * b.y - b.x * c.y) + (a.x * c.y - c.x * a.y)) / 2;
}

int LeftmostIndex(const _FPOINT* p, int n) {
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (p[i].x < p[best].x) best = i;
  return best;
}

}  // namespace

int ConvexHull(const std::vector<_FPOINT>& in, std::vector<_FPOINT>& out, int sortByAngle) {
  const int n = static_cast<int>(in.size());
  if (n <= 3) {
    out = in;
    return n;
  }
  std::vector<_FPOINT> pts = in;
  if (sortByAngle) {
    double cx = 0, cy = 0;
    for (const _FPOINT& p : pts) cx += p.x, cy += p.y;
    CompareAngleAroundCentre cmp{_FPOINT(cx / n, cy / n)};
    std::sort(pts.begin(), pts.end(), [&cmp](const _FPOINT& a, const _FPOINT& b) { return cmp.Less(a, b); });
  }
  const int start = LeftmostIndex(pts.data(), n);
  std::vector<int> hull = {start, (start + 1) % n};
  // k = n comes back to the start, so the last corner is tested too; the repeated start is removed
  // at the end.
  for (int k = 2; k <= n; ++k) {
    int c = (start + k) % n;
    size_t h = hull.size();
    if (Turn(pts[hull[h - 2]], pts[hull[h - 1]], pts[c]) < 0) {
      hull.push_back(c);
      continue;
    }
    // c replaces a point that makes no left turn. This can spoil the corner before it, so the loop
    // goes on backwards; it never erases the start.
    hull.back() = c;
    while (hull.size() >= 3) {
      size_t m = hull.size();
      if (Turn(pts[hull[m - 3]], pts[hull[m - 2]], pts[hull[m - 1]]) < 0) break;
      hull.erase(hull.end() - 2);
    }
  }
  out.clear();
  for (int i : hull) out.push_back(pts[i]);
  if (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y) out.pop_back();
  return static_cast<int>(out.size());
}

int IsConvexPoints(const _FPOINT* p, int n) {
  if (n > 1 && HxPointNear(p[0], p[n - 1], 1e-30)) --n;
  if (n <= 3) return 1;
  const int b = LeftmostIndex(p, n);
  double sense = 0;
  for (int i = 2; i <= n; ++i) {
    double e = Turn(p[(b + i - 2) % n], p[(b + i - 1) % n], p[(b + i) % n]);
    // The first non-zero turn sets the sense; straight stretches give 0 and pass.
    if (sense == 0) sense = e;
    else if (e * sense < 0) return 0;
  }
  return 1;
}

int IsConvex(const std::vector<_FPOINT>& points) {
  return IsConvexPoints(points.data(), static_cast<int>(points.size()));
}
