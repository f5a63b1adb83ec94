/*
 * Exercises two structures laid over a layer: unions, which group elements of one kind by ID, and
 * mesh cells, which divide the layer's frame into columns and rows. Unions are added, searched,
 * deleted and compacted through the layer and its edit steps. For the mesh, the grid is set first,
 * because cell positions and boxes are computed from it.
 */
#include <gtest/gtest.h>

#include "LayerBuilder.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/edit/EditSteps.h"

TEST(LayerUnions, FindTheLowestUnionAndPilotFirst) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 12; ++i) b.Pnt(i, 0);
  const int u1 = b.Union(4, {5, 7, 9, 11});
  const int u2 = b.Union(4, {9});
  EXPECT_EQ(u2, u1 + 1);
  // Pilot is a position counted from 1, so 3 names point 9. That point is in both unions, and the
  // search returns the lower one.
  layer.GetUnion(4, u1)->Pilot = 3;
  int pilot = -1;
  EXPECT_EQ(layer.FindUnionOf(4, 9, &pilot), u1);
  EXPECT_EQ(pilot, 1);
  EXPECT_EQ(layer.FindUnionOf(4, 2, nullptr), 0);
  HxArray<int> members;
  EXPECT_EQ(layer.GetUnionMembers(4, u1, members), 4);
  EXPECT_EQ(std::vector<int>(members.GetData(), members.GetData() + 4), (std::vector<int>{9, 5, 7, 11}));
  b.Delete(KIND_PNT, 9);
  members.RemoveAll();
  // Deleted members are skipped when the list is read, and with the pilot gone the rest keep their
  // stored order: 5, 7, 11.
  EXPECT_EQ(layer.GetUnionMembers(4, u1, members), 3);
  EXPECT_EQ(members[0], 5);
}

TEST(LayerUnions, AddingRefusesEmptyListsAndWrongKinds) {
  KvtLayer layer;
  EXPECT_EQ(LayerEditSteps::AddUnionFromArray(layer, 1, HxArray<int>()), 0);
  const int one = 1;
  EXPECT_EQ(layer.AddUnion(5, 1, 1, &one), 0);
  EXPECT_EQ(layer.AddUnion(1, 1, 0, &one), 0);
  EXPECT_EQ(layer.AddUnion(1, 1, 2, nullptr), 1);  // members all 0
  EXPECT_TRUE(layer.IsModified());
  LayerEditSteps::PurgeUnions(layer, 1, 0);
  EXPECT_EQ(layer.IsUnionLive(1, 1), 0);
}

TEST(LayerUnions, PurgeCompactsLiveUnionsDown) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 3; ++i) b.Node(i, 0);
  b.Union(2, {1});
  b.Union(2, {2});
  b.Union(2, {3});
  LayerEditSteps::DeleteUnion(layer, 2, 2);
  // Purging renumbers: union 3 moves into slot 2, so union IDs kept from before no longer hold.
  LayerEditSteps::PurgeUnions(layer, 2, 1);
  EXPECT_EQ(layer.GetTableCount(KIND_UNION_NODE), 2);
  EXPECT_EQ(layer.GetUnion(2, 2)->Member[0], 3u);
}

TEST(LayerMesh, CellsBoxesAndSearch) {
  KvtLayer layer;
  layer.SetCoordType(1);
  _FRECT frame;
  ASSERT_EQ(layer.GetBounds(frame), 1);
  layer.SetMeshGrid(5, 4);
  const double w = (frame.x2 - frame.x1) / 5;
  int column = -1, row = -1;
  PointToCell(layer, _FPOINT(frame.x1 + 3 * w, frame.y1), column, row);
  EXPECT_EQ(column, 3);  // a border point belongs to the cell on its right
  EXPECT_EQ(row, 0);
  // The far corner gives column 5, one past the last column 4, so callers must expect an index
  // outside the grid.
  PointToCell(layer, _FPOINT(frame.x2, frame.y2), column, row);
  EXPECT_EQ(column, 5);
  EXPECT_EQ(LayerMeshSteps::FindCell(layer, column, row), -1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; c += 2) {
      _MESHCELL cell{c, r};
      LayerMeshSteps::AddCell(layer, &cell);
    }
  EXPECT_EQ(LayerMeshSteps::FindCell(layer, 0, 0), 1);
  EXPECT_EQ(LayerMeshSteps::FindCell(layer, 4, 3), layer.GetTableCount(KIND_MESH));
  // Every second column is filled, three cells per row. Row 0 takes IDs 1 to 3 and row 1 starts at
  // 4, which makes cell (2, 1) number 5.
  EXPECT_EQ(LayerMeshSteps::FindCell(layer, 2, 1), 5);
  EXPECT_EQ(LayerMeshSteps::FindCell(layer, 1, 1), -1);
  // A table of one cell finds it and nothing else.
  KvtLayer one;
  one.SetCoordType(1);
  one.SetMeshGrid(5, 4);
  _MESHCELL only{2, 3};
  ASSERT_EQ(LayerMeshSteps::AddCell(one, &only), 1);
  EXPECT_EQ(LayerMeshSteps::FindCell(one, 2, 3), 1);
  EXPECT_EQ(LayerMeshSteps::FindCell(one, 1, 3), -1);
  EXPECT_EQ(LayerMeshSteps::FindCell(one, 3, 3), -1);
  EXPECT_EQ(LayerMeshSteps::FindCell(one, 2, 2), -1);
  _FRECT box;
  // Column 1 was never added; the box comes from the grid alone, so the cell need not be in the
  // table.
  ASSERT_EQ(GetMeshCellBox(layer, _MESHCELL{1, 0}, box), 1);
  EXPECT_DOUBLE_EQ(box.x1, frame.x1 + w);
  EXPECT_DOUBLE_EQ(box.x2, frame.x1 + 2 * w);
  _FRECT all;
  EXPECT_EQ(layer.GetExtent(5, 0, 0, all), static_cast<unsigned>(layer.GetTableCount(KIND_MESH)));
  EXPECT_DOUBLE_EQ(all.x2, frame.x2);
}
