#include <gtest/gtest.h>

#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/mesh/CellsToLayers.h"

namespace {

// Two cells side by side in a 2 x 1 grid over (0, 0)-(2, 1), with the value
// 10 + cell in the mesh field "v".
void TwoCells(KvtLayer& layer) {
  layer.SetBounds(_FRECT(0, 0, 2, 1));
  layer.SetMeshGrid(2, 1);
  KvtDb* t = layer.GetDb(KIND_MESH);
  t->AddFieldNamed(kFtInteger, u"v", 0, 16);
  for (int c = 0; c < 2; ++c) {
    _MESHCELL cell{c, 0};
    const int id = layer.AddCell(&cell);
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
  EXPECT_EQ(Live(*shared, KIND_ARC), 7);
  EXPECT_EQ(Live(*shared, KIND_NODE), 6);
  EXPECT_EQ(Live(*shared, KIND_POL), 2);
  EXPECT_EQ(shared->GetTitle(), layer.GetTitle() + u"_POL");
  for (int n = 1; n <= shared->GetTableCount(KIND_NODE); ++n) {
    const _NODE* node = shared->GetNode(n);
    for (int k = 0; k < node->nA; ++k) {
      const _ARC* a = shared->GetArc(ArcNumber(node->A[k]));
      EXPECT_EQ(node->A[k] > 0 ? a->N1 : a->N2, n);
    }
  }
  EXPECT_EQ(shared->GetDb(KIND_POL)->GetInt(0, 2), 12);
  double area = 0;
  ASSERT_TRUE(shared->GetPolArea(1, area, 0, 0));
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
  EXPECT_EQ(points->GetPnt(1)->GetP().x, 1.5);
  EXPECT_EQ(points->GetPnt(1)->GetP().y, 0.5);
  EXPECT_EQ(points->GetDb(KIND_PNT)->GetInt(0, 1), 12);
  EXPECT_EQ(points->GetDb(KIND_PNT)->GetInt(0, 2), 11);
  KvtLayer empty;
  EXPECT_EQ(CellsToPointLayer(empty, nullptr), nullptr);
  EXPECT_EQ(CellsToPolygonLayer(empty, 1, nullptr), nullptr);
}
