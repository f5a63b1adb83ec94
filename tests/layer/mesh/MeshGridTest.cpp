/*
 * Checks the mesh cells of a layer: adding, sorting, finding and deleting them, and the arithmetic
 * between cells, rectangles and points within an extent. Cells are known by IDs from 1, and a
 * cell's data sits in the record of the same number, so sorting has to move both together. Columns
 * run along x and rows along y, both from 0.
 */
#include <gtest/gtest.h>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/mesh/MeshGrid.h"

TEST(LayerMeshCells, SortMovesEachCellWithItsRecord) {
  KvtLayer layer;
  layer.SetMeshGrid(4, 4);
  KvtDb* table = layer.GetDb(KIND_MESH);
  ASSERT_NE(table, nullptr);
  const _MESHCELL cells[] = {{3, 2}, {0, 1}, {2, 0}, {1, 2}, {0, 0}};
  for (const _MESHCELL& c : cells) LayerMeshSteps::AddCell(layer, &c);
  ASSERT_TRUE(table->AddField(1, 0, 16));
  const int field = table->GetFieldCount() - 1;
  // The value spells out its own cell, 23 for column 3, row 2, so a record left behind by the sort
  // shows.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(table->SetInt(field, i, cells[i - 1].row * 10 + cells[i - 1].column), 1);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(table->GetInt(field, i), cells[i - 1].row * 10 + cells[i - 1].column) << i;
  table->SetInt(field, 0, 777);
  LayerMeshSteps::SortMeshCells(layer);
  const _MESHCELL sorted[] = {{0, 0}, {2, 0}, {0, 1}, {1, 2}, {3, 2}};
  for (int i = 1; i <= 5; ++i) {
    const _MESHCELL& want = sorted[i - 1];
    EXPECT_EQ(layer.GetMeshCell(i)->column, want.column) << i;
    EXPECT_EQ(layer.GetMeshCell(i)->row, want.row) << i;
    EXPECT_EQ(table->GetInt(field, i), want.row * 10 + want.column) << i;
    EXPECT_EQ(LayerMeshSteps::FindCell(layer, want.column, want.row), i);
  }
  EXPECT_EQ(table->GetInt(field, 0), 777);
  EXPECT_EQ(LayerMeshSteps::FindCell(layer, 3, 3), -1);
}

TEST(LayerMeshCells, CentresRectanglesAndDeleting) {
  KvtLayer layer;
  layer.SetMeshGrid(4, 2);
  const _FRECT extent(0, 0, 40, 10);
  _FPOINT centre(0, 0, 9);
  // An extent of 40 x 10 over 4 x 2 cells gives cells of 10 x 5, so cell (1, 1) spans 10-20 and
  // 5-10.
  ASSERT_EQ(GetCellCentreIn(layer, _MESHCELL{1, 1}, extent, centre), 1);
  EXPECT_EQ(centre, _FPOINT(15, 7.5));
  EXPECT_EQ(centre.z, 9);
  _FRECT box;
  ASSERT_EQ(GetCellRectIn(layer, _MESHCELL{3, 0}, extent, box), 1);
  EXPECT_EQ(box.x1, 30);
  EXPECT_EQ(box.y2, 5);
  double c = 0, r = 0;
  ASSERT_EQ(PointToCellPosIn(layer, _FPOINT(25, 2.5), extent, c, r), 1);
  EXPECT_DOUBLE_EQ(c, 2.5);
  EXPECT_DOUBLE_EQ(r, 0.5);
  _FPOINT p;
  // This is no plain inverse: half a cell is added, so 2.5 becomes (2.5 + 0.5) * 10 = 30 and 0.5
  // becomes 5.
  ASSERT_EQ(CellPosToPointIn(layer, c, r, extent, p), 1);
  EXPECT_EQ(p, _FPOINT(30, 5));
  // Far, infinite and undefined points fall outside every grid.
  int column = 0, row = 0;
  KvtLayer::PointToCellIn(_FPOINT(1e300, NAN), extent, 4, 2, column, row);
  EXPECT_EQ(column, -1);
  EXPECT_EQ(row, -1);
  KvtLayer::PointToCellIn(_FPOINT(-INFINITY, 5), extent, 4, 2, column, row);
  EXPECT_EQ(column, -1);

  const _MESHCELL cell{1, 1};
  const int id = LayerMeshSteps::AddCell(layer, &cell);
  EXPECT_EQ(LayerMeshSteps::AddCell(layer, nullptr), id + 1);
  // A null cell still takes the next ID, with column -1, the same mark a deleted cell bears.
  EXPECT_EQ(layer.GetMeshCell(id + 1)->column, -1);
  layer.ClearModified();
  EXPECT_EQ(LayerMeshSteps::DeleteCell(layer, id), 1);
  EXPECT_TRUE(layer.IsModified());
  EXPECT_EQ(layer.GetMeshCell(id)->column, -1);
  EXPECT_EQ(LayerMeshSteps::DeleteCell(layer, id + 2), 0);
  EXPECT_EQ(LayerMeshSteps::DeleteCell(layer, 0), 0);
}
