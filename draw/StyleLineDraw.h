// Lines drawn with one pen entry along device points: the plain pen line,
// the user dash style fitted to the line's length, and the pen operations
// the symbol and pattern drawers share.
#pragma once

#include "platform/gdi/GdiTypes.h"

struct _ARCPEN;
struct _VPATPEN;
class PaintCanvas;

// The polyline with the entry's own pen. Always TRUE.
BOOL DrawPenPolyline(PaintCanvas& canvas, const _ARCPEN* pen, const POINT* points, int count, int dpi);
// A user-style line whose dash pattern ends on a whole pattern; lines the
// pattern does not fit are drawn with DrawPenPolyline. Always TRUE.
BOOL DrawUserStyleLine(PaintCanvas& canvas, const _ARCPEN* pen, const POINT* points, int count, int dpi);

// Fits k + 1 copies of the m device dashes to a line of length total: fills
// style (m * (k + 1) entries, at most 16) and returns the residual length,
// or -1 (style untouched) when the copies are at least as long as the line.
int FitUserDashes(double total, const double* dashes, int m, int k, int style[16], int* styleCount);

// The fitted pattern DrawUserStyleLine draws: the style entries (their
// number returned; 0 when the line is drawn with the plain pen), in *scale
// the factor from style units to device pixels along the line and in
// *patternCount the entries of one copy of the pattern.
int UserStylePattern(const _ARCPEN& pen, const POINT* points, int count, int dpi, int style[16], double* scale,
                     int* patternCount = nullptr);
// The GDI+ width of a pen entry that user dashes are measured in.
double ArcPenGdipDashWidth(const _ARCPEN& pen, int dpi);

// Width and, with dashes, all 12 dash lengths times factor; 0 changes nothing.
_ARCPEN* ScalePen(_ARCPEN* pen, double factor);
_ARCPEN* ScalePenCopy(const _ARCPEN* source, double factor, _ARCPEN* target);
// The compact pen of a symbol part as a full entry, scaled.
_ARCPEN* PenFromPartStyle(const _VPATPEN* part, double factor, _ARCPEN* target);
// True when the entry carries a vector pattern the pattern-line drawer can walk.
bool ArcPenHasVectorPattern(const _ARCPEN* pen);
