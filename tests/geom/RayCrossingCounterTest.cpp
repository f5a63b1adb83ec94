#include "geom/RayCrossingCounter.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/HxRecords.h"

namespace {

struct Pt {
  double x, y;
};

struct ChainCase {
  const char* what;
  Pt origin;
  Pt direction;
  std::vector<Pt> chain;
  int crossings;
};

}  // namespace

TEST(RayCrossingCounter, CountsCrossingsOfAChain) {
  const ChainCase cases[] = {
      {"horizontal edge above", {5, 1}, {0, 1}, {{0, 5}, {10, 5}}, 1},
      {"edge behind the origin", {5, 6}, {0, 1}, {{0, 5}, {10, 5}}, 0},
      {"origin on the edge", {5, 5}, {0, 1}, {{0, 5}, {10, 5}}, 0},
      {"edge collinear with the ray", {5, 1}, {0, 1}, {{5, 3}, {5, 8}}, 0},
      {"horizontal edge along a horizontal ray", {0, 5}, {1, 0}, {{2, 5}, {8, 5}}, 0},
      {"edge beside the ray", {5, 1}, {0, 1}, {{6, 3}, {9, 8}}, 0},
      // The ray through the apex: stepped right, it crosses the far side only.
      {"vertex on the ray, ring", {5, 1}, {0, 1}, {{0, 0}, {5, 5}, {10, 0}, {0, 0}}, 1},
      // A vertex the ring only touches: stepped aside, the ray crosses twice.
      {"touching vertex, ring", {5, 0}, {0, 1}, {{0, 5}, {5, 3}, {10, 5}, {0, 5}}, 2},
      // Stepped at the first edge's start, the origin stays stepped: x = 5.1
      // misses the second edge, which ends at x = 5.05.
      {"the step holds for the rest of the chain", {5, 0}, {0, 1}, {{5, 2}, {4, 3}, {5.05, 5}}, 0},
      // A horizontal ray steps down (0.1 * (dy, -dx)).
      {"vertex on a horizontal ray", {0, 5}, {1, 0}, {{5, 0}, {5, 5}, {5, 10}}, 1},
      {"single point", {0, 0}, {0, 1}, {{1, 1}}, 0},
  };
  for (const ChainCase& c : cases) {
    EXPECT_EQ(RayCrossings(c.origin.x, c.origin.y, c.direction.x, c.direction.y, c.chain.data(), c.chain.size()),
              c.crossings)
        << c.what;
  }
}

TEST(RayCrossingCounter, SegmentsFedOneByOneCountAsTheChain) {
  const std::vector<_FPOINT> ring = {{0, 0}, {5, 5}, {10, 0}, {0, 0}};
  RayCrossingCounter counter(5, 1, 0, 1);
  for (size_t i = 0; i + 1 < ring.size(); ++i) counter.CountSegment(ring[i], ring[i + 1]);
  EXPECT_EQ(counter.Crossings(), RayCrossings(5.0, 1.0, 0.0, 1.0, ring.data(), ring.size()));
  EXPECT_EQ(counter.Crossings(), 1);
}
