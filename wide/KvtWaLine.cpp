/*
 * Owns a project's vector-layer slots as an ordered list and keeps a path-keyed cache of shared
 * layers beside it. A slot's position is its index, so taking one out shifts the later ones down;
 * adding, removing or replacing a slot marks the set modified. The cache has a lock of its own and
 * ages its entries by stamps from one process-wide counter, dropping a few old ones when it is
 * full. LoadLayerFile reads a layer from disk without touching the cache, so storing the result is
 * up to its caller.
 */
#include "wide/KvtWaLine.h"

#include <algorithm>

#include "doc/KvtIdRegistry.h"
#include "layer/KvtLayer.h"
#include "util/HxFileBase.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"

KVT_IMPLEMENT_DYNCREATE(KvtWaLine, KvtBase)

namespace {

// Set IDs, from 1, for the modified notices.
KvtIdRegistry<KvtWaLine>& SetIds() {
  static KvtIdRegistry<KvtWaLine> registry;
  return registry;
}

std::atomic<uint32_t> g_useCounter{0};

// The notice code of a slot set's modified flag.
constexpr unsigned kNotifySlotSet = 11;

// Returns the value before the increment. Relaxed order is enough: a stamp carries no other data
// between threads.
uint32_t NextStamp() { return g_useCounter.fetch_add(1, std::memory_order_relaxed); }

// The title is set before the flag is cleared, so a new slot starts unmodified. The manager is
// left to the caller.
std::unique_ptr<KvtWvecSlot> NewSlot(KvtWaLine* owner, const std::u16string& title) {
  auto slot = std::make_unique<KvtWvecSlot>();
  slot->SetOwner(owner);
  slot->SetTitle(title);
  slot->ClearModified();
  return slot;
}

std::u16string DefaultSlotTitle(int n) { return u"SLOT-" + HxU16FromAscii(std::to_string(n)); }

}  // namespace

KvtWaLine::KvtWaLine() {
  KvtBase::SetId(SetIds().Register(this));
  const int slots = HxConfGetInt(u"SystemEnvMgr", u"WalineSlotNum", 32);
  m_nCacheSize = HxConfGetInt(u"SystemEnvMgr", u"WalineCache", 16);
  for (int n = 1; n <= slots; ++n) m_Slots.push_back(NewSlot(this, DefaultSlotTitle(n)));
}

KvtWaLine::~KvtWaLine() {
  // The cache and the slots go while the set's ID is still registered.
  FlushCache();
  m_Slots.clear();
  SetIds().Remove(this);
}

void KvtWaLine::SetMgr(KvtMgr* mgr) {
  KvtBase::SetMgr(mgr);
  // The constructor makes its slots before a manager is known, so they get it here.
  for (auto& slot : m_Slots) slot->SetMgr(mgr);
}

void KvtWaLine::SetModified(BOOL modified) { SetModifiedAndNotify(modified, kNotifySlotSet, GetId()); }

KvtWvecSlot* KvtWaLine::GetSlot(int index) const {
  return index >= 0 && index < GetSlotCount() ? m_Slots[static_cast<size_t>(index)].get() : nullptr;
}

// The match is exact, a null title counts as empty, and the first of several equal titles wins.
int KvtWaLine::FindSlot(const char16_t* title) const {
  const std::u16string wanted = title ? title : u"";
  for (int i = 0; i < GetSlotCount(); ++i)
    if (m_Slots[static_cast<size_t>(i)]->GetTitle() == wanted) return i;
  return -1;
}

int KvtWaLine::AddSlot(const char16_t* title) {
  std::u16string name = title ? title : u"";
  if (name.empty()) name = DefaultSlotTitle(GetSlotCount() + 1);
  auto slot = NewSlot(this, name);
  slot->SetMgr(GetMgr());
  m_Slots.push_back(std::move(slot));
  SetModified(TRUE);
  // The new count, not the index: added to 32 slots, an unnamed slot becomes SLOT-33 at index 32
  // and 33 is returned.
  return GetSlotCount();
}

int KvtWaLine::RemoveSlot(int index, int deleteIt) {
  std::unique_ptr<KvtWvecSlot> taken = TakeSlot(index);
  if (!taken) return 0;
  // A slot not deleted belongs to whoever holds its pointer from now on.
  if (!deleteIt) {
    taken->SetOwner(nullptr);
    (void)taken.release();
  }
  SetModified(TRUE);
  return 1;
}

// Neither clears the slot's owner nor marks the set modified; RemoveSlot does both where needed.
std::unique_ptr<KvtWvecSlot> KvtWaLine::TakeSlot(int index) {
  if (index < 0 || index >= GetSlotCount()) return nullptr;
  std::unique_ptr<KvtWvecSlot> taken = std::move(m_Slots[static_cast<size_t>(index)]);
  m_Slots.erase(m_Slots.begin() + index);
  return taken;
}

int KvtWaLine::ReplaceSlot(int index, KvtWvecSlot* slot, int deleteOld, std::unique_ptr<KvtWvecSlot>* old) {
  std::unique_ptr<KvtWvecSlot> incoming(slot);
  // On refusal the incoming slot is released, not deleted, so the caller still owns it after a 0.
  if (index < 0 || index >= GetSlotCount() || !incoming) {
    (void)incoming.release();
    return 0;
  }
  std::unique_ptr<KvtWvecSlot> previous = std::move(m_Slots[static_cast<size_t>(index)]);
  incoming->SetOwner(this);
  incoming->SetMgr(GetMgr());
  m_Slots[static_cast<size_t>(index)] = std::move(incoming);
  if (!deleteOld && old) {
    previous->SetOwner(nullptr);
    *old = std::move(previous);
  }
  SetModified(TRUE);
  return 1;
}

int KvtWaLine::CountLayers() const {
  int sum = 0;
  for (const auto& slot : m_Slots) sum += slot->GetCount();
  return sum;
}

int KvtWaLine::GetDrawOrder(std::vector<int>& out, int onlyWithEntries) const {
  out.clear();
  for (int i = 0; i < GetSlotCount(); ++i)
    if (!onlyWithEntries || m_Slots[static_cast<size_t>(i)]->GetCount() > 0) out.push_back(i);
  // The stable sort keeps slots of equal order in list position: orders 2, 0, 2 give indices 1, 0,
  // 2.
  if (out.size() >= 2)
    std::stable_sort(out.begin(), out.end(), [this](int a, int b) {
      return m_Slots[static_cast<size_t>(a)]->GetOrder() < m_Slots[static_cast<size_t>(b)]->GetOrder();
    });
  return static_cast<int>(out.size());
}

void KvtWaLine::RefreshAll(int mode, HxProgress* progress) {
  // The first slot whose refresh returns 0 ends the walk and the later ones stay as they were; the
  // set is marked modified either way.
  for (auto& slot : m_Slots)
    if (!slot->Refresh(mode, progress)) break;
  SetModified(TRUE);
}

NetSlotSet* KvtWaLine::FindNetSlots(const std::u16string& title) {
  // Empty slots are passed over, so one with the same title does not hide a filled slot behind it.
  for (auto& slot : m_Slots)
    if (slot->GetCount() > 0 && slot->GetTitle() == title) return slot->NetView();
  return nullptr;
}

void KvtWaLine::SetLayerOrder(int flag) {
  m_nLayerOrder = flag;
  SetModified(TRUE);
}

void KvtWaLine::SetCacheSize(int n) {
  // Zero or less only empties the cache and keeps the old limit. A limit below the current count
  // drops everything instead of trimming: with 10 cached, 12 keeps them and 4 flushes them.
  if (n <= 0) {
    FlushCache();
    return;
  }
  if (n < GetCachedCount()) FlushCache();
  m_nCacheSize = n;
}

// ---- layer cache -----------------------------------------------------------

std::shared_ptr<KvtLayer> KvtWaLine::FindCached(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(m_cacheLock);
  auto it = m_Cache.find(path);
  if (it == m_Cache.end()) return nullptr;
  // A hit renews the stamp, which puts off the entry's eviction.
  it->second.stamp = NextStamp();
  return it->second.layer;
}

void KvtWaLine::PutCached(std::shared_ptr<KvtLayer> layer, const std::u16string& path) {
  if (!layer) return;
  const uint32_t stamp = NextStamp();
  std::lock_guard<std::mutex> lock(m_cacheLock);
  // A layer already cached under the path gives way to the new one; holders
  // of the old one keep it.
  m_Cache.erase(path);
  // Eviction takes entries in the oldest quarter of the stamp range, not of the entry count. With
  // the oldest stamp 100 and the counter at 180, the threshold is 100 + 80 / 4 = 120. At most five
  // entries up to it go, in path order rather than by age.
  if (!m_Cache.empty() && static_cast<int>(m_Cache.size()) >= m_nCacheSize) {
    uint32_t oldest = UINT32_MAX;
    for (const auto& [key, entry] : m_Cache) oldest = std::min(oldest, entry.stamp);
    const uint32_t counter = g_useCounter.load(std::memory_order_relaxed);
    const uint32_t threshold = oldest + (counter - oldest) / 4u;
    int deleted = 0;
    for (auto it = m_Cache.begin(); it != m_Cache.end() && deleted < 5;) {
      if (it->second.stamp <= threshold) {
        it = m_Cache.erase(it);
        ++deleted;
      } else {
        ++it;
      }
    }
  }
  m_Cache[path] = Cached{std::move(layer), stamp};
}

void KvtWaLine::RemoveCached(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(m_cacheLock);
  m_Cache.erase(path);
}

void KvtWaLine::FlushCache() {
  std::lock_guard<std::mutex> lock(m_cacheLock);
  m_Cache.clear();
}

// The layers are copied under the lock and visited after it is released, so the callback may
// itself use the cache, and a layer evicted meanwhile stays alive until the walk ends.
void KvtWaLine::ForEachCached(const std::function<void(KvtLayer*)>& fn) const {
  std::vector<std::shared_ptr<KvtLayer>> layers;
  {
    std::lock_guard<std::mutex> lock(m_cacheLock);
    for (const auto& [key, entry] : m_Cache) layers.push_back(entry.layer);
  }
  for (const auto& layer : layers) fn(layer.get());
}

uint32_t KvtWaLine::GetCachedStamp(const std::u16string& path) const {
  std::lock_guard<std::mutex> lock(m_cacheLock);
  auto it = m_Cache.find(path);
  return it == m_Cache.end() ? 0 : it->second.stamp;
}

uint32_t KvtWaLine::GetUseCounter() { return g_useCounter.load(std::memory_order_relaxed); }
void KvtWaLine::SetUseCounter(uint32_t value) { g_useCounter.store(value, std::memory_order_relaxed); }

const WvecProjectHooks& KvtWaLine::GetProjectHooks() {
  if (const WvecProjectHooks* hooks = EngineGetServices().WideSlots) return *hooks;
  EngineServiceMissing("WideSlots");
  static const WvecProjectHooks none;
  return none;
}

KvtLayer* KvtWaLine::LoadLayerFile(const char16_t* path, const char16_t* password, int /*mode*/, int* error,
                                   HxProgress* progress) {
  // Names starting with "@" are memory layers with no file to read.
  if (!path || !*path || path[0] == u'@') return nullptr;
  auto layer = std::make_unique<KvtLayer>();
  layer->SetPackOnLoad(0);
  if (password && *password) layer->SetPassword(password, 0);
  // Only ".nav" files are read as layer data through an open file; other names go to the layer's
  // own loader. A failed load deletes the layer and returns null.
  if (!HxEndsWithNoCase(HxView(path), u".nav")) return layer->LoadFile(path, error, progress) ? layer.release() : nullptr;
  std::unique_ptr<CFile> file(HxOpenReadFile(path));
  if (!file) return nullptr;
  const int read = layer->ReadLayerData(file.get(), error, progress, 7);
  return read ? layer.release() : nullptr;
}
