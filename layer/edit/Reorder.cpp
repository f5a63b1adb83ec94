// Element reordering of a layer (see Reorder.h).
#include "layer/edit/Reorder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerNetworkViews.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/ChangeLog.h"
#include "layer/topology/TopologySteps.h"

namespace {

// The old-to-new map of a checked order (identity outside the range), or
// empty when the range or the order is refused.
HxArray<int> ReorderMap(const KvtLayer& layer, int kind, int first, int last, const int* order) {
  HxArray<int> map;
  const int count = layer.GetTableCount(kind);
  // IDs start at 1. An empty map is the refusal signal: an accepted range means count is at least
  // 1, so a filled map has at least two entries.
  if (!order || first < 1 || last < first || last > count) return map;
  // One slot per ID finds repeats. When last - first + 1 entries all lie in the range and none
  // repeats, each ID of the range is present, so no separate test for missing ones is needed.
  std::vector<char> seen(static_cast<size_t>(count) + 1, 0);
  for (int i = 0; i <= last - first; ++i) {
    const int v = order[i];
    if (v < first || v > last || seen[static_cast<size_t>(v)]) return map;
    seen[static_cast<size_t>(v)] = 1;
  }
  map.SetSize(count + 1);
  // Entry 0 stays 0, so the map can be indexed by ID directly and a zero reference passes through.
  for (int v = 0; v <= count; ++v) map[v] = v;
  // The order runs from new place to old ID and the map the other way. For first 3, last 5 and
  // order {5, 3, 4}, map[5] = 3, map[3] = 4 and map[4] = 5.
  for (int i = 0; i <= last - first; ++i) map[order[i]] = first + i;
  return map;
}

// Moves the records first .. last of a kind into the order (lists travel as pointers).
template <class R, class Get>
void MoveElementRecords(int first, int last, const int* order, Get get) {
  const int n = last - first + 1;
  std::vector<R> aside(static_cast<size_t>(n));
  // All records are copied aside before one is written: with order {2, 1}, writing in place would
  // overwrite record 1 before it is read. As the order is a permutation, each list pointer ends in
  // exactly one record.
  for (int i = 0; i < n; ++i) aside[static_cast<size_t>(i)] = *get(order[i]);
  for (int i = 0; i < n; ++i) *get(first + i) = aside[static_cast<size_t>(i)];
}

// The kind's attribute records, union members and the modified mark.
void FinishReorder(KvtLayer& layer, int kind, int first, int last, const int* order, const HxArray<int>& map) {
  // The attribute table takes the order, as the records do, while union members are references and
  // need the old-to-new map. A kind without a table skips the first step.
  if (KvtDb* table = layer.GetDb(kind)) KvtDb::PermuteRecords(table, first, last, order);
  RenumberUnionMembers(layer, kind, map);
}

// Renumbers a signed arc reference and keeps its sign: with map[7] = 3, a reference to arc 7 comes
// back as 3, or as -3 when s is negative. Numbers below 1 or outside the map come back unchanged.
int RenumberedRef(int s, const HxArray<int>& map) {
  const int a = ArcNumber(s);
  if (a < 1 || a >= map.GetSize()) return s;
  return s < 0 ? -map[a] : map[a];
}

}  // namespace

int RenumberUnionMembers(KvtLayer& layer, int kind, const HxArray<int>& map) {
  if (kind < 1 || kind > 4) return 0;
  const int count = layer.GetTableCount(20 + kind);
  int any = 0;
  for (int u = 1; u <= count; ++u) {
    _UNION* un = layer.GetUnion(kind, u, 1);
    if (!un || un->Status != 1 || !un->Member) continue;
    for (int i = 0; i < un->nMember; ++i) {
      // Widened before the compare, so that a member above INT32_MAX fails the size test instead
      // of becoming a negative index. Each member is mapped once, so swapped IDs do not chain
      // back.
      const int64_t m = un->Member[i];
      if (m < map.GetSize() && map[static_cast<int>(m)] != static_cast<int>(m)) {
        un->Member[i] = static_cast<uint32_t>(map[static_cast<int>(m)]);
        any = 1;
      }
    }
  }
  return any;
}

namespace {

// The common steps of a permutation: the checked map, the kind's own steps
// before the records move (`before`), the move, the attribute records and
// union members, the references of other kinds (`after`).
template <class R, class Get, class Before, class After>
int PermuteKind(KvtLayer& layer, int kind, int first, int last, const int* order, Get get, Before before,
                After after) {
  const HxArray<int> map = ReorderMap(layer, kind, first, last, order);
  // Nothing has been changed up to here, so a refused order leaves the layer as it was.
  if (map.IsEmpty()) return 0;
  // Must run while the records are still in their old places, because PermuteArcs looks up arcs by
  // old ID in it; `after` in turn finds them under the new IDs.
  before();
  MoveElementRecords<R>(first, last, order, get);
  FinishReorder(layer, kind, first, last, order, map);
  after(map);
  layer.SetModified(TRUE);
  return 1;
}

}  // namespace

int PermuteArcs(KvtLayer& layer, int first, int last, const int* order) {
  // Shape records travel with their arcs; a stale one is dropped.
  SplineFitMap* fits = layer.GetSplineFits();
  // Copies wait here until the move is done. Setting one at once could overwrite the entry of an
  // arc that the loop has yet to read or remove.
  std::vector<std::unique_ptr<SplineFit>> held;
  auto before = [&] {
    for (int i = 0; i <= last - first; ++i) {
      const int v = order[i];
      const _ARC* a = layer.GetArc(v, 1);
      if (!fits || !a) continue;
      if (SplineFit* fit = fits->LookupCurrent(v, static_cast<uint32_t>(a->TM))) {
        std::unique_ptr<SplineFit> copy = fit->Clone();
        copy->arc = first + i;
        held.push_back(std::move(copy));
      }
      fits->Remove(v);
    }
  };
  auto after = [&](const HxArray<int>& map) {
    for (std::unique_ptr<SplineFit>& fit : held) {
      // Read before the pointer is moved: argument evaluation order is not fixed, so reading
      // fit->arc inside the call could find an emptied pointer. Without a fit map nothing is held
      // and fits is not used.
      const int arc = fit->arc;
      fits->Set(arc, std::move(fit));
    }
    NodeView(layer).RenumberArcs(std::span<const int>(map.GetData(), static_cast<size_t>(map.GetSize())));
    for (int p = 1; p <= layer.GetTableCount(KIND_POL); ++p) {
      _POL* pol = layer.GetPol(p, 0);
      if (!pol || !pol->PBA) continue;
      for (int i = 0; i < pol->nPBA; ++i) pol->PBA[i] = RenumberedRef(pol->PBA[i], map);
    }
    // Runs after the boundary lists are rewritten, so it finds them with the new arc numbers.
    LayerTopologySteps::UpdateArcSides(layer, 0);
  };
  return PermuteKind<_ARC>(layer, KIND_ARC, first, last, order, [&](int id) { return layer.GetArc(id, 1); }, before,
                           after);
}

int PermuteNodes(KvtLayer& layer, int first, int last, const int* order) {
  auto after = [&](const HxArray<int>& map) {
    ArcView(layer).RenumberNodes(std::span<const int>(map.GetData(), static_cast<size_t>(map.GetSize())));
  };
  return PermuteKind<_NODE>(layer, KIND_NODE, first, last, order, [&](int id) { return layer.GetNode(id, 1); },
                            [] {}, after);
}

int PermutePolygons(KvtLayer& layer, int first, int last, const int* order) {
  auto after = [&](const HxArray<int>& map) {
    const int count = layer.GetTableCount(KIND_POL);
    // Starts at polygon 0, whose child list also names polygons by ID; its status is not tested,
    // unlike that of the others.
    for (int p = 0; p <= count; ++p) {
      _POL* pol = layer.GetPol(p, 1);
      if (!pol || (p > 0 && pol->Status != 1)) continue;
      // A parent of 0 or outside the table is left alone.
      if (pol->PAR > 0 && pol->PAR <= count) pol->PAR = map[pol->PAR];
      if (pol->PCH)
        for (int i = 0; i < pol->nPCH; ++i)
          if (pol->PCH[i] >= 1 && pol->PCH[i] <= count) pol->PCH[i] = map[pol->PCH[i]];
    }
    LayerTopologySteps::UpdateArcSides(layer, 0);
  };
  return PermuteKind<_POL>(layer, KIND_POL, first, last, order, [&](int id) { return layer.GetPol(id, 1); }, [] {},
                           after);
}

int PermutePoints(KvtLayer& layer, int first, int last, const int* order) {
  return PermuteKind<_PNT>(layer, KIND_PNT, first, last, order, [&](int id) { return layer.GetPnt(id, 1); }, [] {},
                           [](const HxArray<int>&) {});
}

int PermuteElements(KvtLayer& layer, int kind, int first, int last, const int* order) {
  switch (kind) {
    case KIND_ARC: return PermuteArcs(layer, first, last, order);
    case KIND_NODE: return PermuteNodes(layer, first, last, order);
    case KIND_POL: return PermutePolygons(layer, first, last, order);
    case KIND_PNT: return PermutePoints(layer, first, last, order);
    default: return 0;
  }
}

int MoveElement(KvtLayer& layer, int kind, int a, int p) {
  if (kind < KIND_ARC || kind > KIND_PNT) return 0;
  const int count = layer.GetTableCount(kind);
  // With 10 elements, p = -1 gives 10, p = 0 gives 1 and p = 25 gives 10.
  const int t = p < 0 ? count : (p == 0 ? 1 : std::min(p, count));
  // In an empty table a > count already refuses, as no ID is valid.
  if (a == t || a < 1 || a > count || t < 1) return 0;
  const int lo = std::min(a, t), hi = std::max(a, t);
  std::vector<int> order;
  if (a < t) {
    // Moving 2 to 5 gives the order {3, 4, 5, 2} for IDs 2 to 5: 3, 4 and 5 each drop by one and
    // the old 2 becomes 5.
    for (int v = a + 1; v <= t; ++v) order.push_back(v);
    order.push_back(a);
  } else {
    // Moving 5 to 2 gives {5, 2, 3, 4}: the old 5 becomes 2 and the others rise by one.
    order.push_back(a);
    for (int v = t; v <= a - 1; ++v) order.push_back(v);
  }
  return PermuteElements(layer, kind, lo, hi, order.data());
}

int MoveElementLogged(KvtLayer& layer, int kind, int a, int p) {
  // The log gets a and p as passed, before p is resolved to a position and while the elements
  // still have their old IDs.
  LogReorder(layer, kind, a, p);
  return MoveElement(layer, kind, a, p);
}
