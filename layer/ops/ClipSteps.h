// Steps the rectangle extractions and clips share: attribute rows, points
// and mesh cells carried into the result.
#pragma once

#include "util/HxRecords.h"

class KvtLayer;

// Row `fromRow` of the source's table of the kind into row `row` (both above 0).
void CopyElementRow(KvtLayer& to, int kind, int row, const KvtLayer& from, int fromRow);
// Every live point inside the rectangle (edges inside), with its row.
void CopyPointsInRect(const KvtLayer& from, KvtLayer& to, const _FRECT& rect);
// The mesh grid scaled from the source's bounds to the result's, and every
// cell whose centre lies inside the rectangle placed in it, with its row;
// the cells sorted and packed.
void CopyMeshCellsInRect(const KvtLayer& from, KvtLayer& to, const _FRECT& rect, const _FRECT& fromBounds,
                         const _FRECT& toBounds);
