// The sessions registered on one cache entry: a set of session keys under its
// own lock, where a key counts once however often it is added.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

class CacheSessions {
public:
  void Add(uint32_t key) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_keys.insert(key);
  }
  void Remove(uint32_t key) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_keys.erase(key);
  }
  int Count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_keys.size());
  }
  bool Has(uint32_t key) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_keys.count(key) != 0;
  }

private:
  mutable std::mutex m_lock;
  std::set<uint32_t> m_keys;
};
