/*
 * Checks the linear solvers on 2 x 2 cases with known answers, including singular input. Matrices
 * are stored row by row, and results replace the input in place.
 */
#include "geom/LinearSolve.h"

#include <gtest/gtest.h>

TEST(LinearSolve, SolvesASmallSystem) {
  // 2x + y = 5, x - y = 1 -> x = 2, y = 1
  double m[] = {2, 1, 5, 1, -1, 1};
  EXPECT_EQ(SolveLinearSystem(m, 2), 1);
  EXPECT_NEAR(m[2], 2.0, 1e-15);
  EXPECT_NEAR(m[5], 1.0, 1e-15);
}

TEST(LinearSolve, ZeroColumnStopsAtOnce) {
  double m[] = {0, 1, 2, 0, 3, 4};
  EXPECT_EQ(SolveLinearSystem(m, 2), 0);
  EXPECT_EQ(m[4], 3.0);  // later column untouched
  EXPECT_EQ(m[5], 4.0);
}

TEST(LinearSolve, TinyPivotCompletesButFails) {
  // The pivot 1e-13 counts as too small, yet the quotient 1e-13 / 1e-13 = 1 is still written; the
  // return value alone tells of the failure.
  double m[] = {1e-13, 0, 1e-13, 0, 1, 2};
  EXPECT_EQ(SolveLinearSystem(m, 2), 0);
  EXPECT_NEAR(m[2], 1.0, 1e-12);
  EXPECT_NEAR(m[5], 2.0, 1e-12);
}

TEST(LinearSolve, InvertMatrixLUGivesTheTransposedInverse) {
  std::vector<double> v = {1, 2, 3, 4};
  EXPECT_EQ(InvertMatrixArray(v, 2), 1);
  // The plain inverse is -2, 1, 1.5, -0.5; this routine leaves it with rows and columns exchanged,
  // unlike GaussJordanInvert below.
  const double expected[] = {-2, 1.5, 1, -0.5};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], expected[i], 1e-14) << i;
}

TEST(LinearSolve, InvertMatrixLURefusesAZeroRowUnchanged) {
  std::vector<double> v = {1, 2, 0, 0};
  EXPECT_EQ(InvertMatrixArray(v, 2), 0);
  EXPECT_EQ(v, (std::vector<double>{1, 2, 0, 0}));
}

TEST(LinearSolve, GaussJordanInvertsAndSolves) {
  double a[] = {1, 2, 3, 4};
  double b[] = {5, 6};  // x + 2y = 5, 3x + 4y = 6 -> x = -4, y = 4.5
  EXPECT_EQ(GaussJordanInvert(a, 2, b, 1), 1);
  const double inv[] = {-2, 1, 1.5, -0.5};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], inv[i], 1e-14);
  EXPECT_NEAR(b[0], -4, 1e-14);
  EXPECT_NEAR(b[1], 4.5, 1e-14);
  // Singular: the determinant is 1*4 - 2*2 = 0.
  double s[] = {1, 2, 2, 4};
  double sb[] = {1, 1};
  EXPECT_EQ(GaussJordanInvert(s, 2, sb, 1), 0);
}
