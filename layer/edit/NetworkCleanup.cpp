// Network clean-up tools (see NetworkCleanup.h).
#include "layer/edit/NetworkCleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "geom/LineCross.h"
#include "layer/KvtLayer.h"
#include "layer/LayerNetworkViews.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"

namespace {

// Repairs arc network geometry in place, working on layer records by ID from 1 up and passing over
// IDs that yield no record. Collapsing first gathers a whole cluster of short arcs, then hands it
// to the network view with callbacks that log changes and create the replacement node. The
// junction repairs compute a new node position, write it, and then rely on one shared step to pull
// the arc ends after it. Sewing goes through the move and merge edit steps instead.
// CollapseShortArc and SquareArcCorners leave marking the layer as modified to their callers.
constexpr int kMaxCollapseDepth = 101;
// About 0.259: two directions whose cosine is below this in magnitude are 75 to 105 degrees apart
// and count as perpendicular.
const double kCos75 = std::cos(75.0 * std::numbers::pi / 180.0);
// About 0.940: a cosine below its negative means two arcs leave a node more than 160 degrees
// apart, so they run nearly straight through it.
const double kCos20 = std::cos(20.0 * std::numbers::pi / 180.0);

double Dist(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Cosine of the angle between the vectors a0->a1 and b0->b1 (0 for a zero one).
double CosBetween(const _FPOINT& a0, const _FPOINT& a1, const _FPOINT& b0, const _FPOINT& b1) {
  const double ux = a1.x - a0.x, uy = a1.y - a0.y, vx = b1.x - b0.x, vy = b1.y - b0.y;
  const double l = std::hypot(ux, uy) * std::hypot(vx, vy);
  return l > 0 ? (ux * vx + uy * vy) / l : 0;
}

// The cluster of arc r: r when shorter than d, its live end nodes and in
// turn the short arcs at those nodes, in the order a depth-first walk
// reaches them (at most kMaxCollapseDepth arcs deep).
void GatherCluster(const KvtLayer& layer, int r, double d, int depth, std::vector<int>& arcs,
                   std::vector<int>& nodes) {
  if (depth > kMaxCollapseDepth) return;
  const _ARC* a = layer.GetArc(r, 0);
  if (!a || r > layer.GetTableCount(KIND_ARC) || std::find(arcs.begin(), arcs.end(), r) != arcs.end()) return;
  // Only the length decides: a vertex count held against a length would
  // keep every arc of two vertices whenever d is below 2.
  if (ArcPlanarLength(*a) >= d) return;
  // Recorded before the walk goes on, so a ring of short arcs ends at the search above instead of
  // recursing round it.
  arcs.push_back(r);
  for (int n : {a->N1, a->N2}) {
    const _NODE* node = layer.GetNode(n, 0);
    if (!node || std::find(nodes.begin(), nodes.end(), n) != nodes.end()) continue;
    nodes.push_back(n);
    for (int k = 0; k < node->nA && node->A; ++k)
      if (ArcNumber(node->A[k]) != r) GatherCluster(layer, ArcNumber(node->A[k]), d, depth + 1, arcs, nodes);
  }
}

// The vertices of an arc in walking order from the node end of entry e.
_FPOINT FromEnd(const _ARC& a, int e, int k) { return e > 0 ? a.AP[k] : a.AP[a.nAP - 1 - k]; }
void SetFromEnd(_ARC& a, int e, int k, const _FPOINT& p) {
  _FPOINT& v = e > 0 ? a.AP[k] : a.AP[a.nAP - 1 - k];
  v.x = p.x;
  v.y = p.y;
}
// Drops vertex k counted from the node end (the following ones move down).
void DropFromEnd(_ARC& a, int e, int k) {
  // With 5 vertices, a negative entry and k = 1 the index is 3: vertex 4 moves down to 3, so the
  // end at the node survives.
  const int i = e > 0 ? k : a.nAP - 1 - k;
  for (int j = i; j + 1 < a.nAP; ++j) a.AP[j] = a.AP[j + 1];
  --a.nAP;
}

// Every arc at the node ends at the position; a next vertex within d of it goes.
void SettleArcEnds(KvtLayer& layer, _NODE& node, double d) {
  for (int k = 0; k < node.nA && node.A; ++k) {
    const int e = node.A[k];
    _ARC* a = layer.GetArc(ArcNumber(e), 0);
    if (!a || !a->AP || a->nAP < 1) continue;
    SetFromEnd(*a, e, 0, node.P);
    // The count test keeps at least two vertices, so the arc's other end is never the one dropped.
    if (a->nAP > 2 && Dist(FromEnd(*a, e, 1), node.P) <= d) DropFromEnd(*a, e, 1);
    layer.UpdateArcBounds(a);
  }
}

int Sew(KvtLayer& layer, double a, double across, double along, bool onX) {
  const int count = layer.GetTableCount(KIND_NODE);
  int pairs = 0;
  auto crossing = [&](const _FPOINT& p) { return onX ? p.x - a : p.y - a; };
  auto alongOf = [&](const _FPOINT& p) { return onX ? p.y : p.x; };
  for (int i = 1; i <= count; ++i) {
    const _NODE* ni = layer.GetNode(i, 0);
    if (!ni || std::fabs(crossing(ni->P)) > across) continue;
    // The side is taken once per i, so after i has been moved onto the line it still pairs only
    // with nodes on the line or across from where it began.
    const double si = crossing(ni->P);
    for (int j = i + 1; j <= count; ++j) {
      // Fetched again for each j, because the moves and merge below edit the nodes.
      ni = layer.GetNode(i, 0);
      const _NODE* nj = layer.GetNode(j, 0);
      if (!ni || !nj || std::fabs(crossing(nj->P)) > across) continue;
      // A positive product means both nodes lie strictly on the same side. With the line at 100,
      // nodes at 99.8 and 100.3 give about -0.06 and may pair; a node exactly on the line gives 0
      // and may pair with either side.
      if (si * crossing(nj->P) > 0 || std::fabs(alongOf(nj->P) - alongOf(ni->P)) > along) continue;
      const double m = (alongOf(ni->P) + alongOf(nj->P)) / 2, z = (ni->P.z + nj->P.z) / 2;
      const _FPOINT p = onX ? _FPOINT(a, m, z) : _FPOINT(m, a, z);
      LayerEditSteps::MoveNode(layer, i, p, 6);
      LayerEditSteps::MoveNode(layer, j, p, 6);
      if (LayerEditSteps::MergeNodes(layer, i, j, 0, 0) >= 0) ++pairs;
    }
  }
  return pairs;
}

}  // namespace

double ArcPlanarLength(const _ARC& arc) {
  double s = 0;
  for (int i = 0; arc.AP && i + 1 < arc.nAP; ++i) s += Dist(arc.AP[i], arc.AP[i + 1]);
  return s;
}

_FPOINT CrossLinesNear(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4) {
  double t = 0, u = 0;  // t along p1 -> p2, u along p3 -> p4
  // The limit of 5 keeps nearly parallel lines from sending the crossing far away. For p1 = (0,0),
  // p2 = (10,0) and a second line along x = 12, t is 1.2 and the result (12,0), with the height of
  // p1.
  if (LineIntersectionParams(p1, p2, p4, p3, t, u) && std::fabs(t) < 5 && std::fabs(u) < 5)
    return _FPOINT(p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y), p1.z);
  return _FPOINT((p2.x + p4.x) / 2, (p2.y + p4.y) / 2, (p2.z + p4.z) / 2);
}

int CollapseShortArc(KvtLayer& layer, int arc, HxArray<int>& removed, double d) {
  if (arc < 1 || arc > layer.GetTableCount(KIND_ARC)) return 0;
  std::vector<int> arcs, nodes;
  GatherCluster(layer, arc, d, 0, arcs, nodes);
  // Filled before the sort, so the caller gets the nodes in the order the walk reached them.
  for (int n : nodes) removed.Add(n);
  // The exact mean of the removed nodes (not rounded to whole units, which
  // would move a node of a degree layer by up to a degree).
  std::sort(nodes.begin(), nodes.end());
  // Summed before the collapse, while the gathered nodes can still be read. Nodes at x = 10, 11
  // and 15 give 12.
  double sx = 0, sy = 0;
  for (int n : nodes) {
    sx += layer.GetNode(n)->P.x;
    sy += layer.GetNode(n)->P.y;
  }
  const _FPOINT mean = nodes.empty() ? _FPOINT() : _FPOINT(sx / nodes.size(), sy / nodes.size(), 0);
  const auto make = [&] { return LayerEditSteps::NewNode(layer, 1, 0, &mean, 0); };
  const auto before = [&](int kind, int id) {
    if (kind == KIND_ARC)
      LogArcChange(layer, id);
    else
      LogNodeChange(layer, id);
  };
  const int made = NetworkView(layer).Collapse(arcs, nodes, mean, make, before).node;
  if (made) LogNodeAdd(layer, made);
  return made;
}

int CollapseShortArcs(KvtLayer& layer, double d) {
  const int count = layer.GetTableCount(KIND_ARC);
  int any = 0;
  // Arcs removed with an earlier cluster are skipped, and the rest are measured as they stand
  // after the collapses before them.
  for (int r = 1; r <= count; ++r) {
    if (!layer.GetArc(r, 0)) continue;
    HxArray<int> removed;
    CollapseShortArc(layer, r, removed, d);
    if (!removed.IsEmpty()) any = 1;
  }
  if (any) layer.SetModified(TRUE);
  return any;
}

int StraightenTJunction(KvtLayer& layer, int node, double d) {
  _NODE* n = layer.GetNode(node, 0);
  if (!n || !n->A || n->nA != 3) return 0;
  const _FPOINT at = n->P;
  _FPOINT nearP[3], farP[3];
  _ARC* arcs[3];
  int shortCount = 0;
  // Picks for each arc the two points that give its direction away from the node. A first bend
  // within d is taken as distortion at the junction, so the direction then starts at that bend.
  for (int k = 0; k < 3; ++k) {
    const int e = n->A[k];
    arcs[k] = layer.GetArc(ArcNumber(e), 0);
    if (!arcs[k] || !arcs[k]->AP || arcs[k]->nAP < 2) return 0;
    const _ARC& a = *arcs[k];
    if (a.nAP == 2) {
      ++shortCount;
      nearP[k] = FromEnd(a, e, 0);
      farP[k] = FromEnd(a, e, 1);
    } else if (Dist(FromEnd(a, e, 1), at) <= d) {
      nearP[k] = FromEnd(a, e, 1);
      farP[k] = FromEnd(a, e, 2);
    } else {
      nearP[k] = FromEnd(a, e, 0);
      farP[k] = FromEnd(a, e, 1);
    }
  }
  if (shortCount >= 2) return 0;
  int perpendicular = 0, through = -1;
  for (int j = 0; j < 3; ++j) {
    // Compares the pairs 0-1, 1-2 and 2-0. Arcs leaving east, west and north give -1, 0 and 0:
    // pair 0 is the through line, two pairs are perpendicular, and arc 2 is the stem.
    const double c = CosBetween(nearP[j], farP[j], nearP[(j + 1) % 3], farP[(j + 1) % 3]);
    if (std::fabs(c) < kCos75)
      ++perpendicular;
    else if (c < 0 && std::fabs(c) > kCos20)
      through = j;
  }
  if (perpendicular != 2 || through < 0) return 0;
  const int t1 = through, t2 = (through + 1) % 3, stem = (through + 2) % 3;
  _FPOINT s1, s2;
  if (Dist(nearP[stem], at) <= d && Dist(nearP[stem], farP[stem]) > d) {
    s1 = nearP[stem];
    s2 = farP[stem];
  } else {
    s1 = at;
    s2 = (nearP[stem].x == at.x && nearP[stem].y == at.y) ? farP[stem] : nearP[stem];
  }
  // Takes the far point where the near one coincides with the stem's start, so the through line is
  // not drawn from the node's old position.
  auto throughPoint = [&](int k) {
    return (nearP[k].x == s1.x && nearP[k].y == s1.y) ? farP[k] : nearP[k];
  };
  const _FPOINT p = CrossLinesNear(throughPoint(t1), throughPoint(t2), s1, s2);
  // Nothing has been written yet, so a refusal leaves the layer unchanged. For a node at (0,0),
  // through points (-10,1) and (10,1) and a stem to (0,20), the crossing is (0,1), accepted when d
  // is at least 1.
  if (Dist(p, at) > d) return 0;
  n->P.x = p.x;
  n->P.y = p.y;
  SettleArcEnds(layer, *n, d);
  layer.SetModified(TRUE);
  return 1;
}

int CentreJunction(KvtLayer& layer, int node, double d) {
  _NODE* n = layer.GetNode(node, 0);
  if (!n || !n->A) return 0;
  double sx = 0, sy = 0;
  int found = 0;
  for (int k = 0; k < n->nA && k < 3; ++k) {
    const int e = n->A[k];
    const _ARC* a = layer.GetArc(ArcNumber(e), 0);
    // In an arc of two vertices the next vertex is already its other end, so it has no near bend
    // to average.
    if (!a || !a->AP || a->nAP <= 2) continue;
    const _FPOINT v = FromEnd(*a, e, 1);
    if (Dist(v, n->P) > d) continue;
    sx += v.x;
    sy += v.y;
    ++found;
  }
  // One near vertex is not enough to centre on; the node stays, and the result is still 1.
  if (found < 2) return 1;
  n->P.x = sx / found;
  n->P.y = sy / found;
  SettleArcEnds(layer, *n, d);
  layer.SetModified(TRUE);
  return 1;
}

int StraightenJunctions(KvtLayer& layer, double d, int fallback) {
  int moved = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id) {
    const _NODE* n = layer.GetNode(id, 0);
    if (!n || n->nA != 3) continue;
    if (StraightenTJunction(layer, id, d))
      ++moved;
    else if (fallback == 1 && CentreJunction(layer, id, d / 2))
      ++moved;
  }
  return moved;
}

void SquareArcCorners(KvtLayer& layer, int arc, double d) {
  _ARC* a = layer.GetArc(arc, 0);
  if (!a || !a->AP) return;
  for (bool again = true; again;) {
    again = false;
    // The bounds leave a full segment on both sides of the chamfer i to i + 1, so the arc's first
    // and last vertices, and with them its nodes, never move.
    for (int i = 1; i + 2 < a->nAP; ++i) {
      const _FPOINT* v = a->AP;
      if (Dist(v[i], v[i + 1]) >= d) continue;
      if (std::fabs(CosBetween(v[i - 1], v[i], v[i + 1], v[i + 2])) >= kCos75) continue;
      // For (0,0), (9,0), (10,1), (10,10) and d = 2, the chamfer is 1.41 long and its neighbours
      // cross at (10,0), which replaces both middle vertices.
      const _FPOINT c = CrossLinesNear(v[i - 1], v[i], v[i + 1], v[i + 2]);
      if (Dist(c, v[i]) > 3 * d) continue;
      a->AP[i].x = c.x;
      a->AP[i].y = c.y;
      for (int j = i + 1; j + 1 < a->nAP; ++j) a->AP[j] = a->AP[j + 1];
      --a->nAP;
      again = true;
      // The indices have shifted, so the scan starts over; each round removes a vertex, so the
      // loop ends.
      break;
    }
  }
  layer.UpdateArcBounds(a);
}

int SquareShortCorners(KvtLayer& layer, double d) {
  int arcs = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = layer.GetArc(id, 0);
    if (!a || a->nAP <= 2) continue;
    SquareArcCorners(layer, id, d);
    ++arcs;
  }
  if (arcs) layer.SetModified(TRUE);
  return arcs;
}

int SewNodesAtX(KvtLayer& layer, double a, double b, double c) { return Sew(layer, a, b, c, true); }
// The tolerances swap places because b limits distances in x and c those in y in both functions.
int SewNodesAtY(KvtLayer& layer, double a, double b, double c) { return Sew(layer, a, c, b, false); }
