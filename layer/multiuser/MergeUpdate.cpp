// The merge of a layer's changes into another copy of it (the shared file's
// copy in a multi-user save, or a layer in memory for change tracking):
// element by element by their time stamps, polygons rebuilt from the merged
// arcs with their attributes carried over through the arcs that bounded them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/multiuser/MergeUpdate.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

constexpr int kNoRowInit = -999;

// Polls the progress object once every mask + 1 elements.
struct MergeSteps {
  HxProgress* progress = nullptr;
  unsigned total = 0;
  unsigned mask = 0;
  unsigned step = 0;
  // true: stop.
  bool Next() {
    ++step;
    return progress && (step & mask) == 1 && progress->Step(static_cast<int>(step), static_cast<int>(total)) != 0;
  }
};

// The list of a record kind: its pointer and count members.
template <class R, class E, E* R::*List, int32_t R::*Count>
struct ListOf {
  using Record = R;
  using Entry = E;
  static E*& Ptr(R& r) { return r.*List; }
  static int32_t& Size(R& r) { return r.*Count; }
};
using ArcList = ListOf<_ARC, _FPOINT, &_ARC::AP, &_ARC::nAP>;
using NodeList = ListOf<_NODE, int32_t, &_NODE::A, &_NODE::nA>;
using UnionList = ListOf<_UNION, uint32_t, &_UNION::Member, &_UNION::nMember>;

// The element's attribute rows of both layers and the field map between them.
struct RowCopy {
  KvtDb* from = nullptr;
  KvtDb* to = nullptr;
  std::vector<int> map;
  RowCopy(KvtLayer& S, KvtLayer& T, int kind) : from(S.GetDb(kind)), to(T.GetDb(kind)) {
    if (from && to) to->BuildFieldMap(from, map);
  }
  void Copy(int target, int source, int32_t* stamp) const {
    if (!from || !to) return;
    if (target >= to->GetRecordCount() + 1 && !to->SetRecordCount(target)) return;
    to->CopyRecordKeepStamp(target, source, from, map, stamp);
  }
};

// Replaces T's list by a copy of S's (T's own list memory reused or freed).
template <class L>
bool CopyList(KvtLayer& T, typename L::Record& t, const typename L::Record& s, bool tLive) {
  using E = typename L::Entry;
  auto& sr = const_cast<typename L::Record&>(s);
  const int n = (s.Status == 1 && L::Ptr(sr)) ? std::max(0, L::Size(sr)) : 0;
  E* list = L::Ptr(t);
  const int old = L::Size(t);
  if (!tLive && list) {
    T.FreeMem(list);
    list = nullptr;
  }
  if (n == 0) {
    if (list) T.FreeMem(list);
    list = nullptr;
  } else {
    const int oldBytes = list ? std::max(0, old) * static_cast<int>(sizeof(E)) : 0;
    E* fresh = static_cast<E*>(T.ReallocMem(list, oldBytes, n * static_cast<int>(sizeof(E))));
    if (!fresh) return false;
    list = fresh;
    std::memcpy(list, L::Ptr(sr), static_cast<size_t>(n) * sizeof(E));
  }
  t = s;
  L::Ptr(t) = list;
  L::Size(t) = n;
  return true;
}

// One kind of S merged into T: added elements appended (their new IDs in
// `ids`), existing ones by the TM rule. `append` makes a T record with an
// empty list and the status: its ID, 0 on failure.
template <class L, class Get, class Append>
int MergeWithList(KvtLayer& S, KvtLayer& T, int sCount, int tCount, int baseline, Get get, Append append,
                  const RowCopy* rows, std::unordered_map<int, int>* ids, MergeSteps& steps) {
  for (int i = 1; i <= sCount; ++i) {
    if (steps.Next()) return 0;
    typename L::Record* s = get(S, i);
    if (!s) continue;
    if (i > tCount || i > baseline) {
      const int j = append(T, s->Status == 1 ? 1 : 0);
      if (!j) continue;
      typename L::Record* t = get(T, j);
      if (!t) continue;
      const int32_t stamp = s->TM;
      CopyList<L>(T, *t, *s, true);
      if (rows) rows->Copy(j, i, &t->TM);
      t->TM = stamp;
      if (ids) (*ids)[i] = j;
      continue;
    }
    typename L::Record* t = get(T, i);
    if (!t) continue;
    const uint32_t tm = static_cast<uint32_t>(t->TM), sm = static_cast<uint32_t>(s->TM);
    if (tm < sm) {
      CopyList<L>(T, *t, *s, t->Status == 1);
      if (rows) rows->Copy(i, i, &t->TM);
    } else if (tm == sm) {
      t->Flag = s->Flag;
    }
  }
  return 1;
}

_ARC* ArcAt(KvtLayer& L, int id) { return L.GetArc(id, 1); }
_NODE* NodeAt(KvtLayer& L, int id) { return L.GetNode(id, 1); }

// A side table: a copy of the polygon table's fields with n rows and the
// two fields "@@@OD###" (old polygon ID) and "@@@ST###" (status).
std::unique_ptr<KvtDb> MakeSideTable(KvtDb* polygons, int n) {
  std::unique_ptr<KvtDb> side(polygons ? polygons->Dup(KvtDb::kDupStructure) : new KvtDb);
  if (!side) return nullptr;
  side->SetRecordCount(n);
  side->AddFieldNamed(kFtInteger, u"@@@OD###", 0, 16);
  side->AddFieldNamed(kFtInteger, u"@@@ST###", 0, 16);
  return side;
}

struct SideTables {
  std::unique_ptr<KvtDb> forward, reverse;
};

// Every live polygon of L into its side tables, at the rows of its boundary arcs.
int FillSideTables(KvtLayer& L, SideTables& side, int timeColumn, MergeSteps* steps) {
  KvtDb* polygons = L.GetDb(KIND_POL);
  if (!polygons) return 1;
  std::vector<int> map;
  side.forward->BuildFieldMap(polygons, map);
  const int count = L.GetTableCount(KIND_POL);
  for (int p = 0; p <= count; ++p) {
    if (steps && steps->Next()) return 0;
    const _POL* pol = L.GetPol(p);
    if (!pol || !pol->PBA || pol->nPBA < 1) continue;
    const int status = (pol->Flag & ELEM_EXCLUDED) ? 2 : 1;
    for (int k = 0; k < pol->nPBA; ++k) {
      const int e = pol->PBA[k];
      KvtDb* table = e >= 1 ? side.forward.get() : side.reverse.get();
      const int row = ArcNumber(e);
      if (row < 1 || row > table->GetRecordCount()) continue;
      table->CopySideRecord(row, polygons, p, map, timeColumn, -1, status, p);
    }
  }
  return 1;
}

int AnyLivePolygon(const KvtLayer& L) {
  const int count = L.GetTableCount(KIND_POL);
  for (int p = 1; p <= count; ++p)
    if (L.GetPol(p)) return 1;
  return 0;
}

// Polygons of T left without a sound boundary go.
void DropBrokenPolygons(KvtLayer& T) {
  const int arcs = T.GetTableCount(KIND_ARC);
  const int count = T.GetTableCount(KIND_POL);
  for (int p = 1; p <= count; ++p) {
    const _POL* pol = T.GetPol(p);
    if (!pol) continue;
    bool broken = !pol->PBA || pol->nPBA < 1;
    for (int k = 0; !broken && k < pol->nPBA; ++k) {
      const int a = ArcNumber(pol->PBA[k]);
      broken = a < 1 || a > arcs || !T.GetArc(a);
    }
    if (broken) LayerTopologySteps::DeletePol(T, p);
  }
}

// One merge of S's changes into T: the side tables that carry polygon rows
// across the rebuild, the progress steps and the new IDs of S's added arcs.
struct UpdateMerge {
  KvtLayer& S;
  KvtLayer& T;
  HxProgress* progress;
  int sArcs, sNodes, sPnts;
  bool sPolygons;
  MergeSteps steps;
  SideTables sSide, tSide;
  int timeColumn = -1;
  std::unordered_map<int, int> arcIds;

  UpdateMerge(KvtLayer& source, KvtLayer& target, HxProgress* p)
      : S(source),
        T(target),
        progress(p),
        sArcs(source.GetTableCount(KIND_ARC)),
        sNodes(source.GetTableCount(KIND_NODE)),
        sPnts(source.GetTableCount(KIND_PNT)),
        sPolygons(source.AnyPolygon() != 0) {
    steps.progress = progress;
    steps.total = static_cast<unsigned>(std::max(0, sArcs) + std::max(0, sNodes) + std::max(0, sPnts));
    if (sPolygons) steps.total += static_cast<unsigned>(std::max(0, sArcs) + std::max(0, sNodes));
    steps.mask = progress ? HxProgress::GetStepMask(steps.total) : 0;
  }

  // Side records: which polygon each arc bounded on either side, in both copies.
  bool FillSides() {
    KvtDb* sPolTable = S.GetDb(KIND_POL);
    timeColumn = sPolTable ? sPolTable->FindField(u"@TimeStamp@") : -1;
    if (!sPolygons) return true;
    LayerTopologySteps::UpdateArcSides(S, 0);
    LayerTopologySteps::UpdateArcSides(T, 0);
    const int n = sArcs + T.GetTableCount(KIND_ARC) + 256;
    sSide.forward = MakeSideTable(sPolTable, n);
    sSide.reverse = MakeSideTable(sPolTable, n);
    tSide.forward = MakeSideTable(sPolTable, n);
    tSide.reverse = MakeSideTable(sPolTable, n);
    if (!FillSideTables(S, sSide, timeColumn, &steps)) return false;
    return !AnyLivePolygon(T) || FillSideTables(T, tSide, timeColumn, nullptr);
  }

  bool MergeArcs() {
    KvtDb* sRows = S.GetDb(KIND_ARC);
    KvtDb* tRows = T.GetDb(KIND_ARC);
    if (sRows && tRows) tRows->CopyRecord(0, 0, sRows);
    const RowCopy rows(S, T, KIND_ARC);
    const int tCount = T.GetTableCount(KIND_ARC);
    auto append = [](KvtLayer& L, int status) { return LayerEditSteps::NewArc(L, status, 0, 0, 0, kNoRowInit); };
    if (!MergeWithList<ArcList>(S, T, sArcs, tCount, S.GetBaseline(KIND_ARC), ArcAt, append, &rows,
                                sPolygons ? &arcIds : nullptr, steps))
      return false;
    T.SetStoredCount(KIND_ARC, T.GetTableCount(KIND_ARC));
    return true;
  }

  bool MergeNodes() {
    const RowCopy rows(S, T, KIND_NODE);
    const int tCount = T.GetTableCount(KIND_NODE);
    auto append = [](KvtLayer& L, int status) { return LayerEditSteps::NewNode(L, status, 0, nullptr, kNoRowInit); };
    if (!MergeWithList<NodeList>(S, T, sNodes, tCount, S.GetBaseline(KIND_NODE), NodeAt, append, &rows, nullptr,
                                 steps))
      return false;
    T.SetStoredCount(KIND_NODE, T.GetTableCount(KIND_NODE));
    return true;
  }

  // Points (no list).
  bool MergePoints() {
    const RowCopy rows(S, T, KIND_PNT);
    const int tCount = T.GetTableCount(KIND_PNT);
    const int baseline = S.GetBaseline(KIND_PNT);
    for (int i = 1; i <= sPnts; ++i) {
      if (steps.Next()) return false;
      const _PNT* s = S.GetPnt(i, 1);
      if (!s) continue;
      if (i > tCount || i > baseline) {
        const int j = LayerEditSteps::NewPnt(T, s->Status == 1 ? 1 : 0, nullptr, kNoRowInit);
        _PNT* t = j ? T.GetPnt(j, 1) : nullptr;
        if (!t) continue;
        *t = *s;
        rows.Copy(j, i, &t->TM);
        continue;
      }
      _PNT* t = T.GetPnt(i, 1);
      if (!t) continue;
      if (static_cast<uint32_t>(t->TM) < static_cast<uint32_t>(s->TM)) {
        *t = *s;
        rows.Copy(i, i, &t->TM);
      } else if (t->TM == s->TM) {
        t->Flag = s->Flag;
      }
    }
    T.SetStoredCount(KIND_PNT, T.GetTableCount(KIND_PNT));
    return true;
  }

  // Topology of the merged network.
  void CheckTopology() {
    const int check = S.GetKeyInt(u"MergeCheckSt", 1);
    T.SetKeyInt(u"MergeCheckSt", check);
    if (check == 0)
      LayerTopologySteps::BuildNodeHash(T, 1, nullptr);
    else if (check == 1)
      ::CheckTopology(T, 0, nullptr, nullptr);
  }

  // S's side rows re-keyed to T's arc IDs; a T row stamped later stays.
  void RekeySides(KvtDb& from, KvtDb& to) {
    std::vector<int> map;
    to.BuildFieldMap(&from, map);
    for (int r = from.GetRecordCount(); r >= 1; --r) {
      const auto it = arcIds.find(r);
      const int j = it != arcIds.end() ? it->second : r;
      if (j > to.GetRecordCount() && !to.SetRecordCount(j)) continue;
      to.CopySideRecord(j, &from, r, map, timeColumn, timeColumn, -1, -1);
    }
  }

  // T's polygons built again from the merged arcs.
  void RebuildPolygons() {
    std::unique_ptr<HxProgress> child(progress ? progress->CreateChild() : nullptr);
    if (child) child->Setup(17, 1, -1, -1, -1);
    if (S.GetPolType() != 0) {
      LayerTopologySteps::BuildLoopPolygons(T, 0, 0x2001, nullptr, child.get());
    } else {
      unsigned flags = 0x8400000;
      const int sPols = S.GetTableCount(KIND_POL);
      for (int p = 1; p <= sPols; ++p)
        if (const _POL* pol = S.GetPol(p)) {
          if (pol->CP.z > 0) flags |= 1;
          break;
        }
      BuildPolygons(T, 0, 1, 0, nullptr, flags, child.get());
    }
    child.reset();
    ChangeKindFlags(T, KIND_POL, ELEM_ERROR, 0);
  }

  // Each rebuilt polygon takes the rows its boundary arcs bounded (with
  // the old ID and status fields), then the status decides: excluded,
  // deleted or kept; the rows go back into the old polygon order.
  void CarryPolygonRows() {
    KvtDb* tPolTable = T.GetDb(KIND_POL);
    if (!tPolTable || !AnyLivePolygon(T)) return;
    const int tPols = T.GetTableCount(KIND_POL);
    if (tPolTable->GetRecordCount() < tPols) tPolTable->SetRecordCount(tPols);
    tPolTable->AddFieldNamed(kFtInteger, u"@@@OD###", 0, 16);
    tPolTable->AddFieldNamed(kFtInteger, u"@@@ST###", 0, 16);
    const int odField = tPolTable->FindField(u"@@@OD###");
    const int stField = tPolTable->FindField(u"@@@ST###");
    std::vector<int> map;
    tPolTable->BuildFieldMap(tSide.forward.get(), map);
    for (int q = 0; q <= tPols; ++q) {
      _POL* pol = T.GetPol(q);
      if (!pol || !pol->PBA) continue;
      const int32_t tm = pol->TM;
      for (int k = 0; k < pol->nPBA; ++k) {
        const int e = pol->PBA[k];
        KvtDb* from = e >= 1 ? tSide.forward.get() : tSide.reverse.get();
        const int row = ArcNumber(e);
        if (row < 1 || row > from->GetRecordCount()) continue;
        tPolTable->CopySideRecord(q, from, row, map, -1, timeColumn, -1, -1);
      }
      if ((pol = T.GetPol(q, 1))) pol->TM = tm;
    }
    if (odField < 0 || stField < 0) return;
    for (int q = 1; q <= tPols; ++q) {
      _POL* pol = T.GetPol(q);
      if (!pol) continue;
      const int status = tPolTable->GetInt(stField, q);
      if (status == 2)
        pol->Flag |= ELEM_EXCLUDED;
      else if (status == 0)
        LayerTopologySteps::DeletePol(T, q);
    }
    const int keys[1] = {odField};
    const int descending[1] = {0};
    KvtDb::SortRecords(tPolTable, keys, descending, 1 | 0x1000000);
    tPolTable->DeleteField(tPolTable->FindField(u"@@@ST###"));
    tPolTable->DeleteField(tPolTable->FindField(u"@@@OD###"));
  }

  void MergePolygons() {
    if (!sPolygons) {
      LayerTopologySteps::UpdateArcSides(T, 0);
      DropBrokenPolygons(T);
      return;
    }
    RekeySides(*sSide.forward, *tSide.forward);
    RekeySides(*sSide.reverse, *tSide.reverse);
    sSide = SideTables{};
    RebuildPolygons();
    CarryPolygonRows();
    tSide = SideTables{};
  }

  // Unions: node, arc, polygon and point unions.
  bool MergeUnions() {
    for (const int kind : {KIND_UNION_NODE, KIND_UNION_ARC, KIND_UNION_POL, KIND_UNION_PNT}) {
      const int u = kind - 20;
      const int sCount = S.GetTableCount(kind);
      const int tCount = T.GetTableCount(kind);
      auto get = [u](KvtLayer& L, int id) { return L.GetUnion(u, id, 1); };
      auto append = [u](KvtLayer& L, int status) {
        const int zero = 0;
        const int id = LayerEditSteps::AddUnion(L, u, 1, 1, &zero);
        if (_UNION* un = id ? L.GetUnion(u, id, 1) : nullptr) {
          L.FreeMem(un->Member);
          un->Member = nullptr;
          un->nMember = 0;
          un->Status = static_cast<uint8_t>(status);
        }
        return id;
      };
      if (!MergeWithList<UnionList>(S, T, sCount, tCount, S.GetBaseline(kind), get, append, nullptr, nullptr, steps))
        return false;
      LayerEditSteps::PurgeUnions(T, u, 0);
    }
    return true;
  }
};

}  // namespace

int MergeUpdate(KvtLayer& source, KvtLayer& target, HxProgress* progress) {
  UpdateMerge merge(source, target, progress);
  if (!merge.FillSides() || !merge.MergeArcs() || !merge.MergeNodes() || !merge.MergePoints()) return 0;
  merge.CheckTopology();
  merge.MergePolygons();
  return merge.MergeUnions() ? 1 : 0;
}
