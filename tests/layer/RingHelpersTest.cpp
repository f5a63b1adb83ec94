/*
 * Checks the ring helper functions on small hand-made shapes: splicing a hole into an outer ring,
 * finding the closest vertices, testing a segment against a box, and measuring areas and
 * distances. Each test builds its own input, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include "layer/RingHelpers.h"

namespace {

HxArray<_FPOINT> Ring(std::initializer_list<_FPOINT> pts) {
  HxArray<_FPOINT> a;
  for (const _FPOINT& p : pts) a.Add(p);
  return a;
}

}  // namespace

TEST(RingHelpers, SpliceWalksTheHoleBackwardsAndRepeatsTheJoint) {
  HxArray<_FPOINT> outer = Ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
  const HxArray<_FPOINT> hole = Ring({{4, 4}, {4, 6}, {6, 6}, {6, 4}});
  // Index 1 is the joint on the outer ring, (0, 10), and index 2 the hole's start, (6, 6). The 4
  // hole points, the start again and the joint again make the 6 added points.
  SpliceRing(outer, hole, 1, 2);
  ASSERT_EQ(outer.GetSize(), 5 + 6);
  const std::vector<_FPOINT> expected = {{0, 0}, {0, 10}, {6, 6}, {4, 6}, {4, 4}, {6, 4},
                                         {6, 6}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  EXPECT_EQ(std::vector<_FPOINT>(outer.GetData(), outer.GetData() + outer.GetSize()), expected);
}

TEST(RingHelpers, ClosestPairTiesGoToTheFirstMet) {
  const HxArray<_FPOINT> ring = Ring({{0, 0}, {10, 0}});
  // Each pair here is sqrt(26) apart, so only the search order can decide the result.
  const HxArray<_FPOINT> rings[2] = {Ring({{5, 1}}), Ring({{5, -1}, {5, 1}})};
  int at = -1, which = -1, start = -1;
  FindClosestVertexPair(ring, rings, 2, at, which, start);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(which, 0);
  EXPECT_EQ(start, 0);
  const HxArray<_FPOINT> none[1];
  FindClosestVertexPair(ring, none, 1, at, which, start);
  EXPECT_EQ(at + which + start, 0);
}

TEST(RingHelpers, SegmentsAgainstABox) {
  const _FRECT box(0, 0, 10, 10);
  EXPECT_EQ(SegmentCrossesBox(_FPOINT(2, 2), _FPOINT(8, 8), box), 0);
  // An end lying on the edge x = 10 already counts as a crossing.
  EXPECT_EQ(SegmentCrossesBox(_FPOINT(2, 2), _FPOINT(10, 5), box), 1);
  EXPECT_EQ(SegmentCrossesBox(_FPOINT(-2, 5), _FPOINT(12, 5), box), 1);
  EXPECT_EQ(SegmentCrossesBox(_FPOINT(-2, 15), _FPOINT(12, 15), box), 0);
}

TEST(RingHelpers, TrianglesAndEllipsoidRings) {
  EXPECT_DOUBLE_EQ(TriangleArea3D(_FPOINT(0, 0, 0), _FPOINT(3, 0, 0), _FPOINT(0, 4, 0)), 6.0);
  EXPECT_DOUBLE_EQ(Distance3D(_FPOINT(0, 0, 0), _FPOINT(2, 3, 6)), 7.0);
  // Two points enclose nothing, so the area is exactly 0.
  EXPECT_EQ(EllipsoidRingArea(Ring({{135, 35}, {136, 35}}), 35.6, 35.3), 0.0);
  // One degree square at 35 N: about 91 km by 111 km; the sign follows the ring.
  const HxArray<_FPOINT> cw = Ring({{135, 35}, {135, 36}, {136, 36}, {136, 35}, {135, 35}});
  const double area = EllipsoidRingArea(cw, 35.67, 35.33);
  EXPECT_NEAR(area / 1e6, 91.0 * 111.0, 150);
  EXPECT_GT(area, 0);
}
