// One loaded project of the project cache: the project, the sessions that use
// it, the file time it was loaded at, and the lock a session holds while it
// renders, queries or changes the project.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "server/CacheSessions.h"

class KvtMgr;

class MgrCache {
public:
  MgrCache();
  ~MgrCache();  // deletes the project with all its documents
  MgrCache(const MgrCache&) = delete;
  MgrCache& operator=(const MgrCache&) = delete;

  // Takes the project: refreshes it after loading and stores the path as
  // asked, its canonical form (the key of the cache) and the file time.
  void SetMgr(KvtMgr* project, const std::u16string& path, const std::string& canonical, uint64_t fileTime);

  // A key counts once however often it is added.
  void AddSession(uint32_t key) { m_sessions.Add(key); }
  void RemoveSession(uint32_t key) { m_sessions.Remove(key); }
  int GetSessionCount() const { return m_sessions.Count(); }
  bool HasSession(uint32_t key) const { return m_sessions.Has(key); }

  // Called under the cache's array lock.
  void Disable() { m_bDisabled = true; }
  bool IsDisabled() const { return m_bDisabled; }

  KvtMgr* GetMgr() const { return m_pMgr.get(); }
  const std::u16string& GetPath() const { return m_path; }
  const std::string& GetCanonical() const { return m_canonical; }
  uint64_t GetFileTime() const { return m_fileTime; }

  // Held by a session while it works on the project, so that no two
  // sessions render, query or change it at the same time.
  std::mutex& UseLock() { return m_useLock; }

private:
  std::mutex m_fillLock;
  CacheSessions m_sessions;
  std::unique_ptr<KvtMgr> m_pMgr;
  uint64_t m_fileTime = 0;
  std::u16string m_path;
  std::string m_canonical;
  bool m_bDisabled = false;
  std::mutex m_useLock;
};
