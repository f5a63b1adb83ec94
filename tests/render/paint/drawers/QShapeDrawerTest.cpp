// The quick-shape overlay on a 100 x 100 picture at one map unit per pixel
// (map y up: the map point (x, y) is the device pixel (x, 100 - y)).
#include <gtest/gtest.h>

#include <memory>

#include "../PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/QShapeDrawer.h"
#include "shape/QShape.h"
#include "tests/util/GoldenImage.h"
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
  PaintPicture picture(100, 100);
  std::unique_ptr<HxGdiGraphics> graphics(smooth ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
  KvtPaint painter;
  RegisterFurnitureDrawers(painter.Drawers());
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT device(0, 0, 100, 100);
  ASSERT_EQ(painter.Attach(graphics.get(), picture.dc, &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
  painter.UpdateTransform();
  PaintDispMode mode;
  painter.SetDispMode(&mode);
  painter.Drawers().Run(PaintOp::kOverlayShapes, painter.MakeDrawArgs());
  if (graphics) graphics->Flush();
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", golden));
  picture.bm->UnlockSurface(surface);
}
}  // namespace

TEST(QShapeOverlayGolden, EveryClassThroughGdi) { DrawEveryClass(false, "qshape-gdi.png"); }
TEST(QShapeOverlayGolden, EveryClassThroughGdiPlus) { DrawEveryClass(true, "qshape-gdip.png"); }
