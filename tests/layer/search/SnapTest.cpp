/*
 * Checks the search for the arc nearest to a query point on small layers whose distances can be
 * worked out by hand. Option bit 0x1 asks for vertices and 0x2 for segments, and the result is 1
 * for a vertex hit, 2 for a segment hit and 0 for none. Exclusions are stored on the layer first,
 * and a search is then told by its exclude arguments to use them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "layer/LayerBuilder.h"
#include "layer/search/Snap.h"

namespace {

struct SnapHit {
  int result = 0;
  std::vector<_ITEMID> hits;
  _FPOINT pos{};
  double dist = -1;
};

// The tolerances go in as one array: x reach, y reach and the distance within which hits count as
// tied. Exclusions are off unless a test asks for them.
SnapHit SnapAt(const KvtLayer& layer, _FPOINT p, int options, double tx, double ty, int ellipse = 0,
               int exclude = 0, int excludeEnd = 0, double tie = 0) {
  SnapHit h;
  const double tol[3] = {tx, ty, tie};
  h.result = SearchNearPointList(layer, p, options, tol, h.hits, ellipse, &h.pos, &h.dist, exclude, excludeEnd, 0,
                                 0, 0.0);
  return h;
}

// A straight arc of n vertices along y = 0 from x = 0, one unit apart.
int SnapLine(LayerBuilder& b, int n, double y = 0) {
  std::vector<_FPOINT> pts;
  for (int i = 0; i < n; ++i) pts.push_back({static_cast<double>(i), y});
  return b.Arc(pts);
}

}  // namespace

TEST(KvtLayerSnap, ThreeArcsAtANodeGiveOneHitOnTheHighestArc) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {10, 0}});
  b.Arc({{0, 0}, {0, 10}});
  // The third arc ends at the shared node while the other two start there. One hit remains, on the
  // highest ID, until 0x4000 keeps all three.
  const int third = b.Arc({{-10, 0}, {0, 0}});
  SnapHit h = SnapAt(layer, {0, 0}, 0x8003, 1, 1);
  EXPECT_EQ(h.result, 1);
  ASSERT_EQ(h.hits.size(), 1u);
  EXPECT_EQ(h.hits[0].ID, third);
  EXPECT_EQ(h.hits[0].Sub, 0);
  EXPECT_EQ(h.hits[0].Type, KIND_ARC);
  h = SnapAt(layer, {0, 0}, 0x8003 | 0x4000, 1, 1);
  EXPECT_EQ(h.result, 1);
  EXPECT_EQ(h.hits.size(), 3u);
}

TEST(KvtLayerSnap, VertexAgainstSegmentByRuleAAndRuleB) {
  struct Case {
    const char* name;
    double vertexDist;  // the end vertex of arc 1 at (d, 0)
    double segmentDist; // arc 2 runs along y = d, its vertices out of reach
    int options;
    int result;
    int arc;
  };
  const Case cases[] = {
      {"rule A keeps a vertex nearer than D / 3", 1, 0.4, 0x3, 1, 1},
      {"rule B takes the nearer segment", 1, 0.4, 0x8003, 2, 2},
      {"rule A takes a segment six times nearer", 6, 1, 0x3, 2, 2},
      {"rule B agrees", 6, 1, 0x8003, 2, 2},
      {"rule A keeps a vertex at most twice as far", 1.5, 1, 0x3, 1, 1},
      {"rule B keeps a vertex no farther than the segment", 1, 1, 0x8003, 1, 1},
  };
  for (const Case& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    // Arc 1 hangs down from its end vertex, so that vertex is its nearest point. The ends of arc 2
    // are 20 away in x, beyond the tolerance of 10, so it can be hit on its segment alone. Under
    // rule A, 6 is more than twice 1 and the segment wins, while 1.5 is not and the vertex stays.
    b.Arc({{c.vertexDist, 0}, {c.vertexDist, -20}});
    b.Arc({{-20, c.segmentDist}, {20, c.segmentDist}});
    const SnapHit h = SnapAt(layer, {0, 0}, c.options, 10, 10);
    EXPECT_EQ(h.result, c.result) << c.name;
    ASSERT_FALSE(h.hits.empty()) << c.name;
    EXPECT_EQ(h.hits[0].ID, c.arc) << c.name;
  }
}

TEST(KvtLayerSnap, TiesWithinTheTieToleranceStay) {
  const double tau = 0.01;
  KvtLayer layer;
  LayerBuilder b(layer);
  // Inner vertices of three arcs at 5, 5 + tau/2 and 5 + 2 tau above the point, scanned far to near.
  const int far = b.Arc({{-50, 30}, {0, 5 + 2 * tau}, {50, 30}});
  const int mid = b.Arc({{-50, 40}, {0, 5 + tau / 2}, {50, 40}});
  const int nearest = b.Arc({{-50, 50}, {0, 5}, {50, 50}});
  // The distances are 5.02, 5.005 and 5. With a tie tolerance of 0.01 the second stays beside the
  // nearest and the first is dropped, and the nearest leads the list although its arc was added
  // last.
  SnapHit h = SnapAt(layer, {0, 0}, 0x1, 10, 10, 0, 0, 0, tau);
  ASSERT_EQ(h.result, 1);
  ASSERT_EQ(h.hits.size(), 2u);
  EXPECT_EQ(h.hits[0].ID, nearest);
  EXPECT_EQ(h.hits[1].ID, mid);
  (void)far;
}

TEST(KvtLayerSnap, EllipseLeavesOutABoxCorner) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{-50, 50}, {8, 4}, {50, 50}});
  // (8, 4) is inside the 10 by 5 box, but (8/10)^2 + (4/5)^2 = 1.28 exceeds 1, so the ellipse
  // leaves it out.
  EXPECT_EQ(SnapAt(layer, {0, 0}, 0x1, 10, 5, 0).result, 1);
  EXPECT_EQ(SnapAt(layer, {0, 0}, 0x1, 10, 5, 1).result, 0);
}

TEST(KvtLayerSnap, ModeMinusOneLeavesOutTheWholeTrackedArc) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // Six short arcs far from the query take IDs 1 to 6, so the tracked line gets ID 7.
  for (int k = 0; k < 6; ++k) SnapLine(b, 3, 100 + k);
  const int seven = SnapLine(b, 10, 0);
  ASSERT_EQ(seven, 7);
  const int other = SnapLine(b, 10, 0.5);
  SetSnapExclusion(layer, -1, 7, 0, 0);
  // Vertex 4 of arc 7 lies right at the query, so a hit on the arc 0.5 away shows the exclusion at
  // work.
  SnapHit h = SnapAt(layer, {4, 0}, 0x8003, 2, 2, 0, 1);
  ASSERT_EQ(h.result, 1);
  EXPECT_EQ(h.hits[0].ID, other);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(IsSnapExcluded(layer, 7, i, 1), 1);
    EXPECT_EQ(IsSnapExcluded(layer, other, i, 1), 0);
  }
}

TEST(KvtLayerSnap, ModeOneAtVertexZeroLeavesOutBothEndsOfTheTrackedArc) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int k = 0; k < 6; ++k) SnapLine(b, 3, 100 + k);
  ASSERT_EQ(SnapLine(b, 10), 7);
  SetSnapExclusion(layer, 1, 7, 0, 0);
  // Vertex i is searched unless i or i + 1 is excluded.
  std::vector<int> searchedVertices, searchedSegments;
  for (int i = 0; i < 10; ++i) {
    if (!IsSnapExcluded(layer, 7, i, 1) && !IsSnapExcluded(layer, 7, i + 1, 1)) searchedVertices.push_back(i);
    if (i < 9 && !IsSnapExcluded(layer, 7, i, 2)) searchedSegments.push_back(i);
  }
  // Index 2 is excluded, which also drops vertex 1 through the i + 1 test, and index 9 drops
  // vertex 8 in the same way.
  EXPECT_EQ(searchedVertices, (std::vector<int>{3, 4, 5, 6, 7}));
  EXPECT_EQ(searchedSegments, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
  // The scan itself: at vertex 1 the nearest searched vertex is 3 (segment 2 reaches x = 2).
  SnapHit h = SnapAt(layer, {1, 0}, 0x1, 5, 5, 0, 1);
  ASSERT_EQ(h.result, 1);
  EXPECT_EQ(h.hits[0].Index, 3);
}

TEST(KvtLayerSnap, EndExclusionOnALiveArc) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int k = 0; k < 6; ++k) SnapLine(b, 3, 100 + k);
  ASSERT_EQ(SnapLine(b, 10), 7);
  SetSnapExclusionEnd(layer, 7, 5);
  EXPECT_EQ(layer.GetSnapExclusion().EndNode, 0);
  EXPECT_EQ(IsSnapExcludedEnd(layer, 7, 5, 1), 1);
  EXPECT_EQ(IsSnapExcludedEnd(layer, 7, 4, 1), 0);
  EXPECT_EQ(IsSnapExcludedEnd(layer, 7, 6, 1), 0);
  // Segments 4 and 5 meet at vertex 5, and 6 is left out as well; 3 and 7 stay searchable.
  for (int s = 3; s <= 7; ++s) EXPECT_EQ(IsSnapExcludedEnd(layer, 7, s, 2), s >= 4 && s <= 6 ? 1 : 0) << s;
  SnapHit h = SnapAt(layer, {5, 0}, 0x1, 3, 3, 0, 0, 1);
  ASSERT_EQ(h.result, 1);
  EXPECT_NE(h.hits[0].Index, 5);
}

TEST(KvtLayerSnap, SearchNearPointWithoutHitLeavesOutputs) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {10, 0}});
  int id = -5, index = -6;
  const double tol[3] = {1, 1, 0};
  EXPECT_EQ(SearchNearPoint(layer, {50, 50}, 0x8003, tol, &id, &index, 0, nullptr, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(id, -5);
  EXPECT_EQ(index, -6);
  _FPOINT pos;
  double dist = 0;
  // The arc's ends are 5 away, out of reach, so the segment is hit. Its distance of 1 equals the
  // tolerance, which still counts.
  EXPECT_EQ(SearchNearPoint(layer, {5, 1}, 0x8003, tol, &id, &index, 0, &pos, &dist, 0, 0, 0, 0), 2);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(index, 0);
  EXPECT_DOUBLE_EQ(pos.x, 5);
  EXPECT_DOUBLE_EQ(pos.y, 0);
  EXPECT_DOUBLE_EQ(dist, 1);
}

TEST(KvtLayerSnap, TwoThreadsOnOneIndexedLayerGetTheirOwnHits) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int k = 0; k < 200; ++k) b.Arc({{0, 10.0 * k}, {100, 10.0 * k}});
  // The index is built before the threads start, so the workers do nothing but search the layer.
  ASSERT_TRUE(layer.BuildCover(KIND_ARC, 0));
  auto worker = [&](int offset, int* failures) {
    for (int round = 0; round < 2000; ++round) {
      // 7 and 200 share no factor, so 200 rounds visit every row once. Row r holds arc r + 1, and
      // the query 1 above it is 9 from the next row, beyond the tolerance of 2.
      const int row = (round * 7 + offset) % 200;
      int id = 0, index = -1;
      const double tol[3] = {2, 2, 0};
      const int r = SearchNearPoint(layer, {50, 10.0 * row + 1}, 0x8003, tol, &id, &index, 0, nullptr, nullptr, 0, 0,
                                          0, 0);
      if (r != 2 || id != row + 1) ++*failures;
    }
  };
  int f1 = 0, f2 = 0;
  std::thread t1(worker, 0, &f1), t2(worker, 101, &f2);
  t1.join();
  t2.join();
  EXPECT_EQ(f1, 0);
  EXPECT_EQ(f2, 0);
}

TEST(KvtLayerSnap, DegreeFrameWeighsLatitudeOffsetsMore) {
  KvtLayer layer;
  layer.SetCoordType(2);
  const _FPOINT corners[4] = {{135, 35}, {135, 36}, {136, 36}, {136, 35}};
  layer.SetCorners(corners);
  LayerBuilder b(layer);
  const int east = b.Arc({{135.51, 35.5}, {135.51, 35.0}});     // 0.01 degrees east
  const int north = b.Arc({{135.5, 35.509}, {135.0, 35.509}});  // 0.009 degrees north
  // In plain degrees north would win with 0.009 against 0.01. Here a degree of latitude is about
  // 1.22 times as long as one of longitude, so north counts as about 0.011 and east is nearer.
  EXPECT_EQ(SnapAt(layer, {135.5, 35.5}, 0x1, 0.05, 0.05).hits[0].ID, east);
  std::vector<_ITEMIDEx> all;
  const double tol[3] = {0.05, 0.05, 0};
  ASSERT_EQ(CollectNearArcHits(layer, {135.5, 35.5}, 0x10000001, tol, all, 0, 0, 0, 0, 0, 0.0), 1);
  ASSERT_EQ(all.size(), 2u);
  const double northDist = all[0].ID == north ? all[0].Dist : all[1].Dist;
  EXPECT_GT(northDist, 0.009 * 1.15);  // a degree of latitude is longer than one of longitude at 35.5
  EXPECT_LT(northDist, 0.009 * 1.35);
}

TEST(KvtLayerSnap, AScaleWithoutAProjectLeavesEveryArcVisible) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int arc = b.Arc({{0, 0}, {10, 0}});
  std::vector<_ITEMIDEx> hits;
  const double tol[3] = {1, 1, 0};
  EXPECT_EQ(CollectNearArcHits(layer, {5, 0.5}, kSnapVertices | kSnapSegments, tol, hits, 0, 0, 0, 0, 0, 25000.0),
            kSnapSegment);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].ID, arc);
  EXPECT_DOUBLE_EQ(hits[0].Dist, 0.5);
}
