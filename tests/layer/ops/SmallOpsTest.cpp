/*
 * Tests small geometric helpers and whole-layer operations, from longitude shifts and distances
 * along arcs to polygon separation and the search for arc crossings. The layer tests build their
 * input through LayerBuilder and then read the points, arcs, tables or flags the operation leaves
 * behind. The longitude and polygon table operations change the layer in place, while
 * SeparatePolygons returns a new one. Return values are checked along with the data, since 0 is
 * the answer for a refused layer or a distance beyond the arc's end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "db/KvtDb.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"

TEST(LayerSmallOps, LongitudeShiftAndWrap) {
  // With east set, -170 gains 360 and becomes 190; with it clear, 170 loses 360 and becomes -190.
  // Points already on the wanted side stay, and so do -90 and 90.
  struct Case {
    double x;
    int east;
    double shifted;
    int changed;
  } cases[] = {{-170, 1, 190, 1}, {-90, 1, -90, 0}, {170, 1, 170, 0}, {170, 0, -190, 1}, {90, 0, 90, 0}};
  for (const Case& c : cases) {
    _FPOINT p(c.x, 0, 0);
    EXPECT_EQ(ShiftPointLongitude(p, c.east), c.changed) << c.x;
    EXPECT_DOUBLE_EQ(p.x, c.shifted) << c.x;
  }
  // Both ends of the range are kept: 180 and -180 stay as they are although they name one
  // meridian. At most one turn is taken off, so 600 becomes 240 and is still out of range.
  struct Wrap {
    double x, wrapped;
    int changed;
  } wraps[] = {{181, -179, 1}, {180, 180, 0}, {-180, -180, 0}, {-190, 170, 1}, {600, 240, 1}};
  for (const Wrap& w : wraps) {
    _FPOINT p(w.x, 0, 0);
    EXPECT_EQ(WrapPointLongitude(p), w.changed) << w.x;
    EXPECT_DOUBLE_EQ(p.x, w.wrapped) << w.x;
  }
}

TEST(LayerSmallOps, DirectionCosineAndMergeChain) {
  EXPECT_DOUBLE_EQ(DirectionCosine({0, 0}, {1, 0}, {5, 5}, {3, 5}), 1.0);  // opposite: 1, not -1
  EXPECT_NEAR(DirectionCosine({0, 0}, {1, 0}, {0, 0}, {0, 2}), 0.0, 1e-15);
  EXPECT_EQ(DirectionCosine({1, 1}, {1, 1}, {0, 0}, {0, 2}), 0.0);  // no direction: no NaN
  // Each key points to the id it was merged into, so 7 leads through 3 to 2. An id without an
  // entry, such as 5, is its own end.
  const std::map<int, int> merged{{7, 3}, {3, 2}};
  EXPECT_EQ(FollowMergeChain(7, merged), 2);
  EXPECT_EQ(FollowMergeChain(3, merged), 2);
  EXPECT_EQ(FollowMergeChain(5, merged), 5);
  const std::map<int, int> cyclic{{1, 2}, {2, 1}};  // written wrongly: the walk still ends
  // The result is left unchecked because a cycle has no right end; a walk that did not stop would
  // hang the test here.
  FollowMergeChain(1, cyclic);
  // 0.25 goes before 0.5 even though the second values, 3 and 1, stand in the other order.
  EXPECT_TRUE(BreakpointBefore({0.25, 3, 1}, {0.5, 1, 2}));
}

TEST(LayerSmallOps, PointAtArcDistance) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 10, 10));
  LayerBuilder b(layer);
  // The segments are 3, 0 and 4 long, 7 in all. The empty one must not lead to a division by its
  // length.
  const int arc = b.Arc({{0, 0}, {3, 0}, {3, 0}, {3, 4}});  // a segment of no length inside
  _FPOINT p;
  ASSERT_EQ(PointAtArcDistance(layer, arc, 0, p), 1);
  EXPECT_DOUBLE_EQ(p.x, 0);
  // Distance 5 uses up the first segment's 3 and goes 2 up the last one, which gives (3, 2).
  ASSERT_EQ(PointAtArcDistance(layer, arc, 5, p), 1);
  EXPECT_DOUBLE_EQ(p.x, 3);
  EXPECT_DOUBLE_EQ(p.y, 2);
  // The full length still counts as on the arc; the slightest distance beyond it is refused.
  ASSERT_EQ(PointAtArcDistance(layer, arc, 7, p), 1);
  EXPECT_DOUBLE_EQ(p.y, 4);
  EXPECT_EQ(PointAtArcDistance(layer, arc, 7.001, p), 0);
  // Even after a refusal the output point must hold usable numbers.
  EXPECT_TRUE(std::isfinite(p.x));
}

TEST(LayerSmallOps, PointAtArcDistanceInDegrees) {
  // One degree east and one degree north are not the same length in metres.
  KvtLayer layer;
  layer.SetCoordInfo(OpsDegFrame(139, 35, 141, 37));
  LayerBuilder b(layer);
  const int east = b.Arc({{139, 35}, {140, 35}});
  const int north = b.Arc({{140, 35}, {140, 36}});
  double le = 0, ln = 0;
  layer.GetUnitMeters(&le, &ln);
  ASSERT_GT(ln, le);
  _FPOINT p;
  // The distance lies between the two lengths, roughly 90 km for a degree east and 111 km for a
  // degree north. It therefore runs past the end of the east arc but stays within the north one.
  EXPECT_EQ(PointAtArcDistance(layer, east, (le + ln) / 2, p), 0);
  EXPECT_EQ(PointAtArcDistance(layer, north, (le + ln) / 2, p), 1);
}

TEST(LayerSmallOps, ShiftLongitudesByMajority) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsDegFrame(-180, -10, 180, 10));
  LayerBuilder b(layer);
  const int arc = b.Arc({{160, 0}, {170, 1}, {175, 2}});
  b.Pnt(-170, 0);
  b.Pnt(165, 0);
  // The -1 leaves the direction to the data: the arc and the point at 165 lie in the east, so the
  // lone point at -170 moves to 190 and the others stay.
  EXPECT_GT(ShiftLongitudes(layer, -1), 0);
  EXPECT_DOUBLE_EQ(layer.GetPnt(1, 0)->GetP().x, 190);
  EXPECT_DOUBLE_EQ(layer.GetArc(arc, 0)->AP[0].x, 160);
  // The layer's bounds have to follow the moved point.
  _FRECT box;
  layer.GetBounds(box);
  EXPECT_DOUBLE_EQ(box.x2, 190);
  // Spanning at most 180 degrees: nothing to do.
  KvtLayer narrow;
  narrow.SetCoordInfo(OpsDegFrame(0, 0, 10, 10));
  LayerBuilder nb(narrow);
  // These points lie on both sides of 0 but only 110 degrees apart.
  nb.Pnt(-10, 0);
  nb.Pnt(100, 0);
  EXPECT_EQ(ShiftLongitudes(narrow, -1), 0);
  EXPECT_DOUBLE_EQ(narrow.GetPnt(1, 0)->GetP().x, -10);
  // Normalising brings 190 back to -170; a plane layer is refused.
  EXPECT_EQ(NormalizeLongitudes(layer, 1), 1);
  EXPECT_DOUBLE_EQ(layer.GetPnt(1, 0)->GetP().x, -170);
  // And -190 comes back to 170; coordinates within the range stay.
  KvtLayer west;
  west.SetCoordInfo(OpsDegFrame(-190, -10, 0, 10));
  LayerBuilder wb(west);
  wb.Pnt(-190, 0);
  wb.Pnt(-180, 0);
  EXPECT_EQ(NormalizeLongitudes(west, 1), 1);
  EXPECT_DOUBLE_EQ(west.GetPnt(1, 0)->GetP().x, 170);
  EXPECT_DOUBLE_EQ(west.GetPnt(2, 0)->GetP().x, -180);
  EXPECT_EQ(NormalizeLongitudes(west, 0), 0);
  KvtLayer plane;
  plane.SetCoordInfo(OpsPlaneFrame(0, 0, 10, 10));
  EXPECT_EQ(ShiftLongitudes(plane, 0), 0);
  EXPECT_EQ(NormalizeLongitudes(plane, 1), 0);
}

TEST(LayerSmallOps, SeparatePolygonsGivesOverlappingRings) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 20, 10));
  LayerBuilder b(layer);
  // Two squares sharing the edge x = 10.
  const int shared = b.Arc({{10, 0}, {10, 10}});
  // This arc goes round the left square from (10, 10) to (10, 0), where the shared arc starts and
  // leads back up to close the ring.
  const int left = b.Arc({{10, 10}, {0, 10}, {0, 0}, {10, 0}});
  const int right = b.Arc({{10, 0}, {20, 0}, {20, 10}, {10, 10}});
  b.Pol({left, shared});
  // The right square's own arc ends at (10, 10), so the shared arc is needed from top to bottom;
  // the negative id takes it reversed.
  b.Pol({right, -shared});
  auto out = SeparatePolygons(layer, 0, nullptr);
  ASSERT_TRUE(out);
  // Three arcs become two: each square gets a closed ring of its own, and the two rings overlap
  // along x = 10.
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 2);
  EXPECT_EQ(OpsLiveCount(*out, KIND_POL), 2);
  for (int a = 1; a <= 2; ++a) {
    const _ARC* arc = out->GetArc(a, 0);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->N1, arc->N2);  // closed
    // The closing vertex is left out of the run, and fabs makes the check independent of the
    // ring's direction.
    EXPECT_NEAR(std::fabs(OpsRunArea(arc->AP, arc->nAP - 1)), 100, 1e-9);
  }
}

TEST(LayerSmallOps, CrossingCheckAnswersItsFailureValue) {
  KvtLayer layer;
  HxArray<_FPOINT> points;
  points.Add(_FPOINT(1, 1, 0));
  // The count and the point list start with leftovers, so the test sees that both are cleared even
  // when the answer is 0.
  int count = 7;
  EXPECT_EQ(FindLayerCrossings(layer, points, count, nullptr), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(points.GetSize(), 0);
}

TEST(LayerSmallOps, PolygonTableFromArcs) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  ASSERT_GE(layer.GetDb(KIND_ARC)->AddFieldNamed(0, u"name", 0, 20), 0);
  LayerBuilder b(layer);
  const int a1 = b.Arc(SquareRing(0, 0, 10));
  const int a2 = b.Arc(SquareRing(20, 20, 10));
  layer.GetDb(KIND_ARC)->SetText(0, a1, u"first");
  layer.GetDb(KIND_ARC)->SetText(0, a2, u"second");
  b.Pol({a1});
  b.Pol({a2});
  // Each polygon is bounded by one arc and takes over that arc's row, so polygon 2 ends up with
  // the name of a2.
  EXPECT_EQ(MakePolTableFromArcs(layer), 2);
  EXPECT_EQ(layer.GetDb(KIND_POL)->GetFieldCount(), 1);
  EXPECT_EQ(layer.GetDb(KIND_POL)->GetTextString(0, 2), u"second");
}

TEST(LayerSmallOps, CrossingCheckFindsTheCrossingOfTwoArcs) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 10, 10));
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {10, 10}});
  b.Arc({{0, 10}, {10, 0}});
  layer.UpdateAllBounds();
  HxArray<_FPOINT> points;
  int count = 0;
  ASSERT_EQ(FindLayerCrossings(layer, points, count, nullptr), 1);
  ASSERT_GE(count, 1);
  EXPECT_EQ(points.GetSize(), count);  // one record per grid cell the crossing touches
  // A crossing may be recorded more than once, so every record is compared with the one true place
  // instead of expecting a single entry.
  for (int i = 0; i < points.GetSize(); ++i) {
    EXPECT_NEAR(points[i].x, 5, 1e-9);
    EXPECT_NEAR(points[i].y, 5, 1e-9);
  }
  // Both arcs of the crossing carry flag 4 afterwards; the test below checks that it stays clear
  // on arcs that do not cross.
  EXPECT_TRUE(layer.TestArcFlags(1, 4));
  EXPECT_TRUE(layer.TestArcFlags(2, 4));
}

// Arcs that do not cross: the check runs (1), finds nothing and marks nothing.
TEST(LayerSmallOps, CrossingCheckOfArcsThatDoNotCross) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsPlaneFrame(0, 0, 10, 10));
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {10, 0}});
  b.Arc({{0, 5}, {10, 5}});
  layer.UpdateAllBounds();
  HxArray<_FPOINT> points;
  points.Add(_FPOINT(1, 1, 0));
  int count = 7;
  // The answer 1 says that the check ran, not that it found something; the number of finds is in
  // count, which drops from 7 to 0.
  ASSERT_EQ(FindLayerCrossings(layer, points, count, nullptr), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(points.GetSize(), 0);
  EXPECT_FALSE(layer.TestArcFlags(1, 4));
  EXPECT_FALSE(layer.TestArcFlags(2, 4));
}
