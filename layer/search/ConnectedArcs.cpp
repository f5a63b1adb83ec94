// The arcs connected to a node, selected by walking the arc-node
// network from it.
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/flags/FlagChanges.h"
#include "layer/search/ConnectedArcs.h"

void ClearNodeMarks(KvtLayer& layer) {
  const int capacity = layer.GetTableCapacity(KIND_NODE);
  for (int i = 0; i < capacity; ++i)
    if (_NODE* n = layer.GetNode(i, 1)) n->Mark = 0;
}

// Walks the network from the node with an explicit stack of nodes, so that a
// network of any size is walked without deep recursion; the arcs are selected
// in the order the recursive walk would meet them.
int MarkConnectedArcs(KvtLayer& layer, int node) {
  int selected = 0;
  FlagChanges arcs(layer, KIND_ARC);
  struct Frame {
    int node;
    int next;  // index into the node's arc list
  };
  std::vector<Frame> stack;
  auto enter = [&](int id) {
    _NODE* n = layer.GetNode(id, 0);
    if (!n || n->Mark) return;
    n->Mark = 1;
    stack.push_back({id, 0});
  };
  enter(node);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const _NODE* n = layer.GetNode(f.node, 0);
    if (!n || f.next >= n->nA || !n->A) {
      stack.pop_back();
      continue;
    }
    const int ref = n->A[f.next++];
    const _ARC* arc = layer.GetArc(ArcNumber(ref), 0);
    if (!arc) continue;
    if (!(arc->Flag & ELEM_SELECTED)) {
      arcs.Set(ArcNumber(ref), arc->Flag | ELEM_SELECTED);
      ++selected;
    }
    enter(ref > 0 ? arc->N2 : arc->N1);  // may grow the stack: f is not used after this
  }
  return selected;
}
