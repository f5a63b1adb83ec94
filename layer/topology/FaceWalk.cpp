// The angle order of the arcs at a node and the walks that trace the ring of
// arcs around one face of the arc-node network.
#include "layer/topology/FaceWalk.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <unordered_set>
#include <vector>

#include "layer/topology/ArcSet.h"
#include "layer/KvtLayer.h"

namespace {

// Orders the arcs at a node by direction and uses that order to walk around a face. Arriving at a
// node by arc b, a walk looks up -b, the same arc seen from that node, and leaves by the next
// entry in rising angle. Signed IDs carry the direction: a positive one leaves from the first
// vertex, a negative one from the last. The general walk relies on node lists that are already
// sorted, the walk by angle works out its own order, and the walk within a set sorts each node it
// passes through.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The sort key of one entry: five direction angles, the fine angle of the
// last vertex looked at and the signed ID; compared lexicographically.
struct ArcOrderKey {
  double angle[5];
  long double fine;
  int id;
};

// A NaN would break the strict order that sorting needs. As -1 it sorts after the dead arcs at -2
// and before real angles, which start at 0.
double KeyAngle(double dx, double dy) {
  const double a = ArcDirAngle(dx, dy);
  return std::isnan(a) ? -1.0 : a;
}

ArcOrderKey MakeKey(const KvtLayer& layer, const _FPOINT& at, int s) {
  ArcOrderKey key{{0, 0, 0, 0, 0}, 0.0L, s};
  const _ARC* arc = layer.GetArc(ArcNumber(s), 0);
  if (!arc || !arc->AP || arc->nAP < 1) {
    for (double& a : key.angle) a = -2.0;  // dead arcs first, by ID
    return key;
  }
  _FPOINT p = ArcNextPointFromNode(*arc, s);
  key.angle[0] = KeyAngle(p.x - at.x, p.y - at.y);
  // Vertices 2 to 5 fill angles 1 to 4. The vertex index is clamped, so a short arc repeats its
  // last one: with three vertices, angles 1 to 4 are all taken at vertex 2.
  for (int k = 2; k <= 5; ++k) {
    p = ArcPointFromNode(*arc, s, k);
    key.angle[k - 1] = KeyAngle(p.x - at.x, p.y - at.y);
  }
  // p is still the vertex from the last round, the fifth or the far end. The long double angle can
  // part two arcs whose double angles are equal.
  long double fine = std::atan2(static_cast<long double>(p.y) - at.y, static_cast<long double>(p.x) - at.x);
  if (fine < 0) fine += 2.0L * std::numbers::pi_v<long double>;
  key.fine = std::isnan(fine) ? -1.0L : fine;
  return key;
}

bool KeyLess(const ArcOrderKey& l, const ArcOrderKey& r) {
  for (int k = 0; k < 5; ++k)
    if (l.angle[k] != r.angle[k]) return l.angle[k] < r.angle[k];
  if (l.fine != r.fine) return l.fine < r.fine;
  // The signed ID settles the last ties, so the result does not depend on the order in which the
  // entries came.
  return l.id < r.id;
}

_FPOINT NodePoint(const KvtLayer& layer, int node) {
  const _NODE* n = layer.GetNode(node, 0);
  return n ? n->P : _FPOINT(0, 0, 0);
}

// A closed arc of at most three points goes out and straight back, so it encloses no area.
bool IsDegenerateLoop(const _ARC& arc) { return arc.nAP <= 3 && arc.N1 == arc.N2; }

// A bound on the steps of one walk: past it the walk only repeats itself.
int64_t WalkLimit(const KvtLayer& layer) { return 2 * static_cast<int64_t>(layer.GetTableCount(KIND_ARC)) + 4; }

}  // namespace

// Returns the direction in radians, from 0 up to a full turn, with the axes handled before the
// division. For (-1, -1) the arctangent is a quarter of pi, and adding pi gives 5/4 pi; for (1,
// -1) it is minus a quarter, and a full turn makes it 7/4 pi. A zero vector counts as pointing up.
double ArcDirAngle(double dx, double dy) {
  if (std::fabs(dx) <= 1e-30) return dy >= 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
  if (std::fabs(dy) <= 1e-30) return dx > 0 ? 0.0 : std::numbers::pi;
  const double t = std::atan(dy / dx);
  if (dx >= 0) return dy >= 0 ? t : t + kTwoPi;
  return t + std::numbers::pi;
}

_FPOINT ArcNextPointFromNode(const _ARC& arc, int s) {
  if (arc.nAP < 2) return arc.AP[0];
  return s >= 1 ? arc.AP[1] : arc.AP[arc.nAP - 2];
}

// k counts vertices from the node end the signed ID starts at, and a k past the far end gives the
// far end. The arc needs at least one vertex, or the clamp range would be empty.
_FPOINT ArcPointFromNode(const _ARC& arc, int s, int k) {
  k = std::clamp(k, 0, arc.nAP - 1);
  return s >= 1 ? arc.AP[k] : arc.AP[arc.nAP - 1 - k];
}

// Both entries are measured from the node of the left one, so the two must belong to the same node
// for the order to mean anything.
bool CompareArcsAtNode(const NodeArcEntry& l, const NodeArcEntry& r) {
  const _FPOINT at = NodePoint(*l.layer, l.node);
  return KeyLess(MakeKey(*l.layer, at, l.arc), MakeKey(*r.layer, at, r.arc));
}

int SortNodeArcs(KvtLayer& layer, int node) {
  _NODE* n = layer.GetNode(node, 0);
  if (!n || !n->A || n->nA < 2) return n ? 1 : 0;
  // The first direction angle alone orders nearly every pair: the entries
  // go by it first, and only a run that shares it takes the whole keys
  // (the same order as sorting by the whole keys throughout).
  struct FirstAngle {
    double angle;
    int id;
  };
  thread_local std::vector<FirstAngle> first;
  thread_local std::vector<ArcOrderKey> keys;
  first.clear();
  for (int i = 0; i < n->nA; ++i) {
    const int s = n->A[i];
    const _ARC* arc = layer.GetArc(ArcNumber(s), 0);
    // The same value MakeKey gives dead arcs, so they come first here as well.
    double a = -2.0;
    if (arc && arc->AP && arc->nAP >= 1) {
      const _FPOINT p = ArcNextPointFromNode(*arc, s);
      a = KeyAngle(p.x - n->P.x, p.y - n->P.y);
    }
    first.push_back({a, s});
  }
  std::sort(first.begin(), first.end(), [](const FirstAngle& l, const FirstAngle& r) {
    return l.angle != r.angle ? l.angle < r.angle : l.id < r.id;
  });
  for (size_t i = 0; i < first.size();) {
    size_t j = i + 1;
    while (j < first.size() && first[j].angle == first[i].angle) ++j;
    // Within a run the angles are equal, so it is enough to write back the IDs in the order of the
    // full keys.
    if (j - i > 1) {
      keys.clear();
      for (size_t k = i; k < j; ++k) keys.push_back(MakeKey(layer, n->P, first[k].id));
      std::sort(keys.begin(), keys.end(), KeyLess);
      for (size_t k = i; k < j; ++k) first[k].id = keys[k - i].id;
    }
    i = j;
  }
  for (int i = 0; i < n->nA; ++i) n->A[i] = first[static_cast<size_t>(i)].id;
  return 1;
}

int SortAllNodeArcs(KvtLayer& layer) {
  const int count = layer.GetTableCount(KIND_NODE);
  for (int i = 1; i <= count; ++i) SortNodeArcs(layer, i);
  return 1;
}

// Gives the entry after a in the node's list, wrapping at the end, and 0 when there is none. Mode
// bit 0 accepts only arcs with flag bit 1 set, and bit 1 only positive entries. The list must be
// sorted by angle for the result to follow a face.
int NextArcAtNode(const KvtLayer& layer, int node, int a, int mode) {
  const _NODE* n = layer.GetNode(node, 0);
  if (!n || !n->A || n->nA < 2) return 0;
  auto acceptable = [&](int c) {
    if (mode & 1) {
      const _ARC* arc = layer.GetArc(ArcNumber(c), 0);
      return arc && (arc->Flag & 1) && (!(mode & 2) || c > 0);
    }
    if (mode & 2) return c > 0;
    return mode == 0;
  };
  // With two entries the answer is the other one, whatever their order.
  if (n->nA == 2) {
    const int c = n->A[0] == a ? n->A[1] : n->A[0];
    if (mode == 0) return c;
    if ((mode & 1) || mode == 2) return acceptable(c) ? c : 0;
    return 0;
  }
  int i = 0;
  while (i < n->nA && n->A[i] != a) ++i;
  if (i == n->nA) return 0;
  if (mode == 0) return n->A[(i + 1) % n->nA];
  // Stops on reaching a again, so the arc just walked is not offered as its own continuation.
  for (int j = (i + 1) % n->nA; j != i; j = (j + 1) % n->nA)
    if (acceptable(n->A[j])) return n->A[j];
  return 0;
}

int TraceFaceRing(KvtLayer& layer, int e, int v, int mode, int bKeepDangles, std::vector<int>& ring) {
  FaceWalkMarks marks;
  return TraceFaceRing(layer, e, v, mode, bKeepDangles, ring, marks);
}

// Walks from node v along signed arc e until it is back at v. Returns 1 with the ring, 2 at a
// degenerate loop, 3 at a dangling end, 4 when an arc is missing, no continuation exists or the
// step limit is passed, and 5 when an arc comes up again. ring is written only on success.
int TraceFaceRing(KvtLayer& layer, int e, int v, int mode, int bKeepDangles, std::vector<int>& ring,
                  FaceWalkMarks& marks) {
  std::vector<int> nd{v}, ar{e};
  // The start node and arc are not marked: the walk closes on the first
  // and may take the second once more. Only IDs within the tables are
  // marked; an arc beyond them ends the walk at the next step.
  const size_t arcs = static_cast<size_t>(std::max(0, layer.GetTableCount(KIND_ARC))) + 1;
  const size_t nodes = static_cast<size_t>(std::max(0, layer.GetTableCount(KIND_NODE))) + 1;
  if (marks.arc.size() < arcs) marks.arc.resize(arcs, 0);
  if (marks.node.size() < nodes) marks.node.resize(nodes, 0);
  auto peek = [](const std::vector<int>& m, int id) {
    return id >= 0 && static_cast<size_t>(id) < m.size() ? m[static_cast<size_t>(id)] : 0;
  };
  auto put = [](std::vector<int>& m, int id, int value) {
    if (id >= 0 && static_cast<size_t>(id) < m.size()) m[static_cast<size_t>(id)] = value;
  };
  // Resets just the entries this walk has set, on every way out, so the caller can reuse the
  // tables without wiping them. It refers to nd and ar, which are declared earlier and so outlive
  // it.
  struct Clear {
    FaceWalkMarks& m;
    const std::vector<int>& nd;
    const std::vector<int>& ar;
    const decltype(put)& set;
    ~Clear() {
      for (size_t j = 1; j < nd.size(); ++j) set(m.node, nd[j], 0);
      for (size_t j = 1; j < ar.size(); ++j) set(m.arc, ArcNumber(ar[j]), 0);
    }
  } clear{marks, nd, ar, put};
  // A dead end reached without meeting a node twice is one that every walk
  // entering this path ends at: the caller need not walk there again.
  marks.deadTail.clear();
  bool simple = true;
  auto deadEnd = [&](int result, int at) {
    if (simple && (at == 0 || !peek(marks.node, at))) marks.deadTail = ar;
    return result;
  };
  const int64_t limit = WalkLimit(layer);
  for (int64_t step = 0; step <= limit; ++step) {
    const int b = ar.back();
    const int x = ArcNumber(b);
    _ARC* arc = layer.GetArc(x, 0);
    if (!arc) return 4;
    if (IsDegenerateLoop(*arc)) {
      arc->Flag |= 4;
      return deadEnd(2, 0);
    }
    const int n = EndNode(*arc, b);
    if (n == nd[0]) {
      // The walk went out along one arc and came straight back, as with 7 and -7, so there is no
      // face.
      if (ar.size() == 2 && ar[0] + ar[1] == 0) {
        if (_ARC* first = layer.GetArc(ArcNumber(ar[0]), 0)) first->Flag |= 4;
        return 5;
      }
      ring = ar;
      return 1;
    }
    _NODE* node = layer.GetNode(n, 0);
    if (!node || !node->A || node->nA < 2) {
      if (!bKeepDangles) arc->Flag |= 4;
      return deadEnd(3, n);
    }
    const int c = NextArcAtNode(layer, n, -b, mode & 3);
    if (c == 0) {
      if (mode & 1) return deadEnd(3, n);
      node->Flag |= 4;
      arc->Flag |= 4;
      return deadEnd(4, n);
    }
    if (peek(marks.arc, ArcNumber(c))) {
      node->Flag |= 4;
      arc->Flag |= 4;
      if (mode & 0x1000)
        if (_ARC* again = layer.GetArc(ArcNumber(c), 0)) again->Flag |= 0x20000;
      return 5;
    }
    // The walk meets a node again, so the loop since the first visit is cut off. After nodes 10,
    // 20, 30, 40 and again 20, the stored position is 2 and k is 1: the lists shrink to the start
    // entry, and 20 is added again with its new arc. The marks of the cut part are cleared, which
    // lets those arcs be walked again; the step limit bounds that.
    if (const int at = peek(marks.node, n)) {
      simple = false;
      const size_t k = static_cast<size_t>(at - 1);
      for (size_t j = nd.size(); j-- > k;) {
        put(marks.node, nd[j], 0);
        put(marks.arc, ArcNumber(ar[j]), 0);
      }
      nd.resize(k);
      ar.resize(k);
    }
    // Positions are stored plus one, so that 0 can mean unmarked.
    put(marks.node, n, static_cast<int>(nd.size()) + 1);
    put(marks.arc, ArcNumber(c), static_cast<int>(ar.size()) + 1);
    nd.push_back(n);
    ar.push_back(c);
  }
  return 4;
}

// Finds the next arc without touching the node's list: it computes the angles, sorts indices and
// looks a up in that order.
int NextArcByAngle(const KvtLayer& layer, int node, int a, int mode) {
  const _NODE* n = layer.GetNode(node, 0);
  if (!n || !n->A || n->nA < 2) return 0;
  if (n->nA == 2) return NextArcAtNode(layer, node, a, mode);
  const int count = n->nA;
  std::vector<double> angle(static_cast<size_t>(count), -2.0);
  auto angleAt = [&](int s, int k) {
    const _ARC* arc = layer.GetArc(ArcNumber(s), 0);
    if (!arc || !arc->AP || arc->nAP < 1) return -2.0;
    const _FPOINT p = k < 2 ? ArcNextPointFromNode(*arc, s) : ArcPointFromNode(*arc, s, k);
    return KeyAngle(p.x - n->P.x, p.y - n->P.y);
  };
  for (int i = 0; i < count; ++i) {
    angle[static_cast<size_t>(i)] = angleAt(n->A[i], 1);
    int t = 2;
    // Entries that tie are both measured again at a farther vertex, and t moves one vertex on with
    // each tie found for entry i.
    for (int j = 0; j < i; ++j)
      if (angle[static_cast<size_t>(j)] == angle[static_cast<size_t>(i)]) {
        angle[static_cast<size_t>(j)] = angleAt(n->A[j], t);
        angle[static_cast<size_t>(i)] = angleAt(n->A[i], t);
        ++t;
      }
  }
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  std::sort(order.begin(), order.end(), [&](int l, int r) {
    const double al = angle[static_cast<size_t>(l)], ar = angle[static_cast<size_t>(r)];
    // Angles still equal keep the order of the node's list.
    return al != ar ? al < ar : l < r;
  });
  for (int p = 0; p < count; ++p) {
    if (n->A[order[static_cast<size_t>(p)]] != a) continue;
    const int c = n->A[order[static_cast<size_t>((p + 1) % count)]];
    if (mode == 2) return c > 0 ? c : 0;
    return c;
  }
  return 0;
}

// Walks until it ends at v again. An arc number may be taken only once in either direction, which
// bounds the walk by the number of arcs. Returns 4 for a missing arc and 0 for other failures;
// ring is left alone unless the result is 1.
int TraceFaceRingByAngle(KvtLayer& layer, int e, int v, std::vector<int>& ring) {
  std::vector<int> walk{e};
  std::unordered_set<int> taken{ArcNumber(e)};
  for (;;) {
    const int b = walk.back();
    _ARC* arc = layer.GetArc(ArcNumber(b), 0);
    if (!arc) return 4;
    if (IsDegenerateLoop(*arc)) {
      if (b > 0) arc->Flag |= 4;
      return 0;
    }
    const int n = EndNode(*arc, b);
    if (n == v) {
      ring = walk;
      return 1;
    }
    const _NODE* node = layer.GetNode(n, 0);
    if (!node || node->nA < 2) return 0;
    const int c = NextArcByAngle(layer, n, -b, 0);
    if (c == 0 || !taken.insert(ArcNumber(c)).second) return 0;
    walk.push_back(c);
  }
}

int TraceFaceRingInSet(KvtLayer& layer, int e, int v, const std::set<int>& arcs, std::vector<int>& ring,
                       unsigned mode) {
  std::vector<int> walk{e};
  std::unordered_set<int> taken{ArcNumber(e)};
  for (;;) {
    const int b = walk.back();
    const _ARC* arc = layer.GetArc(ArcNumber(b), 0);
    if (!arc) return 4;
    if (IsDegenerateLoop(*arc)) return 2;
    const int n = EndNode(*arc, b);
    if (n == v) {
      ring = walk;
      return 1;
    }
    const _NODE* node = layer.GetNode(n, 0);
    if (!node || !node->A || node->nA < 2) return 3;
    // Sorting here means the caller need not have sorted the node lists, though it does reorder
    // them in the layer.
    SortNodeArcs(layer, n);
    int k = 0;
    while (k < node->nA && node->A[k] != -b) ++k;
    if (k == node->nA) return 4;
    int c = 0;
    for (int j = (k + 1) % node->nA; j != k; j = (j + 1) % node->nA) {
      if (arcs.count(ArcNumber(node->A[j]))) {
        c = node->A[j];
        break;
      }
      // With mode bit 0, arcs outside the set are passed over until one inside is found. Without
      // it the very next arc has to be in the set, or the walk ends with 4.
      if (!(mode & 1)) break;
    }
    if (c == 0) return 4;
    if (!taken.insert(ArcNumber(c)).second) return 5;
    walk.push_back(c);
  }
}
