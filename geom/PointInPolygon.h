// Where a point lies relative to a polygon ring: 1 inside, -1 outside,
// 0 on the boundary (upward ray crossing with boundary detection, fixed
// tolerance 1e-10), and the ray-crossing parity test it relies on.
#pragma once

#include <cstddef>
#include <vector>

#include "geom/RayCrossingCounter.h"
#include "util/HxRecords.h"

// What the upward-ray walk answers in the cases its callers decide
// differently.
class SegmentBoxGrid;

struct UpwardRayRules {
  int onVertex;        // the answer for p on a vertex
  bool bothEnds;       // p on either end of a side is on a vertex (else only on its start)
  bool anyVertical;    // any vertical side, not only one on p's x, hands the answer to the ray count
  bool sideShortcuts;  // sides wholly above or below p are decided without interpolating
};

// 1 inside, 0 outside: the parity of the sides above p that a vertical line
// through p meets (each side holds its left end, not its right one). A
// vertical side answers by the parity of RayCrossings upward from p over the
// whole ring. The ring is closed (its last point repeats its first); Point
// is anything with .x and .y.
template <class Point>
int UpwardRayWalk(const _FPOINT& p, const Point* ring, size_t count, const UpwardRayRules& rules) {
  int crossings = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    const Point& a = ring[i];
    const Point& b = ring[i + 1];
    if ((a.x == p.x && a.y == p.y) || (rules.bothEnds && b.x == p.x && b.y == p.y)) return rules.onVertex;
    if (a.x == b.x) {
      if (rules.anyVertical || p.x == a.x) return RayCrossings(p.x, p.y, 0.0, 1.0, ring, count) & 1;
      continue;
    }
    const Point& left = a.x < b.x ? a : b;
    const Point& right = a.x < b.x ? b : a;
    if (!(left.x <= p.x && p.x < right.x)) continue;
    if (rules.sideShortcuts) {
      if (left.y < p.y && right.y < p.y) continue;
      if (left.y > p.y && right.y > p.y) {
        ++crossings;
        continue;
      }
    }
    const double y = left.y + (right.y - left.y) * (p.x - left.x) / (right.x - left.x);
    if (y > p.y) ++crossings;
  }
  return crossings & 1;
}

// On a copy of the ring closed when its first and last points differ.
int ClassifyPointInPolygon(const _FPOINT& p, const std::vector<_FPOINT>& ring);
int ClassifyPointInPolygonVector(const _FPOINT& p, const std::vector<_FPOINT>& ring);
// On the caller's closed ring, without copying; -1 for an empty ring.
int ClassifyPointInPolygonArray(const _FPOINT& p, const _FPOINT* ring, int count);
// As ClassifyPointInPolygonArray, walking only the sides near p's x that
// the grid (over the same ring) lists; scratch holds them.
int ClassifyPointInPolygonNear(const _FPOINT& p, const _FPOINT* ring, int count, const SegmentBoxGrid& grid,
                               std::vector<int>& scratch);
// Integer form: exact comparisons instead of the tolerance.
int ClassifyLPointInPolygon(const _LPOINT& p, const std::vector<_LPOINT>& ring);

// 1 when a ray from origin in direction (a, b) crosses the polyline an odd
// number of times. A ray through a vertex moves the origin by 0.1*(b, -a).
int RayCrossingParityArray(const _FPOINT& origin, double a, double b, const _FPOINT* points, int count);
int RayCrossingParity(const _FPOINT& origin, double a, double b, const std::vector<_FPOINT>& points);
int RayCrossingParityVector(const _FPOINT& origin, double a, double b, const std::vector<_FPOINT>& points);

// 1 when the ring winds around p (summed turning angle).
int WindingContains(const _FPOINT& p, const std::vector<_FPOINT>& ring);

// 1 inside, 0 otherwise (a point on a vertex is 0, also the end of a
// vertical side on p's x); the drawing layers' simple test on a copy without
// consecutive duplicates, closed when open (UpwardRayWalk on both ends of each
// side, vertical sides on p's x only).
int PointInPolygon(const _FPOINT& p, const std::vector<_FPOINT>& ring);

// A copy of the ring closed by repeating its first point when needed.
std::vector<_FPOINT> ClosedRingCopy(const _FPOINT* ring, int count);
