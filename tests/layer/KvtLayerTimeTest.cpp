/*
 * Checks the data a layer derives from its elements: change times, bounding boxes, vertex lists
 * and arc label points. Each test builds a few arcs or polygons, changes a record directly, then
 * calls an update function and reads the record again. Boxes and label points do not follow a
 * direct edit by themselves, so the update call has to come after it.
 */
#include <gtest/gtest.h>
#include <numbers>

#include "LayerBuilder.h"
#include "layer/SplineFitMap.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/LayerBounds.h"
#include "layer/topology/Rings.h"

TEST(LayerTime, SetAndGetByKindAndId) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {1, 0}});
  // A return of 1 does not prove that a time was stored. An ID past the table is accepted and
  // dropped, while ID 0 and kind 5 are refused.
  EXPECT_EQ(layer.SetTime(1, a + 1, 5), 1);  // beyond the table: accepted, nothing stored
  EXPECT_EQ(layer.GetTime(1, a + 1), 0);
  EXPECT_EQ(layer.SetTime(1, 0, 5), 0);
  EXPECT_EQ(layer.SetTime(5, 1, 5), 0);
  EXPECT_EQ(layer.SetTime(1, a, -5), 1);
  EXPECT_EQ(layer.GetTime(1, a), -5);
  b.Delete(1, a);
  EXPECT_EQ(layer.GetTime(1, a), -5);
  // Time 0 is not stored as such but replaced by a positive stamp, whereas -5 was kept as given. A
  // deleted element keeps its time and can still be stamped.
  EXPECT_EQ(layer.SetTime(1, a, 0), 1);
  EXPECT_GT(layer.GetTime(1, a), 0);
}

TEST(LayerTime, AllTimesAreOneStamp) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {1, 0}});
  b.Pnt(3, 3);
  b.Union(1, {a});
  layer.GetSplineFits()->Set(a, std::make_unique<SplineFit>());
  EXPECT_EQ(layer.SetAllTimes(0), 1);
  const int t = layer.GetTime(1, a);
  for (auto [kind, id] : {std::pair{1, a}, {2, 1}, {2, 2}, {4, 1}, {21, 1}, {11, a}}) EXPECT_EQ(layer.GetTime(kind, id), t);
  // The fit was stamped together with its arc, so it still counts as current.
  EXPECT_NE(layer.GetSplineFit(a, 0), nullptr);
}

TEST(LayerBounds, ArcAndPolygonBoxes) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int dot = b.Arc({{3, 4}});
  EXPECT_EQ(layer.GetArc(dot)->Box.x1, 3);
  EXPECT_EQ(layer.GetArc(dot)->Box.x2, 3);
  EXPECT_EQ(layer.GetArc(dot)->Box.y2, 4);
  const int a1 = b.Arc({{0, 0}, {0, 5}, {5, 5}});
  const int a2 = b.Arc({{5, 5}, {9, -1}, {0, 0}});
  const int p = b.Pol({a1, a2});
  // The polygon's box encloses the boxes of its arcs: x2 = 9 and y1 = -1 come from the second arc.
  EXPECT_EQ(layer.GetPol(p)->Box.x2, 9);
  EXPECT_EQ(layer.GetPol(p)->Box.y1, -1);
  // A boundary entry naming no arc: the polygon is marked deleted, the box as far as it got.
  layer.GetPol(p)->PBA[1] = 0;
  UpdatePolBoundsById(layer, p);
  // With status 0 only a raw lookup finds the polygon. Its box covers just the first arc, so x2
  // falls back to 5 and y1 to 0.
  const _POL* raw = layer.GetPol(p, 1);
  EXPECT_EQ(raw->Status, 0);
  EXPECT_EQ(raw->Box.x2, 5);
  EXPECT_EQ(raw->Box.y1, 0);
  // The dead polygon's lists are freed with the layer (the leak checker
  // watches this test).
}

TEST(LayerBounds, UpdateArcMovesOnlyAutomaticLabelPoints) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc(SquareRing(0, 0, 10));
  const int p = b.Pol({a});
  // The z of a label point tells who placed it: 2.0 survives the update, 1.0 lets the update move
  // it.
  layer.GetPol(p)->CP = _FPOINT(1, 1, 2.0);
  layer.GetArc(a)->AP[2] = _FPOINT(20, 20);
  // With 0 only the arc's own box is renewed; the polygon keeps x2 = 10 until the call with 1
  // passes the change on.
  UpdateArc(layer, a, 0);
  EXPECT_EQ(layer.GetArc(a)->Box.x2, 20);
  EXPECT_EQ(layer.GetPol(p)->Box.x2, 10);
  UpdateArc(layer, a, 1);
  EXPECT_EQ(layer.GetPol(p)->Box.x2, 20);
  EXPECT_EQ(layer.GetPol(p)->CP, _FPOINT(1, 1));
  layer.GetPol(p)->CP = _FPOINT(1, 1, 1.0);
  UpdateArc(layer, a, 1);
  EXPECT_NE(layer.GetPol(p)->CP, _FPOINT(1, 1));
  EXPECT_EQ(layer.GetPol(p)->CP.z, 1.0);
  EXPECT_EQ(layer.PolContainsPoint(layer.GetPol(p)->CP, p, 0), 1);
}

TEST(LayerBounds, AppendingArcVertices) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 6; ++i) b.Arc({{100.0 + i, 0}, {100.0 + i, 1}});
  const int a7 = b.Arc({{0, 0}, {1, 0}, {2, 0}});
  ASSERT_EQ(a7, 7);
  HxArray<_FPOINT> pts;
  // A negative ID reads the arc backwards, so the vertices come out from (2, 0) to (0, 0).
  EXPECT_EQ(layer.AppendArcPoints(-7, pts), 1);
  ASSERT_EQ(pts.GetSize(), 3);
  EXPECT_EQ(pts[0], _FPOINT(2, 0));
  EXPECT_EQ(pts[2], _FPOINT(0, 0));
  const int dot = b.Arc({{5, 5}});
  HxArray<_FPOINT> one;
  EXPECT_EQ(layer.AppendArcPoints(dot, one), 0);
  HxArray<_FPOINT2D> flat;
  EXPECT_EQ(AppendArcPoints2D(layer, 7, flat), 1);
  EXPECT_EQ(flat[1].x, 1.0);
}

TEST(LayerArcLabel, HalfLengthPointsAndAngles) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  using std::numbers::pi;
  // Downward, type 1 gives 3*pi/2 where type 2 gives -pi/2. Type 0 turns a leftward direction
  // round, pi becoming 0. In the last case half of length 8 falls exactly on the corner, which
  // counts as the start of segment 1.
  struct Case {
    std::vector<_FPOINT> pts;
    _FPOINT point;
    int segment;
    double a1, a2, a0;
  } cases[] = {
      {{{0, 0}, {10, 0}}, {5, 0}, 0, 0, 0, 0},
      {{{0, 0}, {0, -10}}, {0, -5}, 0, 3 * pi / 2, -pi / 2, -pi / 2},
      {{{10, 0}, {0, 0}}, {5, 0}, 0, pi, pi, 0},
      {{{0, 0}, {4, 0}, {4, 4}}, {4, 0}, 1, pi / 2, pi / 2, pi / 2},
  };
  for (const Case& c : cases) {
    const int a = b.Arc(c.pts);
    _FPOINT p;
    int seg = -1;
    double angle[3];
    for (int type : {0, 1, 2}) ASSERT_EQ(layer.GetArcLabelPoint(a, &p, &seg, &angle[type], type), 1);
    EXPECT_EQ(p, c.point);
    EXPECT_EQ(seg, c.segment);
    EXPECT_NEAR(angle[1], c.a1, 1e-12);
    EXPECT_NEAR(angle[2], c.a2, 1e-12);
    EXPECT_NEAR(angle[0], c.a0, 1e-12);
  }
  const int dot = b.Arc({{7, 7}, {7, 7}});
  _FPOINT p;
  // An arc of no length has no direction, so the call returns 0 but still fills in the point.
  EXPECT_EQ(layer.GetArcLabelPoint(dot, &p, nullptr, nullptr, 0), 0);
  EXPECT_EQ(p, _FPOINT(7, 7));
}

TEST(LayerArcLabel, StoredPointsSnapBackOrAreDropped) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {100, 0}});
  layer.GetArc(a)->CP = _FPOINT(30, 5, 1);
  // The point lies 5 off the line, and 25 is below 100, so it snaps to the nearest place on the
  // arc.
  EXPECT_EQ(UpdateArcPoint(layer, a), 1);
  EXPECT_EQ(layer.GetArc(a)->CP, _FPOINT(30, 0));
  layer.GetArc(a)->CP = _FPOINT(30, 20, 1);  // 400 is not below the diagonal 100
  EXPECT_EQ(UpdateArcPoint(layer, a), 0);
  EXPECT_EQ(layer.GetArc(a)->CP.z, 0.0);
  // The dropped point has z = 0, which means none is stored, so there is nothing left to update.
  EXPECT_EQ(UpdateArcPoint(layer, a), 0);
}
