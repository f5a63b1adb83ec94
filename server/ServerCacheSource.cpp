#include "server/ServerCacheSource.h"

#include <cassert>
#include <map>

#include "server/MgrCacheServ.h"

namespace {

// The entry locks this thread holds, by project, with how deep its uses
// nest: a use begins and ends on one thread, and one nested in another (a
// read inside any use) takes nothing more.
struct HeldUse {
  MgrProjectLock lock;
  int depth = 0;
};
std::map<const KvtMgr*, HeldUse>& HeldLocks() {
  thread_local std::map<const KvtMgr*, HeldUse> held;
  return held;
}

}  // namespace

MgrCacheServ& ServerCacheSource::Cache() const {
  if (m_fixed) return *m_fixed;
  MgrCacheServ* started = MgrCacheServ::Started();
  return started ? *started : MgrCacheServ::Static();
}

KvtMgr* ServerCacheSource::Acquire(const std::u16string& key, uint32_t session) {
  return Cache().GetMgrCache(key.c_str(), session);
}

void ServerCacheSource::Release(const std::u16string& key, KvtMgr* project, uint32_t session) {
  // The project handed out names its entry: the path is not resolved again.
  if (project) Cache().ReleaseMgr(project, session);
  else Cache().ReleaseMgr(key.c_str(), session);
}

void ServerCacheSource::BeginUse(KvtMgr* project, MgrUse use) {
  if (!project) return;
  HeldUse& held = HeldLocks()[project];
  // A shared lock cannot become exclusive in place: a change is never asked
  // for inside a read (it would wait for itself).
  assert(held.depth == 0 || use == MgrUse::kRead || held.lock.IsChange() || !held.lock.owns_lock());
  if (held.depth++ == 0) held.lock = Cache().LockProject(project, use);
}

void ServerCacheSource::EndUse(KvtMgr* project) {
  auto& held = HeldLocks();
  auto it = held.find(project);
  if (it == held.end()) return;
  if (--it->second.depth <= 0) held.erase(it);
}
