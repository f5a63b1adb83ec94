// ChainToArc: a chain of two-point arcs (contour segments turned into a
// layer) followed node to node from one arc and added to another layer as
// one arc through the nodes' positions.
//
// Marks are the records' spare bytes, as the chaining of a whole layer
// reads them between calls: byte 0 of an arc's spare bytes marks it taken,
// byte 0 of a node's marks a chain start, byte 1 a node walked through.
#include <cstdlib>

#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "util/HxArray.h"

namespace {

constexpr int kArcTaken = 0;
constexpr int kNodeStart = 0;
constexpr int kNodeWalked = 1;

}  // namespace

BOOL ChainToArc(KvtLayer* target, KvtLayer* source, int arc) {
  if (!target || !source) return FALSE;
  _ARC* first = source->GetArc(arc, 0);
  if (!first) return FALSE;
  _NODE* n1 = source->GetNode(first->N1, 0);
  _NODE* n2 = source->GetNode(first->N2, 0);
  if (!n1 || !n2) return FALSE;
  first->reserved[kArcTaken] = 1;
  HxArray<_FPOINT> chain;
  int at, goal;
  if (n1->reserved[kNodeStart] == 1) {
    chain.Add(n1->P);
    chain.Add(n2->P);
    at = first->N2, goal = first->N1;
  } else {
    chain.Add(n2->P);
    chain.Add(n1->P);
    at = first->N1, goal = first->N2;
  }
  source->GetNode(at, 0)->reserved[kNodeWalked] = 1;
  int last = arc;
  // Every step marks a node or ends the walk, so it ends within the node count.
  for (int steps = source->GetTableCount(KIND_NODE); steps >= 0; --steps) {
    const _NODE* node = source->GetNode(at, 0);
    int next = 0;
    for (int k = 0; node && k < node->nA && !next; ++k) {
      const int candidate = std::abs(node->A[k]);
      const _ARC* a = source->GetArc(candidate, 0);
      if (a && (!a->reserved[kArcTaken] || candidate != last)) next = candidate;
    }
    if (!next) break;
    _ARC* a = source->GetArc(next, 0);
    a->reserved[kArcTaken] = 1;
    last = next;
    const int other = a->N1 == at ? a->N2 : a->N1;
    _NODE* o = source->GetNode(other, 0);
    if (!o || o->reserved[kNodeWalked]) break;
    o->reserved[kNodeWalked] = 1;
    chain.Add(o->P);
    if (other == goal) break;
    at = other;
  }
  if (chain.GetSize() < 2) return FALSE;
  target->AddArcFromArray(chain, 0);
  return TRUE;
}
