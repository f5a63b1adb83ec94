// How far a scanned sheet is off before it is rectified: one record of an
// attribute table per sheet, and the box an image's frame (or a given
// quadrilateral) would cover after a fit of its control points.
#pragma once

#include <vector>

#include "util/HxRecords.h"

class CoordInfo;
class KvtDb;
class KvtImage;
struct _BPOS;

// Appends one record describing the image's first four control points in
// use (the corners by the present georeference and by their map positions,
// side lengths in metres, side angle differences) into the fields the table
// has; `other` adds the side lengths of its frame. 1 when a record was added.
int AddSheetReportRecord(KvtImage* image, KvtDb* table, const CoordInfo* other);

// The bounding box, in target coordinates, of the image's frame corners (or
// of `quad`) moved by the similarity fit (affine when asked and more than two
// points) of the control-point records `points`; flags bit 0 weights them,
// 2 fixes the scale at 1, 4 allows no rotation. 1 with `bounds` filled.
int TransformedFrameBounds(const KvtImage* image, const std::vector<_BPOS>& points, const _FPOINT* quad, int affine,
                           int flags, _FRECT& bounds);
