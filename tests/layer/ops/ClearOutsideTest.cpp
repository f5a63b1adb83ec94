/*
 * Builds small layers in a 0 to 100 plane frame, runs ClearOutsideRect on them and checks what is
 * left in the same layer. The call edits the layer in place and returns 1 when something remains
 * inside, 0 for a rectangle that holds nothing. Its fourth argument decides how ids read
 * afterwards: with 0 the live records are packed, so pieces are found from id 1; with 1 deleted
 * records keep their ids and the pieces follow them.
 */
#include <gtest/gtest.h>

#include "db/KvtDb.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/mesh/MeshGrid.h"

TEST(LayerClearOutside, InsideLayerUnchanged) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int arc = b.Arc({{10, 10}, {50, 10}, {50, 50}});
  const int edge = b.Arc({{50, 50}, {90, 50}});  // a vertex on the edge x = 90, none beyond
  b.Pnt(20, 20);
  layer.UpdateAllBounds();
  EXPECT_EQ(ClearOutsideRect(layer, _FRECT(0, 0, 90, 90), 0, 0, nullptr), 1);
  EXPECT_EQ(OpsLiveCount(layer, KIND_ARC), 2);
  // Still three vertices: an arc wholly inside is neither split nor given new points.
  EXPECT_EQ(layer.GetArc(arc, 0)->nAP, 3);
  EXPECT_EQ(layer.GetArc(edge, 0)->AP[1].x, 90);
  EXPECT_EQ(OpsLiveCount(layer, KIND_PNT), 1);
}

TEST(LayerClearOutside, LeavingArcReplacedAndItsPolygonDeleted) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  KvtDb* rows = layer.GetDb(KIND_ARC);
  ASSERT_GE(rows->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(layer);
  // Out over x = 50 and back: two pieces inside.
  const int arc = b.Arc({{10, 10}, {80, 10}, {80, 40}, {10, 40}, {10, 10}});
  rows->SetText(0, arc, u"road");
  b.Pol({arc});
  b.Pnt(70, 20);
  b.Pnt(20, 20);
  layer.UpdateAllBounds();
  // What remains inside is (10,10)-(50,10) and (50,40)-(10,40)-(10,10). The outline is no longer
  // closed, so the polygon goes although part of its area lies inside.
  EXPECT_EQ(ClearOutsideRect(layer, _FRECT(0, 0, 50, 100), 0, 0, nullptr), 1);
  EXPECT_EQ(OpsLiveCount(layer, KIND_POL), 0);
  EXPECT_EQ(OpsLiveCount(layer, KIND_PNT), 1);
  ASSERT_EQ(OpsLiveCount(layer, KIND_ARC), 2);
  for (int i = 1; i <= 2; ++i) {
    const _ARC* a = layer.GetArc(i, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(layer.GetDb(KIND_ARC)->GetTextString(0, i), u"road");
    for (int k = 0; k < a->nAP; ++k) EXPECT_LE(a->AP[k].x, 50);
    // One piece ends on the cut and the other starts on it, so either end may be the one at x =
    // 50.
    EXPECT_TRUE(a->AP[0].x == 50 || a->AP[a->nAP - 1].x == 50);
  }
  // Nothing inside: 0.
  EXPECT_EQ(ClearOutsideRect(layer, _FRECT(200, 200, 300, 300), 0, 0, nullptr), 0);
}

TEST(LayerClearOutside, CellCentreOnTheEdgeStays) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  layer.SetMeshGrid(10, 10);
  for (int c = 0; c < 10; ++c) {
    _MESHCELL cell{c, 0};
    LayerMeshSteps::AddCell(layer, &cell);
  }
  LayerBuilder b(layer);
  b.Pnt(1, 1);
  ClearOutsideRect(layer, _FRECT(0, 0, 45, 100), 0, 0, nullptr);  // centres 5, 15, ..., 45 stay
  // Cell 4 has its centre exactly on x = 45; a strict comparison would leave 4 cells.
  EXPECT_EQ(OpsLiveCount(layer, KIND_MESH), 5);
}

// With the changes logged the deletions stay in place (no packing); the
// nodes made at the pieces' ends take the row of the node that stood there.
TEST(LayerClearOutside, LoggedChangesKeepDeletedRecordsAndNodeRows) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  ASSERT_GE(layer.GetDb(KIND_NODE)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(layer);
  const int arc = b.Arc({{10, 10}, {80, 10}});
  layer.UpdateAllBounds();
  layer.GetDb(KIND_NODE)->SetText(0, layer.GetArc(arc, 0)->N1, u"start");
  b.Pnt(90, 90);
  EXPECT_EQ(ClearOutsideRect(layer, _FRECT(0, 0, 50, 50), 1, 0, nullptr), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), 2);  // the replaced arc stays as a deleted record
  EXPECT_FALSE(layer.GetArc(arc, 0));
  EXPECT_EQ(layer.GetTableCount(KIND_PNT), 1);
  EXPECT_FALSE(layer.GetPnt(1, 0));
  const _ARC* piece = layer.GetArc(2, 0);
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->AP[1].x, 50);
  EXPECT_EQ(OpsCellText(layer, KIND_NODE, 0, piece->N1), u"start");
  // The cut made this end at (50, 10), where no node stood, so there is no row to take over.
  EXPECT_EQ(OpsCellText(layer, KIND_NODE, 0, piece->N2), u"");
}
