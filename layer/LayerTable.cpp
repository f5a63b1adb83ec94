/*
 * Sizes, grows and frees the raw record arrays behind the element tables. Growth picks a capacity
 * first and then hands it to one allocator, which zero-fills the new records and changes array and
 * capacity only on success.
 */
#include "layer/LayerTable.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Largest table we agree to allocate: the IDs are ints, and no table takes
// more than 8 GiB (a damaged count must not ask for all memory).
constexpr int64_t kMaxRecords = INT_MAX - 1;
constexpr uint64_t kMaxTableBytes = uint64_t{8} << 30;

int Reallocate(void*& records, int& capacity, int64_t newCapacity, size_t recordSize) {
  if (newCapacity > kMaxRecords) return 0;
  const uint64_t bytes = static_cast<uint64_t>(newCapacity) * recordSize;
  // The division detects a product that wrapped around, before the byte limit is compared.
  if (bytes / recordSize != static_cast<uint64_t>(newCapacity) || bytes > kMaxTableBytes) return 0;
  if (!records) {
    // A first array comes zeroed from calloc, which need not clear fresh pages.
    records = std::calloc(static_cast<size_t>(bytes), 1);
    if (!records) return 0;
    capacity = static_cast<int>(newCapacity);
    return 1;
  }
  void* grown = std::realloc(records, static_cast<size_t>(bytes));
  // A failed realloc leaves the old block valid, so the caller can keep it or try a smaller size.
  if (!grown) return 0;
  auto* base = static_cast<unsigned char*>(grown);
  const int oldCapacity = capacity;
  std::memset(base + static_cast<size_t>(oldCapacity) * recordSize, 0,
              static_cast<size_t>(newCapacity - oldCapacity) * recordSize);
  records = grown;
  capacity = static_cast<int>(newCapacity);
  return 1;
}

}  // namespace

int NextTableCapacity(int count, int capacity, int n) {
  if (n < 0 || count < 0 || capacity < 0) return -1;
  // The comparison is strict to keep a spare record: 10 held plus 4 more fit a capacity of 16, but
  // not 15.
  if (static_cast<int64_t>(n) + count + 1 < capacity) return capacity;
  // Capacity 0 with n 1 gives 256, 1000 gives 2000, and 500000 gives 600000.
  const int64_t step = std::max<int64_t>(std::min(capacity, 100000), static_cast<int64_t>(n) + 255);
  const int64_t next = capacity + step;
  return next > kMaxRecords ? -1 : static_cast<int>(next);
}

int GrowTable(void*& records, int& capacity, int count, int n, size_t recordSize) {
  const int next = NextTableCapacity(count, capacity, n);
  if (next < 0) return 0;
  if (next == capacity) return 1;
  if (Reallocate(records, capacity, next, recordSize)) return 1;
  // The smaller second try: from 50000 with n 1 the first asks for 100000, this one for 50256.
  return Reallocate(records, capacity, static_cast<int64_t>(capacity) + n + 255, recordSize);
}

int GrowTableDoubling(void*& records, int& capacity, int count, int n, size_t recordSize) {
  if (n < 0 || count < 0 || capacity < 0) return 0;
  if (static_cast<int64_t>(n) + count + 1 < capacity) return 1;
  return Reallocate(records, capacity, static_cast<int64_t>(n) + 2 * static_cast<int64_t>(capacity) + 256,
                    recordSize);
}

void FreeTableRecords(void* records) { std::free(records); }
