#include "render/sym/SymItemList.h"

#include <algorithm>

int SymItemList::Reserve(int which, int count) {
  int& cap = m_capacity[which];
  if (count + 1 + 1 < cap) return 0;
  const int next = count + std::max(1, kGrowth) + 1;
  if (which < 3 && next >= kLimit) {
    ++m_flushes;
    if (onFlush) onFlush(*this);
    arcs.clear();
    pnts.clear();
    pols.clear();
    placements.clear();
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

void SymItemList::AddPlacement(const SymPlacement& p) {
  Reserve(3, static_cast<int>(placements.size()));
  placements.push_back(p);
}

void SymItemList::Clear() {
  arcs.clear();
  pnts.clear();
  pols.clear();
  placements.clear();
}

void SymItemList::UpdateBoxes(double factor) {
  for (_SYMARC& a : arcs) a.UpdateBox(factor);
  for (_SYMPNT& p : pnts) p.UpdateBox(factor);
  for (_SYMPOL& p : pols) p.UpdateBox();
}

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
