// One cached quick-shape set of the project cache: the set shared by every
// session that names its file, a reader-writer lock (renders shared, changes
// exclusive), the set lock of hit tests and fills, and the item locks with
// which pages reserve single elements for 180 seconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "server/CacheSessions.h"

class KvtQShape;

#pragma pack(push, 8)
struct _LOCKITEM {
  int64_t uID;    // the element the lock names
  int64_t nTime;  // seconds since 1970-01-01 00:00 UTC when it was taken
};
#pragma pack(pop)
static_assert(sizeof(_LOCKITEM) == 16);

class QSCache {
public:
  // Seconds since 1970 (UTC); replaceable for tests.
  using Clock = int64_t (*)();
  static constexpr int64_t kItemLockSeconds = 180;

  QSCache();
  ~QSCache();  // deletes the set without saving it
  QSCache(const QSCache&) = delete;
  QSCache& operator=(const QSCache&) = delete;

  void SetShape(KvtQShape* shape, const std::u16string& path, const std::string& canonical, uint64_t fileTime);
  KvtQShape* GetShape() const { return m_pShape.get(); }
  const std::u16string& GetPath() const { return m_path; }
  const std::string& GetCanonical() const { return m_canonical; }
  uint64_t GetFileTime() const;
  void SetFileTime(uint64_t fileTime);

  void AddSession(uint32_t key) { m_sessions.Add(key); }
  void RemoveSession(uint32_t key) { m_sessions.Remove(key); }
  int GetSessionCount() const { return m_sessions.Count(); }
  // Changes are saved to the set's file as they are made; a save that failed
  // leaves changes that only this entry holds, and the cache keeps it.
  void SetUnsaved(bool unsaved) { m_unsaved = unsaved; }
  bool HasUnsaved() const { return m_unsaved; }
  // When a session last took or let go of the set (the project cache's clock, seconds).
  void Touch(int64_t now) { m_lastUsed = now; }
  int64_t LastUsed() const { return m_lastUsed; }

  // The set lock: held while a page hit-tests the set or fills it.
  void LockShape() { m_shapeLock.lock(); }
  void UnlockShape() { m_shapeLock.unlock(); }
  // Renders hold it shared, changes of the set exclusively; a render never
  // sees half a change.
  std::shared_mutex& UseLock() { return m_useLock; }

  // 1 when a lock record of the key exists, expired or not.
  int IsItemLocked(int64_t key) const;
  // 1 when taken; 0 when a lock of the key is at most 180 seconds old.
  int LockItem(int64_t key);
  // 1 when a record of the key was removed, else 0.
  int UnlockItem(int64_t key);
  void SetClock(Clock clock) { m_clock = clock; }

private:
  std::mutex m_shapeLock;
  mutable std::mutex m_listLock;
  std::shared_mutex m_useLock;
  CacheSessions m_sessions;
  std::unique_ptr<KvtQShape> m_pShape;
  uint64_t m_fileTime = 0;
  std::u16string m_path;
  std::string m_canonical;
  std::vector<_LOCKITEM> m_items;
  Clock m_clock;
  int64_t m_lastUsed = 0;
  std::atomic<bool> m_unsaved{false};
};
