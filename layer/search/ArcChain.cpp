// Arc chaining (see ArcChain.h).
#include "layer/search/ArcChain.h"

#include <cstdlib>
#include <set>

#include "layer/KvtLayer.h"

namespace {

// The largest path tree grown; beyond it the walks stop branching.
constexpr long kMaxPathTreeNodes = 1000000;

// Orders a set of arcs by matching their end nodes, in three separate ways. ChainArcs links each
// arc to its neighbours in a table of these entries, where a negative link means the neighbour
// runs the other way, and then follows the links in one walk. ListArcPaths picks one starting arc,
// grows an ArcPathTree from it and reads off a path per leaf. SplitIntoChains calls GrowChain
// until no entries are left. The last two take their entries from EndEntries, which rejects the
// whole list for one unusable arc.
struct ChainEntry {
  int arc = 0;
  int n1 = 0, n2 = 0;
  int before = 0, after = 0;
};

// The entries (arc, from-node, to-node) of live arcs with existing end
// nodes; false when an arc is not live or misses one.
bool EndEntries(const KvtLayer& layer, const HxArray<int>& arcs, std::vector<__ARCPTR>& out) {
  out.clear();
  for (int i = 0; i < arcs.GetSize(); ++i) {
    const int id = ArcNumber(arcs[i]);
    const _ARC* a = layer.GetArc(id, 0);
    if (!a || !layer.GetNode(a->N1, 0) || !layer.GetNode(a->N2, 0)) return false;
    out.push_back({id, a->N1, a->N2});
  }
  return true;
}

// Counts the node's arcs in the whole layer, not just the listed ones; a missing node gives 0.
int NodeDegree(const KvtLayer& layer, int n) {
  const _NODE* node = layer.GetNode(n, 0);
  return node ? node->nA : 0;
}

}  // namespace

int ChainArcs(const KvtLayer& layer, HxArray<int>& arcs, int flags, HxArray<_FPOINT>* polyline) {
  const bool directed = flags & kChainDirected, tolerant = flags & kChainTolerant;
  std::vector<ChainEntry> e;
  for (int i = 0; i < arcs.GetSize(); ++i) {
    ChainEntry c;
    c.arc = ArcNumber(arcs[i]);
    if (const _ARC* a = layer.GetArc(c.arc, 1)) {
      c.n1 = a->N1;
      c.n2 = a->N2;
    }
    e.push_back(c);
  }
  const size_t n = e.size();
  // Arcs 5 (nodes 1 to 2) and 6 (nodes 3 to 2) meet at their to-nodes, so 5 gets after = -6 and
  // the walk comes out as 5, -6. Where several arcs fit the same link, the last one in the list
  // stands.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      if (e[j].n1 == e[i].n2)
        e[i].after = e[j].arc;
      else if (e[j].n2 == e[i].n1)
        e[i].before = e[j].arc;
      else if (!directed && j != i) {
        if (e[j].n2 == e[i].n2)
          e[i].after = -e[j].arc;
        else if (e[j].n1 == e[i].n1)
          e[i].before = -e[j].arc;
      }
    }
  if (n == 0) return 0;
  // Where the walk starts.
  size_t cur = n;
  bool forward = true;
  for (size_t i = 0; i < n && cur == n; ++i)
    if (e[i].before == 0) cur = i;
  // No arc is free at its from-node, so the walk may begin at one that is free at its to-node and
  // run backwards from there. If there is none of these either, the links close up and any arc
  // will do as a start.
  if (cur == n) {
    if (directed) return 0;
    for (size_t i = 0; i < n && cur == n; ++i)
      if (e[i].after == 0) cur = i;
    if (cur != n) forward = false;
    if (cur == n) {
      if (!tolerant) return 0;
      cur = 0;
    }
  }
  // The list is overwritten from here on, so a return of 0 further down leaves a partial walk in
  // it, while the earlier ones leave it as it was.
  arcs.RemoveAll();
  std::set<int> listed;
  for (;;) {
    const int a = e[cur].arc;
    if (arcs.GetSize() > 0 && a == ArcNumber(arcs[0])) break;
    // Coming back to the first arc ends the walk as a ring; meeting any other arc again means the
    // links run into the middle of the walk, which is refused even when tolerant.
    if (!listed.insert(a).second) return 0;
    arcs.Add(forward ? a : -a);
    if (static_cast<size_t>(arcs.GetSize()) == n) break;
    const int link = forward ? e[cur].after : e[cur].before;
    if (link == 0) break;
    size_t next = n;
    for (size_t j = 0; j < n && next == n; ++j)
      if (e[j].arc == std::abs(link)) next = j;
    if (next == n) break;
    if (link < 0) forward = !forward;
    cur = next;
  }
  if (!tolerant && static_cast<size_t>(arcs.GetSize()) < n) return 0;
  if (polyline) {
    polyline->RemoveAll();
    for (int i = 0; i < arcs.GetSize(); ++i) {
      const _ARC* a = layer.GetArc(ArcNumber(arcs[i]), 1);
      if (!a || !a->AP || a->nAP < 1) continue;
      const bool back = arcs[i] < 0;
      for (int k = 0; k < a->nAP; ++k) {
        if ((flags & kChainEndPoints) && k != 0 && k != a->nAP - 1) continue;
        polyline->Add(a->AP[back ? a->nAP - 1 - k : k]);
      }
    }
    // Neighbouring arcs both supply their shared vertex, so exact repeats are dropped. Going from
    // the back keeps the indices still to be visited valid after a removal.
    for (int i = polyline->GetSize() - 1; i > 0; --i) {
      const _FPOINT& p = (*polyline)[i];
      const _FPOINT& q = (*polyline)[i - 1];
      if (p.x == q.x && p.y == q.y) polyline->RemoveAt(i);
    }
  }
  return 1;
}

void ArcPathTree::Grow(const HxArray<__ARCPTR>& entries, int directed, int counter, long& budget) {
  GrowFromVector(std::vector<__ARCPTR>(entries.GetData(), entries.GetData() + entries.GetSize()), directed, counter,
                 budget);
}

// Just this node's own arc is left out, so round a ring a walk could go on without end. Each child
// starts with a higher counter than its parent, which stops the recursion at the entry count. The
// budget is shared by reference across the whole tree; when it runs out, the children already made
// stay.
void ArcPathTree::GrowFromVector(const std::vector<__ARCPTR>& entries, int directed, int counter, long& budget) {
  if (counter >= static_cast<int>(entries.size())) return;
  const int self = std::abs(m_arc);
  for (const __ARCPTR& e : entries) {
    if (e.a == self) continue;
    int child = 0, far = 0;
    if (e.b == m_far) {
      child = e.a;
      far = e.c;
    } else if (!directed && e.c == m_far) {
      child = -e.a;
      far = e.b;
    } else {
      continue;
    }
    if (budget <= 0) return;
    --budget;
    ++counter;
    auto node = std::make_unique<ArcPathTree>(child);
    node->m_far = far;
    node->GrowFromVector(entries, directed, counter, budget);
    m_children.push_back(std::move(node));
  }
}

// One path buffer serves the whole descent: each node adds its arc and takes it off again, and a
// leaf stores a copy.
void ArcPathTree::Collect(std::vector<int>& path, std::vector<std::vector<int>>& out) const {
  path.push_back(m_arc);
  if (m_children.empty()) out.push_back(path);
  for (const auto& c : m_children) c->Collect(path, out);
  path.pop_back();
}

void ArcPathTree::CollectPathsToVector(std::vector<std::vector<int>>& out) const {
  std::vector<int> path;
  Collect(path, out);
}

void ArcPathTree::ListPathsToVector(std::vector<std::vector<int>>& out) const { CollectPathsToVector(out); }

void ArcPathTree::ListPaths(std::vector<HxArray<int>>& out) const {
  std::vector<std::vector<int>> paths;
  ListPathsToVector(paths);
  for (const std::vector<int>& p : paths) {
    HxArray<int> a;
    for (int s : p) a.Add(s);
    out.push_back(std::move(a));
  }
}

int ListArcPaths(const KvtLayer& layer, const HxArray<int>& arcs, int flags, std::vector<HxArray<int>>& paths) {
  const int directed = flags & kChainDirected;
  std::vector<__ARCPTR> e;
  if (!EndEntries(layer, arcs, e) || e.empty()) return 0;
  auto touched = [&](size_t self, int node) {
    for (size_t j = 0; j < e.size(); ++j)
      if (j != self && (e[j].b == node || e[j].c == node)) return true;
    return false;
  };
  // Ends that dangle in the layer are preferred to ends that are free just among the listed arcs.
  // With arcs 1 (10 to 11), 2 (11 to 12) and 3 (11 to 13), and node 10 on arc 1 alone, the root is
  // 1 with far end 11, and the paths are 1, 2 and 1, 3.
  int root = 0, far = 0;
  for (size_t i = 0; i < e.size() && !root; ++i)
    if (NodeDegree(layer, e[i].b) == 1) root = e[i].a, far = e[i].c;
  if (!root && directed) return 0;
  for (size_t i = 0; i < e.size() && !root; ++i)
    if (NodeDegree(layer, e[i].c) == 1) root = -e[i].a, far = e[i].b;
  for (size_t i = 0; i < e.size() && !root; ++i)
    if (!touched(i, e[i].b)) root = e[i].a, far = e[i].c;
  for (size_t i = 0; i < e.size() && !root; ++i)
    if (!touched(i, e[i].c)) root = -e[i].a, far = e[i].b;
  if (!root) return 0;
  ArcPathTree tree(root);
  tree.m_far = far;
  long budget = kMaxPathTreeNodes;
  tree.GrowFromVector(e, directed, 0, budget);
  paths.clear();
  tree.ListPaths(paths);
  return static_cast<int>(paths.size());
}

// Entries are turned round as needed so that each one's c equals the next one's b. From 5 (1 to
// 2), 6 (3 to 2) and 7 (4 to 1) comes 7, 5, -6. The scan restarts after each addition because the
// new end may fit an entry passed over before. At least one entry is taken out, which lets
// SplitIntoChains finish.
std::vector<__ARCPTR> GrowChain(std::vector<__ARCPTR>& entries) {
  std::vector<__ARCPTR> chain;
  if (entries.empty()) return chain;
  chain.push_back(entries.front());
  entries.erase(entries.begin());
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t j = 0; j < entries.size(); ++j) {
      const __ARCPTR e = entries[j];
      const int head = chain.front().b, tail = chain.back().c;
      if (e.b == head)
        chain.insert(chain.begin(), {-e.a, e.c, e.b});
      else if (e.c == head)
        chain.insert(chain.begin(), e);
      else if (e.b == tail)
        chain.push_back(e);
      else if (e.c == tail)
        chain.push_back({-e.a, e.c, e.b});
      else
        continue;
      entries.erase(entries.begin() + static_cast<long>(j));
      grew = true;
      break;
    }
  }
  return chain;
}

int SplitIntoChains(const KvtLayer& layer, const HxArray<int>& arcs, int flags,
                    std::vector<std::vector<__ARCPTR>>& chains) {
  std::vector<__ARCPTR> e;
  if (!EndEntries(layer, arcs, e)) return 0;
  // Each end at a selected node gets a negative number of its own, which matches no other end, so
  // chains break there. With node 11 selected, arcs 10 to 11 and 11 to 12 become 10 to -1 and -2
  // to 12, giving two chains. These numbers remain in the returned entries and must not be used as
  // node IDs.
  if (flags & 2) {
    int fresh = 0;
    for (__ARCPTR& x : e) {
      if (layer.TestNodeFlags(x.b, ELEM_SELECTED)) x.b = --fresh;
      if (layer.TestNodeFlags(x.c, ELEM_SELECTED)) x.c = --fresh;
    }
  }
  chains.clear();
  while (!e.empty()) chains.push_back(GrowChain(e));
  return static_cast<int>(chains.size());
}
