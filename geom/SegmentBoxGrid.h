// The segments of a polyline (or any numbered boxes) listed in a square grid
// over their extent, each in every cell its box touches, so that a walk
// over segment pairs reads only the segments whose boxes can meet a given
// box. The grid lists by the same rounding for segments and queries: every
// segment whose closed box meets the query box is among the candidates
// (others may be too). Coordinates that are not finite (in the polyline or
// a query) make every segment a candidate, as a walk over all pairs would
// read them.
#pragma once

#include <cstdint>
#include <vector>

#include "util/HxRecords.h"

class SegmentBoxGrid {
public:
  // Square cells over the extent, or columns only (one row of about half
  // as many cells as segments, fewer where the segments' x extents would
  // list each in many), for queries that read whole columns.
  enum class Cells { kSquare, kColumns };
  // Segment j runs from points[j] to points[j + 1].
  SegmentBoxGrid(const _FPOINT* points, int count, Cells cells = Cells::kSquare);
  // Item j is the box boxes[j] (its corners in either order), in square cells.
  explicit SegmentBoxGrid(const std::vector<_FRECT>& boxes);

  // The segments whose boxes may meet the box of p and q, in ascending
  // order, into out (emptied first).
  void Candidates(const _FPOINT& p, const _FPOINT& q, std::vector<int>& out) const;
  // The segments whose x ranges may meet [xLow, xHigh], ascending.
  void ColumnCandidates(double xLow, double xHigh, std::vector<int>& out) const;
  // The items whose boxes may meet the box (corners in either order),
  // ascending, into out (emptied first). Unlike Candidates it keeps no
  // state of its own: several threads may ask one grid at once.
  void BoxCandidates(const _FRECT& box, std::vector<int>& out) const;
  // The extent of the items (all of them finite); false for none.
  bool Extent(_FRECT& out) const;
  int SegmentCount() const { return segments; }

private:
  // Lists `count` items in about cellsPerItem square cells an item (then
  // fewer until each is listed about four times at most on average);
  // span(j, xLow, xHigh, yLow, yHigh) gives item j's box.
  template <class Span>
  void Build(int count, Cells cells, int cellsPerItem, const Span& span);
  int CellX(double x) const;
  int CellY(double y) const;

  int segments = 0;
  bool all = false;  // a coordinate not finite: every segment is a candidate
  int columns = 1;
  int rows = 1;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double sx = 0, sy = 0;
  std::vector<int> start;  // cell -> first entry in items; columns * rows + 1 of them
  std::vector<int> items;  // segment numbers, ascending within a cell
  // Per segment its first cell's column and row (for BoxCandidates).
  std::vector<int32_t> firstColumn, firstRow;
  mutable std::vector<unsigned> seen;
  mutable unsigned stamp = 0;
};
