/*
 * Builds small networks whose arc ends nearly meet, lets PrepareNetwork close the gaps, and checks
 * the number of joins, the live arcs and nodes, and the links between them. The first argument
 * combines a mode in its low bits with flags, and the second is the joining tolerance in layer
 * units. Merged nodes and arcs keep their ids as dead entries, so results are counted with
 * LiveCount and not by table size. The grid search for partners is also held against a plain scan
 * over random networks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/route/NetworkPrepare.h"
#include "util/HxProgress.h"

namespace {

// 0.1 mm on the map sheet as a length of the layer.
double SheetTolerance(const KvtLayer& layer) {
  // Stays 0 if the conversion sets nothing, which the caller's check for a positive tolerance then
  // catches.
  double t = 0;
  layer.MmToWorldLength(0.1, 1, t);
  return t;
}

int LiveCount(const KvtLayer& layer, int kind) {
  int n = 0;
  for (int id = 1; id <= layer.GetTableCount(kind); ++id) n += layer.IsLive(kind, id, 0) ? 1 : 0;
  return n;
}

// The arc-node links hold together after an edit.
void ExpectLinked(const KvtLayer& layer) { EXPECT_EQ(LayerEditFault(layer, false), ""); }

}  // namespace

TEST(KvtLayerNetPrepare, DanglingEndsCloserThanTheToleranceMerge) {
  for (double gapMm : {0.05, 0.2}) {
    KvtLayer layer;
    const double h = SheetTolerance(layer);
    ASSERT_GT(h, 0);
    // The gap scales with the tolerance: 0.05 mm gives half of h and must close, 0.2 mm gives
    // twice h and must stay.
    const double gap = h * gapMm / 0.1;
    LayerBuilder b(layer);
    b.Arc({{-100 * h, 0}, {0, 0}});
    b.Arc({{gap, 0}, {100 * h, 0}});
    const int joins = layer.PrepareNetwork(0, h, 0, 0, nullptr, nullptr);
    if (gapMm < 0.1) {
      EXPECT_EQ(joins, 1);
      EXPECT_EQ(LiveCount(layer, KIND_ARC), 1);  // joined into one arc
      // Of four end nodes one is merged away, and the node then shared by two arcs disappears as
      // they become one, leaving the two outer ends.
      EXPECT_EQ(LiveCount(layer, KIND_NODE), 2);
    } else {
      EXPECT_EQ(joins, 0);
      EXPECT_EQ(LiveCount(layer, KIND_NODE), 4);
    }
    ExpectLinked(layer);
  }
}

TEST(KvtLayerNetPrepare, ANodeOfThreeArcsIsNoPartnerInModeZero) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{-10, 0}, {0, 0}});
  b.Arc({{0.5, 0}, {10, 0}});
  b.Arc({{0.5, 0}, {0.5, 10}});
  b.Arc({{0.5, 0}, {0.5, -10}});
  // The gap of 0.5 is well inside the tolerance of 1, so only the three arcs at the other node can
  // prevent the join.
  EXPECT_EQ(layer.PrepareNetwork(0, 1, 0, 0, nullptr, nullptr), 0);
}

TEST(KvtLayerNetPrepare, EqualDistancesGoToTheHighestNode) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{-10, 0}, {0, 0}});  // nodes 1, 2
  b.Arc({{0.5, 0}, {10, 0}});  // nodes 3, 4
  b.Arc({{0, 0.5}, {0, 10}});  // nodes 5, 6
  const int last = b.Arc({{0, -0.5}, {0, -10}});  // nodes 7, 8
  // Nodes 3, 5 and 7 all lie 0.5 from node 2 but at least 0.707 from each other, so with a
  // tolerance of 0.6 they compete for node 2 alone. Node 7 wins the tie and its arc then starts at
  // node 2.
  EXPECT_GE(layer.PrepareNetwork(0x1000, 0.6, 0, 0, nullptr, nullptr), 1);
  EXPECT_FALSE(layer.IsLive(KIND_NODE, 7, 0));
  EXPECT_EQ(layer.GetArc(last, 0)->N1, 2);
  ExpectLinked(layer);
}

// A tolerance of 0 is the layer's coordinate tolerance: ends half of it
// apart merge, ends three times it apart stay.
TEST(KvtLayerNetPrepare, AToleranceOfZeroIsTheCoordinateTolerance) {
  for (const double times : {0.5, 3.0}) {
    KvtLayer layer;
    const double eps = layer.GetEpsilon();
    ASSERT_GT(eps, 0);
    LayerBuilder b(layer);
    b.Arc({{-1, 0}, {0, 0}});
    b.Arc({{times * eps, 0}, {1, 0}});
    EXPECT_EQ(layer.PrepareNetwork(0x1000, 0, 0, 0, nullptr, nullptr), times < 1 ? 1 : 0) << times;
    // One merge leaves three of the four nodes: with 0x1000 the joined node stays between its two
    // arcs, whereas options of 0 would dissolve it.
    EXPECT_EQ(LiveCount(layer, KIND_NODE), times < 1 ? 3 : 4) << times;
    ExpectLinked(layer);
  }
}

TEST(KvtLayerNetPrepare, EndsJoinedByATwoVertexArcStayApart) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // The ends are 0.3 apart, within the tolerance, but merging them would collapse the only arc to
  // nothing.
  b.Arc({{0, 0}, {0.3, 0}});
  EXPECT_EQ(layer.PrepareNetwork(0, 1, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(LiveCount(layer, KIND_NODE), 2);
}

TEST(KvtLayerNetPrepare, ModeTwoSplitsASegmentAndMoveOnlyJustMoves) {
  for (int moveOnly = 0; moveOnly < 2; ++moveOnly) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int road = b.Arc({{0, 0}, {10, 0}});
    const int spur = b.Arc({{5, 10}, {5, 0.4}});
    const int joins = layer.PrepareNetwork(2 | (moveOnly ? 0x20000 : 0), 0.5, 0, 0, nullptr, nullptr);
    EXPECT_EQ(joins, 1);
    const _ARC* s = layer.GetArc(spur, 0);
    ASSERT_TRUE(s);
    // The spur ends 0.4 above the road, within 0.5, so its last vertex drops onto y = 0 whether or
    // not the road is split.
    EXPECT_DOUBLE_EQ(s->AP[1].y, 0);
    const _NODE* end = layer.GetNode(s->N2, 0);
    ASSERT_TRUE(end);
    // Moving alone leaves the spur's end with just its own arc and the road with its two vertices.
    // Otherwise the road is split at (5, 0), and its two halves meet the spur in a node of three
    // arcs.
    if (moveOnly) {
      EXPECT_EQ(end->nA, 1);
      EXPECT_EQ(layer.GetArc(road, 0)->nAP, 2);
      EXPECT_EQ(LiveCount(layer, KIND_ARC), 2);
    } else {
      EXPECT_EQ(end->nA, 3);
      EXPECT_EQ(LiveCount(layer, KIND_ARC), 3);
    }
    ExpectLinked(layer);
  }
}

TEST(KvtLayerNetPrepare, ModeThreeAttachesOnlyToVertices) {
  for (int withVertex = 0; withVertex < 2; ++withVertex) {
    KvtLayer layer;
    LayerBuilder b(layer);
    if (withVertex)
      b.Arc({{0, 0}, {5, 0}, {10, 0}});
    else
      b.Arc({{0, 0}, {10, 0}});
    b.Arc({{5, 10}, {5, 0.4}});
    // The spur's end is 0.4 from a vertex at (5, 0) but about 5 from the road's ends, so the
    // middle vertex decides; withVertex doubles as the expected number of joins.
    EXPECT_EQ(layer.PrepareNetwork(3, 0.5, 0, 0, nullptr, nullptr), withVertex);
    ExpectLinked(layer);
  }
}

TEST(KvtLayerNetPrepare, StopAtTheFirstReportChangesNothing) {
  struct Stop : HxProgress {
    int Step(int, int) override { return 1; }
  } stop;
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{-10, 0}, {0, 0}});
  b.Arc({{0.1, 0}, {10, 0}});
  // The gap of 0.1 would close under this tolerance, so the four remaining nodes are due to the
  // stop.
  EXPECT_EQ(layer.PrepareNetwork(0, 1, 0, 0, nullptr, &stop), 0);
  EXPECT_EQ(LiveCount(layer, KIND_NODE), 4);
}

TEST(KvtLayerNetPrepare, GridPartnerSearchMakesTheQuadraticScansJoins) {
  int total = 0;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    KvtLayer layer;
    LayerBuilder b(layer);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 30), jitter(-0.4, 0.4);
    for (int k = 0; k < 150; ++k) {
      // Rounding to whole coordinates and then shifting by up to 0.4 gathers ends around common
      // points, so many fall within 0.5 of each other.
      const _FPOINT p(std::round(u(rng)) + jitter(rng), std::round(u(rng)) + jitter(rng));
      const _FPOINT q(std::round(u(rng)) + jitter(rng), std::round(u(rng)) + jitter(rng));
      if (p.x != q.x || p.y != q.y) b.Arc({p, q});
    }
    for (int options : {0, 0x1000, 1, 0x8000}) {
      // Preparation edits the layer in place, so every option and both searches need a fresh copy.
      std::unique_ptr<KvtLayer> grid(layer.Dup(1)), scan(layer.Dup(1));
      const int a = PrepareNetworkWith(*grid, options, 0.5, 0, 0, nullptr, nullptr, nullptr, 0);
      const int c = PrepareNetworkWith(*scan, options, 0.5, 0, 0, nullptr, nullptr, nullptr, 1);
      EXPECT_EQ(a, c) << seed << " " << options;
      total += a;
      ExpectLinked(*grid);
      ASSERT_EQ(grid->GetTableCount(KIND_ARC), scan->GetTableCount(KIND_ARC));
      ASSERT_EQ(grid->GetTableCount(KIND_NODE), scan->GetTableCount(KIND_NODE));
      // Equal table sizes allow a comparison id by id: the same nodes must have survived, with the
      // same number of arcs, not merely as many.
      for (int id = 1; id <= grid->GetTableCount(KIND_NODE); ++id) {
        const _NODE* g = grid->GetNode(id, 0);
        const _NODE* s = scan->GetNode(id, 0);
        ASSERT_EQ(g != nullptr, s != nullptr) << id;
        if (g) {
          EXPECT_EQ(g->nA, s->nA);
        }
      }
    }
  }
  // Two searches that both joined nothing would agree as well, so the total guards against an
  // empty comparison.
  EXPECT_GT(total, 20);  // the networks had gaps to close
}

TEST(KvtLayerNetPrepare, DegreeFrameToleranceIsALengthInDegrees) {
  // Gaps of half and twice the tolerance, in degrees. Were the tolerance taken as metres, the
  // smaller gap, about 4.5 m on the ground here, would not close.
  for (double gap : {0.00005, 0.0002}) {
    KvtLayer layer;
    layer.SetCoordType(2);
    const _FPOINT corners[4] = {{135, 35}, {135, 36}, {136, 36}, {136, 35}};
    layer.SetCorners(corners);
    LayerBuilder b(layer);
    b.Arc({{135.4, 35.5}, {135.5, 35.5}});
    b.Arc({{135.5 + gap, 35.5}, {135.6, 35.5}});
    EXPECT_EQ(layer.PrepareNetwork(0x1000, 0.0001, 0, 0, nullptr, nullptr), gap < 0.0001 ? 1 : 0) << gap;
  }
}
