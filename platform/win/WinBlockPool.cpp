#include "platform/win/WinBlockPool.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

void WinAdviseHugePages(void* block, size_t bytes) {
  if (!block) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kWinHugePageBytes - 1) & ~(kWinHugePageBytes - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kWinHugePageBytes - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void WinPrefaultPages(void* block, size_t bytes) {
  constexpr uintptr_t kPage = 4096;
  if (!block) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

namespace {

// The kernel's page table scan of /proc/self/pagemap (Linux 6.7), as its
// interface defines it; older C headers lack it.
struct PageRegion {
  uint64_t start, end, categories;
};
struct PageScan {
  uint64_t size, flags, start, end, walkEnd, vec, vecLen, maxPages, categoryInverted, categoryMask,
      categoryAnyOfMask, returnMask;
};
constexpr unsigned long kPageMapScan = _IOWR('f', 16, PageScan);
constexpr uint64_t kPageIsHuge = uint64_t{1} << 6;

// 1 when all of [start, end) is mapped in huge pages, 0 when some is not,
// -1 when the system cannot tell (before Linux 6.7).
int MappedHuge(uintptr_t start, uintptr_t end) {
  const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return -1;
  PageRegion region[2] = {};
  PageScan scan{};
  scan.size = sizeof scan;
  scan.start = start;
  scan.end = end;
  scan.vec = reinterpret_cast<uintptr_t>(region);
  scan.vecLen = 2;
  scan.categoryMask = kPageIsHuge;
  scan.returnMask = kPageIsHuge;
  const int regions = ::ioctl(pagemap, kPageMapScan, &scan);
  ::close(pagemap);
  if (regions < 0) return -1;
  return regions == 1 && region[0].start == start && region[0].end == end;
}

}  // namespace

void WinCollapseFilePages(void* mapped, size_t bytes) {
#ifndef MADV_COLLAPSE
  constexpr int MADV_COLLAPSE = 25;  // Linux 6.1; older systems refuse it
#endif
  if (!mapped) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(mapped) + kWinHugePageBytes - 1) & ~(kWinHugePageBytes - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(mapped) + bytes) & ~(kWinHugePageBytes - 1);
  // Asked only where the cache is known not to be in huge pages yet: the
  // call waits for every processor to hand back the pages it holds, a
  // millisecond or more on a busy machine even when there is nothing to do,
  // so a system that cannot tell (no page table scan) is not asked at all.
  if (end > start && MappedHuge(start, end) == 0) madvise(reinterpret_cast<void*>(start), end - start, MADV_COLLAPSE);
}

void* WinAllocLargeBlock(size_t bytes, size_t* capacity) {
  if (bytes < kWinHugePageBytes) {
    *capacity = bytes;
    return std::malloc(bytes ? bytes : 1);
  }
  if (bytes > SIZE_MAX - kWinHugePageBytes) return nullptr;
  const size_t rounded = (bytes + kWinHugePageBytes - 1) & ~(kWinHugePageBytes - 1);
  void* block = std::aligned_alloc(kWinHugePageBytes, rounded);
  if (!block) return nullptr;
  WinAdviseHugePages(block, rounded);
  *capacity = rounded;
  return block;
}

KeptBlockPool::KeptBlockPool(const Limits& limits)
    : m_limits{limits.minBlockBytes, limits.maxBlockBytes, std::min(limits.maxBlocks, kMaxBlocks), limits.maxBytes} {}

KeptBlockPool::~KeptBlockPool() {
  for (Kept& k : m_kept) std::free(k.block);
}

size_t KeptBlockPool::KeptBytes() const {
  size_t n = 0;
  for (size_t i = 0; i < m_limits.maxBlocks; ++i) n += m_kept[i].capacity;
  return n;
}

void* KeptBlockPool::Take(size_t bytes, size_t* capacity) {
  if (capacity) *capacity = bytes;
  const bool keepable = bytes >= m_limits.minBlockBytes && bytes <= m_limits.maxBlockBytes;
  if (keepable) {
    // The smallest kept block that holds the request.
    std::lock_guard<std::mutex> hold(m_lock);
    Kept* best = nullptr;
    for (size_t i = 0; i < m_limits.maxBlocks; ++i) {
      Kept& k = m_kept[i];
      if (k.block && k.capacity >= bytes && (!best || k.capacity < best->capacity)) best = &k;
    }
    if (best) {
      void* block = best->block;
      if (capacity) *capacity = best->capacity;
      *best = Kept{};
      return block;
    }
  }
  if (!keepable) return std::malloc(bytes ? bytes : 1);
  size_t made = 0;
  void* block = WinAllocLargeBlock(bytes, &made);
  if (block && capacity) *capacity = made;
  return block;
}

void* KeptBlockPool::TakeZeroed(size_t bytes, size_t* capacity) {
  if (bytes < m_limits.minBlockBytes || bytes > m_limits.maxBlockBytes) {
    // calloc: memory fresh from the system is not cleared a second time.
    if (capacity) *capacity = bytes;
    return std::calloc(bytes ? bytes : 1, 1);
  }
  void* block = Take(bytes, capacity);
  if (block) std::memset(block, 0, bytes);
  return block;
}

void KeptBlockPool::Give(void* block, size_t capacity) {
  if (!block) return;
  if (capacity < m_limits.minBlockBytes || capacity > m_limits.maxBlockBytes || capacity > m_limits.maxBytes) {
    std::free(block);
    return;
  }
  // Blocks pushed out are freed after the lock is left.
  void* freed[kMaxBlocks + 1] = {};
  size_t nfreed = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    Kept* const first = m_kept;
    Kept* const last = m_kept + m_limits.maxBlocks;
    // An empty place, else the place of the smallest kept block when this one is larger.
    Kept* place = std::find_if(first, last, [](const Kept& k) { return !k.block; });
    if (place == last) {
      Kept* smallest =
          std::min_element(first, last, [](const Kept& a, const Kept& b) { return a.capacity < b.capacity; });
      if (smallest->capacity >= capacity) {
        freed[nfreed++] = block;
        block = nullptr;
        place = nullptr;
      } else {
        freed[nfreed++] = smallest->block;
        *smallest = Kept{};
        place = smallest;
      }
    }
    if (block) {
      // Within the byte limit: the smallest others go first.
      while (KeptBytes() + capacity > m_limits.maxBytes) {
        Kept* smallest = nullptr;
        for (Kept* k = first; k != last; ++k)
          if (k->block && (!smallest || k->capacity < smallest->capacity)) smallest = k;
        if (!smallest) break;
        freed[nfreed++] = smallest->block;
        *smallest = Kept{};
      }
      *place = Kept{block, capacity};
    }
  }
  for (size_t i = 0; i < nfreed; ++i) std::free(freed[i]);
}

size_t KeptBlockPool::Bytes() {
  std::lock_guard<std::mutex> hold(m_lock);
  return KeptBytes();
}

void KeptBlockPool::Release() {
  Kept taken[kMaxBlocks];
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (size_t i = 0; i < m_limits.maxBlocks; ++i) {
      taken[i] = m_kept[i];
      m_kept[i] = Kept{};
    }
  }
  for (Kept& k : taken) std::free(k.block);
}

void KeptBlockPool::SetMaxBlocks(size_t blocks) {
  blocks = std::clamp<size_t>(blocks, 1, kMaxBlocks);
  Kept dropped[kMaxBlocks];
  size_t ndropped = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The kept blocks move to the front; those past the new count go.
    std::stable_partition(m_kept, m_kept + m_limits.maxBlocks, [](const Kept& k) { return k.block != nullptr; });
    for (size_t i = blocks; i < m_limits.maxBlocks; ++i) {
      dropped[ndropped++] = m_kept[i];
      m_kept[i] = Kept{};
    }
    m_limits.maxBlocks = blocks;
  }
  for (size_t i = 0; i < ndropped; ++i) std::free(dropped[i].block);
}

size_t KeptBlockPool::MaxBlocks() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_limits.maxBlocks;
}

namespace {

KeptBlockPool& CanvasPool() {
  static KeptBlockPool& pool = *new KeptBlockPool({kWinPoolMinBytes, kWinPoolBytes, kWinPoolBlocks, kWinPoolBytes});
  return pool;
}

}  // namespace

void* WinTakeBlock(size_t bytes, size_t* capacity) { return CanvasPool().Take(bytes, capacity); }
void* WinTakeZeroedBlock(size_t bytes, size_t* capacity) { return CanvasPool().TakeZeroed(bytes, capacity); }
void WinGiveBlock(void* block, size_t capacity) { CanvasPool().Give(block, capacity); }
size_t WinPooledBytes() { return CanvasPool().Bytes(); }
void WinReleasePooledBlocks() { CanvasPool().Release(); }

void WinSetPoolDrawers(int threads) {
  CanvasPool().SetMaxBlocks(kWinPoolBlocks * static_cast<size_t>(std::clamp(threads, 1, kWinPoolMaxDrawers)));
}

size_t WinPoolPlaces() { return CanvasPool().MaxBlocks(); }

void WinReturnFreeMemory() {
#ifdef KVT_POOL_ASAN
  // The checked build's allocator keeps freed blocks in its quarantine and
  // its own free lists; malloc_trim does not reach them.
  __sanitizer_purge_allocator();
#else
  malloc_trim(0);
#endif
}

#ifndef KVT_POOL_ASAN
namespace {

// The heap began inside a huge page that is not wholly its own, so from its
// start to the first whole huge page it stays in 4 KiB pages, each a fault
// of its own (a few microseconds each: more than a huge page costs when a
// sixth of it is used). That stretch of the free top, up to a megabyte or two
// past what the process took before main, is taken once and never freed
// (nor touched): the heap's blocks come from the huge pages from then on.
// Only the top's header stays in the last small page. Nothing is taken where
// the allocator does not give the block from its top. The heap grew from
// `grown` to `top`.
void SkipToWholeHugePage(uintptr_t grown, uintptr_t top) {
  constexpr uintptr_t kHeader = 16;  // a chunk's size word and the one before it
  const uintptr_t topFrom = top - mallinfo2().keepcost;
  const uintptr_t firstHuge = (grown + kWinHugePageBytes - 1) & ~(kWinHugePageBytes - 1);
  if (firstHuge <= topFrom + kHeader * 4 || firstHuge >= top) return;
  // The chunk taken reaches the first huge page less the top's next header.
  const size_t chunk = firstHuge - kHeader - topFrom;
  void* skipped = std::malloc(chunk - sizeof(size_t));
  if (!skipped) return;
  if (top - mallinfo2().keepcost != firstHuge - kHeader) std::free(skipped);
}

}  // namespace
#endif

size_t WinGrowMainHeap(size_t bytes) {
#ifdef KVT_POOL_ASAN
  // The checked build's allocator has no heap top to grow.
  (void)bytes;
  return 0;
#else
  if (bytes < kWinHugePageBytes || bytes > kWinGrowHeapMaxBytes) return 0;
  // The free top trimmed first, blocks of 1 MiB from the heap are taken
  // until one does not fit in the heap's free space (at once in a fresh
  // process): the heap then grows by the block and the pad, and when the
  // blocks are freed the pad stays on top.
  malloc_trim(0);
  auto* const before = static_cast<unsigned char*>(sbrk(0));
  if (before == reinterpret_cast<unsigned char*>(-1)) return 0;
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) != 1) return 0;
  constexpr int kMostBlocks = 64;
  void* blocks[kMostBlocks] = {};
  void* last = nullptr;
  for (int i = 0; i < kMostBlocks && sbrk(0) == before; ++i)
    if (!(last = blocks[i] = std::malloc(size_t{1} << 20))) break;
  for (void* block : blocks) std::free(block);
  auto* const after = static_cast<unsigned char*>(sbrk(0));
  if (after == reinterpret_cast<unsigned char*>(-1) || after <= before) return 0;
  // Growing, the allocator wrote the header of its new top past the block
  // that grew the heap: a small page there would keep its whole huge page
  // small. Everything past that block is free top now (the top's header is
  // below it), so the whole huge pages there are dropped before the advice
  // and come back huge on first touch.
  const auto from = std::max(reinterpret_cast<uintptr_t>(before), reinterpret_cast<uintptr_t>(last));
  const uintptr_t start = (from + kWinHugePageBytes - 1) & ~(kWinHugePageBytes - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(after) & ~(kWinHugePageBytes - 1);
  if (last && end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  WinAdviseHugePages(before, static_cast<size_t>(after - before));
  SkipToWholeHugePage(reinterpret_cast<uintptr_t>(before), reinterpret_cast<uintptr_t>(after));
  return static_cast<size_t>(after - before);
#endif
}
