/*
 * Moves nodes of the source layer onto a target layer that is only read. Each source node that
 * passes the filters first looks for the best target node; only when there is none, and the mode
 * is 2 or 3, does it look for a place on a target arc. Moves are made at once inside the loop, so
 * a stop through the progress object keeps those already done and returns their number.
 */
#include "layer/LayerBounds.h"
#include "layer/ops/EdgeMatch.h"

#include <cmath>
#include <vector>

#include "geom/LineCross.h"
#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/search/NearArc.h"
#include "layer/search/Snap.h"
#include "util/HxProgress.h"

namespace {

constexpr int kMatchDirection = 0x8000;
constexpr int kMatchForward = 0x10000;

// End vertex and the vertex next to it of the node's first arc.
bool NodeArcEnd(const KvtLayer& layer, const _NODE& n, _FPOINT& end, _FPOINT& inner) {
  // The sign of the arc number tells which end lies at the node: positive the first vertex,
  // otherwise the last. An entry of -7 with five points in arc 7 gives end AP[4] and inner AP[3].
  // False for a node without arcs or an arc of fewer than two points.
  if (n.nA < 1 || !n.A) return false;
  const _ARC* a = layer.GetArc(ArcNumber(n.A[0]));
  if (!a || !a->AP || a->nAP < 2) return false;
  if (n.A[0] > 0) end = a->AP[0], inner = a->AP[1];
  else end = a->AP[a->nAP - 1], inner = a->AP[a->nAP - 2];
  return true;
}

// The sign is dropped, so opposite directions count as parallel. A vector of zero length gives 0
// instead of a division by zero.
double AbsCosine(double ux, double uy, double vx, double vy) {
  const double l = std::hypot(ux, uy) * std::hypot(vx, vy);
  return l > 0 ? std::fabs(ux * vx + uy * vy) / l : 0;
}

// Distance in the layer's own units, degrees included, so it serves only to compare lengths with
// each other, never with the tolerance in metres.
double Plane(const _FPOINT& p, const _FPOINT& q) { return std::hypot(p.x - q.x, p.y - q.y); }

}  // namespace

int SnapNodesToLayer(KvtLayer& source, const KvtLayer& target, int options, double tolerance, int selection,
                     const HxArray<_FPOINT>* area, HxProgress* progress) {
  const int mode = options & 0xF;
  const bool danglingOnly = mode == 0 || ((options >> 4) & 0xF) == 1;
  const int selectedArcs = ((options >> 8) & 0xF) == 1 ? 1 : 0;
  // Target selection counts only together with bit 0: a selection of 2 filters neither layer.
  const bool sourceSelected = selection & 1, targetSelected = (selection & 3) == 3;
  std::vector<_FPOINT> ring;
  if (area) ring.assign(area->GetData(), area->GetData() + area->GetSize());
  double dx = tolerance, dy = tolerance;
  // In a layer in degrees the same length spans different steps in x and y; both are derived once,
  // at the centre of the arcs' extent.
  if (source.IsDeg()) {
    _FRECT ext;
    GetExtent(source, KIND_ARC, 0, 0, ext);
    const _FPOINT centre((ext.x1 + ext.x2) / 2, (ext.y1 + ext.y2) / 2);
    source.MetersToDegLength(tolerance, &dx, &dy, &centre);
  }
  const int count = source.GetTableCount(KIND_NODE);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(count));
  int moved = 0;
  for (int i = 1; i <= count; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    const _NODE* sn = source.GetNode(i);
    if (!sn || (danglingOnly && sn->nA != 1) || (sourceSelected && !(sn->Flag & ELEM_SELECTED))) continue;
    if (area && !PointInPolygon(sn->P, ring)) continue;
    _FPOINT end, inner;
    if (!NodeArcEnd(source, *sn, end, inner)) continue;
    const _FPOINT at = sn->P;
    // A cheap first test, half again as wide as the tolerance; the measured distance below
    // decides.
    const _FRECT box(at.x - 1.5 * dx, at.y - 1.5 * dy, at.x + 1.5 * dx, at.y + 1.5 * dy);
    double best = 10 * tolerance;
    int kept = 0;
    for (int j = 1; j <= target.GetTableCount(KIND_NODE); ++j) {
      const _NODE* tn = target.GetNode(j);
      if (!tn || (mode == 0 && tn->nA != 1) || (targetSelected && !(tn->Flag & ELEM_SELECTED))) continue;
      if (PointOutcode(tn->P, box) || (area && !PointInPolygon(tn->P, ring))) continue;
      double d = 0;
      source.Distance(at, tn->P, &d, 0);
      if (d > tolerance) continue;
      // Dividing by both cosines makes badly aligned nodes count as farther away. With tolerance 2
      // and distance 1.5, a product of 0.25 gives 6 and passes the limit of 20, while 0.05 gives
      // 30 and fails.
      if ((options & kMatchDirection) && sn->nA == 1 && tn->nA == 1) {
        _FPOINT tend, tinner;
        if (!NodeArcEnd(target, *tn, tend, tinner)) continue;
        const double ux = end.x - inner.x, uy = end.y - inner.y;
        const double km = AbsCosine(ux, uy, tend.x - tinner.x, tend.y - tinner.y) *
                          AbsCosine(ux, uy, tn->P.x - at.x, tn->P.y - at.y);
        if (km <= 0) continue;
        d /= km;
      }
      // A target nearer to the inner vertex than the node itself would pull the end back, so it is
      // passed over.
      if ((options & kMatchForward) && Plane(inner, tn->P) < Plane(inner, at)) continue;
      // With equal values the later target node wins.
      if (d <= best) best = d, kept = j;
    }
    if (kept) {
      if (LayerEditSteps::MoveNode(source, i, target.GetNode(kept)->P, 6)) ++moved;
      // A node with a match is finished here, even when the move did not succeed; no arc is tried.
      continue;
    }
    if (mode != 2 && mode != 3) continue;
    _FPOINT hit;
    double dist = 0;
    int arc = 0, index = 0;
    if (options & kMatchForward) {
      if (!SearchNearArc(target, at, inner, _FPOINT(dx, dy), arc, index, hit, dist, 0, 0, 0, selectedArcs, 0)) continue;
    } else {
      const double tol[3] = {dx, dy, 0};
      const int r = SearchNearPoint(target, at, mode == 2 ? 0x8003 : static_cast<int>(kSnapVertices), tol, &arc, &index, 1, &hit, &dist,
                                           0, 0, 0, selectedArcs);
      if (r != kSnapVertex && r != kSnapSegment) continue;
    }
    if (dist > 10 * tolerance) continue;
    // Replaces the nearest point by the crossing with the line through the end segment, trying up
    // to four segments on either side of the hit. Without a crossing the nearest point stays.
    if (mode == 2 && (options & kMatchDirection)) {
      const _ARC* a = target.GetArc(arc);
      // Segments s, s + 1, s - 1, ... s - 4: the first the end line meets.
      bool done = false;
      for (int k = 0; a && a->AP && k <= 4 && !done; ++k)
        for (int s : {index + k, index - k}) {
          if ((k == 0 && s != index) || s < 0 || s + 1 >= a->nAP) continue;
          _FPOINT x;
          if (LineCrossSegment(inner, end, a->AP[s], a->AP[s + 1], x)) {
            hit = x;
            done = true;
            break;
          }
        }
    }
    // Tested after the crossing was chosen, so the check applies to the point the node really
    // moves to.
    if ((options & kMatchForward) && Plane(end, inner) - Plane(hit, inner) > 0) continue;
    if (LayerEditSteps::MoveNode(source, i, hit, 6)) ++moved;
  }
  return moved;
}
