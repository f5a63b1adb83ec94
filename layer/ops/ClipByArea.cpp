// Clipping by a rectangle and by a polygon: the arcs inside a rectangle as
// a new layer, selection inside or outside a ring with length and area
// shares, the share measurements, the cut of a layer along a ring, and the
// clip extent with its piece of the background image.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <list>
#include <memory>
#include <set>
#include <vector>

#include "db/KvtDb.h"
#include "geom/ClipSegment.h"
#include "geom/GeomArrays.h"
#include "geom/Orientation.h"
#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "geom/PolygonValidity.h"
#include "geom/SegmentBoxGrid.h"
#include "geom/SegmentCross.h"
#include "geom/Simplify.h"
#include "geom/Tolerance.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/measure/Areas.h"
#include "layer/ops/BkImageOps.h"
#include "layer/ops/ClipSteps.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/ValidInput.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/search/Search.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/ArcIntersect.h"
#include "layer/topology/NodeHash.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

_FRECT RingBox(const std::vector<_FPOINT>& ring) {
  _FRECT b(0, 0, 0, 0);
  for (size_t i = 0; i < ring.size(); ++i) {
    const _FPOINT& p = ring[i];
    if (i == 0) {
      b = _FRECT(p.x, p.y, p.x, p.y);
      continue;
    }
    b.x1 = std::min(b.x1, p.x);
    b.y1 = std::min(b.y1, p.y);
    b.x2 = std::max(b.x2, p.x);
    b.y2 = std::max(b.y2, p.y);
  }
  return b;
}

std::vector<_FPOINT> ClosedRing(const KvtLayer& layer, const std::vector<_FPOINT>& ring) {
  std::vector<_FPOINT> r = ring;
  if (r.size() > 1 && !layer.IsSamePoint(r.front(), r.back())) r.push_back(r.front());
  return r;
}

// The length of a-b in metres of the frame.
double FrameLength(const KvtLayer& layer, const _FPOINT& a, const _FPOINT& b) {
  double ux = 1, uy = 1;
  layer.GetUnitMeters(&ux, &uy);
  return std::hypot((b.x - a.x) * ux, (b.y - a.y) * uy);
}

// A ring's segments in grids, and the ring closed as the inside test
// closes it, built once for the many arcs measured against one ring.
struct RingIndex {
  explicit RingIndex(const std::vector<_FPOINT>& ring)
      : closed(ClosedRingCopy(ring.data(), static_cast<int>(ring.size()))),
        sides(ring.data(), static_cast<int>(ring.size())),
        closedSides(closed.data(), static_cast<int>(closed.size())) {}
  std::vector<_FPOINT> closed;
  SegmentBoxGrid sides;        // over the ring as given
  SegmentBoxGrid closedSides;  // over closed
};

// Some side of the ring (its grid `sides`) has a box within tol of the box of
// the n points (false: none has, the points lie apart from every side).
bool ArcNearSides(const _FPOINT* v, int n, const _FPOINT* ring, const SegmentBoxGrid& sides, double tol,
                  std::vector<int>& scratch) {
  if (!v || n < 1) return false;
  _FPOINT lo(v[0].x, v[0].y, 0), hi = lo;
  for (int k = 1; k < n; ++k) {
    lo.x = std::min(lo.x, v[k].x), lo.y = std::min(lo.y, v[k].y);
    hi.x = std::max(hi.x, v[k].x), hi.y = std::max(hi.y, v[k].y);
  }
  if (!(lo.x <= hi.x && lo.y <= hi.y)) return true;  // a coordinate not a number
  lo.x -= tol, lo.y -= tol, hi.x += tol, hi.y += tol;
  sides.Candidates(lo, hi, scratch);
  return std::any_of(scratch.begin(), scratch.end(), [&](int j) {
    const _FPOINT &p = ring[j], &q = ring[j + 1];
    return !(std::max(p.x, q.x) < lo.x || std::min(p.x, q.x) > hi.x || std::max(p.y, q.y) < lo.y ||
             std::min(p.y, q.y) > hi.y);
  });
}

// The length of the run inside the ring (or on it) and the whole length.
// With an index of the ring, only its segments whose boxes meet a
// segment's box are tried, and only the sides near a middle tested.
void RunShareInside(const KvtLayer& layer, const _FPOINT* v, int n, const std::vector<_FPOINT>& ring,
                    double& inside, double& total, const RingIndex* index = nullptr) {
  std::vector<int> near, sides;
  std::vector<double> cuts;
  const std::vector<_FPOINT> ownClosed =
      index ? std::vector<_FPOINT>() : ClosedRingCopy(ring.data(), static_cast<int>(ring.size()));
  const std::vector<_FPOINT>& closed = index ? index->closed : ownClosed;
  for (int k = 0; k + 1 < n; ++k) {
    const _FPOINT& a = v[k];
    const _FPOINT& b = v[k + 1];
    cuts.assign({0.0, 1.0});
    if (index) {
      index->sides.Candidates(a, b, near);
    } else {
      near.resize(ring.size() > 0 ? ring.size() - 1 : 0);
      for (size_t j = 0; j < near.size(); ++j) near[j] = static_cast<int>(j);
    }
    for (const int jj : near) {
      const size_t j = static_cast<size_t>(jj);
      double s = 0, t = 0;
      if (!SegmentCrossParams(a, b, ring[j], ring[j + 1], s, t)) continue;
      if (CrossTerms(a, b, ring[j], ring[j + 1]).den != 0.0) {
        if (s > 0 && s < 1 && t >= 0 && t <= 1) cuts.push_back(s);
      } else {
        for (double u : {s, t})
          if (u > 0 && u < 1) cuts.push_back(u);
      }
    }
    std::sort(cuts.begin(), cuts.end());
    const double len = FrameLength(layer, a, b);
    total += len;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
      const double f = (cuts[c] + cuts[c + 1]) / 2;
      // The exact middle of the piece decides, never a rounded point. A
      // middle on a side of the ring (a piece along the ring, as where the
      // ring is the outline of the layer's own polygon) lies on it: the
      // walk of the inside test may stop at another side straight above or
      // below before it reaches that one.
      const _FPOINT mid(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, 0);
      bool onRing = false;
      for (size_t j = 0; j < near.size() && !onRing; ++j) {
        const size_t s = static_cast<size_t>(near[j]);
        onRing = SegmentDistanceSq(ring[s], ring[s + 1], mid) <= kGeomTolerance * kGeomTolerance;
      }
      const int where = onRing  ? 0
                        : index ? ClassifyPointInPolygonNear(mid, closed.data(), static_cast<int>(closed.size()),
                                                             index->closedSides, sides)
                                : ClassifyPointInPolygonArray(mid, closed.data(), static_cast<int>(closed.size()));
      if (where >= 0)
        inside += len * (cuts[c + 1] - cuts[c]);
    }
  }
}

// The polygons of a layer near a box, read once for the many points one
// cut asks about: each live polygon's ring with a grid of its sides, and the
// top-level polygon of its tree.
class NearPolygons {
public:
  NearPolygons(const KvtLayer& layer, const _FRECT& box) {
    const int count = layer.GetTableCount(KIND_POL);
    for (int id = 1; id <= count; ++id) {
      const _POL* p = layer.GetPol(id, 0);
      if (!p || RectOutcode(p->Box, box)) continue;
      auto e = std::make_unique<Entry>();
      if (!GetPolPointList(layer, id, e->ring, 0) || e->ring.size() < 4) continue;
      e->box = p->Box;
      e->excluded = (p->Flag & ELEM_EXCLUDED) != 0;
      e->top = id;
      for (int up = p->PAR, steps = 0; up >= 1 && up <= count && steps <= count; ++steps) {
        const _POL* q = layer.GetPol(up, 1);
        if (!q) break;
        ++e->depth;
        e->top = up;
        up = q->PAR;
      }
      entries.push_back(std::move(e));
    }
  }

  // The point lies in a covered polygon: in the tree of some top-level
  // polygon, the innermost polygon holding it is not a hole (a point on a
  // ring is not held by it).
  bool Covered(const _FPOINT& p, std::vector<int>& scratch) const {
    std::vector<std::pair<int, const Entry*>> deepest;  // top-level polygon -> innermost holder
    for (const auto& e : entries) {
      if (PointOutcode(p, e->box) ||
          ClassifyPointInPolygonNear(p, e->ring.data(), static_cast<int>(e->ring.size()), e->Grid(), scratch) <= 0 ||
          e->OnRing(p, scratch))
        continue;
      auto at = std::find_if(deepest.begin(), deepest.end(), [&](const auto& d) { return d.first == e->top; });
      if (at == deepest.end()) deepest.push_back({e->top, e.get()});
      else if (e->depth > at->second->depth) at->second = e.get();
    }
    return std::any_of(deepest.begin(), deepest.end(), [](const auto& d) { return !d.second->excluded; });
  }

  // The point lies on the ring of some polygon near the box.
  bool OnSomeRing(const _FPOINT& p, std::vector<int>& scratch) const {
    for (const auto& e : entries)
      if (e->OnRing(p, scratch)) return true;
    return false;
  }

private:
  struct Entry {
    std::vector<_FPOINT> ring;
    // Made when a point in the box first asks (most polygons near a cut's
    // box are never asked about).
    mutable std::unique_ptr<SegmentBoxGrid> grid;
    _FRECT box{0, 0, 0, 0};
    bool excluded = false;
    int top = 0;
    int depth = 0;

    // The point lies on a side, within the inside test's tolerance or the
    // rounding its split points carry. The inside test alone does not
    // tell: on a vertical side it answers by the parity of a ray moved off
    // the side (inside for a point on a polygon's left side, or on its
    // right side where x is negative).
    const SegmentBoxGrid& Grid() const {
      if (!grid) grid = std::make_unique<SegmentBoxGrid>(ring.data(), static_cast<int>(ring.size()));
      return *grid;
    }

    bool OnRing(const _FPOINT& p, std::vector<int>& scratch) const {
      const double tol = std::max(kGeomTolerance, 64 * DBL_EPSILON * std::max({std::fabs(p.x), std::fabs(p.y), 1.0}));
      if (p.x < box.x1 - tol || p.x > box.x2 + tol || p.y < box.y1 - tol || p.y > box.y2 + tol) return false;
      Grid().Candidates(_FPOINT(p.x - tol, p.y - tol, 0), _FPOINT(p.x + tol, p.y + tol, 0), scratch);
      for (const int s : scratch) {
        const size_t k = static_cast<size_t>(s);
        if (SegmentDistanceSq(ring[k], ring[k + 1], p) <= tol * tol) return true;
      }
      return false;
    }
  };
  std::vector<std::unique_ptr<Entry>> entries;
};

}  // namespace

std::unique_ptr<KvtLayer> ExtractArcsInRect(KvtLayer& layer, const _FRECT& rect, HxProgress* progress) {
  if (!layer.AnyArc()) return nullptr;
  std::unique_ptr<KvtLayer> out(Dup(layer, KvtLayer::kDupEmpty));
  if (!out) return nullptr;
  out->SetPathName(u"");
  out->SetTitle(layer.GetTitle());
  const bool paper = out->IsPaper();
  if (paper) out->ConvertToRect(0);
  out->SetRotRect(HxRotRect(rect));
  CopyClippedArcs(layer, *out, rect, progress);
  out->UpdateAllBounds();
  if (paper) out->ConvertToPaper();
  if (!out->AnyArc()) return nullptr;
  return out;
}

double ArcShareInside(const KvtLayer& layer, int arc, const std::vector<_FPOINT>& ring) {
  const _ARC* a = layer.GetArc(arc, 0);
  if (!a || !a->AP || ring.size() < 3) return 0;
  const std::vector<_FPOINT> closed = ClosedRing(layer, ring);
  double inside = 0, total = 0;
  RunShareInside(layer, a->AP, a->nAP, closed, inside, total);
  return total > 0 ? inside / total : 0;  // an arc of no length has no share
}

double PolygonShareInside(const KvtLayer& layer, int pol, const std::vector<_FPOINT>& ring) {
  if (!layer.GetPol(pol, 0) || ring.size() < 3) return 0;
  std::vector<_FPOINT> outer;
  if (!GetPolPointList(layer, pol, outer, 0) || outer.size() < 4) return 0;
  std::list<std::vector<_FPOINT>> holes;
  GetHoleRingList(layer, pol, holes, 0);
  std::unique_ptr<KvtLayer> scratch(Dup(layer, KvtLayer::kDupEmpty));
  if (!scratch) return 0;
  const std::vector<_FPOINT> clip = ClosedRing(layer, ring);
  LayerEditSteps::AddArc(*scratch, outer.data(), static_cast<int>(outer.size()), 0);
  for (const auto& h : holes)
    if (h.size() >= 4) LayerEditSteps::AddArc(*scratch, h.data(), static_cast<int>(h.size()), 0);
  LayerEditSteps::AddArc(*scratch, clip.data(), static_cast<int>(clip.size()), 0);
  LayerTopologySteps::BuildNodeHash(*scratch, 0, nullptr);
  IntersectArcs(*scratch, 0xB, 0, nullptr, nullptr, nullptr, nullptr);
  RebuildPolygons(*scratch, 0, 1, 1, nullptr, nullptr);
  double area = 0;
  GetPolArea(layer, pol, area, 1, 0);
  area = std::fabs(area);
  if (!(area > 0)) return 0;  // a polygon of no area has no share
  // A piece's own area is its boundary ring less the rings of the pieces
  // nested straight in it (a hole lying wholly inside the ring is one).
  const int pieces = scratch->GetTableCount(KIND_POL);
  std::vector<double> nested(static_cast<size_t>(pieces) + 1, 0.0);
  for (int c = 1; c <= pieces; ++c) {
    const _POL* child = scratch->GetPol(c, 0);
    if (!child || !child->PBA || child->PAR < 1 || child->PAR > pieces || child->PAR == c) continue;
    double h = 0;
    GetRingArea(*scratch, child->PBA, child->nPBA, &h, 0);
    nested[static_cast<size_t>(child->PAR)] += std::fabs(h);
  }
  double sum = 0;
  for (int k = 1; k <= pieces; ++k) {
    const _POL* p = scratch->GetPol(k, 0);
    if (!p || !p->PBA) continue;
    _FPOINT q = p->CP;
    if (q.z <= 0 && !GetPolInnerPoint(*scratch, k, q, 0, 0)) continue;
    if (ClassifyPointInPolygon(q, outer) <= 0 || ClassifyPointInPolygon(q, clip) <= 0) continue;
    bool inHole = false;
    for (const auto& h : holes) inHole = inHole || ClassifyPointInPolygon(q, h) > 0;
    if (inHole) continue;
    double a = 0;
    GetRingArea(*scratch, p->PBA, p->nPBA, &a, 0);
    sum += std::fabs(a) - nested[static_cast<size_t>(k)];
  }
  return sum / area;
}

int ClipKinds::FindInPolygon(const KvtLayer& layer, const std::vector<_FPOINT>& ring, int touching, int selectFound,
                             double minShare, _FRECT& box, LayerEditSteps::CompactPick& pick) const {
  HxArray<_FPOINT> points;
  for (const _FPOINT& p : ring) points.Add(p);
  const HxArray<int> ends;
  std::vector<_ITEMID> found;
  const int kinds[4] = {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT};
  const int on[4] = {arcs, nodes, polygons, points_};
  for (int k = 0; k < 4; ++k) {
    if (!on[k]) continue;
    const size_t start = found.size();
    SearchByPolygonSimple(layer, points, ends, kinds[k], found, touching, 0);
    if (minShare >= 0 && (kinds[k] == KIND_ARC || kinds[k] == KIND_POL))
      for (size_t i = found.size(); i-- > start;) {
        const double share = kinds[k] == KIND_ARC ? ArcShareInside(layer, found[i].ID, ring)
                                                   : PolygonShareInside(layer, found[i].ID, ring);
        if (share < minShare) found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
      }
  }
  box = RingBox(ring);
  if (found.empty() && selectFound) {
    pick = {};
    return 0;
  }
  auto same = [](const _ITEMID& a, const _ITEMID& b) {
    return a.Type == b.Type && a.Flag == b.Flag && a.Sub == b.Sub && a.LayerID == b.LayerID && a.ID == b.ID &&
           a.Index == b.Index;
  };
  for (size_t i = found.size(); i-- > 1;)
    for (size_t j = 0; j < i; ++j)
      if (same(found[i], found[j])) {
        found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  pick = LayerEditSteps::SelectedElements(layer);
  std::vector<uint8_t>* marks[4] = {&pick.arcs, &pick.nodes, &pick.pols, &pick.pnts};
  for (int k = 0; k < 4; ++k) {
    if (!on[k]) continue;
    std::vector<uint8_t>& m = *marks[k];
    std::fill(m.begin(), m.end(), uint8_t{0});
    for (const _ITEMID& item : found)
      if (item.Type == kinds[k] && (item.LayerID == 0 || item.LayerID == layer.GetId()) && item.ID >= 1 &&
          static_cast<size_t>(item.ID) < m.size())
        m[static_cast<size_t>(item.ID)] = 1;
    if (selectFound) continue;
    for (int id = 1; id < static_cast<int>(m.size()); ++id) {
      const bool live = k == 0   ? layer.GetArc(id) != nullptr
                        : k == 1 ? layer.GetNode(id) != nullptr
                        : k == 2 ? layer.GetPol(id) != nullptr
                                 : layer.GetPnt(id) != nullptr;
      m[static_cast<size_t>(id)] = live && !m[static_cast<size_t>(id)];
    }
  }
  return 1;
}

void ApplyClipFrame(KvtLayer& layer, const _FRECT& rect, int addFrame, const std::vector<_FPOINT>* ring) {
  CoordInfo frame;
  frame.SetData(layer.Info());
  if (frame.IsPaper()) frame.ConvertToRect(0);
  if (KvtImage* image = LoadBkImageDocument(layer)) {
    std::unique_ptr<KvtImage> made;
    _FRECT e(0, 0, 0, 0);
    frame.GetBounds(e);
    if (ring) {
      std::vector<_LPOINT> px;
      for (const _FPOINT& p : *ring) {
        _LPOINT q;
        image->MapToPixel(p, q);
        px.push_back(q);
      }
      std::unique_ptr<KvtImage> cut(image->CropToPolygon(&px));
      if (cut) {
        auto white = std::make_unique<KvtImage>();
        if (KvtImage::Create(white.get(), cut->GetWidth(), KvtImage::GetHeight(cut.get()), cut->GetBitCount(),
                             cut->GetColorCount(), cut->GetPalette(), 1)) {
          white->CopyRectMasked(0, 0, cut->GetWidth(), KvtImage::GetHeight(cut.get()), cut.get(), 0, 0);
          white->SetData(cut->Info());
          made = std::move(white);
        }
      }
    } else {
      const int W = image->GetWidth(), H = KvtImage::GetHeight(image);
      const double w = e.x2 - e.x1, h = e.y2 - e.y1;
      const double sx = w > 0 ? (W - 1) / w : 1, sy = h > 0 ? (H - 1) / h : 1;
      const int c0 = static_cast<int>(sx * (rect.x1 - e.x1) + 0.5), c1 = static_cast<int>(sx * (rect.x2 - e.x1) + 0.5);
      const int r0 = static_cast<int>((H - 1) - sy * (rect.y2 - e.y1) + 0.5);
      const int r1 = static_cast<int>((H - 1) - sy * (rect.y1 - e.y1) + 0.5);
      made.reset(image->Crop(c0, r0, c1, r1));
    }
    if (made) AdoptBkImage(layer, std::move(made), u"", 1);
  } else {
    layer.SetBkImageInfo(LayerBkImage());
  }
  frame.SetBounds(rect);
  if (layer.IsPaper()) frame.ConvertToPaper();
  LayerEditSteps::SetCoordInfo(layer, frame.Info());
  if (addFrame) AddFrameBorder(layer, 0);
  LayerEditSteps::Pack(layer);
  ChangeAllFlags(layer, ELEM_ERROR, 0);
}

namespace {

// The vertices of the layer's arcs near the box that lie on the ring (at
// its corners or exactly on its sides): where a source ring only touches
// the ring there (a comb's notch at the ring's corner, a hole's corner on
// its side), the crossing search leaves the rim whole, and a rim piece
// passing such a point may run inside a polygon on one side of it and
// along its border or outside on the other.
std::vector<_FPOINT> VerticesOnRing(const KvtLayer& layer, const _FRECT& box, const std::vector<_FPOINT>& ring,
                                    const SegmentBoxGrid& sides) {
  std::set<std::pair<double, double>> found;
  std::vector<int> near;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = layer.GetArc(i, 0);
    if (!a || !a->AP || RectOutcode(a->Box, box) || !ArcNearSides(a->AP, a->nAP, ring.data(), sides, 0, near))
      continue;
    for (int k = 0; k < a->nAP; ++k) {
      const _FPOINT& p = a->AP[k];
      if (PointOutcode(p, box)) continue;
      sides.Candidates(p, p, near);
      for (const int s : near) {
        const _FPOINT &u = ring[static_cast<size_t>(s)], &v = ring[static_cast<size_t>(s) + 1];
        if (p.x < std::min(u.x, v.x) || p.x > std::max(u.x, v.x) || p.y < std::min(u.y, v.y) ||
            p.y > std::max(u.y, v.y) || Orient2d(u, v, p) != 0)
          continue;
        found.emplace(p.x, p.y);
        break;
      }
    }
  }
  std::vector<_FPOINT> out;
  for (const auto& [x, y] : found) out.emplace_back(x, y, 0);
  return out;
}

// A rim piece through such a point (at a vertex or inside a segment) is
// judged run by run between those points, each covered run an arc of the
// result; false (nothing done) for a piece through none of them.
bool AddCoveredRuns(KvtLayer& out, const _FPOINT* v, int n, const std::vector<_FPOINT>& touches,
                    const NearPolygons& near, std::vector<int>& scratch) {
  // The piece's points with the touching points put in, and where it is cut.
  std::vector<_FPOINT> pts{v[0]};
  std::vector<size_t> cuts{0};
  for (int k = 0; k + 1 < n; ++k) {
    const _FPOINT &a = v[k], &b = v[k + 1];
    std::vector<std::pair<double, _FPOINT>> on;
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    for (const _FPOINT& t : touches) {
      // On the piece within the rounding its split points carry.
      const double slack = 64 * DBL_EPSILON * std::max({std::fabs(t.x), std::fabs(t.y), 1.0});
      if (t.x < std::min(a.x, b.x) - slack || t.x > std::max(a.x, b.x) + slack || t.y < std::min(a.y, b.y) - slack ||
          t.y > std::max(a.y, b.y) + slack)
        continue;
      if ((t.x == a.x && t.y == a.y) || !(std::fabs(Orient2d(a, b, t)) <= slack * len)) continue;
      if (t.x == b.x && t.y == b.y) {
        if (k + 2 < n) on.emplace_back(1.0, t);
        continue;
      }
      on.emplace_back((t.x - a.x) * (b.x - a.x) + (t.y - a.y) * (b.y - a.y), t);
    }
    std::sort(on.begin(), on.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    bool endCut = false;
    for (const auto& [key, t] : on) {
      if (t.x == b.x && t.y == b.y) {
        endCut = true;
        continue;
      }
      pts.push_back(t);
      cuts.push_back(pts.size() - 1);
    }
    pts.push_back(b);
    if (endCut) cuts.push_back(pts.size() - 1);
  }
  if (cuts.size() == 1) return false;
  cuts.push_back(pts.size() - 1);
  for (size_t c = 0; c + 1 < cuts.size(); ++c) {
    const size_t from = cuts[c], to = cuts[c + 1];
    if (to <= from) continue;
    // The middle of the run, by its length in the frame's own coordinates.
    double total = 0;
    for (size_t k = from; k < to; ++k) total += std::hypot(pts[k + 1].x - pts[k].x, pts[k + 1].y - pts[k].y);
    _FPOINT mid = pts[from];
    double walked = 0;
    for (size_t k = from; k < to; ++k) {
      const double step = std::hypot(pts[k + 1].x - pts[k].x, pts[k + 1].y - pts[k].y);
      if (walked + step >= total / 2 && step > 0) {
        const double t = (total / 2 - walked) / step;
        mid = _FPOINT(pts[k].x + t * (pts[k + 1].x - pts[k].x), pts[k].y + t * (pts[k + 1].y - pts[k].y), 0);
        break;
      }
      walked += step;
    }
    // A run along a source ring (a hole's side on the ring) is that ring's
    // arc, which the cut keeps already.
    if (total > 0 && near.Covered(mid, scratch) && !near.OnSomeRing(mid, scratch))
      LayerEditSteps::AddArc(out, pts.data() + from, static_cast<int>(to - from + 1), 0);
  }
  return true;
}

// Arcs whose vertices are all one point bound nothing, as a repeated vertex
// adds nothing to an OGC ring (us-atlas holds such arcs between the runs of
// a border): they go before the polygons are rebuilt, which would trace
// them as loops and close no face.
void DeletePointArcs(KvtLayer& layer) {
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = layer.GetArc(i, 0);
    if (!a || !a->AP || a->nAP < 1) continue;
    bool point = true;
    for (int k = 1; k < a->nAP && point; ++k) point = layer.IsSamePoint(a->AP[k], a->AP[0]) != 0;
    if (point) LayerEditSteps::DeleteArc(layer, i);
  }
}

}  // namespace

namespace {

// How near a vertex a crossing of the cut is taken at that vertex: the
// tenth of a millimetre of the arc split, but never more than the layer's
// epsilon. A crossing a few hundredths of a millimetre from a corner taken
// at the corner moves the ring there (a sliver of area), and the ring's own
// split at the exact crossing then meets the corner's at no node: the
// piece's ring touches itself where the two were rounded apart.
double CutSplitTolerance(const KvtLayer& layer, const _FPOINT* points, int count) {
  const double tol = SplitTolerance(layer, points, count);
  const double eps = layer.GetEpsilon();
  return eps > 0 ? std::min(tol, eps) : tol;
}

}  // namespace

namespace {

// The cut polygons closed along the ring: its pieces inside a source
// polygon become arcs of the result.
void AddRimPieces(KvtLayer& layer, KvtLayer& out, const std::vector<_FPOINT>& ring, const _FRECT& box,
                  const SegmentBoxGrid& ringGrid) {
  std::unique_ptr<KvtLayer> rim(Dup(layer, KvtLayer::kDupEmpty));
  if (!rim) return;
  const int r = LayerEditSteps::AddArc(*rim, ring.data(), static_cast<int>(ring.size()), 0);
  std::vector<int> sideScratch;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = layer.GetArc(i, 0);
    if (!a || !a->AP || RectOutcode(a->Box, box)) continue;
    // Every rim piece made so far, not only the first: an earlier arc's
    // splits may have left this arc's crossings in any of them.
    const double arcTol = CutSplitTolerance(*rim, a->AP, a->nAP);
    // Rim pieces lie on the ring's sides: an arc near none of them splits none.
    if (!ArcNearSides(a->AP, a->nAP, ring.data(), ringGrid, arcTol, sideScratch)) continue;
    std::vector<int> pending;
    for (int k = r; k <= rim->GetTableCount(KIND_ARC); ++k)
      if (const _ARC* piece = rim->GetArc(k, 0); piece && !RectOutcodeTol(piece->Box, a->Box, arcTol))
        pending.push_back(k);
    const SegmentBoxGrid arcGrid(a->AP, a->nAP);
    for (size_t q = 0; q < pending.size() && q < 100000; ++q) {
      const int before = rim->GetTableCount(KIND_ARC);
      if (rim->GetArc(pending[q], 0) && SplitArcAtPolyline(*rim, pending[q], a->AP, a->nAP, arcGrid, arcTol)) {
        pending.push_back(pending[q]);
        for (int k = before + 1; k <= rim->GetTableCount(KIND_ARC); ++k) pending.push_back(k);
      }
    }
  }
  // A rim piece whose middle lies on a source ring runs along an arc
  // of the layer, which the cut keeps already.
  const NearPolygons near(layer, box);
  const std::vector<_FPOINT> touches = VerticesOnRing(layer, box, ring, ringGrid);
  std::vector<int> scratch;
  // The rim's splits compute each crossing again, from the other side:
  // an end a unit in the last place off the node of the arc's split can
  // fall in another cell of the node hash, and the two would stay apart.
  // Such an end takes the node's point.
  LayerNodeHash nodesAt;
  LayerTopologySteps::HashNodes(out, nodesAt);
  for (int i = 1; i <= rim->GetTableCount(KIND_ARC); ++i) {
    _ARC* a = rim->GetArc(i, 0);
    if (!a || !a->AP || a->nAP < 2) continue;
    for (_FPOINT* end : {&a->AP[0], &a->AP[a->nAP - 1]})
      if (const int node = LayerTopologySteps::FindHashedNodeNear(out, *end, nodesAt))
        end->x = out.GetNode(node, 0)->P.x, end->y = out.GetNode(node, 0)->P.y;
    if (AddCoveredRuns(out, a->AP, a->nAP, touches, near, scratch)) continue;
    // The middle is found and walked to by one measure (a ground length
    // walked with the frame's unit lengths would miss it far from the
    // frame's centre, leaving the piece judged by its end on the ring).
    _FPOINT mid(0, 0, 0);
    if (!GetArcMidPoint(*rim, i, &mid, nullptr, nullptr, 0)) continue;
    if (near.Covered(mid, scratch) && !near.OnSomeRing(mid, scratch)) LayerEditSteps::AddArc(out, a->AP, a->nAP, 0);
  }
}

}  // namespace

namespace {

// A hole may touch its shell, or another hole, at a vertex of its own that
// lies inside a side of the other ring: the two arcs are cut there and meet
// in a node, so that a piece the cut pinches at that point is traced as the
// two pieces it is (the cut's crossings, computed, no longer pass exactly
// through the vertex). Polygons whose box meets `box` only.
void NodeHoleTouches(KvtLayer& layer, const _FRECT& box) {
  HxArray<_FPOINT> touches;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    const _POL* p = layer.GetPol(i, 0);
    if (!p || p->nPCH <= 0 || (p->Flag & ELEM_EXCLUDED) || RectOutcode(p->Box, box)) continue;
    PolygonRings rings;
    std::list<std::vector<_FPOINT>> holes;
    if (!GetPolPointList(layer, i, rings.shell, 0) || rings.shell.size() < 4) continue;
    GetHoleRingList(layer, i, holes, 0);
    if (holes.empty()) continue;
    rings.holes.assign(holes.begin(), holes.end());
    for (const _FPOINT& q : PolygonRingTouches(rings)) touches.Add(q);
  }
  if (touches.GetSize() > 0) AutoCrossInsertNodes(layer, touches, 0, 0, nullptr, nullptr);
}

}  // namespace

namespace {

// What of the layer the cut can reach: the arcs whose box meets `box`, the
// polygons whose box meets it with their children, and every arc of those
// polygons (their rings are walked whole). The rest goes before the end
// all the same: an arc outside the box is never kept, nor is a polygon of
// such arcs. Points are few and stay.
LayerCopyKeep CutReach(KvtLayer& layer, const _FRECT& box) {
  LayerCopyKeep keep;
  const int arcs = layer.GetTableCount(KIND_ARC), pols = layer.GetTableCount(KIND_POL);
  keep.arcs.assign(static_cast<size_t>(std::max(arcs, 0)) + 1, 0);
  keep.pols.assign(static_cast<size_t>(std::max(pols, 0)) + 1, 0);
  for (int i = 1; i <= arcs; ++i)
    if (const _ARC* a = layer.GetArc(i, 0); a && !RectOutcode(a->Box, box)) keep.arcs[static_cast<size_t>(i)] = 1;
  auto keepPol = [&](int id) {
    const _POL* p = layer.GetPol(id, 0);
    if (!p) return;
    keep.pols[static_cast<size_t>(id)] = 1;
    for (int k = 0; k < p->nPBA && p->PBA; ++k)
      if (const int a = std::abs(p->PBA[k]); a >= 1 && a <= arcs) keep.arcs[static_cast<size_t>(a)] = 1;
  };
  for (int i = 1; i <= pols; ++i) {
    const _POL* p = layer.GetPol(i, 0);
    if (!p || RectOutcode(p->Box, box)) continue;
    keepPol(i);
    for (int k = 0; k < p->nPCH && p->PCH; ++k)
      if (p->PCH[k] >= 1 && p->PCH[k] <= pols) keepPol(p->PCH[k]);
  }
  return keep;
}

}  // namespace

std::unique_ptr<KvtLayer> CutByPolygon(KvtLayer& layer, const std::vector<_FPOINT>& ringIn, int selectedOnly,
                                       int addFrame) {
  if (ringIn.size() < 3) return nullptr;
  if (!AcceptAreaRing("CutByPolygon", ringIn)) return nullptr;
  const std::vector<_FPOINT> ring = ClosedRing(layer, ringIn);
  const _FRECT box = RingBox(ring);
  // Only what meets the ring's box can be kept: the polygons there are
  // checked, and the cut runs on the layer with the invalid ones repaired
  // (a copy kept while the layer stays unchanged).
  if (const RepairedLayerUse valid = UseRepairedCopy("CutByPolygon", layer, &box))
    return CutByPolygon(*valid, ringIn, selectedOnly, addFrame);
  // The cut works on its own copy of what it can reach and only reads the
  // layer: several threads may cut one layer (or its kept repaired copy)
  // side by side.
  if (layer.GetLoadState() == KvtLoadDeferred) LoadDeferred(layer, 0, nullptr);
  std::unique_ptr<KvtLayer> out(DupKeeping(layer, CutReach(layer, box)));
  if (!out) return nullptr;
  out->SetPathName(u"");
  const bool hasPols = layer.AnyPolygon() != 0;
  if (hasPols) NodeHoleTouches(*out, box);
  // Arcs are split where the ring crosses them (every piece then lies on
  // one side), each arc a bounded number of times.
  const RingIndex ringIndex(ring);
  const SegmentBoxGrid& ringGrid = ringIndex.sides;
  const double ringTol = CutSplitTolerance(*out, ring.data(), static_cast<int>(ring.size()));
  const int n = out->GetTableCount(KIND_ARC);
  std::vector<int> near;
  for (int i = 1; i <= n; ++i) {
    if (selectedOnly && !out->TestArcFlags(i, ELEM_SELECTED)) continue;
    if (const _ARC* a = out->GetArc(i, 0); !a || RectOutcode(a->Box, box)) continue;  // the ring cannot cross it
    // Nor can it cross an arc near none of its sides.
    if (const _ARC* a = out->GetArc(i, 0); !ArcNearSides(a->AP, a->nAP, ring.data(), ringGrid, ringTol, near)) continue;
    std::vector<int> pending{i};
    for (size_t q = 0; q < pending.size() && q < 100000; ++q) {
      const int before = out->GetTableCount(KIND_ARC);
      if (out->GetArc(pending[q], 0) &&
          SplitArcAtPolyline(*out, pending[q], ring.data(), static_cast<int>(ring.size()), ringGrid, ringTol)) {
        pending.push_back(pending[q]);
        for (int k = before + 1; k <= out->GetTableCount(KIND_ARC); ++k) pending.push_back(k);
      }
    }
  }
  ChangeAllFlags(*out, ELEM_SELECTED, 0);
  for (int i = 1; i <= out->GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = out->GetArc(i, 0);
    if (!a || !a->AP) continue;
    if (RectOutcode(a->Box, box)) continue;
    // An arc whose box meets no side's box lies wholly on one side of the
    // ring: one point of it tells which.
    bool keep = false;
    if (!ArcNearSides(a->AP, a->nAP, ringIndex.closed.data(), ringIndex.closedSides, 16 * kGeomTolerance, near)) {
      const _FPOINT mid = a->nAP > 1 ? _FPOINT((a->AP[0].x + a->AP[1].x) / 2, (a->AP[0].y + a->AP[1].y) / 2, 0)
                                     : a->AP[0];
      keep = ClassifyPointInPolygonNear(mid, ringIndex.closed.data(), static_cast<int>(ringIndex.closed.size()),
                                        ringIndex.closedSides, near) >= 0;
    } else {
      double inside = 0, total = 0;
      RunShareInside(*out, a->AP, a->nAP, ring, inside, total, &ringIndex);
      keep = total > 0 ? inside >= 0.5 * total : ClassifyPointInPolygon(a->AP[0], ring) >= 0;
    }
    if (keep) ChangeFlags(*out, KIND_ARC, i, 0, ELEM_SELECTED);
  }
  for (int i = 1; i <= out->GetTableCount(KIND_PNT); ++i)
    if (const _PNT* p = out->GetPnt(i, 0); p && ClassifyPointInPolygon(p->GetP(), ring) >= 0)
      ChangeFlags(*out, KIND_PNT, i, 0, ELEM_SELECTED);
  for (int i = 1; i <= out->GetTableCount(KIND_ARC); ++i) {
    _ARC* a = out->GetArc(i, 0);
    if (!a || (a->Flag & ELEM_SELECTED)) continue;
    LayerEditSteps::DropArc(*out, i);
  }
  for (int i = 1; i <= out->GetTableCount(KIND_PNT); ++i)
    if (_PNT* p = out->GetPnt(i, 0); p && !(p->Flag & ELEM_SELECTED)) p->Status = 0;
  if (hasPols) DeletePointArcs(*out);
  if (hasPols) AddRimPieces(layer, *out, ring, box, ringGrid);
  // What lies outside the ring is gone: the rest is packed now (the frame
  // packs it in the end all the same, keeping the order), so that the
  // noding, the node rebuilds and the tables' growth below walk only what
  // is kept, not the whole layer's records.
  LayerEditSteps::Pack(*out);
  LayerTopologySteps::BuildNodeHash(*out, 0, nullptr);
  // Neighbours that each carry their own copy of a shared border (as layers
  // read from GeoJSON or shapefiles do) would give faces bounded by both
  // copies: the kept arcs are noded together and the copies made one first.
  // A layer whose arcs share no vertex inside them (borders stored once) is
  // left as it is.
  if (hasPols) {
    HxArray<_FPOINT> parting;
    int shared = 0;
    if (AutoCrossAddJunctionPoints(*out, parting, 0, &shared) > 0 || shared > 0) {
      AutoCross(out.get(), 0, kCrossNodesOnArcs, nullptr, nullptr);
    } else {
      // Kept arcs that run along each other over part of their length (a
      // polygon's side along a neighbour's tooth tops, each stored whole)
      // may share no vertex inside both: they meet where a vertex of one
      // lies inside the other's side, or an end of one on a vertex inside
      // the other, and no face is bounded by the overlapping runs until
      // both are cut there (the crossings of the noding above find such
      // places too). Only a layer with such places is noded, at them.
      HxArray<_FPOINT> onArcs;
      if (CollectVerticesOnArcs(*out, onArcs, box) > 0) AutoCrossInsertNodes(*out, onArcs, 0, 0, nullptr, nullptr);
    }
  }
  ChangeAllFlags(*out, ELEM_SELECTED, 0);
  ApplyClipFrame(*out, box, addFrame, &ring);
  if (hasPols) {
    out->ClearUnions(KIND_POL);
    RebuildPolygons(*out, out->GetPolType(), 1, 1, nullptr, nullptr);
    SourcePolLocator sourceAt(layer, box);
    for (int k = 1; k <= out->GetTableCount(KIND_POL); ++k) {
      const _POL* p = out->GetPol(k, 0);
      if (!p) continue;
      // A face of no ring (an arc along the ring where a polygon only
      // touches it from outside) covers nothing.
      if (std::vector<_FPOINT> outline; !GetPolPointList(*out, k, outline, 0) || outline.size() < 4) {
        ChangeFlags(*out, KIND_POL, k, 0, ELEM_EXCLUDED);
        continue;
      }
      _FPOINT q = p->CP;
      if (q.z <= 0 && !GetPolInnerPoint(*out, k, q, 0, 0)) continue;
      const int d = sourceAt.At(q);
      if (d <= 0 || !layer.GetPol(d, 0) || (layer.GetPol(d, 0)->Flag & ELEM_EXCLUDED)) {
        ChangeFlags(*out, KIND_POL, k, 0, ELEM_EXCLUDED);  // a face of no source polygon, or a hole
        continue;
      }
      CopyElementRow(*out, KIND_POL, k, layer, d);
      const _FPOINT fixed = layer.GetPol(d, 0)->CP;
      if (fixed.z == 2.0 && LayerTopologySteps::FindPolAtPoint(*out, fixed, 0, 0) == k) out->GetPol(k, 0)->CP = fixed;
    }
  } else if (KvtDb* rows = out->GetDb(KIND_POL)) {
    rows->SetRecordCount(0);  // no polygons, no polygon rows (the layer's own stay)
  }
  return out;
}
