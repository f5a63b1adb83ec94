/*
 * Moves every coordinate of a layer by the affine map of the triangle that holds it. The control
 * pairs, with repeats dropped, and four outer corners form two parallel lists of source and target
 * points; the sources are triangulated and each usable triangle gets its map. The layer is then
 * visited twice by the same routine: the first visit works out new positions, the second writes
 * them back by running number. Both visits must therefore meet the same coordinates in the same
 * order.
 */
#include "elev/ops/RectifyByTriangles.h"

#include <cmath>

#include "elev/KvtTin.h"
#include "geom/LinearSolve.h"
#include "geom/TriangleAffineMap.h"
#include "geom/QuadCornerMap.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "util/HxProgress.h"

namespace {

// The corners of the layer's box widened by a twentieth, with where the map
// of the first four pairs (their four-corner map, else their affine map or
// the similarity of the first two) takes them: the triangles then cover
// every element of the layer.
template <class Target>
void AddBoxCorners(KvtLayer& layer, const std::vector<ControlPair>& points, const Target& target,
                   std::vector<_FPOINT>& src, std::vector<_FPOINT>& dst) {
  // The caller must pass at least four pairs, since the first four are read by index below. A
  // layer without arcs or points gets no outer corners.
  _FRECT e(0, 0, 0, 0);
  unsigned n = layer.GetExtent(KIND_ARC, 0, 0, e);
  n = layer.GetExtent(KIND_PNT, 0, n, e);
  if (n > 0) {
    // The pairs widen the box as well, so that the outer corners also enclose control points lying
    // beyond the layer's own elements.
    for (const ControlPair& c : points) {
      e.x1 = std::min(e.x1, c.P.x), e.y1 = std::min(e.y1, c.P.y);
      e.x2 = std::max(e.x2, c.P.x), e.y2 = std::max(e.y2, c.P.y);
    }
    // Half sides grow by a twentieth: a box from 0 to 200 has centre 100 and half width 105, so
    // its corners lie at -5 and 205.
    const double cx = (e.x1 + e.x2) / 2, cy = (e.y1 + e.y2) / 2, hw = (e.x2 - e.x1) * 1.05 / 2,
                 hh = (e.y2 - e.y1) * 1.05 / 2;
    const _FPOINT corners[4] = {{cx - hw, cy - hh}, {cx - hw, cy + hh}, {cx + hw, cy + hh}, {cx + hw, cy - hh}};
    _FPOINT q4[4], r4[4], mapped[4];
    for (int k = 0; k < 4; ++k) q4[k] = points[static_cast<size_t>(k)].P, r4[k] = target(points[static_cast<size_t>(k)].R);
    QuadCornerMap quad;
    quad.SetCorners(q4);
    // The count is cleared so that it speaks only for the four corners mapped next; a single
    // failure discards the whole four-corner result and the simpler maps are tried.
    quad.failures = 0;
    for (int k = 0; k < 4; ++k) quad.MapPoint(corners[k], r4, mapped[k]);
    bool have = quad.failures == 0;
    if (!have) {
      double c[6];
      if (SolveTriangleAffine(q4, r4, c)) {
        have = true;
      } else {
        // The similarity of the first two pairs.
        double m[4 * 5] = {q4[0].x, q4[0].y, 1, 0, r4[0].x, q4[0].y, -q4[0].x, 0, 1, r4[0].y,
                           q4[1].x, q4[1].y, 1, 0, r4[1].x, q4[1].y, -q4[1].x, 0, 1, r4[1].y};
        // The unknowns s, t, u, v come back in the last column of each row. They stand for x' = s
        // x + t y + u and y' = -t x + s y + v, which is a turn, a scale and a shift.
        if (SolveLinearSystem(m, 4)) {
          const double s = m[4], t = m[9], u = m[14], v = m[19];
          c[0] = s, c[1] = t, c[2] = u, c[3] = -t, c[4] = s, c[5] = v;
          have = true;
        }
      }
      if (have)
        for (int k = 0; k < 4; ++k)
          mapped[k] = _FPOINT(c[0] * corners[k].x + c[1] * corners[k].y + c[2],
                              c[3] * corners[k].x + c[4] * corners[k].y + c[5], 0);
    }
    // When none of the three maps could be found no corners are added, and the triangles reach
    // only as far as the control points.
    if (have)
      for (int k = 0; k < 4; ++k) {
        src.push_back(corners[k]);
        dst.push_back(mapped[k]);
      }
  }
}

// The affine map of each triangle of the sources (each source point carrying
// its number in z) onto its targets.
TriangleAffineMap MapOfTriangles(KvtLayer& layer, const std::vector<_FPOINT>& src, const std::vector<_FPOINT>& dst) {
  KvtLayer pointLayer;
  pointLayer.SetData(layer.Info());
  for (size_t i = 0; i < src.size(); ++i) {
    // The height is used to carry the point's number, counted from 1, through the triangulation.
    // It leads from a triangle corner back to its target whatever order the network keeps its
    // points in.
    const _FPOINT p(src[i].x, src[i].y, static_cast<double>(i + 1));
    pointLayer.NewPnt(1, &p, 0);
  }
  KvtTin tin;
  tin.BuildFromLayer(&pointLayer, 1, 4, 0, nullptr);
  TriangleAffineMap map(TriangleBoundary::kCornersLowerLeftVertical, true);
  for (int i = 1; i <= tin.m_nTri && tin.m_pTri; ++i) {
    const _TINTRI& t = tin.m_pTri[i];
    if (t.key <= 0) continue;
    AffineTriangle tr;
    _FPOINT r[3];
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
      const int v = t.corner[k];
      ok = v >= 1 && v <= tin.m_nPoint;
      if (!ok) break;
      tr.v[k] = tin.m_pPoint[v];
      const int seq = HxRound(tr.v[k].z);
      // The number read back is checked before it serves as an index into the targets; number 1
      // stands for entry 0.
      ok = seq >= 1 && static_cast<size_t>(seq) <= dst.size();
      if (ok) r[k] = dst[static_cast<size_t>(seq - 1)];
    }
    // A triangle with a bad corner or no affine solution is left out, so positions inside it are
    // treated as lying in no triangle.
    if (ok && SolveTriangleAffine(tr.v, r, tr.c)) map.Add(tr);
  }
  return map;
}

}  // namespace

int RectifyByTriangles(KvtLayer& layer, const std::vector<ControlPair>& points, const _COORDINFO& frame,
                       HxProgress* progress) {
  // Three pairs leave the four-corner map of the box without a fourth
  // record: refused, the layer unchanged.
  if (points.size() <= 3) return 0;
  const bool paper = layer.IsPaper();
  // On a paper layer the reference positions are first turned into world coordinates through the
  // layer itself, so this has to happen before the new frame is set.
  auto target = [&](const _FPOINT& r) {
    _FPOINT w = r;
    if (paper) layer.MmToWorld(r, w);
    return w;
  };
  std::vector<_FPOINT> src, dst;
  for (const ControlPair& c : points) {
    bool repeat = false;
    // Only exactly equal coordinates count as a repeat. Source and target are added together,
    // which keeps the two lists in step.
    for (const _FPOINT& s : src) repeat = repeat || (s.x == c.P.x && s.y == c.P.y);
    if (repeat) continue;  // a later pair at the same place takes no part
    src.push_back(c.P);
    dst.push_back(target(c.R));
  }
  AddBoxCorners(layer, points, target, src, dst);
  TriangleAffineMap map = MapOfTriangles(layer, src, dst);
  // First every new position is worked out; only a run that was not
  // stopped writes them, so a stop leaves the layer as it was.
  std::vector<_FPOINT> moved;
  std::vector<uint8_t> held;
  const int nNodes = layer.GetTableCount(KIND_NODE), nPnts = layer.GetTableCount(KIND_PNT);
  const int nArcs = layer.GetTableCount(KIND_ARC);
  const unsigned total = static_cast<unsigned>(nNodes + nPnts + nArcs);
  const unsigned mask = HxProgress::GetStepMask(total);
  unsigned count = 0;
  bool stopped = false;
  auto step = [&] {
    if (progress && (count & mask) == 1 && progress->Step(static_cast<int>(count), static_cast<int>(total)))
      stopped = true;
    ++count;
  };
  auto visit = [&](auto&& on) {
    for (int i = 1; i <= nNodes && !stopped; ++i, step())
      if (_NODE* p = layer.GetNode(i, 0)) on(KIND_NODE, i, p->P);
    for (int i = 1; i <= nPnts && !stopped; ++i, step())
      if (_PNT* p = layer.GetPnt(i, 0)) {
        // The position is a copy, so it has to be stored back after the call; in the first visit
        // it returns unchanged.
        _FPOINT q = p->GetP();
        on(KIND_PNT, i, q);
        p->SetP(q);
      }
    for (int i = 1; i <= nArcs && !stopped; ++i, step()) {
      _ARC* a = layer.GetArc(i, 0);
      if (!a) continue;
      for (int k = 0; k < a->nAP && a->AP; ++k) on(KIND_ARC, i, a->AP[k]);
      // A z above 0 marks a label point that is present. The kind is raised by 100 so that a miss
      // here clears the label and does not delete the arc.
      if (a->CP.z > 0) on(KIND_ARC + 100, i, a->CP);
    }
    if (SplineFitMap* fits = layer.GetSplineFits())
      for (const auto& [id, fit] : fits->Fits())
        for (_FPOINT& p : fit->points) on(KIND_SPLINE, id, p);
    for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i)
      if (_POL* p = layer.GetPol(i, 0); p && p->CP.z > 0) on(KIND_POL, i, p->CP);
  };
  if (SplineFitMap* fits = layer.GetSplineFits()) fits->PurgeStale();
  visit([&](int, int, const _FPOINT& p) {
    _FPOINT q = p;
    const int hit = map.Find(p);
    if (hit >= 0) {
      const AffineTriangle& t = map[static_cast<size_t>(hit)];
      q.x = t.MapX(p.x, p.y);
      q.y = t.MapY(p.x, p.y);
    }
    // A miss is recorded too, with the old position as filler, so that both lists hold one entry
    // per visited coordinate.
    held.push_back(hit >= 0 ? 1 : 0);
    moved.push_back(q);
  });
  if (stopped || (progress && progress->IsCancelled())) return 0;
  size_t at = 0;
  std::vector<int> deadArcs, deadNodes, deadPnts, lostShapes;
  int lastArcDead = 0;
  visit([&](int kind, int id, _FPOINT& p) {
    const bool ok = held[at] != 0;
    const _FPOINT q = moved[at++];
    // The running number has already been advanced above; returning before that would shift the
    // positions of all later elements. Arc numbers start at 1, so the initial 0 matches none.
    if (kind == KIND_ARC && lastArcDead == id) return;  // the rest of a dead arc stays
    if (!ok) {
      if (kind == KIND_NODE) deadNodes.push_back(id);
      if (kind == KIND_PNT) deadPnts.push_back(id);
      if (kind == KIND_ARC) deadArcs.push_back(lastArcDead = id);
      if (kind == KIND_ARC + 100 || kind == KIND_POL) p.z = 0;
      if (kind == KIND_SPLINE) lostShapes.push_back(id);
      return;
    }
    p.x = q.x;
    p.y = q.y;
  });
  // Deletions wait until the visit is over, because changing the elements or removing shape
  // records during it would disturb the tables being walked.
  for (int id : deadNodes) layer.GetNode(id, 0)->Status = 0;
  for (int id : deadPnts) layer.GetPnt(id, 0)->Status = 0;
  for (int id : deadArcs) layer.GetArc(id, 1)->Status = 0;
  if (SplineFitMap* fits = layer.GetSplineFits())
    for (int id : lostShapes) fits->Remove(id);
  layer.CheckTopology(-1, nullptr, nullptr);
  layer.Pack();
  // The new frame comes last among the steps that depend on it: the targets and the triangulation
  // above were made with the old one, and the bounds below are taken from the moved coordinates.
  layer.SetData(frame);
  layer.UpdateAllBounds();
  layer.SetAllTimes(0);
  layer.SetModified(TRUE);
  return 1;
}
