// Small services around point-pattern symbols: the main colour, the area a
// placed symbol covers, circle boxes and outlines, symbol bounds and a
// constant-alpha tile blit.
#pragma once

#include <vector>

#include "draw/Canvas.h"
#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

struct _PNTPAT;
class PaintCanvas;

// Bounds in symbol units; empty is 1 until a point is added.
struct StyleBounds {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  int empty = 1;
};

// The colour of the last visible part of a vector symbol (a polyline whose
// pen is not null, a polygon whose brush is not hollow), else the default.
COLORREF PntPatMainColor(const _PNTPAT* entry, COLORREF defaultColor);
// The area a vector symbol covers placed at centre (widths and grow in mm,
// angle in radians): its parts' polygons (even-odd; a part reaching past
// the farthest a symbol circle can is cut there) and circles; empty for
// entries without one.
CanvasArea PntPatSymbolArea(const _PNTPAT* entry, _FPOINT centre, double width, double angle, int dpi, double height,
                            double grow);
// The box (x, y, w, h) of the circle about c through p, radii at least 1,
// and optionally its outline points.
// The largest radius, in pixels, a circle part of a symbol is drawn with.
constexpr int kMaxSymbolRadius = 1 << 15;

void CirclePartBoxI(POINT c, POINT p, int* x, int* y, int* w, int* h, std::vector<POINT>* list, double aspect);
void CirclePartBoxF(_FPOINT c, _FPOINT p, int* x, int* y, int* w, int* h, std::vector<POINT>* list, double aspect);
// The centre, the full sizes and 181 outline points at 2-degree steps.
void CirclePartOutlineF(_FPOINT c, _FPOINT p, double* x, double* y, double* w, double* h,
                        std::vector<_FPOINT>* list, double aspect);
// Bounds of a vector symbol less its hot spot; 1 for a vector symbol, else 0.
int PntPatSymbolBounds(const _PNTPAT* entry, StyleBounds* bounds);
void BoundsInit(StyleBounds* bounds);
void BoundsAdd(StyleBounds* bounds, const _FPOINT& point);
// White stays white; any other colour becomes the replacement.
COLORREF KeepWhite(COLORREF color, COLORREF replacement);
