// The process's kept blocks: reuse by size, clearing, the count and byte
// limits, blocks given on one thread taken on another, and a pool of its own
// limits.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win/WinBlockPool.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Empties the pool by taking blocks until fresh ones come.
void Drain() {
  while (WinPooledBytes()) {
    size_t capacity = 0;
    std::free(WinTakeBlock(kWinPoolMinBytes, &capacity));
  }
}

TEST(WinBlockPool, AGivenBlockServesTheNextRequestOfItsSizeOrSmaller) {
  Drain();
  size_t capacity = 0;
  void* a = WinTakeBlock(16 * kMiB, &capacity);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(capacity, 16 * kMiB);
  WinGiveBlock(a, capacity);
  EXPECT_EQ(WinPooledBytes(), 16 * kMiB);
  void* larger = WinTakeBlock(17 * kMiB, &capacity);
  EXPECT_NE(larger, a) << "a larger request takes a fresh block";
  std::free(larger);
  void* b = WinTakeBlock(12 * kMiB, &capacity);
  EXPECT_EQ(b, a);
  EXPECT_EQ(capacity, 16 * kMiB);
  EXPECT_EQ(WinPooledBytes(), 0u);
  WinGiveBlock(b, capacity);
  Drain();
}

TEST(WinBlockPool, ZeroedBlocksAreClearedWhenReused) {
  Drain();
  size_t capacity = 0;
  auto* a = static_cast<unsigned char*>(WinTakeBlock(8 * kMiB, &capacity));
  ASSERT_NE(a, nullptr);
  std::memset(a, 0xAB, capacity);
  WinGiveBlock(a, capacity);
  auto* b = static_cast<unsigned char*>(WinTakeZeroedBlock(6 * kMiB, &capacity));
  ASSERT_EQ(b, a);
  for (size_t i = 0; i < 6 * kMiB; i += 4093) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[6 * kMiB - 1], 0);
  WinGiveBlock(b, capacity);
  Drain();
}

TEST(WinBlockPool, SmallAndHugeBlocksAreNotKeptAndTheLimitsHold) {
  Drain();
  WinGiveBlock(std::malloc(kWinPoolMinBytes - 1), kWinPoolMinBytes - 1);
  EXPECT_EQ(WinPooledBytes(), 0u);
  WinGiveBlock(std::malloc(kWinPoolBytes + kMiB), kWinPoolBytes + kMiB);
  EXPECT_EQ(WinPooledBytes(), 0u);
  // More blocks than places: the smallest go.
  for (size_t i = 1; i <= kWinPoolBlocks + 2; ++i) WinGiveBlock(std::malloc(i * 4 * kMiB), i * 4 * kMiB);
  size_t expected = 0;
  for (size_t i = 3; i <= kWinPoolBlocks + 2; ++i) expected += i * 4 * kMiB;
  EXPECT_EQ(WinPooledBytes(), expected);
  // The byte limit: a block near it pushes the others out.
  WinGiveBlock(std::malloc(kWinPoolBytes - 4 * kMiB), kWinPoolBytes - 4 * kMiB);
  EXPECT_LE(WinPooledBytes(), kWinPoolBytes);
  Drain();
}

// A page thread's picture finds the blocks of the picture another thread drew
// before it; pictures on many threads at once keep to the process's limits.
TEST(WinBlockPool, BlocksGivenOnOneThreadServeAnother) {
  Drain();
  size_t capacity = 0;
  void* a = WinTakeBlock(8 * kMiB, &capacity);
  WinGiveBlock(a, capacity);
  void* taken = nullptr;
  std::thread([&] {
    EXPECT_EQ(WinPooledBytes(), 8 * kMiB);
    size_t c = 0;
    taken = WinTakeBlock(6 * kMiB, &c);
    EXPECT_EQ(c, 8 * kMiB);
    WinGiveBlock(taken, c);
  }).join();
  EXPECT_EQ(taken, a);
  EXPECT_EQ(WinPooledBytes(), 8 * kMiB);

  std::vector<std::thread> pages;
  for (int t = 0; t < 8; ++t)
    pages.emplace_back([t] {
      for (int k = 0; k < 20; ++k) {
        size_t c = 0;
        const size_t bytes = (5 + (t + k) % 7) * kMiB;
        auto* block = static_cast<unsigned char*>(WinTakeZeroedBlock(bytes, &c));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[bytes / 2], 0);
        block[bytes / 2] = 1;  // the next taker's zeroed block is cleared again
        WinGiveBlock(block, c);
      }
    });
  for (auto& p : pages) p.join();
  EXPECT_LE(WinPooledBytes(), kWinPoolBytes);
  Drain();
}

// A process of many page threads keeps for each what a process of one
// thread keeps; fewer threads later let the blocks past their share go.
TEST(WinBlockPool, EachDrawingThreadHasItsShareOfPlaces) {
  Drain();
  ASSERT_EQ(WinPoolPlaces(), kWinPoolBlocks);
  WinSetPoolDrawers(8);
  EXPECT_EQ(WinPoolPlaces(), 8 * kWinPoolBlocks);
  // Eight pictures at once, each with a canvas and its copy: every block is
  // kept, and the next eight find theirs.
  std::vector<void*> blocks;
  for (int i = 0; i < 16; ++i) blocks.push_back(WinTakeBlock(2 * kMiB));
  for (void* b : blocks) WinGiveBlock(b, 2 * kMiB);
  EXPECT_EQ(WinPooledBytes(), 32 * kMiB);
  std::vector<void*> again;
  for (int i = 0; i < 16; ++i) again.push_back(WinTakeBlock(2 * kMiB));
  std::sort(blocks.begin(), blocks.end());
  std::vector<void*> sorted = again;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, blocks);
  for (void* b : again) WinGiveBlock(b, 2 * kMiB);
  WinSetPoolDrawers(2);
  EXPECT_EQ(WinPoolPlaces(), 2 * kWinPoolBlocks);
  EXPECT_EQ(WinPooledBytes(), 2 * kWinPoolBlocks * 2 * kMiB);
  WinSetPoolDrawers(0);  // at least one
  EXPECT_EQ(WinPoolPlaces(), kWinPoolBlocks);
  WinSetPoolDrawers(kWinPoolMaxDrawers + 10);
  EXPECT_EQ(WinPoolPlaces(), kWinPoolMaxDrawers * kWinPoolBlocks);
  WinSetPoolDrawers(1);
  Drain();
}

}  // namespace

// A pool of its own limits (as the JPEG decoder's stores keep theirs): any
// size up to its largest block, a count and a byte cap; each case gives
// blocks of the listed sizes and counts what is kept.
TEST(KeptBlockPool, APoolOfItsOwnLimitsKeepsWhatTheyAllow) {
  struct Case {
    const char* what;
    std::vector<size_t> given;
    size_t keptBytes;
  };
  const Case cases[] = {
      {"small blocks are kept when the pool has no lower limit", {1000, 2000}, 3000},
      {"a block above the largest size is freed", {9 * kMiB}, 0},
      {"the count cap keeps the larger blocks", {1 * kMiB, 2 * kMiB, 3 * kMiB, 4 * kMiB, 5 * kMiB},
       (2 + 3 + 4 + 5) * kMiB},
      {"the byte cap pushes the smallest out", {8 * kMiB, 8 * kMiB, 8 * kMiB, 8 * kMiB, 1 * kMiB}, 32 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeptBlockPool pool({0, 8 * kMiB, 4, 32 * kMiB});
    for (size_t n : c.given) pool.Give(std::malloc(n), n);
    EXPECT_EQ(pool.Bytes(), c.keptBytes);
    // A kept block comes back cleared from TakeZeroed, and only once.
    if (c.keptBytes) {
      size_t capacity = 0;
      unsigned char* b = static_cast<unsigned char*>(pool.TakeZeroed(500, &capacity));
      ASSERT_NE(b, nullptr);
      EXPECT_GE(capacity, size_t{500});
      EXPECT_EQ(pool.Bytes(), c.keptBytes - capacity);
      for (size_t i = 0; i < 500; ++i) ASSERT_EQ(b[i], 0);
      std::memset(b, 0xAB, capacity);
      pool.Give(b, capacity);
      b = static_cast<unsigned char*>(pool.TakeZeroed(500, &capacity));
      for (size_t i = 0; i < 500; ++i) ASSERT_EQ(b[i], 0);
      std::free(b);
    }
    pool.Release();
    EXPECT_EQ(pool.Bytes(), size_t{0});
  }
}

// Fresh blocks of a huge page or more start on its boundary and hold a
// whole count of it (the size to give back), every byte writable; smaller
// ones are plain blocks of their size. The pool hands out the same.
TEST(WinBlockPool, FreshLargeBlocksStartOnAHugePageAndHoldWholeOnes) {
  const struct {
    size_t bytes, capacity;
  } cases[] = {{100000, 100000},
               {kWinHugePageBytes - 1, kWinHugePageBytes - 1},
               {kWinHugePageBytes, kWinHugePageBytes},
               {5 * kMiB + 1, 6 * kMiB},
               {96 * kMiB + 4096, 98 * kMiB}};
  for (const auto& c : cases) {
    size_t capacity = 0;
    auto* block = static_cast<unsigned char*>(WinAllocLargeBlock(c.bytes, &capacity));
    ASSERT_NE(block, nullptr) << c.bytes;
    EXPECT_EQ(capacity, c.capacity) << c.bytes;
    if (c.bytes >= kWinHugePageBytes) EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kWinHugePageBytes, 0u) << c.bytes;
    std::memset(block, 0x5A, capacity);
    EXPECT_EQ(block[capacity - 1], 0x5A);
    std::free(block);
  }
  size_t capacity = 0;
  EXPECT_EQ(WinAllocLargeBlock(SIZE_MAX - 1, &capacity), nullptr);

  Drain();
  void* a = WinTakeBlock(3 * kMiB, &capacity);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(capacity, 4 * kMiB);
  WinGiveBlock(a, capacity);
  size_t again = 0;
  EXPECT_EQ(WinTakeBlock(4 * kMiB, &again), a);  // the rounded size serves a request of it
  EXPECT_EQ(again, 4 * kMiB);
  WinGiveBlock(a, again);
  Drain();
}

namespace {

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// The VmFlags of the mapping of /proc/self/smaps that holds `p` ("" when none does).
std::string FlagsOfMappingAt(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &from, &to) == 2 && line.find(' ') > line.find('-'))
      inside = at >= from && at < to;
    else if (inside && line.rfind("VmFlags:", 0) == 0)
      return line;
  }
  return "";
}

// What a child process of the test finds after growing its heap, as an exit
// code: 0 as expected, else the first check that failed.
int GrowHeapInChild(size_t bytes) {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);  // as the host sets it
  const size_t grown = WinGrowMainHeap(bytes);
  if (UnderAddressSanitizer()) return grown == 0 ? 0 : 1;
  // What was grown is the top of the heap.
  const uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t before = after - grown;
  if (grown < bytes) return 2;
  // None of the whole huge pages grown is in memory yet: the first touch of
  // each may take a huge page (one small page left there by the allocator's
  // own bookkeeping would keep its whole 2 MiB in small pages).
  const uintptr_t firstHuge = (before + kWinHugePageBytes - 1) & ~(kWinHugePageBytes - 1);
  const uintptr_t hugeFrom = firstHuge;
  const uintptr_t hugeTo = after & ~(kWinHugePageBytes - 1);
  if (hugeTo > hugeFrom) {
    std::vector<unsigned char> resident((hugeTo - hugeFrom) / 4096);
    if (mincore(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, resident.data()) != 0) return 6;
    for (unsigned char r : resident)
      if (r & 1) return 7;
  }
  // Blocks taken and freed again leave the grown top in place.
  std::vector<void*> blocks;
  for (int i = 0; i < 4; ++i) {
    auto* b = static_cast<unsigned char*>(std::malloc(3 * kMiB));
    if (!b) return 3;
    std::memset(b, i, 3 * kMiB);
    blocks.push_back(b);
  }
  // None of them is in the small pages between the old top and the first
  // whole huge page grown: that stretch is never handed out.
  for (void* b : blocks) {
    const auto at = reinterpret_cast<uintptr_t>(b);
    if (at + 3 * kMiB > before && at + 16 < firstHuge) return 8;
  }
  for (void* b : blocks) std::free(b);
  if (reinterpret_cast<uintptr_t>(sbrk(0)) < after) return 4;  // not trimmed below the pad
  // The whole huge pages of it carry the advice where the system has them.
  if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good() &&
      FlagsOfMappingAt(reinterpret_cast<void*>(firstHuge + kWinHugePageBytes)).find(" hg") == std::string::npos)
    return 5;
  return 0;
}

}  // namespace

TEST(WinGrowMainHeap, GrowsTheHeapOnceWithHugePagesAskedForAndKeepsItsTop) {
  // Run in a child process: the allocator's settings are the whole process's.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(GrowHeapInChild(16 * kMiB));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WinGrowMainHeap, SizesOutsideItsRangeChangeNothing) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const void* before = sbrk(0);
    const bool none = WinGrowMainHeap(kWinHugePageBytes - 1) == 0 && WinGrowMainHeap(kWinGrowHeapMaxBytes + 1) == 0;
    _exit(none && sbrk(0) == before ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
