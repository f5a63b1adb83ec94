/*
 * Runs small hand-worked figures through the segment and line crossing functions. In both tables
 * the output point starts at a marker that each answer is compared with, so a point written where
 * none is due fails the case too. The segment classifier runs under exact or tolerant comparison
 * and with different rule bits. The later checks treat the inputs as endless lines and repeat one
 * figure at several scales and offsets, to show that parallelism is judged by direction, not by
 * size.
 */
#include "geom/LineCross.h"
#include "geom/SegmentCross.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A tolerance of 0.01 on every comparison, as a frame's epsilon is used.
struct Within {
  double eps;
  // For finite values exactly one of the three holds: a gap of eps or more orders the pair, a
  // smaller one makes it equal.
  bool Less(double u, double v) const { return std::fabs(u - v) >= eps && u < v; }
  bool Greater(double u, double v) const { return std::fabs(u - v) >= eps && u > v; }
  bool Equal(double u, double v) const { return std::fabs(u - v) < eps; }
};

constexpr unsigned kBoth = kSegmentSharedStartApart | kSegmentCollinearTouchPoint;
// Lies outside every figure in the table, so it can't pass for a computed point.
const _FPOINT kUntouched(-99, -99);

struct ClassifyCase {
  const char* what;
  _FPOINT a, b, c, d;
  unsigned rules;
  bool tolerance;
  // -1 for a crossing inside both or a collinear overlap, 1 for a touch, 0 otherwise. 0 doesn't
  // mean disjoint: the collinear (0,2)-(0,6) runs past the end of (0,0)-(0,4) and is expected as
  // 0.
  int result;
  _FPOINT at;  // kUntouched when no point is written
};

}  // namespace

TEST(SegmentCrossFamily, ClassifiesMeetingsUnderEachRule) {
  const ClassifyCase cases[] = {
      {"crossing inside both", {0, 0}, {2, 2}, {0, 2}, {2, 0}, kBoth, false, -1, {1, 1}},
      {"end of CD on AB", {0, 0}, {4, 0}, {2, 0}, {2, 3}, kBoth, false, 1, {2, 0}},
      {"end of AB on CD", {0, 0}, {2, 0}, {2, -1}, {2, 1}, 0, false, 1, {2, 0}},
      {"touching ends", {0, 0}, {2, 0}, {2, 0}, {3, 1}, 0, false, 1, {2, 0}},
      {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, kBoth, false, 0, kUntouched},
      {"apart by boxes", {0, 0}, {1, 1}, {3, 0}, {4, 1}, kBoth, false, 0, kUntouched},
      {"lines meet beyond the segments", {0, 0}, {1, 1}, {0, 3}, {3, 2.9}, kBoth, false, 0, kUntouched},
      {"degenerate AB", {1, 1}, {1, 1}, {0, 0}, {2, 2}, kBoth, false, 0, kUntouched},
      {"collinear overlap", {0, 0}, {4, 0}, {3, 0}, {1, 0}, kBoth, false, -1, {1, 0}},
      {"vertical collinear overlap", {0, 0}, {0, 4}, {0, 1}, {0, 3}, 0, false, -1, {0, 1}},
      {"collinear, reaching past B", {0, 0}, {0, 4}, {0, 2}, {0, 6}, 0, false, 0, kUntouched},
      {"collinear, end to end, point written", {0, 0}, {2, 0}, {2, 0}, {5, 0}, kSegmentCollinearTouchPoint, false,
       1, {2, 0}},
      {"collinear, end to end, no point", {0, 0}, {2, 0}, {2, 0}, {5, 0}, 0, false, 1, kUntouched},
      {"collinear, touching at A, point written", {2, 0}, {4, 0}, {0, 0}, {2, 0}, kSegmentCollinearTouchPoint, false,
       1, {2, 0}},
      {"collinear apart", {0, 0}, {2, 0}, {3, 0}, {5, 0}, 0, false, 0, kUntouched},
      {"shared start apart under the rule", {0, 0}, {2, 2}, {0, 0}, {2, -2}, kSegmentSharedStartApart, false, 0,
       kUntouched},
      {"shared start without the rule", {0, 0}, {2, 2}, {0, 0}, {2, -2}, 0, false, 1, {0, 0}},
      {"the same segment reversed", {0, 0}, {2, 2}, {2, 2}, {0, 0}, kSegmentSharedStartApart, false, -1, {1, 1}},
      {"near touch is apart when exact", {0, 0}, {2, 0}, {1, 0.005}, {1, 3}, 0, false, 0, kUntouched},
      {"near touch meets within the tolerance", {0, 0}, {2, 0}, {1, 0.005}, {1, 3}, 0, true, 1, {1, 0}},
      {"near-parallel is parallel within the tolerance", {0, 0}, {2, 0}, {0, 0.001}, {2, 0.0015}, 0, true, -1,
       {0, 0}},
  };
  for (const ClassifyCase& c : cases) {
    _FPOINT at = kUntouched;
    // The comparers are different types, so the flag picks between two whole calls.
    const int result = c.tolerance ? ClassifySegmentCross(c.a, c.b, c.c, c.d, Within{0.01}, c.rules, &at)
                                   : ClassifySegmentCross(c.a, c.b, c.c, c.d, ExactCompare(), c.rules, &at);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_NEAR(at.x, c.at.x, 1e-12) << c.what;
    EXPECT_NEAR(at.y, c.at.y, 1e-12) << c.what;
  }
}

TEST(SegmentCrossFamily, CoordinatePairsAndLines) {
  struct PairCase {
    const char* what;
    double a1[2], a2[2], b1[2], b2[2];
    int result;
    double at[2];
  };
  // Here a proper crossing gives 1, not -1. Ends are not treated alike: a1 or a2 on b1 is apart,
  // while a2 on b2 counts as a crossing.
  const PairCase pairs[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, {1, 1}},
      {"touching ends count", {0, 0}, {2, 0}, {1, -1}, {2, 0}, 1, {2, 0}},
      {"a1 on b1 is apart", {0, 0}, {2, 2}, {0, 0}, {2, -2}, 0, {-99, -99}},
      {"a2 on b1 is apart", {0, 0}, {2, 2}, {2, 2}, {3, 0}, 0, {-99, -99}},
      {"collinear overlap is apart", {0, 0}, {4, 0}, {1, 0}, {3, 0}, 0, {-99, -99}},
      {"separate", {0, 0}, {1, 1}, {0, 3}, {3, 2.9}, 0, {-99, -99}},
  };
  for (const PairCase& c : pairs) {
    double at[2] = {-99, -99};
    EXPECT_EQ(SegmentsCrossAt(c.a1, c.a2, c.b1, c.b2, at), c.result) << c.what;
    EXPECT_DOUBLE_EQ(at[0], c.at[0]) << c.what;
    EXPECT_DOUBLE_EQ(at[1], c.at[1]) << c.what;
  }
  _FPOINT at;
  // Lines, not segments: they meet beyond both segments' ends.
  ASSERT_EQ(LinesCrossAt({0, 0}, {1, 1}, {4, 0}, {3, 1}, at), 1);
  // y = x and x + y = 4 meet at x = 2, past the first segment's end at 1 and short of the second's
  // at 3.
  EXPECT_DOUBLE_EQ(at.x, 2);
  EXPECT_DOUBLE_EQ(at.y, 2);
  EXPECT_EQ(LinesCrossAt({0, 0}, {1, 0}, {0, 1}, {1, 1 + 1e-9}, at), 0) << "nearly parallel";
  // Parallel is a matter of directions: the same crossing and the same
  // near-parallel pair scaled down to a cell of 1e-5 and moved to plane
  // offsets.
  for (double scale : {1e-5, 1.0, 1e4})
    for (double o : {0.0, 1e5, 1e6, 1e7}) {
      auto P = [&](double x, double y) { return _FPOINT(o + x * scale, o + y * scale); };
      ASSERT_EQ(LinesCrossAt(P(0, 0), P(1, 1), P(4, 0), P(3, 1), at), 1) << scale << " +" << o;
      // The margin grows with the offset because doubles near 1e7 are about 2e-9 apart, which
      // already rounds the inputs.
      EXPECT_NEAR(at.x - o, 2 * scale, 1e-9 * (o + scale)) << scale << " +" << o;
      EXPECT_NEAR(at.y - o, 2 * scale, 1e-9 * (o + scale)) << scale << " +" << o;
      EXPECT_EQ(LinesCrossAt(P(0, 0), P(1, 0), P(0, 1), P(1, 1 + 1e-9), at), 0) << scale << " +" << o;
    }
  double s = -1, t = -1;
  EXPECT_EQ(LineIntersectionParams({0, 0}, {1, 0}, {0, 1}, {1, 1 + 1e-9}, s, t), 1) << "exact by default";
  // The raw cross product is only 1e-12, below the 1e-7 limit, yet the lines are perpendicular and
  // must meet.
  EXPECT_EQ(LineIntersectionParams({0, 0}, {1e-6, 0}, {0, 1}, {0, 1 + 1e-6}, s, t, 1e-7), 1) << "short lines";
  EXPECT_DOUBLE_EQ(s, 0);
  // The distance to (0, 0) over the segment's length is (1 + 1e-6) / 1e-6 = 1e6 + 1.
  EXPECT_NEAR(t, 1e6 + 1, 1e-3);  // from (0, 1 + 1e-6) towards (0, 1)
  EXPECT_EQ(LineIntersectionParams({0, 0}, {1e6, 0}, {0, 1}, {1e6, 2}, s, t, 1e-7), 1) << "long lines";
  // A rise of 0.01 over 1e6 is a slope of 1e-8, under the limit, whereas the rise of 1 above gives
  // 1e-6 and passes.
  EXPECT_EQ(LineIntersectionParams({0, 0}, {1e6, 0}, {0, 1}, {1e6, 1.01}, s, t, 1e-7), 0);
}
