// One shape feature: its line, its area or its icon.
#include "render/paint/drawers/ShapeFeatureDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/FeatureShapeStyle.h"
#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/ShapeEntryKinds.h"

namespace {

// The largest icon side a stored scale may ask for, in device pixels: a
// document read from a file cannot make a paint build bitmaps of any size.
constexpr double kMaxDevicePixels = 4096;

double RatioOf(const FeatureShapeStyle& s, const ShapeDrawing& how) { return s.scaled ? how.ratio : 1.0; }

// Pen i of the style as the canvas draws it: its width in millimetres, and
// a solid line at most one device pixel wide as a cosmetic pen on GDI.
_ARCPEN PenOf(PaintCanvas& canvas, const FeatureShapeStyle& s, int i, const ShapeDrawing& how) {
  _ARCPEN pen = s.pens[i];
  const double w = s.widths[i];
  switch (s.unit) {
    case FeaturePenUnit::kMm: pen.Width = static_cast<float>(w * RatioOf(s, how)); break;
    case FeaturePenUnit::kPixels96: pen.Width = static_cast<float>(w / 96.0 * 25.4); break;
    case FeaturePenUnit::kDevicePixels: pen.Width = static_cast<float>(w * 25.4 / how.dpi); break;
  }
  if (!s.hairline || canvas.IsAntiAliased() || (pen.Style & kPenStyleMask) != 0 || ArcPenGdiWidth(pen, how.dpi) > 1)
    return pen;
  pen.Style &= ~static_cast<uint32_t>(kPenGeometric);
  return pen;
}

// The pen of one pass of device polylines: the drawing object's pen with
// the polyline output switched to it, or a GDI pen in the device context.
class LinePen {
public:
  LinePen(KvtPaint& p, const CanvasStroke& stroke) : m_p(p), m_lines(p.Session().GdipLines()) {
    p.Session().SetGdipLines(p.Canvas().HoldLinePen(stroke, true) ? 1 : 0);
  }
  ~LinePen() {
    m_p.Canvas().ReleaseLinePen();
    m_p.Session().SetGdipLines(m_lines);
  }
  LinePen(const LinePen&) = delete;
  LinePen& operator=(const LinePen&) = delete;

private:
  KvtPaint& m_p;
  int m_lines;
};

POINT Device(KvtPaint& p, const _FPOINT& w) {
  POINT d{};
  p.View().MapToView(w, &d.x, &d.y);
  return d;
}

// One line into the device polyline: the first point, the middle points
// that moved at least the minimum step, always the last one.
void AddLine(KvtPaint& p, const _FPOINT* pts, size_t n) {
  if (n == 0) return;
  p.MoveTo(pts[0]);
  for (size_t i = 1; i + 1 < n; ++i) p.SegmentToIfMoved(pts[i]);
  if (n > 1) p.SegmentTo(pts[n - 1]);
}

// The line through every device point and the heads at its end (and its
// start), in the line's colour.
void DrawArrowLine(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how,
                   const CanvasStroke& stroke) {
  const double ratio = RatioOf(s, how);
  const double w = s.widths[0] / 25.4 * how.dpi * ratio;
  const double size = s.arrow * how.dpi / 25.4 * ratio;
  const size_t n = static_cast<size_t>(f.pointCount);
  std::vector<POINT> pts;
  pts.reserve(n);
  for (size_t i = 0; i < n; ++i) pts.push_back(Device(p, f.points[i]));
  const POINT tip = pts[n - 1], before = pts[n - 2];
  const POINT start = pts[0], second = pts[1];
  if (how.arrowFix) {
    ShortenSegmentEnd(pts[n - 1], before, 0.6 * size);
    if (s.arrowBoth) ShortenSegmentEnd(pts[0], second, 0.6 * size);
  }
  p.Canvas().StrokePath(CanvasPath::Polyline(pts.data(), static_cast<int>(pts.size())), stroke);
  ArcArrow arrow(2, s.pens[0].Color, HxRound(w));
  const double shift = how.arrowFix ? 0.0 : -2 * w;
  arrow.Draw(p.Canvas(), size, before.x, before.y, tip.x, tip.y, 2, shift);
  if (s.arrowBoth) arrow.Draw(p.Canvas(), size, second.x, second.y, start.x, start.y, 2, shift);
}

bool DrawLine(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  if (s.penCount == 0 || (!s.parts && f.pointCount < 1)) return false;
  for (int i = 0; i < s.penCount; ++i) {
    const CanvasStroke stroke = ArcPenHeldStroke(PenOf(p.Canvas(), s, i, how), how.dpi, true);
    const LinePen held(p, stroke);
    if (s.arrow > 0 && f.pointCount >= 2) {
      DrawArrowLine(p, f, s, how, stroke);
      continue;
    }
    p.ClearPolyline();
    p.ResetPenPos();
    if (s.parts) {
      for (int k = 0; k < s.partCount; ++k) AddLine(p, s.parts[k].data(), s.parts[k].size());
    } else {
      AddLine(p, f.points, static_cast<size_t>(f.pointCount));
    }
    p.FlushPolyline();
  }
  return true;
}

// The device ring of an area: through the painter's polygon buffer, or
// each vertex (a rectangle's four corners) to its device point, closed.
bool AreaRing(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how,
              std::vector<POINT>& ring, PaintCanvas::Figure& figure) {
  if (how.polygonBuffer) {
    if (f.pointCount < 2) return false;
    p.BeginPolygon();
    for (int i = 0; i < f.pointCount; ++i) p.AddPolygonPoint(f.points[i]);
    p.AddPolygonPoint(f.points[0]);
    const PolFillState& state = p.Session().PolFill();
    if (state.nPts < 3) return false;
    figure.points = state.aPts.data();
    figure.count = state.nPts;
    return true;
  }
  if (f.pointCount < 1 || (s.shape == FeatureShape::kRect && f.pointCount < 2)) return false;
  if (s.shape == FeatureShape::kRect) {
    const _FPOINT& a = f.points[0];
    const _FPOINT& b = f.points[1];
    for (const _FPOINT& w : {a, _FPOINT(a.x, b.y), b, _FPOINT(b.x, a.y), a}) ring.push_back(Device(p, w));
  } else {
    for (int i = 0; i < f.pointCount; ++i) ring.push_back(Device(p, f.points[i]));
    ring.push_back(Device(p, f.points[0]));
  }
  figure.points = ring.data();
  figure.count = static_cast<int>(ring.size());
  return true;
}

bool DrawArea(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  PaintCanvas::Figure figure;
  std::vector<POINT> ring;
  if (s.shape == FeatureShape::kCircle) {
    if (f.pointCount < 2) return false;
    const POINT c = Device(p, f.points[0]), r = Device(p, f.points[1]);
    const int rad = static_cast<int>(std::trunc(std::hypot(double(r.x - c.x), double(r.y - c.y)) + 0.5));
    ring = {{c.x - rad, c.y - rad}, {c.x + rad, c.y + rad}};
    figure.kind = PaintCanvas::Figure::kEllipse;
    figure.x = c.x - rad, figure.y = c.y - rad, figure.w = 2 * rad, figure.h = 2 * rad;
    figure.gdiBox = RECT{c.x - rad, c.y - rad, c.x + rad + 1, c.y + rad + 1};
  } else if (!AreaRing(p, f, s, how, ring, figure)) {
    return false;
  }
  PaintCanvas& canvas = p.Canvas();
  const _ARCPEN pen = s.penCount ? PenOf(canvas, s, 0, how) : _ARCPEN{};
  EntryFigureStyle style;
  style.brush = s.filled ? &s.brush : nullptr;
  // A circle's brush is fitted to its box, a ring's to its points.
  style.fit = ring.empty() ? figure.points : ring.data();
  style.fitCount = ring.empty() ? figure.count : static_cast<int>(ring.size());
  style.gdiRate = p.View().LogPixelsRate();
  style.pen = s.penCount ? &pen : nullptr;
  style.dpi = how.dpi;
  style.always = true;
  style.transparent = true;
  DrawEntryFigure(canvas, figure, style);
  return true;
}

// The icon at the point, centred, at its scale of 96 dpi.
bool DrawIcon(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  if (!s.icon || f.pointCount < 1 || !how.icon) return false;
  const StyleBlock icon = how.icon(*s.icon);
  if (!icon || icon.Size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, icon.Data(), sizeof h);
  const double scale = s.iconScale;
  const double side =
      std::max<double>(h.biWidth, std::abs(static_cast<double>(h.biHeight))) * scale * how.dpi / 96.0;
  if (!(scale > 0) || !(side <= kMaxDevicePixels)) return false;
  _PNTPAT pat;
  pat.tpMode = 1;
  pat.ColorTP = 0xFFFFFF;
  pat.Spot[0] = h.biWidth / 2;
  pat.Spot[1] = std::abs(h.biHeight) / 2;
  pat.Factor = static_cast<float>(scale);
  pat.Image = icon;
  pat.ImageSize = static_cast<int32_t>(icon.Size());
  if (s.iconAlpha >= 0) pat.Alpha = static_cast<uint8_t>(s.iconAlpha);
  _FPOINT d;
  p.MapToViewF(f.points[0], d);
  DrawPntPatSymbol(p.Canvas(), &pat, HxRound(d.x), HxRound(d.y), how.dpi / 96.0, how.dpi, 0, 1.0, kNoRecolor, 0.0);
  return true;
}

}  // namespace

void ShortenSegmentEnd(POINT& end, POINT other, double length) {
  if (!(length > 0)) return;
  const double dx = other.x - end.x, dy = other.y - end.y;
  const double d = std::hypot(dx, dy);
  if (d == 0) return;
  end.x = static_cast<LONG>(std::trunc(end.x + dx * length / d));
  end.y = static_cast<LONG>(std::trunc(end.y + dy * length / d));
}

bool DrawShapeFeature(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how) {
  if (!f.shape || (!f.points && !f.shape->parts)) return false;
  const FeatureShapeStyle& s = *f.shape;
  if (IsEntryShapeStyle(s)) return DrawEntryShapeFeature(p, f, how);
  switch (s.shape) {
    case FeatureShape::kLine: return DrawLine(p, f, s, how);
    case FeatureShape::kArea:
    case FeatureShape::kRect:
    case FeatureShape::kCircle: return DrawArea(p, f, s, how);
    case FeatureShape::kPoint: return DrawIcon(p, f, s, how);
    case FeatureShape::kText:
    case FeatureShape::kEllipse:
    case FeatureShape::kNone: break;
  }
  return false;
}
