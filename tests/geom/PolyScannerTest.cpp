#include "geom/PolyScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "geom/RayCrossingCounter.h"

namespace {

double TrapezoidArea(const std::vector<_FPOINT>& t, size_t i) {
  // Shoelace over the four corners of trapezoid i.
  double a = 0;
  for (size_t k = 0; k < 4; ++k) {
    const _FPOINT& p = t[i * 5 + k];
    const _FPOINT& q = t[i * 5 + k + 1];
    a += p.x * q.y - q.x * p.y;
  }
  return 0.5 * a;
}

double TotalArea(const std::vector<_FPOINT>& pts, const std::vector<uint8_t>* skip = nullptr) {
  std::vector<_FPOINT> out;
  const int n = PolyScanner::Scan(pts.data(), skip ? skip->data() : nullptr, static_cast<int>(pts.size()), out);
  EXPECT_EQ(out.size(), static_cast<size_t>(n) * 5);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double a = TrapezoidArea(out, static_cast<size_t>(i));
    EXPECT_GT(a, 0.0) << "trapezoid " << i << " is not counter-clockwise or is empty";
    sum += a;
  }
  return sum;
}

}  // namespace

TEST(PolyScanner, FewerThanThreePointsGiveNothing) {
  std::vector<_FPOINT> out;
  const _FPOINT two[] = {{0, 0}, {1, 1}};
  EXPECT_EQ(PolyScanner::Scan(nullptr, nullptr, 5, out), 0);
  EXPECT_EQ(PolyScanner::Scan(two, nullptr, 2, out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(PolyScanner, TriangleGivesTwoTrapezoidsWithClosedCorners) {
  const std::vector<_FPOINT> tri = {{0, 0, 0}, {10, 5, 10}, {2, 10, 20}};
  std::vector<_FPOINT> out;
  ASSERT_EQ(PolyScanner::Scan(tri.data(), nullptr, 3, out), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(out[i * 5 + 0].x, out[i * 5 + 4].x);
    EXPECT_EQ(out[i * 5 + 0].y, out[i * 5 + 4].y);
    EXPECT_EQ(out[i * 5 + 0].y, out[i * 5 + 1].y);  // bottom edge level
    EXPECT_EQ(out[i * 5 + 2].y, out[i * 5 + 3].y);  // top edge level
  }
  EXPECT_NEAR(TotalArea(tri), 45.0, 1e-9);
}

TEST(PolyScanner, ZFollowsTheEdges) {
  // A square whose left side climbs from z 0 to z 10.
  const std::vector<_FPOINT> sq = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 10}};
  std::vector<_FPOINT> out;
  ASSERT_EQ(PolyScanner::Scan(sq.data(), nullptr, 4, out), 1);
  EXPECT_DOUBLE_EQ(out[0].z, 0.0);   // lower-left on the closing edge (0,4,10)-(0,0,0)
  EXPECT_DOUBLE_EQ(out[3].z, 10.0);  // upper-left
}

TEST(PolyScanner, AreasMatchThePolygon) {
  struct Case {
    const char* name;
    std::vector<_FPOINT> pts;
    double area;
  };
  const std::vector<Case> cases = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100},
      {"clockwise square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 100},
      {"concave U", {{0, 0}, {9, 0}, {9, 9}, {6, 9}, {6, 3}, {3, 3}, {3, 9}, {0, 9}}, 81 - 18},
      // Outer square, a bridge to the hole, the hole, and back over the bridge.
      {"square with hole",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2}},
       100 - 36},
      // Self-intersecting bow tie: two triangles of 25 each under even-odd.
      {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 50},
      {"repeated vertices", {{0, 0}, {0, 0}, {5, 0}, {5, 5}, {5, 5}, {0, 5}}, 25},
  };
  for (const Case& c : cases) EXPECT_NEAR(TotalArea(c.pts), c.area, 1e-9) << c.name;
}

TEST(PolyScanner, SkippedEdgeSeparatesRings) {
  // Two disjoint squares in one array; the edges joining them are skipped.
  const std::vector<_FPOINT> pts = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0},
                                    {5, 5}, {8, 5}, {8, 8}, {5, 8}, {5, 5}};
  std::vector<uint8_t> skip(pts.size(), 0);
  skip[4] = 1;  // (0,0) -> (5,5)
  skip[9] = 1;  // closing (5,5) -> (0,0)
  EXPECT_NEAR(TotalArea(pts, &skip), 4 + 9, 1e-9);
}

TEST(PolyScanner, FlatAndNonFinitePolygonsGiveNothing) {
  std::vector<_FPOINT> out;
  const _FPOINT flat[] = {{0, 0}, {5, 0}, {9, 0}};
  EXPECT_EQ(PolyScanner::Scan(flat, nullptr, 3, out), 0);
  const _FPOINT bad[] = {{0, 0}, {NAN, 5}, {9, 0}};
  EXPECT_EQ(PolyScanner::Scan(bad, nullptr, 3, out), 0);
  EXPECT_TRUE(out.empty());
}

namespace {

// Even-odd inside test over the edges the scan reads (closing edge included,
// skipped edges left out), by the kernel's ray counter.
bool InsideEvenOdd(const std::vector<_FPOINT>& pts, const std::vector<uint8_t>& skip, const _FPOINT& p) {
  RayCrossingCounter counter(p.x, p.y, 1.0, 0.3731);
  for (size_t i = 0; i < pts.size(); ++i)
    if (skip.empty() || !skip[i]) counter.CountSegment(pts[i], pts[(i + 1) % pts.size()]);
  return counter.Crossings() % 2 == 1;
}

}  // namespace

TEST(PolyScanner, TheLargestTrapezoidsCentreOfKnownShapes) {
  struct Case {
    const char* name;
    std::vector<_FPOINT> pts;
    int found;
    _FPOINT centre;
  };
  const std::vector<Case> cases = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, {5, 5}},
      // The band under the arms (27) is larger than either arm (18).
      {"concave U", {{0, 0}, {9, 0}, {9, 9}, {6, 9}, {6, 3}, {3, 3}, {3, 9}, {0, 9}}, 1, {4.5, 1.5}},
      {"flat", {{0, 0}, {5, 0}, {9, 0}}, 0, {0, 0}},
      {"two points", {{0, 0}, {5, 5}}, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    _FPOINT at(-1, -1);
    EXPECT_EQ(LargestTrapezoidCentre(c.pts.data(), nullptr, static_cast<int>(c.pts.size()), at), c.found) << c.name;
    if (!c.found) continue;
    EXPECT_DOUBLE_EQ(at.x, c.centre.x) << c.name;
    EXPECT_DOUBLE_EQ(at.y, c.centre.y) << c.name;
  }
}

// Random star-shaped rings, some with a square hole laid after them: the
// point found is always inside the polygon and never in the hole, as the
// even-odd ray count says.
TEST(PolyScanner, TheLargestTrapezoidsCentreLiesInsideThePolygon) {
  std::mt19937 random(98);
  std::uniform_real_distribution<double> radius(2.0, 10.0), jitter(0.0, 0.5);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 3 + trial % 17;
    std::vector<_FPOINT> pts;
    for (int i = 0; i < n; ++i) {
      const double a = (i + jitter(random)) * 2 * std::numbers::pi / n, r = radius(random);
      pts.emplace_back(100 + r * std::cos(a), 50 + r * std::sin(a));
    }
    std::vector<uint8_t> skip(pts.size(), 0);
    // From 8 points on, no edge comes nearer the centre than 1.6: a square
    // hole of side 2 around it lies inside. Each ring is closed by its first
    // point again, and the edges between the rings are skipped.
    const bool hole = trial % 2 && n >= 8;
    if (hole) {
      pts.push_back(pts.front());
      skip.push_back(1);
      for (const _FPOINT& q :
           {_FPOINT(99, 49), _FPOINT(101, 49), _FPOINT(101, 51), _FPOINT(99, 51), _FPOINT(99, 49)}) {
        pts.push_back(q);
        skip.push_back(0);
      }
      skip.back() = 1;
    }
    _FPOINT at;
    ASSERT_EQ(LargestTrapezoidCentre(pts.data(), skip.data(), static_cast<int>(pts.size()), at), 1) << trial;
    EXPECT_TRUE(InsideEvenOdd(pts, skip, at)) << trial << " at " << at.x << ", " << at.y;
    if (hole) EXPECT_FALSE(at.x > 99 && at.x < 101 && at.y > 49 && at.y < 51) << trial;
  }
}
