// The length rule and the bar figure shared by the map view's scale bar and
// the scale-bar class: a bar of one to ten segments of a power of ten.
#pragma once

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"

// Label unit classes of a chosen length.
enum : int { kScaleBarMm = 0, kScaleBarM = 1, kScaleBarKm = 2 };

// Chooses the bar for a ground length L: the label unit class (millimetres
// below 1, metres below 1000, else kilometres), the segment step (a power of
// ten) and the count. Style 2 counts 1, 2, 4, 5 or 6 segments; other styles
// 1, 2, 3, 4, 5 or 10, one segment of 10 or more becoming ten of a tenth.
// FALSE (outputs untouched) below 0.001. The bar may be longer than L.
BOOL ChooseScaleBarLength(int style, double length, int* unitClass, double* step, int* count);

// Where the bar figure goes, in device pixels: lines in the bar's pen (the
// end point left out, as LineTo leaves it) and blocks (left, top, right,
// bottom) outlined in that pen and filled black or white.
class ScaleBarFigureSink {
 public:
  virtual ~ScaleBarFigureSink() = default;
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void Block(int left, int top, int right, int bottom, bool black) = 0;
};
// Hands the bar figure with its left end at x and centre line at y to a
// sink: the ones digit of `style` picks ticks with a centre line (2), ticks
// with centre and base lines (0), or alternate black and white blocks
// (others); a tens digit of 1 adds sub-ticks to bars of one or two
// segments. `unitsPerPixel` converts ground steps to pixels; `halfHeight` is
// the half height of the figure; `allTicks` draws the inner ticks of blocks.
void DrawScaleBarFigure(int style, int x, int y, ScaleBarFigureSink& out, int count, double step,
                        double unitsPerPixel, int halfHeight, BOOL allTicks);

// The figure on a canvas: lines in a plain pen, blocks outlined in it and
// filled black or white.
class ScaleBarCanvasFigure final : public ScaleBarFigureSink {
 public:
  ScaleBarCanvasFigure(PaintCanvas& canvas, const PlainStyle& pen) : m_canvas(canvas), m_pen(pen) {}
  void Line(int x1, int y1, int x2, int y2) override;
  void Block(int left, int top, int right, int bottom, bool black) override;

 private:
  PaintCanvas& m_canvas;
  PlainStyle m_pen;
};
