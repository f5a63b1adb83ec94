// Clipping of closed rings to an axis-parallel box (Sutherland-Hodgman:
// left, bottom, right, top in turn). The output is emptied and filled;
// the result is its point count, 0 when nothing of the ring remains.
#pragma once

#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

int ClipPolygonToRect(const _FPOINT* points, int count, const _FRECT& box, std::vector<_FPOINT>& out);
int ClipPointsToRect(const std::vector<_FPOINT>& in, const _FRECT& box, std::vector<_FPOINT>& out);
// Integer rings: crossing points are rounded half away from zero.
int ClipLPolygonToRect(const _LPOINT* points, int count, const _FRECT& box, std::vector<_LPOINT>& out);
// Against a RECT read as x1 = left, y1 = top, x2 = right, y2 = bottom.
int ClipLPolygonToIntRect(const _LPOINT* points, int count, const RECT& rect, std::vector<_LPOINT>& out);
int ClipLPointsToIntRect(const std::vector<_LPOINT>& in, const RECT& rect, std::vector<_LPOINT>& out);

// Clipping a concave ring leaves spikes where it ran along an edge and
// back (the corner it cut off, repeated points): a vertex that its two
// neighbours reach on one line from the same side goes, until none is left.
// The ring comes back open (its first point not repeated at the end).
void DropClipSpikes(std::vector<_FPOINT>& ring);
