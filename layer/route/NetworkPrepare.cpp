// Network preparation: closes the gaps between arc ends that should meet.
// Each node takes part in turn; its partner is the nearest node within the
// tolerance (the later node on ties), found through a grid of node
// positions instead of a comparison with every node. Without a partner, the
// attaching modes join the node to the nearest arc, splitting it there.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "db/KvtDb.h"
#include "geom/GeomArrays.h"
#include "geom/LineCross.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/route/NetworkPrepare.h"
#include "layer/search/NearArc.h"
#include "layer/search/Snap.h"
#include "util/HxProgress.h"
#include "layer/LayerBounds.h"

namespace {

enum : unsigned {
  kPrepNoJoin = 0x1000,
  kPrepConnect = 0x2000,
  kPrepWholeArc = 0x4000,
  kPrepDirection = 0x8000,
  kPrepForward = 0x10000,
  kPrepMoveOnly = 0x20000,
  kPrepMidpoint = 0x40000,
};

// Node positions bucketed in square cells; entries may be stale (a node
// moved since), so callers test the current positions.
class NodeGrid {
public:
  void Init(double cell) { m_cell = cell > 0 && std::isfinite(cell) ? cell : 1.0; }
  void Add(int id, const _FPOINT& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    m_cells[Key(Cell(p.x), Cell(p.y))].push_back(id);
  }
  // The IDs filed in the cells the box touches, ascending and once each.
  void Collect(const _FRECT& box, std::vector<int>& out) const {
    out.clear();
    if (!std::isfinite(box.x1) || !std::isfinite(box.y1) || !std::isfinite(box.x2) || !std::isfinite(box.y2)) return;
    const int64_t x1 = Cell(box.x1), x2 = Cell(box.x2), y1 = Cell(box.y1), y2 = Cell(box.y2);
    // A box spanning more than nine cells on an axis yields no candidates at all, which bounds the
    // loops below. Run sizes the cells so that its boxes stay far under this.
    if (x2 - x1 > 8 || y2 - y1 > 8) return;
    for (int64_t cx = x1; cx <= x2; ++cx)
      for (int64_t cy = y1; cy <= y2; ++cy) {
        const auto it = m_cells.find(Key(cx, cy));
        if (it != m_cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
      }
    // Reindex can file a node twice and two cells can share a key, so repeats are dropped here;
    // the ascending order also decides ties in FindPartner.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

private:
  int64_t Cell(double v) const {
    const double c = std::floor(v / m_cell);
    // Clamping keeps the cast to int64_t defined when the quotient is huge; Add and Collect have
    // already turned away coordinates that are not finite.
    return static_cast<int64_t>(std::clamp(c, -1e15, 1e15));
  }
  // Two cells may hash to one key. That only adds distant candidates, which the box test in
  // FindPartner drops.
  static uint64_t Key(int64_t x, int64_t y) {
    return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
  }
  double m_cell = 1.0;
  std::unordered_map<uint64_t, std::vector<int>> m_cells;
};

// The end of a node's first arc: the arc, its end vertex and the one inward.
struct NodeEnd {
  int arc = 0;
  int end = 0;
  int prev = 0;
  // Signed as in the node's arc list: positive when the arc starts at the node, negative when it
  // ends there.
  int ref = 0;
};

// State of one preparation run. PrepareNetworkWith sets the tolerances, Run visits the nodes,
// FindPartner chooses a partner, and HandlePartner or Attach edits the layer.
struct NetPrep {
  KvtLayer& L;
  unsigned opt;
  int mode;
  int danglingOnly;
  int partnerSelectedArc;
  int extend;
  int selection;
  const HxArray<_FPOINT>* area;
  const HxArray<int>* fields;
  int partnerSearch;
  double h = 0, dx = 0, dy = 0;
  NodeGrid grid;
  int indexed = 0;  // nodes 1..indexed are in the grid
  std::vector<int> candidates;

  // Options 0x10112 reads as mode 2, danglingOnly 1, partnerSelectedArc 1 and kPrepForward set.
  // Mode 0 turns danglingOnly on whatever the second digit says.
  NetPrep(KvtLayer& layer, int options, int ext, int sel, const HxArray<_FPOINT>* a, const HxArray<int>* f, int search)
      : L(layer),
        opt(static_cast<unsigned>(options)),
        mode(options & 0xF),
        danglingOnly((options & 0xF) == 0 || ((options >> 4) & 0xF) == 1),
        partnerSelectedArc(((options >> 8) & 0xF) == 1),
        extend(ext),
        selection(sel),
        area(a),
        fields(f),
        partnerSearch(search) {}

  static int IsDangling(const _NODE* n) { return n && n->nA == 1 ? 1 : 0; }
  int Inside(const _FPOINT& p) const { return !area || area->GetSize() < 3 || PointInPolygon(p, *area) != 0; }
  // Looks at the node's first arc only and fails for a node without arcs. A ref of -7 on an arc of
  // 5 vertices gives arc 7, end 4 and prev 3; a single-vertex arc gives prev equal to end.
  int GetEnd(int node, NodeEnd& out) const {
    const _NODE* n = L.GetNode(node, 0);
    if (!n || n->nA < 1 || !n->A) return 0;
    out.ref = n->A[0];
    out.arc = std::abs(out.ref);
    const _ARC* a = out.arc <= L.GetTableCount(KIND_ARC) ? L.GetArc(out.arc, 0) : nullptr;
    if (!a || !a->AP || a->nAP < 1) return 0;
    out.end = out.ref > 0 ? 0 : a->nAP - 1;
    out.prev = a->nAP < 2 ? out.end : (out.ref > 0 ? 1 : a->nAP - 2);
    return 1;
  }
  _FPOINT Vertex(int arc, int i) const { return L.GetArc(arc, 0)->AP[i]; }
  double Metres(const _FPOINT& at, double length) const {
    if (!L.IsDeg()) return length;
    double mx = 0, my = 0;
    L.DegLengthToMeters(length, &mx, &my, &at);
    return mx;
  }
  double NodeDistance(const _FPOINT& a, const _FPOINT& b) const {
    double d = 0;
    if (!L.Distance(a, b, &d, 2)) d = std::hypot(b.x - a.x, b.y - a.y);
    return d;
  }
  std::u16string FieldText(int field, int arc) const {
    KvtDb* t = L.GetDb(KIND_ARC);
    if (!t) return {};
    std::u16string buffer(1001, u'\0');
    t->GetText(field, arc, buffer.data(), 1000, 1);
    return std::u16string(buffer.c_str());
  }
  // Every listed field holds one text on all the arcs.
  int FieldsAgree(const std::vector<int>& arcs) const {
    if (!fields || fields->GetSize() == 0 || arcs.empty()) return 1;
    for (int k = 0; k < fields->GetSize(); ++k) {
      const std::u16string first = FieldText((*fields)[k], arcs[0]);
      for (size_t m = 1; m < arcs.size(); ++m)
        if (FieldText((*fields)[k], arcs[m]) != first) return 0;
    }
    return 1;
  }
  void NodeArcs(int node, std::vector<int>& out) const {
    const _NODE* n = L.GetNode(node, 0);
    for (int k = 0; n && n->A && k < n->nA; ++k) out.push_back(std::abs(n->A[k]));
  }
  // The live arc of fewer than `below` vertices from node i, and its far node.
  template <class Visit>
  void ShortArcs(int node, int below, Visit visit) const {
    const _NODE* n = L.GetNode(node, 0);
    for (int k = 0; n && n->A && k < n->nA; ++k) {
      const int a = std::abs(n->A[k]);
      const _ARC* arc = a <= L.GetTableCount(KIND_ARC) ? L.GetArc(a, 0) : nullptr;
      if (arc && arc->nAP < below) visit(a, n->A[k] > 0 ? arc->N2 : arc->N1);
    }
  }
  // True when one arc of two vertices links i and j, or when two such arcs link them through a
  // third node; the second test is skipped when both nodes have more than two arcs. Both nodes
  // must be live.
  int AlreadyJoined(int i, int j) const {
    int joined = 0;
    ShortArcs(i, 3, [&](int, int far) { joined |= far == j; });
    if (joined) return 1;
    const _NODE* ni = L.GetNode(i, 0);
    const _NODE* nj = L.GetNode(j, 0);
    if (ni->nA > 2 && nj->nA > 2) return 0;
    std::vector<int> thirds;
    ShortArcs(i, 3, [&](int, int far) {
      if (far != i && far != j) thirds.push_back(far);
    });
    ShortArcs(j, 3, [&](int, int far) {
      if (std::find(thirds.begin(), thirds.end(), far) != thirds.end()) joined = 1;
    });
    return joined;
  }
  int JoinedByShortArc(int i, int other) const {
    int joined = 0;
    ShortArcs(i, 3, [&](int, int far) { joined |= far == other; });
    return joined;
  }

  // Splits and added arcs create nodes during the run, so every grid search first files those
  // numbered above indexed.
  void IndexNewNodes() {
    const int count = L.GetTableCount(KIND_NODE);
    for (; indexed < count; ++indexed)
      if (const _NODE* n = L.GetNode(indexed + 1, 0)) grid.Add(indexed + 1, n->P);
  }
  // Files the node again at its present place. The old entry stays, but FindPartner tests the
  // current position, so it cannot match by its former place.
  void Reindex(int node) {
    if (const _NODE* n = L.GetNode(node, 0)) grid.Add(node, n->P);
  }

  int FindPartner(int i, const NodeEnd& end, double& bestDist);
  int Attach(int i, const NodeEnd& end);
  int HandlePartner(int i, int p, double best, double eps, const NodeEnd& end);
  int ExtendArc(int i, const NodeEnd& end, const _FPOINT& to);
  int Run(HxProgress* progress);
};

// The absolute value makes parallel and opposite directions both give 1, perpendicular ones 0. A
// vector without length also gives 0 instead of a division by zero.
double AbsCos(double ax, double ay, double bx, double by) {
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (!(la > 0) || !(lb > 0)) return 0;
  return std::fabs((ax * bx + ay * by) / (la * lb));
}

// The crossing of the line through a and b with segment c-d: parameter on c-d within 0..1.
int LineCrossesSegment(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, _FPOINT& out) {
  double s = 0, u = 0;  // u from c towards d
  if (!LineIntersectionParams(a, b, d, c, s, u) || u < 0 || u > 1) return 0;
  out = _FPOINT(c.x + u * (d.x - c.x), c.y + u * (d.y - c.y), c.z + u * (d.z - c.z));
  return 1;
}

int NetPrep::FindPartner(int i, const NodeEnd& end, double& best) {
  const _NODE* ni = L.GetNode(i, 0);
  const _FPOINT P = ni->P;
  const double hm = Metres(P, h);
  // Starts at ten times the tolerance because kPrepDirection raises d after the tolerance test.
  // With hm 5, a node at distance 4 with cosines 0.8 and 0.5 scores 10 and is within 50; with 0.2
  // and 0.3 it scores about 67 and is refused.
  best = 10 * hm;
  int partner = 0;
  const _FRECT box(P.x - 1.5 * dx, P.y - 1.5 * dy, P.x + 1.5 * dx, P.y + 1.5 * dy);
  if (partnerSearch == 0) {
    IndexNewNodes();
    grid.Collect(box, candidates);
  } else {
    candidates.clear();
    for (int j = 1; j <= L.GetTableCount(KIND_NODE); ++j) candidates.push_back(j);
  }
  const int iDangling = IsDangling(ni);
  const _FPOINT endDir(P.x - Vertex(end.arc, end.prev).x, P.y - Vertex(end.arc, end.prev).y, 0);
  for (int j : candidates) {
    if (j == i) continue;
    const _NODE* nj = L.GetNode(j, 0);
    if (!nj) continue;
    if (mode == 0 && !IsDangling(nj)) continue;
    // A selection of 1 limits only the nodes Run starts from; with 3 the partners must be selected
    // too.
    if ((selection & 3) == 3 && !(nj->Flag & ELEM_SELECTED)) continue;
    if (PointOutcode(nj->P, box) != 0 || !Inside(nj->P)) continue;
    if (fields && fields->GetSize() > 0) {
      std::vector<int> arcs;
      NodeArcs(i, arcs);
      NodeArcs(j, arcs);
      if (!FieldsAgree(arcs)) continue;
    }
    double d = NodeDistance(P, nj->P);
    if (!(d <= hm)) continue;
    if ((opt & kPrepDirection) && iDangling && IsDangling(nj)) {
      NodeEnd other;
      if (!GetEnd(j, other)) continue;
      const _FPOINT q = Vertex(other.arc, other.prev);
      const double u = AbsCos(endDir.x, endDir.y, nj->P.x - q.x, nj->P.y - q.y);
      const double w = AbsCos(endDir.x, endDir.y, nj->P.x - P.x, nj->P.y - P.y);
      if (u * w <= 0) continue;
      // Makes a partner out of line with the arc end count as farther away; right angles were
      // dropped above, so the divisor is above zero.
      d /= u * w;
    }
    if (opt & kPrepForward) {
      const _FPOINT prev = Vertex(end.arc, end.prev);
      // Drops partners closer to the arc's inner vertex than the node is: with the node 10 away,
      // one at 8 is refused and one at 12 stays.
      if (NodeDistance(prev, nj->P) < NodeDistance(prev, P)) continue;
    }
    if (partnerSelectedArc) {
      int any = 0;
      for (int k = 0; nj->A && k < nj->nA; ++k) {
        const _ARC* a = L.GetArc(std::abs(nj->A[k]), 0);
        any |= a && (a->Flag & ELEM_SELECTED);
      }
      if (!any) continue;
    }
    // Since candidates ascend, >= gives a tie between nodes 4 and 9 to node 9. A joined pair
    // leaves best untouched, so a farther node can still win.
    if (best >= d && !AlreadyJoined(i, j)) {
      best = d;
      partner = j;
    }
  }
  return partner;
}

// Gives the arc one more vertex at the node's end and moves the node onto it; the old end stays as
// an inner vertex. Other arcs at the node are not changed here.
int NetPrep::ExtendArc(int i, const NodeEnd& end, const _FPOINT& to) {
  _ARC* a = L.GetArc(end.arc, 0);
  if (!a) return 0;
  LogArcChange(L, end.arc);
  LogNodeChange(L, i);
  a = L.GetArc(end.arc, 0);
  auto* grown = static_cast<_FPOINT*>(L.ReallocMem(a->AP, a->nAP * 24, (a->nAP + 1) * 24));
  if (!grown) return 0;
  a->AP = grown;
  if (end.ref > 0) {
    // Shifts the vertices up one place, last one first because the ranges overlap, to free index
    // 0. Both branches need the old nAP, so it is raised only afterwards.
    std::copy_backward(a->AP, a->AP + a->nAP, a->AP + a->nAP + 1);
    a->AP[0] = to;
  } else {
    a->AP[a->nAP] = to;
  }
  ++a->nAP;
  KvtLayer::TouchRecord(a, 0);
  UpdateArc(L, end.arc, 1);
  _NODE* n = L.GetNode(i, 0);
  n->P = to;
  KvtLayer::TouchRecord(n, 0);
  L.SetModified(TRUE);
  return 1;
}

// Returns what Run adds to its count. Nodes at most eps apart are merged as they stand; farther
// apart, the flags are tried in the order midpoint, moving the partner, connecting arc, longer
// arc. With none of them set the merge alone closes the gap.
int NetPrep::HandlePartner(int i, int p, double best, double eps, const NodeEnd& end) {
  const int join = (opt & kPrepNoJoin) ? 0 : 1;
  if (best > eps) {
    if (opt & kPrepMidpoint) {
      const _FPOINT a = L.GetNode(i, 0)->P, b = L.GetNode(p, 0)->P;
      const _FPOINT mid((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
      LayerEditSteps::MoveNode(L, i, mid, 6);
      LayerEditSteps::MoveNode(L, p, mid, 6);
      if (opt & kPrepMoveOnly) return 1;
    } else if (opt & kPrepMoveOnly) {
      LayerEditSteps::MoveNode(L, p, L.GetNode(i, 0)->P, 6);
      return 1;
    } else if ((opt & kPrepConnect) || (extend && L.GetNode(i, 0)->nA > 1)) {
      // Also used for extend when the node has several arcs, because ExtendArc moves the node
      // while lengthening just one of them.
      HxArray<_FPOINT> line;
      line.Add(L.GetNode(i, 0)->P);
      line.Add(L.GetNode(p, 0)->P);
      const int arc = LayerEditSteps::AddArcFromArray(L, line, end.arc);
      const _ARC* a = arc ? L.GetArc(arc, 0) : nullptr;
      if (!a) {
        LayerEditSteps::MergeNodes(L, i, p, 0, 0);
        return 0;
      }
      const int from = a->N1, to = a->N2;
      LayerEditSteps::MergeNodes(L, i, from, 0, 0);
      LayerEditSteps::MergeNodes(L, p, to, 0, 0);
      return 1;
    } else if (extend) {
      ExtendArc(i, end, L.GetNode(p, 0)->P);
    }
  } else if (opt & kPrepMoveOnly) {
    return 0;
  }
  LayerEditSteps::MergeNodes(L, i, p, join, 0);
  return 1;
}

// Finds a place on the nearest arc, refuses unsuitable ones, then moves the node there and merges
// it with the arc's end node or with one made by a split. Mode 3 looks for vertices only, unless
// kPrepForward is set.
int NetPrep::Attach(int i, const NodeEnd& end) {
  const _FPOINT P = L.GetNode(i, 0)->P;
  const _FPOINT prev = Vertex(end.arc, end.prev);
  // The node lies on its own arc, so a search without exclusions would find that arc's end at
  // once.
  SetSnapExclusion(L, (opt & kPrepWholeArc) ? -1 : 1, end.arc, end.end, i);
  SetSnapExclusionEnd(L, end.arc, end.end);
  int arc = 0, index = 0, kind = 0;
  _FPOINT at = P;
  double dist = 0;
  if (opt & kPrepForward) {
    if (!SearchNearArc(L, P, prev, _FPOINT(dx, dy, 0), arc, index, at, dist, 1, 1, 0, partnerSelectedArc, 0)) return 0;
    kind = kSnapSegment;
  } else {
    const double tol[3] = {dx, dy, 0};
    const int options = mode == 2 ? kSnapVertices | kSnapSegments | kSnapByDistanceAndPlace : kSnapVertices;
    kind = SearchNearPoint(L, P, options, tol, &arc, &index, 0, &at, &dist, 1, 1, 0, partnerSelectedArc);
    if (kind != kSnapVertex && kind != kSnapSegment) return 0;
    if (kind == kSnapVertex && arc == end.arc && index == end.end) return 0;
  }
  if (dist > 10 * h) return 0;
  const _ARC* hit = L.GetArc(arc, 0);
  if (!hit) return 0;
  const int n = hit->nAP;
  int node = 0;
  // On an arc of 5 vertices, vertex 0 gives N1, vertex 4 gives N2 and vertex 2 leaves 0, which
  // means a split is needed.
  if (kind == kSnapVertex)
    node = index == 0 ? hit->N1 : (index == n - 1 ? hit->N2 : 0);
  else if (dist <= 0)
    node = index == 0 ? hit->N1 : (index == n - 2 ? hit->N2 : 0);
  if (node == i) return 0;
  // Covers hits inside the first or last segment too, so a node already linked to that end by a
  // two-vertex arc is not attached again.
  const int nearEnd = node ? node : (index == 0 ? hit->N1 : (index == n - 2 ? hit->N2 : 0));
  if (nearEnd && JoinedByShortArc(i, nearEnd)) return 0;
  if (mode == 2 && (opt & kPrepDirection)) {
    // Looks for the place where the line of the arc end meets the hit arc, from the hit segment
    // outwards: index 6 tries 6, 7, 5, 8, 4 and so on to 10 and 2. The first crossing wins;
    // without one the original hit stays.
    const int order[9] = {0, 1, -1, 2, -2, 3, -3, 4, -4};
    for (int k : order) {
      const int s = index + k;
      _FPOINT cross;
      if (s < 0 || s > n - 2 || !LineCrossesSegment(prev, P, hit->AP[s], hit->AP[s + 1], cross)) continue;
      at = cross;
      index = s;
      kind = 2;
      break;
    }
  }
  if (opt & (kPrepDirection | kPrepForward)) {
    const double a = NodeDistance(at, prev), b = NodeDistance(prev, P);
    if ((opt & kPrepDirection) && a > Metres(P, h)) return 0;
    if ((opt & kPrepForward) && a < b) return 0;
  }
  if (fields && fields->GetSize() > 0 && !FieldsAgree({end.arc, arc})) return 0;
  if (opt & kPrepMoveOnly) {
    LayerEditSteps::MoveNode(L, i, at, 6);
    return 1;
  }
  if (extend && dist > 0) ExtendArc(i, end, at);
  LayerEditSteps::MoveNode(L, i, at, 6);
  int made = node;
  if (kind == kSnapSegment) {
    made = LayerEditSteps::SplitArc(L, arc, index, &at, nullptr, 1);
  } else if (!node) {
    made = LayerEditSteps::SplitArc(L, arc, index, nullptr, nullptr, 1);
  }
  if (made == 0 || made == i) return 0;
  LayerEditSteps::MergeNodes(L, i, made, (opt & kPrepNoJoin) ? 0 : 1, 0);
  return 1;
}

int NetPrep::Run(HxProgress* progress) {
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(L.GetTableCount(KIND_NODE))) : 0;
  const double eps = L.GetEpsilon();
  // A search box is 3 times dx wide, so with cells of this size it touches about two per axis.
  grid.Init(3 * std::max(dx, dy));
  int count = 0;
  // The count is read again each round, so nodes made by splits get their turn as well. When the
  // progress object stops the run, edits already made are not undone here.
  for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, L.GetTableCount(KIND_NODE)))
      return count;
    const _NODE* ni = L.GetNode(i, 0);
    if (!ni) continue;
    if (danglingOnly && !IsDangling(ni)) continue;
    if ((selection & 1) && !(ni->Flag & ELEM_SELECTED)) continue;
    if (!Inside(ni->P)) continue;
    NodeEnd end;
    if (!GetEnd(i, end)) continue;
    double best = 0;
    const int p = FindPartner(i, end, best);
    if (p) {
      count += HandlePartner(i, p, best, Metres(ni->P, eps), end);
      Reindex(i);
      Reindex(p);
    } else if (mode == 2 || mode == 3) {
      count += Attach(i, end);
      Reindex(i);
    }
  }
  return count;
}

}  // namespace

int PrepareNetworkWith(KvtLayer& layer, int options, double tolerance, int extend, int selection,
                       const HxArray<_FPOINT>* area, const HxArray<int>* fields, HxProgress* progress,
                       int partnerSearch) {
  NetPrep prep(layer, options, extend, selection, area, fields, partnerSearch);
  // Zero, negative and NaN tolerances fall back to the layer's epsilon.
  prep.h = tolerance > 0 ? tolerance : layer.GetEpsilon();
  // The tolerance is a length in the frame's units (degrees in a degree
  // frame); the box is taken in those units, distances in metres.
  prep.dx = prep.dy = prep.h;
  return prep.Run(progress);
}

int PrepareNetwork(KvtLayer& layer, int options, double tolerance, int extend, int selection,
                   const HxArray<_FPOINT>* area, HxProgress* progress) {
  return PrepareNetworkCore(layer, options, tolerance, extend, selection, area, nullptr, progress);
}

int PrepareNetworkCore(KvtLayer& layer, int options, double tolerance, int extend, int selection,
                       const HxArray<_FPOINT>* area, const HxArray<int>* fields, HxProgress* progress) {
  return PrepareNetworkWith(layer, options, tolerance, extend, selection, area, fields, progress, 0);
}
