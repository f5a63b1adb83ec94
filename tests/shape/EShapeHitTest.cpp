// The hit search by position: the search record, the shared rules and the
// classes' hit tests, through single elements and the document's passes.
#include <cmath>
#include <memory>
#include <vector>

#include "layer/LayerRecords.h"
#include "shape/EShapeCircle.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeHit.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/KvtEShape.h"

#include <gtest/gtest.h>

namespace {

// Checks the hit search on plain geometry, with no view, device context or document in the record.
// Search fills a record for one pass, a test hands it to an element's HitTest, and the hits are
// then read back from the same record. Passes are bits: 1 for vertices, 2 for segments, 4 for the
// inside, and 7 for the three together. The tests call Recalculate after setting an element's
// points or options and before its hit test. The last test searches a whole document, with flags
// that also choose the kinds of element.
ESFindByPos Search(_FPOINT at, _FPOINT tol, int pass, int elliptic = 0) {
  ESFindByPos s;
  s.Setup(at, tol, nullptr, 1000, nullptr, 0, nullptr);
  s.pass = pass;
  s.elliptic = elliptic;
  return s;
}

TEST(EShapeHit, SetupTakesTheTolerance) {
  ESFindByPos s = Search({10, 20, 0}, {3, 4, 0}, 0);
  EXPECT_EQ(s.box.Width(), 6);
  EXPECT_EQ(s.box.Height(), 8);
  // The root of the mean square of the two tolerances: (9 + 16) / 2 = 12.5.
  EXPECT_DOUBLE_EQ(s.meanRadius, std::sqrt(12.5));
  // The best distance starts at the half diagonal of the box, hypot(3, 4) = 5, so a point in a
  // corner of the box is still within reach.
  EXPECT_DOUBLE_EQ(s.best, 5);
  // A dpi of 0 was passed, and Setup replaces it with 96.
  EXPECT_EQ(s.dpi, 96);
  EXPECT_TRUE(s.results.empty());
}

TEST(EShapeHit, NearestVerticesAndTies) {
  KvtEShapeElmLine line(0, 0);
  // The first and last points are both 1 away from the search; the middle one lies outside the
  // box.
  line.m_Points = {{-1, 0, 0}, {5, 5, 0}, {1, 0, 0}};
  line.Recalculate();
  ESFindByPos s = Search({0, 0, 0}, {2, 2, 0}, 1);
  ASSERT_EQ(line.HitTest(s), kEShapeHitVertex);
  ASSERT_EQ(s.GetResultCount(), 1);
  EXPECT_EQ(s.GetResult(0).index, 2);  // the later of two at equal distance
  EXPECT_EQ(s.GetResult(0).dist, 1);
  // Two hits at the same distance in one pass both stay; a nearer one drops them.
  s.AddHit(0, kEShapeHitVertex, 1.0, nullptr);
  EXPECT_EQ(s.GetResultCount(), 2);
  // 0.5 beats the best distance of 1, so both vertex hits go, although this hit is of another
  // kind.
  s.AddHit(0, kEShapeHitSegment, 0.5, nullptr);
  EXPECT_EQ(s.GetResultCount(), 1);
  // 0.7 is farther than the best 0.5 and is not added.
  s.AddHit(0, kEShapeHitVertex, 0.7, nullptr);
  EXPECT_EQ(s.GetResultCount(), 1);
  // An inside hit has distance 0 yet does not drop the segment hit: the two stay side by side.
  s.AddHit(0, kEShapeHitInside, 0.0, nullptr);
  EXPECT_EQ(s.GetResultCount(), 2);
}

TEST(EShapeHit, RingsNeedTheirFirstPointRepeated) {
  KvtEShapeElmArea open(0), closed(0);
  open.m_Points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  closed.m_Points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
  open.Recalculate();
  closed.Recalculate();
  ESFindByPos inside = Search({5, 5, 0}, {1, 1, 0}, 4);
  EXPECT_EQ(open.HitTest(inside), 0);
  EXPECT_EQ(closed.HitTest(inside), kEShapeHitInside);
  // The closing edge (0,10)-(0,0) is a segment of the closed ring only.
  ESFindByPos edge = Search({0.5, 5, 0}, {1, 1, 0}, 2);
  EXPECT_EQ(open.HitTest(edge), 0);
  EXPECT_EQ(closed.HitTest(edge), kEShapeHitSegment);
  // A segment carries the index of its first point, and the closing edge starts at point 3.
  EXPECT_EQ(edge.GetResult(0).index, 3);
  EXPECT_NEAR(edge.GetResult(0).dist, 0.5, 1e-12);
}

TEST(EShapeHit, CircleRimInsideAndCentre) {
  KvtEShapeCirCR c(0);
  // The centre keeps its initial place at the origin, so the radius is hypot(3, 4) = 5 and (5, 0)
  // lies exactly on the rim. The rim counts as inside in pass 4 and as a segment in pass 2.
  c.m_OnCircle = {3, 4, 0};
  c.Recalculate();
  ESFindByPos in = Search({5, 0, 0}, {1, 1, 0}, 4);
  EXPECT_EQ(c.HitTest(in), kEShapeHitInside);
  ESFindByPos rim = Search({5, 0, 0}, {1, 1, 0}, 2);
  ASSERT_EQ(c.HitTest(rim), kEShapeHitSegment);
  EXPECT_EQ(rim.GetResult(0).dist, 0);
  ESFindByPos centre = Search({0.5, 0.5, 0}, {1, 1, 0}, 1);
  ASSERT_EQ(c.HitTest(centre), kEShapeHitVertex);
  EXPECT_EQ(centre.GetResult(0).pt.x, 0);
  // Collinear points: never hit.
  KvtEShapeCirP3 line(0);
  // The first point stays at the origin, so all three lie on the x axis and no circle passes
  // through them.
  line.m_P[1] = {1, 0, 0};
  line.m_P[2] = {2, 0, 0};
  line.Recalculate();
  ESFindByPos any = Search({1, 0, 0}, {1, 1, 0}, 7);
  EXPECT_EQ(line.HitTest(any), 0);
}

TEST(EShapeHit, FanInsideAndSplineClose) {
  KvtEShapeFan fan(0);
  // Start, middle and end of a quarter circle of radius 10 about the origin.
  fan.m_P[0] = {10, 0, 0};
  fan.m_P[1] = {10 * std::sqrt(0.5), 10 * std::sqrt(0.5), 0};
  fan.m_P[2] = {0, 10, 0};
  fan.Recalculate();
  ESFindByPos in = Search({3, 3, 0}, {0.5, 0.5, 0}, 4);
  ASSERT_EQ(fan.HitTest(in), kEShapeHitInside);
  EXPECT_EQ(in.GetResult(0).index, 0);
  EXPECT_EQ(in.GetResult(0).dist, 0);
  // (9, 9) is within the fan's bounding square but 12.7 from the centre, so it lies beyond the
  // arc.
  ESFindByPos out = Search({9, 9, 0}, {0.5, 0.5, 0}, 7);
  EXPECT_EQ(fan.HitTest(out), 0);

  KvtEShapeSpline sp(0);
  // Repeating the first point does not close a spline as it closes a polygon; the inside is hit
  // only once the closed option is set.
  sp.m_Points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
  sp.Recalculate();
  ESFindByPos inside = Search({5, 5, 0}, {0.5, 0.5, 0}, 4);
  EXPECT_EQ(sp.HitTest(inside), 0);
  sp.m_nOptions = kEShapeSplineClosed;
  sp.Recalculate();
  EXPECT_EQ(sp.HitTest(inside), kEShapeHitInside);
}

TEST(EShapeHit, DocumentPassesByKindFlags) {
  KvtEShape doc;
  auto area = std::make_unique<KvtEShapeElmArea>(1);
  area->m_Points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}};
  doc.AddElm(std::move(area));
  auto point = std::make_unique<KvtEShapePoint>(1);
  point->pos = {20, 20, 0};
  doc.AddElm(std::move(point));
  std::vector<int> slots;
  // The upper bits choose the kinds of element and the low ones the passes. The corner (10, 0) is
  // within tolerance, but 0x10001 leaves areas out, while 0x20001 finds it.
  EXPECT_EQ(doc.FindByPos({10, 0.1, 0}, {1, 1, 0}, slots, 0x10001, 1000, nullptr, 96, nullptr), 0);
  EXPECT_TRUE(slots.empty());
  EXPECT_EQ(doc.FindByPos({10, 0.1, 0}, {1, 1, 0}, slots, 0x20001, 1000, nullptr, 96, nullptr), 1);
  EXPECT_EQ(slots, std::vector<int>{1});
  // Already listed: not again; the point joins.
  EXPECT_EQ(doc.FindByPos({20, 20.5, 0}, {1, 1, 0}, slots, 0x80001, 1000, nullptr, 96, nullptr), 2);
  _FPOINT at;
  double d = 0;
  _ITEMID item;
  ASSERT_EQ(doc.FindFirstByPos(0x20002, {9.5, 0.2, 0}, {1, 1, 0}, 0, &at, &d, &item, 1000, nullptr, 96, nullptr), 1);
  EXPECT_EQ(item.Type, 13);
  EXPECT_EQ(item.ID, 1);
  EXPECT_EQ(item.Index, 1);
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(doc.FindFirstByPos(0x20008, {50, 50, 0}, {1, 1, 0}, 0, &at, &d, &item, 1000, nullptr, 96, nullptr), 0);
}

}  // namespace
