// KvtLayer: packing. Deleted records of every kind are dropped and the live
// ones renumbered densely from 1 in ID order; node arc lists, arc end nodes,
// polygon boundaries, parents and children, union members, spline fits and
// the attribute rows follow the renumbering maps.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerNetworkViews.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/LayerFiles.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

// The steps of one pack, over the layer's element tables.
struct KvtLayerPacker {
  KvtLayer& L;
  bool repair = false;

  // New IDs of records 0..count (0 for dead records) and the number kept.
  template <class R>
  static int BuildMap(const LayerTable<R>& table, std::vector<int>& map) {
    map.assign(static_cast<size_t>(table.count) + 1, 0);
    int next = 0;
    for (int id = 1; id <= table.count && table.rec; ++id)
      if (table.rec[id].Status == 1) map[static_cast<size_t>(id)] = ++next;
    return next;
  }

  // Empties a table's selection while it is detached, so that the elements
  // keep their flag bits.
  KvtDb* ClearTableSelection(int kind) {
    KvtDb* table = L.GetDb(kind);
    if (!table) return nullptr;
    table->SetLayer(nullptr, 0);
    table->ClearSelection();
    table->SetLayer(L.GetDbOwner(), kind);
    return table;
  }

  // Keeps the attribute rows of the records whose map entry is not 0; the
  // table's selection is emptied on the way.
  void CompactTable(int kind, const std::vector<int>& map) {
    KvtDb* table = ClearTableSelection(kind);
    if (!table) return;
    // keep[r] for records 1..count (entry 0 unused).
    std::vector<uint8_t> keep(map.size(), 0);
    for (size_t i = 1; i < map.size(); ++i) keep[i] = map[i] ? 1 : 0;
    table->KeepRecords(keep.data(), static_cast<int>(map.size()) - 1);
    table->SetModified(FALSE);
  }

  // Moves the live records down to their new IDs (whole records, list pointers included).
  template <class R>
  static void MoveDown(LayerTable<R>& table, const std::vector<int>& map, int kept) {
    for (int id = 1; id <= table.count; ++id) {
      const int to = map[static_cast<size_t>(id)];
      if (to && to != id) std::memcpy(&table.rec[to], &table.rec[id], sizeof(R));
    }
    for (int id = kept + 1; id <= table.count; ++id) table.rec[id] = R{};
    table.count = kept;
  }

  void PackPoints(std::vector<int>& map) {
    const int kept = BuildMap(ElementTables(L).pnts, map);
    if (kept == ElementTables(L).pnts.count) {
      ClearTableSelection(KIND_PNT);
      return;
    }
    CompactTable(KIND_PNT, map);
    MoveDown(ElementTables(L).pnts, map, kept);
  }

  void PackNrmPnts() {
    LayerTable<_NRMPNT>& t = ElementTables(L).nrmPnts;
    if (t.count <= 0 || !t.rec) return;
    std::vector<int> map;
    const int kept = BuildMap(t, map);
    auto* fresh = static_cast<_NRMPNT*>(std::calloc(static_cast<size_t>(kept) + 1, sizeof(_NRMPNT)));
    if (!fresh) return;
    for (int id = 1; id <= t.count; ++id)
      if (const int to = map[static_cast<size_t>(id)]) std::memcpy(&fresh[to], &t.rec[id], sizeof(_NRMPNT));
    t.Adopt(fresh, kept + 1, kept);
  }

  // First pass: boundaries renumbered; a polygon naming a dead arc is deleted.
  int RenumberBoundaries(const std::vector<int>& arcMap, int newArcs) {
    const int oldArcs = static_cast<int>(arcMap.size()) - 1;
    int passed = 0;
    for (int id = 1; id <= ElementTables(L).pols.count; ++id) {
      _POL& p = ElementTables(L).pols.rec[id];
      if (p.Status != 1) continue;
      bool ok = true;
      for (int i = 0; i < p.nPBA && p.PBA && ok; ++i) {
        const int arc = ArcNumber(p.PBA[i]);
        const int image = (arc >= 1 && arc <= oldArcs) ? arcMap[static_cast<size_t>(arc)] : 0;
        ok = image >= 1 && image <= newArcs && ElementTables(L).arcs.rec[image].Status == 1;
        if (ok) p.PBA[i] = p.PBA[i] < 0 ? -image : image;
      }
      if (ok) {
        ++passed;
      } else {
        LayerTopologySteps::DeletePol(L, id);
      }
    }
    return passed;
  }

  // Second pass: live polygons copied densely; the map of polygon IDs.
  bool CompactPolygons(int passed, std::vector<int>& map) {
    LayerTable<_POL>& t = ElementTables(L).pols;
    BuildMap(t, map);
    auto* fresh = static_cast<_POL*>(std::calloc(static_cast<size_t>(passed) + 1, sizeof(_POL)));
    if (!fresh) return false;
    std::memcpy(&fresh[0], &t.rec[0], sizeof(_POL));
    for (int id = 1; id <= t.count; ++id)
      if (const int to = map[static_cast<size_t>(id)]) std::memcpy(&fresh[to], &t.rec[id], sizeof(_POL));
    const int oldCount = t.count;
    for (int id = 0; id <= passed; ++id) {
      _POL& p = fresh[id];
      p.PAR = (p.PAR >= 1 && p.PAR <= oldCount) ? map[static_cast<size_t>(p.PAR)] : 0;
      int kept = 0;
      for (int i = 0; i < p.nPCH && p.PCH; ++i) {
        const int c = p.PCH[i];
        const int image = (c >= 1 && c <= oldCount) ? map[static_cast<size_t>(c)] : 0;
        if (image > 0) p.PCH[kept++] = image;
      }
      p.nPCH = kept;
    }
    // Dead records' lists go with the old array.
    for (int id = 1; id <= t.count; ++id) {
      if (map[static_cast<size_t>(id)]) continue;
      L.FreeMem(t.rec[id].PBA);
      L.FreeMem(t.rec[id].PCH);
    }
    t.Adopt(fresh, passed + 1, t.count);
    CompactTable(KIND_POL, map);
    t.count = passed;
    LayerTopologySteps::UpdateArcSides(L, 0);
    return true;
  }

  void RenumberUnions(int memberKind, const std::vector<int>& map) {
    LayerTable<_UNION>* t = ElementTables(L).Unions(memberKind);
    const int count = static_cast<int>(map.size()) - 1;
    for (int u = 1; t && u <= t->count; ++u) {
      _UNION& un = t->rec[u];
      if (un.Status != 1) continue;
      for (int i = 0; i < un.nMember && un.Member; ++i) {
        const int m = static_cast<int>(un.Member[i]);
        un.Member[i] = (m >= 1 && m <= count) ? static_cast<uint32_t>(map[static_cast<size_t>(m)]) : 0u;
      }
    }
  }

  void RenumberFits(const std::vector<int>& arcMap) {
    if (SplineFitMap* fits = L.GetSplineFits()) fits->Renumber(arcMap);
  }

  int Run() {
    if (L.IsOrderLocked()) return 0;
    if (L.GetLoadState() == KvtLoadDeferred) LoadDeferred(L, 0, nullptr);
    for (int kind : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT}) LayerEditSteps::PurgeUnions(L, kind, 1);
    std::vector<int> pntMap, nodeMap, arcMap, polMap;
    PackPoints(pntMap);
    PackNrmPnts();
    BuildMap(ElementTables(L).nodes, nodeMap);
    const int arcs = BuildMap(ElementTables(L).arcs, arcMap);
    CompactTable(KIND_NODE, nodeMap);
    CompactTable(KIND_ARC, arcMap);
    // A link that named no record (an arc end at no node among them) asks for a repair.
    if (NetworkView(L).Pack(nodeMap, arcMap) > 0) repair = true;
    const int passed = RenumberBoundaries(arcMap, arcs);
    const bool polsMoved = passed != ElementTables(L).pols.count && CompactPolygons(passed, polMap);
    // Every table ends without a selection, also those whose rows all stayed.
    if (!polsMoved) ClearTableSelection(KIND_POL);
    RenumberUnions(KIND_ARC, arcMap);
    RenumberUnions(KIND_NODE, nodeMap);
    if (polsMoved) RenumberUnions(KIND_POL, polMap);
    RenumberUnions(KIND_PNT, pntMap);
    RenumberFits(arcMap);
    LayerEditSteps::PackMeshCells(L, nullptr);
    const struct {
      int kind;
      int any;
    } kinds[] = {{KIND_ARC, L.AnyArc()}, {KIND_NODE, L.AnyNode()}, {KIND_POL, L.AnyPolygon()},
                 {KIND_PNT, L.AnyPoint()}, {KIND_MESH, L.AnyMeshCell()}};
    for (const auto& k : kinds)
      if (!k.any)
        if (KvtDb* table = L.GetDb(k.kind)) table->SetRecordCount(0);
    if (repair) CheckTopology(L, -1, nullptr, nullptr);
    L.SetModified(TRUE);
    return 1;
  }
};

int LayerEditSteps::Pack(KvtLayer& layer) {
  KvtLayerPacker packer{layer};
  return packer.Run();
}

int LayerEditSteps::PackMeshCells(KvtLayer& layer, HxProgress* progress) {
  const ConstLayerTableView<_MESHCELL> cells = MeshTable(layer);
  const int n = cells.count;
  if (n <= 0 || !cells.rec) return 0;
  std::vector<uint8_t> keep(static_cast<size_t>(n) + 1, 0);  // by cell 1..n
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n)) : 0;
  auto step = [&](int i, int done) {
    return progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(done, n) != 0;
  };
  int kept = 0;
  for (int i = n; i >= 1; --i) {
    // A stop while the cells are marked leaves cells and records untouched.
    if (step(i, n - i)) return 0;
    const _MESHCELL& c = cells.rec[i];
    const bool repeat = i < n && cells.rec[i + 1].column == c.column && cells.rec[i + 1].row == c.row;
    if (c.column >= 0 && !repeat) {
      keep[static_cast<size_t>(i)] = 1;
      ++kept;
    }
  }
  if (kept == n || (progress && progress->IsCancelled())) return 0;
  // Once marked, the pack is completed: a stop asked now is not taken.
  for (int i = 1; i <= n; ++i) step(i, i);
  ElementTables(layer).KeepCells(keep);
  if (KvtDb* table = layer.GetDb(KIND_MESH)) table->KeepRecords(keep.data(), n);
  layer.SetModified(TRUE);
  return n - kept;
}
