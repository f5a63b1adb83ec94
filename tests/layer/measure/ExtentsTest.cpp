/*
 * Checks the boxes, rectangle tests, anchor points, inner points and search covers that a KvtLayer
 * gives for elements added through LayerBuilder. Kinds are passed as numbers: 1 for arcs, 3 for
 * polygons, 4 for points, 21 for unions and 0 for all kinds. GetExtent carries a running count
 * along with the box, so that several calls can grow one box.
 */
#include <gtest/gtest.h>

#include "layer/LayerBuilder.h"
#include "geom/KvtLayerCover.h"
#include "layer/LayerBounds.h"

namespace {

// Exact comparison works here because the boxes take over whole-number coordinates without
// rounding.
bool SameBox(const _FRECT& a, const _FRECT& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

}  // namespace

TEST(LayerExtent, CountingRules) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{1, 2}, {3, 4}});
  struct Case {
    // The count passed in tells whether the box already holds something. With 0, or with a zero
    // box, counting restarts: 5 with a zero box gives 1, not 6.
    unsigned start;
    _FRECT box;
    unsigned count;
    _FRECT expected;
  } cases[] = {
      {0, {}, 1, {1, 2, 3, 4}},
      {5, {0, 0, 0, 0}, 1, {1, 2, 3, 4}},    // a zero box counts as nothing
      {1, {0, 0, 10, 10}, 2, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    _FRECT box = c.box;
    EXPECT_EQ(layer.GetExtent(1, 0, c.start, box), c.count);
    EXPECT_TRUE(SameBox(box, c.expected));
  }
  b.Arc({{5, 5}, {20, 20}});
  _FRECT box(0, 0, 10, 10);
  // Both arcs join the one already counted, 1 + 2 = 3, and the second stretches the box to 20.
  EXPECT_EQ(layer.GetExtent(1, 0, 1, box), 3u);
  EXPECT_TRUE(SameBox(box, _FRECT(0, 0, 20, 20)));
  _FRECT untouched(7, 7, 8, 8);
  // The second argument is not an element number: arc 1 exists, yet nothing is counted, and both
  // count and box come back as passed.
  EXPECT_EQ(layer.GetExtent(1, 1, 4, untouched), 4u);
  EXPECT_TRUE(SameBox(untouched, _FRECT(7, 7, 8, 8)));
}

TEST(LayerExtent, AllKindsAndUnions) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({{0, 0}, {1, 1}});
  const int a2 = b.Arc({{10, 10}, {11, 12}});
  b.Pnt(-5, 3);
  _FRECT box;
  EXPECT_EQ(layer.GetExtent(0, 0, 0, box), 2u + 4u + 1u);  // arcs, their nodes, the point
  (void)a1;
  layer.AddUnion(1, 1, 1, &a2);
  _FRECT u;
  EXPECT_EQ(layer.GetExtent(21, 0, 0, u), 1u);
  EXPECT_TRUE(SameBox(u, _FRECT(10, 10, 11, 12)));
  b.Delete(1, a2);
  _FRECT none(1, 1, 1, 1);
  // With its member arc deleted the union adds nothing, and the box stays as it was even though
  // the count starts at 0.
  EXPECT_EQ(layer.GetExtent(21, 0, 0, none), 0u);
  EXPECT_TRUE(SameBox(none, _FRECT(1, 1, 1, 1)));
}

TEST(LayerExtent, ListsStartTheirOwnCount) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Pnt(1, 1);
  b.Pnt(4, -2);
  _FRECT box(100, 100, 200, 200);
  const int ids[] = {1, 7, 2};
  // No count is passed in, so the old box is dropped rather than extended. ID 7 does not exist and
  // is skipped, leaving 2.
  EXPECT_EQ(AddBoundsOfIds(layer, 4, ids, 3, box), 2u);
  EXPECT_TRUE(SameBox(box, _FRECT(1, -2, 4, 1)));
}

TEST(LayerExtent, RectangleTests) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Pnt(10, 5);
  const _FRECT rect(0, 0, 10, 10);
  EXPECT_EQ(IntersectsRect(layer, 4, 0, rect), 1);  // on the edge
  EXPECT_EQ(IntersectsRect(layer, 4, 1, rect), 0);
  const int inner = b.Pol({b.Arc(SquareRing(2, 2, 3))});
  // A polygon is tested by its boundary and by the rectangle's corners inside it; this one, from 2
  // to 5, meets neither.
  EXPECT_EQ(IntersectsRect(layer, 3, 0, rect), 0);  // wholly inside, not touching
  EXPECT_EQ(IntersectsRect(layer, 1, 0, rect), 1);  // its arc is inside
  const int around = b.Pol({b.Arc(SquareRing(-5, -5, 30))});
  EXPECT_EQ(IntersectsRect(layer, 3, 0, rect), 1);  // a corner inside
  (void)inner;
  (void)around;
  KvtLayer crossing;
  LayerBuilder c(crossing);
  c.Arc({{-5, 5}, {15, 5}});
  // Both ends lie outside the rectangle, so the crossing itself has to be found.
  EXPECT_EQ(IntersectsRect(crossing, 1, 0, rect), 1);
  c.Arc({{-5, 20}, {15, 20}});
  // The first arc still crosses, but with 1 as the third argument it is not taken in.
  EXPECT_EQ(IntersectsRect(crossing, 1, 1, rect), 0);
}

TEST(LayerExtent, AnchorPoints) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int p = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  _FPOINT out;
  ASSERT_EQ(GetElementPoint(layer, 3, p, out), 1);
  EXPECT_NEAR(out.x, 5, 1e-12);
  EXPECT_NEAR(out.y, 5, 1e-12);
  // Once CP is set, its x and y are returned instead of the computed centre (5, 5).
  layer.GetPol(p)->CP = _FPOINT(1, 2, 2);
  ASSERT_EQ(GetElementPoint(layer, 3, p, out), 1);
  EXPECT_EQ(out, _FPOINT(1, 2));
  EXPECT_EQ(GetElementPoint(layer, 3, p + 1, out), 0);
}

TEST(LayerInnerPoint, ConcaveAndHoledPolygons) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // A C shape whose centroid falls in the opening.
  const int c = b.Pol({b.Arc({{0, 0}, {0, 10}, {10, 10}, {10, 8}, {2, 8}, {2, 2}, {10, 2}, {10, 0}, {0, 0}})});
  _FPOINT p;
  ASSERT_EQ(layer.GetPolInnerPoint(c, p, 0, 0), 1);
  // Many points would do, so the test asks which polygon holds the result. The centroid, about
  // (4.08, 5), lies in the opening and would find none.
  EXPECT_EQ(layer.FindPolAtPoint(p, 0, 0), c);
  const int outer = b.Pol({b.Arc(SquareRing(20, 0, 10))});
  const int hole = b.Pol({b.Arc(SquareRing(22, 2, 6))}, outer);
  // The outer square's centre (25, 5) belongs to the hole, so the point has to come from the band
  // around it.
  ASSERT_EQ(layer.GetPolInnerPoint(outer, p, 0, 0), 1);
  EXPECT_EQ(layer.FindPolAtPoint(p, 0, 0), outer);
  EXPECT_EQ(layer.FindPolAtPoint(_FPOINT(25, 5), 0, 0), hole);
  ASSERT_EQ(layer.GetPolInnerPoint(b.Pol({b.Arc(SquareRing(40, 0, 10))}), p, 999, 0), 1);
  // With 999 the point lies 0.01 in from the left edge at half height, not at the centre (45, 5).
  EXPECT_NEAR(p.x, 40.01, 1e-12);
  EXPECT_NEAR(p.y, 5, 1e-12);
}

TEST(LayerCover, PolygonCoverFindsTheInnermostPolygon) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  const int inner = b.Pol({b.Arc(SquareRing(10, 10, 20))}, outer);
  ASSERT_EQ(layer.BuildCover(3, 0), 1);
  EXPECT_EQ(layer.HasCover(3), 1);
  EXPECT_EQ(layer.HasCover(1), 0);
  KvtLayerCoverQuad* cover = layer.GetCover(3);
  ASSERT_NE(cover, nullptr);
  // (15, 15) lies in both squares and the nested one wins; a point outside both gives 0, which is
  // no polygon's number.
  EXPECT_EQ(cover->SearchPoint(_FPOINT(15, 15), 0), inner);
  EXPECT_EQ(cover->SearchPoint(_FPOINT(50, 50), 0), outer);
  EXPECT_EQ(cover->SearchPoint(_FPOINT(500, 50), 0), 0);
  // 0 reaches the cover of kind 3 too, and GetCover then gives null.
  layer.DropCover(0);
  EXPECT_EQ(layer.GetCover(3), nullptr);
}
