#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "ElementScene.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "draw/GdiCanvas.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/ArcDrawer.h"
#include "PaintFixture.h"
#include "project/KvtSysEnv.h"
#include "render/paint/KvtPaint.h"
#include "util/HxConf.h"
#include "tests/util/HxTestDir.h"
#include "util/PictureDigest.h"
#include "platform/text/TextGdi.h"
#include "render/paint/drawers/CurvedText.h"

namespace {

// At 254 dpi a device unit is 0.1 mm.
CurvedTextInput Line(std::vector<std::pair<double, double>> points, std::u16string text, int cellWidth) {
  CurvedTextInput in;
  for (auto [x, y] : points) {
    _FPOINT p;
    p.x = x;
    p.y = y;
    in.device.push_back(p);
  }
  in.text = CurvedTextPrepare(text);
  const int n = static_cast<int>(in.text.size());
  in.extent = SIZE{cellWidth * n, 40};  // 4 mm high
  in.dpi = 254;
  return in;
}

TEST(CurvedText, OneCharacterIsPaddedOntoTheMiddle) {
  EXPECT_EQ(CurvedTextPrepare(u"A"), u"\u3000A\u3000");
  EXPECT_EQ(CurvedTextPrepare(u"\U0001F600"), u"\u3000\U0001F600\u3000");  // a pair is one character
  EXPECT_EQ(CurvedTextPrepare(std::u16string(300, u'x')).size(), 255u);
  const std::vector<CurvedGlyph> g = LayOutCurvedText(Line({{0, 100}, {1000, 100}}, u"A", 50));
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[1].text, u"A");
  EXPECT_NEAR(g[1].x, 500, 1e-9);
  EXPECT_NEAR(g[0].x, 450, 1e-9);  // one 5 mm pitch before
  EXPECT_NEAR(g[2].x, 550, 1e-9);
}

TEST(CurvedText, TwoCharactersAroundTheMiddle) {
  // 100 mm, 5 mm cells: centres 2.5 mm before and after the middle, upright.
  const std::vector<CurvedGlyph> g = LayOutCurvedText(Line({{0, 100}, {600, 100}, {1000, 100}}, u"AB", 50));
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NEAR(g[0].x, 475, 1e-9);
  EXPECT_NEAR(g[1].x, 525, 1e-9);
  EXPECT_NEAR(g[0].y, 100, 1e-9);
  EXPECT_NEAR(g[0].angle, 0, 1e-9);
  // The turned cell's top-left corner: half a cell left, 0.9 of half the height up.
  EXPECT_EQ(g[0].topLeft.x, 475 - 25);
  EXPECT_EQ(g[0].topLeft.y, 100 - 18);
}

TEST(CurvedText, ShortLinesPressTheCharactersCloser) {
  // 8 mm for two 5 mm cells: the centres (8 - 5) / 2 from the middle.
  const std::vector<CurvedGlyph> g = LayOutCurvedText(Line({{0, 0}, {80, 0}}, u"AB", 50));
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NEAR(g[0].x, 40 - 15, 1e-9);
  EXPECT_NEAR(g[1].x, 40 + 15, 1e-9);
  // Shorter than one cell: the pitch turns negative and the characters run backwards.
  const std::vector<CurvedGlyph> r = LayOutCurvedText(Line({{0, 0}, {30, 0}}, u"AB", 50));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_GT(r[0].x, r[1].x);
  // Under 1 mm: nothing.
  EXPECT_TRUE(LayOutCurvedText(Line({{0, 0}, {9, 0}}, u"AB", 50)).empty());
}

TEST(CurvedText, SidesAndDirections) {
  struct Case {
    std::u16string side;
    int sign;  // of y - line
  };
  const Case cases[] = {{u"L", -1}, {u"l", -1}, {u"R", 1}, {u"", 0}, {u"X", 0}};
  for (const Case& c : cases) {
    CurvedTextInput in = Line({{0, 100}, {1000, 100}}, u"AB", 50);
    in.side = c.side;
    in.offset = 1;
    const std::vector<CurvedGlyph> g = LayOutCurvedText(in);
    ASSERT_EQ(g.size(), 2u);
    if (c.sign == 0) EXPECT_NEAR(g[0].y, 100, 1e-9);
    else EXPECT_NEAR(g[0].y, 100 + c.sign * 30, 1.0);  // 1 mm + half the 4 mm height
  }
  // A line drawn upwards turns the characters by 90 degrees; right to left turns them upside down.
  std::vector<CurvedGlyph> g = LayOutCurvedText(Line({{100, 1000}, {100, 0}}, u"AB", 50));
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NEAR(g[0].angle, 90, 1e-9);
  EXPECT_GT(g[0].y, g[1].y);
  g = LayOutCurvedText(Line({{1000, 0}, {0, 0}}, u"AB", 50));
  EXPECT_NEAR(std::abs(g[0].angle), 180, 1e-9);
}

TEST(CurvedText, PositionsPastTheEnds) {
  std::vector<_FPOINT> P(3);
  P[1].x = 100;
  P[2].x = 0;  // back to the start: the last segment runs right to left
  const std::vector<double> L = {10, 10};
  double x, y, z;
  EXPECT_EQ(PolylinePositionAt(P, L, 1, 5, x, y, z), 1);
  EXPECT_NEAR(x, 50, 1e-9);
  EXPECT_EQ(PolylinePositionAt(P, L, 1, 50, x, y, z), 0);
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(z, 0, 1e-9);  // folded from pi
  EXPECT_EQ(PolylinePositionAt(P, L, 1, -5, x, y, z), 1);
  EXPECT_NEAR(x, 50, 1e-9);
  EXPECT_EQ(PolylinePositionAt(P, L, 1, -50, x, y, z), 0);
  EXPECT_NEAR(x, 0, 1e-9);
}

TEST(CurvedText, HeightLimits) {
  double h = 5, w = 3;
  EXPECT_TRUE(CurvedTextFitHeight(h, w, 10, 0, true, false));
  EXPECT_EQ(h, 10);
  EXPECT_EQ(w, 6);
  h = -5, w = 3;
  EXPECT_TRUE(CurvedTextFitHeight(h, w, 10, 0, true, false));
  EXPECT_EQ(h, -10);
  h = 2, w = 1;
  EXPECT_FALSE(CurvedTextFitHeight(h, w, 0, 0, false, false));
  h = 5, w = 1;
  EXPECT_FALSE(CurvedTextFitHeight(h, w, 10, 0, false, false));
  h = 50, w = 10;
  EXPECT_TRUE(CurvedTextFitHeight(h, w, 0, 20, false, true));
  EXPECT_EQ(h, 20);
  EXPECT_EQ(w, 4);
  h = 50, w = 10;
  EXPECT_FALSE(CurvedTextFitHeight(h, w, 0, 20, false, false));
}

TEST(CurvedText, DrawsAlongTheLine) {
  PaintPicture pic(200, 100);
  RECT all{0, 0, 200, 100};
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(pic.dc, &all, white);
  DeleteObject(white);
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfWeight = 700;
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"Arial", 5);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(pic.dc, font);
  CurvedTextInput in;
  in.text = CurvedTextPrepare(u"RIVER");
  GetTextExtentPoint32W(pic.dc, in.text.data(), static_cast<int>(in.text.size()), &in.extent);
  SelectObject(pic.dc, old);
  DeleteObject(font);
  for (auto [x, y] : {std::pair{10.0, 80.0}, {100.0, 20.0}, {190.0, 80.0}}) {
    _FPOINT p;
    p.x = x;
    p.y = y;
    in.device.push_back(p);
  }
  in.dpi = 96;
  const std::vector<CurvedGlyph> glyphs = LayOutCurvedText(in);
  ASSERT_EQ(glyphs.size(), 5u);
  EXPECT_GT(glyphs[0].angle, 0);  // rising on the left half
  EXPECT_LT(glyphs[4].angle, 0);  // falling on the right
  GdiCanvas canvas(pic.dc);
  DrawCurvedGlyphs(canvas, lf, 0x0000FF, glyphs);
  int red = 0, far = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const COLORREF c = pic.Pixel(x, y);
      const bool ink = (c & 0xFF) > 128 && ((c >> 8) & 0xFF) < 128;
      red += ink;
      // Far from the roof-shaped line (|y - line(x)| > 20) nothing is drawn.
      const double line = x < 100 ? 80 - (x - 10) * 60.0 / 90 : 20 + (x - 100) * 60.0 / 90;
      far += ink && std::abs(y - line) > 20;
    }
  EXPECT_GT(red, 50);
  EXPECT_EQ(far, 0);
  cairo_surface_t* surface = pic.bm->LockSurface();
  CheckPictureIdentity("drawers", "curved-glyphs", surface);
  pic.bm->UnlockSurface(surface);
  EXPECT_EQ(GetTextColor(pic.dc), 0u);
}

LOGFONTW BoldArial() {
  LOGFONTW lf{};
  lf.lfHeight = -14;
  lf.lfWeight = 700;
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"Arial", 5);
  return lf;
}

// The painter on the scene's picture cleared to white, without label height limits.
void AttachOnWhite(ElementScene& scene, KvtPaint& painter) {
  RECT all{0, 0, 100, 100};
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(scene.picture.dc, &all, white);
  DeleteObject(white);
  scene.Attach(painter);
  painter.Session().SetMinTextPx(0);
  painter.Session().SetMaxTextPx(0);
}

TEST(CurvedText, ThePainterDrawsAlongAMapLine) {
  HxConfSetTarget(u"@None");
  ElementScene scene;
  KvtPaint painter;
  AttachOnWhite(scene, painter);
  _FPOINT line[2];
  _FPOINT device[2];
  line[0] = _FPOINT(10, 50, 0);
  line[1] = _FPOINT(90, 50, 0);
  painter.View().MapToViewF(line[0], device[0]);
  painter.View().MapToViewF(line[1], device[1]);
  ASSERT_GT(std::abs(device[1].x - device[0].x), 20);
  LOGFONTW lf = BoldArial();
  EXPECT_EQ(painter.DrawCurvedText(line, 2, u"ABC", lf, 0x0000FF, 0, 0, 0, u""), 1);
  EXPECT_GT(scene.CountColour(0x0000FF) + 0, 0);
  // Nothing for an empty text, one point, or a height of 2 pixels or less.
  EXPECT_EQ(painter.DrawCurvedText(line, 2, u"", lf, 0xFF, 0, 0, 0, u""), 0);
  EXPECT_EQ(painter.DrawCurvedText(line, 1, u"A", lf, 0xFF, 0, 0, 0, u""), 0);
  lf.lfHeight = -2;
  EXPECT_EQ(painter.DrawCurvedText(line, 2, u"A", lf, 0xFF, 0, 0, 0, u""), 0);
}

namespace {
// An arc up the middle of a white 100 x 100 picture (and ten off the view),
// labelled by its ID in red; with `curved` its table has the spacing, offset
// and side fields that ask for curved labels. Returns the arc.
int CurvedArcScene(ElementScene& scene, bool curved) {
  RECT all{0, 0, 100, 100};
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(scene.picture.dc, &all, white);
  DeleteObject(white);
  const int arc = scene.build.Arc({_FPOINT(50, 5, 0), _FPOINT(50, 95, 0)});  // up the middle
  for (int i = 0; i < 10; ++i) scene.build.Arc({_FPOINT(200, 200, 0), _FPOINT(210, 200, 0)});  // off the view
  LayerDisp* disp = scene.layer.GetLayerDisp(KIND_ARC, 0);
  disp->LDAttrib[7] = 1;  // the arc's ID is its label
  disp->Font.lfHeight = -14;
  std::char_traits<char16_t>::copy(disp->Font.lfFaceName, u"Arial", 6);
  disp->FontColor = 0x0000FF;
  if (curved) {
    const int spacing = scene.AddField(KIND_ARC, kFtReal, u"字隔");
    scene.AddField(KIND_ARC, kFtReal, u"オフセット");
    scene.AddField(KIND_ARC, kFtString, u"表示位置");
    scene.Table(KIND_ARC)->SetDouble(spacing, arc, 1.0);
  }
  return arc;
}

// Draws the scene's arcs with straight labels kept for the aligned pass;
// labels are held to at most maxPx pixels (0: no limit).
void DrawArcLabels(ElementScene& scene, KvtPaint& painter, PaintDispMode& mode, int maxPx = 0) {
  scene.Attach(painter);
  painter.Session().SetMinTextPx(0);
  painter.Session().SetMaxTextPx(maxPx);
  mode.ChukiAlign = 1;  // straight labels are kept, not drawn
  painter.SetDispMode(&mode);
  painter.BeginLayer(&scene.layer);
  painter.Session().SetChukiAlign(1);
  const BYTE groups[4] = {1, 1, 1, 1};
  painter.DrawArcs(groups, 0, 121);
}
}  // namespace

// An arc table with the spacing, offset and side fields asks for curved
// labels: the arc's label is then written along the arc at once (not kept
// for the aligned pass) and its ink follows the line; the switch off, or a
// table without the fields, keeps the straight label.
TEST(CurvedText, ArcLabelsFollowTheArcWhenTheirTableAsksForIt) {
  HxConfSetTarget(u"@None");
  for (int variant : {0, 1, 2}) {  // 0 curved, 1 switch off, 2 no fields
    ElementScene scene;
    CurvedArcScene(scene, variant != 2);
    if (variant == 1) scene.Table(KIND_ARC)->SetKeyInt(u"曲線注記", 0);
    KvtPaint painter;
    PaintDispMode mode;
    DrawArcLabels(scene, painter, mode);
    const std::vector<std::u16string> kept = ElementScene::KeptTexts(painter);
    if (variant != 0) {
      ASSERT_EQ(kept.size(), 1u) << variant;
      EXPECT_EQ(kept[0].substr(0, 1), u"1");
      continue;
    }
    EXPECT_TRUE(kept.empty());
    // The label's characters stand on the line, turned to it.
    int top = 100, bottom = -1, left = 100, right = -1;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if (const COLORREF c = scene.picture.Pixel(x, y);
            (c & 0xFF) > 128 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100) {  // the label's red
          top = std::min(top, y), bottom = std::max(bottom, y);
          left = std::min(left, x), right = std::max(right, x);
        }
    ASSERT_GE(bottom, 0);
    EXPECT_LE(left, 50);
    EXPECT_GE(right, 45);
    EXPECT_LT(right - left, 20);
    EXPECT_GT(bottom - top, 40);  // the label's characters (its ID and values) run up the line
  }
}


// A text size record the arc's table stores (1e30 mm high and wide, or no
// number) is held before it becomes the curved label's font: the label is
// drawn or left out (here within a 200-pixel limit), never an overflowed
// font size, and the text drawing that follows is not harmed.
TEST(CurvedText, HugeStoredTextSizesOfCurvedLabelsAreHeld) {
  HxConfSetTarget(u"@None");
  for (double size : {1e30, -1e30, std::numeric_limits<double>::quiet_NaN()}) {
    ElementScene scene;
    const int arc = CurvedArcScene(scene, true);
    const int field = scene.AddField(KIND_ARC, kFtTextSize, u"T", 2);
    KvtTextSizeRecord rec{};
    rec.Size = sizeof rec;
    rec.H = rec.W = rec.P = size;
    ASSERT_EQ(scene.Table(KIND_ARC)->SetRawValue(field, arc, &rec), 1);
    KvtPaint painter;
    PaintDispMode mode;
    DrawArcLabels(scene, painter, mode, 200);
    EXPECT_TRUE(ElementScene::KeptTexts(painter).empty()) << size;  // taken by the curved path
  }
  // Labels of an ordinary size are still written afterwards.
  ElementScene scene;
  CurvedArcScene(scene, true);
  KvtPaint painter;
  PaintDispMode mode;
  DrawArcLabels(scene, painter, mode);
  EXPECT_GT(scene.CountColour(0x0000FF), 0);
}
}  // namespace

namespace {

// The debug switch [NTXWCmd] LADEBUG, read on every call, shows the layout:
// a green dot on the middle of the line and a green square on every
// character's place; off, only the text is drawn.
TEST(CurvedText, TheDebugSwitchShowsTheLayoutInGreen) {
  HxTestDir dir;
  HxConfSetTarget(dir.WPath("debug.ini").c_str());
  for (int debug : {1, 0}) {
    SCOPED_TRACE(debug);
    HxConfWriteInt(u"NTXWCmd", u"LADEBUG", debug);
    ElementScene scene;
    KvtPaint painter;
    AttachOnWhite(scene, painter);
    _FPOINT line[2] = {_FPOINT(10, 50, 0), _FPOINT(90, 50, 0)};
    _FPOINT a, b;
    painter.View().MapToViewF(line[0], a);
    painter.View().MapToViewF(line[1], b);
    ASSERT_EQ(painter.DrawCurvedText(line, 2, u"ABC", BoldArial(), 0x0000FF, 0, 0, 0, u""), 1);
    EXPECT_GT(scene.CountColour(0x0000FF) + 0, 0);
    const int green = scene.CountColour(0x00FF00);
    if (!debug) {
      EXPECT_EQ(green, 0);
      continue;
    }
    // Three squares and the dot, each about 9 x 9 pixels, mostly under the letters.
    EXPECT_GT(green, 20);
    // The dot on the middle of the line, between the letters' places.
    const int mx = static_cast<int>((a.x + b.x) / 2), my = static_cast<int>((a.y + b.y) / 2);
    int nearMiddle = 0;
    for (int y = my - 4; y <= my + 4; ++y)
      for (int x = mx - 4; x <= mx + 4; ++x) nearMiddle += GetPixel(scene.picture.dc, x, y) == 0x00FF00;
    EXPECT_GT(nearMiddle, 0);
  }
  HxConfSetTarget(u"@None");
}

}  // namespace

namespace {

// Rows of the label's red ink on the scene's picture (0 when none).
int RedInkRows(ElementScene& scene) {
  int top = 100, bottom = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (const COLORREF c = scene.picture.Pixel(x, y);
          (c & 0xFF) > 128 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100)
        top = std::min(top, y), bottom = std::max(bottom, y);
  return bottom < 0 ? 0 : bottom - top + 1;
}

// The scene's picture cleared to white and one arc from `from` to `to` whose
// ID is its red label in Arial of the font height, in a table that asks for
// curved labels; the arc's ID.
int RedCurvedArc(ElementScene& scene, _FPOINT from, _FPOINT to, LONG height) {
  RECT all{0, 0, 100, 100};
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(scene.picture.dc, &all, white);
  DeleteObject(white);
  const int arc = scene.build.Arc({from, to});
  LayerDisp* disp = scene.layer.GetLayerDisp(KIND_ARC, 0);
  disp->LDAttrib[7] = 1;  // the arc's ID is its label
  disp->Font.lfHeight = height;
  std::char_traits<char16_t>::copy(disp->Font.lfFaceName, u"Arial", 6);
  disp->FontColor = 0x0000FF;
  scene.AddField(KIND_ARC, kFtReal, u"字隔");
  scene.AddField(KIND_ARC, kFtReal, u"オフセット");
  scene.AddField(KIND_ARC, kFtString, u"表示位置");
  return arc;
}

}  // namespace

// A curved label's text size goes through the painter's size substitution
// like a straight one's: a size too small to draw, replaced by a readable one,
// is drawn along the arc.
TEST(CurvedText, TextSizeGoesThroughTheSizeSubstitution) {
  HxConfSetTarget(u"@None");
  int ink[2] = {};
  for (int substituted : {0, 1}) {
    ElementScene scene;
    const int arc = RedCurvedArc(scene, _FPOINT(50, 5, 0), _FPOINT(50, 95, 0), -14);
    const int sizeField = scene.AddField(KIND_ARC, kFtTextSize, u"サイズ");
    BYTE tiny[40] = {}, readable[40] = {};
    RecPut<int32_t>(tiny, 0, 40), RecPut<double>(tiny, 16, 0.1), RecPut<double>(tiny, 24, 0.1);
    RecPut<int32_t>(readable, 0, 40), RecPut<double>(readable, 16, 4.0), RecPut<double>(readable, 24, 4.0);
    scene.Table(KIND_ARC)->SetRawValue(sizeField, arc, tiny);
    KvtPaint painter;
    scene.Attach(painter);
    painter.Session().SetMinTextPx(0);
    painter.Session().SetMaxTextPx(0);
    if (substituted) {
      std::array<BYTE, 40> from{}, to{};
      std::memcpy(from.data(), tiny, 40);
      std::memcpy(to.data(), readable, 40);
      painter.Session().FontFrom().push_back(from);
      painter.Session().FontTo().push_back(to);
      painter.Session().FontIndex().emplace(0.1, 0);
    }
    PaintDispMode mode;
    painter.SetDispMode(&mode);
    painter.BeginLayer(&scene.layer);
    const BYTE groups[4] = {1, 1, 1, 1};
    painter.DrawArcs(groups, 0, 121);
    ink[substituted] = RedInkRows(scene);
  }
  EXPECT_EQ(ink[0], 0);  // 0.1 mm: too small to draw
  EXPECT_GT(ink[1], 5);
}

namespace {

// A curved label's text size is scaled before it is cut to whole device
// units: a record size of 9.99 units at four times the view's scale draws as
// the layer font of 10 units does, 40 units high (not 4 x 9 = 36).
TEST(CurvedText, RecordSizesAreScaledBeforeTheyAreRounded) {
  HxConfSetTarget(u"@None");
  std::vector<COLORREF> pictures[2];
  for (int fromRecord : {0, 1}) {
    ElementScene scene;
    const int arc = RedCurvedArc(scene, _FPOINT(5, 50, 0), _FPOINT(95, 50, 0), -10);
    if (fromRecord) {
      const int sizeField = scene.AddField(KIND_ARC, kFtTextSize, u"サイズ");
      BYTE size[40] = {};
      RecPut<int32_t>(size, 0, 40), RecPut<double>(size, 16, 9.99 * 25.4 / 96), RecPut<double>(size, 24, 0.0);
      scene.Table(KIND_ARC)->SetRawValue(sizeField, arc, size);
    }
    KvtPaint painter;
    scene.Attach(painter, 25000);
    painter.Session().SetMinTextPx(0);
    painter.Session().SetMaxTextPx(0);
    PaintDispMode mode;
    painter.SetDispMode(&mode);
    painter.BeginLayer(&scene.layer);
    painter.View().SetLayerScaleDenomi(100000);
    const BYTE groups[4] = {1, 1, 1, 1};
    painter.DrawArcs(groups, 0, 121);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) pictures[fromRecord].push_back(scene.picture.Pixel(x, y));
    ASSERT_GT(RedInkRows(scene), 20) << fromRecord;
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

}  // namespace
