// Geographic ring area and vertex angle.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "layer/ops/GeoMeasures.h"

TEST(GeoRingArea, ShortRingsGiveZeroAndReversalNegates) {
  EXPECT_EQ(GeoRingArea({{139, 35}, {140, 35}}), 0);
  const std::vector<_FPOINT> ring = {{139, 35}, {139, 36}, {140, 36}, {140, 35}, {139, 35}};
  const double a = GeoRingArea(ring);
  EXPECT_GT(a, 0);  // clockwise
  const std::vector<_FPOINT> back(ring.rbegin(), ring.rend());
  EXPECT_NEAR(GeoRingArea(back), -a, 1e-9 * a);
  // One degree square at 35.5 degrees north: about 111 km x 90.7 km, in
  // the projection's tenths of metres squared times 10000 squared (m^2 x 10^6).
  EXPECT_NEAR(a / 1e6, 1.007e10, 0.01e10);
}

// Edges wider than a sixth of a degree of longitude follow their parallel:
// an edge 0.375 degrees wide gets two points (m = 3), as if they were given,
// while edges of an eighth of a degree get none. The chord alone would cut
// some 1e-4 of the area off.
TEST(GeoRingArea, WideEdgesAreDensifiedInLongitude) {
  const std::vector<_FPOINT> wide = {{139, 35}, {139, 36}, {139.375, 36}, {139.375, 35}, {139, 35}};
  const std::vector<_FPOINT> given = {{139, 35},      {139, 36},      {139.125, 36}, {139.25, 36}, {139.375, 36},
                                      {139.375, 35}, {139.25, 35}, {139.125, 35}, {139, 35}};
  const double a = GeoRingArea(given);
  ASSERT_GT(a, 0);
  EXPECT_NEAR(GeoRingArea(wide), a, 1e-9 * a);
}

TEST(VertexAngle, PlaneAndDegreeLegs) {
  struct Case {
    _FPOINT p[3];
    int options;
    double expected;
  };
  const Case cases[] = {
      {{{1, 0}, {0, 0}, {2, 0}}, 0, 0},
      {{{1, 0}, {0, 0}, {-1, 0}}, 0, std::numbers::pi},
      {{{1, 0}, {0, 0}, {0, 1}}, 0, std::numbers::pi / 2},
      {{{1, 0}, {0, 0}, {0, 1}}, kAngleSigned, std::numbers::pi / 2},
      {{{0, 1}, {0, 0}, {1, 0}}, kAngleSigned, -std::numbers::pi / 2},
      // On the equator the eastward great circle runs due east.
      {{{139, 1}, {139, 0}, {140, 0}}, kAngleDegrees, std::numbers::pi / 2},
      {{{139, 1}, {139, 0}, {140, 0}}, kAngleDegrees | kAngleSigned, -std::numbers::pi / 2},
  };
  for (const Case& c : cases) EXPECT_NEAR(VertexAngle(c.p, c.options), c.expected, 1e-5) << c.options;
}
