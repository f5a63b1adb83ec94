// Cutting polylines into open pieces inside a box (Cohen-Sutherland on the
// outcodes), and the side and corner tests they use.
#pragma once

#include <vector>

#include "util/HxRecords.h"

using HxPieceList = std::vector<std::vector<_FPOINT>>;

// Side flags: bit 1 drops segments along the left or bottom side, bit 2
// those along the top or right side.
enum : int { CLIP_DROP_LEFT_BOTTOM = 1, CLIP_DROP_TOP_RIGHT = 2 };

// The outcode clipping of one segment to a box (Cohen-Sutherland): the
// outside end moves onto the side named by the lowest bit of its outcode,
// the ends swap whenever the moved one is inside and the other is not, at
// most maxMoves times. 1 with a and b the visible part in the direction a to b
// (unchanged when both are inside, equal ends included); 0 when the segment is
// wholly outside or the moves do not settle it.
int ClipSegmentByOutcodes(_FPOINT& a, _FPOINT& b, const _FRECT& box, int maxMoves);

// 1 when something was appended to the piece list, 0 otherwise.
int ClipSegmentToRect(const _FPOINT& a, const _FPOINT& b, const _FRECT& box, HxPieceList& list, double tol,
                      int flags);
// The number of pieces in the list afterwards.
int ClipPolylineToRect(const _FPOINT* points, int count, const _FRECT& box, HxPieceList& list, double tol,
                       int flags);
// 1 left (x = x1), 2 top (y = y2), 3 right (x = x2), 4 bottom (y = y1), 0 none.
int SegmentOnRectSide(const _FPOINT& a, const _FPOINT& b, const _FRECT& box, double tol);
// 1 (x1, y1), 2 (x1, y2), 3 (x2, y2), 4 (x2, y1), 0 none; exact comparison.
int RectCornerIndex(const _FPOINT& p, const _FRECT& box);

// The outline of a polygon inside the box as open pieces (the list is emptied first).
int ClipPolygonOutlineToRect(const _FPOINT* points, int count, const _FRECT& box, HxPieceList& list);
