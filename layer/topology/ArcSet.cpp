/*
 * Keeps signed arc entries in a fixed order and walks them from node to node into closed rings.
 * Removal only marks a position dead, so the positions indexed by value stay valid. A second set
 * of marks holds the entries of the walk in progress and is cleared before a trace returns.
 * Separately, the arcs that border a group of polygons are collected by cancelling opposite
 * entries.
 */
#include "layer/topology/ArcSet.h"

#include <algorithm>

#include "layer/KvtLayer.h"
#include "layer/topology/TraceRing.h"

void OrientRing(const KvtLayer& layer, std::vector<int>& ring) {
  if (ring.size() < 2) return;
  double area = 0;
  CalcRingArea(layer, ring.data(), static_cast<int>(ring.size()), &area);
  if (area >= 0) return;
  std::reverse(ring.begin(), ring.end());
  // Reversed order means each arc is walked the other way, so {1, 2, -3} becomes {3, -2, -1}.
  for (int& e : ring) e = -e;
}

ArcSet::ArcSet(const std::vector<int>& entries)
    : m_entries(entries), m_alive(entries.size(), 1), m_taken(entries.size(), 0) {
  m_nAlive = static_cast<int>(entries.size());
  for (size_t p = 0; p < entries.size(); ++p) m_where[entries[p]].push_back(static_cast<int>(p));
}

int ArcSet::FirstFree(int value) const {
  auto it = m_where.find(value);
  if (it == m_where.end()) return -1;
  for (int p : it->second)
    if (m_alive[p] && !m_taken[p]) return p;
  return -1;
}

int ArcSet::FirstAlive(int value) const {
  auto it = m_where.find(value);
  if (it == m_where.end()) return -1;
  for (int p : it->second)
    if (m_alive[p]) return p;
  return -1;
}

void ArcSet::RemoveArc(int value) {
  const int a = FirstAlive(value), b = FirstAlive(-value);
  // Either sign matches; when both are alive, the earlier position goes.
  const int p = (a < 0) ? b : (b < 0 ? a : std::min(a, b));
  if (p < 0) return;
  m_alive[p] = 0;
  --m_nAlive;
  while (m_nFirst < static_cast<int>(m_entries.size()) && !m_alive[m_nFirst]) ++m_nFirst;
}

bool NodeLists(const _NODE& node, int entry) {
  return node.A && std::find(node.A, node.A + node.nA, entry) != node.A + node.nA;
}

int ArcSet::Trace(const KvtLayer& layer, std::vector<int>& ring) {
  std::vector<int> takenNow;
  auto release = [&] {
    for (int p : takenNow) m_taken[p] = 0;
    takenNow.clear();
  };
  auto take = [&](int p) {
    m_taken[p] = 1;
    takenNow.push_back(p);
  };
  const int n = static_cast<int>(m_entries.size());
  for (int start = m_nFirst; start < n; ++start) {
    if (!m_alive[start]) continue;
    // Only the starting arc is also tried against its stored sign; later arcs are walked just as
    // stored.
    for (int sign : {1, -1}) {
      release();
      take(start);
      int c = sign * m_entries[start];
      ring.assign(1, c);
      const _ARC* arc = layer.GetArc(ArcNumber(c), 0);
      if (!arc) return release(), ring.clear(), 0;
      // An arc that starts and ends at one node is a ring by itself and is returned without
      // orienting.
      if (arc->N1 == arc->N2) return release(), 1;
      if (m_nAlive == 1) continue;
      for (;;) {
        const _NODE* v = layer.GetNode(EndNode(*arc, c), 0);
        if (!v) return release(), ring.clear(), 0;
        int next = -1;
        for (int i = 0; i < v->nA && v->A; ++i) {
          const int q = FirstFree(v->A[i]);
          // The lowest position wins, so the order of the set, not of the node's list, picks the
          // branch.
          if (q >= 0 && (next < 0 || q < next)) next = q;
        }
        if (next < 0) break;
        take(next);
        c = m_entries[next];
        ring.push_back(c);
        arc = layer.GetArc(ArcNumber(c), 0);
        const _NODE* reached = arc ? layer.GetNode(EndNode(*arc, c), 0) : nullptr;
        if (!reached) break;
        // A node lists the signed arcs that leave it, so finding the first entry here means the
        // walk is back at its start.
        if (NodeLists(*reached, ring.front())) {
          release();
          OrientRing(layer, ring);
          return 1;
        }
      }
    }
  }
  release();
  ring.clear();
  return 0;
}

std::vector<int> UnsharedBoundaryArcs(const KvtLayer& layer, const std::vector<int>& polygons) {
  std::vector<int> entries;
  std::vector<char> alive;
  std::unordered_map<int, std::vector<int>> where;  // value -> alive positions, oldest first
  std::unordered_map<int, size_t> head;
  const int arcCount = layer.GetTableCount(KIND_ARC);
  for (int id : polygons) {
    const _POL* pol = layer.GetPol(id, 0);
    if (!pol || !pol->PBA) continue;
    for (int i = 0; i < pol->nPBA; ++i) {
      const int e = pol->PBA[i];
      const int a = ArcNumber(e);
      if (a < 1 || a > arcCount) continue;
      auto opposite = where.find(-e);
      // head[-e] counts the opposite entries already cancelled, so each cancels once: lists {5, 7}
      // and {-5, 9} leave {7, 9}.
      if (opposite != where.end() && head[-e] < opposite->second.size()) {
        alive[static_cast<size_t>(opposite->second[head[-e]++])] = 0;
        continue;
      }
      where[e].push_back(static_cast<int>(entries.size()));
      entries.push_back(e);
      alive.push_back(1);
    }
  }
  std::vector<int> out;
  for (size_t p = 0; p < entries.size(); ++p)
    if (alive[p]) out.push_back(entries[p]);
  return out;
}
