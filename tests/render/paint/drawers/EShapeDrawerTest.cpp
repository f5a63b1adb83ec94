// The editing-shape overlay on a 100 x 100 picture at one map unit per pixel
// (map y up: the map point (x, y) is the device pixel (x, 100 - y)), drawn
// through GDI (no drawing object).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../PaintFixture.h"
#include "EShapeStyleTable.h"
#include "draw/GdiCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "project/KvtSysEnv.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/EShapeDrawer.h"
#include "render/paint/drawers/ShapeEntryKinds.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "style/VPatStyle.h"
#include "style/VSymbolBuilder.h"
#include "tests/util/GoldenImage.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"

namespace {
constexpr COLORREF kWhitePx = 0xFFFFFF;
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

int CountPixels(const PaintPicture& pic, COLORREF c, int x0 = 0, int y0 = 0, int x1 = 100, int y1 = 100) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pic.Pixel(x, y) == c;
  return n;
}

// Pixels of neither colour (text is smoothed).
int CountOther(const PaintPicture& pic, COLORREF a, COLORREF b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pic.Pixel(x, y) != a && pic.Pixel(x, y) != b;
  return n;
}

uint32_t Opaque(COLORREF c) { return 0xFF000000u | c; }

class EShapeOverlay : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    data.project.AddRenderParams(EShapeStyleTable().release());
    RegisterEShapeDrawers(painter.Drawers());
    ASSERT_EQ(AttachUnitView(painter, picture, data.project, 1000), 1);
    painter.UpdateTransform();
    mode.EditShape = 1;
    painter.SetDispMode(&mode);
    shapes = data.project.GetEShape();
    ASSERT_NE(shapes, nullptr);
    ASSERT_NE(data.project.FindRenderParams(u"EShape"), nullptr);
    ASSERT_EQ(shapes->FindRenderParams(), data.project.FindRenderParams(u"EShape"));
    ASSERT_NE(RenderParams::FindArcPen(shapes->FindRenderParams(), 1, 1), nullptr);
    ASSERT_NE(RenderParams::FindPolBrush(shapes->FindRenderParams(), 1, 1), nullptr);
    ASSERT_NE(RenderParams::FindPntPat(shapes->FindRenderParams(), 1, 1), nullptr);
  }
  void Draw() {
    DrawEditShapes(painter.MakeDrawArgs());
  }
  // Draws through GDI+ (as pages are drawn) and compares with the reviewed image.
  void DrawAndCheckGolden(const char* name) {
    std::unique_ptr<HxGdiGraphics> graphics(HxGdiContext::Get()->CreateGraphics(picture.dc));
    KvtPaint smooth;
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT device(0, 0, 100, 100);
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
    ASSERT_EQ(smooth.Attach(*paintCanvas, &data.project, &view, &device, &device, 0.0, 96, 1000), 1);
    smooth.UpdateTransform();
    smooth.SetDispMode(&mode);
    DrawEditShapes(smooth.MakeDrawArgs());
    if (graphics) graphics->Flush();
    cairo_surface_t* surface = picture.bm->LockSurface();
    CheckGoldenSurface(surface, GoldenPath("render/paint", name));
    CheckPictureIdentity("drawers", name, surface);
    picture.bm->UnlockSurface(surface);
    // The same scene through GDI alone keeps its picture too.
    PaintPicture aliased{100, 100};
    KvtPaint plain;
    ASSERT_EQ(plain.Attach(aliased.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 1000), 1);
    plain.UpdateTransform();
    plain.SetDispMode(&mode);
    DrawEditShapes(plain.MakeDrawArgs());
    cairo_surface_t* gdi = aliased.bm->LockSurface();
    CheckPictureIdentity("drawers", std::string(name, std::strlen(name) - 4) + "-gdi", gdi);
    aliased.bm->UnlockSurface(gdi);
  }
  KvtEShapeElmLine& AddLine(std::vector<_FPOINT> points, int type = kEShapePolyline, COLORREF colour = kRed) {
    auto line = std::make_unique<KvtEShapeElmLine>(1, type == kEShapeArrowLine);
    line->m_Points = std::move(points);
    line->m_Line.type = 1;
    line->m_Line.col = Opaque(colour);
    line->m_Line.fix = 1;
    KvtEShapeElmLine& ref = *line;
    shapes->AddElm(std::move(line));
    return ref;
  }
  // A polygon with a fixed pen and a fill of pen key and brush key 1.
  void AddArea(std::vector<_FPOINT> points, COLORREF line, uint32_t fill) {
    auto area = std::make_unique<KvtEShapeElmArea>(1);
    area->m_Points = std::move(points);
    area->m_Line.type = 1;
    area->m_Line.col = Opaque(line);
    area->m_Line.fix = 1;
    area->m_Fill.type = 1;
    area->m_Fill.col = fill;
    shapes->AddElm(std::move(area));
  }
  // A blue-edged green ellipse about c: first semi-axis a turned by `turn`
  // degrees, second semi-axis b.
  void AddEllipse(_FPOINT c, double a, double b, double turn) {
    auto ellipse = std::make_unique<KvtEShapeEllipse>(1);
    const double t = turn * M_PI / 180;
    ellipse->m_P[0] = c;
    ellipse->m_P[1] = {c.x + a * std::cos(t), c.y + a * std::sin(t), 0};
    ellipse->m_P[2] = {c.x, c.y + b, 0};
    ellipse->m_P[3] = ellipse->m_P[1];
    ellipse->m_Line.type = 1;
    ellipse->m_Line.col = Opaque(kBlue);
    ellipse->m_Line.fix = 1;
    ellipse->m_Fill.type = 1;
    ellipse->m_Fill.col = Opaque(kGreen);
    ellipse->Recalculate();
    shapes->AddElm(std::move(ellipse));
  }
  // A symbol of its own pack, fixed on paper.
  KvtEShapePoint& AddPoint(_FPOINT at, int symbol, float size) {
    auto point = std::make_unique<KvtEShapePoint>(1);
    point->pos = at;
    point->m_Pack.symbol = symbol;
    point->m_Pack.size = size;
    point->m_Pack.fix = 1;
    point->m_Pack.bylayer = 0;
    KvtEShapePoint& ref = *point;
    shapes->AddElm(std::move(point));
    return ref;
  }
  PaintPicture picture{100, 100};
  PaintProject data{1};
  KvtPaint painter;
  PaintDispMode mode;
  KvtEShape* shapes = nullptr;
};

}  // namespace

TEST(EShapeLabels, PairsFlaggedTwoJoinedByLineFeeds) {
  KvtEShapeText e(0);
  e.SetKey(u"a", u"A", 2);
  e.SetKey(u"b", u"B", 0);
  e.SetKey(u"c", u"C", 3);
  EXPECT_EQ(EShapeLabelText(e), u"A\nC");
}

TEST(EShapeLabels, AnchorSitsHalfWayAlongTheLongestVisiblePiece) {
  // Leaves the view at x = 100 and comes back: the second piece is longer.
  const _FPOINT pts[] = {{10, 50, 0}, {30, 50, 0}, {30, 150, 0}, {60, 150, 0}, {60, 40, 0}, {90, 40, 0}};
  const _FRECT clip(0, 0, 100, 100);
  _FPOINT at;
  ASSERT_TRUE(EShapeLineLabelAnchor(pts, 6, clip, 1, 1, at));
  // Runs: (10,50)-(30,50)-(30,100), 70 long, then (60,100)-(60,40)-(90,40), 90 long.
  EXPECT_NEAR(at.x, 60, 1e-9);
  EXPECT_NEAR(at.y, 55, 1e-9);
  const _FPOINT outside[] = {{200, 200, 0}, {300, 200, 0}};
  EXPECT_FALSE(EShapeLineLabelAnchor(outside, 2, clip, 1, 1, at));
}

TEST_F(EShapeOverlay, PolylineIsDrawnInItsPackColour) {
  AddLine({{10, 50, 0}, {90, 50, 0}});
  Draw();
  EXPECT_GT(CountPixels(picture, kRed, 10, 48, 90, 53), 70);
  EXPECT_EQ(CountPixels(picture, kRed, 0, 0, 100, 45), 0);
}

// An entry's dashed stroke is held on the device's background: the gaps
// between its dashes take the background colour, not the ground beneath.
TEST_F(EShapeOverlay, DashedEntryStrokeFillsItsGapsWithTheBackgroundColour) {
  _ARCPEN dashed;
  dashed.Range0 = dashed.Range1 = 3;
  dashed.Width = 0.3f;
  dashed.Style = kPenDash;
  data.project.FindRenderParams(u"EShape")->AddArcPens(&dashed, 1, 1);
  AddLine({{10, 50, 0}, {90, 50, 0}}).m_Line.type = 3;
  PatBlt(picture.dc, 0, 0, 100, 100, BLACKNESS);
  SetBkColor(picture.dc, kGreen);
  SetBkMode(picture.dc, OPAQUE);
  Draw();
  EXPECT_GT(CountPixels(picture, kRed, 10, 50, 90, 51), 20);
  EXPECT_GT(CountPixels(picture, kGreen, 10, 50, 90, 51), 10);
  EXPECT_EQ(CountPixels(picture, 0x000000, 12, 50, 88, 51), 0);
  EXPECT_EQ(CountPixels(picture, kGreen, 0, 0, 100, 49), 0);
}

TEST_F(EShapeOverlay, HiddenLayerAndSwitchOffDrawNothingHiddenFlagStillDraws) {
  KvtEShapeElmLine& line = AddLine({{10, 50, 0}, {90, 50, 0}});
  line.SetHidden(1);
  shapes->GetLayerAt(0)->SetHidden(1);
  Draw();
  EXPECT_EQ(CountPixels(picture, kRed), 0);
  shapes->GetLayerAt(0)->SetHidden(0);
  mode.EditShape = 0;
  painter.SetDispMode(&mode);
  Draw();
  EXPECT_EQ(CountPixels(picture, kRed), 0);
  mode.EditShape = 1;
  painter.SetDispMode(&mode);
  Draw();
  EXPECT_GT(CountPixels(picture, kRed), 70);
}

TEST_F(EShapeOverlay, NoPenEntryOrOneVertexDrawsNothing) {
  AddLine({{10, 50, 0}, {90, 50, 0}}).m_Line.type = 7;
  AddLine({{10, 20, 0}});
  Draw();
  EXPECT_EQ(CountPixels(picture, kWhitePx), 100 * 100);
}

TEST_F(EShapeOverlay, TriangleHeadPullsTheLineBackAndTouchesTheStoredEnd) {
  // 4 mm at 96 dpi: a head of 15.1 pixels, the line pulled back by 7.56.
  KvtEShapeElmLine& line = AddLine({{20, 50, 0}, {80, 50, 0}}, kEShapeArrowLine, kBlue);
  line.m_Line.arrowS = 1;
  line.m_Line.arrowSS = 4;
  line.m_Line.arrowE = 0;
  Draw();
  // The apex on the stored first vertex, the base 15 pixels along the line.
  EXPECT_EQ(picture.Pixel(21, 50), kBlue);
  EXPECT_EQ(picture.Pixel(33, 44), kBlue);
  EXPECT_EQ(picture.Pixel(33, 56), kBlue);
  EXPECT_EQ(picture.Pixel(18, 50), kWhitePx);
  // The same element as a plain polyline: no head.
  line.Type = kEShapePolyline;
  picture.~PaintPicture();
  new (&picture) PaintPicture(100, 100);
  ASSERT_EQ(AttachUnitView(painter, picture, data.project, 1000), 1);
  painter.UpdateTransform();
  painter.SetDispMode(&mode);
  Draw();
  EXPECT_EQ(picture.Pixel(33, 44), kWhitePx);
  EXPECT_EQ(picture.Pixel(21, 50), kBlue);
}

TEST_F(EShapeOverlay, ArrowHeadShapes) {
  const POINT from{20, 50}, tip{50, 50};
  struct Case {
    void (*draw)(PaintCanvas&, POINT, POINT, double, COLORREF);
    POINT inside, outside;
  } cases[] = {
      {DrawArrowHeadTriangle, {55, 50}, {58, 45}},  // apex 10 past the tip, base 10 behind
      {DrawArrowHeadSquare, {44, 44}, {58, 50}},    // 15 wide, centred on the tip
      {DrawArrowHeadCircle, {50, 41}, {42, 42}},    // radius 10
      {DrawArrowHeadDiamond, {59, 50}, {44, 44}},
  };
  GdiCanvas canvas(picture.dc);
  for (const Case& c : cases) {
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    c.draw(canvas, from, tip, 20, kGreen);
    EXPECT_EQ(picture.Pixel(c.inside.x, c.inside.y), kGreen);
    EXPECT_EQ(picture.Pixel(c.outside.x, c.outside.y), kWhitePx);
  }
  // Coinciding points draw nothing.
  PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
  DrawArrowHeadTriangle(canvas, tip, tip, 20, kGreen);
  EXPECT_EQ(CountPixels(picture, kGreen), 0);
}

TEST_F(EShapeOverlay, PolygonIsFilledWithItsFillColour) {
  AddArea({{20, 20, 0}, {80, 20, 0}, {80, 80, 0}, {20, 80, 0}, {20, 20, 0}}, kBlue, Opaque(kGreen));
  Draw();
  EXPECT_EQ(picture.Pixel(50, 50), kGreen);
  EXPECT_EQ(picture.Pixel(10, 50), kWhitePx);
}

TEST_F(EShapeOverlay, EllipseAxisAlignedAndTurned) {
  for (double turn : {0.0, 30.0}) {
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    const double t = turn * M_PI / 180;
    shapes->RemoveElm(1, 1);
    AddEllipse({50, 50, 0}, 30, 10, turn);
    Draw();
    EXPECT_EQ(picture.Pixel(50, 50), kGreen) << turn;
    // Along the first axis 25 units out is inside; across it 15 out is not.
    const int ax = static_cast<int>(std::lround(50 + 25 * std::cos(t))), ay = static_cast<int>(std::lround(50 - 25 * std::sin(t)));
    EXPECT_EQ(picture.Pixel(ax, ay), kGreen) << turn;
    const int cx = static_cast<int>(std::lround(50 - 15 * std::sin(t))), cy = static_cast<int>(std::lround(50 - 15 * std::cos(t)));
    EXPECT_EQ(picture.Pixel(cx, cy), kWhitePx) << turn;
  }
}

// The circle keeps its label: it starts at the point, centred on it
// vertically, in the layer's text pack.
TEST_F(EShapeOverlay, PointWithoutImageIsASixPixelCircle) {
  shapes->GetLayerAt(0)->text.fix = 1;
  shapes->GetLayerAt(0)->text.size[0] = 3;
  AddPoint({50, 50, 0}, 1, 2.5f).SetKey(u"n", u"MM", 2);
  Draw();
  EXPECT_EQ(picture.Pixel(44, 50), 0u);
  EXPECT_EQ(picture.Pixel(50, 44), 0u);
  const int labelRows = [&] {
    int rows = 0;
    for (int y = 0; y < 100; ++y) rows += CountPixels(picture, kWhitePx, 60, y, 100, y + 1) < 40;
    return rows;
  }();
  EXPECT_GT(labelRows, 4);  // the label's ink right of the ring
  EXPECT_EQ(CountPixels(picture, kWhitePx, 60, 0, 100, 40), 40 * 40);  // about the point's row, not above
}

// A point under 3 pixels draws neither its symbol nor its label.
TEST_F(EShapeOverlay, TinyPointAndMissingSymbolDrawNothing) {
  shapes->GetLayerAt(0)->text.fix = 1;
  shapes->GetLayerAt(0)->text.size[0] = 3;
  AddPoint({50, 50, 0}, 1, 0.6f).SetKey(u"n", u"MM", 2);  // 2 pixels
  AddPoint({20, 20, 0}, 99, 2.5f).SetKey(u"n", u"MM", 2);
  Draw();
  EXPECT_EQ(CountPixels(picture, kWhitePx), 100 * 100);
}

TEST_F(EShapeOverlay, TextIsDrawnFromItsTopLeftWithItsMask) {
  auto text = std::make_unique<KvtEShapeText>(1);
  text->pos = {20, 80, 0};  // device (20, 20)
  text->string = u"MMM";
  text->m_Pack.bylayer = 0;
  text->m_Pack.fix = 1;
  text->m_Pack.size[0] = 5;
  text->m_Pack.mask = 1;
  text->m_Pack.col2 = Opaque(kGreen);
  shapes->AddElm(std::move(text));
  Draw();
  EXPECT_GT(CountPixels(picture, 0, 20, 20, 70, 45), 10);
  EXPECT_GT(CountPixels(picture, kGreen, 20, 20, 70, 45), 10);
  EXPECT_EQ(CountPixels(picture, 0, 0, 0, 19, 100), 0);
  EXPECT_EQ(CountPixels(picture, 0, 0, 0, 100, 18), 0);
}

// A red text on white: the frame is an edge about the glyphs in the text's
// contrast colour (one pixel each way at this size), the shadow two or more
// layers of neutral grey to the lower right; the text itself is drawn last,
// in the same place whatever the switches.
TEST_F(EShapeOverlay, TextFrameAndShadowAreDrawn) {
  struct Case {
    uint8_t frame, shadow;
  };
  struct Box {
    int left = 100, top = 100, right = -1, bottom = -1;
  };
  Box plain;
  int plainRed = 0;
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << "frame " << int(c.frame) << " shadow " << int(c.shadow));
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    for (int slot = 1; slot <= shapes->GetElmCount(); ++slot) shapes->RemoveElm(slot, 1);
    auto text = std::make_unique<KvtEShapeText>(1);
    text->pos = {20, 80, 0};  // device (20, 20)
    text->string = u"HHH";
    text->m_Pack.bylayer = 0;
    text->m_Pack.fix = 1;
    text->m_Pack.size[0] = 5;  // 19 px
    text->m_Pack.frame = c.frame;
    text->m_Pack.shadow = c.shadow;
    text->m_Pack.col = Opaque(kRed);
    shapes->AddElm(std::move(text));
    Draw();
    const int red = CountPixels(picture, kRed);
    if (!c.frame && !c.shadow) {
      // The plain text: its inked box.
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
          if (picture.Pixel(x, y) != kWhitePx)
            plain = {std::min(plain.left, x), std::min(plain.top, y), std::max(plain.right, x), std::max(plain.bottom, y)};
      ASSERT_GE(plain.left, 19);
      ASSERT_GT(plain.right, plain.left + 20);
      plainRed = red;
      ASSERT_GT(plainRed, 20);
      continue;
    }
    EXPECT_EQ(red, plainRed);
    int upLeft = 0, downRight = 0, downRightNotGrey = 0, darkGrey = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const COLORREF p = picture.Pixel(x, y);
        if (p == kWhitePx) continue;
        const int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
        if (x < plain.left || y < plain.top) {
          ++upLeft;
          // The edge colour, (126, 127, 127), over white.
          EXPECT_LE(std::abs(r - g), 2) << x << "," << y;
          EXPECT_EQ(g, b) << x << "," << y;
        }
        if (x > plain.right + 1 || y > plain.bottom + 1) {
          ++downRight;
          downRightNotGrey += !(r == g && g == b);
        }
        darkGrey += r == g && g == b && r <= 200;
      }
    EXPECT_EQ(upLeft > 0, c.frame != 0) << upLeft;
    if (c.frame) EXPECT_GT(upLeft, plain.right - plain.left);  // a row above the whole text
    EXPECT_EQ(downRight > 0, c.shadow != 0) << downRight;
    if (c.shadow && !c.frame) {
      EXPECT_GT(darkGrey, 10);
      EXPECT_EQ(downRightNotGrey, 0);
    }
  }
  EXPECT_EQ(ContrastColor(kRed), RGB(126, 127, 127));
}

TEST_F(EShapeOverlay, LineLabelFromPairsFlaggedTwo) {
  KvtEShapeElmLine& line = AddLine({{10, 20, 0}, {90, 20, 0}});
  line.SetKey(u"name", u"W", 2);
  shapes->GetLayerAt(0)->text.fix = 1;
  shapes->GetLayerAt(0)->text.size[0] = 4;
  Draw();
  // Centred on the middle of the line (device (50, 80)).
  EXPECT_GT(CountOther(picture, kWhitePx, kRed, 40, 70, 60, 90), 5);
  EXPECT_EQ(CountOther(picture, kWhitePx, kRed, 0, 0, 30, 100), 0);
  line.SetKey(u"name", u"W", 0);
  PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
  Draw();
  EXPECT_EQ(CountOther(picture, kWhitePx, kRed, 0, 0, 100, 100), 0);
}

namespace {
// A pen of render key 2 laying a filled 4 x 2 mm green tile along the line.
void AddPatternPen(KvtMgr& project, float factor, int widthCtrl = 0) {
  VSymbolBuilder tile(_FRECT(0, -1, 4, 1), 0);
  _VPATBRUSH fill{};
  fill.Color = 0x00C000;
  fill.Alpha = 255;
  const _FPOINT square[] = {{0, -1, 0}, {4, -1, 0}, {4, 1, 0}, {0, 1, 0}, {0, -1, 0}};
  tile.AddPolygon(fill, square, 5);
  _ARCPEN pen;
  pen.Range0 = pen.Range1 = 2;
  pen.Width = 0.3f;
  pen.VSymbol = StyleBlock::FromBytes(tile.Bytes().data(), tile.Bytes().size());
  pen.VSymbolSize = static_cast<int32_t>(tile.Bytes().size());
  pen.VpatFlags = kVpatAttached;
  pen.Factor = factor;
  pen.WidthCtrl = widthCtrl;
  project.FindRenderParams(u"EShape")->AddArcPens(&pen, 1, 1);
}
}  // namespace

TEST_F(EShapeOverlay, VectorPatternPenLaysItsTileAlongTheLine) {
  AddPatternPen(data.project, 1.0f);
  AddLine({{10, 50, 0}, {90, 50, 0}}).m_Line.type = 2;
  Draw();
  // The tile is 7.6 pixels high about the line, green; the pen's own red is not drawn.
  EXPECT_GT(CountPixels(picture, 0x00C000, 10, 46, 90, 55), 300);
  EXPECT_EQ(CountPixels(picture, 0x00C000, 0, 0, 100, 40), 0);
  EXPECT_EQ(CountPixels(picture, kRed), 0);
}

// A pattern whose height is the pen's width (`WidthCtrl`) on a line kept to
// the ground (fix off, reference scale twice the view's): the tile grows
// along the line with the map (8 mm) while its height is the pack's width of
// 1 mm as given (3.8 pixels), not that width scaled with the map.
TEST_F(EShapeOverlay, APatternHeightFromThePenWidthTakesThePacksWidth) {
  AddPatternPen(data.project, 1.0f, 1);
  shapes->GetLayerAt(0)->refscale = 2000;
  KvtEShapeElmLine& line = AddLine({{10, 50, 0}, {90, 50, 0}});
  line.m_Line.type = 2;
  line.m_Line.fix = 0;
  line.m_Line.width = 1;
  Draw();
  EXPECT_GT(CountPixels(picture, 0x00C000, 10, 48, 90, 52), 150);
  EXPECT_EQ(CountPixels(picture, 0x00C000, 0, 0, 100, 47), 0);
  EXPECT_EQ(CountPixels(picture, 0x00C000, 0, 53, 100, 100), 0);
}

TEST_F(EShapeOverlay, VectorPatternTileUnderThreePixelsFallsBackToThePen) {
  AddPatternPen(data.project, 0.1f);  // 1.5 x 0.75 pixels
  AddLine({{10, 50, 0}, {90, 50, 0}}).m_Line.type = 2;
  Draw();
  EXPECT_EQ(CountPixels(picture, 0x00C000), 0);
  EXPECT_GT(CountPixels(picture, kRed, 10, 48, 90, 53), 70);
}

// ---- reviewed images, one per drawn kind ------------------------------------------------------

// A polyline; arrow lines with head styles 1 to 4 at both ends (style 1
// pulls the line back); a polygon filled at half opacity over a line.
TEST_F(EShapeOverlay, GoldenLinesArrowsAndPolygon) {
  AddLine({{5, 92, 0}, {30, 84, 0}, {55, 92, 0}, {95, 84, 0}});
  for (int style = 1; style <= 4; ++style) {
    KvtEShapeElmLine& arrow = AddLine({{12, 78.0 - 11 * style, 0}, {58, 78.0 - 11 * style, 0}}, kEShapeArrowLine, kBlue);
    arrow.m_Line.arrowS = arrow.m_Line.arrowE = static_cast<uint16_t>(style);
    arrow.m_Line.arrowSS = arrow.m_Line.arrowES = 2.5f;
  }
  AddLine({{62, 10, 0}, {98, 60, 0}}, kEShapePolyline, kBlue);
  AddArea({{65, 15, 0}, {95, 15, 0}, {95, 55, 0}, {65, 55, 0}, {65, 15, 0}}, kRed, 0x8000FF00u);  // half opacity
  DrawAndCheckGolden("eshape-lines.png");
}

// An axis-aligned ellipse and the same turned by 30 degrees; a text with
// frame, mask and shadow turned by 30 degrees.
TEST_F(EShapeOverlay, GoldenEllipsesAndTurnedText) {
  AddEllipse({27, 70, 0}, 20, 10, 0);
  AddEllipse({73, 70, 0}, 20, 10, 30);
  auto text = std::make_unique<KvtEShapeText>(1);
  text->pos = {20, 30, 0};
  text->string = u"Edit";
  text->angle[1] = 30;
  text->m_Pack.bylayer = 0;
  text->m_Pack.fix = 1;
  text->m_Pack.size[0] = 5;
  text->m_Pack.frame = 1;
  text->m_Pack.mask = 1;
  text->m_Pack.shadow = 1;
  text->m_Pack.col = Opaque(kRed);
  text->m_Pack.col2 = Opaque(RGB(255, 255, 160));
  shapes->AddElm(std::move(text));
  DrawAndCheckGolden("eshape-ellipses-text.png");
}

// Points: no image (a 6-pixel circle), a bitmap pattern, a vector symbol;
// a line labelled from its pairs flagged 2, 0, 3 ("A" and "C" on two lines);
// a line on a hidden layer (not drawn) and one flagged hidden (drawn).
TEST_F(EShapeOverlay, GoldenPointsLabelsAndVisibility) {
  RenderParams* rp = data.project.FindRenderParams(u"EShape");
  std::vector<uint8_t> dib(40 + 8 * 8 * 3, 0);
  const int32_t head[] = {40, 8, 8};
  std::memcpy(dib.data(), head, sizeof head);
  const uint16_t planes = 1, bits = 24;
  std::memcpy(dib.data() + 12, &planes, 2);
  std::memcpy(dib.data() + 14, &bits, 2);
  for (size_t i = 40; i < dib.size(); i += 3) dib[i] = 0xC0;  // blue squares
  _PNTPAT bitmap;
  bitmap.Range0 = bitmap.Range1 = 2;
  bitmap.Image = StyleBlock::FromBytes(dib.data(), dib.size());
  bitmap.ImageSize = static_cast<int32_t>(dib.size());
  bitmap.Spot[0] = bitmap.Spot[1] = 4;
  rp->AddPntPats(&bitmap, 1, 1);
  VSymbolBuilder star(_FRECT(-1, -1, 1, 1), 0);
  _VPATBRUSH fill{};
  fill.Color = RGB(200, 0, 200);
  fill.Alpha = 255;
  const _FPOINT diamond[] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  star.AddPolygon(fill, diamond, 5);
  _PNTPAT vector;
  vector.Range0 = vector.Range1 = 3;
  vector.Image = StyleBlock::FromBytes(star.Bytes().data(), star.Bytes().size());
  vector.ImageSize = static_cast<int32_t>(star.Bytes().size());
  vector.Factor = 1;
  rp->AddPntPats(&vector, 1, 1);
  AddPoint({20, 80, 0}, 1, 2.5f);
  AddPoint({50, 80, 0}, 2, 2.5f);
  AddPoint({80, 80, 0}, 3, 4.0f);
  KvtEShapeElmLine& labelled = AddLine({{10, 50, 0}, {90, 50, 0}});
  labelled.SetKey(u"a", u"A", 2);
  labelled.SetKey(u"b", u"B", 0);
  labelled.SetKey(u"c", u"C", 3);
  shapes->GetLayerAt(0)->text.fix = 1;
  shapes->GetLayerAt(0)->text.size[0] = 3;
  AddLine({{10, 15, 0}, {90, 15, 0}}, kEShapePolyline, kBlue).SetHidden(1);
  EShapeLayer* hidden = shapes->AddLayer(7, u"hidden");
  ASSERT_NE(hidden, nullptr);
  hidden->SetHidden(1);
  AddLine({{10, 25, 0}, {90, 25, 0}}, kEShapePolyline, kGreen).Layer = 7;
  DrawAndCheckGolden("eshape-points-labels.png");
}

// The pen kinds of the style table: a vector pattern laid along a bent
// line, an aurora line of two opacities; a hatched polygon with an aurora
// outline; the same line kept to the map (fix off, reference scale twice
// the view's) drawn with the plain pen.
TEST_F(EShapeOverlay, GoldenPatternAndAuroraPens) {
  AddPatternPen(data.project, 1.0f);
  RenderParams* rp = data.project.FindRenderParams(u"EShape");
  _ARCPEN aurora;
  aurora.Range0 = aurora.Range1 = 3;
  aurora.Style = kPenAurora;
  aurora.Width = 2.0f;
  aurora.Alpha2 = 40;
  rp->AddArcPens(&aurora, 1, 1);
  _POLBRUSH hatch;
  hatch.Range0 = hatch.Range1 = 2;
  hatch.Pattern = 3;  // cross
  hatch.Mode = kBrushModeTransparent;
  rp->AddPolBrushes(&hatch, 1, 1);
  AddLine({{8, 90, 0}, {40, 75, 0}, {70, 92, 0}}).m_Line.type = 2;
  KvtEShapeElmLine& band = AddLine({{8, 60, 0}, {50, 68, 0}, {92, 60, 0}}, kEShapePolyline, kBlue);
  band.m_Line.type = 3;
  band.m_Line.width = 2.5f;
  auto area = std::make_unique<KvtEShapeElmArea>(1);
  area->m_Points = {{10, 10, 0}, {45, 12, 0}, {40, 45, 0}, {12, 40, 0}, {10, 10, 0}};
  area->m_Line.type = 3;
  area->m_Line.col = Opaque(kGreen);
  area->m_Line.fix = 1;
  area->m_Line.width = 1.5f;
  area->m_Fill.type = 2;
  area->m_Fill.col = Opaque(kRed);
  area->m_Fill.col2 = Opaque(kWhitePx);
  shapes->AddElm(std::move(area));
  shapes->GetLayerAt(0)->refscale = 2000;
  KvtEShapeElmLine& kept = AddLine({{55, 15, 0}, {92, 40, 0}}, kEShapePolyline, kBlue);
  kept.m_Line.fix = 0;
  kept.m_Line.width = 0.5f;
  DrawAndCheckGolden("eshape-pens.png");
}

// Heads of styles 2 to 4 stand centred on the stored end, the line not
// pulled back; style 5 draws no head; a line whose first two vertices
// coincide has no direction there: no head and no pull.
TEST_F(EShapeOverlay, HeadStylesOtherThanTheTriangleLeaveTheLineWhole) {
  // 4 mm at 96 dpi: heads of 15.1 pixels on a line from (20, 50).
  const struct {
    int style;
    POINT head, none;  // inside the head / white
  } cases[] = {
      {2, {15, 45}, {10, 50}},  // a square of 11.3 centred on the end
      {3, {13, 50}, {19, 41}},  // a circle of radius 8
      {4, {13, 50}, {14, 45}},  // a diamond reaching 7.56 each way
      {5, {21, 50}, {15, 50}},  // no head: the line from its stored end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    for (int slot = 1; slot <= shapes->GetElmCount(); ++slot) shapes->RemoveElm(slot, 1);
    KvtEShapeElmLine& line = AddLine({{20, 50, 0}, {80, 50, 0}}, kEShapeArrowLine, kBlue);
    line.m_Line.arrowS = static_cast<uint16_t>(c.style);
    line.m_Line.arrowSS = 4;
    line.m_Line.arrowE = 0;
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    Draw();
    EXPECT_EQ(picture.Pixel(c.head.x, c.head.y), kBlue);
    EXPECT_EQ(picture.Pixel(c.none.x, c.none.y), kWhitePx);
    EXPECT_EQ(picture.Pixel(20, 50), kBlue);  // the stored end is covered
  }
  for (int slot = 1; slot <= shapes->GetElmCount(); ++slot) shapes->RemoveElm(slot, 1);
  KvtEShapeElmLine& line = AddLine({{20, 50, 0}, {20, 50, 0}, {80, 50, 0}}, kEShapeArrowLine, kBlue);
  line.m_Line.arrowS = 1;
  line.m_Line.arrowSS = 4;
  line.m_Line.arrowE = 0;
  PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
  Draw();
  EXPECT_EQ(picture.Pixel(20, 50), kBlue);     // not pulled back
  EXPECT_EQ(picture.Pixel(33, 44), kWhitePx);  // no triangle
  EXPECT_EQ(CountPixels(picture, kBlue, 0, 0, 19, 100), 0);
}

// A pen whose GdiplusFlag bit 0 is set is walked through GDI (hard edges)
// even when the drawing object draws lines, while its heads are still filled
// through the drawing object (smoothed edges).
TEST_F(EShapeOverlay, APenKeptOffTheDrawingObjectStillGetsSmoothHeads) {
  GdipSwitches switches(1, 1);
  RenderParams* rp = shapes->FindRenderParams();
  _ARCPEN gdiOnly = *RenderParams::FindArcPen(rp, 1, 1);
  gdiOnly.Range0 = gdiOnly.Range1 = 9;
  gdiOnly.GdiplusFlag = 1;
  rp->AddArcPens(&gdiOnly, 1, 1);
  auto smoothPixels = [&](int pen, int x0, int y0, int x1, int y1) {
    for (int slot = 1; slot <= shapes->GetElmCount(); ++slot) shapes->RemoveElm(slot, 1);
    KvtEShapeElmLine& line = AddLine({{20, 80, 0}, {80, 20, 0}}, kEShapeArrowLine, kBlue);
    line.m_Line.type = pen;
    line.m_Line.width = 1;
    line.m_Line.fix = 1;
    line.m_Line.arrowS = 0;
    line.m_Line.arrowE = 3;  // a circle on the end
    line.m_Line.arrowES = 5;
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    std::unique_ptr<HxGdiGraphics> graphics(HxGdiContext::Get()->CreateGraphics(picture.dc));
    KvtPaint smooth;
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT device(0, 0, 100, 100);
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
    EXPECT_EQ(smooth.Attach(*paintCanvas, &data.project, &view, &device, &device, 0.0, 96, 1000), 1);
    smooth.UpdateTransform();
    smooth.SetDispMode(&mode);
    DrawEditShapes(smooth.MakeDrawArgs());
    graphics->Flush();
    return CountOther(picture, kBlue, kWhitePx, x0, y0, x1, y1);
  };
  // The body of the line, away from its head: smoothed only on the drawing object.
  EXPECT_GT(smoothPixels(1, 30, 40, 60, 70), 10);
  EXPECT_EQ(smoothPixels(9, 30, 40, 60, 70), 0);
  // The head round (80, 80) on the device: smoothed either way.
  EXPECT_GT(smoothPixels(9, 68, 68, 92, 92), 4);
}

namespace {

// The rows and columns of the picture holding pixels that are neither white nor red.
struct InkBox {
  int left = 1000, top = 1000, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};
InkBox InkOf(const PaintPicture& pic, int x0, int y0, int x1, int y1) {
  InkBox b;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (pic.Pixel(x, y) != kWhitePx && pic.Pixel(x, y) != kRed)
        b.left = std::min(b.left, x), b.top = std::min(b.top, y), b.right = std::max(b.right, x),
        b.bottom = std::max(b.bottom, y);
  return b;
}

}  // namespace

// Text heights: with MinTextFix a text below the minimum is raised to it,
// without it such a text (and one of height 0) is not drawn.
TEST_F(EShapeOverlay, TextHeightsFollowTheMinimumRule) {
  KvtSysEnv* env = data.project.GetSysEnv();
  ASSERT_NE(env, nullptr);
  env->MinTextSize = 2;
  const struct {
    float size;
    int fix;
    bool drawn;
  } cases[] = {{0.5f, 1, true}, {0.5f, 0, false}, {0.0f, 0, false}, {3.0f, 0, true}};
  int raised = 0, plain = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.fix);
    for (int slot = 1; slot <= shapes->GetElmCount(); ++slot) shapes->RemoveElm(slot, 1);
    auto text = std::make_unique<KvtEShapeText>(1);
    text->pos = {10, 80, 0};
    text->string = u"MMMM";
    text->m_Pack.bylayer = 0;
    text->m_Pack.fix = 1;
    text->m_Pack.size[0] = c.size;
    shapes->AddElm(std::move(text));
    env->MinTextFix = c.fix;
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    Draw();
    const InkBox b = InkOf(picture, 0, 0, 100, 100);
    EXPECT_EQ(b.right >= 0, c.drawn);
    if (c.size == 0.5f && c.fix) raised = b.Height();
    if (c.size == 3.0f) plain = b.Height();
  }
  // 2 mm is 7.6 pixels, 3 mm 11.3: the raised text's capitals stand about two thirds as tall.
  EXPECT_GE(raised, 4);
  EXPECT_LT(raised, plain);
  EXPECT_GT(raised * 3, plain * 1.5);
}

// With RotText on, texts turn with a view turned by 90 degrees; the labels
// of the other elements stay horizontal.
TEST_F(EShapeOverlay, TextsTurnWithTheViewLabelsStayLevel) {
  data.project.GetSysEnv()->RotText = 1;
  auto text = std::make_unique<KvtEShapeText>(1);
  text->pos = {50, 50, 0};
  text->string = u"MMMMMMMM";
  text->m_Pack.bylayer = 0;
  text->m_Pack.fix = 1;
  text->m_Pack.size[0] = 3;
  shapes->AddElm(std::move(text));
  auto drawTurned = [&](double degrees) {
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    KvtPaint turned;
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT device(0, 0, 100, 100);
    EXPECT_EQ(turned.Attach(picture.Canvas(), &data.project, &view, &device, &device, degrees * M_PI / 180, 96, 1000),
              1);
    turned.UpdateTransform();
    turned.SetDispMode(&mode);
    DrawEditShapes(turned.MakeDrawArgs());
    return InkOf(picture, 0, 0, 100, 100);
  };
  const InkBox level = drawTurned(0), upright = drawTurned(90);
  ASSERT_GE(level.right, 0);
  ASSERT_GE(upright.right, 0);
  EXPECT_GT(level.Width(), 2 * level.Height());
  EXPECT_GT(upright.Height(), 2 * upright.Width());
  // A point's label in the same turned view.
  for (int slot = 1; slot <= shapes->GetElmCount(); ++slot) shapes->RemoveElm(slot, 1);
  AddPoint({50, 50, 0}, 1, 2);
  shapes->GetElm(shapes->GetElmCount())->SetKey(u"name", u"MMMMMMMM", 2);
  shapes->GetLayerAt(0)->text.fix = 1;
  shapes->GetLayerAt(0)->text.size[0] = 3;
  const InkBox label = drawTurned(90);
  ASSERT_GE(label.right, 0);
  EXPECT_GT(label.Width(), 2 * label.Height() - 20);  // the point's own symbol adds a little height
  EXPECT_GT(label.Width(), 40);
}
