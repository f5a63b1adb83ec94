// Drawing-order comparisons and the helpers of contour-end joining.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "elev/HMeshOrder.h"
#include "elev/KvtHMesh.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "tests/elev/HMeshMgrTestKit.h"

namespace {

TEST(HMeshOrder, DepthRecordsCoarseFirstThenFarFirst) {
  std::vector<HMeshDepthRecord> r = {{0, 5.0, 10}, {1, -3.0, 10}, {2, 9.0, 50}, {3, 1.0, 50}};
  std::qsort(r.data(), r.size(), sizeof(HMeshDepthRecord), CompareMeshDepthRecords);
  EXPECT_EQ(r[0].index, 3);
  EXPECT_EQ(r[1].index, 2);
  EXPECT_EQ(r[2].index, 1);
  EXPECT_EQ(r[3].index, 0);
  const HMeshDepthRecord a{0, 1.0, 2.0}, b{1, 1.0, 2.0};
  EXPECT_EQ(CompareMeshDepthRecords(&a, &b), 0);
}

TEST(HMeshOrder, MeshDrawOrderFallsBackToTheCorner) {
  auto a = MgrTestMesh(1, _FRECT(0, 10, 10, 20), 10, 10, 1);
  auto b = MgrTestMesh(1, _FRECT(10, 0, 20, 10), 10, 10, 1);
  auto c = MgrTestMesh(1, _FRECT(0, 0, 10, 10), 10, 10, 1);
  auto d = MgrTestMesh(1, _FRECT(0, 0, 10, 10), 10, 10, 1);
  std::vector<KvtHMesh*> list = {a.get(), b.get(), c.get()};
  std::qsort(list.data(), list.size(), sizeof(KvtHMesh*), CompareMeshDrawOrder);
  EXPECT_EQ(list[0], c.get());  // smaller y1, then smaller x1
  EXPECT_EQ(list[1], b.get());
  EXPECT_EQ(list[2], a.get());
  KvtHMesh* pc = c.get();
  KvtHMesh* pd = d.get();
  EXPECT_EQ(CompareMeshDrawOrder(&pc, &pd), 0);
  pd->SetSortKey(5);
  EXPECT_EQ(CompareMeshDrawOrder(&pd, &pc), -1);  // the larger key first
}

TEST(HMeshOrder, FindSortedIntAgreesWithAScan) {
  std::mt19937 random(7);
  for (int n : {1, 5, 21, 22, 23, 50, 300, 1001}) {
    std::vector<int> v(static_cast<size_t>(n));
    int next = 0;
    for (int& x : v) x = (next += 1 + static_cast<int>(random() % 5));
    v[0] = 0;  // the sentinel
    for (int key = 1; key <= next + 2; ++key) {
      const auto it = std::find(v.begin(), v.end(), key);
      const int expected = it == v.end() ? 0 : static_cast<int>(it - v.begin());
      ASSERT_EQ(FindSortedInt(n, v.data(), key), expected) << n << " " << key;
    }
  }
}

// Three arcs in a row whose ends at 10 and 20 are dangling pairs joined to each other.
TEST(HMeshOrder, ChainJoinedArcsWalksBothSides) {
  KvtLayer layer;
  const _FPOINT a1[2] = {{0, 0, 0}, {10, 0, 0}};
  const _FPOINT a2[2] = {{20, 0, 0}, {11, 0, 0}};
  const _FPOINT a3[2] = {{21, 0, 0}, {30, 0, 0}};
  const int A = layer.AddArc(a1, 2, -1), B = layer.AddArc(a2, 2, -1), C = layer.AddArc(a3, 2, -1);
  ASSERT_GT(A, 0);
  ASSERT_GT(C, 0);
  // Dangling end nodes in ascending order, position 0 the sentinel.
  std::vector<int> nodes = {0};
  for (int id : {A, B, C}) {
    const _ARC* arc = layer.GetArc(id);
    nodes.push_back(arc->N1);
    nodes.push_back(arc->N2);
  }
  std::sort(nodes.begin() + 1, nodes.end());
  auto pos = [&](int node) { return static_cast<int>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin()); };
  std::vector<int> partners(nodes.size(), 0);
  auto join = [&](int n1, int n2) { partners[pos(n1)] = pos(n2), partners[pos(n2)] = pos(n1); };
  join(layer.GetArc(A)->N2, layer.GetArc(B)->N2);  // (10, 0) with (11, 0)
  join(layer.GetArc(B)->N1, layer.GetArc(C)->N1);  // (20, 0) with (21, 0)
  std::vector<int> out(2 * kJoinChainMax + 1);
  const int n = ChainJoinedArcs(layer, pos(layer.GetArc(B)->N1), static_cast<int>(nodes.size()), nodes.data(),
                                partners.data(), out.data());
  // From B: side 0 leaves B's start (20) to C forwards; side 1 leaves B's end (11) to A backwards.
  ASSERT_EQ(n, 3);
  EXPECT_EQ(out[0], A);
  EXPECT_EQ(out[1], -B);
  EXPECT_EQ(out[2], C);
  for (int p : partners) EXPECT_EQ(p, 0);
  // No partner on either side: the arc alone, walked backwards.
  EXPECT_EQ(ChainJoinedArcs(layer, pos(layer.GetArc(A)->N1), static_cast<int>(nodes.size()), nodes.data(),
                            partners.data(), out.data()),
            1);
  EXPECT_EQ(out[0], -A);
}

TEST(HMeshOrder, SegmentTouchesPolylineAtEndsAndInnerPieces) {
  const _FPOINT line[4] = {{0, 0, 0}, {10, 5, 0}, {10, 15, 0}, {20, 20, 0}};
  struct Case {
    _FPOINT p1, p2;
    int expected;
  } const cases[] = {
      {{0, 0, 0}, {4, 2, 0}, 1},     // back along the first piece from its end
      {{0, 0, 0}, {-4, 2, 0}, 0},    // leaves the end on the other side
      {{20, 20, 0}, {16, 18, 0}, 1}, // back along the last piece
      {{5, 10, 0}, {15, 10, 0}, 1},  // crosses the inner piece
      {{0, 5, 0}, {5, 8, 0}, 0},
      {{4, 2, 0}, {0, 0, 0}, 1},     // the second end on the polyline's start
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentTouchesPolyline(c.p1, c.p2, 4, line), c.expected) << c.p1.x << "," << c.p1.y;
  EXPECT_EQ(SegmentTouchesPolyline(_FPOINT(0, 0, 0), _FPOINT(1, 0, 0), 1, line), 0);
}

}  // namespace

#include "layer/ops/ArcGrid.h"

namespace {

// The box tests the joining uses (points on an edge count as outside).
TEST(HMeshOrder, BoxesSharingAnEdgeAreApart) {
  EXPECT_NE(RectsApartIncl(_FRECT(0, 0, 10, 10), _FRECT(10, 0, 20, 10)), 0u);
  EXPECT_EQ(RectsApartIncl(_FRECT(0, 0, 10, 10), _FRECT(9, 0, 20, 10)), 0u);
  EXPECT_EQ(PointOutcodeIncl(0, 5, _FRECT(0, 0, 10, 10)), 1u);
  EXPECT_EQ(PointOutcodeIncl(5, 10, _FRECT(0, 0, 10, 10)), 8u);
  // Two crossing segments of slopes 1 and -1 do not lie on each other.
  EXPECT_EQ(SegmentsOverlap(_FPOINT(0, 0, 0), _FPOINT(10, 10, 0), _FPOINT(0, 10, 0), _FPOINT(10, 0, 0)), 0);
  EXPECT_EQ(SegmentsOverlap(_FPOINT(0, 0, 0), _FPOINT(10, 10, 0), _FPOINT(2, 2, 0), _FPOINT(12, 12, 0)), 1);
}

}  // namespace
