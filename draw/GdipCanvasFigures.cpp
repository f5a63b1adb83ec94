// The anti-aliased canvas's pen lines, entry ellipses and the pen of the
// painter's own polylines.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "draw/GdipCanvas.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleAurora.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipPen.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

// A sides value of 0 picks the plain offset line. When no pen can be made the line still appears,
// drawn by GDI.
void GdipCanvas::StrokeOffsetPolyline(const CanvasStroke& pen, const POINT* points, int count, int offset, int sides) {
  if (Smooths(pen)) {
    if (Gdiplus::Pen* gp = HxGdiCreateStrokePen(pen)) {
      if (sides) m_graphics->DrawOffsetPolylineSides(gp, points, count, offset, sides);
      else m_graphics->DrawOffsetPolyline(gp, points, count, offset);
      HxGdiDeletePen(gp);
      return;
    }
  }
  m_gdi.StrokeOffsetPolyline(pen, points, count, offset, sides);
}

void GdipCanvas::StrokeClippedLine(const CanvasStroke& pen, POINT from, POINT to, const RECT& clip) {
  if (!Smooths(pen)) return m_gdi.StrokeClippedLine(pen, from, to, clip);
  Gdiplus::Pen* g = HxGdiCreateStrokePen(pen);
  if (!g) return;
  // The clip takes a size, not a far corner, so the edges are subtracted. It serves this one line
  // and is reset right after it.
  m_graphics->SetClipRect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, 0);
  m_graphics->DrawLineWith(g, from.x, from.y, to.x, to.y);
  m_graphics->ResetClip();
  HxGdiDeletePen(g);
}

void GdipCanvas::DrawPaintedEllipse(const PaintedEllipse& e) {
  // The fill switch alone decides for both fill and outline, so the two always come from the same
  // drawing road.
  if (!HxGdiGraphics::IsPolFill()) return m_gdi.DrawPaintedEllipse(e);
  const int x1 = e.x1, y1 = e.y1, x2 = e.x2, y2 = e.y2;
  // Both corners belong to the ellipse, hence the 1 added: x1 10 and x2 14 give a width of 5.
  // Reversed corners give less than 1 and draw nothing.
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w < 1 || h < 1) return;
  if (e.fill) {
    Gdiplus::Brush* b = HxGdiCreatePaintBrush(*e.fill);
    if (b) {
      m_graphics->FillEllipseWith(b, x1, y1, w, h);
      HxGdiDeleteBrush(b);
    }
  }
  if (e.pen) {
    Gdiplus::Pen* g = HxGdiCreateStrokePen(*e.pen);
    if (g) {
      m_graphics->DrawEllipseWith(g, x1, y1, w, h);
      HxGdiDeletePen(g);
    }
  }
}

bool GdipCanvas::UseLinePen(const CanvasStroke* pen, bool transparent) {
  // The earlier pen must go first: holding a second one on top would overwrite m_oldLinePen and
  // lose the pen to put back. A null pen therefore just releases, and the answer is false.
  ReleasePen();
  return pen && HoldPen(*pen, transparent);
}

bool GdipCanvas::HoldPen(const CanvasStroke& pen, bool transparent) {
  if (!Smooths(pen)) {
    // Set before the GDI canvas answers, so ReleasePen calls ReleaseLinePen even after a false
    // answer.
    m_lineOnGdi = true;
    return m_gdi.HoldLinePen(pen, transparent);
  }
  m_linePen.reset(HxGdiCreateStrokePen(pen));
  // SelectPen returns the pen that was selected before, which ReleasePen selects again. The
  // transparent flag matters only on the GDI road.
  m_oldLinePen = m_graphics->SelectPen(m_linePen.get());
  m_lineOnGraphics = true;
  return true;
}

void GdipCanvas::ReleasePen() {
  if (m_lineOnGdi) {
    m_gdi.ReleaseLinePen();
    m_lineOnGdi = false;
  }
  if (!m_lineOnGraphics) return;
  // The old pen is selected before m_linePen is freed, so the drawing object never holds a deleted
  // pen. With both flags cleared, a second call does nothing.
  m_graphics->SelectPen(m_oldLinePen);
  m_oldLinePen = nullptr;
  m_linePen.reset();
  m_lineOnGraphics = false;
}

void GdipCanvas::DrawMarkShape(MarkShapeKinds::Kind kind, const POINT* p, int n, COLORREF color, int alpha, int width) {
  if (!HxGdiGraphics::IsLineDraw()) return m_gdi.DrawMarkShape(kind, p, n, color, alpha, width);
  using K = MarkShapeKinds;
  HxGdiGraphics& g = *m_graphics;
  const auto argb = static_cast<Gdiplus::ARGB>(HxColorRefToArgb(color, static_cast<BYTE>(alpha)));
  const auto white = static_cast<Gdiplus::ARGB>(HxColorRefToArgb(0xFFFFFF, static_cast<BYTE>(alpha)));
  auto fill = [&](Gdiplus::ARGB colour, bool ellipse) {
    Gdiplus::SolidBrush* brush = HxGdiCreateSolidBrush(colour);
    if (!brush) return;
    // For circles p[0] is the corner and p[2] holds width and height, not a point, so these kinds
    // need at least three entries in p.
    if (ellipse) g.FillEllipseWith(brush, p[0].x, p[0].y, p[2].x, p[2].y);
    else g.FillPolygon(brush, p, n);
    HxGdiDeleteBrush(brush);
  };
  auto stroke = [&](bool ellipse, bool pairs) {
    // A width of 0 or less is raised to 1.
    Gdiplus::Pen* pen = HxGdiCreatePen(argb, static_cast<float>(std::max(1, width)), PS_SOLID);
    if (!pen) return;
    // Pairs are separate lines: 4 points give 0-1 and 2-3, and an odd last point is left out.
    if (ellipse) g.DrawEllipseWith(pen, p[0].x, p[0].y, p[2].x, p[2].y);
    else if (pairs)
      for (int i = 0; i + 1 < n; i += 2) g.DrawPolyline(pen, p + i, 2);
    else g.DrawPolyline(pen, p, n);
    HxGdiDeletePen(pen);
  };
  switch (kind) {
    case K::kFilled: fill(argb, false); break;
    // Filled first, so that the outline lies on top of the white.
    case K::kWhite: fill(white, false), stroke(false, false); break;
    case K::kLine: stroke(false, false); break;
    case K::kTwoLines: stroke(false, true); break;
    case K::kCircleOutline: stroke(true, false); break;
    case K::kWhiteCircle: fill(white, true), stroke(true, false); break;
    case K::kFilledCircle: fill(argb, true); break;
    // Unlike the other kinds, the dot is coloured without passing on the alpha argument.
    case K::kDot: fill(ColorToArgb(color), true); break;
    case K::kNone: break;
  }
}

void GdipCanvas::StrokeInDrawingObjectPen(const CanvasPath& path, const CanvasStroke& stroke) {
  // Only polylines use the pen UseLinePen selected on the drawing object; with counts, the points
  // hold several polylines in a row.
  if (path.kind != CanvasPath::kPolyline) return m_gdi.StrokePath(path, stroke);
  if (path.counts) m_graphics->PolylineBytes(path.points, path.counts, path.figures);
  else m_graphics->Polyline(path.points, path.count);
}

namespace {

// The figure filled with a brush and outlined with a pen of the drawing object (either null).
void GdipFigure(HxGdiGraphics& g, const PaintCanvas::Figure& f, Gdiplus::Brush* brush, Gdiplus::Pen* pen) {
  switch (f.kind) {
    case PaintCanvas::Figure::kRing:
      for (int i = 0; i < f.rings; ++i) {
        // Rings lie one after another with f.count points each: with 5 points, ring 2 starts at
        // point 10. The product is widened first so that it can't overflow an int.
        const POINT* ring = f.points + static_cast<ptrdiff_t>(i) * f.count;
        if (brush) g.FillPolygon(brush, ring, f.count);
      }
      if (pen)
        for (int i = 0; i < f.rings; ++i) g.DrawPolyline(pen, f.points + static_cast<ptrdiff_t>(i) * f.count, f.count);
      break;
    case PaintCanvas::Figure::kEllipse:
      if (brush) g.FillEllipseWith(brush, f.x, f.y, f.w, f.h);
      if (pen) g.DrawEllipseWith(pen, f.x, f.y, f.w, f.h);
      break;
    case PaintCanvas::Figure::kRect:
      if (brush) g.FillRect(brush, f.x, f.y, f.w, f.h);
      if (pen) g.DrawRectWith(pen, f.x, f.y, f.w, f.h);
      break;
  }
}

}  // namespace

void GdipCanvas::DrawFigure(const Figure& f, const FigureStyle& s) {
  // Figures marked always skip the fill switch, which otherwise rules the outline as well as the
  // fill.
  if (!s.always && !HxGdiGraphics::IsPolFill()) return m_gdi.DrawFigure(f, s);
  if (s.fill)
    if (Gdiplus::Brush* b = HxGdiCreatePaintBrush(*s.fill)) {
      // Fill and outline are separate passes, so the outlines of all rings lie above all the
      // fills, and either is still drawn when the other's brush or pen can't be made.
      GdipFigure(*m_graphics, f, b, nullptr);
      HxGdiDeleteBrush(b);
    }
  if (s.pen)
    if (Gdiplus::Pen* p = HxGdiCreateStrokePen(*s.pen)) {
      GdipFigure(*m_graphics, f, nullptr, p);
      HxGdiDeletePen(p);
    }
}

void GdipCanvas::DrawChartFace(const ChartFace& f, const ChartFill* fill, const ChartPen* pen) {
  // The fill comes first, or it would cover the inner half of the outline.
  if (fill) FillChartFace(f, *fill);
  if (pen) OutlineChartFace(f, *pen);
}

void GdipCanvas::FillChartFace(const ChartFace& f, const ChartFill& fill) {
  const RECT& b = fill.box;
  // The gradient spans fill.box while the shape below uses f.box, so a face may show just a piece
  // of it. Width and height are raised to at least 1 because GDI+ makes no gradient over an empty
  // rectangle.
  Gdiplus::LinearGradientBrush* brush =
      HxGdiCreateLinearGradient(b.left, b.top, std::max<LONG>(1, b.right - b.left), std::max<LONG>(1, b.bottom - b.top),
                                fill.from, fill.to, fill.angle, 0, fill.gamma);
  if (!brush) return;
  if (fill.hasMiddle) {
    // The middle colour sits halfway. GDI+ wants the positions of such a blend to begin at 0 and
    // end at 1.
    const Gdiplus::ARGB colours[3] = {fill.from, fill.middle, fill.to};
    const float at[3] = {0.0f, 0.5f, 1.0f};
    HxGdiSetLineBlend(brush, colours, at, 3);
  }
  const int w = f.box.right - f.box.left, h = f.box.bottom - f.box.top;
  switch (f.kind) {
    // Winding mode keeps areas filled where a polygon overlaps itself in the same direction;
    // even-odd would leave holes there.
    case ChartFace::kPolygon: m_graphics->FillPolygonWith(brush, f.points, f.count, Gdiplus::FillModeWinding); break;
    case ChartFace::kSlice: m_graphics->FillPie(brush, f.box.left, f.box.top, w, h, f.start, f.sweep); break;
    case ChartFace::kEllipse: m_graphics->FillEllipseWith(brush, f.box.left, f.box.top, w, h); break;
  }
  HxGdiDeleteBrush(brush);
}

void GdipCanvas::OutlineChartFace(const ChartFace& f, const ChartPen& p) {
  Gdiplus::Pen* pen = HxGdiCreatePen(p.argb, p.width, p.style);
  if (!pen) return;
  const int w = f.box.right - f.box.left, h = f.box.bottom - f.box.top;
  switch (f.kind) {
    // The points go out as they come: no closing point is added, unlike in OutlineSmoothly, so a
    // closed outline needs its first point repeated at the end.
    case ChartFace::kPolygon: m_graphics->DrawPolyline(pen, f.points, f.count); break;
    case ChartFace::kSlice: m_graphics->DrawPie(pen, f.box.left, f.box.top, w, h, f.start, f.sweep); break;
    case ChartFace::kEllipse: m_graphics->DrawEllipseWith(pen, f.box.left, f.box.top, w, h); break;
  }
  HxGdiDeletePen(pen);
}

