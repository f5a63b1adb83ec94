// KvtLayer: geometric helpers of the selections: arcs crossing a polyline and
// the arc nearest to a point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/Simplify.h"
#include "layer/KvtLayer.h"

namespace {

// Twice the signed area of the triangle a, b, p: positive when p lies left of the direction a to
// b, zero on the line. For (0,0), (10,0) and (3,2) it gives 20.
double Side(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Tests the bounding box only, so it proves a point on the segment just when Side has already
// given 0.
bool Within(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// 1 when the segments cross; touching (an end on the other segment, collinear
// overlap) counts only with `touch`.
bool SegmentsMeet(const _FPOINT& a1, const _FPOINT& a2, const _FPOINT& b1, const _FPOINT& b2, bool touch) {
  const double d1 = Side(b1, b2, a1), d2 = Side(b1, b2, a2);
  const double d3 = Side(a1, a2, b1), d4 = Side(a1, a2, b2);
  // Each segment must have its ends strictly on opposite sides of the other; one test alone would
  // accept segments that merely cross the other's line.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  if (!touch) return false;
  return (d1 == 0 && Within(b1, b2, a1)) || (d2 == 0 && Within(b1, b2, a2)) || (d3 == 0 && Within(a1, a2, b1)) ||
         (d4 == 0 && Within(a1, a2, b2));
}

// The segment lengthened by `extend` at both ends.
void Lengthen(_FPOINT& a, _FPOINT& b, double extend) {
  const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  if (extend == 0 || len == 0) return;
  const double ux = dx / len * extend, uy = dy / len * extend;
  // With extend 10 the segment (0,0)-(3,4) becomes (-6,-8)-(9,12). A negative value shortens it.
  a.x -= ux, a.y -= uy, b.x += ux, b.y += uy;
}

}  // namespace

int KvtLayer::ArcsCrossingLine(const _FPOINT* line, int n, double extend, int touch, HxArray<int>& out) const {
  int found = 0;
  if (!line || n < 2) return 0;
  _FRECT box{line[0].x, line[0].y, line[0].x, line[0].y};
  for (int i = 1; i < n; ++i) {
    box.x1 = std::min(box.x1, line[i].x), box.y1 = std::min(box.y1, line[i].y);
    box.x2 = std::max(box.x2, line[i].x), box.y2 = std::max(box.y2, line[i].y);
  }
  const double e = std::fabs(extend);
  for (int id = 1; id <= m_Arcs.count; ++id) {
    const _ARC* a = GetArc(id);
    if (!a || !a->AP || a->nAP < 2) continue;
    // Both boxes grow by the extension, because arc and line segments are both lengthened below.
    if (a->Box.x2 + e < box.x1 - e || a->Box.x1 - e > box.x2 + e || a->Box.y2 + e < box.y1 - e ||
        a->Box.y1 - e > box.y2 + e)
      continue;
    bool meets = false;
    for (int i = 0; i + 1 < a->nAP && !meets; ++i) {
      _FPOINT p1 = a->AP[i], p2 = a->AP[i + 1];
      Lengthen(p1, p2, extend);
      for (int k = 0; k + 1 < n && !meets; ++k) {
        _FPOINT q1 = line[k], q2 = line[k + 1];
        Lengthen(q1, q2, extend);
        meets = SegmentsMeet(p1, p2, q1, q2, touch != 0);
      }
    }
    // The IDs are appended in ascending order, once per arc; what the list held before stays.
    if (meets) out.Add(id), ++found;
  }
  return found;
}

int KvtLayer::SearchNearArc(const _FPOINT& p, double dx, double dy) const {
  dx = std::fabs(dx), dy = std::fabs(dy);
  if (!(dx > 0) && !(dy > 0)) return 0;
  if (!(dx > 0)) dx = dy;
  // A tolerance given for one axis only serves for both. With dx 10 and dy 5 the scale is 2, so a
  // point 4 away in y counts as 8, within the radius of 10.
  if (!(dy > 0)) dy = dx;
  // Distances are taken with y scaled so that the tolerance becomes a circle of radius dx.
  const double sy = dx / dy;
  const _FPOINT q(p.x, p.y * sy, 0);
  int best = 0;
  double bestSq = dx * dx;
  for (int id = 1; id <= m_Arcs.count; ++id) {
    const _ARC* a = GetArc(id);
    if (!a || !a->AP || a->nAP < 1) continue;
    if (p.x < a->Box.x1 - dx || p.x > a->Box.x2 + dx || p.y < a->Box.y1 - dy || p.y > a->Box.y2 + dy) continue;
    for (int i = 0; i < a->nAP; ++i) {
      const _FPOINT s(a->AP[i].x, a->AP[i].y * sy, 0);
      // The last vertex forms a segment of no length, which lets an arc with a single vertex be
      // found too.
      const _FPOINT t = i + 1 < a->nAP ? _FPOINT(a->AP[i + 1].x, a->AP[i + 1].y * sy, 0) : s;
      const double d = SegmentDistanceSq(s, t, q);
      // A distance equal to the tolerance is accepted for the first hit only; after that it must
      // be smaller, so the lowest ID wins a tie.
      if (d <= bestSq && (!best || d < bestSq)) bestSq = d, best = id;
    }
  }
  return best;
}
