#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "layer/LayerBuilder.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"

namespace {

_COORDINFO RectFrame(double x1, double y1, double x2, double y2) {
  _COORDINFO c;
  std::memset(&c, 0, sizeof c);
  c.CoordType = 1;
  c.RectQP[0] = _FPOINT(x1, y1, 0);
  c.RectQP[1] = _FPOINT(x1, y2, 0);
  c.RectQP[2] = _FPOINT(x2, y2, 0);
  c.RectQP[3] = _FPOINT(x2, y1, 0);
  return c;
}

}  // namespace

TEST(LayerFrameChange, CornersGoOntoCorners) {
  KvtLayer layer;
  layer.SetCoordInfo(RectFrame(0, 0, 100, 50));
  LayerBuilder b(layer);
  const int lowLeft = b.Node(0, 0);
  const int upRight = b.Node(100, 50);
  const int dead = b.Node(50, 25);
  const int arc = b.Arc({{0, 0}, {50, 25}, {100, 50}});
  const int gone = b.Arc({{10, 10}, {20, 20}});
  const int pnt = b.Pnt(50, 25);
  b.Delete(KIND_ARC, gone);
  layer.GetArc(arc, 0)->CP = _FPOINT(1, 1, 0);  // no label point: stays
  layer.GetNode(dead, 1)->Status = 0;
  layer.SetModified(FALSE);
  // Doubled in x, shifted by 10 in y.
  ASSERT_EQ(LayerEditSteps::ChangeCoordInfo(layer, RectFrame(0, 10, 200, 60)), 1);
  EXPECT_TRUE(layer.IsModified());
  auto at = [&](const _FPOINT& p, double x, double y) {
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
  };
  at(layer.GetNode(lowLeft, 0)->P, 0, 10);
  at(layer.GetNode(upRight, 0)->P, 200, 60);
  at(layer.GetNode(dead, 1)->P, 100, 35);  // deleted nodes move too
  at(layer.GetArc(arc, 0)->AP[1], 100, 35);
  at(layer.GetArc(arc, 0)->CP, 1, 1);
  at(layer.GetPnt(pnt, 0)->GetP(), 100, 35);
  layer.GetNode(dead, 1)->Status = 1;
  // The same frame again: nothing moves, the flag stays.
  layer.SetModified(FALSE);
  const _COORDINFO same = layer.Info();
  LayerEditSteps::ChangeCoordInfo(layer, same);
  EXPECT_FALSE(layer.IsModified());
  at(layer.GetNode(upRight, 0)->P, 200, 60);
}

TEST(LayerFrameChange, ZeroWidthOldExtentShiftsOnly) {
  KvtLayer layer;
  layer.SetCoordInfo(RectFrame(5, 0, 5, 10));
  LayerBuilder b(layer);
  const int n = b.Node(5, 4);
  LayerEditSteps::ChangeCoordInfo(layer, RectFrame(0, 0, 10, 20));
  const _FPOINT p = layer.GetNode(n, 0)->P;
  EXPECT_TRUE(std::isfinite(p.x));
  EXPECT_DOUBLE_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.y, 8);
}

// Of arcs and polygons only the live ones move, and of label points only
// those that are set; normal points move their measured position, not the
// reference one; shape records move with their arcs. The plain assignment
// moves nothing and always marks the layer.
TEST(LayerFrameChange, WhatMovesAndWhatStays) {
  KvtLayer layer;
  layer.SetCoordInfo(RectFrame(0, 0, 100, 50));
  LayerBuilder b(layer);
  const int ring = b.Arc({{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}});
  const int gone = b.Arc({{30, 30}, {40, 40}});
  const int shaped = b.Arc({{50, 10}, {60, 20}});
  const int pol = b.Pol({ring});
  const int unset = b.Pol({b.Arc({{70, 10}, {70, 20}, {80, 20}, {70, 10}})});
  layer.GetPol(pol, 0)->CP = _FPOINT(15, 15, 1);
  layer.GetPol(unset, 0)->CP = _FPOINT(75, 15, 0);
  layer.GetArc(gone, 0)->Status = 0;  // deleted, its vertices still held
  const _FPOINT p(40, 20, 0), r(1000, 2000, 0);
  const int nrm = LayerEditSteps::AddNrmPnt(layer, p, &r);
  ASSERT_TRUE(layer.GetSplineFits()->SetShape(shaped, {{50, 10}, {55, 16}, {60, 20}}, 10,
                                              static_cast<uint32_t>(layer.GetArc(shaped, 0)->TM)));
  layer.UpdateAllBounds();
  // The plain assignment: nothing moves, the flag is set.
  layer.SetModified(FALSE);
  ASSERT_EQ(layer.SetCoordInfo(RectFrame(0, 0, 200, 100)), 1);
  EXPECT_TRUE(layer.IsModified());
  EXPECT_EQ(layer.GetArc(ring, 0)->AP[2].x, 20);
  EXPECT_EQ(layer.GetPol(pol, 0)->CP.x, 15);
  // Carried along: doubled on both axes.
  layer.SetCoordInfo(RectFrame(0, 0, 100, 50));
  ASSERT_EQ(LayerEditSteps::ChangeCoordInfo(layer, RectFrame(0, 0, 200, 100)), 1);
  EXPECT_EQ(layer.GetArc(ring, 0)->AP[2].x, 40);
  EXPECT_EQ(layer.GetArc(gone, 1)->AP[1].x, 40);  // deleted: as it was
  EXPECT_EQ(layer.GetPol(pol, 0)->CP.x, 30);
  EXPECT_EQ(layer.GetPol(pol, 0)->CP.z, 1);
  EXPECT_EQ(layer.GetPol(unset, 0)->CP.x, 75);
  const _NRMPNT* n = layer.GetNrmPnt(nrm, 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->GetP().x, 80);
  EXPECT_EQ(PackedPointGet(&n->R).x, 1000);
  const SplineFit* fit = layer.GetSplineFits()->Lookup(shaped);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->points[1].x, 110);
  EXPECT_EQ(fit->points[1].y, 32);
  layer.GetArc(gone, 1)->Status = 1;  // its vertices are freed with the layer
}
