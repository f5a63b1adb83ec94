#include <gtest/gtest.h>

#include "layer/LayerBuilder.h"
#include "layer/KvtLayer.h"
#include "layer/search/SelectRelation.h"

TEST(KvtLayerSelectTest, WithinLayerModes) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  const int a2 = b.Arc({_FPOINT(1, 0, 0), _FPOINT(2, 0, 0)});
  const int ring = b.Arc(SquareRing(10, 10, 10));
  const int inner = b.Arc(SquareRing(12, 12, 2));
  const int outerPol = b.Pol({ring});
  const int innerPol = b.Pol({inner}, outerPol);
  b.Pnt(13, 13);
  layer.ChangeFlags(KIND_ARC, a1, 0, 1);
  // Mode 2: both ends of arc 1; mode 5: every arc at those nodes.
  EXPECT_EQ(SelectByRelation(layer, 1, 2, nullptr, 0, 0), 2);
  EXPECT_EQ(layer.CountFlaggedElements(KIND_NODE, 1), 2);
  EXPECT_EQ(SelectByRelation(layer, 1, 5, nullptr, 0, 0), 3);
  EXPECT_TRUE(layer.TestArcFlags(a2, 1));
  EXPECT_FALSE(layer.TestArcFlags(ring, 1));
  // Mode 8: the point lies in the inner polygon.
  layer.ChangeFlags(KIND_PNT, 1, 0, 1);
  EXPECT_EQ(SelectByRelation(layer, 1, 8, nullptr, 0, 0), 1);
  EXPECT_TRUE(layer.TestPolygonFlags(innerPol, 1));
  EXPECT_FALSE(layer.TestPolygonFlags(outerPol, 1));
  // Mode 12: the parent instead; mode 6: its boundary arc.
  EXPECT_EQ(SelectByRelation(layer, 1, 12, nullptr, 0, 0), 1);
  EXPECT_TRUE(layer.TestPolygonFlags(outerPol, 1));
  EXPECT_FALSE(layer.TestPolygonFlags(innerPol, 1));
  EXPECT_EQ(SelectByRelation(layer, 1, 6, nullptr, 0, 0), 1);
  EXPECT_EQ(layer.CountFlaggedElements(KIND_ARC, 1), 1);
  EXPECT_TRUE(layer.TestArcFlags(ring, 1));
  // Mode 9: polygons with a flagged arc.
  EXPECT_EQ(SelectByRelation(layer, 1, 9, nullptr, 0, 0), 1);
  EXPECT_TRUE(layer.TestPolygonFlags(outerPol, 1));
  EXPECT_EQ(SelectByRelation(layer, 1, 99, nullptr, 0, 0), 0);
}

// The named cases of the within-layer modes whose counts and keep rules the
// mode walk-through above does not reach.
TEST(KvtLayerSelectTest, CountsAndKeepRulesOfTheListingModes) {
  // Mode 0: three arcs starting at nodes 4, 4 and 7 list three start nodes;
  // the list sets nodes 4 and 7 and, without keep, clears every other node.
  {
    KvtLayer layer;
    LayerBuilder b(layer);
    for (int i = 1; i <= 8; ++i) b.Node(i, 0);
    for (const double x : {4.0, 4.0, 7.0})
      layer.ChangeFlags(KIND_ARC, b.Arc({_FPOINT(x, 0, 0), _FPOINT(x + 0.5, 5 + layer.GetTableCount(KIND_ARC), 0)}),
                        0, 1);
    layer.ChangeFlags(KIND_NODE, 1, 0, 1);
    layer.ChangeFlags(KIND_NODE, 9, 0, 1);
    EXPECT_EQ(SelectByRelation(layer, 1, 0, nullptr, 0, 0), 3);
    HxArray<int> selected;
    layer.CollectByFlags(KIND_NODE, 1, selected);
    ASSERT_EQ(selected.GetSize(), 2);
    EXPECT_EQ(selected[0], 4);
    EXPECT_EQ(selected[1], 7);
  }
  // Mode 6: the boundary arcs of the flagged polygon; an arc flagged before
  // stays flagged only with keep.
  for (const int keep : {0, 1}) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int loose = b.Arc({_FPOINT(50, 50, 0), _FPOINT(60, 50, 0)});
    const int ring = b.Arc(SquareRing(0, 0, 10));
    layer.ChangeFlags(KIND_POL, b.Pol({ring}), 0, 1);
    layer.ChangeFlags(KIND_ARC, loose, 0, 1);
    EXPECT_EQ(SelectByRelation(layer, 1, 6, nullptr, keep, 0), 1) << keep;
    EXPECT_TRUE(layer.TestArcFlags(ring, 1)) << keep;
    EXPECT_EQ(layer.TestArcFlags(loose, 1), keep) << keep;
  }
  // Modes 9 and 10 on a polygon whose every boundary reference lies outside
  // the arc table: "all arcs flagged" holds for it, "one arc flagged" does not.
  for (const int mode : {9, 10}) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int pol = b.Pol({b.Arc(SquareRing(0, 0, 10))});
    layer.GetPol(pol)->PBA[0] = 999;
    layer.ChangeFlags(KIND_ARC, 1, 0, 1);
    EXPECT_EQ(SelectByRelation(layer, 1, mode, nullptr, 0, 0), mode == 10 ? 1 : 0) << mode;
    EXPECT_EQ(layer.TestPolygonFlags(pol, 1), mode == 10 ? 1 : 0) << mode;
  }
  // Mode 11 counts every child reference of the selected polygon, a deleted
  // and an excluded child included, and selects only the live one.
  {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int parent = b.Pol({b.Arc(SquareRing(0, 0, 100))});
    const int live = b.Pol({b.Arc(SquareRing(10, 10, 5))}, parent);
    const int dead = b.Pol({b.Arc(SquareRing(30, 30, 5))}, parent);
    const int excluded = b.Pol({b.Arc(SquareRing(50, 50, 5))}, parent);
    layer.GetPol(dead, 1)->Status = 0;
    layer.ChangeFlags(KIND_POL, excluded, 0, 8);
    layer.ChangeFlags(KIND_POL, parent, 0, 1);
    EXPECT_EQ(SelectByRelation(layer, 1, 11, nullptr, 0, 0), 3);
    EXPECT_TRUE(layer.TestPolygonFlags(live, 1));
    EXPECT_EQ(layer.GetPol(dead, 1)->Flag & 1, 0u);
    EXPECT_EQ(layer.GetPol(excluded, 1)->Flag & 1, 0u);
    EXPECT_FALSE(layer.TestPolygonFlags(parent, 1));
  }
}
