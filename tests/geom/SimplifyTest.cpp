/*
 * Runs three line thinners that share one signature (points, count, tolerance, destination) and
 * return the number of points written. Most tests go through a wrapper that turns this into a
 * vector and compare it with a list worked out by hand; one runs random lines and checks only the
 * distance bound and the ends. SimplifyPolyline and SimplifyPolylineDP keep input vertices, while
 * ReducePolyline may place new ones.
 */
#include "geom/Simplify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {
// The destination gets room for as many points as the input. A result of 0 or less becomes an
// empty vector, which is how the tests see refused input.
std::vector<_FPOINT> Thin(int (*fn)(const _FPOINT*, int, double, _FPOINT*), std::vector<_FPOINT> pts, double tol) {
  std::vector<_FPOINT> dst(pts.size());
  int n = fn(pts.data(), static_cast<int>(pts.size()), tol, dst.data());
  dst.resize(n > 0 ? n : 0);
  return dst;
}

void ExpectXY(const std::vector<_FPOINT>& got, const std::vector<_FPOINT>& want) {
  // A difference in size ends the helper here, before the loop could index past the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << i;
  }
}
}  // namespace

TEST(SimplifyPolyline, TinyToleranceKeepsEverything) {
  std::vector<_FPOINT> pts = {{0, 0}, {1, 0.1}, {2, 0}, {3, 5}};
  ExpectXY(Thin(SimplifyPolyline, pts, 1e-14), pts);
  ExpectXY(Thin(SimplifyPolyline, {{0, 0}, {5, 5}}, 1), {{0, 0}, {5, 5}});
  EXPECT_TRUE(Thin(SimplifyPolyline, {{0, 0}}, 1).empty());
}

TEST(SimplifyPolyline, StraightLineGivesItsEnds) {
  std::vector<_FPOINT> pts;
  for (int i = 0; i < 100; ++i) pts.emplace_back(0, i);
  ExpectXY(Thin(SimplifyPolyline, pts, 0.5), {{0, 0}, {0, 99}});
}

TEST(SimplifyPolyline, TurningBackKeepsThePointBeforeIt) {
  std::vector<_FPOINT> pts;
  for (int i = 0; i <= 10; ++i) pts.emplace_back(0, i);
  for (int i = 9; i >= 5; --i) pts.emplace_back(0, i);
  // The turn at y = 10 is dropped: it lies 1 beyond the kept 9, which is just the tolerance.
  ExpectXY(Thin(SimplifyPolyline, pts, 1), {{0, 0}, {0, 9}, {0, 5}});
}

TEST(SimplifyPolyline, ZIsSampledByIndex) {
  std::vector<_FPOINT> pts = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {2, 1, 3}, {2, 2, 4}};
  // Each z equals its input index, so 0, 2 and 4 stand for the two ends and index 2, which is also
  // the corner at (2, 0).
  auto out = Thin(SimplifyPolyline, pts, 0.1);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].z, 0);
  EXPECT_EQ(out[1].z, 2);
  EXPECT_EQ(out[2].z, 4);
}

TEST(ReducePolyline, JitterBecomesTheStripCentreLine) {
  // The points fill a strip 0.4 high, within the tolerance of 0.5, so the line moves to its middle
  // at y = 0.2. The ends are no longer input points, yet they keep the z of the first and last
  // one.
  auto out = Thin(ReducePolyline, {{0, 0, 7}, {1, 0.4}, {2, 0}, {3, 0.4}, {4, 0, 9}}, 0.5);
  ExpectXY(out, {{0, 0.2}, {4, 0.2}});
  EXPECT_EQ(out[0].z, 7);
  EXPECT_EQ(out[1].z, 9);
}

TEST(ReducePolyline, DuplicatesAndDegenerateInput) {
  ExpectXY(Thin(ReducePolyline, {{0, 0}, {1, 0}, {1, 0}, {2, 0}, {3, 0}}, 0.1), {{0, 0}, {3, 0}});
  ExpectXY(Thin(ReducePolyline, {{0, 0}, {3, 4}}, 0.1), {{0, 0}, {3, 4}});
  EXPECT_TRUE(Thin(ReducePolyline, {{1, 1}, {1, 1}, {1, 1}}, 0.1).empty());
  // A line that comes back to its start gives no points, like one whose points are all the same.
  EXPECT_TRUE(Thin(ReducePolyline, {{0, 0}, {5, 0}, {0, 0}}, 0.1).empty());
}

TEST(ReducePolyline, CornerSplitsIntoTwoRuns) {
  auto out = Thin(ReducePolyline, {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}}, 0.1);
  // The runs along y = 0 and x = 10 meet at (10, 0), which is written once.
  ExpectXY(out, {{0, 0}, {10, 0}, {10, 10}});
}

TEST(SimplifyPolylineDP, ToleranceExtremes) {
  std::vector<_FPOINT> pts = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
  ExpectXY(Thin(SimplifyPolylineDP, pts, 10), {{0, 0}, {4, 0}});
  ExpectXY(Thin(SimplifyPolylineDP, pts, 0), pts);
  // At tolerance 0 a point exactly on the chord still goes, since its distance does not exceed 0.
  ExpectXY(Thin(SimplifyPolylineDP, {{0, 0}, {1, 0}, {2, 0}}, 0), {{0, 0}, {2, 0}});
}

TEST(Simplify, InPlaceWorks) {
  std::vector<_FPOINT> pts;
  for (int i = 0; i < 20; ++i) pts.emplace_back(i, (i % 2) * 0.1);
  for (auto fn : {SimplifyPolyline, ReducePolyline, SimplifyPolylineDP}) {
    std::vector<_FPOINT> copy = pts;
    // Source and destination are the same array, so a thinner must not overwrite points it has yet
    // to read.
    int n = fn(copy.data(), 20, 0.5, copy.data());
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 3);
  }
}

TEST(Simplify, VertexKeepersStayWithinToleranceAndKeepEnds) {
  std::mt19937 rng(3);
  std::normal_distribution<double> jitter(0, 0.3);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<_FPOINT> pts;
    double x = 0, y = 0;
    for (int i = 0; i < 60; ++i) {
      x += 1 + jitter(rng);
      y += jitter(rng) * 3;
      pts.emplace_back(x, y);
    }
    const double tol = 0.7;
    // The cone pass bounds each point's distance from the kept direction by
    // tol and its overshoot past the kept vertex by tol: within tol*sqrt(2).
    struct Method { int (*fn)(const _FPOINT*, int, double, _FPOINT*); double bound; };
    // ReducePolyline is left out because it can move the ends onto a centre line, which the checks
    // on front and back would reject.
    for (Method m : {Method{SimplifyPolyline, tol * std::sqrt(2.0)}, Method{SimplifyPolylineDP, tol}}) {
      auto out = Thin(m.fn, pts, tol);
      ASSERT_GE(out.size(), 2u);
      EXPECT_EQ(out.front(), pts.front());
      EXPECT_EQ(out.back(), pts.back());
      // Every input point lies within tol of the simplified line.
      for (const _FPOINT& p : pts) {
        double best = 1e300;
        for (size_t i = 0; i + 1 < out.size(); ++i) best = std::min(best, SegmentDistanceSq(out[i], out[i + 1], p));
        EXPECT_LE(std::sqrt(best), m.bound + 1e-9);
      }
    }
  }
}

TEST(Simplify, ToleranceConeCases) {
  double lo, hi;
  EXPECT_EQ(ToleranceCone(1, 0, lo, hi, 0), 0);
  EXPECT_EQ(lo, 0);
  // The point is 1 away, nearer than the tolerance of 2, so no cone of directions can be formed.
  EXPECT_EQ(ToleranceCone(1, 0, lo, hi, 2), -1);
  EXPECT_EQ(ToleranceCone(2, 0, lo, hi, 1), 1);
  EXPECT_NEAR(hi, std::asin(0.5), 1e-15);
  // The half angle is asin(1 / 2), 30 degrees. The lower bound is wrapped to 330 degrees instead
  // of -30, so lo can be greater than hi and a range check has to allow for it.
  EXPECT_NEAR(lo, 2 * std::numbers::pi - std::asin(0.5), 1e-15);
}
