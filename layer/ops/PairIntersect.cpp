#include "layer/io/LayerFiles.h"
#include "layer/ops/PairIntersect.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "geom/ClipPolygonRings.h"
#include "geom/KvtLayerCover.h"
#include "geom/Orientation.h"
#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "geom/PolygonArea.h"
#include "geom/PolygonValidity.h"
#include "geom/SegmentBoxGrid.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/edit/EditSteps.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/Generalize.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

using PairRing = std::vector<_FPOINT>;

// A polygon's rings, read once for all the pairs it takes part in.
struct PairPolygon {
  bool read = false;
  bool usable = false;
  PairRing outer;
  std::list<std::vector<_FPOINT>> holes;
  _FRECT box{0, 0, 0, 0};
  size_t vertices = 0;
  HxArray<_FPOINT> touches;  // where its rings touch one another
  std::unique_ptr<SegmentBoxGrid> sides;  // over the outer ring, made on first use

  const SegmentBoxGrid& Sides() {
    if (!sides) sides = std::make_unique<SegmentBoxGrid>(outer.data(), static_cast<int>(outer.size()));
    return *sides;
  }
};

bool UsablePolygon(const KvtLayer& layer, int id, int selectedOnly) {
  const _POL* p = layer.GetPol(id);
  return p && !(p->Flag & ELEM_EXCLUDED) && (!selectedOnly || (p->Flag & ELEM_SELECTED));
}

_FRECT BoxOf(const PairRing& ring) {
  _FRECT b(ring[0].x, ring[0].y, ring[0].x, ring[0].y);
  for (const _FPOINT& p : ring) {
    b.x1 = std::min(b.x1, p.x), b.y1 = std::min(b.y1, p.y);
    b.x2 = std::max(b.x2, p.x), b.y2 = std::max(b.y2, p.y);
  }
  return b;
}

// Reads the outer ring (not reversed) and the hole rings of a live,
// covered (and, with selectedOnly, selected) polygon.
void ReadPolygon(KvtLayer& layer, int id, int selectedOnly, PairPolygon& p) {
  p.read = true;
  if (!UsablePolygon(layer, id, selectedOnly)) return;
  HxArray<_FPOINT> pts;
  if (!GetPolPoints(layer, id, pts, 0, 0) || pts.GetSize() < 4) return;
  p.outer.assign(pts.GetData(), pts.GetData() + pts.GetSize());
  GetHoleRingList(layer, id, p.holes, 0);
  p.box = BoxOf(p.outer);
  p.vertices = p.outer.size();
  for (const auto& h : p.holes) p.vertices += h.size();
  if (!p.holes.empty()) {
    PolygonRings rings;
    rings.shell = p.outer;
    rings.holes.assign(p.holes.begin(), p.holes.end());
    for (const _FPOINT& q : PolygonRingTouches(rings)) p.touches.Add(q);
  }
  p.usable = true;
}

bool BoxesMeet(const _FRECT& a, const _FRECT& b) {
  return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

// The outer rings meet: a vertex of one lies inside or on the other, or a
// side of one touches or crosses the other. Where no sides meet, each ring
// lies wholly inside or wholly outside the other, so one vertex of each
// decides.
bool RingsMeet(PairPolygon& a, PairPolygon& b) {
  PairPolygon& big = a.outer.size() >= b.outer.size() ? a : b;
  PairPolygon& small = &big == &a ? b : a;
  const SegmentBoxGrid& grid = big.Sides();
  std::vector<int> near;
  for (size_t k = 0; k + 1 < small.outer.size(); ++k) {
    const _FPOINT& p = small.outer[k];
    const _FPOINT& q = small.outer[k + 1];
    if (SegmentOutcode(p, q, big.box)) continue;
    grid.Candidates(p, q, near);
    for (const int s : near)
      if (IntersectSegments(p, q, big.outer[static_cast<size_t>(s)], big.outer[static_cast<size_t>(s) + 1]).meeting !=
          SegmentMeeting::kApart)
        return true;
  }
  return ClassifyPointInPolygonNear(small.outer[0], big.outer.data(), static_cast<int>(big.outer.size()), grid, near) >=
             0 ||
         ClassifyPointInPolygonArray(big.outer[0], small.outer.data(), static_cast<int>(small.outer.size())) >= 0;
}

// The polygon is its box: an outer ring of the box's four corners alone
// (repeated points aside) and no hole.
bool IsBoxPolygon(const PairPolygon& p) {
  if (!p.holes.empty() || p.outer.size() < 5) return false;
  int corners = 0;
  for (size_t k = 0; k + 1 < p.outer.size(); ++k) {
    const _FPOINT& a = p.outer[k];
    const _FPOINT& b = p.outer[k + 1];
    if ((a.x != p.box.x1 && a.x != p.box.x2) || (a.y != p.box.y1 && a.y != p.box.y2)) return false;
    if (a.x == b.x && a.y == b.y) continue;
    if (a.x != b.x && a.y != b.y) return false;  // a diagonal
    ++corners;
  }
  return corners == 4;
}

// The whole of `inner` when the other polygon of the pair is a box holding
// inner's box (a cell of a grid around a polygon inside it): then the pair
// meets in exactly inner, and crossing the two would only trace it again.
bool HeldByBox(const PairPolygon& inner, const PairPolygon& box, PolygonRings& piece) {
  if (inner.box.x1 < box.box.x1 || inner.box.x2 > box.box.x2 || inner.box.y1 < box.box.y1 ||
      inner.box.y2 > box.box.y2 || !IsBoxPolygon(box))
    return false;
  piece.shell = inner.outer;
  // The holes run as those of a traced piece do.
  piece.holes.assign(inner.holes.begin(), inner.holes.end());
  for (auto& h : piece.holes) std::reverse(h.begin(), h.end());
  return true;
}

// What `p` shares with the other polygon of the pair when that one is a box
// (a cell of a grid the polygon crosses): p clipped to the box by the one
// clipper of rings, in valid pieces of positive area, the shells running as
// p's and the holes the other way, as those of a traced piece do. Crossing
// the two and building their faces would only find these pieces again.
bool ClippedByBox(const KvtLayer& frame, const PairPolygon& p, const PairPolygon& box,
                  std::vector<PolygonRings>& pieces) {
  if (!IsBoxPolygon(box)) return false;
  PolygonRings rings;
  rings.shell = p.outer;
  rings.holes.assign(p.holes.begin(), p.holes.end());
  const bool anticlockwise = FPolygonSignedArea(p.outer) > 0;
  auto run = [](std::vector<_FPOINT>& ring, bool wantAnticlockwise) {
    if ((FPolygonSignedArea(ring) > 0) != wantAnticlockwise) std::reverse(ring.begin(), ring.end());
  };
  for (PolygonRings& piece : ValidPiecesOfClip(frame, p.box, box.box, ClipPolygonRingsToRect(rings, box.box))) {
    if (piece.shell.size() < 4 || !(FPolygonSignedArea(piece.shell) != 0)) continue;
    run(piece.shell, anticlockwise);
    for (auto& h : piece.holes) run(h, !anticlockwise);
    pieces.push_back(std::move(piece));
  }
  return true;
}

// Where the sides of `ring` lie to polygon b, one without holes: each side
// is cut at the vertices of b on it; a piece running along a side of b is
// on b's outline, and every other piece, which meets b's ring at its ends
// at most when no side of b crosses it, lies inside or outside b wholly,
// as its middle does. 1: every piece inside or on, one at least inside;
// -1: every piece outside or on, one at least outside; 0: a crossing, a
// middle too near b's ring to tell, pieces on both sides, or all on.
int RingSideOf(const PairRing& ring, PairPolygon& b, std::vector<int>& near, std::vector<std::pair<double, _FPOINT>>& cuts) {
  const SegmentBoxGrid& grid = b.Sides();
  const PairRing& o = b.outer;
  std::vector<int> scratch;
  bool inside = false, outside = false;
  for (size_t k = 0; k + 1 < ring.size(); ++k) {
    const _FPOINT& p = ring[k];
    const _FPOINT& q = ring[k + 1];
    if (p.x == q.x && p.y == q.y) continue;
    near.clear();
    if (!SegmentOutcode(p, q, b.box)) grid.Candidates(p, q, near);
    cuts.clear();
    cuts.push_back({0.0, p});
    cuts.push_back({1.0, q});
    const double dx = q.x - p.x, dy = q.y - p.y, len2 = dx * dx + dy * dy;
    for (const int s : near) {
      const _FPOINT& c = o[static_cast<size_t>(s)];
      const _FPOINT& d = o[static_cast<size_t>(s) + 1];
      if (IntersectSegments(p, q, c, d).meeting == SegmentMeeting::kCrossing) return 0;
      for (const _FPOINT* v : {&c, &d})
        if (Orient2d(p, q, *v) == 0 && !PointOutcode(*v, _FRECT(std::min(p.x, q.x), std::min(p.y, q.y),
                                                                 std::max(p.x, q.x), std::max(p.y, q.y))))
          cuts.push_back({((v->x - p.x) * dx + (v->y - p.y) * dy) / len2, *v});
    }
    std::sort(cuts.begin(), cuts.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
      const _FPOINT& u = cuts[c].second;
      const _FPOINT& v = cuts[c + 1].second;
      if (u.x == v.x && u.y == v.y) continue;
      bool on = false;
      for (size_t n = 0; n < near.size() && !on; ++n) {
        const _FPOINT& e = o[static_cast<size_t>(near[n])];
        const _FPOINT& f = o[static_cast<size_t>(near[n]) + 1];
        const _FRECT side(std::min(e.x, f.x), std::min(e.y, f.y), std::max(e.x, f.x), std::max(e.y, f.y));
        on = Orient2d(e, f, u) == 0 && Orient2d(e, f, v) == 0 && !PointOutcode(u, side) && !PointOutcode(v, side);
      }
      if (on) continue;
      const _FPOINT mid((u.x + v.x) / 2, (u.y + v.y) / 2, 0);
      const int at = PointOutcode(mid, b.box)
                         ? -1
                         : ClassifyPointInPolygonNear(mid, o.data(), static_cast<int>(o.size()), grid, scratch);
      if (at == 0) return 0;
      (at > 0 ? inside : outside) = true;
      if (inside && outside) return 0;
    }
  }
  return inside ? 1 : outside ? -1 : 0;
}

// The point lies inside the polygon: inside its outer ring and in none of
// its holes (a point on a ring is in neither).
bool InsidePolygon(const _FPOINT& p, PairPolygon& pol, std::vector<int>& scratch) {
  if (PointOutcode(p, pol.box) ||
      ClassifyPointInPolygonNear(p, pol.outer.data(), static_cast<int>(pol.outer.size()), pol.Sides(), scratch) <= 0)
    return false;
  for (const auto& h : pol.holes)
    if (ClassifyPointInPolygonArray(p, h.data(), static_cast<int>(h.size())) >= 0) return false;
  return true;
}

void AddThinnedRing(KvtLayer& scratch, const _FPOINT* points, int count, double thin) {
  const int arc = LayerEditSteps::AddArc(scratch, points, count, 0);
  if (arc && thin > 0) GeneralizeArc(scratch, arc, 4, thin);
}

// Polygons of more vertices than this are cut down to the box around the
// other polygon of a pair before the two are crossed.
constexpr size_t kClipAbove = 64;

// The rings of a polygon as arcs of the scratch layer, each thinned. A
// polygon of many vertices reaching beyond `keep` gives only what it shares
// with keep, cut by the one clipper of rings into valid pieces: their rings
// run along keep's outline only where the polygon covers it. Every piece of
// the pair lies inside the other polygon's box, which keep holds with its
// outline off that polygon, so the pieces come out as they would from the
// whole rings.
void AddPolygon(KvtLayer& scratch, const PairPolygon& p, const _FRECT& keep, double thin) {
  // (A polygon with holes is not cut: a hole touching the shell where both
  // leave the box can make clipped rings that meet along the box's side.)
  const bool whole = p.vertices <= kClipAbove || !p.holes.empty() ||
                     (p.box.x1 >= keep.x1 && p.box.x2 <= keep.x2 && p.box.y1 >= keep.y1 && p.box.y2 <= keep.y2);
  auto addRings = [&](const PairRing& shell, const auto& holes) {
    AddThinnedRing(scratch, shell.data(), static_cast<int>(shell.size()), thin);
    for (const auto& h : holes) AddThinnedRing(scratch, h.data(), static_cast<int>(h.size()), thin);
  };
  if (whole) {
    addRings(p.outer, p.holes);
    // A hole may touch its shell (or another hole) at a point inside one of
    // the other ring's sides: the rings are noded there, so that a piece
    // pinched at that point is traced as the two pieces it is.
    if (p.touches.GetSize() > 0) AutoCrossInsertNodes(scratch, p.touches, 0, 0, nullptr, nullptr);
    return;
  }
  PolygonRings rings;
  rings.shell = p.outer;
  rings.holes.assign(p.holes.begin(), p.holes.end());
  for (const PolygonRings& piece : ValidPiecesOfClip(scratch, p.box, keep, ClipPolygonRingsToRect(rings, keep)))
    if (piece.shell.size() >= 4) addRings(piece.shell, piece.holes);
}

// The box of the other polygon widened by `margin` (so that its outline
// lies off that polygon), the room a polygon is cut down to.
_FRECT KeepBox(const _FRECT& other, double margin) {
  return _FRECT(other.x1 - margin, other.y1 - margin, other.x2 + margin, other.y2 + margin);
}

// A margin well clear of the common part of the two boxes and of the
// rounding at the coordinates' magnitude.
double PairMargin(const _FRECT& a, const _FRECT& b) {
  const double w = std::min(a.x2, b.x2) - std::max(a.x1, b.x1);
  const double h = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
  const double magnitude = std::max({1.0, std::fabs(a.x1), std::fabs(a.x2), std::fabs(a.y1), std::fabs(a.y2)});
  return std::max(0.01 * std::max(w, h), 1e-7 * magnitude);
}

// One piece of the pair (i of the first layer, j of the second) as a new
// polygon of r with its holes and both polygons' values.
void AddPiece(KvtLayer& r, const PolygonRings& piece, KvtDb* ra, int i, KvtDb* rb, int j, int aFields) {
  const int arc = LayerEditSteps::AddArc(r, piece.shell.data(), static_cast<int>(piece.shell.size()), 0);
  const int made = arc ? LayerTopologySteps::AddPol(r, &arc, 1, 0, 0) : 0;
  if (!made) return;
  for (const auto& h : piece.holes) {
    const int harc = LayerEditSteps::AddArc(r, h.data(), static_cast<int>(h.size()), 0);
    const int hole = harc ? LayerTopologySteps::AddPol(r, &harc, 1, 0, made) : 0;
    if (_POL* hp = hole ? r.GetPol(hole) : nullptr) hp->Flag |= ELEM_EXCLUDED;
  }
  KvtDb* rr = r.GetDb(KIND_POL);
  if (ra && rr)
    for (int f = 0; f < aFields; ++f) rr->SetRawValue(f, made, ra->GetRawValue(f, i, 0));
  if (rb && rr)
    for (int f = 0; f < rb->GetFieldCount(); ++f) rr->SetRawValue(aFields + f, made, rb->GetRawValue(f, j, 0));
}

}  // namespace

KvtLayer* IntersectPolygons(KvtLayer* a, int aSelected, KvtLayer* b, int bSelected, int /*ignored*/,
                            HxProgress* progress) {
  if (!a || !b || !a->AnyPolygon() || !b->AnyPolygon() || a->GetType() != b->GetType()) return nullptr;
  std::unique_ptr<KvtLayer> va = CopyWithInvalidPolygonsRepaired("IntersectPolygons", *a, aSelected),
                            vb = CopyWithInvalidPolygonsRepaired("IntersectPolygons", *b, bSelected);
  if (va || vb) return IntersectPolygons(va ? va.get() : a, aSelected, vb ? vb.get() : b, bSelected, 0, progress);
  LayerCoverAdapter bv(*b);
  KvtLayerCoverQuad bIndex;
  bIndex.BuildPolygons(&bv, bSelected ? 1 : 0);
  std::unique_ptr<KvtLayer> sa(Dup(*a, KvtLayer::kDupEmpty)), sb(Dup(*b, KvtLayer::kDupEmpty));
  std::unique_ptr<KvtLayer> r(Dup(*a, KvtLayer::kDupEmpty));
  if (!sa || !sb || !r) return nullptr;
  // The pieces take their values from the two layers themselves: the
  // scratch layers' polygons need no fields, so that building a pair's
  // polygons copies no rows.
  for (KvtLayer* scratch : {sa.get(), sb.get()})
    if (KvtDb* rows = scratch->GetDb(KIND_POL))
      for (int f = rows->GetFieldCount() - 1; f >= 0; --f) rows->DeleteField(f);
  const std::u16string scratchTitle = sa->GetTitle();
  KvtDb* ra = a->GetDb(KIND_POL);
  KvtDb* rb = b->GetDb(KIND_POL);
  KvtDb* rr = r->GetDb(KIND_POL);
  const int aFields = ra ? ra->GetFieldCount() : 0;
  if (rb && rr)
    for (int f = 0; f < rb->GetFieldCount(); ++f) rr->AddFieldCopy(rb->GetField(f));
  // Each ring is thinned by 0.001 mm, but never by more than the layer's
  // epsilon: a vertex further off the line than that is a corner of the data
  // (coordinates written to seven decimals lie up to 5e-8 degrees off their
  // straight runs), and dropping it takes a sliver off the piece.
  double thin = 0;
  a->MmToWorldLength(0.001, 1, thin);
  thin = std::min(thin, a->GetEpsilon());
  const int count = a->GetTableCount(KIND_POL);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(count));
  std::vector<PairPolygon> second(static_cast<size_t>(b->GetTableCount(KIND_POL)) + 1);
  std::vector<int> candidates, scratch, near;
  std::vector<std::pair<double, _FPOINT>> cuts;
  for (int i = 1; i <= count; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    PairPolygon pi;
    ReadPolygon(*a, i, aSelected, pi);
    if (!pi.usable) continue;
    candidates.clear();
    bIndex.SearchRect(a->GetPol(i)->Box, candidates);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (int j : candidates) {
      if (j < 1 || static_cast<size_t>(j) >= second.size()) continue;
      PairPolygon& pj = second[static_cast<size_t>(j)];
      if (!pj.read) ReadPolygon(*b, j, bSelected, pj);
      if (!pj.usable || !BoxesMeet(pi.box, pj.box) || !RingsMeet(pi, pj)) continue;
      if (PolygonRings held; HeldByBox(pi, pj, held) || HeldByBox(pj, pi, held)) {
        AddPiece(*r, held, ra, i, rb, j, aFields);
        continue;
      }
      if (std::vector<PolygonRings> cut; ClippedByBox(*r, pi, pj, cut) || ClippedByBox(*r, pj, pi, cut)) {
        for (const PolygonRings& piece : cut) AddPiece(*r, piece, ra, i, rb, j, aFields);
        continue;
      }
      // Two polygons without holes, one inside the other (a county in its
      // state) or the two only touching (a county beside the next state):
      // the pair meets in the inner one, or in nothing of any area.
      if (pi.holes.empty() && pj.holes.empty()) {
        const int iSide = RingSideOf(pi.outer, pj, near, cuts);
        const int jSide = iSide == 1 ? 0 : RingSideOf(pj.outer, pi, near, cuts);
        if (iSide == 1 || jSide == 1) {
          PolygonRings inner;
          inner.shell = iSide == 1 ? pi.outer : pj.outer;
          AddPiece(*r, inner, ra, i, rb, j, aFields);
          continue;
        }
        if (iSide == -1 && jSide == -1) continue;
      }
      const double margin = PairMargin(pi.box, pj.box);
      AddPolygon(*sa, pi, KeepBox(pj.box, margin), thin);
      AddPolygon(*sb, pj, KeepBox(pi.box, 2 * margin), thin);
      if (KvtLayer* crossed = CrossAndBuildPolygons(*sa, *sb)) {
        for (int m = 1; m <= crossed->GetTableCount(KIND_POL); ++m) {
          const _POL* pm = crossed->GetPol(m);
          if (!pm || (pm->Flag & ELEM_EXCLUDED)) continue;
          HxArray<_FPOINT> pts;
          if (!GetPolPoints(*crossed, m, pts, 0, 0) || pts.GetSize() < 4) continue;
          std::list<std::vector<_FPOINT>> holes;
          GetHoleRingList(*crossed, m, holes, 1);
          // A point inside the piece's own rings: the label point of the
          // build, or another when that one lies elsewhere (as it can on
          // the rim of a cut-down polygon). Each polygon of the pair is
          // asked itself, so that a piece where two polygons of one layer
          // overlap is given to both their pairs.
          auto inPiece = [&](const _FPOINT& q) {
            if (ClassifyPointInPolygonArray(q, pts.GetData(), static_cast<int>(pts.GetSize())) <= 0) return false;
            for (const auto& h : holes)
              if (ClassifyPointInPolygonArray(q, h.data(), static_cast<int>(h.size())) >= 0) return false;
            return true;
          };
          _FPOINT inner = pm->CP;
          if (!inPiece(inner) && (!GetPolInnerPoint(*crossed, m, inner, 0, 0) || !inPiece(inner))) continue;
          if (!InsidePolygon(inner, pi, scratch) || !InsidePolygon(inner, pj, scratch)) continue;
          // A face pinched at a point (its ring passing a vertex twice) is
          // the valid polygons either side of the point.
          PolygonRings face;
          face.shell.assign(pts.GetData(), pts.GetData() + pts.GetSize());
          face.holes.assign(holes.begin(), holes.end());
          std::vector<PolygonRings> valid;
          if (CheckPolygonValidity(face).Valid()) valid.push_back(std::move(face));
          else valid = OddParityFacesOfRings(*crossed, face);
          for (const PolygonRings& piece : valid) AddPiece(*r, piece, ra, i, rb, j, aFields);
        }
      }
      sa->FreeElements();
      sb->FreeElements();
      // The crossing names its result after both layers: the scratch layer
      // keeps its own short title instead of growing by a pair's.
      sa->SetTitle(scratchTitle);
    }
  }
  if (!r->AnyPolygon()) return nullptr;
  if (progress) progress->SetPos(0);
  r->SetPolType(1);
  UpdatePolNesting(*r, progress);
  r->SetPolType((a->GetPolType() || b->GetPolType()) ? 1 : 0);
  r->SetTitle(a->GetTitle() + u"_" + b->GetTitle());
  return r.release();
}
