// Polygon rings: the outer ring from the boundary arcs, hole rings from the
// children (adjacent children merged), and the shapes callers want them in.
// A polygon whose boundary names a missing or deleted arc gives no ring and
// is left as it is: reading must not change a layer another request may be
// drawing; the editing and packing code remove such polygons.
#include "layer/topology/Rings.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_set>
#include <vector>

#include "layer/topology/ArcSet.h"
#include "layer/KvtLayer.h"
#include "layer/topology/TraceRing.h"
#include "layer/PointArrays.h"
#include "layer/topology/RingHelpers.h"

namespace {

// Arc appending by point type.
int AppendArc(const KvtLayer& layer, int id, HxArray<_FPOINT>& points) { return layer.AppendArcPoints(id, points); }
int AppendArc(const KvtLayer& layer, int id, HxArray<_FPOINT2D>& points) {
  return AppendArcPoints2D(layer, id, points);
}

// The vertices of an arc added to a list, as AppendArcPoints adds them to an array.
int AppendArc(const KvtLayer& layer, int id, std::vector<_FPOINT>& points) {
  const _ARC* arc = layer.GetArc(ArcNumber(id), 0);
  if (!arc || !arc->AP) return 0;
  const int n = arc->nAP;
  if (n > 0 && id > 0) points.insert(points.end(), arc->AP, arc->AP + n);
  if (n > 0 && id <= 0)
    points.insert(points.end(), std::make_reverse_iterator(arc->AP + n), std::make_reverse_iterator(arc->AP));
  return points.size() > 1 ? 1 : 0;
}

template <class P>
void DropLast(HxArray<P>& points) {
  if (points.GetSize() > 0) points.RemoveAt(points.GetSize() - 1);
}
void DropLast(std::vector<_FPOINT>& points) {
  if (!points.empty()) points.pop_back();
}

// Room reserved ahead for a ring at most; a longer ring grows as it is built,
// so a list that names arcs many times never reserves its product up front.
constexpr int64_t kMaxReservedPoints = int64_t{1} << 20;

// The vertices of the listed arcs (live ones), for reserving room; capped.
int64_t VertexCount(const KvtLayer& layer, const int* arcs, int count) {
  int64_t n = 0;
  for (int i = 0; i < count && n < kMaxReservedPoints; ++i)
    if (const _ARC* arc = layer.GetArc(ArcNumber(arcs[i]), 0)) n += arc->nAP;
  return std::min(n, kMaxReservedPoints);
}

void ReserveMorePoints(std::vector<_FPOINT>& points, int64_t extra) {
  if (extra > 0) points.reserve(points.size() + static_cast<size_t>(extra));
}

// The children of a polygon, each once and never the polygon itself: a
// child list that names its parent or repeats a child must not multiply the
// rings built from it. inRange keeps only numbers of polygon records.
std::vector<int> DistinctChildren(const KvtLayer& layer, int id, const _POL* pol, bool inRange) {
  std::vector<int> out;
  if (!pol || !pol->PCH || pol->nPCH <= 0) return out;
  const int polCount = layer.GetTableCount(KIND_POL);
  std::unordered_set<int> seen;
  for (int c = 0; c < pol->nPCH; ++c) {
    const int child = pol->PCH[c];
    if (child == id || (inRange && (child < 1 || child > polCount))) continue;
    if (seen.insert(child).second) out.push_back(child);
  }
  return out;
}

// Appends the arcs of a ring, joints once; 0 as soon as an arc is missing.
template <class P>
int AppendRing(const KvtLayer& layer, const int* arcs, int count, HxArray<P>& points) {
  ReserveMorePoints(points, VertexCount(layer, arcs, count));
  for (int i = 0; i < count; ++i) {
    if (!layer.GetArc(ArcNumber(arcs[i]), 0)) return 0;
    AppendArc(layer, arcs[i], points);
    if (i + 1 < count) DropLast(points);
  }
  return 1;
}

// The outer ring of a live polygon, forwards or reversed; 0 for a missing or
// dead polygon or a broken boundary.
template <class Points>
int AppendOuterRing(const KvtLayer& layer, int id, Points& points, int reversed) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol || (pol->nPBA > 0 && !pol->PBA)) return 0;
  const int n = pol->nPBA;
  ReserveMorePoints(points, VertexCount(layer, pol->PBA, n));
  for (int k = 0; k < n; ++k) {
    const int i = reversed ? n - 1 - k : k;
    const int ref = reversed ? -pol->PBA[i] : pol->PBA[i];
    if (!layer.GetArc(ArcNumber(ref), 0)) return 0;
    AppendArc(layer, ref, points);
    if (k + 1 < n) DropLast(points);
  }
  return 1;
}

template <class P>
int HoleRings(const KvtLayer& layer, int id, HxArray<P>* rings, int capacity) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol || capacity <= 0) return 0;
  int count = 0;
  std::vector<int> aside;
  for (const int child : DistinctChildren(layer, id, pol, true)) {
    const _POL* cp = layer.GetPol(child, 1);
    if (cp->nPBA < 2) {
      HxArray<P>& ring = rings[count];
      ring.RemoveAll();
      if (AppendOuterRing(layer, child, ring, 0) && ring.GetSize() >= 3 && ++count >= capacity) return count;
    } else {
      aside.push_back(child);
    }
  }
  if (aside.empty()) return count;
  ArcSet set(UnsharedBoundaryArcs(layer, aside));
  while (!set.Empty()) {
    std::vector<int> ring;
    if (!set.Trace(layer, ring)) break;
    for (int e : ring) set.RemoveArc(e);
    HxArray<P>& out = rings[count];
    out.RemoveAll();
    if (AppendRing(layer, ring.data(), static_cast<int>(ring.size()), out) && ++count >= capacity) return count;
  }
  return count;
}

template <class P>
int PolParts(const KvtLayer& layer, int id, HxArray<P>& points, HxArray<int>& ends, int holes, int reversed) {
  if (!AppendOuterRing(layer, id, points, reversed)) return 0;
  ends.Add(static_cast<int>(points.GetSize()));
  const _POL* pol = layer.GetPol(id, 0);
  if (holes && pol->nPCH > 0 && points.GetSize() > 0) {
    const P p0 = points[0];
    std::vector<HxArray<P>> rings(DistinctChildren(layer, id, pol, true).size() + 2);
    const int n = HoleRings(layer, id, rings.data(), static_cast<int>(rings.size()));
    for (int r = 0; r < n; ++r) {
      const HxArray<P>& ring = rings[r];
      ReserveMorePoints(points, ring.GetSize() + 1);
      for (int64_t k = 0; k < ring.GetSize(); ++k) points.Add(ring[reversed ? k : ring.GetSize() - 1 - k]);
      ends.Add(static_cast<int>(points.GetSize()));
      points.Add(p0);
    }
  }
  return points.GetSize() >= 3 ? 1 : 0;
}

template <class P>
void ReverseInPlace(HxArray<P>& points) {
  const int64_t n = points.GetSize();
  for (int64_t i = 0; i < n / 2; ++i) std::swap(points[i], points[n - 1 - i]);
}

template <class P>
int PolPointsEx(const KvtLayer& layer, int id, HxArray<P>& points, int options, bool bridgesAllowed) {
  const bool bridged = (options & 0x4) || (bridgesAllowed && (options & 0x100));
  if (!bridged) {
    HxArray<int> ends;
    return PolParts(layer, id, points, ends, options & 0x2, options & 0x1);
  }
  const bool pairsOnly = bridgesAllowed && (options & 0x100);
  HxArray<int> ends;
  if (!PolParts(layer, id, points, ends, 0, 0)) return 0;
  const _POL* pol = layer.GetPol(id, 0);
  if (pol->nPCH > 0) {
    std::vector<HxArray<P>> rings(DistinctChildren(layer, id, pol, true).size() + 2);
    const int n = HoleRings(layer, id, rings.data(), static_cast<int>(rings.size()));
    for (int r = 0; r < n; ++r) DropLast(rings[r]);
    HxArray<P> pairs;
    BridgeRings(points, rings.data(), n, pairsOnly ? &pairs : nullptr);
    if (pairsOnly) {
      points = std::move(pairs);
      return points.GetSize() >= 2 ? 1 : 0;
    }
  } else if (pairsOnly) {
    return 0;
  }
  if (options & 0x1) ReverseInPlace(points);
  return 1;
}

template <class P>
int PolOutline(const KvtLayer& layer, int id, HxArray<P>& points, int children, int reversed, HxArray<BYTE>* moves) {
  HxArray<int> ends;
  const int result = PolParts(layer, id, points, ends, 0, reversed);
  if (moves) {
    moves->SetSize(points.GetSize());
    std::fill(moves->GetData(), moves->GetData() + moves->GetSize(), BYTE{0});
  }
  if (!result || !children) return result;
  const _POL* pol = layer.GetPol(id, 0);
  const P p0 = points[0];
  HxArray<P> scratch;
  for (const int child : DistinctChildren(layer, id, pol, false)) {
    scratch.RemoveAll();
    HxArray<int> childEnds;
    if (!PolParts(layer, child, scratch, childEnds, 0, reversed)) scratch.RemoveAll();
    for (int64_t k = scratch.GetSize() - 1; k >= 0; --k) {
      points.Add(scratch[k]);
      if (moves) moves->Add(k == scratch.GetSize() - 1 ? 1 : 0);
    }
    points.Add(p0);
    if (moves) moves->Add(1);
  }
  return 1;
}

}  // namespace

int GetPolParts(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, HxArray<int>& ends, int holes, int reversed) {
  return PolParts(layer, id, points, ends, holes, reversed);
}
int GetPolParts2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>& points, HxArray<int>& ends, int holes,
                  int reversed) {
  return PolParts(layer, id, points, ends, holes, reversed);
}
int GetPolPoints(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, int holes, int reversed) {
  HxArray<int> ends;
  return PolParts(layer, id, points, ends, holes, reversed);
}
int GetPolPoints2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>& points, int holes, int reversed) {
  HxArray<int> ends;
  return PolParts(layer, id, points, ends, holes, reversed);
}
int GetPolPointsEx(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, int options) {
  return PolPointsEx(layer, id, points, options, true);
}
int GetPolPointsEx2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>& points, int options) {
  return PolPointsEx(layer, id, points, options & 0x7, false);
}
int GetPolOutline(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, int children, int reversed,
                            HxArray<BYTE>* moves) {
  return PolOutline(layer, id, points, children, reversed, moves);
}
int GetPolOutline2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>& points, int children, int reversed) {
  return PolOutline<_FPOINT2D>(layer, id, points, children, reversed, nullptr);
}
int GetHoleRings(const KvtLayer& layer, int id, HxArray<_FPOINT>* rings, int capacity) {
  return HoleRings(layer, id, rings, capacity);
}
int GetHoleRings2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>* rings, int capacity) {
  return HoleRings(layer, id, rings, capacity);
}
int AppendRingPoints(const KvtLayer& layer, const HxArray<int>& arcs, HxArray<_FPOINT>& points) {
  return AppendRing(layer, arcs.GetData(), static_cast<int>(arcs.GetSize()), points);
}
int AppendRingPoints2D(const KvtLayer& layer, const HxArray<int>& arcs, HxArray<_FPOINT2D>& points) {
  return AppendRing(layer, arcs.GetData(), static_cast<int>(arcs.GetSize()), points);
}

// ---- list forms -------------------------------------------------------------------------------------------

int AppendArcPointList(const KvtLayer& layer, int signedId, std::vector<_FPOINT>& points) {
  const _ARC* arc = layer.GetArc(ArcNumber(signedId), 0);
  if (!arc || !arc->AP) return 0;
  if (signedId > 0) points.insert(points.end(), arc->AP, arc->AP + arc->nAP);
  else
    for (int i = arc->nAP - 1; i >= 0; --i) points.push_back(arc->AP[i]);
  return points.size() >= 2 ? 1 : 0;
}

int AppendRingPointList(const KvtLayer& layer, const std::vector<int>& arcs, std::vector<_FPOINT>& points) {
  HxArray<_FPOINT> ring;
  const int r = AppendRing(layer, arcs.data(), static_cast<int>(arcs.size()), ring);
  points.insert(points.end(), ring.GetData(), ring.GetData() + ring.GetSize());
  return r;
}

int GetPolPointList(const KvtLayer& layer, int id, std::vector<_FPOINT>& points, int reversed) {
  // An empty list takes the ring straight away.
  if (points.empty()) return AppendOuterRing(layer, id, points, reversed) && points.size() >= 3 ? 1 : 0;
  HxArray<_FPOINT> ring;
  HxArray<int> ends;
  const int r = PolParts(layer, id, ring, ends, 0, reversed);
  points.insert(points.end(), ring.GetData(), ring.GetData() + ring.GetSize());
  return r && points.size() >= 3 ? 1 : 0;
}

namespace {

// A traced ring cut into loops where it passes a node again: holes that
// touch at a vertex are rings of their own, as OGC rings never pass a point
// twice. Each loop is oriented as the ring was; a ring without a repeated
// node comes back as it is.
std::vector<std::vector<int>> LoopsAtRepeatedNodes(const KvtLayer& layer, const std::vector<int>& ring) {
  std::vector<std::vector<int>> loops;
  std::vector<int> open, from;  // the arcs of the loop being walked, and the node each starts at
  for (const int e : ring) {
    const _ARC* a = layer.GetArc(ArcNumber(e), 0);
    if (!a) return {ring};
    open.push_back(e);
    from.push_back(e > 0 ? a->N1 : a->N2);
    const int to = EndNode(*a, e);
    const auto at = std::find(from.begin(), from.end(), to);
    if (at == from.end()) continue;
    const auto k = at - from.begin();
    loops.emplace_back(open.begin() + k, open.end());
    open.erase(open.begin() + k, open.end());
    from.erase(from.begin() + k, from.end());
  }
  if (loops.size() <= 1 || !open.empty()) return {ring};
  for (std::vector<int>& loop : loops) OrientRing(layer, loop);
  return loops;
}

}  // namespace

int GetHoleRingList(const KvtLayer& layer, int id, std::list<std::vector<_FPOINT>>& rings, int reversed) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol) return 0;
  std::map<int, int> counts;
  for (const int child : DistinctChildren(layer, id, pol, true)) {
    const _POL* cp = layer.GetPol(child, 1);
    if (cp->nPBA < 2) {
      std::vector<_FPOINT> ring;
      if (GetPolPointList(layer, child, ring, reversed)) rings.push_back(std::move(ring));
      continue;
    }
    if (cp->Status != 1 || !cp->PBA) continue;
    // An arc of no length adds nothing to a ring, as a repeated vertex adds
    // nothing to an OGC ring; traced, a loop of one point closed a ring of
    // its own and let the walk turn back along the arc it came by.
    auto noLength = [&](int ref) {
      const _ARC* a = layer.GetArc(ArcNumber(ref), 0);
      if (!a || !a->AP) return false;
      for (int k = 1; k < a->nAP; ++k)
        if (a->AP[k].x != a->AP[0].x || a->AP[k].y != a->AP[0].y) return false;
      return true;
    };
    for (int i = 0; i < cp->nPBA; ++i)
      if (!noLength(cp->PBA[i])) ++counts[ArcNumber(cp->PBA[i])];
  }
  for (;;) {
    std::vector<int> ring;
    if (!::TraceRingList(layer, counts, ring)) break;
    for (int e : ring) counts.erase(ArcNumber(e));
    for (std::vector<int>& loop : LoopsAtRepeatedNodes(layer, ring)) {
      std::vector<_FPOINT> points;
      if (!AppendRingPointList(layer, loop, points)) continue;
      if (reversed) std::reverse(points.begin(), points.end());
      rings.push_back(std::move(points));
    }
  }
  return static_cast<int>(rings.size());
}
