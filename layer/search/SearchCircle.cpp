// KvtLayer::SearchByCircle: the elements of one kind in, or reaching into,
// the ellipse inscribed in a rectangle (a circle for a square). A linear
// scan over the kind's table; reads the layer only.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/GeomArrays.h"
#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/search/Search.h"
#include "layer/search/SearchSetup.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"

namespace {

struct CircleSearch final : LayerAreaTest {
  explicit CircleSearch(const KvtLayer& l) : layer(l) {}
  const KvtLayer& layer;
  _FPOINT c;
  double a = 0, b = 0, r = 1.0;
  unsigned options = 0;

  int Selected(uint32_t flag) const override { return !(options & kCircleSelected) || (flag & ELEM_SELECTED); }
  // In the rectangle and in the ellipse.
  int Inside(const _FPOINT& q) const { return PointOutcode(q, box) == 0 && InsideEllipse(q.x - c.x, q.y - c.y, a, b); }
  int PositionFound(const _FPOINT& q) const override { return Inside(q); }
  // The nearest point of segment p-q to the centre lies in the ellipse.
  int SegmentReaches(const _FPOINT& p, const _FPOINT& q, int strict) const {
    _FPOINT offset;
    SegmentNearestToRectCentreScaled(&offset, p, q, box, r, nullptr);
    return InsideEllipse(offset.x, offset.y, a, b, strict);
  }
  int AllInside(const _FPOINT* pts, int64_t n) const {
    for (int64_t i = 0; i < n; ++i)
      if (!Inside(pts[i])) return 0;
    return 1;
  }
  int AnySegmentReaches(const _FPOINT* pts, int64_t n, int strict) const {
    for (int64_t i = 0; i + 1 < n; ++i)
      if (SegmentReaches(pts[i], pts[i + 1], strict)) return 1;
    return 0;
  }
  int ArcFound(const _ARC& arc) const override {
    if (options & kCircleTouch) return AnySegmentReaches(arc.AP, arc.nAP, 0);
    return AllInside(arc.AP, arc.nAP);
  }
  int PolFound(int id) const override;
};

int CircleSearch::PolFound(int id) const {
  HxArray<_FPOINT> ring;
  if (!GetPolPoints(layer, id, ring, 0, 0)) return 0;
  const _FPOINT* pts = ring.GetData();
  const int64_t n = ring.GetSize();
  if (!(options & kCircleTouch)) return AllInside(pts, n);
  for (int64_t i = 0; i < n; ++i)
    if (Inside(pts[i])) return 1;
  if (AnySegmentReaches(pts, n, 0)) return 1;
  // The circle lies inside the outer ring: it touches the polygon unless it
  // lies wholly inside a child (the centre in a child ring that reaches
  // nowhere into the circle). A child ring passing through the circle
  // leaves part of the circle in the polygon itself.
  if (!PolContainsPoint(layer, c, id, 0)) return 0;
  const _POL* pol = layer.GetPol(id);
  const int capacity = pol->nPCH + 2;
  std::vector<HxArray<_FPOINT>> holes(static_cast<size_t>(capacity));
  const int m = GetHoleRings(layer, id, holes.data(), capacity);
  for (int k = 0; k < m; ++k) {
    if (AnySegmentReaches(holes[k].GetData(), holes[k].GetSize(), 1)) return 1;
    if (ClassifyPointInPolygon(c, holes[k]) > 0) return 0;
  }
  return 1;
}

}  // namespace

int SearchByCircle(const KvtLayer& layer, const _FRECT& rect, int kind, std::vector<_ITEMID>& out, int options,
                   double scale) {
  if (!std::isfinite(rect.x1) || !std::isfinite(rect.y1) || !std::isfinite(rect.x2) || !std::isfinite(rect.y2))
    return static_cast<int>(out.size());
  CircleSearch s(layer);
  s.box = _FRECT(std::min(rect.x1, rect.x2), std::min(rect.y1, rect.y2), std::max(rect.x1, rect.x2),
                  std::max(rect.y1, rect.y2));
  s.c = _FPOINT((rect.x1 + rect.x2) / 2, (rect.y1 + rect.y2) / 2);
  s.a = std::fabs(rect.x2 - rect.x1) / 2;
  s.b = std::fabs(rect.y2 - rect.y1) / 2;
  s.r = SearchAspect(layer, s.a, s.c);
  s.options = static_cast<unsigned>(options);
  LayerSearchSetup setup;
  PrepareLayerSearch(layer, kind, scale, nullptr, setup);
  if (!setup.switches) s.options &= ~kCircleDisplay;
  const bool visibility = (s.options & kCircleVisibleKeys) && setup.canTestKeys;
  if ((s.options & kCircleDisplay) && !SearchKindShown(kind, *setup.switches, setup.disp)) return 0;

  return CollectAreaHits(layer, kind, s, setup, visibility, scale, out);
}

int SearchByCircleSimple(const KvtLayer& layer, const _FRECT& rect, int kind, std::vector<_ITEMID>& out, int touch,
                         int display) {
  const unsigned options = (touch ? kCircleTouch : CircleOption{}) | (display ? kCircleDisplay : CircleOption{});
  return SearchByCircle(layer, rect, kind, out, static_cast<int>(options), 0.0);
}
