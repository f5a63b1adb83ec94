// One shape feature: its line, its area or its icon.
#include "render/paint/drawers/ShapeFeatureDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "draw/FeatureShapeStyle.h"
#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/AreaSymbolDrawers.h"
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

// A ring, rectangle or circle through the area drawer: its brush and its
// first pen, one figure at a time.
bool DrawShapeArea(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  ShapeArea area;
  if (!ShapeDeviceArea(p, f, how.polygonBuffer, area)) return false;
  const _ARCPEN pen = s.penCount ? PenOf(p.Canvas(), s, 0, how) : _ARCPEN{};
  AreaStyle style;
  style.brush = s.filled ? &s.brush : nullptr;
  style.pen = s.penCount ? &pen : nullptr;
  style.dpi = how.dpi;
  style.gdiRate = p.View().LogPixelsRate();
  DrawArea(p.DrawContext(), area.area, style);
  return true;
}

// The icon at the point, centred, at its scale of 96 dpi.
bool DrawShapeIcon(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how) {
  _PNTPAT pat;
  if (!s.icon || f.pointCount < 1 || !how.icon || !IconPointEntry(how.icon(*s.icon), s.iconScale, s.iconAlpha, pat))
    return false;
  _FPOINT d;
  p.MapToViewF(f.points[0], d);
  SymbolSizing size;
  size.dpi = how.dpi;
  size.maxSide = kMaxDevicePixels;
  return DrawPointSymbol(p.Canvas(), pat, POINT{HxRound(d.x), HxRound(d.y)}, size, nullptr);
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
    case FeatureShape::kCircle: return DrawShapeArea(p, f, s, how);
    case FeatureShape::kPoint: return DrawShapeIcon(p, f, s, how);
    case FeatureShape::kText:
    case FeatureShape::kEllipse:
    case FeatureShape::kNone: break;
  }
  return false;
}
