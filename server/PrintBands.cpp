/*
 * Turns page sizes and megabyte settings into band heights; the functions keep no state, so a
 * caller passes the budget and memory figures on to the next one itself.
 */
#include "server/PrintBands.h"

#include <unistd.h>

#include <algorithm>

namespace {

constexpr uint64_t kMb = 1048576;
constexpr uint64_t kCompatibleCap = 24 * kMb;
constexpr uint64_t kDibMemoryCap = 256 * kMb;

}  // namespace

// A row of 101 pixels at 24 bits is 2424 bits, rounded up to 2432, which makes 304 bytes.
uint64_t PrintRowBytes(int width, int bits) {
  return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) & ~static_cast<uint64_t>(31)) / 8;
}

uint64_t PrintCompatibleBudget(int ddMB) {
  const uint64_t budget = ddMB > 0 ? static_cast<uint64_t>(ddMB) * kMb : 0;
  return std::clamp<uint64_t>(budget, kMb, kCompatibleCap);
}

int PrintCompatibleBandLines(int width, int height, int bits, int reduction, int ddMB) {
  const double budget = static_cast<double>(PrintCompatibleBudget(ddMB));
  // The first cast makes the whole product a double, so a large page cannot overflow int. An 8000
  // x 10000 page at 24 bits, unreduced, with 24 MB gives 10.5, so n is 10 and 1000 lines round up
  // to 1024.
  const double bands = static_cast<double>(width) * height * bits / 8.0 / std::max(reduction, 1) / budget + 1.0;
  const int n = static_cast<int>(bands);
  if (n <= 1) return height;
  return (height / n + 31) & ~31;
}

int PrintDibBudget(int dibMB, bool turned, bool imageRoad) {
  if (!turned || (imageRoad && dibMB <= 0)) return dibMB;
  return std::max(dibMB / 2, 8);
}

int PrintMaxBandLines(int width, int bits, int budgetMB, uint64_t physicalMemory,
                      const std::function<bool(int lines)>& tryAllocate) {
  if (bits > 8) bits = 24;
  uint64_t budget = std::min(physicalMemory / 2, kDibMemoryCap);
  budget = std::min(budget, static_cast<uint64_t>(std::max(budgetMB, 0)) * kMb);
  const uint64_t row = PrintRowBytes(width, bits);
  int lines = 128;
  // The budget is tested before the trial allocation. With 15000-byte rows and 64 MB, 4096 lines
  // fit and 8192 do not, so the result is 4096.
  while (lines < (1 << 28) && row * static_cast<uint64_t>(lines) <= budget && (!tryAllocate || tryAllocate(lines)))
    lines *= 2;
  return std::max(lines / 2, 64);
}

uint64_t PrintPhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  // A failed sysconf gives 0, which leaves PrintMaxBandLines no budget and, for a width above 0,
  // its minimum of 64 lines.
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}
