// Large blocks kept between pictures: the pixels of a canvas and of the
// picture copied out of it are tens of megabytes, above the C library's mmap
// threshold, so a block freed after one picture goes back to the kernel and
// the next picture's first touch of fresh memory pays a page fault per page.
// Blocks of a megabyte or more freed at the top of a heap are trimmed away
// too (the host's trim threshold), with the same fault per page on reuse.
// A block given back to a pool is kept for the whole process (within the
// pool's limits on block size, block count and bytes) and handed to the next
// request of its size or smaller, from whichever thread: a host hands each
// picture to the page thread that is free. The canvas pool keeps
// kWinPoolBlocks blocks for each thread that draws at once, so a process of
// eight page threads keeps what eight processes of one thread would, within
// its one byte limit. Blocks are plain malloc blocks: a block may also be
// released with std::free. A fresh block of kWinHugePageBytes or more starts
// on a boundary of that size and is rounded up to a whole count of it, and
// the system is asked to back it with huge pages: its first touch then costs
// one fault per 2 MiB rather than one per 4 KiB, and a walk over it misses
// the translation cache far less.
#pragma once

#include <cstddef>
#include <mutex>

class KeptBlockPool {
public:
  struct Limits {
    size_t minBlockBytes;  // smaller blocks are taken and freed as usual
    size_t maxBlockBytes;  // so are larger ones
    size_t maxBlocks;      // at most kMaxBlocks
    size_t maxBytes;       // of all kept blocks together
  };
  static constexpr size_t kMaxBlocks = 192;

  // A pool that serves the whole process is made once and never destroyed
  // (`static KeptBlockPool& pool = *new KeptBlockPool(...)`), so that blocks
  // given back by objects destroyed at the end of the process still find it;
  // destroying a pool frees the blocks it keeps.
  explicit KeptBlockPool(const Limits& limits);
  ~KeptBlockPool();
  KeptBlockPool(const KeptBlockPool&) = delete;
  KeptBlockPool& operator=(const KeptBlockPool&) = delete;

  // A block of at least `bytes` bytes, not cleared; *capacity (when given)
  // gets its true size, the size to give back. Null when memory runs out.
  void* Take(size_t bytes, size_t* capacity = nullptr);
  // The same, cleared to zero.
  void* TakeZeroed(size_t bytes, size_t* capacity = nullptr);
  // Keeps a block of `capacity` bytes for the next requests, or frees it (a
  // size outside the limits, or a full pool whose kept blocks are all larger).
  void Give(void* block, size_t capacity);
  // The bytes kept.
  size_t Bytes();
  // Frees every kept block (an idle process gives its memory back).
  void Release();
  // The count of blocks kept from now on (1 to kMaxBlocks); kept blocks past
  // a smaller count are freed.
  void SetMaxBlocks(size_t blocks);
  size_t MaxBlocks();

private:
  struct Kept {
    void* block = nullptr;
    size_t capacity = 0;
  };
  size_t KeptBytes() const;

  Limits m_limits;  // the block count under m_lock
  std::mutex m_lock;
  Kept m_kept[kMaxBlocks];
};

constexpr size_t kWinHugePageBytes = size_t{2} << 20;

// Asks the system to back the whole huge pages inside the block with huge
// pages (only advice: the rest of the block, and a system without them, keep
// small pages; the advice never reaches memory the block does not own).
void WinAdviseHugePages(void* block, size_t bytes);

// Makes the whole small pages inside the block present in one call, just
// before it is filled (nothing happens where the system cannot).
void WinPrefaultPages(void* block, size_t bytes);

// Has the system keep the file's cached pages under the whole huge pages of
// a mapped range of a file in huge pages of its own, and map them so: the
// file's later mappings (in every process) then take one entry per two
// megabytes instead of one per page. Called once the range is laid in: where
// it is mapped in huge pages already, or the system cannot tell, nothing is
// asked. Only advice: nothing happens where the system cannot (a file open
// for writing, no huge pages, a range not laid out on them). The first call
// on a file copies its pages once; later calls find them in place.
void WinCollapseFilePages(void* mapped, size_t bytes);

// A fresh block of at least `bytes` bytes, not cleared, for std::free:
// above kWinHugePageBytes aligned and rounded to that size and backed by huge
// pages where the system has them. *capacity gets its true size. Null when
// memory runs out.
void* WinAllocLargeBlock(size_t bytes, size_t* capacity);

// The canvas and picture blocks of the process: kWinPoolBlocks for each
// drawing thread (a picture's canvas and its copy, and one more).
constexpr size_t kWinPoolMinBytes = size_t{1} << 20;
constexpr size_t kWinPoolBlocks = 3;
constexpr size_t kWinPoolBytes = size_t{256} << 20;
constexpr int kWinPoolMaxDrawers = 64;
static_assert(kWinPoolBlocks * kWinPoolMaxDrawers <= KeptBlockPool::kMaxBlocks);

// The threads that draw at once (a host's page threads; 1 until set, at
// most kWinPoolMaxDrawers): the canvas pool keeps kWinPoolBlocks blocks for
// each. Blocks past a smaller count are freed.
void WinSetPoolDrawers(int threads);
// The blocks the canvas pool may keep now.
size_t WinPoolPlaces();

// The process's canvas pool (blocks below kWinPoolMinBytes are taken and
// freed as usual).
void* WinTakeBlock(size_t bytes, size_t* capacity = nullptr);
void* WinTakeZeroedBlock(size_t bytes, size_t* capacity = nullptr);
void WinGiveBlock(void* block, size_t capacity);
// The bytes the process keeps there.
size_t WinPooledBytes();
// Frees every kept block of it.
void WinReleasePooledBlocks();
// Hands the allocator's free memory back to the system: the free pages in
// the middle of every heap arena, and what the checked build's allocator
// holds back. Costs a walk of the heaps: for after large frees, not for
// every free.
void WinReturnFreeMemory();

// For a process that draws a picture or a few and ends (`kvtsv run`), called
// once at its start, before any thread: the C library's main heap grows by
// at least `bytes` (2 MiB to kWinGrowHeapMaxBytes) at once and in steps of
// that size from then on, keeps that much free on its top when it trims,
// and the system is asked to back what it has just grown with huge pages,
// so that the first touch of the heap's next megabytes costs a fault per
// 2 MiB rather than per 4 KiB. Only advice: a system without huge pages
// keeps small ones. It grows the heap with a block of 1 MiB, which the
// allocator must take from the heap (the host's mmap threshold is above it).
// Returns the bytes the heap grew by (0 where it did not, as under the
// checked build's allocator, which has no such heap).
constexpr size_t kWinGrowHeapMaxBytes = size_t{1} << 30;
size_t WinGrowMainHeap(size_t bytes);
