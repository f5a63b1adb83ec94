#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "layer/LayerBuilder.h"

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
  ASSERT_EQ(layer.ChangeCoordInfo(RectFrame(0, 10, 200, 60)), 1);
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
  layer.ChangeCoordInfo(same);
  EXPECT_FALSE(layer.IsModified());
  at(layer.GetNode(upRight, 0)->P, 200, 60);
}

TEST(LayerFrameChange, ZeroWidthOldExtentShiftsOnly) {
  KvtLayer layer;
  layer.SetCoordInfo(RectFrame(5, 0, 5, 10));
  LayerBuilder b(layer);
  const int n = b.Node(5, 4);
  layer.ChangeCoordInfo(RectFrame(0, 0, 10, 20));
  const _FPOINT p = layer.GetNode(n, 0)->P;
  EXPECT_TRUE(std::isfinite(p.x));
  EXPECT_DOUBLE_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.y, 8);
}
