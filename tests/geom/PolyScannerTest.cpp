#include "geom/PolyScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "PolyScanReference.h"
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

namespace {

// Bit for bit, so that a sign of zero or a last digit counts.
bool SameBits(const std::vector<_FPOINT>& a, const std::vector<_FPOINT>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    for (auto [p, q] : {std::pair{a[i].x, b[i].x}, {a[i].y, b[i].y}, {a[i].z, b[i].z}})
      if (std::bit_cast<uint64_t>(p) != std::bit_cast<uint64_t>(q)) return false;
  return true;
}

// Rings of device points as the polygon fill gives them: each closed, the
// edge from a ring's last point to the next ring's first skipped.
struct RandomRings {
  std::vector<_FPOINT> pts;
  std::vector<uint8_t> skip;

  void Ring(std::vector<_FPOINT> ring) {
    if (ring.empty()) return;
    ring.push_back(ring.front());
    for (const _FPOINT& p : ring) pts.push_back(p), skip.push_back(0);
    skip.back() = 1;
  }
};

RandomRings MakeRandomRings(std::mt19937& random, int trial) {
  RandomRings out;
  const int kind = trial % 5;
  const int rings = kind == 3 ? 1 : 1 + static_cast<int>(random() % 4);
  std::uniform_int_distribution<int> zs(-5, 5);
  for (int r = 0; r < rings; ++r) {
    std::vector<_FPOINT> ring;
    const int n = 3 + static_cast<int>(random() % (kind == 3 ? 300 : 9));
    if (kind == 0) {
      // Whole numbers in a small box: ties, shared and crossing edges.
      std::uniform_int_distribution<int> c(0, 12);
      for (int i = 0; i < n; ++i) ring.emplace_back(c(random), c(random), zs(random));
    } else if (kind == 1) {
      // Clipped to a box: runs along its sides, where rings meet edge on edge.
      std::uniform_int_distribution<int> c(-10, 50);
      for (int i = 0; i < n; ++i)
        ring.emplace_back(std::clamp(c(random), 0, 40), std::clamp(c(random), 0, 30), zs(random));
    } else if (kind == 2) {
      std::uniform_real_distribution<double> c(-100.0, 100.0);
      for (int i = 0; i < n; ++i) ring.emplace_back(c(random), c(random), c(random));
    } else if (kind == 3) {
      // A country's outline on a picture: a wobbling star of many whole points.
      std::uniform_real_distribution<double> radius(20.0, 200.0);
      const double cx = 500 + static_cast<double>(random() % 100), cy = 250 + static_cast<double>(random() % 50);
      for (int i = 0; i < n; ++i) {
        const double a = i * 2 * std::numbers::pi / n, rr = radius(random);
        ring.emplace_back(std::round(cx + rr * std::cos(a)), std::round(cy + rr * std::sin(a)), zs(random));
      }
    } else {
      // A comb: many edges enter the sweep at one height.
      const int teeth = 5 + static_cast<int>(random() % 20);
      const double base = static_cast<double>(random() % 7);
      for (int t = 0; t < teeth; ++t) {
        ring.emplace_back(t * 4, base, 0);
        ring.emplace_back(t * 4 + 1, base + 10 + static_cast<double>(random() % 5), 1);
        ring.emplace_back(t * 4 + 2, base, 2);
      }
      ring.emplace_back(teeth * 4, base - 3, 0);
      ring.emplace_back(0, base - 3, 0);
    }
    out.Ring(std::move(ring));
  }
  return out;
}

}  // namespace

// Thousands of random rings through the sweep and through the sweep as it
// was: the same trapezoids in the same order and the same label point.
TEST(PolyScanner, TheSweepGivesTheTrapezoidsOfItsReference) {
  std::mt19937 random(97);
  int found = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const RandomRings rings = MakeRandomRings(random, trial);
    const int count = static_cast<int>(rings.pts.size());
    std::vector<_FPOINT> now, before;
    const int nNow = PolyScanner::Scan(rings.pts.data(), rings.skip.data(), count, now);
    const int nBefore = poly_scan_reference::Scan(rings.pts.data(), rings.skip.data(), count, before);
    ASSERT_EQ(nNow, nBefore) << trial;
    ASSERT_TRUE(SameBits(now, before)) << trial;
    _FPOINT atNow(-1, -1, 7), atBefore(-1, -1, 7);
    const int fNow = LargestTrapezoidCentre(rings.pts.data(), rings.skip.data(), count, atNow);
    const int fBefore = poly_scan_reference::LargestTrapezoidCentre(rings.pts.data(), rings.skip.data(), count, atBefore);
    ASSERT_EQ(fNow, fBefore) << trial;
    ASSERT_TRUE(SameBits({atNow}, {atBefore})) << trial << ": " << atNow.x << "," << atNow.y << " against "
                                               << atBefore.x << "," << atBefore.y;
    found += fNow;
  }
  EXPECT_GT(found, 1600);  // the cases are polygons, not degenerate
}

// A ring crossing itself at every edge: the crossings' search is bounded,
// the scan ends and still finds a trapezoid.
TEST(PolyScanner, ARingOfManyCrossingsIsScannedInBoundedWork) {
  std::mt19937 random(99);
  for (const int n : {40, 1000}) {
    std::uniform_real_distribution<double> c(0.0, 100.0);
    std::vector<_FPOINT> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(c(random), c(random));
    _FPOINT at;
    EXPECT_EQ(LargestTrapezoidCentre(pts.data(), nullptr, n, at), 1) << n;
    EXPECT_TRUE(at.x >= 0 && at.x <= 100 && at.y >= 0 && at.y <= 100) << n;
    std::vector<_FPOINT> out;
    EXPECT_GT(PolyScanner::Scan(pts.data(), nullptr, n, out), 0) << n;
  }
}
