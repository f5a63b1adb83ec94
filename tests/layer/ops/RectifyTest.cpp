#include <gtest/gtest.h>

#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/edit/EditSteps.h"

TEST(LayerRectify, MarkedCornersFirstThenByPosition) {
  std::vector<ControlPair> live{{{9, 9}, {}, -3}, {{0, 0}, {}, -1}, {{0, 9}, {}, -2}, {{5, 5}, {}, 2},
                                {{9, 0}, {}, -4}};
  std::vector<ControlPair> out;
  ASSERT_EQ(PickCornerControlPoints(live, out), 1);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].P.x, 0);
  EXPECT_EQ(out[1].P.y, 9);
  EXPECT_EQ(out[2].P.x, 9);
  EXPECT_EQ(out[3].P.y, 0);
  EXPECT_EQ(out[4].W, 2);
  // Three marked: picked by position from all of them.
  live.pop_back();
  live.push_back({{8.7, 0.4}, {}, 0});
  ASSERT_EQ(PickCornerControlPoints(live, out), 1);
  EXPECT_EQ(out[3].P.x, 8.7);
  // Two points: the ones nearest the lower-left and upper-right corners.
  ASSERT_EQ(PickCornerControlPoints({{{1, 1}, {}, 0}, {{7, 8}, {}, 0}}, out), 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].P.x, 7);
  EXPECT_EQ(PickCornerControlPoints({{{1, 1}, {}, 0}}, out), 0);
}

TEST(LayerRectify, SameCornersLeaveTheLayerWhereItIs) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int arc = b.Arc({{10, 20}, {30, 70}, {90, 40}});
  layer.UpdateAllBounds();
  std::vector<ControlPair> pts{{{0, 0}, {0, 0}, -1}, {{0, 100}, {0, 100}, -2}, {{100, 100}, {100, 100}, -3},
                               {{100, 0}, {100, 0}, -4}};
  int failures = -1;
  ASSERT_EQ(RectifyFourCornerEx(layer, pts, OpsPlaneFrame(0, 0, 100, 100), nullptr, &failures, 0), 1);
  EXPECT_EQ(failures, 0);
  EXPECT_NEAR(layer.GetArc(arc, 0)->AP[1].x, 30, 1e-9);
  EXPECT_NEAR(layer.GetArc(arc, 0)->AP[1].y, 70, 1e-9);
  // A doubling map moves the vertex to twice its place.
  std::vector<ControlPair> twice{{{0, 0}, {0, 0}, -1}, {{0, 100}, {0, 200}, -2}, {{100, 100}, {200, 200}, -3},
                                 {{100, 0}, {200, 0}, -4}};
  ASSERT_EQ(RectifyFourCornerEx(layer, twice, OpsPlaneFrame(0, 0, 200, 200), nullptr, &failures, 0), 1);
  EXPECT_NEAR(layer.GetArc(arc, 0)->AP[2].x, 180, 1e-9);
  EXPECT_NEAR(twice[1].P.y, 200, 1e-9);  // the pairs' P move too
  std::vector<ControlPair> three(twice.begin(), twice.begin() + 3);
  EXPECT_EQ(RectifyFourCorner(layer, three, OpsPlaneFrame(0, 0, 1, 1), nullptr, &failures), 0);
  _FRECT fb;
  layer.GetBounds(fb);
  EXPECT_EQ(fb.x2, 200);
}

// A paper target frame reads the targets as millimetres on the sheet; the
// variant with option bit 0 takes them as world values. Deleted elements
// stay where they were.
TEST(LayerRectify, PaperTargetsInMillimetresAndDeletedElementsStay) {
  const _COORDINFO paper = OpsPaperFrame(100, 100, 10000);
  CoordInfo sheet;
  sheet.SetData(paper);
  _FPOINT mmCentre;
  sheet.MmToWorld(_FPOINT(5, 5, 0), mmCentre);
  const struct {
    const char* name;
    bool ex;
    int options;
    double x, y;
  } cases[] = {
      {"aligned: millimetres", false, 0, mmCentre.x, mmCentre.y},
      {"variant: millimetres", true, 0, mmCentre.x, mmCentre.y},
      {"variant with bit 0: world values", true, 1, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer layer;
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
    LayerBuilder b(layer);
    const int arc = b.Arc({{20, 20}, {50, 50}, {80, 80}});
    const int dead = b.Pnt(50, 50);
    layer.UpdateAllBounds();
    layer.GetPnt(dead, 1)->Status = 0;
    std::vector<ControlPair> pts{{{0, 0}, {0, 0}, -1}, {{0, 100}, {0, 10}, -2}, {{100, 100}, {10, 10}, -3},
                                 {{100, 0}, {10, 0}, -4}};
    int failures = -1;
    ASSERT_EQ(c.ex ? RectifyFourCornerEx(layer, pts, paper, nullptr, &failures, c.options)
                   : RectifyFourCorner(layer, pts, paper, nullptr, &failures),
              1);
    EXPECT_EQ(failures, 0);
    EXPECT_NEAR(layer.GetArc(arc, 0)->AP[1].x, c.x, 1e-6);
    EXPECT_NEAR(layer.GetArc(arc, 0)->AP[1].y, c.y, 1e-6);
    EXPECT_EQ(layer.GetPnt(dead, 1)->GetP().x, 50) << "a deleted point is not moved";
  }
}

// A fit the aligned form cannot use (three corners on one line) leaves the
// layer and its frame exactly as they were.
TEST(LayerRectify, AFailedFitLeavesTheLayerAsItWas) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  LayerBuilder b(layer);
  const int arc = b.Arc({{20, 20}, {50, 50}, {80, 80}});
  layer.UpdateAllBounds();
  std::vector<ControlPair> line{{{0, 0}, {0, 0}, -1}, {{10, 10}, {0, 100}, -2}, {{20, 20}, {100, 100}, -3},
                                {{30, 30}, {100, 0}, -4}};
  EXPECT_EQ(RectifyFourCorner(layer, line, OpsPlaneFrame(0, 0, 500, 500), nullptr, nullptr), 0);
  EXPECT_EQ(layer.GetArc(arc, 0)->AP[1].x, 50);
  _FRECT fb;
  layer.GetBounds(fb);
  EXPECT_EQ(fb.x2, 100);
  EXPECT_EQ(line[1].P.x, 10);
}

// Normal points on grid lines (kind 4: a line of one reference y, kind 5:
// one of one reference x) take part through the crossings of their lines,
// each with the x of its vertical and the y of its horizontal line.
TEST(LayerRectify, GridLinePointsCountThroughTheirCrossings) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  struct GridPoint {
    uint8_t kind;
    _FPOINT p, r;
  };
  const GridPoint points[] = {
      {4, {-5, 10}, {0, 1000}},  {4, {105, 12}, {0, 1000}},  // lower line, y 1000
      {4, {-5, 90}, {0, 2000}},  {4, {105, 92}, {0, 2000}},  // upper line, y 2000
      {5, {10, -5}, {5000, 0}},  {5, {12, 105}, {5000, 0}},  // left line, x 5000
      {5, {90, -5}, {6000, 0}},  {5, {92, 105}, {6000, 0}},  // right line, x 6000
      {1, {50, 50}, {5500, 1500}},
  };
  for (const GridPoint& g : points) {
    const int id = LayerEditSteps::AddNrmPnt(layer, g.p, &g.r);
    ASSERT_GT(id, 0);
    layer.GetNrmPnt(id, 0)->CoordType = g.kind;
  }
  std::vector<ControlPair> out;
  ASSERT_EQ(PickCornerNrmPnts(layer, out), 1);
  ASSERT_EQ(out.size(), 5u);
  const _FPOINT corners[4] = {{5000, 1000}, {5000, 2000}, {6000, 2000}, {6000, 1000}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out[static_cast<size_t>(k)].R.x, corners[k].x) << k;
    EXPECT_EQ(out[static_cast<size_t>(k)].R.y, corners[k].y) << k;
  }
  // Corner 1 lies where the lower line meets the left one.
  const _FPOINT c = out[0].P;
  EXPECT_NEAR(c.y, 10 + (c.x + 5) / 55, 1e-9);
  EXPECT_NEAR(c.x, 10 + (c.y + 5) / 55, 1e-9);
  EXPECT_EQ(out[4].R.x, 5500);
}
