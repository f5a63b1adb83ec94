// The multi-kind snap and the layer comparison (see SnapFeature.h).
#include "layer/flags/ElementFlags.h"
#include "layer/search/RenderKey.h"
#include "layer/search/SnapFeature.h"

#include <cmath>
#include <vector>

#include "db/KvtDb.h"
#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "layer/search/SearchSetup.h"
#include "layer/topology/ArcIntersect.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/Rings.h"
#include "util/HxProgress.h"

namespace {

// Finds the one position nearest a point among the chosen kinds of feature, and marks the elements
// of one layer that have no equal in a second. The snap files its candidates through
// FeatureSnap::Offer into two slots, one for point-like targets and one for positions along
// segments, and decides between the slots only at the end. The comparison turns elements into
// point lists with ElementPoints, compares them with SameLists, and sets the selection flag once
// every element has been judged.
struct Best {
  // This start value doubles as the mark of an empty slot: SnapToFeature counts a slot as filled
  // when its distance is below 1e30.
  double dist = 1e30;
  _FPOINT pos{};
  _ITEMID item;
};

struct FeatureSnap {
  FeatureSnap(KvtLayer& l, const _FPOINT& at, double x, double y, int e) : layer(l), p(at), tx(x), ty(y), ellipse(e) {
    box = _FRECT(p.x - tx, p.y - ty, p.x + tx, p.y + ty);
    point.item = _ITEMID(layer.GetId(), 0, 0);
    segment.item = point.item;
  }
  KvtLayer& layer;
  _FPOINT p;
  double tx, ty;
  int ellipse;
  _FRECT box{};
  Best point, segment;

  // Gives the distance from p in plan, z ignored, or -1 when q is out of reach. With tx = ty = 5
  // an offset of (4, 4) passes the box and gives about 5.66, but with the ellipse on it gives -1.
  double Reach(const _FPOINT& q) const {
    if (PointOutcode(q, box)) return -1;
    const double dx = q.x - p.x, dy = q.y - p.y;
    if (ellipse && !InsideEllipse(dx, dy, tx, ty)) return -1;
    return std::sqrt(dx * dx + dy * dy);
  }
  // Files a candidate: strictly nearer replaces, so the first of equals stays.
  bool Offer(Best& b, const _FPOINT& q, int kind, int id, int index, int flag, bool keepRef = false) {
    const double d = Reach(q);
    // The negated comparison also turns away a NaN distance, which a plain d >= b.dist would let
    // through.
    if (d < 0 || !(d < b.dist)) return false;
    b.dist = d;
    b.pos = q;
    b.item.Type = static_cast<uint8_t>(kind);
    if (!keepRef) {
      b.item.ID = id;
      b.item.Index = index;
      b.item.Flag = static_cast<uint8_t>(flag);
    }
    return true;
  }
};

// The render-key test of a kind: on when it has a style table, a key field and a scale.
struct KeyTest {
  // While `on` is false, Pat and Pen let every id through. The early return leaves rp and table
  // null, and `on` is what keeps them from being used.
  KeyTest(const KvtLayer& layer, int kind, double s) : scale(s) {
    if (scale <= 0) return;
    rp = GetRenderParams(layer, kind);
    GetRenderKeyFields(layer, kind, fields);
    table = layer.GetDb(kind);
    on = rp && fields[0] >= 0;
  }
  bool Pat(int id) const { return !on || RenderKeyPatVisible(table, id, fields[0], rp, scale); }
  bool Pen(int id) const { return !on || RenderKeyPenVisible(table, id, fields[0], rp, scale); }
  double scale;
  RenderParams* rp = nullptr;
  KvtDb* table = nullptr;
  int fields[4] = {-1, -1, -1, -1};
  bool on = false;
};

}  // namespace

// The order of the blocks matters: Offer replaces only on a strictly smaller distance, so a point
// lying exactly on a node is reported as the point. When 0 is returned, pos, dist and item have
// not been written.
int SnapToFeature(KvtLayer& layer, int options, const _FPOINT& p, double tx, double ty, int ellipse, _FPOINT* pos,
                  double* dist, _ITEMID* item, double scale) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(tx) || !std::isfinite(ty)) return 0;
  // With both tolerances 0 the ellipse has no extent, so its test is turned off and the box alone
  // decides.
  FeatureSnap s(layer, p, tx, ty, ellipse && !(tx == 0 && ty == 0));
  const double r = SearchAspect(layer, tx, p);

  if (options & kSnapFeaturePoints) {
    const KeyTest keys(layer, KIND_PNT, scale);
    for (int id = 1; id <= layer.GetTableCount(KIND_PNT); ++id)
      if (const _PNT* e = layer.GetPnt(id, 0); e && keys.Pat(id)) s.Offer(s.point, e->GetP(), KIND_PNT, id, 0, 0);
  }
  if (options & kSnapFeatureNodes) {
    const KeyTest keys(layer, KIND_NODE, scale);
    for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id)
      if (const _NODE* e = layer.GetNode(id, 0); e && keys.Pat(id)) s.Offer(s.point, e->P, KIND_NODE, id, 0, 0);
  }
  const int arcOptions = kSnapFeatureVertices | kSnapFeatureSegments | kSnapFeatureMidpoints |
                         kSnapFeatureArcLabels | kSnapFeatureShapePoints | kSnapFeatureCrossings;
  std::vector<int> reaching;  // arcs with a segment point in the box, for the crossings
  if (options & arcOptions) {
    const KeyTest keys(layer, KIND_ARC, scale);
    for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
      const _ARC* a = layer.GetArc(id, 0);
      // This box test comes before all the arc options, so label points and shape points too are
      // offered only for arcs whose box meets the search box.
      if (!a || !a->AP || RectOutcode(a->Box, s.box)) continue;
      if (!keys.Pen(id)) continue;
      const int n = a->nAP;
      // The two end vertices are left out, as they belong to the arc's nodes: an arc of 5 points
      // offers vertices 1 to 3, one of 2 points none.
      if (options & kSnapFeatureVertices)
        for (int i = 1; i <= n - 2; ++i) s.Offer(s.point, a->AP[i], KIND_ARC, id, i, 0);
      bool reaches = false;
      for (int i = 0; i + 1 < n; ++i) {
        _FPOINT offset, nearest;
        // Worked out even when segments are not asked for, because `reaches` decides whether the
        // arc takes part in the crossings.
        SegmentNearestToRectCentreScaled(&offset, a->AP[i], a->AP[i + 1], s.box, r, &nearest);
        if (!PointOutcode(nearest, s.box)) reaches = true;
        if (options & kSnapFeatureSegments) s.Offer(s.segment, nearest, KIND_ARC, id, i, 0);
      }
      if (options & kSnapFeatureMidpoints)
        for (int i = 0; i + 1 < n; ++i) {
          // Index is the segment's number, and Flag 1 tells midpoint i from vertex i, which is
          // filed with Flag 0.
          const _FPOINT m((a->AP[i].x + a->AP[i + 1].x) / 2, (a->AP[i].y + a->AP[i + 1].y) / 2,
                          (a->AP[i].z + a->AP[i + 1].z) / 2);
          s.Offer(s.point, m, KIND_ARC, id, i, 1);
        }
      if (options & kSnapFeatureArcLabels) {
        _FPOINT q = a->CP;
        // A CP with z above 0 is used as it stands; otherwise GetArcLabelPoint has to supply q,
        // and the arc is passed over unless it returns 1.
        if (a->CP.z > 0 || GetArcLabelPoint(layer, id, &q, nullptr, nullptr, 0) == 1)
          s.Offer(s.point, q, KIND_ARC, id, 0, 1);
      }
      if (options & kSnapFeatureShapePoints)
        if (SplineFit* fit = layer.GetSplineFit(id, 0))
          for (int i = 0; i < fit->GetCount(); ++i) s.Offer(s.point, *fit->GetPoint(i), KIND_ARC, id, i, 1);
      if (reaches) reaching.push_back(id);
    }
  }
  if (options & kSnapFeaturePolLabels)
    for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id)
      if (const _POL* e = layer.GetPol(id, 0); e && e->CP.z > 0) s.Offer(s.point, e->CP, KIND_POL, id, 0, 0);
  if ((options & kSnapFeatureCrossings) && reaching.size() >= 2) {
    const int mode = kCrossOverlaps | kCrossCrossings | kCrossMarking | kCrossKeepFlags;
    // Each pair is crossed once and no arc with itself, so 10 reaching arcs cost 45 calls.
    for (size_t i = 0; i < reaching.size(); ++i)
      for (size_t j = i + 1; j < reaching.size(); ++j) {
        HxArray<_FPOINT> pts;
        CrossArcPair(layer, reaching[i], reaching[j], mode, nullptr, &pts);
        for (int k = 0; k < pts.GetSize(); ++k) {
          _FPOINT q = pts[k];
          // Reach ignores z, so this affects only the position handed out, not which candidate
          // wins.
          q.z = 0;
          s.Offer(s.point, q, KIND_ARC, 0, 0, 0, true);
        }
      }
  }
  if (options & kSnapFeatureFrame) {
    _FPOINT c[4];
    if (layer.GetCorners(c))
      for (int k = 0; k < 4; ++k) {
        // Edge k runs from corner k to the next, and the modulo closes the frame from corner 3
        // back to corner 0.
        _FPOINT offset, nearest;
        SegmentNearestToRectCentreScaled(&offset, c[k], c[(k + 1) % 4], s.box, r, &nearest);
        s.Offer(s.segment, nearest, 0, 0, k, 0);
      }
  }
  const bool hasPoint = s.point.dist < 1e30, hasSegment = s.segment.dist < 1e30;
  if (!hasPoint && !hasSegment) return 0;
  const Best* chosen = hasPoint ? &s.point : &s.segment;
  if (hasPoint && hasSegment) {
    const double D = std::sqrt(tx * tx + ty * ty);
    // A segment usually has a position nearer than its vertices, so points get an advantage. With
    // tx = 3 and ty = 4, D / 3 is about 1.67: against a segment at 0.5, a point at 1.5 still wins,
    // while one at 2 exceeds both limits and loses.
    const bool keepPoint = s.point.dist <= 2 * s.segment.dist || s.point.dist < D / 3;
    chosen = keepPoint ? &s.point : &s.segment;
  }
  if (pos) *pos = chosen->pos;
  if (dist) *dist = chosen->dist;
  if (item) *item = chosen->item;
  return 1;
}

namespace {

using PointList = std::vector<_FPOINT>;

// Both lists must have the same length and shift must not exceed it; the extra n keeps the
// unsigned subtraction from wrapping. For n = 4 and shift 1, a[0..3] meets b at 1, 2, 3, 0, or
// reversed at 2, 1, 0, 3.
bool SameRun(const PointList& a, const PointList& b, double eps, size_t shift, bool reversed) {
  const size_t n = a.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t k = reversed ? (n - 1 - i + n - shift) % n : (i + shift) % n;
    if (!HxPointNear3D(a[i], b[k], eps)) return false;
  }
  return true;
}

// Equal lists of points: in order, reversed, or (closed, with `rotated`)
// from any start; a closed list's repeated last point is left out of the
// rotation.
bool SameLists(const PointList& a, const PointList& b, double eps, bool reversed, bool rotated) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  if (SameRun(a, b, eps, 0, false) || (reversed && SameRun(a, b, eps, 0, true))) return true;
  if (!rotated || a.size() < 3) return false;
  // Rings A B C A and B C A B differ as whole lists; without the repeated point they are A B C and
  // B C A, which agree at shift 2.
  PointList ra(a.begin(), a.end() - 1), rb(b.begin(), b.end() - 1);
  for (size_t shift = 1; shift < ra.size(); ++shift)
    if (SameRun(ra, rb, eps, shift, false) || (reversed && SameRun(ra, rb, eps, shift, true))) return true;
  return false;
}

// An empty list stands for an element that is absent or has no points. An arc counts as closed
// when both its ends have the same node id, whatever its coordinates.
PointList ElementPoints(const KvtLayer& layer, int kind, int id, bool& closed) {
  PointList pts;
  closed = false;
  if (kind == KIND_ARC) {
    if (const _ARC* a = layer.GetArc(id, 0); a && a->AP) {
      pts.assign(a->AP, a->AP + a->nAP);
      closed = a->N1 == a->N2;
    }
  } else if (kind == KIND_POL) {
    HxArray<_FPOINT> ring;
    if (layer.GetPol(id, 0) && GetPolPoints(layer, id, ring, 0, 0)) pts.assign(ring.GetData(), ring.GetData() + ring.GetSize());
    closed = true;
  } else if (kind == KIND_NODE) {
    if (const _NODE* n = layer.GetNode(id, 0)) pts.push_back(n->P);
  } else if (kind == KIND_PNT) {
    if (const _PNT* e = layer.GetPnt(id, 0)) pts.push_back(e->GetP());
  }
  return pts;
}

bool Stopped(HxProgress* progress, int done, int total, unsigned mask) {
  if (!progress) return false;
  // Step is called only where the masked count is 1, with mask 7 at items 1, 9 and 17, whereas
  // IsCancelled is asked at every item.
  if ((static_cast<unsigned>(done) & mask) == 1 && progress->Step(done, total)) return true;
  return progress->IsCancelled() != 0;
}

}  // namespace

int SelectUnmatched(KvtLayer& layer, KvtLayer& other, int kind, int options, HxProgress* progress) {
  if (kind < KIND_ARC || kind > KIND_PNT) return 0;
  const double eps = layer.GetEpsilon();
  const int count = layer.GetTableCount(kind), otherCount = other.GetTableCount(kind);
  KvtDb* mine = layer.GetDb(kind);
  KvtDb* theirs = other.GetDb(kind);
  // For polygons, gathering the other layer's rings counts as progress too: with 50 there and 100
  // here, gathering reports 1 to 50 and comparing 51 to 150.
  const int total = kind == KIND_POL ? count + otherCount : count;
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(std::max(total, 0)));
  // The other layer's elements, gathered once.
  std::vector<PointList> others(static_cast<size_t>(std::max(otherCount, 0)) + 1);
  std::vector<char> otherClosed(others.size(), 0);
  for (int j = 1; j <= otherCount; ++j) {
    bool closed = false;
    // Slot 0 stays unused so that ids index directly. An element that is not live keeps an empty
    // list, which the matching loop skips.
    if (other.IsLive(kind, j, kind == KIND_POL ? 1 : 0)) others[static_cast<size_t>(j)] = ElementPoints(other, kind, j, closed);
    otherClosed[static_cast<size_t>(j)] = closed;
    if (kind == KIND_POL && Stopped(progress, j, total, mask)) return -1;
  }
  HxArray<int> unmatched;
  for (int i = 1; i <= count; ++i) {
    if (Stopped(progress, (kind == KIND_POL ? otherCount : 0) + i, total, mask)) return -1;
    if (!layer.IsLive(kind, i, kind == KIND_POL ? 1 : 0)) continue;
    // The old selection is read here, so it must not be changed before the loop ends; a stop also
    // returns before SetFlagsByList and leaves it as it was.
    if ((options & kUnmatchedSelectedOnly) && !layer.TestElementFlags(kind, i, ELEM_SELECTED)) continue;
    bool closed = false;
    // If this list is empty it matches nothing, since only non-empty lists are compared, and the
    // element is counted as unmatched.
    const PointList pts = ElementPoints(layer, kind, i, closed);
    bool found = false;
    for (int j = 1; j <= otherCount && !found; ++j) {
      const PointList& q = others[static_cast<size_t>(j)];
      if (q.empty()) continue;
      const bool rotate = (options & kUnmatchedRotated) && (kind == KIND_POL || (closed && otherClosed[static_cast<size_t>(j)]));
      const bool reverse = (options & kUnmatchedReversed) && kind == KIND_ARC;
      if (!SameLists(pts, q, eps, reverse, rotate)) continue;
      // Unequal records only rule out this j, as a later element may have the same geometry and an
      // equal record. If either layer has no table, geometry alone decides.
      if ((options & kUnmatchedAttributes) && mine && theirs && mine->CompareRecordsWith(i, j, theirs) != 0) continue;
      found = true;
    }
    if (!found) unmatched.Add(i);
  }
  SetFlagsByList(layer, kind, ELEM_SELECTED, unmatched, 0);
  return unmatched.GetSize();
}
