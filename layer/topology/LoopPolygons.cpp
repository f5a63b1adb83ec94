// Loop polygons: one polygon per closed arc, for layers whose areas are
// closed outlines that may overlap rather than faces of a planar network.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/measure/Areas.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

// Makes polygons from single closed arcs, either for the whole layer or for a list of arcs. The
// full build fills a separate table, swaps it in and then makes the attribute rows; the
// incremental one works on the table in place and replaces an earlier polygon of the same arc.
// Both reverse an arc whose ring area is negative, and both keep in record 0 a list of the
// polygons by ascending area. TM carries the arc ID until the rows are copied, and only then can
// the time take its place.
constexpr unsigned kNoMicro = 0x1000;
constexpr unsigned kEmptyRows = 0x2000;
// Tested before kEmptyRows, so it wins when both are set and the polygon table has fields and
// records.
constexpr unsigned kRowsFromSide = 0x4000;
constexpr unsigned kExcludeNegative = 0x40000000;
constexpr unsigned kTmIsArc = 0x80000000;

// Closure is decided by node ID, not by comparing the end points; a null arc gives false.
bool IsClosedArc(const _ARC* arc) { return arc && arc->N1 == arc->N2 && arc->AP && arc->nAP >= 2; }

// 1 when the arc's box is long for the area it encloses, in steps.
bool IsMicroLoop(const _ARC& arc, double area, double rx, double ry) {
  // The box diagonal in steps is compared with the area in square steps. At one step per unit a 3
  // by 4 box has a diagonal of 5: an area of 12 passes, an area of 4 is micro. At ten steps per
  // unit the same area of 4 gives 50 against 400 and passes.
  const double d = std::hypot((arc.Box.x2 - arc.Box.x1) * rx, (arc.Box.y2 - arc.Box.y1) * ry);
  return d > std::fabs(area) * rx * ry;
}

// The IDs in ascending order of their absolute areas (stable).
std::vector<int32_t> ByArea(std::vector<std::pair<int, double>> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& l, const auto& r) { return l.second < r.second; });
  std::vector<int32_t> ids;
  ids.reserve(entries.size());
  for (const auto& e : entries) ids.push_back(e.first);
  return ids;
}

}  // namespace

int MakeLoopPolygons(KvtLayer& layer, int nArcOpt, HxProgress* progress) {
  return LayerTopologySteps::BuildLoopPolygons(layer, nArcOpt, 1, nullptr, progress);
}

int LayerTopologySteps::BuildLoopPolygons(KvtLayer& layer, int nArcOpt, unsigned nFlags, _POLBUILDSTAT* stat,
                                          HxProgress* progress) {
  _POLBUILDSTAT local{};
  _POLBUILDSTAT& st = stat ? *stat : local;
  st = _POLBUILDSTAT{};
  LayerTopologySteps::UpdateArcSides(layer, 0);
  const int arcCount = ArcTable(layer).count;
  if (arcCount < 1 || !ArcTable(layer).rec) return 0;
  const double rx = layer.GetStepsPerUnit().x > 0 ? layer.GetStepsPerUnit().x : 1,
               ry = layer.GetStepsPerUnit().y > 0 ? layer.GetStepsPerUnit().y : 1;

  LayerTable<_POL> fresh;
  if (!fresh.Grow(arcCount + 1)) return 0;
  std::vector<std::pair<int, double>> areas;
  // A dummy entry at 0 keeps this list in step with the polygon IDs, which start at 1.
  std::vector<int> sideSource(1, 0);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(arcCount)) : 0u;
  for (int i = 1; i <= arcCount; ++i) {
    // A stop ends the scan only: the loops found so far still go on to replace the polygons.
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && HxProgressStep(progress, i, arcCount)) break;
    _ARC* arc = layer.GetArc(i, 0);
    if (!IsClosedArc(arc) || (nArcOpt == 1 && !(arc->Flag & 1))) continue;
    double area = 0;
    if (!GetRingArea(layer, &i, 1, &area, 0) || std::isnan(area)) continue;
    if (!(nFlags & kNoMicro) && IsMicroLoop(*arc, area, rx, ry)) {
      // A micro loop is only marked and counted here and still goes on to become a polygon;
      // AddLoopPolygons can skip it instead.
      arc->Flag |= 4;
      ++st.nMicro;
    }
    // The count is raised only after the allocation succeeds, so the slot of a failed arc is used
    // again by the next one.
    const int k = fresh.count + 1;
    _POL& p = fresh.rec[k];
    p = _POL{};
    p.PBA = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, 4));
    if (!p.PBA) continue;
    p.Status = 1;
    p.TM = i;
    p.nPBA = 1;
    // Arc 7 with an area of -12 is stored as -7, so the ring runs the other way round.
    p.PBA[0] = area > 0 ? i : -i;
    if ((nFlags & kExcludeNegative) && area < 0) p.Flag |= 8;
    layer.UpdatePolBounds(&p);
    fresh.count = k;
    areas.emplace_back(k, std::fabs(area));
    // Has to be read before the swap, while RA and LA still refer to the old polygons, whose rows
    // kRowsFromSide copies.
    sideSource.push_back(area > 0 ? arc->RA : arc->LA);
  }
  const int n = fresh.count;
  if (n == 0) return 0;
  const std::vector<int32_t> order = ByArea(std::move(areas));
  fresh.rec[0] = _POL{};
  fresh.rec[0].PCH = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, n * 4));
  if (!fresh.rec[0].PCH) {
    LayerTopologySteps::FreePolLists(layer, fresh);
    return 0;
  }
  std::copy(order.begin(), order.end(), fresh.rec[0].PCH);
  fresh.rec[0].nPCH = n;
  ElementTables(layer).PolType = 1;
  // From here fresh holds the old polygons, so the next call frees their lists and not the new
  // ones.
  LayerTopologySteps::SwapPolTable(layer, fresh);
  LayerTopologySteps::FreePolLists(layer, fresh);

  // Attribute rows; TM becomes the time of the build unless asked to keep
  // the arc ID.
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  auto stamp = [&](_POL& p) {
    if (!(nFlags & kTmIsArc)) p.TM = now;
  };
  KvtDb* polTable = layer.GetDb(KIND_POL);
  KvtDb* arcTable = layer.GetDb(KIND_ARC);
  if ((nFlags & kRowsFromSide) && polTable && polTable->GetFieldCount() > 0 && polTable->GetRecordCount() > 0) {
    // Rows are rewritten in place, so they are read from a full copy. If polygon 1 takes row 3 and
    // polygon 3 takes row 1, the first write would otherwise destroy the row that the other needs.
    if (const std::unique_ptr<KvtDb> copy(polTable->Dup(KvtDb::kDupWhole)); copy) {
      polTable->SetRecordCount(n);
      for (int k = 1; k <= n; ++k) {
        const int src = sideSource[static_cast<size_t>(k)];
        if (src < 1 || src > copy->GetRecordCount())
          polTable->ClearRecord(k);
        else
          polTable->CopyRecord(k, src, copy.get());
        stamp(ElementTables(layer).pols.rec[k]);
      }
    }
  } else if ((nFlags & kEmptyRows) || !arcTable || arcTable->GetFieldCount() == 0) {
    for (int k = 1; k <= n; ++k) stamp(ElementTables(layer).pols.rec[k]);
    if (polTable) polTable->SetRecordCount(n);
  } else if (KvtDb* copy = arcTable->Dup(KvtDb::kDupStructure)) {
    copy->SetTitle(u"");
    copy->SetRecordCount(n);
    copy->CopyRecord(0, 0, arcTable);
    for (int k = 1; k <= n; ++k) {
      // TM still holds the arc ID here, which is also the number of the arc's row, so the stamp
      // has to follow the copy.
      copy->CopyRecord(k, PolTable(layer).rec[k].TM, arcTable);
      stamp(ElementTables(layer).pols.rec[k]);
    }
    for (int f = 0; f < copy->GetFieldCount(); ++f)
      if (KvtDbField* field = copy->GetField(f); field && field->GetBaseType() != 1 && field->GetBaseType() != 12)
        field->RenderMainKey = 0;
    layer.SetDb(KIND_POL, copy, 3);
  }

  // Kept on the layer, where AddLoopPolygons reads it to place later labels in the same way.
  ElementTables(layer).PolCPosType = static_cast<int>(nFlags & 3);
  if (nFlags & 3)
    for (int k = 1; k <= n; ++k) {
      _FPOINT at;
      if (PolTable(layer).rec[k].Status == 1 && GetPolInnerPoint(layer, k, at, 0, 0))
        ElementTables(layer).PlacePolLabel(k, at, (nFlags & 2) ? 2.0 : 1.0);
    }
  LayerTopologySteps::UpdateArcSides(layer, 0);
  layer.SetModified(TRUE);
  return n;
}

int LayerTopologySteps::AddLoopPolygons(KvtLayer& layer, const std::vector<int>& arcs, int nFlags) {
  if (ArcTable(layer).count < 1 || !ArcTable(layer).rec) return 0;
  const int m = PolTable(layer).rec ? PolTable(layer).count : 0;
  if (!layer.ReservePols(static_cast<int>(arcs.size()) + 1)) return 0;
  if (m == 0) {
    // Freed before the record is overwritten, as the pointer would be lost with it.
    layer.FreeMem(ElementTables(layer).pols.rec[0].PCH);
    ElementTables(layer).pols.rec[0] = _POL{};
  }
  const double rx = layer.GetStepsPerUnit().x > 0 ? layer.GetStepsPerUnit().x : 1,
               ry = layer.GetStepsPerUnit().y > 0 ? layer.GetStepsPerUnit().y : 1;
  int added = 0;
  for (int entry : arcs) {
    int a = ArcNumber(entry);
    const _ARC* arc = layer.GetArc(a, 0);
    if (!IsClosedArc(arc)) continue;
    double area = 0;
    // Unlike in the full build, a failed area counts as 0 and the arc still gets a polygon, unless
    // the micro test is on and drops it.
    if (!GetRingArea(layer, &a, 1, &area, 0) || std::isnan(area)) area = 0;
    if ((nFlags & 1) && IsMicroLoop(*arc, area, rx, ry)) {
      layer.GetArc(a, 0)->Flag |= 4;
      continue;
    }
    // Only polygons from before the call, up to m, are searched for the one being replaced.
    for (int i = 1; i <= m; ++i) {
      const _POL& p = PolTable(layer).rec[i];
      if (p.Status == 1 && p.nPBA == 1 && p.PBA && ArcNumber(p.PBA[0]) == a) {
        LayerTopologySteps::DeletePol(layer, i);
        break;
      }
    }
    if (!layer.ReservePols(1)) break;
    auto* list = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, 4));
    if (!list) break;
    list[0] = area > 0 ? a : -a;
    const LayerElementTables t = ElementTables(layer);
    const int k = t.AppendPol(list, 1);
    t.StampPol(k, a);  // the arc, for the attribute row below
    if (t.PolCPosType & 3) {
      _FPOINT at;
      if (GetPolInnerPoint(layer, k, at, 0, 0)) t.PlacePolLabel(k, at, (t.PolCPosType & 2) ? 2.0 : 1.0);
    }
    ++added;
  }
  if (added == 0) return 0;

  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  const int n = PolTable(layer).count;
  KvtDb* polTable = layer.GetDb(KIND_POL);
  KvtDb* arcTable = layer.GetDb(KIND_ARC);
  // With no earlier polygons the table takes over the arc fields; otherwise it keeps its own, and
  // the new rows receive just the arc values that BuildFieldMap pairs up.
  if (m == 0 && arcTable && arcTable->GetFieldCount() > 0) {
    if (KvtDb* copy = arcTable->Dup(KvtDb::kDupStructure)) {
      copy->SetRecordCount(n);
      copy->CopyRecord(0, 0, arcTable);
      for (int k = m + 1; k <= n; ++k) copy->CopyRecord(k, PolTable(layer).rec[k].TM, arcTable);
      layer.SetDb(KIND_POL, copy, 3);
    }
  } else if (polTable) {
    polTable->SetRecordCount(n);
    if (m > 0 && polTable->GetFieldCount() > 0 && arcTable) {
      std::vector<int> map;
      polTable->BuildFieldMap(arcTable, map);
      for (int k = m + 1; k <= n; ++k) {
        polTable->InitRecord(k, 0, 1);
        polTable->CopyRecordMapped(k, PolTable(layer).rec[k].TM, arcTable, map);
      }
    }
  }
  for (int k = m + 1; k <= n; ++k) ElementTables(layer).StampPol(k, now);

  // The top level: every live polygon by ascending area of its loop.
  std::vector<std::pair<int, double>> areas;
  for (int i = 1; i <= n; ++i) {
    const _POL& p = PolTable(layer).rec[i];
    if (p.Status != 1 || !p.PBA || p.nPBA < 1) continue;
    double area = 0;
    GetRingArea(layer, p.PBA, 1, &area, 0);
    areas.emplace_back(i, std::fabs(area));
  }
  const std::vector<int32_t> order = ByArea(std::move(areas));
  _POL& root = ElementTables(layer).pols.rec[0];
  auto* list = static_cast<int32_t*>(layer.ReallocMem(root.PCH, root.nPCH * 4, static_cast<int>(order.size()) * 4));
  // A null result is accepted for an empty list; if a real allocation fails, the old list stays in
  // place.
  if (list || order.empty()) {
    root.PCH = list;
    std::copy(order.begin(), order.end(), list);
    root.nPCH = static_cast<int32_t>(order.size());
  }
  LayerTopologySteps::UpdateArcSides(layer, 0);
  layer.SetModified(TRUE);
  return added;
}
