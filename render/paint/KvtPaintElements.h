// Steps the element drawers of the painter share: the set-up of one element
// kind of the current layer and the box tests against the clip boxes.
#pragma once

#include <utility>
#include <vector>

#include "project/LayerFeatureSource.h"
#include "render/paint/KvtPaint.h"
#include "style/StyleRecords.h"
#include "util/HxRect.h"

class KvtDb;
class KvtLayer;
class RenderParams;

// The layer's display record, render parameters, attribute table and render
// fields of one element kind, taken once before its elements.
struct PaintKindSetup {
  int kind = 0;
  int bk = 0;
  KvtLayer* layer = nullptr;
  const LayerFeatureSource* source = nullptr;  // what the elements are read through
  const LayerDisp* disp = nullptr;
  RenderParams* rp = nullptr;
  KvtDb* table = nullptr;
  std::vector<BYTE> flags;
  int fields[6] = {-1, -1, -1, -1, -1, -1};
  // 0 without a current layer or display record.
  int Load(KvtPaint& painter, int elementKind, int background);
  // The map scale ratio of sizes: reference scale / view scale (1 with
  // SizeFix or without a view scale).
  double SizeRatio(const KvtPaint& painter) const;
  double SizeRatio(const PaintView& view) const;
};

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

// The highest ID of a kind the element passes walk (arcs, nodes, points; 0 for others).
int PaintElementCount(const LayerFeatureSource& source, int kind);
// The walk of the node and point passes: the nodes or points of the kind
// (no other kind) whose positions lie in `box` (FeatureBoxEverywhere: all),
// live and not hidden, in ID order, each with its position, flag bits and
// (a node) the number of its arcs.
struct PaintPoint {
  int id = 0;
  _FPOINT pos;
  uint32_t flags = 0;
  int arcs = 0;
};
class PaintPointWalk {
public:
  PaintPointWalk(const LayerFeatureSource& source, int kind, const _FRECT& box);
  // The next point; null past the last.
  const PaintPoint* Next();
  // How many points Next has given (the cancel polls count by it).
  int Visited() const { return m_visited; }

private:
  const LayerFeatureSource& m_source;
  int m_kind;
  FeatureCursor m_cursor;
  PaintPoint m_point;
  int m_visited = 0;
};

// With MultiArcId on: true when an arc of another layer with the same
// vertices (either direction) has already been drawn (`use` kDrawn) or
// labelled (kLabelled) in this paint; otherwise the current layer's arc `id`
// is remembered for `use` and the answer is false. Always false with the
// setting off.
bool PaintSkipSharedArc(const PaintDrawContext& ctx, int id, const _ARC& arc, PaintSharedArcs::Use use);

// The style of one node or point symbol: the pattern entry (a copy), its
// image kind (0 none, 1 bitmap, 2 vector), rotation (degrees), size and
// colour from the attribute fields (0 and -1 for none).
struct PaintPointStyle {
  _PNTPAT pat;
  int kind = 0;
  int key = 0;
  double rotation = 0;
  double size = 0, sizeY = 0;  // mm
  COLORREF colour = 0xFFFFFFFF;
  bool librarySymbol = false;  // the pattern names a symbol of the line-symbol library (ExPat)
};

// The style of one node or point symbol of the kind set up, with the view's
// scale range: 0 when the element is skipped (its pattern is out of range).
int PaintPointSymbolStyle(const PaintView& view, const PaintKindSetup& k, int id, PaintPointStyle& out);
