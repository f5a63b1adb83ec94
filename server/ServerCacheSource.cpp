#include "server/ServerCacheSource.h"

#include <map>

#include "server/MgrCacheServ.h"

namespace {

// The entry locks this thread holds, by project: a session's uses never
// nest, and a use begins and ends on one thread.
std::map<const KvtMgr*, MgrProjectLock>& HeldLocks() {
  thread_local std::map<const KvtMgr*, MgrProjectLock> held;
  return held;
}

}  // namespace

KvtMgr* ServerCacheSource::Acquire(const std::u16string& key, uint32_t session) {
  return m_cache.GetMgrCache(key.c_str(), session);
}

void ServerCacheSource::Release(const std::u16string& key, KvtMgr* project, uint32_t session) {
  // The project handed out names its entry: the path is not resolved again.
  if (project) m_cache.ReleaseMgr(project, session);
  else m_cache.ReleaseMgr(key.c_str(), session);
}

void ServerCacheSource::BeginUse(KvtMgr* project) {
  if (!project) return;
  auto& held = HeldLocks();
  if (held.count(project)) return;
  held.emplace(project, m_cache.LockProject(project));
}

void ServerCacheSource::EndUse(KvtMgr* project) { HeldLocks().erase(project); }
