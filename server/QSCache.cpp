/*
 * Keeps one shared set with its file details and short reservations of its elements. One mutex
 * covers replacing the set, another the file time and the reservations, so asking about an element
 * does not wait for a hit test.
 */
#include "server/QSCache.h"

#include <algorithm>
#include <ctime>

#include "project/KvtMemberDocs.h"

namespace {
int64_t SystemSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
}  // namespace

QSCache::QSCache() : m_clock(&SystemSeconds) {}
QSCache::~QSCache() = default;

void QSCache::SetShape(KvtQShape* shape, const std::u16string& path, const std::string& canonical,
                       uint64_t fileTime) {
  // Takes ownership of `shape` and deletes the set held before. The mutex is not recursive, so a
  // thread inside LockShape must not call this.
  std::lock_guard<std::mutex> lock(m_shapeLock);
  m_pShape.reset(shape);
  m_path = path;
  m_canonical = canonical;
  std::lock_guard<std::mutex> list(m_listLock);
  m_fileTime = fileTime;
}

uint64_t QSCache::GetFileTime() const {
  std::lock_guard<std::mutex> lock(m_listLock);
  return m_fileTime;
}

void QSCache::SetFileTime(uint64_t fileTime) {
  std::lock_guard<std::mutex> lock(m_listLock);
  m_fileTime = fileTime;
}

int QSCache::IsItemLocked(int64_t key) const {
  std::lock_guard<std::mutex> lock(m_listLock);
  return std::any_of(m_items.begin(), m_items.end(), [key](const _LOCKITEM& item) { return item.uID == key; }) ? 1 : 0;
}

int QSCache::LockItem(int64_t key) {
  std::lock_guard<std::mutex> lock(m_listLock);
  const int64_t now = m_clock();
  auto it = std::find_if(m_items.begin(), m_items.end(), [key](const _LOCKITEM& item) { return item.uID == key; });
  if (it != m_items.end()) {
    // A lock taken at second 1000 still refuses at 1180 and is replaced at 1181.
    if (now - it->nTime <= kItemLockSeconds) return 0;
    m_items.erase(it);
  }
  m_items.push_back({key, now});
  return 1;
}

int QSCache::UnlockItem(int64_t key) {
  std::lock_guard<std::mutex> lock(m_listLock);
  auto it = std::find_if(m_items.begin(), m_items.end(), [key](const _LOCKITEM& item) { return item.uID == key; });
  if (it == m_items.end()) return 0;
  // Removes the record whatever its age; the caller is not checked against whoever took it.
  m_items.erase(it);
  return 1;
}
