// Metafile pictures: a rectangle of the map placed in the unrotated view and
// turned about its device centre, played through GDI+ when a GDI+ metafile
// can be made, else by the metafile player onto the device context.
#include "render/paint/drawers/MetafileDrawer.h"

#include <algorithm>
#include <cmath>

#include "coord/MapViewTransform.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/PaintMetafile.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleGdiPen.h"
#include "geom/HxAffine.h"
#include "platform/emf/EmfTypes.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "style/RenderParams.h"
#include "util/HxLog.h"
#include "util/HxRect.h"

namespace {

constexpr int kBackgroundKey = 200;

// T(-c) Rot(a) T(c): a turn about a device point.
HxMatrix3 TurnAboutPoint(double cx, double cy, double a) {
  return HxMatrix3::Translate(-cx, -cy).Multiply(HxMatrix3::Rotate(a)).Multiply(HxMatrix3::Translate(cx, cy));
}

void LogPlay(const EmfPlayStats& s) {
  if (s.emfPlus && !s.played)
    HxLogPrintNarrow("metafile picture: EMF+ records only (%d), nothing drawn", s.emfPlus);
  else if (s.skipped || s.emfPlus || s.truncated)
    HxLogPrintNarrow("metafile picture: %d records played, %d skipped, %d EMF+ records skipped%s", s.played,
                     s.skipped, s.emfPlus, s.truncated ? ", stopped at a broken record" : "");
}

}  // namespace

void MetafileDrawer::DrawMetafile(WinEnhMetaFile* metafile, const HxRotRect& rect, int suspendRotation, double angle,
                            int flags) {
  if (!metafile || !(rect.width > 0) || !(rect.height > 0) || !m_ctx.canvas.HasDevice()) return;
  const double A = m_ctx.view.RotView().angle + m_ctx.view.Rotation();
  const double turn = suspendRotation ? A - angle : -angle;
  _FPOINT c;
  m_ctx.view.Transform().WorldToDevice(_FPOINT(rect.cx, rect.cy), &c.x, &c.y, &c.z);
  // The clip test through the view and the turn.
  HxMatrix3 f = m_ctx.view.Transform().Affine().forward.Multiply(TurnAboutPoint(c.x, c.y, turn));
  HxMatrix3 back = f;
  if (!back.Invert()) return;
  const _FPOINT corners[4] = {_FPOINT(m_ctx.view.DeviceClip().x1, m_ctx.view.DeviceClip().y1), _FPOINT(m_ctx.view.DeviceClip().x1, m_ctx.view.DeviceClip().y2),
                              _FPOINT(m_ctx.view.DeviceClip().x2, m_ctx.view.DeviceClip().y2), _FPOINT(m_ctx.view.DeviceClip().x2, m_ctx.view.DeviceClip().y1)};
  _FRECT box(1e300, 1e300, -1e300, -1e300);
  for (const _FPOINT& q : corners) {
    double x, y;
    back.Apply(q.x, q.y, x, y);
    box.x1 = std::min(box.x1, x), box.y1 = std::min(box.y1, y);
    box.x2 = std::max(box.x2, x), box.y2 = std::max(box.y2, y);
  }
  _FRECT bounds, overlap;
  rect.GetBounds(bounds);
  if (!RectIntersect(overlap, box, bounds)) return;

  // The rectangle in the unrotated view, then turned back by the view's angle and about its centre.
  const _FRECT V(m_ctx.view.RotView().cx - m_ctx.view.RotView().width / 2, m_ctx.view.RotView().cy - m_ctx.view.RotView().height / 2,
                 m_ctx.view.RotView().cx + m_ctx.view.RotView().width / 2, m_ctx.view.RotView().cy + m_ctx.view.RotView().height / 2);
  const _FRECT r(rect.cx - rect.width / 2, rect.cy - rect.height / 2, rect.cx + rect.width / 2,
                 rect.cy + rect.height / 2);
  if (!(V.x2 > V.x1) || !(V.y2 > V.y1)) return;
  const _FRECT& d = m_ctx.view.DeviceView();
  _FRECT Q;
  Q.x1 = d.x1 + (d.x2 - d.x1) * (r.x1 - V.x1) / (V.x2 - V.x1);
  Q.x2 = d.x1 + (d.x2 - d.x1) * (r.x2 - V.x1) / (V.x2 - V.x1);
  Q.y1 = d.y1 + (d.y2 - d.y1) * (1 - (r.y2 - V.y1) / (V.y2 - V.y1));
  Q.y2 = d.y1 + (d.y2 - d.y1) * (1 - (r.y1 - V.y1) / (V.y2 - V.y1));
  const HxMatrix3 draw = TurnAboutPoint((d.x1 + d.x2) / 2, (d.y1 + d.y2) / 2, -A).Multiply(
      TurnAboutPoint(c.x, c.y, turn));
  const RECT Qi{HxRound(Q.x1), HxRound(Q.y1), HxRound(Q.x2), HxRound(Q.y2)};

  MetafilePlay m;
  m.metafile = metafile;
  m.m11 = draw.m[0][0], m.m12 = draw.m[0][1], m.m21 = draw.m[1][0], m.m22 = draw.m[1][1];
  m.dx = draw.m[2][0], m.dy = draw.m[2][1];
  m.x1 = Q.x1, m.y1 = Q.y1, m.x2 = Q.x2, m.y2 = Q.y2;
  m.dest = Qi;
  m.onDrawingObject = (flags & 1) && m_ctx.canvas.IsAntiAliased() && ((flags & 4) || HxGdiGraphics::IsImageDraw());
  // The background entry: on the drawing object fitted to the picture's
  // box, on the device with hatches scaled as the view's resolution asks.
  const _POLBRUSH* ground = (flags & 2) ? PaintFindPolBrush(m_ctx, kBackgroundKey) : nullptr;
  CanvasPaint background;
  if (ground) {
    const POINT ref[4] = {{int(d.x1), int(d.y1)}, {int(d.x1), int(d.y2)}, {int(d.x2), int(d.y2)}, {int(d.x2), int(d.y1)}};
    BrushPaintFit fit;
    fit.figure = ref;
    fit.count = 4;
    if (!m_ctx.settings.m_bHatchMagOff) fit.gdiFlags = kPolBrushScaled;
    fit.gdiRatio = m_ctx.view.LogPixelsRate();
    background = PolBrushPaint(*ground, fit);
    m.background = &background;
    const _FPOINT q[4] = {_FPOINT(Q.x1, Q.y1), _FPOINT(Q.x1, Q.y2), _FPOINT(Q.x2, Q.y2), _FPOINT(Q.x2, Q.y1)};
    for (int i = 0; i < 4; ++i) {
      double x, y;
      draw.Apply(q[i].x, q[i].y, x, y);
      m.figure[i] = POINT{HxRound(x), HxRound(y)};
    }
  }
  EmfPlayStats stats;
  PlayMetafile(m_ctx.canvas, m, stats);
  LogPlay(stats);
}
