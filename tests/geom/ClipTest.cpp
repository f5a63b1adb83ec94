#include <gtest/gtest.h>

#include <random>

#include "geom/ClipPolygon.h"
#include "geom/ClipSegment.h"
#include "geom/Outcode.h"

namespace {
const _FRECT kBox(0, 0, 10, 10);

void ExpectClosedInside(const std::vector<_FPOINT>& ring, const _FRECT& box) {
  ASSERT_GE(ring.size(), 2u);
  EXPECT_EQ(ring.front(), ring.back());
  // Crossings are interpolated, so a coordinate may pass a side by an ulp.
  for (const _FPOINT& p : ring) EXPECT_EQ(PointOutcode(p, WidenFRect(box, 1e-12)), 0u) << p.x << "," << p.y;
}
}  // namespace

TEST(ClipPolygon, RingInsideComesBackClosed) {
  std::vector<_FPOINT> ring = {{1, 1}, {1, 1}, {1, 5}, {5, 5}, {1, 1}}, out;
  EXPECT_EQ(ClipPointsToRect(ring, kBox, out), 4);
  EXPECT_EQ(out, (std::vector<_FPOINT>{{1, 1}, {1, 5}, {5, 5}, {1, 1}}));
}

// Callers pass closed rings: of an open one the left pass ignores the closing
// segment (its crossing of x = 0 at y = 3.5 is not made) and closes the ring after it.
TEST(ClipPolygon, OpenRingIsClosedAfterTheLeftPass) {
  std::vector<_FPOINT> ring = {{5, 2}, {5, 8}, {-5, 5}}, out;
  EXPECT_EQ(ClipPointsToRect(ring, kBox, out), 4);
  EXPECT_EQ(out, (std::vector<_FPOINT>{{5, 2}, {5, 8}, {0, 6.5}, {5, 2}}));
  std::vector<_FPOINT> inside = {{2, 2}, {8, 2}, {5, 8}};
  EXPECT_EQ(ClipPointsToRect(inside, kBox, out), 4);
  EXPECT_EQ(out, (std::vector<_FPOINT>{{2, 2}, {8, 2}, {5, 8}, {2, 2}}));
}

// A side along the other axis keeps its coordinate exactly where it crosses
// the box: the weighted mean of its ends moved 123.456 by a unit in the last place.
TEST(ClipPolygon, CrossingOfASideAlongTheOtherAxisKeepsItsCoordinate) {
  const _FRECT box(0, 0, 10, 200);
  std::vector<_FPOINT> ring = {{9, 100}, {9, 123.456}, {12, 123.456}, {12, 100}, {9, 100}}, out;
  ASSERT_EQ(ClipPointsToRect(ring, box, out), 5);
  EXPECT_EQ(out, (std::vector<_FPOINT>{{9, 100}, {9, 123.456}, {10, 123.456}, {10, 100}, {9, 100}}));
}

TEST(ClipPolygon, RingOutsideGivesNothing) {
  std::vector<_FPOINT> ring = {{20, 1}, {20, 5}, {25, 5}, {20, 1}}, out;
  EXPECT_EQ(ClipPointsToRect(ring, kBox, out), 0);
  ring = {{-5, -5}, {-5, 20}, {-1, 20}, {-5, -5}};
  EXPECT_EQ(ClipPointsToRect(ring, kBox, out), 0);
}

TEST(ClipPolygon, RingAroundTheBoxGivesTheBox) {
  std::vector<_FPOINT> ring = {{-5, -5}, {-5, 15}, {15, 15}, {15, -5}, {-5, -5}}, out;
  EXPECT_EQ(ClipPointsToRect(ring, kBox, out), 5);
  ExpectClosedInside(out, kBox);
  for (const _FPOINT& p : out) {
    EXPECT_TRUE(p.x == 0 || p.x == 10);
    EXPECT_TRUE(p.y == 0 || p.y == 10);
  }
}

TEST(ClipPolygon, BoundaryPointsStayInside) {
  std::vector<_FPOINT> ring = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, out;
  EXPECT_EQ(ClipPointsToRect(ring, kBox, out), 5);
  EXPECT_EQ(out, ring);
}

TEST(ClipPolygon, ConcaveLobesGiveOneRingWithRunsAlongTheSide) {
  // A U shape whose two arms leave the box at the top.
  std::vector<_FPOINT> ring = {{2, 2}, {2, 15}, {4, 15}, {4, 4}, {6, 4}, {6, 15}, {8, 15}, {8, 2}, {2, 2}}, out;
  int n = ClipPointsToRect(ring, kBox, out);
  EXPECT_GT(n, 0);
  ExpectClosedInside(out, kBox);
  int onTop = 0;
  for (const _FPOINT& p : out) onTop += p.y == 10;
  EXPECT_EQ(onTop, 4);
}

TEST(ClipPolygon, IntegerCrossingsRoundHalfAwayFromZero) {
  std::vector<_LPOINT> out;
  // From (5, 0) to (15, 5): crosses x = 10 at y = 2.5.
  std::vector<_LPOINT> ring = {{5, 0}, {15, 5}, {5, 5}, {5, 0}};
  RECT r{0, -10, 10, 10};
  ASSERT_GT(ClipLPointsToIntRect(ring, r, out), 0);
  bool found = false;
  for (const _LPOINT& p : out) found |= (p.x == 10 && p.y == 3);
  EXPECT_TRUE(found);
  std::vector<_LPOINT> neg = {{5, 0}, {15, -5}, {5, -5}, {5, 0}};
  ASSERT_GT(ClipLPolygonToRect(neg.data(), 4, _FRECT(0, -10, 10, 10), out), 0);
  found = false;
  for (const _LPOINT& p : out) found |= (p.x == 10 && p.y == -3);
  EXPECT_TRUE(found);
}

TEST(ClipPolygon, RandomRingsClipInsideAndClosed) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-20, 30);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<_FPOINT> ring, out;
    for (int i = 0; i < 8; ++i) ring.emplace_back(u(rng), u(rng));
    ring.push_back(ring.front());
    if (ClipPointsToRect(ring, kBox, out) > 0) ExpectClosedInside(out, kBox);
  }
}

// The passes look only at consecutive points: an open ring's closing segment
// (here crossing the left side) is not clipped; the ring is closed after the
// left pass by its first point, in integer rings as in floating ones.
TEST(ClipPolygon, OpenRingAlongATopSideIsClosedAfterTheLeftPassInBothForms) {
  std::vector<_FPOINT> open = {{5, 2}, {5, 8}, {-5, 8}}, out;
  EXPECT_EQ(ClipPointsToRect(open, kBox, out), 4);
  EXPECT_EQ(out, (std::vector<_FPOINT>{{5, 2}, {5, 8}, {0, 8}, {5, 2}}));
  std::vector<_LPOINT> openL = {{5, 2}, {5, 8}, {-5, 8}}, outL;
  EXPECT_EQ(ClipLPointsToIntRect(openL, RECT{0, 0, 10, 10}, outL), 4);
  EXPECT_EQ(outL, (std::vector<_LPOINT>{{5, 2}, {5, 8}, {0, 8}, {5, 2}}));
}

TEST(ClipSegment, SideFlagsDropSegmentsAlongTheBox) {
  HxPieceList list;
  EXPECT_EQ(ClipSegmentToRect({0, 2}, {0, 8}, kBox, list, 1e-9, CLIP_DROP_LEFT_BOTTOM), 0);
  EXPECT_EQ(ClipSegmentToRect({1e-10, 2}, {0, 8}, kBox, list, 1e-9, CLIP_DROP_LEFT_BOTTOM), 0);  // within tol
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ClipSegmentToRect({2, 10}, {8, 10}, kBox, list, 1e-9, CLIP_DROP_LEFT_BOTTOM), 1);
  EXPECT_EQ(SegmentOnRectSide({2, 10}, {8, 10}, kBox, 0), 2);
  EXPECT_EQ(RectCornerIndex({10, 0}, kBox), 4);
  EXPECT_EQ(ClipSegmentToRect({-5, -5}, {-1, 20}, kBox, list, 1e-9, 0), 0);
}

TEST(ClipSegment, PolylineLeavingAndReturningGivesTwoPieces) {
  std::vector<_FPOINT> line = {{2, 5}, {15, 5}, {15, 7}, {2, 7}};
  HxPieceList list;
  EXPECT_EQ(ClipPolylineToRect(line.data(), 4, kBox, list, 1e-9, 0), 2);
  EXPECT_EQ(list[0], (std::vector<_FPOINT>{{2, 5}, {10, 5}}));
  EXPECT_EQ(list[1], (std::vector<_FPOINT>{{10, 7}, {2, 7}}));
  list.clear();
  std::vector<_FPOINT> inside = {{1, 1}, {2, 2}, {3, 1}};
  EXPECT_EQ(ClipPolylineToRect(inside.data(), 3, kBox, list, 1e-9, 0), 1);
  EXPECT_EQ(list[0].size(), 3u);
}

TEST(ClipOutline, BorderRunsJoinThePiecesOfABand) {
  // A band from y = 2 to 4 sticking out on both sides: the two inner edges
  // are joined through the runs along the box into one piece.
  std::vector<_FPOINT> ring = {{-5, 2}, {-5, 4}, {15, 4}, {15, 2}, {-5, 2}};
  HxPieceList list;
  int n = ClipPolygonOutlineToRect(ring.data(), 5, kBox, list);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(list[0].size(), 5u);
  EXPECT_EQ(list[0].front(), list[0].back());
  for (const auto& piece : list)
    for (const _FPOINT& p : piece) EXPECT_EQ(PointOutcode(p, kBox), 0u);
  std::vector<_FPOINT> outside = {{20, 2}, {20, 4}, {25, 4}, {20, 2}};
  EXPECT_EQ(ClipPolygonOutlineToRect(outside.data(), 4, kBox, list), 0);
}

// Device rings as a painter makes them, many points rounding to one pixel:
// the repeats change nothing (the ring without them clips the same), none is
// left in the result, and a ring wholly inside the box (its sides included)
// comes back as itself without its repeats, closed.
TEST(ClipPolygon, RepeatedPointsOfDeviceRingsChangeNothing) {
  std::mt19937 rng(11);
  const _FRECT box(0, 0, 100, 60);
  for (int trial = 0; trial < 400; ++trial) {
    const bool inside = trial % 2 == 0;
    std::uniform_int_distribution<int> x(inside ? 0 : -30, inside ? 100 : 130), y(inside ? 0 : -30, inside ? 60 : 90);
    std::vector<_LPOINT> ring, plain;
    for (int i = 0; i < 3 + trial % 20; ++i) {
      const _LPOINT p(x(rng), y(rng));
      for (int k = static_cast<int>(rng() % 4); k >= 0; --k) ring.push_back(p);
      if (plain.empty() || plain.back().x != p.x || plain.back().y != p.y) plain.push_back(p);
    }
    std::vector<_LPOINT> out, plainOut;
    const int n = ClipLPolygonToRect(ring.data(), static_cast<int>(ring.size()), box, out);
    EXPECT_EQ(n, ClipLPolygonToRect(plain.data(), static_cast<int>(plain.size()), box, plainOut));
    if (n == 0) continue;
    EXPECT_EQ(out, plainOut);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_FALSE(out[i].x == out[i - 1].x && out[i].y == out[i - 1].y);
    if (inside && plain.size() >= 2) {
      if (plain.front().x != plain.back().x || plain.front().y != plain.back().y) plain.push_back(plain.front());
      EXPECT_EQ(out, plain);
    }
  }
}
