// The item list of one drawing: the polylines, circle groups and polygons a
// symbol was turned into, and the placement records of its repeated parts.
// Lists grow in steps of at least 1025 entries; a list that would pass
// 64,000 entries is drawn (pass 1) through the flush hook and emptied first,
// together with the placement records, which would otherwise name shapes
// already drawn.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "render/sym/SymItems.h"

// One placed part: the item counts when it began and ended, its box, its position.
struct SymPlacement {
  int nFunc = 0;
  int nArc0 = 0, nPnt0 = 0, nPol0 = 0;
  int nArc1 = 0, nPnt1 = 0, nPol1 = 0;
  _FRECT rcBox;
  _SYMPOS pos;
};

class SymItemList {
public:
  static constexpr int kGrowth = 1024;
  static constexpr int kLimit = 64001;  // a capacity this large is never made

  std::vector<_SYMARC> arcs;
  std::vector<_SYMPNT> pnts;
  std::vector<_SYMPOL> pols;
  std::vector<SymPlacement> placements;

  // Called with the list before a full list is emptied; it draws pass 1.
  std::function<void(SymItemList&)> onFlush;

  // Appends a zeroed item and returns it (valid until the next append).
  _SYMARC& NewArc();
  _SYMPNT& NewPnt();
  _SYMPOL& NewPol();
  void AddPlacement(const SymPlacement& p);
  void ClearPlacements();
  // The placements whose boxes may meet `box` (a superset of those not apart
  // from it), newest first.
  void PlacementsNear(const _FRECT& box, std::vector<int>& out) const;
  // Drops every item and placement; capacities stay.
  void Clear();
  void UpdateBoxes(double factor);
  // The union of all item boxes; false when there is no item.
  bool ItemsBox(_FRECT& box) const;
  bool Empty() const { return arcs.empty() && pnts.empty() && pols.empty(); }
  // The capacity the growth rule gives a list (what a test reads).
  int ArcCapacity() const { return m_capacity[0]; }
  int Flushes() const { return m_flushes; }

private:
  // 1 when the list (0 arcs, 1 circles, 2 polygons) was flushed to make room.
  int Reserve(int which, int count);
  int m_capacity[4] = {0, 0, 0, 0};
  int m_flushes = 0;
  // A grid over the placement boxes, its cell size taken from the first box.
  double m_cell = 0;
  std::unordered_map<long long, std::vector<int>> m_cells;
  std::vector<int> m_wide;  // placements over too many cells, always candidates
  bool CellRange(const _FRECT& box, long long& x1, long long& y1, long long& x2, long long& y2) const;
};
