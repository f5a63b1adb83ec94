#include "platform/win/WinGlobal.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
  void* data;
  size_t size;
  UINT flags;
  UINT locks;
};

// Live blocks by handle, and handles by data pointer. Never destroyed, so
// that blocks freed by other objects' destructors at exit are still known.
struct Registry {
  std::unordered_map<void*, Block> blocks;
  std::unordered_map<const void*, void*> byData;
  std::mutex lock;
};
Registry& Live() {
  static Registry* registry = new Registry;
  return *registry;
}

Block* Find(HGLOBAL h) {
  auto it = Live().blocks.find(h);
  return it == Live().blocks.end() ? nullptr : &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  // One byte at least, so every block has a distinct data pointer.
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!data) return nullptr;
  // The handle is a separate one-byte allocation: never confused with a data pointer.
  void* handle = std::malloc(1);
  if (!handle) {
    std::free(data);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(Live().lock);
  Live().blocks[handle] = Block{data, bytes, flags, 0};
  Live().byData[data] = handle;
  return handle;
}

void* GlobalLock(HGLOBAL h) {
  std::lock_guard<std::mutex> lock(Live().lock);
  Block* b = Find(h);
  if (!b) return nullptr;
  if (b->locks < GMEM_LOCKCOUNT) ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  std::lock_guard<std::mutex> lock(Live().lock);
  Block* b = Find(h);
  if (!b || b->locks == 0) return FALSE;
  --b->locks;
  return b->locks > 0 ? TRUE : FALSE;
}

UINT GlobalFlags(HGLOBAL h) {
  std::lock_guard<std::mutex> lock(Live().lock);
  Block* b = Find(h);
  if (!b) return GMEM_INVALID_HANDLE;
  return (b->flags & GMEM_DDESHARE) | (b->locks & GMEM_LOCKCOUNT);
}

size_t GlobalSize(HGLOBAL h) {
  std::lock_guard<std::mutex> lock(Live().lock);
  Block* b = Find(h);
  return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  if (!h) return nullptr;
  void* data;
  {
    std::lock_guard<std::mutex> lock(Live().lock);
    Block* b = Find(h);
    if (!b) return h;
    data = b->data;
    Live().byData.erase(data);
    Live().blocks.erase(h);
  }
  std::free(data);
  std::free(h);
  return nullptr;
}

HGLOBAL GlobalHandle(const void* p) {
  if (!p) return nullptr;
  std::lock_guard<std::mutex> lock(Live().lock);
  auto it = Live().byData.find(p);
  return it == Live().byData.end() ? nullptr : it->second;
}
