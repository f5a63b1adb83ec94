// The order a map paints a layer's polygons in: its polygon tree (the
// root, record 0, lists the outermost polygons; each polygon the polygons
// directly inside it) level by level, outermost first.
#pragma once

#include <utility>
#include <vector>

#include "layer/LayerRecords.h"

// The live polygons of one level of the layer's polygon tree (the root is
// level 0), depth first, children from the last to the first: visit(row)
// for each; cancelled() is asked before going below a polygon and ends the
// walk. A stack rather than recursion (trees may be deep); a row listed
// twice (a damaged tree) is walked once.
// `source` is anything that gives polygon records by row (the layer source).
template <class Records, class Visit, class Cancelled>
void PaintWalkPolygonLevel(const Records& source, int count, int level, Visit visit, Cancelled cancelled) {
  std::vector<std::pair<int, int>> stack{{0, 0}};
  std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
  while (!stack.empty()) {
    const auto [row, depth] = stack.back();
    stack.pop_back();
    if (seen[static_cast<size_t>(row)]) continue;
    seen[static_cast<size_t>(row)] = true;
    const _POL* pol = source.Polygon(row, 1);
    if (!pol || (row > 0 && pol->Status != 1)) continue;
    if (depth == level) visit(row);
    if (depth >= level) continue;
    if (cancelled()) return;
    for (int k = 0; k < pol->nPCH && pol->PCH; ++k) {
      const int child = pol->PCH[k];
      if (child >= 1 && child <= count) stack.emplace_back(child, depth + 1);
    }
  }
}

// The live polygons of every level below the root in one walk: (row,
// level) for each, depth first, children from the last to the first, so
// that the rows of one level come in the order PaintWalkPolygonLevel visits
// them. cancelled() is asked before going below a polygon. Returns kWhole,
// kCancelled when cancelled() ended the walk, or kListedTwice (out
// incomplete) when a row is reached twice: the level walks of a damaged
// tree may each meet such a row at a level of their own, so walk it level
// by level.
enum class PaintTreeWalk { kWhole, kCancelled, kListedTwice };
template <class Records, class Cancelled>
PaintTreeWalk PaintPolygonTreeOrder(const Records& source, int count, std::vector<std::pair<int, int>>& out,
                                    Cancelled cancelled) {
  out.clear();
  std::vector<std::pair<int, int>> stack{{0, 0}};
  std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
  while (!stack.empty()) {
    const auto [row, depth] = stack.back();
    stack.pop_back();
    if (seen[static_cast<size_t>(row)]) return PaintTreeWalk::kListedTwice;
    seen[static_cast<size_t>(row)] = true;
    const _POL* pol = source.Polygon(row, 1);
    if (!pol || (row > 0 && pol->Status != 1)) continue;
    if (depth > 0) out.emplace_back(row, depth);
    if (cancelled()) return PaintTreeWalk::kCancelled;
    for (int k = 0; k < pol->nPCH && pol->PCH; ++k) {
      const int child = pol->PCH[k];
      if (child >= 1 && child <= count) stack.emplace_back(child, depth + 1);
    }
  }
  return PaintTreeWalk::kWhole;
}
