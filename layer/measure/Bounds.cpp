// The update of an arc and the polygons on its sides after a change of its
// vertices. The boxes themselves are kept by KvtLayer (KvtLayer.cpp).
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/Topology.h"

void UpdatePolBoundsById(const KvtLayer& layer, int id) { layer.UpdatePolBounds(layer.GetPol(id, 0)); }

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
    if (!GetPolInnerPoint(layer, side, inner, 0, 0)) continue;
    if (layer.IsSamePoint(inner, pol->CP)) continue;
    LogPolChange(layer, side);
    pol->CP = _FPOINT(inner.x, inner.y, 1.0);
  }
}
