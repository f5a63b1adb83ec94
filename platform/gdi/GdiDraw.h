// The two steps every shape call is made of: fill an outline with the brush,
// then stroke it with the pen. Coordinates are device coordinates.
#pragma once

#include <vector>

#include "platform/gdi/GdiDc.h"

using GdiFigures = std::vector<GdiPathData::Figure>;

// The widest geometric stroke drawn, in device pixels: wider pens (only
// damaged styles make them) are drawn this wide, which still covers any
// picture the server makes, instead of costing seconds per line.
constexpr double kGdiMaxStrokeWidth = 65536.0;

// How much the world transform enlarges lengths (pen widths): the square
// root of its determinant.
double GdiTransformScale(const GdiDc& dc);

// Fills polygons with a brush by the given rule.
void GdiFillPolygons(GdiDc& dc, const GdiPolygonSet& set, bool bWinding, const GdiBrush* brush);
// Strokes figures with the selected pen: cosmetic pens by the line
// rasteriser, wider pens through cairo.
void GdiStrokeFigures(GdiDc& dc, const GdiFigures& figs);
// Draws an untransformed polyline with the selected pen when it is a cosmetic
// one, straight from the caller's points; false when the general way is needed.
bool GdiQuickPolyline(GdiDc& dc, const POINT* pts, size_t n, bool bClose);
// One piece of a figure to stroke: its points, whether it is closed, and
// how far along the figure it starts (the dash phase of a dashed pen).
struct GdiStrokeRun {
  std::vector<GdiPointF> pts;
  bool closed = false;
  double offset = 0.0;
};
// The pieces of the figures that can show inside `box` grown by `margin`:
// a figure wholly inside stays whole; otherwise each run of segments that
// crosses the box becomes an open piece that keeps its distance along the
// figure, so dashes fall where they would on the whole figure. A stroke
// ends outside the box by more than its caps and joins reach, so what is
// cut away never shows, and a line of millions of pixels costs what it
// shows, not what it measures.
std::vector<GdiStrokeRun> GdiClipFiguresForStroke(const GdiFigures& figs, const GdiBox& box, double margin);
// How far a stroke of the figures reaches beyond them, in half pen widths:
// caps (square ones the farthest) and round or bevel joins stay within 1.5;
// with miter joins, each corner's miter as long as it is under `miterLimit`
// (sharper corners are bevelled), so flattened curves and gentle bends add
// next to nothing.
double GdiStrokeReach(const GdiFigures& figs, bool bMiter, double miterLimit);
// Strokes with a geometric pen (used for widths above one pixel).
void GdiStrokeGeometric(GdiDc& dc, const GdiPen& pen, const GdiFigures& figs, double scale);
// Blends a colour into the picture by an 8-bit coverage mask (0 leaves a
// pixel, 255 paints it) through the clip; the mask's top-left pixel lands on
// (x, y). This is how the text layer puts its glyphs on a device context.
void GdiBlendCoverage(GdiDc& dc, const uint8_t* mask, int stride, int x, int y, int w, int h, COLORREF color);
// Draws the pixels of an 8-bit coverage mask (value 128 and above) with a
// paint through the clip; the mask's top-left pixel lands on (x, y).
void GdiDrawMask(GdiDc& dc, const uint8_t* mask, int stride, int x, int y, int w, int h, const GdiBrush* brush,
                 COLORREF solid);
