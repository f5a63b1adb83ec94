// Analysis of a finished network: height profiles along polylines, the
// neighbour rebuild through the triangle index, and the ring forms of
// triangle splits and diagonal flips.
#include <algorithm>
#include <cmath>
#include <vector>

#include "elev/KvtHMesh.h"
#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"
#include "elev/TinMeasures.h"
#include "geom/TRIANGLEQuadTree.h"

namespace {

// The height of the surface at p, when it has one there.
bool ProfileHeight(KvtTin& tin, const _FPOINT& p, double& z) {
  // A NaN or infinite height counts as no height, so the profile treats such a spot like a hole in
  // the surface.
  z = 0;
  return tin.HeightAt(p, &z) && std::isfinite(z);
}

}  // namespace

// Appends samples taken every *spacing along the polyline to out, and returns 1 when this call
// added at least two. Points before the first one with a height are dropped. A gap further on is
// held as an open run until a later sample with a height closes it.
int KvtTin::ProfileAlong(const HxArray<_FPOINT>& polyline, double* spacing, int limit, HxArray<_FPOINT>& out) {
  const int64_t m = polyline.GetSize();
  if (m < 2 || !spacing) return 0;
  const _FPOINT* pts = polyline.GetData();
  // along[i] is the distance from the first vertex to vertex i. It never falls, which lets the
  // sampling loop find its segment by moving forward only.
  std::vector<double> along(static_cast<size_t>(m), 0.0);
  for (int64_t i = 1; i < m; ++i) {
    double d = 0;
    PointDistance(pts[i - 1], pts[i], d);
    along[static_cast<size_t>(i)] = along[static_cast<size_t>(i - 1)] + d;
  }
  const double total = along.back();
  limit = std::max(limit, 3);
  double s = *spacing;
  // Whole steps plus two, for the start and the exact end: length 100 at spacing 30 gives 3 + 2 =
  // 5 samples, at 0, 30, 60, 90 and 100. A zero, negative or non-finite spacing becomes HUGE_VAL
  // and so ends in the limit branch below.
  const double count = s > 0 && std::isfinite(s) ? std::floor(total / s) + 2 : HUGE_VAL;
  int n;
  if (count < 3) {
    n = 3;
    // The spacing is longer than the line, so start, middle and end are taken. The changed spacing
    // goes back to the caller through *spacing.
    s = total / 2;
    *spacing = s;
  } else if (count > limit) {
    n = limit;
    // n samples have n - 1 gaps between them: length 100 with a limit of 5 gives a spacing of 25.
    // Raising limit to at least 3 above keeps this divisor from reaching zero.
    s = total / (limit - 1);
    *spacing = s;
  } else {
    n = static_cast<int>(count);
  }

  // out may already hold points from the caller, so the tests for samples of this call count from
  // here.
  const int64_t base = out.GetSize();
  bool sampled = false;
  int64_t runStart = -1;  // the first sample of an open run without heights
  // Gives the open run heights on the straight line from the sample before it to `to`, by
  // horizontal distance: between heights 10 and 20, a sample a quarter of the way gets 12.5. It
  // must run before `to` is added, because it fills everything up to the end of out.
  auto closeRun = [&](const _FPOINT& to) {
    if (runStart < 0) return;
    const _FPOINT from = out.GetAt(runStart - 1);
    const double span = std::hypot(to.x - from.x, to.y - from.y);
    for (int64_t r = runStart; r < out.GetSize(); ++r) {
      const double f = span > 0 ? std::hypot(out.GetAt(r).x - from.x, out.GetAt(r).y - from.y) / span : 0.0;
      out.ElementAt(r).z = from.z + f * (to.z - from.z);
    }
    runStart = -1;
  };
  size_t segment = 1;
  for (int k = 0; k < n; ++k) {
    const double u = s * k;
    double z = 0;
    // With length 100 and spacing 25 count is 6: k = 4 samples the end at 100, and k = 5 arrives
    // here with 125 and stops without adding the end twice.
    if (u > total) {
      // A spacing that divides the length has sampled the end already.
      if (k > 0 && s * (k - 1) == total && out.GetSize() > base) break;
      const bool has = ProfileHeight(*this, pts[m - 1], z);
      if (!has && !sampled) break;
      out.Add(_FPOINT(pts[m - 1].x, pts[m - 1].y, has ? z : 0.0));
      break;
    }
    if (k == 0) {
      if (ProfileHeight(*this, pts[0], z)) {
        out.Add(_FPOINT(pts[0].x, pts[0].y, z));
        sampled = true;
      }
      continue;
    }
    while (segment + 1 < along.size() && along[segment] < u) ++segment;
    const double length = along[segment] - along[segment - 1];
    // Repeated vertices make a segment of length zero. The fraction is then 0 instead of a
    // division by zero, and the sample falls on the vertex.
    const double f = length > 0 ? (u - along[segment - 1]) / length : 0.0;
    const _FPOINT& a = pts[segment - 1];
    const _FPOINT& b = pts[segment];
    _FPOINT q(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), 0.0);
    if (ProfileHeight(*this, q, z)) {
      q.z = z;
      closeRun(q);
      out.Add(q);
      sampled = true;
    } else if (sampled) {
      // A run opens only after a sample with a height, so runStart - 1 in closeRun is a valid
      // point of this profile.
      if (runStart < 0) runStart = out.GetSize();
      out.Add(q);
    }
  }
  return out.GetSize() - base >= 2 ? 1 : 0;
}

// Clears every neighbour link and finds the links again by searching the triangle tree at both
// ends of each open side. If the tree cannot be built it returns 0, with all links left at -1.
int KvtTin::RebuildNeighboursByTree() {
  for (int i = 1; i <= m_nTri; ++i)
    for (int& nb : m_pTri[i].nb) nb = -1;
  if (!BuildTriangleIndex()) return 0;
  // The slot of side (a, b): 0 for corners 0-1, 1 for 1-2, 2 for 0-2.
  auto slotOf = [](const _TINTRI& t, int a, int b) {
    const int* v = t.corner;
    // Two triangles may name the corners of a common side in opposite order, so both directions
    // match.
    auto is = [&](int p, int q) { return (v[p] == a && v[q] == b) || (v[p] == b && v[q] == a); };
    return is(0, 1) ? 0 : is(1, 2) ? 1 : is(0, 2) ? 2 : -1;
  };
  constexpr int kSides[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  for (int t = 1; t <= m_nTri; ++t) {
    for (int side = 0; side < 3; ++side) {
      // This side was already linked from the triangle across it, which saves a search.
      if (m_pTri[t].nb[side] >= 1) continue;
      const int a = m_pTri[t].corner[kSides[side][0]], b = m_pTri[t].corner[kSides[side][1]];
      QuadTreeNode head{};
      m_pTriIndex->CollectAtPoints(nullptr, &m_pPoint[a], &m_pPoint[b], &head);
      int last = -1;
      if (head.count > 1)
        for (QuadTreeItem* it = head.first; it; it = it->nextResult) {
          const int u = it->index;
          if (u == t || u < 1 || u > m_nTri) continue;
          const int slot = slotOf(m_pTri[u], a, b);
          // The link is written back into the other triangle as well, so its own turn in the loop
          // can skip this side.
          if (slot >= 0) m_pTri[u].nb[slot] = t;
          last = u;
        }
      m_pTri[t].nb[side] = last;
    }
  }
  // A tree that existed before the call is dropped too, so later height queries scan the triangles
  // until BuildTriangleIndex runs again.
  FreeTriangleIndex();
  return 1;
}

// Makes one closed ring per side, each from q through two corners back to q. The sides come as
// 0-1, 0-2, 1-2, which is not the order of the nb slots (0-1, 1-2, 0-2), and the middle ring winds
// opposite to the other two. Whether q lies inside t is not checked.
int KvtTin::SplitTriangleRings(const _FPOINT& q, const _TINTRI& t, _FPOINT rings[3][4]) const {
  const _FPOINT& a = m_pPoint[t.corner[0]];
  const _FPOINT& b = m_pPoint[t.corner[1]];
  const _FPOINT& c = m_pPoint[t.corner[2]];
  const _FPOINT corners[3][2] = {{a, b}, {a, c}, {b, c}};
  for (int k = 0; k < 3; ++k) {
    rings[k][0] = q;
    rings[k][1] = corners[k][0];
    rings[k][2] = corners[k][1];
    rings[k][3] = q;
  }
  return 1;
}

// Joins triangles a and b into the quadrilateral apex, shared corner, apex, shared corner, and
// tests whether their common side could be swapped for the other diagonal. The ring is filled in
// only when both keys are found and the triangles share exactly two corners.
int KvtTin::IsFlipConvex(int a, int b, _FPOINT ring[5]) const {
  if (a <= 0 || b <= 0) return 0;
  _TINTRI first, second;
  if (!GetTriangleByKey(a, &first) || !GetTriangleByKey(b, &second)) return 0;
  bool sharedFirst[3] = {}, sharedSecond[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (first.corner[i] == second.corner[j]) sharedFirst[i] = sharedSecond[j] = true;
  int apex1 = -1, apex2 = -1, shared[2] = {-1, -1}, nShared = 0;
  for (int i = 0; i < 3; ++i) {
    if (!sharedFirst[i]) apex1 = first.corner[i];
    else if (nShared < 2) shared[nShared++] = first.corner[i];
    if (!sharedSecond[i]) apex2 = second.corner[i];
  }
  // The same triangle given twice shares three corners and leaves no apex. Triangles that merely
  // touch share fewer than two corners. Neither pair has a diagonal to flip.
  if (apex1 < 0 || apex2 < 0 || nShared != 2) return 0;
  ring[0] = ring[4] = m_pPoint[apex1];
  ring[1] = m_pPoint[shared[0]];
  ring[2] = m_pPoint[apex2];
  ring[3] = m_pPoint[shared[1]];
  // The quadrilateral passes when the midpoints of both diagonals lie in it. With ring (0,0),
  // (2,1), (4,0), (2,5) the apexes have their midpoint at (2,0), below the dent at (2,1), so the
  // flip is refused.
  const _FPOINT m02((ring[0].x + ring[2].x) / 2, (ring[0].y + ring[2].y) / 2);
  const _FPOINT m13((ring[1].x + ring[3].x) / 2, (ring[1].y + ring[3].y) / 2);
  return PointInRing(m02, 5, ring) != 0 && PointInRing(m13, 5, ring) != 0;
}

// Returns the largest height difference between the source mesh and the plane through ring[0] to
// ring[2], taken at the grid nodes within the ring. A result of 0 can also mean that there is no
// mesh, that its extent is empty or that no node was compared.
double KvtTin::MaxTriangleMeshError(const _FPOINT ring[4]) {
  if (!m_pSrcMesh || !m_pSrcMesh->HasCells()) return 0;
  const int w = m_pSrcMesh->GetWidth(), h = m_pSrcMesh->GetHeight();
  _FRECT e;
  m_pSrcMesh->GetExtent(&e);
  if (!(e.x2 > e.x1) || !(e.y2 > e.y1)) return 0;
  const double xmin = std::min({ring[0].x, ring[1].x, ring[2].x}), xmax = std::max({ring[0].x, ring[1].x, ring[2].x});
  const double ymin = std::min({ring[0].y, ring[1].y, ring[2].y}), ymax = std::max({ring[0].y, ring[1].y, ring[2].y});
  const double c0 = (xmin - e.x1) / (e.x2 - e.x1) * (w - 1), c1 = (xmax - e.x1) / (e.x2 - e.x1) * (w - 1);
  const double r0 = (ymin - e.y1) / (e.y2 - e.y1) * (h - 1), r1 = (ymax - e.y1) / (e.y2 - e.y1) * (h - 1);
  if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(r0) || !std::isfinite(r1)) return 0;
  // Nodes beyond the grid have no height: the loops keep to it.
  const int cFirst = std::max(0, static_cast<int>(std::max(c0, -1.0))), cLast = static_cast<int>(std::min(c1, w - 1.0));
  const int rFirst = std::max(0, static_cast<int>(std::max(r0, -1.0))), rLast = static_cast<int>(std::min(r1, h - 1.0));
  double worst = 0;
  for (int c = cFirst; c <= cLast; ++c)
    for (int r = rFirst; r <= rLast; ++r) {
      const _FPOINT p(e.x1 + c * (e.x2 - e.x1) / w, e.y1 + r * (e.y2 - e.y1) / h);
      double grid = 0, plane = 0;
      if (!PointInRing(p, 4, ring) || !m_pSrcMesh->GetHeightAt(p, &grid, 1)) continue;
      TinTriangleHeight(this, p, ring[0], ring[1], ring[2], &plane);
      worst = std::max(worst, std::fabs(grid - plane));
    }
  return worst;
}
