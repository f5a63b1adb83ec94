// Break lines: edges crossing a segment of the source layer's arcs are
// swapped for the other diagonal of their quadrilateral (swaps only; the
// result is no longer Delaunay near the lines).
#include "elev/KvtTin.h"
#include "elev/TinEdgeIndex.h"
#include "elev/TinPredicates.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"

// Both positions must match table points exactly; an end that is not a point of the network gives
// 0.
int KvtTin::GetEdgeByPoints(const _FPOINT& p, const _FPOINT& q, _TINEDGE* copy) const {
  const int a = FindPoint(p), b = FindPoint(q);
  if (a == 0 || b == 0) return 0;
  return GetEdge(a, b, copy);
}

// Finds the corner each triangle has alone and the two they share, then joins the lone corners.
// Triangles (1,2,3) and (2,3,4) give p = 1, q = 4 and the new triples (1,4,2) and (1,4,3).
int KvtTin::FlipDiagonal(const _TINTRI& t1, const _TINTRI& t2, int out1[3], int out2[3]) const {
  bool shared1[3] = {}, shared2[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (t1.corner[i] == t2.corner[j]) shared1[i] = shared2[j] = true;
  int p = 0, q = 0, s[2] = {0, 0}, ns = 0;
  for (int i = 0; i < 3; ++i) {
    if (!shared1[i]) p = t1.corner[i];
    else if (ns < 2) s[ns++] = t1.corner[i];
    if (!shared2[i]) q = t2.corner[i];
  }
  // Identical triangles leave p at 0, and triangles sharing a single corner leave ns at 1; neither
  // pair has a common edge to swap.
  if (p == 0 || q == 0 || ns != 2) return 0;
  // The two diagonals must cross. In a quadrilateral that is not convex the new triangles would
  // overlap.
  if (TinSegmentCross(this, m_pPoint[p], m_pPoint[q], m_pPoint[s[0]], m_pPoint[s[1]], nullptr) != -1) return 0;
  out1[0] = p;
  out1[1] = q;
  out1[2] = s[0];
  out2[0] = p;
  out2[1] = q;
  out2[2] = s[1];
  return 1;
}

int KvtTin::EnforceBreakLines() {
  KvtLayer* layer = m_pSrcLayer;
  if (!layer) return 0;
  int changed = 0, step = 0;
  const int arcs = layer->GetTableCount(KIND_ARC);
  for (int id = 1; id <= arcs; ++id) {
    const _ARC* arc = layer->GetArc(id, 0);
    if (!arc || !arc->AP) continue;
    for (int n = 0; n + 1 < arc->nAP; ++n) {
      if (!PollProgress(step)) return 0;
      ++step;
      const _FPOINT v0 = arc->AP[n], v1 = arc->AP[n + 1];
      if (GetEdgeByPoints(v0, v1, nullptr)) continue;
      const _FRECT segmentBox = TinSegmentBox(v0, v1);
      // In (a, b) order; edges made by swaps behind the walk are met too.
      for (const _TINEDGE* e = m_pEdges->Next(0, 0); e; e = m_pEdges->Next(e->a, e->b)) {
        // An edge on the border has one triangle and so no second diagonal.
        if (e->count != 2) continue;
        const _FPOINT &a = m_pPoint[e->a], &b = m_pPoint[e->b];
        const bool aOnEnd = TinSamePoint(this, a, v0, 0) || TinSamePoint(this, a, v1, 0);
        const bool bOnEnd = TinSamePoint(this, b, v0, 0) || TinSamePoint(this, b, v1, 0);
        if (aOnEnd && bOnEnd) continue;
        // Cheap box tests, first against the whole arc and then the segment, spare most edges the
        // crossing test.
        if (RectOutcode(arc->Box, e->box) != 0 || RectOutcode(segmentBox, e->box) != 0) continue;
        if (TinSegmentCross(this, a, b, v0, v1, nullptr) != -1) continue;
        // Copies, because the removals and additions below alter the triangle table.
        _TINTRI t1{}, t2{};
        if (!GetTriangleByKey(e->keys[0], &t1) || !GetTriangleByKey(e->keys[1], &t2)) continue;
        int out1[3], out2[3];
        if (!FlipDiagonal(t1, t2, out1, out2)) continue;
        // The swap changes the edge table, so e may no longer be valid after it. The ends are
        // saved to look the record up again; if it is gone, the walk for this segment stops.
        const int ea = e->a, eb = e->b;
        RemoveTriangle(t1.key);
        RemoveTriangle(t2.key);
        AddTriangle(out1[0], out1[1], out1[2], 1);
        AddTriangle(out2[0], out2[1], out2[2], 1);
        changed = 1;
        e = m_pEdges->Find(ea, eb);
        if (!e) break;
      }
    }
  }
  return changed;
}
