// The per-class registry of live objects: hands out the IDs of one class
// (1, 2, 3, ... never reused in the process) and maps each live ID back to
// its object. Objects register in their constructor and remove themselves
// first thing in their destructor; the registry never owns them. Every
// member holds the registry's lock for its whole body, so a registry is
// shared safely by all threads.
#pragma once

#include <mutex>
#include <unordered_map>
#include <vector>

template <class T>
class KvtIdRegistry {
public:
  KvtIdRegistry() = default;
  KvtIdRegistry(const KvtIdRegistry&) = delete;
  KvtIdRegistry& operator=(const KvtIdRegistry&) = delete;

  // The next ID (last one plus 1), mapped to the object.
  int Register(T* object) {
    std::lock_guard<std::mutex> lock(m_cs);
    int id = ++m_nLastId;
    m_map[static_cast<unsigned>(id)] = object;
    return id;
  }

  // Drops the entry under the object's current ID; nothing when none.
  void Remove(T* object) {
    std::lock_guard<std::mutex> lock(m_cs);
    m_map.erase(static_cast<unsigned>(object->GetId()));
  }

  // Re-keys the object from its current ID to `newId`. Whatever stood under
  // `newId` is overwritten; the counter is not touched.
  void ChangeId(T* object, int newId) {
    std::lock_guard<std::mutex> lock(m_cs);
    m_map.erase(static_cast<unsigned>(object->GetId()));
    m_map[static_cast<unsigned>(newId)] = object;
  }

  // Makes the IDs given later exceed `id` (an ID that was set by hand).
  void KeepAbove(int id) {
    std::lock_guard<std::mutex> lock(m_cs);
    if (id > m_nLastId) m_nLastId = id;
  }

  // Maps the object's current ID to it (overwriting).
  void Put(T* object) {
    std::lock_guard<std::mutex> lock(m_cs);
    m_map[static_cast<unsigned>(object->GetId())] = object;
  }

  T* Find(int id) const {
    std::lock_guard<std::mutex> lock(m_cs);
    auto it = m_map.find(static_cast<unsigned>(id));
    return it == m_map.end() ? nullptr : it->second;
  }

  // The ID under which `object` is registered, 0 when it is not (a scan).
  int FindId(const T* object) const {
    std::lock_guard<std::mutex> lock(m_cs);
    for (const auto& entry : m_map)
      if (entry.second == object) return static_cast<int>(entry.first);
    return 0;
  }

  // Appends every registered object and returns the array's new size.
  int GetAll(std::vector<T*>& out) const {
    std::lock_guard<std::mutex> lock(m_cs);
    out.reserve(out.size() + m_map.size());
    for (const auto& entry : m_map) out.push_back(entry.second);
    return static_cast<int>(out.size());
  }

  int GetCount() const {
    std::lock_guard<std::mutex> lock(m_cs);
    return static_cast<int>(m_map.size());
  }

  // True when `object` is non-null and is the one registered under its ID.
  // Give it only null or a pointer to a live object of the class.
  bool IsRegistered(const T* object) const {
    if (!object) return false;
    return Find(object->GetId()) == object;
  }

private:
  int m_nLastId = 0;
  mutable std::mutex m_cs;
  std::unordered_map<unsigned, T*> m_map;
};

class KvtMgr;
// The projects' registry: the project class registers its objects here, and
// every document finds its owner through it (KvtBase::GetMgr).
KvtIdRegistry<KvtMgr>& KvtMgrRegistry();
