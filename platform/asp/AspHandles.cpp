/*
 * Keeps a process-wide, mutex-guarded table that ties each write handle to its writer and to the
 * thread that opened it; numbers only count up, so a closed handle's number is not given out
 * again.
 */
#include "platform/asp/AspHandles.h"

#include <map>
#include <mutex>
#include <thread>

namespace {

struct HandleEntry {
  std::thread::id owner;
  AspHandleWriter writer;
};

struct HandleTable {
  std::mutex lock;
  std::map<int64_t, HandleEntry> entries;
  // Numbers start far above any descriptor a process holds.
  int64_t next = int64_t{1} << 32;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

int64_t AspHandleOpen(AspHandleWriter writer) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  const int64_t handle = t.next++;
  t.entries[handle] = HandleEntry{std::this_thread::get_id(), std::move(writer)};
  return handle;
}

void AspHandleClose(int64_t handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.entries.erase(handle);
}

int64_t AspHandleWrite(int64_t handle, const void* bytes, size_t count) {
  if (!bytes || count == 0) return 0;
  AspHandleWriter writer;
  {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || it->second.owner != std::this_thread::get_id()) return 0;
    // The writer is copied so that it runs after the lock is released: a writer that opens or
    // closes handles would otherwise block on this non-recursive mutex.
    writer = it->second.writer;
  }
  return writer ? writer(bytes, count) : 0;
}

size_t AspHandleCount() {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.entries.size();
}
