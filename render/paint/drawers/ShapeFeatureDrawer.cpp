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
#include "draw/StyleSymbolDraw.h"
#include "geom/DevicePath.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/AreaSymbolDrawers.h"
#include "render/paint/drawers/LineDrawer.h"
#include "render/paint/drawers/PaintDrawContext.h"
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

POINT Device(KvtPaint& p, const _FPOINT& w) {
  POINT d{};
  p.View().MapToView(w, &d.x, &d.y);
  return d;
}

// The line road of a shape: each pen at its unit and the map ratio; the
// device parts the painter's polyline makes of the points (clipped to the
// view, steps below its minimum left out, at most a buffer of points in a
// part, a part of a line of several going on from the one before where it
// starts at that one's visible end), or, for a line with arrow heads, every
// device point, the ends shortened under the heads when they end there.
class ShapeLineRoad final : public LineRoad {
public:
  ShapeLineRoad(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& s, const ShapeDrawing& how)
      : m_p(p), m_f(f), m_s(s), m_how(how) {}

  const _ARCPEN& ViewPen(const _ARCPEN&, int i, _ARCPEN& scratch) const override {
    scratch = PenOf(m_p.Canvas(), m_s, i, m_how);
    return scratch;
  }
  LineParts Parts() override {
    m_out.Clear();
    if (m_heads) {
      ArrowParts();
    } else if (m_s.parts) {
      for (int k = 0; k < m_s.partCount; ++k) Walk(m_s.parts[k].data(), m_s.parts[k].size());
    } else {
      Walk(m_f.points, static_cast<size_t>(m_f.pointCount));
    }
    return {m_out.points.data(), m_out.lengths.data(), m_out.lengths.size()};
  }
  // The heads of a line that has them (two points at least), or null.
  const LineHeads* Heads() {
    if (!(m_s.arrow > 0) || m_f.pointCount < 2) return nullptr;
    const double ratio = RatioOf(m_s, m_how);
    const double w = m_s.widths[0] / 25.4 * m_how.dpi * ratio;
    m_lineHeads.size = m_s.arrow * m_how.dpi / 25.4 * ratio;
    m_lineHeads.arrow = ArcArrow(2, m_s.pens[0].Color, HxRound(w));
    m_lineHeads.shift = m_how.arrowFix ? 0.0 : -2 * w;
    m_lineHeads.end = LineEndOf(m_p.View(), m_f.points, m_f.pointCount, false);
    m_lineHeads.start = LineEndOf(m_p.View(), m_f.points, m_f.pointCount, true);
    m_lineHeads.both = m_s.arrowBoth;
    m_heads = true;
    return &m_lineHeads;
  }

private:
  void ArrowParts() {
    const size_t n = static_cast<size_t>(m_f.pointCount);
    for (size_t i = 0; i < n; ++i) m_out.points.push_back(Device(m_p, m_f.points[i]));
    if (m_how.arrowFix) {
      const double cut = 0.6 * m_lineHeads.size;
      ShortenSegmentEnd(m_out.points[n - 1], m_lineHeads.end.from, cut);
      if (m_s.arrowBoth) ShortenSegmentEnd(m_out.points[0], m_lineHeads.start.from, cut);
    }
    m_out.lengths.push_back(static_cast<int>(n));
  }
  // One stored part onto the parts walked so far, as the painter's polyline
  // takes it: the first point, the middle points that moved at least the
  // view's step from the last one taken, the last point; each segment
  // clipped to the view, a piece that does not start where the last one
  // ended starting a part, a device point equal to the one before left out.
  void Walk(const _FPOINT* pts, size_t n) {
    if (n < 2) return;
    const PaintView& view = m_p.View();
    m_kept.resize(n);
    // Room for the part as it is mostly drawn, whole and in one piece.
    m_out.points.reserve(m_out.points.size() + n);
    m_out.lengths.reserve(m_out.lengths.size() + 1);
    size_t k = 0;
    m_kept[k++] = &pts[0];
    k += ThinRunByStep(pts[0], pts + 1, n - 2, view.MinStepX(), view.MinStepY(), m_kept.data() + 1);
    m_kept[k++] = &pts[n - 1];
    for (size_t i = 0; i + 1 < k; ++i) {
      const _FPOINT &a = *m_kept[i], &b = *m_kept[i + 1];
      if (a.x == b.x && a.y == b.y) continue;
      _FPOINT from = a, to = b;
      if (!ClipSegmentToView(from, to, view.MapClip())) continue;
      if (!m_any || m_end.x != from.x || m_end.y != from.y) {
        m_out.lengths.push_back(0);
        Add(view.DevicePoint(from));
      }
      Add(view.DevicePoint(to));
      m_end = to, m_any = true;
    }
  }
  // A device point onto the last part unless it repeats its last one; a
  // part as long as the painter's buffer goes on in a new part from its
  // last point.
  void Add(const POINT d) {
    int& length = m_out.lengths.back();
    if (length > 0 && m_out.points.back().x == d.x && m_out.points.back().y == d.y) return;
    m_out.points.push_back(d);
    if (++length < KvtPaint::kBufPoints) return;
    m_out.lengths.push_back(1);
    m_out.points.push_back(d);
  }

  KvtPaint& m_p;
  const FeatureView& m_f;
  const FeatureShapeStyle& m_s;
  const ShapeDrawing& m_how;
  LineHeads m_lineHeads;
  bool m_heads = false;
  DeviceParts m_out;
  std::vector<const _FPOINT*> m_kept;
  _FPOINT m_end;  // where the last visible piece ended
  bool m_any = false;
};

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

bool DrawShapeLine(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how, HeldPenLook look) {
  const FeatureShapeStyle& s = *f.shape;
  if (s.penCount == 0 || (!s.parts && f.pointCount < 1)) return false;
  ShapeLineRoad road(p, f, s, how);
  const LineHeads* heads = road.Heads();
  if (!heads) {
    p.ClearPolyline();
    p.ResetPenPos();
  }
  const PaintDrawContext ctx = p.DrawContext();
  const LineDrawer lines(ctx, LinePenLay::kHeldPen, RatioOf(s, how), how.dpi, look);
  lines.Draw(LineFeature{f.points, f.pointCount, s.pens, s.penCount, heads}, road);
  return true;
}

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
    case FeatureShape::kLine: return DrawShapeLine(p, f, how, {});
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
