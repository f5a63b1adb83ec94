#include "geom/RingInParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geom/SegmentCross.h"

#include <geos_c.h>

namespace {

HxArray<_FPOINT> RingPts(std::initializer_list<_FPOINT> pts) {
  HxArray<_FPOINT> a;
  for (const _FPOINT& p : pts) a.Add(p);
  return a;
}

HxArray<_FPOINT> RingSquare(double x, double y, double s) {
  return RingPts({{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}});
}

// The area: square 0..10 with a hole 4..6, the part ends after each ring.
struct RingArea {
  HxArray<_FPOINT> points;
  HxArray<int> ends;
  RingArea() {
    points.Append(RingSquare(0, 0, 10));
    ends.Add(static_cast<int>(points.GetSize()));
    points.Append(RingSquare(4, 4, 2));
    ends.Add(static_cast<int>(points.GetSize()));
  }
};

}  // namespace

TEST(GetPointsPart, PartsByEndIndexes) {
  const HxArray<_FPOINT> pts = RingPts({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
  HxArray<int> ends;
  ends.Add(2);
  ends.Add(3);
  ends.Add(6);
  HxArray<_FPOINT> out;
  EXPECT_EQ(GetPointsPart(pts, ends, 0, out), 1);
  EXPECT_EQ(out.GetSize(), 2);
  EXPECT_EQ(GetPointsPart(pts, ends, 1, out), 0);  // empty: only the end index
  EXPECT_EQ(out.GetSize(), 0);
  EXPECT_EQ(GetPointsPart(pts, ends, 2, out), 1);
  EXPECT_EQ(out.GetSize(), 2);
  EXPECT_EQ(out[0].x, 4);
  EXPECT_EQ(GetPointsPart(pts, ends, 3, out), 0);
  EXPECT_EQ(GetPointsPart(pts, ends, -1, out), 0);
}

TEST(SegmentCrossRing, ContactKinds) {
  const HxArray<_FPOINT> ring = RingPts({{0, 0}, {0, 10}, {10, 10}, {10, 0}});  // closed automatically
  struct Case {
    _FPOINT a, b;
    int expected;
  } cases[] = {
      {{-5, 5}, {5, 5}, -1},    // crosses the left edge
      {{5, -5}, {5, 5}, -1},    // crosses the closing edge
      {{2, 2}, {8, 8}, 0},      // inside, no contact
      {{-5, 5}, {0, 5}, 1},     // ends on the edge
      {{0, 5}, {5, 5}, 1},      // starts on the edge
      {{-5, 0}, {0, 0}, 1},     // ends at a vertex
      {{0, 2}, {0, 8}, 1},      // along an edge
      {{0, 5}, {0, 15}, -1},    // along an edge and on past its end
      {{0, 10}, {0, 15}, 1},    // collinear, meeting at the corner only
      {{3, 3}, {3, 3}, 0},      // a point
      {{20, 20}, {30, 30}, 0},  // far away
  };
  for (const Case& c : cases)
    EXPECT_EQ(SegmentCrossRing(c.a, c.b, ring), c.expected) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
}

TEST(RingInParts, TouchAndInsideAgainstAnAreaWithAHole) {
  const RingArea area;
  struct Case {
    HxArray<_FPOINT> ring;
    int touch, inside, insideWithBoundary;
  } cases[] = {
      {RingSquare(7, 1, 2), 1, 1, 1},      // in the area, off the hole
      {RingSquare(4.5, 4.5, 1), 0, 0, 0},  // in the hole
      {RingSquare(3, 3, 4), 1, 0, 0},      // around the hole
      {RingSquare(-5, -5, 7), 1, 0, 0},    // across the outer ring
      {RingSquare(20, 20, 1), 0, 0, 0},    // apart
      {RingSquare(0, 0, 3), 1, 0, 1},      // in a corner, sharing edges
      {RingSquare(2, 4, 2), 1, 0, 1},      // touching the hole from outside
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(RingInParts(c.ring, area.points, area.ends, 1, 0), c.touch) << i;
    EXPECT_EQ(RingInParts(c.ring, area.points, area.ends, 0, 0), c.inside) << i;
    EXPECT_EQ(RingInParts(c.ring, area.points, area.ends, 0, 1), c.insideWithBoundary) << i;
  }
  EXPECT_EQ(RingInRing(RingSquare(1, 1, 2), RingSquare(0, 0, 10), 0, 0), 1);
  EXPECT_EQ(RingInRing(RingSquare(0, 0, 10), RingSquare(1, 1, 2), 0, 0), 0);
  // Touching looks at the ring's vertices and edges only: a ring around
  // the whole area does not touch it.
  EXPECT_EQ(RingInRing(RingSquare(0, 0, 10), RingSquare(1, 1, 2), 1, 0), 0);
  EXPECT_EQ(RingInRing(RingSquare(1, 1, 2), RingSquare(0, 0, 10), 1, 0), 1);
}

TEST(SegmentNearestToRectCentreScaled, ScalesTheYOffsets) {
  const _FRECT box{-1, -1, 1, 1};  // centre (0, 0)
  _FPOINT off, near;
  // Unscaled, the nearest point of (-1, 1)-(1, 2) to the origin.
  SegmentNearestToRectCentreScaled(&off, _FPOINT(-2, 1, 0), _FPOINT(2, 1, 8), box, 1.0, &near);
  EXPECT_DOUBLE_EQ(near.x, 0);
  EXPECT_DOUBLE_EQ(near.z, 4);
  EXPECT_DOUBLE_EQ(off.y, 1);
  // A slanted segment: y counts twice as much, so the foot moves towards y 0.
  const _FPOINT a(0, -2), b(4, 2);
  SegmentNearestToRectCentreScaled(&off, a, b, box, 1.0, &near);
  EXPECT_NEAR(near.x, 1, 1e-12);
  SegmentNearestToRectCentreScaled(&off, a, b, box, 2.0, &near);
  // t = (4*0 + 4*2*2*2... ) : (4*(0-0) + (4*2)*(0+2)*2) / (16 + 64) = 32/80
  EXPECT_NEAR(near.x, 1.6, 1e-12);
  EXPECT_NEAR(near.y, -0.4, 1e-12);
  EXPECT_NEAR(off.x, 1.6, 1e-12);
  // Coinciding ends give the first end.
  SegmentNearestToRectCentreScaled(&off, _FPOINT(3, 4, 7), _FPOINT(3, 4, 9), box, 2.0, &near);
  EXPECT_EQ(near.z, 7);
  EXPECT_DOUBLE_EQ(ScaledDistance(9, 4, 2), 5);
}

namespace {

struct RingGeos {
  GEOSContextHandle_t h = GEOS_init_r();
  ~RingGeos() { GEOS_finish_r(h); }
  GEOSGeometry* Ring(const HxArray<_FPOINT>& pts, int64_t from, int64_t to) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(to - from), 2);
    for (int64_t i = from; i < to; ++i) {
      GEOSCoordSeq_setX_r(h, s, static_cast<unsigned>(i - from), pts[i].x);
      GEOSCoordSeq_setY_r(h, s, static_cast<unsigned>(i - from), pts[i].y);
    }
    return GEOSGeom_createLinearRing_r(h, s);
  }
};

// A convex-ish star ring about c, closed.
HxArray<_FPOINT> RingStar(std::mt19937& rng, _FPOINT c, double lo, double hi, int n) {
  std::uniform_real_distribution<double> rad(lo, hi);
  HxArray<_FPOINT> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n + 0.1, r = rad(rng);
    ring.Add(_FPOINT(c.x + r * std::cos(a), c.y + r * std::sin(a)));
  }
  ring.Add(ring[0]);
  return ring;
}

}  // namespace

TEST(RingInParts, AgreesWithGeosOnRandomRings) {
  std::mt19937 rng(135);
  RingGeos g;
  // The area: a star with a star hole about the same centre.
  HxArray<_FPOINT> area = RingStar(rng, _FPOINT(50, 50), 35, 45, 16);
  HxArray<int> ends;
  ends.Add(static_cast<int>(area.GetSize()));
  const HxArray<_FPOINT> hole = RingStar(rng, _FPOINT(50, 50), 8, 12, 9);
  area.Append(hole);
  ends.Add(static_cast<int>(area.GetSize()));
  GEOSGeometry* holes[1] = {g.Ring(area, ends[0], ends[1])};
  GEOSGeometry* areaGeom = GEOSGeom_createPolygon_r(g.h, g.Ring(area, 0, ends[0]), holes, 1);

  std::uniform_real_distribution<double> pos(0, 100), size(1, 20);
  int touching = 0, inside = 0;
  for (int k = 0; k < 400; ++k) {
    const HxArray<_FPOINT> ring = RingStar(rng, _FPOINT(pos(rng), pos(rng)), size(rng) / 3, size(rng), 7);
    GEOSGeometry* r = GEOSGeom_createPolygon_r(g.h, g.Ring(ring, 0, ring.GetSize()), nullptr, 0);
    const bool meets = GEOSIntersects_r(g.h, r, areaGeom) == 1;
    const bool within = GEOSWithin_r(g.h, r, areaGeom) == 1;
    GEOSGeom_destroy_r(g.h, r);
    EXPECT_EQ(RingInParts(ring, area, ends, 1, 0) == 1, meets) << k;
    EXPECT_EQ(RingInParts(ring, area, ends, 0, 0) == 1, within) << k;
    touching += meets;
    inside += within;
  }
  EXPECT_GT(inside, 20);
  EXPECT_GT(touching - inside, 20);
  GEOSGeom_destroy_r(g.h, areaGeom);
}
