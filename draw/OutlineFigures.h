// Outline figures: the frames of texts and the shapes of a symbol's items,
// each a figure in one stroke and, where the figures have one, filled in a
// solid colour at an opacity, drawn as the canvas's paths.
#pragma once

#include <cstdint>

#include "draw/Canvas.h"

class OutlineFigures {
 public:
  // fill: a colour (0x00BBGGRR), or negative for none; alpha 0 is opaque.
  OutlineFigures(Canvas& canvas, const CanvasStroke& pen, int fill, uint8_t alpha);

  // An open polyline in the stroke.
  void Polyline(const POINT* points, int count);
  // A closed polygon in the stroke, filled when filled is set. A polygon
  // left unfilled is filled all the same by the device context's aliased
  // fill (GDI draws every polygon of the figures in their brush).
  void Polygon(const POINT* points, int count, bool filled);
  // The ellipse in (x, y, w, h), in the stroke and the fill.
  void Ellipse(int x, int y, int w, int h);

 private:
  Canvas& m_canvas;
  CanvasStroke m_pen;
  bool m_filled;
  CanvasPaint m_fill, m_aliasedFill;
};
