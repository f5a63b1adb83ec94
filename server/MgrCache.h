// One loaded project of the project cache: the project, the sessions that use
// it, the stamp of the file it was loaded from, and the reader-writer lock a
// session holds while it renders, queries (shared) or changes (alone) the
// project.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "server/CacheSessions.h"
#include "util/HxSharedMutex.h"

class KvtMgr;

// What tells one state of a file from another: any replacement (newer, older,
// within the same second, by rename or rewrite in place) changes some field.
struct MgrFileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0, changed = 0;  // nanoseconds since 1970
  bool operator==(const MgrFileStamp&) const = default;
};
// The stamp of a system path; false when the file cannot be read.
bool MgrCacheFileStamp(const std::string& osPath, MgrFileStamp* stamp);

class MgrCache {
public:
  MgrCache();
  ~MgrCache();  // deletes the project with all its documents
  MgrCache(const MgrCache&) = delete;
  MgrCache& operator=(const MgrCache&) = delete;

  // Takes the project: refreshes it after loading and stores the path as
  // asked, its canonical form (the key of the cache) and the file's stamp.
  void SetMgr(KvtMgr* project, const std::u16string& path, const std::string& canonical, const MgrFileStamp& stamp);

  // A key counts once however often it is added.
  void AddSession(uint32_t key) { m_sessions.Add(key); }
  void RemoveSession(uint32_t key) { m_sessions.Remove(key); }
  int GetSessionCount() const { return m_sessions.Count(); }
  bool HasSession(uint32_t key) const { return m_sessions.Has(key); }

  // Called under the cache's array lock.
  void Disable() { m_bDisabled = true; }
  bool IsDisabled() const { return m_bDisabled; }
  // The file changed since the project was loaded: the next request loads it
  // again, and this entry serves on if that load fails.
  void MarkStale() { m_stale = true; }
  bool IsStale() const { return m_stale; }
  // The file state this entry stands for from now on (a failed reload).
  void KeepFor(const MgrFileStamp& stamp) {
    m_stamp = stamp;
    m_stale = false;
  }

  // When a session last took or let go of the project (the cache's clock,
  // seconds), and what the project weighs: the bytes of its file and of
  // the files it loaded.
  void Touch(int64_t now) { m_lastUsed = now; }
  int64_t LastUsed() const { return m_lastUsed; }
  void SetBytes(uint64_t bytes) { m_bytes = bytes; }
  uint64_t GetBytes() const { return m_bytes; }

  // What a page handed this project should hear about it: tables whose
  // outside database did not answer when it was loaded (empty: nothing).
  void SetNotes(std::u16string notes) { m_notes = std::move(notes); }
  const std::u16string& GetNotes() const { return m_notes; }

  KvtMgr* GetMgr() const { return m_pMgr.get(); }
  const std::u16string& GetPath() const { return m_path; }
  const std::string& GetCanonical() const { return m_canonical; }
  const MgrFileStamp& GetStamp() const { return m_stamp; }

  // Held shared by a session while it paints or queries the project, alone
  // while it changes it: no paint ever sees half a change.
  HxSharedMutex& UseLock() { return m_useLock; }

private:
  std::mutex m_fillLock;
  CacheSessions m_sessions;
  std::unique_ptr<KvtMgr> m_pMgr;
  MgrFileStamp m_stamp;
  std::u16string m_path;
  std::string m_canonical;
  bool m_bDisabled = false;
  bool m_stale = false;
  int64_t m_lastUsed = 0;
  uint64_t m_bytes = 0;
  std::u16string m_notes;
  HxSharedMutex m_useLock;
};
