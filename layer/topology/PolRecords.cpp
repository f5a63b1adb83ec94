// Adding a polygon record from a ring of signed arc IDs.
#include <algorithm>
#include <map>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/measure/Areas.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "layer/topology/TraceRing.h"

int LayerTopologySteps::AppendPolRecord(KvtLayer& layer, const int* ring, int n, double area, int srcRow) {
  if (!layer.ReservePols(1)) return 0;
  auto* list = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, n * 4));
  if (!list) return 0;
  // Stored with the polygon on the right: a ring the other way round is reversed and negated.
  for (int i = 0; i < n; ++i) list[i] = area > 0 ? ring[i] : -ring[n - 1 - i];
  const int id = ElementTables(layer).AppendPol(list, n);
  layer.TouchRecord(layer.GetPol(id, 1), 0);
  if (KvtDb* table = layer.GetDb(KIND_POL)) {
    table->SetRecordCount(id);
    table->InitRecord(id, srcRow, 1);
  }
  return id;
}

int LayerTopologySteps::AddPol(KvtLayer& layer, const int* ring, int n, int srcRow, int parent) {
  return AddPolOfArea(layer, ring, n, 0, srcRow, parent);
}

int LayerTopologySteps::AddPolOfArea(KvtLayer& layer, const int* ring, int n, double area, int srcRow, int parent) {
  if (!ring || n <= 0) return 0;
  if (parent > PolTable(layer).count) return 0;  // the parent must exist (the root at least)
  if (!PolTable(layer).rec || PolTable(layer).capacity < 1) {
    if (!layer.ReservePols(1)) return 0;
  }
  if (area == 0) CalcRingArea(layer, ring, n, &area);
  const int id = LayerTopologySteps::AppendPolRecord(layer, ring, n, area, srcRow);
  if (!id) return 0;
  if (parent >= 0)
    ElementTables(layer).AddPolChild(parent, id);
  else
    ElementTables(layer).SetPolParent(id, parent);
  return id;
}

namespace {

// 1 when the stored list is the ring started at some entry, same direction.
bool SameRing(const int32_t* list, const std::vector<int>& ring) {
  const size_t n = ring.size();
  for (size_t j = 0; j < n; ++j) {
    size_t k = 0;
    while (k < n && list[k] == ring[(j + k) % n]) ++k;
    if (k == n) return true;
  }
  return false;
}

}  // namespace

int LayerTopologySteps::AddPolFromRing(KvtLayer& layer, const std::vector<int>& ring, int srcRow, int nestArg) {
  const int n = static_cast<int>(ring.size());
  if (n <= 0) return 0;
  if (!PolTable(layer).rec || PolTable(layer).capacity < 1) {
    if (!layer.ReservePols(1)) return 0;
    ElementTables(layer).pols.rec[0] = _POL{};
  }
  // A ring naming a missing or deleted arc has no area to speak of.
  for (int e : ring)
    if (!layer.GetArc(ArcNumber(e), 0)) return 0;
  double area = 0;
  if (!GetRingArea(layer, ring.data(), n, &area, 0)) return 0;
  const ConstLayerTableView<_POL> pols = PolTable(layer);
  for (int i = 1; i <= pols.count; ++i) {
    const _POL& p = pols.rec[i];
    if (p.Status != 1 || p.nPBA != n || !p.PBA) continue;
    if (p.PAR > 0 && !layer.GetPol(p.PAR, 0)) {
      ElementTables(layer).KillPol(i);  // an orphan left by damaged data
      continue;
    }
    if (SameRing(p.PBA, ring)) return 0;
  }
  // The side polygon along most of the ring gives the row; ties to the lowest ID.
  std::map<int, int> tally;
  for (int e : ring) {
    const int stored = area > 0 ? e : -e;
    if (const _ARC* arc = layer.GetArc(ArcNumber(stored), 0)) ++tally[stored > 0 ? arc->RA : arc->LA];
  }
  int best = 0, bestCount = 0;
  for (const auto& [pol, count] : tally)
    if (count > bestCount) {
      best = pol;
      bestCount = count;
    }
  const int source = (best >= 1 && best <= PolTable(layer).count) ? best : srcRow;
  const int id = LayerTopologySteps::AppendPolRecord(layer, ring.data(), n, area, source);
  if (!id) return 0;
  std::vector<int> adopted;
  LayerTopologySteps::InsertPolNestingByArc(layer, id, 0, adopted, 0, nestArg);
  _FPOINT at;
  if (GetPolInnerPoint(layer, id, at, 0, 0)) ElementTables(layer).PlacePolLabel(id, at);
  // A parent whose placed point the new child now covers gets a new one.
  const int par = PolTable(layer).rec[id].PAR;
  if (par > 0 && par < id && PolTable(layer).rec[par].Status == 1) {
    _POL& up = ElementTables(layer).pols.rec[par];
    if (up.CP.z > 0 && PolContainsPoint(layer, up.CP, id, 0)) {
      const double z = up.CP.z;
      if (GetPolInnerPoint(layer, par, at, 0, 0)) up.CP = _FPOINT(at.x, at.y, z);
    }
  }
  return id;
}
