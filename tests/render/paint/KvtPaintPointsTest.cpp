// The node and point drawing: symbol sizes within the project's limits,
// symbol colours, circle fields and item marks.
#include <gtest/gtest.h>

#include "ElementScene.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "draw/StyleDrawFixtures.h"
#include "project/KvtSysEnv.h"
#include "util/HxConf.h"

namespace {
constexpr BYTE kPntGroup[4] = {1, 0, 0, 1};
constexpr COLORREF kSymbolRed = 0x0000FF;

// Points drawn with symbols: pattern 5 is a 4 mm square filled red, hot spot in its middle.
struct SymbolScene : ElementScene {
  SymbolScene() {
    VSymbolBuilder b = TestSymbol(0, 0, 4, 4);
    AddTestPolygon(b, TestPartBrush(kSymbolRed), {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    pattern = TestSymbolEntry(b, 2, 2);
    pattern.Range0 = pattern.Range1 = 5;
    key = AddField(KIND_PNT, kFtInteger, u"Sym", 1);
    colour = AddField(KIND_PNT, kFtColor, u"Col", 2);
    LayerDisp* disp = layer.GetLayerDisp(KIND_PNT, 0);
    disp->LDShape[0] = 0;  // no marks
    disp->LDShape[1] = 1;  // symbols
  }
  // Adds a point and fills its table row. Key 5 falls in the pattern's range 5 to 5, so the point
  // gets the symbol; colour -1 leaves the choice of colour to the painter or the symbol.
  int Point(double x, double y, uint32_t flags = 0) {
    const int id = build.Pnt(x, y);
    layer.GetPnt(id, 1)->Flag = flags;
    Table(KIND_PNT)->SetInt(key, id, 5);
    Table(KIND_PNT)->SetInt(colour, id, -1);
    return id;
  }
  // Call this after the changes to the pattern that the drawing should show, such as its
  // recolouring switch or scale range.
  void Styles() { LayerStyles(KIND_PNT)->AddPntPats(&pattern, 1, 0); }
  _PNTPAT pattern;
  int key, colour;
};

// Takes the place of the circle field drawer and keeps each call as a pair of point ID and field.
// The handler holds this object's address, so a recorder must stay where it was built.
class CircleRecorder : public KvtPaint {
 public:
  CircleRecorder() {
    Drawers().Register(PaintOp::kCircleField, [this](const PaintDrawArgs& a) { calls.emplace_back(a.id, a.arg); });
  }
  std::vector<std::pair<int, int>> calls;
};
}  // namespace

// The bounds lo and hi are squares of a side length in pixels, with room for rounding at the
// edges: 4 mm is 15.1 pixels, so 14 * 14 = 196 to 16 * 16 = 256; 2 mm is 7.6, so 36 to 81; 6 mm is
// 22.7, so 441 to 576.
TEST(PaintPoints, SymbolSizesStayWithinTheProjectsLimits) {
  HxConfSetTarget(u"@None");
  // 4 mm at 96 dpi is about 15 pixels a side.
  const struct { int size; double minMm, maxMm; int belowMin, aboveMax; int lo, hi; } cases[] = {
      {96, 0, 0, 0, 0, 196, 256},    // no limits
      {96, 0, 2, 0, 0, 36, 81},      // drawn at the maximum, 2 mm
      {96, 0, 2, 0, 1, 0, 0},        // not drawn above the maximum
      {96, 6, 0, 0, 0, 441, 576},    // drawn at the minimum, 6 mm
      {96, 6, 0, 1, 0, 0, 0},        // not drawn below the minimum
      {95, 0, 2, 0, 1, 196, 256},    // a record of another size is not used
  };
  for (const auto& c : cases) {
    SymbolScene s;
    s.Styles();
    s.Point(50, 50);
    _SYMBOLSIZELIMIT& lim = s.data.project.GetSysEnv()->SymbolSizeLimit;
    lim.Size = c.size, lim.MinSize = c.minMm, lim.MaxSize = c.maxMm, lim.BelowMin = c.belowMin,
    lim.AboveMax = c.aboveMax;
    KvtPaint painter;
    s.Attach(painter);
    painter.DrawPoints(kPntGroup, 0, 401);
    const int red = s.CountColour(kSymbolRed);
    EXPECT_GE(red, c.lo) << c.size << " " << c.minMm << " " << c.maxMm;
    EXPECT_LE(red, c.hi) << c.size << " " << c.minMm << " " << c.maxMm;
  }
}

// The row's own colour wins, then the painter's m_clrSym, and with m_clrSym at 0xFFFFFFFF the
// pattern keeps its red.
TEST(PaintPoints, ColoursZeroAndMinusOneTakeTheSymbolColour) {
  HxConfSetTarget(u"@None");
  const struct { int value; COLORREF sym; COLORREF expected; } cases[] = {
      {-1, 0x00AA00, 0x00AA00}, {0, 0x00AA00, 0x00AA00}, {0x880000, 0x00AA00, 0x880000}, {-1, 0xFFFFFFFF, kSymbolRed},
  };
  for (const auto& c : cases) {
    SymbolScene s;
    s.pattern.RecolorFlags = 1;
    s.Styles();
    const int id = s.Point(50, 50);
    s.Table(KIND_PNT)->SetInt(s.colour, id, c.value);
    KvtPaint painter;
    s.Attach(painter);
    painter.m_clrSym = c.sym;
    painter.DrawPoints(kPntGroup, 0, 401);
    // The hot spot is the middle of the square, so this pixel lies about 7 pixels inside the fill,
    // clear of its edges.
    EXPECT_EQ(s.picture.Pixel(50, 50), c.expected) << c.value;
  }
}

// Three points with nine circle fields could give 27 calls. The hidden point and the one out of
// scale drop out, and the remaining point stops at eight fields.
TEST(PaintPoints, CircleFieldsOncePerFieldAtMostEightAfterTheTests) {
  HxConfSetTarget(u"@None");
  SymbolScene s;
  s.pattern.ScaleDispControl.Ctrl = 1;
  s.pattern.ScaleDispControl.MinDenomi = 50000;  // shown up to 1:50,000
  s.Styles();
  // Copied after the scale switch is set, so only the key range and the limit need changing.
  _PNTPAT small = s.pattern;
  small.Range0 = small.Range1 = 6;
  small.ScaleDispControl.MinDenomi = 1000;  // hidden at 1:25,000
  s.LayerStyles(KIND_PNT)->AddPntPats(&small, 1, 0);
  std::vector<int> circles;
  for (int i = 0; i < 9; ++i) circles.push_back(s.AddField(KIND_PNT, kFtCircle, u"Circle"));
  s.Point(20, 20);
  s.Point(40, 40, 0x2);  // hidden
  const int outOfScale = s.Point(60, 60);
  // Replaces the key 5 written by Point(), which moves this point to the pattern hidden at the
  // view's scale.
  s.Table(KIND_PNT)->SetInt(s.key, outOfScale, 6);
  CircleRecorder painter;
  s.Attach(painter);
  painter.View().SetCheckScale(1);
  painter.View().SetScaleRange(25000, 25000);
  painter.DrawPoints(kPntGroup, 0, 411);
  ASSERT_EQ(painter.calls.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(painter.calls[i], std::make_pair(1, circles[i])) << i;
}

// Bit 0x1 decides first: a row with both bits goes only to the list for 0x1, and 0x20000 counts
// alone. A row with neither bit, or at x = 500 outside the view, goes to no list.
TEST(PaintPoints, FlaggedNodesAndPointsInsideTheViewLandInTheirMarkLists) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  const struct { double x; uint32_t flags; } pts[] = {
      {10, 0x20001}, {20, 0x20000}, {30, 0x1}, {40, 0}, {500, 0x20001}};
  for (const auto& p : pts) s.layer.GetPnt(s.build.Pnt(p.x, 50), 1)->Flag = p.flags;
  for (const auto& p : pts) s.layer.GetNode(s.build.Node(p.x, 70), 1)->Flag = p.flags;
  s.layer.GetLayerDisp(KIND_NODE, 0)->LDShape[0] = s.layer.GetLayerDisp(KIND_NODE, 0)->LDShape[1] = 1;
  s.layer.GetLayerDisp(KIND_PNT, 0)->LDShape[0] = 1;
  KvtPaint painter;
  s.Attach(painter);
  const BYTE nodes[4] = {1, 1, 0, 0};
  painter.DrawPoints(kPntGroup, 0, 401);
  painter.DrawNodes(nodes, 0, 201);
  // One map unit is one pixel here, so the device x of a mark can be compared with the x the point
  // was built at.
  auto xs = [&](int list) {
    std::vector<int> out;
    for (const POINT& p : painter.Session().MarkPoints()[list]) out.push_back(p.x);
    return out;
  };
  EXPECT_EQ(xs(6), (std::vector<int>{10, 30}));
  EXPECT_EQ(xs(7), (std::vector<int>{20}));
  EXPECT_EQ(xs(0), (std::vector<int>{10, 30}));
  EXPECT_EQ(xs(1), (std::vector<int>{20}));
  // With the four lists above, this covers all eight; a mark put in the wrong list would show up
  // here.
  for (int list : {2, 3, 4, 5}) EXPECT_TRUE(painter.Session().MarkPoints()[list].empty());
}

TEST(PaintPoints, RotatedRectanglesDrawNothing) {
  ElementScene s;
  s.build.Pnt(50, 50);
  KvtPaint painter;
  s.Attach(painter);
  painter.DrawRotatedRect(kPntGroup, 0, 401);
  EXPECT_EQ(s.CountColour(0xFFFFFF), 100 * 100);
}

// Points 1 and 2 at x = 20 and 40 form the union. Without a pilot both are 10 from their mean of
// 30, and the expected label is that of point 1, the lower ID.
TEST(PaintPoints, UnionsAreLabelledOnceAfterTheOtherPoints) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  for (int i = 1; i <= 3; ++i) s.build.Pnt(20.0 * i, 50);
  const int u = s.build.Union(KIND_PNT, {1, 2});
  LayerDisp* disp = s.layer.GetLayerDisp(KIND_PNT, 0);
  disp->LDAttrib[7] = 1;  // the point ID is the label
  // Labelling a union once needs this layer switch as well as the display mode's Union, which the
  // cases vary.
  disp->LDAttrib[6] = 1;
  disp->Font.lfHeight = -14;
  const struct { BYTE once; int pilot; std::vector<std::u16string> expected; } cases[] = {
      {1, 1, {u"3", u"1"}}, {1, 0, {u"3", u"1"}}, {0, 1, {u"1", u"2", u"3"}}};
  for (const auto& c : cases) {
    s.layer.GetUnion(KIND_PNT, u)->Pilot = c.pilot;
    KvtPaint painter;
    s.Attach(painter);
    PaintDispMode mode;
    mode.Union = c.once;
    mode.ChukiAlign = 1;  // labels are kept, not drawn
    // The painter is handed the address of the mode, so the mode has to live until the drawing is
    // done.
    painter.SetDispMode(&mode);
    painter.BeginLayer(&s.layer);
    painter.Session().SetChukiAlign(1);
    painter.DrawPoints(kPntGroup, 0, 421);
    EXPECT_EQ(ElementScene::KeptTexts(painter), c.expected) << int(c.once) << " " << c.pilot;
  }
}
