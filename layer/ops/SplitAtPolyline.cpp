// Arc splitting where a polyline first crosses it, and the nesting depth of
// a polygon counted down to the first excluded one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "coord/ProjectionEntry.h"
#include "geom/SegmentBoxGrid.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/ops/WholeLayerOps.h"

void SnapUnitParam(double& t, double eps) {
  if (std::fabs(t) < eps)
    t = 0;
  else if (std::fabs(t - 1) < eps)
    t = 1;
}

int SegmentCrossParams(const _FPOINT& a0, const _FPOINT& a1, const _FPOINT& b0, const _FPOINT& b1, _FPOINT* at,
                       double& tA, double& tB) {
  double s = 0, t = 0;
  // The shared terms: s along A, t along B from its end; for collinear
  // segments the positions of b0 and b1 along A.
  if (!SegmentCrossParams(a0, a1, b0, b1, s, t)) return 0;
  // From a0 along A: a vertical or horizontal A keeps its x or y exactly
  // (the weighted mean of its ends rounds a far coordinate a unit in the
  // last place off, beside the line the crossing lies on).
  auto put = [&](double f) {
    if (at) *at = _FPOINT(a0.x + f * (a1.x - a0.x), a0.y + f * (a1.y - a0.y), 0);
  };
  if (CrossTerms(a0, a1, b0, b1).den != 0.0) {
    tA = s;
    tB = t;
    // Snapped before the range is tested: a crossing that rounds a hair
    // past an end of A (a vertex a unit in the last place inside B's side)
    // is at that end, not beyond it; tested first, it was lost, and the arc
    // was not split where it enters the ring.
    SnapUnitParam(tA, 1e-10);
    SnapUnitParam(tB, 1e-10);
    if (tA < 0 || tA > 1 || tB < 0 || tB > 1) return 0;
    put(tA);
    // A crossing at an end of B is that end (a corner of the ring cutting
    // A), not a point of A beside it.
    if (at && tA != 0 && tA != 1 && (tB == 0 || tB == 1)) *at = tB == 1 ? b0 : b1;
    return (tA == 0 || tA == 1) ? 1 : -1;
  }
  tA = std::min(s, t);
  tB = std::max(s, t);
  if (tA == 0 || tB == 1) return 1;
  if (tB > 1 || tA < 0) return 0;
  if (tA < 1 && tB > 0) {
    put(tA);
    return -1;
  }
  return 0;
}

namespace {

// A tenth of a millimetre in degrees at the point: the degrees of
// latitude, or of longitude where they are fewer (near the equator); those
// of longitude grow without bound toward a pole (at one, a tenth of a
// millimetre would be every longitude).
double TenthMmInDegrees(const KvtLayer& layer, const _FPOINT& p) {
  double tx = 0.0001, ty = 0.0001;
  layer.MetersToDegLength(0.0001, &tx, &ty, &p);
  return std::isfinite(ty) && ty > 0 ? std::min(tx, ty) : 0.0001;
}

// The tolerance of a degree frame by cells of a degree: from the middle of
// one to its edge the tolerance changes by a part in a thousand at most,
// while the conversion costs some twenty projections of a point. A cut asks for it
// once per arc it splits, mostly in a few cells; each thread keeps its own
// table, the datum and the distance setting part of the key.
double CellSplitTolerance(const KvtLayer& layer, const _FPOINT& p) {
  if (!(std::fabs(p.x) < 1e4) || !(std::fabs(p.y) <= 90)) return TenthMmInDegrees(layer, p);
  const int64_t cx = static_cast<int64_t>(std::floor(p.x)), cy = static_cast<int64_t>(std::floor(p.y));
  const int64_t datum = layer.IsJgd(), geodesic = GetGeodesicEllipsoid();
  const int64_t key = ((((cx + 16384) * 256 + (cy + 128)) * 16 + datum) * 64) + (geodesic & 63);
  thread_local std::unordered_map<int64_t, double> byCell;
  if (const auto it = byCell.find(key); it != byCell.end()) return it->second;
  if (byCell.size() > 100000) byCell.clear();
  // The middle of the cell, kept off the poles.
  const _FPOINT mid(static_cast<double>(cx) + 0.5, std::clamp(static_cast<double>(cy) + 0.5, -89.5, 89.5), 0);
  return byCell.emplace(key, TenthMmInDegrees(layer, mid)).first->second;
}

}  // namespace

double SplitTolerance(const KvtLayer& layer, const _FPOINT* points, int count) {
  if (layer.IsDeg() && points && count > 0) return CellSplitTolerance(layer, points[count / 2]);
  return 0.0001;
}

int SplitArcAtPolyline(KvtLayer& layer, int arc, const _FPOINT* points, int count) {
  const _ARC* a = layer.GetArc(arc, 0);
  if (!a || !a->AP || a->nAP < 2 || !points || count < 2) return 0;
  const SegmentBoxGrid grid(points, count);
  return SplitArcAtPolyline(layer, arc, points, count, grid, SplitTolerance(layer, points, count));
}

int SplitArcAtPolyline(KvtLayer& layer, int arc, const _FPOINT* points, int count, const SegmentBoxGrid& grid,
                       double tol) {
  const _ARC* a = layer.GetArc(arc, 0);
  if (!a || !a->AP || a->nAP < 2 || !points || count < 2) return 0;
  const int segs = a->nAP - 1;
  const bool closed = points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
  // Segment pairs whose boxes are apart never meet: only the polyline's
  // segments near each arc segment are tried, in the polyline's order.
  std::vector<int> near;
  for (int i = 0; i < segs; ++i) {
    a = layer.GetArc(arc, 0);
    grid.Candidates(a->AP[i], a->AP[i + 1], near);
    for (const int j : near) {
      a = layer.GetArc(arc, 0);
      const _FPOINT v0 = a->AP[i], v1 = a->AP[i + 1];
      _FPOINT cand(0, 0, 0);
      double tA = 0, tB = 0;
      const int r = SegmentCrossParams(v0, v1, points[j], points[j + 1], &cand, tA, tB);
      if (r == 0) continue;
      if (r == 1) {
        if ((i == 0 && tA == 0) || (i == segs - 1 && tA == 1)) continue;
        // Only the polyline's own ends are passed over: tB runs from the
        // end of B, so its first point is tB = 1 of the first segment and
        // its last tB = 0 of the last. A ring has no ends: a vertex of the
        // arc on the ring's first or last corner splits it as on any other.
        if (tA == 0)
          cand = v0;
        else if (tA == 1)
          cand = v1;
        else
          continue;
        // Passed over only where the arc's vertex is that end itself: a
        // vertex a few units in the last place inside the polyline (its
        // parameter rounded onto the end) meets it there, and the next
        // polyline of a ring cut into arcs passes over it as its own start.
        const bool atStart = j == 0 && tB == 1 && cand.x == points[0].x && cand.y == points[0].y;
        const bool atEnd = j == count - 2 && tB == 0 && cand.x == points[count - 1].x && cand.y == points[count - 1].y;
        if (!closed && (atStart || atEnd)) continue;
      }
      // A crossing the layer takes for a vertex (within its epsilon, which
      // may be wider than tol) is one there: the arc refuses a cut at the
      // point itself, and a split reported but not made had the caller
      // ask again and again, never reaching the arc's other crossings.
      const bool at0 = HxPointNear(cand, v0, tol) || layer.IsSamePoint(cand, v0);
      const bool at1 = !at0 && (HxPointNear(cand, v1, tol) || layer.IsSamePoint(cand, v1));
      if (at0) {
        if (i == 0) continue;
        if (LayerEditSteps::SplitArc(layer, arc, i, nullptr, nullptr, 1)) return 1;
        continue;
      }
      if (at1) {
        if (i == segs - 1) continue;
        if (LayerEditSteps::SplitArc(layer, arc, i + 1, nullptr, nullptr, 1)) return 1;
        continue;
      }
      if (LayerEditSteps::SplitArc(layer, arc, i, &cand, nullptr, 1)) return 1;
    }
  }
  return 0;
}

int GetPolDepth(const KvtLayer& layer, int id, int count) {
  // Iterative, and bounded by the polygon count: a parent chain read from
  // a file may loop.
  const int bound = layer.GetTableCount(KIND_POL) + 1;
  for (int steps = 0; steps <= bound; ++steps) {
    const _POL* p = id > 0 ? layer.GetPol(id, 0) : nullptr;
    if (!p) return count;
    count = (p->Flag & ELEM_EXCLUDED) ? 0 : count + 1;
    id = p->PAR;
  }
  return count;
}
