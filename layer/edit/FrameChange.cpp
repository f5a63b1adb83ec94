// Replacing a layer's coordinate frame: as a plain assignment, or carrying
// every element along by the per-axis scale and shift from the old extent
// onto the new one.
#include <cmath>

#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"

namespace {

// x' = x * s + o on one axis; an old extent of no width moves by the shift
// of its lower edge alone, so no coordinate becomes infinite or NaN.
struct AxisMap {
  double s = 1, o = 0;
  AxisMap(double old1, double old2, double new1, double new2) {
    const double w = old2 - old1;
    if (w != 0.0 && std::isfinite(w)) {
      s = (new2 - new1) / w;
      o = new1 - old1 * s;
    } else {
      o = new1 - old1;
    }
  }
  double operator()(double v) const { return v * s + o; }
};

}  // namespace

int KvtLayer::SetCoordInfo(const _COORDINFO& block) {
  SetData(block);
  SetModified(TRUE);
  return 1;
}

int KvtLayer::ChangeCoordInfo(const _COORDINFO& block) {
  if (IsSameFrame(block, 0)) {
    SetData(block);
    return 1;
  }
  LoadDeferred(0, nullptr);
  _FRECT o(0, 0, 0, 0), n(0, 0, 0, 0);
  int known = GetBounds(o);
  {
    CoordInfo next;
    next.SetData(block);
    known = known && next.GetBounds(n);
  }
  SetData(block);
  SetModified(TRUE);
  if (!known) return 1;  // a frame without an extent: nothing to carry along
  const AxisMap mx(o.x1, o.x2, n.x1, n.x2), my(o.y1, o.y2, n.y1, n.y2);
  auto move = [&](_FPOINT& p) {
    p.x = mx(p.x);
    p.y = my(p.y);
  };
  for (int i = 1; i <= m_Nodes.count && m_Nodes.rec; ++i) move(m_Nodes.rec[i].P);
  for (int i = 1; i <= m_Arcs.count && m_Arcs.rec; ++i) {
    _ARC& a = m_Arcs.rec[i];
    if (a.Status != 1) continue;
    for (int k = 0; k < a.nAP && a.AP; ++k) move(a.AP[k]);
    if (a.CP.z > 0) move(a.CP);
  }
  if (m_pSplineFits) {
    m_pSplineFits->PurgeStale();
    for (const auto& [id, fit] : m_pSplineFits->Fits())
      for (_FPOINT& p : fit->points) move(p);
  }
  for (int i = 1; i <= m_Pols.count && m_Pols.rec; ++i) {
    _POL& p = m_Pols.rec[i];
    if (p.Status == 1 && p.CP.z > 0) move(p.CP);
  }
  for (int i = 1; i <= m_Pnts.count && m_Pnts.rec; ++i) {
    _FPOINT p = m_Pnts.rec[i].GetP();
    move(p);
    m_Pnts.rec[i].SetP(p);
  }
  for (int i = 1; i <= m_NrmPnts.count && m_NrmPnts.rec; ++i) {
    _FPOINT p = m_NrmPnts.rec[i].GetP();
    move(p);
    m_NrmPnts.rec[i].SetP(p);
  }
  UpdateAllBounds();
  return 1;
}
