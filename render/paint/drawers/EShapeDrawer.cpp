// The editing-shape overlay: the element loop, polylines with their
// arrowheads, polygons and ellipses, texts, point symbols and labels.
#include "render/paint/drawers/EShapeDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/StyleAurora.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleLineDraw.h"
#include "draw/StylePatternLine.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/ArcPolyline.h"
#include "geom/ClipSegment.h"
#include "geom/Outcode.h"
#include "geom/PolyMask.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "project/ShapeFeatureSources.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"

namespace {

int RoundHalfAway(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

// What every element of one overlay draws with.
struct Overlay {
  const PaintDrawArgs& a;
  KvtEShape& doc;
  RenderParams* rp;
  int dpi;
  double scale;  // the view's scale denominator

  // The reference factor of a pack: its sizes hold at the layer's scale.
  double Factor(const EShapeLayer& layer, int fix) const {
    return fix || !(scale > 0) ? 1.0 : layer.refscale / scale;
  }
  double MmToPx(double mm) const { return mm * dpi / 25.4; }
  POINT Device(const _FPOINT& p) const {
    POINT d{};
    a.view.MapToView(p, &d.x, &d.y);
    return d;
  }
};

// The pen entry as the pack asks for it: the pack's colour, opaque, its width.
bool PenCopy(const Overlay& o, const EShapeLinePack& pack, _ARCPEN& out) {
  const _ARCPEN* entry = RenderParams::FindArcPen(o.rp, pack.type, 1);
  if (!entry) return false;
  out = *entry;
  out.Color = pack.col & 0xFFFFFF;
  out.Alpha = 255;
  out.Width = pack.width;
  return true;
}

bool IsNullPen(const _ARCPEN& pen) { return (pen.Style & 0xF) == kPenNull; }
bool IsHollow(const _POLBRUSH& brush) { return brush.Pattern == kPatternHollow; }

// The brush entry with the pack's two colours and their opacities; hollow
// when the render parameters have none.
_POLBRUSH BrushCopy(const Overlay& o, const EShapeFillPack& pack) {
  _POLBRUSH out;
  if (const _POLBRUSH* entry = RenderParams::FindPolBrush(o.rp, pack.type, 1)) out = *entry;
  else out.Pattern = kPatternHollow;
  out.Color = pack.col & 0xFFFFFF;
  out.Alpha = static_cast<uint8_t>(pack.col >> 24);
  out.ColorTP = pack.col2 & 0xFFFFFF;
  out.Alpha2 = static_cast<uint8_t>(pack.col2 >> 24);
  return out;
}

// ---- labels ----------------------------------------------------------------------------------

struct TextHeightRule {
  double minPx = 0, maxPx = 0;
  int minFix = 0, maxFix = 0;
};

TextHeightRule HeightRule(const Overlay& o) {
  TextHeightRule r;
  if (const KvtSysEnv* env = o.a.session.Mgr() ? o.a.session.Mgr()->GetSysEnv() : nullptr) {
    r.minPx = env->MinTextSize / 25.4 * o.dpi;
    r.maxPx = env->MaxTextSize / 25.4 * o.dpi;
    r.minFix = env->MinTextFix;
    r.maxFix = env->MaxTextFix;
  }
  return r;
}

// The font height in pixels (negative), 0 when the text is not drawn.
int FontHeight(const Overlay& o, const EShapeTextPack& pack, const EShapeLayer& layer) {
  double h = -std::fabs(o.MmToPx(pack.size[0])) * o.Factor(layer, pack.fix);
  const TextHeightRule r = HeightRule(o);
  const double m = std::fabs(h);
  if (r.minFix && m < r.minPx) h = -r.minPx;
  else if (r.maxFix && r.maxPx > 0 && m > r.maxPx) h = -r.maxPx;
  else if (m <= 2 || m < r.minPx || (r.maxPx > 0 && m > r.maxPx)) return 0;
  const int height = RoundHalfAway(h);
  return std::abs(height) <= 2 ? 0 : height;
}

int TextFlags(const EShapeTextPack& pack) {
  unsigned flags = 0;
  if (pack.frame) flags |= 0x90000000u;
  if (pack.shadow) flags |= 0x03000000u;
  return static_cast<int>(flags);
}

// One text through the text painter: the mask box first when asked, then the text.
void DrawPackText(const Overlay& o, POINT at, const std::u16string& text, const EShapeTextPack& pack, int height,
                  double angle, int align) {
  TextPainter* painter = o.a.painter.GetTextPainter();
  if (!painter || text.empty()) return;
  LOGFONTW lf = pack.font;
  lf.lfHeight = height;
  lf.lfWidth = 0;
  lf.lfEscapement = lf.lfOrientation = RoundHalfAway(angle * 10);
  PaintCanvas& canvas = o.a.canvas;
  const PaintTextFont font(canvas, lf);
  canvas.SetTextColour(pack.col & 0xFFFFFF);
  painter->SetDpi(o.dpi);
  const int flags = TextFlags(pack);
  if (pack.mask) {
    POINT quad[4] = {};
    painter->DrawHtmlText(canvas, at, text, lf, angle, align, 0, quad, flags);
    PaintCanvas::Figure box;
    box.points = quad;
    box.count = 4;
    PaintCanvas::SolidFigureStyle fill;
    fill.colour = pack.col2 & 0xFFFFFF;
    canvas.Aliased().DrawSolidFigure(box, fill);
  }
  // The texts after this one find the transparent background too.
  canvas.SetBackgroundMode(TRANSPARENT);
  painter->DrawHtmlText(canvas, at, text, lf, angle, align, 1, nullptr, flags);
}

// A label with the layer's text pack, horizontal; the anchor's z tells its
// units: 0 map units, else device pixels.
void DrawLabel(const Overlay& o, const _FPOINT& anchor, const std::u16string& text, const EShapeLayer& layer,
               int align) {
  const int height = FontHeight(o, layer.text, layer);
  if (!height) return;
  const POINT at = anchor.z == 0 ? o.Device(anchor) : POINT{RoundHalfAway(anchor.x), RoundHalfAway(anchor.y)};
  DrawPackText(o, at, text, layer.text, height, 0.0, align);
}

// ---- arrowheads --------------------------------------------------------------------------------

struct Unit {
  double x = 0, y = 0;
  bool ok = false;
};

Unit UnitFrom(POINT from, POINT tip) {
  const double dx = tip.x - from.x, dy = tip.y - from.y, l = std::hypot(dx, dy);
  if (l == 0) return {};
  return {dx / l, dy / l, true};
}

void FillHead(PaintCanvas& canvas, const POINT* pts, int n, COLORREF colour) {
  PaintCanvas::Figure head;
  head.points = pts;
  head.count = n;
  PaintCanvas::SolidFigureStyle fill;
  fill.colour = colour;
  canvas.DrawSolidFigure(head, fill);
}

}  // namespace

void DrawArrowHeadTriangle(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour) {
  const Unit u = UnitFrom(from, tip);
  if (!u.ok) return;
  const double h = size / 2, bx = tip.x - u.x * h, by = tip.y - u.y * h;
  const POINT pts[3] = {{RoundHalfAway(bx + u.x * size), RoundHalfAway(by + u.y * size)},
                        {RoundHalfAway(bx + u.y * h), RoundHalfAway(by - u.x * h)},
                        {RoundHalfAway(bx - u.y * h), RoundHalfAway(by + u.x * h)}};
  FillHead(canvas, pts, 3, colour);
}

void DrawArrowHeadSquare(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour) {
  const Unit u = UnitFrom(from, tip);
  if (!u.ok) return;
  const double q = 0.375 * size;
  const double c1x = tip.x - u.x * q, c1y = tip.y - u.y * q, c2x = tip.x + u.x * q, c2y = tip.y + u.y * q;
  const POINT pts[4] = {{RoundHalfAway(c1x + u.y * q), RoundHalfAway(c1y - u.x * q)},
                        {RoundHalfAway(c2x + u.y * q), RoundHalfAway(c2y - u.x * q)},
                        {RoundHalfAway(c2x - u.y * q), RoundHalfAway(c2y + u.x * q)},
                        {RoundHalfAway(c1x - u.y * q), RoundHalfAway(c1y + u.x * q)}};
  FillHead(canvas, pts, 4, colour);
}

void DrawArrowHeadCircle(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour) {
  if (!UnitFrom(from, tip).ok) return;
  const int k = static_cast<int>(size / 2 + 0.5);
  PaintCanvas::Figure dot;
  dot.kind = PaintCanvas::Figure::kEllipse;
  dot.x = tip.x - k, dot.y = tip.y - k, dot.w = 2 * k, dot.h = 2 * k;
  dot.gdiBox = RECT{tip.x - k, tip.y - k, tip.x + k, tip.y + k};
  PaintCanvas::SolidFigureStyle fill;
  fill.colour = colour;
  canvas.DrawSolidFigure(dot, fill);
}

void DrawArrowHeadDiamond(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour) {
  const Unit u = UnitFrom(from, tip);
  if (!u.ok) return;
  const double c = size / 2;
  const POINT pts[4] = {{static_cast<int>(tip.x + u.x * c), static_cast<int>(tip.y + u.y * c)},
                        {static_cast<int>(tip.x + u.y * c), static_cast<int>(tip.y - u.x * c)},
                        {static_cast<int>(tip.x - u.x * c), static_cast<int>(tip.y - u.y * c)},
                        {static_cast<int>(tip.x - u.y * c), static_cast<int>(tip.y + u.x * c)}};
  FillHead(canvas, pts, 4, colour);
}

std::u16string EShapeLabelText(const KvtEShapeElm& element) {
  std::u16string text;
  bool first = true;
  for (const _EShapePair& p : element.GetPairs()) {
    if (!(p.flags & 2)) continue;
    if (!first) text += u'\n';
    text += p.Value;
    first = false;
  }
  return text;
}

bool EShapeLineLabelAnchor(const _FPOINT* points, int count, const _FRECT& clip, double sx, double sy,
                           _FPOINT& anchor) {
  // The visible runs in order; a piece that does not go on from the last starts a new one.
  std::vector<std::vector<_FPOINT>> runs;
  for (int i = 1; i < count; ++i) {
    _FPOINT p = points[i - 1], q = points[i];
    if (!ClipSegmentByOutcodes(p, q, clip, 8)) continue;
    if (runs.empty() || !(runs.back().back() == p)) {
      if (runs.size() >= 100) break;
      runs.push_back({p});
    }
    runs.back().push_back(q);
  }
  auto length = [sx, sy](const std::vector<_FPOINT>& r) {
    double l = 0;
    for (size_t k = 1; k < r.size(); ++k) l += std::hypot((r[k].x - r[k - 1].x) * sx, (r[k].y - r[k - 1].y) * sy);
    return l;
  };
  const std::vector<_FPOINT>* best = nullptr;
  double bestLength = 0;
  for (const auto& r : runs)
    if (const double l = length(r); l > bestLength) best = &r, bestLength = l;
  if (!best) return false;
  double half = bestLength / 2;
  for (size_t k = 1; k < best->size(); ++k) {
    const _FPOINT& p = (*best)[k - 1];
    const _FPOINT& q = (*best)[k];
    const double l = std::hypot((q.x - p.x) * sx, (q.y - p.y) * sy);
    if (l >= half && l > 0) {
      const double t = half / l;
      anchor = _FPOINT(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, 0.0);
      return true;
    }
    half -= l;
  }
  anchor = best->back();
  anchor.z = 0;
  return true;
}

namespace {

// ---- polylines ------------------------------------------------------------------------------------

// Walks the vertices through the painter's polyline.
void Walk(KvtPaint& p, const std::vector<_FPOINT>& v) {
  p.ResetPenPos();
  p.MoveTo(v.front());
  for (size_t i = 1; i + 1 < v.size(); ++i) p.SegmentToIfMoved(v[i]);
  p.SegmentTo(v.back());
  p.FlushPolyline();
}

// Moves the end vertex `at` towards `toward` by `pixels` of the device.
void PullBack(const Overlay& o, _FPOINT& at, const _FPOINT& toward, double pixels) {
  const double dx = toward.x - at.x, dy = toward.y - at.y, l = std::hypot(dx, dy);
  if (l == 0) return;
  at.x += dx / l * o.a.view.ViewLenToMap(pixels, 1);
  at.y += dy / l * o.a.view.ViewLenToMap(pixels, 0);
}

void DrawHead(const Overlay& o, int style, double size, POINT from, POINT tip, COLORREF colour) {
  PaintCanvas& c = o.a.canvas;
  switch (style) {
    case 1: DrawArrowHeadTriangle(c, from, tip, size, colour); break;
    case 2: DrawArrowHeadSquare(c, from, tip, size, colour); break;
    case 3: DrawArrowHeadCircle(c, from, tip, size, colour); break;
    case 4: DrawArrowHeadDiamond(c, from, tip, size, colour); break;
    default: break;
  }
}

// A pen with a vector pattern lays copies of the pattern along the line:
// F the pen's factor (1 without one) along and across, scaled with the map
// unless fixed; with WidthCtrl the pattern's height is the pen's width.
// False when the pen has none or a copy would be under 3 pixels.
bool DrawPatternPen(const Overlay& o, const _ARCPEN& pen, int fix, double r, const std::vector<_FPOINT>& v,
                    int noGdip) {
  if (!ArcPenHasVectorPattern(&pen) || pen.VSymbol.Size() < sizeof(_VSYMBOL)) return false;
  _VSYMBOL head;
  std::memcpy(&head, pen.VSymbol.Data(), sizeof head);
  const double w = std::fabs(head.Rect.x2 - head.Rect.x1), h = std::fabs(head.Rect.y2 - head.Rect.y1);
  const double f = pen.Factor > 0 ? pen.Factor : 1.0;
  double along = f, across = f;
  if (pen.WidthCtrl && h > 0) across = pen.Width / h;
  else if (!fix) across *= r;
  if (!fix) along *= r;
  const double mm = o.dpi / 25.4;
  if (static_cast<int>(h * across * mm) < 3 || static_cast<int>(w * along * mm) < 3) return false;
  std::vector<POINT> device;
  device.reserve(v.size());
  for (const _FPOINT& p : v) device.push_back(o.Device(p));
  const bool smooth = !noGdip && o.a.canvas.IsAntiAliased() && HxGdiGraphics::IsLineDraw();
  PaintCanvas& canvas = smooth ? o.a.canvas : o.a.canvas.Aliased();
  double phase = 0;
  DrawPatternLine(canvas, pen.VSymbol, device.data(), static_cast<int>(device.size()), along, across, o.dpi, &phase,
                  pen.VpatFlags);
  return true;
}

void DrawLine(const Overlay& o, KvtEShapeElmLine& elm, const EShapeLayer& layer, bool arrows) {
  // A line needs two vertices for its walk and its arrows.
  if (elm.m_Points.size() < 2) return;
  const EShapeLinePack& pack = elm.m_Line.type == -1 ? layer.line : elm.m_Line;
  _ARCPEN pen;
  if (!PenCopy(o, pack, pen)) return;
  const int noGdip = pen.GdiplusFlag & 1;
  const double r = o.Factor(layer, pack.fix);
  std::vector<_FPOINT> v = elm.m_Points;
  if (arrows) {
    if (pack.arrowS == 1 && pack.arrowSS > 0) {
      const double e = o.MmToPx(pack.arrowSS) / 2 * r;
      if (e > 1) PullBack(o, v.front(), v[1], e);
    }
    if (pack.arrowE == 1 && pack.arrowES > 0) {
      const double e = o.MmToPx(pack.arrowES) / 2 * r;
      if (e > 1) PullBack(o, v.back(), v[v.size() - 2], e);
    }
  }
  KvtPaint& p = o.a.painter;
  PaintSession& session = o.a.session;
  const int lines = session.GdipLines();
  // A pattern's height from the pen's width takes the pack's width as given;
  // the other paths scale the width with the map unless it is fixed.
  bool drawn = DrawPatternPen(o, pen, pack.fix, r, v, noGdip);
  if (!pack.fix) pen.Width = static_cast<float>(pack.width * r);
  if (!drawn && (pen.Style & 0xF) == kPenAurora) {
    pen.Color2 = 0xFFFFFF;
    pen.Alpha2 = 255;
    std::vector<POINT> device;
    for (size_t i = 0; i < v.size() && i < 8192; ++i) device.push_back(o.Device(v[i]));
    const int width = std::max(1, RoundHalfAway(pen.Width / 25.4 * o.dpi));
    DrawAuroraLine(noGdip ? o.a.canvas.Aliased() : o.a.canvas, &pen, device.data(), static_cast<int>(device.size()),
                   width);
    drawn = true;
  }
  if (!drawn && pen.Line2D > 0) {
    KvtPaintServices& services = KvtPaintGetServices();
    const PaintDrawContext ctx = p.DrawContext();
    if (services.NeedsSymbolDraw(ctx, pen.Line2D))
      drawn = services.DrawLineSymbol(ctx, pen.Line2D, v.data(), static_cast<int>(v.size()),
                                      static_cast<int>(pack.col & 0xFFFFFF)) != 0;
  }
  if (!drawn) {
    session.SetGdipLines(o.a.canvas.HoldLinePen(ArcPenHeldStroke(pen, o.dpi, false), false) ? 1 : 0);
    Walk(p, v);
    o.a.canvas.ReleaseLinePen();
  }
  session.SetGdipLines(lines);
  if (arrows) {
    const COLORREF colour = pack.col & 0xFFFFFF;
    if (pack.arrowS && pack.arrowSS > 0) {
      const double size = o.MmToPx(pack.arrowSS) * r;
      if (size > 1) DrawHead(o, pack.arrowS, size, o.Device(v[1]), o.Device(v.front()), colour);
    }
    if (pack.arrowE && pack.arrowES > 0) {
      const double size = o.MmToPx(pack.arrowES) * r;
      if (size > 1) DrawHead(o, pack.arrowE, size, o.Device(v[v.size() - 2]), o.Device(v.back()), colour);
    }
  }
  const std::u16string label = EShapeLabelText(elm);
  _FPOINT anchor;
  double sx = 1, sy = 1;
  o.doc.GetUnitMeters(&sx, &sy);
  if (!label.empty() &&
      EShapeLineLabelAnchor(v.data(), static_cast<int>(v.size()), o.a.view.MapClip(), sx, sy, anchor))
    DrawLabel(o, anchor, label, layer, 5);
}

// ---- polygons and ellipses -----------------------------------------------------------------------

// The figure style of an editing area: its pen and brush where they draw.
EntryFigureStyle AreaFigureStyle(const Overlay& o, const _ARCPEN& pen, const _POLBRUSH& brush,
                                              const POINT* fit, int fitCount) {
  EntryFigureStyle style;
  style.brush = IsHollow(brush) ? nullptr : &brush;
  style.fit = fit;
  style.fitCount = fitCount;
  style.rate = style.gdiRate = o.a.view.LogPixelsRate();
  style.pen = IsNullPen(pen) ? nullptr : &pen;
  style.dpi = o.dpi;
  return style;
}

// Fills and outlines the accumulated device polygon; 0 when it collapsed.
int FillAccumulated(const Overlay& o, const _ARCPEN& pen, const _POLBRUSH& brush) {
  KvtPaint& p = o.a.painter;
  PolFillState& st = o.a.session.PolFill();
  if (st.nPts <= 3) return 0;
  st.pBrush = &brush;
  st.bGdip = 1;
  st.bMaskFill = 0;
  PaintCanvas& canvas = o.a.canvas;
  canvas.UseDevicePen(0, PaintCanvas::NoDevicePen::kNone);
  p.FillPolygon();
  st.pBrush = nullptr;
  // The painter's fill drew the inside; the drawing object (with its fill
  // switch on) fills it again with the brush, GDI only outlines.
  PaintCanvas::Figure ring;
  ring.points = st.aPts.data();
  ring.count = st.nPts;
  EntryFigureStyle style = AreaFigureStyle(o, pen, brush, ring.points, ring.count);
  style.gdiNeedsPen = true;
  DrawEntryFigure(canvas, ring, style);
  canvas.UseDevicePen(0);
  return 1;
}

struct AreaStyle {
  _ARCPEN pen;
  _POLBRUSH brush;
  bool draws = false;
};

AreaStyle StyleOf(const Overlay& o, const EShapeLinePack& elmLine, const EShapeFillPack& elmFill,
                  const EShapeLayer& layer) {
  AreaStyle s;
  const EShapeLinePack& line = elmLine.type == -1 ? layer.line : elmLine;
  const EShapeFillPack& fill = elmFill.type == -1 ? layer.fill : elmFill;
  if (!PenCopy(o, line, s.pen)) s.pen.Style = kPenNull;
  if (!line.fix) s.pen.Width = static_cast<float>(line.width * o.Factor(layer, 0));
  s.brush = BrushCopy(o, fill);
  s.draws = !(IsHollow(s.brush) && IsNullPen(s.pen));
  return s;
}

void DrawArea(const Overlay& o, KvtEShapeElmArea& elm, const EShapeLayer& layer) {
  const AreaStyle s = StyleOf(o, elm.m_Line, elm.m_Fill, layer);
  if (!s.draws || elm.m_Points.empty()) return;
  KvtPaint& p = o.a.painter;
  p.BeginPolygon();
  for (const _FPOINT& q : elm.m_Points) p.AddPolygonPoint(q, 0);
  p.AddPolygonPoint(elm.m_Points.front(), 1);
  if (!FillAccumulated(o, s.pen, s.brush)) return;
  const std::u16string label = EShapeLabelText(elm);
  if (label.empty()) return;
  // The label's point lies inside the accumulated device polygon.
  const PolFillState& st = o.a.session.PolFill();
  std::vector<_FPOINT> ring;
  for (int i = 0; i < st.nPts; ++i) {
    const POINT& q = st.aPts[static_cast<size_t>(i)];
    ring.emplace_back(q.x, q.y, 0);
  }
  PolyMaskToPnt inner;
  _FPOINT at;
  if (inner.InnerPoint(ring.data(), st.aTypes.data(), st.nPts, 0, &at) <= 0) return;
  at.z = 1.0;
  DrawLabel(o, at, label, layer, 5);
}

void DrawEllipse(const Overlay& o, KvtEShapeEllipse& elm, const EShapeLayer& layer) {
  const AreaStyle s = StyleOf(o, elm.m_Line, elm.m_Fill, layer);
  if (!s.draws) return;
  const POINT c = o.Device(elm.m_P[0]), a = o.Device(elm.m_P[1]), b = o.Device(elm.m_P[2]);
  const bool special = s.brush.Pattern == kPatternSymbol || s.brush.Pattern == kPatternAurora ||
                       s.brush.Pattern == kPatternBitmap;
  if (!special && std::abs(c.y - a.y) < 1) {
    const int rx = std::abs(c.x - a.x), ry = std::abs(c.y - b.y);
    // A NULL pen still fills, as the turned form does.
    PaintCanvas::Figure oval;
    oval.kind = PaintCanvas::Figure::kEllipse;
    oval.x = c.x - rx, oval.y = c.y - ry, oval.w = 2 * rx, oval.h = 2 * ry;
    oval.gdiBox = RECT{c.x - rx, c.y - ry, c.x + rx, c.y + ry};
    DrawEntryFigure(o.a.canvas, oval, AreaFigureStyle(o, s.pen, s.brush, nullptr, 0));
  } else {
    // The turned form: the whole outline through the polygon road.
    std::vector<_FPOINT> outline;
    EllipsePolylineByAxes(elm.m_P[0], elm.m_P[1], elm.m_P[2], elm.m_P[3], 1, 64, outline);
    if (outline.size() <= 3) return;
    KvtPaint& p = o.a.painter;
    p.BeginPolygon();
    for (const _FPOINT& q : outline) p.AddPolygonPoint(q, 0);
    p.AddPolygonPoint(outline.front(), 1);
    if (!FillAccumulated(o, s.pen, s.brush)) return;
  }
  const std::u16string label = EShapeLabelText(elm);
  if (!label.empty()) DrawLabel(o, _FPOINT(elm.m_P[0].x, elm.m_P[0].y, 0.0), label, layer, 5);
}

// ---- texts and points ---------------------------------------------------------------------------

int SysEnvSwitch(const Overlay& o, int KvtSysEnv::*field) {
  const KvtSysEnv* env = o.a.session.Mgr() ? o.a.session.Mgr()->GetSysEnv() : nullptr;
  return env ? env->*field : 0;
}

void DrawText(const Overlay& o, KvtEShapeText& elm, const EShapeLayer& layer) {
  const EShapeTextPack& pack = elm.m_Pack.bylayer ? layer.text : elm.m_Pack;
  const int height = FontHeight(o, pack, layer);
  if (!height) return;
  double angle = elm.angle[1];
  if (SysEnvSwitch(o, &KvtSysEnv::RotText)) angle += o.a.view.RotationDeg();
  DrawPackText(o, o.Device(elm.pos), elm.string, pack, height, angle, 0);
}

void DrawPoint(const Overlay& o, KvtEShapePoint& elm, const EShapeLayer& layer) {
  const EShapePointPack& pack = elm.m_Pack.bylayer ? layer.point : elm.m_Pack;
  const _PNTPAT* entry = RenderParams::FindPntPat(o.rp, pack.symbol, 1);
  if (!entry) return;
  const double s = pack.size * o.Factor(layer, pack.fix);
  if (static_cast<int>(s / 25.4 * o.dpi) < 3) return;
  double angle = pack.angle;
  if (SysEnvSwitch(o, &KvtSysEnv::RotSymbol)) angle += o.a.view.RotationDeg();
  const int kind = PntPatImageKind(entry);
  const POINT at = o.Device(elm.pos);
  const _FRECT& clip = o.a.view.DeviceClip();
  if (kind & 0x20) {
    // A line-library symbol: no label.
    KvtPaintServices& services = KvtPaintGetServices();
    const PaintDrawContext ctx = o.a.painter.DrawContext();
    _FRECT extent;
    if (!services.GetPntSymbolExtent(ctx, entry->ExPat, elm.pos, extent) ||
        RectOutcode(extent, o.a.view.MapClip()))
      return;
    services.DrawPntSymbol(ctx, entry->ExPat, elm.pos, angle,
                           entry->tpMode == 1 ? static_cast<int>(entry->ColorTP) : -1);
    return;
  }
  PaintCanvas& canvas = (entry->GdiplusFlag & 1) ? o.a.canvas.Aliased() : o.a.canvas;
  if (kind == 2) {
    // Turned for this draw only: the shared symbol is not written.
    const double half = o.MmToPx(s);
    const _FRECT box(at.x - half, at.y - half, at.x + half, at.y + half);
    if (RectOutcode(box, clip)) return;
    DrawPntPatAt(canvas, entry, at.x, at.y, s, angle * M_PI / 180.0, nullptr, nullptr, o.dpi, 0.0, 0.0, 1.0);
  } else if (kind == 1) {
    _PNTPAT copy = *entry;
    const BITMAPINFOHEADER* bi = reinterpret_cast<const BITMAPINFOHEADER*>(entry->Image.Data());
    const int w = bi ? std::abs(bi->biWidth) : 0, h = bi ? std::abs(bi->biHeight) : 0;
    if (w <= 0 || h <= 0) return;
    copy.Factor = static_cast<float>(s / (w * 25.4 / o.dpi));
    const int hw = w * o.dpi / 96, hh = h * o.dpi / 96;
    const _FRECT box(at.x - hw, at.y - hh, at.x + hw, at.y + hh);
    if (RectOutcode(box, clip)) return;
    const double factor = pack.fix || !(o.scale > 0) ? 1.0 : o.a.view.RefScale() / o.scale;
    DrawPntPatSymbol(canvas, &copy, at.x, at.y, o.dpi / 96.0, o.dpi, 0, factor, kNoRecolor, 0.0);
  } else {
    const int k = static_cast<int>(0.0688976377952756 * o.dpi);
    const RECT ring{at.x - k, at.y - k, at.x + k + 1, at.y + k + 1};
    PlainEllipses(o.a.canvas.Aliased(), PlainStyle{}, &ring, 1);
  }
  const std::u16string label = EShapeLabelText(elm);
  if (label.empty()) return;
  _FPOINT device;
  o.a.view.MapToViewF(elm.pos, device);
  device.z = 1.0;
  DrawLabel(o, device, label, layer, 4);
}

}  // namespace

void DrawEditShapes(const PaintDrawArgs& a) {
  const PaintDispMode* mode = a.session.DispMode();
  KvtMgr* project = a.session.Mgr();
  if (!mode || !mode->EditShape || !project || !project->GetEShape()) return;
  KvtEShape& doc = *project->GetEShape();
  RenderParams* rp = doc.FindRenderParams();
  if (!rp) return;
  const Overlay o{a, doc, rp, a.view.Dpi(), a.view.ScaleDenomi()};
  const EShapeFeatureSource source(&doc);
  FeatureCursor shapes = source.Features(kSourceShape, a.view.MapClip(), kFeatureIds);
  while (const FeatureView* f = shapes.Next()) {
    if (a.painter.IsCancelled()) return;
    KvtEShapeElm* elm = source.Element(f->id);
    const EShapeLayer& layer = *source.LayerOf(*elm);
    // The class by its own kind; an element whose Type names another class is skipped.
    if (auto* line = dynamic_cast<KvtEShapeElmLine*>(elm); line && (elm->IsPolyline() || elm->IsArrowLine()))
      DrawLine(o, *line, layer, elm->IsArrowLine() != 0);
    else if (auto* area = dynamic_cast<KvtEShapeElmArea*>(elm); area && elm->IsPolygon())
      DrawArea(o, *area, layer);
    else if (auto* ellipse = dynamic_cast<KvtEShapeEllipse*>(elm); ellipse && elm->IsEllipse())
      DrawEllipse(o, *ellipse, layer);
    else if (auto* text = dynamic_cast<KvtEShapeText*>(elm); text && elm->IsText())
      DrawText(o, *text, layer);
    else if (auto* point = dynamic_cast<KvtEShapePoint*>(elm); point && elm->IsPoint())
      DrawPoint(o, *point, layer);
  }
}

void RegisterEShapeDrawers(PaintDrawers& table) { table.Register(PaintOp::kEditShapes, DrawEditShapes); }
