// Chains of two-point arcs joined into one arc: from a start-marked end,
// round a loop back to its first node, and from an unmarked arc one way only.
#include <gtest/gtest.h>

#include <vector>

#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"

namespace {

// Two-point arcs between consecutive points, sharing their end nodes.
void ChainTestSegments(KvtLayer& layer, const std::vector<_FPOINT>& points) {
  // Written as i + 1 < size() because size() - 1 would wrap around on an empty list. Four points
  // give three arcs.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const _FPOINT seg[2] = {points[i], points[i + 1]};
    ASSERT_GT(layer.AddArc(seg, 2, 0), 0);
  }
  layer.BuildNodeHash(0, nullptr);
}

// An absent arc gives an empty list, so the callers' size assertions fail before an element is
// read.
std::vector<_FPOINT> ChainTestArcPoints(const KvtLayer& layer, int id) {
  const _ARC* a = layer.GetArc(id, 0);
  return a ? std::vector<_FPOINT>(a->AP, a->AP + a->nAP) : std::vector<_FPOINT>();
}

// Exact comparison is enough because the tests look up the same small whole numbers they put in.
// Records count from 1, which leaves 0 free for "not found".
int ChainTestNodeAt(const KvtLayer& layer, double x, double y) {
  for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = layer.GetNode(i, 0); n && n->P.x == x && n->P.y == y) return i;
  return 0;
}

}  // namespace

TEST(TinChain, FromTheMarkedEndAlongTheWholeChain) {
  KvtLayer source, target;
  ChainTestSegments(source, {{0, 0}, {1, 0}, {2, 1}, {3, 1}});
  const int start = ChainTestNodeAt(source, 0, 0);
  ASSERT_GT(start, 0);
  source.GetNode(start, 0)->reserved[0] = 1;
  int first = 0;
  // At the open end of a chain a single arc touches the node, so the loop needs no break.
  for (int i = 1; i <= source.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = source.GetArc(i, 0);
    if (a && (a->N1 == start || a->N2 == start)) first = i;
  }
  ASSERT_GT(first, 0);
  ASSERT_TRUE(ChainToArc(&target, &source, first));
  ASSERT_EQ(target.GetTableCount(KIND_ARC), 1);
  const std::vector<_FPOINT> got = ChainTestArcPoints(target, 1);
  ASSERT_EQ(got.size(), 4u);
  // The first and last x settle the direction: the marked node comes first, though the arc passed
  // in could be walked either way.
  EXPECT_EQ(got[0].x, 0);
  EXPECT_EQ(got[3].x, 3);
  // The walk leaves its mark in the source as well: each arc it took ends with reserved[0] at 1.
  for (int i = 1; i <= source.GetTableCount(KIND_ARC); ++i) EXPECT_EQ(source.GetArc(i, 0)->reserved[0], 1);
}

TEST(TinChain, ALoopComesBackToItsFirstNode) {
  KvtLayer source, target;
  ChainTestSegments(source, {{0, 0}, {4, 0}, {4, 3}, {0, 0}});
  const int start = ChainTestNodeAt(source, 0, 0);
  source.GetNode(start, 0)->reserved[0] = 1;
  const _ARC* a1 = source.GetArc(1, 0);
  // The walk is started from arc 1, so that arc has to touch the marked node.
  ASSERT_TRUE(a1->N1 == start || a1->N2 == start);
  ASSERT_TRUE(ChainToArc(&target, &source, 1));
  const std::vector<_FPOINT> got = ChainTestArcPoints(target, 1);
  // Three segments give four points, because the shared first node is repeated as the last.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got.front().x, got.back().x);
  EXPECT_EQ(got.front().y, got.back().y);
}

TEST(TinChain, WithoutAMarkTheWalkGoesOneWayAndBadArgumentsFail) {
  KvtLayer source, target;
  ChainTestSegments(source, {{0, 0}, {1, 0}, {2, 0}});
  // The second segment: it starts at its to-node and walks back through its from-node.
  const _ARC* a = source.GetArc(2, 0);
  ASSERT_TRUE(ChainToArc(&target, &source, 2));
  const std::vector<_FPOINT> got = ChainTestArcPoints(target, 1);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].x, source.GetNode(a->N2, 0)->P.x);
  // With the to-node at x = 2 the points run 2, 1, 0, so the far end must be 0.
  EXPECT_EQ(got[2].x, got[0].x == 2 ? 0 : 2);
  // The source holds two arcs, so 99 is out of range.
  EXPECT_FALSE(ChainToArc(&target, &source, 99));
  EXPECT_FALSE(ChainToArc(nullptr, &source, 1));
}
