/*
 * Turns and mirrors a 10 by 4 rectangle in place, by a numbered mode or by an angle, and checks
 * vertices, label points, boundary lists and the frame. Both calls return 1 when the layer was
 * changed and 0 when there was nothing to do or the mode is refused. Most expected values follow
 * from the rectangle's lower-left corner (0, 0) or its centre (5, 2).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

struct TurnSample {
  KvtLayer layer;
  int arc = 0;
  int pol = 0;
  TurnSample() {
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 10, 4));
    LayerBuilder b(layer);
    arc = b.Arc({{10, 0, 3}, {0, 0, 3}, {0, 4, 3}});
    const int a2 = b.Arc({{0, 4}, {10, 4}});
    const int a3 = b.Arc({{10, 4}, {10, 0}});
    pol = b.Pol({1, a2, -a3});
    // The third value 1 marks the label point as set; one with 0 there is left in place by a turn.
    layer.GetPol(pol, 0)->CP = _FPOINT(2, 1, 1);
    layer.UpdateAllBounds();
  }
  _FPOINT V(int k) const { return layer.GetArc(arc, 0)->AP[k]; }
};

}  // namespace

TEST(LayerTurn, QuarterTurnOntoTheLowerLeftCorner) {
  TurnSample s;
  ASSERT_EQ(TurnByMode(s.layer, 0, 0, nullptr), 1);
  // Mode 0 turns clockwise, taking (x, y) to (y, 10 - x): the vertex (0, 4) goes to (4, 10). The
  // frame swaps its sides with it.
  const _FPOINT want[3] = {{0, 0}, {0, 10}, {4, 10}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(s.V(k).x, want[k].x) << k;
    EXPECT_DOUBLE_EQ(s.V(k).y, want[k].y) << k;
    EXPECT_EQ(s.V(k).z, 3);
  }
  _FRECT b;
  s.layer.GetBounds(b);
  EXPECT_DOUBLE_EQ(b.x2 - b.x1, 4);
  EXPECT_DOUBLE_EQ(b.y2 - b.y1, 10);
}

TEST(LayerTurn, TurnsAndMirrorsUndoThemselves) {
  // Only modes that are their own inverse fit here; a quarter turn such as mode 0 would need four
  // runs to come back.
  for (int mode : {2, 3, 4}) {
    TurnSample s;
    const _FPOINT before = s.V(1);
    TurnByMode(s.layer, mode, 0, nullptr);
    TurnByMode(s.layer, mode, 0, nullptr);
    EXPECT_NEAR(s.V(1).x, before.x, 1e-12) << mode;
    EXPECT_NEAR(s.V(1).y, before.y, 1e-12) << mode;
    EXPECT_NEAR(s.layer.GetPol(s.pol, 0)->CP.x, 2, 1e-12);
  }
  TurnSample s;
  EXPECT_EQ(TurnByMode(s.layer, 7, 0, nullptr), 0);
  EXPECT_EQ(s.V(1).x, 0);
}

TEST(LayerTurn, MirrorReversesBoundaryLists) {
  TurnSample s;
  TurnByMode(s.layer, 4, 0, nullptr);
  const _POL* p = s.layer.GetPol(s.pol, 0);
  ASSERT_EQ(p->nPBA, 3);
  // The list was 1, 2, -3. A mirror flips the sense of a ring, so the list is read backwards with
  // each sign changed, which gives 3, -2, -1.
  EXPECT_EQ(p->PBA[0], 3);
  EXPECT_EQ(p->PBA[1], -2);
  EXPECT_EQ(p->PBA[2], -1);
}

TEST(LayerTurn, AngleTurns) {
  TurnSample zero, full;
  EXPECT_EQ(TurnByAngle(zero.layer, 0, 0, nullptr), 0);
  EXPECT_EQ(TurnByAngle(full.layer, 2 * std::numbers::pi, 0, nullptr), 0);
  EXPECT_EQ(full.V(0).x, 10);
  // Exactly a quarter turn: onto the lower-left corner; a quarter and a whole turn: about the centre.
  TurnSample q, qq;
  // The vertex tells the two paths apart: a quarter turn about the centre would take (10, 0) to
  // (7, 7), not to (4, 10). Unlike mode 0, a positive angle turns counterclockwise.
  ASSERT_EQ(TurnByAngle(q.layer, std::numbers::pi / 2, 0, nullptr), 1);
  EXPECT_DOUBLE_EQ(q.V(0).x, 4);   // (10, 0) -> (x1 + h - (y - y1), y1 + (x - x1))
  EXPECT_DOUBLE_EQ(q.V(0).y, 10);
  ASSERT_EQ(TurnByAngle(qq.layer, std::numbers::pi / 2 + 2 * std::numbers::pi, 0, nullptr), 1);
  EXPECT_NEAR(qq.V(0).x, 7, 1e-9);  // about (5, 2): (10, 0) -> (7, 7)
  EXPECT_NEAR(qq.V(0).y, 7, 1e-9);
}

// Deleted records and unset label points stay where they were; a mode
// outside 0 to 4 is refused.
TEST(LayerTurn, DeletedElementsAndUnsetLabelPointsStay) {
  TurnSample s;
  LayerBuilder b(s.layer);
  const int gone = b.Arc({{1, 1}, {2, 2}});
  const int pnt = b.Pnt(3, 1);
  // The node number is taken while the arc is still live, before its status is cleared.
  const int node = s.layer.GetArc(gone, 0)->N1;
  s.layer.GetArc(gone, 0)->Status = 0;
  s.layer.GetPnt(pnt, 0)->Status = 0;
  s.layer.GetNode(node, 0)->Status = 0;
  // A z of 0 makes this label point unset, so its x must stay 7, while the polygon's set one goes
  // from 2 to 2 * 5 - 2 = 8.
  s.layer.GetArc(s.arc, 0)->CP = _FPOINT(7, 1, 0);
  EXPECT_EQ(TurnByMode(s.layer, 9, 0, nullptr), 0);
  ASSERT_EQ(TurnByMode(s.layer, 2, 0, nullptr), 1);
  EXPECT_DOUBLE_EQ(s.V(0).x, 0);  // live: turned about the centre (5, 2)
  EXPECT_EQ(s.layer.GetArc(gone, 1)->AP[1].x, 2);
  EXPECT_EQ(s.layer.GetPnt(pnt, 1)->GetP().x, 3);
  EXPECT_EQ(s.layer.GetNode(node, 1)->P.x, 1);
  EXPECT_EQ(s.layer.GetArc(s.arc, 0)->CP.x, 7);
  EXPECT_DOUBLE_EQ(s.layer.GetPol(s.pol, 0)->CP.x, 8);
  // Live again, so that the layer frees their lists.
  s.layer.GetArc(gone, 1)->Status = 1;
  s.layer.GetNode(node, 1)->Status = 1;
}
