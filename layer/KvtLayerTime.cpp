// Element time stamps, arc and polygon boxes, the arc update after a change
// of its vertices, and the appending of an arc's vertices to point arrays.
#include <ctime>

#include "layer/LayerBounds.h"
#include "layer/LayerFlagView.h"
#include "layer/LayerTimes.h"
#include "layer/SplineFitMap.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/Rings.h"

namespace {

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

bool StampedKind(int kind) {
  return (kind >= KIND_ARC && kind <= KIND_PNT) || kind == KIND_NRMPNT || kind == KIND_SPLINE ||
         (kind >= KIND_UNION_ARC && kind <= KIND_UNION_PNT);
}

}  // namespace

int KvtLayer::GetTime(int kind, int id) const {
  if (id < 1 || !StampedKind(kind)) return 0;
  if (kind == KIND_SPLINE) {
    const SplineFit* fit = m_pSplineFits ? m_pSplineFits->Lookup(id) : nullptr;
    return fit ? fit->TM : 0;
  }
  FlagView v = FlagTable(kind);
  if (!v.InRange(id)) return 0;
  return v.TM(id);
}

int KvtLayer::SetTime(int kind, int id, int time) {
  if (id < 1 || !StampedKind(kind)) return 0;
  const int32_t stamp = time == 0 ? Now() : time;
  if (kind == KIND_SPLINE) {
    if (SplineFit* fit = m_pSplineFits ? m_pSplineFits->Lookup(id) : nullptr) fit->TM = stamp;
    return 1;
  }
  FlagView v = FlagTable(kind);
  if (v.InRange(id)) v.TM(id) = stamp;
  return 1;
}

int SetItemTime(KvtLayer& layer, const _ITEMID& item, int time) {
  return item.LayerID == layer.GetId() ? layer.SetTime(item.Type, item.ID, time) : 0;
}

int SetItemsTime(KvtLayer& layer, const std::vector<_ITEMID>& items, int time) {
  int n = 0;
  for (const _ITEMID& item : items)
    if (SetItemTime(layer, item, time)) ++n;
  return n;
}

int KvtLayer::SetKindTime(int kind, int time) {
  if (!StampedKind(kind)) return 0;
  const int32_t stamp = time == 0 ? Now() : time;
  if (kind == KIND_SPLINE) {
    if (m_pSplineFits) m_pSplineFits->SetAllTimes(stamp);
    return 1;
  }
  FlagView v = FlagTable(kind);
  for (int i = 1; i <= v.count; ++i) v.TM(i) = stamp;
  return 1;
}

int KvtLayer::SetAllTimes(int time) {
  const int32_t stamp = time == 0 ? Now() : time;
  int result = 0;
  for (int kind : {2, 1, 3, 4, 8, 11, 22, 21, 23, 24}) result |= SetKindTime(kind, stamp);
  return result;
}

// ---- boxes ------------------------------------------------------------------------------------------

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

// ---- vertices of an arc --------------------------------------------------------------------------------

namespace {

template <class Point, class Convert>
int AppendVertices(const _ARC* arc, int signedId, HxArray<Point>& points, Convert convert) {
  if (!arc || !arc->AP) return 0;
  const int n = arc->nAP;
  if (signedId > 0) {
    for (int i = 0; i < n; ++i) points.Add(convert(arc->AP[i]));
  } else {
    for (int i = n - 1; i >= 0; --i) points.Add(convert(arc->AP[i]));
  }
  return points.GetSize() > 1 ? 1 : 0;
}

}  // namespace

int KvtLayer::AppendArcPoints(int signedId, HxArray<_FPOINT>& points) const {
  return AppendVertices(GetArc(ArcNumber(signedId), 0), signedId, points, [](const _FPOINT& p) { return p; });
}

int AppendArcPoints2D(const KvtLayer& layer, int signedId, HxArray<_FPOINT2D>& points) {
  return AppendVertices(layer.GetArc(ArcNumber(signedId), 0), signedId, points,
                        [](const _FPOINT& p) { return _FPOINT2D(p.x, p.y); });
}
