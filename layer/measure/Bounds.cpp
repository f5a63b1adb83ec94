// Arc and polygon boxes, and the update of an arc and the polygons on its
// sides after a change of its vertices.
#include <algorithm>

#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/topology/ArcLabelPoints.h"

void KvtLayer::UpdateArcBounds(_ARC* arc) const {
  if (!arc || arc->Status != 1 || arc->nAP <= 0 || !arc->AP) return;
  double x1 = arc->AP[0].x, x2 = x1, y1 = arc->AP[0].y, y2 = y1;
  for (int i = 1; i < arc->nAP; ++i) {
    const _FPOINT& p = arc->AP[i];
    if (p.x > x2) x2 = p.x;
    else if (p.x < x1) x1 = p.x;
    if (p.y > y2) y2 = p.y;
    else if (p.y < y1) y1 = p.y;
  }
  arc->Box = _FRECT(x1, y1, x2, y2);
}

void KvtLayer::UpdatePolBounds(_POL* pol) const {
  if (!pol || pol->Status != 1 || !pol->PBA) return;
  for (int i = 0; i < pol->nPBA; ++i) {
    const int a = ArcNumber(pol->PBA[i]);
    if (a < 1 || a > m_Arcs.count) {
      // A boundary that names no arc cannot make a polygon.
      pol->Status = 0;
      return;
    }
    const _FRECT& b = m_Arcs.rec[a].Box;
    if (i == 0) {
      pol->Box = b;
      continue;
    }
    pol->Box.x1 = std::min(pol->Box.x1, b.x1);
    pol->Box.y1 = std::min(pol->Box.y1, b.y1);
    pol->Box.x2 = std::max(pol->Box.x2, b.x2);
    pol->Box.y2 = std::max(pol->Box.y2, b.y2);
  }
}

void UpdatePolBoundsById(const KvtLayer& layer, int id) { layer.UpdatePolBounds(layer.GetPol(id, 0)); }

void KvtLayer::UpdateAllBounds() {
  for (int i = 1; i <= m_Arcs.count && m_Arcs.rec; ++i) UpdateArcBounds(&m_Arcs.rec[i]);
  for (int i = 1; i <= m_Pols.count && m_Pols.rec; ++i) UpdatePolBounds(&m_Pols.rec[i]);
}

void UpdateArc(KvtLayer& layer, int id, int flag) {
  _ARC* arc = layer.GetArc(id, 0);
  if (!arc) return;
  layer.UpdateArcBounds(arc);
  if (!flag) return;
  if (arc->CP.z > 0) UpdateArcPoint(layer, id);
  const int sides[2] = {arc->RA, arc->LA};
  for (int side : sides) {
    _POL* pol = layer.GetPol(side, 0);
    if (!pol) continue;
    layer.UpdatePolBounds(pol);
    layer.TouchRecord(pol, 0);
    if (pol->CP.z != 1.0) continue;
    _FPOINT inner;
    if (!layer.GetPolInnerPoint(side, inner, 0, 0)) continue;
    if (layer.IsSamePoint(inner, pol->CP)) continue;
    layer.LogPolChange(side);
    pol->CP = _FPOINT(inner.x, inner.y, 1.0);
  }
}
