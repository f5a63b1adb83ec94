#include <gtest/gtest.h>

#include <cmath>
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

// When the four-corner map of the first four pairs fails for a corner of
// the widened box, the box corners take their targets from the affine map
// of the first three pairs, or from the similarity of the first two when
// those three lie on a line; with neither, no corners are added and what no
// triangle holds is deleted or loses its label point.
TEST(LayerRectifyByTriangles, BoxCornersFromTheFallbackFits) {
  struct Case {
    const char* name;
    std::vector<_FPOINT> p;
    double c[6];  // every target is (c0 x + c1 y + c2, c3 x + c4 y + c5)
    _FPOINT inside, outside;  // outside the control points' hull
    bool cornersAdded;
  };
  const Case cases[] = {
      {"affine", {{0, 70}, {0, 40}, {30, 40}, {10, 90}}, {2, 1, 10, -1, 3, 5}, {10, 60}, {28, 85}, true},
      {"similarity", {{60, 80}, {40, 90}, {20, 100}, {20, 30}}, {2, 1, 5, -1, 2, 7}, {30, 60}, {55, 95}, true},
      {"none", {{50, 30}, {50, 30}, {10, 80}, {10, 80}, {20, 20}, {80, 20}, {50, 80}}, {1, 0, 1, 0, 1, 1},
       {50, 40}, {95, 95}, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    auto map = [&](const _FPOINT& q) {
      return _FPOINT(t.c[0] * q.x + t.c[1] * q.y + t.c[2], t.c[3] * q.x + t.c[4] * q.y + t.c[5], 0);
    };
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
    layer.NewPnt(1, &t.inside, 0);
    layer.NewPnt(1, &t.outside, 0);
    const _FPOINT run[2] = {t.inside, t.outside};
    const int arc = layer.AddArc(run, 2, 0);
    layer.UpdateAllBounds();
    std::vector<ControlPair> pairs;
    for (const _FPOINT& q : t.p) pairs.push_back({q, map(q), 1});
    ASSERT_EQ(RectifyByTriangles(layer, pairs, OpsPlaneFrame(0, 0, 100, 100), nullptr), 1);
    const _FPOINT in = map(t.inside), out = map(t.outside);
    ASSERT_TRUE(layer.GetPnt(1, 0));
    EXPECT_NEAR(layer.GetPnt(1, 0)->GetP().x, in.x, 1e-6);
    EXPECT_NEAR(layer.GetPnt(1, 0)->GetP().y, in.y, 1e-6);
    if (t.cornersAdded) {
      ASSERT_EQ(OpsLiveCount(layer, KIND_PNT), 2);
      EXPECT_NEAR(layer.GetPnt(2, 0)->GetP().x, out.x, 1e-6);
      EXPECT_NEAR(layer.GetPnt(2, 0)->GetP().y, out.y, 1e-6);
      ASSERT_TRUE(layer.GetArc(arc, 0));
      EXPECT_NEAR(layer.GetArc(arc, 0)->AP[1].x, out.x, 1e-6);
    } else {
      EXPECT_EQ(OpsLiveCount(layer, KIND_PNT), 1);
      EXPECT_EQ(OpsLiveCount(layer, KIND_ARC), 0);  // its far vertex lies in no triangle
    }
  }
}

// Without box corners a label point that no triangle holds is dropped
// (z 0) while its arc, inside the triangles, moves.
TEST(LayerRectifyByTriangles, ALabelPointOutsideTheTrianglesIsDropped) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  const _FPOINT run[2] = {{40, 30}, {60, 30}};
  const int arc = layer.AddArc(run, 2, 0);
  const _FPOINT far(95, 95, 0);
  layer.NewPnt(1, &far, 0);
  layer.UpdateAllBounds();
  layer.GetArc(arc, 0)->CP = _FPOINT(90, 5, 1);
  std::vector<ControlPair> pairs;
  for (const _FPOINT& q : std::vector<_FPOINT>{{50, 30}, {50, 30}, {10, 80}, {10, 80}, {20, 20}, {80, 20}, {50, 80}})
    pairs.push_back({q, _FPOINT(q.x + 1, q.y + 1, 0), 1});
  ASSERT_EQ(RectifyByTriangles(layer, pairs, OpsPlaneFrame(0, 0, 100, 100), nullptr), 1);
  const _ARC* a = layer.GetArc(1, 0);
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->AP[0].x, 41, 1e-6);
  EXPECT_EQ(a->CP.z, 0);
}

// On a layer whose frame is a paper sheet the targets are millimetres on
// that sheet: pairs whose targets are their measured places in millimetres
// (1:10,000, a tenth of the world values) leave every element where it was,
// nodes and points as well as arc vertices.
TEST(LayerRectifyByTriangles, TargetsOnAPaperFrameAreMillimetresOnTheSheet) {
  const _COORDINFO paper = OpsPaperFrame(100, 100, 10000);
  CoordInfo sheet;
  sheet.SetData(paper);
  KvtLayer layer;
  layer.SetCoordInfo(paper);
  ASSERT_TRUE(layer.IsPaper());
  const _FPOINT v[3] = {{100, 100, 0}, {500, 800, 0}, {900, 300, 0}};
  layer.AddArc(v, 3, 0);
  const _FPOINT pt(400, 400, 0);
  layer.NewPnt(1, &pt, 0);
  layer.UpdateAllBounds();
  std::vector<ControlPair> pairs;
  for (const _FPOINT& q : std::vector<_FPOINT>{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {500, 500}}) {
    _FPOINT world;
    sheet.MmToWorld(_FPOINT(q.x / 10, q.y / 10, 0), world);
    ASSERT_NEAR(world.x, q.x, 1e-6);  // the sheet's millimetres are a tenth of the world's metres
    pairs.push_back({q, _FPOINT(q.x / 10, q.y / 10, 0), 1});
  }
  ASSERT_EQ(RectifyByTriangles(layer, pairs, paper, nullptr), 1);
  const _ARC* a = layer.GetArc(1, 0);
  ASSERT_TRUE(a);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a->AP[k].x, v[k].x, 1e-6);
    EXPECT_NEAR(a->AP[k].y, v[k].y, 1e-6);
  }
  ASSERT_TRUE(layer.GetPnt(1, 0));
  EXPECT_NEAR(layer.GetPnt(1, 0)->GetP().x, 400, 1e-6);
  for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = layer.GetNode(i, 0))
      EXPECT_TRUE(std::fabs(n->P.x - 100) < 1e-6 || std::fabs(n->P.x - 900) < 1e-6) << n->P.x;
}
