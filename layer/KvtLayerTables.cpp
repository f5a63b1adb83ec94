// Element tables of a layer: accessors, growth, list memory, whole-table
// freeing, any-tests, counts and covers.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "layer/KvtLayer.h"
#include "layer/LayerFlagView.h"
#include "layer/SplineFitMap.h"

// ---- accessors --------------------------------------------------------------------------------

LayerTable<_UNION>* KvtLayer::UnionTable(int memberKind) {
  const int index = KindToIndex(memberKind);
  return (index >= 0 && index < 4) ? &Store().unions[index] : nullptr;
}

const LayerTable<_UNION>* KvtLayer::UnionTable(int memberKind) const {
  const int index = KindToIndex(memberKind);
  return (index >= 0 && index < 4) ? &Store().unions[index] : nullptr;
}

_UNION* KvtLayer::GetUnion(int kind, int id, int raw) const {
  const LayerTable<_UNION>* table = UnionTable(kind);
  return table ? table->Get(id, raw) : nullptr;
}

_MESHCELL* KvtLayer::GetMeshCell(int id) const {
  return (id >= 1 && id <= Store().mesh.count && id < Store().mesh.capacity) ? Store().mesh.rec + id : nullptr;
}

SplineFit* KvtLayer::GetSplineFit(int arc, int raw) const {
  SplineFit* fit = Store().splineFits ? Store().splineFits->Lookup(arc) : nullptr;
  if (!fit || raw) return fit;
  const _ARC* a = GetArc(arc, 0);
  return (a && fit->IsCurrentFor(a->TM)) ? fit : nullptr;
}

int KvtLayer::GetTableCount(int kind) const {
  switch (kind) {
    case KIND_ARC: return Store().arcs.count;
    case KIND_NODE: return Store().nodes.count;
    case KIND_POL: return Store().pols.count;
    case KIND_PNT: return Store().pnts.count;
    case KIND_MESH: return Store().mesh.count;
    case KIND_NRMPNT: return Store().nrmPnts.count;
    default:
      if (IsUnionKind(kind)) return UnionTable(kind - 20)->count;
      return -1;
  }
}

int KvtLayer::GetTableCapacity(int kind) const {
  switch (kind) {
    case KIND_ARC: return Store().arcs.capacity;
    case KIND_NODE: return Store().nodes.capacity;
    case KIND_POL: return Store().pols.capacity;
    case KIND_PNT: return Store().pnts.capacity;
    case KIND_MESH: return Store().mesh.capacity;
    case KIND_NRMPNT: return Store().nrmPnts.capacity;
    default:
      if (IsUnionKind(kind)) return UnionTable(kind - 20)->capacity;
      return -1;
  }
}

namespace {

template <class R>
int SetCount(LayerTable<R>& table, int count) {
  if (count < 0 || count >= table.capacity) return count == 0 ? (table.count = 0, 1) : 0;
  table.count = count;
  return 1;
}

}  // namespace

int KvtLayer::SetTableCount(int kind, int count) {
  switch (kind) {
    case KIND_ARC: return SetCount(Store().arcs, count);
    case KIND_NODE: return SetCount(Store().nodes, count);
    case KIND_POL: return SetCount(Store().pols, count);
    case KIND_PNT: return SetCount(Store().pnts, count);
    case KIND_MESH: return SetCount(Store().mesh, count);
    case KIND_NRMPNT: return SetCount(Store().nrmPnts, count);
    default:
      if (IsUnionKind(kind)) return SetCount(*UnionTable(kind - 20), count);
      return 0;
  }
}

void KvtLayer::SetStoredCount(int kind, int count) {
  switch (kind) {
    case KIND_ARC: Store().arcs.stored = count; break;
    case KIND_NODE: Store().nodes.stored = count; break;
    case KIND_POL: Store().pols.stored = count; break;
    case KIND_PNT: Store().pnts.stored = count; break;
    case KIND_NRMPNT: Store().nrmPnts.stored = count; break;
    default:
      if (IsUnionKind(kind)) UnionTable(kind - 20)->stored = count;
      break;
  }
}

uint32_t KvtLayer::GetFlag(int kind, int id) const {
  if (id <= 0) return 0;
  switch (kind) {
    case KIND_ARC: return id <= Store().arcs.count ? Store().arcs.rec[id].Flag : 0;
    case KIND_NODE: return id <= Store().nodes.count ? Store().nodes.rec[id].Flag : 0;
    case KIND_POL: return id <= Store().pols.count ? Store().pols.rec[id].Flag : 0;
    case KIND_PNT: return id <= Store().pnts.count ? Store().pnts.rec[id].Flag : 0;
    case KIND_NRMPNT: return id <= Store().nrmPnts.count ? Store().nrmPnts.rec[id].Flag : 0;
    default: return 0;
  }
}

int KvtLayer::GetFlags(int kind, const HxArray<int>& ids, HxArray<int>& out) const {
  out.SetSize(ids.GetSize());
  for (HxArray<int>::INDEX i = 0; i < ids.GetSize(); ++i)
    out[i] = static_cast<int>(GetFlag(kind, ids[i]));
  return static_cast<int>(ids.GetSize());
}

int KvtLayer::IsForbidden(int kind, int id) const {
  return IsLive(kind, id, 0) && (GetFlag(kind, id) & ELEM_FORBIDDEN) ? 1 : 0;
}

// ---- flag views, flag tests and baselines -----------------------------------------------

KvtLayer::FlagView KvtLayer::FlagTable(int kind) const {
  auto view = [](auto& t) {
    FlagView v;
    v.base = reinterpret_cast<uint8_t*>(t.rec);
    v.stride = sizeof(*t.rec);
    v.count = t.rec ? t.count : 0;
    return v;
  };
  switch (kind) {
    case KIND_ARC: return view(Store().arcs);
    case KIND_NODE: return view(Store().nodes);
    case KIND_POL: return view(Store().pols);
    case KIND_PNT: return view(Store().pnts);
    case KIND_NRMPNT: return view(Store().nrmPnts);
    default:
      if (IsUnionKind(kind)) return view(*UnionTable(kind - 20));
      return FlagView();
  }
}

int KvtLayer::TestElementFlags(int kind, int id, int mask) const {
  if (!IsPlainKind(kind) && !IsUnionKind(kind)) return 0;
  const FlagView v = FlagTable(kind);
  return (v && v.Live(id) && (v.Flag(id) & static_cast<uint32_t>(mask))) ? 1 : 0;
}

int KvtLayer::IsLive(int kind, int id, int option) const {
  if (kind == KIND_MESH) {
    const _MESHCELL* cell = GetMeshCell(id);
    return (cell && cell->column >= 0) ? 1 : 0;
  }
  if (!IsPlainKind(kind) && kind != KIND_NRMPNT && !IsUnionKind(kind)) return 0;
  const FlagView v = FlagTable(kind);
  if (!v || !v.Live(id)) return 0;
  if (kind == KIND_POL && (option & 1) && (v.Flag(id) & ELEM_EXCLUDED)) return 0;
  return 1;
}

int KvtLayer::GetBaseline(int kind) const {
  switch (kind) {
    case KIND_ARC: return Store().arcs.stored;
    case KIND_NODE: return Store().nodes.stored;
    case KIND_POL: return Store().pols.stored;
    case KIND_PNT: return Store().pnts.stored;
    case KIND_NRMPNT: return Store().nrmPnts.stored;
    default: {
      if (!IsUnionKind(kind)) return 0;
      const LayerTable<_UNION>* table = UnionTable(kind - 20);
      return table ? table->stored : 0;
    }
  }
}

// ---- growth and list memory ---------------------------------------------------------------

template <class R>
int KvtLayer::ReserveWithRows(LayerTable<R>& table, int kind, int n) {
  if (!table.Grow(n)) return 0;
  return ReserveDbRows(kind, n);
}

int KvtLayer::ReserveNodes(int n) { return ReserveWithRows(Store().nodes, KIND_NODE, n); }
int KvtLayer::ReserveArcs(int n) { return ReserveWithRows(Store().arcs, KIND_ARC, n); }
int KvtLayer::ReservePols(int n) { return ReserveWithRows(Store().pols, KIND_POL, n); }
int KvtLayer::ReservePnts(int n) { return ReserveWithRows(Store().pnts, KIND_PNT, n); }
int KvtLayer::ReserveMeshCells(int n) { return ReserveWithRows(Store().mesh, KIND_MESH, n); }

int KvtLayer::ReserveUnions(int kind, int n) {
  LayerTable<_UNION>* table = UnionTable(kind);
  return table ? table->Grow(n) : 0;
}

int KvtLayer::ReserveNrmPnts(int n) { return Store().nrmPnts.GrowDoubling(n); }

void KvtLayer::FreeMem(void* p) {
  if (!p || m_Bulk.Contains(p)) return;
  std::free(p);
}

void* KvtLayer::ReallocMem(void* p, int oldBytes, int newBytes) {
  if (newBytes < 0) return nullptr;
  if (!m_Bulk.Contains(p)) return std::realloc(p, newBytes > 0 ? newBytes : 1);
  void* fresh = std::malloc(newBytes > 0 ? newBytes : 1);
  if (!fresh) return nullptr;
  std::memcpy(fresh, p, static_cast<size_t>(std::max(0, std::min(oldBytes, newBytes))));
  return fresh;
}

void KvtLayer::SetBulkBlock(void* block, int64_t size) { m_Bulk.Take(block, size); }

void KvtLayer::TouchRecord(void* record, int t) {
  if (!record) return;
  const int32_t stamp = t > 0 ? t : static_cast<int32_t>(std::time(nullptr));
  static_cast<_ELEMHEAD*>(record)->TM = stamp;
}

// ---- whole tables ----------------------------------------------------------------------------

void KvtLayer::FreeArcs() {
  for (int i = 1; i <= Store().arcs.count && Store().arcs.rec; ++i) {
    _ARC& a = Store().arcs.rec[i];
    if (a.Status == 1 && a.nAP > 0) FreeMem(a.AP);
    a.AP = nullptr;
  }
  Store().arcs.Free();
  CutDbRows(KIND_ARC);
  if (Store().splineFits) Store().splineFits->RemoveAll();
  DropCover(KIND_ARC);
}

void KvtLayer::FreeNodes() {
  for (int i = 1; i <= Store().nodes.count && Store().nodes.rec; ++i) {
    _NODE& n = Store().nodes.rec[i];
    if (n.Status == 1 && n.nA > 0) FreeMem(n.A);
    n.A = nullptr;
  }
  Store().nodes.Free();
  CutDbRows(KIND_NODE);
  DropCover(KIND_NODE);
}

void KvtLayer::FreePolygons() {
  if (!Store().pols.rec) return;
  // Lists of every record, the root (record 0) included: deleting code frees
  // and clears its lists, but a polygon whose boundary names no arc is marked
  // dead with them in place.
  for (int i = 0; i <= Store().pols.count && i < Store().pols.capacity; ++i) {
    _POL& p = Store().pols.rec[i];
    FreeMem(p.PBA);
    FreeMem(p.PCH);
    p.PBA = p.PCH = nullptr;
  }
  Store().pols.Free();
  CutDbRows(KIND_POL);
  DropCover(KIND_POL);
}

void KvtLayer::FreePoints() {
  Store().pnts.Free();
  CutDbRows(KIND_PNT);
  DropCover(KIND_PNT);
}

void KvtLayer::ClearUnions(int kind) {
  LayerTable<_UNION>* table = UnionTable(kind);
  if (!table) return;
  for (int i = 1; i <= table->count && table->rec; ++i)
    if (table->rec[i].Status == 1) FreeMem(table->rec[i].Member);
  table->Free();
  table->stored = 0;
}

void KvtLayer::FreeElements() {
  // The elements read later (a file loaded again into the layer) are others.
  RenewChangeSerial();
  if (!HasElementStore()) {
    DropCover(0);
    return;
  }
  FreeArcs();
  FreeNodes();
  FreePoints();
  FreePolygons();
  Store().nrmPnts.Free();
  for (int index = 0; index < 4; ++index) ClearUnions(LayerKindByIndex(index));
  DropCover(0);
}

// ---- any-tests and counts ---------------------------------------------------------------------

namespace {

template <class R, class Pred>
int CountWhere(const LayerTable<R>& t, Pred pred, bool stopAtFirst) {
  int n = 0;
  for (int i = 1; i <= t.count && t.rec; ++i) {
    if (!pred(t.rec[i])) continue;
    ++n;
    if (stopAtFirst) break;
  }
  return n;
}

template <class R>
bool Live(const R& r) { return r.Status == 1; }
bool LivePolygon(const _POL& p) { return p.Status == 1 && !(p.Flag & ELEM_EXCLUDED); }

}  // namespace

int KvtLayer::AnyNode() const {
  if (GetLoadState() == KvtLoadDeferred) return GetStoredNodeCount() > 0 ? 1 : 0;
  return CountWhere(Store().nodes, Live<_NODE>, true);
}
int KvtLayer::AnyArc() const {
  if (GetLoadState() == KvtLoadDeferred) return GetStoredArcCount() > 0 ? 1 : 0;
  return CountWhere(Store().arcs, Live<_ARC>, true);
}
int KvtLayer::AnyPoint() const {
  if (GetLoadState() == KvtLoadDeferred) return GetStoredPntCount() > 0 ? 1 : 0;
  return CountWhere(Store().pnts, Live<_PNT>, true);
}
int KvtLayer::AnyPolygon() const {
  if (GetLoadState() == KvtLoadDeferred) return GetStoredPolCount() > 0 ? 1 : 0;
  return CountWhere(Store().pols, LivePolygon, true);
}

int KvtLayer::AnyUnion(int kind) const {
  if (kind == 0) {
    for (int k = 1; k <= 4; ++k)
      if (AnyUnion(k)) return 1;
    return 0;
  }
  const LayerTable<_UNION>* table = UnionTable(kind);
  return table ? CountWhere(*table, Live<_UNION>, true) : 0;
}

int KvtLayer::AnyNrmPnt() const { return CountWhere(Store().nrmPnts, Live<_NRMPNT>, true); }
int KvtLayer::AnySplineFit() const { return CountSplineFits() > 0 ? 1 : 0; }

int KvtLayer::AnyMeshCell() const {
  if (m_nMeshColumns <= 0 || m_nMeshRows <= 0) return 0;
  return CountMeshCells() > 0 ? 1 : 0;
}

int KvtLayer::CountNodes() const {
  if (GetLoadState() == KvtLoadDeferred) return GetStoredNodeCount();
  return CountWhere(Store().nodes, Live<_NODE>, false);
}
int KvtLayer::CountArcs() const {
  if (GetLoadState() == KvtLoadDeferred) return GetStoredArcCount();
  return CountWhere(Store().arcs, Live<_ARC>, false);
}
int KvtLayer::CountPoints() const {
  if (GetLoadState() == KvtLoadDeferred) return GetStoredPntCount();
  return CountWhere(Store().pnts, Live<_PNT>, false);
}
int KvtLayer::CountPolygons() const {
  if (GetLoadState() == KvtLoadDeferred) return GetStoredPolCount();
  return CountWhere(Store().pols, LivePolygon, false);
}

int KvtLayer::CountUnions(int kind) const {
  const LayerTable<_UNION>* table = UnionTable(kind);
  return table ? CountWhere(*table, Live<_UNION>, false) : 0;
}

int KvtLayer::CountNrmPnts() const { return CountWhere(Store().nrmPnts, Live<_NRMPNT>, false); }

int KvtLayer::CountMeshCells() const {
  return CountWhere(Store().mesh, [](const _MESHCELL& c) { return c.column >= 0; }, false);
}

int KvtLayer::CountSplineFits() const {
  if (!Store().splineFits) return 0;
  int n = 0;
  for (const auto& entry : Store().splineFits->Fits())
    if (GetArc(entry.first, 0)) ++n;
  return n;
}

int KvtLayer::GetElementCount(int kind, int raw) const {
  switch (kind) {
    case KIND_ARC: return raw ? Store().arcs.count : CountArcs();
    case KIND_NODE: return raw ? Store().nodes.count : CountNodes();
    case KIND_POL: return raw ? Store().pols.count : CountPolygons();
    case KIND_PNT: return raw ? Store().pnts.count : CountPoints();
    case KIND_MESH: return raw ? Store().mesh.count : CountMeshCells();
    case KIND_NRMPNT: return raw ? Store().nrmPnts.count : CountNrmPnts();
    case KIND_SPLINE: return CountSplineFits();
    default:
      if (IsUnionKind(kind)) return CountUnions(kind - 20);
      return 0;
  }
}

// ---- covers ---------------------------------------------------------------------------------------

int KvtLayer::BuildCover(int kind, int option) { return m_Covers.Build(kind, option); }
int KvtLayer::HasCover(int kind) const { return m_Covers.Get(kind) ? 1 : 0; }
KvtLayerCoverQuad* KvtLayer::GetCover(int kind) const { return m_Covers.Get(kind); }
void KvtLayer::DropCover(int kind) { m_Covers.Drop(kind); }
