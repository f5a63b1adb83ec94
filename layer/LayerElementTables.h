// The element tables of one layer as the operations over its elements see
// them: the record table of each kind with the state that belongs to the
// tables (the polygon table's type and label-point rule, the mesh grid, the
// arcs' shape records and label segments, the saved flags), and the steps
// that keep the attribute rows in step with the records. ElementTables of a
// layer may change them; ElementTables of a const layer only reads them, its
// records included. The rest of the layer (attribute tables, display
// records, files, multi-user state) is reached through its members.
#pragma once

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"

// One element table, read-only, as it is when the view is made: make the
// view again after the table changes.
template <class R>
struct ConstLayerTableView {
  const R* rec = nullptr;
  int count = 0;
  int capacity = 0;
  int stored = 0;
  uint32_t generation = 0;

  ConstLayerTableView() = default;
  ConstLayerTableView(const LayerTable<R>& table)  // NOLINT(google-explicit-constructor): a table reads as its view
      : rec(table.rec), count(table.count), capacity(table.capacity), stored(table.stored), generation(table.generation) {}

  // Raw: any record below the capacity; otherwise only live ones (status 1) in 1..count.
  const R* Get(int id, int raw) const {
    if (id < 0 || !rec) return nullptr;
    if (raw) return id < capacity ? rec + id : nullptr;
    if (id > count || id >= capacity || rec[id].Status != 1) return nullptr;
    return rec + id;
  }
};

template <class Layer>
class BasicLayerElementTables {
  static constexpr bool kReadOnly = std::is_const_v<Layer>;
  template <class R>
  using Table = std::conditional_t<kReadOnly, ConstLayerTableView<R>, LayerTable<R>&>;
  template <class T>
  using Ref = std::conditional_t<kReadOnly, const T&, T&>;

public:
  explicit BasicLayerElementTables(Layer& layer)
      : nodes(layer.Store().nodes),
        arcs(layer.Store().arcs),
        pnts(layer.Store().pnts),
        pols(layer.Store().pols),
        nrmPnts(layer.Store().nrmPnts),
        mesh(layer.Store().mesh),
        unions(UnionsOf(layer)),
        PolType(layer.PolType),
        PolCPosType(layer.PolCPosType),
        meshColumns(layer.m_nMeshColumns),
        meshRows(layer.m_nMeshRows),
        splineFits(layer.Store().splineFits),
        arcLabelSegments(layer.m_ArcLabelSegments),
        savedFlags(layer.m_SavedFlags),
        bulk(layer.m_Bulk),
        spatialIndex(layer.Store().spatial.get()),
        m_layer(layer) {}

  Table<_NODE> nodes;
  Table<_ARC> arcs;
  Table<_PNT> pnts;
  Table<_POL> pols;
  Table<_NRMPNT> nrmPnts;
  Table<_MESHCELL> mesh;
  // By table index (KindToIndex of the member kind).
  std::conditional_t<kReadOnly, std::array<ConstLayerTableView<_UNION>, 4>, std::array<LayerTable<_UNION>, 4>&> unions;
  // 0 nested polygons, 1 loop polygons, 2 polygons without holes.
  Ref<int> PolType;
  // How the polygons' label points are placed.
  Ref<int> PolCPosType;
  Ref<int> meshColumns;
  Ref<int> meshRows;
  // The arcs' shape records (null: none yet).
  Ref<std::unique_ptr<SplineFitMap>> splineFits;
  // Entry 0 the arc count it was made for, entry i the label segment of arc i.
  Ref<std::vector<int>> arcLabelSegments;
  Ref<LayerSavedFlags> savedFlags;
  // The block (and view) the loaded lists lie in.
  Ref<LayerBulkBlock> bulk;
  // The boxes of the elements in grids (layer/LayerSpatialIndex.h); null without.
  std::conditional_t<kReadOnly, const LayerSpatialIndex*, LayerSpatialIndex*> spatialIndex;

  // The union table of the member kind (1-4); none for another kind.
  auto Unions(int memberKind) const {
    const int index = KindToIndex(memberKind);
    const bool valid = index >= 0 && index < 4;
    if constexpr (kReadOnly)
      return valid ? std::optional(unions[static_cast<size_t>(index)]) : std::nullopt;
    else
      return valid ? &unions[static_cast<size_t>(index)] : nullptr;
  }

  // Record steps of the operations. Each keeps to its own fields: the lists
  // and links the change touches (a polygon's children) and the change log
  // are the caller's, as are the bounds of the id (a record below the
  // capacity). Changes of the arc-node network (node lists, arc ends, node
  // positions) are the node and arc views' (layer/LayerNetworkViews.h).

  // The change stamps.
  void StampNode(int node, int32_t time) const requires(!kReadOnly) { nodes.rec[node].TM = time; }
  void StampArc(int arc, int32_t time) const requires(!kReadOnly) { arcs.rec[arc].TM = time; }
  void StampPol(int pol, int32_t time) const requires(!kReadOnly) { pols.rec[pol].TM = time; }
  // The arc takes the vertex list (allocated with malloc; the arc owns it
  // from now on); its bounds are the caller's to update.
  void SetArcVertices(int arc, _FPOINT* vertices, int count) const requires(!kReadOnly) {
    arcs.rec[arc].nAP = count;
    arcs.rec[arc].AP = vertices;
  }
  // The arc has no polygon on either side.
  void ClearArcSides(int arc) const requires(!kReadOnly) {
    arcs.rec[arc].RA = 0;
    arcs.rec[arc].LA = 0;
  }
  // The polygon is dead (status 0); its lists stay as they are.
  void KillPol(int pol) const requires(!kReadOnly) { pols.rec[pol].Status = 0; }
  // The polygon's parent; the parent's child list is the caller's.
  void SetPolParent(int pol, int parent) const requires(!kReadOnly) { pols.rec[pol].PAR = parent; }
  // The polygon becomes the last child of parent (0: the root) and names it
  // as its parent. False when the child list cannot grow: the polygon names
  // the parent all the same.
  bool AddPolChild(int parent, int pol) const requires(!kReadOnly) {
    pols.rec[pol].PAR = parent;
    _POL& up = pols.rec[parent];
    auto* grown = static_cast<int32_t*>(m_layer.ReallocMem(up.PCH, up.nPCH * 4, (up.nPCH + 1) * 4));
    if (!grown) return false;
    up.PCH = grown;
    up.PCH[up.nPCH++] = pol;
    return true;
  }
  // The polygon lists no children; those it listed keep naming it.
  void DropPolChildren(int pol) const requires(!kReadOnly) {
    m_layer.FreeMem(pols.rec[pol].PCH);
    pols.rec[pol].PCH = nullptr;
    pols.rec[pol].nPCH = 0;
  }
  // The ring entry goes into the polygon's boundary before position at
  // (0..nPBA; nPBA: last). False, the boundary as it was, without memory.
  bool InsertBoundaryRef(int pol, int at, int32_t ref) const requires(!kReadOnly) {
    _POL& p = pols.rec[pol];
    if (at < 0 || at > p.nPBA) return false;
    auto* list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(p.nPBA + 1)));
    if (!list) return false;
    if (at > 0) std::memcpy(list, p.PBA, sizeof(int32_t) * static_cast<size_t>(at));
    list[at] = ref;
    if (p.nPBA > at) std::memcpy(list + at + 1, p.PBA + at, sizeof(int32_t) * static_cast<size_t>(p.nPBA - at));
    m_layer.FreeMem(p.PBA);
    p.PBA = list;
    ++p.nPBA;
    return true;
  }
  // The polygon's label point, placed (z 1, or the z given: 2 for a point
  // kept where it is placed) at p.
  void PlacePolLabel(int pol, const _FPOINT& p, double z = 1) const requires(!kReadOnly) {
    pols.rec[pol].CP = _FPOINT(p.x, p.y, z);
  }
  // A new live polygon after the last, bounded by the list (allocated by the
  // layer; the polygon owns it from now on); its ID. The room for it
  // (ReservePols), its attribute row, its parent and its arcs' sides are
  // the caller's.
  int AppendPol(int32_t* boundary, int n) const requires(!kReadOnly) {
    const int id = pols.count + 1;
    _POL& p = pols.rec[id];
    p = _POL{};
    p.Status = 1;
    p.nPBA = n;
    p.PBA = boundary;
    pols.count = id;
    m_layer.UpdatePolBounds(&p);
    return id;
  }
  // The normal point is dead (status 0).
  void KillNrmPnt(int id) const requires(!kReadOnly) { nrmPnts.rec[id].Status = 0; }
  // The mesh cell is removed (column -1).
  void RemoveCell(int index) const requires(!kReadOnly) { mesh.rec[index].column = -1; }

  // The point's position; its stamp the time.
  void MovePnt(int id, const _FPOINT& p, int32_t time) const requires(!kReadOnly) {
    pnts.rec[id].SetP(p);
    pnts.rec[id].TM = time;
  }
  // The point is dead (status 0), stamped with the time.
  void KillPnt(int id, int32_t time) const requires(!kReadOnly) {
    pnts.rec[id].Status = 0;
    pnts.rec[id].TM = time;
  }
  // The normal point's measured position (its reference position stays).
  void MoveNrmPnt(int id, const _FPOINT& p) const requires(!kReadOnly) { nrmPnts.rec[id].SetP(p); }

  // Every position of the layer's elements through one map, so that what
  // lies together stays together: the nodes (dead ones too) with the
  // vertices of the live arcs that end at them, the shape records (stale
  // ones are dropped first) with their arcs, the label points that are set
  // (z above 0) of live arcs and polygons, the points and the normal
  // points' measured positions. The bounds are made again from the moved
  // vertices. Nothing is stamped and nothing is told to the change log.
  template <class Move>
  void MoveAllPositions(Move&& move) const requires(!kReadOnly) {
    for (int i = 1; i <= nodes.count && nodes.rec; ++i) move(nodes.rec[i].P);
    for (int i = 1; i <= arcs.count && arcs.rec; ++i) {
      _ARC& a = arcs.rec[i];
      if (a.Status != 1) continue;
      for (int k = 0; k < a.nAP && a.AP; ++k) move(a.AP[k]);
      if (a.CP.z > 0) move(a.CP);
    }
    if (splineFits) {
      splineFits->PurgeStale();
      for (const auto& [id, fit] : splineFits->Fits())
        for (_FPOINT& p : fit->points) move(p);
    }
    for (int i = 1; i <= pols.count && pols.rec; ++i)
      if (pols.rec[i].Status == 1 && pols.rec[i].CP.z > 0) move(pols.rec[i].CP);
    for (int i = 1; i <= pnts.count && pnts.rec; ++i) {
      _FPOINT p = pnts.rec[i].GetP();
      move(p);
      pnts.rec[i].SetP(p);
    }
    for (int i = 1; i <= nrmPnts.count && nrmPnts.rec; ++i) {
      _FPOINT p = nrmPnts.rec[i].GetP();
      move(p);
      nrmPnts.rec[i].SetP(p);
    }
    m_layer.UpdateAllBounds();
  }

  // The cells whose entry in keep (by cell 1..count) is set move down in
  // their order; the rest are cleared and the count is the kept cells'.
  void KeepCells(const std::vector<uint8_t>& keep) const requires(!kReadOnly) {
    int next = 1;
    for (int i = 1; i <= mesh.count && mesh.rec; ++i)
      if (static_cast<size_t>(i) < keep.size() && keep[static_cast<size_t>(i)]) mesh.rec[next++] = mesh.rec[i];
    for (int i = next; i <= mesh.count && mesh.rec; ++i) mesh.rec[i] = _MESHCELL{0, 0};
    mesh.count = next - 1;
  }
  // The attribute table's record count becomes the element table's count.
  void SyncRows(int kind) const requires(!kReadOnly) { m_layer.SyncDbRows(kind); }
  // Clears the attribute values that are cleared when an element is deleted.
  void ClearRowOnDelete(int kind, int record) const requires(!kReadOnly) {
    m_layer.ClearDbRecordOnDelete(kind, record);
  }

  // One table of a layer, read-only, without the rest of the view (a walk
  // of one table); see the free functions below.
  template <class R>
  static ConstLayerTableView<R> TableOf(const KvtLayer& layer) requires(kReadOnly) {
    const auto& store = layer.Store();
    if constexpr (std::is_same_v<R, _NODE>) return store.nodes;
    else if constexpr (std::is_same_v<R, _ARC>) return store.arcs;
    else if constexpr (std::is_same_v<R, _PNT>) return store.pnts;
    else if constexpr (std::is_same_v<R, _POL>) return store.pols;
    else if constexpr (std::is_same_v<R, _NRMPNT>) return store.nrmPnts;
    else return store.mesh;
  }
  // The union table of the member kind (1-4), read-only; none for another kind.
  static std::optional<ConstLayerTableView<_UNION>> UnionsOfKind(const KvtLayer& layer, int memberKind)
      requires(kReadOnly) {
    const int index = KindToIndex(memberKind);
    if (index < 0 || index >= 4) return std::nullopt;
    return layer.Store().unions[static_cast<size_t>(index)];
  }

private:
  static decltype(auto) UnionsOf(Layer& layer) {
    if constexpr (kReadOnly)
      return std::array<ConstLayerTableView<_UNION>, 4>{layer.Store().unions[0], layer.Store().unions[1],
                                                        layer.Store().unions[2], layer.Store().unions[3]};
    else
      return (layer.Store().unions);
  }

  Layer& m_layer;
};

using LayerElementTables = BasicLayerElementTables<KvtLayer>;
using ConstLayerElementTables = BasicLayerElementTables<const KvtLayer>;

inline LayerElementTables ElementTables(KvtLayer& layer) { return LayerElementTables(layer); }
inline ConstLayerElementTables ElementTables(const KvtLayer& layer) { return ConstLayerElementTables(layer); }

// One element table of a layer, read-only, as it is now: for reads of one
// table, whether the layer is const or not (make it again after a change).
inline ConstLayerTableView<_NODE> NodeTable(const KvtLayer& layer) {
  return ConstLayerElementTables::TableOf<_NODE>(layer);
}
inline ConstLayerTableView<_ARC> ArcTable(const KvtLayer& layer) {
  return ConstLayerElementTables::TableOf<_ARC>(layer);
}
inline ConstLayerTableView<_PNT> PntTable(const KvtLayer& layer) {
  return ConstLayerElementTables::TableOf<_PNT>(layer);
}
inline ConstLayerTableView<_POL> PolTable(const KvtLayer& layer) {
  return ConstLayerElementTables::TableOf<_POL>(layer);
}
inline ConstLayerTableView<_NRMPNT> NrmPntTable(const KvtLayer& layer) {
  return ConstLayerElementTables::TableOf<_NRMPNT>(layer);
}
inline ConstLayerTableView<_MESHCELL> MeshTable(const KvtLayer& layer) {
  return ConstLayerElementTables::TableOf<_MESHCELL>(layer);
}
// The union table of the member kind (1-4); none for another kind.
inline std::optional<ConstLayerTableView<_UNION>> UnionTableOf(const KvtLayer& layer, int memberKind) {
  return ConstLayerElementTables::UnionsOfKind(layer, memberKind);
}
