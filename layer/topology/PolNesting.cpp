// The polygon nesting tree: the whole-tree rebuild from the outer rings and
// the insert of one polygon below the innermost polygon that encloses it.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "geom/KvtLayerCover.h"
#include "geom/PolyMask.h"
#include "geom/PointInPolygon.h"
#include "geom/PolygonArea.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/measure/Areas.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "layer/topology/PolPointLocator.h"
#include "layer/topology/Rings.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/topology/RingHelpers.h"
#include "util/HxProgress.h"
#include "layer/topology/TraceRing.h"

namespace {

// 1 when the progress object asks to stop.
int AskedToStop(HxProgress* progress, int done, int total) {
  if (progress->Step(done, total)) return 1;
  return progress->IsCancelled() ? 1 : 0;
}

}  // namespace

void UpdatePolNesting(KvtLayer& layer, HxProgress* progress) {
  LayerTopologySteps::RebuildPolNesting(layer, 0, nullptr, progress);
}

void LayerTopologySteps::RebuildPolNesting(KvtLayer& layer, int /*reserved*/, _FPOINT* innerPoints,
                                           HxProgress* progress) {
  const int n = PolTable(layer).count;
  if (!PolTable(layer).rec) return;

  // Polygons from closed arcs may overlap: the top level sorted by area.
  if (ElementTables(layer).PolType == 1) {
    std::vector<std::pair<float, int>> top;
    for (int i = 1; i <= n; ++i) {
      const _POL& p = PolTable(layer).rec[i];
      if (p.Status != 1 || p.PAR >= 1) continue;
      double area = 0;
      if (p.PBA && p.nPBA > 0) GetRingArea(layer, p.PBA, p.nPBA, &area, 0);
      top.emplace_back(static_cast<float>(std::fabs(area)), i);
    }
    std::stable_sort(top.begin(), top.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first < b.first; });
    auto* list =
        top.empty() ? nullptr : static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, static_cast<int>(top.size()) * 4));
    if (!top.empty() && !list) return;  // no memory: the old list stays
    _POL& root = ElementTables(layer).pols.rec[0];
    layer.FreeMem(root.PCH);
    for (size_t k = 0; k < top.size(); ++k) list[k] = top[k].second;
    root.PCH = list;
    root.nPCH = static_cast<int32_t>(top.size());
    return;
  }

  const unsigned mask = progress ? std::min(HxProgress::GetStepMask(static_cast<unsigned>(n)), 255u) : 0u;
  if (progress) progress->Step(0, n);

  // Inner points and ring areas first; a stop here leaves the old tree.
  std::vector<_FPOINT> inner(static_cast<size_t>(n) + 1, _FPOINT(0, 0, 0));
  std::vector<double> areas(static_cast<size_t>(n) + 1, 0.0);
  std::vector<BYTE> dropped(static_cast<size_t>(n) + 1, 0);
  HxArray<_FPOINT> ring;
  PolyMask scan;
  for (int i = 1; i <= n; ++i) {
    if (mask && (static_cast<unsigned>(i) & mask) == 1 && AskedToStop(progress, i, n)) return;
    const _POL& p = PolTable(layer).rec[i];
    if (p.Status != 1) continue;
    ring.RemoveAll();
    // Fewer than 3 corners (the closing point not counted): no ring.
    if (!GetPolPoints(layer, i, ring, 0, 0) || ring.GetSize() <= 3) {
      dropped[i] = 1;
      continue;
    }
    inner[i] = LayerTopologySteps::NestingInnerPoint(layer, i, ring, p.reserved[0], scan);
    double area = 0;
    if (CalcRingArea(layer, p.PBA, p.nPBA, &area)) areas[i] = std::fabs(area);
  }

  for (int i = 1; i <= n; ++i)
    if (dropped[i]) ElementTables(layer).KillPol(i);
  for (int i = 0; i <= n; ++i) {
    _POL& p = ElementTables(layer).pols.rec[i];
    layer.FreeMem(p.PCH);
    p.PCH = nullptr;
    p.nPCH = 0;
  }
  if (progress) progress->Step(0, n);

  LayerCoverAdapter adapter(layer);
  KvtLayerCoverQuad cover;
  cover.BuildPolygons(&adapter, 0);
  std::vector<BYTE> candidates(static_cast<size_t>(n) + 256, 0);
  std::vector<int> marked;
  NestRootIndex rootIndex(n, marked);
  PolPointLocator locator(layer);
  rootIndex.locator = &locator;

  int rootCapacity = 0;
  int j = 1;
  for (; j <= n; ++j) {
    if (mask && (static_cast<unsigned>(j) & mask) == 1) {
      progress->SetValue(static_cast<double>(j) * j / (static_cast<double>(n) * n));
      if (progress->IsCancelled()) break;
    }
    const _POL& p = PolTable(layer).rec[j];
    if (p.Status != 1) continue;
    MarkCoverCandidates(cover, p.Box, candidates, marked);
    LayerTopologySteps::InsertPolNesting(layer, j, 0, inner.data(), areas.data(), rootCapacity, candidates.data(),
                                         &rootIndex);
  }
  // Stopped: the polygons not yet inserted go to the top level, so that
  // every live polygon stays in the list of its parent.
  for (; j <= n; ++j) {
    _POL& p = ElementTables(layer).pols.rec[j];
    if (p.Status != 1) continue;
    _POL& root = ElementTables(layer).pols.rec[0];
    if (root.nPCH >= rootCapacity) {
      auto* grown = static_cast<int32_t*>(layer.ReallocMem(root.PCH, root.nPCH * 4, (root.nPCH + 1) * 4));
      if (!grown) continue;
      rootCapacity = root.nPCH + 1;
      root.PCH = grown;
    }
    root.PCH[root.nPCH++] = j;
    p.PAR = 0;
  }
  if (progress) progress->Step(0, n);
  if (innerPoints) std::copy(inner.begin(), inner.end(), innerPoints);
}

_FPOINT LayerTopologySteps::NestingInnerPoint(const KvtLayer& layer, int id, const HxArray<_FPOINT>& ring, int micro,
                                              PolyMask& mask) {
  const int n = static_cast<int>(ring.GetSize());
  _FPOINT p;
  if (!micro && mask.FindInnerPointFast(ring.GetData(), nullptr, n, &p) && PolContainsPoint(layer, p, id, 0))
    return _FPOINT(p.x, p.y, 0);
  if (mask.FindInnerPoint(ring.GetData(), nullptr, n, &p)) return _FPOINT(p.x, p.y, 0);
  double sx = 0, sy = 0;
  for (int k = 0; k < n; ++k) {
    sx += ring[k].x;
    sy += ring[k].y;
  }
  return n > 0 ? _FPOINT(sx / n, sy / n, 0) : _FPOINT(0, 0, 0);
}

void LayerTopologySteps::InsertPolNesting(KvtLayer& layer, int id, int parent, const _FPOINT* inner,
                                          const double* areas, int& rootCapacity, const BYTE* candidates,
                                          NestRootIndex* index) {
  const int n = PolTable(layer).count;
  if (id < 1 || id > n || parent < 0 || parent > n || !inner || !areas || !candidates) return;
  _POL& r = ElementTables(layer).pols.rec[id];
  auto contains = [&](const _FPOINT& q, int pol, int flags = 0) {
    return index && index->locator ? index->locator->Contains(q, pol, flags) : PolContainsPoint(layer, q, pol, flags);
  };
  // 1 when a point of the arc (vertex at) lies inside polygon pol. For a
  // hole, or a polygon in a hole, a point on pol's boundary tells nothing
  // (a hole may touch its shell at a vertex, and an island may lie along
  // the ring of the hole it fills in part, as OGC rings may): the arc then
  // tells when its vertices and the middles of its sides lie inside pol or
  // on its boundary, one of them inside. (Other polygons that touch a
  // larger one so, in layers with overlaps, stay beside it as before.)
  auto arcTest = [&](const _POL& owner, int pol, int middle) {
    const bool touchMayNest = (owner.Flag & ELEM_EXCLUDED) || (PolTable(layer).rec[pol].Flag & ELEM_EXCLUDED);
    for (int k = 0; k < owner.nPBA; ++k) {
      const _ARC* arc = layer.GetArc(ArcNumber(owner.PBA[k]), 0);
      if (!arc || !arc->AP || arc->nAP < 2) continue;
      _FPOINT q;
      if (middle) {
        q = arc->AP[arc->nAP / 2];
      } else {
        q.x = (arc->AP[0].x + arc->AP[1].x) / 2;
        q.y = (arc->AP[0].y + arc->AP[1].y) / 2;
      }
      if (contains(q, pol)) return 1;
      if (!touchMayNest || contains(q, pol, 0x1) != -1) continue;
      bool in = false, out = false;
      for (int v = 0; v + 1 < 2 * arc->nAP && !out; ++v) {
        const _FPOINT& a = arc->AP[v / 2];
        const _FPOINT& b = arc->AP[(v + 1) / 2];
        const int where = contains(_FPOINT((a.x + b.x) / 2, (a.y + b.y) / 2, 0), pol, 0x1);
        in = in || where == 1;
        out = where == 0;
      }
      if (in && !out) return 1;
    }
    return 0;
  };

  std::vector<int> adopted;
  int a = parent;
  // Down the tree one level per round; areas strictly fall, so the rounds
  // are bounded by the polygon count.
  for (int round = 0; round <= n; ++round) {
    const _POL& up = PolTable(layer).rec[a];
    adopted.clear();
    int descend = 0;
    // The root's children in list order from the last, candidates only:
    // through the index when there is one (the root list is long), else by
    // walking the list.
    const bool indexed = index && a == 0;
    if (indexed) {
      std::vector<int>& order = index->order;
      order.clear();
      for (int c : *index->marked)
        if (c >= 1 && c <= n && c != id && candidates[c] && index->rootSeq[static_cast<size_t>(c)] > 0)
          order.push_back(c);
      std::sort(order.begin(), order.end(), [&](int l, int r) {
        return index->rootSeq[static_cast<size_t>(l)] > index->rootSeq[static_cast<size_t>(r)];
      });
      order.erase(std::unique(order.begin(), order.end()), order.end());
    }
    const int steps = indexed ? static_cast<int>(index->order.size()) : up.nPCH;
    for (int k = 0; k < steps && !descend; ++k) {
      const int c = indexed ? index->order[static_cast<size_t>(k)] : up.PCH[up.nPCH - 1 - k];
      if (c < 1 || c > n || c == id || !candidates[c]) continue;
      const _POL& child = PolTable(layer).rec[c];
      const double ac = areas[c], ar = areas[id];
      if (ac < ar && contains(inner[c], id) && arcTest(child, id, 0)) {
        adopted.push_back(c);
        continue;
      }
      if (ac > ar && contains(inner[id], c) && arcTest(r, c, 1)) descend = c;
    }
    if (!descend) break;
    a = descend;  // those seen as enclosed on that level stay where they are
  }

  _POL& up = ElementTables(layer).pols.rec[a];
  r.PAR = a;
  layer.FreeMem(r.PCH);
  r.PCH = nullptr;
  r.nPCH = 0;
  if (!adopted.empty()) {
    auto* list = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, static_cast<int>(adopted.size()) * 4));
    if (list) {
      const std::set<int> gone(adopted.begin(), adopted.end());
      if (index && a == 0)
        for (int c : adopted) index->rootSeq[static_cast<size_t>(c)] = 0;
      int kept = 0;
      for (int k = 0; k < up.nPCH; ++k)
        if (!gone.count(up.PCH[k])) up.PCH[kept++] = up.PCH[k];
      up.nPCH = kept;
      for (size_t k = 0; k < adopted.size(); ++k) {
        list[k] = adopted[k];
        ElementTables(layer).SetPolParent(adopted[k], id);
      }
      r.PCH = list;
      r.nPCH = static_cast<int32_t>(adopted.size());
    }  // no memory: the enclosed ones stay siblings
  }
  if (a == 0) {
    if (up.nPCH >= rootCapacity) {
      const int grownTo = up.nPCH + 2 * rootCapacity + 256;
      auto* grown = static_cast<int32_t*>(layer.ReallocMem(up.PCH, up.nPCH * 4, grownTo * 4));
      if (!grown) return;
      up.PCH = grown;
      rootCapacity = grownTo;
    }
  } else {
    auto* grown = static_cast<int32_t*>(layer.ReallocMem(up.PCH, up.nPCH * 4, (up.nPCH + 1) * 4));
    if (!grown) return;
    up.PCH = grown;
  }
  up.PCH[up.nPCH++] = id;
  if (index && a == 0) index->rootSeq[static_cast<size_t>(id)] = ++index->next;
}

int LayerTopologySteps::PolStartsInPol(const KvtLayer& layer, int a, int b) {
  const _FPOINT* start = PolPointLocator::StartOf(layer, a);
  return start && PolContainsPoint(layer, *start, b, 0) ? 1 : 0;
}

int LayerTopologySteps::UnnestPol(KvtLayer& layer, int id) {
  const int n = PolTable(layer).count;
  if (id < 1 || id > n || !PolTable(layer).rec) return 0;
  _POL& p = ElementTables(layer).pols.rec[id];
  if (p.Status != 1 || p.PAR < 0 || p.PAR > n || p.PAR == id) return 0;
  _POL& up = ElementTables(layer).pols.rec[p.PAR];
  if (p.PAR != 0 && up.Status != 1) return 0;
  int at = -1;
  for (int k = up.nPCH - 1; k >= 0 && at < 0; --k)
    if (up.PCH[k] == id) at = k;
  if (at < 0) return 0;
  if (p.nPCH > 0 && p.PCH) {
    const int kept = up.nPCH - 1;
    auto* grown = static_cast<int32_t*>(layer.ReallocMem(up.PCH, up.nPCH * 4, (kept + p.nPCH) * 4));
    if (!grown) return 0;
    up.PCH = grown;
    std::copy(up.PCH + at + 1, up.PCH + up.nPCH, up.PCH + at);
    std::copy(p.PCH, p.PCH + p.nPCH, up.PCH + kept);
    up.nPCH = kept + p.nPCH;
    // The children now hang in the parent's list: they name it.
    for (int k = 0; k < p.nPCH; ++k)
      if (p.PCH[k] >= 1 && p.PCH[k] <= n) ElementTables(layer).SetPolParent(p.PCH[k], p.PAR);
  } else {
    std::copy(up.PCH + at + 1, up.PCH + up.nPCH, up.PCH + at);
    --up.nPCH;
  }
  layer.FreeMem(p.PCH);
  p.PCH = nullptr;
  p.nPCH = 0;
  return 1;
}

namespace {

// Removes the first occurrence of each listed ID from the list (order kept).
void DropFromChildList(_POL& up, const std::vector<int>& ids) {
  for (int id : ids)
    for (int k = 0; k < up.nPCH && up.PCH; ++k)
      if (up.PCH[k] == id) {
        std::copy(up.PCH + k + 1, up.PCH + up.nPCH, up.PCH + k);
        --up.nPCH;
        break;
      }
}

}  // namespace

void LayerTopologySteps::HangPolBelow(KvtLayer& layer, int id, int parent, const std::vector<int>& adopted, int log) {
  _POL& r = ElementTables(layer).pols.rec[id];
  _POL& up = ElementTables(layer).pols.rec[parent];
  layer.FreeMem(r.PCH);
  r.PCH = nullptr;
  r.nPCH = 0;
  r.PAR = parent;
  if (!adopted.empty()) {
    if (log) LogPolChange(layer, parent);
    DropFromChildList(up, adopted);
    auto* list = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, static_cast<int>(adopted.size()) * 4));
    if (list) {
      std::copy(adopted.begin(), adopted.end(), list);
      r.PCH = list;
      r.nPCH = static_cast<int32_t>(adopted.size());
    }
  }
  if (log) LogPolChange(layer, parent);
  auto* grown = static_cast<int32_t*>(layer.ReallocMem(up.PCH, up.nPCH * 4, (up.nPCH + 1) * 4));
  if (!grown) return;
  up.PCH = grown;
  up.PCH[up.nPCH++] = id;
}

void LayerTopologySteps::InsertPolNestingByArc(KvtLayer& layer, int id, int parent, std::vector<int>& adopted, int log,
                                               int srcParent) {
  const int n = PolTable(layer).count;
  if (id < 1 || id > n || parent < 0 || parent > n || !PolTable(layer).rec) return;
  int at = parent;
  // The boundaries stay as they are while the tree changes.
  PolPointLocator locator(layer);
  // Down one level per round (the insert below a child repeats the scan
  // there); a looping tree from a file ends after count rounds.
  for (int round = 0; round <= n; ++round) {
    const bool fromSource = srcParent >= 1 && srcParent <= n && srcParent != at;
    const size_t levelStart = adopted.size();
    const _POL& scan = PolTable(layer).rec[fromSource ? srcParent : at];
    int descend = 0;
    for (int k = scan.nPCH - 1; k >= 0 && scan.PCH && !descend; --k) {
      const int c = scan.PCH[k];
      if (c < 1 || c > n || c == id) continue;
      if (fromSource) {
        if (locator.StartsIn(c, id)) adopted.push_back(c);
        continue;
      }
      if (locator.StartsIn(id, c)) {
        descend = c;
      } else if (locator.StartsIn(c, id)) {
        adopted.push_back(c);
        if (log) LogPolChange(layer, c);
        ElementTables(layer).SetPolParent(c, id);
      }
    }
    if (!descend) break;
    // Those met on that level stay in its list under their old parent, so
    // that no polygon ends in two lists.
    if (!fromSource)
      for (size_t k = levelStart; k < adopted.size(); ++k) ElementTables(layer).SetPolParent(adopted[k], at);
    adopted.resize(levelStart);
    at = descend;
  }
  LayerTopologySteps::HangPolBelow(layer, id, at, adopted, log);
}

void LayerTopologySteps::InsertPolNestingByPoint(KvtLayer& layer, int id, int parent, std::vector<int>& adopted,
                                                 const _FPOINT* inner) {
  const int n = PolTable(layer).count;
  if (id < 1 || id > n || parent < 0 || parent > n || !PolTable(layer).rec || !inner) return;
  int at = parent;
  for (int round = 0; round <= n; ++round) {
    const size_t levelStart = adopted.size();
    const _POL& up = PolTable(layer).rec[at];
    int descend = 0;
    for (int k = up.nPCH - 1; k >= 0 && up.PCH && !descend; --k) {
      const int c = up.PCH[k];
      if (c < 1 || c > n || c == id) continue;
      if (PolContainsPoint(layer, inner[id], c, 0)) {
        descend = c;
      } else if (PolContainsPoint(layer, inner[c], id, 0)) {
        adopted.push_back(c);
        ElementTables(layer).SetPolParent(c, id);
      }
    }
    if (!descend) break;
    for (size_t k = levelStart; k < adopted.size(); ++k) ElementTables(layer).SetPolParent(adopted[k], at);
    adopted.resize(levelStart);
    at = descend;
  }
  LayerTopologySteps::HangPolBelow(layer, id, at, adopted, 0);
}
