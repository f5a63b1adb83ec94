#include <gtest/gtest.h>

#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

int StraightArcsBetween(const KvtLayer& layer, int a, int b) {
  int n = 0;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    const _ARC* arc = layer.GetArc(i, 0);
    if (arc && arc->nAP == 2 && ((arc->N1 == a && arc->N2 == b) || (arc->N1 == b && arc->N2 == a))) ++n;
  }
  return n;
}

int BorderNodeAt(const KvtLayer& layer, double x, double y) {
  for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = layer.GetNode(i, 0); n && n->P.x == x && n->P.y == y) return i;
  return 0;
}

}  // namespace

TEST(LayerFrameBorder, EmptyLayerGainsOneClosedArc) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 10, 5));
  ASSERT_GT(AddFrameBorder(layer, 0), 0);
  ASSERT_EQ(OpsLiveCount(layer, KIND_ARC), 1);
  const _ARC* a = layer.GetArc(1, 0);
  EXPECT_EQ(a->nAP, 5);
  EXPECT_EQ(a->N1, a->N2);
  EXPECT_NEAR(std::fabs(OpsRunArea(a->AP, 4)), 50, 1e-12);
  EXPECT_EQ(OpsLiveCount(layer, KIND_NODE), 1);
}

TEST(LayerFrameBorder, NodesOnEdgesJoinedInOrder) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 10, 10, 1e-3));
  LayerBuilder b(layer);
  // A cut from the left edge (a little off it) to the top edge.
  const int cut = b.Arc({{0.0004, 5}, {5, 5}, {5, 10}});
  // A node near the lower-left corner is reused for it.
  const int corner = b.Arc({{0.0002, 0.0001}, {3, 3}});
  // A vertex near the lower-right corner splits its arc there.
  const int bent = b.Arc({{8, 2}, {10.0003, -0.0002}, {9, 1}});
  layer.UpdateAllBounds();
  ASSERT_EQ(AddFrameBorder(layer, 0), 1);
  // The off-edge node moved onto the edge, and the arc end with it.
  const _ARC* c = layer.GetArc(cut, 0);
  EXPECT_EQ(c->AP[0].x, 0.0);
  EXPECT_EQ(layer.GetNode(c->N1, 0)->P.x, 0.0);
  // The near-corner node stands in for the corner.
  const int ll = layer.GetArc(corner, 0)->N1;
  EXPECT_EQ(BorderNodeAt(layer, 0, 0), ll);
  // The bent arc was split at its vertex by the corner.
  EXPECT_EQ(layer.GetArc(bent, 0)->nAP, 2);
  const int mid = c->N1;
  const int top = c->N2;
  const int ul = BorderNodeAt(layer, 0, 10);
  const int ur = BorderNodeAt(layer, 10, 10);
  ASSERT_TRUE(ul && ur && mid && top);
  EXPECT_EQ(StraightArcsBetween(layer, ll, mid), 1);
  EXPECT_EQ(StraightArcsBetween(layer, mid, ul), 1);
  EXPECT_EQ(StraightArcsBetween(layer, ul, top), 1);
  EXPECT_EQ(StraightArcsBetween(layer, top, ur), 1);
  EXPECT_EQ(StraightArcsBetween(layer, ll, ul), 0);  // the middle node lies between
  // Running again adds nothing.
  const int arcs = OpsLiveCount(layer, KIND_ARC);
  AddFrameBorder(layer, 0);
  EXPECT_EQ(OpsLiveCount(layer, KIND_ARC), arcs);
}

TEST(LayerFrameBorder, ExistingStraightJoinNotDoubled) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 10, 10));
  LayerBuilder b(layer);
  const int straight = b.Arc({{2, 10}, {4, 10}});
  const int bowed = b.Arc({{4, 10}, {5, 8}, {6, 10}});
  layer.UpdateAllBounds();
  AddFrameBorder(layer, 0);
  const _ARC* s = layer.GetArc(straight, 0);
  EXPECT_EQ(StraightArcsBetween(layer, s->N1, s->N2), 1);
  const _ARC* w = layer.GetArc(bowed, 0);
  EXPECT_EQ(StraightArcsBetween(layer, w->N1, w->N2), 1);  // a new straight arc beside the bowed one
  // Once more: every edge is joined already.
  const int arcs = layer.GetTableCount(KIND_ARC);
  EXPECT_EQ(AddFrameBorder(layer, 0), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_ARC), arcs);
}

TEST(LayerFrameBorder, SnapPointToSegment) {
  const _FRECT box(-0.1, -0.1, 10.1, 0.1);
  struct Case {
    _FPOINT p;
    int on;
    double x, y, s;
  } cases[] = {
      {{5, 0.05}, 1, 5, 0, 0.5},   // off the line, within the tolerance of both ends
      {{5, 0.2}, 0, 5, 0.2, 0},    // outside the box
      {{10.05, 0}, 0, 10.05, 0, 0}, // beyond the edge's end
      {{0, 0}, 1, 0, 0, 0},        // at the start
  };
  for (const Case& c : cases) {
    _FPOINT p = c.p;
    double s = -1;
    EXPECT_EQ(SnapPointToSegment(box, {0, 0}, {10, 0}, p, s, 0.1), c.on) << c.p.x << "," << c.p.y;
    EXPECT_DOUBLE_EQ(p.x, c.x);
    EXPECT_DOUBLE_EQ(p.y, c.y);
    if (c.on) {
      EXPECT_DOUBLE_EQ(s, c.s);
    }
  }
}
