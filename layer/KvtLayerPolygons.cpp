// The polygon tree: point location down the tree, the containment test of
// one polygon, deleting a polygon (its children go to its parent), and
// label points inside polygons.
#include <cmath>
#include <cstring>

#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "geom/PolygonArea.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/RingHelpers.h"
#include "geom/PolyScanner.h"

namespace {

// Flag of FindPolAtPoint: start the descent at the given polygon itself.
constexpr int kFromPolygon = 0x10000000;

}  // namespace

int KvtLayer::PolContainsPoint(const _FPOINT& p, int id, int flags) const {
  const _POL* pol = GetPol(id, 0);
  if (!pol || PointOutcode(p, pol->Box) != 0) return 0;
  HxArray<_FPOINT> ring;
  if (!GetPolPoints(id, ring, 0, 0)) return 0;
  const int where = ClassifyPointInPolygonArray(p, ring.GetData(), static_cast<int>(ring.GetSize()));
  return (where > 0 || (where == 0 && (flags & 0x10000))) ? 1 : 0;
}

int KvtLayer::FindPolAtPoint(const _FPOINT& p, int start, int flags) const {
  int found = 0;
  if (flags & kFromPolygon) {
    if (!PolContainsPoint(p, start, 0)) return 0;
    found = start;
  } else if (start != 0) {
    found = PolContainsPoint(p, start, 0) ? start : 0;
    if (!found) return 0;
  }
  // Down the tree, one level at a time: the first child holding the point
  // (bounded, so that a child list that loops in a damaged file ends).
  for (int level = 0; level <= m_Pols.count; ++level) {
    const _POL* node = GetPol(found, found == 0 ? 1 : 0);
    if (!node || !node->PCH) break;
    int next = 0;
    for (int c = 0; c < node->nPCH && !next; ++c)
      if (node->PCH[c] != found && PolContainsPoint(p, node->PCH[c], 0)) next = node->PCH[c];
    if (!next) break;
    found = next;
  }
  if (found <= 0) return 0;
  const _POL* pol = GetPol(found, 0);
  return ((pol->Flag & ELEM_EXCLUDED) && !(flags & 0x8000)) ? -found : found;
}

int KvtLayer::LogPolChange(int id) {
  if (!m_bChangeLog) return 0;
  KvtMgr* project = GetMgr();
  return project ? KvtLayerGetServices().LogPolChange(project, GetId(), id) : 0;
}

int KvtLayer::LiveAncestor(int id) const {
  // Parent chains come from files: a chain that loops ends at the root.
  for (int steps = 0; id > 0 && id <= m_Pols.count && steps <= m_Pols.count; ++steps) {
    const _POL& p = m_Pols.rec[id];
    if (p.Status == 1) return id;
    id = p.PAR;
  }
  return 0;
}

int KvtLayer::DeletePol(int id) {
  if (id < 1 || id > m_Pols.count || !m_Pols.rec) return 0;
  _POL& pol = m_Pols.rec[id];
  if (pol.Status != 1 && pol.Status != 2) return 0;
  pol.Status = 0;
  const int par = pol.PAR;
  if (par >= 0 && par <= m_Pols.count) {
    _POL& parent = m_Pols.rec[par];
    for (int c = 0; c < parent.nPCH && parent.PCH; ++c)
      if (parent.PCH[c] == id) {
        std::memmove(parent.PCH + c, parent.PCH + c + 1, static_cast<size_t>(parent.nPCH - c - 1) * 4);
        --parent.nPCH;
        break;
      }
  }
  // The children go to the parent, or past a parent that is not live (or
  // out of range) to the nearest live ancestor, so none is left in no list.
  const int to = (par >= 0 && par <= m_Pols.count) ? (par == 0 ? 0 : LiveAncestor(par)) : 0;
  if (pol.nPCH > 0 && pol.PCH) {
    _POL& target = m_Pols.rec[to];
    auto* grown = static_cast<int32_t*>(ReallocMem(target.PCH, target.nPCH * 4, (target.nPCH + pol.nPCH) * 4));
    if (grown) {
      target.PCH = grown;
      for (int c = 0; c < pol.nPCH; ++c) {
        target.PCH[target.nPCH++] = pol.PCH[c];
        if (pol.PCH[c] >= 1 && pol.PCH[c] <= m_Pols.count) m_Pols.rec[pol.PCH[c]].PAR = to;
      }
    }
  }
  TouchRecord(&pol, 0);
  FreeMem(pol.PBA);
  FreeMem(pol.PCH);
  pol.PBA = pol.PCH = nullptr;
  pol.nPBA = pol.nPCH = 0;
  pol.PAR = 0;
  ClearDbRecordOnDelete(KIND_POL, id);
  SetModified(TRUE);
  return 1;
}

namespace {

// 1 when location down the tree answers the polygon (excluded ones included).
int VerifyInner(const KvtLayer& layer, int id, const _FPOINT& p) {
  const int found = layer.FindPolAtPoint(p, 0, 0x8000);
  return (found == id || found == -id) ? 1 : 0;
}

}  // namespace

int LargestTrapezoidCentre(const HxArray<_FPOINT>& points, _FPOINT& out) {
  return LargestTrapezoidCentre(points.GetData(), nullptr, static_cast<int>(points.GetSize()), out);
}

int LargestTrapezoidCentre(const _FPOINT* points, const uint8_t* skip, int count, _FPOINT& out) {
  std::vector<_FPOINT> traps;
  const int n = PolyScanner::Scan(points, skip, count, traps);
  double best = 0;
  int found = 0;
  for (int t = 0; t < n; ++t) {
    const _FPOINT* q = &traps[static_cast<size_t>(t) * 5];
    const double h = q[3].y - q[0].y;
    const double area = ((q[1].x - q[0].x) + (q[2].x - q[3].x)) * h / 2;
    if (!(area > best)) continue;
    best = area;
    const double left = (q[0].x + q[3].x) / 2, right = (q[1].x + q[2].x) / 2;
    out.x = (left + right) / 2;
    out.y = (q[0].y + q[3].y) / 2;
    found = 1;
  }
  return found;
}

// Automatic label points (position codes 1 to 9 are taken as automatic):
// the area centroid for a polygon without children when it lies in the
// polygon, otherwise the centre of the largest trapezoid of its scan.
int KvtLayer::GetPolInnerPoint(int id, _FPOINT& out, int position, int /*level*/) const {
  const _POL* pol = GetPol(id, 0);
  if (!pol) return 0;
  HxArray<_FPOINT> points;
  HxArray<int> ends;
  if (!GetPolParts(id, points, ends, 1, 0)) return 0;
  if (position == 999) {
    const _FPOINT p0 = points[0];
    _FPOINT p1;
    for (int64_t i = 1; i < points.GetSize(); ++i)
      if (!IsSamePoint(points[i], p0)) {
        p1 = points[i];
        break;
      }
    const double dx = p1.x - p0.x, dy = p1.y - p0.y, len = std::hypot(dx, dy);
    out.x = (p0.x + p1.x) / 2 + (len > 0 ? dy / 1000 : 0);
    out.y = (p0.y + p1.y) / 2 - (len > 0 ? dx / 1000 : 0);
    return 1;
  }
  if (pol->nPCH == 0) {
    std::vector<_FPOINT> ring(points.GetData(), points.GetData() + points.GetSize() - 1);
    _FPOINT c;
    if (PolygonCentroid(ring, &c) && VerifyInner(*this, id, c)) {
      out = _FPOINT(c.x, c.y, 1);
      return 1;
    }
  }
  _FPOINT p;
  if (!LargestTrapezoidCentre(points, p)) return 0;
  out.x = p.x;
  out.y = p.y;
  return 1;
}
