// Putting the painter into a layer's frame (transform, clip box, minimum
// steps), converting the view into a layer of another coordinate system,
// and painting a nested project with this painter.
#include <cmath>
#include <cstring>

#include "coord/CoordInfo.h"
#include "coord/MapViewTransform.h"
#include "coord/ProjectionEntry.h"
#include "coord/WebMercator.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "style/ScaleDispControl.h"

namespace {
// A frame for which IsRectNoKei holds counts as UTM in TransformCorner, so it is kept out here and
// no frame falls into both groups.
bool IsPlaneRect(const CoordInfo* f) { return f->IsRect(1) && !f->IsRectNoKei(); }
bool InDegreeRange(const _FPOINT& p) { return p.x >= -180 && p.x <= 180 && p.y >= -90 && p.y <= 90; }
enum Corner : int { kNotConverted = 0, kConverted = 1, kOutOfRange = -1 };
}  // namespace

void KvtPaint::BeginLayer(KvtLayer* layer) {
  if (!layer) return;
  m_session.SetLayer(layer);
  SetLayerCoord(FrameOf(layer), 0, nullptr);
  m_view.RefreshMapClip();
  m_view.RefreshMinSteps(m_session.Printing());
}

// One corner from the base layer's system into the layer's.
int KvtPaint::TransformCorner(const CoordInfo* base, const CoordInfo* layer, _FPOINT& p, int& converted) const {
  _FPOINT geo, out;
  const bool baseDeg = base->IsDeg(), baseUtm = base->IsRectNoKei(), baseRect = IsPlaneRect(base);
  const bool layerDeg = layer->IsDeg(), layerUtm = layer->IsRectNoKei(), layerRect = IsPlaneRect(layer);
  if (baseDeg && layerUtm) {
    layer->LonLatToUtm(p, out, nullptr);
  } else if (baseDeg && layerRect) {
    int zone = layer->GetRectKei();
    LonLatToPlaneRect(p, zone, out, base->IsJgd());
  } else if (baseUtm && layerUtm) {
    // In one zone there is nothing to convert, and p stays as it came; between zones the way goes
    // through longitude and latitude.
    if (base->GetUtmZone() == layer->GetUtmZone()) return kNotConverted;
    base->UtmToLonLat(p, geo);
    layer->LonLatToUtm(geo, out, nullptr);
  } else if (baseUtm && layerDeg) {
    base->UtmToLonLat(p, out);
    if (!InDegreeRange(out)) return kOutOfRange;
  } else if (baseUtm && layerRect) {
    base->UtmToLonLat(p, geo);
    layer->LonLatToRect(geo, out);
  } else if (baseRect && layerUtm) {
    base->RectToLonLat(p, geo, nullptr);
    layer->LonLatToUtm(geo, out, nullptr);
  } else if (baseRect && layerRect) {
    if (base->GetRectKei() == layer->GetRectKei()) return kNotConverted;
    base->RectToRect(p, layer->GetRectKei(), out);
  } else if (baseRect && layerDeg) {
    base->RectToLonLat(p, out, nullptr);
    if (!InDegreeRange(out)) return kOutOfRange;
  } else {
    return kNotConverted;
  }
  // p is written only here, so a corner that is out of range or needs no conversion keeps its old
  // value.
  p.x = out.x, p.y = out.y;
  converted = 1;
  return kConverted;
}

// Without force the frame changes only when the display mode has SemiCoordConv on. The corners are
// converted in a local array, so an answer of -1 leaves the view at its base and `out` untouched;
// the early return of 0 does not write `out` either.
int KvtPaint::SetLayerCoord(const CoordInfo* frame, int force, _FPOINT* out) {
  if (!frame || (!force && !(m_session.DispMode() && m_session.DispMode()->SemiCoordConv))) return 0;
  m_view.ResetToBase();
  _FPOINT c[4];
  m_view.RotView().GetCorners(c);
  const CoordInfo* base = PaintBaseFrame(m_session.Mgr());
  int converted = 0;
  if (base) {
    for (_FPOINT& p : c) {
      const int r = TransformCorner(base, frame, p, converted);
      if (r == kOutOfRange) return -1;
      // This answer depends on the two systems and not on the corner, so it comes at the first
      // corner or not at all, and c is never half converted.
      if (r == kNotConverted) break;
    }
  }
  if (converted) m_view.SetConvertedFrame(c, *frame, base);
  if (out)
    for (int i = 0; i < 4; ++i) out[i] = c[i];
  return converted ? kConverted : kNotConverted;
}

MapViewTransform* KvtPaint::GetTransform() { return &m_view.ResetToBase(); }

void KvtPaint::SetUpBaseLayer() {
  m_session.SetLayer(BaseLayerOf(m_session.Mgr()));
  UpdateTransform();
  BeginLayer(m_session.Layer());
  UpdateTransform();
  m_view.TakeMapExtent();
}

// Saves the painter's state, paints the nested project through Paint() and puts the state back,
// also when nothing was painted.
void KvtPaint::PaintManager(KvtMgr* project, int) {
  KvtMgr* const mgr = m_session.Mgr();
  KvtLayer* const layer = m_session.Layer();
  const PaintDispMode* const mode = m_session.DispMode();
  const int modeSet = m_session.DispModeSet(), checkScale = m_view.CheckScale(), nested = m_session.Nested(), noFinish = m_session.NoFinish();
  m_view.SetCheckScale(1);
  m_session.SetMgr(project);
  if (project && project->GetLayerCount() > 0 && project->IsVisible()) {
    ScaleDispControl status;
    std::memcpy(&status, project->GetBkStatus(), sizeof status);
    PaintDispMode nestedMode;
    if (IsScaleVisible(&status) && KvtPaintGetServices().ReadProjectDispMode(project, 0, nestedMode)) {
      // The session keeps a pointer to this local, so the caller's mode is put back below before
      // SetUpBaseLayer reads it.
      m_session.SetDispMode(&nestedMode);
      m_session.SetDispModeSet(0);
      // Nested keeps PaintBackground from filling over the outer map, and NoFinish keeps
      // DrawCredit from adding overlays and credit for the nested project.
      m_session.SetNested(1);
      m_session.SetNoFinish(1);
      Paint();
    }
  }
  m_session.SetMgr(mgr);
  m_session.SetLayer(layer);
  m_session.SetDispMode(mode);
  m_session.SetDispModeSet(modeSet);
  m_session.SetNested(nested);
  m_session.SetNoFinish(noFinish);
  m_view.SetCheckScale(checkScale);
  // The nested paint moved the view to its own frames, which the restored members do not undo, so
  // the base layer is set up anew.
  SetUpBaseLayer();
}
