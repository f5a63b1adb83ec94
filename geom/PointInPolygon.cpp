/*
 * Answers in several ways whether a point lies in a ring. The Classify functions close the ring
 * where needed and share ClassifyClosed, which counts the sides above the point and stops early on
 * the boundary. PointInPolygon cleans its copy and leaves the counting to UpwardRayWalk, while
 * WindingContains adds up angles instead.
 */
#include "geom/PointInPolygon.h"

#include <cmath>
#include <numbers>

#include "geom/SegmentBoxGrid.h"
#include "geom/Tolerance.h"

std::vector<_FPOINT> ClosedRingCopy(const _FPOINT* ring, int count) {
  std::vector<_FPOINT> copy(ring, ring + count);
  if (count > 0 && (copy.front().x != copy.back().x || copy.front().y != copy.back().y))
    copy.push_back(copy.front());
  return copy;
}

int RayCrossingParityArray(const _FPOINT& origin, double a, double b, const _FPOINT* pts, int count) {
  if (count < 2) return 0;
  return RayCrossings(origin.x, origin.y, a, b, pts, static_cast<size_t>(count)) & 1;
}

int RayCrossingParity(const _FPOINT& origin, double a, double b, const std::vector<_FPOINT>& points) {
  // The points are used as given: an open list is not closed here, so its missing last side is not
  // counted.
  return RayCrossingParityArray(origin, a, b, points.data(), static_cast<int>(points.size()));
}

int RayCrossingParityVector(const _FPOINT& origin, double a, double b, const std::vector<_FPOINT>& points) {
  return RayCrossingParity(origin, a, b, points);
}

namespace {

// The classification walk over a closed ring. exact selects the integer
// form's rules (exact equality, no displaced ray, no later-vertex test).
// With sides given (ascending side numbers), only those are walked: the
// caller leaves out sides that could not count or end the walk.
int ClassifyClosed(const _FPOINT& p, const _FPOINT* R, int n, bool exact, const std::vector<int>* sides = nullptr) {
  auto same = [&](double u, double v) { return exact ? u == v : NearlyEqual(u, v) != 0; };
  int crossings = 0;
  const int walk = sides ? static_cast<int>(sides->size()) : n - 1;
  for (int w = 0; w < walk; ++w) {
    const int i = sides ? (*sides)[static_cast<size_t>(w)] : w;
    _FPOINT P1 = R[i], P2 = R[i + 1];
    if (same(p.x, P1.x) && same(p.y, P1.y)) return 0;
    if (same(p.x, P2.x) && same(p.y, P2.y)) return 0;
    if (P1.x > P2.x) {
      std::swap(P1, P2);
    } else if (P1.x == P2.x) {
      if (!exact && P1.y == P2.y) continue;
      // On the x of a vertical side the walk ends: the crossings counted so far are dropped and
      // the parity over the whole ring is asked first, then the side's own y range.
      if (!same(p.x, P1.x)) continue;
      _FPOINT q = p;
      if (!exact) q.x = p.x + p.x * 1e-15;
      if (RayCrossingParityArray(q, 0.0, 1.0, R, n)) return 1;
      if (p.y >= std::min(P1.y, P2.y) && p.y <= std::max(P1.y, P2.y)) return 0;
      // Vertices up to i + 1 have been dealt with by now; the later ones must be compared here
      // because the return below cuts the walk short.
      if (!exact)
        for (int k = i + 2; k < n; ++k)
          if (NearlyEqual(R[k].x, p.x) && NearlyEqual(R[k].y, p.y)) return 0;
      return -1;
    }
    // The right end is left out so that a vertex shared by two sides is counted once when the ring
    // passes through p's x there. In the square (0, 0) to (4, 4), p = (2, 1) lies above the bottom
    // side and below the top one: one crossing, inside.
    if (!(P1.x <= p.x && p.x < P2.x)) continue;
    if (p.y > P1.y && p.y > P2.y) continue;
    if (p.y < P1.y && p.y < P2.y) {
      ++crossings;
      continue;
    }
    // The ends differ in x here, so the division is defined. On the side (0, 0) to (4, 2) at p.x =
    // 2, y is 1: p.y = 0.5 counts a crossing, p.y = 1 is on the boundary.
    double y = P1.y + (P2.y - P1.y) * (p.x - P1.x) / (P2.x - P1.x);
    if (same(y, p.y)) return 0;
    if (y > p.y) ++crossings;
  }
  return (crossings & 1) ? 1 : -1;
}

}  // namespace

int ClassifyPointInPolygonArray(const _FPOINT& p, const _FPOINT* ring, int count) {
  if (count <= 0) return -1;
  return ClassifyClosed(p, ring, count, false);
}

int ClassifyPointInPolygonNear(const _FPOINT& p, const _FPOINT* ring, int count, const SegmentBoxGrid& grid,
                               std::vector<int>& scratch) {
  if (count <= 0) return -1;
  // A side whose x range stays more than the tolerance away from p's x
  // neither counts nor meets p: the ones within it are walked in order.
  grid.ColumnCandidates(p.x - 10 * kGeomTolerance, p.x + 10 * kGeomTolerance, scratch);
  return ClassifyClosed(p, ring, count, false, &scratch);
}

int ClassifyPointInPolygon(const _FPOINT& p, const std::vector<_FPOINT>& ring) {
  if (ring.empty()) return -1;
  std::vector<_FPOINT> copy = ClosedRingCopy(ring.data(), static_cast<int>(ring.size()));
  return ClassifyClosed(p, copy.data(), static_cast<int>(copy.size()), false);
}

int ClassifyPointInPolygonVector(const _FPOINT& p, const std::vector<_FPOINT>& ring) {
  return ClassifyPointInPolygon(p, ring);
}

int ClassifyLPointInPolygon(const _LPOINT& p, const std::vector<_LPOINT>& ring) {
  if (ring.empty()) return -1;
  std::vector<_FPOINT> pts;
  pts.reserve(ring.size() + 1);
  for (const _LPOINT& q : ring) pts.emplace_back(q.x, q.y);
  std::vector<_FPOINT> copy = ClosedRingCopy(pts.data(), static_cast<int>(pts.size()));
  return ClassifyClosed(_FPOINT(p.x, p.y), copy.data(), static_cast<int>(copy.size()), true);
}

int WindingContains(const _FPOINT& p, const std::vector<_FPOINT>& ring) {
  if (ring.empty()) return 0;
  std::vector<_FPOINT> c = ClosedRingCopy(ring.data(), static_cast<int>(ring.size()));
  // Going backwards keeps the indices still to be visited valid after an erase.
  for (size_t i = c.size() - 1; i > 0; --i)
    if (c[i].x == c[i - 1].x && c[i].y == c[i - 1].y) c.erase(c.begin() + static_cast<long>(i));
  double sum = 0.0;
  for (size_t i = 0; i + 1 < c.size(); ++i) {
    double ux = c[i].x - p.x, uy = c[i].y - p.y;
    double vx = c[i + 1].x - p.x, vy = c[i + 1].y - p.y;
    // The signed angle from one vertex to the next as seen from p. Around the centre of a square
    // four quarter turns add up to 2 pi; for a point outside they cancel to 0.
    sum += std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  }
  // fabs accepts either orientation, and the small margin absorbs the rounding of the sum.
  return std::fabs(sum) >= 2 * std::numbers::pi - 1e-10 ? 1 : 0;
}

int PointInPolygon(const _FPOINT& p, const std::vector<_FPOINT>& ring) {
  std::vector<_FPOINT> c;
  c.reserve(ring.size() + 1);
  // A repeated point would form a side of no length, which on p's x would pass for a vertical side
  // and end the walk early.
  for (const _FPOINT& q : ring)
    if (c.empty() || c.back().x != q.x || c.back().y != q.y) c.push_back(q);
  if (c.empty()) return 0;
  if (c.front().x != c.back().x || c.front().y != c.back().y) c.push_back(c.front());
  return UpwardRayWalk(p, c.data(), c.size(), UpwardRayRules{0, true, false, false});
}
