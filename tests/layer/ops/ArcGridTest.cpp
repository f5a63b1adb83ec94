// The crossing grid: its size, the records it finds and the crossing check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/ArcGrid.h"
#include "util/HxProgress.h"

TEST(ArcGrid, GridSizeFollowsTheVertexCount) {
  struct Case {
    int arcs, verticesPerArc, cells;
  };
  // 2 x 2 below a thousand vertices; 8 thousand (beside the first arc) give 4 x 4.
  for (const Case& c : {Case{3, 10, 2}, Case{100, 81, 4}}) {
    KvtLayer L;
    LayerBuilder b(L);
    for (int i = 0; i < c.arcs; ++i) {
      std::vector<_FPOINT> pts;
      for (int k = 0; k < c.verticesPerArc; ++k) pts.emplace_back(k, i * 2.0);
      b.Arc(pts);
    }
    ArcGrid grid;
    ASSERT_EQ(grid.BuildArcGrid(&L), 1);
    EXPECT_EQ(grid.GetColumns(), c.cells);
    EXPECT_EQ(grid.GetRows(), c.cells);
  }
}

TEST(ArcGrid, NoLayerOrNoArcsFails) {
  ArcGrid grid;
  EXPECT_EQ(grid.BuildArcGrid(nullptr), 0);
  KvtLayer L;
  EXPECT_EQ(grid.BuildArcGrid(&L), 0);
  HxArray<_FPOINT> pts;
  int n = -1;
  EXPECT_EQ(CheckLayerCrossings(&L, pts, &n, nullptr), 0);
}

TEST(ArcGrid, CheckFindsCrossingsAndSharedNodesAndMarksArcs) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a1 = b.Arc({{0, 0}, {4, 4}});
  const int a2 = b.Arc({{0, 4}, {4, 0}});
  const int a3 = b.Arc({{4, 4}, {6, 4}});  // shares a node with a1
  const int a4 = b.Arc({{10, 10}, {12, 10}});
  HxArray<_FPOINT> pts;
  int n = 0;
  ASSERT_EQ(CheckLayerCrossings(&L, pts, &n, nullptr), 1);
  ASSERT_GE(n, 2);
  EXPECT_EQ(pts.GetSize(), n);
  bool cross = false, node = false;
  for (int i = 0; i < pts.GetSize(); ++i) {
    cross |= pts[i].x == 2 && pts[i].y == 2;
    node |= pts[i].x == 4 && pts[i].y == 4;
  }
  EXPECT_TRUE(cross);
  EXPECT_TRUE(node);
  for (int id : {a1, a2, a3}) EXPECT_TRUE(L.GetArc(id)->Flag & 4) << id;
  EXPECT_FALSE(L.GetArc(a4)->Flag & 4);
}

TEST(ArcGrid, NoCrossingWritesZeroAndLeavesPointsEmpty) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {1, 1}});
  b.Arc({{5, 0}, {6, 1}});
  HxArray<_FPOINT> pts;
  pts.Add(_FPOINT(9, 9));
  int n = -1;
  EXPECT_EQ(CheckLayerCrossings(&L, pts, &n, nullptr), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(pts.GetSize(), 0);
}

TEST(ArcGrid, ClosingSegmentFoldingBackOntoTheFirstIsRecorded) {
  KvtLayer L;
  LayerBuilder b(L);
  const int ring = b.Arc({{0, 0}, {2, 2}, {3, 0}, {1, 1}, {0, 0}});
  ArcGrid grid;
  ASSERT_EQ(grid.BuildArcGrid(&L), 1);
  HxArray<__CRSLIST> list;
  for (int r = 0; r < grid.GetRows(); ++r)
    for (int c = 0; c < grid.GetColumns(); ++c)
      ASSERT_EQ(grid.FindCellCrossings(L, grid.GetCell(c, r), list, nullptr), 1);
  bool fold = false;
  for (int i = 0; i < list.GetSize(); ++i)
    fold |= list[i].arc1 == ring && list[i].segment1 == 0 && list[i].segment2 == 3 && list[i].point.x == 0 &&
            list[i].point.y == 0;
  EXPECT_TRUE(fold);
}

TEST(ArcGrid, NeighbouringSegmentsAtAnAngleGiveNoRecord) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {2, 0.001}, {0, 0.002}});
  HxArray<_FPOINT> pts;
  int n = -1;
  EXPECT_EQ(CheckLayerCrossings(&L, pts, &n, nullptr), 1);
  EXPECT_EQ(n, 0);
}

TEST(ArcGrid, ArcsOnOneVerticalLineStayInsideTheTable) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{5, 0}, {5, 6}});
  b.Arc({{5, 2}, {5, 3}});
  b.Arc({{5, 7}, {5, 9}});
  ArcGrid grid;
  ASSERT_EQ(grid.BuildArcGrid(&L), 1);
  EXPECT_EQ(grid.GetColumns(), 1);
  HxArray<_FPOINT> pts;
  int n = 0;
  EXPECT_EQ(CheckLayerCrossings(&L, pts, &n, nullptr), 1);
  EXPECT_GE(n, 1);  // the second lies along the first
}

TEST(ArcGrid, CellOfAPointOutsideTheGrid) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {10, 10}});
  ArcGrid grid;
  ASSERT_EQ(grid.BuildArcGrid(&L), 1);
  int c = 0, r = 0;
  EXPECT_EQ(grid.ArcGridCellOf(_FPOINT(1, 9), c, r), 1);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(grid.ArcGridCellOf(_FPOINT(50, 5), c, r), 0);
  HxArray<_LPOINT> cells;
  grid.ListSegmentCells(_FPOINT(1, 1), _FPOINT(9, 9), cells);
  // The diagonal runs through the centre corner, which the two other cells share.
  EXPECT_EQ(cells.GetSize(), 4);
}

TEST(ArcGridBoxes, InclusiveAndStrictTests) {
  const _FRECT a(0, 0, 1, 1), touching(1, 0, 2, 1), apart(3, 3, 4, 4);
  EXPECT_NE(RectsApartIncl(a, touching), 0u);
  EXPECT_NE(RectsApartIncl(a, apart), 0u);
  EXPECT_EQ(RectsApartIncl(a, _FRECT(0.5, 0.5, 2, 2)), 0u);
  EXPECT_EQ(SegmentOutsideRect(_FPOINT(1, 0), _FPOINT(1, 1), touching), 0u);
  EXPECT_EQ(SegmentsOverlap(_FPOINT(0, 0), _FPOINT(2, 2), _FPOINT(1, 1), _FPOINT(0, 0)), 1);
  // A mirrored neighbour is a turn, not a fold.
  EXPECT_EQ(SegmentsOverlap(_FPOINT(0, 0), _FPOINT(2, 2), _FPOINT(2, 2), _FPOINT(4, 0)), 0);
}

TEST(ArcGrid, ADeletedFirstArcDoesNotStopTheCheck) {
  KvtLayer L;
  LayerBuilder b(L);
  const int gone = b.Arc({{100, 100}, {200, 200}});
  b.Arc({{0, 0}, {2, 2}});
  b.Arc({{0, 2}, {2, 0}});
  b.Delete(KIND_ARC, gone);
  ArcGrid grid;
  ASSERT_EQ(grid.BuildArcGrid(&L), 1);
  EXPECT_LT(grid.GetExtent().x2, 10);
  HxArray<_FPOINT> pts;
  int n = 0;
  EXPECT_EQ(CheckLayerCrossings(&L, pts, &n, nullptr), 1);
  EXPECT_GE(n, 1);
}

// A crossing of two segments that are both listed in two cells is recorded
// once in each of them: the arcs from x 0 to 4 pass the column border near
// x 1 and cross at (2, 0.8) in the second column.
TEST(ArcGrid, ACrossingListedInTwoCellsIsRecordedInEach) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{-2, 3}, {-1.5, 3}});  // widens the extent to the west and north
  b.Arc({{0, 0}, {4, 1.6}});
  b.Arc({{0, 1.6}, {4, 0}});
  ArcGrid grid;
  ASSERT_EQ(grid.BuildArcGrid(&L), 1);
  ASSERT_EQ(grid.GetColumns(), 2);
  HxArray<_FPOINT> pts;
  int n = 0;
  ASSERT_EQ(CheckLayerCrossings(&L, pts, &n, nullptr), 1);
  int atCrossing = 0;
  for (int i = 0; i < pts.GetSize(); ++i) atCrossing += std::abs(pts[i].x - 2) < 1e-12 && std::abs(pts[i].y - 0.8) < 1e-12;
  EXPECT_EQ(atCrossing, 2);
  EXPECT_EQ(n, 2);
}

// Within a cell the progress object is asked at items 1, 129, 257 ... and a
// cell of one item is never asked; a stop ends the cell's search with 0.
TEST(ArcGrid, CellSearchPollsEvery128thItem) {
  struct Recorder : HxProgress {
    std::vector<int> asked;
    int stopAt = -1;
    int Step(int done, int) override {
      asked.push_back(done);
      return done == stopAt;
    }
  };
  KvtLayer L;
  LayerBuilder b(L);
  std::vector<_FPOINT> zigzag;
  for (int k = 0; k <= 300; ++k) zigzag.emplace_back(k, k % 2);
  b.Arc(zigzag);
  ArcGrid grid;
  ASSERT_EQ(grid.BuildArcGrid(&L), 1);
  ArcGridCell cell;
  cell.rect = grid.GetExtent();
  for (int s = 0; s < 300; ++s)
    ASSERT_EQ(cell.AddItem(1, s, 0, SegmentBox(zigzag[static_cast<size_t>(s)], zigzag[static_cast<size_t>(s) + 1])), 1);
  HxArray<__CRSLIST> list;
  Recorder all;
  EXPECT_EQ(grid.FindCellCrossings(L, cell, list, &all), 1);
  EXPECT_EQ(all.asked, (std::vector<int>{1, 129, 257}));
  Recorder stop;
  stop.stopAt = 129;
  EXPECT_EQ(grid.FindCellCrossings(L, cell, list, &stop), 0);
  EXPECT_EQ(stop.asked, (std::vector<int>{1, 129}));
  ArcGridCell single;
  single.rect = cell.rect;
  ASSERT_EQ(single.AddItem(1, 0, 0, SegmentBox(zigzag[0], zigzag[1])), 1);
  Recorder none;
  EXPECT_EQ(grid.FindCellCrossings(L, single, list, &none), 1);
  EXPECT_TRUE(none.asked.empty());
}
