/*
 * Checks boxes fitted along a given direction, smoothing of polylines and values, and a Gaussian
 * kernel against answers worked out by hand. Box calls return 1 and fill four corners, or return
 * 0; smoothing calls return the point count, or 0 for refused input.
 */
#include "geom/OrientedBox.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(OrientedBox, BoundsInATurnedFrame) {
  std::vector<_FPOINT> diamond = {{0, 0}, {1, 1}, {0, 2}, {-1, 1}};
  _FPOINT c[4];
  ASSERT_EQ(OrientedBounds(diamond, 1, 1, c), 1);
  for (int i = 0; i < 4; ++i) {
    // The box turned by 45 degrees is the diamond itself.
    bool onVertex = false;
    for (const _FPOINT& v : diamond) onVertex |= std::fabs(v.x - c[i].x) < 1e-12 && std::fabs(v.y - c[i].y) < 1e-12;
    EXPECT_TRUE(onVertex) << i;
  }
  EXPECT_EQ(OrientedBounds({{0, 3}, {1, 3}, {2, 3}}, 1, 0, c), 0);
  _LPOINT l[4];
  EXPECT_EQ(OrientedBoundsL({{0, 0}, {10, 0}, {10, 5}, {0, 5}}, 1, 0, l), 1);
  EXPECT_EQ(l[0].x, 0);
  EXPECT_EQ(l[2].y, 5);
  // Shrinking about the centre (5, 5) moves the corner at 0 to 5 - 0.9 * 5 = 0.5.
  ASSERT_EQ(OrientedInnerBox({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 1, 0, c), 1);
  EXPECT_NEAR(c[0].x, 0.5, 1e-9);  // the 90% copy: corners on vertices do not count
}

TEST(Smoothing, WeightsAndHalfWidths) {
  int32_t w[29];
  EXPECT_EQ(SmoothingWeights(2, w), 35);
  EXPECT_EQ(w[0], -3);
  EXPECT_EQ(w[2], 17);
  EXPECT_EQ(SmoothingWeights(14, w), 29 * (4 * 196 + 56 - 3) / 3);
  // At i steps from the middle of half width m the weight is 3m² + 3m - 1 - 5i², here 588 + 42 -
  // 1.
  EXPECT_EQ(w[14], 629);
  EXPECT_EQ(w[0], -351);
  EXPECT_EQ(SmoothingWeights(15, w), 0);
  std::vector<_FPOINT> line, out;
  for (int i = 0; i < 100; ++i) line.emplace_back(i, 2 * i);
  EXPECT_EQ(SmoothPolyline(line.data(), 100, out, 20, 0), 100);
  // Symmetric weights keep a straight line only where 14 neighbours exist on both sides.
  for (int i = 14; i < 86; ++i) EXPECT_NEAR(out[i].x, i, 1e-9);
  EXPECT_GT(out[0].x, 0);  // the clamped ends move inwards
  std::vector<_FPOINT> three = {{0, 0}, {4, 0}, {8, 0}};
  EXPECT_EQ(SmoothPolyline(three.data(), 3, out, 5, 0), 3);
  // The end point stands in for its missing neighbour: (0 + 2 * 0 + 4) / 4 = 1.
  EXPECT_DOUBLE_EQ(out[0].x, 1);  // weights 1, 2, 1
  EXPECT_EQ(SmoothPolyline(three.data(), 3, out, 0, 0), 0);
  EXPECT_EQ(SmoothPolyline(three.data(), 1, out, 3, 0), 0);
  std::vector<double> v = {0, 4, 8}, vo;
  EXPECT_EQ(SmoothValues(v.data(), 3, vo, 1, SMOOTH_CLOSED), 3);
  EXPECT_DOUBLE_EQ(vo[0], 3);  // (8 + 2 * 0 + 4) / 4 around the ring
}

TEST(Smoothing, GaussKernel) {
  GaussKernel empty(11);
  EXPECT_EQ(empty.At(0, 0), 0);
  GaussKernel k(1);
  double sum = 0;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) {
      sum += k.At(i, j);
      EXPECT_LE(k.At(i, j), k.At(0, 0));
    }
  EXPECT_NEAR(sum, 1, 1e-15);
  EXPECT_EQ(k.At(2, 0), 0);
}
