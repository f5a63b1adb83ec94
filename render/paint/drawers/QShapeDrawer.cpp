// The quick-shape overlay of draw code 8001.
#include "render/paint/drawers/QShapeDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/FeatureSource.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "project/ShapeFeatureSources.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "render/paint/drawers/ShapeFeatureDrawer.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"
#include "util/HxConf.h"

namespace {

struct QsKinds {
  bool lines = true, areas = true, points = true, texts = true;
};

QsKinds KindsOf(int flags) {
  QsKinds k;
  if (flags & kQShapeKindsGiven) {
    k.lines = flags & kQShapeKindLines;
    k.areas = flags & kQShapeKindAreas;
    k.points = flags & kQShapeKindPoints;
    k.texts = flags & kQShapeKindTexts;
  }
  return k;
}

// What one set's drawing works with.
struct QsPaint {
  const PaintDrawArgs& a;
  KvtPaint& p;
  const PaintView& view;
  PaintCanvas& canvas;
  int dpi;
  double refScale;
  int arrowFix;
  const KvtSysEnv* env;
  LOGFONTW font;

  // 1, or for an element that is not fixed the reference over the view's scale.
  double Ratio(const QShapeElm& e) const {
    if (e.Fix || view.ScaleDenomi() <= 0 || refScale <= 0) return 1.0;
    return refScale / view.ScaleDenomi();
  }
  POINT Device(const _FPOINT& w) const {
    POINT d{};
    view.MapToView(w, &d.x, &d.y);
    return d;
  }
  bool InView(const _FPOINT& w) const { return PointOutcode(w, view.MapClip()) == 0; }
};

// ---- texts ------------------------------------------------------------------------------------

void DrawText(QsPaint& q, const QShapeT& t) {
  if (!q.InView(t.Pos) || t.Text.empty()) return;
  const POINT at = q.Device(t.Pos);
  double h = -t.Height / 25.4 * q.dpi;
  if (q.p.m_nLogPointAdj) h *= 4.0 / 3.0;
  h *= q.Ratio(t);
  const double minPx = q.env ? q.env->MinTextSize / 25.4 * q.dpi : 0;
  const double maxPx = q.env ? q.env->MaxTextSize / 25.4 * q.dpi : 0;
  const double sign = h < 0 ? -1 : 1;
  if (q.env && q.env->MinTextFix && std::fabs(h) < minPx) {
    h = sign * minPx;
  } else if (q.env && q.env->MaxTextFix && maxPx > 0 && std::fabs(h) > maxPx) {
    h = sign * maxPx;
  } else if (std::fabs(h) <= 2 || (q.env && std::fabs(h) < minPx) || (maxPx > 0 && std::fabs(h) > maxPx)) {
    return;
  }
  if (std::fabs(h) <= 2) return;
  LOGFONTW lf = q.font;
  lf.lfHeight = HxRound(h);
  const int turn = q.env && q.env->RotText ? HxRound(10 * q.view.RotationDeg()) : 0;
  lf.lfEscapement = lf.lfOrientation = turn;
  const std::u16string& text = t.Text;
  const SIZE extent = q.canvas.TextBlockExtent(FaceOf(lf), text);
  const int w = extent.cx, hh = extent.cy;
  int x = at.x, y = at.y;
  if (t.Align & 1) x -= w / 2;
  else if (t.Align & 2) x -= w;
  if (t.Align & 4) y -= hh / 2;
  else if (t.Align & 8) y -= hh;
  const COLORREF background = t.ColorBk & 0xFFFFFF;
  auto drawAt = [&](int dx, int dy, COLORREF colour, bool opaque = false) {
    const RECT r{x + dx, y + dy, x + dx + w, y + dy + hh};
    q.canvas.DrawTextInBox(FaceOf(lf), colour, r, text, {.asWritten = true, .opaque = opaque, .background = background});
  };
  drawAt(0, 0, t.Color, t.ColorBk < 0x1000000u);
  if (t.BkMode & 3) {
    const int height = std::abs(lf.lfHeight);
    if (t.BkMode & 2) {
      const int n = static_cast<int>(std::trunc(height * 2.5 / 50 + 1.5));
      for (int k = n; k >= 1; --k) {
        const int grey = 64 + 128 * k / n;
        drawAt(k, k, RGB(grey, grey, grey));
      }
    }
    if (t.BkMode & 1) {
      const int g = static_cast<int>(std::trunc(height / 50.0 + 1));
      const COLORREF halo = ContrastColor(t.Color);
      for (int i = -g; i <= g; ++i)
        for (int j = -g; j <= g; ++j) drawAt(i, j, halo);
    }
    drawAt(0, 0, t.Color);
  }
}

// ---- pattern symbols and spots ----------------------------------------------------------------

// The pattern of the element's render key (its style key) at its position.
void DrawPattern(QsPaint& q, const QShapePat& pat, int key, RenderParams* rp) {
  if (!rp || !q.InView(pat.Pos)) return;
  const _PNTPAT* entry = RenderParams::FindPntPat(rp, key, 1);
  if (!entry) return;
  const POINT at = q.Device(pat.Pos);
  _PNTPAT copy = *entry;
  PaintCanvas& canvas = (copy.GdiplusFlag & 1) ? q.canvas.Aliased() : q.canvas;
  const int kind = PntPatImageKind(entry);
  if (kind & kStyleImageExtended) return;
  if ((kind & kStyleImageKindMask) == kStyleImageSymbol) {
    const double angle = q.env && q.env->RotSymbol ? q.view.RotationDeg() : 0.0;
    if (pat.Size > 0 && copy.Image.Size() >= sizeof(_VSYMBOL)) {
      _VSYMBOL head;
      std::memcpy(&head, copy.Image.Data(), sizeof head);
      const double mean = (std::fabs(head.Rect.x2 - head.Rect.x1) + std::fabs(head.Rect.y2 - head.Rect.y1)) / 2;
      if (mean > 0 && std::isfinite(mean)) copy.Factor = static_cast<float>(pat.Size / mean);
    }
    if (!pat.Fix && q.view.ScaleDenomi() > 0) copy.Factor = static_cast<float>(copy.Factor * q.Ratio(pat));
    DrawPntPatSymbol(canvas, &copy, at.x, at.y, 1.0, q.dpi, 0, 1.0, kNoRecolor, angle);
  } else if ((kind & kStyleImageKindMask) == kStyleImageDib) {
    double scale = q.dpi / 96.0;
    if (pat.Size > 0 && copy.Image.Size() >= 12) {
      int32_t wh[2];
      std::memcpy(wh, copy.Image.Data() + 4, sizeof wh);
      const int mean = (wh[0] + std::abs(wh[1])) / 2;
      if (mean > 0) scale = pat.Size * q.dpi / 25.4 / mean;
    }
    DrawPntPatSymbol(canvas, &copy, at.x, at.y, scale, q.dpi, 0, 1.0, kNoRecolor, 0.0);
  }
}

void DrawSpot(QsPaint& q, const QShapeS& s) {
  if (!q.InView(s.Pos) || s.Type < 11 || s.Type > 15) return;
  const POINT c = q.Device(s.Pos);
  const double ratio = q.Ratio(s);
  const int d = HxRound(s.Size * q.dpi / 25.4 * ratio);
  const int h = d / 2;
  const int width = HxRound(0.3 * q.dpi / 25.4 * ratio);
  std::vector<POINT> figure;
  switch (s.Type) {
    case 13: figure = {{c.x - h, c.y}, {c.x, c.y - h}, {c.x + h, c.y}, {c.x, c.y + h}, {c.x - h, c.y}}; break;
    case 14: figure = {{c.x - h, c.y + d / 4}, {c.x, c.y - h}, {c.x + h, c.y + d / 4}, {c.x - h, c.y + d / 4}}; break;
    case 15: figure = {{c.x - h, c.y - d / 4}, {c.x, c.y + h}, {c.x + h, c.y - d / 4}, {c.x - h, c.y - d / 4}}; break;
    default: break;
  }
  PaintCanvas::Figure shape;
  shape.points = figure.data();
  shape.count = static_cast<int>(figure.size());
  if (s.Type == 11 || s.Type == 12) {
    shape.kind = s.Type == 11 ? PaintCanvas::Figure::kRect : PaintCanvas::Figure::kEllipse;
    shape.x = c.x - h, shape.y = c.y - h, shape.w = d, shape.h = d;
    shape.gdiBox = RECT{c.x - h, c.y - h, c.x + h + 1, c.y + h + 1};
  }
  PaintCanvas::SolidFigureStyle style;
  style.colour = s.Color & 0xFFFFFF;
  style.filled = !s.Open;
  style.width = width;
  q.canvas.DrawSolidFigure(shape, style);
}

void DrawOverlayShapesEntry(const PaintDrawArgs& a) { DrawOverlayShapes(a); }

}  // namespace

void DrawQShapes(const PaintDrawArgs& a, KvtQShape* set, int kinds, RenderParams* params) {
  KvtPaint& p = a.painter;
  KvtMgr* mgr = a.session.Mgr();
  KvtLayer* layer = mgr ? KvtPaint::BaseLayerOf(mgr) : nullptr;
  if (p.IsCancelled() || !set || set->GetElmCount() == 0 || !layer || !a.canvas.HasDevice()) return;
  p.BeginLayer(layer);
  RenderParams* rp = params ? params : set->FindRenderParams();
  if (!rp && mgr) rp = mgr->FindRenderParams(set->GetTitle().c_str());
  LOGFONTW font = PaintCanvas::GuiFont();
  font.lfWidth = 0;
  font.lfCharSet = DEFAULT_CHARSET;
  QsPaint q{a,        p, p.View(), a.canvas, p.View().Dpi() > 0 ? p.View().Dpi() : 96, p.View().LayerScaleDenomi(),
            HxConfGetInt(u"SystemEnvMgr", u"ArrowFix", 1), mgr ? mgr->GetSysEnv() : nullptr, font};
  const QsKinds on = KindsOf(kinds);
  ShapeDrawing how;
  how.dpi = q.dpi;
  how.ratio = q.view.ScaleDenomi() > 0 && q.refScale > 0 ? q.refScale / q.view.ScaleDenomi() : 1.0;
  how.arrowFix = q.arrowFix != 0;
  const QShapeFeatureSource source(set);
  FeatureCursor shapes = source.Features(kSourceShape, FeatureBoxEverywhere(), kFeatureGeometry | kFeatureShapeStyle);
  while (const FeatureView* f = shapes.Next()) {
    const FeatureShape shape = f->shape->shape;
    if (shape == FeatureShape::kLine) {
      if (on.lines) DrawShapeFeature(p, *f, how);
      continue;
    }
    if (shape != FeatureShape::kNone) {
      if (on.areas) DrawShapeFeature(p, *f, how);
      continue;
    }
    const QShapeElm* e = source.Element(f->id);
    if (e->IsT()) {
      if (on.texts) DrawText(q, static_cast<const QShapeT&>(*e));
    } else if (e->IsPat()) {
      if (on.points) DrawPattern(q, static_cast<const QShapePat&>(*e), f->style.key, rp);
    } else if (e->IsS()) {
      if (on.points) DrawSpot(q, static_cast<const QShapeS&>(*e));
    }
  }
}

void DrawOverlayShapes(const PaintDrawArgs& a) {
  const PaintDispMode* mode = a.session.DispMode();
  KvtMgr* mgr = a.session.Mgr();
  KvtLayer* layer = mgr ? KvtPaint::BaseLayerOf(mgr) : nullptr;
  if (!mode || !layer) return;
  a.painter.BeginLayer(layer);
  const int skip = a.session.QShapeSkip();
  if (!(skip & 1)) {
    if (mode->QuickShape) {
      DrawQShapes(a, mgr->GetQShape(), mode->QuickShape, nullptr);
      a.painter.RunDrawer(PaintOp::kDrawingLayers, 0);
    }
    if (mode->DKShapeDisp) a.painter.RunDrawer(PaintOp::kDrawingLayers, 1, mode->DKShapeDisp);
  }
  if (!(skip & 2)) DrawQShapes(a, a.session.QShapes(), 0, a.session.QShapesRp());
  if (!(skip & 4)) DrawQShapes(a, a.session.LocalQShapes(), 0, a.session.LocalQShapesRp());
}

void RegisterQShapeDrawers(PaintDrawers& table) { table.Register(PaintOp::kOverlayShapes, DrawOverlayShapesEntry); }
