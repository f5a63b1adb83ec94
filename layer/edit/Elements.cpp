// KvtLayer: creating and deleting element records. New elements always take
// count + 1; deleted ones keep their ID with status 0 until the layer is
// packed. Every operation keeps the arc-node links, attribute rows, time
// stamps and change hooks in step and marks the layer modified.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerNetworkViews.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/SplineFitMap.h"
#include "layer/LayerBounds.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"

namespace {

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// A zeroed list of n entries of `size` bytes (null for n <= 0 or no memory).
void* ZeroedList(int n, size_t size) { return n > 0 ? std::calloc(static_cast<size_t>(n), size) : nullptr; }

// The attribute row of a new element: the table follows the element count,
// and the row is copied from srcRow (auto-numbered) unless srcRow is -999 or below.
void InitNewRow(KvtDb* table, int id, int srcRow, bool always) {
  if (!table) return;
  table->SetRecordCount(id);
  if (always || srcRow >= -998) table->InitRecord(id, srcRow, 1);
}

// Appends a zeroed record with its status and time stamp and its attribute row.
template <class R>
int AppendRecord(LayerTable<R>& table, KvtDb* rows, int status, int srcRow, bool alwaysInit) {
  const int id = table.count + 1;
  table.count = id;
  InitNewRow(rows, id, srcRow, alwaysInit);
  R& r = table.rec[id];
  r = R{};
  r.Status = static_cast<uint8_t>(status);
  r.TM = Now();
  return id;
}

}  // namespace

// ---- new records ----------------------------------------------------------------------------

int LayerEditSteps::NewArc(KvtLayer& layer, int status, int vertexCount, int n1, int n2, int srcRow) {
  if (!layer.ReserveArcs(1)) return 0;
  auto* vertices = static_cast<_FPOINT*>(ZeroedList(vertexCount, sizeof(_FPOINT)));
  if (vertexCount > 0 && !vertices) return 0;
  const int id = AppendRecord(ElementTables(layer).arcs, layer.GetDb(KIND_ARC), status, srcRow, false);
  _ARC& a = ElementTables(layer).arcs.rec[id];
  a.N1 = n1;
  a.N2 = n2;
  if (vertexCount > 0) {
    a.nAP = vertexCount;
    a.AP = vertices;
  }
  layer.SetModified(TRUE);
  return id;
}

int LayerEditSteps::NewNode(KvtLayer& layer, int status, int listLength, const _FPOINT* position, int srcRow) {
  if (!layer.ReserveNodes(1)) return 0;
  auto* list = static_cast<int32_t*>(ZeroedList(listLength, sizeof(int32_t)));
  if (listLength > 0 && !list) return 0;
  const int id = AppendRecord(ElementTables(layer).nodes, layer.GetDb(KIND_NODE), status, srcRow, false);
  _NODE& n = ElementTables(layer).nodes.rec[id];
  if (listLength > 0) {
    n.nA = listLength;
    n.A = list;
  }
  if (position) n.P = *position;
  layer.SetModified(TRUE);
  return id;
}

int LayerEditSteps::NewPnt(KvtLayer& layer, int status, const _FPOINT* position, int srcRow) {
  if (!layer.ReservePnts(1)) return 0;
  const int id = AppendRecord(ElementTables(layer).pnts, layer.GetDb(KIND_PNT), status, srcRow, false);
  ElementTables(layer).pnts.rec[id].SetP(position ? *position : _FPOINT(0, 0, 0));
  layer.SetModified(TRUE);
  return id;
}

namespace {

// The arc record of a copy of the vertices, its row, bounds and stamps; no nodes yet.
int AppendArcRecord(KvtLayer& layer, const _FPOINT* vertices, int count, int srcRow) {
  auto* copy = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * static_cast<size_t>(count)));
  if (!copy) return 0;
  std::memcpy(copy, vertices, sizeof(_FPOINT) * static_cast<size_t>(count));
  const int id = AppendRecord(ElementTables(layer).arcs, layer.GetDb(KIND_ARC), 1, srcRow, true);
  ElementTables(layer).SetArcVertices(id, copy, count);
  UpdateArc(layer, id, 1);
  LogArcAdd(layer, id);
  layer.SetTime(KIND_ARC, id, 0);
  layer.SetModified(TRUE);
  return id;
}

}  // namespace

int LayerEditSteps::AddArc(KvtLayer& layer, const _FPOINT* vertices, int count, int srcRow) {
  if (!vertices || count < 2 || !layer.ReserveArcs(1) || !layer.ReserveNodes(2)) return 0;
  const int id = AppendArcRecord(layer, vertices, count, srcRow);
  if (!id) return 0;
  const _FPOINT* copy = ArcView(std::as_const(layer)).Live(id)->AP;
  // Fresh end nodes; shared nodes come from a node rebuild.
  const bool closed = layer.IsSamePoint(copy[0], copy[count - 1]);
  const int first = LayerEditSteps::NewNode(layer, 1, 0, &copy[0], 0);
  const int last = closed ? first : LayerEditSteps::NewNode(layer, 1, 0, &copy[count - 1], 0);
  const LayerArcView arcs = ArcView(layer);
  if (!first || !last || !arcs.Attach(id, first) || !arcs.Attach(-id, last)) {
    // No memory for the nodes or their lists: the arc goes again, and the nodes made for it.
    arcs.Delete(id);
    for (const int node : {first, last})
      if (NodeView(layer).Live(node)) NodeView(layer).Kill(node);
    return 0;
  }
  LogNodeAdd(layer, first);
  if (!closed) LogNodeAdd(layer, last);
  return id;
}

int LayerEditSteps::AddArcWithoutNodes(KvtLayer& layer, const _FPOINT* vertices, int count, int srcRow) {
  if (!vertices || count < 2 || !layer.ReserveArcs(1)) return 0;
  return AppendArcRecord(layer, vertices, count, srcRow);
}

int LayerEditSteps::AddArcFromArray(KvtLayer& layer, const HxArray<_FPOINT>& vertices, int srcRow) {
  return LayerEditSteps::AddArc(layer, vertices.GetData(), static_cast<int>(vertices.GetSize()), srcRow);
}

// ---- deleting arcs --------------------------------------------------------------------------

void LayerEditSteps::DropArc(KvtLayer& layer, int id) {
  const int32_t now = Now();
  ArcView(layer).Delete(id, [&](int kind, int node) {
    if (kind != KIND_NODE) return;
    LogNodeChange(layer, node);
    ElementTables(layer).StampNode(node, now);
  });
}

namespace {

// The live arc leaves its nodes and dies, its points and spline fit freed.
void ReleaseArc(KvtLayer& layer, int id) {
  const LayerElementTables t = ElementTables(layer);
  const int32_t now = Now();
  ArcView(layer).Delete(id, [&](int kind, int record) {
    if (kind == KIND_NODE) {
      LogNodeChange(layer, record);
      t.StampNode(record, now);
      return;
    }
    LogArcChange(layer, record);
    t.StampArc(record, now);
  });
}

}  // namespace

int LayerEditSteps::DeleteArc(KvtLayer& layer, int id) {
  if (id < 1 || !ArcView(std::as_const(layer)).Live(id)) return 0;
  ReleaseArc(layer, id);
  // At most the two polygons on its sides lose their boundary with it.
  int found = 0;
  const ConstLayerTableView<_POL> pols = PolTable(layer);
  for (int p = 1; p <= pols.count && pols.rec && found < 2; ++p) {
    const _POL& pol = pols.rec[p];
    if (pol.Status != 1 || !pol.PBA) continue;
    bool holds = false;
    for (int i = 0; i < pol.nPBA && !holds; ++i) holds = ArcNumber(pol.PBA[i]) == id;
    if (!holds) continue;
    LogPolChange(layer, p);
    LayerTopologySteps::DeletePol(layer, p);
    ++found;
  }
  layer.SetModified(TRUE);
  return 1;
}

void LayerEditSteps::DeleteArcs(KvtLayer& layer, const std::vector<int>& ids) {
  // Each arc takes the polygons holding it as DeleteArc does, one after the
  // other in the order given, but the holders are found in one pass over the
  // boundary lists instead of one pass for each arc.
  const ConstLayerTableView<_ARC> arcs = ArcTable(layer);
  const ConstLayerTableView<_POL> pols = PolTable(layer);
  std::vector<int> slot(static_cast<size_t>(arcs.count) + 1, -1);
  for (size_t k = 0; k < ids.size(); ++k)
    if (const int id = ids[k]; id >= 1 && id <= arcs.count && slot[static_cast<size_t>(id)] < 0)
      slot[static_cast<size_t>(id)] = static_cast<int>(k);
  std::vector<std::vector<int>> holders(ids.size());
  for (int p = 1; p <= pols.count && pols.rec; ++p) {
    const _POL& pol = pols.rec[p];
    if (pol.Status != 1 || !pol.PBA) continue;
    for (int i = 0; i < pol.nPBA; ++i) {
      const int a = ArcNumber(pol.PBA[i]);
      if (a < 1 || a > arcs.count || slot[static_cast<size_t>(a)] < 0) continue;
      std::vector<int>& h = holders[static_cast<size_t>(slot[static_cast<size_t>(a)])];
      if (h.empty() || h.back() != p) h.push_back(p);
    }
  }
  for (size_t k = 0; k < ids.size(); ++k) {
    const int id = ids[k];
    if (id < 1 || id > arcs.count || arcs.rec[id].Status != 1) continue;
    ReleaseArc(layer, id);
    int found = 0;
    if (slot[static_cast<size_t>(id)] == static_cast<int>(k))
      for (const int p : holders[k]) {
        if (found >= 2) break;
        if (pols.rec[p].Status != 1 || !pols.rec[p].PBA) continue;
        LogPolChange(layer, p);
        LayerTopologySteps::DeletePol(layer, p);
        ++found;
      }
    layer.SetModified(TRUE);
  }
}

// ---- points -----------------------------------------------------------------------------------

int LayerEditSteps::DeletePnt(KvtLayer& layer, int id) {
  if (id < 1 || !PntTable(layer).Get(id, 0)) return 0;
  LogPntChange(layer, id);
  ElementTables(layer).KillPnt(id, Now());
  layer.SetModified(TRUE);
  return 1;
}

int LayerEditSteps::MovePnt(KvtLayer& layer, int id, const _FPOINT& position) {
  if (id < 1 || !PntTable(layer).Get(id, 0)) return 0;
  LogPntChange(layer, id);
  ElementTables(layer).MovePnt(id, position, Now());
  layer.SetModified(TRUE);
  return 1;
}

// ---- normal points ----------------------------------------------------------------------------

int LayerEditSteps::AddNrmPnt(KvtLayer& layer, const _FPOINT& p, const _FPOINT* r) {
  const ConstLayerTableView<_NRMPNT> held = NrmPntTable(layer);
  for (int id = 1; id <= held.count && held.rec; ++id)
    if (held.rec[id].Status == 1 && layer.IsSamePoint(held.rec[id].GetP(), p)) return id;
  if (!layer.ReserveNrmPnts(1)) return 0;
  const int id = AppendRecord(ElementTables(layer).nrmPnts, nullptr, 1, 0, false);
  _NRMPNT& n = ElementTables(layer).nrmPnts.rec[id];
  n.CoordType = static_cast<uint8_t>(layer.GetType());
  n.W = 1.0;
  n.SetP(p);
  PackedPointSet(&n.R, r ? *r : p);
  LogNrmPntAdd(layer, id);
  layer.SetModified(TRUE);
  return id;
}

int LayerEditSteps::MoveNrmPnt(KvtLayer& layer, int id, const _FPOINT& p) {
  if (id < 1 || !NrmPntTable(layer).Get(id, 0)) return 0;
  LogNrmPntChange(layer, id);
  ElementTables(layer).MoveNrmPnt(id, p);
  layer.SetModified(TRUE);
  return 1;
}

int LayerEditSteps::DeleteNrmPnt(KvtLayer& layer, int id) {
  if (id < 1 || !NrmPntTable(layer).Get(id, 0)) return 0;
  LogNrmPntChange(layer, id);
  ElementTables(layer).KillNrmPnt(id);
  layer.SetModified(TRUE);
  return 1;
}

// ---- repeated vertices ------------------------------------------------------------------------

int LayerEditSteps::RemoveRepeatedVertices(KvtLayer& layer, int id) {
  const _ARC* live = id >= 1 ? ArcView(std::as_const(layer)).Live(id) : nullptr;
  if (!live || !live->AP) return 0;
  _ARC* a = layer.GetArc(id);
  const int before = a->nAP;
  bool logged = false;
  for (int i = 0; i < a->nAP - 1; ++i) {
    if (!layer.IsSamePoint(a->AP[i], a->AP[i + 1])) continue;
    if (!logged) {
      LogArcChange(layer, id);
      logged = true;
    }
    // The kept vertex of the first pair keeps the arc's exact start.
    if (i == 0) a->AP[1] = a->AP[0];
    std::memmove(a->AP + i, a->AP + i + 1, sizeof(_FPOINT) * static_cast<size_t>(a->nAP - i - 1));
    --a->nAP;
  }
  if (a->nAP == before) {
    UpdateArcPoint(layer, id);
    return 0;
  }
  if (a->nAP < 2 || (a->nAP == 2 && layer.IsSamePoint(a->AP[0], a->AP[1]))) {
    // An arc that dies leaves its nodes, as a deleted arc does.
    LayerEditSteps::DropArc(layer, id);
    ElementTables(layer).StampArc(id, Now());
    layer.SetModified(TRUE);
    return 1;
  }
  UpdateArc(layer, id, 1);
  ElementTables(layer).StampArc(id, Now());
  layer.SetModified(TRUE);
  UpdateArcPoint(layer, id);
  return 1;
}
