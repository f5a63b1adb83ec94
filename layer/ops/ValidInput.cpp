#include "layer/ops/ValidInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <list>
#include <map>
#include <tuple>
#include <unordered_map>
#include <iterator>

#include "geom/ClipPolygonRings.h"
#include "geom/PolygonValidity.h"
#include "geom/RayCrossingCounter.h"
#include "layer/EntryCheckSlot.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "layer/ops/NodeInsert.h"
#include "layer/ops/Planarise.h"
#include "layer/topology/FaceWalk.h"
#include "layer/topology/ArcSet.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"

namespace valid_input {

thread_local std::string t_lastRefusal;
thread_local int t_quiet = 0;

std::string PointText(const _FPOINT& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.17g %.17g)", p.x, p.y);
  return buf;
}

bool Pass() { return true; }

bool Refuse(const char* operation, const KvtLayer* layer, const std::string& what,
            const char* outcome = "the operation is not run (repair the input first)") {
  if (t_quiet > 0) return false;
  t_lastRefusal = std::string(operation) + ": ";
  if (layer) t_lastRefusal += "layer \"" + HxUtf8FromU16(layer->GetTitle()) + "\", ";
  t_lastRefusal += what + "; " + outcome;
  HxLogWriteNarrow(t_lastRefusal.c_str());
  return false;
}

std::string FaultText(const PolygonFaultReport& r) {
  std::string s = PolygonFaultText(r.fault);
  if (r.ring > 0) s += " in hole " + std::to_string(r.ring);
  return s + " at " + PointText(r.at);
}

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The polygon's shell and holes; false when its boundary does not close.
bool ReadRings(const KvtLayer& layer, int id, PolygonRings& rings) {
  if (!GetPolPointList(layer, id, rings.shell, 0)) return false;
  std::list<std::vector<_FPOINT>> holes;
  GetHoleRingList(layer, id, holes, 0);
  rings.holes.assign(holes.begin(), holes.end());
  return true;
}

// The repair reads the rings as linework, as GEOS's MakeValid does in its
// linework method: the rings' arcs are noded where they cross or touch
// (an arc drawn twice counts once), and an area is built from the edges
// again and again. Each round takes the faces of the edges left, keeps
// those under an even number of faces whose hole is exactly their outline,
// adds the kept area to what the rounds made before where it was not yet
// and takes it away where it was, and drops the outline of the kept area
// from the edges; the rounds end when the edges enclose no face.
//
// The faces of a set of edges: the walks round them keeping the face on
// the right, split where a walk passes a node twice into rings that each
// pass it once (a ring touching itself there is a face with a hole
// touching its outline), clockwise rings the outlines of faces and
// anticlockwise ones their holes, each hole in the smallest outline
// around it.
struct EdgeFaces {
  std::vector<std::vector<int>> rings;  // signed arcs, face on the right
  std::vector<std::vector<_FPOINT>> points;
  std::vector<_FRECT> boxes;
  std::vector<char> shell;              // by ring: a face's outline
  std::vector<int> face;                // by ring: the outline of its face (-1 outside every face)
  std::vector<std::vector<int>> holes;  // by outline: its holes
  std::vector<int> ringOf;              // by directed edge: its ring (-1 not in a ring)
  static size_t Dir(int e) { return 2 * static_cast<size_t>(ArcNumber(e)) + (e < 0 ? 1 : 0); }
  // The face on the right of the directed edge (-1 outside every face).
  int FaceOf(int e) const {
    const int r = Dir(e) < ringOf.size() ? ringOf[Dir(e)] : -1;
    return r < 0 ? -1 : face[static_cast<size_t>(r)];
  }
};

double SignedArea(const std::vector<_FPOINT>& ring) {
  double twice = 0;
  for (size_t k = 0; k + 1 < ring.size(); ++k)
    twice += (ring[k].x - ring[0].x) * (ring[k + 1].y - ring[0].y) - (ring[k + 1].x - ring[0].x) * (ring[k].y - ring[0].y);
  return twice / 2;
}

_FRECT PointsBox(const std::vector<_FPOINT>& ring) {
  _FRECT b(ring[0].x, ring[0].y, ring[0].x, ring[0].y);
  for (const _FPOINT& p : ring) {
    b.x1 = std::min(b.x1, p.x), b.y1 = std::min(b.y1, p.y);
    b.x2 = std::max(b.x2, p.x), b.y2 = std::max(b.y2, p.y);
  }
  return b;
}

bool BoxCovers(const _FRECT& outer, const _FRECT& inner) {
  return outer.x1 <= inner.x1 && outer.y1 <= inner.y1 && outer.x2 >= inner.x2 && outer.y2 >= inner.y2;
}

bool SameBox(const _FRECT& a, const _FRECT& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// The faces of the arcs marked in `use` (their selection flag is set here).
EdgeFaces FacesOfEdges(KvtLayer& L, std::vector<char> use) {
  EdgeFaces f;
  const int arcs = L.GetTableCount(KIND_ARC);
  auto arcOf = [&](int a) { return use[static_cast<size_t>(a)] ? L.GetArc(a, 0) : nullptr; };
  // Dangling edges and loops enclosing nothing bound no face.
  std::vector<int> degree(static_cast<size_t>(L.GetTableCount(KIND_NODE)) + 1, 0);
  for (int a = 1; a <= arcs; ++a)
    if (const _ARC* arc = arcOf(a)) {
      if ((arc->N1 == arc->N2 && arc->nAP < 4) || arc->N1 < 1 || arc->N2 < 1 ||
          static_cast<size_t>(std::max(arc->N1, arc->N2)) >= degree.size()) {
        use[static_cast<size_t>(a)] = 0;
        continue;
      }
      ++degree[static_cast<size_t>(arc->N1)];
      ++degree[static_cast<size_t>(arc->N2)];
    }
  for (bool pruned = true; pruned;) {
    pruned = false;
    for (int a = 1; a <= arcs; ++a)
      if (const _ARC* arc = arcOf(a))
        if (degree[static_cast<size_t>(arc->N1)] < 2 || degree[static_cast<size_t>(arc->N2)] < 2) {
          use[static_cast<size_t>(a)] = 0;
          --degree[static_cast<size_t>(arc->N1)];
          --degree[static_cast<size_t>(arc->N2)];
          pruned = true;
        }
  }
  const size_t dirs = 2 * static_cast<size_t>(arcs) + 2;
  std::vector<int> next(dirs, 0), label(dirs, -1);
  auto walk = [&] {
    for (int a = 1; a <= arcs; ++a)
      if (_ARC* arc = L.GetArc(a, 0)) arc->Flag = use[static_cast<size_t>(a)] ? (arc->Flag | 1u) : (arc->Flag & ~1u);
    std::fill(label.begin(), label.end(), -1);
    for (int a = 1; a <= arcs; ++a)
      if (const _ARC* arc = arcOf(a))
        for (const int e : {a, -a}) next[EdgeFaces::Dir(e)] = NextArcAtNode(L, EndNode(*arc, e), -e, 1);
    int rings = 0;
    for (int a = 1; a <= arcs; ++a)
      for (const int e : {a, -a}) {
        if (!arcOf(a) || label[EdgeFaces::Dir(e)] >= 0) continue;
        for (int d = e; d != 0 && label[EdgeFaces::Dir(d)] < 0; d = next[EdgeFaces::Dir(d)])
          label[EdgeFaces::Dir(d)] = rings;
        ++rings;
      }
  };
  walk();
  // An edge walked both ways in one ring joins two parts without bounding a face.
  bool cut = false;
  for (int a = 1; a <= arcs; ++a)
    if (arcOf(a) && label[EdgeFaces::Dir(a)] == label[EdgeFaces::Dir(-a)]) {
      use[static_cast<size_t>(a)] = 0;
      cut = true;
    }
  if (cut) walk();
  // A ring passing a node more than once is split there: at such a node
  // each edge coming in goes on to the next edge of its ring going out
  // clockwise, so that every ring passes the node once.
  {
    // Out-degree of each ring at each node, counted ring by ring.
    std::map<std::pair<int, int>, int> outs;
    for (int a = 1; a <= arcs; ++a)
      if (const _ARC* arc = arcOf(a))
        for (const int e : {a, -a}) ++outs[{label[EdgeFaces::Dir(e)], e > 0 ? arc->N1 : arc->N2}];
    for (const auto& [key, count] : outs) {
      if (count < 2) continue;
      const auto [ring, nodeId] = key;
      const _NODE* node = L.GetNode(nodeId, 0);
      if (!node || !node->A) continue;
      int firstOut = 0, prevIn = 0;
      for (int i = node->nA - 1; i >= 0; --i) {
        const int s = node->A[i];
        if (!arcOf(ArcNumber(s))) continue;
        const int out = label[EdgeFaces::Dir(s)] == ring ? s : 0;
        const int in = label[EdgeFaces::Dir(-s)] == ring ? -s : 0;
        if (!out && !in) continue;
        if (in) prevIn = in;
        if (out) {
          if (prevIn) {
            next[EdgeFaces::Dir(prevIn)] = out;
            prevIn = 0;
          }
          if (!firstOut) firstOut = out;
        }
      }
      if (prevIn && firstOut) next[EdgeFaces::Dir(prevIn)] = firstOut;
    }
  }
  f.ringOf.assign(dirs, -1);
  for (int a = 1; a <= arcs; ++a)
    for (const int e : {a, -a}) {
      if (!arcOf(a) || f.ringOf[EdgeFaces::Dir(e)] >= 0) continue;
      std::vector<int> ring;
      for (int d = e; d != 0 && f.ringOf[EdgeFaces::Dir(d)] < 0; d = next[EdgeFaces::Dir(d)]) {
        f.ringOf[EdgeFaces::Dir(d)] = static_cast<int>(f.rings.size());
        ring.push_back(d);
      }
      std::vector<_FPOINT> pts;
      AppendRingPointList(L, ring, pts);
      if (!pts.empty() && !(pts.front() == pts.back())) pts.push_back(pts.front());
      const double area = pts.size() >= 4 ? SignedArea(pts) : 0;
      f.shell.push_back(area < 0 ? 1 : 0);
      f.boxes.push_back(pts.empty() ? _FRECT(0, 0, 0, 0) : PointsBox(pts));
      f.points.push_back(std::move(pts));
      f.rings.push_back(std::move(ring));
      f.face.push_back(area < 0 ? static_cast<int>(f.rings.size()) - 1 : -1);
    }
  f.holes.resize(f.rings.size());
  std::vector<int> shells;
  for (size_t r = 0; r < f.rings.size(); ++r)
    if (f.shell[r]) shells.push_back(static_cast<int>(r));
  for (size_t h = 0; h < f.rings.size(); ++h) {
    if (f.shell[h] || f.points[h].size() < 4 || !(SignedArea(f.points[h]) > 0)) continue;
    // The smallest outline whose box covers the hole's, around a vertex of
    // the hole that is not one of its own.
    int best = -1;
    for (const int s : shells) {
      const _FRECT& sb = f.boxes[static_cast<size_t>(s)];
      if (SameBox(sb, f.boxes[h]) || !BoxCovers(sb, f.boxes[h])) continue;
      if (best >= 0 && !BoxCovers(f.boxes[static_cast<size_t>(best)], sb)) continue;
      const std::vector<_FPOINT>& outline = f.points[static_cast<size_t>(s)];
      const _FPOINT* probe = nullptr;
      for (const _FPOINT& q : f.points[h])
        if (std::find(outline.begin(), outline.end(), q) == outline.end()) {
          probe = &q;
          break;
        }
      if (probe && LocatePointInRing(*probe, outline.data(), outline.size()) > 0) best = s;
    }
    if (best < 0) continue;
    f.face[h] = best;
    f.holes[static_cast<size_t>(best)].push_back(static_cast<int>(h));
  }
  return f;
}

// By ring: the outlines of the faces that the area built from the edges
// keeps. A face whose outline is exactly a hole of another face lies under
// it; the faces under an even number of others are kept (the largest
// boxes claim their holes' faces first).
std::vector<char> KeptFaces(const EdgeFaces& f) {
  std::vector<int> order;
  for (size_t r = 0; r < f.rings.size(); ++r)
    if (f.shell[r]) order.push_back(static_cast<int>(r));
  auto boxArea = [&](int r) {
    const _FRECT& b = f.boxes[static_cast<size_t>(r)];
    return (b.x2 - b.x1) * (b.y2 - b.y1);
  };
  std::stable_sort(order.begin(), order.end(), [&](int l, int r) { return boxArea(l) > boxArea(r); });
  std::vector<int> rank(f.rings.size(), -1), parent(f.rings.size(), -1);
  for (size_t k = 0; k < order.size(); ++k) rank[static_cast<size_t>(order[k])] = static_cast<int>(k);
  for (const int s : order)
    for (const int h : f.holes[static_cast<size_t>(s)]) {
      // The ring on the other side of the hole's edges, when it is one
      // outline made of exactly those edges.
      const std::vector<int>& hole = f.rings[static_cast<size_t>(h)];
      const int other = f.ringOf[EdgeFaces::Dir(-hole.front())];
      if (other < 0 || !f.shell[static_cast<size_t>(other)] || f.rings[static_cast<size_t>(other)].size() != hole.size())
        continue;
      bool same = true;
      for (const int e : hole) same = same && f.ringOf[EdgeFaces::Dir(-e)] == other;
      if (same && rank[static_cast<size_t>(other)] > rank[static_cast<size_t>(s)] && parent[static_cast<size_t>(other)] < 0)
        parent[static_cast<size_t>(other)] = s;
    }
  std::vector<char> kept(f.rings.size(), 0);
  for (const int s : order) {
    int depth = 0;
    for (int p = parent[static_cast<size_t>(s)]; p >= 0 && depth <= static_cast<int>(order.size()); p = parent[static_cast<size_t>(p)])
      ++depth;
    kept[static_cast<size_t>(s)] = (depth % 2) == 0;
  }
  return kept;
}

int FindRoot(std::vector<int>& up, int x) {
  while (up[static_cast<size_t>(x)] != x) x = up[static_cast<size_t>(x)] = up[static_cast<size_t>(up[static_cast<size_t>(x)])];
  return x;
}

// The rings (all), and their arcs noded where they cross or touch in a
// bare layer of the frame; null when a coordinate is not finite.
std::unique_ptr<KvtLayer> NodedRings(const KvtLayer& layer, const PolygonRings& rings,
                                     std::vector<const std::vector<_FPOINT>*>& all) {
  all = {&rings.shell};
  for (const auto& h : rings.holes) all.push_back(&h);
  for (const auto* r : all)
    for (const _FPOINT& q : *r)
      if (!Finite(q)) return nullptr;
  // A bare layer in the same frame (an empty copy would write the whole layer first).
  auto work = std::make_unique<KvtLayer>();
  LayerEditSteps::SetCoordInfo(*work, layer.Info());
  // Rings in runs of at most 64 sides, so that the crossing search pairs
  // only runs whose boxes meet.
  constexpr size_t kRun = 64;
  for (const auto* r : all)
    for (size_t k = 0; k + 1 < r->size(); k += kRun)
      LayerEditSteps::AddArc(*work, r->data() + k, static_cast<int>(std::min(kRun + 1, r->size() - k)), 0);
  AutoCross(work.get(), 0, 0, nullptr, nullptr);
  return work;
}

std::vector<PolygonRings> MakeValidFaces(const KvtLayer& layer, const PolygonRings& rings) {
  std::vector<PolygonRings> pieces;
  std::vector<const std::vector<_FPOINT>*> all;
  std::unique_ptr<KvtLayer> work = NodedRings(layer, rings, all);
  if (!work) return pieces;
  KvtLayer& L = *work;
  SortAllNodeArcs(L);
  // The edges: every live arc, one of each run of vertices drawn twice.
  const int arcs = L.GetTableCount(KIND_ARC);
  std::vector<char> edges(static_cast<size_t>(arcs) + 1, 0);
  std::map<std::tuple<int, int, int>, std::vector<int>> byEnds;
  for (int a = 1; a <= arcs; ++a) {
    const _ARC* arc = L.GetArc(a, 0);
    if (!arc || !arc->AP || arc->nAP < 2) continue;
    std::vector<int>& same = byEnds[{std::min(arc->N1, arc->N2), std::max(arc->N1, arc->N2), arc->nAP}];
    bool twice = false;
    for (const int b : same) {
      const _ARC* other = L.GetArc(b, 0);
      const bool forward = std::equal(arc->AP, arc->AP + arc->nAP, other->AP);
      const bool backward = std::equal(arc->AP, arc->AP + arc->nAP, std::reverse_iterator<const _FPOINT*>(other->AP + other->nAP));
      twice = twice || forward || backward;
    }
    if (twice) continue;
    same.push_back(a);
    edges[static_cast<size_t>(a)] = 1;
  }
  const EdgeFaces atoms = FacesOfEdges(L, edges);
  const int atomCount = static_cast<int>(atoms.rings.size());
  std::vector<char> area(static_cast<size_t>(atomCount) + 1, 0);  // by outline; the last entry is outside
  auto atomOf = [&](int e) {
    const int f = atoms.FaceOf(e);
    return f < 0 ? atomCount : f;
  };
  for (int round = 0; round <= arcs; ++round) {
    const EdgeFaces faces = FacesOfEdges(L, edges);
    const std::vector<char> kept = KeptFaces(faces);
    if (std::find(kept.begin(), kept.end(), 1) == kept.end()) break;
    // The atoms merged into the faces of this round: across every edge of
    // the atoms that no longer bounds a face.
    std::vector<int> up(static_cast<size_t>(atomCount) + 1);
    for (int k = 0; k <= atomCount; ++k) up[static_cast<size_t>(k)] = k;
    for (int a = 1; a <= arcs; ++a)
      if (atoms.ringOf[EdgeFaces::Dir(a)] >= 0 && faces.ringOf[EdgeFaces::Dir(a)] < 0)
        up[static_cast<size_t>(FindRoot(up, atomOf(a)))] = FindRoot(up, atomOf(-a));
    std::vector<char> keptRoot(static_cast<size_t>(atomCount) + 1, 0);
    for (size_t r = 0; r < faces.rings.size(); ++r)
      if (kept[r]) keptRoot[static_cast<size_t>(FindRoot(up, atomOf(faces.rings[r].front())))] = 1;
    for (int k = 0; k < atomCount; ++k)
      if (atoms.shell[static_cast<size_t>(k)] && keptRoot[static_cast<size_t>(FindRoot(up, k))])
        area[static_cast<size_t>(k)] ^= 1;
    // The outline of the kept area leaves the edges.
    auto keptSide = [&](int e) {
      const int f = faces.FaceOf(e);
      return f >= 0 && kept[static_cast<size_t>(f)];
    };
    for (int a = 1; a <= arcs; ++a)
      if (faces.ringOf[EdgeFaces::Dir(a)] >= 0 && keptSide(a) != keptSide(-a)) edges[static_cast<size_t>(a)] = 0;
  }
  // The area's outline, and its faces as polygons.
  std::vector<char> outline(static_cast<size_t>(arcs) + 1, 0);
  for (int a = 1; a <= arcs; ++a)
    if (atoms.ringOf[EdgeFaces::Dir(a)] >= 0 && area[static_cast<size_t>(atomOf(a))] != area[static_cast<size_t>(atomOf(-a))])
      outline[static_cast<size_t>(a)] = 1;
  const EdgeFaces out = FacesOfEdges(L, outline);
  // Each ring starts where the given rings put the first of its vertices,
  // so that pieces touching at a given vertex meet there end to end.
  std::map<std::pair<double, double>, size_t> given;
  for (const auto* r : all)
    for (const _FPOINT& q : *r) given.emplace(std::pair{q.x, q.y}, given.size());
  auto startAtGiven = [&](std::vector<_FPOINT> ring) {
    if (ring.size() < 4) return ring;
    size_t best = 0, rank = SIZE_MAX;
    for (size_t k = 0; k + 1 < ring.size(); ++k)
      if (auto it = given.find({ring[k].x, ring[k].y}); it != given.end() && it->second < rank) {
        rank = it->second;
        best = k;
      }
    ring.pop_back();
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(best), ring.end());
    ring.push_back(ring.front());
    return ring;
  };
  for (size_t r = 0; r < out.rings.size(); ++r) {
    if (!out.shell[r] || !area[static_cast<size_t>(atomOf(out.rings[r].front()))]) continue;
    PolygonRings face;
    face.shell = startAtGiven(out.points[r]);
    for (const int h : out.holes[r]) face.holes.push_back(startAtGiven(out.points[static_cast<size_t>(h)]));
    if (CheckPolygonValidity(face).Valid()) pieces.push_back(std::move(face));
  }
  return pieces;
}

// Rings an operation made itself (a ring clipped to a rectangle that runs
// along the edge and back, a face pinched at a point): their arcs noded
// where they cross or touch, the faces built, and the faces inside an odd
// number of the rings kept, each a valid polygon: what the rings enclose.
std::vector<PolygonRings> OddParityFaces(const KvtLayer& layer, const PolygonRings& rings) {
  std::vector<PolygonRings> pieces;
  std::vector<const std::vector<_FPOINT>*> all;
  std::unique_ptr<KvtLayer> work = NodedRings(layer, rings, all);
  if (!work) return pieces;
  // A spike's run out and back leaves one copy of it hanging in the face.
  RemoveDanglingArcs(*work);
  _POLBUILDSTAT st{};
  BuildPolygons(*work, 0, 1, 1, &st, 0x40000001u, nullptr);
  for (int f = 1; f <= work->GetTableCount(KIND_POL); ++f) {
    const _POL* pol = work->GetPol(f, 0);
    if (!pol || (pol->Flag & ELEM_EXCLUDED)) continue;
    PolygonRings face;
    _FPOINT inner;
    if (!ReadRings(*work, f, face) || !GetPolInnerPoint(*work, f, inner, 0, 0)) continue;
    // The parity is read at a point of the face off every ring: the inner
    // point may lie on a spike of a ring that runs into the face and back.
    auto onARing = [&](const _FPOINT& q) {
      for (const auto* r : all)
        if (r->size() >= 4 && LocatePointInRing(q, r->data(), r->size()) == 0) return true;
      return false;
    };
    auto inFace = [&](const _FPOINT& q) {
      if (LocatePointInRing(q, face.shell.data(), face.shell.size()) <= 0) return false;
      for (const auto& h : face.holes)
        if (h.size() >= 4 && LocatePointInRing(q, h.data(), h.size()) >= 0) return false;
      return true;
    };
    const size_t corners = face.shell.size() > 1 ? face.shell.size() - 1 : 0;
    const size_t step = std::max<size_t>(1, corners / 64);
    for (size_t k = 0; k < corners && onARing(inner); k += step) {
      const _FPOINT q((inner.x + face.shell[k].x) / 2, (inner.y + face.shell[k].y) / 2);
      if (inFace(q) && !onARing(q)) inner = q;
    }
    int inside = 0;
    for (const auto* r : all)
      if (r->size() >= 4 && LocatePointInRing(inner, r->data(), r->size()) > 0) ++inside;
    if ((inside & 1) && CheckPolygonValidity(face).Valid()) pieces.push_back(std::move(face));
  }
  return pieces;
}

// The pieces as new polygons (holes excluded under them) with the row of
// polygon `row`; by piece, the polygon made (0 for none).
std::vector<int> AddPieces(KvtLayer& layer, const std::vector<PolygonRings>& pieces, int row) {
  std::vector<int> made;
  // The pieces of a selected polygon stay selected, for the operations on the selection.
  const _POL* source = layer.GetPol(row, 0);
  const bool selected = source && (source->Flag & ELEM_SELECTED);
  for (const PolygonRings& piece : pieces) {
    const int arc = LayerEditSteps::AddArc(layer, piece.shell.data(), static_cast<int>(piece.shell.size()), 0);
    const int pol = arc > 0 ? LayerTopologySteps::AddPol(layer, &arc, 1, row, 0) : 0;
    made.push_back(std::max(pol, 0));
    if (pol <= 0) continue;
    if (_POL* p = selected ? layer.GetPol(pol, 0) : nullptr) p->Flag |= ELEM_SELECTED;
    for (const auto& h : piece.holes) {
      const int harc = LayerEditSteps::AddArc(layer, h.data(), static_cast<int>(h.size()), 0);
      const int hole = harc > 0 ? LayerTopologySteps::AddPol(layer, &harc, 1, row, pol) : 0;
      if (_POL* hp = hole > 0 ? layer.GetPol(hole, 0) : nullptr) hp->Flag |= ELEM_EXCLUDED;
    }
  }
  return made;
}

}  // namespace valid_input


// ---- what the check keeps with the layer ----------------------------------------------------

// The pieces of one invalid polygon: as the repair made them, and as
// polygons of a layer of their own in the polygon's frame, read back from
// their arcs as an operation reads them.
struct RepairedPolygon {
  std::vector<PolygonRings> pieces;
  std::unique_ptr<KvtLayer> layer;
  std::vector<int> made;  // by piece: its polygon in `layer` (0 none)
  std::vector<char> kept; // by piece: it reads back from its arcs as a valid polygon
};

// A whole copy of the layer with the polygons `repaired` (ascending)
// repaired, used by one operation at a time: `layer`, `repaired` and
// `broken` are read and changed only while `use` is held.
struct RepairedCopy {
  std::unique_ptr<KvtLayer> layer;
  std::vector<int> repaired;
  bool broken = false;  // half changed by a repair that failed: not to be used
  std::mutex use;
};

namespace valid_input {

// The state of the layer a finding describes: its change serial (every
// edit takes a new one) and its tables' sizes.
struct LayerState {
  int64_t serial = 0;
  int arcs = 0, nodes = 0, pols = 0, pnts = 0;
  bool operator==(const LayerState&) const = default;
};

}  // namespace valid_input

struct EntryCheckMemo {
  valid_input::LayerState state;
  std::mutex mutex;  // guards what follows
  // By polygon ID: 0 not read yet, 1 valid, 2 invalid, 3 not read as a
  // polygon (its boundary does not close).
  std::vector<uint8_t> verdict;
  std::map<int, std::string> fault;  // of the invalid ones
  std::map<int, std::shared_ptr<const RepairedPolygon>> repaired;
  std::shared_ptr<RepairedCopy> copy;
  std::shared_ptr<RepairedCopy> sharedCopy;  // its pieces sharing their borders
  // By polygon ID, the label point of the polygon taken whole: z 0 not
  // made yet, 1 made, -1 none found.
  std::vector<_FPOINT> label;
};

namespace valid_input {

thread_local int64_t t_checked = 0;

LayerState StateOf(const KvtLayer& layer) {
  return {layer.GetChangeSerial64(), layer.GetTableCount(KIND_ARC), layer.GetTableCount(KIND_NODE),
          layer.GetTableCount(KIND_POL), layer.GetTableCount(KIND_PNT)};
}

// The finding kept for the layer as it is now; a fresh one (kept from now
// on) when the layer has changed since, or when it holds no verdict for
// polygon `last` (the layer changed while it was looked at).
std::shared_ptr<EntryCheckMemo> MemoFor(const KvtLayer& layer, int last = 0) {
  EntryCheckSlot& slot = layer.GetEntryCheckSlot();
  const LayerState now = StateOf(layer);
  std::shared_ptr<EntryCheckMemo> memo = slot.Get();
  if (memo && memo->state == now && static_cast<size_t>(last) < memo->verdict.size()) return memo;
  memo = std::make_shared<EntryCheckMemo>();
  memo->state = now;
  memo->verdict.assign(static_cast<size_t>(std::max(now.pols, last)) + 1, 0);
  slot.Set(memo);
  return memo;
}

// The polygons that take part: live, not holes, selected with
// selectedOnly, their box meeting `within` when given.
std::vector<int> TakingPart(const KvtLayer& layer, bool selectedOnly, const _FRECT* within) {
  std::vector<int> ids;
  const int count = layer.GetTableCount(KIND_POL);
  for (int id = 1; id <= count; ++id) {
    const _POL* pol = layer.GetPol(id, 1);
    if (!pol || pol->Status != 1 || (pol->Flag & ELEM_EXCLUDED)) continue;
    if (selectedOnly && !(pol->Flag & ELEM_SELECTED)) continue;
    if (within && (pol->Box.x2 < within->x1 || pol->Box.x1 > within->x2 || pol->Box.y2 < within->y1 ||
                   pol->Box.y1 > within->y2))
      continue;
    ids.push_back(id);
  }
  return ids;
}

// The repaired pieces of the invalid polygon `id`, made once for the layer's state.
std::shared_ptr<const RepairedPolygon> RepairOf(EntryCheckMemo& memo, const KvtLayer& layer, int id) {
  {
    std::lock_guard<std::mutex> hold(memo.mutex);
    if (auto it = memo.repaired.find(id); it != memo.repaired.end()) return it->second;
  }
  auto made = std::make_shared<RepairedPolygon>();
  PolygonRings rings;
  ReadRings(layer, id, rings);
  made->pieces = MakeValidFaces(layer, rings);
  made->layer = std::make_unique<KvtLayer>();
  made->layer->SetCoordInfo(layer.Info());
  made->layer->SetPolType(layer.GetPolType());
  made->made = AddPieces(*made->layer, made->pieces, 0);
  // A piece that reads back from its arcs other than it was made would be
  // repaired again by the operation: it is left out.
  for (const int pol : made->made) {
    PolygonRings back;
    made->kept.push_back(pol > 0 && ReadRings(*made->layer, pol, back) && CheckPolygonValidity(back).Valid());
  }
  std::lock_guard<std::mutex> hold(memo.mutex);
  return memo.repaired.emplace(id, std::move(made)).first->second;
}

}  // namespace valid_input

std::vector<_FPOINT> HeldLabelPoints(const KvtLayer& layer, const std::vector<int>& ids) {
  std::vector<_FPOINT> points(ids.size(), _FPOINT(0, 0, 0));
  if (ids.empty()) return points;
  const int last = *std::max_element(ids.begin(), ids.end());
  std::shared_ptr<EntryCheckMemo> memo = valid_input::MemoFor(layer, last);
  std::vector<size_t> unmade;
  {
    std::lock_guard<std::mutex> hold(memo->mutex);
    if (memo->label.size() < memo->verdict.size()) memo->label.resize(memo->verdict.size(), _FPOINT(0, 0, 0));
    for (size_t k = 0; k < ids.size(); ++k) {
      const size_t id = static_cast<size_t>(ids[k]);
      if (id >= memo->label.size()) continue;
      if (memo->label[id].z == 0)
        unmade.push_back(k);
      else if (memo->label[id].z > 0)
        points[k] = memo->label[id];
    }
  }
  // Made outside the lock, as the verdicts are.
  LayerTopologySteps::BuiltLabelScratch scratch;
  for (const size_t k : unmade) {
    _FPOINT at;
    if (LayerTopologySteps::BuiltLabelPoint(layer, ids[k], at, scratch) == 1) points[k] = at;
  }
  std::lock_guard<std::mutex> hold(memo->mutex);
  for (const size_t k : unmade)
    memo->label[static_cast<size_t>(ids[k])] = points[k].z > 0 ? points[k] : _FPOINT(0, 0, -1);
  return points;
}

std::vector<int> InvalidPolygons(const char* operation, const KvtLayer& layer, bool selectedOnly,
                                 const _FRECT* within) {
  std::shared_ptr<EntryCheckMemo> memo = valid_input::MemoFor(layer);
  const std::vector<int> ids = valid_input::TakingPart(layer, selectedOnly, within);
  if (!ids.empty() && static_cast<size_t>(ids.back()) >= memo->verdict.size())
    memo = valid_input::MemoFor(layer, ids.back());
  std::vector<int> unread;
  {
    std::lock_guard<std::mutex> hold(memo->mutex);
    for (const int id : ids)
      if (static_cast<size_t>(id) < memo->verdict.size() && memo->verdict[static_cast<size_t>(id)] == 0)
        unread.push_back(id);
  }
  // The check runs outside the lock; another thread checking the same
  // polygon meanwhile comes to the same verdict.
  std::vector<std::pair<uint8_t, std::string>> found(unread.size());
  for (size_t k = 0; k < unread.size(); ++k) {
    PolygonRings rings;
    // A boundary that does not close is the ring reading's own case (the
    // operations step over such a polygon).
    if (!valid_input::ReadRings(layer, unread[k], rings)) {
      found[k].first = 3;
      continue;
    }
    const PolygonFaultReport r = CheckPolygonValidity(rings);
    found[k] = r.Valid() ? std::pair<uint8_t, std::string>{1, ""} : std::pair{uint8_t{2}, valid_input::FaultText(r)};
  }
  valid_input::t_checked += static_cast<int64_t>(unread.size());
  std::vector<int> bad;
  std::string reasons;
  {
    std::lock_guard<std::mutex> hold(memo->mutex);
    for (size_t k = 0; k < unread.size(); ++k) {
      memo->verdict[static_cast<size_t>(unread[k])] = found[k].first;
      if (found[k].first == 2) memo->fault[unread[k]] = std::move(found[k].second);
    }
    for (const int id : ids) {
      if (static_cast<size_t>(id) >= memo->verdict.size() || memo->verdict[static_cast<size_t>(id)] != 2) continue;
      bad.push_back(id);
      if (bad.size() <= 20)
        reasons += (bad.size() > 1 ? "; polygon " : "polygon ") + std::to_string(id) + ": " + memo->fault[id];
    }
  }
  if (bad.empty() || !operation) return bad;
  if (bad.size() > 20) reasons += "; and " + std::to_string(bad.size() - 20) + " more";
  valid_input::Refuse(operation, &layer, reasons,
                      "each is repaired into the area MakeValid builds from its noded rings");
  return bad;
}

int64_t PolygonsCheckedAtEntry() { return valid_input::t_checked; }

namespace valid_input {

// The polygons deleted with their holes, and every arc of theirs that no
// remaining polygon bounds.
void RemovePolygons(KvtLayer& layer, const std::vector<int>& ids) {
  std::vector<int> arcs, pols;
  for (int id : ids) {
    pols.push_back(id);
    const _POL* pol = layer.GetPol(id, 0);
    for (int k = 0; pol && pol->PCH && k < pol->nPCH; ++k)
      if (const _POL* c = layer.GetPol(pol->PCH[k], 0); c && (c->Flag & ELEM_EXCLUDED)) pols.push_back(pol->PCH[k]);
  }
  for (int id : pols)
    if (const _POL* pol = layer.GetPol(id, 0))
      for (int k = 0; pol->PBA && k < pol->nPBA; ++k) arcs.push_back(std::abs(pol->PBA[k]));
  for (int id : pols) LayerTopologySteps::DeletePol(layer, id);
  std::vector<uint8_t> used(static_cast<size_t>(layer.GetTableCount(KIND_ARC)) + 1, 0);
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id)
    if (const _POL* pol = layer.GetPol(id, 0))
      for (int k = 0; pol->PBA && k < pol->nPBA; ++k) {
        const size_t a = static_cast<size_t>(std::abs(pol->PBA[k]));
        if (a < used.size()) used[a] = 1;
      }
  for (int a : arcs)
    if (static_cast<size_t>(a) < used.size() && !used[static_cast<size_t>(a)] && layer.GetArc(a, 0)) {
      used[static_cast<size_t>(a)] = 1;
      LayerEditSteps::DeleteArc(layer, a);
    }
}

// The polygons `bad` (found invalid) replaced by their repaired pieces;
// with `repairs` (by bad polygon) the pieces made before, else made here.
int RepairPolygons(const char* operation, KvtLayer& layer, const std::vector<int>& bad,
                   const std::vector<std::shared_ptr<const RepairedPolygon>>* repairs = nullptr,
                   std::vector<int>* keptPieces = nullptr) {
  if (bad.empty()) return 0;
  // The pieces come in with the polygon's row before the polygon goes.
  std::string unrepaired;
  std::vector<int> unreadable, keptHere;
  std::vector<int>& kept = keptPieces ? *keptPieces : keptHere;
  for (size_t k = 0; k < bad.size(); ++k) {
    const int id = bad[k];
    std::vector<PolygonRings> own;
    if (!repairs) {
      PolygonRings rings;
      valid_input::ReadRings(layer, id, rings);
      own = valid_input::MakeValidFaces(layer, rings);
    }
    const std::vector<PolygonRings>& pieces = repairs ? (*repairs)[k]->pieces : own;
    if (pieces.empty()) unrepaired += (unrepaired.empty() ? "" : ", ") + std::to_string(id);
    const std::vector<int> made = valid_input::AddPieces(layer, pieces, id);
    for (size_t p = 0; repairs && p < made.size(); ++p)
      if (made[p] > 0) ((*repairs)[k]->kept[p] ? kept : unreadable).push_back(made[p]);
  }
  valid_input::RemovePolygons(layer, bad);
  if (!unreadable.empty()) valid_input::RemovePolygons(layer, unreadable);
  if (operation && !unrepaired.empty() && valid_input::t_quiet == 0) {
    valid_input::t_lastRefusal += "; nothing of polygon " + unrepaired + " is left (no face of positive area)";
    HxLogWriteNarrow(valid_input::t_lastRefusal.c_str());
  }
  return static_cast<int>(bad.size());
}

// The repaired pieces of each of the polygons `bad` of the layer.
std::vector<std::shared_ptr<const RepairedPolygon>> RepairsOf(EntryCheckMemo& memo, const KvtLayer& layer,
                                                              const std::vector<int>& bad) {
  std::vector<std::shared_ptr<const RepairedPolygon>> repairs;
  for (const int id : bad) repairs.push_back(RepairOf(memo, layer, id));
  return repairs;
}

// The repaired pieces come with one closed arc per ring, beside neighbours
// whose own arcs carry the borders they share. The places where the
// pieces' rings and the arcs part ways (an arc's end, or a vertex whose
// neighbours along the linework are not just two) become nodes: an arc
// passing such a place is parted there, and each ring is followed from one
// such place to the next over the arc running there, else over an arc of
// its own, which the next rings may follow too. The copy then holds every
// shared border once, as the layer did, for the operations that read its
// topology. A ring with a run beside an arc between the same two places
// that it does not follow (the two may overlap with no vertex in common)
// keeps its own arc. False (the copy half changed) when an arc or list
// could not be made.
class BorderSharing {
public:
  explicit BorderSharing(KvtLayer& layer) : m_layer(layer), m_arcs(layer.GetTableCount(KIND_ARC)) {}

  bool Run(const std::vector<int>& pieces) {
    for (const int id : pieces) {
      const _POL* p = m_layer.GetPol(id, 0);
      if (!p) continue;
      AddRing(id);
      for (int k = 0; p->PCH && k < p->nPCH; ++k)
        if (const _POL* h = m_layer.GetPol(p->PCH[k], 0); h && (h->Flag & ELEM_EXCLUDED)) AddRing(p->PCH[k]);
    }
    if (m_rings.empty()) return true;
    m_ringArc.assign(static_cast<size_t>(m_arcs) + 1, 0);
    for (const Ring& r : m_rings) {
      m_ringArc[static_cast<size_t>(r.arc)] = 1;
      m_boxes.push_back(PointsBox(r.pts));
      const _FRECT& b = m_boxes.back();
      m_all = m_boxes.size() == 1 ? b : _FRECT(std::min(m_all.x1, b.x1), std::min(m_all.y1, b.y1),
                                                std::max(m_all.x2, b.x2), std::max(m_all.y2, b.y2));
    }
    FindPlaces();
    if (!PartArcsAtNodes()) return false;
    for (int a = 1; a <= m_layer.GetTableCount(KIND_ARC); ++a)
      if (a > m_arcs || NearArc(a)) AddEnds(a);
    for (const Ring& r : m_rings)
      if (!FollowRing(r)) return false;
    LayerTopologySteps::UpdateArcSides(m_layer, 0);
    return true;
  }

private:
  struct Ring {
    int id, arc;
    std::vector<_FPOINT> pts;  // the way the polygon's list runs, not closed
  };
  // A place of the rings' vertices: its neighbours along the rings and the
  // arcs, and whether an arc ends there.
  struct Place {
    _FPOINT p;
    _FPOINT next[3];
    int count = 0;
    bool many = false, end = false;
    void Add(const _FPOINT& q) {
      if (q == p) return;
      for (int i = 0; i < count; ++i)
        if (next[i] == q) return;
      if (count < 3) next[count++] = q;
      else many = true;
    }
    bool Node() const { return end || many || count != 2; }
  };

  const _ARC* LiveArc(int a) const {
    const _ARC* arc = a <= m_arcs && m_ringArc[static_cast<size_t>(a)] ? nullptr : m_layer.GetArc(a, 0);
    return arc && arc->AP && arc->nAP >= 2 ? arc : nullptr;
  }
  // A live arc of the layer (not a ring's own) whose box meets a ring's:
  // only such an arc can pass a place of the rings, or end at one.
  const _ARC* NearArc(int a) const {
    const _ARC* arc = LiveArc(a);
    auto meets = [&](const _FRECT& b) {
      return arc->Box.x1 <= b.x2 && arc->Box.x2 >= b.x1 && arc->Box.y1 <= b.y2 && arc->Box.y2 >= b.y1;
    };
    if (!arc || !meets(m_all)) return nullptr;
    for (const _FRECT& b : m_boxes)
      if (meets(b)) return arc;
    return nullptr;
  }

  void AddRing(int id) {
    const _POL* p = m_layer.GetPol(id, 0);
    if (!p || p->nPBA != 1 || !p->PBA) return;
    const int e = p->PBA[0];
    const _ARC* arc = m_layer.GetArc(std::abs(e), 0);
    if (!arc || !arc->AP || arc->nAP < 4 || !(arc->AP[0] == arc->AP[arc->nAP - 1])) return;
    Ring r{id, std::abs(e), std::vector<_FPOINT>(arc->AP, arc->AP + arc->nAP - 1)};
    if (e < 0) std::reverse(r.pts.begin(), r.pts.end());
    m_rings.push_back(std::move(r));
  }

  Place* Find(const _FPOINT& q) {
    const auto it = m_places.find(ExactPointKey(q));
    if (it == m_places.end()) return nullptr;
    for (Place& pl : it->second)
      if (pl.p == q) return &pl;
    return nullptr;
  }
  Place& Get(const _FPOINT& q) {
    if (Place* pl = Find(q)) return *pl;
    std::vector<Place>& bucket = m_places[ExactPointKey(q)];
    bucket.push_back(Place{q, {}, 0, false, false});
    return bucket.back();
  }

  // The rings' vertices with their neighbours along the rings and the arcs.
  void FindPlaces() {
    for (const Ring& r : m_rings)
      for (size_t k = 0, n = r.pts.size(); k < n; ++k) {
        Place& pl = Get(r.pts[k]);
        pl.Add(r.pts[(k + n - 1) % n]);
        pl.Add(r.pts[(k + 1) % n]);
      }
    for (int a = 1; a <= m_arcs; ++a)
      if (const _ARC* arc = NearArc(a))
        for (int k = 0; k < arc->nAP; ++k)
          if (Place* pl = Find(arc->AP[k])) {
            if (k > 0) pl->Add(arc->AP[k - 1]);
            if (k + 1 < arc->nAP) pl->Add(arc->AP[k + 1]);
            if (k == 0 || k + 1 == arc->nAP) pl->end = true;
          }
  }

  // The arcs passing a node between their ends, parted there as the
  // layer's split edit parts an arc: the first part keeps the arc's ID and
  // start node, the last its end node, so a node that only this arc held
  // stays with its row; the parts keep the arc's row and flags and take its
  // place in every boundary list. Each part keeps the arc's label point, as
  // each piece the extraction cuts from an arc does, and none keeps its
  // shape record, which describes the whole arc (a cut piece has none).
  bool PartArcsAtNodes() {
    std::unordered_map<int, std::vector<int>> partsOf;
    SplineFitMap* fits = m_layer.GetSplineFits();
    std::vector<int> at;
    for (int a = 1; a <= m_arcs; ++a) {
      const _ARC* arc = NearArc(a);
      if (!arc || arc->nAP < 3) continue;
      at.clear();
      for (int k = 1; k + 1 < arc->nAP; ++k)
        if (const Place* pl = Find(arc->AP[k]); pl && pl->Node()) at.push_back(k);
      if (at.empty()) continue;
      const _FPOINT label = arc->CP;
      // From the last place back, so that the places ahead keep their vertex numbers.
      std::vector<int> parts;
      for (auto k = at.rbegin(); k != at.rend(); ++k) {
        int added = 0;
        if (!LayerEditSteps::SplitArc(m_layer, a, *k, nullptr, &added, 1) || added <= 0) return false;
        parts.push_back(added);
      }
      parts.push_back(a);
      std::reverse(parts.begin(), parts.end());
      for (const int part : parts) m_layer.GetArc(part, 0)->CP = label;
      if (fits) fits->Remove(a);
      partsOf.emplace(a, std::move(parts));
    }
    if (partsOf.empty()) return true;
    std::vector<int> list;
    for (int id = 1; id <= m_layer.GetTableCount(KIND_POL); ++id) {
      const _POL* p = m_layer.GetPol(id, 0);
      if (!p || !p->PBA) continue;
      list.clear();
      bool changed = false;
      for (int k = 0; k < p->nPBA; ++k) {
        const auto it = partsOf.find(std::abs(p->PBA[k]));
        if (it == partsOf.end()) {
          list.push_back(p->PBA[k]);
          continue;
        }
        changed = true;
        if (p->PBA[k] > 0) list.insert(list.end(), it->second.begin(), it->second.end());
        else
          for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) list.push_back(-*r);
      }
      if (changed && !SetList(id, list)) return false;
    }
    return true;
  }

  bool SetList(int id, const std::vector<int>& refs) {
    _POL* p = m_layer.GetPol(id, 0);
    auto* list = static_cast<int32_t*>(m_layer.ReallocMem(p->PBA, p->nPBA * 4, static_cast<int>(refs.size()) * 4));
    if (!list) return false;
    p = m_layer.GetPol(id, 0);
    std::copy(refs.begin(), refs.end(), list);
    p->PBA = list;
    p->nPBA = static_cast<int>(refs.size());
    return true;
  }

  void AddEnds(int a) {
    const _ARC* arc = m_layer.GetArc(a, 0);
    if (!arc || !arc->AP || arc->nAP < 2) return;
    m_ends[ExactPointKey(arc->AP[0])].push_back(a);
    if (!(arc->AP[0] == arc->AP[arc->nAP - 1])) m_ends[ExactPointKey(arc->AP[arc->nAP - 1])].push_back(a);
  }

  // The arc running over `run` from its first vertex to its last, signed by
  // the way it runs; 0 when none does (`beside` when one runs between the
  // same two places otherwise).
  int Follows(const std::vector<_FPOINT>& run, bool& beside) const {
    beside = false;
    const auto it = m_ends.find(ExactPointKey(run.front()));
    if (it == m_ends.end()) return 0;
    const size_t n = run.size();
    for (const int a : it->second) {
      const _ARC* arc = m_layer.GetArc(a, 0);
      const _FPOINT &first = arc->AP[0], &last = arc->AP[arc->nAP - 1];
      if (!((first == run.front() && last == run.back()) || (last == run.front() && first == run.back()))) continue;
      bool forward = static_cast<size_t>(arc->nAP) == n, back = forward;
      for (size_t k = 0; k < n && (forward || back); ++k) {
        forward = forward && arc->AP[k] == run[k];
        back = back && arc->AP[n - 1 - k] == run[k];
      }
      if (forward) return a;
      if (back) return -a;
      beside = true;
    }
    return 0;
  }

  // The ring's runs from node to node, matched before any arc is made for
  // it: a ring with a run beside another arc (or beside another of its
  // runs) keeps its own arc, and its piece is read as it came.
  bool FollowRing(const Ring& r) {
    const size_t n = r.pts.size();
    std::vector<size_t> cuts;
    for (size_t k = 0; k < n; ++k)
      if (const Place* pl = Find(r.pts[k]); pl && pl->Node()) cuts.push_back(k);
    if (cuts.empty()) return true;
    std::vector<std::vector<_FPOINT>> runs;
    std::vector<int> refs;
    for (size_t c = 0; c < cuts.size(); ++c) {
      const size_t from = cuts[c], to = c + 1 < cuts.size() ? cuts[c + 1] : cuts[0] + n;
      std::vector<_FPOINT> run;
      for (size_t k = from; k <= to; ++k) run.push_back(r.pts[k % n]);
      bool beside = false;
      refs.push_back(Follows(run, beside));
      if (beside) return true;
      if (refs.back()) continue;
      for (const auto& other : runs)
        if ((other.front() == run.front() && other.back() == run.back()) ||
            (other.front() == run.back() && other.back() == run.front()))
          return true;
      runs.push_back(std::move(run));
    }
    size_t made = 0;
    for (int& ref : refs) {
      if (ref) continue;
      const std::vector<_FPOINT>& run = runs[made++];
      ref = LayerEditSteps::AddArc(m_layer, run.data(), static_cast<int>(run.size()), 0);
      if (ref <= 0) return false;
      AddEnds(ref);
    }
    if (!SetList(r.id, refs)) return false;
    LayerEditSteps::DropArc(m_layer, r.arc);
    return true;
  }

  KvtLayer& m_layer;
  const int m_arcs;  // before any is made here
  std::vector<Ring> m_rings;
  std::vector<uint8_t> m_ringArc;  // the rings' own arcs
  std::vector<_FRECT> m_boxes;     // by ring
  _FRECT m_all{0, 0, 0, 0};        // round every ring
  std::unordered_map<uint64_t, std::vector<Place>> m_places;
  std::unordered_map<uint64_t, std::vector<int>> m_ends;  // the live arcs by the places they end at
};

bool ShareRepairedBorders(KvtLayer& layer, const std::vector<int>& pieces) { return BorderSharing(layer).Run(pieces); }

// What the check found holds for a copy the layer's polygons were repaired
// in: the valid polygons keep their verdicts (the layer's, and those the
// copy held `before` it was changed), and the pieces kept read back valid.
void KeepVerdicts(EntryCheckMemo& memo, EntryCheckMemo* before, KvtLayer& copy, const std::vector<int>& pieces) {
  const std::shared_ptr<EntryCheckMemo> own = MemoFor(copy);
  std::scoped_lock held(memo.mutex, own->mutex);
  const size_t n = std::min(own->verdict.size(), memo.verdict.size());
  for (size_t id = 1; id < n; ++id)
    if (memo.verdict[id] == 1) own->verdict[id] = 1;
  if (before && before != own.get()) {
    std::lock_guard<std::mutex> hold(before->mutex);
    for (size_t id = 1; id < std::min(own->verdict.size(), before->verdict.size()); ++id)
      if (before->verdict[id] == 1) own->verdict[id] = 1;
  }
  for (const int id : pieces)
    if (static_cast<size_t>(id) < own->verdict.size()) own->verdict[static_cast<size_t>(id)] = 1;
}

// A whole copy of the layer with the polygons `bad` repaired (the pieces
// made once for the layer's state). A whole copy keeps every element's ID,
// so the polygons found are repaired in it without checking it again. With
// `shareBorders`, the pieces share their borders with their neighbours'
// arcs (ShareRepairedBorders).
std::unique_ptr<KvtLayer> RepairedWholeCopy(EntryCheckMemo& memo, const KvtLayer& layer,
                                            const std::vector<int>& bad, bool shareBorders = false) {
  const std::vector<std::shared_ptr<const RepairedPolygon>> repairs = RepairsOf(memo, layer, bad);
  std::unique_ptr<KvtLayer> copy(const_cast<KvtLayer&>(layer).Dup(KvtLayer::kDupWhole));
  if (!copy) return nullptr;
  copy->SetTitle(layer.GetTitle());
  std::vector<int> pieces;
  RepairPolygons(nullptr, *copy, bad, &repairs, &pieces);
  // Should the pieces' borders not be shared cleanly, the copy is made
  // again without sharing them.
  if (shareBorders && !ShareRepairedBorders(*copy, pieces)) return RepairedWholeCopy(memo, layer, bad, false);
  KeepVerdicts(memo, nullptr, *copy, pieces);
  return copy;
}

// The kept copy with the shared borders (`copy`, with polygons repaired
// before) with the polygons `more` of the layer repaired in it too, its
// pieces sharing their borders as the others do: what a new whole copy
// repairing both would hold, but for the order of the pieces. False (the
// copy half changed) when the pieces or their borders could not be made.
bool ExtendRepairedCopy(EntryCheckMemo& memo, const KvtLayer& layer, KvtLayer& copy, const std::vector<int>& more) {
  const std::vector<std::shared_ptr<const RepairedPolygon>> repairs = RepairsOf(memo, layer, more);
  const std::shared_ptr<EntryCheckMemo> before = MemoFor(copy);
  std::vector<int> pieces;
  RepairPolygons(nullptr, copy, more, &repairs, &pieces);
  if (!ShareRepairedBorders(copy, pieces)) return false;
  KeepVerdicts(memo, before.get(), copy, pieces);
  return true;
}

}  // namespace valid_input

int RepairMadePolygons(KvtLayer& layer) {
  std::vector<int> bad;
  for (const int id : valid_input::TakingPart(layer, false, nullptr)) {
    PolygonRings rings;
    if (valid_input::ReadRings(layer, id, rings) && !CheckPolygonValidity(rings).Valid()) bad.push_back(id);
  }
  return valid_input::RepairPolygons(nullptr, layer, bad);
}

int RepairInvalidPolygons(const char* operation, KvtLayer& layer, bool selectedOnly, const _FRECT* within) {
  return valid_input::RepairPolygons(operation, layer, InvalidPolygons(operation, layer, selectedOnly, within));
}

std::unique_ptr<KvtLayer> CopyWithInvalidPolygonsRepaired(const char* operation, const KvtLayer& layer,
                                                          bool selectedOnly, const _FRECT* within) {
  const std::vector<int> bad = InvalidPolygons(operation, layer, selectedOnly, within);
  if (bad.empty()) return nullptr;
  return valid_input::RepairedWholeCopy(*valid_input::MemoFor(layer), layer, bad);
}

bool RepairedPolygons::Replaces(int id) const {
  return std::binary_search(m_entries.begin(), m_entries.end(), Entry{id, nullptr, {}},
                            [](const Entry& a, const Entry& b) { return a.id < b.id; });
}

RepairedPolygons RepairedPolygonsOf(const char* operation, const KvtLayer& layer, bool selectedOnly,
                                    const _FRECT* within) {
  RepairedPolygons view;
  const std::vector<int> bad = InvalidPolygons(operation, layer, selectedOnly, within);
  if (bad.empty()) return view;
  view.m_held = valid_input::RepairsOf(*valid_input::MemoFor(layer), layer, bad);
  for (size_t k = 0; k < bad.size(); ++k) {
    RepairedPolygons::Entry e{bad[k], view.m_held[k]->layer.get(), {}};
    for (size_t p = 0; p < view.m_held[k]->made.size(); ++p)
      if (view.m_held[k]->made[p] > 0 && view.m_held[k]->kept[p]) e.pieceIds.push_back(view.m_held[k]->made[p]);
    view.m_entries.push_back(std::move(e));
  }
  return view;
}

RepairedLayerUse::RepairedLayerUse(std::shared_ptr<RepairedCopy> copy)
    : m_copy(std::move(copy)), m_use(m_copy->use) {}

RepairedLayerUse::RepairedLayerUse(std::shared_ptr<RepairedCopy> copy, std::unique_lock<std::mutex> use)
    : m_copy(std::move(copy)), m_use(std::move(use)) {}

RepairedLayerUse::~RepairedLayerUse() = default;

KvtLayer& RepairedLayerUse::operator*() const { return *m_copy->layer; }

RepairedLayerUse UseRepairedCopy(const char* operation, const KvtLayer& layer, const _FRECT* within,
                                 bool sharedBorders) {
  const std::vector<int> bad = InvalidPolygons(operation, layer, false, within);
  if (bad.empty()) return {};
  const std::shared_ptr<EntryCheckMemo> memo = valid_input::MemoFor(layer);
  std::shared_ptr<RepairedCopy> kept;
  {
    std::lock_guard<std::mutex> hold(memo->mutex);
    kept = sharedBorders ? memo->sharedCopy : memo->copy;
  }
  std::vector<int> need = bad;
  if (kept && sharedBorders) {
    // The copy with shared borders takes further repairs in place, rather
    // than being made whole again for each (the first calls on a layer each
    // read more of its invalid polygons), when no other operation is using
    // it; one in use serves a call that it covers once it is free.
    std::unique_lock<std::mutex> use(kept->use, std::try_to_lock);
    std::vector<int> have;
    bool broken = false;
    {
      std::lock_guard<std::mutex> hold(memo->mutex);
      have = kept->repaired;
      broken = kept->broken;
    }
    const bool covers = std::includes(have.begin(), have.end(), bad.begin(), bad.end());
    if (!broken && covers) {
      if (!use.owns_lock()) use.lock();
      if (!kept->broken) return RepairedLayerUse(kept, std::move(use));
    } else if (!broken && use.owns_lock()) {
      std::vector<int> more, both;
      std::set_difference(bad.begin(), bad.end(), have.begin(), have.end(), std::back_inserter(more));
      std::set_union(have.begin(), have.end(), bad.begin(), bad.end(), std::back_inserter(both));
      const bool extended = valid_input::ExtendRepairedCopy(*memo, layer, *kept->layer, more);
      std::lock_guard<std::mutex> hold(memo->mutex);
      if (extended) {
        kept->repaired = std::move(both);
        return RepairedLayerUse(kept, std::move(use));
      }
      kept->broken = true;
    }
    need.clear();
    std::set_union(have.begin(), have.end(), bad.begin(), bad.end(), std::back_inserter(need));
  } else if (kept) {
    // A copy's use is always taken before the memo's lock, never while
    // holding it.
    bool covers = false;
    {
      std::lock_guard<std::mutex> hold(memo->mutex);
      const std::vector<int>& have = kept->repaired;
      covers = std::includes(have.begin(), have.end(), bad.begin(), bad.end());
      // A copy repairing what the kept one did and these polygons serves
      // both: a polygon repaired that an operation does not read changes
      // nothing it makes.
      if (!covers) {
        need.clear();
        std::set_union(have.begin(), have.end(), bad.begin(), bad.end(), std::back_inserter(need));
      }
    }
    if (covers) return RepairedLayerUse(kept);
  }
  auto made = std::make_shared<RepairedCopy>();
  made->layer = valid_input::RepairedWholeCopy(*memo, layer, need, sharedBorders);
  if (!made->layer) return {};
  made->repaired = std::move(need);
  std::unique_lock<std::mutex> use(made->use);
  std::lock_guard<std::mutex> hold(memo->mutex);
  (sharedBorders ? memo->sharedCopy : memo->copy) = made;
  return RepairedLayerUse(std::move(made), std::move(use));
}

std::vector<PolygonRings> ValidFacesOfRings(const KvtLayer& frame, const PolygonRings& rings) {
  return valid_input::MakeValidFaces(frame, rings);
}

std::vector<PolygonRings> OddParityFacesOfRings(const KvtLayer& frame, const PolygonRings& rings) {
  return valid_input::OddParityFaces(frame, rings);
}

std::vector<PolygonRings> ValidPiecesOfClip(const KvtLayer& frame, const _FRECT& box, const _FRECT& rect,
                                            PolygonRings cut) {
  // The cut itself as the one piece, moved (a braced list would copy it).
  auto whole = [&cut] {
    std::vector<PolygonRings> pieces;
    pieces.push_back(std::move(cut));
    return pieces;
  };
  const bool inside = box.x1 >= rect.x1 && box.x2 <= rect.x2 && box.y1 >= rect.y1 && box.y2 <= rect.y2;
  if (inside || ClipOfValidPolygonIsValid(cut, rect)) return whole();
  if (std::vector<PolygonRings> pieces; SplitClipOfValidPolygon(cut, rect, pieces)) return pieces;
  if (CheckPolygonValidity(cut).Valid()) return whole();
  return OddParityFacesOfRings(frame, cut);
}

bool AcceptFiniteInput(const char* operation, const KvtLayer& layer) {
  const int arcs = layer.GetTableCount(KIND_ARC);
  for (int id = 1; id <= arcs; ++id) {
    const _ARC* arc = layer.GetArc(id, 1);
    if (!arc || arc->Status != 1 || !arc->AP) continue;
    for (int k = 0; k < arc->nAP; ++k)
      if (!valid_input::Finite(arc->AP[k]))
        return valid_input::Refuse(operation, &layer, "arc " + std::to_string(id) + ": Invalid Coordinate at vertex " +
                                             std::to_string(k));
  }
  const int points = layer.GetTableCount(KIND_PNT);
  for (int id = 1; id <= points; ++id) {
    const _PNT* pnt = layer.GetPnt(id, 1);
    if (pnt && pnt->Status == 1 && !valid_input::Finite(pnt->GetP()))
      return valid_input::Refuse(operation, &layer, "point " + std::to_string(id) + ": Invalid Coordinate");
  }
  return valid_input::Pass();
}

bool AcceptAreaRing(const char* operation, const std::vector<_FPOINT>& ring) {
  PolygonRings area;
  area.shell = ring;
  if (!ring.empty() && !(ring.front() == ring.back())) area.shell.push_back(ring.front());
  const PolygonFaultReport r = CheckPolygonValidity(area);
  if (!r.Valid()) return valid_input::Refuse(operation, nullptr, "the area ring: " + valid_input::FaultText(r));
  return valid_input::Pass();
}

const std::string& LastInputRefusal() { return valid_input::t_lastRefusal; }

QuietInputChecks::QuietInputChecks() { ++valid_input::t_quiet; }
QuietInputChecks::~QuietInputChecks() { --valid_input::t_quiet; }

void ClearInputRefusal() { valid_input::t_lastRefusal.clear(); }
