// The table steps every kind of entry shares (one template each), for the
// files of RenderParams only.
#pragma once

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"

namespace rp_detail {

inline bool Holds(const _ARCPEN& e, int key) { return e.Range0 <= key && key <= e.Range1; }
inline bool Holds(const _POLBRUSH& e, int key) { return e.Range0 <= key && key <= e.Range1; }
inline bool Holds(const _PNTPAT& e, int key) { return e.Range0 <= key && key <= e.Range1; }

inline auto SortKey(const _ARCPEN& e) { return std::make_tuple(e.Range0, e.Range1, int{e.OverlayOrder}); }
inline auto SortKey(const _POLBRUSH& e) { return std::make_tuple(e.Range0, e.Range1, 0); }
inline auto SortKey(const _PNTPAT& e) { return std::make_tuple(e.Range0, e.Range1, int{e.OverlayOrder}); }

// The table's copy of a record: its own blocks, as the copy operations give them.
inline void CopyRecord(_ARCPEN& to, const _ARCPEN& from) { CopyArcPen(&to, &from); }
inline void CopyRecord(_POLBRUSH& to, const _POLBRUSH& from) { CopyPolBrush(&to, &from); }
inline void CopyRecord(_PNTPAT& to, const _PNTPAT& from) { ClonePntPat(&to, &from); }

template <class T>
int FindIndex(const std::vector<RenderParamsEntry<T>>& table, int key) {
  for (int i = static_cast<int>(table.size()) - 1; i >= 0; --i)
    if (Holds(table[i].Record, key)) return i;
  return -1;
}

template <class T>
T* Find(std::vector<RenderParamsEntry<T>>& table, int key, int byKey) {
  const int i = byKey ? FindIndex(table, key) : key;
  return i >= 0 && i < static_cast<int>(table.size()) ? &table[i].Record : nullptr;
}

template <class T>
int FindAll(std::vector<RenderParamsEntry<T>>& table, int key, T** out, int max) {
  int n = 0;
  for (int i = static_cast<int>(table.size()) - 1; i >= 0 && n < max; --i)
    if (Holds(table[i].Record, key)) out[n++] = &table[i].Record;
  return n;
}

template <class T>
void Append(std::vector<RenderParamsEntry<T>>& table, const T* records, int n) {
  table.reserve(table.size() + static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    table.emplace_back();
    CopyRecord(table.back().Record, records[i]);
  }
}

template <class T>
int Replace(std::vector<RenderParamsEntry<T>>& table, int i, const T& record) {
  if (i < 0 || i >= static_cast<int>(table.size())) return 0;
  T copy;
  CopyRecord(copy, record);
  table[i].Record = copy;
  return 1;
}

template <class T>
int Remove(std::vector<RenderParamsEntry<T>>& table, int i) {
  if (i < 0 || i >= static_cast<int>(table.size())) return 0;
  table.erase(table.begin() + i);
  return 1;
}

// The latest entry that holds the key and shows at the scale counts n uses.
template <class T>
void AddUse(std::vector<RenderParamsEntry<T>>& table, int key, double scale, int n) {
  for (int i = static_cast<int>(table.size()) - 1; i >= 0; --i) {
    if (Holds(table[i].Record, key) && table[i].Record.ScaleDispControl.InRange(scale)) {
      table[i].UseCount.fetch_add(n, std::memory_order_relaxed);
      return;
    }
  }
}

template <class T>
void SetScaleFlags(std::vector<RenderParamsEntry<T>>& table, double scale) {
  for (auto& e : table) e.ScaleFlag = e.Record.ScaleDispControl.InRange(scale) ? 1 : 0;
}

// Sorts the table stably by its key. With `byIds`, entries that the palette
// ids of `kind` name exactly once (all of them) start in id-list order. Every
// id of the kind is rewritten to the entry's new index.
template <class T>
void Sort(std::vector<RenderParamsEntry<T>>& table, std::vector<int32_t>& ids, int32_t kind, bool byIds) {
  const int n = static_cast<int>(table.size());
  if (n == 0) return;
  std::vector<int> order;  // order[new index] = old index
  if (byIds) {
    std::vector<int> seen(static_cast<size_t>(n), 0);
    bool once = true;
    for (int32_t id : ids) {
      if ((id & kPaletteIdKindMask) != kind) continue;
      const int index = id & kPaletteIdIndexMask;
      if (index >= n || seen[index]++) {
        once = false;
        break;
      }
      order.push_back(index);
    }
    if (!once || static_cast<int>(order.size()) != n) order.clear();
  }
  if (order.empty()) {
    order.resize(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return SortKey(table[a].Record) < SortKey(table[b].Record); });
  std::vector<int> newIndex(static_cast<size_t>(n));
  for (int p = 0; p < n; ++p) newIndex[order[p]] = p;
  std::vector<RenderParamsEntry<T>> sorted;
  sorted.reserve(static_cast<size_t>(n));
  for (int p = 0; p < n; ++p) sorted.push_back(table[order[p]]);
  table.swap(sorted);
  for (int32_t& id : ids) {
    if ((id & kPaletteIdKindMask) != kind) continue;
    const int index = id & kPaletteIdIndexMask;
    if (index < n) id = kind | newIndex[index];
  }
}

}  // namespace rp_detail
