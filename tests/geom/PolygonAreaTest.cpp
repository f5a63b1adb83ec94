#include "geom/PolygonArea.h"

#include <gtest/gtest.h>

#include <vector>

// The sign every orientation test relies on: clockwise with y up is positive.
TEST(PolygonArea, SignedAreaFollowsTheSystemConvention) {
  struct Case {
    std::vector<_FPOINT> ring;
    double area;
  };
  const std::vector<Case> cases = {
      {{}, 0.0},
      {{{1, 1}}, 0.0},
      {{{0, 0}, {1, 1}}, 0.0},
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, -1.0},
      {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1.0},
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, -1.0},
      {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0.0},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_DOUBLE_EQ(FPolygonSignedArea(cases[i].ring), cases[i].area) << i;
}
