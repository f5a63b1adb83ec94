/*
 * Finds where segments of a layer's live arcs cross, or fold back on their neighbours, and flags
 * the arcs concerned. CheckLayerCrossings drives it: BuildArcGrid divides the layer's extent into
 * cells and lists in each the segments that meet it, FindCellCrossings tests one cell's segments
 * against each other through a quad tree, and MarkCrossings runs last on the collected list. The
 * cells hold arc numbers, segment numbers and boxes, while end points are read from the layer
 * again during the search, so the arcs must not change between building and searching.
 */
#include "layer/ops/ArcGrid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "util/HxProgress.h"

namespace {

// The segments of the layer's live arcs as the cell's quad tree reads them.
class GridArcSource : public ArcVertexSource {
public:
  explicit GridArcSource(const KvtLayer& l) : layer(l) {}
  bool GetArcSegment(int arc, int vertex, _FPOINT& a, _FPOINT& b) const override {
    const _ARC* r = layer.GetArc(arc);
    // Segments are numbered from 0 by their first vertex, so an arc of 5 vertices has segments 0
    // to 3 and vertex 4 is refused.
    if (!r || r->Status != 1 || !r->AP || vertex < 0 || vertex + 1 >= r->nAP) return false;
    a = r->AP[vertex];
    b = r->AP[vertex + 1];
    return true;
  }

private:
  const KvtLayer& layer;
};

void FindItemCrossings(const ArcGridItem& item, const CheckArcQuadTree& tree, const QuadTreeNode* node,
                       HxArray<__CRSLIST>& list) {
  if (!node || RectOutcode(node->extent, item.box)) return;
  _FPOINT p, q;
  if (tree.GetSegmentEnds(item, &p, &q)) {
    for (QuadTreeItem* t = node->first; t; t = QuadTreeBase::NextItem(t)) {
      ArcSegmentRecord other;
      if (!tree.GetRecord(t->index, &other)) continue;
      // Takes a pair only from its lower-numbered side, so it is not reported twice within a cell
      // and a segment never meets itself.
      if (!(other.arc > item.arc || (other.arc == item.arc && other.vertex > item.vertex))) continue;
      _FPOINT r, s;
      // Neighbours share a vertex, which is no crossing; they count only if one folds back over
      // the other. The segment after the item starts at the shared vertex (r), the closing segment
      // of a ring ends at it (s).
      if (other.arc == item.arc && (other.vertex == item.vertex + 1 || (item.vertex == 0 && other.flag == 1))) {
        if (!tree.GetSegmentEnds(other, &r, &s)) continue;
        if (SegmentsOverlap(p, q, r, s))
          list.Add({item.arc, other.arc, item.vertex, other.vertex, other.vertex == item.vertex + 1 ? r : s});
        continue;
      }
      if (SegmentOutsideRect(p, q, other.box)) continue;
      if (!tree.GetSegmentEnds(other, &r, &s)) continue;
      _FPOINT at;
      if (SegmentCrossPoint(p, q, r, s, &at)) list.Add({item.arc, other.arc, item.vertex, other.vertex, at});
    }
  }
  for (const QuadTreeNode* c : node->child)
    if (c) FindItemCrossings(item, tree, c, list);
}

}  // namespace

// A point on the border counts as outside: for a rectangle from 0 to 10 both ways, (10, 5) gives 2
// and (0, 0) gives 5.
unsigned PointOutcodeIncl(double x, double y, const _FRECT& r) {
  return (y >= r.y2 ? 8u : 0u) | (y <= r.y1 ? 4u : 0u) | (x >= r.x2 ? 2u : 0u) | (x <= r.x1 ? 1u : 0u);
}

unsigned RectsApartIncl(const _FRECT& a, const _FRECT& b) {
  return PointOutcodeIncl(a.x1, a.y1, b) & PointOutcodeIncl(a.x2, a.y2, b);
}

unsigned SegmentOutsideRect(const _FPOINT& p, const _FPOINT& q, const _FRECT& r) {
  return PointOutcodeXY(p.x, p.y, r) & PointOutcodeXY(q.x, q.y, r);
}

int SegmentMeetsCell(const _FRECT& c, const _FPOINT& p, const _FPOINT& q) {
  if (SegmentOutsideRect(p, q, c)) return 0;
  // A cell of no width or height is a piece of the line all arcs lie on.
  if (c.x1 == c.x2 || c.y1 == c.y2) return 1;
  const _FPOINT ll(c.x1, c.y1), ul(c.x1, c.y2), ur(c.x2, c.y2), lr(c.x2, c.y1);
  const _FPOINT* edges[4][2] = {{&ll, &ul}, {&ul, &ur}, {&ur, &lr}, {&lr, &ll}};
  // Only the edges are tested, so a segment wholly inside the cell answers 0. ListSegmentCells
  // deals with that case before it calls here.
  for (auto& e : edges)
    if (SegmentCrossPoint(p, q, *e[0], *e[1], nullptr)) return 1;
  return 0;
}

int SegmentsOverlap(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  // Lets a straight run pass: (0,0)-(10,10) followed by (10,10)-(20,20) has boxes touching at a
  // corner, which count as apart, while a turn back to (5,5) goes on to the slopes.
  if (RectsApartIncl(SegmentBox(a, b), SegmentBox(c, d))) return 0;
  if ((a.x == b.x && a.y == b.y) || (c.x == d.x && c.y == d.y)) return 1;
  const bool v1 = a.x == b.x, v2 = c.x == d.x, h1 = a.y == b.y, h2 = c.y == d.y;
  if ((v1 && v2) || (h1 && h2)) return 1;
  // Past this line no segment is vertical or horizontal, so the divisions below have no zero
  // divisor.
  if (v1 != v2 || h1 != h2) return 0;
  // Signed slopes: a mirrored neighbour (a V of equal legs) is a turn, not a fold.
  const double m1 = (b.y - a.y) / (b.x - a.x), m2 = (d.y - c.y) / (d.x - c.x);
  // Compares direction only, not position; parallel segments side by side whose boxes overlap
  // would pass as well, so the caller must hand in segments with a common vertex.
  return std::fabs(m1 - m2) < 1e-9 ? 1 : 0;
}

int ArcGridCell::AddItem(int arc, int segment, int closing, const _FRECT& box) {
  try {
    if (items.capacity() < items.size() + 1) items.reserve(items.capacity() + 1000);
    items.push_back({arc, segment, closing, box});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int ArcGrid::BuildArcGrid(KvtLayer* layer) {
  FreeArcGrid();
  if (!layer || layer->GetTableCount(KIND_ARC) < 1) return 0;
  const int arcCount = layer->GetTableCount(KIND_ARC);
  // The extent starts from the first live arc (a deleted arc's box means nothing).
  int first = 1;
  while (first <= arcCount && !layer->GetArc(first)) ++first;
  if (first > arcCount) return 0;
  _FRECT e = layer->GetArc(first)->Box;
  long long k = 0, sum = 0;
  for (int i = first + 1; i <= arcCount; ++i) {
    const _ARC* a = layer->GetArc(i);
    if (!a || a->Status != 1) continue;
    e.x1 = std::min(e.x1, a->Box.x1), e.y1 = std::min(e.y1, a->Box.y1);
    e.x2 = std::max(e.x2, a->Box.x2), e.y2 = std::max(e.y2, a->Box.y2);
    sum += a->nAP;
    while (sum >= 1000) sum -= 1000, ++k;
  }
  const double w = e.x2 - e.x1, h = e.y2 - e.y1;
  // The margin of a hundredth keeps points on the extent's edge inside the table: 0..100 becomes
  // -1..101. A width of 0 stays 0.
  e.x1 -= w / 100, e.x2 += w / 100, e.y1 -= h / 100, e.y2 += h / 100;
  // k is the number of whole thousands of vertices counted: k = 24 gives sqrt(25) + 1 = 6, thus 6
  // by 6 cells, and k = 0 gives 2 by 2.
  const int n = static_cast<int>(std::sqrt(static_cast<double>(k + 1)) + 1.0);
  extent = e;
  // An extent of no width (or height) cannot be divided along that axis.
  columns = (e.x2 - e.x1) > 0 ? n : 1;
  rows = (e.y2 - e.y1) > 0 ? n : 1;
  cellWidth = (e.x2 - e.x1) / columns;
  cellHeight = (e.y2 - e.y1) / rows;
  try {
    cells.assign(static_cast<size_t>(columns) * rows, ArcGridCell{});
  } catch (const std::bad_alloc&) {
    FreeArcGrid();
    return 0;
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      cells[static_cast<size_t>(r) * columns + c].rect =
          _FRECT(e.x1 + c * cellWidth, e.y1 + r * cellHeight, e.x1 + (c + 1) * cellWidth, e.y1 + (r + 1) * cellHeight);
  HxArray<_LPOINT> hit;
  for (int i = 1; i <= arcCount; ++i) {
    const _ARC* a = layer->GetArc(i);
    if (!a || a->Status != 1 || !a->AP) continue;
    const bool closed = a->N1 == a->N2;
    for (int s = 0; s + 1 < a->nAP; ++s) {
      ListSegmentCells(a->AP[s], a->AP[s + 1], hit);
      const _FRECT box = SegmentBox(a->AP[s], a->AP[s + 1]);
      const int closing = (closed && s == a->nAP - 2) ? 1 : 0;
      for (int h = 0; h < hit.GetSize(); ++h)
        if (!cells[static_cast<size_t>(hit[h].y) * columns + hit[h].x].AddItem(i, s, closing, box)) {
          FreeArcGrid();
          return 0;
        }
    }
  }
  return 1;
}

void ArcGrid::FreeArcGrid() {
  std::vector<ArcGridCell>().swap(cells);
  extent = _FRECT();
  cellWidth = cellHeight = 0;
  columns = rows = 0;
}

int ArcGrid::ArcGridCellOf(const _FPOINT& p, int& column, int& row) const {
  column = cellWidth > 0 ? static_cast<int>((p.x - extent.x1) / cellWidth) : 0;
  row = cellHeight > 0 ? static_cast<int>((p.y - extent.y1) / cellHeight) : 0;
  return (column >= 0 && column < columns && row >= 0 && row < rows) ? 1 : 0;
}

int ArcGrid::ListSegmentCells(const _FPOINT& p, const _FPOINT& q, HxArray<_LPOINT>& list) const {
  list.RemoveAll();
  if (columns < 1 || rows < 1) return 1;
  int c1, r1, c2, r2;
  ArcGridCellOf(p, c1, r1);
  ArcGridCellOf(q, c2, r2);
  // A point a rounding step outside the table counts in the border cell.
  auto clampTo = [](int v, int n) { return std::clamp(v, 0, n - 1); };
  c1 = clampTo(c1, columns), c2 = clampTo(c2, columns), r1 = clampTo(r1, rows), r2 = clampTo(r2, rows);
  if (c1 == c2 && r1 == r2) {
    list.Add(_LPOINT(c1, r1, 0));
    return 1;
  }
  for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r)
    for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c)
      if (SegmentMeetsCell(cells[static_cast<size_t>(r) * columns + c].rect, p, q)) list.Add(_LPOINT(c, r, 0));
  return 1;
}

int ArcGrid::FindCellCrossings(KvtLayer& layer, const ArcGridCell& cell, HxArray<__CRSLIST>& list,
                               HxProgress* progress) const {
  const int count = static_cast<int>(cell.items.size());
  if (count == 0) return 1;
  GridArcSource source(layer);
  // A cell of no width or height (arcs on one line) gets a square tree extent.
  _FRECT bounds = cell.rect;
  // With a width of 10 and no height, pad is 5, which makes the extent 10 by 10; the 1.0 covers a
  // cell with neither.
  const double w = bounds.x2 - bounds.x1, h = bounds.y2 - bounds.y1, pad = std::max({w, h, 1.0}) / 2;
  if (w <= 0) bounds.x1 -= pad, bounds.x2 += pad;
  if (h <= 0) bounds.y1 -= pad, bounds.y2 += pad;
  auto tree = std::make_unique<CheckArcQuadTree>();
  if (!tree->Build(&source, bounds, count, cell.items.data(), 50)) return 0;
  // A null progress gives mask 0, so the test below is never 1 and `progress` is not touched;
  // otherwise Step runs at items 1, 129, 257 and so on.
  const int mask = progress ? 127 : 0;
  for (int i = 0; i < count; ++i) {
    if ((i & mask) == 1 && progress->Step(i, count)) return 0;
    FindItemCrossings(cell.items[static_cast<size_t>(i)], *tree, tree->GetRoot(), list);
  }
  return 1;
}

int MarkCrossings(KvtLayer& layer, const HxArray<__CRSLIST>& list, HxArray<_FPOINT>& points) {
  points.RemoveAll();
  for (int k = 0; k < list.GetSize(); ++k) {
    for (int id : {list[k].arc1, list[k].arc2})
      if (_ARC* a = layer.GetArc(id)) a->Flag |= ELEM_ERROR;
    points.Add(list[k].point);
  }
  return 1;
}

// Answers 0 for a layer without arcs as well as for a stop or a lack of memory; `points`, `count`
// and the arcs' flags are changed only after all cells are done.
int CheckLayerCrossings(KvtLayer* layer, HxArray<_FPOINT>& points, int* count, HxProgress* progress) {
  ArcGrid grid;
  if (!layer || !grid.BuildArcGrid(layer)) return 0;
  std::unique_ptr<HxProgress> sub;
  if (progress && grid.GetRows() > 1) {
    sub.reset(progress->CreateChild());
    if (sub) sub->Setup(17, 1, -1, -1, -1);
  }
  HxArray<__CRSLIST> list;
  const int total = grid.GetRows() * grid.GetColumns();
  for (int i = 0; i < grid.GetRows(); ++i)
    for (int j = 0; j < grid.GetColumns(); ++j) {
      if (progress && progress->Step(j + i * grid.GetColumns(), total)) return 0;
      if (!grid.FindCellCrossings(*layer, grid.GetCell(j, i), list, sub.get())) return 0;
    }
  if (count) *count = list.GetSize();
  return MarkCrossings(*layer, list, points);
}
