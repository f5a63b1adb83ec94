// The layer's five attribute tables: creation, ownership, titles, rows, the
// selection bridge, and the interface through which the tables reach the
// layer.
#include <algorithm>
#include <memory>
#include <mutex>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbOwner.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerCalcVars.h"
#include "layer/KvtLayerServices.h"
#include "layer/SplineFitMap.h"
#include "layer/LayerDbLink.h"
#include "layer/LayerSpatialIndex.h"
#include "layer/edit/EditSteps.h"
#include "layer/edit/Reorder.h"
#include "layer/flags/ElementFlags.h"

std::u16string DbTitle(const KvtDb* table) { return table ? table->GetTitle() : std::u16string(); }

void DbRetitle(KvtDb* table, const std::u16string& title) {
  if (!table) return;
  const BOOL modified = table->KvtBase::IsModified();
  table->KvtBase::SetTitle(title);
  if (table->KvtBase::IsModified() != modified) table->KvtBase::SetModified(modified);
}

bool DbIsModified(const KvtDb* table) { return table && table->IsModified(); }
void DbClearModified(KvtDb* table) {
  if (table) table->ClearModified();
}
int64_t DbTimeStamp(const KvtDb* table) { return table ? table->GetTimeStamp() : 0; }

// ---- the tables' view of the layer -------------------------------------------------------

namespace {

class LayerDbOwner : public KvtDbOwner {
public:
  explicit LayerDbOwner(KvtLayer& layer) : m_layer(layer) {}

  KvtBase* GetOwnerDocument() override { return &m_layer; }
  int GetElementCount(int kind) override { return m_layer.GetElementCount(kind, 1); }
  int IsLive(int kind, int element, int option) override { return m_layer.IsLive(kind, element, option); }
  int ListLiveElements(int kind, std::vector<int>& elements) override {
    std::vector<int> live;
    ::GetLiveIds(m_layer, kind, live);
    elements.insert(elements.end(), live.begin(), live.end());
    return static_cast<int>(live.size());
  }
  int GetUnionMembers(int kind, int element, std::vector<int>& members) override {
    const int id = LayerEditSteps::FindUnionOf(m_layer, kind, element, nullptr);
    if (!id) return 0;
    HxArray<int> list;
    LayerEditSteps::GetUnionMembers(m_layer, kind, id, list);
    members.assign(list.GetData(), list.GetData() + list.GetSize());
    return static_cast<int>(members.size());
  }
  void SetTime(int kind, int element, int64_t time) override {
    m_layer.SetTime(kind, element, static_cast<int>(time));
  }
  int IsTrackingChanges() override { return m_layer.IsChangeLogOn(); }
  int IsChangeTracking() override { return m_layer.IsOrderLocked(); }
  int IsSharedOwner() override { return m_layer.IsMultiUserBound() || m_layer.IsTimeTracking(); }
  int ReorderElements(int kind, int first, int last, const int* order) override {
    return PermuteElements(m_layer, kind, first, last, order);
  }
  void ResetProjectUndo() override {
    if (KvtMgr* project = m_layer.GetMgr()) KvtLayerGetServices().ResetProjectUndo(project);
  }
  KvtDb* GetDb(int kind) override { return m_layer.GetDb(kind); }
  int GetElementVariable(int kind, int element, int code, double* value) override {
    return KvtLayerElementVariable(m_layer, kind, element, code, value);
  }
  int GetElementFunction(int kind, int element, int code, const double* args, double* value) override {
    return KvtLayerElementFunction(m_layer, kind, element, code, args, value);
  }
  int GetLinkedElement(int kind, int element, int code, int arriving, int* linkedKind) override {
    return KvtLayerLinkedElement(m_layer, kind, element, code, arriving, linkedKind);
  }

private:
  KvtLayer& m_layer;
};

}  // namespace

// The empty store reads see: no tables (and no maker), no elements.
KvtLayer::ElementStore::ElementStore() = default;

// A layer's own store: tables made when first asked for, by the layer.
KvtLayer::ElementStore::ElementStore(KvtLayer& layer)
    : dbOwner(std::make_unique<LayerDbOwner>(layer)),
      splineFits(std::make_unique<SplineFitMap>(&layer)),
      spatial(std::make_unique<LayerSpatialIndex>()) {
  tables.SetMaker([&layer](int index) { return layer.MakeTable(index); });
}

KvtLayer::ElementStore::~ElementStore() = default;

const KvtLayer::ElementStore& KvtLayer::EmptyStore() {
  static const ElementStore empty;
  return empty;
}

// Made once, under one lock for every layer (each layer makes its store at
// most once), and published for readers that never take the lock.
KvtLayer::ElementStore& KvtLayer::MadeStore() const {
  if (ElementStore* store = m_store.load(std::memory_order_acquire)) return *store;
  static std::mutex making;
  const std::lock_guard<std::mutex> hold(making);
  if (!m_pStore) {
    m_pStore = std::make_unique<ElementStore>(const_cast<KvtLayer&>(*this));
    m_store.store(m_pStore.get(), std::memory_order_release);
  }
  return *m_pStore;
}

void KvtLayer::DeleteTables() { Store().tables.DeleteAll(); }

void KvtLayer::SetMgr(KvtMgr* mgr) {
  KvtBase::SetMgr(mgr);
  for (KvtDb* table : StoreRead().tables.All())
    if (table) table->SetMgr(mgr);
}

KvtDb* KvtLayer::GetDb(int kind) const {
  const int index = KindToIndex(kind);
  return index < 0 ? nullptr : MadeStore().tables.Get(index);
}

int KvtLayer::SetDb(int kind, KvtDb* table, int options) {
  const int index = KindToIndex(kind);
  if (index < 0 || !table) return 0;
  // Swapping IDs takes the ID the table of the index has (made for it).
  KvtDb* old = (options & 2) ? Store().tables.Get(index) : Store().tables.Peek(index);
  if (old == table) return 1;
  if (old && (options & 2)) {
    const int oldId = old->GetId(), newId = table->GetId();
    // Through a free ID, so that neither registration overwrites the other.
    old->SetId(0);
    table->SetId(oldId);
    old->SetId(newId);
  }
  if (old) {
    if (options & 1) {
      Store().tables.Delete(index);
    } else {
      // The caller takes the old table back.
      old->SetLayer(nullptr, 0);
      Store().tables.Release(index);
    }
  }
  Store().tables.Adopt(index, std::unique_ptr<KvtDb>(table));
  table->SetMgr(GetMgr());
  table->SetLayer(Store().dbOwner.get(), kind);
  return 1;
}

int KvtLayer::IsDbTitleFixed(int kind) const {
  const int index = KindToIndex(kind);
  return index < 0 ? 0 : StoreRead().tables.IsTitleFixed(index);
}

void KvtLayer::SetDbTitleFixed(int kind, int value) {
  const int index = KindToIndex(kind);
  if (index >= 0) Store().tables.SetTitleFixed(index, static_cast<BYTE>(value));
}

void KvtLayer::RefreshTables(int flags) {
  if (!HasElementStore()) return;
  for (KvtDb* table : StoreRead().tables.All())
    if (table) table->Refresh(static_cast<unsigned>(flags));
  if (flags & 0x20000000) return;
  for (int i = 1; i <= Store().pols.count && Store().pols.rec; ++i) {
    const _POL& p = Store().pols.rec[i];
    if (p.Status != 1 || !p.PCH) continue;
    for (int c = 0; c < p.nPCH; ++c)
      if (_POL* child = GetPol(p.PCH[c], 0)) child->PAR = i;
  }
}

int KvtLayer::ReserveDbRows(int kind, int n) {
  KvtDb* table = GetDb(kind);
  return table ? table->ReserveMore(n) : 1;
}

// A table nobody made has no rows to cut, and none is made for it: the
// layer's destructor runs here too, possibly after the tables' registry is
// gone at exit.
void KvtLayer::CutDbRows(int kind) {
  const int index = KindToIndex(kind);
  if (KvtDb* table = index < 0 ? nullptr : StoreRead().tables.Peek(index)) table->SetRecordCount(0);
}

void KvtLayer::SyncDbRows(int kind) {
  if (KvtDb* table = GetDb(kind)) table->SetRecordCount(std::max(0, GetTableCount(kind)));
}

// The field definition marks no field as cleared with its element, so a
// deleted element keeps its row's values (packing drops the row).
// A deleted element's row keeps its values except its record numbers.
void KvtLayer::ClearDbRecordOnDelete(int kind, int record) {
  KvtDb* table = GetDb(kind);
  if (!table || record < 1 || record > table->GetRecordCount()) return;
  for (int f = 0; f < table->GetFieldCount(); ++f)
    if (const KvtDbField* field = table->GetField(f); field && field->AutoNumber) table->SetInt(f, record, 0);
}

void KvtLayer::DbApplyLock(int which, int level, int value) {
  auto same = std::find_if(m_dbLocks.begin(), m_dbLocks.end(),
                           [&](const std::array<int, 3>& lock) { return lock[0] == which && lock[1] == level; });
  if (same != m_dbLocks.end()) (*same)[2] = value;
  else m_dbLocks.push_back({which, level, value});
  for (KvtDb* table : StoreRead().tables.All()) {
    if (!KvtDb::IsRegistered(table)) continue;
    if (which == 0) table->SetEditLock(level, value);
    else if (which == 1) table->SetEditLock2(level, value);
    else table->SetLockFlags(level, value);
  }
}
