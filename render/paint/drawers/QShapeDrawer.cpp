// The quick-shape overlay of draw code 8001.
#include "render/paint/drawers/QShapeDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/FeatureSource.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "project/ShapeFeatureSources.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/MarkDrawer.h"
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

uint32_t PenStyleWord(int lineType) {
  constexpr uint32_t base = kPenGeometric | kPenCapSquare | kPenJoinRound;
  return lineType >= 1 && lineType <= 5 ? base | static_cast<uint32_t>(lineType) : base;
}

_ARCPEN PenOf(const QShapeV& v, double ratio) {
  _ARCPEN pen;
  pen.Style = PenStyleWord(v.LineType);
  pen.Color = v.Color;
  pen.Width = static_cast<float>(v.Width * ratio);
  return pen;
}

_POLBRUSH BrushOf(const QShapeV& v) {
  _POLBRUSH brush;
  brush.Pattern = static_cast<uint8_t>(v.FillType < 0 ? kPatternHollow : v.FillType);
  brush.Mode = v.FillType >= 1 ? kBrushModeTransparent : kBrushModeNone;
  brush.Color = v.FillColor;
  brush.ColorTP = 0xFFFFFF;
  brush.Alpha = static_cast<uint8_t>(std::clamp(std::trunc(v.Alpha * 255.0), 0.0, 255.0));
  return brush;
}

// ---- lines and arrow heads --------------------------------------------------------------------

void DrawArrowHeads(QsPaint& q, const QShapeV& v, double ratio, const CanvasStroke& stroke) {
  const double w = v.Width / 25.4 * q.dpi * ratio;
  const double size = v.Arrow * q.dpi / 25.4 * ratio;
  const size_t n = v.Points.size();
  std::vector<POINT> pts;
  pts.reserve(n);
  for (const _FPOINT& pt : v.Points) pts.push_back(q.Device(pt));
  const POINT tip = pts[n - 1], before = pts[n - 2];
  const POINT start = pts[0], second = pts[1];
  if (q.arrowFix) {
    ShortenSegmentEnd(pts[n - 1], before, 0.6 * size);
    if (v.ArrowFlag & 1) ShortenSegmentEnd(pts[0], second, 0.6 * size);
  }
  q.canvas.StrokePath(CanvasPath::Polyline(pts.data(), static_cast<int>(pts.size())), stroke);
  ArcArrow arrow(2, v.Color, HxRound(w));
  const double shift = q.arrowFix ? 0.0 : -2 * w;
  arrow.Draw(q.canvas, size, before.x, before.y, tip.x, tip.y, 2, shift);
  if (v.ArrowFlag & 1) arrow.Draw(q.canvas, size, second.x, second.y, start.x, start.y, 2, shift);
}

void DrawLine(QsPaint& q, const QShapeV& v, double ratio) {
  const _ARCPEN pen = PenOf(v, ratio);
  const int lines = q.a.session.GdipLines();
  const CanvasStroke stroke = ArcPenHeldStroke(pen, q.dpi, true);
  q.a.session.SetGdipLines(q.canvas.HoldLinePen(stroke, true) ? 1 : 0);
  if (v.Type == 5 && v.Arrow > 0) {
    DrawArrowHeads(q, v, ratio, stroke);
  } else {
    q.p.ClearPolyline();
    q.p.ResetPenPos();
    q.p.MoveTo(v.Points.front());
    for (size_t k = 1; k + 1 < v.Points.size(); ++k) q.p.SegmentToIfMoved(v.Points[k]);
    q.p.SegmentTo(v.Points.back());
    q.p.FlushPolyline();
  }
  q.canvas.ReleaseLinePen();
  q.a.session.SetGdipLines(lines);
}

// ---- areas ------------------------------------------------------------------------------------

// An area's figure with its pen and brush: on the drawing object whenever
// the paint has one, its brush fitted to fit.
void DrawAreaFigure(QsPaint& q, const QShapeV& v, double ratio, const PaintCanvas::Figure& figure,
                    const std::vector<POINT>& fit) {
  const _ARCPEN pen = PenOf(v, ratio);
  const _POLBRUSH brush = BrushOf(v);
  EntryFigureStyle style;
  style.brush = v.FillType >= 0 ? &brush : nullptr;
  style.fit = fit.data();
  style.fitCount = static_cast<int>(fit.size());
  style.gdiRate = q.view.LogPixelsRate();
  style.pen = v.Width > 0 ? &pen : nullptr;
  style.dpi = q.dpi;
  style.always = true;
  style.transparent = true;
  DrawEntryFigure(q.canvas, figure, style);
}

void DrawArea(QsPaint& q, const QShapeV& v, double ratio) {
  PaintCanvas::Figure figure;
  if (v.Type == 3) {
    const POINT c = q.Device(v.Points[0]), r = q.Device(v.Points[1]);
    const int rad = static_cast<int>(std::trunc(std::hypot(double(r.x - c.x), double(r.y - c.y)) + 0.5));
    const std::vector<POINT> box{{c.x - rad, c.y - rad}, {c.x + rad, c.y + rad}};
    figure.kind = PaintCanvas::Figure::kEllipse;
    figure.x = c.x - rad, figure.y = c.y - rad, figure.w = 2 * rad, figure.h = 2 * rad;
    figure.gdiBox = RECT{c.x - rad, c.y - rad, c.x + rad + 1, c.y + rad + 1};
    DrawAreaFigure(q, v, ratio, figure, box);
    return;
  }
  std::vector<POINT> ring;
  if (v.Type == 2) {
    const _FPOINT& A = v.Points[0];
    const _FPOINT& B = v.Points[1];
    for (const _FPOINT& w : {A, _FPOINT(A.x, B.y), B, _FPOINT(B.x, A.y), A}) ring.push_back(q.Device(w));
  } else {
    for (const _FPOINT& w : v.Points) ring.push_back(q.Device(w));
    ring.push_back(q.Device(v.Points.front()));
  }
  figure.points = ring.data();
  figure.count = static_cast<int>(ring.size());
  DrawAreaFigure(q, v, ratio, figure, ring);
}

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

void DrawPattern(QsPaint& q, const QShapePat& pat, RenderParams* rp) {
  if (!rp || !q.InView(pat.Pos)) return;
  const _PNTPAT* entry = RenderParams::FindPntPat(rp, pat.RenderID, 1);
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

void ShortenSegmentEnd(POINT& end, POINT other, double length) {
  if (!(length > 0)) return;
  const double dx = other.x - end.x, dy = other.y - end.y;
  const double d = std::hypot(dx, dy);
  if (d == 0) return;
  end.x = static_cast<LONG>(std::trunc(end.x + dx * length / d));
  end.y = static_cast<LONG>(std::trunc(end.y + dy * length / d));
}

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
  const QShapeFeatureSource source(set);
  FeatureCursor shapes = source.Features(kSourceShape, FeatureBoxEverywhere(), kFeatureIds);
  while (const FeatureView* f = shapes.Next()) {
    const QShapeElm* e = source.Element(f->id);
    if (e->IsV()) {
      const auto& v = static_cast<const QShapeV&>(*e);
      if ((v.Type == 1 || v.Type == 5) && on.lines) DrawLine(q, v, q.Ratio(v));
      else if (v.Type >= 2 && v.Type <= 4 && on.areas) DrawArea(q, v, q.Ratio(v));
    } else if (e->IsT()) {
      if (on.texts) DrawText(q, static_cast<const QShapeT&>(*e));
    } else if (e->IsPat()) {
      if (on.points) DrawPattern(q, static_cast<const QShapePat&>(*e), rp);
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
