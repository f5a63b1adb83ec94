// The arc drawing: which pass each pen entry takes, the pens an arc gets,
// lines and arrows on the picture, item marks, and union labels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/paint/DrawingObjectScope.h"
#include "ElementScene.h"
#include "db/KvtDb.h"
#include "style/RenderParams.h"
#include "render/paint/drawers/ArcPens.h"
#include "db/KvtDbField.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/ArcDrawer.h"
#include "style/VSymbol.h"
#include "util/HxConf.h"

namespace {
constexpr BYTE kArcGroupAll[4] = {1, 1, 1, 1};
constexpr BYTE kArcGroupLines[4] = {1, 0, 0, 0};
constexpr COLORREF kRed = 0x0000FF;

// A pen carrying a vector pattern whose frame is w x h mm at factor 1.
_ARCPEN PatternPen(double w, double h) {
  _ARCPEN p;
  _VSYMBOL head{};
  head.HeaderSize = 56;
  head.Rect = _FRECT(0, 0, w, h);
  p.VSymbol = StyleBlock::FromBytes(&head, sizeof head);
  p.VSymbolSize = sizeof head;
  p.VpatFlags = kVpatAttached;
  p.Factor = 1;
  return p;
}

// A horizontal arc across the view at map y (the device row of the same number).
int HorizontalArc(ElementScene& s, double y, uint32_t flags = 0) {
  const int id = s.build.Arc({_FPOINT(10, y, 0), _FPOINT(90, y, 0)});
  s.layer.GetArc(id, 1)->Flag = flags;
  return id;
}
}  // namespace

TEST(PaintArcPens, EachPenEntryTakesOnePass) {
  HxConfSetTarget(u"@None");
  KvtPaint painter;
  painter.View().SetDpi(96, 96);
  _ARCPEN aurora, user, sides, offset, plain;
  aurora.Style = kPenAurora;
  user.DashByWidth = 2;
  sides.LineOffsetMode = 4;
  offset.LineOffsetMode = 1;
  // 1 mm is 3.78 px at 96 dpi: a pattern under 3 px in either direction is drawn as a pen.
  const struct { _ARCPEN pen; double ratio; int pass; } cases[] = {
      {PatternPen(1, 1), 1, KvtPaint::kPassPattern},   {PatternPen(1, 0.7), 1, KvtPaint::kPassPen},
      {PatternPen(0.7, 1), 1, KvtPaint::kPassPen},     {PatternPen(1, 1), 0.5, KvtPaint::kPassPen},
      {aurora, 1, KvtPaint::kPassAurora},              {user, 1, KvtPaint::kPassUserStyle},
      {sides, 1, KvtPaint::kPassSides},                {offset, 1, KvtPaint::kPassOffset},
      {plain, 1, KvtPaint::kPassPen},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(painter.ArcPenPass(cases[i].pen, cases[i].ratio), cases[i].pass) << i;
}

TEST(PaintArcPens, RenderKeyPensAreStackedByTheirSortByte) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  RenderParams* rp = s.LayerStyles(KIND_ARC);
  const int key = s.AddField(KIND_ARC, kFtInteger, u"Kind", 1);
  const int arc = HorizontalArc(s, 50);
  s.Table(KIND_ARC)->SetInt(key, arc, 7);
  _ARCPEN a = ScenePen(7, 1), b = ScenePen(7, 2), c = ScenePen(7, 3), all = ScenePen(0, 4);
  a.OverlayOrder = 0, b.OverlayOrder = 2, c.OverlayOrder = 1;
  all.Range0 = INT32_MIN, all.Range1 = INT32_MAX;
  const _ARCPEN pens[] = {a, b, all, c};
  rp->AddArcPens(pens, 4, 0);
  KvtPaint painter;
  s.Attach(painter);
  std::vector<BYTE> flags;
  painter.GetFieldRenderFlags(&s.layer, KIND_ARC, flags);
  const LayerFeatureSource source(&s.layer);
  TextDrawCtx ctx(rp, source.LabelRow(KIND_ARC, 0), nullptr, 0, 0, 0, 0);
  int fields[6];
  FindRenderFields(source.LabelRow(KIND_ARC, 0), flags, fields);
  ctx.Prepare(fields);
  ctx.SetElement(arc, 0);
  _ARCPEN out[KvtPaint::kMaxArcPens];
  // The catch-all entry goes; the rest by sort byte.
  ASSERT_EQ(painter.SelectArcPens(out, ctx, nullptr), 3);
  EXPECT_EQ(out[0].Color, 1u);
  EXPECT_EQ(out[1].Color, 3u);
  EXPECT_EQ(out[2].Color, 2u);
  EXPECT_EQ(out[0].Range0, 0);
  // Drawn in the background colour: one pen, brush 200's colour.
  _POLBRUSH background;
  background.Range0 = background.Range1 = 200;
  background.Color = 0x00FF00;
  s.data.project.GetRenderParams()->AddPolBrushes(&background, 1, 0);
  ctx.SetElement(arc, 0x10000000);
  ASSERT_EQ(painter.SelectArcPens(out, ctx, nullptr), 1);
  EXPECT_EQ(out[0].Color, 0x00FF00u);
  // A key only the catch-all entry holds: that entry alone.
  s.Table(KIND_ARC)->SetInt(key, arc, 99);
  ctx.SetElement(arc, 0);
  ASSERT_EQ(painter.SelectArcPens(out, ctx, nullptr), 1);
  EXPECT_EQ(out[0].Color, 4u);
  // No render key field: the default pen.
  ctx.iKey = -1;
  ctx.pen = ScenePen(0, 0x123456);
  ASSERT_EQ(painter.SelectArcPens(out, ctx, nullptr), 1);
  EXPECT_EQ(out[0].Color, 0x123456u);
}

// The pens of one arc by its flags, its layer, NoMark and its fields: the
// selection and marking pens 101, 102 and 103 (falling back to 101), the
// render-key pens with one sort-byte-0 entry in front (the later stored),
// the first found when none shows at the scale, the width field, a colour
// field colouring the first pen alone, the background colour, and the
// export painter's pattern height as the width of a background-coloured arc.
TEST(PaintArcPens, SelectionMarksSortBytesAndFields) {
  HxConfSetTarget(u"@None");
  constexpr int kNone = -1;
  constexpr uint32_t kCmyk = 0x00FF0000;  // a CMYK value
  const struct {
    const char* name;
    uint32_t flags;
    int bk, noMark, key;  // key 0: the table has no render-key field
    double width;         // the width field's value (< 0: no field)
    int64_t colour;       // the colour field's value (< 0: no field)
    bool cmykField, no103, patternWidth;
    std::vector<COLORREF> want;
    double wantWidth;  // of the first pen (< 0: not checked)
  } cases[] = {
      {"selected, NoMark, a matching key", 0x1, 0, 1, 7, -1, kNone, false, false, false, {0x70}, -1},
      {"selected, NoMark, a key no entry holds", 0x1, 0, 1, 99, -1, kNone, false, false, false, {0x101}, -1},
      {"selected, NoMark, no key field", 0x1, 0, 1, 0, -1, kNone, false, false, false, {0x101}, -1},
      {"selected, NoMark, no key field, background layer", 0x1, 1, 1, 0, -1, kNone, false, false, false,
       {0x123456}, -1},
      {"marked whatever NoMark says", 0x20000, 0, 1, 7, -1, kNone, false, false, false, {0x101}, -1},
      {"selected on a background layer", 0x1, 1, 0, 7, -1, kNone, false, false, false, {0x103}, -1},
      {"selected on a background layer without 103", 0x1, 1, 0, 7, -1, kNone, false, true, false, {0x101}, -1},
      {"flag 0x4", 0x4, 0, 0, 7, -1, kNone, false, false, false, {0x102}, -1},
      {"flag 0x4 on a background layer", 0x4, 1, 0, 7, -1, kNone, false, false, false, {0x70}, -1},
      {"two sort-byte-0 entries and a 3", 0, 0, 0, 8, -1, kNone, false, false, false, {0x82, 0x83}, -1},
      {"none shows at the scale", 0, 0, 0, 9, -1, kNone, false, false, false, {0x92}, -1},
      {"the width field", 0, 0, 0, 7, 1.25, kNone, false, false, false, {0x70}, 1.25},
      {"a plain colour field", 0, 0, 0, 8, -1, 0x123, false, false, false, {0x123, 0x83}, -1},
      {"a CMYK colour field", 0, 0, 0, 8, -1, kCmyk, true, false, false, {CmykToRgb(kCmyk), 0x83}, -1},
      {"background colour", 0x10000000, 0, 0, 10, -1, kNone, false, false, false, {0x00FF00}, 0.2},
      {"background colour, the pattern's height", 0x10000000, 0, 0, 10, -1, kNone, false, false, true,
       {0x00FF00}, 6},
      {"background colour, selected: 101's width", 0x10000001, 0, 1, 10, -1, kNone, false, false, true,
       {0x00FF00}, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ElementScene s;
    RenderParams* rp = s.LayerStyles(KIND_ARC);
    const int key = c.key ? s.AddField(KIND_ARC, kFtInteger, u"Kind", 1) : -1;
    const int width = c.width >= 0 ? s.AddField(KIND_ARC, kFtReal, u"W", 2) : -1;
    const int colour = c.colour >= 0 ? s.AddField(KIND_ARC, kFtColor, u"C", 2) : -1;
    const int arc = HorizontalArc(s, 50);
    KvtDb* table = s.Table(KIND_ARC);
    if (key >= 0) table->SetInt(key, arc, c.key);
    if (width >= 0) table->SetDouble(width, arc, c.width);
    if (colour >= 0) {
      table->GetField(colour)->Cmyk = c.cmykField ? 1 : 0;
      table->SetInt(colour, arc, static_cast<int>(c.colour));
    }
    _ARCPEN d = ScenePen(8, 0x81), e = ScenePen(8, 0x83), g = ScenePen(8, 0x82);
    e.OverlayOrder = 3;
    _ARCPEN h1 = ScenePen(9, 0x91), h2 = ScenePen(9, 0x92);
    for (_ARCPEN* h : {&h1, &h2}) h->ScaleDispControl.Ctrl = 1, h->ScaleDispControl.MinDenomi = 1000;
    _ARCPEN pattern = PatternPen(4, 3);
    pattern.Range0 = pattern.Range1 = 10;
    pattern.Color = 0xA0, pattern.Width = 0.2f, pattern.Factor = 2;
    const _ARCPEN layerPens[] = {ScenePen(7, 0x70), d, e, g, h1, h2, pattern};
    rp->AddArcPens(layerPens, static_cast<int>(std::size(layerPens)), 0);
    RenderParams* project = s.data.project.GetRenderParams();
    project->RemoveAllArcPens();  // the built-in palette's marking pens
    const _ARCPEN marks[] = {ScenePen(101, 0x101, 0.5f), ScenePen(102, 0x102), ScenePen(103, 0x103)};
    project->AddArcPens(marks, c.no103 ? 2 : 3, 0);
    _POLBRUSH background;
    background.Range0 = background.Range1 = 200;
    background.Color = 0x00FF00;
    project->AddPolBrushes(&background, 1, 0);
    KvtPaint painter;
    s.Attach(painter);
    painter.View().SetCheckScale(1);
    const _ARCPEN defaultPen = ScenePen(0, 0x123456);
    std::vector<BYTE> flags;
    painter.GetFieldRenderFlags(&s.layer, KIND_ARC, flags);
    const LayerFeatureSource source(&s.layer);
    TextDrawCtx ctx(rp, source.LabelRow(KIND_ARC, 0), &defaultPen, c.bk, 0, c.noMark, 0);
    int fields[6];
    FindRenderFields(source.LabelRow(KIND_ARC, 0), flags, fields);
    ctx.Prepare(fields);
    ctx.SetElement(arc, c.flags);
    _ARCPEN out[ArcPenDrawer::kMaxPens];
    int cmyk[1] = {-1};
    const int n = ArcPenDrawer(painter.DrawContext()).SelectArcPens(out, ctx, cmyk, c.patternWidth);
    ASSERT_EQ(n, static_cast<int>(c.want.size()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i].Color, c.want[static_cast<size_t>(i)]) << i;
    if (c.wantWidth >= 0) EXPECT_NEAR(out[0].Width, c.wantWidth, 1e-6);
    EXPECT_EQ(out[0].Reserved[0], c.cmykField ? 1 : 0);
    if (n > 1) EXPECT_EQ(out[1].Reserved[0], 0);
    EXPECT_EQ(cmyk[0], c.cmykField ? static_cast<int>(kCmyk) : -1);
  }
}

TEST(PaintArcs, LinesAreDrawnWithTheirPenAndClippedToTheView) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  const _ARCPEN red = ScenePen(100, kRed, 1.0f);
  s.data.project.GetRenderParams()->AddArcPens(&red, 1, 0);
  HorizontalArc(s, 50);
  s.build.Arc({_FPOINT(-500, 20, 0), _FPOINT(500, 20, 0)});  // crosses the whole view
  KvtPaint painter;
  s.Attach(painter);
  painter.DrawArcs(kArcGroupLines, 0, 101);
  EXPECT_EQ(s.picture.Pixel(50, 50), kRed);
  EXPECT_EQ(s.picture.Pixel(5, 50), 0xFFFFFFu);  // before the arc's start
  EXPECT_EQ(s.picture.Pixel(2, 20), kRed);
  EXPECT_EQ(s.picture.Pixel(97, 20), kRed);
  EXPECT_EQ(painter.Session().ArcSerial(), 2);
  // Code 111 draws only circle fields, and the table has none.
  PatBlt(s.picture.dc, 0, 0, 100, 100, WHITENESS);
  painter.DrawArcs(kArcGroupAll, 0, 111);
  EXPECT_EQ(s.CountColour(0xFFFFFF), 100 * 100);
}

namespace {
class ArcCircleRecorder : public KvtPaint {
 public:
  ArcCircleRecorder() {
    Drawers().Register(PaintOp::kCircleField,
                       [this](const PaintDrawArgs& a) { calls.push_back({a.id, a.arg, a.world.x, a.world.y}); });
  }
  struct Call {
    int id, field;
    double x, y;
  };
  std::vector<Call> calls;
};
}  // namespace

TEST(PaintArcs, CircleFieldsOfCode111SitAtTheLabelPoint) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  const int circle = s.AddField(KIND_ARC, kFtCircle, u"Circle");
  HorizontalArc(s, 30);
  HorizontalArc(s, 60, 0x2);  // hidden
  ArcCircleRecorder painter;
  s.Attach(painter);
  painter.DrawArcs(kArcGroupAll, 0, 111);
  ASSERT_EQ(painter.calls.size(), 1u);
  EXPECT_EQ(painter.calls[0].id, 1);
  EXPECT_EQ(painter.calls[0].field, circle);
  EXPECT_DOUBLE_EQ(painter.calls[0].x, 50);
  EXPECT_DOUBLE_EQ(painter.calls[0].y, 30);
}

TEST(PaintArcs, FlaggedArcsInsideTheViewLandInTheirMarkList) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  HorizontalArc(s, 30, 0x1);
  HorizontalArc(s, 60, 0x20000);
  HorizontalArc(s, 70, 0x20001);
  HorizontalArc(s, 80, 0);
  const int outside = s.build.Arc({_FPOINT(300, 300, 0), _FPOINT(400, 300, 0)});
  s.layer.GetArc(outside, 1)->Flag = 0x20001;
  KvtPaint painter;
  s.Attach(painter);
  painter.DrawArcs(kArcGroupLines, 0, 101);
  ASSERT_EQ(painter.Session().MarkPoints()[2].size(), 2u);  // selected (bit 0), with or without bit 17
  EXPECT_EQ(painter.Session().MarkPoints()[2][0].y, 30);
  EXPECT_EQ(painter.Session().MarkPoints()[2][1].y, 70);
  ASSERT_EQ(painter.Session().MarkPoints()[3].size(), 1u);  // marked only
  EXPECT_EQ(painter.Session().MarkPoints()[3][0].x, 50);
  EXPECT_EQ(painter.Session().MarkPoints()[3][0].y, 60);
  for (int list : {0, 1, 4, 5, 6, 7}) EXPECT_TRUE(painter.Session().MarkPoints()[list].empty()) << list;
}

namespace {
// An ArcArrow value with one arrow part (0 start, 1 middle, 2 end) of type 1.
void SetArrowPart(uint8_t* value, int part, float sizeMm, uint32_t colour) {
  const int32_t size = kArcArrowSize, type = 1;
  std::memcpy(value, &size, 4);
  const int at = kArcArrowPartOffset + part * kArcArrowPartStride;
  std::memcpy(value + at, &type, 4);
  std::memcpy(value + at + 4, &colour, 4);
  std::memcpy(value + at + 8, &sizeMm, 4);
}

// Red pixels of the picture in [x0, x1) x [y0, y1).
int RedIn(const ElementScene& s, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += s.picture.Pixel(x, y) == kRed;
  return n;
}
}  // namespace

TEST(PaintArcs, ArrowsAtTheStartTheMiddleAndTheEndScaleWithTheMap) {
  HxConfSetTarget(u"@None");
  const struct { int part; double viewScale; int x0, x1; } cases[] = {
      {0, 25000, 5, 30}, {1, 25000, 35, 65}, {2, 25000, 70, 95}, {2, 50000, 70, 95}};
  int full = 0;
  for (const auto& c : cases) {
    ElementScene s;
    const int field = s.AddField(KIND_ARC, kFtArcArrow, u"Arrow");
    const int arc = HorizontalArc(s, 50);
    uint8_t value[kArcArrowSize] = {};
    SetArrowPart(value, c.part, 4.0f, kRed);
    s.Table(KIND_ARC)->SetRawValue(field, arc, value);
    KvtPaint painter;
    s.Attach(painter);
    painter.View().SetScaleDenomiView(c.viewScale);  // sizes scale by layer scale / view scale
    const BYTE arrowsOnly[4] = {0, 0, 1, 0};
    painter.DrawArcs(arrowsOnly, 0, 101);
    const int inside = RedIn(s, c.x0, c.x1, 0, 100);
    EXPECT_GT(inside, 5) << c.part;
    EXPECT_EQ(RedIn(s, 0, 100, 0, 100), inside) << c.part;  // nothing elsewhere
    if (c.part == 2 && c.viewScale == 25000) full = inside;
    if (c.part == 2 && c.viewScale == 50000) {
      EXPECT_LT(inside, full);
    }
  }
}

TEST(PaintArcs, ArrowRecordsDrawTheirHeadsAndNullPensHideThem) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  const int field = s.AddField(KIND_ARC, kFtArcArrow, u"Arrow");
  const int arc = HorizontalArc(s, 50);
  uint8_t value[kArcArrowSize] = {};
  const int32_t size = kArcArrowSize, type = 1;
  const uint32_t colour = kRed;
  const float mm = 3.0f;
  std::memcpy(value, &size, 4);
  const int end = kArcArrowPartOffset + 2 * kArcArrowPartStride;  // the end arrow
  std::memcpy(value + end, &type, 4);
  std::memcpy(value + end + 4, &colour, 4);
  std::memcpy(value + end + 8, &mm, 4);
  s.Table(KIND_ARC)->SetRawValue(field, arc, value);
  _ARCPEN null = ScenePen(100, 0);
  null.Style = kPenNull;
  s.data.project.GetRenderParams()->AddArcPens(&null, 1, 0);
  const BYTE arrowsOnly[4] = {0, 0, 1, 0};
  for (int hide : {0, 1}) {
    PatBlt(s.picture.dc, 0, 0, 100, 100, WHITENESS);
    KvtPaint painter;
    s.Attach(painter);
    painter.m_bNullPenHideArrow = hide;
    painter.DrawArcs(arrowsOnly, 0, 101);
    const int red = s.CountColour(kRed);
    if (hide) {
      EXPECT_EQ(red, 0);
    } else {
      EXPECT_GT(red, 10);
      // The head sits at the arc's end (device x 90), none at its start.
      EXPECT_EQ(s.picture.Pixel(12, 50), 0xFFFFFFu);
    }
  }
}

TEST(PaintArcs, UnionsAreLabelledOnceByTheirPilot) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  for (double y : {20, 40, 60}) HorizontalArc(s, y);
  const int u = s.build.Union(KIND_ARC, {1, 2});
  s.layer.GetUnion(KIND_ARC, u)->Pilot = 2;
  LayerDisp* disp = s.layer.GetLayerDisp(KIND_ARC, 0);
  disp->LDAttrib[7] = 1;  // the arc ID is the label
  disp->LDAttrib[6] = 1;
  disp->Font.lfHeight = -14;
  for (int once : {0, 1}) {
    KvtPaint painter;
    s.Attach(painter);
    PaintDispMode mode;
    mode.Union = static_cast<BYTE>(once);
    mode.ChukiAlign = 1;  // labels are kept, not drawn
    painter.SetDispMode(&mode);
    painter.BeginLayer(&s.layer);
    painter.Session().SetChukiAlign(1);
    painter.DrawArcs(kArcGroupAll, 0, 121);
    const std::vector<std::u16string> expected =
        once ? std::vector<std::u16string>{u"3", u"2"} : std::vector<std::u16string>{u"1", u"2", u"3"};
    EXPECT_EQ(ElementScene::KeptTexts(painter), expected) << once;
  }
  // A union without a pilot is labelled once all the same, by one member.
  s.layer.GetUnion(KIND_ARC, u)->Pilot = 0;
  KvtPaint painter;
  s.Attach(painter);
  PaintDispMode mode;
  mode.Union = 1;
  mode.ChukiAlign = 1;
  painter.SetDispMode(&mode);
  painter.BeginLayer(&s.layer);
  painter.Session().SetChukiAlign(1);
  painter.DrawArcs(kArcGroupAll, 0, 121);
  EXPECT_EQ(ElementScene::KeptTexts(painter).size(), 2u);
}

TEST(PaintArcs, ArcAnglesOfTheThreeModes) {
  ElementScene s;
  const int left = s.build.Arc({_FPOINT(60, 10, 0), _FPOINT(20, 10, 0)});
  double a = 0;
  ASSERT_TRUE(KvtLayer::GetArcAngle(&s.layer, left, &a, 0));
  EXPECT_NEAR(a, 0, 1e-12);  // upright text along a line running leftwards
  ASSERT_TRUE(KvtLayer::GetArcAngle(&s.layer, left, &a, 1));
  EXPECT_NEAR(std::fabs(a), M_PI, 1e-12);
  const int down = s.build.Arc({_FPOINT(5, 60, 0), _FPOINT(5, 20, 0)});
  ASSERT_TRUE(KvtLayer::GetArcAngle(&s.layer, down, &a, 2));
  EXPECT_NEAR(a, 1.5 * M_PI, 1e-12);
  EXPECT_FALSE(KvtLayer::GetArcAngle(&s.layer, 99, &a, 1));
  EXPECT_FALSE(KvtLayer::GetArcAngle(&s.layer, left, &a, 3));
}

TEST(PaintArcs, VertexCoordinatesAreWrittenAtTheVertices) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  s.build.Arc({_FPOINT(10, 50, 0), _FPOINT(60, 50, 0)});
  LayerDisp* disp = s.layer.GetLayerDisp(KIND_ARC, 0);
  disp->LDAttrib[0] = 1;
  disp->Font.lfHeight = -10;
  disp->FontColor = 0x0000FF;
  KvtPaint painter;
  s.Attach(painter);
  painter.DrawArcs(kArcGroupAll, 0, 121);
  // The texts stand on the vertices' baseline, to their right.
  auto inked = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += s.picture.Pixel(x, y) != 0xFFFFFF;
    return n;
  };
  EXPECT_GT(inked(10, 40, 40, 50), 5);
  EXPECT_GT(inked(60, 90, 40, 50), 5);
  EXPECT_EQ(inked(0, 100, 52, 100), 0);
}

// The same lines through the drawing object and, without it, through the
// entry's GDI pen on the device context.
TEST(PaintArcs, DoubledAndShiftedLinesWithAndWithoutTheDrawingObject) {
  HxConfSetTarget(u"@None");
  const struct { uint8_t mode; float width, gap; int above, on, below; } cases[] = {
      {0x0, 0.3f, 0, 0, 1, 0},   // the line itself
      {0xC, 0.3f, 2, 1, 0, 1},   // doubled: both sides, 4 px off the middle
      {0x4, 0.3f, 2, -1, 0, -1},  // doubled, one side only
      {0x1, 2.0f, 0, -1, 0, -1},  // one line shifted by half its width (4 px) to one side
  };
  for (const bool gdip : {true, false})
    for (const auto& c : cases) {
      ElementScene s;
      _ARCPEN pen = ScenePen(100, kRed, c.width);
      pen.LineOffsetMode = c.mode;
      pen.AuxValue = c.gap;
      s.data.project.GetRenderParams()->AddArcPens(&pen, 1, 0);
      HorizontalArc(s, 50);
      KvtPaint painter;
      s.Attach(painter);
      HxGdiGraphics* g = gdip ? HxGdiContext::Get()->CreateGraphics(s.picture.dc) : nullptr;
      if (g) g->SetSmoothingMode(Gdiplus::SmoothingModeNone);
      DrawingObjectScope drawingScope(painter, g);
      painter.DrawArcs(kArcGroupLines, 0, 101);
      if (g) g->Flush();
      const int up = RedIn(s, 40, 60, 44, 48), mid = RedIn(s, 40, 60, 49, 52), down = RedIn(s, 40, 60, 53, 57);
      const std::string what = std::to_string(c.mode) + (gdip ? " GDI+" : " GDI");
      if (c.width < 1) {
        EXPECT_EQ(mid > 0, c.on == 1) << what;
      }
      if (c.above >= 0) {
        EXPECT_EQ(up > 0, c.above == 1) << what;
        EXPECT_EQ(down > 0, c.below == 1) << what;
      } else {
        EXPECT_EQ((up > 0) + (down > 0), 1) << what;  // one side, whichever it is
      }
      drawingScope.End();
      delete g;
    }
}

TEST(PaintArcPens, PolylinesAfterAnArcDrawnThroughTheDrawingObjectGoToTheDeviceAgain) {
  HxConfSetTarget(u"@None");
  ASSERT_TRUE(HxGdiGraphics::IsLineDraw());
  ElementScene s;
  _ARCPEN pen = ScenePen(100, kRed, 0.3f);
  s.data.project.GetRenderParams()->AddArcPens(&pen, 1, 0);
  HorizontalArc(s, 50);
  KvtPaint painter;
  s.Attach(painter);
  const std::unique_ptr<HxGdiGraphics> g(HxGdiContext::Get()->CreateGraphics(s.picture.dc));
  DrawingObjectScope drawingScope(painter, g.get());
  painter.DrawArcs(kArcGroupLines, 0, 101);
  RecordingServices services;  // records what goes through the drawing object from here on
  painter.MoveTo(_FPOINT(10, 20));
  painter.SegmentTo(_FPOINT(90, 20));
  EXPECT_EQ(painter.FlushPolyline(), 1);
  EXPECT_TRUE(services.polylines.empty());
}

namespace {
// Records the device segments the passes hand to the polyline buffer.
class SegmentRecorder : public KvtPaint {
 public:
  void AddSegment(int x1, int y1, int x2, int y2) override {
    segments.push_back({x1, y1, x2, y2});
    KvtPaint::AddSegment(x1, y1, x2, y2);
  }
  std::vector<RECT> segments;
};
}  // namespace

TEST(PaintArcs, VertexMarksAreCrossesOnTheVerticesInsideTheView) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  const std::vector<_FPOINT> vertices{_FPOINT(10, 30, 0), _FPOINT(50, 60, 0), _FPOINT(90, 30, 0),
                                      _FPOINT(150, 30, 0)};
  s.build.Arc(vertices);
  LayerDisp* disp = s.layer.GetLayerDisp(KIND_ARC, 0);
  std::memset(disp->LDShape, 0, sizeof disp->LDShape);
  disp->LDShape[1] = 1;
  SegmentRecorder painter;
  s.Attach(painter);
  painter.DrawArcs(kArcGroupAll, 0, 101);
  ASSERT_EQ(painter.segments.size(), 6u);  // the last vertex lies outside the view
  for (size_t i = 0; i < painter.segments.size(); ++i) {
    const RECT& a = painter.segments[i];
    int x, y;
    painter.MapToView(vertices[i / 2], &x, &y);
    EXPECT_EQ(a.left + a.right, 2 * x) << i;
    EXPECT_EQ(a.top + a.bottom, 2 * y) << i;
    EXPECT_GT(std::abs(a.right - a.left), 0) << i;
    EXPECT_EQ(std::abs(a.right - a.left), std::abs(a.bottom - a.top)) << i;
  }
  // The two strokes of a vertex cross.
  EXPECT_EQ(painter.segments[0].top, painter.segments[1].bottom);
  EXPECT_GT(100 * 100 - s.CountColour(0xFFFFFF), 0);  // and they reach the picture
}

// An arc label without the stored label point sits in the middle of the
// visible part of the segment nearest the arc's middle.
TEST(PaintArcs, MidSegmentPointTakesTheVisibleSegmentNearestTheMiddle) {
  ElementScene s;
  const int id =
      s.build.Arc({_FPOINT(10, 50, 0), _FPOINT(30, 50, 0), _FPOINT(50, 50, 0), _FPOINT(70, 50, 0), _FPOINT(90, 50, 0)});
  struct Case {
    _FRECT clip;
    int found;
    double x;
  } cases[] = {
      {_FRECT(0, 0, 100, 100), 1, 60},   // the segment after the middle vertex
      {_FRECT(0, 0, 45, 100), 1, 37.5},  // then the one before it, clipped
      {_FRECT(75, 0, 100, 100), 1, 82.5},
      {_FRECT(0, 60, 100, 100), 0, 0},  // nothing of the arc inside
  };
  const _ARC& a = *s.layer.GetArc(id, 0);
  const FeatureArc arc{a.AP, a.nAP, &a.Box};
  for (const Case& c : cases) {
    _FPOINT at;
    ASSERT_EQ(ArcDrawer::MidSegmentPoint(arc, c.clip, at), c.found) << c.clip.x1 << " " << c.clip.x2;
    if (!c.found) continue;
    EXPECT_DOUBLE_EQ(at.x, c.x) << c.clip.x1 << " " << c.clip.x2;
    EXPECT_DOUBLE_EQ(at.y, 50);
  }
  _FPOINT at;
  EXPECT_EQ(ArcDrawer::MidSegmentPoint(FeatureArc{a.AP, 1, &a.Box}, _FRECT(0, 0, 100, 100), at), 0);  // no segment
  EXPECT_EQ(ArcDrawer::MidSegmentPoint(FeatureArc{}, _FRECT(0, 0, 100, 100), at), 0);
}
