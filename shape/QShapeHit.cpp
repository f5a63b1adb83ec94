// Position searches of a quick-shape set, in the set's units: the element
// under a position and the nearest vertex or edge point for snapping.
#include <cmath>

#include "geom/GeomArrays.h"
#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "shape/QShape.h"
#include "util/HxArray.h"

namespace {

// Types 21 to 80 belong to neither range, so they yield no candidate in either search.
bool IsPointKind(int type) { return (type >= 11 && type <= 20) || (type >= 81 && type <= 99); }

// The rim counts as inside. With radii 3 and 4 the offset (3, 0) gives exactly 1 and passes, while
// (3, 1) gives about 1.03 and fails.
bool InEllipse(double dx, double dy, double rx, double ry) { return std::sqrt(dx * dx / (rx * rx) + dy * dy / (ry * ry)) <= 1; }

const _FPOINT* PositionOf(const QShapeElm& e) {
  if (e.IsS()) return &static_cast<const QShapeS&>(e).Pos;
  if (e.IsT()) return &static_cast<const QShapeT&>(e).Pos;
  if (e.IsPat()) return &static_cast<const QShapePat&>(e).Pos;
  return nullptr;
}

// The position of a marker, pattern or text inside the tolerance box (and
// ellipse), with its distance; null for any other element.
const _FPOINT* PositionCandidate(const QShapeElm& e, const _FPOINT& pos, const _FRECT& box, int elliptic, double rx,
                                 double ry, double& d) {
  // Type and class must both fit: a point Type on a vector element finds no position. `d` is
  // written only when a candidate is returned.
  const _FPOINT* p = IsPointKind(e.Type) ? PositionOf(e) : nullptr;
  if (!p || PointOutcode(*p, box) != 0) return nullptr;
  const double dx = p->x - pos.x, dy = p->y - pos.y;
  if (elliptic && !InEllipse(dx, dy, rx, ry)) return nullptr;
  d = std::hypot(dx, dy);
  return p;
}

HxArray<_FPOINT> ToArray(const std::vector<_FPOINT>& points) {
  HxArray<_FPOINT> out;
  for (const _FPOINT& p : points) out.Add(p);
  return out;
}

// The first corner is repeated at the end, so walking successive pairs covers all four sides.
std::vector<_FPOINT> RectRing(const _FPOINT& a, const _FPOINT& b) {
  return {a, _FPOINT(a.x, b.y), b, _FPOINT(b.x, a.y), a};
}

}  // namespace

int KvtQShape::HitTest(const _FPOINT& pos, double rx, double ry, int elliptic) const {
  // Starts at the distance from the centre to a corner of the tolerance box. With rx 3 and ry 4
  // that is 5, and a candidate has to be strictly nearer.
  double best = std::sqrt(rx * rx + ry * ry);
  int result = -1;
  const _FRECT box{pos.x - rx, pos.y - ry, pos.x + rx, pos.y + ry};
  // Runs from the last element to the first. As `best` needs a strictly smaller distance, the
  // later element wins a tie. An area that contains the position returns at once, without a
  // comparison with `best`.
  for (int i = GetElmCount(); i >= 1; --i) {
    const QShapeElm* e = GetElm(i);
    if (!e || e->Type <= 0) continue;
    if (e->Type > 10) {
      double d = 0;
      if (!PositionCandidate(*e, pos, box, elliptic, rx, ry, d)) continue;
      if (d < best) {
        result = i;
        best = d;
      }
      continue;
    }
    if (!e->IsV()) continue;  // a vector Type on another class has no points to test
    const auto& v = static_cast<const QShapeV&>(*e);
    const _FPOINT& a = v.Points[0];
    const _FPOINT& b = v.Points[1];
    if (v.Type == 2) {
      // The two corners may come in any order, hence min and max. The border counts as inside.
      if (pos.x >= std::min(a.x, b.x) && pos.x <= std::max(a.x, b.x) && pos.y >= std::min(a.y, b.y) &&
          pos.y <= std::max(a.y, b.y))
        return i;
      continue;
    }
    if (v.Type == 3) {
      // Squares are compared, which spares the roots. Centre (0, 0) and rim (3, 4) give 25, so (3,
      // 3) with 18 is inside; the rim itself is not.
      const double r2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
      const double d2 = (pos.x - a.x) * (pos.x - a.x) + (pos.y - a.y) * (pos.y - a.y);
      if (d2 < r2) return i;
      continue;
    }
    if (v.Type == 4) {
      if (PointInPolygon(pos, ToArray(v.Points))) return i;
      continue;
    }
    // Any other vector type is tested by its edges, each running from point k - 1 to point k.
    for (size_t k = 1; k < v.Points.size(); ++k) {
      _FPOINT nearest;
      const _FPOINT off = SegmentNearestToRectCentre(v.Points[k - 1], v.Points[k], box, &nearest);
      // The ellipse is tested on the offset from the position, the box on the nearest point
      // itself.
      if (elliptic ? !InEllipse(off.x, off.y, rx, ry) : PointOutcode(nearest, box) != 0) continue;
      const double d = std::hypot(off.x, off.y);
      if (d < best) {
        result = i;
        best = d;
      }
    }
  }
  return result;
}

int KvtQShape::FindNearestPoint(const _FPOINT& pos, const double tolerance[2], int elliptic, _FPOINT* point,
                                double* distance, NearestItem* item) const {
  const double rx = tolerance[0], ry = tolerance[1];
  const _FRECT box{pos.x - rx, pos.y - ry, pos.x + rx, pos.y + ry};
  // A third of the tolerance's diagonal; a vertex nearer than this is preferred at the end
  // whatever the edge distance.
  const double e3 = std::sqrt(rx * rx + ry * ry) / 3;
  // Two separate contests: `h` is the best vertex distance and `f` the best edge distance. They
  // meet only after the loop.
  double h = 1e10, f = 1e10;
  _FPOINT vertexPoint, segmentPoint;
  NearestItem vertexItem, segmentItem;
  bool haveVertex = false, haveSegment = false;
  auto passes = [&](const _FPOINT& p, double dx, double dy) {
    return elliptic ? InEllipse(dx, dy, rx, ry) : PointOutcode(p, box) == 0;
  };
  for (int i = GetElmCount(); i >= 1; --i) {
    const QShapeElm* e = GetElm(i);
    if (!e || e->Type <= 0) continue;
    std::vector<_FPOINT> list;
    if (e->Type > 10) {
      double d = 0;
      const _FPOINT* p = PositionCandidate(*e, pos, box, elliptic, rx, ry, d);
      if (!p) continue;
      if (d < h) {
        // Markers, patterns and texts compete as vertices, with point index 0.
        h = d;
        vertexPoint = *p;
        vertexItem = NearestItem{12, e->Type, i, 0};
        haveVertex = true;
      }
      continue;
    }
    if (!e->IsV()) continue;
    const auto& v = static_cast<const QShapeV&>(*e);
    const _FPOINT& a = v.Points[0];
    const _FPOINT& b = v.Points[1];
    if (v.Type == 2) {
      const _FRECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      // Outlines clear of the tolerance box are dropped before the ring or circle is built.
      if (RectOutcode(r, box) != 0) continue;
      list = RectRing(a, b);
    } else if (v.Type == 3) {
      const double r = std::hypot(b.x - a.x, b.y - a.y);
      const _FRECT rr{a.x - r, a.y - r, a.x + r, a.y + r};
      if (RectOutcode(rr, box) != 0) continue;
      HxArray<_FPOINT> circle;
      // The circle is searched as a polyline over the full 360 degrees, so its vertices are those
      // of the polyline, not the stored rim point.
      CirclePolyline(a, r, 0, 360, circle);
      list.assign(circle.GetData(), circle.GetData() + circle.GetSize());
    } else {
      list = v.Points;
    }
    for (size_t k = 0; k < list.size(); ++k) {
      const double dx = list[k].x - pos.x, dy = list[k].y - pos.y;
      if (PointOutcode(list[k], box) != 0 || (elliptic && !InEllipse(dx, dy, rx, ry))) continue;
      const double d = std::hypot(dx, dy);
      if (d < h) {
        h = d;
        vertexPoint = list[k];
        // `k` indexes the list searched. For rectangles and circles that is the outline built
        // above, not the element's Points.
        vertexItem = NearestItem{12, e->Type, i, static_cast<int32_t>(k)};
        haveVertex = true;
      }
    }
    for (size_t k = 1; k < list.size(); ++k) {
      _FPOINT nearest;
      const _FPOINT off = SegmentNearestToRectCentre(list[k - 1], list[k], box, &nearest);
      if (!passes(nearest, off.x, off.y)) continue;
      const double d = std::hypot(off.x, off.y);
      if (d < f) {
        f = d;
        segmentPoint = nearest;
        // An edge is named by the index of its starting point.
        segmentItem = NearestItem{12, e->Type, i, static_cast<int32_t>(k - 1)};
        haveSegment = true;
      }
    }
  }
  if (!haveVertex && !haveSegment) {
    // With nothing found, `distance` gets 1e10 while `point` and `item` keep what the caller had
    // in them.
    if (distance) *distance = 1e10;
    return 0;
  }
  // A vertex wins up to twice the edge distance, or below e3. With radii 3 and 4, e3 is about
  // 1.67: h = 1.5 and f = 0.5 still pick the vertex, while h = 3 and f = 1 pick the edge.
  const bool vertexWins = haveVertex && (!haveSegment || h <= 2 * f || h < e3);
  if (point) *point = vertexWins ? vertexPoint : segmentPoint;
  if (distance) *distance = vertexWins ? h : f;
  if (item) *item = vertexWins ? vertexItem : segmentItem;
  return 1;
}
