/*
 * Decides whether a ring touches an area with holes or lies inside it, by combining point tests
 * with edge tests. RingInParts splits the area into parts, classifies the ring's points, then
 * passes the closed ring's edges to SegmentCrossRing against the parts. That reduces to
 * SegmentEdgeContact for a pair of edges, whose sign separates a crossing from a mere touch. Both
 * tests are needed: an edge can cut across a notch while both its ends lie inside.
 */
#include "geom/RingInParts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/GeomArrays.h"
#include "geom/PointInPolygon.h"

namespace {

// Parameters this close to 0 or 1 count as a segment end.
constexpr double kEndTol = 1e-13;

bool NearEnd(double t) { return std::fabs(t) <= kEndTol || std::fabs(t - 1.0) <= kEndTol; }
bool InSegment(double t) { return t >= -kEndTol && t <= 1.0 + kEndTol; }

// Contact of a-b with one edge p-q: -1, 1 or 0 as SegmentCrossRing.
int SegmentEdgeContact(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p, const _FPOINT& q) {
  // With d = b - a, e = q - p and f = p - a, crossing a + s d = p + t e with e and with d leaves s
  // = (f x e) / (d x e) and t = (f x d) / (d x e).
  const double dx = b.x - a.x, dy = b.y - a.y, ex = q.x - p.x, ey = q.y - p.y;
  const double fx = p.x - a.x, fy = p.y - a.y;
  const double den = dx * ey - dy * ex;
  if (den != 0) {
    const double s = (fx * ey - fy * ex) / den;  // along a-b
    const double t = (fx * dy - fy * dx) / den;  // along p-q
    if (!InSegment(s) || !InSegment(t)) return 0;
    // A segment that passes through a corner of the ring is a touch too, since t is then near 0 or
    // 1.
    return (NearEnd(s) || NearEnd(t)) ? 1 : -1;
  }
  if (fx * dy - fy * dx != 0) return 0;  // parallel, apart
  // Collinear: the edge's ends as positions along a-b.
  const double len2 = dx * dx + dy * dy;
  // Dividing by len2 needs a and b to differ in x or y.
  const double tp = (fx * dx + fy * dy) / len2;
  const double tq = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
  const double from = std::min(tp, tq), to = std::max(tp, tq);
  const double lo = std::max(from, 0.0), hi = std::min(to, 1.0);
  if (hi < lo - kEndTol) return 0;
  if (hi - lo <= kEndTol) return 1;  // meeting at one point
  // Overlapping: lying along the edge is a touch, reaching past its end a crossing.
  return (from > kEndTol || to < 1.0 - kEndTol) ? -1 : 1;
}

std::vector<_FPOINT> Closed(const HxArray<_FPOINT>& ring) {
  return ClosedRingCopy(ring.GetData(), static_cast<int>(ring.GetSize()));
}

// The edges of a ring, closed automatically.
template <typename Visit>
bool AnyEdge(const std::vector<_FPOINT>& closed, Visit visit) {
  for (size_t i = 0; i + 1 < closed.size(); ++i)
    if (visit(closed[i], closed[i + 1])) return true;
  return false;
}

}  // namespace

int GetPointsPart(const HxArray<_FPOINT>& points, const HxArray<int>& ends, int n, HxArray<_FPOINT>& out) {
  return GetPartPoints(points, ends, n, out);
}

int SegmentCrossRingArray(const _FPOINT& a, const _FPOINT& b, const _FPOINT* ring, int count) {
  if (a == b || count < 2) return 0;
  std::vector<_FPOINT> closed = ClosedRingCopy(ring, count);
  int result = 0;
  for (size_t i = 0; i + 1 < closed.size(); ++i) {
    // A zero-length edge has no direction: den would be 0 and the edge would pass for a parallel
    // one.
    if (closed[i] == closed[i + 1]) continue;
    const int c = SegmentEdgeContact(a, b, closed[i], closed[i + 1]);
    if (c < 0) return -1;
    // A touch is only remembered, because a later edge may still cross and -1 outranks it.
    if (c > 0) result = 1;
  }
  return result;
}

int SegmentCrossRing(const _FPOINT& a, const _FPOINT& b, const HxArray<_FPOINT>& ring) {
  return SegmentCrossRingArray(a, b, ring.GetData(), static_cast<int>(ring.GetSize()));
}

int RingInParts(const HxArray<_FPOINT>& ring, const HxArray<_FPOINT>& area, const HxArray<int>& ends, int flag,
                int flag2) {
  if (ring.GetSize() == 0 || area.GetSize() == 0) return 0;
  const int partCount = ends.GetSize() == 0 ? 1 : static_cast<int>(ends.GetSize());
  std::vector<HxArray<_FPOINT>> parts(static_cast<size_t>(partCount));
  if (ends.GetSize() == 0) parts[0] = area;
  else
    for (int k = 0; k < partCount; ++k) GetPointsPart(area, ends, k, parts[static_cast<size_t>(k)]);
  const std::vector<_FPOINT> closed = Closed(ring);
  // With forbidden 0 a touch is enough to report contact, otherwise only a proper crossing is.
  auto edgeContact = [&](int forbidden) {
    return AnyEdge(closed, [&](const _FPOINT& p, const _FPOINT& q) {
      for (const HxArray<_FPOINT>& part : parts) {
        const int c = part.GetSize() ? SegmentCrossRing(p, q, part) : 0;
        if (forbidden ? c == -1 : c != 0) return true;
      }
      return false;
    });
  };

  if (flag) {
    // One point in or on the area settles it. The edges matter when every point is outside, as
    // when a long edge cuts right through.
    for (int64_t i = 0; i < ring.GetSize(); ++i)
      if (ClassifyPointInPolygon(ring[i], area) >= 0) return 1;
    return edgeContact(0) ? 1 : 0;
  }
  const int lowest = flag2 ? 0 : 1;
  for (int64_t i = 0; i < ring.GetSize(); ++i)
    if (ClassifyPointInPolygon(ring[i], area) < lowest) return 0;
  if (edgeContact(flag2)) return 0;
  // A hole wholly within the ring meets none of its edges, so the hole's points are tested against
  // the ring as well.
  for (int k = 1; k < partCount; ++k) {
    const HxArray<_FPOINT>& hole = parts[static_cast<size_t>(k)];
    for (int64_t i = 0; i < hole.GetSize(); ++i)
      if (ClassifyPointInPolygon(hole[i], ring) == 1) return 0;
    if (hole.GetSize() == 0) continue;
    // The reverse case: a ring within the hole need not contain any of the hole's points.
    for (int64_t i = 0; i < ring.GetSize(); ++i)
      if (ClassifyPointInPolygon(ring[i], hole) == 1) return 0;
  }
  return 1;
}

int RingInRing(const HxArray<_FPOINT>& ring, const HxArray<_FPOINT>& other, int flag, int flag2) {
  HxArray<int> ends;
  // End indexes are exclusive, so the point count makes the whole of other part 0.
  ends.Add(static_cast<int>(other.GetSize()));
  return RingInParts(ring, other, ends, flag, flag2);
}
