/*
 * Draws the legend sample of a pen entry as one horizontal line at mid-height of a rectangle. A
 * pen whose vector pattern can be read goes to the pattern line code with a stretch chosen here;
 * other pens, and those whose pattern fails to read, are stroked as a two-point polyline.
 */
#include "draw/StylePenSample.h"

#include <algorithm>

#include "draw/GdiCanvas.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleLineDraw.h"
#include "draw/StylePatternLine.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolParts.h"
#include "platform/gdi/Gdi.h"
#include "style/StyleRecords.h"

void DrawArcPenSample(PaintCanvas& canvas, const _ARCPEN* pen, const RECT& rect) {
  if (!pen || !canvas.HasDevice()) return;
  const int y = (rect.top + rect.bottom) / 2;
  StyleSymbol symbol;
  if (ArcPenHasVectorPattern(pen) && ReadStyleSymbol(pen->VSymbol, symbol)) {
    const _FRECT& box = symbol.header.Rect;
    const int dpi = canvas.Dpi();
    const double f = pen->Factor > 0 ? pen->Factor : 1.0;
    const double unit = (box.x2 - box.x1) / 25.4 * dpi;
    // At stretch e one copy just fills the line between the margins: a symbol 25.4 units wide at
    // 96 dpi in a box 72 wide gives (72 - 24) / 96 = 0.5.
    const double e = unit > 0 ? (rect.right - rect.left - 24) / unit : 0;
    const double along = std::min({e, 2.0, f});
    const double height = box.y2 - box.y1;
    const double across = pen->WidthCtrl && height > 0 ? pen->Width / height : along;
    const POINT line[2] = {{rect.left + 12, y}, {rect.right - 12, y}};
    double phase = 0;
    DrawPatternLine(canvas, pen->VSymbol, line, 2, along, across, dpi, &phase, pen->VpatFlags);
    return;
  }
  const POINT line[2] = {{rect.left + 8, y}, {rect.right - 8, y}};
  const CanvasStroke stroke = ArcPenSampleStroke(*pen, canvas.Dpi());
  canvas.DrawPath(CanvasPath::Polyline(line, 2), nullptr, &stroke);
}

void DrawArcPenSampleNoGdip(HDC dc, const _ARCPEN* pen, const RECT& rect) {
  GdiCanvas canvas(dc);
  DrawArcPenSample(canvas, pen, rect);
}
