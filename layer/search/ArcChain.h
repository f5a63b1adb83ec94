// Arc chaining: a set of arcs of a layer put into connected order, as one
// chain with its polyline, as every path from a dangling start, or as a
// partition into chains.
#pragma once

#include <memory>
#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxArray.h"

class KvtLayer;

// In ChainArcs: the arc, the signed arc linked before it and the one linked
// after it (0 none, negative: that arc runs the other way). Elsewhere: the
// signed arc with its from-node and to-node in walking order.
struct __ARCPTR {
  int a = 0;
  int b = 0;
  int c = 0;
};

// Flags of ChainArcs.
enum ArcChainFlag : int {
  kChainDirected = 1,   // only head-to-tail links
  kChainTolerant = 2,   // a ring, or a chain that leaves arcs out, is accepted
  kChainEndPoints = 4,  // the polyline takes only each arc's two end vertices
};

// Rewrites the list as one walk through the arcs (negated where walked
// backwards) and fills the polyline (may be null). 1 when they form one chain.
int ChainArcs(const KvtLayer& layer, HxArray<int>& arcs, int flags, HxArray<_FPOINT>* polyline);
// Every path through the arcs from a dangling start (flags: 1 directed), as
// the signed arcs from the start to each end. The number of paths.
int ListArcPaths(const KvtLayer& layer, const HxArray<int>& arcs, int flags, std::vector<HxArray<int>>& paths);
// The arcs as chains (flags: 2 a chain ends at a selected node). The number of chains.
int SplitIntoChains(const KvtLayer& layer, const HxArray<int>& arcs, int flags,
                    std::vector<std::vector<__ARCPTR>>& chains);
// Takes one chain out of the entries: grown at both ends from the first.
std::vector<__ARCPTR> GrowChain(std::vector<__ARCPTR>& entries);

// A tree of walks from one arc: each node holds a signed arc, its children
// the arcs that may follow it; it owns its children.
class ArcPathTree {
public:
  explicit ArcPathTree(int arc) : m_arc(arc) {}
  // A root whose arc reaches `farNode` in walking order.
  ArcPathTree(int arc, int farNode) : m_arc(arc), m_far(farNode) {}
  // Grows the tree below this node from the entries (arc, from-node,
  // to-node): a child per other entry that starts at this arc's far end
  // (or, undirected, ends there). `counter` bounds the depth by the entry
  // count; `budget` bounds the number of nodes made.
  void Grow(const HxArray<__ARCPTR>& entries, int directed, int counter, long& budget);
  // The same over a plain vector of entries.
  void GrowFromVector(const std::vector<__ARCPTR>& entries, int directed, int counter, long& budget);
  // Appends one list per leaf: the signed arcs from this node to the leaf.
  void ListPaths(std::vector<HxArray<int>>& out) const;
  void ListPathsToVector(std::vector<std::vector<int>>& out) const;
  // The same into plain vectors, for trees grown from a vector.
  void CollectPathsToVector(std::vector<std::vector<int>>& out) const;
  int GetArc() const { return m_arc; }

private:
  void Collect(std::vector<int>& path, std::vector<std::vector<int>>& out) const;
  int m_arc;
  int m_far = 0;  // the node this arc reaches in walking order
  std::vector<std::unique_ptr<ArcPathTree>> m_children;
  friend int ListArcPaths(const KvtLayer&, const HxArray<int>&, int, std::vector<HxArray<int>>&);
};
