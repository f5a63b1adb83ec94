#include "util/HxLargeBlock.h"

#include <sys/mman.h>

#include "platform/win/WinBlockPool.h"

namespace {

constexpr uint64_t kWorthIt = uint64_t{4} << 20;
constexpr uintptr_t kPage = 4096;

}  // namespace

void HxAdviseLargeBlock(void* block, uint64_t bytes) {
  if (!block || bytes < kWorthIt) return;
  WinAdviseHugePages(block, static_cast<size_t>(bytes));
}

void HxPrefaultBlock(void* block, uint64_t bytes) {
  if (!block) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}
