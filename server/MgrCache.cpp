/*
 * Reads a file's stamp, and fills a cache entry with a loaded project whose paths are relinked
 * before its own refresh.
 */
#include "server/MgrCache.h"

#include <sys/stat.h>

#include "project/KvtMgr.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaLine.h"

// On failure the stamp is left as the caller had it.
bool MgrCacheFileStamp(const std::string& osPath, MgrFileStamp* stamp) {
  struct stat st {};
  if (osPath.empty() || ::stat(osPath.c_str(), &st) != 0) return false;
  auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + int64_t(t.tv_nsec); };
  *stamp = MgrFileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
  return true;
}

MgrCache::MgrCache() = default;
// Defined here, where KvtMgr is a complete type, as the unique_ptr needs to delete it.
MgrCache::~MgrCache() = default;

void MgrCache::SetMgr(KvtMgr* project, const std::u16string& path, const std::string& canonical,
                      const MgrFileStamp& stamp) {
  std::lock_guard<std::mutex> lock(m_fillLock);
  // The entry owns the project from here, and one held before is deleted.
  m_pMgr.reset(project);
  // The catalogue's stored paths become relative to the project file.
  if (project && project->GetWai()) project->GetWai()->RelinkImages(0, nullptr, nullptr);
  // So do the slots' entry paths, and their pools are compacted.
  if (project && project->GetWaLine()) project->GetWaLine()->RefreshAll(0, nullptr);
  if (project) project->Refresh(0);
  m_path = path;
  m_canonical = canonical;
  m_bDisabled = false;
  m_stale = false;
  m_stamp = stamp;
}
