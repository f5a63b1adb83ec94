#include "util/HxLargeBlock.h"

#include "platform/win/WinBlockPool.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint64_t kWorthIt = uint64_t{4} << 20;

}  // namespace

void HxAdviseLargeBlock(void* block, uint64_t bytes) {
  if (!block || bytes < kWorthIt) return;
  WinAdviseHugePages(block, static_cast<size_t>(bytes));
}

void HxPrefaultBlock(void* block, uint64_t bytes) { WinPrefaultPages(block, static_cast<size_t>(bytes)); }

void* HxAllocFilledBlock(uint64_t bytes) {
  if (bytes > SIZE_MAX) return nullptr;
  if (bytes < kWorthIt) return std::malloc(bytes ? static_cast<size_t>(bytes) : 1);
  size_t capacity = 0;
  return WinAllocLargeBlock(static_cast<size_t>(bytes), &capacity);
}
