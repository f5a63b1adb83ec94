#include <gtest/gtest.h>

#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"

TEST(LayerTiling, TileRectanglesEndOnTheExtent) {
  const _FRECT e(0, 0, 1, 0.3);
  const _FRECT last = GetTile(e, 3, 7, 2, 6);
  EXPECT_EQ(last.x2, 1);
  EXPECT_EQ(last.y2, 0.3);
  const _FRECT first = GetTile(e, 3, 7, 0, 0);
  EXPECT_EQ(first.x1, 0);
  EXPECT_DOUBLE_EQ(first.x2, 1.0 / 3);
}

TEST(LayerTiling, SplitNamesTilesRowFirstAndDropsEmptyOnes) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  layer.SetTitle(u"Roads");
  layer.SetPathName(u"/tmp/maps/roads.nav");
  LayerBuilder b(layer);
  b.Arc({{10, 10}, {40, 10}});  // tile row 1, column 1
  b.Arc({{60, 60}, {90, 60}});  // row 2, column 2
  b.Pnt(70, 20);                // row 1, column 2
  layer.UpdateAllBounds();
  std::vector<std::unique_ptr<KvtLayer>> tiles;
  ASSERT_EQ(SplitIntoTiles(layer, 2, 2, 0, tiles), 1);
  ASSERT_EQ(tiles.size(), 3u);  // row 2, column 1 holds nothing
  EXPECT_EQ(tiles[0]->GetTitle(), u"Roads 1-1");
  EXPECT_EQ(tiles[0]->GetPathName(), u"/tmp/maps/roads-1-1.nav");
  EXPECT_EQ(tiles[1]->GetTitle(), u"Roads 1-2");
  EXPECT_EQ(tiles[2]->GetTitle(), u"Roads 2-2");
  EXPECT_EQ(tiles[2]->GetPathName(), u"/tmp/maps/roads-2-2.nav");
  // Kept when asked.
  tiles.clear();
  SplitIntoTiles(layer, 2, 2, TILE_KEEP_EMPTY, tiles);
  EXPECT_EQ(tiles.size(), 4u);
  // A layer without a path gives tiles without one.
  KvtLayer bare;
  bare.SetCoordInfo(OpsPlaneFrame(0, 0, 10, 10));
  LayerBuilder(bare).Pnt(1, 1);
  tiles.clear();
  SplitIntoTiles(bare, 1, 1, 0, tiles);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_TRUE(tiles[0]->GetPathName().empty());
}

TEST(LayerTiling, BorderVerticesOnSharedEdgesOnly) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int across = b.Arc({{10, 10}, {90, 10}});   // from tile (0, 0) into (1, 0)
  const int passing = b.Arc({{-10, 60}, {40, 110}});  // passes tile (0, 1) without a vertex inside
  layer.UpdateAllBounds();
  AddTileBorderVertices(layer, 2, 2);
  const _ARC* a = layer.GetArc(across, 0);
  ASSERT_EQ(a->nAP, 3);
  EXPECT_EQ(a->AP[1].x, 50);
  EXPECT_EQ(layer.GetArc(passing, 0)->nAP, 2);
}

TEST(LayerTiling, CutIntoTilesKeepsAnEntryPerTile) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  b.Arc({{10, 10}, {90, 10}});
  layer.UpdateAllBounds();
  std::vector<std::unique_ptr<KvtLayer>> tiles;
  ASSERT_EQ(CutIntoTiles(layer, 2, 2, 0, 0, tiles), 1);
  ASSERT_EQ(tiles.size(), 4u);
  ASSERT_TRUE(tiles[0] && tiles[1]);
  EXPECT_FALSE(tiles[2]);
  EXPECT_FALSE(tiles[3]);
  const _ARC* a = tiles[1]->GetArc(1, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->AP[0].x, 50);
}

TEST(LayerExtractWhole, ArcsTakenWholeAndFrameGrown) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  b.Arc({{10, 10}, {90, 10}, {90, 90}});  // label point (half way) at (90, 10): outside
  b.Arc({{5, 5}, {15, 5}, {80, 5}});       // label point (45, 5)... inside the rectangle below
  layer.UpdateAllBounds();
  std::unique_ptr<KvtLayer> out(ExtractRectWhole(layer, _FRECT(0, 0, 50, 50), 0, nullptr));
  ASSERT_TRUE(out);
  ASSERT_EQ(OpsLiveCount(*out, KIND_ARC), 1);
  EXPECT_EQ(out->GetArc(1, 0)->nAP, 3);  // whole, with its far vertex
  _FRECT fb;
  out->GetBounds(fb);
  EXPECT_DOUBLE_EQ(fb.x2, 80);
  std::unique_ptr<KvtLayer> kept(ExtractRectWhole(layer, _FRECT(0, 0, 50, 50), 1, nullptr));
  kept->GetBounds(fb);
  EXPECT_DOUBLE_EQ(fb.x2, 50);
}

TEST(LayerExtractWhole, NestedPolygonsTakenWithTheirParent) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int top = b.Pol({b.Arc(SquareRing(0, 0, 60))});
  const int child = b.Pol({b.Arc(SquareRing(30, 30, 20))}, top);
  b.Pol({b.Arc(SquareRing(35, 35, 5))}, child);
  layer.UpdateAllBounds();
  layer.GetPol(top, 0)->CP = _FPOINT(5, 5, 1);
  std::unique_ptr<KvtLayer> out(ExtractRectWhole(layer, _FRECT(0, 0, 10, 10), 0, nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 3);
  // Ring mode: a rectangle wholly inside the polygon, touching nothing, takes nothing.
  std::unique_ptr<KvtLayer> ring(ExtractRectWhole(layer, _FRECT(12, 12, 18, 18), 3, nullptr));
  ASSERT_TRUE(ring);
  EXPECT_EQ(OpsLiveCount(*ring, KIND_ARC), 0);
}
