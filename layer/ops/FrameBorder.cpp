// Frame border arcs: a node at every frame corner, every node on a frame
// edge pulled exactly onto it, and the nodes of each edge joined in order
// along the edge by straight two-vertex arcs, so that polygon building can
// close the faces a cut along the frame left open.
#include <algorithm>
#include <cmath>

#include "layer/KvtLayer.h"
#include "layer/LayerNetworkViews.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

// 1 when a live two-vertex arc already joins a and b (either direction).
bool JoinedByStraightArc(const KvtLayer& layer, int a, int b) {
  // An arc of more than two vertices between the same nodes does not count, so ConnectNodeChain
  // still adds a straight one beside it.
  const ConstLayerArcView arcs = ArcView(layer);
  if (!NodeView(layer).Live(a)) return false;
  for (const int ref : NodeView(layer).Arcs(a)) {
    const _ARC* arc = arcs.Live(ArcNumber(ref));
    if (!arc || arc->nAP != 2) continue;
    if ((arc->N1 == a && arc->N2 == b) || (arc->N1 == b && arc->N2 == a)) return true;
  }
  return false;
}

}  // namespace

// Returns 1 after moving p onto the segment and setting s to its position from 0 at a to 1 at b;
// on 0 both stay as they were. The box must already include the tolerance, since it is compared as
// it stands. With a = (0, 0), b = (10, 0), tol = 0.01 and p = (4, 0.001), the slopes differ but
// both ends are within tol in y, so s is 0.4 and p becomes (4, 0).
int SnapPointToSegment(const _FRECT& box, const _FPOINT& a, const _FPOINT& b, _FPOINT& p, double& s, double tol) {
  if (p.x < box.x1 || p.x > box.x2 || p.y < box.y1 || p.y > box.y2) return 0;
  const double dx = b.x - a.x, dy = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
  double f = 0;
  // The position is measured along the longer axis, so the divisor is never zero. When a and b
  // coincide neither branch runs, f stays 0 and p moves onto a.
  if (std::fabs(dx) > std::fabs(dy)) {
    // Off the line through a and b: within the tolerance of both ends in y.
    const bool onLine = (px == 0 && py == 0) || (px != 0 && std::fabs(dy / dx - py / px) <= 1e-15);
    if (!onLine) {
      if (!(std::fabs(p.y - a.y) <= tol && std::fabs(p.y - b.y) <= tol)) return 0;
    }
    f = px / dx;
  } else if (dy != 0) {
    const bool onLine = (px == 0 && py == 0) || (py != 0 && std::fabs(dx / dy - px / py) <= 1e-15);
    if (!onLine) {
      if (!(std::fabs(p.x - a.x) <= tol && std::fabs(p.x - b.x) <= tol)) return 0;
    }
    f = py / dy;
  }
  // A point in the box margin beyond either end has f below 0 or above 1 and is refused, not
  // clamped to the end.
  if (!(f >= 0 && f <= 1)) return 0;
  p.x = a.x + f * dx;
  p.y = a.y + f * dy;
  s = f;
  return 1;
}

// Tries the cheapest change first: an existing node within the tolerance, then an inner arc vertex
// there, at which the arc is split, and last a new node without arcs. Returns the node ID, or 0
// when NewNode fails.
int MakeNodeAt(KvtLayer& layer, const _FPOINT& q) {
  const double t = layer.GetEpsilon();
  const int nNodes = layer.GetTableCount(KIND_NODE);
  for (int i = 1; i <= nNodes; ++i) {
    const _NODE* n = layer.GetNode(i, 0);
    if (n && std::fabs(n->P.x - q.x) < t && std::fabs(n->P.y - q.y) < t) return i;
  }
  const int nArcs = layer.GetTableCount(KIND_ARC);
  for (int i = 1; i <= nArcs; ++i) {
    const _ARC* a = layer.GetArc(i, 0);
    if (!a || !a->AP) continue;
    if (q.x < a->Box.x1 || q.x > a->Box.x2 || q.y < a->Box.y1 || q.y > a->Box.y2) continue;
    // The end vertices are left out because they belong to nodes, which the first loop has already
    // compared.
    for (int k = 1; k <= a->nAP - 2; ++k) {
      if (std::fabs(a->AP[k].x - q.x) < t && std::fabs(a->AP[k].y - q.y) < t) {
        if (const int node = LayerEditSteps::SplitArc(layer, i, k, nullptr, nullptr, 1)) return node;
        break;
      }
    }
  }
  const int node = LayerEditSteps::NewNode(layer, 1, 0, &q, 0);
  if (node) LogNodeAdd(layer, node);
  return node;
}

// Joins neighbours in the list and returns 1 if at least one arc was made. A repeated ID is passed
// over: 4, 9, 9, 2 gives the arcs 4-9 and 9-2.
int ConnectNodeChain(KvtLayer& layer, const std::vector<int>& nodes, int srcRow) {
  int made = 0;
  for (size_t k = 0; k + 1 < nodes.size(); ++k) {
    const int a = nodes[k], b = nodes[k + 1];
    if (a == b || JoinedByStraightArc(layer, a, b)) continue;
    const _NODE* na = layer.GetNode(a, 0);
    const _NODE* nb = layer.GetNode(b, 0);
    if (!na || !nb) continue;
    // Positions and arc counts are copied before NewArc, so nothing after it depends on na and nb,
    // and the flags tell whether the node had arcs before this one.
    const _FPOINT pa = na->P, pb = nb->P;
    const bool aHasArcs = na->nA > 0, bHasArcs = nb->nA > 0;
    const int id = LayerEditSteps::NewArc(layer, 1, 2, a, b, srcRow);
    if (!id) continue;
    LogArcAdd(layer, id);
    if (aHasArcs) LogNodeChange(layer, a);
    if (bHasArcs) LogNodeChange(layer, b);
    _ARC* arc = layer.GetArc(id, 0);
    arc->AP[0] = pa;
    arc->AP[1] = pb;
    // The sign tells which end meets the node: id for the start at a, -id for the end at b.
    // AddFrameBorder relies on it when it moves arc ends.
    ArcView(layer).Attach(id, a);
    ArcView(layer).Attach(-id, b);
    ArcView(layer).UpdateBox(id);
    made = 1;
  }
  return made;
}

int AddFrameBorder(KvtLayer& layer, int /*unused*/) {
  _FPOINT c[5];
  layer.GetCorners(c);
  // The repeated corner closes the ring for a layer without arcs and gives the fourth edge its end
  // point.
  c[4] = c[0];
  if (!layer.AnyArc()) return LayerEditSteps::AddArc(layer, c, 5, 0);
  LoadDeferred(layer, 0, nullptr);
  // Corner nodes come first, so that the chain of each edge can reach both of its ends.
  for (int i = 0; i < 4; ++i) MakeNodeAt(layer, c[i]);
  const double t = layer.GetEpsilon();
  for (int e = 0; e < 4; ++e) {
    const _FPOINT& A = c[e];
    const _FPOINT& B = c[e + 1];
    const _FRECT box(std::min(A.x, B.x) - t, std::min(A.y, B.y) - t, std::max(A.x, B.x) + t,
                     std::max(A.y, B.y) + t);
    std::vector<int> list;
    const int nNodes = layer.GetTableCount(KIND_NODE);
    for (int i = 1; i <= nNodes; ++i) {
      _NODE* n = layer.GetNode(i, 0);
      if (!n) continue;
      _FPOINT p = n->P;
      double s = 0;
      if (!SnapPointToSegment(box, A, B, p, s, t)) continue;
      if (std::fabs(p.x - n->P.x) > 1e-15 || std::fabs(p.y - n->P.y) > 1e-15) {
        n->P.x = p.x;
        n->P.y = p.y;
        for (int k = 0; k < n->nA && n->A; ++k) {
          _ARC* a = layer.GetArc(ArcNumber(n->A[k]), 0);
          if (!a || !a->AP || a->nAP < 1) continue;
          // The end of the arc has to follow its node, or the two would no longer meet: a positive
          // reference moves the first vertex, a negative one the last.
          _FPOINT& end = n->A[k] > 0 ? a->AP[0] : a->AP[a->nAP - 1];
          end.x = p.x;
          end.y = p.y;
          layer.UpdateArcBounds(a);
        }
      }
      list.push_back(i);
    }
    // Along the edge: left up, top right, right down, bottom left; ties by node ID.
    auto key = [&](int id) {
      // The keys rely on the corners running bottom left, top left, top right, bottom right.
      // Negating the coordinate turns the order round for the two edges that run down or left.
      const _FPOINT& p = layer.GetNode(id, 0)->P;
      switch (e) {
        case 0: return p.y;
        case 1: return p.x;
        case 2: return -p.y;
        default: return -p.x;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](int u, int v) { return key(u) < key(v); });
    ConnectNodeChain(layer, list, 0);
  }
  layer.SetModified(TRUE);
  return 1;
}
