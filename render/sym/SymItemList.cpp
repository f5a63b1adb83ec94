/*
 * Collects the shapes and placements of one drawing and finds the placements that may touch a box.
 * New items go through Reserve, which can empty all the lists when one grows too long, so
 * references and indices held from before an append may no longer be valid. Placements are also
 * filed by index in a hashed grid, with a side list for boxes that don't fit it.
 */
#include "render/sym/SymItemList.h"

#include <algorithm>
#include <cmath>

// Runs before the append, so a flush never takes the new item with it. From empty the capacity
// becomes 1025, then 2048 once 1023 entries are held.
int SymItemList::Reserve(int which, int count) {
  int& cap = m_capacity[which];
  if (count + 1 + 1 < cap) return 0;
  const int next = count + std::max(1, kGrowth) + 1;
  // Placements (3) never cause a flush. Without a hook the items are dropped undrawn.
  if (which < 3 && next >= kLimit) {
    ++m_flushes;
    if (onFlush) onFlush(*this);
    arcs.clear();
    pnts.clear();
    pols.clear();
    ClearPlacements();
    return 1;
  }
  cap = next;
  switch (which) {
    case 0: arcs.reserve(static_cast<size_t>(cap)); break;
    case 1: pnts.reserve(static_cast<size_t>(cap)); break;
    case 2: pols.reserve(static_cast<size_t>(cap)); break;
    default: placements.reserve(static_cast<size_t>(cap)); break;
  }
  return 0;
}

_SYMARC& SymItemList::NewArc() {
  Reserve(0, static_cast<int>(arcs.size()));
  return arcs.emplace_back();
}

_SYMPNT& SymItemList::NewPnt() {
  Reserve(1, static_cast<int>(pnts.size()));
  return pnts.emplace_back();
}

_SYMPOL& SymItemList::NewPol() {
  Reserve(2, static_cast<int>(pols.size()));
  return pols.emplace_back();
}

namespace {

// A box over more cells than this goes to the list every query reads.
constexpr long long kMaxCellsPerBox = 64;

// CellRange admits only values below 1e9 in size, which fit in 32 bits, so two cells never share a
// key.
long long CellKey(long long x, long long y) { return (x << 32) ^ (y & 0xFFFFFFFF); }

}  // namespace

bool SymItemList::CellRange(const _FRECT& b, long long& x1, long long& y1, long long& x2, long long& y2) const {
  if (!(m_cell > 0)) return false;
  const double fx1 = std::floor(b.x1 / m_cell), fy1 = std::floor(b.y1 / m_cell);
  const double fx2 = std::floor(b.x2 / m_cell), fy2 = std::floor(b.y2 / m_cell);
  // Tested before the casts, and negated so that NaN fails too; the limit also keeps the product
  // below from overflowing.
  if (!(std::fabs(fx1) < 1e9 && std::fabs(fy1) < 1e9 && std::fabs(fx2) < 1e9 && std::fabs(fy2) < 1e9)) return false;
  x1 = static_cast<long long>(fx1), y1 = static_cast<long long>(fy1);
  x2 = static_cast<long long>(fx2), y2 = static_cast<long long>(fy2);
  return (x2 - x1 + 1) * (y2 - y1 + 1) <= kMaxCellsPerBox;
}

void SymItemList::AddPlacement(const SymPlacement& p) {
  Reserve(3, static_cast<int>(placements.size()));
  const int index = static_cast<int>(placements.size());
  placements.push_back(p);
  // The first box of finite, positive size fixes the cell at twice its longer side (3 by 5 gives
  // 10). It then stays until ClearPlacements, because stored keys depend on it.
  if (!(m_cell > 0)) {
    const double size = std::max(p.rcBox.x2 - p.rcBox.x1, p.rcBox.y2 - p.rcBox.y1);
    m_cell = std::isfinite(size) && size > 0 ? 2 * size : 0;
  }
  long long x1, y1, x2, y2;
  if (!CellRange(p.rcBox, x1, y1, x2, y2)) {
    m_wide.push_back(index);
    return;
  }
  for (long long x = x1; x <= x2; ++x)
    for (long long y = y1; y <= y2; ++y) m_cells[CellKey(x, y)].push_back(index);
}

void SymItemList::ClearPlacements() {
  placements.clear();
  m_cells.clear();
  m_wide.clear();
  m_cell = 0;
}

void SymItemList::PlacementsNear(const _FRECT& box, std::vector<int>& out) const {
  out.clear();
  long long x1, y1, x2, y2;
  // Without a usable cell range every placement is a candidate.
  if (!CellRange(box, x1, y1, x2, y2)) {
    for (int i = static_cast<int>(placements.size()); i-- > 0;) out.push_back(i);
    return;
  }
  out = m_wide;
  for (long long x = x1; x <= x2; ++x)
    for (long long y = y1; y <= y2; ++y)
      if (auto it = m_cells.find(CellKey(x, y)); it != m_cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  // A placement spanning several cells is found once per cell; sorting brings the copies together
  // for unique.
  std::sort(out.begin(), out.end(), std::greater<int>());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void SymItemList::Clear() {
  arcs.clear();
  pnts.clear();
  pols.clear();
  ClearPlacements();
}

void SymItemList::UpdateBoxes(double factor) {
  for (_SYMARC& a : arcs) a.UpdateBox(factor);
  for (_SYMPNT& p : pnts) p.UpdateBox(factor);
  for (_SYMPOL& p : pols) p.UpdateBox();
}

// Reads the stored boxes, so UpdateBoxes must have run. Without items, box is left untouched.
bool SymItemList::ItemsBox(_FRECT& box) const {
  bool any = false;
  auto add = [&](const _FRECT& r) {
    if (!any) {
      box = r;
      any = true;
      return;
    }
    box.x1 = std::min(box.x1, r.x1);
    box.y1 = std::min(box.y1, r.y1);
    box.x2 = std::max(box.x2, r.x2);
    box.y2 = std::max(box.y2, r.y2);
  };
  for (const _SYMARC& a : arcs) add(a.rcBox);
  for (const _SYMPNT& p : pnts) add(p.rcBox);
  for (const _SYMPOL& p : pols) add(p.rcBox);
  return any;
}
