/*
 * Keeps edges in an ordered map under one 64-bit number, a in the high half and b in the low, so
 * map order is (a, b) order. The ends are not swapped here: callers must pass them in the same
 * order to Add, Remove and Find.
 */
#include "elev/TinEdgeIndex.h"

#include <algorithm>
#include <new>

bool TinEdgeIndex::Add(int a, int b, int key, const _FRECT& box) {
  try {
    auto [it, fresh] = m_edges.try_emplace(Key(a, b));
    _TINEDGE& e = it->second;
    if (fresh) {
      e = _TINEDGE{};
      e.a = a;
      e.b = b;
      e.box = box;
    }
    for (int i = 0; i < e.count; ++i)
      if (e.keys[i] == key) return true;
    // A repeated key or a full edge still returns true; false means only that memory ran out.
    if (e.count < 4) e.keys[e.count++] = key;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TinEdgeIndex::Remove(int a, int b, int key) {
  auto it = m_edges.find(Key(a, b));
  if (it == m_edges.end()) return;
  _TINEDGE& e = it->second;
  for (int i = 0; i < e.count; ++i)
    if (e.keys[i] == key) {
      // Closing the gap keeps registration order. An edge that loses its last key stays in the
      // table and is still counted and walked.
      for (int j = i + 1; j < e.count; ++j) e.keys[j - 1] = e.keys[j];
      e.keys[--e.count] = 0;
      return;
    }
}

const _TINEDGE* TinEdgeIndex::Find(int a, int b) const {
  auto it = m_edges.find(Key(a, b));
  return it == m_edges.end() ? nullptr : &it->second;
}

std::vector<_TINEDGE> TinEdgeIndex::Sorted() const {
  std::vector<_TINEDGE> out;
  out.reserve(m_edges.size());
  for (const auto& entry : m_edges) out.push_back(entry.second);
  return out;
}

const _TINEDGE* TinEdgeIndex::Next(int a, int b) const {
  auto it = m_edges.upper_bound(Key(a, b));
  return it == m_edges.end() ? nullptr : &it->second;
}
