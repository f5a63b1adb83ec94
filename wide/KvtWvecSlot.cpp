#include "wide/KvtWvecSlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/StringPool.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "util/HxFileSearch.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"
#include "wide/WidePathGuard.h"

KVT_IMPLEMENT_DYNCREATE(KvtWvecSlot, KvtBase)

namespace {

bool IsMemoryPath(const char16_t* p) { return p && p[0] == u'@'; }

}  // namespace

KvtWvecSlot::KvtWvecSlot() : m_pPool(std::make_unique<StringPool>()) {}

KvtWvecSlot::~KvtWvecSlot() = default;

// ---- pool texts ---------------------------------------------------------------

const char16_t* KvtWvecSlot::GetString(int offset) const {
  if (offset == 0) return u"";
  if (offset < 0) return nullptr;
  return m_pPool->At(static_cast<uint64_t>(offset));
}

int KvtWvecSlot::AddString(const char16_t* text) {
  return text ? static_cast<int>(m_pPool->Add(text)) : 0;
}

int KvtWvecSlot::ReplaceString(int oldOffset, const char16_t* text) {
  return static_cast<int>(m_pPool->Set(static_cast<uint32_t>(oldOffset), text ? text : u""));
}

const char16_t* KvtWvecSlot::GetEntryPath(const _KvtLayerInfoSt* entry) const {
  return entry ? GetString(entry->Path) : nullptr;
}

const char16_t* KvtWvecSlot::GetEntryTitle(const _KvtLayerInfoSt* entry) const {
  return entry ? GetString(entry->Title) : nullptr;
}

void KvtWvecSlot::SetEntryPath(_KvtLayerInfoSt* entry, const char16_t* text) {
  if (entry) entry->Path = ReplaceString(entry->Path, text);
}

void KvtWvecSlot::SetEntryTitle(_KvtLayerInfoSt* entry, const char16_t* text) {
  if (entry) entry->Title = ReplaceString(entry->Title, text);
}

void KvtWvecSlot::SetPool(std::unique_ptr<StringPool> pool) {
  if (pool) m_pPool = std::move(pool);
}

const char16_t* KvtWvecSlot::PathOf(int index) const {
  const _KvtLayerInfoSt* e = GetLayerInfo(index);
  return e ? GetString(e->Path) : nullptr;
}

// ---- entries ------------------------------------------------------------------

_KvtLayerInfoSt* KvtWvecSlot::GetLayerInfo(int index) {
  return index >= 0 && index < GetCount() ? &m_Entries[static_cast<size_t>(index)] : nullptr;
}

const _KvtLayerInfoSt* KvtWvecSlot::GetLayerInfo(int index) const {
  return index >= 0 && index < GetCount() ? &m_Entries[static_cast<size_t>(index)] : nullptr;
}

int KvtWvecSlot::FindEntry(const char16_t* title, _KvtLayerInfoSt* copy) const {
  const std::u16string_view wanted = HxView(title);
  for (int i = GetCount() - 1; i >= 0; --i) {
    const _KvtLayerInfoSt& e = m_Entries[static_cast<size_t>(i)];
    if (HxView(GetString(e.Title)) != wanted) continue;
    if (copy) {
      *copy = e;
      const char16_t* path = GetString(e.Path);
      if (m_pOwner && path && m_pOwner->IsCached(path)) copy->State |= kWvecEntryCached;
    }
    return i;
  }
  return -1;
}

int KvtWvecSlot::HasElements(int index, int kind) const {
  const _KvtLayerInfoSt* e = GetLayerInfo(index);
  if (!e) return 0;
  switch (kind) {
    case KIND_ARC: return e->ArcCount > 0 ? 1 : 0;
    case KIND_NODE: return e->NodeCount > 0 ? 1 : 0;
    case KIND_POL: return e->PolCount > 0 ? 1 : 0;
    case KIND_PNT: return e->PntCount > 0 ? 1 : 0;
    default: return 0;
  }
}

int KvtWvecSlot::GetEntryRect(int index, HxRotRect& out) const {
  const _KvtLayerInfoSt* e = GetLayerInfo(index);
  if (!e) return 0;
  CoordInfo frame;
  frame.SetData(e->Coord);
  frame.GetRotRect(out);
  return 1;
}

int KvtWvecSlot::IsSameCoordKind(int index, const _COORDINFO& block) const {
  const _KvtLayerInfoSt* e = GetLayerInfo(index);
  if (!e) return 0;
  return (e->Coord.CoordType == 2) == (block.CoordType == 2) ? 1 : 0;
}

int KvtWvecSlot::IsScaleVisible(const ScaleDispControl& range, double s) {
  if (range.Ctrl == 0 || s <= 0) return 1;
  if (s >= 10)
    s = std::round(s);
  else if (s >= 1)
    s = std::round(s * 10) / 10;
  const double lo = range.MaxDenomi, hi = range.MinDenomi;
  return (lo <= 0 || lo <= s + 0.000001) && (hi <= 0 || hi >= s - 0.000001) ? 1 : 0;
}

int KvtWvecSlot::IsEntryVisibleAtScale(int index, double scaleDenominator) const {
  const _KvtLayerInfoSt* e = GetLayerInfo(index);
  return e ? IsScaleVisible(e->Scale, scaleDenominator) : 0;
}

std::u16string KvtWvecSlot::ProjectPath() const {
  KvtMgr* mgr = GetMgr();
  if (!mgr) return std::u16string();
  const auto hook = KvtWaLine::GetProjectHooks().path;
  return hook ? hook(mgr) : std::u16string();
}

std::u16string KvtWvecSlot::ResolvePath(const char16_t* stored) const {
  if (!stored || !*stored) return std::u16string();
  const std::u16string base = ProjectPath();
  return HxSearchFile(stored, base.c_str());
}

void KvtWvecSlot::FillEntry(KvtLayer* layer, _KvtLayerInfoSt& out) {
  out = _KvtLayerInfoSt{};
  if (!layer) return;
  out.Status = layer->IsVisible() ? 1 : 0;
  std::u16string path = layer->GetPathNameRaw();
  if (!path.empty() && path[0] != u'@' && GetMgr()) {
    const std::u16string project = ProjectPath();
    if (!project.empty()) {
      std::u16string relative = HxRelativePath(project.c_str(), 0, path.c_str(), 0);
      if (!relative.empty()) path = std::move(relative);
    }
  }
  out.Path = AddString(path.c_str());
  const std::u16string title = layer->GetTitle();
  out.Title = AddString(title.c_str());
  out.NodeCount = layer->GetStoredNodeCount();
  out.ArcCount = layer->GetStoredArcCount();
  out.PolCount = layer->GetStoredPolCount();
  out.PntCount = layer->GetStoredPntCount();
  out.Scale = layer->GetScaleDispControl();
  const int kinds[4] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT};
  for (int k : kinds)
    if (const LayerDisp* disp = std::as_const(*layer).GetLayerDisp(k, 1)) disp->Export(out.Disp[KindToIndex(k)]);
  out.Coord = layer->GetCoordInfo();
}

int KvtWvecSlot::PutEntry(const _KvtLayerInfoSt& record) {
  const std::u16string_view path = HxView(GetString(record.Path));
  for (int i = 0; i < GetCount(); ++i) {
    if (HxEqualsNoCase(HxView(GetString(m_Entries[static_cast<size_t>(i)].Path)), path)) {
      m_Entries[static_cast<size_t>(i)] = record;
      return i;
    }
  }
  m_Entries.push_back(record);
  SetModified(TRUE);
  return GetCount() - 1;
}

int KvtWvecSlot::PutEntryAt(const _KvtLayerInfoSt& record, int index) {
  if (index < 0 || index > GetCount()) return -1;
  const std::u16string_view path = HxView(GetString(record.Path));
  for (int i = 0; i < GetCount(); ++i) {
    if (HxEqualsNoCase(HxView(GetString(m_Entries[static_cast<size_t>(i)].Path)), path)) {
      m_Entries[static_cast<size_t>(i)] = record;
      return i;
    }
  }
  m_Entries.insert(m_Entries.begin() + index, record);
  SetModified(TRUE);
  return index;
}

int KvtWvecSlot::AddLayer(KvtLayer* layer, int flags) {
  // With the cache flag the cache takes the layer; without it the caller keeps it.
  if (!layer) return -1;
  if ((flags & kWvecAddCache) && m_pOwner) return AddLayer(std::shared_ptr<KvtLayer>(layer), flags);
  return AddLayer(std::shared_ptr<KvtLayer>(layer, [](KvtLayer*) {}), flags);
}

int KvtWvecSlot::AddLayer(std::shared_ptr<KvtLayer> layer, int flags) {
  if (!layer) return -1;
  if (flags & kWvecAddMemory) {
    std::u16string name = u"@";
    name += layer->GetTitle();
    layer->SetPathName(name);
  }
  if (layer->GetPathNameRaw().empty()) return -1;
  _KvtLayerInfoSt record;
  FillEntry(layer.get(), record);
  record.State |= kWvecEntryLoaded;
  const int index = PutEntry(record);
  if ((flags & kWvecAddCache) && m_pOwner) {
    layer->SetMgr(GetMgr());
    m_pOwner->PutCached(std::move(layer), GetString(m_Entries[static_cast<size_t>(index)].Path));
  }
  return index;
}

int KvtWvecSlot::InsertLayer(KvtLayer* layer, int index) {
  if (!layer) return -1;
  if (layer->GetPathNameRaw().empty()) return 0;
  _KvtLayerInfoSt record;
  FillEntry(layer, record);
  record.State |= kWvecEntryLoaded;
  return PutEntryAt(record, index);
}

int KvtWvecSlot::RemoveEntry(int index) {
  const char16_t* path = PathOf(index);
  if (!path) return 0;
  if (m_pOwner) m_pOwner->RemoveCached(path);
  m_Entries.erase(m_Entries.begin() + index);
  SetModified(TRUE);
  return 1;
}

void KvtWvecSlot::RemoveAll() {
  if (m_Entries.empty()) return;
  if (m_pOwner) m_pOwner->FlushCache();
  m_Entries.clear();
  m_pPool->Reset();
  SetModified(TRUE);
}

void KvtWvecSlot::RemoveMemoryEntries() {
  for (int i = GetCount() - 1; i >= 0; --i)
    if (IsMemoryPath(PathOf(i))) m_Entries.erase(m_Entries.begin() + i);
}

int KvtWvecSlot::MoveEntry(int to, int from) {
  if (!GetLayerInfo(to) || !GetLayerInfo(from)) return 0;
  const _KvtLayerInfoSt moved = m_Entries[static_cast<size_t>(from)];
  m_Entries.erase(m_Entries.begin() + from);
  m_Entries.insert(m_Entries.begin() + to, moved);
  SetModified(TRUE);
  return 1;
}

int KvtWvecSlot::SwapEntries(int a, int b) {
  if (!GetLayerInfo(a) || !GetLayerInfo(b)) return 0;
  std::swap(m_Entries[static_cast<size_t>(a)], m_Entries[static_cast<size_t>(b)]);
  SetModified(TRUE);
  return 1;
}

void KvtWvecSlot::SortByTitle(int direction) {
  if (GetCount() < 2) return;
  std::sort(m_Entries.begin(), m_Entries.end(), [&](const _KvtLayerInfoSt& a, const _KvtLayerInfoSt& b) {
    const std::u16string_view ta = HxView(GetString(a.Title)), tb = HxView(GetString(b.Title));
    return direction == 1 ? ta < tb : tb < ta;
  });
}

void KvtWvecSlot::CompactPool() {
  auto pool = std::make_unique<StringPool>();
  for (_KvtLayerInfoSt& e : m_Entries) {
    const char16_t* path = GetString(e.Path);
    const char16_t* title = GetString(e.Title);
    e.Path = static_cast<int32_t>(pool->Add(path ? path : u""));
    e.Title = static_cast<int32_t>(pool->Add(title ? title : u""));
  }
  m_pPool = std::move(pool);
}

int KvtWvecSlot::Refresh(int mode, HxProgress* progress) {
  const int count = GetCount();
  unsigned mask = 0;
  if (progress) {
    progress->Setup(18, 1, count, -1, -1);
    mask = HxProgress::GetStepMask(static_cast<unsigned>(count));
  }
  const std::u16string project = ProjectPath();
  for (int i = 0; i < count; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) {
      progress->Finish();
      return 0;
    }
    _KvtLayerInfoSt& e = m_Entries[static_cast<size_t>(i)];
    const int32_t status = e.Status;
    const char16_t* stored = GetString(e.Path);
    const std::u16string full = stored && *stored ? HxSearchFile(stored, project.c_str()) : std::u16string();
    // Read (and written back) beneath the folder the road checked, under
    // the road's name of the very file.
    HxRoadFile road;
    const std::u16string local = mode && !full.empty() ? WideOpenFile(full, GetMgr(), &road) : std::u16string();
    if (mode & 2) {
      KvtLayer layer;
      if (!local.empty() && layer.LoadFile(local)) {
        _FRECT box;
        layer.GetExtent(0, 0, 0, box);
        layer.SetRotRect(HxRotRect(box));
        layer.SetPathName(full);
        FillEntry(&layer, e);
        layer.Pack();
        layer.Save(local);
        e.State |= kWvecEntryLoaded;
        e.Status = status;
      } else {
        e.State &= ~kWvecEntryLoaded;
      }
    } else if (mode) {
      KvtLayer layer;
      if (!local.empty() && layer.LoadInfoFile(local, 1, nullptr)) {
        layer.SetPathName(full);
        FillEntry(&layer, e);
        e.State |= kWvecEntryLoaded;
        e.Status = status;
      } else {
        e.State &= ~kWvecEntryLoaded;
      }
    } else if (!full.empty() && !IsMemoryPath(stored)) {
      const std::u16string path = GetMgr() && !project.empty() ? HxRelativePath(project.c_str(), 0, full.c_str(), 0)
                                                               : full;
      e.Path = AddString(path.c_str());
    }
  }
  CompactPool();
  if (progress) progress->Finish();
  SetModified(TRUE);
  return 1;
}

// ---- layers ---------------------------------------------------------------------

std::shared_ptr<KvtLayer> KvtWvecSlot::LoadLayer(int index) {
  _KvtLayerInfoSt* e = GetLayerInfo(index);
  if (!e) return nullptr;
  const char16_t* storedText = GetString(e->Path);
  const std::u16string stored = storedText ? storedText : u"";
  if (m_pOwner)
    if (std::shared_ptr<KvtLayer> cached = m_pOwner->FindCached(stored)) return cached;
  // One load of the set at a time: a paint that waited finds what the other loaded.
  std::unique_lock<std::mutex> loading;
  if (m_pOwner) {
    loading = m_pOwner->LockLoading();
    if (std::shared_ptr<KvtLayer> cached = m_pOwner->FindCached(stored)) return cached;
  }
  const WvecProjectHooks& hooks = KvtWaLine::GetProjectHooks();
  KvtMgr* mgr = GetMgr();
  const bool netLinked = mgr && hooks.isNetLinked && hooks.isNetLinked(mgr);
  const std::u16string password = mgr && hooks.password ? hooks.password(mgr) : std::u16string();
  std::shared_ptr<KvtLayer> layer;
  std::u16string resolved;
  if (WvecLayerLoader loader = hooks.loadLayer; loader && !netLinked) {
    // Memory layers live only in the cache.
    if (stored.empty() || stored[0] == u'@') return nullptr;
    resolved = ResolvePath(stored.c_str());
    HxRoadFile road;
    const std::u16string local = WideOpenFile(resolved, mgr, &road);
    if (local.empty()) return nullptr;
    layer.reset(loader(local.c_str(), password.c_str(), 7, nullptr, nullptr));
    if (!layer) {
      e->State &= ~kWvecEntryLoaded;
      return nullptr;
    }
  } else {
    if (stored.empty() || stored[0] == u'@') return nullptr;
    if (netLinked) {
      std::unique_ptr<CFile> file(hooks.openNetFile ? hooks.openNetFile(mgr, stored.c_str()) : nullptr);
      if (!file) return nullptr;
      layer = std::make_shared<KvtLayer>();
      layer->SetPackOnLoad(0);
      if (!layer->ReadLayerData(file.get(), nullptr, nullptr, 7)) {
        e->State &= ~kWvecEntryLoaded;
        return nullptr;
      }
      resolved = stored;
    } else {
      layer = std::make_shared<KvtLayer>();
      layer->SetPassword(password, 0);
      layer->SetPackOnLoad(0);
      resolved = ResolvePath(stored.c_str());
      HxRoadFile road;
      const std::u16string local = WideOpenFile(resolved, mgr, &road);
      if (local.empty()) return nullptr;
      int read = 0;
      if (HxEndsWithNoCase(resolved, u".navzz")) {
        std::unique_ptr<CFile> file(HxOpenReadFile(local.c_str()));
        if (file) read = layer->ReadLayerData(file.get(), nullptr, nullptr, 7);
      }
      if (!read) read = layer->LoadFile(local) ? 1 : 0;
      if (!read) {
        e->State &= ~kWvecEntryLoaded;
        return nullptr;
      }
    }
  }
  if (!(e->State & kWvecEntryLoaded)) e->State |= kWvecEntryLoaded;
  layer->SetPathName(resolved);
  layer->SetMgr(mgr);
  // Whole before other paints see it in the cache.
  layer->RefreshTables(0xFFFF);
  if (m_pOwner) m_pOwner->PutCached(layer, stored);
  return layer;
}

NetSlotSet* KvtWvecSlot::NetView() {
  if (!m_pNetView) m_pNetView = std::make_unique<WvecSlotNetView>(*this);
  return m_pNetView.get();
}

int WvecSlotNetView::GetEntryCount() { return m_slot.GetCount(); }

int WvecSlotNetView::GetEntry(int index, NetSlotEntry& out) {
  const _KvtLayerInfoSt* e = m_slot.GetLayerInfo(index);
  if (!e) return 0;
  out.coordType = e->Coord.CoordType;
  out.degCorners[0] = _FPOINT(e->Coord.DegQP[0].x, e->Coord.DegQP[0].y);
  out.degCorners[1] = _FPOINT(e->Coord.DegQP[2].x, e->Coord.DegQP[2].y);
  out.planeCorners[0] = _FPOINT(e->Coord.RectQP[0].x, e->Coord.RectQP[0].y);
  out.planeCorners[1] = _FPOINT(e->Coord.RectQP[2].x, e->Coord.RectQP[2].y);
  out.arcCount = e->ArcCount;
  return 1;
}

KvtLayer* WvecSlotNetView::LoadLayer(int index) {
  m_held = m_slot.LoadLayer(index);
  return m_held.get();
}
