/*
 * Gates huge-page advice at 4 MiB (4 << 20 = 4194304 bytes, inclusive) and skips null blocks;
 * prefault requests are passed on at any size.
 */
#include "util/HxLargeBlock.h"

#include "platform/win/WinBlockPool.h"

namespace {

constexpr uint64_t kWorthIt = uint64_t{4} << 20;

}  // namespace

void HxAdviseLargeBlock(void* block, uint64_t bytes) {
  if (!block || bytes < kWorthIt) return;
  WinAdviseHugePages(block, static_cast<size_t>(bytes));
}

void HxPrefaultBlock(void* block, uint64_t bytes) { WinPrefaultPages(block, static_cast<size_t>(bytes)); }
