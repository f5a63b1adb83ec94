/*
 * Runs single draw codes through the painter's two dispatchers and checks which drawers get
 * called, for which layers and in which order. DrawOrderItem obeys the display mode's switches,
 * while DrawOrderItemByLayer takes the codes from the mode's DrawOrder and goes through them layer
 * by layer. A test sets switches in the shared mode, calls Draw and compares the calls the
 * recording painter collected. Expected lists run C, B and then the base layer A, so the order of
 * calls is checked along with their content.
 */
#include <gtest/gtest.h>

#include "PaintFixture.h"
#include "util/HxConf.h"

namespace {
// Added to kGroupArc, these index the Background and Foreground switch arrays of the display mode.
constexpr int kArcLine = 0, kArcAttrib = 3;  // bytes of the arc group

class PaintDispatch : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    AttachUnitView(painter, picture, data.project);
    painter.SetDispMode(&mode);
    // Needs the attached painter, whose layer-show setting goes into the list that each Draw
    // walks.
    KvtPaint::BuildLayerList(&data.project, list, painter.GetLayerShow());
  }
  // Draws one code with the current display mode (set again so that its switches count).
  std::vector<PaintCall> Draw(int code, bool byLayer = false) {
    painter.SetDispMode(&mode);
    painter.calls.clear();
    painter.Session().SetDrawCode(static_cast<uint16_t>(code));
    painter.Session().SetChukiAlign(mode.ChukiAlign);
    PaintSlots slots(list.size() + 1);
    if (byLayer) painter.DrawOrderItemByLayer(list, &slots, nullptr);
    else painter.DrawOrderItem(list, &slots, nullptr);
    PaintReleaseSlots(slots);
    // Returned by value, so a result stays intact when the next Draw clears painter.calls.
    return painter.calls;
  }
  // Builds an expected call. In the lists below, other is 1 for B and C, 0 for the base layer A
  // and -1 for a call that names no layer; kind is the element-kind bracket the call is made in.
  static PaintCall Call(const char* op, const char16_t* layer, int other, int code, int kind) {
    PaintCall c;
    c.op = op, c.layer = layer, c.other = other, c.code = code, c.kind = kind;
    return c;
  }
  RecordingServices services;
  PaintPicture picture;
  PaintProject data{3};  // A (the base layer), B, C
  RecordingPainter painter;
  // Fresh for each test, but switches set within a test stay on for its later Draw calls unless
  // the mode is reset.
  PaintDispMode mode;
  std::vector<_PAINTLAYER> list;
};
}  // namespace

TEST_F(PaintDispatch, ArcCodesFollowTheirSwitches) {
  using V = std::vector<PaintCall>;
  // Background switches govern B and C. The base layer answers to Foreground and to the code plus
  // 1000: 1101 draws A and reaches the drawer as 101.
  mode.Background[kGroupArc + kArcLine] = 1;
  EXPECT_EQ(Draw(101), (V{Call("Arcs", u"C", 1, 101, 3), Call("Arcs", u"B", 1, 101, 3)}));
  EXPECT_EQ(Draw(1101), V{});
  mode.Foreground[kGroupArc + kArcLine] = 1;
  EXPECT_EQ(Draw(1101), (V{Call("Arcs", u"A", 0, 101, 3)}));
  mode.Foreground[kGroupArc + kArcLine] = 0;
  // The attribute byte must not let the line code through, so 1101 stays empty with the line byte
  // off again.
  mode.Foreground[kGroupArc + kArcAttrib] = 1;
  EXPECT_EQ(Draw(1101), V{});
  mode.Background[kGroupArc + kArcAttrib] = 1;
  EXPECT_EQ(Draw(121), (V{Call("Arcs", u"C", 1, 121, 1), Call("Arcs", u"B", 1, 121, 1)}));
}

TEST_F(PaintDispatch, PolygonFillLevelChoosesTheCode) {
  using V = std::vector<PaintCall>;
  for (KvtLayer* layer : data.layers) {
    layer->SetPolFillLevel(2);
    AddLivePolygon(*layer);
  }
  // Now A and B have level 2 and C has level 0. Level 2 draws under 303 and level 0 under 301, so
  // 302 finds no layer.
  data.layers[2]->SetPolFillLevel(0);
  EXPECT_EQ(Draw(303), (V{Call("Polygons", u"B", 1, 303, 4)}));
  EXPECT_EQ(Draw(302), V{});
  EXPECT_EQ(Draw(301), (V{Call("Polygons", u"C", 1, 301, 4)}));
  EXPECT_EQ(Draw(1303), (V{Call("Polygons", u"A", 0, 303, 4)}));
}

TEST_F(PaintDispatch, ItemMarksTakeTwoListsWithStylesZeroAndOne) {
  const struct { int code, first; } cases[] = {{702, 0}, {701, 2}, {703, 4}, {704, 6}};
  for (const auto& c : cases) {
    const std::vector<PaintCall> calls = Draw(c.code);
    ASSERT_EQ(calls.size(), 4u) << c.code;  // two layers, two calls each
    // The recorded code is list * 10 + style: 701 starts at list 2 and gives 20, then 31.
    EXPECT_EQ(calls[0].code, c.first * 10 + 0);
    EXPECT_EQ(calls[1].code, (c.first + 1) * 10 + 1);
  }
}

TEST_F(PaintDispatch, AlignedTextsOnlyWhenAsked) {
  EXPECT_TRUE(Draw(9999).empty());
  mode.ChukiAlign = 1;
  const std::vector<PaintCall> calls = Draw(9999);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "AlignedTexts");
  EXPECT_EQ(calls[0].kind, 1);
  // ChukiAlign is still 1 here, so the empty result comes from the dispatcher and not from the
  // switch.
  EXPECT_TRUE(Draw(9999, true).empty());  // never in the layer-by-layer mode
}

TEST_F(PaintDispatch, NoPrintLayersAreLeftOutOfPrints) {
  mode.Background[kGroupArc + kArcLine] = 1;
  data.layers[1]->SetKeyInt(u"NoPrint", 1);
  // The key has no effect on screen: B still draws until printing is switched on.
  EXPECT_EQ(Draw(101).size(), 2u);
  painter.SetPrinting(1);
  const std::vector<PaintCall> calls = Draw(101);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].layer, u"C");
}

TEST_F(PaintDispatch, LayerByLayerModeDrawsEveryCodeWithoutSwitches) {
  mode.DrawOrder.assign(84, _KvtPaintDrawOrder{1, 0, 0});
  mode.DrawOrder[0].Skip = 0, mode.DrawOrder[0].ID = 101;
  mode.DrawOrder[1].Skip = 0, mode.DrawOrder[1].ID = 1101;
  // 9001 starts the walk. No arc switch is set, yet 101 draws C and B, and 1101 draws A.
  const std::vector<PaintCall> calls = Draw(9001, true);
  const std::vector<PaintCall> expected = {Call("Arcs", u"C", 1, 101, 3), Call("Arcs", u"B", 1, 101, 3),
                                           Call("Arcs", u"A", 0, 101, 3)};
  EXPECT_EQ(calls, expected);
  // The painter's draw code stays 9001 although the drawers were handed 101.
  EXPECT_EQ(painter.GetDrawCode(), 9001);
  EXPECT_TRUE(Draw(101, true).empty());
}

TEST_F(PaintDispatch, ProjectWideCodes) {
  EXPECT_TRUE(Draw(2).empty());
  mode.Grid = 1;
  ASSERT_EQ(Draw(2).size(), 1u);
  const std::vector<PaintCall> tiles = Draw(41);
  ASSERT_EQ(tiles.size(), 2u);  // the recorder counts web tiles and overlay images
  EXPECT_EQ(tiles[0].op, "WebTiles");
  EXPECT_EQ(Draw(8001).at(0).op, "OverlayShapes");
  mode.BkPicture = 1;
  EXPECT_EQ(Draw(903).at(0).code, 2);
  // Overrides BkPicture, which is still 1.
  painter.SetNoBackground(1);
  EXPECT_TRUE(Draw(903).empty());
}

TEST_F(PaintDispatch, WideAreaCodesNeedTheSwitch) {
  EXPECT_TRUE(Draw(821).empty());
  mode.WaLine = 1;
  EXPECT_EQ(Draw(821).at(0).op, "WvecSlots");
}

TEST_F(PaintDispatch, CodesWithoutALayerCaseWalkNoLayer) {
  // Makes C current first, so that the change to A below can be observed.
  painter.BeginLayer(data.layers[2]);
  Draw(311);
  EXPECT_EQ(painter.GetLayer(), data.layers[0]);  // only the base-layer set-up ran
  EXPECT_TRUE(painter.calls.empty());
}

TEST_F(PaintDispatch, ReferenceScaleStandsInForTheLayerFrameScale) {
  mode.Background[kGroupArc + kArcLine] = 1;
  Draw(101);
  EXPECT_EQ(painter.GetLayerScaleDenomi(), 25000);
  painter.SetRefScale(50000);
  Draw(101);
  EXPECT_EQ(painter.GetLayerScaleDenomi(), 50000);
  // Recomputing the transform must not bring back the layer's own 25000.
  painter.UpdateTransform();
  EXPECT_EQ(painter.GetLayerScaleDenomi(), 50000);
}

// Every per-layer code of the element kinds: which switch of the group lets
// it draw, and the element-kind bracket it draws in, in both dispatchers (the
// layer-by-layer walk tests no switch and draws the base layer too).
TEST_F(PaintDispatch, ElementCodesTestTheirSwitchAndBracketTheirKind) {
  const struct {
    int code, switchByte;
    const char* op;
    int kind, kindByLayer;
  } cases[] = {
      {101, kGroupArc + 2, "Arcs", 3, 3},   {111, kGroupArc + 3, "Arcs", 0, 0},
      {121, kGroupArc + 3, "Arcs", 1, 1},   {201, kGroupNode + 1, "Nodes", 2, 2},
      {211, kGroupNode + 3, "Nodes", 2, 0}, {221, kGroupNode + 3, "Nodes", 1, 1},
      {401, kGroupPnt + 0, "Points", 2, 2}, {411, kGroupPnt + 3, "Points", 2, 0},
      {421, kGroupPnt + 3, "Points", 1, 1},
  };
  for (const auto& c : cases) {
    // Drops the previous case's switch, so the empty result shows that the code is off by default.
    mode = PaintDispMode();
    EXPECT_TRUE(Draw(c.code).empty()) << c.code;
    mode.Background[c.switchByte] = 1;
    EXPECT_EQ(Draw(c.code), (std::vector<PaintCall>{Call(c.op, u"C", 1, c.code, c.kind),
                                                     Call(c.op, u"B", 1, c.code, c.kind)}))
        << c.code;
    // Clears the switch again: the layer-by-layer walk has to draw without it. Codes 211 and 411
    // use bracket 2 above but 0 here.
    mode = PaintDispMode();
    mode.DrawOrder = OrderOf({c.code});
    EXPECT_EQ(Draw(9001, true), (std::vector<PaintCall>{Call(c.op, u"C", 1, c.code, c.kindByLayer),
                                                          Call(c.op, u"B", 1, c.code, c.kindByLayer),
                                                          Call(c.op, u"A", 0, c.code, c.kindByLayer)}))
        << c.code;
  }
}

TEST_F(PaintDispatch, ControlPointsAndMeshCellsOfTheCurrentLayer) {
  using V = std::vector<PaintCall>;
  EXPECT_EQ(Draw(1991), V{Call("Gcp", u"", -1, 1991, 0)});
  mode.HideBpos = 1;
  EXPECT_TRUE(Draw(1992).empty());
  mode = PaintDispMode();
  // Layer by layer only 1991 of the two draws, on the base layer alone, and
  // 1523 goes to the mesh-cell drawer of every layer as it stands (that drawer draws only 523).
  mode.DrawOrder = OrderOf({1991, 1992, 1523});
  // On A the calls follow DrawOrder, so 1991 comes before 1523. Unlike 1101, code 1523 is passed
  // on without losing its 1000.
  EXPECT_EQ(Draw(9001, true), (V{Call("MeshCellLabels", u"C", 1, 1523, 0), Call("MeshCellLabels", u"B", 1, 1523, 0),
                                 Call("Gcp", u"", -1, 1991, 0), Call("MeshCellLabels", u"A", 0, 1523, 0)}));
}
