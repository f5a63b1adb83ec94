// Cutting arcs at their contacts, arc clean-up, duplicate arcs, vertex
// snapping and the arc network queries, with GEOS judging the planar network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/topology/ArcCleanup.h"
#include "layer/topology/ArcIntersect.h"
#include "layer/topology/NetworkQueries.h"
#include "layer/topology/Rings.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/topology/Topology.h"
#include "layer/topology/VertexSnap.h"
#include "util/HxProgress.h"

#include "layer/LayerGeosKit.h"

namespace {

using Line = std::vector<_FPOINT>;

int LiveArcs(const KvtLayer& L) {
  int n = 0;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) n += L.GetArc(i) && L.GetArc(i)->Status == 1;
  return n;
}

// Live nodes by degree (entries in their arc lists).
std::map<int, int> DegreeCounts(const KvtLayer& L) {
  std::map<int, int> out;
  for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = L.GetNode(i); n && n->Status == 1) ++out[n->nA];
  return out;
}

// The live nodes whose degree is not 2, as points.
std::vector<_FPOINT> BranchNodes(const KvtLayer& L) {
  std::vector<_FPOINT> out;
  for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = L.GetNode(i); n && n->Status == 1 && n->nA != 2) out.push_back(n->P);
  return out;
}

double TotalLength(const KvtLayer& L) {
  double s = 0;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = L.GetArc(i);
    if (!a || a->Status != 1) continue;
    for (int k = 0; k + 1 < a->nAP; ++k) s += std::hypot(a->AP[k + 1].x - a->AP[k].x, a->AP[k + 1].y - a->AP[k].y);
  }
  return s;
}

// A progress object that asks to stop at its n-th poll.
class StopAfter : public HxProgress {
public:
  explicit StopAfter(int n) : left(n) {}
  int Step(int, int) override { return --left <= 0 ? (SetCancel(1), 1) : 0; }
  int left;
};

}  // namespace

// ---- pair routine ------------------------------------------------------------------------------------

TEST(ArcIntersect, ContactsOfOneSegmentPair) {
  struct Case {
    const char* name;
    Line a, b;
    int options;
    std::vector<_FPOINT> points;  // with their z codes
  };
  const std::vector<Case> cases = {
      {"X crossing", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, 7, {{5, 5, 2}}},
      {"coinciding ends", {{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, 7, {}},
      {"end to end collinear", {{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}, 7, {}},
      {"identical", {{0, 0}, {10, 0}}, {{0, 0}, {10, 0}}, 7, {{0, 0, -1}, {10, 0, -1}}},
      {"identical reversed", {{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}, 7, {{0, 0, -1}, {10, 0, -1}}},
      {"contained overlap", {{0, 0}, {10, 0}}, {{3, 0}, {6, 0}}, 7, {{3, 0, 1}, {6, 0, 1}}},
      // A partial overlap is cut at both of its ends: 5 inside A, 10 inside B.
      {"partial overlap", {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, 7, {{5, 0, 1}, {10, 0, 1}}},
      {"partial overlap, shorter first", {{5, 0}, {12, 0}}, {{0, 0}, {10, 0}}, 7, {{5, 0, 1}, {10, 0, 1}}},
      {"overlap without option 1", {{0, 0}, {10, 0}}, {{3, 0}, {6, 0}}, 6, {}},
      {"crossing without option 2", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, 5, {}},
      {"parallel apart", {{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}, 7, {}},
      {"T: end of B on the inside of A", {{0, 0}, {10, 0}}, {{5, 5}, {5, 0}}, 7, {{5, 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer L;
    LayerBuilder b(L);
    const int a1 = b.Arc(c.a), a2 = b.Arc(c.b);
    HxArray<_FPOINT> pts;
    const int r = CrossArcPair(L, a1, a2, c.options, nullptr, &pts);
    ASSERT_EQ(pts.GetSize(), static_cast<int64_t>(c.points.size()));
    EXPECT_EQ(r, c.points.empty() ? 0 : 1);
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_NEAR(pts[i].x, c.points[i].x, 1e-12);
      EXPECT_NEAR(pts[i].y, c.points[i].y, 1e-12);
      EXPECT_EQ(pts[i].z, c.points[i].z);
    }
    EXPECT_EQ(L.TestArcFlags(a1, ELEM_ERROR) != 0, !c.points.empty());
  }
}

// Near-touching pairs at the edge of the layer's tolerance (1e-6): a touch
// is a matter of distance, whatever the segments' lengths.
TEST(ArcIntersect, ContactsAtTheToleranceEdgeGoByDistance) {
  struct Case {
    const char* name;
    Line a, b;
    std::vector<_FPOINT> points;  // with their z codes
  };
  const std::vector<Case> cases = {
      // Segments 0.5 mm long crossing square on: a crossing, not parallel.
      {"short X crossing", {{0, 0}, {4e-4, 4e-4}}, {{0, 4e-4}, {4e-4, 0}}, {{2e-4, 2e-4, 2}}},
      {"short T touching", {{0, 0}, {4e-4, 0}}, {{2e-4, 3e-4}, {2e-4, 0}}, {{2e-4, 0, 2}}},
      // A long segment's end half a tolerance short of another: a touch.
      {"end half a tolerance short", {{0, 0}, {1000, 0}}, {{500, 100}, {500, 5e-7}}, {{500, 0, 2}}},
      {"end half a tolerance beyond", {{0, 0}, {1000, 0}}, {{500, 100}, {500, -5e-7}}, {{500, 0, 2}}},
      {"end two tolerances short", {{0, 0}, {1000, 0}}, {{500, 100}, {500, 2e-6}}, {}},
      {"long parallel two tolerances apart", {{0, 0}, {1000, 0}}, {{0, 2e-6}, {1000, 2e-6}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer L;
    L.SetCoordInfo(OpsPlaneFrame(-10, -10, 1010, 110, 1e-6));
    LayerBuilder b(L);
    const int a1 = b.Arc(c.a), a2 = b.Arc(c.b);
    HxArray<_FPOINT> pts;
    CrossArcPair(L, a1, a2, 7, nullptr, &pts);
    ASSERT_EQ(pts.GetSize(), static_cast<int64_t>(c.points.size()));
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_NEAR(pts[i].x, c.points[i].x, 1e-9);
      EXPECT_NEAR(pts[i].y, c.points[i].y, 1e-9);
      EXPECT_EQ(pts[i].z, c.points[i].z);
    }
  }
}

TEST(ArcIntersect, PairRoutineRefusesBadIdsAndKeepsFlagsWithOption10) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a1 = b.Arc({{0, 0}, {10, 10}}), a2 = b.Arc({{0, 10}, {10, 0}});
  EXPECT_EQ(CrossArcPair(L, 0, a2, 7, nullptr, nullptr), 0);
  EXPECT_EQ(CrossArcPair(L, a1, 99, 7, nullptr, nullptr), 0);
  EXPECT_EQ(CrossArcPair(L, a1, a2, 7 | kCrossKeepFlags, nullptr, nullptr), 1);
  EXPECT_EQ(L.TestArcFlags(a1, ELEM_ERROR), 0);
  // An area ring that leaves the crossing outside.
  HxArray<_FPOINT> area;
  for (_FPOINT p : {_FPOINT(6, 6), _FPOINT(9, 6), _FPOINT(9, 9), _FPOINT(6, 9), _FPOINT(6, 6)}) area.Add(p);
  EXPECT_EQ(CrossArcPair(L, a1, a2, 7, &area, nullptr), 0);
}

// ---- whole-layer cutting ------------------------------------------------------------------------------

TEST(ArcIntersect, XCrossingBecomesOneNodeOfDegreeFour) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {10, 10}});
  b.Arc({{0, 10}, {10, 0}});
  int count = 0;
  ASSERT_EQ(IntersectArcs(L, 3, 0, nullptr, nullptr, &count, nullptr), 1);
  EXPECT_GT(count, 0);
  EXPECT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(LiveArcs(L), 4);
  EXPECT_EQ(DegreeCounts(L), (std::map<int, int>{{1, 4}, {4, 1}}));
  const std::vector<_FPOINT> branch = BranchNodes(L);
  const auto centre = std::find_if(branch.begin(), branch.end(), [](const _FPOINT& p) { return p.x == 5 && p.y == 5; });
  EXPECT_NE(centre, branch.end());
}

TEST(ArcIntersect, SelfCrossingArcGetsOneMergedNode) {
  KvtLayer L;
  LayerBuilder b(L);
  // A figure with its first and last segments crossing at (5, 5).
  b.Arc({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
  ASSERT_EQ(IntersectArcs(L, 3, 0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(DegreeCounts(L), (std::map<int, int>{{1, 2}, {4, 1}}));
  HxArray<_FPOINT> crossings;
  EXPECT_EQ(CountArcCrossings(L, 0, crossings, nullptr), 0);
}

TEST(ArcIntersect, VertexOnAnotherArcsSegmentBecomesASharedNode) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {10, 0}});
  b.Arc({{5, 5}, {5, 0}, {8, -5}});  // an inner vertex on the first arc
  ASSERT_EQ(IntersectArcs(L, 3, 0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(LiveArcs(L), 4);
  EXPECT_EQ(DegreeCounts(L), (std::map<int, int>{{1, 4}, {4, 1}}));
}

TEST(ArcIntersect, ArcEndsOnTheInsideOfAnotherArcBecomeJunctions) {
  // The start of the later arc, and the end of the earlier one, on the inside of the other.
  for (const bool startOfLater : {true, false}) {
    KvtLayer L;
    LayerBuilder b(L);
    if (startOfLater) {
      b.Arc({{0, 0}, {10, 0}});
      b.Arc({{5, 0}, {5, 5}});
    } else {
      b.Arc({{5, 5}, {5, 0}});
      b.Arc({{0, 0}, {10, 0}});
    }
    ASSERT_EQ(IntersectArcs(L, 3, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(LayerEditFault(L), "");
    EXPECT_EQ(DegreeCounts(L), (std::map<int, int>{{1, 3}, {3, 1}})) << startOfLater;
  }
}

TEST(ArcIntersect, PartialCollinearOverlapIsCutAtBothEnds) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {10, 0}});
  b.Arc({{5, 0}, {15, 0}});
  ASSERT_EQ(IntersectArcs(L, 3, 0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(LayerEditFault(L), "");
  // Cut into [0,5] [5,10] and [5,10] [10,15]; the doubled middle piece goes
  // as a duplicate and the rest joins again at the two nodes of degree 2.
  EXPECT_EQ(LiveArcs(L), 1);
  EXPECT_NEAR(TotalLength(L), 15, 1e-9);
  EXPECT_EQ(DegreeCounts(L), (std::map<int, int>{{1, 2}}));
  // The pair routine alone cuts both arcs.
  KvtLayer M;
  LayerBuilder m(M);
  m.Arc({{0, 0}, {10, 0}});
  m.Arc({{5, 0}, {15, 0}});
  for (int k = 1; k <= M.GetTableCount(KIND_ARC); ++k)
    for (int j = k; j <= M.GetTableCount(KIND_ARC); ++j)
      for (int tries = 0; tries < 6 && CrossArcPair(M, k, j, 3, nullptr, nullptr) < 0; ++tries) {
      }
  EXPECT_EQ(LayerEditFault(M), "");
  EXPECT_EQ(LiveArcs(M), 4);
  EXPECT_EQ(DegreeCounts(M), (std::map<int, int>{{1, 2}, {3, 2}}));
}

TEST(ArcIntersect, ClosedRingsBecomeAPlanarNetwork) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc(SquareRing(0, 0, 10));
  b.Arc(SquareRing(5, 5, 10));
  ASSERT_EQ(IntersectArcs(L, 3, 0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(DegreeCounts(L)[4], 2);
  HxArray<_FPOINT> crossings;
  EXPECT_EQ(CountArcCrossings(L, 0, crossings, nullptr), 0);
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
  EXPECT_EQ(L.CountPolygons(), 3);
}

TEST(ArcIntersect, MarkingModeCollectsEachCrossingOnceAndSplitsNothing) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {10, 10}});
  b.Arc({{0, 10}, {10, 0}});
  b.Arc({{5, 0}, {5, 10}});  // through the same point (5, 5)
  HxArray<_FPOINT> pts;
  ASSERT_EQ(IntersectArcs(L, 7, 0, nullptr, &pts, nullptr, nullptr), 1);
  EXPECT_EQ(LiveArcs(L), 3);
  ASSERT_EQ(pts.GetSize(), 1);
  EXPECT_NEAR(pts[0].x, 5, 1e-12);
  // Three crossings within the epsilon of each other, in the buckets of x
  // in hundredths: the crossing at 0.005 (found along the horizontal arc, a
  // hair below 0.005) and the one just below share bucket 0, and the second
  // is dropped; the one just above falls in bucket 1 and is kept.
  KvtLayer near;
  LayerBuilder nb(near);
  nb.Arc({{-1, 0}, {1, 0}});
  for (double x : {0.005, 0.005 + 5e-11, 0.005 - 5e-11}) nb.Arc({{x, -1}, {x, 1}});
  HxArray<_FPOINT> close;
  ASSERT_EQ(IntersectArcs(near, 6, 0, nullptr, &close, nullptr, nullptr), 1);
  ASSERT_EQ(close.GetSize(), 2);
  EXPECT_NEAR(close[0].x, 0.005, 1e-12);
  EXPECT_NEAR(close[1].x, 0.005 + 5e-11, 1e-12);
}

TEST(ArcIntersect, AnAreaRingKeepsCrossingsOutsideItUncutAndUncollected) {
  // One long arc crossed twice, at (5, 5) and at (25, 5); the ring holds one
  // of the two crossings.
  struct Case {
    const char* name;
    double ringX;  // the ring is the square from (ringX, 0) to (ringX + 10, 10)
    _FPOINT inside, outside;
  };
  const Case cases[] = {
      {"left crossing inside", 0, {5, 5}, {25, 5}},
      {"right crossing inside", 20, {25, 5}, {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HxArray<_FPOINT> ring;
    for (const _FPOINT& p : SquareRing(c.ringX, 0, 10)) ring.Add(p);
    auto build = [](KvtLayer& L) {
      LayerBuilder b(L);
      b.Arc({{0, 5}, {30, 5}});
      b.Arc({{5, 0}, {5, 10}});
      b.Arc({{25, 0}, {25, 10}});
    };
    {
      KvtLayer L;
      build(L);
      HxArray<_FPOINT> pts;
      ASSERT_EQ(IntersectArcs(L, 7, 0, &ring, &pts, nullptr, nullptr), 1);
      EXPECT_EQ(LiveArcs(L), 3);
      ASSERT_EQ(pts.GetSize(), 1);
      EXPECT_NEAR(pts[0].x, c.inside.x, 1e-12);
      EXPECT_NEAR(pts[0].y, c.inside.y, 1e-12);
    }
    {
      KvtLayer L;
      build(L);
      ASSERT_EQ(IntersectArcs(L, 3, 0, &ring, nullptr, nullptr, nullptr), 1);
      EXPECT_EQ(LayerEditFault(L), "");
      EXPECT_EQ(LiveArcs(L), 5);
      EXPECT_EQ(DegreeCounts(L), (std::map<int, int>{{1, 6}, {4, 1}}));
      const std::vector<_FPOINT> branch = BranchNodes(L);
      auto at = [&](const _FPOINT& q) {
        return std::count_if(branch.begin(), branch.end(), [&](const _FPOINT& p) { return p.x == q.x && p.y == q.y; });
      };
      EXPECT_EQ(at(c.inside), 1);
      EXPECT_EQ(at(c.outside), 0);
    }
  }
}

TEST(ArcIntersect, OfTwoOverlapEndsOnlyTheFirstIsTestedAgainstTheAreaRingWhenInside) {
  // The short segment (3, 0)-(7, 0) lies on the long one: two overlap ends.
  struct Case {
    const char* name;
    double ringX;  // the ring is the square from (ringX, -1) to (ringX + 2, 1)
    std::vector<double> xs;  // the contact points kept, in order
  };
  const Case cases[] = {
      {"first inside: the second is kept unchecked", 2, {3, 7}},
      {"first outside: the second takes its place", 6, {7}},
      {"both outside", 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer L;
    LayerBuilder b(L);
    const int a1 = b.Arc({{0, 0}, {10, 0}});
    const int a2 = b.Arc({{3, 0}, {7, 0}});
    HxArray<_FPOINT> ring, pts;
    for (const _FPOINT& p : SquareRing(c.ringX, -1, 2)) ring.Add(p);
    EXPECT_EQ(CrossArcPair(L, a1, a2, 0x5 | kCrossKeepFlags, &ring, &pts), c.xs.empty() ? 0 : 1);
    ASSERT_EQ(pts.GetSize(), static_cast<int64_t>(c.xs.size()));
    for (size_t i = 0; i < c.xs.size(); ++i) {
      EXPECT_EQ(pts[static_cast<int64_t>(i)].x, c.xs[i]);
      EXPECT_EQ(pts[static_cast<int64_t>(i)].y, 0);
    }
  }
}

TEST(ArcIntersect, WithoutCrossingOptionOnlyDuplicatesAreTreated) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {10, 10}});
  b.Arc({{0, 10}, {10, 0}});
  b.Arc({{10, 10}, {0, 0}});
  int count = 0;
  ASSERT_EQ(IntersectArcs(L, 1, 0, nullptr, nullptr, &count, nullptr), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(LiveArcs(L), 2);
  EXPECT_EQ(DegreeCounts(L)[4], 0);
}

TEST(ArcIntersect, SelectionBitsBoundTheCutting) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a1 = b.Arc({{0, 0}, {10, 10}});
  b.Arc({{0, 10}, {10, 0}});
  b.Arc({{0, 5}, {10, 5}});
  L.ChangeFlags(KIND_ARC, a1, 0, ELEM_SELECTED);
  // Both arcs of a pair must be selected: nothing to cut.
  ASSERT_EQ(IntersectArcs(L, 3, 1, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(LiveArcs(L), 3);
  // Every selected arc against every arc: all three meet at (5, 5).
  ASSERT_EQ(IntersectArcs(L, 3, 2, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(DegreeCounts(L)[6], 1);
}

TEST(ArcIntersect, AStopDuringThePairScanAnswersOneAndLeavesALayerThatHoldsTogether) {
  for (int n : {1, 2, 3, 5}) {
    KvtLayer L;
    LayerBuilder b(L);
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
      std::uniform_real_distribution<double> u(0, 100);
      b.Arc({{u(rng), u(rng)}, {u(rng), u(rng)}});
    }
    StopAfter stop(n);
    int count = 0;
    const int r = IntersectArcs(L, 3, 0, nullptr, nullptr, &count, &stop);
    EXPECT_TRUE(r == 0 || r == 1) << n;
    EXPECT_EQ(LayerEditFault(L), "") << n;
  }
}

TEST(ArcIntersect, TwoLayerFormCutsBothAndKeepsSeparateNodes) {
  KvtLayer L, M;
  LayerBuilder(L).Arc({{0, 0}, {10, 10}});
  LayerBuilder(M).Arc({{0, 10}, {10, 0}});
  int count = 0;
  ASSERT_EQ(IntersectArcsWith(L, M, 0, nullptr, &count, nullptr), 1);
  EXPECT_EQ(LiveArcs(L), 2);
  EXPECT_EQ(LiveArcs(M), 2);
  EXPECT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(LayerEditFault(M), "");
  EXPECT_EQ(DegreeCounts(L)[2], 1);
  EXPECT_EQ(DegreeCounts(M)[2], 1);
}

TEST(ArcIntersect, RandomDamagedLayersNeitherCrashNorHang) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    KvtLayer L;
    LayerBuilder b(L);
    std::uniform_int_distribution<int> coord(0, 6), len(2, 5);
    for (int i = 0; i < 12; ++i) {
      Line l;
      const int n = len(rng);
      for (int k = 0; k < n; ++k) l.emplace_back(coord(rng), coord(rng));
      b.Arc(l);
    }
    // Damage: a node list naming a missing arc, an arc end off its node.
    if (round % 3 == 0) L.GetNode(1)->A[0] = 999;
    if (round % 4 == 1) L.GetArc(2)->AP[0].x += 0.5;
    IntersectArcs(L, 3, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(LayerEditFault(L, false), "") << round;
  }
}

// ---- clean-up and duplicates ----------------------------------------------------------------------------

TEST(ArcCleanup, DuplicateArcs) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a1 = b.Arc({{0, 0}, {5, 1}, {10, 0}});
  const int a2 = b.Arc({{10, 0}, {5, 1}, {0, 0}});  // reversed
  const int a3 = b.Arc({{0, 0}, {5, 1}, {10, 0}});
  const int a4 = b.Arc({{0, 0}, {2.5, 0.5}, {5, 1}, {10, 0}});  // an extra vertex: no duplicate
  EXPECT_EQ(RemoveDuplicateArcs(L, 0, 1, nullptr), 3);  // marking: three pairs, nothing deleted
  EXPECT_EQ(LiveArcs(L), 4);
  EXPECT_NE(L.TestArcFlags(a3, ELEM_ERROR), 0);
  EXPECT_EQ(L.TestArcFlags(a4, ELEM_ERROR), 0);
  EXPECT_EQ(RemoveDuplicateArcs(L, 0, 0, nullptr), 3);
  EXPECT_TRUE(L.IsLive(KIND_ARC, a1, 0));
  EXPECT_FALSE(L.IsLive(KIND_ARC, a2, 0));
  EXPECT_FALSE(L.IsLive(KIND_ARC, a3, 0));
  EXPECT_TRUE(L.IsLive(KIND_ARC, a4, 0));
  EXPECT_EQ(LayerEditFault(L), "");
}

// The duplicate search meets every pair the plain all-pairs comparison meets,
// copies moved by up to the epsilon and reversed ones included.
TEST(ArcCleanup, DuplicatesNearTheEpsilonAsAllPairsFindThem) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> grid(0, 30), len(2, 4), coin(0, 3);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    KvtLayer L;
    LayerBuilder b(L);
    const double eps = L.GetEpsilon();
    std::uniform_real_distribution<double> jitter(-1.2 * eps, 1.2 * eps);
    for (int i = 0; i < 150; ++i) {
      std::vector<_FPOINT> line;
      for (int k = len(rng); k > 0; --k) line.emplace_back(grid(rng), grid(rng));
      b.Arc(line);
      // Copies: moved a little (some past the epsilon), some reversed.
      for (int c = coin(rng); c > 0; --c) {
        std::vector<_FPOINT> copy = line;
        for (_FPOINT& p : copy) p.x += jitter(rng), p.y += jitter(rng);
        if (coin(rng) == 0) std::reverse(copy.begin(), copy.end());
        b.Arc(copy);
      }
    }
    const std::vector<_FPOINT> odd = {{std::nan(""), 1}, {2, 2}};
    L.AddArc(odd.data(), 2, 0);
    // A first search settles the clean-up it begins with, which then counts
    // the same fold-backs and loops each time.
    RemoveDuplicateArcs(L, 0, 1, nullptr);
    int expected = CleanArcs(L, 0, 1, nullptr);
    if (expected) L.CheckTopology(-1, nullptr, nullptr);
    const int n = L.GetTableCount(KIND_ARC);
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) expected += L.IsLive(KIND_ARC, i, 0) && ArcsRepeat(L, i, L, j) ? 1 : 0;
    ASSERT_GT(expected, 50);
    EXPECT_EQ(RemoveDuplicateArcs(L, 0, 1, nullptr), expected);
  }
}

TEST(ArcCleanup, LoopArcsAndFoldBacks) {
  KvtLayer L;
  LayerBuilder b(L);
  const int small = b.Arc({{0, 0}, {5, 5}, {0, 0}});
  const int four = b.Arc({{20, 0}, {25, 5}, {30, 0}, {20, 0}});
  const int fold = b.Arc({{40, 0}, {50, 0}, {45, 0}});  // vertex 2 inside segment 0
  EXPECT_EQ(CleanArcs(L, 0, 1, nullptr), 2);
  EXPECT_NE(L.TestArcFlags(small, ELEM_ERROR), 0);
  EXPECT_NE(L.TestArcFlags(fold, ELEM_ERROR), 0);
  EXPECT_EQ(L.TestArcFlags(four, ELEM_ERROR), 0);
  EXPECT_EQ(LiveArcs(L), 3);
  EXPECT_EQ(CleanArcs(L, 0, 0, nullptr), 1);
  EXPECT_FALSE(L.IsLive(KIND_ARC, small, 0));
  EXPECT_TRUE(L.IsLive(KIND_ARC, four, 0));
  EXPECT_TRUE(L.IsLive(KIND_ARC, fold, 0));
}

TEST(ArcCleanup, AStopAnswersMinusCountPlusOne) {
  KvtLayer L;
  LayerBuilder b(L);
  for (int i = 0; i < 200; ++i) b.Arc({{i * 1.0, 0}, {i + 0.5, 1}});
  StopAfter stop(1);
  EXPECT_EQ(RemoveDuplicateArcs(L, 0, 0, &stop), -1);
}

TEST(ArcCleanup, TwoLayerDuplicatesGoFromThisLayerOnly) {
  KvtLayer L, M;
  const int a = LayerBuilder(L).Arc({{0, 0}, {10, 0}});
  const int keep = LayerBuilder(L).Arc({{0, 5}, {10, 5}});
  const int b = LayerBuilder(M).Arc({{10, 0}, {0, 0}});
  EXPECT_EQ(RemoveDuplicateArcsWith(L, M, 0, 0, nullptr), 1);
  EXPECT_FALSE(L.IsLive(KIND_ARC, a, 0));
  EXPECT_TRUE(L.IsLive(KIND_ARC, keep, 0));
  EXPECT_TRUE(M.IsLive(KIND_ARC, b, 0));
}

// ---- snapping ---------------------------------------------------------------------------------------------

TEST(VertexSnap, GridAndTargets) {
  EXPECT_EQ(SnapGridSize(2999), 1);
  EXPECT_EQ(SnapGridSize(3000), 2);
  KvtLayer L;
  LayerBuilder b(L);
  const int a1 = b.Arc({{0, 0}, {10, 0}});
  const int a2 = b.Arc({{5, 0.001}, {5, 10}});
  const int list[] = {a1, a2};
  int arc = 0, index = 0;
  _FPOINT at;
  // A vertex near the inside of a segment: the foot point.
  EXPECT_EQ(FindSnapTarget(L, _FPOINT(5, 0.001), _FPOINT(0.01, 0.01), arc, index, at, list, 2, a2), 2);
  EXPECT_EQ(arc, a1);
  EXPECT_NEAR(at.x, 5, 1e-12);
  EXPECT_NEAR(at.y, 0, 1e-12);
  // An exactly coinciding vertex is never a target.
  EXPECT_EQ(FindSnapTarget(L, _FPOINT(10, 0), _FPOINT(0.01, 0.01), arc, index, at, list, 2, a2), 0);
}

TEST(VertexSnap, AVertexNearASegmentCutsItAtTheFoot) {
  KvtLayer L;
  L.SetEpsilon(0.001);
  LayerBuilder b(L);
  b.Arc({{0, 0}, {10, 0}});
  b.Arc({{5, 0.005}, {5, 10}});
  // Factor 1 looks no further than the points that count as the same.
  EXPECT_EQ(SnapArcVertices(L, 0, 1.0, nullptr), 0);
  EXPECT_EQ(SnapArcVertices(L, 0, 10.0, nullptr), 1);
  EXPECT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(DegreeCounts(L), (std::map<int, int>{{1, 3}, {3, 1}}));
}

TEST(VertexSnap, AVertexNearAnArcEndJoinsItsNodeWithoutACut) {
  KvtLayer L;
  L.SetEpsilon(0.001);
  LayerBuilder b(L);
  b.Arc({{0, 0}, {10, 0}});
  b.Arc({{10.005, 0.005}, {10.005, 10}});
  EXPECT_EQ(SnapArcVertices(L, 0, 10.0, nullptr), 1);
  EXPECT_EQ(LiveArcs(L), 2);
  EXPECT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(DegreeCounts(L), (std::map<int, int>{{1, 2}, {2, 1}}));
}

TEST(VertexSnap, TwoLayerFormNeverMovesThisLayer) {
  KvtLayer L, M;
  L.SetEpsilon(0.001);
  M.SetEpsilon(0.001);
  LayerBuilder(L).Arc({{5, 0.005}, {5, 10}});
  LayerBuilder(M).Arc({{0, 0}, {10, 0}});
  EXPECT_EQ(SnapArcVerticesWith(L, M, 0, 10.0, nullptr), 1);
  EXPECT_EQ(L.GetArc(1)->AP[0].y, 0.005);
  EXPECT_EQ(LiveArcs(M), 2);
  EXPECT_EQ(M.GetArc(1)->AP[1].y, 0.005);
  EXPECT_EQ(LayerEditFault(M), "");
}

// ---- network queries ------------------------------------------------------------------------------------

TEST(NetworkQueries, InsideSegment) {
  const _FPOINT p0(0, 0), p1(10, 5);
  EXPECT_EQ(IsInsideSegment(p0, p1, _FPOINT(4, 2)), 1);
  EXPECT_EQ(IsInsideSegment(p0, p1, p0), 0);
  EXPECT_EQ(IsInsideSegment(p0, p1, p1), 0);
  EXPECT_EQ(IsInsideSegment(p0, p1, _FPOINT(12, 6)), 0);
  EXPECT_EQ(IsInsideSegment(p0, p1, _FPOINT(4, 2.1)), 0);
  EXPECT_EQ(IsInsideSegment(_FPOINT(0, 0), _FPOINT(0, 10), _FPOINT(0, 3)), 1);
  EXPECT_EQ(IsInsideSegment(p0, p0, p0), 0);
}

TEST(NetworkQueries, ConnectedArcsFollowBothEndsWithoutRecursion) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a = b.Arc({{0, 0}, {1, 0}}), m = b.Arc({{1, 0}, {2, 0}}), c = b.Arc({{2, 0}, {3, 0}});
  b.Arc({{10, 0}, {11, 0}});
  std::set<int> got;
  EXPECT_EQ(CollectConnectedArcs(L, m, got), 0);
  EXPECT_EQ(got, (std::set<int>{a, m, c}));
  // A long chain, built record by record.
  KvtLayer big;
  const int n = 200000;
  ASSERT_TRUE(big.ReserveNodes(n + 1));
  ASSERT_TRUE(big.ReserveArcs(n));
  big.SetTableCount(KIND_NODE, n + 1);
  big.SetTableCount(KIND_ARC, n);
  for (int i = 1; i <= n + 1; ++i) {
    _NODE* node = big.GetNode(i, 1);
    node->Status = 1;
    node->P = _FPOINT(i, 0);
    node->nA = (i == 1 || i == n + 1) ? 1 : 2;
    node->A = static_cast<int32_t*>(big.ReallocMem(nullptr, 0, node->nA * 4));
    int k = 0;
    if (i > 1) node->A[k++] = -(i - 1);
    if (i <= n) node->A[k++] = i;
  }
  for (int i = 1; i <= n; ++i) {
    _ARC* a = big.GetArc(i, 1);
    a->Status = 1;
    a->N1 = i;
    a->N2 = i + 1;
    a->nAP = 2;
    a->AP = static_cast<_FPOINT*>(big.ReallocMem(nullptr, 0, 2 * sizeof(_FPOINT)));
    a->AP[0] = _FPOINT(i, 0);
    a->AP[1] = _FPOINT(i + 1, 0);
  }
  std::set<int> all;
  CollectConnectedArcs(big, 1, all);
  EXPECT_EQ(static_cast<int>(all.size()), n);
}

TEST(NetworkQueries, CrossingCount) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {10, 10}});
  b.Arc({{0, 10}, {10, 0}});
  b.Arc({{10, 10}, {20, 0}});  // touches the first at a shared node only
  b.Arc({{30, 0}, {40, 10}, {40, 0}, {30, 10}});  // crosses itself
  HxArray<_FPOINT> pts;
  EXPECT_EQ(CountArcCrossings(L, 0, pts, nullptr), 2);
  EXPECT_EQ(pts.GetSize(), 2);

  // A crossing within the epsilon of a vertex is neither counted nor
  // stored; an arc that folds back along its own last segment is counted
  // once, at the nearer far end.
  const struct {
    const char* name;
    std::vector<Line> arcs;
    int count;
    _FPOINT first;
  } cases[] = {
      {"at a vertex", {{{0, 0}, {10, 0}}, {{5, -5}, {5, 1e-9}}}, 0, {}},
      {"folds back", {{{0, 0}, {10, 0}, {5, 0}}}, 1, {5, 0}},
  };
  for (const auto& c : cases) {
    KvtLayer layer;
    layer.SetEpsilon(1e-6);
    LayerBuilder lb(layer);
    for (const Line& l : c.arcs) lb.Arc(l);
    HxArray<_FPOINT> at;
    EXPECT_EQ(CountArcCrossings(layer, 0, at, nullptr), c.count) << c.name;
    ASSERT_EQ(at.GetSize(), c.count) << c.name;
    if (c.count) {
      EXPECT_EQ(at[0].x, c.first.x) << c.name;
      EXPECT_EQ(at[0].y, c.first.y) << c.name;
    }
  }
}

// ---- GEOS as the judge ----------------------------------------------------------------------------------

namespace {

std::vector<double> GeosFaceAreas(LayerGeosKit& g, const std::vector<Line>& lines) {
  std::vector<GEOSGeometry*> geoms;
  for (const Line& l : lines) geoms.push_back(g.Line(l));
  GEOSGeometry* all = GEOSGeom_createCollection_r(g.h, GEOS_MULTILINESTRING, geoms.data(),
                                                  static_cast<unsigned>(geoms.size()));
  GEOSGeometry* noded = GEOSNode_r(g.h, all);
  const GEOSGeometry* parts[1] = {noded};
  GEOSGeometry* faces = GEOSPolygonize_r(g.h, parts, 1);
  std::vector<double> areas;
  for (int i = 0; i < GEOSGetNumGeometries_r(g.h, faces); ++i) {
    double a = 0;
    GEOSArea_r(g.h, GEOSGetGeometryN_r(g.h, faces, i), &a);
    areas.push_back(a);
  }
  GEOSGeom_destroy_r(g.h, faces);
  GEOSGeom_destroy_r(g.h, noded);
  GEOSGeom_destroy_r(g.h, all);
  std::sort(areas.begin(), areas.end());
  return areas;
}

double RingArea(const HxArray<_FPOINT>& r) {
  double a = 0;
  for (int64_t i = 0; i + 1 < r.GetSize(); ++i) a += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
  return std::fabs(a) / 2;
}

}  // namespace

TEST(ArcIntersectGeos, RandomStarRingsNodeAndPolygonizeAsGeosDoes) {
  // Seeds past 12 draw long rings, whose segments are passed over in runs.
  // Seed 14 makes a lens 3e-5 wide between two arcs, of segments so short
  // that a tolerance in squared units took every pair of them for parallel.
  for (int seed = 1; seed <= 18; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> c(0, 40);
    std::vector<Line> lines;
    KvtLayer L;
    LayerBuilder b(L);
    for (int i = 0; i < 5; ++i) {
      lines.push_back(RandomStarRing(rng, _FPOINT(c(rng), c(rng)), 8, 20, seed <= 12 ? 9 + i : 40 + 17 * i));
      b.Arc(lines.back());
    }
    const double before = TotalLength(L);
    ASSERT_EQ(IntersectArcs(L, 3, 0, nullptr, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(LayerEditFault(L), "");
    HxArray<_FPOINT> crossings;
    EXPECT_EQ(CountArcCrossings(L, 0, crossings, nullptr), 0);
    EXPECT_NEAR(TotalLength(L), before, 1e-9 * before);

    LayerGeosKit g;
    std::vector<_FPOINT> ours = BranchNodes(L), theirs = GeosBranchPoints(g, lines);
    ASSERT_EQ(ours.size(), theirs.size());
    for (const _FPOINT& p : theirs) {
      const bool found = std::any_of(ours.begin(), ours.end(), [&](const _FPOINT& q) {
        return std::fabs(p.x - q.x) <= 1e-9 && std::fabs(p.y - q.y) <= 1e-9;
      });
      EXPECT_TRUE(found) << p.x << " " << p.y;
    }

    _POLBUILDSTAT st{};
    ASSERT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
    const std::vector<double> expected = GeosFaceAreas(g, lines);
    std::vector<double> got;
    for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id) {
      const _POL* p = L.GetPol(id, 0);
      if (!p || p->Status != 1) continue;
      HxArray<_FPOINT> ring;
      ASSERT_EQ(GetPolPoints(L, id, ring, 0, 0), 1);
      double a = RingArea(ring);
      for (int k = 0; k < p->nPCH; ++k) {
        HxArray<_FPOINT> hole;
        GetPolPoints(L, p->PCH[k], hole, 0, 0);
        a -= RingArea(hole);
      }
      got.push_back(a);
      std::vector<_FPOINT> shell(ring.GetData(), ring.GetData() + ring.GetSize());
      GEOSGeometry* poly = g.Polygon(shell);
      EXPECT_EQ(GEOSisValid_r(g.h, poly), 1);
      GEOSGeom_destroy_r(g.h, poly);
    }
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9 * std::max(1.0, expected[i]));
  }
}

namespace {

// Where GEOS finds two lines meeting: the points where they cross or touch
// and the two ends of each stretch they share.
struct GeosMeeting {
  std::vector<_FPOINT> points;
  std::vector<_FPOINT> sharedEnds;
};

_FPOINT PointOf(LayerGeosKit& g, const GEOSGeometry* point) {
  double x = 0, y = 0;
  GEOSGeomGetX_r(g.h, point, &x);
  GEOSGeomGetY_r(g.h, point, &y);
  return _FPOINT(x, y);
}

void CollectMeeting(LayerGeosKit& g, const GEOSGeometry* geom, GeosMeeting& out) {
  if (GEOSisEmpty_r(g.h, geom) == 1) return;
  const int type = GEOSGeomTypeId_r(g.h, geom);
  if (type == GEOS_POINT) {
    out.points.push_back(PointOf(g, geom));
  } else if (type == GEOS_LINESTRING) {
    for (GEOSGeometry* end : {GEOSGeomGetStartPoint_r(g.h, geom), GEOSGeomGetEndPoint_r(g.h, geom)}) {
      out.sharedEnds.push_back(PointOf(g, end));
      GEOSGeom_destroy_r(g.h, end);
    }
  } else {
    for (int i = 0; i < GEOSGetNumGeometries_r(g.h, geom); ++i)
      CollectMeeting(g, GEOSGetGeometryN_r(g.h, geom, i), out);
  }
}

GeosMeeting GeosMeetingOf(LayerGeosKit& g, const Line& a, const Line& b) {
  GEOSGeometry* ga = g.Line(a);
  GEOSGeometry* gb = g.Line(b);
  GEOSGeometry* meet = GEOSIntersection_r(g.h, ga, gb);
  GeosMeeting out;
  CollectMeeting(g, meet, out);
  GEOSGeom_destroy_r(g.h, meet);
  GEOSGeom_destroy_r(g.h, gb);
  GEOSGeom_destroy_r(g.h, ga);
  return out;
}

bool Within(const _FPOINT& p, const _FPOINT& q, double tol) {
  return std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol;
}

// Each expected contact is matched by exactly one of the points found,
// within tol and with the expected z, and nothing else is found.
void ExpectContacts(const HxArray<_FPOINT>& got, const std::vector<_FPOINT>& expected, double tol) {
  ASSERT_EQ(got.GetSize(), static_cast<int64_t>(expected.size()));
  for (const _FPOINT& e : expected) {
    int matches = 0;
    for (int64_t i = 0; i < got.GetSize(); ++i) matches += Within(got[i], e, tol) && got[i].z == e.z;
    EXPECT_EQ(matches, 1) << e.x << " " << e.y << " z " << e.z;
  }
}

}  // namespace

// A contact counts as at a segment's end when it lies within the tolerance
// (1e-6) of that end, on segments a thousand units long as on segments a few
// tolerances long. GEOS gives the crossing points and shared stretches; in
// one layer a shared stretch is cut at each of its ends that lies inside one
// of the segments, in two layers at both ends.
TEST(ArcIntersectGeos, ContactsNearSegmentEndsGoByLengthOnLongAndShortSegments) {
  constexpr double kEps = 1e-6;
  struct Case {
    const char* name;
    Line a, b;
  };
  const std::vector<Case> cases = {
      {"long: crossing 500 tolerances before an inner vertex of the first arc",
       {{0, 0}, {1000, 0}, {2000, 0}}, {{999.9995, -100}, {999.9995, 100}}},
      {"long: crossing two tolerances before an inner vertex of the first arc",
       {{0, 0}, {1000, 0}, {2000, 0}}, {{1000 - 2e-6, -100}, {1000 - 2e-6, 100}}},
      {"long: crossing 500 tolerances past an inner vertex of the second arc",
       {{500, -100}, {500, 100}}, {{-499.9995, 0}, {500.0005, 0}, {1500, 0}}},
      {"long: overlap ending 500 tolerances inside the longer segment",
       {{0, 0}, {1000, 0}}, {{5e-4, 0}, {500, 0}}},
      {"long: partial overlap, the longer segment starting 500 tolerances inside the other",
       {{0, 0}, {1000, 0}}, {{5e-4, 0}, {1500, 0}}},
      {"short: crossing half a tolerance before an inner vertex of the first arc",
       {{0, 0}, {2e-4, 0}, {4e-4, 0}}, {{2e-4 - 5e-7, -2e-4}, {2e-4 - 5e-7, 2e-4}}},
      {"short: crossing two tolerances before an inner vertex of the first arc",
       {{0, 0}, {2e-4, 0}, {4e-4, 0}}, {{2e-4 - 2e-6, -2e-4}, {2e-4 - 2e-6, 2e-4}}},
      {"short: crossing half a tolerance past an inner vertex of the second arc",
       {{2e-4 + 5e-7, -2e-4}, {2e-4 + 5e-7, 2e-4}}, {{0, 0}, {2e-4, 0}, {4e-4, 0}}},
      {"short: overlap ending half a tolerance from the longer segment's end",
       {{0, 0}, {4e-4, 0}}, {{5e-7, 0}, {2e-4, 0}}},
  };
  LayerGeosKit g;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GeosMeeting meet = GeosMeetingOf(g, c.a, c.b);
    ASSERT_FALSE(meet.points.empty() && meet.sharedEnds.empty());
    auto insideOf = [&](const _FPOINT& p, const Line& l) {
      return !Within(p, l.front(), kEps) && !Within(p, l.back(), kEps);
    };
    std::vector<_FPOINT> oneLayer, twoLayers;
    for (const _FPOINT& p : meet.points) {
      oneLayer.emplace_back(p.x, p.y, 2);
      twoLayers.emplace_back(p.x, p.y, 0);
    }
    for (const _FPOINT& p : meet.sharedEnds) {
      if (insideOf(p, c.a) || insideOf(p, c.b)) oneLayer.emplace_back(p.x, p.y, 1);
      twoLayers.emplace_back(p.x, p.y, 0);
    }
    const _COORDINFO frame = OpsPlaneFrame(-1000, -1000, 3000, 1000, kEps);

    KvtLayer L;
    L.SetCoordInfo(frame);
    LayerBuilder b(L);
    const int a1 = b.Arc(c.a), a2 = b.Arc(c.b);
    HxArray<_FPOINT> pts;
    CrossArcPair(L, a1, a2, 7, nullptr, &pts);
    {
      SCOPED_TRACE("one layer");
      ExpectContacts(pts, oneLayer, 2 * kEps);
    }

    KvtLayer La, Lb;
    La.SetCoordInfo(frame);
    Lb.SetCoordInfo(frame);
    const int b1 = LayerBuilder(La).Arc(c.a), b2 = LayerBuilder(Lb).Arc(c.b);
    HxArray<_FPOINT> pts2;
    CrossArcPairWith(La, b1, Lb, b2, 7, nullptr, &pts2);
    {
      SCOPED_TRACE("two layers");
      ExpectContacts(pts2, twoLayers, 2 * kEps);
    }

    // Cutting the layer gives the network GEOS nodes.
    KvtLayer N;
    N.SetCoordInfo(frame);
    LayerBuilder n(N);
    n.Arc(c.a);
    n.Arc(c.b);
    ASSERT_EQ(IntersectArcs(N, 3, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(LayerEditFault(N), "");
    const std::vector<_FPOINT> ours = BranchNodes(N), theirs = GeosBranchPoints(g, {c.a, c.b});
    EXPECT_EQ(ours.size(), theirs.size());
    for (const _FPOINT& p : theirs)
      EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [&](const _FPOINT& q) { return Within(p, q, 2 * kEps); }))
          << p.x << " " << p.y;
  }
}

TEST(NetworkQueries, ArcsCrossedByAPolyline) {
  KvtLayer L;
  LayerBuilder b(L);
  const int zig = b.Arc({{0, 0}, {5, 0}, {10, 0}});
  const int far = b.Arc({{0, 50}, {10, 50}});
  struct Case {
    const char* name;
    std::vector<_FPOINT> line;
    int options;
    std::vector<int> found;
  };
  const std::vector<Case> cases = {
      {"straight across", {{2, -1}, {2, 1}}, 0, {zig}},
      {"through the inner vertex", {{5, -1}, {5, 1}}, 0, {zig}},
      {"a polyline vertex on the inside of the arc", {{2, -1}, {2, 0}, {3, 1}}, 0, {zig}},
      {"touching the vertex and turning back", {{4, -1}, {5, 0}, {6, -1}}, 0, {}},
      {"touching, any contact counts", {{4, -1}, {5, 0}, {6, -1}}, 0x1000, {zig}},
      {"nowhere", {{20, 20}, {30, 30}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HxArray<_FPOINT> line;
    for (const _FPOINT& p : c.line) line.Add(p);
    std::vector<int> out;
    EXPECT_EQ(FindArcsCrossedBy(L, line, c.options, out, 0), static_cast<int>(c.found.size()));
    EXPECT_EQ(out, c.found);
  }
  (void)far;
  HxArray<_FPOINT> one;
  one.Add(_FPOINT(0, 0));
  std::vector<int> out;
  EXPECT_EQ(FindArcsCrossedBy(L, one, 0, out, 0), 0);
}

TEST(NetworkQueries, GreatCircleDensification) {
  KvtLayer L;
  L.SetCoordType(2);
  const int a = LayerBuilder(L).Arc({{135, 35}, {136, 35}, {137, 35}});
  EXPECT_EQ(DensifyArcGreatCircle(L, a, 1, 1e9), 0);  // spacing too long for any point
  // A spacing above half of each segment (about 91 km) puts no point into
  // either; between the arc's two ends (about 182 km) it puts three and
  // drops the inner vertex.
  {
    KvtLayer whole;
    whole.SetCoordType(2);
    const int w = LayerBuilder(whole).Arc({{135, 35}, {136, 35}, {137, 35}});
    EXPECT_EQ(DensifyArcGreatCircle(whole, w, 1, 60000), 0);
    EXPECT_EQ(whole.GetArc(w)->nAP, 3);
    EXPECT_EQ(DensifyArcGreatCircle(whole, w, 0, 60000), 1);
    const _ARC* e = whole.GetArc(w);
    ASSERT_EQ(e->nAP, 5);
    EXPECT_EQ(e->AP[0].x, 135);
    EXPECT_EQ(e->AP[4].x, 137);
    for (int i = 1; i < 4; ++i) EXPECT_NE(e->AP[i].x, 136) << i;
    EXPECT_NEAR(e->AP[2].x, 136, 1e-6);  // the middle one of three at the arc's midpoint
    EXPECT_GT(e->AP[2].y, 35);
  }
  EXPECT_EQ(DensifyArcGreatCircle(L, a, 1, 10000), 1);
  const _ARC* r = L.GetArc(a);
  EXPECT_GT(r->nAP, 10);
  EXPECT_EQ(r->AP[0].x, 135);
  EXPECT_EQ(r->AP[r->nAP - 1].x, 137);
  // The great circle bends towards the pole between two points of one latitude.
  EXPECT_GT(r->AP[r->nAP / 4].y, 35);
  EXPECT_EQ(LayerEditFault(L), "");
  KvtLayer plane;
  const int b = LayerBuilder(plane).Arc({{0, 0}, {100000, 0}});
  EXPECT_EQ(DensifyArcGreatCircle(plane, b, 1, 10), 0);
}

TEST(ArcIntersect, ACancelTokenSetFromAnotherThreadStopsTheRun) {
  KvtLayer L;
  LayerBuilder b(L);
  for (int i = 0; i < 200; ++i) b.Arc({{i * 1.0, 0}, {i + 0.5, 10}});
  HxProgress token;
  std::thread([&] { token.SetCancel(1); }).join();
  int count = -5;
  EXPECT_EQ(IntersectArcs(L, 3, 0, nullptr, nullptr, &count, &token), 0);
  EXPECT_GT(count, 0);
  EXPECT_EQ(LayerEditFault(L), "");
  EXPECT_EQ(CleanArcs(L, 0, 0, &token), -1);
}

namespace {

// The live arcs of a layer as lines.
std::vector<Line> ArcLines(const KvtLayer& L) {
  std::vector<Line> out;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = L.GetArc(i); a && a->Status == 1) out.emplace_back(a->AP, a->AP + a->nAP);
  return out;
}

// Whether p is an end of one of the lines, within tol.
bool AtAnEnd(const _FPOINT& p, const std::vector<Line>& lines, double tol) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const Line& l) { return Within(p, l.front(), tol) || Within(p, l.back(), tol); });
}

GEOSGeometry* MultiLine(LayerGeosKit& g, const std::vector<Line>& lines) {
  std::vector<GEOSGeometry*> geoms;
  for (const Line& l : lines) geoms.push_back(g.Line(l));
  return GEOSGeom_createCollection_r(g.h, GEOS_MULTILINESTRING, geoms.data(), static_cast<unsigned>(geoms.size()));
}

// GEOS's Hausdorff distance between a layer's arcs and a geometry, and the
// geometry's length.
double HausdorffOf(LayerGeosKit& g, const std::vector<Line>& arcs, const GEOSGeometry* expected) {
  GEOSGeometry* ga = MultiLine(g, arcs);
  double d = -1;
  GEOSHausdorffDistanceDensify_r(g.h, ga, expected, 0.05, &d);
  GEOSGeom_destroy_r(g.h, ga);
  return d;
}

double GeosLength(LayerGeosKit& g, const GEOSGeometry* geom) {
  double length = 0;
  GEOSLength_r(g.h, geom, &length);
  return length;
}

// The shortest distance from p to the lines.
double DistanceTo(LayerGeosKit& g, const _FPOINT& p, const std::vector<Line>& lines) {
  GEOSGeometry* pt = g.Point(p);
  GEOSGeometry* all = MultiLine(g, lines);
  double d = 0;
  GEOSDistance_r(g.h, pt, all, &d);
  GEOSGeom_destroy_r(g.h, all);
  GEOSGeom_destroy_r(g.h, pt);
  return d;
}

}  // namespace

// Two layers cut against each other: every place where a line of one meets
// a line of the other (GEOS's crossings, touches and the ends of shared
// stretches of the lines as they were) is an arc end in both layers, the
// second layer keeps its lines and the first its lines less what the second
// holds as well (the same length, the same places, by GEOS's difference).
TEST(ArcIntersectGeos, TwoLayersAreCutWhereverTheirLinesMeetAsGeosFindsIt) {
  struct Case {
    const char* name;
    std::vector<Line> first, second;
  };
  std::vector<Case> cases = {
      {"a cross", {{{0, 0}, {10, 10}}}, {{{0, 10}, {10, 0}}}},
      {"an inner vertex of each on the other's segment", {{{0, 0}, {5, 5}, {10, 0}}}, {{{5, 5}, {5, 0}, {2, -3}}, {{0, 5}, {2.5, 2.5}, {3, 8}}}},
      {"a stretch shared in part", {{{0, 0}, {10, 0}}}, {{{4, 0}, {14, 0}, {14, 5}}}},
      {"one line crossing several of the other", {{{0, 1}, {10, 1}}, {{0, 2}, {10, 2}}}, {{{1, 0}, {1, 3}, {2, 0}, {2, 3}}}},
  };
  for (int seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> c(0, 40);
    Case random{"random star rings", {}, {}};
    for (int i = 0; i < 4; ++i) random.first.push_back(RandomStarRing(rng, _FPOINT(c(rng), c(rng)), 6, 18, 9 + i));
    for (int i = 0; i < 4; ++i) random.second.push_back(RandomStarRing(rng, _FPOINT(c(rng), c(rng)), 6, 18, 11 + i));
    cases.push_back(random);
  }
  constexpr double kTol = 1e-9;
  LayerGeosKit g;
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n));
    KvtLayer L, M;
    LayerBuilder lb(L), mb(M);
    for (const Line& l : c.first) lb.Arc(l);
    for (const Line& l : c.second) mb.Arc(l);
    int count = 0;
    ASSERT_EQ(IntersectArcsWith(L, M, 0, nullptr, &count, nullptr), 1);
    EXPECT_EQ(LayerEditFault(L), "");
    EXPECT_EQ(LayerEditFault(M), "");
    const std::vector<Line> arcsL = ArcLines(L), arcsM = ArcLines(M);
    // The second layer holds its lines as they were; the first, its lines
    // less the stretches the second holds as well (its repeats of the
    // second's arcs are deleted).
    GEOSGeometry* first = MultiLine(g, c.first);
    GEOSGeometry* second = MultiLine(g, c.second);
    GEOSGeometry* firstLeft = GEOSDifference_r(g.h, first, second);
    EXPECT_NEAR(TotalLength(L), GeosLength(g, firstLeft), 1e-9 * GeosLength(g, first));
    EXPECT_NEAR(TotalLength(M), GeosLength(g, second), 1e-9 * GeosLength(g, second));
    EXPECT_LE(HausdorffOf(g, arcsL, firstLeft), kTol);
    EXPECT_LE(HausdorffOf(g, arcsM, second), kTol);
    GEOSGeom_destroy_r(g.h, firstLeft);
    GEOSGeom_destroy_r(g.h, second);
    GEOSGeom_destroy_r(g.h, first);
    // Every meeting of a first-layer line with a second-layer line.
    int meetings = 0;
    for (const Line& a : c.first)
      for (const Line& b : c.second) {
        const GeosMeeting meet = GeosMeetingOf(g, a, b);
        std::vector<_FPOINT> at = meet.points;
        at.insert(at.end(), meet.sharedEnds.begin(), meet.sharedEnds.end());
        for (const _FPOINT& p : at) {
          ++meetings;
          if (DistanceTo(g, p, arcsL) <= kTol)
            EXPECT_TRUE(AtAnEnd(p, arcsL, kTol)) << "first layer, " << p.x << " " << p.y;
          EXPECT_TRUE(AtAnEnd(p, arcsM, kTol)) << "second layer, " << p.x << " " << p.y;
        }
      }
    EXPECT_GT(meetings, 0);
    EXPECT_GT(count, 0);
  }
}
