// One line feature with its pens in order: line symbols, each pen laid
// along the device parts, the heads at the ends.
#include "render/paint/drawers/LineDrawer.h"

#include <cstdint>

#include "draw/PaintCanvas.h"
#include "draw/StylePenStroke.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/ArcPens.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "style/StyleRecords.h"

namespace {

// The painter's line pen while one pen's parts are drawn: the stroke held on
// the drawing object when the canvas smooths it there (the device polylines
// then go through it), else in the device context.
class HeldLinePen {
public:
  HeldLinePen(const PaintDrawContext& ctx, const CanvasStroke& stroke, bool transparent)
      : m_ctx(ctx), m_lines(ctx.session.GdipLines()), m_onDrawingObject(ctx.canvas.HoldLinePen(stroke, transparent)) {
    ctx.session.SetGdipLines(m_onDrawingObject ? 1 : 0);
  }
  ~HeldLinePen() {
    m_ctx.canvas.ReleaseLinePen();
    m_ctx.session.SetGdipLines(m_lines);
  }
  HeldLinePen(const HeldLinePen&) = delete;
  HeldLinePen& operator=(const HeldLinePen&) = delete;

  bool OnDrawingObject() const { return m_onDrawingObject; }

private:
  const PaintDrawContext& m_ctx;
  int m_lines;
  bool m_onDrawingObject;
};

POINT Device(const PaintView& view, const _FPOINT& world) {
  POINT d{};
  view.MapToView(world, &d.x, &d.y);
  return d;
}

}  // namespace

LineEnd LineEndOf(const PaintView& view, const _FPOINT* points, int count, bool start) {
  if (start) return LineEnd{Device(view, points[1]), Device(view, points[0])};
  return LineEnd{Device(view, points[count - 2]), Device(view, points[count - 1])};
}

void LineDrawer::Draw(const LineFeature& f, LineRoad& road) const {
  const LineParts parts = road.Parts();
  _ARCPEN scratch;
  for (int i = 0; i < f.penCount; ++i) {
    if (DrawSymbol(f.pens[i], f)) continue;
    Lay(road.ViewPen(f.pens[i], i, scratch), parts, f.heads);
  }
}

bool LineDrawer::DrawSymbol(const _ARCPEN& pen, const LineFeature& f) const {
  if (pen.Line2D <= 0 || !(static_cast<uint32_t>(pen.Line2D) & 0x70000000u) || !f.points) return false;
  KvtPaintServices& services = KvtPaintGetServices();
  if (!services.NeedsSymbolDraw(m_ctx, pen.Line2D)) return false;
  return services.DrawLineSymbol(m_ctx, pen.Line2D, f.points, f.pointCount, static_cast<int>(pen.Color & 0xFFFFFF)) !=
         0;
}

void LineDrawer::Lay(const _ARCPEN& pen, const LineParts& parts, const LineHeads* heads) const {
  if (m_lay == LinePenLay::kEntryPass) {
    const ArcPenDrawer entry(m_ctx);
    parts.ForEachPart([&](const POINT* run, int n) { entry.DrawArcPenLine(pen, run, n, m_ratio); });
    if (heads) DrawHeads(*heads);
    return;
  }
  const HeldLinePen held(m_ctx, ArcPenHeldStroke(pen, m_dpi, m_held.smoothAlways), m_held.transparent);
  // As the painter's polyline is flushed: through the drawing object's pen
  // when it holds the line, else the device's where there is a device.
  const bool smooth = held.OnDrawingObject() && m_ctx.canvas.IsAntiAliased();
  if (smooth || m_ctx.canvas.HasDevice()) {
    KvtPaintServices& services = KvtPaintGetServices();
    parts.ForEachPart([&](const POINT* run, int n) {
      if (n < 2) return;
      const CanvasPath line = CanvasPath::Polyline(run, n);
      if (smooth) services.StrokeSmoothPolylines(m_ctx.canvas, line);
      else m_ctx.canvas.StrokePath(line, CanvasStroke::DevicePen(false));
    });
  }
  if (heads) DrawHeads(*heads);
}

void LineDrawer::DrawHeads(const LineHeads& heads) const {
  ArcArrow arrow = heads.arrow;
  const LineEnd& e = heads.end;
  arrow.Draw(m_ctx.canvas, heads.size, e.from.x, e.from.y, e.tip.x, e.tip.y, 2, heads.shift);
  if (!heads.both) return;
  const LineEnd& s = heads.start;
  arrow.Draw(m_ctx.canvas, heads.size, s.from.x, s.from.y, s.tip.x, s.tip.y, 2, heads.shift);
}
