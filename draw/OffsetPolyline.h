// Lines laid beside a polyline of device points: one line shifted to a side
// (a pen whose line runs along one edge of the arc) or lines on one or both
// sides (a doubled line). Where a shifted line cannot be made, or would turn
// a closed line inside out, the line itself is drawn instead.
#pragma once

#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"

// The polyline shifted sideways by `shift` pixels (both components, no loop
// removal) into `out`; false when the line itself must be drawn instead: the
// shift failed or left fewer than two points, or a closed polyline (last
// point = first) came back with three points or fewer or the other way round.
bool MakeOffsetLine(const POINT* points, int count, double shift, std::vector<POINT>& out);

// With the pen selected in the device context: the line shifted by the
// negated distance (the distance 0 draws the line itself).
void DrawOffsetPolyline(HDC dc, const POINT* points, int count, int distance);
// Side 0 (bit 0) shifted by +|distance|, then side 1 (bit 1) by -|distance|;
// a side that cannot be made draws the line itself and ends the drawing
// (sides drawn stay). No side bit draws nothing; distance 0 the line itself.
void DrawOffsetPolylineSides(HDC dc, const POINT* points, int count, int distance, int sides);
// Both shifted lines at once, +distance into `plus` and -distance into
// `minus`, each made and checked as MakeOffsetLine does; 1 when both were made.
int MakeOffsetLinePair(const POINT* points, int count, int distance, std::vector<POINT>& plus,
                       std::vector<POINT>& minus);
