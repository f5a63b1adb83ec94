// The quick-shape overlay on a 100 x 100 picture at one map unit per pixel
// (map y up: the map point (x, y) is the device pixel (x, 100 - y)).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleDrawFixtures.h"
#include "project/KvtSysEnv.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/QShapeDrawer.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "tests/util/GoldenImage.h"
#include "tests/util/HxTestDir.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"

namespace {

constexpr COLORREF kQdWhite = 0xFFFFFF, kQdRed = 0x0000FF, kQdBlue = 0xFF0000;

std::unique_ptr<QShapeS> QdSpot(int type, double x, double y, uint32_t colour = kQdRed) {
  auto s = std::make_unique<QShapeS>();
  s->Type = type;
  s->Pos = _FPOINT(x, y);
  s->Color = colour;
  return s;
}

std::unique_ptr<QShapeV> QdLine(int type, std::vector<_FPOINT> points, float width = 1.0f) {
  auto v = std::make_unique<QShapeV>();
  v->Type = type;
  v->Points = std::move(points);
  v->Width = width;
  return v;
}

int CountColour(const PaintPicture& pic, COLORREF c, int x0 = 0, int y0 = 0, int x1 = 100, int y1 = 100) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pic.Pixel(x, y) == c;
  return n;
}

// The widest run of a colour along a row.
int RunAlongRow(const PaintPicture& pic, COLORREF c, int y) {
  int best = 0, run = 0;
  for (int x = 0; x < 100; ++x) {
    run = pic.Pixel(x, y) == c ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

class QShapeOverlay : public ::testing::Test {
protected:
  void SetUp() override { HxConfSetTarget(u"@None"); }
  void Attach(double scale = 25000) {
    RegisterFurnitureDrawers(painter.Drawers());
    data.layers[0]->SetScaleDenomi(25000);
    ASSERT_EQ(AttachUnitView(painter, picture, data.project, scale), 1);
    painter.UpdateTransform();
    painter.BeginLayer(data.layers[0]);
    painter.SetDispMode(&mode);
  }
  void Draw() { painter.Drawers().Run(PaintOp::kOverlayShapes, painter.MakeDrawArgs()); }
  KvtQShape& Own() { return *data.project.GetQShape(); }
  PaintPicture picture{100, 100};
  PaintProject data{1};
  PaintDispMode mode;
  KvtPaint painter;
};

}  // namespace

TEST(QShapeArrow, ShortenSegmentEndPullsBackAndTruncates) {
  // A 5 mm head at 96 dpi is 18.9 pixels; the line ends 0.6 of it earlier.
  const double head = 5 * 96 / 25.4;
  POINT end{100, 50};
  ShortenSegmentEnd(end, POINT{0, 50}, 0.6 * head);
  EXPECT_EQ(end.x, 88);  // 100 - 11.34, truncated
  EXPECT_EQ(end.y, 50);
  POINT diag{0, 0};
  ShortenSegmentEnd(diag, POINT{-30, -40}, 11.34);
  EXPECT_EQ(diag.x, -6);  // -6.804 toward zero
  EXPECT_EQ(diag.y, -9);  // -9.072
  POINT same{5, 5};
  ShortenSegmentEnd(same, POINT{5, 5}, 3);
  ShortenSegmentEnd(same, POINT{0, 0}, 0);
  EXPECT_EQ(same.x, 5);
}

TEST_F(QShapeOverlay, SpotsFilledAndOpenHiddenSkipped) {
  Attach();
  Own().AddElm(QdSpot(11, 25, 75));
  auto open = QdSpot(12, 75, 75);
  open->Open = 1;
  Own().AddElm(std::move(open));
  auto hidden = QdSpot(11, 25, 25);
  hidden->Hide = 1;
  Own().AddElm(std::move(hidden));
  Draw();
  // 5 mm: d = 19, h = 9: the box (16, 16, 35, 35), which GDI fills without
  // its last row and column and, with the null pen, one more.
  EXPECT_EQ(picture.Pixel(25, 25), kQdRed);
  EXPECT_EQ(RunAlongRow(picture, kQdRed, 25), 18);
  EXPECT_EQ(picture.Pixel(75, 25), kQdWhite);  // outline only
  EXPECT_GT(CountColour(picture, kQdRed, 60, 10, 90, 40), 20);
  EXPECT_EQ(CountColour(picture, kQdRed, 0, 60, 50, 100), 0);  // hidden
}

TEST_F(QShapeOverlay, UnfixedSpotsGrowWithTheZoom) {
  Attach(12500);  // half the layer's scale denominator
  auto s = QdSpot(11, 50, 50);
  s->Fix = 0;
  Own().AddElm(std::move(s));
  Draw();
  EXPECT_EQ(RunAlongRow(picture, kQdRed, 50), 38);  // d = 38 against 19 at the layer's scale
}

TEST_F(QShapeOverlay, ModeByteChoosesTheKinds) {
  mode.QuickShape = 0x90;
  Attach();
  Own().AddElm(QdLine(1, {{0, 50}, {100, 50}}, 1.0f));
  Own().AddElm(QdSpot(11, 25, 25));
  Draw();
  EXPECT_EQ(CountColour(picture, kQdBlue), 0);
  EXPECT_GT(CountColour(picture, kQdRed), 100);
}

TEST_F(QShapeOverlay, ModeByteZeroDrawsNoneOfTheProjectsShapes) {
  mode.QuickShape = 0;
  mode.DKShapeDisp = 3;
  Attach();
  std::vector<std::pair<int, int>> calls;
  painter.Drawers().Register(PaintOp::kDrawingLayers, [&](const PaintDrawArgs& a) { calls.push_back({a.arg, a.other}); });
  Own().AddElm(QdSpot(11, 25, 25));
  Draw();
  EXPECT_EQ(CountColour(picture, kQdRed), 0);
  // The CJShape pass goes with the quick shapes; the DKShape pass has its own byte.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(1, 3));
  mode.QuickShape = 1;
  painter.SetDispMode(&mode);
  calls.clear();
  Draw();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(0, 0));
  EXPECT_EQ(calls[1], std::make_pair(1, 3));
}

TEST_F(QShapeOverlay, RequestSetsAndTheirSkipBits) {
  Attach();
  KvtQShape page, local;
  page.AddElm(QdSpot(11, 25, 25));
  local.AddElm(QdSpot(11, 75, 25, kQdBlue));
  painter.SetQShapes(&page, nullptr, &local, nullptr, 0);
  Draw();
  EXPECT_EQ(picture.Pixel(25, 75), kQdRed);
  EXPECT_EQ(picture.Pixel(75, 75), kQdBlue);
  PaintPicture fresh{100, 100};
  KvtPaint second;
  RegisterFurnitureDrawers(second.Drawers());
  ASSERT_EQ(AttachUnitView(second, fresh, data.project), 1);
  second.UpdateTransform();
  second.SetDispMode(&mode);
  second.SetQShapes(&page, nullptr, &local, nullptr, 4);
  second.Drawers().Run(PaintOp::kOverlayShapes, second.MakeDrawArgs());
  EXPECT_EQ(fresh.Pixel(25, 75), kQdRed);
  EXPECT_EQ(fresh.Pixel(75, 75), kQdWhite);
}

TEST_F(QShapeOverlay, PolylinesNeverGetHeadsArrowLinesDo) {
  Attach();
  auto plain = QdLine(1, {{10, 80}, {90, 80}});
  plain->Arrow = 5;
  Own().AddElm(std::move(plain));
  auto arrow = QdLine(5, {{10, 30}, {90, 30}});
  arrow->Arrow = 5;
  Own().AddElm(std::move(arrow));
  Draw();
  // A head is wider than the 1 mm line (4 pixels).
  int plainRows = 0, arrowRows = 0;
  for (int y = 0; y < 40; ++y) plainRows += CountColour(picture, kQdBlue, 80, y, 95, y + 1) > 0;
  for (int y = 50; y < 90; ++y) arrowRows += CountColour(picture, kQdBlue, 80, y, 95, y + 1) > 0;
  EXPECT_LE(plainRows, 5);
  EXPECT_GE(arrowRows, plainRows + 2);
}

namespace {
// Draws through `draw` on a 100 x 100 picture of the project about the map
// point (50, 50), smoothed through GDI+ or not, turned by `rotation` at the
// scale, and holds the picture to its golden image and its digest.
void CheckOverlayGolden(KvtMgr& project, bool smooth, double rotation, double scale, const char* golden,
                        const std::function<void(KvtPaint&)>& draw) {
  PaintPicture picture(100, 100);
  std::unique_ptr<HxGdiGraphics> graphics(smooth ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
  KvtPaint painter;
  RegisterFurnitureDrawers(painter.Drawers());
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT device(0, 0, 100, 100);
  const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
  ASSERT_EQ(painter.Attach(*paintCanvas, &project, &view, &device, &device, rotation, 96, scale), 1);
  painter.UpdateTransform();
  draw(painter);
  if (graphics) graphics->Flush();
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", golden));
  CheckPictureIdentity("drawers", golden, surface);
  picture.bm->UnlockSurface(surface);
}

void DrawEveryClass(bool smooth, const char* golden) {
  HxConfSetTarget(u"@None");
  PaintProject data{1};
  data.layers[0]->SetScaleDenomi(25000);
  KvtQShape& set = *data.project.GetQShape();
  auto rect = QdLine(2, {{5, 95}, {35, 70}}, 0.5f);
  rect->FillType = 0;
  rect->FillColor = 0x80FF80;
  set.AddElm(std::move(rect));
  auto circle = QdLine(3, {{55, 82}, {65, 82}}, 0.8f);
  circle->Color = 0x0080FF;
  set.AddElm(std::move(circle));
  auto poly = QdLine(4, {{70, 95}, {95, 95}, {85, 70}}, 0.3f);
  poly->FillType = 0;
  poly->FillColor = 0xFF0000;
  poly->Alpha = 0.5f;
  set.AddElm(std::move(poly));
  auto arrow = QdLine(5, {{5, 55}, {45, 60}, {60, 45}}, 0.6f);
  arrow->Arrow = 3;
  arrow->ArrowFlag = 1;
  arrow->LineType = 1;
  set.AddElm(std::move(arrow));
  for (int k = 0; k < 5; ++k) {
    auto s = QdSpot(11 + k, 10 + 18 * k, 30, 0x2060C0);
    s->Size = 3;
    s->Open = k % 2;
    set.AddElm(std::move(s));
  }
  auto t = std::make_unique<QShapeT>();
  t->Type = 91;
  t->Pos = _FPOINT(50, 12);
  t->Text = u"QShape";
  t->Height = 3;
  t->BkMode = 3;
  t->Align = 1 | 4;
  t->Color = 0x0000C0;
  set.AddElm(std::move(t));
  CheckOverlayGolden(data.project, smooth, 0.0, 25000, golden, [](KvtPaint& painter) {
    PaintDispMode mode;
    painter.SetDispMode(&mode);
    painter.Drawers().Run(PaintOp::kOverlayShapes, painter.MakeDrawArgs());
  });
}
}  // namespace

TEST(QShapeOverlayGolden, EveryClassThroughGdi) { DrawEveryClass(false, "qshape-gdi.png"); }
TEST(QShapeOverlayGolden, EveryClassThroughGdiPlus) { DrawEveryClass(true, "qshape-gdip.png"); }

namespace {
std::unique_ptr<QShapePat> QdPattern(int key, double x, double y, double size = 0, bool fix = true) {
  auto pat = std::make_unique<QShapePat>();
  pat->Type = 1;
  pat->Pos = _FPOINT(x, y);
  pat->RenderID = key;
  pat->Size = size;
  pat->Fix = fix ? 1 : 0;
  return pat;
}

// Pattern symbols of the set's render parameters at twice the layer's
// scale: a vector symbol (key 1), the same drawn smoothed (key 3) and a
// bitmap (key 2), each at its own size, at a size asked for and kept on
// the map; an unknown key and a position outside the view draw nothing.
void DrawPatterns(bool smooth, double rotation, const char* golden) {
  HxConfSetTarget(u"@None");
  PaintProject data{1};
  data.layers[0]->SetScaleDenomi(25000);
  RenderParams patterns;
  _PNTPAT house = TestHouseSymbol();
  house.Range0 = house.Range1 = 1;
  _PNTPAT smoothed = TestHouseSymbol(15);
  smoothed.Range0 = smoothed.Range1 = 3;
  smoothed.GdiplusFlag = 1;
  _PNTPAT bitmap = TestBitmapEntry(TestPackedDib(12, 8, 8, {0x2080C0}, 0), 6, 4);
  bitmap.Range0 = bitmap.Range1 = 2;
  for (const _PNTPAT* entry : {&house, &bitmap, &smoothed}) patterns.AddPntPats(entry, 1, 0);
  KvtQShape set;
  set.AddElm(QdPattern(1, 15, 85));
  set.AddElm(QdPattern(1, 45, 85, 6));
  set.AddElm(QdPattern(1, 80, 80, 4, false));
  set.AddElm(QdPattern(2, 15, 50));
  set.AddElm(QdPattern(2, 45, 50, 5));
  set.AddElm(QdPattern(2, 80, 50, 3, false));
  set.AddElm(QdPattern(3, 15, 15, 0, false));
  set.AddElm(QdPattern(3, 45, 15, 7));
  set.AddElm(QdPattern(9, 80, 15));
  set.AddElm(QdPattern(1, 150, 150, 20));
  CheckOverlayGolden(data.project, smooth, rotation, 12500, golden,
                     [&](KvtPaint& painter) { DrawQShapes(painter.MakeDrawArgs(), &set, 0, &patterns); });
}
}  // namespace

TEST(QShapeOverlayGolden, PatternsThroughGdi) { DrawPatterns(false, 0.0, "qshape-patterns-gdi.png"); }
TEST(QShapeOverlayGolden, PatternsTurnedThroughGdiPlus) { DrawPatterns(true, 30.0, "qshape-patterns-gdip.png"); }

namespace {
// The box of the pixels that are not white, in device pixels; false when none.
bool InkBox(const PaintPicture& pic, int w, int h, RECT& box) {
  box = RECT{w, h, -1, -1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pic.Pixel(x, y) != kQdWhite) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x);
        box.bottom = std::max<LONG>(box.bottom, y);
      }
  return box.right >= 0;
}

std::unique_ptr<QShapeT> QdText(double x, double y, int align) {
  auto t = std::make_unique<QShapeT>();
  t->Type = 91;
  t->Pos = _FPOINT(x, y);
  t->Text = u"Ag";
  t->Height = 4;
  t->Align = align;
  t->Color = 0x000000;
  return t;
}
}  // namespace

// Each Align alone at the picture's centre (device pixel 50, 50): bits 0 and
// 1 put the text's centre or right end on the position, else its left end;
// bits 2 and 3 its middle or bottom, else its top.
TEST_F(QShapeOverlay, TextAlignPlacesTheTextAboutItsPosition) {
  for (int horizontal : {0, 1, 2})
    for (int vertical : {0, 4, 8}) {
      const int align = horizontal | vertical;
      PaintPicture pic{100, 100};
      PaintProject project{1};
      KvtPaint p;
      RegisterFurnitureDrawers(p.Drawers());
      project.layers[0]->SetScaleDenomi(25000);
      ASSERT_EQ(AttachUnitView(p, pic, project.project, 25000), 1);
      p.UpdateTransform();
      p.SetDispMode(&mode);
      project.project.GetQShape()->AddElm(QdText(50, 50, align));
      p.Drawers().Run(PaintOp::kOverlayShapes, p.MakeDrawArgs());
      RECT ink;
      ASSERT_TRUE(InkBox(pic, 100, 100, ink)) << align;
      const double cx = (ink.left + ink.right) / 2.0, cy = (ink.top + ink.bottom) / 2.0;
      if (horizontal == 1) EXPECT_NEAR(cx, 50, 3) << align;
      if (horizontal == 2) EXPECT_NEAR(ink.right, 50, 3) << align;
      if (horizontal == 0) EXPECT_NEAR(ink.left, 50, 3) << align;
      if (vertical == 4) EXPECT_NEAR(cy, 50, 4) << align;
      if (vertical == 8) EXPECT_NEAR(ink.bottom, 50, 4) << align;
      if (vertical == 0) EXPECT_NEAR(ink.top, 50, 4) << align;
    }
}

// The nine alignments in a 3 x 3 grid, each position marked by a red cross.
TEST(QShapeOverlayGolden, TextForEachAlign) {
  HxConfSetTarget(u"@None");
  PaintProject data{1};
  data.layers[0]->SetScaleDenomi(25000);
  KvtQShape& set = *data.project.GetQShape();
  const int aligns[3][3] = {{0, 1, 2}, {4, 5, 6}, {8, 9, 10}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const double x = 20 + 30 * col, y = 80 - 30 * row;
      set.AddElm(QdText(x, y, aligns[row][col]));
      auto h = QdLine(1, {{x - 3, y}, {x + 3, y}}, 0.2f);
      h->Color = kQdRed;
      set.AddElm(std::move(h));
      auto v = QdLine(1, {{x, y - 3}, {x, y + 3}}, 0.2f);
      v->Color = kQdRed;
      set.AddElm(std::move(v));
    }
  PaintPicture picture(100, 100);
  KvtPaint painter;
  RegisterFurnitureDrawers(painter.Drawers());
  ASSERT_EQ(AttachUnitView(painter, picture, data.project, 25000), 1);
  painter.UpdateTransform();
  PaintDispMode mode;
  painter.SetDispMode(&mode);
  painter.Drawers().Run(PaintOp::kOverlayShapes, painter.MakeDrawArgs());
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", "qshape-text-align.png"));
  CheckPictureIdentity("drawers", "qshape-text-align.png", surface);
  picture.bm->UnlockSurface(surface);
}

namespace {
// One quick shape drawn on a fresh 100 x 100 picture at one map unit per pixel.
struct OneShapePicture {
  explicit OneShapePicture(std::unique_ptr<QShapeElm> shape, void (*setEnv)(KvtSysEnv&) = nullptr) {
    RegisterFurnitureDrawers(p.Drawers());
    project.layers[0]->SetScaleDenomi(25000);
    if (setEnv) setEnv(*project.project.GetSysEnv());
    EXPECT_EQ(AttachUnitView(p, pic, project.project, 25000), 1);
    p.UpdateTransform();
    p.SetDispMode(&mode);
    project.project.GetQShape()->AddElm(std::move(shape));
    p.Drawers().Run(PaintOp::kOverlayShapes, p.MakeDrawArgs());
  }
  PaintPicture pic{100, 100};
  PaintProject project{1};
  PaintDispMode mode;
  KvtPaint p;
};
}  // namespace

// ArrowFix 1 pulls the line back and puts the head's tip on the line's end;
// 0 keeps the line and draws the head two pen widths (2 x 3.78 pixels)
// beyond it. ArrowFlag bit 0 adds the head at the start.
TEST(QShapeArrowFix, TheHeadMeetsTheLineByTheSetting) {
  HxTestDir dir;
  HxConfSetTarget(dir.WPath("kvt.ini").c_str());
  auto arrow = [](uint32_t flag) {
    auto a = QdLine(5, {{20, 50}, {70, 50}});
    a->Arrow = 5;
    a->ArrowFlag = flag;
    return a;
  };
  const struct {
    int fix;
    uint32_t flag;
    double right, left;  // the ink's ends
  } cases[] = {{1, 0, 70, 20}, {0, 0, 70 + 2 * 96 / 25.4, 20}, {1, 1, 70, 20}, {0, 1, 70 + 2 * 96 / 25.4, 20 - 2 * 96 / 25.4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ArrowFix " << c.fix << " ArrowFlag " << c.flag);
    HxConfWriteInt(u"SystemEnvMgr", u"ArrowFix", c.fix);
    OneShapePicture one(arrow(c.flag));
    RECT ink;
    ASSERT_TRUE(InkBox(one.pic, 100, 100, ink));
    EXPECT_NEAR(ink.right, c.right, 2.0);
    EXPECT_NEAR(ink.left, c.left, 2.0);
    // A head is wider than the 1 mm line: rows of ink near the start only with the flag.
    int rowsAtStart = 0;
    for (int y = 0; y < 100; ++y) rowsAtStart += CountColour(one.pic, kQdBlue, 30, y, 36, y + 1) > 0;
    if (c.flag) EXPECT_GT(rowsAtStart, 6);
    else EXPECT_LE(rowsAtStart, 5);
  }
  HxConfSetTarget(u"@None");
}

// Texts by the system settings' limits: without limits 1 mm (3.8 pixels) is
// drawn and 0.5 mm (1.9) is not; MinTextFix draws the small one at the
// minimum; MaxTextFix draws a large one at the maximum, which without it is
// left out.
TEST(QShapeTextLimits, SmallAndLargeTextsByTheSettings) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    double height;  // mm
    double minSize, maxSize;
    int minFix, maxFix;
    int inkRows;  // 0: not drawn; else at most that many rows of ink
  } cases[] = {
      {"1 mm, no limits", 1, 0, 0, 0, 0, 6},
      {"0.5 mm, no limits", 0.5, 0, 0, 0, 0, 0},
      {"0.5 mm raised to the 2 mm minimum", 0.5, 2, 0, 1, 0, 10},
      {"0.5 mm under the minimum", 0.5, 2, 0, 0, 0, 0},
      {"10 mm lowered to the 2 mm maximum", 10, 0, 2, 0, 1, 10},
      {"10 mm over the maximum", 10, 0, 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    static double minSize, maxSize;
    static int minFix, maxFix;
    minSize = c.minSize, maxSize = c.maxSize, minFix = c.minFix, maxFix = c.maxFix;
    auto text = QdText(50, 50, 0);
    text->Height = static_cast<float>(c.height);
    text->Fix = 1;
    OneShapePicture one(std::move(text), [](KvtSysEnv& env) {
      env.MinTextSize = minSize, env.MaxTextSize = maxSize, env.MinTextFix = minFix, env.MaxTextFix = maxFix;
    });
    RECT ink;
    const bool drawn = InkBox(one.pic, 100, 100, ink);
    EXPECT_EQ(drawn, c.inkRows > 0);
    if (drawn) {
      EXPECT_LE(ink.bottom - ink.top + 1, c.inkRows);
      EXPECT_GE(ink.bottom - ink.top + 1, 2);
    }
  }
}
