// The painter's view set-up from its base layer, and the conversion of a
// layer frame's corners into the base layer's coordinate system.
#include "coord/CoordInfo.h"
#include "render/paint/KvtPaint.h"

void KvtPaint::UpdateTransform() {
  KvtLayer* base = BaseLayerOf(m_session.Mgr());
  m_session.SetLayer(base);
  const CoordInfo* frame = m_session.Source().Frame();
  if (!frame) return;
  m_view.SetLayerScaleDenomi(LayerScaleOf(frame));
  m_view.SetBaseFrame(*frame);
}

int KvtPaint::ConvertLayerCoords(const CoordInfo* frame, HxRotRect& out, _FPOINT c[4]) const {
  if (!frame || !frame->GetRotRect(out) || !frame->GetCorners(c)) return 0;
  const int semi = (m_session.DispMode() && m_session.DispMode()->SemiCoordConv) || m_bSemiCoordConv;
  if (!semi || frame->IsPaper()) return 1;
  const CoordInfo* v = PaintBaseFrame(m_session.Mgr());
  if (!v) return 1;
  int ok = 0;
  if (v->IsDeg()) {
    if (frame->IsDeg()) return 1;
    ok = frame->GetDegCorners(c);
  } else if (v->IsRectNoKei()) {
    ok = frame->GetUtmCorners(v->GetUtmZone(), c);
  } else if (v->IsRect(1)) {
    int zone = v->GetRectKei();
    ok = frame->GetPlaneRectCorners(zone, c);
  } else {
    return 1;
  }
  if (ok) HxRotRect::SetFromCorners(c, out);
  return 1;
}
