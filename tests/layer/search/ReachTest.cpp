#include <gtest/gtest.h>

#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/route/Route.h"
#include "layer/search/Reach.h"

namespace {

std::vector<int> ReachIds(const HxArray<int>& a) { return std::vector<int>(a.GetData(), a.GetData() + a.GetSize()); }

// Nodes 1..4 along y = 0 joined by arcs 1..3 of length 1, and a separate
// arc 4 between nodes 5 and 6; the node field "v" is 7 at node 3.
struct ReachLine {
  KvtLayer layer;
  int v = -1;
  ReachLine() {
    LayerBuilder b(layer);
    b.Arc({{0, 0}, {1, 0}});
    b.Arc({{1, 0}, {2, 0}});
    b.Arc({{2, 0}, {3, 0}});
    b.Arc({{10, 0}, {11, 0}});
    KvtDb* t = layer.GetDb(KIND_NODE);
    t->AddFieldNamed(kFtReal, u"v", 0, 16);
    v = t->GetFieldCount() - 1;
    t->SetDouble(v, 3, 7);
  }
  std::vector<int> Selected(int kind) {
    HxArray<int> ids;
    layer.CollectByFlags(kind, ELEM_SELECTED, ids);
    return ReachIds(ids);
  }
};

}  // namespace

TEST(LayerReach, DistancesKeepPresetLabelsUnlessCheaper) {
  ReachLine l;
  std::vector<double> labels(7, 0);
  labels[3] = 5;  // a path of 2 is cheaper
  labels[4] = 1;  // cheaper than the path of 3
  ASSERT_EQ(FindDistances(l.layer, 1, labels.data(), -1, 0, 0, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(labels, (std::vector<double>{0, 0, 1, 2, 1, 0, 0}));
  std::vector<double> open(7, 0);
  ASSERT_EQ(FindDistances(l.layer, 1, open.data(), -1, 0, 0, 0, 0, -1, nullptr), 1);
  EXPECT_EQ(open[4], 3);
  EXPECT_EQ(open[5], 1e30);  // unreached stays unlabelled under a negative limit
  EXPECT_EQ(FindDistances(l.layer, 9, open.data(), -1, 0, 0, 0, 0, 0, nullptr), 0);
}

TEST(LayerReach, ReachStopsAtNodesInTheWindow) {
  struct Case {
    const char* name;
    int field;
    double low, high;
    std::vector<int> arcs;
  } cases[] = {
      {"stop at node 3", 0, 7, 7, {1, 2}},
      {"a window no node meets", 0, 100, 200, {1, 2, 3}},
      {"a missing field reads 0", 99, 0, 0, {1}},
  };
  for (const Case& c : cases) {
    ReachLine l;
    const int field = c.field == 0 ? l.v : c.field;
    l.layer.ChangeFlags(KIND_ARC, 4, 0, 1);
    EXPECT_EQ(SelectReach(l.layer, 1, field, c.low, c.high, 1, 0, 0, 0, 0, 0, 0, nullptr), 1) << c.name;
    EXPECT_EQ(l.Selected(KIND_ARC), c.arcs) << c.name;
  }
}

TEST(LayerReach, ReachSelectsNodesAndListsStops) {
  ReachLine l;
  ASSERT_EQ(SelectReach(l.layer, 1, l.v, 7, 7, 0, 1, 0, 1, 0, 0, 0, nullptr), 1);
  // The stop node and the dangling start.
  EXPECT_EQ(l.Selected(KIND_NODE), (std::vector<int>{1, 3}));
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(l.layer.GetNode(n)->Mark, 0);
  HxArray<int> arcs, reached, stops;
  EXPECT_EQ(ListReach(l.layer, 1, l.v, 7, 7, 0, 0, 0, arcs, reached, stops, nullptr), 2);
  EXPECT_EQ(ReachIds(arcs), (std::vector<int>{1, 2}));
  EXPECT_EQ(ReachIds(reached), (std::vector<int>{1, 2}));
  EXPECT_EQ(ReachIds(stops), (std::vector<int>{3}));
  EXPECT_EQ(ListReach(l.layer, 9, l.v, 7, 7, 0, 0, 0, arcs, reached, stops, nullptr), 0);
  EXPECT_EQ(SelectReach(l.layer, 9, l.v, 7, 7, 1, 1, 1, 1, 0, 0, 0, nullptr), 0);
}

TEST(LayerReach, NearestTargetTakesTheFirstListedOnATie) {
  ReachLine l;
  HxArray<int> nodes;
  double length = -1;
  HxArray<int> targets;
  targets.Add(3);
  targets.Add(1);
  ASSERT_EQ(FindRouteToNearest(l.layer, 2, targets, nodes, &length, -1, 0, 0, 0, 0, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(ReachIds(nodes), (std::vector<int>{2, 3}));
  EXPECT_EQ(length, 1);
  targets.RemoveAll();
  targets.Add(1);
  targets.Add(3);
  ASSERT_EQ(FindRouteToNearest(l.layer, 2, targets, nodes, &length, -1, 0, 0, 0, 0, 0, 10, nullptr, nullptr), 1);
  EXPECT_EQ(ReachIds(nodes), (std::vector<int>{2, 1}));
  targets.Add(2);
  ASSERT_EQ(FindRouteToNearest(l.layer, 2, targets, nodes, &length, -1, 0, 0, 0, 0, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(nodes.GetSize(), 0);
  EXPECT_EQ(length, 0);
  targets.RemoveAll();
  targets.Add(5);
  EXPECT_EQ(FindRouteToNearest(l.layer, 2, targets, nodes, &length, -1, 0, 0, 0, 0, 0, 0, nullptr, nullptr), 0);
}

// A node that is not live ends the rounds towards the targets as it ends
// those of a route: its arc is live (a damaged network), the rounds stop on
// it, and the target labelled before then is taken, not one only a later
// round would reach (to which no route then runs).
TEST(LayerReach, ANodeThatIsNotLiveEndsTheRoundsTowardsTheTargets) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});    // 1 start - 2
  b.Arc({{0, 0}, {0, 1}});    // 1 - 3, the node that goes
  b.Arc({{1, 0}, {2, 0}});    // 2 - 4
  b.Arc({{0, 0}, {0, -10}});  // 1 - 5, the far target
  b.Arc({{2, 0}, {3, 0}});    // 4 - 6, the near target two rounds on
  ASSERT_EQ(layer.GetTableCount(KIND_NODE), 6);
  layer.GetNode(3, 1)->Status = 0;
  HxArray<int> targets, nodes;
  targets.Add(5);
  targets.Add(6);
  double length = -1;
  ASSERT_EQ(FindRouteToNearest(layer, 1, targets, nodes, &length, -1, 0, 0, 0, 0, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(ReachIds(nodes), (std::vector<int>{1, 5}));
  EXPECT_EQ(length, 10);
  layer.GetNode(3, 1)->Status = 1;  // live again, so that the layer frees its arc list
}

TEST(LayerReach, TurnCosine) {
  EXPECT_DOUBLE_EQ(TurnCosine({0, 0}, {1, 0}, {2, 0}), 1);
  EXPECT_DOUBLE_EQ(TurnCosine({0, 0}, {1, 0}, {0, 0}), -1);
  EXPECT_NEAR(TurnCosine({0, 0}, {1, 0}, {1, 1}), 0, 1e-15);
  EXPECT_EQ(TurnCosine({1, 0}, {1, 0}, {2, 0}), 0);
  ReachLine l;
  EXPECT_DOUBLE_EQ(TurnCosineAtNode(l.layer, 1, 2, 3), 1);
}

// Straight on from A(0,0) over B(1,0) to C(2,0), or a right turn at B to
// D(1,1): with the turn term a straight step earns the node penalty back,
// a right angle leaves it, a U-turn pays it twice.
TEST(LayerReach, TurnTermOfTheRoundsTowardsASet) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});
  b.Arc({{1, 0}, {2, 0}});
  b.Arc({{1, 0}, {1, 1}});
  b.Arc({{1, 0}, {0.5, -0.001}});  // back towards A almost: a U-turn
  const int A = 1, B = 2, C = 3, D = 4;
  ASSERT_EQ(layer.GetTableCount(KIND_NODE), 5);
  for (const unsigned options : {0u, 1u}) {
    _ROUTESEARCH s;
    RouteSettings settings;
    s.Setup(&layer, settings, 0.5, nullptr);
    s.options = options;
    const int nodes = layer.GetTableCount(KIND_NODE);
    std::vector<uint8_t> target(static_cast<size_t>(nodes) + 1, 0);
    target[C] = target[D] = 1;
    std::vector<int> pred(static_cast<size_t>(nodes) + 1, 0);
    s.labels[A] = 0;
    EXPECT_GT(s.RelaxToSet(A, target, pred), 0);
    EXPECT_DOUBLE_EQ(s.labels[B], 1.5);
    EXPECT_EQ(pred[C], B);
    if (options == 0) {
      EXPECT_DOUBLE_EQ(s.labels[C], 2.5);
      EXPECT_DOUBLE_EQ(s.labels[D], 2.5);
    } else {
      EXPECT_DOUBLE_EQ(s.labels[C], 2.0);                     // earns 0.5 back
      EXPECT_NEAR(s.labels[D], 2.5, 1e-12);                   // right angle: cosine 0
      EXPECT_NEAR(s.labels[5], 1.5 + 0.5 + 0.5 + 0.5, 1e-3);  // U-turn at B: pays twice
    }
    if (options == 0) {
      EXPECT_NEAR(s.labels[5], 1.5 + 0.5 + 0.5, 1e-5);
    }
  }
  // A start outside the layer runs no round.
  _ROUTESEARCH s;
  s.Setup(&layer, RouteSettings{}, 0, nullptr);
  std::vector<uint8_t> none(s.labels.size(), 0);
  std::vector<int> pred(s.labels.size(), 0);
  EXPECT_EQ(s.RelaxToSet(99, none, pred), 0);
}
