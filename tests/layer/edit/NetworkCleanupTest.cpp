/*
 * Runs single network cleanup functions on small layers: collapsing short arcs, straightening a
 * T-junction, squaring chamfers, sewing nodes at a sheet edge and crossing two lines. Coordinates
 * are chosen so that the results can be worked out by hand. After an edit the tests read nodes and
 * arcs back together, because a moved node must agree with the end vertices and node IDs of its
 * arcs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/edit/NetworkCleanup.h"

namespace {

int LiveNodes(const KvtLayer& layer) {
  int n = 0;
  for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i) n += layer.GetNode(i, 0) ? 1 : 0;
  return n;
}

}  // namespace

TEST(LayerNetworkCleanup, ShortArcsCollapseToTheExactMean) {
  // A star of three arcs of 0.1 at (cx, cy), each continued by a long arc;
  // the degree-layer place shows that the mean is not rounded to whole units.
  for (const _FPOINT c : {_FPOINT(0, 0), _FPOINT(139.5, 35.5)}) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const double x = c.x, y = c.y;
    b.Arc({{x, y}, {x + 0.1, y}});
    b.Arc({{x, y}, {x, y + 0.1}});
    b.Arc({{x - 0.1, y}, {x, y}});
    const int east = b.Arc({{x + 0.1, y}, {x + 5, y}});
    const int north = b.Arc({{x, y + 0.1}, {x, y + 5}});
    const int west = b.Arc({{x - 5, y}, {x - 0.1, y}});
    ASSERT_EQ(CollapseShortArcs(layer, 1), 1);
    EXPECT_EQ(LiveNodes(layer), 4);  // three far ends and the new node
    const int node = layer.GetArc(east)->N1;
    EXPECT_EQ(layer.GetArc(north)->N1, node);
    EXPECT_EQ(layer.GetArc(west)->N2, node);
    const _FPOINT p = layer.GetNode(node)->P;
    EXPECT_NEAR(p.x, x, 1e-12);
    // The mean of the four nodes that the short arcs join: in y (0 + 0 + 0.1 + 0) / 4 = 0.025,
    // while the x offsets 0.1 and -0.1 cancel.
    EXPECT_NEAR(p.y, y + 0.025, 1e-12);
    EXPECT_EQ(layer.GetArc(east)->AP[0].x, p.x);
    EXPECT_EQ(layer.GetArc(west)->AP[1].y, p.y);
    EXPECT_EQ(layer.GetNode(node)->nA, 3);
    for (int a = 1; a <= 3; ++a) EXPECT_EQ(layer.GetArc(a, 0), nullptr);
  }
}

TEST(LayerNetworkCleanup, ACollapseTellsTheChangeLogOfEveryArcItMoves) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const std::vector<int> shorts = {b.Arc({{0, 0}, {0.1, 0}}), b.Arc({{0, 0}, {0, 0.1}})};
  const int east = b.Arc({{0.1, 0}, {5, 0}});
  const int north = b.Arc({{0, 0.1}, {0, 5}});
  // Created after the arcs, so the log cannot hold hooks from building them.
  RecordingLayerServices log;
  AttachStandInProject(layer);
  ASSERT_EQ(CollapseShortArcs(layer, 1), 1);
  const auto told = [&](const std::string& hook, int id) {
    return std::find(log.calls.begin(), log.calls.end(), RecordedHook{hook, id}) != log.calls.end();
  };
  // The arcs that died and the arms whose ends moved onto the new node, before they changed.
  for (const int arc : {shorts[0], shorts[1], east, north}) EXPECT_TRUE(told("arc", arc)) << arc;
  const int node = layer.GetArc(east)->N1;
  EXPECT_EQ(layer.GetArc(north)->N1, node);
  EXPECT_TRUE(told("add-node", node));
  EXPECT_EQ(LayerEditFault(layer), "");
}

TEST(LayerNetworkCleanup, TJunctionMovesOntoTheThroughLine) {
  struct Case {
    double d;
    int result;
    _FPOINT node;
  } cases[] = {{0.5, 1, {0, 0}}, {0.2, 0, {0, 0.3}}};
  // The node lies 0.3 above the line y = 0 and about 0.42 from each neighbouring vertex, so 0.5
  // takes it in and 0.2 leaves it.
  for (const Case& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    b.Arc({{-5, 0}, {-0.3, 0}, {0, 0.3}});
    b.Arc({{0, 0.3}, {0.3, 0}, {5, 0}});
    b.Arc({{0, 0.3}, {0, 5}});
    const int node = layer.GetArc(3)->N1;
    EXPECT_EQ(StraightenTJunction(layer, node, c.d), c.result) << c.d;
    EXPECT_NEAR(layer.GetNode(node)->P.x, c.node.x, 1e-12) << c.d;
    EXPECT_NEAR(layer.GetNode(node)->P.y, c.node.y, 1e-12) << c.d;
    if (c.result) {
      EXPECT_EQ(layer.GetArc(1)->nAP, 2);  // the vertex next to the node went
      EXPECT_EQ(layer.GetArc(2)->nAP, 2);
      EXPECT_EQ(layer.GetArc(3)->AP[0].y, 0);
    }
  }
}

TEST(LayerNetworkCleanup, ShortChamfersAreSquared) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // The chamfer is about 0.28 long, under the limit of 0.5; its neighbours x = 0 and y = 10.2,
  // extended, meet at (0, 10.2).
  b.Arc({{0, 0}, {0, 10}, {0.2, 10.2}, {10, 10.2}});
  EXPECT_EQ(SquareShortCorners(layer, 0.5), 1);
  const _ARC* a = layer.GetArc(1);
  ASSERT_EQ(a->nAP, 3);
  EXPECT_NEAR(a->AP[1].x, 0, 1e-12);
  EXPECT_NEAR(a->AP[1].y, 10.2, 1e-12);
}

TEST(LayerNetworkCleanup, SewingAcrossASheetEdge) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{990, 5}, {999.995, 5}});
  b.Arc({{1000.005, 5.002}, {1010, 5}});
  b.Arc({{990, 50}, {999.99, 50}});  // no partner across
  // The facing ends lie 0.005 either side of x = 1000 and 0.002 apart in y; they become one node
  // at exactly 1000 and the mean y.
  EXPECT_EQ(SewNodesAtX(layer, 1000, 0.05, 0.05), 1);
  const _NODE* n = layer.GetNode(layer.GetArc(1)->N2);
  EXPECT_EQ(n->P.x, 1000);
  EXPECT_NEAR(n->P.y, 5.001, 1e-12);
  EXPECT_EQ(layer.GetArc(2)->N1, layer.GetArc(1)->N2);
  // Both nodes of the third arc lie on y = 50, but 9.99 apart in x, so they are not joined.
  EXPECT_EQ(SewNodesAtY(layer, 50, 0.05, 0.05), 0);
}

TEST(LayerNetworkCleanup, CrossLinesNear) {
  const _FPOINT p = CrossLinesNear({0, 0}, {1, 0}, {0.5, 1}, {0.5, 2});
  EXPECT_DOUBLE_EQ(p.x, 0.5);
  EXPECT_DOUBLE_EQ(p.y, 0);
  const _FPOINT far = CrossLinesNear({0, 0}, {1, 0}, {10, 1}, {10, 2});  // parameter 10 on the first line
  // The crossing (10, 0) is too far out, so the midpoint of the second and fourth points is
  // returned: (1 + 10) / 2 and (0 + 2) / 2. Parallel lines get the same fallback.
  EXPECT_DOUBLE_EQ(far.x, 5.5);
  EXPECT_DOUBLE_EQ(far.y, 1);
  const _FPOINT parallel = CrossLinesNear({0, 0}, {1, 0}, {0, 1}, {1, 1});
  EXPECT_DOUBLE_EQ(parallel.x, 1);
  EXPECT_DOUBLE_EQ(parallel.y, 0.5);
}
