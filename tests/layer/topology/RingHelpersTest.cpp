#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "coord/ToolRunner.h"
#include "layer/topology/RingHelpers.h"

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
  SpliceRing(outer, hole, 1, 2);
  ASSERT_EQ(outer.GetSize(), 5 + 6);
  const std::vector<_FPOINT> expected = {{0, 0}, {0, 10}, {6, 6}, {4, 6}, {4, 4}, {6, 4},
                                         {6, 6}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  EXPECT_EQ(std::vector<_FPOINT>(outer.GetData(), outer.GetData() + outer.GetSize()), expected);
}

TEST(RingHelpers, ClosestPairTiesGoToTheFirstMet) {
  const HxArray<_FPOINT> ring = Ring({{0, 0}, {10, 0}});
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

namespace {

// Bridging one hole at a time by a full closest-pair search, as the rings
// were bridged before the search became incremental.
void BridgeByFullSearch(HxArray<_FPOINT>& ring, std::vector<HxArray<_FPOINT>> rings, HxArray<_FPOINT>& pairs) {
  const int n = static_cast<int>(rings.size());
  for (int r = 0; r < n; ++r) {
    int at = 0, which = 0, start = 0;
    FindClosestVertexPair(ring, rings.data(), n, at, which, start);
    if (rings[which].GetSize() == 0) break;
    pairs.Add(ring[at]);
    pairs.Add(rings[which][start]);
    SpliceRing(ring, rings[which], at, start);
    rings[which].RemoveAll();
  }
}

}  // namespace

TEST(RingHelpers, IncrementalBridgingMatchesTheFullSearchTiesIncluded) {
  std::mt19937 random(7);
  // Coordinates on a coarse grid, so that equal distances (ties) are common.
  auto coordinate = [&] { return static_cast<double>(random() % 9); };
  for (int trial = 0; trial < 200; ++trial) {
    HxArray<_FPOINT> outer;
    const int outerSize = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < outerSize; ++i) outer.Add(_FPOINT(coordinate(), coordinate()));
    std::vector<HxArray<_FPOINT>> holes(random() % 6);
    for (auto& hole : holes) {
      const int size = static_cast<int>(random() % 5);  // empty holes too
      for (int i = 0; i < size; ++i) hole.Add(_FPOINT(coordinate(), coordinate()));
    }
    HxArray<_FPOINT> expected = outer, expectedPairs;
    BridgeByFullSearch(expected, holes, expectedPairs);
    HxArray<_FPOINT> got = outer, gotPairs;
    BridgeRings(got, holes.data(), static_cast<int>(holes.size()), &gotPairs);
    ASSERT_EQ(std::vector<_FPOINT>(got.GetData(), got.GetData() + got.GetSize()),
              std::vector<_FPOINT>(expected.GetData(), expected.GetData() + expected.GetSize()))
        << trial;
    ASSERT_EQ(std::vector<_FPOINT>(gotPairs.GetData(), gotPairs.GetData() + gotPairs.GetSize()),
              std::vector<_FPOINT>(expectedPairs.GetData(), expectedPairs.GetData() + expectedPairs.GetSize()))
        << trial;
    for (const auto& hole : holes) EXPECT_EQ(hole.GetSize(), 0);
  }
}

TEST(RingHelpers, SegmentsAgainstABox) {
  const _FRECT box(0, 0, 10, 10);
  EXPECT_EQ(SegmentCrossesBox(_FPOINT(2, 2), _FPOINT(8, 8), box), 0);
  EXPECT_EQ(SegmentCrossesBox(_FPOINT(2, 2), _FPOINT(10, 5), box), 1);
  EXPECT_EQ(SegmentCrossesBox(_FPOINT(-2, 5), _FPOINT(12, 5), box), 1);
  EXPECT_EQ(SegmentCrossesBox(_FPOINT(-2, 15), _FPOINT(12, 15), box), 0);
}

TEST(RingHelpers, TrianglesAndEllipsoidRings) {
  EXPECT_DOUBLE_EQ(TriangleArea3D(_FPOINT(0, 0, 0), _FPOINT(3, 0, 0), _FPOINT(0, 4, 0)), 6.0);
  EXPECT_DOUBLE_EQ(Distance3D(_FPOINT(0, 0, 0), _FPOINT(2, 3, 6)), 7.0);
  EXPECT_EQ(EllipsoidRingArea(Ring({{135, 35}, {136, 35}}), 35.6, 35.3), 0.0);
  // One degree square at 35 N: about 91 km by 111 km; the sign follows the ring.
  const HxArray<_FPOINT> cw = Ring({{135, 35}, {135, 36}, {136, 36}, {136, 35}, {135, 35}});
  const double area = EllipsoidRingArea(cw, 35.67, 35.33);
  EXPECT_NEAR(area / 1e6, 91.0 * 111.0, 150);
  EXPECT_GT(area, 0);
}

// The ellipsoidal ring area judged by GeographicLib's Planimeter with rhumb
// edges (along parallels and meridians these are the edges the ring means)
// on the GRS80 ellipsoid, over rings at the equator, in both hemispheres,
// next to the antimeridian, near the poles and wider than the densifying
// step, with the standard parallels at two thirds and one third of each
// ring's latitudes as the polygon area passes them.
TEST(RingHelpers, EllipsoidRingAreaAgreesWithGeographicLib) {
  ASSERT_TRUE(ToolAvailable("Planimeter")) << "GeographicLib's Planimeter is missing (scripts/install-deps.sh)";
  struct Case {
    const char* name;
    std::vector<_FPOINT> ring;  // longitude, latitude; clockwise, closed
  };
  auto box = [](double lon0, double lat0, double lon1, double lat1) {
    return std::vector<_FPOINT>{{lon0, lat0}, {lon0, lat1}, {lon1, lat1}, {lon1, lat0}, {lon0, lat0}};
  };
  const std::vector<Case> cases = {
      {"one degree at 35 N", box(135, 35, 136, 36)},
      {"across the equator", box(-0.5, -1, 0.5, 1)},
      {"southern mid-latitudes", box(-70, -45, -68, -44)},
      {"beside the antimeridian", box(179.5, 10, 180, 10.25)},
      {"west of the antimeridian", box(-180, -20, -179, -19)},
      {"near the north pole", box(10, 80, 13, 81)},
      {"near the south pole", box(-60, -85, -50, -84)},
      {"five degrees square", box(100, 20, 105, 25)},
      {"an L of three squares",
       {{0, 50}, {0, 52}, {1, 52}, {1, 51}, {2, 51}, {2, 50}, {0, 50}}},
  };
  for (const Case& c : cases) {
    HxArray<_FPOINT> ring;
    std::vector<std::pair<double, double>> lonLat;
    double south = 90, north = -90;
    for (const _FPOINT& p : c.ring) {
      ring.Add(p);
      lonLat.emplace_back(p.x, p.y);
      south = std::min(south, p.y);
      north = std::max(north, p.y);
    }
    const double h = north - south;
    const double ours = EllipsoidRingArea(ring, south + h * 2 / 3, south + h / 3);
    bool ok = false;
    const double judged = PlanimeterRhumbArea(lonLat, ok);
    ASSERT_TRUE(ok) << c.name;
    // Clockwise rings: positive here, negative for Planimeter.
    EXPECT_GT(ours, 0) << c.name;
    EXPECT_NEAR(ours / -judged, 1.0, 5e-4) << c.name << ": " << ours << " against " << -judged;
  }
}
