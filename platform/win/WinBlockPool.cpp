#include "platform/win/WinBlockPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

struct Kept {
  void* block = nullptr;
  size_t capacity = 0;
};

// Set while the thread's pool is gone: blocks given back during the thread's
// end (by objects destroyed after it) are freed at once.
thread_local bool t_poolGone = false;

// The thread's kept blocks, freed when the thread ends.
struct ThreadPool {
  Kept kept[kWinPoolBlocks];
  ~ThreadPool() {
    for (Kept& k : kept) std::free(k.block);
    t_poolGone = true;
  }
  size_t Bytes() const {
    size_t n = 0;
    for (const Kept& k : kept) n += k.capacity;
    return n;
  }
};

ThreadPool& Pool() {
  thread_local ThreadPool pool;
  return pool;
}

}  // namespace

void* WinTakeBlock(size_t bytes, size_t* capacity) {
  if (capacity) *capacity = bytes;
  if (bytes >= kWinPoolMinBytes && !t_poolGone) {
    // The smallest kept block that holds the request.
    ThreadPool& pool = Pool();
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
  if (capacity < kWinPoolMinBytes || capacity > kWinPoolBytes || t_poolGone) {
    std::free(block);
    return;
  }
  ThreadPool& pool = Pool();
  // An empty place, else the place of the smallest kept block when this one is larger.
  Kept* place = nullptr;
  for (Kept& k : pool.kept)
    if (!k.block) {
      place = &k;
      break;
    }
  if (!place) {
    Kept* smallest = std::min_element(std::begin(pool.kept), std::end(pool.kept),
                                      [](const Kept& a, const Kept& b) { return a.capacity < b.capacity; });
    if (smallest->capacity >= capacity) {
      std::free(block);
      return;
    }
    std::free(smallest->block);
    *smallest = Kept{};
    place = smallest;
  }
  // Within the byte limit: the smallest others go first.
  while (pool.Bytes() + capacity > kWinPoolBytes) {
    Kept* smallest = nullptr;
    for (Kept& k : pool.kept)
      if (k.block && (!smallest || k.capacity < smallest->capacity)) smallest = &k;
    if (!smallest) break;
    std::free(smallest->block);
    *smallest = Kept{};
  }
  *place = Kept{block, capacity};
}

size_t WinPooledBytes() { return t_poolGone ? 0 : Pool().Bytes(); }
