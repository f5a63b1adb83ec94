/*
 * Holds the segment, ring, area and containment routines to small figures whose answers can be
 * worked out by hand. SegmentCrossPoint answers 0 for no meeting, 1 for a meeting at an end point
 * and -1 for a crossing or for one segment lying within the other. Polygons are plain vectors of
 * points: their order sets the sign of the area, and one vector can hold several rings split by a
 * list of part ends.
 */
#include "geom/SegmentCross.h"

#include <gtest/gtest.h>

#include "geom/PolygonArea.h"
#include "geom/PolylineVsPolygon.h"

TEST(SegmentCross, CasesOfMeeting) {
  struct Case { _FPOINT a, b, c, d; int result; _FPOINT at; const char* what; };
  const Case cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, -1, {1, 1}, "crossing in the middles"},
      {{0, 0}, {2, 0}, {2, 0}, {2, 2}, 1, {2, 0}, "meeting at an end"},
      {{0, 0}, {2, 0}, {0, 0}, {0, 2}, 0, {}, "shared first point"},
      {{0, 0}, {2, 0}, {0, 0}, {2, 0}, -1, {1, 0}, "the same segment"},
      {{0, 0}, {4, 0}, {1, 0}, {2, 0}, -1, {1, 0}, "collinear, inside"},
      {{0, 0}, {2, 0}, {1, 0}, {3, 0}, 0, {}, "collinear, sticking out"},
      {{0, 0}, {1, 1}, {3, 0}, {4, 4}, 0, {}, "apart"},
      // One segment starts (or ends) on the interior of the other: an end point meets.
      {{0, 0}, {4, 0}, {1, 0}, {1, 3}, 1, {1, 0}, "second starts inside the first"},
      {{0, 0}, {4, 0}, {3, 3}, {3, 0}, 1, {3, 0}, "second ends inside the first"},
      {{1, 0}, {1, 3}, {0, 0}, {4, 0}, 1, {1, 0}, "first starts inside the second"},
      {{3, 3}, {3, 0}, {0, 0}, {4, 0}, 1, {3, 0}, "first ends inside the second"},
      {{1, 1}, {3, 5}, {0, 3}, {8, 3}, -1, {2, 3}, "crossing off the middle of one"},
  };
  for (const Case& c : cases) {
    _FPOINT out(-99, -99);
    EXPECT_EQ(SegmentCrossPoint(c.a, c.b, c.c, c.d, &out), c.result) << c.what;
    if (c.result != 0) {
      EXPECT_DOUBLE_EQ(out.x, c.at.x) << c.what;
      EXPECT_DOUBLE_EQ(out.y, c.at.y) << c.what;
    }
  }
  std::vector<_FPOINT> got;
  // A meeting at an end is reported as 1 but adds no point to the list.
  EXPECT_EQ(AppendSegmentCross({0, 0}, {2, 0}, {2, 0}, {2, 2}, &got), 1);
  EXPECT_TRUE(got.empty());
}

TEST(SegmentCross, ContactWithRing) {
  const std::vector<_FPOINT> square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  EXPECT_EQ(SegmentCrossesRing({0, 0}, {-5, -5}, square), 1);
  // Ending on the inside of an edge counts as -1 for a ring, though SegmentCrossPoint gives 1 for
  // the like contact of two segments.
  EXPECT_EQ(SegmentCrossesRing({-5, 5}, {0, 5}, square), -1);
  EXPECT_EQ(SegmentCrossesRing({-5, 5}, {-1, 5}, square), 0);
  EXPECT_EQ(SegmentCrossesRing({-5, 5}, {15, 5}, square), -1);
  EXPECT_EQ(SegmentCrossesRing({0, -5}, {0, 15}, square), -1);  // an edge inside the segment
  EXPECT_EQ(SegmentCrossesRing({0, 0}, {0, 10}, square), 1);    // exactly along an edge
}

TEST(SegmentCross, ProjectionAndNearest) {
  // The foot at x = 3 takes z = 7 whole from the second point; interpolating along the line would
  // give 2.1.
  _FPOINT f = ProjectPointOnLine({0, 0, 0}, {10, 0, 7}, {3, 5});
  EXPECT_EQ(f.x, 3);
  EXPECT_EQ(f.y, 0);
  EXPECT_EQ(f.z, 7);
  f = ProjectPointOnLine({0, 0}, {10, 0}, {-3, 5});
  EXPECT_EQ(f.x, -3);  // the line, not the segment
  _FPOINT n;
  // The rectangle's centre is (14, 4). Its foot at x = 14 lies past the segment, so the nearest
  // point is held at the end (10, 0) and the returned offset is (14 - 10, 4 - 0).
  _FPOINT d = SegmentNearestToRectCentre({0, 0}, {10, 0}, _FRECT(12, 2, 16, 6), &n);
  EXPECT_EQ(n.x, 10);
  EXPECT_EQ(d.x, 4);
  EXPECT_EQ(d.y, 4);
  double s, t;
  EXPECT_EQ(SegmentCrossParams({0, 0}, {4, 0}, {1, 0}, {3, 0}, s, t), 1);
  EXPECT_DOUBLE_EQ(s, 0.25);
  EXPECT_DOUBLE_EQ(t, 0.75);
}

TEST(PolygonArea, SignFollowsOrientation) {
  EXPECT_EQ(PolygonArea({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), 1.0);
  EXPECT_EQ(PolygonArea({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), -1.0);
  EXPECT_EQ(PolygonArea({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}), 1.0);
  EXPECT_EQ(PolygonArea({{0, 0}, {0, 1}}), 0.0);
  _FPOINT c;
  EXPECT_EQ(PolygonCentroid({{0, 0}, {0, 2}, {2, 2}, {2, 0}}, &c), 1);
  EXPECT_DOUBLE_EQ(c.x, 1);
  EXPECT_DOUBLE_EQ(c.y, 1);
  EXPECT_EQ(PolygonCentroid({{0, 0}, {1, 1}, {2, 2}}, &c), 0);
  // A square of a ten-thousandth of a degree near the pole, and one of a
  // metre at 1e7 m: the centroid is the square's centre.
  for (const _FPOINT& o : {_FPOINT(134.89833576714733, 87.313896115053055), _FPOINT(-9949028, 9999999)}) {
    const double s = o.x > 1000 || o.x < -1000 ? 1 : 1e-4;
    ASSERT_EQ(PolygonCentroid({o, {o.x, o.y + s}, {o.x + s, o.y + s}, {o.x + s, o.y}, o}, &c), 1);
    // Near 1e7 doubles are about 1.9e-9 apart, wider than the tolerance of 1e-9, so the metre
    // square's centre must come out exact. Products of the raw coordinates, near 1e14, step by
    // 1/64 and would be too coarse for that.
    EXPECT_NEAR(c.x, o.x + s / 2, s * 1e-9) << o.x;
    EXPECT_NEAR(c.y, o.y + s / 2, s * 1e-9) << o.x;
    // The centroid carries the polygon's signed area in z.
    EXPECT_NEAR(c.z, s * s, s * s * 1e-9) << o.x;
  }
  CompareAngleAroundCentre cmp{_FPOINT(0, 0)};
  EXPECT_EQ(cmp(_FPOINT(1, 0), _FPOINT(0, 1)), -1);
  // Straight down sorts after straight up, so the angle does not turn negative below the x axis.
  EXPECT_EQ(cmp(_FPOINT(0, -1), _FPOINT(0, 1)), 1);
}

TEST(PolylineVsPolygon, ContactAndContainment) {
  const std::vector<_FPOINT> square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  EXPECT_EQ(PolylineVsPolygon({{2, 2}, {8, 8}}, square, 0, 0), 1);
  EXPECT_EQ(PolylineVsPolygon({{2, 2}, {12, 8}}, square, 0, 0), 0);
  // The first flag asks for contact instead of containment, so leaving the square at x = 10 no
  // longer fails.
  EXPECT_EQ(PolylineVsPolygon({{2, 2}, {12, 8}}, square, 1, 0), 1);
  EXPECT_EQ(PolylineVsPolygon({{12, 2}, {18, 8}}, square, 1, 0), 0);
  EXPECT_EQ(PolylineVsPolygon({{10, 2}, {10, 8}}, square, 0, 1), 1);  // along the boundary
  EXPECT_EQ(PolylineVsPolygon({{10, 2}, {10, 8}}, square, 0, 0), 0);
  // A square with a hole 4..6: the closing point of the outer ring separates the parts.
  std::vector<_FPOINT> poly = square;
  // The outer ring takes indices 0 to 4 and the hole 5 to 9. In the list {4, 10} the 4 is the
  // index of the closing point, while 10 is one past the last point.
  poly.insert(poly.end(), {{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}});
  EXPECT_EQ(PolylineVsPolygonParts({{8, 1}, {9, 2}}, poly, {4, 10}, 0, 0), 1);
  // Both ends lie in the filled part, but the line runs through the hole from x = 4 to 6.
  EXPECT_EQ(PolylineVsPolygonParts({{1, 5}, {9, 5}}, poly, {4, 10}, 0, 0), 0);
  std::vector<_FPOINT> part;
  EXPECT_EQ(GetPartPoints(poly, {4, 10}, 1, part), 1);
  EXPECT_EQ(part.size(), 5u);
  EXPECT_EQ(part[0].x, 4);
  EXPECT_EQ(GetPartPoints(poly, {4, 10}, 2, part), 0);
  EXPECT_TRUE(part.empty());
}
