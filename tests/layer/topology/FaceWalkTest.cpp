#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "layer/LayerBuilder.h"
#include "layer/topology/FaceWalk.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TraceRing.h"

namespace {


double RingArea(const KvtLayer& layer, const std::vector<int>& ring) {
  double area = 0;
  CalcRingArea(layer, ring.data(), static_cast<int>(ring.size()), &area);
  return area;
}

// Two squares of side 10 side by side sharing the arc a3 from (10,10) down
// to (10,0); arcs a1..a7 as numbered below, every list sorted.
struct TwoSquares {
  KvtLayer layer;
  int a[8] = {};
  TwoSquares() {
    LayerBuilder b(layer);
    a[1] = b.Arc({{0, 0}, {0, 10}});
    a[2] = b.Arc({{0, 10}, {10, 10}});
    a[3] = b.Arc({{10, 10}, {10, 0}});
    a[4] = b.Arc({{10, 0}, {0, 0}});
    a[5] = b.Arc({{10, 10}, {20, 10}});
    a[6] = b.Arc({{20, 10}, {20, 0}});
    a[7] = b.Arc({{20, 0}, {10, 0}});
    SortAllNodeArcs(layer);
  }
  int From(int s) const {
    const _ARC* arc = layer.GetArc(std::abs(s), 0);
    return s > 0 ? arc->N1 : arc->N2;
  }
};

}  // namespace

TEST(LayerFaceWalk, DirectionAngles) {
  struct Case {
    double dx, dy, angle;
  } cases[] = {
      {1, 0, 0},          {0, 1, std::numbers::pi / 2},      {-1, 0, std::numbers::pi},         {0, -1, 3 * std::numbers::pi / 2},
      {0, 0, std::numbers::pi / 2},    {1, 1, std::numbers::pi / 4},      {-1, 1, 3 * std::numbers::pi / 4}, {-1, -1, 5 * std::numbers::pi / 4},
      {1, -1, 7 * std::numbers::pi / 4}, {1e-31, -5, 3 * std::numbers::pi / 2}, {-3, 1e-31, std::numbers::pi},
  };
  for (const Case& c : cases) EXPECT_NEAR(ArcDirAngle(c.dx, c.dy), c.angle, 1e-12) << c.dx << "," << c.dy;
}

TEST(LayerFaceWalk, RingAreaSignFollowsTheWalk) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int cw = b.Arc({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}});
  double area = 0;
  const int forward[] = {cw}, backward[] = {-cw}, broken[] = {cw, 99};
  EXPECT_EQ(CalcRingArea(layer, forward, 1, &area), 1);
  EXPECT_DOUBLE_EQ(area, 1.0);
  EXPECT_EQ(CalcRingArea(layer, backward, 1, &area), 1);
  EXPECT_DOUBLE_EQ(area, -1.0);
  EXPECT_EQ(CalcRingArea(layer, broken, 2, &area), 0);
  EXPECT_DOUBLE_EQ(area, 1.0);
}

TEST(LayerFaceWalk, NodeListsFollowCounterClockwise) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int north = b.Arc({{0, 0}, {0, 5}});
  const int west = b.Arc({{-5, 0}, {0, 0}});
  const int east = b.Arc({{0, 0}, {5, 0}});
  // Two arcs leaving south-east in one direction: the third vertex decides.
  const int right = b.Arc({{0, 0}, {1, -1}, {3, -1}});
  const int left = b.Arc({{0, 0}, {1, -1}, {1, -3}});
  const int node = layer.GetArc(north, 0)->N1;
  ASSERT_EQ(SortNodeArcs(layer, node), 1);
  const _NODE* n = layer.GetNode(node, 0);
  EXPECT_EQ(std::vector<int>(n->A, n->A + n->nA), (std::vector<int>{east, north, -west, left, right}));
}

TEST(LayerFaceWalk, ComparatorIsAStrictWeakOrderWithCoincidentDirections) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    KvtLayer layer;
    LayerBuilder b(layer);
    std::uniform_int_distribution<int> dir(0, 2), step(-2, 2), len(2, 7);
    std::vector<NodeArcEntry> entries;
    int node = 0;
    for (int i = 0; i < 10; ++i) {
      const double dirs[3][2] = {{1, 0}, {1, 1}, {0, -1}};
      const int d = dir(rng);
      std::vector<_FPOINT> pts{{0, 0}, {dirs[d][0], dirs[d][1]}};
      for (int k = len(rng); k > 0; --k) pts.push_back({pts.back().x + step(rng), pts.back().y + step(rng)});
      if (pts.back().x == 0 && pts.back().y == 0) pts.back().x = 9;
      const int a = (i % 2) ? b.Arc(pts) : 0;
      if (a) {
        node = layer.GetArc(a, 0)->N1;
        entries.push_back({&layer, node, a});
        continue;
      }
      std::reverse(pts.begin(), pts.end());
      const int r = b.Arc(pts);
      node = layer.GetArc(r, 0)->N2;
      entries.push_back({&layer, node, -r});
    }
    for (const auto& x : entries) {
      EXPECT_FALSE(CompareArcsAtNode(x, x));
      for (const auto& y : entries) {
        if (x.arc != y.arc) {
          EXPECT_NE(CompareArcsAtNode(x, y), CompareArcsAtNode(y, x));
        }
        for (const auto& z : entries) {
          if (CompareArcsAtNode(x, y) && CompareArcsAtNode(y, z)) {
            EXPECT_TRUE(CompareArcsAtNode(x, z));
          }
        }
      }
    }
  }
}

TEST(LayerFaceWalk, NextArcModes) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int in = b.Arc({{-5, 0}, {0, 0}});
  const int up = b.Arc({{0, 5}, {0, 0}});     // ends at the node: entry -up
  const int right = b.Arc({{0, 0}, {5, 0}});  // starts there: +right
  const int down = b.Arc({{0, 0}, {0, -5}});
  const int node = layer.GetArc(in, 0)->N2;
  SortNodeArcs(layer, node);  // right, -up, -in, down
  EXPECT_EQ(NextArcAtNode(layer, node, -in, 0), down);
  EXPECT_EQ(NextArcAtNode(layer, node, down, 0), right);
  EXPECT_EQ(NextArcAtNode(layer, node, right, 2), down);   // -up, -in skipped
  EXPECT_EQ(NextArcAtNode(layer, node, 77, 0), 0);
  layer.GetArc(up, 0)->Flag |= 1;
  EXPECT_EQ(NextArcAtNode(layer, node, -in, 1), -up);
  EXPECT_EQ(NextArcAtNode(layer, node, -in, 3), 0);  // selected and forward: none
  EXPECT_EQ(NextArcByAngle(layer, node, -in, 0), down);
  EXPECT_EQ(NextArcByAngle(layer, node, right, 2), 0);  // -up follows
}

TEST(LayerFaceWalk, TwoNodeArcsContinueWithoutAngles) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {1, 0}});
  const int c = b.Arc({{1, 0}, {2, 5}});
  const int node = layer.GetArc(a, 0)->N2;
  EXPECT_EQ(NextArcAtNode(layer, node, -a, 0), c);
  EXPECT_EQ(NextArcAtNode(layer, node, -a, 2), c);
  EXPECT_EQ(NextArcAtNode(layer, node, c, 2), 0);
  EXPECT_EQ(NextArcAtNode(layer, node, -a, 1), 0);  // not selected
}

TEST(LayerFaceWalk, FacesOfTwoAdjacentSquares) {
  TwoSquares s;
  struct Case {
    int start;
    std::vector<int> ring;
    double area;
  } cases[] = {
      {s.a[1], {s.a[1], s.a[2], s.a[3], s.a[4]}, 100},
      {-s.a[3], {-s.a[3], s.a[5], s.a[6], s.a[7]}, 100},
      {-s.a[1], {-s.a[1], -s.a[4], -s.a[7], -s.a[6], -s.a[5], -s.a[2]}, -200},
  };
  for (const Case& c : cases) {
    std::vector<int> ring, byAngle;
    EXPECT_EQ(TraceFaceRing(s.layer, c.start, s.From(c.start), 0, 0, ring), 1);
    EXPECT_EQ(ring, c.ring);
    EXPECT_DOUBLE_EQ(RingArea(s.layer, ring), c.area);
    EXPECT_EQ(TraceFaceRingByAngle(s.layer, c.start, s.From(c.start), byAngle), 1);
    EXPECT_EQ(byAngle, c.ring);
  }
}

TEST(LayerFaceWalk, WalkInSetStepsOverOrStops) {
  TwoSquares s;
  const std::set<int> outline = {s.a[1], s.a[2], s.a[4], s.a[5], s.a[6], s.a[7]};
  std::vector<int> ring;
  // At (10,10) the shared arc is not in the set: the walk ends there ...
  EXPECT_EQ(TraceFaceRingInSet(s.layer, s.a[1], s.From(s.a[1]), outline, ring, 0), 4);
  // ... unless it may step over it, and then it goes round both squares.
  EXPECT_EQ(TraceFaceRingInSet(s.layer, s.a[1], s.From(s.a[1]), outline, ring, 1), 1);
  EXPECT_EQ(ring, (std::vector<int>{s.a[1], s.a[2], s.a[5], s.a[6], s.a[7], s.a[4]}));
}

TEST(LayerFaceWalk, ClosedArcsAndDeadEnds) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int square = b.Arc({{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}});
  const int spur = b.Arc({{0, 0}, {-3, -3}});
  const int thin = b.Arc({{10, 0}, {11, 1}, {10, 0}});
  SortAllNodeArcs(layer);
  std::vector<int> ring;
  const int corner = layer.GetArc(square, 0)->N1;
  EXPECT_EQ(TraceFaceRing(layer, square, corner, 0, 0, ring), 1);
  EXPECT_EQ(ring, std::vector<int>{square});

  EXPECT_EQ(TraceFaceRing(layer, thin, layer.GetArc(thin, 0)->N1, 0, 0, ring), 2);
  EXPECT_TRUE(layer.GetArc(thin, 0)->Flag & 4);

  // Out along the spur: a dead end, flagged unless dangles are kept.
  EXPECT_EQ(TraceFaceRing(layer, spur, corner, 0, 1, ring), 3);
  EXPECT_FALSE(layer.GetArc(spur, 0)->Flag & 4);
  EXPECT_EQ(TraceFaceRing(layer, spur, corner, 0, 0, ring), 3);
  EXPECT_TRUE(layer.GetArc(spur, 0)->Flag & 4);
}

// A square with a chain of three arcs hanging into it from a corner and a
// branch off the chain: walks into the chain end at its far node. Such a
// walk that met no node twice names its arcs, and a walk entering there
// ends the same way; the polygon build counts every such side as if it had
// walked it.
TEST(LayerFaceWalk, DeadEndWalksNameTheirPathAndTheBuildCountsThem) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
  const int c1 = b.Arc({{0, 0}, {2, 2}});
  const int c2 = b.Arc({{2, 2}, {4, 3}});
  const int c3 = b.Arc({{4, 3}, {6, 6}});
  b.Arc({{4, 3}, {7, 2}});
  SortAllNodeArcs(layer);
  std::vector<int> ring;
  FaceWalkMarks marks;
  const int r = TraceFaceRing(layer, c1, layer.GetArc(c1, 0)->N1, 0, 1, ring, marks);
  EXPECT_EQ(r, 3);
  ASSERT_GE(marks.deadTail.size(), 2u);
  EXPECT_EQ(marks.deadTail[0], c1);
  EXPECT_EQ(marks.deadTail[1], c2);
  for (size_t t = 1; t < marks.deadTail.size(); ++t) {
    const int x = marks.deadTail[t];
    const _ARC* a = layer.GetArc(std::abs(x), 0);
    FaceWalkMarks fresh;
    EXPECT_EQ(TraceFaceRing(layer, x, x > 0 ? a->N1 : a->N2, 0, 1, ring, fresh), r) << x;
  }
  (void)c3;
  // Every side walked on its own, as the build did before it knew dead ends.
  _POLBUILDSTAT want{};
  for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i) {
    const _NODE* n = layer.GetNode(i, 0);
    if (!n || !n->A) continue;
    for (int k = 0; k < n->nA; ++k) {
      FaceWalkMarks fresh;
      const int w = TraceFaceRing(layer, n->A[k], i, 0, 1, ring, fresh);
      want.nBroken += w == 2 || w == 4;
      want.nDangling += w == 3;
      want.nRepeated += w == 5;
    }
  }
  EXPECT_GT(want.nDangling, 2);
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(layer, 0, 1, 1, &st, 1, nullptr), 1);
  EXPECT_EQ(st.nDangling, want.nDangling);
  EXPECT_EQ(st.nBroken, want.nBroken);
  EXPECT_EQ(st.nRepeated, want.nRepeated);
  EXPECT_EQ(st.nPolygons, 1);
}

TEST(LayerFaceWalk, LollipopWalksEndWithFive) {
  // A stick from (0,0) to (5,0) with a triangle hung at its end. Round the
  // outside, the triangle is cut off and the walk returns along the stick;
  // with selected arcs only (the stick unselected), the walk comes back to
  // the triangle's first arc.
  struct Case {
    int mode;
    int flagsStick, flagsRepeated;
  } cases[] = {
      {0x1000, 4, 0},
      {0x1001, 0, 0x20000},
  };
  for (const Case& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int stick = b.Arc({{0, 0}, {5, 0}});
    const int r1 = b.Arc({{5, 0}, {8, -3}});
    const int r2 = b.Arc({{8, -3}, {8, 3}});
    const int r3 = b.Arc({{8, 3}, {5, 0}});
    for (int r : {r1, r2, r3}) layer.GetArc(r, 0)->Flag |= 1;
    SortAllNodeArcs(layer);
    std::vector<int> ring;
    EXPECT_EQ(TraceFaceRing(layer, stick, layer.GetArc(stick, 0)->N1, c.mode, 0, ring), 5);
    EXPECT_EQ(layer.GetArc(stick, 0)->Flag & 4, static_cast<uint32_t>(c.flagsStick));
    EXPECT_EQ(layer.GetArc(r1, 0)->Flag & 0x20000, static_cast<uint32_t>(c.flagsRepeated));
    if (c.flagsRepeated) {
      EXPECT_TRUE(layer.GetArc(r3, 0)->Flag & 4);
      EXPECT_TRUE(layer.GetNode(layer.GetArc(r3, 0)->N2, 0)->Flag & 4);
    }
  }
}

TEST(LayerFaceWalk, ASideLoopIsCutOff) {
  // A square with a triangle hanging inside from its corner (0,0): the walk
  // that starts on the top edge passes the corner twice and keeps only the square.
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({{0, 0}, {0, 10}});
  const int a2 = b.Arc({{0, 10}, {10, 10}});
  const int a3 = b.Arc({{10, 10}, {10, 0}});
  const int a4 = b.Arc({{10, 0}, {0, 0}});
  b.Arc({{0, 0}, {3, 1}});
  b.Arc({{3, 1}, {1, 3}});
  b.Arc({{1, 3}, {0, 0}});
  SortAllNodeArcs(layer);
  std::vector<int> ring;
  EXPECT_EQ(TraceFaceRing(layer, a2, layer.GetArc(a2, 0)->N1, 0, 0, ring), 1);
  EXPECT_EQ(ring, (std::vector<int>{a2, a3, a4, a1}));
}

TEST(LayerFaceWalk, DamagedListsEndTheWalk) {
  TwoSquares s;
  // A node list naming an arc out of range and one naming an arc twice.
  _NODE* corner = s.layer.GetNode(s.From(s.a[2]), 0);
  corner->A[0] = 999;
  std::vector<int> ring;
  const int r = TraceFaceRing(s.layer, s.a[1], s.From(s.a[1]), 0, 0, ring);
  EXPECT_GE(r, 1);
  EXPECT_LE(r, 5);
  _NODE* mid = s.layer.GetNode(s.From(s.a[5]), 0);
  for (int i = 0; i < mid->nA; ++i) mid->A[i] = s.a[5];
  for (int start : {s.a[1], -s.a[1], s.a[5], -s.a[3], s.a[7]}) {
    const int q = TraceFaceRing(s.layer, start, s.From(start), 0, 0, ring);
    EXPECT_GE(q, 1);
    EXPECT_LE(q, 5);
    TraceFaceRingByAngle(s.layer, start, s.From(start), ring);
    TraceFaceRingInSet(s.layer, start, s.From(start), {1, 2, 3, 4, 5, 6, 7}, ring, 1);
  }
  LayerBuilder(s.layer).Delete(KIND_ARC, s.a[2]);
  EXPECT_EQ(TraceFaceRing(s.layer, s.a[1], s.From(s.a[1]), 0, 0, ring), 4);
}

TEST(LayerFaceWalk, HoleRingRoundTwoAdjacentHoles) {
  TwoSquares s;
  // The shared arc is listed twice and never walked: the ring goes round
  // both squares, answered clockwise.
  std::map<int, int> counts;
  for (int i = 1; i <= 7; ++i) counts[s.a[i]] = i == 3 ? 2 : 1;
  std::vector<int> ring;
  ASSERT_EQ(TraceRingList(s.layer, counts, ring), 1);
  EXPECT_EQ(ring.size(), 6u);
  EXPECT_DOUBLE_EQ(RingArea(s.layer, ring), 200);
  std::vector<int> listed;
  for (int i : {1, 2, 4, 5, 6, 7}) listed.push_back(-s.a[i]);
  ASSERT_EQ(TraceRingVector(s.layer, listed, ring), 1);
  EXPECT_DOUBLE_EQ(RingArea(s.layer, ring), 200);
  // A dead arc met before a ring closes ends the whole search.
  LayerBuilder(s.layer).Delete(KIND_ARC, s.a[2]);
  EXPECT_EQ(TraceRingVector(s.layer, listed, ring), 0);
}
