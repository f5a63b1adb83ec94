// Arc intersection and splitting.
#include "layer/flags/ElementFlags.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/ArcIntersect.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geom/GeomArrays.h"
#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/route/NetworkPrepare.h"
#include "layer/topology/ArcCleanup.h"
#include "layer/topology/NetworkQueries.h"
#include "layer/topology/Topology.h"
#include "layer/topology/VertexSnap.h"
#include "util/HxProgress.h"

namespace {

bool Exact(const _FPOINT& p, const _FPOINT& q) { return p.x == q.x && p.y == q.y; }

// `count` is the layer's arc count, for loops that know it.
const _ARC* LiveArc(const KvtLayer& layer, int id, int count) {
  if (id < 1 || id > count) return nullptr;
  const _ARC* a = layer.GetArc(id);
  return a && a->Status == 1 && a->AP && a->nAP >= 2 ? a : nullptr;
}

const _ARC* LiveArc(const KvtLayer& layer, int id) { return LiveArc(layer, id, layer.GetTableCount(KIND_ARC)); }

// What one segment pair is examined with: the two segments, their indexes
// and arcs, and whether the pair lies in one layer.
struct PairView {
  const _ARC* A;
  const _ARC* B;
  int s, t;
  bool same;       // one arc against itself
  bool twoLayers;  // the arcs lie in different layers
  double eps;
};

// The contact points of segment s of A and segment t of B (at most two);
// overlap set when they came from a collinear overlap. The number found.
int SegmentContacts(const PairView& v, int options, _FPOINT out[2], bool& overlap) {
  overlap = false;
  const _FPOINT &P1 = v.A->AP[v.s], &P2 = v.A->AP[v.s + 1];
  const _FPOINT &Q1 = v.B->AP[v.t], &Q2 = v.B->AP[v.t + 1];
  if (Exact(P1, P2) || Exact(Q1, Q2)) return 0;
  const double x1 = P1.x, y1 = P1.y, x2 = P2.x, y2 = P2.y;
  const double x3 = Q1.x, y3 = Q1.y, x4 = Q2.x, y4 = Q2.y;
  // The box test keeps pairs within the tolerance of each other.
  const double eps = v.eps;
  const double minX = std::min(x1, x2) - eps, maxX = std::max(x1, x2) + eps;
  const double minY = std::min(y1, y2) - eps, maxY = std::max(y1, y2) + eps;
  if ((x3 < minX && x4 < minX) || (x3 > maxX && x4 > maxX) || (y3 < minY && y4 < minY) ||
      (y3 > maxY && y4 > maxY))
    return 0;
  const SegmentCrossTerms k = CrossTerms(P1, P2, Q1, Q2);
  double den = k.den, na = k.sNum, nb = k.tNum;
  // The cross products are lengths times a segment's length: each is held
  // against the tolerance times that length, so that the test is one of
  // distances. na / |Q2 - Q1| is the distance of P1 from Q's line, nb /
  // |P2 - P1| that of Q2 from P's line, den / the longer length the spread
  // of the shorter segment across the longer one's direction.
  const double lenP = std::hypot(x2 - x1, y2 - y1), lenQ = std::hypot(x4 - x3, y4 - y3);
  const double lenMax = std::max(lenP, lenQ);
  if (std::fabs(den) < eps * lenMax) den = 0;
  if (std::fabs(na) < eps * lenQ) na = 0;
  if (std::fabs(nb) < eps * lenP) nb = 0;
  // The segment parameters run from 0 to 1 along their segments: their
  // margin is the tolerance over the segment's length, so that a contact is
  // at a segment end when it lies within the tolerance of that end, however
  // long the segment is.
  const double epsA = eps / lenP, epsB = eps / lenQ;
  const double zOf = v.twoLayers ? 0.0 : 1.0;
  if (den == 0) {
    if (!(options & kCrossOverlaps) || na != 0 || nb != 0) return 0;
    const bool sameSeg = std::fabs(x1 - x3) < eps && std::fabs(x2 - x4) < eps && std::fabs(y1 - y3) < eps &&
                         std::fabs(y2 - y4) < eps;
    const bool reversed = std::fabs(x1 - x4) < eps && std::fabs(x2 - x3) < eps && std::fabs(y1 - y4) < eps &&
                          std::fabs(y2 - y3) < eps;
    if (sameSeg || reversed) {
      const double z = v.twoLayers ? 0.0 : -1.0;
      out[0] = _FPOINT(P1.x, P1.y, z);
      out[1] = _FPOINT(P2.x, P2.y, z);
      overlap = true;
      return 2;
    }
    if (Exact(P2, Q1) || Exact(P1, Q2)) return 0;
    // Along the axis A spans more on; the segment spanning more is R.
    const bool byX = std::fabs(x2 - x1) > std::fabs(y2 - y1);
    auto along = [&](const _FPOINT& p) { return byX ? p.x : p.y; };
    const bool bLonger = std::fabs(along(Q2) - along(Q1)) > std::fabs(along(P2) - along(P1));
    const _FPOINT& R1 = bLonger ? Q1 : P1;
    const _FPOINT& R2 = bLonger ? Q2 : P2;
    const _FPOINT& O1 = bLonger ? P1 : Q1;
    const _FPOINT& O2 = bLonger ? P2 : Q2;
    const double span = along(R2) - along(R1);
    const double epsR = eps / (bLonger ? lenQ : lenP);  // the margin on R's parameter
    double t0 = (along(O1) - along(R1)) / span, t1 = (along(O2) - along(R1)) / span;
    if (t0 > t1) std::swap(t0, t1);
    // Any stretch the two share: in two layers too when the shorter segment
    // runs on past the end of the longer one, whose end is then a contact.
    if (!(t0 < 1 && t1 > 0)) return 0;
    const double raw0 = t0, raw1 = t1;
    if (t0 <= epsR) t0 = 0;
    if (t1 >= 1 - epsR) t1 = 1;
    auto at = [&](double t) {
      return _FPOINT(R1.x + t * (R2.x - R1.x), R1.y + t * (R2.y - R1.y), zOf);
    };
    if (v.twoLayers) {
      out[0] = at(t0);
      out[1] = at(t1);
      overlap = true;
      return 2;
    }
    // Each end of the overlap is a contact when it lies strictly inside
    // either segment: inside R, or an end of R that the shorter segment
    // passes beyond (a partial overlap).
    int n = 0;
    auto inside = [&](double t) { return std::fabs(t) >= epsR && std::fabs(1 - t) >= epsR; };
    if (inside(t0))
      out[n++] = at(t0);
    else if (raw0 < -epsR)
      out[n++] = at(0);
    if (inside(t1))
      out[n++] = at(t1);
    else if (raw1 > 1 + epsR)
      out[n++] = at(1);
    return n;
  }
  if (!(options & kCrossCrossings) || (na == 0 && nb == 0)) return 0;
  const double ua = na / den, ub = nb / den;
  bool junction = (std::fabs(na - nb) <= eps * lenMax && std::fabs(nb - den) <= eps * lenMax) ||
                  (std::fabs(ua) < epsA && std::fabs(ub - 1) < epsB) ||
                  (std::fabs(ua - 1) < epsA && std::fabs(ub) < epsB);
  if (!v.twoLayers && v.same) junction = false;
  const int nA = v.A->nAP, nB = v.B->nAP, s = v.s, t = v.t;
  // Exact vertex contacts, in this order; a shared arc end is none.
  struct Contact {
    bool holds;
    const _FPOINT* at;
    bool sharedEnd;
    int nodeA, nodeB;
  };
  const Contact contacts[4] = {
      {Exact(P2, Q1), &P2, s == nA - 2 && t == 0, v.A->N2, v.B->N1},
      {Exact(P1, Q2), &P1, s == 0 && t == nB - 2, v.A->N1, v.B->N2},
      {Exact(P2, Q2), &P2, s == nA - 2 && t == nB - 2, v.A->N2, v.B->N2},
      {Exact(P1, Q1), &P1, s == 0 && t == 0, v.A->N1, v.B->N1},
  };
  for (const Contact& c : contacts) {
    if (!c.holds) continue;
    bool none;
    if (v.same)
      none = std::abs(s - t) <= 1;
    else
      none = c.sharedEnd && (!v.twoLayers || c.nodeA == c.nodeB);
    if (none) return 0;
    out[0] = _FPOINT(c.at->x, c.at->y, junction ? 4.0 : 3.0);
    return 1;
  }
  if (v.same && std::abs(s - t) == 1 && (ua == 0 || ua == 1) && (ub == 0 || ub == 1)) return 0;
  // A contact at A's segment end or B's segment start is left to the
  // neighbouring segment; at A's last vertex or B's first there is none, so
  // such an arc end lying inside the other segment is taken here.
  const bool inA = ua >= epsA && ua <= 1 - epsA, inB = ub >= epsB && ub <= 1 - epsB;
  const bool endOfA = !v.same && s == nA - 2 && std::fabs(ua - 1) < epsA && inB;
  const bool startOfB = !v.same && t == 0 && std::fabs(ub - 1) < epsB && inA;
  if (na != 0 && !inA && !endOfA) return 0;
  if (nb != 0 && !inB && !startOfB) return 0;
  out[0] = _FPOINT(x1 + ua * (x2 - x1), y1 + ua * (y2 - y1), v.twoLayers ? 0.0 : 2.0);
  return 1;
}

// Drops the contacts outside the area ring: the first of two when it is
// outside (the second taking its place), then a single one outside.
int FilterByArea(const HxArray<_FPOINT>* area, _FPOINT pts[2], int n) {
  if (!area) return n;
  if (n == 2 && !PointInPolygon(pts[0], *area)) {
    pts[0] = pts[1];
    n = 1;
  }
  if (n == 1 && !PointInPolygon(pts[0], *area)) n = 0;
  return n;
}

// The place on `arc` where a contact point on segment seg cuts it: an end
// node of the arc (node set, no split), or a split at a vertex or at the
// point. split receives the vertex index of the split place.
struct Cut {
  int node = 0;
  int added = 0;
  int place = 0;
  bool split = false;
};
Cut CutAt(KvtLayer& layer, int arc, int seg, const _FPOINT& p, bool atEndsNode) {
  Cut c;
  const _ARC* a = layer.GetArc(arc);
  const int n = a->nAP;
  if (seg == 0 && layer.IsSamePoint(p, a->AP[0])) {
    c.node = atEndsNode ? a->N1 : 0;
    c.place = -1;
    return c;
  }
  if (seg == n - 2 && layer.IsSamePoint(p, a->AP[n - 1])) {
    c.node = atEndsNode ? a->N2 : 0;
    c.place = -1;
    return c;
  }
  if (layer.IsSamePoint(p, a->AP[seg])) {
    c.place = seg;
    c.node = LayerEditSteps::SplitArc(layer, arc, seg, nullptr, &c.added, 1);
  } else if (layer.IsSamePoint(p, a->AP[seg + 1])) {
    c.place = seg + 1;
    c.node = LayerEditSteps::SplitArc(layer, arc, seg + 1, nullptr, &c.added, 1);
  } else {
    c.place = seg;
    c.node = LayerEditSteps::SplitArc(layer, arc, seg, &p, &c.added, 1);
  }
  c.split = c.node != 0;
  return c;
}

void MarkNewNode(KvtLayer& layer, int node, int options) {
  if (options & kCrossMarkNodes) ChangeFlags(layer, KIND_NODE, node, 0, static_cast<int>(kSplitNodeFlag));
}

void FlagPair(KvtLayer& la, int a, KvtLayer& lb, int b, int options) {
  if (options & kCrossKeepFlags) return;
  ChangeFlags(la, KIND_ARC, a, 0, ELEM_ERROR);
  ChangeFlags(lb, KIND_ARC, b, 0, ELEM_ERROR);
}

void Collect(HxArray<_FPOINT>* points, const _FPOINT* pts, int n) {
  for (int i = 0; i < n && points; ++i) points->Add(pts[i]);
}

// Boxes over runs of an arc's segments, so that a segment lying wholly to
// one side of a run passes over the run at once: every segment in it would
// be turned away by the box test of SegmentContacts. A run holding a vertex
// that is no finite number is never passed over.
class SegmentRuns {
public:
  static constexpr int kRun = 8;

  void Build(const _ARC& arc) {
    m_runs.clear();
    m_points = arc.AP;
    m_count = arc.nAP;
    // Short arcs are examined segment by segment.
    if (arc.nAP < 3 * kRun) return;
    for (int first = 0; first + 1 < arc.nAP; first += kRun) {
      const int last = std::min(first + kRun, arc.nAP - 1);
      Run r{arc.AP[first].x, arc.AP[first].y, arc.AP[first].x, arc.AP[first].y, true};
      for (int i = first; i <= last; ++i) {
        const _FPOINT& p = arc.AP[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) r.exact = false;
        r.x1 = std::min(r.x1, p.x);
        r.y1 = std::min(r.y1, p.y);
        r.x2 = std::max(r.x2, p.x);
        r.y2 = std::max(r.y2, p.y);
      }
      m_runs.push_back(r);
    }
  }
  bool Matches(const _ARC& arc) const { return arc.AP == m_points && arc.nAP == m_count; }
  // The last segment of the run holding segment t when the whole run lies
  // beyond the segment pq widened by eps, else -1.
  int PassOver(int t, const _FPOINT& p, const _FPOINT& q, double eps) const {
    const size_t r = static_cast<size_t>(t / kRun);
    if (r >= m_runs.size()) return -1;
    const Run& run = m_runs[r];
    const double minX = std::min(p.x, q.x) - eps, maxX = std::max(p.x, q.x) + eps;
    const double minY = std::min(p.y, q.y) - eps, maxY = std::max(p.y, q.y) + eps;
    if (!run.exact || !(run.x2 < minX || run.x1 > maxX || run.y2 < minY || run.y1 > maxY)) return -1;
    return static_cast<int>(r) * kRun + kRun - 1;
  }

private:
  struct Run {
    double x1, y1, x2, y2;
    bool exact;
  };
  std::vector<Run> m_runs;
  const _FPOINT* m_points = nullptr;
  int m_count = 0;
};

}  // namespace

int CrossArcPair(KvtLayer& layer, int a, int b, int options, const HxArray<_FPOINT>* area,
                 HxArray<_FPOINT>* points) {
  if (!LiveArc(layer, a) || !LiveArc(layer, b)) return 0;
  const double eps = layer.GetEpsilon();
  int result = 0;
  SegmentRuns runs;
  runs.Build(*layer.GetArc(b));
  for (int s = 0; s + 1 < layer.GetArc(a)->nAP; ++s) {
    const int first = a == b ? s + 1 : 0;
    for (int t = first; t + 1 < layer.GetArc(b)->nAP; ++t) {
      const _ARC* A = layer.GetArc(a);
      const _ARC* B = layer.GetArc(b);
      if (t == first || t % SegmentRuns::kRun == 0) {
        if (!runs.Matches(*B)) runs.Build(*B);
        if (const int skip = runs.PassOver(t, A->AP[s], A->AP[s + 1], eps); skip >= 0) {
          t = skip;
          continue;
        }
      }
      const PairView view{A, B, s, t, a == b, false, eps};
      _FPOINT pts[2];
      bool overlap = false;
      int n = SegmentContacts(view, options, pts, overlap);
      n = FilterByArea(area, pts, n);
      if (n == 0) continue;
      if (options & kCrossMarking) {
        ++result;
        Collect(points, pts, n);
        FlagPair(layer, a, layer, b, options);
        continue;
      }
      int changes = 0, nodeA = 0, nodeB = 0;
      for (int i = 0; i < n; ++i) {
        const Cut c = CutAt(layer, a, s, pts[i], true);
        if (c.place < 0) {
          nodeA = c.node;
          break;
        }
        if (!c.split) continue;
        ++changes;
        MarkNewNode(layer, c.node, options);
        nodeA = c.node;
        if (a == b) {
          // The rest of the arc is the new piece; segment t moves with it.
          b = c.added;
          t -= c.place;
        }
        break;
      }
      if (a != b) {
        for (int i = 0; i < n; ++i) {
          const Cut c = CutAt(layer, b, t, pts[i], true);
          if (c.place < 0) {
            nodeB = c.node;
            break;
          }
          if (!c.split) continue;
          ++changes;
          MarkNewNode(layer, c.node, options);
          nodeB = c.node;
          if (nodeA && LayerEditSteps::MergeNodes(layer, nodeA, c.node, 0, 0) >= 0) nodeB = nodeA;
          break;
        }
      }
      if (nodeA && nodeB && nodeA != nodeB && LayerEditSteps::MergeNodes(layer, nodeA, nodeB, 0, 0) >= 0) ++changes;
      if (changes) return -1;
    }
  }
  return result;
}

int CrossArcPairWith(KvtLayer& layer, int a, KvtLayer& other, int b, int options, const HxArray<_FPOINT>* area,
                     HxArray<_FPOINT>* points) {
  if (!LiveArc(layer, a) || !LiveArc(other, b)) return 0;
  const double eps = layer.GetEpsilon();
  int result = 0;
  SegmentRuns runs;
  runs.Build(*other.GetArc(b));
  for (int s = 0; s + 1 < layer.GetArc(a)->nAP; ++s) {
    for (int t = 0; t + 1 < other.GetArc(b)->nAP; ++t) {
      const _ARC* A = layer.GetArc(a);
      const _ARC* B = other.GetArc(b);
      if (t % SegmentRuns::kRun == 0) {
        if (!runs.Matches(*B)) runs.Build(*B);
        if (const int skip = runs.PassOver(t, A->AP[s], A->AP[s + 1], eps); skip >= 0) {
          t = skip;
          continue;
        }
      }
      const PairView view{A, B, s, t, false, true, eps};
      _FPOINT pts[2];
      bool overlap = false;
      int n = SegmentContacts(view, options, pts, overlap);
      n = FilterByArea(area, pts, n);
      if (n == 0) continue;
      if (overlap) ++result;
      if (options & kCrossMarking) {
        ++result;
        Collect(points, pts, n);
        FlagPair(layer, a, other, b, options);
        continue;
      }
      bool split = false;
      for (int i = 0; i < n; ++i) {
        const Cut c = CutAt(layer, a, s, pts[i], false);
        if (!c.split) continue;
        MarkNewNode(layer, c.node, options);
        split = true;
        break;
      }
      for (int i = 0; i < n; ++i) {
        const Cut c = CutAt(other, b, t, pts[i], false);
        if (!c.split) continue;
        MarkNewNode(other, c.node, options);
        split = true;
        break;
      }
      if (split) return -1;
    }
  }
  return result;
}

namespace {

// The crossing points reduced to the first of each group equal within the
// layer's epsilon, in their order (buckets of x in hundredths).
void DedupePoints(const KvtLayer& layer, HxArray<_FPOINT>& points) {
  constexpr int kBuckets = 8192;
  std::vector<std::vector<int>> buckets(kBuckets);
  HxArray<_FPOINT> kept;
  for (HxArray<_FPOINT>::INDEX i = 0; i < points.GetSize(); ++i) {
    const _FPOINT& p = points[i];
    std::vector<int>& bucket = buckets[static_cast<size_t>(HxRound(p.x * 100) & (kBuckets - 1))];
    bool dup = false;
    for (int k : bucket)
      if (layer.IsSamePoint(kept[k], p)) {
        dup = true;
        break;
      }
    if (dup) continue;
    bucket.push_back(static_cast<int>(kept.Add(p)));
  }
  points = std::move(kept);
}

bool Stopped(HxProgress* progress) { return progress && progress->IsCancelled(); }

}  // namespace

int IntersectArcs(KvtLayer& layer, int options, int selection, const HxArray<_FPOINT>* area,
                  HxArray<_FPOINT>* points, int* count, HxProgress* progress) {
  auto answer = [&](int n, int r) {
    if (count) *count = n;
    return r;
  };
  const unsigned mask =
      progress ? HxProgress::GetStepMask(static_cast<unsigned>(layer.GetTableCount(KIND_ARC) / 10 + 1)) : 0;
  CheckTopology(layer, 1, nullptr, nullptr);
  const int n0 = layer.GetTableCount(KIND_NODE);
  const int selectedOnly = (selection & 3) ? 1 : 0;
  const bool marking = (options & kCrossMarking) != 0;
  if (progress) progress->SetPos(0);
  const int r = RemoveDuplicateArcs(layer, selectedOnly, marking ? 1 : 0, progress);
  if (r < 0) return answer(1 - r, 0);
  if (!(options & kCrossCrossings)) return answer(r, 1);
  int total = r;
  if ((options & 0x8) && !marking) {
    if (progress) progress->SetPos(0);
    const int d = SnapArcVertices(layer, selectedOnly, 1.0, progress);
    if (d < 0) return answer(1 - d, 0);
    if (d > 0) {
      if (progress) progress->SetPos(0);
      RemoveDuplicateArcs(layer, selectedOnly, 0, progress);
      if (Stopped(progress)) return answer(1 - d, 0);
    }
    total += d;
  }
  SnapArcEndsToNodes(layer);
  if (progress) progress->SetPos(0);
  ChangeKindFlags(layer, KIND_NODE, static_cast<int>(kSplitNodeFlag), 0);

  const int pairOptions = (options & (kCrossOverlaps | kCrossCrossings | kCrossMarking)) | kCrossMarkNodes;
  const double eps = layer.GetEpsilon();
  int crossings = 0;
  bool stopped = false;
  for (int k = 1; k <= layer.GetTableCount(KIND_ARC); ++k) {
    if (progress && (static_cast<unsigned>(k) & mask) == 1 && HxProgressStep(progress, k, layer.GetTableCount(KIND_ARC))) {
      stopped = true;
      break;
    }
    const _ARC* ak = LiveArc(layer, k);
    if (!ak || (selectedOnly && !(ak->Flag & ELEM_SELECTED))) continue;
    int retries = 0;
    // Only a pair's crossing changes the arcs, their count and where they lie.
    int arcs = layer.GetTableCount(KIND_ARC);
    _FRECT box = WidenFRect(ak->Box, eps);
    for (int j = (selection & 2) ? 1 : k; j <= arcs;) {
      const _ARC* aj = LiveArc(layer, j, arcs);
      if (!aj || ((selection & 1) && !(aj->Flag & ELEM_SELECTED)) || RectOutcode(aj->Box, box)) {
        ++j;
        continue;
      }
      const int rr = CrossArcPair(layer, k, j, pairOptions, area, points);
      arcs = layer.GetTableCount(KIND_ARC);
      ak = LiveArc(layer, k);
      if (!ak) break;
      box = WidenFRect(ak->Box, eps);
      if (rr != 0) {
        if (++retries < 6) {
          ++crossings;
          if (rr < 0 && !marking) continue;
        } else {
          retries = 0;
        }
      } else {
        retries = 0;
      }
      ++j;
    }
  }
  if (points && points->GetSize() > 1) DedupePoints(layer, *points);
  HxArray<int> newNodes;
  CollectByFlags(layer, KIND_NODE, static_cast<int>(kSplitNodeFlag), newNodes);
  ChangeKindFlags(layer, KIND_NODE, static_cast<int>(kSplitNodeFlag), 0);

  if (!stopped && total + crossings > 0 && !marking) {
    do {
      RemoveDuplicateArcs(layer, selectedOnly, 0, progress);
      if (Stopped(progress)) break;
      layer.SetModified(TRUE);
      CheckTopology(layer, 1, nullptr, nullptr);
      HxArray<int> selected;
      CollectByFlags(layer, KIND_NODE, ELEM_SELECTED, selected);
      SetFlagsByList(layer, KIND_NODE, ELEM_SELECTED, newNodes, 0);
      auto restore = [&] { SetFlagsByList(layer, KIND_NODE, ELEM_SELECTED, selected, 0); };
      PrepareNetworkCore(layer, 1, 10 * eps, 0, 1, nullptr, nullptr, progress);
      if (Stopped(progress)) {
        restore();
        break;
      }
      bool stop = false;
      for (int pass = 0; pass < 5; ++pass) {
        const int joined = PrepareNetworkCore(layer, 0x113, 10 * eps, 0, selectedOnly ? 3 : 0, nullptr, nullptr,
                                              progress);
        if (Stopped(progress)) {
          stop = true;
          break;
        }
        if (joined < 1) break;
      }
      restore();
      if (stop) break;
      const int nodes = layer.GetTableCount(KIND_NODE);
      const unsigned mask2 = progress ? HxProgress::GetStepMask(static_cast<unsigned>(nodes - n0)) : 0;
      for (int n = n0 + 1; n <= nodes; ++n) {
        if (progress && (static_cast<unsigned>(n) & mask2) == 1 && HxProgressStep(progress, n - n0, nodes - n0)) break;
        const _NODE* node = layer.GetNode(n);
        if (!node || node->Status != 1 || node->nA != 2 || !node->A || node->A[0] + node->A[1] == 0) continue;
        LayerEditSteps::JoinArcs(layer, n, 0, 0, nullptr, nullptr);
      }
    } while (false);
  }
  return answer(total + crossings, 1);
}

int IntersectArcsWith(KvtLayer& layer, KvtLayer& other, int selectedOnly, const HxArray<_FPOINT>* area,
                      int* count, HxProgress* progress) {
  auto answer = [&](int n, int r) {
    if (count) *count = n;
    return r;
  };
  const std::u16string start = progress ? progress->GetText() : std::u16string();
  auto text = [&](const char16_t* pass) {
    if (!progress) return;
    progress->SetPos(0);
    progress->SetText(start + pass);
  };
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(layer.GetTableCount(KIND_ARC)));
  text(u"_ACP1");
  const int d = RemoveDuplicateArcsWith(layer, other, selectedOnly, 0, progress);
  if (d < 0) return answer(1 - d, 0);
  int total = d;
  text(u"_ACP2");
  const int e = SnapArcVerticesWith(layer, other, selectedOnly, 1.0, progress);
  if (e < 0) return answer(1 - e, 0);
  if (e > 0) {
    text(u"_ACP3");
    RemoveDuplicateArcsWith(layer, other, selectedOnly, 0, progress);
    total += e;
  }
  text(u"_ACP4");
  const double eps = layer.GetEpsilon();
  int crossings = 0;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && HxProgressStep(progress, i, layer.GetTableCount(KIND_ARC)))
      break;
    const _ARC* ai = LiveArc(layer, i);
    if (!ai || (selectedOnly && !(ai->Flag & ELEM_SELECTED))) continue;
    // Every restart follows a split; a run that keeps splitting is still bounded.
    const int limit = 8 * (ai->nAP + other.GetTableCount(KIND_ARC)) + 64;
    int restarts = 0;
    for (int j = 1; j <= other.GetTableCount(KIND_ARC); ++j) {
      const _ARC* aj = LiveArc(other, j);
      ai = LiveArc(layer, i);
      if (!ai) break;
      if (!aj || RectOutcodeTol(aj->Box, ai->Box, eps)) continue;
      const int r = CrossArcPairWith(layer, i, other, j, 11, area, nullptr);
      if (r != 0) ++crossings;
      if (r < 0 && ++restarts < limit) j = 0;
    }
  }
  if (crossings > 0) {
    if (progress) progress->SetPos(0);
    RemoveDuplicateArcsWith(layer, other, selectedOnly, 0, progress);
    layer.SetModified(TRUE);
    other.SetModified(TRUE);
    CheckTopology(layer, 1, nullptr, nullptr);
  }
  return answer(total + crossings, 1);
}
