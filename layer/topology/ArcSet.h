// An ordered set of signed arc IDs for ring tracing: entries keep their
// order, can be looked up by value and removed in constant time, so that
// the rings around large groups of holes are traced in linear time.
#pragma once

#include <unordered_map>
#include <vector>

#include "layer/LayerRecords.h"

class KvtLayer;

// The node a walk along the signed arc reaches: N2 forwards, N1 backwards.
inline int EndNode(const _ARC& arc, int entry) { return entry > 0 ? arc.N2 : arc.N1; }

// Reverses a ring of two or more entries whose signed area is negative
// (entries in opposite order, each negated).
void OrientRing(const KvtLayer& layer, std::vector<int>& ring);

// Whether the node's arc list holds the signed entry.
bool NodeLists(const _NODE& node, int entry);

class ArcSet {
public:
  explicit ArcSet(const std::vector<int>& entries);

  bool Empty() const { return m_nAlive == 0; }
  // The first entry still in the set, not taken by the walk, whose value is
  // `value`; -1 when none.
  int FirstFree(int value) const;
  // Removes the first entry whose arc number is that of `value`.
  void RemoveArc(int value);

  // A closed ring out of the set's entries (the walk of TraceRing);
  // its entries stay in the set.
  int Trace(const KvtLayer& layer, std::vector<int>& ring);

private:
  int FirstAlive(int value) const;

  std::vector<int> m_entries;
  std::vector<char> m_alive;
  std::vector<char> m_taken;
  std::unordered_map<int, std::vector<int>> m_where;  // value -> positions, ascending
  int m_nAlive = 0;
  int m_nFirst = 0;  // no entry before it is alive
};

// The signed boundary arcs of the listed polygons with the arcs that two of
// them share cancelled (first opposite entry removed), in order.
std::vector<int> UnsharedBoundaryArcs(const KvtLayer& layer, const std::vector<int>& polygons);
