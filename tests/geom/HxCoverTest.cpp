#include <gtest/gtest.h>

#include "geom/HxCover.h"
#include "geom/HxCoverQuad.h"

TEST(HxCover, GridSizes) {
  struct Case { double w, h; int n; int cols, rows; };
  const Case cases[] = {
      {1000, 500, 100, 15, 7}, {1000, 1000, 100, 13, 12}, {1000, 1000, 100000, 102, 101},
      {100, 5000, 50, 9, 81}, {1000, 0, 10, 11, 1}, {1000, 1000, 0, 102, 101},
  };
  for (const Case& c : cases) {
    HxCover cover;
    cover.Build(_FRECT(0, 0, c.w, c.h), c.n, 0);
    EXPECT_EQ(cover.Cols(), c.cols) << c.w << "x" << c.h << " n=" << c.n;
    EXPECT_EQ(cover.Rows(), c.rows) << c.w << "x" << c.h << " n=" << c.n;
  }
  HxCover64 c64;
  c64.Build(_FRECT(0, 0, 1000, 1000), 0, 0);
  EXPECT_EQ(c64.Cols(), 3);
  EXPECT_EQ(c64.Rows(), 2);
  HxCover extreme;
  extreme.Build(_FRECT(0, 0, 1e9, 1e-9), 100, 0);  // aspect 1e18: bounded
  EXPECT_LE(extreme.Cols(), kMaxCoverCellsPerSide);
}

TEST(HxCover, CellsAndDuplicates) {
  HxCover cover;
  cover.Build(_FRECT(0, 0, 100, 100), 100, 0);  // 12 rows, 13 cols
  int col, row;
  cover.CellOf(_FPOINT(100, 50), col, row);
  EXPECT_EQ(col, cover.Cols() - 1);
  cover.CellOf(_FPOINT(-5, 50), col, row);
  EXPECT_EQ(col, 0);
  cover.AddPoint(5, _FPOINT(1, 1));
  cover.AddPoint(5, _FPOINT(1, 1));
  cover.AddPoint(-7, _FPOINT(1, 1));
  std::vector<int32_t> ids;
  EXPECT_EQ(cover.GetCellIds(_FPOINT(2, 2), ids, 0), 2);
  EXPECT_EQ(ids, (std::vector<int32_t>{5, -7}));
  EXPECT_EQ(cover.GetCellIds(_FPOINT(2, 2), ids, 1), 2);
  EXPECT_EQ(ids[1], 7);
  std::vector<BYTE> flags(10, 0);
  cover.MarkCellIds(_FPOINT(2, 2), flags);
  EXPECT_EQ(flags[7], 1);
  std::fill(flags.begin(), flags.end(), 0);
  cover.MarkCellIds(_FRECT(0, 0, 3, 3), flags);
  EXPECT_EQ(flags[7], 2);
  EXPECT_EQ(flags[5], 1);
  cover.AddPoint(500, _FPOINT(1, 1));  // beyond the buffer: skipped when marking
  EXPECT_EQ(cover.MarkCellIds(_FRECT(0, 0, 3, 3), flags), 3);
}

TEST(HxCover, SegmentsAndBoxes) {
  HxCover cover;
  cover.Build(_FRECT(0, 0, 100, 100), 100, 0);
  cover.AddSegment(1, _FPOINT(0, 0), _FPOINT(100, 0));  // along the border
  std::set<int32_t> ids;
  cover.CollectCellIds(_FPOINT(50, 0), ids, 0);
  EXPECT_EQ(ids.count(1), 1u);
  cover.AddRect(2, _FRECT(60, 60, 20, 20));  // normalised
  ids.clear();
  cover.CollectCellIds(_FRECT(40, 40, 41, 41), ids, 0);
  EXPECT_EQ(ids.count(2), 1u);
  ids.clear();
  cover.CollectCellIds(_FRECT(60, 60, 20, 20), ids, 0);  // taken as it is: no cell
  EXPECT_TRUE(ids.empty());
}

TEST(HxCoverQuad, SplitsAtTheThirtyThirdEntry) {
  HxCoverQuad cover(_FRECT(0, 0, 100, 100), 200);
  for (int i = 0; i < 32; ++i) cover.Add(i, _FRECT(i, i, i + 1, i + 1));
  std::vector<int> ids;
  EXPECT_EQ(cover.SearchPoint(_FPOINT(10.5, 10.5), ids), 1);
  cover.Add(100, _FRECT(40, 40, 60, 60));  // covers the middle: in all four children
  ids.clear();
  EXPECT_EQ(cover.SearchPoint(_FPOINT(50, 50), ids), 4);
  std::set<int> set;
  EXPECT_EQ(cover.SearchPointSet(_FPOINT(50, 50), set), 1);
  EXPECT_EQ(cover.Search(_FRECT(45, 45, 55, 55), nullptr), 4);
  EXPECT_EQ(cover.Flags()[100], 1);
  EXPECT_EQ(cover.Search(_FRECT(60, 60, 70, 70), nullptr), 1);  // touching along an edge
  EXPECT_EQ(cover.Add(7, _FRECT(200, 200, 300, 300)), 0);
}

// Entries piled into one small spot split their leaf down to depth 8 and no
// further: the leaf there holds all of them, and the tree ends.
TEST(HxCoverQuad, LeavesAtDepthEightGrowWithoutSplitting) {
  HxCoverQuadNode root;
  root.cell = _FRECT(0, 0, 100, 100);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(root.Add(HxCoverQuadItem{i, _FRECT(10.0, 10.0, 10.01, 10.01)}), 1);
  const HxCoverQuadNode* node = &root;
  while (!node->IsLeaf()) {
    const HxCoverQuadNode* next = nullptr;
    for (const auto& c : node->child)
      if (!c->items.empty() || !c->IsLeaf())
        if (c->cell.x1 <= 10.0 && 10.01 <= c->cell.x2 && c->cell.y1 <= 10.0 && 10.01 <= c->cell.y2) next = c.get();
    ASSERT_NE(next, nullptr);
    node = next;
  }
  EXPECT_EQ(node->depth, kCoverQuadMaxDepth);
  EXPECT_EQ(node->items.size(), 40u);
  HxCoverQuad cover(_FRECT(0, 0, 100, 100), 64);
  for (int i = 0; i < 40; ++i) cover.Add(i, _FRECT(10.0, 10.0, 10.01, 10.01));
  std::vector<int> ids;
  EXPECT_EQ(cover.SearchPoint(_FPOINT(10.005, 10.005), ids), 40);  // one leaf: each once
}

namespace {
// Entries stored over all leaves below a node.
size_t StoredEntries(const HxCoverQuadNode& node) {
  if (node.IsLeaf()) return node.items.size();
  size_t n = 0;
  for (const auto& c : node.child) n += StoredEntries(*c);
  return n;
}
}  // namespace

// Entries whose boxes reach over a leaf's middle would go into all four of
// its children again: a leaf of such entries grows instead of splitting, so
// large boxes are stored a few times, not once in each of the 65,536 cells of
// depth 8. Small entries still split their leaf, the large ones coming along.
TEST(HxCoverQuad, LargeBoxesDoNotMultiplyDownToTheLowestDepth) {
  HxCoverQuadNode root;
  root.cell = _FRECT(0, 0, 100, 100);
  for (int i = 0; i < 40; ++i) root.Add(HxCoverQuadItem{i, _FRECT(0.01 * (i % 10), 0.01 * (i % 7), 99.9, 99.8)});
  EXPECT_TRUE(root.IsLeaf());
  EXPECT_EQ(StoredEntries(root), 40u);
  for (int i = 40; i < 140; ++i) {
    const double x = 1 + (i % 10) * 9.5, y = 1 + (i / 10 % 10) * 9.5;
    root.Add(HxCoverQuadItem{i, _FRECT(x, y, x + 0.5, y + 0.5)});
  }
  EXPECT_FALSE(root.IsLeaf());  // the small ones outnumber the large ones: split
  EXPECT_LT(StoredEntries(root), 140u + 40u * 64u);

  HxCoverQuad cover(_FRECT(0, 0, 100, 100), 200);
  for (int i = 0; i < 40; ++i) cover.Add(i, _FRECT(0.01 * (i % 10), 0.01 * (i % 7), 99.9, 99.8));
  std::vector<int> ids;
  EXPECT_EQ(cover.SearchPoint(_FPOINT(50.1, 50.1), ids), 40);
  EXPECT_EQ(cover.Search(_FRECT(10, 10, 20, 20), nullptr), 40);
  EXPECT_EQ(cover.Search(_FRECT(99.95, 99.95, 100, 100), nullptr), 0);
}

TEST(HxCoverQuad, PointTree) {
  HxCoverQuadP cover(_FRECT(0, 0, 100, 100));
  for (int i = 0; i < 40; ++i) cover.Add(i, _FPOINT(i * 2.5, i * 2.5));
  std::vector<BYTE> flags(40, 0);
  EXPECT_EQ(cover.Search(_FRECT(0, 0, 10, 10), &flags), 5);
  EXPECT_EQ(flags[4], 1);
  EXPECT_EQ(flags[5], 0);
  EXPECT_GE(cover.SearchAtPoint(_FPOINT(1, 1), nullptr), 5);
}
