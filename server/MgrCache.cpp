#include "server/MgrCache.h"

#include "project/KvtMgr.h"

MgrCache::MgrCache() = default;
MgrCache::~MgrCache() = default;

void MgrCache::SetMgr(KvtMgr* project, const std::u16string& path, const std::string& canonical, uint64_t fileTime) {
  std::lock_guard<std::mutex> lock(m_fillLock);
  m_pMgr.reset(project);
  if (project) project->Refresh(0);
  m_path = path;
  m_canonical = canonical;
  m_bDisabled = false;
  m_fileTime = fileTime;
}
