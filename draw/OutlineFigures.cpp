/*
 * Turns each figure into a canvas path and draws it in the pen and fill kept from construction.
 */
#include "draw/OutlineFigures.h"

#include "draw/PaintCanvas.h"

OutlineFigures::OutlineFigures(Canvas& canvas, const CanvasStroke& pen, int fill, uint8_t alpha)
    : m_canvas(canvas), m_pen(pen), m_filled(fill >= 0) {
  // With a negative fill both paints stay at their defaults, and Polygon and Ellipse pass null
  // instead.
  if (!m_filled) return;
  m_fill = PaintCanvas::SolidPaint(static_cast<COLORREF>(fill), alpha ? alpha : 255);
  m_aliasedFill = m_fill;
  m_aliasedFill.aliasedOnly = true;
}

void OutlineFigures::Polyline(const POINT* points, int count) {
  m_canvas.DrawPath(CanvasPath::Polyline(points, count), nullptr, &m_pen);
}

void OutlineFigures::Polygon(const POINT* points, int count, bool filled) {
  const CanvasPaint* fill = !m_filled ? nullptr : filled ? &m_fill : &m_aliasedFill;
  m_canvas.DrawPath(CanvasPath::Ring(points, count), fill, &m_pen);
}

void OutlineFigures::Ellipse(int x, int y, int w, int h) {
  // The size becomes edges: x 10 and w 5 give right 15.
  m_canvas.DrawPath(CanvasPath::Ellipse(RECT{x, y, x + w, y + h}), m_filled ? &m_fill : nullptr, &m_pen);
}
