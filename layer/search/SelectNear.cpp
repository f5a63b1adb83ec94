// KvtLayer: geometric helpers of the selections: arcs crossing a polyline and
// the arc nearest to a point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/Orientation.h"
#include "geom/SegmentCross.h"
#include "geom/Simplify.h"
#include "layer/KvtLayer.h"
#include "layer/search/SelectNear.h"
#include "layer/topology/Rings.h"

namespace {

// A bounding-box test, edges included. It proves that p lies on the segment only when p is already
// known to be collinear with a and b.
bool Within(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// 1 when the segments cross; touching (an end on the other segment, collinear
// overlap) counts only with `touch`.
bool SegmentsMeet(const _FPOINT& a1, const _FPOINT& a2, const _FPOINT& b1, const _FPOINT& b2, bool touch) {
  const SegmentMeeting m = IntersectSegments(a1, a2, b1, b2).meeting;
  return m == SegmentMeeting::kCrossing || (touch && m != SegmentMeeting::kApart);
}

// The segment lengthened by `extend` at both ends.
void Lengthen(_FPOINT& a, _FPOINT& b, double extend) {
  const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  // A segment of length 0 has no direction, and dividing by its length would give NaN.
  if (extend == 0 || len == 0) return;
  // For (0,0) to (3,4) and an extend of 5 the length is 5 and the step (3,4), giving (-3,-4) to
  // (6,8).
  const double ux = dx / len * extend, uy = dy / len * extend;
  a.x -= ux, a.y -= uy, b.x += ux, b.y += uy;
}

}  // namespace

// Appends each matching arc once, in id order, without clearing out, and returns the number added
// by this call.
int ArcsCrossingLine(const KvtLayer& layer, const _FPOINT* line, int n, double extend, int touch, HxArray<int>& out) {
  int found = 0;
  if (!line || n < 2) return 0;
  _FRECT box{line[0].x, line[0].y, line[0].x, line[0].y};
  for (int i = 1; i < n; ++i) {
    box.x1 = std::min(box.x1, line[i].x), box.y1 = std::min(box.y1, line[i].y);
    box.x2 = std::max(box.x2, line[i].x), box.y2 = std::max(box.y2, line[i].y);
  }
  // Both boxes are widened, because the arc and the line are both lengthened. With e=1, an arc box
  // ending at 5 and a line starting at 6.5 must still be tested: 6 is not below 5.5.
  const double e = std::fabs(extend);
  for (int id = 1, count = layer.GetTableCount(KIND_ARC); id <= count; ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || !a->AP || a->nAP < 2) continue;
    if (a->Box.x2 + e < box.x1 - e || a->Box.x1 - e > box.x2 + e || a->Box.y2 + e < box.y1 - e ||
        a->Box.y1 - e > box.y2 + e)
      continue;
    bool meets = false;
    for (int i = 0; i + 1 < a->nAP && !meets; ++i) {
      // Lengthening works on copies, so the layer's vertices and the caller's line stay unchanged.
      _FPOINT p1 = a->AP[i], p2 = a->AP[i + 1];
      Lengthen(p1, p2, extend);
      for (int k = 0; k + 1 < n && !meets; ++k) {
        _FPOINT q1 = line[k], q2 = line[k + 1];
        Lengthen(q1, q2, extend);
        meets = SegmentsMeet(p1, p2, q1, q2, touch != 0);
      }
    }
    if (meets) out.Add(id), ++found;
  }
  return found;
}

// Returns 0 when no arc lies within the tolerance or both tolerances are zero. One missing
// tolerance takes the value of the other, which also keeps the division below away from zero.
int SearchNearArcByDistance(const KvtLayer& layer, const _FPOINT& p, double dx, double dy) {
  dx = std::fabs(dx), dy = std::fabs(dy);
  if (!(dx > 0) && !(dy > 0)) return 0;
  if (!(dx > 0)) dx = dy;
  if (!(dy > 0)) dy = dx;
  // Distances are taken with y scaled so that the tolerance becomes a circle of radius dx.
  const double sy = dx / dy;
  // With dx=2 and dy=1 the scale is 2, so an arc 1 unit above the point measures 2 and lies
  // exactly on the limit.
  const _FPOINT q(p.x, p.y * sy, 0);
  int best = 0;
  double bestSq = dx * dx;
  for (int id = 1, count = layer.GetTableCount(KIND_ARC); id <= count; ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || !a->AP || a->nAP < 1) continue;
    // This screen uses the unscaled coordinates, hence dy rather than dx for the vertical margin.
    if (p.x < a->Box.x1 - dx || p.x > a->Box.x2 + dx || p.y < a->Box.y1 - dy || p.y > a->Box.y2 + dy) continue;
    for (int i = 0; i < a->nAP; ++i) {
      const _FPOINT s(a->AP[i].x, a->AP[i].y * sy, 0);
      // The last vertex is paired with itself as a segment of length 0, so an arc with a single
      // vertex can be found too.
      const _FPOINT t = i + 1 < a->nAP ? _FPOINT(a->AP[i + 1].x, a->AP[i + 1].y * sy, 0) : s;
      const double d = SegmentDistanceSq(s, t, q);
      // The first hit may lie exactly at the tolerance, while later ones must be strictly nearer.
      // Of two equally near arcs the lower id therefore wins.
      if (d <= bestSq && (!best || d < bestSq)) bestSq = d, best = id;
    }
  }
  return best;
}

namespace {

// Rings need not repeat their first point: the loops over them join the last point to the first.
// The box has meaning only when there is at least one ring.
struct Area {
  std::vector<std::vector<_FPOINT>> rings;
  _FRECT box{};
};

// Each entry of ends is the index just past its ring. Values beyond the point array are cut back,
// and rings of fewer than three points are dropped while start still moves on.
Area MakeArea(const HxArray<_FPOINT>& points, const HxArray<int>& ends) {
  Area area;
  int start = 0;
  for (int r = 0; r < ends.GetSize(); ++r) {
    const int end = std::min(ends[r], static_cast<int>(points.GetSize()));
    if (end - start >= 3) area.rings.emplace_back(points.GetData() + start, points.GetData() + end);
    // With ends 5, 9, 14 the rings are points 0 to 4, 5 to 8 and 10 to 13; point 9 is the step
    // back and belongs to no ring.
    start = end + (r >= 1 ? 1 : 0);  // a hole is followed by the step back to the start
  }
  bool first = true;
  for (const auto& ring : area.rings)
    for (const _FPOINT& p : ring) {
      if (first) area.box = _FRECT{p.x, p.y, p.x, p.y}, first = false;
      area.box.x1 = std::min(area.box.x1, p.x), area.box.y1 = std::min(area.box.y1, p.y);
      area.box.x2 = std::max(area.box.x2, p.x), area.box.y2 = std::max(area.box.y2, p.y);
    }
  return area;
}

// 1 inside, 0 on an edge, -1 outside (holes by the even-odd rule).
int Locate(const Area& area, const _FPOINT& p) {
  bool inside = false;
  for (const auto& ring : area.rings) {
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const _FPOINT& a = ring[j];
      const _FPOINT& b = ring[i];
      // Tested before the parity, so a point on the edge of a hole also gives 0.
      if (OrientationSign(a, b, p) == 0 && Within(a, b, p)) return 0;
      // The uneven comparison counts a vertex at the height of p once and not twice, and it rules
      // out a.y equal to b.y before the division. A point in a hole flips twice, once for the hole
      // and once for the outer ring, and ends up outside.
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
  }
  return inside ? 1 : -1;
}

// Contact at a vertex or along an edge is not a crossing here. Writing k + 1 < n keeps the
// unsigned count from wrapping when n is 0.
bool CrossesArea(const Area& area, const _FPOINT* line, size_t n) {
  for (const auto& ring : area.rings)
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
      for (size_t k = 0; k + 1 < n; ++k)
        if (SegmentsMeet(ring[j], ring[i], line[k], line[k + 1], false)) return true;
  return false;
}

// Whether a line (an arc or a ring) lies inside the area, or with `crossing`, inside or across it.
bool Meets(const Area& area, const _FPOINT* line, size_t n, bool crossing) {
  bool strictlyInside = false, outside = false;
  for (size_t k = 0; k < n; ++k) {
    const int at = Locate(area, line[k]);
    strictlyInside |= at > 0;
    outside |= at < 0;
  }
  // Vertices alone do not decide: a segment between two inside points may pass through a hole, and
  // one between two outside points may cut across the area.
  const bool crosses = CrossesArea(area, line, n);
  if (!outside && !crosses) return true;
  // A line that only touches the boundary from outside has neither a point strictly inside nor a
  // crossing, so it fails even with crossing set.
  return crossing && (strictlyInside || crosses);
}

}  // namespace

// Appends to out without clearing it and returns the number added. Kinds other than arcs and
// polygons give 0.
int SearchByArea(const KvtLayer& layer, const HxArray<_FPOINT>& points, const HxArray<int>& ends, int kind,
                 int crossing, HxArray<int>& out) {
  const Area area = MakeArea(points, ends);
  if (area.rings.empty()) return 0;
  // Boxes that merely share an edge are not ruled out, since an element lying on the boundary can
  // still count as inside.
  const auto outsideBox = [&](const _FRECT& b) {
    return b.x2 < area.box.x1 || b.x1 > area.box.x2 || b.y2 < area.box.y1 || b.y1 > area.box.y2;
  };
  int found = 0;
  if (kind == KIND_ARC) {
    for (int id = 1, count = layer.GetTableCount(KIND_ARC); id <= count; ++id) {
      const _ARC* a = layer.GetArc(id);
      if (!a || !a->AP || a->nAP < 1 || outsideBox(a->Box)) continue;
      if (Meets(area, a->AP, static_cast<size_t>(a->nAP), crossing != 0)) out.Add(id), ++found;
    }
  } else if (kind == KIND_POL) {
    for (int id = 1, count = layer.GetTableCount(KIND_POL); id <= count; ++id) {
      const _POL* p = layer.GetPol(id);
      if (!p || (p->Flag & ELEM_EXCLUDED) || outsideBox(p->Box)) continue;
      HxArray<_FPOINT> ring;
      HxArray<int> ringEnds;
      if (!GetPolParts(layer, id, ring, ringEnds, 0, 0)) continue;
      if (Meets(area, ring.GetData(), static_cast<size_t>(ring.GetSize()), crossing != 0)) out.Add(id), ++found;
    }
  }
  return found;
}
