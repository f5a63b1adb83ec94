// The snap search around a point: arc vertices and points on arc segments
// within an x/y tolerance, the nearest kept (with ties inside a small tie
// tolerance), one hit per node, and a choice between the nearest vertex and
// the nearest segment. The route search, the round trips and network
// preparation place points on the network with it.
#include <algorithm>
#include <cmath>
#include <set>

#include "geom/HxCoverQuad.h"
#include "geom/KvtLayerCover.h"
#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/search/RenderKey.h"
#include "layer/search/SearchSetup.h"
#include "layer/search/Snap.h"

namespace {

// One scan: the inputs the vertex and segment tests share.
struct SnapScan {
  SnapScan(const KvtLayer& l, const _FPOINT& at) : layer(l), p(at) {}
  const KvtLayer& layer;
  _FPOINT p;
  unsigned options = 0;
  double tx = 0, ty = 0, r = 1, tie = 1e-12;
  int ellipse = 0;
  _FRECT box{};
  std::vector<_ITEMIDEx> vertices, segments;
  double bestVertex = 1e10, bestSegment = 1e10;

  // Filing against the list's best distance: a clear winner replaces the
  // list, a win within the tie tolerance goes in front, the rest behind.
  void File(std::vector<_ITEMIDEx>& list, double& best, const _ITEMIDEx& hit) const {
    const double d = hit.Dist;
    if (options & kSnapAllHits) {
      list.push_back(hit);
    } else if (d < best - tie) {
      list.assign(1, hit);
      best = d;
    } else if (d < best) {
      list.insert(list.begin(), hit);
      best = d;
    } else {
      list.push_back(hit);
    }
  }
  double Distance(const _FPOINT& q) const {
    const double dx = q.x - p.x, dy = q.y - p.y;
    return ScaledDistance(dx * dx, dy * dy, r);
  }
  int InEllipse(const _FPOINT& q) const { return InsideEllipse(q.x - p.x, q.y - p.y, tx, ty); }
};

// A vertex (sub 0) or segment (sub 1) hit on the arc at index i.
_ITEMIDEx MakeSnapHit(const _ITEMIDEx& templ, int arc, int i, int sub, double d, const _FPOINT& pos) {
  _ITEMIDEx hit = templ;
  hit.ID = arc;
  hit.Index = i;
  hit.Sub = static_cast<int16_t>(sub);
  hit.Dist = d;
  hit.SetPos(pos);
  return hit;
}

// Keeps, of several end-vertex hits at one node, the one met last in the list.
void DropSharedEnds(const KvtLayer& layer, std::vector<_ITEMIDEx>& list) {
  std::set<int> met;
  for (int k = static_cast<int>(list.size()) - 1; k >= 0; --k) {
    const _ARC* a = layer.GetArc(list[k].ID, 1);
    if (!a) continue;
    int node = 0;
    if (list[k].Index == 0)
      node = a->N1;
    else if (list[k].Index == a->nAP - 1)
      node = a->N2;
    if (node <= 0) continue;
    if (!met.insert(node).second) list.erase(list.begin() + k);
  }
}

}  // namespace

int CollectNearArcHits(const KvtLayer& layer, const _FPOINT& p, int options, const double* tolerance,
                       std::vector<_ITEMIDEx>& out, int ellipse, int bExclude, int bExcludeEnd, int bSkipMarked,
                       int bSelectedOnly, double fScale) {
  SnapScan s(layer, p);
  s.options = static_cast<unsigned>(options);
  s.tx = tolerance ? tolerance[0] : 0;
  s.ty = tolerance ? tolerance[1] : 0;
  out.clear();
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(s.tx) || !std::isfinite(s.ty)) return 0;
  s.box = _FRECT(p.x - s.tx, p.y - s.ty, p.x + s.tx, p.y + s.ty);

  int keyFields[4] = {-1, -1, -1, -1};
  RenderParams* rp = nullptr;
  KvtDb* table = nullptr;
  int visibility = 0;
  if (fScale > 0) {
    GetRenderKeyFields(layer, KIND_ARC, keyFields);
    rp = GetRenderParams(layer, KIND_ARC);
    table = layer.GetDb(KIND_ARC);
    visibility = rp && keyFields[0] >= 0 ? 1 : 0;
  }

  s.r = SearchAspect(layer, s.tx, p);
  s.tie = std::max(layer.GetEpsilon(), 1e-12);
  if (tolerance && tolerance[2] > 0) s.tie = tolerance[2];
  s.ellipse = ellipse && !(s.tx == 0 && s.ty == 0) ? 1 : 0;
  const _ITEMIDEx templ(layer.GetId(), KIND_ARC, 0);

  // The box index narrows the arcs; the marks go to a buffer of this call.
  const int count = layer.GetTableCount(KIND_ARC);
  std::vector<BYTE> marks;
  // (The index's own flag buffer is only asked for its size: an index built
  // before arcs were added does not cover them.)
  if (KvtLayerCoverQuad* cover = layer.GetCover(KIND_ARC); cover && count > 0 && cover->GetFlagBuffer(count)) {
    marks.assign(static_cast<size_t>(count) + 1, 0);
    cover->MarkRectInRange(s.box, marks, 0, count);
  }

  for (int id = 1; id <= count; ++id) {
    const _ARC* arc = layer.GetArc(id, 0);
    if (!arc || !arc->AP) continue;
    if (!marks.empty() && !marks[id]) continue;
    if (bSkipMarked && arc->reserved[0] == 1) continue;
    if (bSelectedOnly && !(arc->Flag & ELEM_SELECTED)) continue;
    if (RectOutcode(arc->Box, s.box)) continue;
    int visible = -1;  // asked once per arc, at its first hit to be filed
    auto shows = [&]() {
      if (!visibility) return 1;
      if (visible < 0) visible = RenderKeyPenVisible(table, id, keyFields[0], rp, fScale);
      return visible;
    };
    const int n = arc->nAP;
    for (int i = 0; i < n; ++i) {
      const _FPOINT& v = arc->AP[i];
      if ((s.options & kSnapVertices) &&
          !(bExclude && (IsSnapExcluded(layer, id, i, 1) || IsSnapExcluded(layer, id, i + 1, 1))) &&
          !(bExcludeEnd && IsSnapExcludedEnd(layer, id, i, 1)) && PointOutcode(v, s.box) == 0 &&
          (!s.ellipse || s.InEllipse(v))) {
        const double d = s.Distance(v);
        if (d <= s.bestVertex + s.tie) {
          if (!shows()) break;
          s.File(s.vertices, s.bestVertex, MakeSnapHit(templ, id, i, 0, d, v));
        }
      }
      if (!(s.options & kSnapSegments) || i >= n - 1) continue;
      if (bExclude && IsSnapExcluded(layer, id, i, 2)) continue;
      if (bExcludeEnd && IsSnapExcludedEnd(layer, id, i, 2)) continue;
      _FPOINT offset, nearest;
      SegmentNearestToRectCentreScaled(&offset, v, arc->AP[i + 1], s.box, s.r, &nearest);
      if (s.ellipse ? !s.InEllipse(nearest) : PointOutcode(nearest, s.box) != 0) continue;
      const double d = s.Distance(nearest);
      if (d > s.bestSegment + s.tie) continue;
      if (!shows()) break;
      s.File(s.segments, s.bestSegment, MakeSnapHit(templ, id, i, 1, d, nearest));
    }
  }

  if (!(s.options & kSnapKeepSharedEnds)) {
    DropSharedEnds(layer, s.vertices);
    DropSharedEnds(layer, s.segments);
  }
  if (s.options & kSnapAllHits) {
    if (!s.vertices.empty()) {
      out = std::move(s.vertices);
      out.insert(out.end(), s.segments.begin(), s.segments.end());
      return 1;
    }
    out = std::move(s.segments);
    return out.empty() ? 0 : 2;
  }
  if (!s.vertices.empty() && !s.segments.empty()) {
    const _ITEMIDEx& V = s.vertices.front();
    const _ITEMIDEx& S = s.segments.front();
    bool keepVertex;
    if (s.options & kSnapByDistanceAndPlace) {
      keepVertex = S.Dist >= V.Dist || layer.IsSamePoint(V.GetPos(), S.GetPos());
    } else {
      const double D = std::sqrt(s.tx * s.tx + s.ty * s.ty);
      keepVertex = V.Dist <= 2 * S.Dist || V.Dist < D / 3;
    }
    (keepVertex ? s.segments : s.vertices).clear();
  }
  if (!s.vertices.empty()) {
    out = std::move(s.vertices);
    return 1;
  }
  if (!s.segments.empty()) {
    out = std::move(s.segments);
    return 2;
  }
  return 0;
}

int SearchNearPointList(const KvtLayer& layer, const _FPOINT& p, int options, const double* tolerance,
                        std::vector<_ITEMID>& out, int ellipse, _FPOINT* pos, double* dist, int bExclude,
                        int bExcludeEnd, int bSkipMarked, int bSelectedOnly, double fScale) {
  std::vector<_ITEMIDEx> hits;
  const int result = CollectNearArcHits(layer, p, options, tolerance, hits, ellipse, bExclude, bExcludeEnd, bSkipMarked,
                                        bSelectedOnly, fScale);
  out.resize(hits.size());
  for (size_t k = 0; k < hits.size(); ++k) out[k] = hits[k].ToItemId();
  if (!hits.empty()) {
    if (pos) *pos = hits.front().GetPos();
    if (dist) *dist = hits.front().Dist;
  }
  return result;
}

int SearchNearPoint(const KvtLayer& layer, const _FPOINT& p, int options, const double* tolerance, int* id,
                    int* index, int ellipse, _FPOINT* pos, double* dist, int bExclude, int bExcludeEnd,
                    int bSkipMarked, int bSelectedOnly) {
  std::vector<_ITEMID> hits;
  const int result = SearchNearPointList(layer, p, options, tolerance, hits, ellipse, pos, dist, bExclude, bExcludeEnd,
                                         bSkipMarked, bSelectedOnly, 0.0);
  if (result == 0 || hits.empty()) return 0;
  if (id) *id = hits.front().ID;
  if (index) *index = hits.front().Index;
  return result;
}
