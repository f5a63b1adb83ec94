// The project cache as the automation objects' project source: sessions take
// their projects from the cache of the "KvtSv1.Auto" objects and hold the
// entry's lock, shared while they render or query a project others share
// and alone while they change it.
#pragma once

#include "server/ServerProjects.h"

class MgrCacheServ;

class ServerCacheSource : public ServerProjectSource {
public:
  explicit ServerCacheSource(MgrCacheServ& cache) : m_fixed(&cache) {}
  // The server's source: the started cache, the one the later classes take
  // their projects from, so that every class shares one entry of a file and
  // sees every edit made through another; the static one while none is started.
  ServerCacheSource() = default;
  KvtMgr* Acquire(const std::u16string& key, uint32_t session) override;
  void Release(const std::u16string& key, KvtMgr* project, uint32_t session) override;
  void BeginUse(KvtMgr* project, MgrUse use) override;
  void EndUse(KvtMgr* project) override;

private:
  MgrCacheServ& Cache() const;
  MgrCacheServ* m_fixed = nullptr;
};
