// Label points of polygons: one point inside a polygon and away from its
// holes, found by the area centroid where that is inside, else by the scan
// converter; and the points of all polygons at once. A point counts when
// the polygon is the innermost one there.
//
// The inner-point method switch (span consumer for polygons without
// children, or the plain scan converter for all) is an argument here, never
// process-wide state: a nested search gets its own value, so concurrent
// label searches and the painter never see another call's choice.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "geom/PointInPolygon.h"
#include "geom/PolygonArea.h"
#include "geom/PolyMask.h"
#include "geom/Simplify.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "layer/topology/Rings.h"
#include "util/HxProgress.h"

namespace {

constexpr int kBulkAutoAbove = 10000;  // ring points above which the bulk search goes automatic
constexpr int kMaxLabelChildren = 100000;
constexpr int64_t kMaxLabelPoints = 1000000;

// The area centroid of the closed run without its closing point (the last
// point joined to the first); 0 when the area is zero or not finite.
int RunCentroid(const HxArray<_FPOINT>& pts, _FPOINT& out) {
  const int64_t n = pts.GetSize() - 1;
  _FPOINT c;
  if (n < 3 || n > INT_MAX || !PolygonCentroidArray(pts.GetData(), static_cast<int>(n), &c)) return 0;
  if (!std::isfinite(c.z) || !std::isfinite(c.x) || !std::isfinite(c.y)) return 0;
  out.x = c.x;
  out.y = c.y;
  return 1;
}

// 1 when the innermost polygon at p is `id` (excluded polygons count). In a
// planar layer that is: id holds p and none of its children does, which
// asks only id and its children; loop polygons may overlap, so there the
// walk down the tree from the top decides.
int LocatesTo(const KvtLayer& layer, int id, const _FPOINT& p) {
  if (layer.GetPolType() == 1) {
    const int found = LayerTopologySteps::FindPolAtPoint(layer, p, 0, 0x8000);
    return (found == id || found == -id) ? 1 : 0;
  }
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol || !PolContainsPoint(layer, p, id, 0)) return 0;
  for (int c = 0; c < pol->nPCH && pol->PCH; ++c)
    if (pol->PCH[c] != id && PolContainsPoint(layer, p, pol->PCH[c], 0)) return 0;
  return 1;
}

// True when p lies farther than the layer's epsilon from every side of the
// closed run.
bool OffRing(const KvtLayer& layer, const HxArray<_FPOINT>& pts, const _FPOINT& p) {
  const double eps = layer.GetEpsilon();
  const double limit = eps > 0 ? eps * eps : 0;
  for (int64_t k = 1; k < pts.GetSize(); ++k)
    if (SegmentDistanceSq(pts[k - 1], pts[k], p) <= limit) return false;
  return true;
}

}  // namespace

int GetPolPointsWithHoles(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, int children, int /*option*/,
                          HxArray<BYTE>* marks) {
  points.RemoveAll();
  if (marks) marks->RemoveAll();
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol || !GetPolPoints(layer, id, points, 0, 0) || points.GetSize() < 1) return 0;
  const _FPOINT first = points[0];
  auto mark = [&](BYTE m) {
    if (marks) marks->Add(m);
  };
  for (int64_t k = 0; k < points.GetSize(); ++k) mark(0);
  if (!children) return 1;
  HxArray<_FPOINT> ring;
  for (int c = 0; c < pol->nPCH && pol->PCH; ++c) {
    const int child = pol->PCH[c];
    if (child == id || !layer.GetPol(child, 0)) continue;
    ring.RemoveAll();
    if (!GetPolPoints(layer, child, ring, 0, 0) || ring.GetSize() < 1) continue;
    for (int64_t k = ring.GetSize() - 1; k >= 0; --k) {
      points.Add(ring[k]);
      mark(k == ring.GetSize() - 1 ? 1 : 0);
    }
    points.Add(first);
    mark(1);
  }
  return 1;
}

int GetPolInnerPoint(const KvtLayer& layer, int id, _FPOINT& out, int position, int level) {
  return LayerTopologySteps::PolInnerPoint(layer, id, out, position, level, 1);
}

int LayerTopologySteps::PolInnerPoint(const KvtLayer& layer, int id, _FPOINT& out, int position, int level,
                                      int spanConsumer) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol) return 0;
  HxArray<_FPOINT> pts;
  if (!GetPolPointsWithHoles(layer, id, pts, 1, 0, nullptr) || pts.GetSize() < 1) return 0;
  const int n = static_cast<int>(pts.GetSize());

  if (position == 999) {
    // Just inside the first edge: its middle moved a thousandth of its length to its right.
    const _FPOINT p0 = pts[0];
    _FPOINT p1(0, 0, 0);
    for (int k = 1; k < n; ++k)
      if (!layer.IsSamePoint(pts[k], p0)) {
        p1 = pts[k];
        break;
      }
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    out.x = (p0.x + p1.x) / 2 + dy / 1000;
    out.y = (p0.y + p1.y) / 2 - dx / 1000;
    return 1;
  }
  const bool childless = pol->nPCH <= 0;
  if (position == 0 && childless) {
    _FPOINT c;
    // The centroid of a ring bent about a neighbour (a C round a square) may
    // lie on the ring itself, or within the rounding of it, where the point
    // names the neighbour as well: it is taken only off the ring.
    if (RunCentroid(pts, c) && ClassifyPointInPolygonArray(c, pts.GetData(), n) > 0 && OffRing(layer, pts, c) &&
        LocatesTo(layer, id, c)) {
      out = _FPOINT(c.x, c.y, 1);
      return 1;
    }
  }
  _FPOINT found;
  int ok = 0;
  if (spanConsumer && childless) {
    PolyMaskToPnt spans;
    spans.SetLevel(level);
    ok = spans.Run(pts.GetData(), nullptr, n, position, &found, nullptr, layer.GetStepsPerUnit().x,
                   layer.GetStepsPerUnit().y, nullptr) > 0;
  } else {
    PolyMask mask;
    mask.SetPosition(position, level);
    ok = mask.FindInnerPoint(pts.GetData(), nullptr, n, &found, nullptr, 0) != 0;
  }
  if (!ok) return 0;
  out.x = found.x;
  out.y = found.y;
  if (position == 5 && level == 0 && !spanConsumer) return 1;
  if (LocatesTo(layer, id, out)) return 1;
  // In a hole, a child or outside: the middle position with the plain scan converter.
  return LayerTopologySteps::PolInnerPoint(layer, id, out, 5, 0, 0);
}

// The bulk search of both point tables. For the label-point records
// (`forLabels`) every ring keeps the position asked, every point is checked
// and a rejected one is sought again with the plain scan converter; for the
// inner points long rings go automatic, the middle position at level 0 is
// taken unchecked and the second search keeps the span consumer.
void LayerTopologySteps::CollectLabelPoints(KvtLayer& layer, std::vector<_FPOINT>& found, int position, int level,
                                            int selectedOnly, int forLabels, HxProgress* progress) {
  const int n = PolTable(layer).rec ? PolTable(layer).count : 0;
  found.assign(static_cast<size_t>(n) + 1, _FPOINT(0, 0, 0));
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n)) : 0u;
  PolyMaskToPnt spans;
  spans.SetLevel(level);
  PolyMask scan;
  scan.SetPosition(position, level);
  const bool checked = forLabels || !(position == 5 && level == 0);
  HxArray<_FPOINT> pts;
  for (int i = 1; i <= n; ++i) {
    _POL& p = ElementTables(layer).pols.rec[i];
    if (p.Status == 1 && !(p.Flag & ELEM_EXCLUDED) && (!selectedOnly || (p.Flag & 1))) {
      if (!GetPolPointsWithHoles(layer, i, pts, 1, 0, nullptr)) {
        p.Flag |= 4;
      } else {
        const int count = static_cast<int>(pts.GetSize());
        const int at0 = !forLabels && count > kBulkAutoAbove ? 0 : position;
        _FPOINT at;
        const int ok = p.nPCH <= 0 ? spans.Run(pts.GetData(), nullptr, count, at0, &at, nullptr,
                                               layer.GetStepsPerUnit().x, layer.GetStepsPerUnit().y, nullptr) > 0
                                   : scan.FindInnerPoint(pts.GetData(), nullptr, count, &at, nullptr, 0) > 0;
        if (ok) {
          if (checked && !LocatesTo(layer, i, at)) {
            _FPOINT again = at;
            if (LayerTopologySteps::PolInnerPoint(layer, i, again, 5, 0, forLabels ? 0 : 1)) at = again;
          }
          found[static_cast<size_t>(i)] = _FPOINT(at.x, at.y, 1);
        }
      }
    }
    if (mask && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, n)) break;
  }
}

int GetPolInnerPoints(KvtLayer& layer, HxArray<_FPOINT>& out, int position, int level, HxProgress* progress) {
  std::vector<_FPOINT> found;
  LayerTopologySteps::CollectLabelPoints(layer, found, position, level, 0, 0, progress);
  out.SetSize(static_cast<int64_t>(found.size()));
  for (size_t i = 0; i < found.size(); ++i) out[static_cast<int64_t>(i)] = found[i];
  return 1;
}

int GetPolLabelPnts(KvtLayer& layer, HxArray<_PNT>& out, int position, int level, int selectedOnly,
                    HxProgress* progress) {
  std::vector<_FPOINT> found;
  LayerTopologySteps::CollectLabelPoints(layer, found, position, level, selectedOnly, 1, progress);
  out.SetSize(static_cast<int64_t>(found.size()));
  for (size_t i = 0; i < found.size(); ++i) {
    _PNT& r = out[static_cast<int64_t>(i)];
    r = _PNT{};
    if (found[i].z > 0) {
      r.Status = 1;
      r.SetP(_FPOINT(found[i].x, found[i].y, 0));
    }
  }
  return 1;
}

int LayerTopologySteps::BuiltLabelPoint(const KvtLayer& layer, int id, _FPOINT& at, BuiltLabelScratch& scratch) {
  const _POL* p = layer.GetPol(id, 0);
  if (!p) return 0;
  if (p->nPCH > kMaxLabelChildren) return -2;
  HxArray<_FPOINT>& pts = scratch.pts;
  if (!GetPolPointsWithHoles(layer, id, pts, 1, 0, nullptr)) return -1;
  if (pts.GetSize() > kMaxLabelPoints) return -2;
  const int count = static_cast<int>(pts.GetSize());
  int ok = 0;
  if (p->nPCH > 0) {
    PolyMask& scan = scratch.scan;
    scan.SetPosition(5, 0);
    ok = scan.FindInnerPoint(pts.GetData(), nullptr, count, &at, nullptr, 0) > 0;
  } else {
    ok = RunCentroid(pts, at) && OffRing(layer, pts, at) && LocatesTo(layer, id, at);
    if (!ok) {
      PolyMaskToPnt& spans = scratch.spans;
      spans.SetLevel(count > kBulkAutoAbove ? 0 : 5);
      ok = spans.Run(pts.GetData(), nullptr, count, 0, &at, nullptr, layer.GetStepsPerUnit().x,
                     layer.GetStepsPerUnit().y, nullptr) > 0;
    }
  }
  if (!ok) return 0;
  if (!LocatesTo(layer, id, at)) {
    _FPOINT again;
    if (GetPolInnerPoint(layer, id, again, 0, 0)) at = again;
  }
  at = _FPOINT(at.x, at.y, 1.0);
  return 1;
}

void LayerTopologySteps::PlaceBuiltLabelPoints(KvtLayer& layer, unsigned options, _POLBUILDSTAT& st,
                                               HxProgress* progress, int first) {
  first = std::max(first, 1);
  const int n = PolTable(layer).rec ? PolTable(layer).count : 0;
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n)) : 0u;
  std::vector<_FPOINT> labels(static_cast<size_t>(n) + 1, _FPOINT(0, 0, 0));
  {
    BuiltLabelScratch scratch;
    for (int i = first; i <= n; ++i) {
      if (mask && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, n)) break;
      _POL& p = ElementTables(layer).pols.rec[i];
      if (p.Status != 1 || (p.Flag & ELEM_EXCLUDED)) continue;
      _FPOINT at;
      const int found = BuiltLabelPoint(layer, i, at, scratch);
      if (found == -2) ++st.nNoLabel;
      if (found == -1) p.Flag |= 4;
      if (found == 1) labels[static_cast<size_t>(i)] = at;
    }
  }
  if (options & 4) {
    // Every point checked again.
    for (int i = first; i <= n; ++i) {
      _POL& p = ElementTables(layer).pols.rec[i];
      _FPOINT& at = labels[static_cast<size_t>(i)];
      if (p.Status == 1 && !(at.z > 0 && LocatesTo(layer, i, at))) {
        _FPOINT again;
        if (GetPolInnerPoint(layer, i, again, 0, 0)) at = _FPOINT(again.x, again.y, 1.0);
      }
      p.CP = at;
    }
  } else {
    for (int i = first; i <= n; ++i) {
      _POL& p = ElementTables(layer).pols.rec[i];
      if (p.Status == 1 && labels[static_cast<size_t>(i)].z > 0) p.CP = labels[static_cast<size_t>(i)];
    }
  }
  if (options & 2)
    for (int i = first; i <= n; ++i)
      if (ElementTables(layer).pols.rec[i].CP.z > 0) ElementTables(layer).pols.rec[i].CP.z = 2.0;
}
