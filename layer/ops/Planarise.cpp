#include "layer/io/LayerFiles.h"
#include "layer/ops/Planarise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "geom/Orientation.h"
#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "geom/SegmentBoxGrid.h"
#include "geom/SegmentCross.h"
#include "geom/Simplify.h"
#include "layer/KvtLayer.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/ops/ArcCross.h"
#include "layer/ops/NodeInsert.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

bool LiveArcRec(const _ARC* a) { return a && a->Status == 1 && a->AP; }

// Sorted, distinct IDs of the indexed arcs whose boxes meet box.
void ArcsInBox(const KvtLayerCoverQuad& cover, const _FRECT& box, std::vector<int>& ids) {
  ids.clear();
  cover.SearchRect(box, ids);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

bool BoxesMeet(const _FRECT& a, const _FRECT& b) { return RectOutcode(a, b) == 0; }

// The segment grids of a layer's longer arcs, each made when first asked
// for; the arcs must not change while it is in use.
class ArcSegmentGrids {
public:
  explicit ArcSegmentGrids(const KvtLayer& layer)
      : grids(static_cast<size_t>(std::max(layer.GetTableCount(KIND_ARC), 0)) + 1) {}
  const SegmentBoxGrid* Of(int id, const _ARC& a) {
    if (a.nAP < kMinVertices || id < 1 || static_cast<size_t>(id) >= grids.size()) return nullptr;
    std::unique_ptr<SegmentBoxGrid>& g = grids[static_cast<size_t>(id)];
    if (!g) g = std::make_unique<SegmentBoxGrid>(a.AP, a.nAP);
    return g.get();
  }

private:
  // Shorter arcs are read whole: a grid would cost more than it spares.
  static constexpr int kMinVertices = 16;
  std::vector<std::unique_ptr<SegmentBoxGrid>> grids;
};

void ProgressText(HxProgress* progress, const std::u16string& text) {
  if (!progress) return;
  progress->SetText(text);
  progress->SetPos(0);
}

}  // namespace

int CollectCrossings(KvtLayer& layer, HxArray<_FPOINT>& points, int nSel, int /*ignored*/,
                     const HxArray<_FPOINT>* clip, HxProgress* progress) {
  _FRECT clipBox(-1e308, -1e308, 1e308, 1e308);
  if (clip && clip->GetSize() > 0) {
    clipBox = _FRECT((*clip)[0].x, (*clip)[0].y, (*clip)[0].x, (*clip)[0].y);
    for (int k = 1; k < clip->GetSize(); ++k) {
      clipBox.x1 = std::min(clipBox.x1, (*clip)[k].x), clipBox.x2 = std::max(clipBox.x2, (*clip)[k].x);
      clipBox.y1 = std::min(clipBox.y1, (*clip)[k].y), clipBox.y2 = std::max(clipBox.y2, (*clip)[k].y);
    }
  }
  points.RemoveAll();
  LayerCoverAdapter view(layer);
  KvtLayerCoverQuad cover;
  cover.BuildArcs(&view, (nSel & kCrossOnlySelected) ? 1 : 0);
  const int count = layer.GetTableCount(KIND_ARC);
  const unsigned mask = std::min(HxProgress::GetStepMask(static_cast<unsigned>(count)), 63u);
  if (progress) progress->SetPos(0);
  const bool bySelection = (nSel & (kCrossAnySelected | kCrossOnlySelected)) != 0;
  std::vector<int> near;
  HxArray<_FPOINT> local;
  HxArray<_FPOINT>& out = bySelection ? points : local;
  ArcSegmentGrids grids(layer);
  for (int i = 1; i <= count; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    const _ARC* a = layer.GetArc(i);
    if (!LiveArcRec(a) || !BoxesMeet(a->Box, clipBox)) continue;
    const bool aSel = (a->Flag & ELEM_SELECTED) != 0;
    if ((nSel & kCrossOnlySelected) && !aSel) continue;
    ArcsInBox(cover, a->Box, near);
    for (auto it = near.rbegin(); it != near.rend() && *it >= i; ++it) {
      const _ARC* b = layer.GetArc(*it);
      if (!LiveArcRec(b) || !BoxesMeet(a->Box, b->Box)) continue;
      if (bySelection) {
        const bool bSel = (b->Flag & ELEM_SELECTED) != 0;
        const bool take = (!(nSel & kCrossOnlySelected) && (!(nSel & kCrossAnySelected) || aSel)) || bSel;
        if (!take) continue;
      }
      ArcCrossPoints(*a, *b, clip, out, grids.Of(i, *a), grids.Of(*it, *b));
    }
  }
  if (!bySelection) points.Append(local);
  return points.GetSize();
}

int CollectCrossingsWith(KvtLayer& layer, KvtLayer& other, HxArray<_FPOINT>& points, int nSelThis, int nSelOther,
                         int /*ignored*/, HxProgress* progress) {
  points.RemoveAll();
  LayerCoverAdapter view(other);
  KvtLayerCoverQuad cover;
  cover.BuildArcs(&view, (nSelOther & 1) ? 1 : 0);
  const int count = layer.GetTableCount(KIND_ARC);
  const unsigned mask = std::min(HxProgress::GetStepMask(static_cast<unsigned>(count)), 63u);
  if (progress) progress->SetPos(0);
  std::vector<int> near;
  HxArray<_FPOINT> local;
  ArcSegmentGrids grids(layer), otherGrids(other);
  for (int i = 1; i <= count; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    const _ARC* a = layer.GetArc(i);
    if (!LiveArcRec(a) || ((nSelThis & 1) && !(a->Flag & ELEM_SELECTED))) continue;
    ArcsInBox(cover, a->Box, near);
    for (int j : near) {
      const _ARC* b = other.GetArc(j);
      if (!LiveArcRec(b) || ((nSelOther & 1) && !(b->Flag & ELEM_SELECTED)) || !BoxesMeet(a->Box, b->Box)) continue;
      ArcCrossPoints(*a, *b, nullptr, local, grids.Of(i, *a), otherGrids.Of(j, *b));
    }
  }
  points.Append(local);
  return points.GetSize();
}

namespace {

// How near a side a vertex lies on it: within the rounding that crossing
// points and cut vertices carry at the vertex's magnitude (64 units in the
// last place), never farther than the layer's epsilon. A side bent through
// such a vertex moves by no more than that rounding; a wider reach (the
// epsilon itself) would bend a long straight side, a cell's border, onto
// every vertex of a coast beside it.
double NearSideReach(const _FPOINT& v, double eps) {
  const double rounding = 64 * std::numeric_limits<double>::epsilon() * std::max({std::fabs(v.x), std::fabs(v.y), 1.0});
  return eps > 0 ? std::min(eps, rounding) : rounding;
}

// The vertices of `a` within that reach of a side of `b` (not within it of
// the side's ends), into out. A vertex exactly on the side counts too: the
// exact search ran before the sides were cut at their crossings, and a
// side between two rounded crossings can pass exactly through a corner the
// whole side passed a fraction of a unit in the last place beside.
void VerticesNearArc(const _ARC& a, const _ARC& b, double eps, const SegmentBoxGrid* gridB, std::vector<int>& near,
                     HxArray<_FPOINT>& out) {
  for (int k = 0; k < a.nAP; ++k) {
    const _FPOINT& v = a.AP[k];
    const double reach = NearSideReach(v, eps);
    if (v.x < b.Box.x1 - reach || v.x > b.Box.x2 + reach || v.y < b.Box.y1 - reach || v.y > b.Box.y2 + reach) continue;
    const _FPOINT lo(v.x - reach, v.y - reach, 0), hi(v.x + reach, v.y + reach, 0);
    if (gridB) {
      gridB->Candidates(lo, hi, near);
    } else {
      near.resize(static_cast<size_t>(b.nAP - 1));
      for (int j = 0; j + 1 < b.nAP; ++j) near[static_cast<size_t>(j)] = j;
    }
    for (const int j : near) {
      const _FPOINT& q1 = b.AP[j];
      const _FPOINT& q2 = b.AP[j + 1];
      if (std::max(q1.x, q2.x) < lo.x || std::min(q1.x, q2.x) > hi.x || std::max(q1.y, q2.y) < lo.y ||
          std::min(q1.y, q2.y) > hi.y || HxPointNear(v, q1, reach) || HxPointNear(v, q2, reach))
        continue;
      const double d = SegmentDistanceSq(q1, q2, v);
      if (d <= reach * reach) {
        out.Add(_FPOINT(v.x, v.y, kArcMeetCross));
        break;
      }
    }
  }
}

}  // namespace

int CollectVerticesNearWith(KvtLayer& layer, KvtLayer& other, HxArray<_FPOINT>& points, int nSelThis, int nSelOther) {
  const double eps = layer.GetEpsilon();
  LayerCoverAdapter view(other);
  KvtLayerCoverQuad cover;
  cover.BuildArcs(&view, (nSelOther & 1) ? 1 : 0);
  ArcSegmentGrids grids(layer), otherGrids(other);
  std::vector<int> arcs, near;
  const int before = points.GetSize();
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = layer.GetArc(i);
    if (!LiveArcRec(a) || a->nAP < 2 || ((nSelThis & 1) && !(a->Flag & ELEM_SELECTED))) continue;
    const double reach = std::max(NearSideReach(_FPOINT(a->Box.x1, a->Box.y1, 0), eps),
                                  NearSideReach(_FPOINT(a->Box.x2, a->Box.y2, 0), eps));
    ArcsInBox(cover, _FRECT(a->Box.x1 - reach, a->Box.y1 - reach, a->Box.x2 + reach, a->Box.y2 + reach), arcs);
    for (const int j : arcs) {
      const _ARC* b = other.GetArc(j);
      if (!LiveArcRec(b) || b->nAP < 2 || ((nSelOther & 1) && !(b->Flag & ELEM_SELECTED)) ||
          RectOutcodeTol(a->Box, b->Box, reach))
        continue;
      VerticesNearArc(*a, *b, eps, otherGrids.Of(j, *b), near, points);
      VerticesNearArc(*b, *a, eps, grids.Of(i, *a), near, points);
    }
  }
  return points.GetSize() - before;
}

namespace {

// Whether the point (an end of arc `self`, at its vertex `end`) lies at an
// inner vertex of `b` (within the reach of a side's end that
// VerticesNearArc passes over), the vertex next to that end on its own arc
// left out. Only the vertices starting or ending the segments a grid gives
// are read.
bool AtInnerVertex(const _FPOINT& v, double reach, const _ARC& b, bool self, int end, const SegmentBoxGrid* gridB,
                   std::vector<int>& near) {
  if (gridB) {
    gridB->Candidates(_FPOINT(v.x - reach, v.y - reach, 0), _FPOINT(v.x + reach, v.y + reach, 0), near);
  } else {
    near.resize(static_cast<size_t>(b.nAP - 1));
    for (int j = 0; j + 1 < b.nAP; ++j) near[static_cast<size_t>(j)] = j;
  }
  for (const int j : near)
    for (const int k : {j, j + 1})
      if (k >= 1 && k + 1 < b.nAP && !(self && std::abs(k - end) <= 1) && HxPointNear(v, b.AP[k], reach)) return true;
  return false;
}

}  // namespace

int CollectVerticesOnArcs(KvtLayer& layer, HxArray<_FPOINT>& points, const _FRECT& box) {
  const double eps = layer.GetEpsilon();
  LayerCoverAdapter view(layer);
  KvtLayerCoverQuad cover;
  cover.BuildArcs(&view, 0);
  ArcSegmentGrids grids(layer);
  std::vector<int> arcs, near;
  HxArray<_FPOINT> found;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = layer.GetArc(i);
    if (!LiveArcRec(a) || a->nAP < 2 || !BoxesMeet(a->Box, box)) continue;
    const double reach = std::max(NearSideReach(_FPOINT(a->Box.x1, a->Box.y1, 0), eps),
                                  NearSideReach(_FPOINT(a->Box.x2, a->Box.y2, 0), eps));
    ArcsInBox(cover, _FRECT(a->Box.x1 - reach, a->Box.y1 - reach, a->Box.x2 + reach, a->Box.y2 + reach), arcs);
    for (const int j : arcs) {
      const _ARC* b = layer.GetArc(j);
      if (!LiveArcRec(b) || b->nAP < 2 || RectOutcodeTol(a->Box, b->Box, reach)) continue;
      const SegmentBoxGrid* grid = grids.Of(j, *b);
      VerticesNearArc(*a, *b, eps, grid, near, found);
      for (const int end : {0, a->nAP - 1}) {
        const _FPOINT& v = a->AP[end];
        if (AtInnerVertex(v, NearSideReach(v, eps), *b, j == i, end, grid, near))
          found.Add(_FPOINT(v.x, v.y, kArcMeetCross));
      }
    }
  }
  // A place is listed once, however many arcs meet there.
  std::vector<std::pair<double, double>> places;
  for (int k = 0; k < found.GetSize(); ++k) places.emplace_back(found[k].x, found[k].y);
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  for (const auto& [x, y] : places) points.Add(_FPOINT(x, y, kArcMeetCross));
  return static_cast<int>(places.size());
}

int AutoCrossAddNodePoints(KvtLayer& layer, HxArray<_FPOINT>& points, const HxArray<_FPOINT>* clip, int /*ignored*/,
                           HxProgress* progress) {
  const int count = layer.GetTableCount(KIND_NODE);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(count));
  if (progress) progress->SetPos(0);
  std::vector<_FPOINT> ring;
  _FRECT box;
  if (clip && clip->GetSize() > 0) {
    ring.assign(clip->GetData(), clip->GetData() + clip->GetSize());
    box = _FRECT(ring[0].x, ring[0].y, ring[0].x, ring[0].y);
    for (const _FPOINT& p : ring)
      box.x1 = std::min(box.x1, p.x), box.x2 = std::max(box.x2, p.x), box.y1 = std::min(box.y1, p.y),
      box.y2 = std::max(box.y2, p.y);
  }
  // The listed points by position, so that a node already listed is found
  // without a pass over the whole list.
  const double eps = layer.GetEpsilon();
  const double cellSize = std::max(eps * 4, 1e-300);
  std::vector<std::pair<std::pair<long long, long long>, int>> grid;
  auto key = [&](const _FPOINT& p) {
    return std::make_pair(static_cast<long long>(std::floor(p.x / cellSize)),
                          static_cast<long long>(std::floor(p.y / cellSize)));
  };
  const int listed = points.GetSize();
  for (int k = 0; k < listed; ++k) grid.emplace_back(key(points[k]), k);
  std::sort(grid.begin(), grid.end());
  auto listedAt = [&](const _FPOINT& p) {
    const auto c = key(p);
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy) {
        const std::pair<long long, long long> cell(c.first + dx, c.second + dy);
        auto it = std::lower_bound(grid.begin(), grid.end(), std::make_pair(cell, -1));
        for (; it != grid.end() && it->first == cell; ++it)
          if (layer.IsSamePoint(points[it->second], p)) return true;
      }
    return false;
  };
  int added = 0;
  for (int i = 1; i <= count; ++i) {
    const bool stop = progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count);
    const _NODE* n = layer.GetNode(i);
    if (n && n->Status == 1 &&
        (ring.empty() || (PointOutcode(n->P, box) == 0 && PointInPolygon(n->P, ring))) && !listedAt(n->P)) {
      points.Add(_FPOINT(n->P.x, n->P.y, 9));
      ++added;
    }
    if (stop) break;
  }
  return added;
}

int AutoCrossAddJunctionPoints(KvtLayer& layer, HxArray<_FPOINT>& points, int nSel, int* shared) {
  using Place = std::pair<double, double>;
  // Every vertex inside an arc (and the joint of a closed arc) with its two
  // neighbours as an unordered pair, sorted by place: a place is a junction
  // where two or more vertices lie and their neighbours are not all alike.
  struct Visit {
    Place at;
    uint32_t order;  // the visit's place in the walk, which breaks ties
    bool end;        // an arc's end (or a closed arc's joint), not a vertex inside it
    bool shared;     // counted for `shared`: a vertex inside an arc or a closed arc's joint
  };
  std::vector<Visit> visits;
  std::vector<std::pair<Place, Place>> neighbours;
  const bool selectedOnly = (nSel & kCrossOnlySelected) != 0;
  const int count = layer.GetTableCount(KIND_ARC);
  for (int id = 1; id <= count; ++id) {
    const _ARC* a = layer.GetArc(id, 0);
    if (!LiveArcRec(a) || a->nAP < 3 || (selectedOnly && !(a->Flag & ELEM_SELECTED))) continue;
    const bool closed = a->N1 == a->N2 && a->AP[0].x == a->AP[a->nAP - 1].x && a->AP[0].y == a->AP[a->nAP - 1].y;
    // The ends too: an arc ending on a vertex inside another (a ring
    // starting in the middle of a border it shares) must cut it there, or
    // the shared stretch stays doubled in two shapes.
    for (int k = 0; k <= a->nAP - 1; ++k) {
      if (closed && k == a->nAP - 1) break;
      const bool end = k == 0 || k == a->nAP - 1;
      const _FPOINT& prev = k > 0 ? a->AP[k - 1] : closed ? a->AP[a->nAP - 2] : a->AP[1];
      const _FPOINT& next = k + 1 < a->nAP ? a->AP[k + 1] : a->AP[k - 1];
      const _FPOINT& at = a->AP[k];
      // A place that is not a number meets no other.
      if (!std::isfinite(at.x) || !std::isfinite(at.y)) continue;
      Place u(prev.x, prev.y), v(next.x, next.y);
      if (v < u) std::swap(u, v);
      visits.push_back({Place(at.x, at.y), static_cast<uint32_t>(neighbours.size()), end, !end || closed});
      neighbours.emplace_back(u, v);
    }
  }
  std::sort(visits.begin(), visits.end(), [](const Visit& l, const Visit& r) {
    return l.at < r.at || (!(r.at < l.at) && l.order < r.order);
  });
  std::vector<Place> listed;
  listed.reserve(static_cast<size_t>(points.GetSize()));
  for (int64_t i = 0; i < points.GetSize(); ++i) listed.emplace_back(points[i].x, points[i].y);
  std::sort(listed.begin(), listed.end());
  int added = 0;
  if (shared) *shared = 0;
  for (size_t k = 0; k < visits.size();) {
    size_t e = k + 1;
    bool junction = false, anyEnd = visits[k].end, anyInner = !visits[k].end;
    size_t counted = visits[k].shared ? 1 : 0;
    for (; e < visits.size() && !(visits[k].at < visits[e].at); ++e) {
      counted += visits[e].shared ? 1 : 0;
      junction = junction || neighbours[visits[e].order] != neighbours[visits[k].order];
      anyEnd = anyEnd || visits[e].end;
      anyInner = anyInner || !visits[e].end;
    }
    if (anyEnd && anyInner) junction = true;
    const Place place = visits[k].at;
    const size_t arcs = e - k;
    k = e;
    if (shared && counted >= 2) ++*shared;
    if (!junction || arcs < 2 || std::binary_search(listed.begin(), listed.end(), place)) continue;
    points.Add(_FPOINT(place.first, place.second, 9));
    ++added;
  }
  return added;
}

namespace {

// Whether the point lies exactly on segment `index` of the arc, by the
// exact predicate (its ends included).
bool OnSegment(const _ARC& a, int index, const _FPOINT& p) {
  return index >= 0 && index + 1 < a.nAP &&
         IntersectSegments(a.AP[index], a.AP[index + 1], p, p).meeting != SegmentMeeting::kApart;
}

bool SameXY(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

// A point that lies exactly on an arc is cut into the arc there; the
// arc's vertices merely near it stay where they are. Moving one onto the
// point, or cutting a side that only passes near it, would bend the arc
// after its meetings were found, so that it could run along or through
// another arc unnoticed (a clipped shell's corner one unit in the last
// place beside a hole's vertex on the same side, at 1e6 m). So a hit is
// read with the arc's whole passage through the box: the vertices next to
// it that lie in the box and the sides between them. Where that passage
// holds the point exactly, a near hit goes, or becomes the hit of the side
// that holds the point when the probe listed a vertex of that side in its
// stead (it lists a side only when its start lies outside the box); a
// vertex at the point is hit itself (at an arc end, its node through
// another arc's end). Other hits stay as the probe gave them: another pass
// of the same arc, and arcs that pass near the point (a computed crossing
// lies within rounding of its segments).
void KeepExactPassages(const KvtLayer& layer, const _FPOINT& p, const _FRECT& box, std::vector<_ITEMID>& hits) {
  size_t kept = 0;
  for (size_t h = 0; h < hits.size(); ++h) {
    _ITEMID hit = hits[h];
    const _ARC* a = layer.GetArc(hit.ID);
    bool drop = false;
    const bool exact = !LiveArcRec(a) || hit.Index < 0 || hit.Index >= a->nAP ||
                       (hit.Sub == 0 ? SameXY(a->AP[hit.Index], p) : OnSegment(*a, hit.Index, p));
    if (!exact) {
      int lo = hit.Index, hi = hit.Sub == 1 ? std::min(hit.Index + 1, a->nAP - 1) : hit.Index;
      while (lo > 0 && PointOutcode(a->AP[lo], box) == 0) --lo;
      while (hi < a->nAP - 1 && PointOutcode(a->AP[hi], box) == 0) ++hi;
      for (int v = lo; v <= hi && !drop; ++v) drop = SameXY(a->AP[v], p);
      for (int side = lo; side < hi && !drop; ++side)
        if (OnSegment(*a, side, p)) {
          if (hit.Sub == 0 && (side == hit.Index || side == hit.Index - 1)) hit.Index = side, hit.Sub = 1;
          else drop = true;
          break;
        }
    }
    if (!drop) hits[kept++] = hit;
  }
  hits.resize(kept);
}

// The cutting pass of AutoCrossInsertNodes and, plain, of its variant: one
// wider search box, the selected-only test by bit 0x1, cuts by SplitArc
// without moving a vertex, node merges by MergeNodes, and cleaning only
// without polygon upkeep, with no map and no preference.
int InsertNodesAtPoints(KvtLayer& layer, const HxArray<_FPOINT>& points, int nSel, int nOpt, HxProgress* progress,
                        bool plain) {
  const int total = points.GetSize();
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(total / 10));
  if (progress) progress->SetPos(0);
  const std::u16string base = progress ? progress->GetText() : std::u16string();
  if (plain && progress) progress->SetText(base + u"...");
  ArcPolygonMap map;
  if (nOpt & kCrossKeepPolygons) BuildArcPolygonMap(layer, map);
  LayerCoverAdapter view(layer);
  KvtLayerCoverQuad cover;
  cover.BuildArcs(&view, 0);
  const double eps = layer.GetEpsilon();
  const int selectedOnly = (nSel & (plain ? kCrossAnySelected : kCrossOnlySelected)) ? 1 : 0;
  std::vector<int> near, nodes;
  std::vector<_ITEMID> hits;
  // Arcs cut off an indexed arc are found through it: the arc of the index
  // each came from, and for each of those every arc cut off it since.
  std::vector<int> rootOf;
  std::vector<std::vector<int>> tailsOf;
  auto root = [&](int id) {
    return static_cast<size_t>(id) < rootOf.size() && rootOf[static_cast<size_t>(id)] ? rootOf[static_cast<size_t>(id)]
                                                                                     : id;
  };
  // The plain pass cuts through the general edit, which may move inner
  // vertices: it reads every arc whole.
  std::unique_ptr<ArcPieceGrids> grids = plain ? nullptr : std::make_unique<ArcPieceGrids>(layer, 64);
  // The hits that end the widening search: a crossing within the layer
  // lies on two arcs (or one twice), a meeting with another layer's arcs on
  // one of this layer's.
  const int enough = (nOpt & kCrossPointsOfOtherLayer) ? 1 : 2;
  int joined = 0;
  bool stopped = false;
  for (int c = 0; c < total; ++c) {
    if (progress && (static_cast<unsigned>(c) & mask) == 1 && progress->Step(c, total)) {
      stopped = true;
      break;
    }
    const _FPOINT p = points[c];
    // A meeting point lies within rounding of its segments: the first box
    // is never finer than a few units in the last place of its coordinates.
    const double ulp = std::max(std::fabs(p.x), std::fabs(p.y)) * std::numeric_limits<double>::epsilon();
    double r = plain ? eps * 10 : std::max(eps / 1000, 4 * ulp);
    _FRECT lastBox;
    for (int attempt = 0; attempt < (plain ? 1 : 5); ++attempt, r *= 10) {
      const _FRECT box(p.x - r, p.y - r, p.x + r, p.y + r);
      lastBox = box;
      ArcsInBox(cover, box, near);
      // A cut piece lies inside the box its arc was indexed with; only the
      // pieces whose own box meets the probe can be hit.
      for (size_t k = 0, indexed = near.size(); k < indexed; ++k)
        if (static_cast<size_t>(near[k]) < tailsOf.size())
          for (int t : tailsOf[static_cast<size_t>(near[k])])
            if (const _ARC* ta = layer.GetArc(t); LiveArcRec(ta) && RectOutcode(ta->Box, box) == 0) near.push_back(t);
      std::sort(near.begin(), near.end());
      if (SearchArcsInBox(layer, box, near, 0, selectedOnly, hits, grids.get()) >= enough) break;
    }
    if (!plain) KeepExactPassages(layer, p, lastBox, hits);
    nodes.clear();
    for (size_t h = 0; h < hits.size(); ++h) {
      const _ITEMID hit = hits[h];
      if (hit.Index < 0) continue;
      if (hit.Sub == 1) {
        bool near1 = false;
        for (size_t e = 0; e < h && !near1; ++e)
          near1 = hits[e].ID == hit.ID && std::abs(hits[e].Index - hit.Index) <= 1;
        if (near1) continue;
      }
      _ARC* a = layer.GetArc(hit.ID);
      if (!LiveArcRec(a)) continue;
      int node = 0, tail = 0;
      if (hit.Sub == 0 && hit.Index == 0) {
        node = a->N1;
      } else if (hit.Sub == 0 && hit.Index == a->nAP - 1) {
        node = a->N2;
      } else if (plain) {
        node = LayerEditSteps::SplitArc(layer, hit.ID, hit.Index, hit.Sub == 1 ? &p : nullptr, &tail, 1);
      } else if (hit.Sub == 1) {
        // The cut takes the height of the segment's start: z of a listed
        // point is its kind code, never a height.
        node = SplitArcKeepPolygons(layer, hit.ID, hit.Index, &p, &tail, 0,
                                    (nOpt & kCrossKeepPolygons) ? &map : nullptr);
      } else {
        a->AP[hit.Index].x = p.x;
        a->AP[hit.Index].y = p.y;
        node = SplitArcKeepPolygons(layer, hit.ID, hit.Index, nullptr, &tail, 0,
                                    (nOpt & kCrossKeepPolygons) ? &map : nullptr);
        if (!node && grids) grids->Forget(hit.ID);
      }
      if (tail && grids) grids->Cut(hit.ID, hit.Index, tail);
      if (tail) {
        for (size_t e = h + 1; e < hits.size(); ++e)
          if (hits[e].ID == hit.ID && hits[e].Index >= hit.Index) hits[e].ID = tail, hits[e].Index -= hit.Index;
        // A tail lies inside the box its arc was indexed with: it is found
        // through that arc instead of a new entry of the index.
        const int from = root(hit.ID);
        if (tailsOf.size() <= static_cast<size_t>(from)) tailsOf.resize(static_cast<size_t>(from) + 1);
        tailsOf[static_cast<size_t>(from)].push_back(tail);
        if (rootOf.size() <= static_cast<size_t>(tail)) rootOf.resize(static_cast<size_t>(tail) + 1, 0);
        rootOf[static_cast<size_t>(tail)] = from;
      }
      if (node > 0 && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    }
    // A merge that leaves only loops of no length at the kept node drops
    // them and the node with them: the next live node then keeps.
    int merges = 0, keep = 0;
    for (const int node : nodes) {
      const _NODE* kept = keep ? layer.GetNode(keep) : nullptr;
      if (!kept || kept->Status != 1) {
        keep = node;
        continue;
      }
      const _NODE* other = layer.GetNode(node);
      if (!other || other->Status != 1 || node == keep) continue;
      const int merged = plain ? LayerEditSteps::MergeNodes(layer, keep, node, 0, 0)
                               : MergeNodeAt(layer, keep, node, _FPOINT(p.x, p.y, kept->P.z));
      if (merged == 0) ++merges;
    }
    if (merges) ++joined;
  }
  if (stopped) return joined;
  LayerTopologySteps::BuildNodeHash(layer, 16, nullptr);
  if ((nOpt & kCrossKeepPolygons) || !(nOpt & kCrossNoCheck)) {
    if (progress) progress->SetText(base + u" CheckSt...");
    CheckTopology(layer, -1, nullptr, progress);
  }
  if (!(nOpt & kCrossNoCleaning) && !(plain && (nOpt & kCrossKeepPolygons))) {
    if (progress) progress->SetText(base + u" Cleaning...");
    ArcPolygonMap* kept = (!plain && (nOpt & kCrossKeepPolygons)) ? &map : nullptr;
    const int removed = (plain ? RemoveDoubledArcs(layer, nullptr, 0, progress)
                               : RemoveDoubledArcs(layer, kept, (nSel & kCrossAnySelected) ? 1 : 0, progress)) +
                        RemoveFoldedLoops(layer, kept);
    if (removed > 0) {
      if (progress) progress->SetPos(0);
      CheckTopology(layer, -1, nullptr, progress);
    }
  }
  return joined;
}

}  // namespace

int AutoCrossInsertNodes(KvtLayer& layer, const HxArray<_FPOINT>& points, int nSel, int nOpt,
                         const HxArray<_FPOINT>* /*ignored*/, HxProgress* progress) {
  return InsertNodesAtPoints(layer, points, nSel, nOpt, progress, false);
}

int AutoCrossInsertNodesPlain(KvtLayer& layer, const HxArray<_FPOINT>& points, int nSel, int nOpt,
                              const HxArray<_FPOINT>* /*ignored*/, HxProgress* progress) {
  return InsertNodesAtPoints(layer, points, nSel, nOpt, progress, true);
}

KvtLayer* AutoCross(KvtLayer* layer, int nSel, int nOpt, const HxArray<_FPOINT>* clip, HxProgress* progress) {
  if (!layer || !AcceptFiniteInput("AutoCross", *layer)) return nullptr;
  const std::u16string path = layer->GetPathName();
  std::unique_ptr<KvtLayer> copy;
  const bool hadPolygons = layer->AnyPolygon();
  if (nOpt & kCrossOnCopy) {
    // The copy is cut and its polygons traced again; the layer is only read.
    copy = DupToWorkOn(*layer);
    if (!copy) return nullptr;
    if (hadPolygons) copy->FreePolygons();
  }
  KvtLayer& w = copy ? *copy : *layer;
  const int nodesBefore = w.GetTableCount(KIND_NODE);
  const std::u16string base = layer->GetTitle() + u" ";
  auto stoppedNow = [&] { return progress && progress->IsCancelled(); };
  HxArray<_FPOINT> points;
  ProgressText(progress, base + u"AutoCross Pass1... ");
  CollectCrossings(w, points, nSel, nOpt, clip, progress);
  // The layer is cut at the points: its arcs lose their attention marks.
  ChangeKindFlags(w, KIND_ARC, ELEM_ERROR, 0);
  if (stoppedNow()) return nullptr;
  if (!clip) AutoCrossAddJunctionPoints(w, points, nSel);
  ProgressText(progress, base + u"AutoCross Pass2... ");
  if ((nOpt & kCrossNodesOnArcs) && w.GetTableCount(KIND_NODE) < 10000) {
    AutoCrossAddNodePoints(w, points, nullptr, 0, progress);
    if (stoppedNow()) return nullptr;
    ProgressText(progress, base + u"AutoCross Pass3... ");
  }
  const int n = AutoCrossInsertNodes(w, points, nSel, nOpt, clip, progress);
  if (n < 1 || stoppedNow()) return nullptr;
  w.SetKeyInt(u"AutoCross", n);
  const int nodesNow = w.GetTableCount(KIND_NODE);
  for (int id = nodesBefore + 1; id <= nodesNow; ++id) {
    const _NODE* nd = w.GetNode(id);
    if (!nd || nd->Status != 1 || nd->nA != 2 || nd->A[0] + nd->A[1] == 0) continue;
    LayerEditSteps::JoinArcs(w, id, 0, 1, nullptr, nullptr);
  }
  if (!copy) return layer;
  if (!hadPolygons) {
    w.SetPathName(path);
    return copy.release();
  }
  ProgressText(progress, base + u"AutoCross PolTrace... ");
  BuildPolygons(w, 0, 1, 1, nullptr, 0x40000001u, nullptr);
  LayerCoverAdapter oldView(*layer);
  KvtLayerCoverQuad oldPols;
  oldPols.BuildPolygons(&oldView, 0);
  KvtDb* from = layer->GetDb(KIND_POL);
  KvtDb* to = w.GetDb(KIND_POL);
  std::vector<int> fieldMap;
  if (from && to) to->BuildFieldMap(from, fieldMap);
  ProgressText(progress, base + u"AutoCross Pass3... ");
  const int pols = w.GetTableCount(KIND_POL);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(pols));
  for (int j = 1; j <= pols; ++j) {
    if (progress && (static_cast<unsigned>(j) & mask) == 1 && progress->Step(j, pols)) break;
    const _POL* p = w.GetPol(j);
    if (!p || p->Status != 1) continue;
    const int src = oldPols.SearchPoint(p->CP, 0);
    if (src > 0 && from && to) to->CopyRecordMapped(j, src, from, fieldMap);
  }
  w.SetPathName(path);
  return copy.release();
}
