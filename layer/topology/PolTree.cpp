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
      // The two-ray count reads every listed arc record, live or not.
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
  mutable std::vector<int> column, rayColumn;
};

namespace {

// The live arc of a boundary reference; null for an ID outside 1..count or
// an arc that is not live.
const _ARC* BoundaryArc(const KvtLayer& layer, int32_t ref) {
  const int id = ArcNumber(ref);
  return id >= 1 ? layer.GetArc(id, 0) : nullptr;
}

}  // namespace

int LayerTopologySteps::RayCrossCount(const KvtLayer& layer, double a, double b, double c, double d,
                                      const int32_t* refs, int count) {
  RayCrossingCounter counter(a, b, c, d);
  for (int r = 0; r < count; ++r) {
    const _ARC* arc = layer.GetArc(ArcNumber(refs[r]), 1);
    if (arc && arc->AP && arc->nAP > 1) counter.CountChain(arc->AP, static_cast<size_t>(arc->nAP));
  }
  return counter.Crossings();
}

namespace {

// The state of one upward-ray parity test over a polygon's sides; with a
// grid of the sides, the two rays beside a near-vertical side read it too.
struct UpwardRay {
  const KvtLayer& layer;
  const int32_t* refs;
  int count;
  double px, py, s;
  int options;
  const PolPointLocator::Sides* sides = nullptr;
  int crossings = 0;
};

int UpwardRayCount(const UpwardRay& q, double x, double y);

// One side (a, b) of the ring against the upward ray: false to go on,
// true when this side decides the answer (then in result). Sides are asked
// in ring order: the first deciding side wins.
bool RaySide(UpwardRay& q, const _FPOINT& a, const _FPOINT& b, int& result) {
  const double s = q.s, px = q.px, py = q.py;
  double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
  if ((std::fabs(px - x1) < s && std::fabs(py - y1) < s) || (std::fabs(px - x2) < s && std::fabs(py - y2) < s)) {
    result = (q.options & 0x1) ? -1 : 0;
    return true;
  }
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  } else if (std::fabs(x1 - x2) < s) {
    // A near-vertical segment: two rays beside it decide.
    if (std::fabs(px - x1) >= s) return false;
    if ((q.options & 0x1) && py >= std::min(y1, y2) && py <= std::max(y1, y2)) {
      result = -1;
      return true;
    }
    if (UpwardRayCount(q, px + s, py) & 1) {
      result = 1;
      return true;
    }
    result = UpwardRayCount(q, px - s, py) & 1;
    return true;
  }
  if (!(x1 <= px && px < x2)) return false;
  if (py > y1 && py > y2) return false;
  if (y1 > py && y2 > py) {
    ++q.crossings;
    return false;
  }
  const double yi = y1 + (y2 - y1) * (px - x1) / (x2 - x1);
  if (yi > py) {
    ++q.crossings;
  } else if ((q.options & 0x1) && std::fabs(yi - py) < 1e-14) {
    result = -1;
    return true;
  }
  return false;
}

// Whether the ray's test reads the arc's sides at all.
bool RayReadsArc(const UpwardRay& q, const _ARC& arc) {
  return !(q.px < arc.Box.x1 || q.px > arc.Box.x2 || q.py > arc.Box.y2 || !arc.AP);
}

// The upward ray's crossings from (x, y) (RayCrossCount along (0, 1)),
// through the grid when there is one: the ray steps aside where it meets
// a segment's end, and the column is read again from there on.
int UpwardRayCount(const UpwardRay& q, double x, double y) {
  if (!q.sides) return LayerTopologySteps::RayCrossCount(q.layer, x, y, 0, 1.0, q.refs, q.count);
  const PolPointLocator::Sides& sides = *q.sides;
  RayCrossingCounter counter(x, y, 0, 1.0);
  std::vector<int>& column = sides.rayColumn;
  sides.Column(x, 0, column);
  for (size_t k = 0; k < column.size();) {
    const int j = column[k++];
    if (sides.refAt[static_cast<size_t>(j)] < 0) continue;
    counter.CountSegment(sides.points[static_cast<size_t>(j)], sides.points[static_cast<size_t>(j) + 1]);
    if (counter.OriginX() == x) continue;
    x = counter.OriginX();
    sides.Column(x, 0, column);
    k = static_cast<size_t>(std::upper_bound(column.begin(), column.end(), j) - column.begin());
  }
  return counter.Crossings();
}

}  // namespace

int LayerTopologySteps::RingCrossings(const KvtLayer& layer, const _FPOINT& pt, const int32_t* refs, int count,
                                      int options) {
  UpwardRay q{layer, refs, count, pt.x, pt.y, layer.GetEpsilon(), options};
  for (int r = 0; r < count; ++r) {
    const _ARC* arc = BoundaryArc(layer, refs[r]);
    if (!arc) return 0;
    if (!RayReadsArc(q, *arc)) continue;
    int result = 0;
    for (int i = 0; i + 1 < arc->nAP; ++i)
      if (RaySide(q, arc->AP[i], arc->AP[i + 1], result)) return result;
  }
  return q.crossings & 1;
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
  UpwardRay q{layer, pol->PBA, pol->nPBA, p.x, p.y, layer.GetEpsilon(), flags, sides};
  int c = -2;
  std::vector<int>& column = sides->column;
  sides->Column(p.x, 2 * std::fabs(q.s), column);
  for (const int j : column) {
    const int r = sides->refAt[static_cast<size_t>(j)];
    if (r < 0) continue;
    if (r >= sides->firstDead) break;
    const _ARC* arc = BoundaryArc(layer, pol->PBA[r]);
    if (!RayReadsArc(q, *arc)) continue;
    if (int result = 0; RaySide(q, sides->points[static_cast<size_t>(j)], sides->points[static_cast<size_t>(j) + 1], result)) {
      c = result;
      break;
    }
  }
  if (c == -2) c = sides->firstDead < sides->count ? 0 : (q.crossings & 1);
  if (c == 0 && (flags & 0x10000)) return PolWindsAround(p, pol->PBA, pol->nPBA, flags, layer);
  return c;
}

const _FPOINT* PolPointLocator::StartOf(const KvtLayer& layer, int a) {
  const int n = ElementTables(layer).pols.count;
  if (a < 1 || a > n || !ElementTables(layer).pols.rec) return nullptr;
  const _POL& pa = ElementTables(layer).pols.rec[a];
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
  if (ElementTables(layer).pols.count <= 0 || depth > ElementTables(layer).pols.count) return 0;
  if (!PolContainsPoint(layer, p, id, options)) return 0;
  const _POL* pol = layer.GetPol(id, 0);
  int hole = 0;
  for (int c = 0; c < pol->nPCH && pol->PCH; ++c) {
    const int child = pol->PCH[c];
    if (child == id || child < 1 || child > ElementTables(layer).pols.count) continue;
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
  if (ElementTables(layer).pols.count <= 0) return 0;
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
  for (int steps = 0; steps <= ElementTables(layer).pols.count; ++steps) {
    if (ElementTables(layer).pols.count <= 0 || id < 0 || id > ElementTables(layer).pols.count) return depth;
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
  for (int steps = 0; id > 0 && id <= ElementTables(layer).pols.count && steps <= ElementTables(layer).pols.count;
       ++steps) {
    const _POL& p = ElementTables(layer).pols.rec[id];
    if (p.Status == 1) return id;
    id = p.PAR;
  }
  return 0;
}

int LayerTopologySteps::DeletePol(KvtLayer& layer, int id) {
  if (id < 1 || id > ElementTables(layer).pols.count || !ElementTables(layer).pols.rec) return 0;
  _POL& pol = ElementTables(layer).pols.rec[id];
  if (pol.Status != 1 && pol.Status != 2) return 0;
  pol.Status = 0;
  const int par = pol.PAR;
  if (par >= 0 && par <= ElementTables(layer).pols.count) {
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
  const int to = (par >= 0 && par <= ElementTables(layer).pols.count)
                     ? (par == 0 ? 0 : LayerTopologySteps::LiveAncestor(layer, par))
                     : 0;
  if (pol.nPCH > 0 && pol.PCH) {
    _POL& target = ElementTables(layer).pols.rec[to];
    auto* grown = static_cast<int32_t*>(layer.ReallocMem(target.PCH, target.nPCH * 4, (target.nPCH + pol.nPCH) * 4));
    if (grown) {
      target.PCH = grown;
      for (int c = 0; c < pol.nPCH; ++c) {
        target.PCH[target.nPCH++] = pol.PCH[c];
        if (pol.PCH[c] >= 1 && pol.PCH[c] <= ElementTables(layer).pols.count)
          ElementTables(layer).pols.rec[pol.PCH[c]].PAR = to;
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
