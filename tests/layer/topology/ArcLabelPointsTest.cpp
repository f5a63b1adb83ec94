#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "layer/LayerBuilder.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/TopologySteps.h"

TEST(LayerArcLabelAngle, FromTableLabelPointOrHalfLength) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  using std::numbers::pi;
  const int a = b.Arc({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  double angle = 7;
  ASSERT_EQ(LayerTopologySteps::GetArcLabelAngle(layer, a, &angle, 1), 1);  // half length on segment 1
  EXPECT_NEAR(angle, pi / 2, 1e-12);
  layer.GetArc(a)->CP = _FPOINT(5, 10, 1);  // on the third segment
  EXPECT_EQ(FindCPSegment(layer, a), 3);
  ASSERT_EQ(LayerTopologySteps::GetArcLabelAngle(layer, a, &angle, 1), 1);
  EXPECT_NEAR(angle, pi, 1e-12);
  // A current table wins; a stale one (another arc count) is not read.
  LayerTopologySteps::SetArcLabelSegments(layer, {1, 0});
  ASSERT_EQ(LayerTopologySteps::GetArcLabelAngle(layer, a, &angle, 1), 1);
  EXPECT_NEAR(angle, 0, 1e-12);
  LayerTopologySteps::SetArcLabelSegments(layer, {2, 0});
  ASSERT_EQ(LayerTopologySteps::GetArcLabelAngle(layer, a, &angle, 1), 1);
  EXPECT_NEAR(angle, pi, 1e-12);
  LayerTopologySteps::SetArcLabelSegments(layer, {});
  // A set label point over no segment: 1 with the angle unchanged.
  layer.GetArc(a)->CP = _FPOINT(50, 50, 1);
  angle = 7;
  EXPECT_EQ(LayerTopologySteps::GetArcLabelAngle(layer, a, &angle, 1), 1);
  EXPECT_EQ(angle, 7);
  const int dot = b.Arc({{3, 3}, {3, 3}});
  EXPECT_EQ(LayerTopologySteps::GetArcLabelAngle(layer, dot, &angle, 1), 0);
  EXPECT_EQ(LayerTopologySteps::GetArcLabelAngle(layer, 99, &angle, 1), 0);
}

TEST(LayerArcLabelAngle, ClearAndUpdateAllLabelPoints) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {100, 0}});
  const int c = b.Arc({{0, 10}, {100, 10}});
  layer.GetArc(a)->CP = _FPOINT(30, 2, 1);
  layer.GetArc(c)->CP = _FPOINT(40, 12, 1);
  layer.GetArc(c)->Flag |= ELEM_SELECTED;
  EXPECT_EQ(UpdateArcPoints(layer, 1), 1);
  EXPECT_EQ(layer.GetArc(c)->CP, _FPOINT(40, 10));
  EXPECT_EQ(layer.GetArc(a)->CP, _FPOINT(30, 2));
  EXPECT_EQ(UpdateArcPoints(layer, 0), 1);
  EXPECT_EQ(layer.GetArc(a)->CP, _FPOINT(30, 0));
  EXPECT_EQ(ClearArcPoints(layer, 1), 1);
  EXPECT_EQ(layer.GetArc(c)->CP.z, 0);
  EXPECT_GT(layer.GetArc(a)->CP.z, 0);
  EXPECT_EQ(ClearArcPoint(layer, c), 0);
  EXPECT_EQ(ClearArcPoints(layer, 0), 1);
  EXPECT_EQ(ClearArcPoints(layer, 0), 0);
}

TEST(LayerArcLabelAngle, NearestSegmentComparesTheSquareWithTheDiagonal) {
  // The diagonal of the arc's box is 100; a label point 20 away (400) is
  // not below it, one 5 away (25) is.
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {60, 80}});
  const double ux = 0.8, uy = -0.6;  // unit normal of the arc
  layer.GetArc(a)->CP = _FPOINT(30 + 20 * ux, 40 + 20 * uy, 1);
  EXPECT_EQ(FindCPSegment(layer, a), 0);
  layer.GetArc(a)->CP = _FPOINT(30 + 5 * ux, 40 + 5 * uy, 1);
  EXPECT_EQ(FindCPSegment(layer, a), 1);
}

TEST(LayerArcLabelAngle, DegreesAreMeasuredInMetres) {
  KvtLayer layer;
  layer.SetCoordType(2);
  layer.SetBounds(_FRECT(139, 34.5, 140, 35.5));
  double fx = 0, fy = 0;
  layer.GetUnitMeters(&fx, &fy);
  ASSERT_GT(fy, fx * 1.1);  // a degree east is shorter than one north at 35 degrees
  LayerBuilder b(layer);
  const int a = b.Arc({{139.2, 35.0}, {139.3, 35.1}});
  double angle = 0;
  ASSERT_EQ(LayerTopologySteps::GetArcLabelAngle(layer, a, &angle, 1), 1);
  EXPECT_NEAR(angle, std::atan2(fy, fx), 1e-9);
  EXPECT_GT(std::fabs(angle - std::numbers::pi / 4), 0.05);
}

// The label point's segment (1-based, 0 for none): a point on the third
// segment, arcs without a segment of length, and the earlier of two equally
// near segments.
TEST(LayerArcLabelAngle, SegmentOfTheLabelPoint) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  struct Case {
    const char* name;
    std::vector<_FPOINT> arc;
    _FPOINT cp;
    int segment;
  } cases[] = {
      {"on the third segment", {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}}, {15, 10, 1}, 3},
      {"all ends equal", {{5, 5}, {5, 5}, {5, 5}}, {5, 5, 1}, 0},
      {"equally near two feet", {{0, 0}, {10, 0}, {10, 10}}, {8, 2, 1}, 1},
  };
  for (const Case& c : cases) {
    const int a = b.Arc(c.arc);
    layer.GetArc(a)->CP = c.cp;
    EXPECT_EQ(FindCPSegment(layer, a), c.segment) << c.name;
  }
  // An arc of a single vertex has no segment.
  const int single = b.Arc({{5, 5}, {6, 6}});
  layer.GetArc(single)->nAP = 1;
  layer.GetArc(single)->CP = _FPOINT(5, 5, 1);
  EXPECT_EQ(FindCPSegment(layer, single), 0);
}

// A set label point over no segment is handed back as it is, with segment
// -1 and the angle untouched; a deleted arc or an ID outside the table gives
// 0 from every label-point operation.
TEST(LayerArcLabelAngle, LabelPointOverNoSegmentAndDeadArcs) {
  KvtLayer layer;
  layer.SetCoordType(1);
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {10, 0}});
  layer.GetArc(a)->CP = _FPOINT(5, 40, 1);
  _FPOINT p;
  int seg = 9;
  double angle = 7;
  ASSERT_EQ(layer.GetArcLabelPoint(a, &p, &seg, &angle, 1), 1);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 40);
  EXPECT_EQ(seg, -1);
  EXPECT_EQ(angle, 7);
  // Moved away from its label point: it is dropped, and the half-length
  // point stands in for it afterwards.
  EXPECT_EQ(UpdateArcPoint(layer, a), 0);
  ASSERT_EQ(layer.GetArcLabelPoint(a, &p, &seg, &angle, 1), 1);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(seg, 0);

  const int dead = b.Arc({{0, 0}, {10, 0}});
  layer.GetArc(dead)->CP = _FPOINT(5, 0, 1);
  ASSERT_EQ(layer.DeleteArc(dead), 1);
  for (int id : {dead, 0, -1, 99}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(GetArcMidPoint(layer, id, &p, &seg, &angle, 1), 0);
    EXPECT_EQ(layer.GetArcLabelPoint(id, &p, &seg, &angle, 1), 0);
    EXPECT_EQ(LayerTopologySteps::GetArcLabelAngle(layer, id, &angle, 1), 0);
    EXPECT_EQ(SnapArcPoint(layer, id, _FPOINT(5, 0)), 0);
    EXPECT_EQ(UpdateArcPoint(layer, id), 0);
    EXPECT_EQ(ClearArcPoint(layer, id), 0);
  }
}
