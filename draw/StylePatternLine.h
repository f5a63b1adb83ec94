// Patterned lines: a pen's vector pattern laid along a polyline segment by
// segment, copies turned to each segment, stretched along and across,
// optionally fitted to whole copies per segment, and clipped at the segment
// ends to the shapes of the line's end caps and corner joins.
#pragma once

#include <vector>

#include "draw/Canvas.h"
#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

class PaintCanvas;
class StyleBlock;

// 1 when drawn; 0 for a canvas without a device context, missing points, fewer than 2
// points, a scale not above 0, a symbol that does not check or has no width.
// along and across are mm per symbol unit; phase (in and out) is the part of
// a copy already laid; flags are the pen's VpatFlags.
int DrawPatternLine(PaintCanvas& canvas, const StyleBlock& symbol, const POINT* points, int count, double along,
                    double across, int dpi, double* phase, int flags);
// The stub of the vector export device: nothing drawn, 1.
int AlwaysTrue();

// The rectangle about P..Q of half-width h (5 points, the first repeated); 0 when P equals Q.
int SegmentRect(POINT p, POINT q, double halfWidth, POINT out[5]);
// The join areas at the start (with the previous segment) and at the end
// (with the next one) of the drawn segment, empty when the lines are
// parallel; *extension is how far the join reaches past the vertex.
CanvasArea StartJoinRound(POINT prev, POINT start, POINT end, double hw, const POINT rect[5], double* extension);
CanvasArea StartJoinBevel(POINT prev, POINT start, POINT end, double hw, const POINT rect[5], double* extension);
CanvasArea StartJoinMiter(POINT prev, POINT start, POINT end, double hw, const POINT rect[5], double* extension);
CanvasArea EndJoinRound(POINT next, POINT start, POINT end, double hw, const POINT rect[5], double* extension);
CanvasArea EndJoinBevel(POINT next, POINT start, POINT end, double hw, const POINT rect[5], double* extension);
CanvasArea EndJoinMiter(POINT next, POINT start, POINT end, double hw, const POINT rect[5], double* extension);
// Box (cx - r, cy - r, 2r, 2r) of the circle about c through p, and
// optionally its outline (truncated points).
void CirclePartBox(POINT c, POINT p, int* x, int* y, int* w, int* h, std::vector<POINT>* list);
