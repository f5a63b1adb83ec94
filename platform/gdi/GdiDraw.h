// The two steps every shape call is made of: fill an outline with the brush,
// then stroke it with the pen. Coordinates are device coordinates.
#pragma once

#include <vector>

#include "platform/gdi/GdiDc.h"

using GdiFigures = std::vector<GdiPathData::Figure>;

// Fills polygons with a brush by the given rule.
void GdiFillPolygons(GdiDc& dc, const GdiPolygonSet& set, bool bWinding, const GdiBrush* brush);
// Strokes figures with the selected pen: cosmetic pens by the line
// rasteriser, wider pens through cairo.
void GdiStrokeFigures(GdiDc& dc, const GdiFigures& figs);
// Strokes with a geometric pen (used for widths above one pixel).
void GdiStrokeGeometric(GdiDc& dc, const GdiPen& pen, const GdiFigures& figs, double scale);
// Draws the pixels of an 8-bit coverage mask (value 128 and above) with a
// paint through the clip; the mask's top-left pixel lands on (x, y).
void GdiDrawMask(GdiDc& dc, const uint8_t* mask, int stride, int x, int y, int w, int h, const GdiBrush* brush,
                 COLORREF solid);
