// The polygon tree: point location down the tree, the containment test of
// one polygon, and deleting a polygon (its children go to its parent).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "geom/PolygonArea.h"
#include "geom/RayCrossingCounter.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "layer/KvtLayerServices.h"
#include "layer/topology/RingHelpers.h"
#include "geom/SegmentBoxGrid.h"
#include "layer/topology/PolPointLocator.h"

// A polygon's boundary arcs, their points one after the other (the parity
// test reads each arc forwards whatever the sign of its reference), in a
// grid of segment boxes. The segment from the last point of one arc to the
// first of the next is no side: it is listed but skipped.
struct PolPointLocator::Sides {
  Sides(const KvtLayer& layer, const int32_t* list, int n) : refs(list), count(n), firstDead(n) {
    for (int r = 0; r < count; ++r) {
      const int id = ArcNumber(refs[r]);
      if (firstDead == count && !(id >= 1 && layer.GetArc(id, 0))) firstDead = r;
      // Every listed arc record, live or not (a test stops at the first dead one).
      const _ARC* arc = id >= 0 ? layer.GetArc(id, 1) : nullptr;
      if (!arc || !arc->AP || arc->nAP < 2) continue;
      if (!points.empty()) refAt.push_back(-1);
      for (int i = 0; i < arc->nAP; ++i) {
        points.push_back(arc->AP[i]);
        scale = std::max({scale, std::fabs(arc->AP[i].x), std::fabs(arc->AP[i].y)});
        if (i + 1 < arc->nAP) refAt.push_back(r);
      }
    }
    grid = std::make_unique<SegmentBoxGrid>(points.data(), static_cast<int>(points.size()),
                                            SegmentBoxGrid::Cells::kColumns);
    if (!std::isfinite(scale)) scale = 0;  // the grid lists every segment then
  }

  // The segments whose x ranges may meet [x - w, x + w], widened by far more
  // than the rounding of the tests' differences at the polygon's magnitude.
  void Column(double x, double w, std::vector<int>& out) const {
    const double pad = w + 1e-12 * (1 + scale + std::fabs(x));
    grid->ColumnCandidates(x - pad, x + pad, out);
  }

  const int32_t* refs;
  int count;
  int firstDead;  // the first position naming no live arc; count when none
  double scale = 0;
  std::vector<_FPOINT> points;
  std::vector<int> refAt;  // per segment: its arc's position in refs, -1 between two arcs
  std::unique_ptr<SegmentBoxGrid> grid;
  mutable std::vector<int> column;
};

namespace {

// The live arc of a boundary reference; null for an ID outside 1..count or
// an arc that is not live.
const _ARC* BoundaryArc(const KvtLayer& layer, int32_t ref) {
  const int id = ArcNumber(ref);
  return id >= 1 ? layer.GetArc(id, 0) : nullptr;
}

}  // namespace

namespace {

// One point-in-polygon test over a polygon's sides, in ring order. The
// layer's tolerance s decides next to a vertex (the point is on the
// boundary there), and, when the boundary is asked for (option 0x1), beside
// a near-vertical side or on any other side; everywhere else the exact
// upward ray does. A point exactly on a side is inside when the polygon
// lies just above it or the side is near-vertical (without 0x1).
struct PolygonProbe {
  PolygonProbe(const _FPOINT& p, double tolerance, int flags)
      : px(p.x), py(p.y), s(tolerance), options(flags), exact(p, RingLocator::Ray::kUp) {}

  // One side (a, b): true when the tolerance decides the answer (then in result).
  bool Side(const _FPOINT& a, const _FPOINT& b, int& result) {
    if ((std::fabs(px - a.x) < s && std::fabs(py - a.y) < s) || (std::fabs(px - b.x) < s && std::fabs(py - b.y) < s)) {
      result = (options & 0x1) ? -1 : 0;
      return true;
    }
    const bool nearVertical = std::fabs(a.x - b.x) < s;
    if ((options & 0x1) && nearVertical && std::fabs(px - a.x) < s && py >= std::min(a.y, b.y) &&
        py <= std::max(a.y, b.y)) {
      result = -1;
      return true;
    }
    if ((options & 0x1) && !nearVertical) {
      const _FPOINT& l = a.x < b.x ? a : b;
      const _FPOINT& r = a.x < b.x ? b : a;
      if (l.x <= px && px < r.x && !(py > l.y && py > r.y) && !(l.y > py && r.y > py) &&
          std::fabs(l.y + (r.y - l.y) * (px - l.x) / (r.x - l.x) - py) < 1e-14) {
        result = -1;
        return true;
      }
    }
    const bool wasOn = exact.OnBoundary();
    exact.Side(a, b);
    if (!wasOn && exact.OnBoundary()) onNearVertical = nearVertical;
    return false;
  }

  // The answer when no side decided: 1 inside, 0 outside, -1 on the boundary under 0x1.
  int Answer() const {
    if (!exact.OnBoundary()) return exact.Location() > 0 ? 1 : 0;
    if (options & 0x1) return -1;
    return onNearVertical || exact.OddCrossings() ? 1 : 0;
  }

  double px, py, s;
  int options;
  RingLocator exact;
  bool onNearVertical = false;
};

// Whether the test reads the arc's sides at all.
bool ProbeReadsArc(const PolygonProbe& q, const _ARC& arc) {
  return !(q.px < arc.Box.x1 || q.px > arc.Box.x2 || q.py > arc.Box.y2 || !arc.AP);
}

}  // namespace

int LayerTopologySteps::RingCrossings(const KvtLayer& layer, const _FPOINT& pt, const int32_t* refs, int count,
                                      int options) {
  PolygonProbe q(pt, layer.GetEpsilon(), options);
  for (int r = 0; r < count; ++r) {
    const _ARC* arc = BoundaryArc(layer, refs[r]);
    if (!arc) return 0;
    if (!ProbeReadsArc(q, *arc)) continue;
    int result = 0;
    for (int i = 0; i + 1 < arc->nAP; ++i)
      if (q.Side(arc->AP[i], arc->AP[i + 1], result)) return result;
  }
  return q.Answer();
}

int PolWindsAround(const _FPOINT& pt, const int32_t* refs, int count, int /*options*/, const KvtLayer& layer) {
  double sum = 0;
  for (int r = 0; r < count; ++r) {
    const _ARC* arc = BoundaryArc(layer, refs[r]);
    if (!arc) return 0;
    if (!arc->AP) continue;
    const bool forwards = refs[r] > 0;
    for (int k = 0; k + 1 < arc->nAP; ++k) {
      const _FPOINT& v = arc->AP[forwards ? k : arc->nAP - 1 - k];
      const _FPOINT& w = arc->AP[forwards ? k + 1 : arc->nAP - 2 - k];
      const double ux = v.x - pt.x, uy = v.y - pt.y, wx = w.x - pt.x, wy = w.y - pt.y;
      sum += std::atan2(ux * wy - uy * wx, ux * wx + uy * wy);
    }
  }
  return std::fabs(sum) >= 6.283185307079586 ? 1 : 0;
}

int PolContainsPoint(const KvtLayer& layer, const _FPOINT& p, int id, int flags) {
  const _POL* pol = id >= 1 ? layer.GetPol(id, 0) : nullptr;
  if (!pol || !std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
  if (p.x < pol->Box.x1 || p.x > pol->Box.x2 || p.y < pol->Box.y1 || p.y > pol->Box.y2) return 0;
  if (pol->nPBA <= 0 || !pol->PBA) return 0;
  const int c = LayerTopologySteps::RingCrossings(layer, p, pol->PBA, pol->nPBA, flags);
  if (c == 0 && (flags & 0x10000)) return PolWindsAround(p, pol->PBA, pol->nPBA, flags, layer);
  return c;
}

PolPointLocator::PolPointLocator(const KvtLayer& layer) : layer(layer) {}

PolPointLocator::~PolPointLocator() = default;

PolPointLocator::Sides* PolPointLocator::SidesOf(int id, const _POL& pol) {
  // A polygon of few sides, or asked once or twice, is read straight.
  constexpr int kGridSides = 64;
  if (auto it = grids.find(id); it != grids.end()) {
    if (it->second->refs == pol.PBA && it->second->count == pol.nPBA) return it->second.get();
    grids.erase(it);  // its boundary list was replaced
  }
  // A grid costs a few straight reads: worth it from the third ask on.
  if (++asked[id] < 3) return nullptr;
  int sides = 0;
  for (int r = 0; r < pol.nPBA && sides < kGridSides; ++r)
    if (const _ARC* arc = layer.GetArc(ArcNumber(pol.PBA[r]), 1); arc && arc->AP) sides += arc->nAP - 1;
  if (sides < kGridSides) return nullptr;
  auto made = std::make_unique<Sides>(layer, pol.PBA, pol.nPBA);
  Sides* out = made.get();
  grids[id] = std::move(made);
  return out;
}

int PolPointLocator::Contains(const _FPOINT& p, int id, int flags) {
  const _POL* pol = id >= 1 ? layer.GetPol(id, 0) : nullptr;
  if (!pol || !std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
  if (p.x < pol->Box.x1 || p.x > pol->Box.x2 || p.y < pol->Box.y1 || p.y > pol->Box.y2) return 0;
  if (pol->nPBA <= 0 || !pol->PBA) return 0;
  const Sides* sides = SidesOf(id, *pol);
  if (!sides) return PolContainsPoint(layer, p, id, flags);
  PolygonProbe q(p, layer.GetEpsilon(), flags);
  int c = -2;
  std::vector<int>& column = sides->column;
  sides->Column(p.x, 2 * std::fabs(q.s), column);
  for (const int j : column) {
    const int r = sides->refAt[static_cast<size_t>(j)];
    if (r < 0) continue;
    if (r >= sides->firstDead) break;
    const _ARC* arc = BoundaryArc(layer, pol->PBA[r]);
    if (!ProbeReadsArc(q, *arc)) continue;
    if (int result = 0; q.Side(sides->points[static_cast<size_t>(j)], sides->points[static_cast<size_t>(j) + 1], result)) {
      c = result;
      break;
    }
  }
  if (c == -2) c = sides->firstDead < sides->count ? 0 : q.Answer();
  if (c == 0 && (flags & 0x10000)) return PolWindsAround(p, pol->PBA, pol->nPBA, flags, layer);
  return c;
}

const _FPOINT* PolPointLocator::StartOf(const KvtLayer& layer, int a) {
  const int n = PolTable(layer).count;
  if (a < 1 || a > n || !PolTable(layer).rec) return nullptr;
  const _POL& pa = PolTable(layer).rec[a];
  if (pa.Status != 1 || pa.nPBA < 1 || !pa.PBA) return nullptr;
  const _ARC* arc = layer.GetArc(ArcNumber(pa.PBA[0]), 0);
  if (!arc || !arc->AP || arc->nAP < 1) return nullptr;
  return &arc->AP[0];
}

int PolPointLocator::StartsIn(int a, int b) {
  const _FPOINT* start = StartOf(layer, a);
  return start && Contains(*start, b, 0) ? 1 : 0;
}

int LayerTopologySteps::FindPolDown(const KvtLayer& layer, const _FPOINT& p, int id, int options, const BYTE* mask,
                                    int depth) {
  const int count = PolTable(layer).count;
  if (count <= 0 || depth > count) return 0;
  if (!PolContainsPoint(layer, p, id, options)) return 0;
  const _POL* pol = layer.GetPol(id, 0);
  int hole = 0;
  for (int c = 0; c < pol->nPCH && pol->PCH; ++c) {
    const int child = pol->PCH[c];
    if (child == id || child < 1 || child > count) continue;
    if (mask && !mask[child]) continue;
    const int r = LayerTopologySteps::FindPolDown(layer, p, child, options, mask, depth + 1);
    if (r > 0) return r;
    if (r < 0) hole = r;
  }
  if (pol->Flag & ELEM_EXCLUDED) return (options & 0x8000) ? id : -id;
  if (!hole) return id;
  return id < 1 ? 0 : hole;
}

int FindPolUnder(const KvtLayer& layer, const _FPOINT& p, int id, int options) {
  return LayerTopologySteps::FindPolDown(layer, p, id, options, nullptr, 0);
}

int FindPolUnderMasked(const KvtLayer& layer, const _FPOINT& p, int id, int options, const BYTE* mask) {
  return LayerTopologySteps::FindPolDown(layer, p, id, options, mask, 0);
}

int LayerTopologySteps::FindPolAtPoint(const KvtLayer& layer, const _FPOINT& p, int start, int flags) {
  if (PolTable(layer).count <= 0) return 0;
  if (start != 0) {
    const int r = FindPolUnder(layer, p, start, flags);
    return r > 0 ? r : 0;
  }
  const _POL* root = layer.GetPol(0, 1);
  for (int c = 0; root && root->PCH && c < root->nPCH; ++c) {
    const int r = FindPolUnder(layer, p, root->PCH[c], flags);
    if (r > 0) return r;
  }
  return 0;
}

int LayerTopologySteps::GetPolDepthAtPoint(const KvtLayer& layer, const _FPOINT& p, int id, int depth) {
  // Bounded like the descent above: a child list that loops ends.
  for (int steps = 0; steps <= PolTable(layer).count; ++steps) {
    if (PolTable(layer).count <= 0 || id < 0 || id > PolTable(layer).count) return depth;
    const _POL* pol = layer.GetPol(id, id == 0 ? 1 : 0);
    if (!pol) return depth;
    int next = -1;
    for (int c = 0; c < pol->nPCH && pol->PCH && next < 0; ++c)
      if (pol->PCH[c] != id && PolContainsPoint(layer, p, pol->PCH[c], 0)) next = pol->PCH[c];
    if (next < 0) return depth;
    id = next;
    ++depth;
  }
  return depth;
}

int LogPolChange(KvtLayer& layer, int id) {
  if (!layer.IsChangeLogOn()) return 0;
  KvtMgr* project = layer.GetMgr();
  return project ? KvtLayerGetServices().LogPolChange(project, layer.GetId(), id) : 0;
}

int LayerTopologySteps::LiveAncestor(const KvtLayer& layer, int id) {
  // Parent chains come from files: a chain that loops ends at the root.
  for (int steps = 0; id > 0 && id <= PolTable(layer).count && steps <= PolTable(layer).count;
       ++steps) {
    const _POL& p = PolTable(layer).rec[id];
    if (p.Status == 1) return id;
    id = p.PAR;
  }
  return 0;
}

int LayerTopologySteps::DeletePol(KvtLayer& layer, int id) {
  if (id < 1 || id > PolTable(layer).count || !PolTable(layer).rec) return 0;
  _POL& pol = ElementTables(layer).pols.rec[id];
  if (pol.Status != 1 && pol.Status != 2) return 0;
  pol.Status = 0;
  const int par = pol.PAR;
  if (par >= 0 && par <= PolTable(layer).count) {
    _POL& parent = ElementTables(layer).pols.rec[par];
    for (int c = 0; c < parent.nPCH && parent.PCH; ++c)
      if (parent.PCH[c] == id) {
        std::memmove(parent.PCH + c, parent.PCH + c + 1, static_cast<size_t>(parent.nPCH - c - 1) * 4);
        --parent.nPCH;
        break;
      }
  }
  // The children go to the parent, or past a parent that is not live (or
  // out of range) to the nearest live ancestor, so none is left in no list.
  const int to = (par >= 0 && par <= PolTable(layer).count)
                     ? (par == 0 ? 0 : LayerTopologySteps::LiveAncestor(layer, par))
                     : 0;
  if (pol.nPCH > 0 && pol.PCH) {
    _POL& target = ElementTables(layer).pols.rec[to];
    auto* grown = static_cast<int32_t*>(layer.ReallocMem(target.PCH, target.nPCH * 4, (target.nPCH + pol.nPCH) * 4));
    if (grown) {
      target.PCH = grown;
      for (int c = 0; c < pol.nPCH; ++c) {
        target.PCH[target.nPCH++] = pol.PCH[c];
        if (pol.PCH[c] >= 1 && pol.PCH[c] <= PolTable(layer).count)
          ElementTables(layer).SetPolParent(pol.PCH[c], to);
      }
    }
  }
  KvtLayer::TouchRecord(&pol, 0);
  layer.FreeMem(pol.PBA);
  layer.FreeMem(pol.PCH);
  pol.PBA = pol.PCH = nullptr;
  pol.nPBA = pol.nPCH = 0;
  pol.PAR = 0;
  ElementTables(layer).ClearRowOnDelete(KIND_POL, id);
  layer.SetModified(TRUE);
  return 1;
}
