#include "platform/win/WinBlockPool.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVT_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KVT_POOL_ASAN 1
#endif
#ifdef KVT_POOL_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

struct Kept {
  void* block = nullptr;
  size_t capacity = 0;
};

// Set once the pool is gone at the end of the process: blocks given back
// after it (by objects destroyed later) are freed at once.
std::atomic<bool> g_poolGone{false};

// The process's kept blocks, under one lock, freed when the process ends.
struct SharedPool {
  std::mutex lock;
  std::vector<Kept> kept = std::vector<Kept>(kWinPoolBlocks);
  ~SharedPool() {
    g_poolGone = true;
    for (Kept& k : kept) std::free(k.block);
  }
  size_t Bytes() const {
    size_t n = 0;
    for (const Kept& k : kept) n += k.capacity;
    return n;
  }
};

SharedPool& Pool() {
  static SharedPool pool;
  return pool;
}

}  // namespace

void* WinTakeBlock(size_t bytes, size_t* capacity) {
  if (capacity) *capacity = bytes;
  if (bytes >= kWinPoolMinBytes && !g_poolGone) {
    // The smallest kept block that holds the request.
    SharedPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    Kept* best = nullptr;
    for (Kept& k : pool.kept)
      if (k.block && k.capacity >= bytes && (!best || k.capacity < best->capacity)) best = &k;
    if (best) {
      void* block = best->block;
      if (capacity) *capacity = best->capacity;
      *best = Kept{};
      return block;
    }
  }
  return std::malloc(bytes ? bytes : 1);
}

void* WinTakeZeroedBlock(size_t bytes, size_t* capacity) {
  if (bytes < kWinPoolMinBytes) {
    if (capacity) *capacity = bytes;
    return std::calloc(bytes ? bytes : 1, 1);
  }
  void* block = WinTakeBlock(bytes, capacity);
  if (block) std::memset(block, 0, bytes);
  return block;
}

void WinGiveBlock(void* block, size_t capacity) {
  if (!block) return;
  if (capacity < kWinPoolMinBytes || capacity > kWinPoolBytes || g_poolGone) {
    std::free(block);
    return;
  }
  // Blocks pushed out are freed after the lock is left.
  std::vector<void*> freed;
  {
    SharedPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    // An empty place, else the place of the smallest kept block when this one is larger.
    Kept* place = nullptr;
    for (Kept& k : pool.kept)
      if (!k.block) {
        place = &k;
        break;
      }
    if (!place) {
      Kept* smallest = &*std::min_element(pool.kept.begin(), pool.kept.end(),
                                        [](const Kept& a, const Kept& b) { return a.capacity < b.capacity; });
      if (smallest->capacity >= capacity) {
        freed.push_back(block);
        block = nullptr;
      } else {
        freed.push_back(smallest->block);
        *smallest = Kept{};
        place = smallest;
      }
    }
    if (block) {
      // Within the byte limit: the smallest others go first.
      while (pool.Bytes() + capacity > kWinPoolBytes) {
        Kept* smallest = nullptr;
        for (Kept& k : pool.kept)
          if (k.block && (!smallest || k.capacity < smallest->capacity)) smallest = &k;
        if (!smallest) break;
        freed.push_back(smallest->block);
        *smallest = Kept{};
      }
      *place = Kept{block, capacity};
    }
  }
  for (void* f : freed) std::free(f);
}

size_t WinPooledBytes() {
  if (g_poolGone) return 0;
  SharedPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return pool.Bytes();
}

void WinReleasePooledBlocks() {
  if (g_poolGone) return;
  std::vector<Kept> taken;
  {
    SharedPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    taken = std::vector<Kept>(pool.kept.size());
    taken.swap(pool.kept);
  }
  for (Kept& k : taken) std::free(k.block);
}

void WinSetPoolDrawers(int threads) {
  if (g_poolGone) return;
  const size_t places = kWinPoolBlocks * static_cast<size_t>(std::clamp(threads, 1, kWinPoolMaxDrawers));
  std::vector<Kept> dropped;
  {
    SharedPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    // The kept blocks move to the front; those past the new count go.
    std::stable_partition(pool.kept.begin(), pool.kept.end(), [](const Kept& k) { return k.block != nullptr; });
    if (pool.kept.size() > places)
      dropped.assign(pool.kept.begin() + static_cast<std::ptrdiff_t>(places), pool.kept.end());
    pool.kept.resize(places);
  }
  for (Kept& k : dropped) std::free(k.block);
}

size_t WinPoolPlaces() {
  if (g_poolGone) return 0;
  SharedPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return pool.kept.size();
}

void WinReturnFreeMemory() {
#ifdef KVT_POOL_ASAN
  // The checked build's allocator keeps freed blocks in its quarantine and
  // its own free lists; malloc_trim does not reach them.
  __sanitizer_purge_allocator();
#else
  malloc_trim(0);
#endif
}
