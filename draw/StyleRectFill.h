// A device rectangle filled with a brush entry: the map background and the
// brush samples of legends. One of five methods by the brush's pattern and
// mode: a tiling of its vector symbol, aurora frames, a GDI+ brush, a
// transparent GDI pattern, or a plain GDI pattern.
#pragma once

#include "platform/gdi/GdiTypes.h"

struct _POLBRUSH;
class PaintCanvas;

// Right and bottom lie outside the rectangle.
void FillRectWithPolBrush(PaintCanvas& canvas, const _POLBRUSH* brush, const RECT& rect);
// The same fill through GDI on dc.
void FillRectWithPolBrushNoGdip(HDC dc, const _POLBRUSH* brush, const RECT& rect);

// The ellipse of the rectangle, its right column and bottom row included, filled
// with a brush entry: aurora brushes in elliptic bands, brushes that need
// the drawing object through it (gradients follow the ellipse), the others
// as a GDI pattern, see-through in mode 1. Symbol tilings are not drawn.
void FillEllipseWithPolBrush(PaintCanvas& canvas, const _POLBRUSH* brush, const RECT& rect);
// The same fill through GDI on dc.
void FillEllipseWithPolBrushNoGdip(HDC dc, const _POLBRUSH* brush, const RECT& rect);

// The figure a gradient brush (Mode 2 and above) is made for: its points
// (returned count: 5 for the surface modes 4 and 5, else 2) and, for the
// modes 3 and 5, the centre point (else *hasCentre false).
int PolBrushGradientFigure(const _POLBRUSH& brush, const RECT& rect, POINT points[5], POINT* centre,
                           bool* hasCentre);
// The frames of the aurora fill: n, for n + 1 one-pixel frames (0 for none).
int AuroraFrameCount(const RECT& rect);
