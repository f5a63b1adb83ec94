// The nearest-element searches of a layer (see Nearest.h).
#include "layer/search/Nearest.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "geom/KvtLayerCover.h"
#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "geom/PolygonArea.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/search/RenderKey.h"
#include "layer/search/SearchSetup.h"
#include "layer/search/Snap.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/FaceWalk.h"
#include "layer/topology/Rings.h"

namespace {

// Start value of the best distance, and the distance reported when nothing was found.
constexpr double kNothing = 1e10;

// The search box and its tests around one point.
struct NearBox {
  NearBox(const _FPOINT& at, double x, double y, int e) : p(at), tx(x), ty(y), ellipse(e) {
    box = _FRECT(p.x - tx, p.y - ty, p.x + tx, p.y + ty);
  }
  _FPOINT p;
  double tx, ty;
  int ellipse;
  _FRECT box{};
  // A NaN or infinite centre or tolerance gives a box that cannot be compared with, so the
  // searches then skip their loop and find nothing.
  int Usable() const { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(tx) && std::isfinite(ty); }
  // The distance of q, or -1 when it lies outside the box (or ellipse).
  double Reach(const _FPOINT& q) const {
    // A real distance is never negative, so -1 can stand for outside. Only x and y are measured.
    if (PointOutcode(q, box)) return -1;
    const double dx = q.x - p.x, dy = q.y - p.y;
    if (ellipse && !InsideEllipse(dx, dy, tx, ty)) return -1;
    return std::sqrt(dx * dx + dy * dy);
  }
};

template <class R>
int Passes(const R* e, int selectedOnly) {
  // A null record fails here, so callers can read the record's fields straight after this test.
  return e && e->Status == 1 && (!selectedOnly || (e->Flag & ELEM_SELECTED));
}

// The lowest-ID strictly nearest position of a kind: pos(id) gives 1 and
// the position, or 0 to skip.
template <class Pos>
int NearestOf(int count, const NearBox& s, double* dist, Pos pos) {
  int best = 0;
  double bestDist = kNothing;
  if (s.Usable()) {
    for (int id = 1; id <= count; ++id) {
      _FPOINT q;
      if (!pos(id, q)) continue;
      const double d = s.Reach(q);
      // The strict comparison keeps the lower ID on a tie: distances 2.0, 1.5 and 1.5 for IDs 1 to
      // 3 give ID 2.
      if (d >= 0 && d < bestDist) {
        bestDist = d;
        best = id;
      }
    }
  }
  if (dist) *dist = bestDist;
  return best;
}

// The index buffer of this call for the kind's box index, or empty when the
// layer has no usable index (an index older than the table does not cover it).
std::vector<BYTE> IndexMarks(const KvtLayer& layer, int kind, const _FRECT& box) {
  std::vector<BYTE> marks;
  const int count = layer.GetTableCount(kind);
  if (KvtLayerCoverQuad* cover = layer.GetCover(kind); cover && count > 0 && cover->GetFlagBuffer(count)) {
    // One byte more than there are elements, so that an ID indexes its mark directly. A buffer
    // returned empty means that no element may be skipped, not that none was marked.
    marks.assign(static_cast<size_t>(count) + 1, 0);
    cover->MarkRectInRange(box, marks, 0, count);
  }
  return marks;
}

// The ties of the nearest positions of nodes or points.
template <class Pos>
int NearestWithTies(const KvtLayer& layer, int kind, const NearBox& s, HxArray<int>& out, double* dist,
                    double scale, const std::vector<BYTE>& marks, Pos pos) {
  out.RemoveAll();
  double best = kNothing;
  int fields[4] = {-1, -1, -1, -1};
  RenderParams* rp = nullptr;
  KvtDb* table = nullptr;
  int visibility = 0;
  if (scale > 0) {
    rp = GetRenderParams(layer, kind);
    GetRenderKeyFields(layer, kind, fields);
    table = layer.GetDb(kind);
    visibility = rp && fields[0] >= 0 ? 1 : 0;
  }
  if (s.Usable()) {
    const int count = layer.GetTableCount(kind);
    for (int id = 1; id <= count; ++id) {
      if (!marks.empty() && !marks[static_cast<size_t>(id)]) continue;
      _FPOINT q;
      if (!pos(id, q)) continue;
      const double d = s.Reach(q);
      // Equal distances pass, as they are the ties to gather. Distances 5, 3, 3 and 4 for IDs 1 to
      // 4 turn the list into {1}, {2}, {2, 3} and leave it there, with 3 as the distance.
      if (d < 0 || d > best) continue;
      // Tested before the list and the best distance change, so that a nearer element not drawn at
      // this scale cannot push out a visible one.
      if (visibility && !RenderKeyPatVisible(table, id, fields[0], rp, scale)) continue;
      if (d < best) out.RemoveAll();
      out.Add(id);
      best = d;
    }
  }
  if (dist) *dist = best;
  return out.GetSize();
}

// Adds a position within the radius to the list.
void AddWithin(std::vector<_MSCAN_LIST_>& list, int id, const _FPOINT& p, const _FPOINT& q, double tx, double ty,
               double R) {
  const double dx = q.x - p.x, dy = q.y - p.y;
  double d;
  // With both tolerances 0 the ellipse has no size, so the position must coincide with p in x and
  // y.
  if (R == 0) {
    if (dx != 0 || dy != 0) return;
    d = 0;
  } else {
    if (!InsideEllipse(dx, dy, tx, ty)) return;
    d = std::sqrt(dx * dx + dy * dy);
  }
  // The ellipse is the tighter bound when R is above 0: tolerances 3 and 4 give R 5, yet an offset
  // of (2.9, 3.9), at distance 4.86, was already refused above. A NaN distance fails this
  // comparison, which keeps the order used by the sort in ScanListToIds consistent.
  if (R >= d) list.push_back({id, d});
}

template <class Pos>
int PositionsWithin(const KvtLayer& layer, int kind, const _FPOINT& p, int options, double tx, double ty,
                    HxArray<int>& ids, HxArray<double>& dists, Pos pos) {
  std::vector<_MSCAN_LIST_> list;
  const NearBox s(p, tx, ty, 0);
  if (s.Usable()) {
    const double R = std::sqrt(tx * tx + ty * ty);
    const int count = layer.GetTableCount(kind);
    for (int id = 1; id <= count; ++id) {
      _FPOINT q;
      // Bit 0 of the options reaches the callback as its selected-only switch.
      if (!pos(id, options & 1, q) || PointOutcode(q, s.box)) continue;
      AddWithin(list, id, p, q, tx, ty, R);
    }
  }
  // Also runs when the box was unusable, so that ids and dists are emptied and no earlier result
  // stays in them.
  return ScanListToIds(list, ids, dists);
}

}  // namespace

int FindNearestNode(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse, int selectedOnly,
                    double* dist) {
  return NearestOf(layer.GetTableCount(KIND_NODE), NearBox(p, tx, ty, ellipse), dist, [&](int id, _FPOINT& q) {
    const _NODE* n = layer.GetNode(id, 1);
    if (!Passes(n, selectedOnly)) return 0;
    q = n->P;
    return 1;
  });
}

int FindNearestPoint(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse, int selectedOnly,
                     double* dist) {
  return NearestOf(layer.GetTableCount(KIND_PNT), NearBox(p, tx, ty, ellipse), dist, [&](int id, _FPOINT& q) {
    const _PNT* e = layer.GetPnt(id, 1);
    if (!Passes(e, selectedOnly)) return 0;
    q = e->GetP();
    return 1;
  });
}

int FindNearestArcLabel(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse,
                        int selectedOnly, double* dist) {
  const NearBox s(p, tx, ty, ellipse);
  return NearestOf(layer.GetTableCount(KIND_ARC), s, dist, [&](int id, _FPOINT& q) {
    const _ARC* a = layer.GetArc(id, 1);
    // An arc whose box misses the search box is dropped before its label point is worked out. A
    // label therefore counts only if its arc's box meets the search box as well.
    if (!Passes(a, selectedOnly) || RectOutcode(a->Box, s.box)) return 0;
    q = _FPOINT{0, 0, 0};
    return GetArcLabelPoint(layer, id, &q, nullptr, nullptr, 0) == 1 ? 1 : 0;
  });
}

int FindNearestPolLabel(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse,
                        int selectedOnly, double* dist) {
  return NearestOf(layer.GetTableCount(KIND_POL), NearBox(p, tx, ty, ellipse), dist, [&](int id, _FPOINT& q) {
    const _POL* e = layer.GetPol(id, 1);
    if (!Passes(e, selectedOnly) || e->CP.z <= 0 || (e->Flag & ELEM_EXCLUDED)) return 0;
    q = e->CP;
    return 1;
  });
}

int FindNearestNrmPnt(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse) {
  return NearestOf(layer.GetTableCount(KIND_NRMPNT), NearBox(p, tx, ty, ellipse), nullptr,
                   [&](int id, _FPOINT& q) {
                     const _NRMPNT* e = layer.GetNrmPnt(id, 1);
                     if (!Passes(e, 0)) return 0;
                     q = e->GetP();
                     return 1;
                   });
}

int FindNearestNodes(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, HxArray<int>& out, int ellipse,
                     int selectedOnly, double* dist, double scale) {
  const NearBox s(p, tx, ty, ellipse);
  // The index is asked only with finite bounds. Otherwise the marks stay empty, and
  // NearestWithTies skips its loop for the same reason.
  const std::vector<BYTE> marks = s.Usable() ? IndexMarks(layer, KIND_NODE, s.box) : std::vector<BYTE>{};
  return NearestWithTies(layer, KIND_NODE, s, out, dist, scale, marks, [&](int id, _FPOINT& q) {
    const _NODE* n = layer.GetNode(id, 1);
    if (!Passes(n, selectedOnly)) return 0;
    q = n->P;
    return 1;
  });
}

int FindNearestPoints(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, HxArray<int>& out,
                      int ellipse, int selectedOnly, double* dist, double scale) {
  // The empty marks make the search test the points one by one, without a box index.
  return NearestWithTies(layer, KIND_PNT, NearBox(p, tx, ty, ellipse), out, dist, scale, {},
                         [&](int id, _FPOINT& q) {
                           const _PNT* e = layer.GetPnt(id, 1);
                           if (!Passes(e, selectedOnly)) return 0;
                           q = e->GetP();
                           return 1;
                         });
}

int CompareScanEntries(const _MSCAN_LIST_& a, const _MSCAN_LIST_& b) {
  if (a.Dist < b.Dist) return -1;
  if (a.Dist > b.Dist) return 1;
  // The ID decides between equal distances, so the sorted order does not depend on the order in
  // which entries were added.
  return a.ID < b.ID ? -1 : (a.ID > b.ID ? 1 : 0);
}

int ScanListToIds(std::vector<_MSCAN_LIST_>& list, HxArray<int>& ids, HxArray<double>& dists) {
  ids.RemoveAll();
  dists.RemoveAll();
  std::sort(list.begin(), list.end(),
            [](const _MSCAN_LIST_& a, const _MSCAN_LIST_& b) { return CompareScanEntries(a, b) < 0; });
  std::set<int> listed;
  for (const _MSCAN_LIST_& e : list) {
    // After the sort the first entry of an ID is its nearest, so later ones are dropped. Entries
    // (4, 7.0), (9, 2.5) and (4, 2.5) give the IDs 4, 9 with the distances 2.5, 2.5. The two
    // arrays stay parallel: dists[i] belongs to ids[i].
    if (!listed.insert(e.ID).second) continue;
    ids.Add(e.ID);
    dists.Add(e.Dist);
  }
  return ids.GetSize();
}

int FindArcsWithin(const KvtLayer& layer, const _FPOINT& p, int options, double tx, double ty, HxArray<int>& ids,
                   HxArray<double>& dists) {
  std::vector<_MSCAN_LIST_> list;
  const NearBox s(p, tx, ty, 0);
  if (s.Usable()) {
    const double R = std::sqrt(tx * tx + ty * ty);
    const double r = SearchAspect(layer, tx, p);
    const std::vector<BYTE> marks = IndexMarks(layer, KIND_ARC, s.box);
    const int count = layer.GetTableCount(KIND_ARC);
    for (int id = 1; id <= count; ++id) {
      if (!marks.empty() && !marks[static_cast<size_t>(id)]) continue;
      const _ARC* a = layer.GetArc(id, 1);
      if (!Passes(a, options & 1) || !a->AP || RectOutcode(a->Box, s.box)) continue;
      for (int i = 0; i + 1 < a->nAP; ++i) {
        _FPOINT offset, nearest;
        // The aspect r takes part only in choosing the nearest point; AddWithin then measures the
        // plain x/y distance to it. An arc may add one entry for each of its segments, and
        // ScanListToIds reduces them to the nearest.
        SegmentNearestToRectCentreScaled(&offset, a->AP[i], a->AP[i + 1], s.box, r, &nearest);
        AddWithin(list, id, p, nearest, tx, ty, R);
      }
    }
  }
  return ScanListToIds(list, ids, dists);
}

int FindNodesWithin(const KvtLayer& layer, const _FPOINT& p, int options, double tx, double ty, HxArray<int>& ids,
                    HxArray<double>& dists) {
  return PositionsWithin(layer, KIND_NODE, p, options, tx, ty, ids, dists, [&](int id, int sel, _FPOINT& q) {
    const _NODE* n = layer.GetNode(id, 1);
    if (!Passes(n, sel)) return 0;
    q = n->P;
    return 1;
  });
}

int FindPointsWithin(const KvtLayer& layer, const _FPOINT& p, int options, double tx, double ty, HxArray<int>& ids,
                     HxArray<double>& dists) {
  return PositionsWithin(layer, KIND_PNT, p, options, tx, ty, ids, dists, [&](int id, int sel, _FPOINT& q) {
    const _PNT* e = layer.GetPnt(id, 1);
    if (!Passes(e, sel)) return 0;
    q = e->GetP();
    return 1;
  });
}

int GetArcsInGridCell(const KvtLayer& layer, int column, int row, int c, int* out, int selectedOnly) {
  const int count = layer.GetTableCount(KIND_ARC);
  int n = 0;
  if (!out) return 0;
  _FRECT cell(-1e30, -1e30, 1e30, 1e30);
  // Without a real grid the extent is not read, so the arcs are listed even when the layer has no
  // bounds to give.
  int all = c <= 1 ? 1 : 0;
  if (!all) {
    _FRECT e;
    if (!layer.GetBounds(e)) return 0;
    const double w = (e.x2 - e.x1) / c, h = (e.y2 - e.y1) / c;
    // Gives the bounds of cell k along one axis. For an extent from 0 to 100 and c = 4, k = 2
    // gives 50 to 75, k = -1 gives -1e30 to 0 and k = 4 gives 100 to 1e30. Any k below 0 or from c
    // upwards falls into these outer strips.
    auto span = [&](int k, double lo, double step, double hi, double& a, double& b) {
      if (k < 0) {
        a = -1e30;
        b = lo;
      } else if (k >= c) {
        a = hi;
        b = 1e30;
      } else {
        a = lo + k * step;
        b = lo + (k + 1) * step;
      }
    };
    span(column, e.x1, w, e.x2, cell.x1, cell.x2);
    span(row, e.y1, h, e.y2, cell.y1, cell.y2);
  }
  for (int id = 1; id <= count; ++id) {
    const _ARC* a = layer.GetArc(id, 1);
    if (!Passes(a, selectedOnly)) continue;
    // The test is on boxes, not on the arc's course. An arc whose box spans several cells is
    // listed for each of them, so a caller that joins cells must expect duplicates.
    if (!all && RectOutcode(a->Box, cell)) continue;
    out[n++] = id;
  }
  return n;
}

int FindFaceAtPoint(KvtLayer& layer, const _FPOINT& p, HxArray<int>& ring, int* arc, int* segment) {
  _FRECT e;
  if (!layer.GetBounds(e) || !std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
  // The first search uses twice this value, as the loop doubles before it searches: an extent 1000
  // wide starts with a tolerance of 2, then 4, 8 and so on.
  double tx = (e.x2 - e.x1) / 1000, ty = (e.y2 - e.y1) / 1000;
  // A flat extent starts from the coordinate tolerance instead of nothing.
  const double eps = std::max(layer.GetEpsilon(), 1e-12);
  if (!(tx > 0)) tx = eps;
  if (!(ty > 0)) ty = eps;
  // The bound is taken on the size of the edge coordinates, so that an
  // extent left of or below the origin still has room to grow.
  const double limitX = 10 * std::max(std::fabs(e.x1), std::fabs(e.x2));
  const double limitY = 10 * std::max(std::fabs(e.y1), std::fabs(e.y2));
  int id = 0, index = 0;
  for (int step = 0; step < 100 && id == 0; ++step) {
    tx *= 2;
    ty *= 2;
    // Ends the growth when either axis passes its bound. With x from 0 to 1000 the bound is 10000,
    // so 8192 is the last tolerance in x that is tried.
    if (!std::isfinite(tx) || !std::isfinite(ty) || tx > limitX || ty > limitY) return 0;
    const double tol[3] = {tx, ty, 0};
    int hitId = 0, hitIndex = 0;
    if (SearchNearPoint(layer, p, kSnapSegments, tol, &hitId, &hitIndex, 0, nullptr, nullptr, 0, 0, 0, 0) > 0 &&
        hitId > 0) {
      id = hitId;
      index = hitIndex;
    }
  }
  const _ARC* a = layer.GetArc(id, 0);
  if (!a) return 0;
  // The nodes are copied before the tracing, which may change arc flags; the record is not read
  // again after this.
  const int n1 = a->N1, n2 = a->N2;
  // Both sides of the arc: forwards from its from-node, then backwards from
  // its to-node. A dead end is a failed ring either way, so dangles keep
  // their flags.
  for (int side = 0; side < 2; ++side) {
    ring.RemoveAll();
    std::vector<int> walk;
    // The sign of the arc gives the walking direction, and the start node must match it: N1 for
    // the arc forwards, N2 for the arc backwards. An arc with a face on each side needs both
    // walks, since each follows one side only.
    const int r = side == 0 ? TraceFaceRing(layer, id, n1, 0, 1, walk) : TraceFaceRing(layer, -id, n2, 0, 1, walk);
    if (r != 1) continue;
    for (int s : walk) ring.Add(s);
    std::vector<_FPOINT> pts;
    AppendRingPointList(layer, walk, pts);
    // Both tests are needed. The walk along the outside of the network can also enclose p, but it
    // runs the other way round and fails the area sign; a proper face beside the arc may simply
    // not contain p.
    if (FPolygonSignedArea(pts) > 0 && PointInPolygon(p, pts)) {
      if (arc) *arc = id;
      if (segment) *segment = index;
      return 1;
    }
  }
  // Removes the last ring tried. The earlier returns of 0 leave the ring as it was passed in, so
  // its content has a meaning only after a result of 1.
  ring.RemoveAll();
  return 0;
}
