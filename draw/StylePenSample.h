// Legend samples of a pen entry: a line across the middle of a rectangle.
#pragma once

#include "platform/gdi/GdiTypes.h"

struct _ARCPEN;
class PaintCanvas;

// A vector-patterned pen lays its pattern from left + 12 to right - 12;
// other pens draw from left + 8 to right - 8.
void DrawArcPenSample(PaintCanvas& canvas, const _ARCPEN* pen, const RECT& rect);
// The same drawing through GDI on dc.
void DrawArcPenSampleNoGdip(HDC dc, const _ARCPEN* pen, const RECT& rect);
