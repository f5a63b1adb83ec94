// The edge table of a network under construction: for each edge (a < b)
// the keys of up to four triangles on it, in order of registration, kept in
// (a, b) order in a balanced tree, so that adding, finding and removing never
// shift or scan the table and a walk in order meets edges added behind it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "elev/TinRecords.h"

class TinEdgeIndex {
public:
  // Appends the key to the edge (a fifth key is dropped), making the edge when new.
  bool Add(int a, int b, int key, const _FRECT& box);
  void Remove(int a, int b, int key);
  const _TINEDGE* Find(int a, int b) const;
  int Count() const { return static_cast<int>(m_edges.size()); }
  void Clear() { m_edges.clear(); }
  // Every edge, ascending by (a, b).
  std::vector<_TINEDGE> Sorted() const;
  // The first edge after (a, b) in order (null at the end); (0, 0) gives the first.
  const _TINEDGE* Next(int a, int b) const;

  static uint64_t Key(int a, int b) { return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b); }

private:
  std::map<uint64_t, _TINEDGE> m_edges;
};
