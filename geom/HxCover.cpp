/*
 * Sorts ids into a grid of rectangular cells over an extent, so that a lookup by point or box
 * reads only the lists of the cells concerned. Build sets the grid's shape and empties it, so it
 * has to run before ids are added; until then adding does nothing and lookups return no ids.
 * Places outside the extent count towards the nearest border cell.
 */
#include "geom/HxCover.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geom/Outcode.h"

template <typename Id>
void HxCoverGrid<Id>::Build(const _FRECT& ext, int n, int limit) {
  const double w = ext.x2 - ext.x1, h = ext.y2 - ext.y1;
  if (limit <= 0) limit = defaultLimit;
  int m = limit;
  // With n = 100 and a large limit, m is 11. An extent twice as wide as high then gets trunc(5.5 +
  // 1.5) = 7 rows and trunc(14 + 1.5) = 15 columns.
  if (n > 0 || sqrtAlways) m = std::min(limit, static_cast<int>(std::sqrt(static_cast<double>(std::max(n, 0))) + 1));
  double d = 10;
  if (h > 0) d = std::max(w / h, 0.1);
  // Written as a negated test because NaN fails every comparison and would slip through d >= 1e9.
  if (!(d < 1e9)) d = 1e9;  // also NaN
  double r = std::trunc(m / d + 1.5);
  rows = static_cast<int>(std::clamp(r, 1.0, static_cast<double>(kMaxCoverCellsPerSide)));
  double c = std::trunc(rows * d + 1.5);
  cols = static_cast<int>(std::clamp(c, 1.0, static_cast<double>(kMaxCoverCellsPerSide)));
  extent = ext;
  cellWidth = w / cols;
  cellHeight = h / rows;
  cells.assign(static_cast<size_t>(cols) * rows, std::vector<Id>());
}

// Over an extent from 0 to 100 with 10 columns, 35 falls in column 3, -5 in 0 and 100 in 9. An
// extent of no width is settled by the first two tests, before the division by size.
template <typename Id>
int HxCoverGrid<Id>::CellOf(const _FPOINT& p, int& col, int& row) const {
  auto axis = [](double v, double lo, double hi, double size, int count) {
    if (v <= lo) return 0;
    if (v >= hi) return count - 1;
    double k = std::min((v - lo) / size, static_cast<double>(count - 1));
    return k >= 0 ? static_cast<int>(k) : 0;  // NaN gives 0
  };
  col = axis(p.x, extent.x1, extent.x2, cellWidth, cols);
  row = axis(p.y, extent.y1, extent.y2, cellHeight, rows);
  return row * cols + col;
}

template <typename Id>
int HxCoverGrid<Id>::CellOf(const _FPOINT& p) const {
  int c, r;
  return CellOf(p, c, r);
}

template <typename Id>
void HxCoverGrid<Id>::AddToCell(int cell, Id id) {
  if (cell < 0 || cell >= static_cast<int>(cells.size())) return;
  std::vector<Id>& list = cells[cell];
  // Keeps an id once per cell; id and -id count as different.
  if (std::find(list.begin(), list.end(), id) != list.end()) return;
  // Lists grow by doubling from room for 2 ids, as the pool blocks did.
  if (list.empty()) list.reserve(2);
  else if (list.size() == list.capacity()) list.reserve(list.capacity() * 2 + 2);
  list.push_back(id);
}

template <typename Id>
void HxCoverGrid<Id>::AddPoint(Id id, const _FPOINT& p) {
  if (!cells.empty()) AddToCell(CellOf(p), id);
}

// Records id in the cells spanned by the segment's bounding box, not just those the line crosses:
// a diagonal from cell (0, 0) to (2, 2) enters all nine.
template <typename Id>
void HxCoverGrid<Id>::AddSegment(Id id, const _FPOINT& p1, const _FPOINT& p2) {
  if (cells.empty()) return;
  _FPOINT L(std::min(p1.x, p2.x), std::min(p1.y, p2.y)), U(std::max(p1.x, p2.x), std::max(p1.y, p2.y));
  int c0, r0, c1, r1;
  CellOf(L, c0, r0);
  CellOf(U, c1, r1);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      // Border cells reach out to 1e30 because CellOf assigns outside points to them; the 1e-10
      // margin absorbs rounding at cell edges.
      _FRECT box(c == 0 ? -1e30 : extent.x1 + cellWidth * c - 1e-10,
                 r == 0 ? -1e30 : extent.y1 + cellHeight * r - 1e-10,
                 c == cols - 1 ? 1e30 : extent.x1 + cellWidth * (c + 1) + 1e-10,
                 r == rows - 1 ? 1e30 : extent.y1 + cellHeight * (r + 1) + 1e-10);
      if ((PointOutcode(L, box) & PointOutcode(U, box)) == 0) AddToCell(r * cols + c, id);
    }
  }
}

// Expects x1 <= x2 and y1 <= y2, which is why AddRect orders its corners first.
template <typename Id>
template <typename Visit>
void HxCoverGrid<Id>::VisitSpan(const _FRECT& box, Visit visit) const {
  if (cells.empty()) return;
  int c0, r0, c1, r1;
  CellOf(_FPOINT(box.x1, box.y1), c0, r0);
  CellOf(_FPOINT(box.x2, box.y2), c1, r1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) visit(r * cols + c);
}

template <typename Id>
void HxCoverGrid<Id>::AddRect(Id id, const _FRECT& b) {
  _FRECT n(std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.x1, b.x2), std::max(b.y1, b.y2));
  VisitSpan(n, [&](int cell) { AddToCell(cell, id); });
}

template <typename Id>
const std::vector<Id>* HxCoverGrid<Id>::CellList(int cell) const {
  return (cell >= 0 && cell < static_cast<int>(cells.size())) ? &cells[cell] : nullptr;
}

namespace {
template <typename Id>
Id Abs(Id v, int absolute) {
  return (absolute && v < 0) ? -v : v;
}
}  // namespace

template <typename Id>
int HxCoverGrid<Id>::GetCellIds(const _FPOINT& p, std::vector<Id>& ids, int absolute) const {
  if (cells.empty()) return 0;
  const std::vector<Id>& list = cells[CellOf(p)];
  // Leaves ids as it was, so callers must go by the returned count.
  if (list.empty()) return 0;
  ids.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) ids[i] = Abs(list[i], absolute);
  return static_cast<int>(list.size());
}

template <typename Id>
int HxCoverGrid<Id>::CollectCellIds(const _FPOINT& p, std::set<Id>& ids, int absolute) const {
  if (cells.empty()) return 0;
  const std::vector<Id>& list = cells[CellOf(p)];
  // With absolute set, 7 and -7 merge into one entry of the set, but the returned count still
  // includes both.
  for (Id id : list) ids.insert(Abs(id, absolute));
  return static_cast<int>(list.size());
}

template <typename Id>
void HxCoverGrid<Id>::CollectCellIds(const _FRECT& box, std::set<Id>& ids, int absolute) const {
  VisitSpan(box, [&](int cell) {
    for (Id id : cells[cell]) ids.insert(Abs(id, absolute));
  });
}

// The member templates are defined in this file, so other files can link only against these two id
// types.
template class HxCoverGrid<int32_t>;
template class HxCoverGrid<int64_t>;

int HxCover::GetCellIds(const _FPOINT& p, int32_t* ids, size_t capacity, int absolute) const {
  if (cells.empty()) return 0;
  const std::vector<int32_t>& list = cells[CellOf(p)];
  size_t n = std::min(list.size(), capacity);
  for (size_t i = 0; i < n; ++i) ids[i] = Abs(list[i], absolute);
  // The full count, which may exceed capacity: 5 ids with room for 3 writes 3 and returns 5.
  return static_cast<int>(list.size());
}

int HxCover::MarkCellIds(const _FPOINT& p, std::vector<BYTE>& flags) const {
  if (cells.empty()) return 0;
  const std::vector<int32_t>& list = cells[CellOf(p)];
  for (int32_t id : list) {
    size_t k = static_cast<size_t>(std::llabs(id));
    // Ids beyond the end of flags are skipped but still counted. Flags are never cleared here, so
    // marks from several calls add up.
    if (k < flags.size()) flags[k] = 1;
  }
  return static_cast<int>(list.size());
}

int HxCover::MarkCellIds(const _FRECT& box, std::vector<BYTE>& flags) const {
  int visited = 0;
  VisitSpan(box, [&](int cell) {
    for (int32_t id : cells[cell]) {
      size_t k = static_cast<size_t>(std::llabs(id));
      // If both id and -id occur, the one visited last decides the mark. An id found in three
      // cells counts three times in visited.
      if (k < flags.size()) flags[k] = id < 0 ? 2 : 1;
      ++visited;
    }
  });
  return visited;
}
