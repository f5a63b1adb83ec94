// Meeting points of two arcs and their kind codes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geom/Orientation.h"
#include "geom/SegmentBoxGrid.h"
#include "layer/ops/ArcCross.h"
#include "layer/LayerGeosKit.h"

namespace arc_cross_test {

// A stand-alone arc record over its own vertices.
struct TestArc {
  // rec.AP points into this vector, so its size must not change after construction, and a copied
  // TestArc would still point at the vertices of its source.
  std::vector<_FPOINT> v;
  _ARC rec{};
  explicit TestArc(std::vector<_FPOINT> pts) : v(std::move(pts)) {
    rec.Status = 1;
    rec.nAP = static_cast<int>(v.size());
    rec.AP = v.data();
  }
};

// The returned list and the count in events can differ: events takes the return value of
// ArcCrossPoints, while neighbouring results may be folded in the list, as with two identical arcs
// (4 events, 2 points). A null clip leaves the search unclipped.
HxArray<_FPOINT> Meet(TestArc& a, TestArc& b, int* events = nullptr, const HxArray<_FPOINT>* clip = nullptr) {
  HxArray<_FPOINT> out;
  const int n = ArcCrossPoints(a.rec, b.rec, clip, out);
  if (events) *events = n;
  return out;
}

}  // namespace arc_cross_test

using arc_cross_test::Meet;
using arc_cross_test::TestArc;

// The search only reads its arcs: their flags stay as they were.
TEST(ArcCrossPoints, CrossingGivesOnePointOfKindTwoAndLeavesBothArcsAsTheyWere) {
  TestArc a({{0, 0}, {2, 2}}), b({{0, 2}, {2, 0}});
  // One arc starts with a clear flag and the other with a bit set, so both a stray set and a stray
  // clear would show.
  b.rec.Flag = ELEM_SELECTED;
  int n = 0;
  HxArray<_FPOINT> out = Meet(a, b, &n);
  ASSERT_EQ(n, 1);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_DOUBLE_EQ(out[0].x, 1);
  EXPECT_DOUBLE_EQ(out[0].y, 1);
  EXPECT_EQ(out[0].z, 2);
  EXPECT_EQ(a.rec.Flag, 0u);
  EXPECT_EQ(b.rec.Flag, uint32_t{ELEM_SELECTED});
}

TEST(ArcCrossPoints, SharedEndNodeGivesNothing) {
  TestArc a({{0, 0}, {1, 0}}), b({{1, 0}, {1, 1}});
  int n = -1;
  EXPECT_EQ(Meet(a, b, &n).GetSize(), 0);
  EXPECT_EQ(n, 0);
  // Bit 4 is the mark CheckLayerCrossings puts on arcs that meet; a direct call of the search must
  // not set it.
  EXPECT_FALSE(a.rec.Flag & 4);
}

TEST(ArcCrossPoints, MeetingAtInteriorVerticesGivesThatVertexPerSegmentPair) {
  TestArc a({{0, 0}, {1, 0}, {2, 0}}), b({{1, -1}, {1, 0}, {1, 1}});
  int n = 0;
  HxArray<_FPOINT> out = Meet(a, b, &n);
  // Two segments of a times two of b, each pair touching at (1, 0), make 4 events. The list is
  // held just to at least one point.
  EXPECT_EQ(n, 4);
  ASSERT_GE(out.GetSize(), 1);
  for (int i = 0; i < out.GetSize(); ++i) {
    // Exact comparison, since the point has to be the vertex itself and not a computed value near
    // it.
    EXPECT_EQ(out[i].x, 1);
    EXPECT_EQ(out[i].y, 0);
    EXPECT_TRUE(out[i].z == 3 || out[i].z == 4) << out[i].z;
  }
}

TEST(ArcCrossPoints, CollinearOverlapsGiveBothEnds) {
  struct Case {
    const char* name;
    std::vector<_FPOINT> a, b;
    // The two ends of the common stretch. For "partial, reversed", a runs from 0 to 2 on the
    // diagonal and b from 3 back to 1, which leaves (1, 1) to (2, 2).
    _FPOINT lo, hi;
  };
  const Case cases[] = {
      {"contained", {{0, 0}, {4, 0}}, {{1, 0}, {2, 0}}, {1, 0}, {2, 0}},
      {"contained, other order", {{1, 0}, {2, 0}}, {{0, 0}, {4, 0}}, {1, 0}, {2, 0}},
      {"partial", {{0, 0}, {2, 0}}, {{1, 0}, {3, 0}}, {1, 0}, {2, 0}},
      {"partial, reversed", {{0, 0}, {2, 2}}, {{3, 3}, {1, 1}}, {1, 1}, {2, 2}},
      {"contained at a shared end", {{0, 0}, {0, 4}}, {{0, 0}, {0, 1}}, {0, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestArc a(c.a), b(c.b);
    HxArray<_FPOINT> out = Meet(a, b);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_EQ(out[0].z, 1);
    EXPECT_EQ(out[1].z, 1);
    // The order of the two ends is left open, so either direction passes.
    const bool forward = out[0].x == c.lo.x && out[0].y == c.lo.y && out[1].x == c.hi.x && out[1].y == c.hi.y;
    const bool backward = out[1].x == c.lo.x && out[1].y == c.lo.y && out[0].x == c.hi.x && out[0].y == c.hi.y;
    EXPECT_TRUE(forward || backward);
  }
}

TEST(ArcCrossPoints, CollinearEndToEndAndParallelGiveNothing) {
  // a and b lie on one line but have just the end node (1, 0) in common, a stretch of no length; c
  // runs parallel at a distance of 1.
  TestArc a({{0, 0}, {1, 0}}), b({{1, 0}, {2, 0}}), c({{0, 1}, {2, 1}});
  EXPECT_EQ(Meet(a, b).GetSize(), 0);
  EXPECT_EQ(Meet(a, c).GetSize(), 0);
}

TEST(ArcCrossPoints, IdenticalArcsFoldIntoOneRun) {
  TestArc a({{0, 0}, {1, 0}, {2, 1}}), b({{0, 0}, {1, 0}, {2, 1}});
  int n = 0;
  HxArray<_FPOINT> out = Meet(a, b, &n);
  EXPECT_EQ(n, 4);
  ASSERT_EQ(out.GetSize(), 2);
  // The run goes from the first vertex (0, 0) to the last (2, 1). The shared middle vertex (1, 0)
  // is gone, and the kind is -1 where a single overlap has 1.
  EXPECT_EQ(out[0].z, -1);
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[1].z, -1);
  EXPECT_EQ(out[1].x, 2);
  EXPECT_EQ(out[1].y, 1);
}

TEST(ArcCrossPoints, SelfCrossingFoundAndClosedRingClosureIgnored) {
  // The first segment and the third cross at (1, 1). With the arc passed as both arguments, that
  // pair must still be reported once, not once from each side.
  TestArc eight({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  HxArray<_FPOINT> out = Meet(eight, eight);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_DOUBLE_EQ(out[0].x, 1);
  EXPECT_DOUBLE_EQ(out[0].y, 1);
  TestArc ring({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}});
  EXPECT_EQ(Meet(ring, ring).GetSize(), 0);
}

TEST(ArcCrossPoints, ClipRingDropsCrossingOnItsVertex) {
  TestArc a({{0, 0}, {2, 2}}), b({{0, 2}, {2, 0}});
  HxArray<_FPOINT> onVertex, around;
  // This ring has a corner exactly on the crossing (1, 1); the next one starts at (0.5, 0.5) and
  // holds the crossing well inside. Both repeat their first point to close.
  for (const _FPOINT& p : std::vector<_FPOINT>{{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}}) onVertex.Add(p);
  for (const _FPOINT& p : std::vector<_FPOINT>{{0.5, 0.5}, {3, 0.5}, {3, 3}, {0.5, 3}, {0.5, 0.5}}) around.Add(p);
  int n = -1;
  EXPECT_EQ(Meet(a, b, &n, &onVertex).GetSize(), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Meet(a, b, &n, &around).GetSize(), 1);
  EXPECT_EQ(n, 1);
}

// Random walks on a coarse lattice (so vertices coincide, segments run along
// each other and repeat) read through the segment grids give the very
// points, in the same order, and the same answer as reading every pair.
TEST(ArcCrossPoints, SegmentGridsGiveThePointsOfEveryPair) {
  std::mt19937 rng(104);
  std::uniform_int_distribution<int> step(-2, 2), length(2, 120);
  auto walk = [&] {
    std::vector<_FPOINT> v{{static_cast<double>(step(rng)), static_cast<double>(step(rng))}};
    const int n = length(rng);
    // Steps are whole in x and halves in y, which doubles hold exactly, so vertices that coincide
    // compare equal. A step of (0, 0) repeats a vertex and gives a segment of no length.
    for (int k = 1; k < n; ++k) v.push_back({v.back().x + step(rng), v.back().y + step(rng) * 0.5});
    if (n % 3 == 0) v.push_back(v.front());  // a closed ring now and then
    return v;
  };
  for (int round = 0; round < 200; ++round) {
    TestArc a(walk()), b(walk());
    const SegmentBoxGrid ga(a.v.data(), a.rec.nAP), gb(b.v.data(), b.rec.nAP);
    for (bool self : {false, true}) {
      TestArc& other = self ? a : b;
      const SegmentBoxGrid& go = self ? ga : gb;
      HxArray<_FPOINT> plain, gridded, halfA, halfB;
      const int n = ArcCrossPoints(a.rec, other.rec, nullptr, plain);
      // Each way of passing grids is compared with the plain call: both, the first alone, the
      // second alone. In the self round both arguments are the same arc and the same grid.
      ASSERT_EQ(ArcCrossPoints(a.rec, other.rec, nullptr, gridded, &ga, &go), n) << round;
      ASSERT_EQ(ArcCrossPoints(a.rec, other.rec, nullptr, halfA, &ga, nullptr), n) << round;
      ASSERT_EQ(ArcCrossPoints(a.rec, other.rec, nullptr, halfB, nullptr, &go), n) << round;
      for (const HxArray<_FPOINT>* got : {&gridded, &halfA, &halfB}) {
        ASSERT_EQ(got->GetSize(), plain.GetSize()) << round;
        for (int k = 0; k < plain.GetSize(); ++k) {
          EXPECT_EQ((*got)[k].x, plain[k].x) << round << " point " << k;
          EXPECT_EQ((*got)[k].y, plain[k].y) << round << " point " << k;
          EXPECT_EQ((*got)[k].z, plain[k].z) << round << " point " << k;
        }
      }
    }
  }
}

// Segments built to nearly meet (one ending a few units in the last place
// beside the other, crossing it at an angle of 1e-12, or running along it)
// at plane coordinates of 0 to 1e7 and at lengths of 1e-13 to 100: the
// pair meets exactly when GEOS says the two lines intersect, and a segment
// ending on the other gives that end itself.
TEST(ArcCrossPoints, NearlyMeetingSegmentsMeetAsGeosJudgesAtEveryMagnitude) {
  LayerGeosKit g;
  std::mt19937 rng(1040);
  std::uniform_real_distribution<double> unit(0, 1), angle(0, 2 * M_PI);
  std::uniform_int_distribution<int> ulps(-3, 3);
  // Moves v by up to three representable doubles either way; k counts towards zero and keeps its
  // sign, so all steps go in one direction. Near 1e7 one such step is about 1.9e-9, near 1 about
  // 2e-16.
  auto nudge = [&](double v) {
    for (int k = ulps(rng); k != 0; k += k > 0 ? -1 : 1) v = std::nextafter(v, k > 0 ? 1e300 : -1e300);
    return v;
  };
  auto line = [&](const _FPOINT& p, const _FPOINT& q) {
    return GEOSGeom_createLineString_r(g.h, g.Seq({p, q}));
  };
  int met = 0, apart = 0;
  for (const double offset : {0.0, 1e5, 1e6, 1e7})
    for (const double length : {1e-13, 1e-6, 1.0, 100.0})
      for (int round = 0; round < 300; ++round) {
        const double a0 = angle(rng);
        const _FPOINT p1(offset + unit(rng) * length, offset + unit(rng) * length);
        const _FPOINT p2(p1.x + length * std::cos(a0), p1.y + length * std::sin(a0));
        const double t = unit(rng);
        // Rounding usually puts this point slightly off the exact line, even before any nudge.
        const _FPOINT on(p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y));
        _FPOINT q1, q2;
        switch (round % 3) {
          case 0: {  // ending on or beside the first segment
            const double a1 = angle(rng);
            q1 = _FPOINT(nudge(on.x), nudge(on.y));
            q2 = _FPOINT(q1.x + length * std::cos(a1), q1.y + length * std::sin(a1));
            break;
          }
          case 1: {  // crossing at a tiny angle
            // With length 100 the ends lie about 50 * 1e-12 = 5e-11 off the first segment. At
            // offset 1e7 that is far below the spacing of doubles, so rounding decides whether the
            // two meet.
            const double a1 = a0 + 1e-12;
            q1 = _FPOINT(on.x - length * std::cos(a1) / 2, on.y - length * std::sin(a1) / 2);
            q2 = _FPOINT(on.x + length * std::cos(a1) / 2, on.y + length * std::sin(a1) / 2);
            break;
          }
          default:  // along the first, its ends moved by a few units
            q1 = _FPOINT(nudge(on.x), nudge(on.y));
            // The far end lies half a length beyond p2, so the second segment runs past the end of
            // the first.
            q2 = _FPOINT(nudge(p2.x + (p2.x - p1.x) * 0.5), nudge(p2.y + (p2.y - p1.y) * 0.5));
        }
        // A shared end node gives nothing here but intersects for GEOS, so such pairs cannot be
        // compared. Segments of no length go too: with length 1e-13 at offset 1e5 or more, p2
        // rounds to p1 and the round is skipped.
        if (p1 == p2 || q1 == q2 || p1 == q1 || p1 == q2 || p2 == q1 || p2 == q2) continue;
        TestArc a({p1, p2}), b({q1, q2});
        int events = 0;
        HxArray<_FPOINT> out = Meet(a, b, &events);
        GEOSGeometry *la = line(p1, p2), *lb = line(q1, q2);
        // GEOS returns 2 on an exception, which the comparison with 1 counts as not intersecting.
        const bool geos = GEOSIntersects_r(g.h, la, lb) == 1;
        // Freed before the assertion below, because a failing ASSERT returns from the test at
        // once.
        GEOSGeom_destroy_r(g.h, la);
        GEOSGeom_destroy_r(g.h, lb);
        SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length << " round " << round);
        ASSERT_EQ(events > 0, geos);
        (geos ? met : apart) += 1;
        // Applies to rounds where q1 was placed on or beside the first segment and the orientation
        // test finds it exactly on the line. The reported point must then equal q1 bit for bit,
        // not a computed intersection.
        if (round % 3 == 0 && geos && out.GetSize() == 1 && static_cast<int>(out[0].z) == kArcMeetCross &&
            OrientationSign(p1, p2, q1) == 0)
          EXPECT_TRUE(out[0].x == q1.x && out[0].y == q1.y);
      }
  // Guards against a one-sided sample: of at most 4 * 4 * 300 = 4800 pairs, more than 500 must
  // meet and more than 500 must miss.
  EXPECT_GT(met, 500);
  EXPECT_GT(apart, 500);
}
