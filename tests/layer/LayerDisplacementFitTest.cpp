// A frame moved by displacement arcs: two arcs give a similarity, three an affine fit.
#include <gtest/gtest.h>

#include "layer/KvtLayer.h"
#include "layer/LayerDisplacementFit.h"

namespace {

void AddVector(KvtLayer& layer, _FPOINT from, _FPOINT to) {
  const _FPOINT v[2] = {from, to};
  ASSERT_GT(layer.AddArc(v, 2, -1), 0);
}

CoordInfo Square() {
  CoordInfo c;
  c.SetCoordType(1);
  c.SetBounds(_FRECT(0, 0, 100, 100));
  return c;
}

}  // namespace

TEST(LayerDisplacementFit, TwoArcsSimilarityThreeAffine) {
  const CoordInfo frame = Square();
  KvtLayer two;
  AddVector(two, {0, 0}, {10, 0});
  AddVector(two, {100, 0}, {110, 0});
  _COORDINFO out{};
  ASSERT_EQ(FitFrameToDisplacementArcs(2, &frame, &two, 0, out), 1);
  CoordInfo moved;
  moved.SetData(out);
  _FRECT b;
  moved.GetBounds(b);
  EXPECT_NEAR(b.x1, 10, 1e-9);
  EXPECT_NEAR(b.x2, 110, 1e-9);
  EXPECT_NEAR(b.y2, 100, 1e-9);
  // Three arcs stretching x only: a similarity could not, the affine fit does.
  KvtLayer three;
  AddVector(three, {0, 0}, {0, 0});
  AddVector(three, {100, 0}, {200, 0});
  AddVector(three, {0, 100}, {0, 100});
  ASSERT_EQ(FitFrameToDisplacementArcs(2, &frame, &three, 0, out), 1);
  moved.SetData(out);
  moved.GetBounds(b);
  EXPECT_NEAR(b.x2, 200, 1e-9);
  EXPECT_NEAR(b.y2, 100, 1e-9);
  // Refused: types 1, 4 and below 0, one arc, no frame.
  for (int type : {-1, 1, 4}) EXPECT_EQ(FitFrameToDisplacementArcs(type, &frame, &three, 0, out), 0);
  KvtLayer one;
  AddVector(one, {0, 0}, {1, 1});
  EXPECT_EQ(FitFrameToDisplacementArcs(3, &frame, &one, 0, out), 0);
  EXPECT_EQ(FitFrameToDisplacementArcs(3, nullptr, &two, 0, out), 0);
  // Selected only: no arc carries the selection bit.
  EXPECT_EQ(FitFrameToDisplacementArcs(3, &frame, &two, 1, out), 0);
}
