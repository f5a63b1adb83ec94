// The quick-shape sets of the project cache.
#include <memory>

#include "project/KvtMemberDocs.h"
#include "server/MgrCacheServ.h"
#include "server/QSCache.h"
#include "server/ServerLog.h"
#include "util/EngineServices.h"
#include "util/HxRoad.h"

// The caller holds m_arrayLock; the returned entry stays owned by the map.
QSCache* MgrCacheServ::FindQShape(const std::string& canonical) const {
  const auto at = m_qshapes.find(canonical);
  return at == m_qshapes.end() ? nullptr : at->second.get();
}

// A hit registers the key, which keeps the idle eviction from dropping the set until ReleaseQShape
// removes it.
QSCache* MgrCacheServ::FindQShapeCache(const char16_t* path, uint32_t key) {
  if (!path || !*path) return nullptr;
  // RefreshCache takes m_arrayLock itself, so it must run before the lock below.
  RefreshCache();
  const std::string canonical = MgrCacheCanonicalPath(path, false);
  std::lock_guard<std::mutex> lock(m_arrayLock);
  QSCache* entry = FindQShape(canonical);
  if (entry) {
    entry->AddSession(key);
    entry->Touch(Now());
    ++m_counts.qshapeHits;
  }
  return entry;
}

// Loads without the array lock, so two callers may read the same set at once; the first to store
// it wins and the other gets that one.
KvtQShape* MgrCacheServ::GetQShapeCache(const char16_t* path, uint32_t key, const HxRoadFile* readFrom) {
  if (!path || !*path) return nullptr;
  if (QSCache* entry = FindQShapeCache(path, key)) return entry->GetShape();

  // The sets are made by the record's maker (EngineServices::QShapeSets).
  const auto factory = EngineGetServices().QShapeSets;
  const std::u16string asked(path);
  if (!factory) {
    WriteLog(u"KvtQShape Cache: no quick-shape sets in this server %s", asked.c_str());
    EngineServiceMissing("QShapeSets");
    return nullptr;
  }
  std::unique_ptr<KvtQShape> shapes(factory());
  if (!shapes) return nullptr;
  WriteLog(u"KvtQShape Cache: Loading Start %s", asked.c_str());
  // A readFrom that is given but not open leaves the source empty: the load is skipped and the set
  // stays as the factory made it.
  const std::u16string source = readFrom ? (readFrom->IsOpen() ? readFrom->WidePath() : std::u16string()) : asked;
  if (!source.empty() && shapes->LoadFile(source, nullptr, nullptr))
    WriteLog(u"KvtQShape Cache: Loading OK %s", asked.c_str());
  else
    WriteLog(u"KvtQShape Cache: Load NG: CreateNew %s", asked.c_str());
  shapes->SetPathName(asked);

  const std::string canonical = MgrCacheCanonicalPath(asked, false);
  uint64_t fileTime = 0;
  MgrCacheFileTime(canonical, &fileTime);
  auto entry = std::make_unique<QSCache>();
  entry->SetShape(shapes.release(), asked, canonical, fileTime);

  std::lock_guard<std::mutex> lock(m_arrayLock);
  // Another caller stored this set during the load. The entry made here is dropped, after the
  // unlock since it was declared before the guard.
  if (QSCache* other = FindQShape(canonical)) {
    other->AddSession(key);
    other->Touch(Now());
    return other->GetShape();
  }
  entry->AddSession(key);
  entry->Touch(Now());
  // Taken before the move below empties entry.
  KvtQShape* shape = entry->GetShape();
  NoteOpened(canonical, true);
  m_qshapes.emplace(canonical, std::move(entry));
  return shape;
}

void MgrCacheServ::ReleaseQShape(const char16_t* path, uint32_t key) {
  if (!path || !*path) return;
  const std::u16string asked(path);
  const std::string canonical = MgrCacheCanonicalPath(asked, false);
  std::lock_guard<std::mutex> lock(m_arrayLock);
  QSCache* entry = FindQShape(canonical);
  if (!entry) return;
  WriteLog(u"ReleaseQShape: ID[%05d] %s <%d>", static_cast<int>(key), asked.c_str(), entry->GetSessionCount() - 1);
  entry->RemoveSession(key);
  // The set stays cached without sessions; its idle time counts from here until Evict lets it go,
  // which it does not while the set has unsaved changes.
  entry->Touch(Now());
}
