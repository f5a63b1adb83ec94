// The snap exclusion state of a layer: while network preparation attaches
// one arc end, the searches around a point leave out that end's own
// vertices and segments and those of the arcs it already meets.
#include <cstdlib>

#include "layer/KvtLayer.h"
#include "layer/search/Snap.h"

namespace {

// The arc's record whatever its status, or an empty record for IDs outside the table.
const _ARC& ArcOrEmpty(const KvtLayer& layer, int id) {
  static const _ARC kEmpty{};
  if (id < 1 || id > layer.GetTableCount(KIND_ARC)) return kEmpty;
  const _ARC* a = layer.GetArc(id, 1);
  return a ? *a : kEmpty;
}

// The node at vertex i when it is an end vertex of the arc, else 0.
int EndNodeAt(const _ARC& a, int i) {
  if (i == 0) return a.N1;
  if (i == a.nAP - 1) return a.N2;
  return 0;
}

}  // namespace

void SetSnapExclusion(KvtLayer& layer, int mode, int arc, int vertex, int node) {
  LayerSnapExclusion& s = layer.GetSnapExclusion();
  s.Mode = mode;
  s.Arc = arc;
  s.Vertex = vertex;
  s.Node = node;
}

void SetSnapExclusionEnd(KvtLayer& layer, int arc, int vertex) {
  LayerSnapExclusion& s = layer.GetSnapExclusion();
  s.EndArc = arc;
  s.EndVertex = vertex;
  s.EndNode = 0;
  // Only an arc that is gone leaves its node to be excluded; of a live arc
  // just its own vertices are.
  const _ARC& a = ArcOrEmpty(layer, arc);
  if (a.Status == 1 || a.nAP < 1) return;
  if (vertex == 0)
    s.EndNode = a.N1;
  else if (vertex == a.nAP - 1)
    s.EndNode = a.N2;
}

int IsSnapExcluded(const KvtLayer& layer, int arc, int i, int type) {
  const LayerSnapExclusion& s = layer.GetSnapExclusion();
  if (s.Mode == 0) return 0;
  if (s.Mode == -1) return arc == s.Arc ? 1 : 0;
  const _ARC& A = ArcOrEmpty(layer, arc);
  const _ARC& T = ArcOrEmpty(layer, s.Arc);
  const int nA = A.nAP, nT = T.nAP, V = s.Vertex, N = s.Node;
  if (i < 0 || i >= nA) return 0;
  const int e = EndNodeAt(A, i);
  if (N == 0) {
    if (e == 0 && arc == s.Arc) {
      const int gap = std::abs(V - i);
      if (gap <= 1) return 1;
      if (type == 1 && gap <= 2) return 1;
      return type == 2 && i < V && V - i <= 2 ? 1 : 0;
    }
    if (e == 0) {
      const int f = V <= 1 ? T.N1 : (V >= nT - 2 ? T.N2 : 0);
      if (f == 0) return 0;
      int g;
      if (nA <= 2)
        g = i == 0 ? A.N1 : A.N2;
      else if (i == 0 || (i == 1 && type == 1))
        g = A.N1;
      else if (i >= nA - 2)
        g = A.N2;
      else
        g = 0;
      return f == g ? 1 : 0;
    }
    if ((V <= 2 && T.N1 == e) || (V >= nT - 3 && T.N2 == e)) return 1;
    const int o = e == A.N1 ? A.N2 : A.N1;
    return (V <= 1 && T.N1 == o) || (V >= nT - 2 && T.N2 == o) ? 1 : 0;
  }
  if (e == 0) {
    if ((i <= 0 && A.N1 == N) || (i >= nA - 2 && A.N2 == N)) return 1;
    if (type == 1 && ((i <= 2 && A.N1 == N) || (i >= nA - 3 && A.N2 == N))) return 1;
  }
  if (nA == 2) {
    if (N == e || (i == 0 && A.N2 == N)) return 1;
    // The arc at the tracked node, seen against the tracked arc's far end.
    auto nearFar = [&](int far) {
      if (type == 1) return (A.N1 == far && i <= 1) || (A.N2 == far && i >= nA - 2) ? 1 : 0;
      if (type == 2) return (A.N1 == far && i < 1) || (A.N2 == far && i > nA - 2) ? 1 : 0;
      return 0;
    };
    if (A.N1 == N) return nearFar(T.N2);
    if (nT == 2) return nearFar(T.N1);
    return 0;
  }
  if (N == e) return 1;
  if (e == 0) return 0;
  const _NODE* node = layer.GetNode(N, 0);
  if (!node || !node->A) return 0;
  for (int k = 0; k < node->nA; ++k) {
    const int c = node->A[k];
    const _ARC& C = ArcOrEmpty(layer, std::abs(c));
    const int far = c > 0 ? C.N2 : C.N1;
    if (far == e && C.nAP <= 2) return 1;
  }
  return 0;
}

int IsSnapExcludedEnd(const KvtLayer& layer, int arc, int i, int type) {
  const LayerSnapExclusion& s = layer.GetSnapExclusion();
  if (arc == s.EndArc && (s.EndVertex == -1 || i == s.EndVertex || (type == 2 && std::abs(i - s.EndVertex) <= 1)))
    return 1;
  if (s.EndNode == 0) return 0;
  const _ARC& A = ArcOrEmpty(layer, arc);
  if (i == 0) return A.N1 == s.EndNode ? 1 : 0;
  if (i == A.nAP - 1) return A.N2 == s.EndNode ? 1 : 0;
  if (type == 2 && i >= A.nAP - 2) return A.N2 == s.EndNode ? 1 : 0;
  return 0;
}
