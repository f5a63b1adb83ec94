// Shape features drawn with render parameter entries: lines through the
// line drawer or with their pattern and aurora pens, and their heads;
// rings and ellipses through the polygon fill and the area drawer; point
// patterns.
#include "render/paint/drawers/ShapeEntryKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/FeaturePenKind.h"
#include "draw/FeatureShapeStyle.h"
#include "draw/FeatureSource.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/StyleAurora.h"
#include "draw/StylePatternLine.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/ArcPolyline.h"
#include "geom/Outcode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/AreaSymbolDrawers.h"
#include "render/paint/drawers/LineDrawer.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "render/paint/drawers/ShapeFeatureDrawer.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"

namespace {

// The factor of a style's sizes: they hold at its reference scale unless fixed on the device.
double Ratio(const KvtPaint& p, const FeatureShapeStyle& s) {
  const double scale = p.View().ScaleDenomi();
  return !s.scaled || !(scale > 0) ? 1.0 : s.refScale / scale;
}
double MmToPx(const KvtPaint& p, double mm) { return mm * p.View().Dpi() / 25.4; }

// Pen 0 at its width in millimetres, kept to the map unless fixed.
_ARCPEN ScaledPen(const KvtPaint& p, const FeatureShapeStyle& s) {
  _ARCPEN pen = s.pens[0];
  pen.Width = static_cast<float>(s.widths[0] * Ratio(p, s));
  return pen;
}

// ---- lines --------------------------------------------------------------------------------------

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

void DrawHead(PaintCanvas& c, int kind, double size, POINT from, POINT tip, COLORREF colour) {
  switch (kind) {
    case 1: DrawArrowHeadTriangle(c, from, tip, size, colour); break;
    case 2: DrawArrowHeadSquare(c, from, tip, size, colour); break;
    case 3: DrawArrowHeadCircle(c, from, tip, size, colour); break;
    case 4: DrawArrowHeadDiamond(c, from, tip, size, colour); break;
    default: break;
  }
}

// Moves the end vertex `at` towards `toward` by `pixels` of the device.
void PullBack(const KvtPaint& p, _FPOINT& at, const _FPOINT& toward, double pixels) {
  const double dx = toward.x - at.x, dy = toward.y - at.y, l = std::hypot(dx, dy);
  if (l == 0) return;
  at.x += dx / l * p.View().ViewLenToMap(pixels, 1);
  at.y += dy / l * p.View().ViewLenToMap(pixels, 0);
}

// A pen with a vector pattern lays copies of the pattern along the line:
// F the pen's factor (1 without one) along and across, scaled with the map
// unless fixed; with WidthCtrl the pattern's height is the pen's width.
// False when a copy would be under 3 pixels.
bool DrawPatternPen(KvtPaint& p, const _ARCPEN& pen, bool fix, double r, const _FPOINT* v, size_t n, int dpi) {
  _VSYMBOL head;
  std::memcpy(&head, pen.VSymbol.Data(), sizeof head);
  const double w = std::fabs(head.Rect.x2 - head.Rect.x1), h = std::fabs(head.Rect.y2 - head.Rect.y1);
  const double f = pen.Factor > 0 ? pen.Factor : 1.0;
  double along = f, across = f;
  if (pen.WidthCtrl && h > 0) across = pen.Width / h;
  else if (!fix) across *= r;
  if (!fix) along *= r;
  const double mm = dpi / 25.4;
  if (static_cast<int>(h * across * mm) < 3 || static_cast<int>(w * along * mm) < 3) return false;
  std::vector<POINT> device;
  device.reserve(n);
  for (size_t i = 0; i < n; ++i) device.push_back(p.View().DevicePoint(v[i]));
  const bool smooth = !(pen.GdiplusFlag & 1) && p.Canvas().IsAntiAliased() && HxGdiGraphics::IsLineDraw();
  PaintCanvas& canvas = smooth ? p.Canvas() : p.Canvas().Aliased();
  double phase = 0;
  DrawPatternLine(canvas, pen.VSymbol, device.data(), static_cast<int>(device.size()), along, across, dpi, &phase,
                  pen.VpatFlags);
  return true;
}

// Whether a triangle head pulls an end of the line back under it.
bool PullsBack(const FeatureShapeStyle& s) {
  return (s.heads[0] == 1 && s.headSizes[0] > 0) || (s.heads[1] == 1 && s.headSizes[1] > 0);
}

bool DrawLine(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  // A line needs two vertices for its walk and its heads.
  if (s.penCount == 0 || f.pointCount < 2) return false;
  const double r = Ratio(p, s);
  // The feature's own points unless a head moves an end.
  const std::vector<_FPOINT> pulled = PullsBack(s) ? EntryShapeLinePoints(p, f) : std::vector<_FPOINT>{};
  const _FPOINT* v = pulled.empty() ? f.points : pulled.data();
  const size_t n = pulled.empty() ? static_cast<size_t>(f.pointCount) : pulled.size();
  PaintCanvas& canvas = p.Canvas();
  // A pattern's height from the pen's width takes the width as stored; the
  // other kinds scale it with the map unless it is fixed.
  _ARCPEN pen = s.pens[0];
  pen.Width = static_cast<float>(s.widths[0]);
  FeaturePenKind kind = s.penKind;
  bool drawn = false;
  if (kind == FeaturePenKind::kPattern) {
    drawn = DrawPatternPen(p, pen, !s.scaled, r, v, n, how.dpi);
    if (!drawn) kind = EntryPenKind(pen, false);
  }
  pen = ScaledPen(p, s);
  if (!drawn && kind == FeaturePenKind::kAurora) {
    std::vector<POINT> device;
    for (size_t i = 0; i < n && i < 8192; ++i) device.push_back(p.View().DevicePoint(v[i]));
    const int width = std::max(1, HxRound(pen.Width / 25.4 * how.dpi));
    DrawAuroraLine((pen.GdiplusFlag & 1) ? canvas.Aliased() : canvas, &pen, device.data(),
                   static_cast<int>(device.size()), width);
    drawn = true;
  }
  if (!drawn) {
    // The line symbol or the entry's stroke through the line drawer, its
    // ends where the heads need them.
    FeatureView line = f;
    line.points = v;
    line.pointCount = static_cast<int>(n);
    ShapeDrawing entry = how;
    entry.ratio = r;
    DrawShapeLine(p, line, entry, HeldPenLook{false, false});
  }
  // The heads after the line, on its drawn ends.
  const COLORREF colour = s.pens[0].Color & 0xFFFFFF;
  for (int k = 0; k < 2; ++k) {
    if (!s.heads[k] || !(s.headSizes[k] > 0)) continue;
    const double size = MmToPx(p, s.headSizes[k]) * r;
    const LineEnd end = LineEndOf(p.View(), v, static_cast<int>(n), k == 0);
    if (size > 1) DrawHead(canvas, s.heads[k], size, end.from, end.tip, colour);
  }
  return true;
}

// ---- areas --------------------------------------------------------------------------------------

bool Draws(const FeatureShapeStyle& s) { return s.filled || s.penCount > 0; }

// The style of an area's figure: its pen and brush where they draw, the
// brush fitted at the drawing resolution, drawn on the drawing object only
// where its fill switch is on, on the device's background.
AreaStyle EntryAreaStyle(const KvtPaint& p, const FeatureShapeStyle& s, const _ARCPEN& pen, const ShapeDrawing& how) {
  AreaStyle style;
  style.brush = s.filled ? &s.brush : nullptr;
  style.pen = s.penCount ? &pen : nullptr;
  style.dpi = how.dpi;
  style.hatchScale = style.gdiRate = p.View().LogPixelsRate();
  style.figureAlways = style.figureTransparent = false;
  return style;
}

// Fills and outlines the polygon the painter accumulated; false when it collapsed.
bool FillAccumulated(KvtPaint& p, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  PolFillState& st = p.Session().PolFill();
  if (st.nPts <= 3) return false;
  st.pBrush = &s.brush;
  st.bGdip = 1;
  st.bMaskFill = 0;
  PaintCanvas& canvas = p.Canvas();
  canvas.UseDevicePen(0, PaintCanvas::NoDevicePen::kNone);
  p.FillPolygon();
  st.pBrush = nullptr;
  // The painter's fill drew the inside; the drawing object (with its fill
  // switch on) fills it again with the brush, GDI only outlines.
  const _ARCPEN pen = ScaledPen(p, s);
  AreaStyle style = EntryAreaStyle(p, s, pen, how);
  style.outlineOnly = true;
  const INT count = st.nPts;
  DrawArea(p.DrawContext(), DeviceArea::Rings(st.aPts.data(), &count, 1), style);
  canvas.UseDevicePen(0);
  return true;
}

bool FillRing(KvtPaint& p, const _FPOINT* pts, size_t n, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  p.BeginPolygon();
  for (size_t i = 0; i < n; ++i) p.AddPolygonPoint(pts[i], 0);
  p.AddPolygonPoint(pts[0], 1);
  return FillAccumulated(p, s, how);
}

bool DrawRing(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  if (!Draws(s) || f.pointCount < 1) return false;
  return FillRing(p, f.points, static_cast<size_t>(f.pointCount), s, how);
}

bool DrawEllipse(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  if (!Draws(s) || f.pointCount < 4) return false;
  const PaintView& view = p.View();
  const POINT c = view.DevicePoint(f.points[0]), a = view.DevicePoint(f.points[1]), b = view.DevicePoint(f.points[2]);
  const bool special = s.brush.Pattern == kPatternSymbol || s.brush.Pattern == kPatternAurora ||
                       s.brush.Pattern == kPatternBitmap;
  if (!special && std::abs(c.y - a.y) < 1) {
    const int rx = std::abs(c.x - a.x), ry = std::abs(c.y - b.y);
    // A null pen still fills, as the turned form does; the brush in its plain colour.
    DeviceArea oval = DeviceArea::Ellipse(c.x - rx, c.y - ry, c.x + rx, c.y + ry);
    oval.openEdges = true;
    const _ARCPEN pen = ScaledPen(p, s);
    AreaStyle style = EntryAreaStyle(p, s, pen, how);
    style.unfitted = true;
    DrawArea(p.DrawContext(), oval, style);
    return true;
  }
  // The turned form: the whole outline through the polygon road.
  std::vector<_FPOINT> outline;
  EllipsePolylineByAxes(f.points[0], f.points[1], f.points[2], f.points[3], 1, 64, outline);
  if (outline.size() <= 3) return false;
  return FillRing(p, outline.data(), outline.size(), s, how);
}

// ---- point patterns -------------------------------------------------------------------------------

bool DrawSymbol(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  const _PNTPAT* entry = s.symbol;
  if (!entry || f.pointCount < 1) return false;
  const _FPOINT& pos = f.points[0];
  const double size = s.symbolSize * Ratio(p, s);
  if (static_cast<int>(size / 25.4 * how.dpi) < 3) return false;
  const double angle = s.symbolAngle + how.symbolTurn;
  const int kind = PntPatImageKind(entry);
  const POINT at = p.View().DevicePoint(pos);
  const _FRECT& clip = p.View().DeviceClip();
  if (kind & 0x20) {
    // A line-library symbol.
    KvtPaintServices& services = KvtPaintGetServices();
    const PaintDrawContext ctx = p.DrawContext();
    _FRECT extent;
    if (!services.GetPntSymbolExtent(ctx, entry->ExPat, pos, extent) || RectOutcode(extent, p.View().MapClip()))
      return false;
    services.DrawPntSymbol(ctx, entry->ExPat, pos, angle, entry->tpMode == 1 ? static_cast<int>(entry->ColorTP) : -1);
    return true;
  }
  PaintCanvas& canvas = (entry->GdiplusFlag & 1) ? p.Canvas().Aliased() : p.Canvas();
  if (kind == 2) {
    // Turned for this draw only: the shared symbol is not written.
    const double half = MmToPx(p, size);
    const _FRECT box(at.x - half, at.y - half, at.x + half, at.y + half);
    if (RectOutcode(box, clip)) return false;
    DrawPntPatAt(canvas, entry, at.x, at.y, size, angle * M_PI / 180.0, nullptr, nullptr, how.dpi, 0.0, 0.0, 1.0);
  } else if (kind == 1) {
    _PNTPAT copy = *entry;
    const BITMAPINFOHEADER* bi = reinterpret_cast<const BITMAPINFOHEADER*>(entry->Image.Data());
    const int w = bi ? std::abs(bi->biWidth) : 0, h = bi ? std::abs(bi->biHeight) : 0;
    if (w <= 0 || h <= 0) return false;
    copy.Factor = static_cast<float>(size / (w * 25.4 / how.dpi));
    const int hw = w * how.dpi / 96, hh = h * how.dpi / 96;
    const _FRECT box(at.x - hw, at.y - hh, at.x + hw, at.y + hh);
    if (RectOutcode(box, clip)) return false;
    const double scale = p.View().ScaleDenomi();
    const double factor = !s.scaled || !(scale > 0) ? 1.0 : p.View().RefScale() / scale;
    DrawPntPatSymbol(canvas, &copy, at.x, at.y, how.dpi / 96.0, how.dpi, 0, factor, kNoRecolor, 0.0);
  } else {
    const int k = static_cast<int>(0.0688976377952756 * how.dpi);
    const RECT ring{at.x - k, at.y - k, at.x + k + 1, at.y + k + 1};
    PlainEllipses(p.Canvas().Aliased(), PlainStyle{}, &ring, 1);
  }
  return true;
}

}  // namespace

void DrawArrowHeadTriangle(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour) {
  const Unit u = UnitFrom(from, tip);
  if (!u.ok) return;
  const double h = size / 2, bx = tip.x - u.x * h, by = tip.y - u.y * h;
  const POINT pts[3] = {{HxRound(bx + u.x * size), HxRound(by + u.y * size)},
                        {HxRound(bx + u.y * h), HxRound(by - u.x * h)},
                        {HxRound(bx - u.y * h), HxRound(by + u.x * h)}};
  FillHead(canvas, pts, 3, colour);
}

void DrawArrowHeadSquare(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour) {
  const Unit u = UnitFrom(from, tip);
  if (!u.ok) return;
  const double q = 0.375 * size;
  const double c1x = tip.x - u.x * q, c1y = tip.y - u.y * q, c2x = tip.x + u.x * q, c2y = tip.y + u.y * q;
  const POINT pts[4] = {{HxRound(c1x + u.y * q), HxRound(c1y - u.x * q)},
                        {HxRound(c2x + u.y * q), HxRound(c2y - u.x * q)},
                        {HxRound(c2x - u.y * q), HxRound(c2y + u.x * q)},
                        {HxRound(c1x - u.y * q), HxRound(c1y + u.x * q)}};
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

bool IsEntryShapeStyle(const FeatureShapeStyle& s) {
  return s.penKind != FeaturePenKind::kShape || s.accumulated || s.symbol || s.shape == FeatureShape::kEllipse;
}

std::vector<_FPOINT> EntryShapeLinePoints(KvtPaint& p, const FeatureView& f) {
  std::vector<_FPOINT> v(f.points, f.points + std::max(f.pointCount, 0));
  if (v.size() < 2 || !f.shape) return v;
  const FeatureShapeStyle& s = *f.shape;
  const double r = Ratio(p, s);
  if (s.heads[0] == 1 && s.headSizes[0] > 0) {
    const double e = MmToPx(p, s.headSizes[0]) / 2 * r;
    if (e > 1) PullBack(p, v.front(), v[1], e);
  }
  if (s.heads[1] == 1 && s.headSizes[1] > 0) {
    const double e = MmToPx(p, s.headSizes[1]) / 2 * r;
    if (e > 1) PullBack(p, v.back(), v[v.size() - 2], e);
  }
  return v;
}

bool DrawEntryShapeFeature(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how) {
  if (!f.shape || !f.points) return false;
  const FeatureShapeStyle& s = *f.shape;
  switch (s.shape) {
    case FeatureShape::kLine: return DrawLine(p, f, s, how);
    case FeatureShape::kArea: return DrawRing(p, f, s, how);
    case FeatureShape::kEllipse: return DrawEllipse(p, f, s, how);
    case FeatureShape::kPoint: return DrawSymbol(p, f, s, how);
    default: return false;
  }
}
