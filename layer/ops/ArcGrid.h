// The crossing search over a layer's arcs: the arc extent divided into a
// square grid sized by the vertex count, every segment listed in the cells
// it passes through, and inside each cell a quad tree of segment boxes, so
// that each segment is compared only with segments near it. A grid is an
// object of its own per search (several searches may run at once).
#pragma once

#include <vector>

#include "geom/CheckArcQuadTree.h"
#include "geom/Outcode.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// One crossing: the arcs (the lower ID first, or for one arc the lower
// segment first), their segment indexes and the point.
struct __CRSLIST {
  int arc1 = 0;
  int arc2 = 0;
  int segment1 = 0;
  int segment2 = 0;
  _FPOINT point;
};

// A segment listed in a cell: arc, segment index (vertex k to k + 1),
// closing flag (1 for the last segment of a closed arc) and normalised box.
using ArcGridItem = ArcSegmentRecord;

struct ArcGridCell {
  _FRECT rect;
  std::vector<ArcGridItem> items;
  // 1, or 0 when the list cannot grow (the cell is left as it was).
  int AddItem(int arc, int segment, int closing, const _FRECT& box);
};

class ArcGrid {
public:
  ArcGrid() = default;
  ArcGrid(const ArcGrid&) = delete;
  ArcGrid& operator=(const ArcGrid&) = delete;
  ~ArcGrid() { FreeArcGrid(); }

  // 1 built; 0 for no layer, no arcs or memory exhausted (then nothing
  // stays allocated). An axis of no extent gets one cell.
  int BuildArcGrid(KvtLayer* layer);
  void FreeArcGrid();
  // 1 done, 0 stopped by the progress object.
  int FindCellCrossings(KvtLayer& layer, const ArcGridCell& cell, HxArray<__CRSLIST>& list,
                        HxProgress* progress) const;
  // The cell of a point; 1 inside the grid (column and row written either way).
  int ArcGridCellOf(const _FPOINT& p, int& column, int& row) const;
  // The cells the segment passes through, as (column, row, 0).
  int ListSegmentCells(const _FPOINT& p, const _FPOINT& q, HxArray<_LPOINT>& list) const;

  int GetColumns() const { return columns; }
  int GetRows() const { return rows; }
  const _FRECT& GetExtent() const { return extent; }
  const ArcGridCell& GetCell(int column, int row) const { return cells[static_cast<size_t>(row) * columns + column]; }

private:
  _FRECT extent;
  int columns = 0;
  int rows = 0;
  double cellWidth = 0;
  double cellHeight = 0;
  std::vector<ArcGridCell> cells;
};

// Empties points, sets flag 4 on both arcs of every crossing and appends its point. 1.
int MarkCrossings(KvtLayer& layer, const HxArray<__CRSLIST>& list, HxArray<_FPOINT>& points);

// The crossing check of a layer: grid, every cell in row order (a progress
// step per cell, a sub-progress for the cells of a grid of several rows),
// then the count of records to *count and the marking. 1 when the check
// ran; 0 when the grid fails or the check is stopped (no arc is marked).
int CheckLayerCrossings(KvtLayer* layer, HxArray<_FPOINT>& points, int* count, HxProgress* progress);

// Box tests of the search (boundaries included where named so).
unsigned PointOutcodeIncl(double x, double y, const _FRECT& r);
unsigned RectsApartIncl(const _FRECT& a, const _FRECT& b);
unsigned SegmentOutsideRect(const _FPOINT& p, const _FPOINT& q, const _FRECT& r);
int SegmentMeetsCell(const _FRECT& cell, const _FPOINT& p, const _FPOINT& q);
int SegmentsOverlap(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d);
