// KvtLayer::SearchByPolygon: the elements of one kind inside, or touching,
// an area of several parts (part 0 the outer ring, further parts holes).
// Every element of the kind is tested against every area point, so the cost
// grows with both. Reads the layer only.
#include <cmath>
#include <vector>

#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "geom/RingInParts.h"
#include "layer/search/Search.h"
#include "layer/search/SearchSetup.h"
#include "layer/topology/Rings.h"

namespace {

// Answers the questions CollectAreaHits asks about one element at a time. SearchByPolygon fills
// all the fields before that walk starts. The layer is held by reference, so it must outlive this
// object.
struct AreaSearch final : LayerAreaTest {
  explicit AreaSearch(const KvtLayer& l) : layer(l) {}
  const KvtLayer& layer;
  HxArray<_FPOINT> points;
  HxArray<int> ends;
  std::vector<HxArray<_FPOINT>> parts;
  // The rings closed once for the point tests: all points, and each part.
  std::vector<_FPOINT> closedAll;
  // Built in the same order as parts, so index k means the same ring in both; ArcInside uses the
  // two side by side and depends on this.
  std::vector<std::vector<_FPOINT>> closedParts;
  unsigned options = 0;

  int Selected(uint32_t flag) const override { return !(options & kAreaSelected) || (flag & ELEM_SELECTED); }
  // Against all area points taken as one ring.
  int Classify(const _FPOINT& q) const { return ClassifyClosedRing(q, closedAll); }
  int ClassifyPart(const _FPOINT& q, size_t k) const { return ClassifyClosedRing(q, closedParts[k]); }
  // The ring must already repeat its first point at the end, as the copies from ClosedRingCopy do.
  static int ClassifyClosedRing(const _FPOINT& q, const std::vector<_FPOINT>& ring) {
    return ClassifyPointInPolygonArray(q, ring.data(), static_cast<int>(ring.size()));
  }
  // With touch or inclusive, a point on the boundary (0) counts as in. Otherwise the point must be
  // strictly inside part 0 and strictly outside each later part: a point in a hole gets 1 for part
  // 0 but also 1 for the hole, not -1, and fails.
  int InArea(const _FPOINT& q) const {
    if (options & (kAreaTouch | kAreaInclusive)) return Classify(q) >= 0;
    for (size_t k = 0; k < parts.size(); ++k)
      if (ClassifyPart(q, k) != (k == 0 ? 1 : -1)) return 0;
    return 1;
  }
  // The box comparison comes first because it is far cheaper than walking the rings.
  int PositionFound(const _FPOINT& q) const override { return PointOutcode(q, box) == 0 && InArea(q); }
  int ArcTouches(const _ARC& arc) const;
  int ArcInside(const _ARC& arc) const;
  int ArcFound(const _ARC& arc) const override { return (options & kAreaTouch) ? ArcTouches(arc) : ArcInside(arc); }
  int PolFound(int id) const override;
};

// The last vertex is not classified on its own. If it alone lies inside, the last segment has to
// cross a ring, and the second loop finds that.
int AreaSearch::ArcTouches(const _ARC& arc) const {
  for (int i = 0; i + 1 < arc.nAP; ++i)
    if (Classify(arc.AP[i]) >= 0) return 1;
  for (int i = 0; i + 1 < arc.nAP; ++i)
    for (const HxArray<_FPOINT>& part : parts)
      if (SegmentCrossRing(arc.AP[i], arc.AP[i + 1], part) != 0) return 1;
  return 0;
}

int AreaSearch::ArcInside(const _ARC& arc) const {
  const bool inclusive = (options & kAreaInclusive) != 0;
  // Vertices are checked before segments, part by part. Both are needed: an arc with all its
  // vertices inside can still cut through a hole or a notch between two of them.
  for (size_t k = 0; k < parts.size(); ++k) {
    for (int i = 0; i + 1 < arc.nAP; ++i) {
      const int c = ClassifyPart(arc.AP[i], k);
      const bool ok = k == 0 ? (inclusive ? c >= 0 : c == 1) : (inclusive ? c <= 0 : c == -1);
      if (!ok) return 0;
    }
    for (int i = 0; i + 1 < arc.nAP; ++i) {
      const int x = SegmentCrossRing(arc.AP[i], arc.AP[i + 1], parts[k]);
      // Strict mode accepts only 0 from the ring test; inclusive mode refuses only -1 and lets the
      // other results pass.
      if (inclusive ? x == -1 : x != 0) return 0;
    }
  }
  // A single segment with both ends on the boundary passes the vertex test although it may span a
  // notch. With ends at (0,10) and (10,10) on the two tips of a U-shaped area, the midpoint (5,10)
  // lies outside and the arc is refused.
  if (inclusive && arc.nAP == 2) {
    const _FPOINT mid((arc.AP[0].x + arc.AP[1].x) / 2, (arc.AP[0].y + arc.AP[1].y) / 2);
    if (Classify(mid) < 0) return 0;
  }
  return 1;
}

int AreaSearch::PolFound(int id) const {
  HxArray<_FPOINT> ring;
  if (!GetPolPoints(layer, id, ring, 0, 0)) return 0;
  if (!(options & kAreaTouch)) return RingInParts(ring, points, ends, 0, (options & kAreaInclusive) ? 1 : 0);
  if (RingInParts(ring, points, ends, 1, 0)) return 1;
  // The area may lie inside the polygon, unless it lies inside a child.
  if (!RingInRing(points, ring, 0, 0)) return 0;
  // CollectAreaHits has already fetched this polygon, so the record exists here.
  const int capacity = layer.GetPol(id)->nPCH + 2;
  std::vector<HxArray<_FPOINT>> holes(static_cast<size_t>(capacity));
  // An area lying wholly within a hole does not touch the polygon, even though it lies within the
  // outer ring.
  const int m = GetHoleRings(layer, id, holes.data(), capacity);
  for (int k = 0; k < m; ++k)
    if (RingInRing(points, holes[k], 0, 0)) return 0;
  return 1;
}

// Ordered comparisons with NaN are false, so one bad coordinate would make the box and ring tests
// meaningless.
int AllFinite(const HxArray<_FPOINT>& points) {
  for (int64_t i = 0; i < points.GetSize(); ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return 0;
  return 1;
}

}  // namespace

// Hits are appended, and the result is the size of out afterwards, earlier entries included. Fewer
// than three points, or a kind that is not displayed, gives 0 and leaves out unchanged.
int SearchByPolygon(const KvtLayer& layer, const HxArray<_FPOINT>& points, const HxArray<int>& ends, int kind,
                    std::vector<_ITEMID>& out, int options, double scale) {
  AreaSearch s(layer);
  s.points.Copy(points);
  s.ends.Copy(ends);
  // Without ends, all the points form one outer ring.
  if (s.ends.GetSize() == 0) s.ends.Add(static_cast<int>(s.points.GetSize()));
  if (s.points.GetSize() < 3) return 0;
  if (!AllFinite(s.points)) return static_cast<int>(out.size());
  for (int k = 0; k < s.ends.GetSize(); ++k) {
    HxArray<_FPOINT> part;
    if (GetPointsPart(s.points, s.ends, k, part)) s.parts.push_back(std::move(part));
  }
  s.closedAll = ClosedRingCopy(s.points.GetData(), static_cast<int>(s.points.GetSize()));
  for (const HxArray<_FPOINT>& part : s.parts)
    s.closedParts.push_back(ClosedRingCopy(part.GetData(), static_cast<int>(part.GetSize())));
  // The box starts from the first point rather than from zero, which would stretch an area far
  // from the origin back to it.
  s.box = _FRECT(s.points[0].x, s.points[0].y, s.points[0].x, s.points[0].y);
  for (int64_t i = 1; i < s.points.GetSize(); ++i) {
    s.box.x1 = std::min(s.box.x1, s.points[i].x), s.box.x2 = std::max(s.box.x2, s.points[i].x);
    s.box.y1 = std::min(s.box.y1, s.points[i].y), s.box.y2 = std::max(s.box.y2, s.points[i].y);
  }
  s.options = static_cast<unsigned>(options);
  LayerSearchSetup setup;
  PrepareLayerSearch(layer, kind, scale, nullptr, setup);
  // The display check below dereferences switches, so the option is dropped when there is no
  // display mode.
  if (!setup.switches) s.options &= ~kAreaDisplay;
  const bool visibility = (s.options & kAreaVisibleKeys) && setup.canTestKeys;
  if ((s.options & kAreaDisplay) && !(s.options & kAreaNoDisplayCheck) &&
      !SearchKindShown(kind, *setup.switches, setup.disp))
    return 0;

  return CollectAreaHits(layer, kind, s, setup, visibility, scale, out);
}

int SearchByPolygonSimple(const KvtLayer& layer, const HxArray<_FPOINT>& points, const HxArray<int>& ends, int kind,
                          std::vector<_ITEMID>& out, int touch, int display) {
  // The scale of 0 passed on below keeps canTestKeys at 0, so this form does not test render keys.
  const unsigned options = (touch ? kAreaTouch : AreaOption{}) | (display ? kAreaDisplay : AreaOption{});
  return SearchByPolygon(layer, points, ends, kind, out, static_cast<int>(options), 0.0);
}

int SearchByPolygonPoints(const KvtLayer& layer, const HxArray<_FPOINT>& points, int kind, std::vector<_ITEMID>& out,
                          int touch, int display) {
  HxArray<int> ends;
  ends.Add(static_cast<int>(points.GetSize()));
  return SearchByPolygonSimple(layer, points, ends, kind, out, touch, display);
}
