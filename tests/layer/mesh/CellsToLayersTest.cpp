/*
 * Checks how mesh cells become a polygon layer, with edges shared or each cell a square of its
 * own, and a point layer. TwoCells fills the source, a converter returns a new layer that the test
 * owns, and Live counts what came out. Shared polygons follow the cell order, while separate
 * squares and points start with the last cell. A conversion also packs deleted cells out of its
 * source. A null result means there was no cell to convert; a stopped run still returns a layer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/mesh/CellsToLayers.h"
#include "util/HxProgress.h"
#include "layer/measure/Areas.h"
#include "layer/mesh/MeshGrid.h"

namespace {

// Two cells side by side in a 2 x 1 grid over (0, 0)-(2, 1), with the value
// 10 + cell in the mesh field "v".
void TwoCells(KvtLayer& layer) {
  // Two units of width over two columns make each cell a unit square: cell 1 covers (0, 0)-(1, 1)
  // and cell 2 covers (1, 0)-(2, 1).
  layer.SetBounds(_FRECT(0, 0, 2, 1));
  layer.SetMeshGrid(2, 1);
  KvtDb* t = layer.GetDb(KIND_MESH);
  t->AddFieldNamed(kFtInteger, u"v", 0, 16);
  for (int c = 0; c < 2; ++c) {
    _MESHCELL cell{c, 0};
    const int id = LayerMeshSteps::AddCell(layer, &cell);
    // The ID also numbers the cell's record, so the cells hold 11 and 12, and a value found in a
    // result tells which cell it came from.
    t->SetInt(0, id, 10 + id);
  }
}

int Live(const KvtLayer& layer, int kind) {
  int n = 0;
  for (int i = 1; i <= layer.GetTableCount(kind); ++i) n += layer.IsLive(kind, i, 0) ? 1 : 0;
  return n;
}

}  // namespace

TEST(LayerCellsToLayers, SharedEdgesAndIndependentSquares) {
  KvtLayer layer;
  TwoCells(layer);
  std::unique_ptr<KvtLayer> shared = CellsToPolygonLayer(layer, 1, nullptr);
  ASSERT_TRUE(shared);
  // Two squares have 8 edges, but the one between them is made once, which leaves 7; their corners
  // form 3 x 2 points, hence 6 nodes.
  EXPECT_EQ(Live(*shared, KIND_ARC), 7);
  EXPECT_EQ(Live(*shared, KIND_NODE), 6);
  EXPECT_EQ(Live(*shared, KIND_POL), 2);
  EXPECT_EQ(shared->GetTitle(), layer.GetTitle() + u"_POL");
  for (int n = 1; n <= shared->GetTableCount(KIND_NODE); ++n) {
    const _NODE* node = shared->GetNode(n);
    for (int k = 0; k < node->nA; ++k) {
      const _ARC* a = shared->GetArc(ArcNumber(node->A[k]));
      // The sign in a node's list tells which end of the arc lies there: positive for its start
      // N1, negative for its end N2.
      EXPECT_EQ(node->A[k] > 0 ? a->N1 : a->N2, n);
    }
  }
  EXPECT_EQ(shared->GetDb(KIND_POL)->GetInt(0, 2), 12);
  double area = 0;
  ASSERT_TRUE(GetPolArea(*shared, 1, area, 0, 0));
  EXPECT_DOUBLE_EQ(std::fabs(area), 1);

  std::unique_ptr<KvtLayer> squares = CellsToPolygonLayer(layer, 0, nullptr);
  ASSERT_TRUE(squares);
  EXPECT_EQ(Live(*squares, KIND_ARC), 2);
  EXPECT_EQ(Live(*squares, KIND_POL), 2);
  EXPECT_EQ(squares->GetDb(KIND_POL)->GetInt(0, 1), 12);  // the last cell first
}

TEST(LayerCellsToLayers, PointsAtTheCentresLastCellFirst) {
  KvtLayer layer;
  TwoCells(layer);
  std::unique_ptr<KvtLayer> points = CellsToPointLayer(layer, nullptr);
  ASSERT_TRUE(points);
  ASSERT_EQ(Live(*points, KIND_PNT), 2);
  // Point 1 comes from cell 2, whose centre is (1 + 2) / 2 = 1.5 across and 0.5 up.
  EXPECT_EQ(points->GetPnt(1)->GetP().x, 1.5);
  EXPECT_EQ(points->GetPnt(1)->GetP().y, 0.5);
  EXPECT_EQ(points->GetDb(KIND_PNT)->GetInt(0, 1), 12);
  EXPECT_EQ(points->GetDb(KIND_PNT)->GetInt(0, 2), 11);
  KvtLayer empty;
  EXPECT_EQ(CellsToPointLayer(empty, nullptr), nullptr);
  EXPECT_EQ(CellsToPolygonLayer(empty, 1, nullptr), nullptr);
}

namespace {

class StopAtOnce : public HxProgress {
public:
  // The nonzero answer asks the conversion to stop at its first report of progress.
  int Step(int, int) override { return 1; }
};

}  // namespace

TEST(LayerCellsToLayers, TheSharedRingsTheSquaresNodesAndTheirTables) {
  KvtLayer layer;
  TwoCells(layer);
  layer.GetDb(KIND_ARC)->AddFieldNamed(kFtInteger, u"arcfield", 0, 16);
  std::unique_ptr<KvtLayer> shared = CellsToPolygonLayer(layer, 1, nullptr);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->GetDb(KIND_ARC)->GetFieldCount(), 0);  // the arc table's fields are deleted
  EXPECT_EQ(shared->GetDb(KIND_ARC)->GetRecordCount(), 7);  // one record for every arc
  EXPECT_EQ(shared->GetDb(KIND_NODE)->GetRecordCount(), 6);
  ASSERT_EQ(shared->GetDb(KIND_POL)->GetFieldCount(), 1);
  EXPECT_EQ(std::u16string(shared->GetDb(KIND_POL)->GetFieldName(0)), u"v");
  EXPECT_EQ(shared->GetPolType(), 0);
  // Arcs in the order made: cell 1 bottom 1, top 2, left 3, right 4; cell 2
  // bottom 5, top 6, its left the right of cell 1 (4), right 7. Rings run
  // left, top, -right, -bottom.
  const int rings[2][4] = {{3, 2, -4, -1}, {4, 6, -7, -5}};
  for (int p = 1; p <= 2; ++p) {
    const _POL* pol = shared->GetPol(p);
    ASSERT_EQ(pol->nPBA, 4);
    // Arc 4 is the shared edge: it stands as -4 in the first ring and as 4 in the second, since
    // both rings turn the same way and so pass it in opposite directions.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pol->PBA[k], rings[p - 1][k]) << p << " " << k;
  }
  const _POL* root = shared->GetPol(0, 1);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->nPCH, 2);
  EXPECT_EQ(root->PCH[0], 1);
  EXPECT_EQ(root->PCH[1], 2);
  const _ARC* top = shared->GetArc(2);
  ASSERT_EQ(top->nAP, 2);
  EXPECT_EQ(top->AP[0].x, 0);
  EXPECT_EQ(top->AP[0].y, 1);
  EXPECT_EQ(top->AP[1].x, 1);
  // Every arc is listed by both its nodes, +ID at the start, -ID at the end.
  for (int a = 1; a <= 7; ++a) {
    const _ARC* arc = shared->GetArc(a);
    for (int end = 0; end < 2; ++end) {
      const _NODE* node = shared->GetNode(end == 0 ? arc->N1 : arc->N2);
      ASSERT_TRUE(node) << a;
      int listed = 0;
      for (int k = 0; k < node->nA; ++k) listed += node->A[k] == (end == 0 ? a : -a) ? 1 : 0;
      EXPECT_EQ(listed, 1) << a << " " << end;
    }
  }

  std::unique_ptr<KvtLayer> squares = CellsToPolygonLayer(layer, 0, nullptr);
  ASSERT_TRUE(squares);
  EXPECT_EQ(squares->GetPolType(), 1);
  EXPECT_EQ(Live(*squares, KIND_NODE), 2);  // one node on each closed ring's end
  const _ARC* first = squares->GetArc(1);  // the last cell's square
  ASSERT_EQ(first->nAP, 5);
  // The first vertex is repeated to close the ring, so a square takes five points: up the left
  // side from (1, 0), along the top, down the right and back.
  const double ring[5][2] = {{1, 0}, {1, 1}, {2, 1}, {2, 0}, {1, 0}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(first->AP[k].x, ring[k][0]);
    EXPECT_EQ(first->AP[k].y, ring[k][1]);
  }
  EXPECT_NE(first->N1, 0);
  EXPECT_EQ(first->N1, first->N2);
  EXPECT_EQ(squares->GetPol(1)->nPBA, 1);
  EXPECT_EQ(squares->GetPol(1)->PBA[0], 1);
}

TEST(LayerCellsToLayers, DeletedCellsArePackedFirstAndAStopKeepsTheLayerAsFar) {
  KvtLayer layer;
  TwoCells(layer);
  ASSERT_EQ(LayerMeshSteps::DeleteCell(layer, 1), 1);
  std::unique_ptr<KvtLayer> points = CellsToPointLayer(layer, nullptr);
  ASSERT_TRUE(points);
  EXPECT_EQ(layer.GetTableCount(KIND_MESH), 1);  // the source's cells were packed
  ASSERT_EQ(Live(*points, KIND_PNT), 1);
  EXPECT_EQ(points->GetDb(KIND_PNT)->GetInt(0, 1), 12);
  EXPECT_EQ(points->GetTitle(), layer.GetTitle() + u"_PNT");
  // Packing moved the surviving cell from ID 2 to ID 1, so this deletes the last one; IDs noted
  // before a conversion may no longer fit after it.
  ASSERT_EQ(LayerMeshSteps::DeleteCell(layer, 1), 1);
  EXPECT_EQ(CellsToPolygonLayer(layer, 1, nullptr), nullptr);  // no live cell left

  KvtLayer again;
  TwoCells(again);
  StopAtOnce stop;
  std::unique_ptr<KvtLayer> stopped = CellsToPointLayer(again, &stop);
  ASSERT_TRUE(stopped);  // returned as far as it got: nothing
  EXPECT_EQ(Live(*stopped, KIND_PNT), 0);
  std::unique_ptr<KvtLayer> stoppedPols = CellsToPolygonLayer(again, 1, &stop);
  ASSERT_TRUE(stoppedPols);
  EXPECT_EQ(Live(*stoppedPols, KIND_POL), 0);
}
