// Points and nodes at one position.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/topology/DuplicatePoints.h"

// The expected values follow from scaling x by 1000, rounding to the nearest integer and keeping
// the low 12 bits: 100.0004 gives 100000, 100.0006 gives 100001, and -0.001 gives -1, whose low 12
// bits are 0xFFF.
TEST(DuplicatePoints, BucketsOfX) {
  EXPECT_EQ(DuplicateBucket(100.0004), 100000 & 0xFFF);
  EXPECT_EQ(DuplicateBucket(100.0006), 100001 & 0xFFF);
  EXPECT_EQ(DuplicateBucket(-0.0004), 0);
  EXPECT_EQ(DuplicateBucket(-0.001), 0xFFF);
  // Values with no usable integer form share bucket 0, so a shared bucket does not by itself mean
  // a shared position.
  EXPECT_EQ(DuplicateBucket(1e300), 0);
  EXPECT_EQ(DuplicateBucket(-1e300), 0);
  EXPECT_EQ(DuplicateBucket(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(DuplicateBucket(std::numeric_limits<double>::infinity()), 0);
}

TEST(DuplicatePoints, PairsDeletedOrSelected) {
  struct Case {
    const char* name;
    std::vector<_FPOINT> pts;
    int selectedOnly, select;
    int pairs;
    std::vector<int> firsts;
    int live;
  };
  // Selecting keeps all points, so three at one position form pairs 1-2, 1-3 and 2-3, with firsts
  // 1 and 2. Deleting removes points 2 and 3 while point 1 is compared, leaving two pairs and one
  // first.
  const std::vector<Case> cases = {
      {"thousandths apart", {{100.0004, 5}, {100.0006, 5}}, 0, 0, 0, {}, 2},
      {"same position, delete", {{1, 1}, {1, 1}}, 0, 0, 1, {1}, 1},
      {"same position, select", {{1, 1}, {1, 1}}, 0, 1, 1, {1}, 2},
      {"three, select", {{1, 1}, {1, 1}, {1, 1}}, 0, 1, 3, {1, 2}, 3},
      {"three, delete", {{1, 1}, {1, 1}, {1, 1}}, 0, 0, 2, {1}, 1},
      {"huge and NaN x", {{1e300, 0}, {1e300, 0}, {std::nan(""), 0}}, 0, 0, 1, {1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer L;
    L.SetEpsilon(0.001);
    LayerBuilder b(L);
    for (const _FPOINT& p : c.pts) b.Pnt(p.x, p.y);
    std::vector<int> firsts;
    EXPECT_EQ(RemoveDuplicatePnts(L, c.selectedOnly, c.select, &firsts), c.pairs);
    EXPECT_EQ(firsts, c.firsts);
    EXPECT_EQ(L.CountPoints(), c.live);
    if (c.select) EXPECT_EQ(L.CountFlaggedElements(KIND_PNT, ELEM_SELECTED), c.pairs ? c.live : 0);
  }
  KvtLayer L;
  LayerBuilder b(L);
  b.Pnt(1, 1);
  const int second = b.Pnt(1, 1);
  // With selectedOnly set, one selected point out of two coincident ones makes no pair.
  L.ChangeFlags(KIND_PNT, second, 0, ELEM_SELECTED);
  EXPECT_EQ(RemoveDuplicatePnts(L, 1, 0, nullptr), 0);
}

TEST(DuplicatePoints, NodesAreSelected) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Node(1, 1);
  b.Node(1, 1);
  b.Node(2, 1);
  std::vector<int> firsts;
  EXPECT_EQ(SelectDuplicateNodes(L, 0, firsts), 1);
  // The list names the first node of the pair, while both nodes get selected.
  EXPECT_EQ(firsts, std::vector<int>{1});
  EXPECT_EQ(L.CountFlaggedElements(KIND_NODE, ELEM_SELECTED), 2);
}
