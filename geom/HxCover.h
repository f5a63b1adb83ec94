// Uniform grid covers: ids (signed; the sign may carry the caller's meaning)
// entered by point, segment or box into every cell they cover, and read
// back by point or box. Candidates only: the exact test is the caller's.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

template <typename Id>
class HxCoverGrid {
public:
  // Sizes the grid for about n entries (at most limit cells a side along
  // the shorter axis) and starts it empty.
  void Build(const _FRECT& extent, int n, int limit);
  void AddPoint(Id id, const _FPOINT& p);
  void AddSegment(Id id, const _FPOINT& p1, const _FPOINT& p2);
  void AddRect(Id id, const _FRECT& box);
  int CellOf(const _FPOINT& p, int& col, int& row) const;
  int CellOf(const _FPOINT& p) const;
  void AddToCell(int cell, Id id);
  // Resizes ids to the cell's count; 0 for an empty cell (ids untouched).
  int GetCellIds(const _FPOINT& p, std::vector<Id>& ids, int absolute) const;
  int CollectCellIds(const _FPOINT& p, std::set<Id>& ids, int absolute) const;
  void CollectCellIds(const _FRECT& box, std::set<Id>& ids, int absolute) const;

  int Cols() const { return cols; }
  int Rows() const { return rows; }
  const std::vector<Id>* CellList(int cell) const;

protected:
  template <typename Visit>
  void VisitSpan(const _FRECT& box, Visit visit) const;

  std::vector<std::vector<Id>> cells;
  int cols = 0;
  int rows = 0;
  _FRECT extent;
  double cellWidth = 0.0;
  double cellHeight = 0.0;
  int defaultLimit = 100;
  bool sqrtAlways = false;
};

class HxCover : public HxCoverGrid<int32_t> {
public:
  HxCover() = default;
  using HxCoverGrid<int32_t>::GetCellIds;
  // Writes from ids[0]; ids must hold the cell's count (checked).
  int GetCellIds(const _FPOINT& p, int32_t* ids, size_t capacity, int absolute) const;
  // flags[|id|] = 1 for the point's cell; ids beyond the buffer are skipped.
  int MarkCellIds(const _FPOINT& p, std::vector<BYTE>& flags) const;
  // flags[-id] = 2 for a negative id, flags[id] = 1 otherwise; the number of entries visited.
  int MarkCellIds(const _FRECT& box, std::vector<BYTE>& flags) const;
};

class HxCover64 : public HxCoverGrid<int64_t> {
public:
  HxCover64() {
    defaultLimit = 300;
    sqrtAlways = true;
  }
};

// Most cells along one side of a grid (an extreme aspect would otherwise ask for billions).
constexpr int kMaxCoverCellsPerSide = 10000;
