#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geom/Outcode.h"
#include "layer/LayerBuilder.h"
#include "layer/flags/ElementFlags.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/mesh/MeshGrid.h"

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

// The tile options: clipped pieces (mode 2), mode 1 whose border ring alone
// makes no tile, or whole elements taken by their label point.
TEST(LayerTiling, TileOptionsChooseTheExtraction) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  layer.SetTitle(u"Roads");
  LayerBuilder(layer).Arc({{10, 10}, {80, 10}});  // label point (45, 10): tile 1-1
  layer.UpdateAllBounds();
  const struct {
    int options;
    std::vector<std::u16string> titles;
    double firstTileEnd;  // the largest x of the first tile's arcs
  } cases[] = {
      {0, {u"Roads 1-1", u"Roads 1-2"}, 50},
      {TILE_MODE1, {u"Roads 1-1", u"Roads 1-2"}, 50},
      {TILE_WHOLE, {u"Roads 1-1"}, 80},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.options);
    std::vector<std::unique_ptr<KvtLayer>> tiles;
    ASSERT_EQ(SplitIntoTiles(layer, 2, 2, t.options, tiles), 1);
    ASSERT_EQ(tiles.size(), t.titles.size());
    for (size_t k = 0; k < tiles.size(); ++k) EXPECT_EQ(tiles[k]->GetTitle(), t.titles[k]);
    double end = 0;
    for (int i = 1; i <= tiles[0]->GetTableCount(KIND_ARC); ++i)
      if (const _ARC* a = tiles[0]->GetArc(i, 0))
        for (int k = 0; k < a->nAP; ++k) end = std::max(end, a->AP[k].x);
    EXPECT_DOUBLE_EQ(end, t.firstTileEnd);
  }
  // The single-tile form: an empty tile is dropped unless asked to keep it.
  EXPECT_FALSE(ExtractTileClipped(layer, 2, 2, 1, 1, 1, 0));
  std::unique_ptr<KvtLayer> kept = ExtractTileClipped(layer, 2, 2, 1, 1, 1, 1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetTitle(), u"Roads 2-2");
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

// In label-point mode a polygon goes by its label point alone; its rings
// come back rebuilt, the ring with the polygon's row and the hole excluded.
TEST(LayerExtractWhole, PolygonsByLabelPointWithRowsAndHoles) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  ASSERT_GE(layer.GetDb(KIND_POL)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(layer);
  const int field = b.Pol({b.Arc(SquareRing(0, 0, 60))});
  const int lake = b.Pol({b.Arc(SquareRing(20, 20, 20))}, field);
  layer.GetPol(lake, 0)->Flag |= ELEM_EXCLUDED;
  layer.GetDb(KIND_POL)->SetText(0, field, u"field");
  layer.UpdateAllBounds();
  layer.GetPol(field, 0)->CP = _FPOINT(50, 50, 1);
  // The area overlaps the rectangle, the label point lies outside it.
  std::unique_ptr<KvtLayer> none(ExtractRectWhole(layer, _FRECT(0, 0, 10, 10), 1, nullptr));
  ASSERT_TRUE(none);
  EXPECT_EQ(OpsLiveCount(*none, KIND_ARC), 0);
  EXPECT_EQ(OpsLiveCount(*none, KIND_POL), 0);
  // By geometry the same rectangle takes it.
  std::unique_ptr<KvtLayer> ring(ExtractRectWhole(layer, _FRECT(0, 0, 10, 10), 3, nullptr));
  EXPECT_EQ(OpsLiveCount(*ring, KIND_ARC), 2);
  std::unique_ptr<KvtLayer> out(ExtractRectWhole(layer, _FRECT(45, 45, 55, 55), 1, nullptr));
  ASSERT_TRUE(out);
  int named = 0, excluded = 0;
  for (int i = 1; i <= out->GetTableCount(KIND_POL); ++i) {
    const _POL* p = out->GetPol(i, 0);
    if (!p) continue;
    if (p->Flag & ELEM_EXCLUDED) {
      ++excluded;
      EXPECT_EQ(OpsCellText(*out, KIND_POL, 0, i), u"");
    } else {
      ++named;
      EXPECT_EQ(OpsCellText(*out, KIND_POL, 0, i), u"field");
    }
  }
  EXPECT_EQ(named, 1);
  EXPECT_EQ(excluded, 1);
}

// Points and mesh cells inside come with their rows, cells in the grid of
// the result's own (cropped) frame; node rows go by position in 3D; unions
// stay behind.
TEST(LayerExtractWhole, PointsCellsNodesAndUnions) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  for (int kind : {KIND_PNT, KIND_NODE, KIND_MESH})
    ASSERT_GE(layer.GetDb(kind)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(layer);
  const int in = b.Pnt(20, 30);
  b.Pnt(70, 70);
  const int a1 = b.Arc({{10, 10}, {30, 10}});
  const int a2 = b.Arc({{10, 40}, {30, 40}});
  b.Union(KIND_ARC, {a1, a2});
  layer.SetMeshGrid(10, 10);
  for (int c = 0; c < 10; ++c) {
    _MESHCELL cell{c, 2};
    LayerMeshSteps::AddCell(layer, &cell);
    layer.GetDb(KIND_MESH)->SetText(0, layer.GetTableCount(KIND_MESH), c == 3 ? u"cell" : u"other");
  }
  layer.UpdateAllBounds();
  layer.GetDb(KIND_PNT)->SetText(0, in, u"inside");
  const int flat = layer.GetArc(a1, 0)->N1, high = layer.GetArc(a2, 0)->N1;
  layer.GetDb(KIND_NODE)->SetText(0, flat, u"flat");
  layer.GetDb(KIND_NODE)->SetText(0, high, u"high");
  layer.GetNode(high, 0)->P.z = 5;  // its arc's end stays at z 0
  const _FRECT rect(0, 0, 50, 50);
  std::unique_ptr<KvtLayer> out(ExtractRectWhole(layer, rect, 1, nullptr));
  ASSERT_TRUE(out);
  ASSERT_EQ(OpsLiveCount(*out, KIND_PNT), 1);
  EXPECT_EQ(OpsCellText(*out, KIND_PNT, 0, 1), u"inside");
  EXPECT_EQ(out->AnyUnion(KIND_ARC), 0);
  std::u16string at10, at40;
  for (int i = 1; i <= out->GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = out->GetNode(i, 0)) {
      if (n->P.x == 10 && n->P.y == 10) at10 = OpsCellText(*out, KIND_NODE, 0, i);
      if (n->P.x == 10 && n->P.y == 40) at40 = OpsCellText(*out, KIND_NODE, 0, i);
    }
  EXPECT_EQ(at10, u"flat");
  EXPECT_EQ(at40, u"");
  // Cells 0 to 4 of row 2 (centres 5 to 45, 25) lie inside; each keeps its
  // place on the map in the cropped frame.
  const std::vector<_FPOINT> centres = OpsCellCentres(*out);
  ASSERT_EQ(centres.size(), 5u);
  int found = 0;
  for (size_t i = 0; i < centres.size(); ++i) {
    EXPECT_EQ(PointOutcode(centres[i], rect), 0u);
    EXPECT_NEAR(centres[i].y, 25, 1e-9);
    if (std::fabs(centres[i].x - 35) < 1e-9) {
      ++found;
      EXPECT_EQ(OpsCellText(*out, KIND_MESH, 0, static_cast<int>(i) + 1), u"cell");
    }
  }
  EXPECT_EQ(found, 1);
}
