#include <gtest/gtest.h>

#include <cstring>

#include "elev/ops/RectifyByTriangles.h"
#include "layer/KvtLayer.h"
#include "layer/ops/OpsTestKit.h"
#include "util/HxProgress.h"


TEST(LayerRectifyByTriangles, SameTargetsLeaveTheLayerAlone) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  const _FPOINT v[3] = {{10, 10, 0}, {50, 80, 0}, {90, 30, 0}};
  layer.AddArc(v, 3, 0);
  const _FPOINT pt(40, 40, 0);
  layer.NewPnt(1, &pt, 0);
  layer.UpdateAllBounds();
  std::vector<ControlPair> pts{{{0, 0}, {0, 0}, 1}, {{0, 100}, {0, 100}, 1}, {{100, 100}, {100, 100}, 1},
                               {{100, 0}, {100, 0}, 1}, {{50, 50}, {50, 50}, 1}, {{50, 50}, {60, 60}, 1}};
  ASSERT_EQ(RectifyByTriangles(layer, pts, OpsPlaneFrame(0, 0, 100, 100), nullptr), 1);
  const _ARC* a = layer.GetArc(1, 0);
  ASSERT_TRUE(a);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a->AP[k].x, v[k].x, 1e-9);
    EXPECT_NEAR(a->AP[k].y, v[k].y, 1e-9);
  }
  EXPECT_NEAR(layer.GetPnt(1, 0)->GetP().x, 40, 1e-9);
}

TEST(LayerRectifyByTriangles, ShiftMovesEverythingAndThreePairsAreRefused) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  const _FPOINT v[2] = {{5, 5, 0}, {95, 95, 0}};
  layer.AddArc(v, 2, 0);
  layer.UpdateAllBounds();
  std::vector<ControlPair> three{{{0, 0}, {1, 1}, 1}, {{0, 100}, {1, 101}, 1}, {{100, 100}, {101, 101}, 1}};
  EXPECT_EQ(RectifyByTriangles(layer, three, OpsPlaneFrame(0, 0, 1, 1), nullptr), 0);
  EXPECT_EQ(layer.GetArc(1, 0)->AP[0].x, 5);
  std::vector<ControlPair> four = three;
  four.push_back({{100, 0}, {101, 1}, 1});
  ASSERT_EQ(RectifyByTriangles(layer, four, OpsPlaneFrame(1, 1, 101, 101), nullptr), 1);
  ASSERT_TRUE(layer.GetArc(1, 0));  // the box corners cover it: nothing deleted
  EXPECT_NEAR(layer.GetArc(1, 0)->AP[0].x, 6, 1e-9);
  EXPECT_NEAR(layer.GetArc(1, 0)->AP[1].y, 96, 1e-9);
}

TEST(LayerRectifyByTriangles, StopKeepsTheLayer) {
  struct Stopper : HxProgress {
    int Step(int, int) override { return 1; }
  } stop;
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  for (int i = 0; i < 80; ++i) {
    const _FPOINT p(i, i, 0);
    layer.NewPnt(1, &p, 0);
  }
  std::vector<ControlPair> four{{{0, 0}, {1, 1}, 1}, {{0, 100}, {1, 101}, 1}, {{100, 100}, {101, 101}, 1},
                                {{100, 0}, {101, 1}, 1}};
  EXPECT_EQ(RectifyByTriangles(layer, four, OpsPlaneFrame(1, 1, 101, 101), &stop), 0);
  EXPECT_EQ(layer.GetPnt(2, 0)->GetP().x, 1);
  _FRECT b;
  layer.GetBounds(b);
  EXPECT_EQ(b.x1, 0);
}
