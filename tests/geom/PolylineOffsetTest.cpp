#include "geom/PolylineOffset.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geom/PolygonArea.h"

namespace {
void ExpectPoints(const std::vector<_FPOINT>& got, const std::vector<_FPOINT>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
  }
}
}  // namespace

TEST(PolylineOffset, TwoPointLine) {
  std::vector<_FPOINT> line = {{0, 0}, {10, 0}}, out;
  EXPECT_EQ(ShiftPolylineInSteps(line.data(), 2, 1, 1, out, 0), 2);
  ExpectPoints(out, {{0, -1}, {10, -1}});
  EXPECT_EQ(ShiftPolylineInSteps(line.data(), 2, 1, 1, out, OFFSET_EXTEND_ENDS), 2);
  ExpectPoints(out, {{-1, -1}, {11, -1}});
}

TEST(PolylineOffset, LCornerIsAPlainMitre) {
  std::vector<_FPOINT> line = {{0, 0}, {10, 0}, {10, 10}}, out;
  EXPECT_EQ(ShiftPolylineInSteps(line.data(), 3, 1, 1, out, 0), 3);
  ExpectPoints(out, {{0, -1}, {11, -1}, {11, 10}});
}

TEST(PolylineOffset, SharpOuterCornerIsCut) {
  // A narrow spike: the mitre point lies far beyond the shifted ends.
  std::vector<_FPOINT> line = {{0, 0}, {10, 0}, {0, 1}}, out;
  std::vector<_FPOINT> work = line;
  ASSERT_GT(OffsetPolyline(work, 1, 1, out, 0), 0);
  ASSERT_EQ(out.size(), 4u);
  // Two cut points, each |a + b| = 2 from its segment end towards the mitre point.
  EXPECT_NEAR(std::hypot(out[1].x - 10, out[1].y + 1), 2, 1e-9);
}

TEST(PolylineOffset, SquareGrowsAndShrinksBack) {
  std::vector<_FPOINT> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, out, back;
  EXPECT_EQ(ShiftPolylineInSteps(square.data(), 5, 1, 1, out, 0), 5);
  ExpectPoints(out, {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}});
  EXPECT_EQ(ShiftPolylineInSteps(out.data(), 5, -1, -1, back, 0), 5);
  ExpectPoints(back, square);
  EXPECT_NEAR(PolygonArea(back), PolygonArea(square), 1e-9);
}

TEST(PolylineOffset, RefusedAndDegenerateInput) {
  std::vector<_FPOINT> line = {{0, 0}, {10, 0}}, out = {{7, 7}};
  EXPECT_EQ(ShiftPolylineInSteps(line.data(), 2, 0, 1, out, 0), 0);
  EXPECT_EQ(out.size(), 1u);  // untouched
  std::vector<_FPOINT> same = {{3, 3}, {3, 3}};
  EXPECT_EQ(ShiftPolylineInSteps(same.data(), 2, 1, 1, out, 0), 2);
  ExpectPoints(out, same);
  EXPECT_EQ(ShiftPolylineInSteps(same.data(), 1, 1, 1, out, 0), 1);
}

TEST(PolylineOffset, HugeShiftOnTinySegmentsIsBounded) {
  std::vector<_FPOINT> line;
  for (int i = 0; i < 50; ++i) line.emplace_back(i * 1e-3, 0);
  std::vector<_FPOINT> out;
  ShiftPolylineInSteps(line.data(), 50, 1e6, 1e6, out, 0);  // finishes quickly, result not checked
  SUCCEED();
}

TEST(PolylineOffset, IntegerFormsRound) {
  std::vector<_LPOINT> line = {{0, 0, 4}, {10, 0, 4}}, out;
  EXPECT_EQ(ShiftIntPolylineInSteps(line.data(), 2, 1.5, 1.5, out, 0), 2);
  EXPECT_EQ(out[0].y, -2);
  EXPECT_EQ(out[0].z, 4);
  std::vector<POINT> pl = {{0, 0}, {10, 0}}, pout;
  EXPECT_EQ(ShiftLPolylineInSteps(pl.data(), 2, 1, 1, pout, 0), 2);
  EXPECT_EQ(pout[1].x, 10);
  EXPECT_EQ(pout[1].y, -1);
}

TEST(PolylineOffset, LineIntersectAndUnitVector) {
  _FPOINT x;
  double t, u;
  EXPECT_EQ(OffsetLineIntersect({0, 0}, {2, 0}, {1, 1}, {1, 3}, x, &t, &u), 1);
  EXPECT_DOUBLE_EQ(x.x, 1);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_DOUBLE_EQ(u, 1.5);  // from Q2
  EXPECT_EQ(OffsetLineIntersect({0, 0}, {2, 0}, {2, 0}, {3, 3}, x), 0);
  _FPOINT v = UnitVectorTo({1, 1}, {1, 1});
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
}

TEST(PolylineOffset, RectifySnapsNearlyStraightSegments) {
  std::vector<_FPOINT> line = {{0, 0}, {10, 0.1}, {10.1, 10}}, out;
  _FPOINT dir(1, 0);
  ASSERT_EQ(RectifyPolyline(line, &dir, 0.05, out), 1);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[1].y, 0, 1e-9);
  EXPECT_NEAR(out[2].x, out[1].x, 1e-9);
  int index;
  _FPOINT d;
  EXPECT_EQ(DominantDirection({{0, 0}, {10, 0}, {10, 1}}, index, d), 1);
  EXPECT_EQ(index, 0);
}
