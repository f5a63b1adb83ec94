// One element table of a layer: a raw record array indexed by element ID
// (record 0 is never an element), the highest ID in use, the records
// allocated and the count a file header announced. Records are plain and
// are moved with realloc; new records are zero-filled. The table owns its
// array (not the lists its records point to: the layer frees those).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The capacity a table of `capacity` records holding `count` takes to fit `n`
// more with one spare record: unchanged when it fits; otherwise capacity +
// max(min(capacity, 100000), n + 255). -1 for a request that does not fit an int.
int NextTableCapacity(int count, int capacity, int n);

// Grows the array to `NextTableCapacity`, retrying once with capacity + n +
// 255 when the allocation fails; new records (and record 0 of an empty table)
// are zero-filled. 0 leaves array and capacity as they were.
int GrowTable(void*& records, int& capacity, int count, int n, size_t recordSize);

// The normal points' rule: new capacity n + 2 x capacity + 256, one attempt.
int GrowTableDoubling(void*& records, int& capacity, int count, int n, size_t recordSize);

void FreeTableRecords(void* records);

template <class R>
struct LayerTable {
  // realloc and memcpy move the records: they must be plain bytes.
  static_assert(std::is_trivially_copyable_v<R>);

  R* rec = nullptr;
  int count = 0;
  int capacity = 0;
  int stored = 0;
  // Renewed by every growth, adoption and freeing of the array: what was
  // made from the records (the layer's spatial index) is made again.
  uint32_t generation = 0;

  LayerTable() = default;
  ~LayerTable() { FreeTableRecords(rec); }
  LayerTable(const LayerTable&) = delete;
  LayerTable& operator=(const LayerTable&) = delete;

  // Raw: any record below the capacity; otherwise only live ones (status 1) in 1..count.
  R* Get(int id, int raw) const {
    if (id < 0 || !rec) return nullptr;
    if (raw) return id < capacity ? rec + id : nullptr;
    if (id > count || id >= capacity || rec[id].Status != 1) return nullptr;
    return rec + id;
  }
  int Grow(int n) {
    ++generation;
    void* p = rec;
    int r = GrowTable(p, capacity, count, n, sizeof(R));
    rec = static_cast<R*>(p);
    return r;
  }
  int GrowDoubling(int n) {
    ++generation;
    void* p = rec;
    int r = GrowTableDoubling(p, capacity, count, n, sizeof(R));
    rec = static_cast<R*>(p);
    return r;
  }
  void Free() {
    ++generation;
    FreeTableRecords(rec);
    rec = nullptr;
    count = 0;
    capacity = 0;
  }
  // Takes a malloc'd array of `capacity` records (`count` of them in use) in
  // place of the one held, which is freed.
  void Adopt(R* records, int newCapacity, int newCount) {
    ++generation;
    FreeTableRecords(rec);
    rec = records;
    capacity = newCapacity;
    count = newCount;
  }
};
