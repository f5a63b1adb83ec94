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
