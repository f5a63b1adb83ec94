// Marks, flag marks and balloons, highlights, filled ellipses and circle
// fields, drawn on a 100 x 100 picture at one map unit per pixel (map y up,
// so the map point (x, y) is the device pixel (x, 100 - y)).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../PaintFixture.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerRecords.h"
#include "platform/text/TextGdi.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "style/RenderParams.h"
#include "style/StyleFileRecords.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleDrawFixtures.h"
#include "render/paint/PaintDispMode.h"
#include "util/HxConf.h"
#include "util/PictureDigest.h"

namespace {
constexpr COLORREF kWhitePx = 0xFFFFFF;
constexpr COLORREF kBalloonFill = 0xDCFFFF;

std::vector<uint8_t> SolidDib(int w, int h, COLORREF c) {
  const int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> dib(40 + stride * h);
  BITMAPINFOHEADER bi{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(dib.data(), &bi, sizeof bi);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = dib.data() + 40 + y * stride + x * 3;
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  return dib;
}

_PNTPAT RedMark(int key, int exPat = 0) {
  _PNTPAT e;
  e.Range0 = e.Range1 = key;
  const std::vector<uint8_t> dib = SolidDib(4, 4, RGB(255, 0, 0));
  e.Image = StyleBlock::FromBytes(dib.data(), dib.size());
  e.ImageSize = static_cast<int32_t>(dib.size());
  e.Spot[0] = 2, e.Spot[1] = 2;
  e.ExPat = exPat;
  return e;
}

int CountPixels(const PaintPicture& pic, COLORREF c, int x0 = 0, int y0 = 0, int x1 = 100, int y1 = 100) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pic.Pixel(x, y) == c;
  return n;
}

class Furniture : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    RegisterFurnitureDrawers(painter.Drawers());
    ASSERT_EQ(AttachUnitView(painter, picture, data.project), 1);
    painter.UpdateTransform();
    painter.BeginLayer(data.layers[0]);
  }
  void Run(PaintOp op, int arg = 0, std::vector<POINT>* points = nullptr) {
    PaintDrawArgs a = painter.MakeDrawArgs();
    a.arg = arg;
    a.points = points;
    painter.Drawers().Run(op, a);
  }
  RenderParams* Rp() { return data.project.GetRenderParams(); }
  PaintPicture picture{100, 100};
  PaintProject data{1};
  KvtPaint painter;
};
}  // namespace

TEST(MarkerBalloon, StemAndMarginFollowTheDpi) {
  const struct { int dpi, stem, margin; } cases[] = {{96, 11, 4}, {300, 35, 12}};
  for (const auto& c : cases) {
    const MarkerBalloon b = MarkerBalloonAt(POINT{100, 200}, SIZE{20, 16}, c.dpi);
    EXPECT_EQ(b.stem, c.stem) << c.dpi;
    EXPECT_EQ(b.margin, c.margin) << c.dpi;
    // L = x - (m + cx) / 2, T = y - s - 2 - cy.
    const int L = 100 - (c.margin + 20) / 2, T = 200 - c.stem - 2 - 16;
    EXPECT_EQ(b.box.left, L - 2);
    EXPECT_EQ(b.box.top, T - 2);
    EXPECT_EQ(b.box.right, L + 20 + c.margin + 4);
    EXPECT_EQ(b.box.bottom, T + 16 + 4);
    EXPECT_EQ(b.corner, 3 * c.margin);
    EXPECT_EQ(b.stemTop.y, T + 20);
    EXPECT_EQ(b.stemEnd.y, 201);
    EXPECT_EQ(b.text.x, L + c.margin / 2);
    EXPECT_EQ(b.text.y, T);
    EXPECT_EQ(b.dot.left, 99);
    EXPECT_EQ(b.dot.bottom, 202);
  }
}

TEST(MarkerBalloon, NumbersAreTwoDigitsAtLeast) {
  const struct { int number; const char16_t* text; } cases[] = {{1, u"01"}, {9, u"09"}, {12, u"12"}, {123, u"123"}};
  for (const auto& c : cases) EXPECT_EQ(FlagMarkText(c.number), c.text);
}

TEST_F(Furniture, FlagMarksInsideTheViewDrawBalloonsOutsideNone) {
  // The mark at (50, -3) lies 3 pixels below the picture: its balloon would
  // reach into it, but marks outside the view are not drawn.
  std::vector<_FLAGMARK> marks(1);
  marks[0].pt = _FPOINT(50, -3, 0);
  marks[0].number = 7;
  painter.SetFlagMarks(&marks);
  Run(PaintOp::kMarkers);
  EXPECT_EQ(CountPixels(picture, kBalloonFill), 0);
  marks[0].pt = _FPOINT(50, 40, 0);
  painter.SetFlagMarks(&marks);
  Run(PaintOp::kMarkers);
  // The fill lies above the point (device y 60), the stem's top 11 + 2 pixels up.
  EXPECT_GT(CountPixels(picture, kBalloonFill, 30, 20, 70, 47), 40);
  EXPECT_EQ(CountPixels(picture, kBalloonFill, 0, 61, 100, 100), 0);
  EXPECT_EQ(picture.Pixel(49, 59), 0u);  // the dot's frame
  EXPECT_EQ(picture.Pixel(50, 52), 0u);  // the stem
}

TEST_F(Furniture, FlagMarksWithoutNumberDrawTheirPattern) {
  // Kind 1 takes pattern 302 (green here), the others 301 (red).
  const _PNTPAT select = RedMark(301);
  _PNTPAT flag = RedMark(302);
  const std::vector<uint8_t> dib = SolidDib(4, 4, RGB(0, 255, 0));
  flag.Image = StyleBlock::FromBytes(dib.data(), dib.size());
  Rp()->AddPntPats(&select, 1, 1);
  Rp()->AddPntPats(&flag, 1, 1);
  std::vector<_FLAGMARK> marks(2);
  marks[0].pt = _FPOINT(20, 80, 0);
  marks[1].pt = _FPOINT(80, 20, 0);
  marks[1].type = 1;
  painter.SetFlagMarks(&marks);
  Run(PaintOp::kMarkers);
  EXPECT_GT(CountPixels(picture, RGB(255, 0, 0), 15, 15, 25, 25), 0);
  EXPECT_EQ(CountPixels(picture, RGB(0, 255, 0), 15, 15, 25, 25), 0);
  EXPECT_GT(CountPixels(picture, RGB(0, 255, 0), 75, 75, 85, 85), 0);
  EXPECT_EQ(CountPixels(picture, RGB(255, 0, 0), 75, 75, 85, 85), 0);
}

TEST_F(Furniture, ItemMarksDrawEveryPointAndExtendedPatternsNone) {
  std::vector<POINT> points{{20, 20}, {70, 70}};
  const _PNTPAT extended = RedMark(301, 0x10000000);
  Rp()->AddPntPats(&extended, 1, 1);
  Run(PaintOp::kItemMarks, 0, &points);
  EXPECT_EQ(CountPixels(picture, RGB(255, 0, 0)), 0);
  RenderParams::FindPntPat(Rp(), 301, 1)->ExPat = 0;
  Run(PaintOp::kItemMarks, 0, &points);
  EXPECT_GT(CountPixels(picture, RGB(255, 0, 0), 15, 15, 25, 25), 0);
  EXPECT_GT(CountPixels(picture, RGB(255, 0, 0), 65, 65, 75, 75), 0);
}

TEST_F(Furniture, HighlightLineNeedsTwoPointsAndFallsBackToTheBlackPen) {
  Rp()->RemoveAllArcPens();  // no pen 103
  std::vector<_FPOINT> line{_FPOINT(10, 50, 0)};
  painter.SetHiliteLine(&line);
  Run(PaintOp::kHiliteLine);
  EXPECT_EQ(CountPixels(picture, 0), 0);
  line.push_back(_FPOINT(90, 50, 0));
  Run(PaintOp::kHiliteLine);
  // One pixel wide from x 10 up to (not including) x 90 on device row 50.
  EXPECT_EQ(CountPixels(picture, 0, 0, 50, 100, 51), 80);
  EXPECT_EQ(CountPixels(picture, 0), 80);
  // With pen 103 the line takes its colour.
  _ARCPEN green;
  green.Range0 = green.Range1 = 103;
  green.Color = RGB(0, 160, 0);
  Rp()->AddArcPens(&green, 1, 1);
  std::vector<_FPOINT> lower{_FPOINT(10, 20, 0), _FPOINT(90, 20, 0)};
  painter.SetHiliteLine(&lower);
  Run(PaintOp::kHiliteLine);
  EXPECT_EQ(CountPixels(picture, RGB(0, 160, 0), 0, 80, 100, 81), 80);
}

TEST_F(Furniture, HighlightCircleOffTheViewDrawsNothingAndOneCoveringItFills) {
  _POLBRUSH blue;
  blue.Range0 = blue.Range1 = 201;
  blue.Color = RGB(0, 0, 255);
  Rp()->AddPolBrushes(&blue, 1, 1);
  const _FRECT off(120, 40, 140, 60);
  painter.SetHiliteRect(&off);
  Run(PaintOp::kHiliteArea);
  EXPECT_EQ(CountPixels(picture, RGB(0, 0, 255)), 0);
  const _FRECT cover(-100, -100, 200, 200);
  painter.SetHiliteRect(&cover);
  Run(PaintOp::kHiliteArea);
  EXPECT_EQ(CountPixels(picture, RGB(0, 0, 255)), 100 * 100);
}

TEST(FilledEllipse, CentredGradientsTakeTheBoxCentre) {
  const POINT c = FilledEllipseCentre(POINT{10, 20}, POINT{30, 60});
  EXPECT_EQ(c.x, 20);
  EXPECT_EQ(c.y, 40);
}

// Filled ellipses of every kind of brush, with and without a pen, on both
// roads, held to the byte.
TEST(FilledEllipse, EveryBrushKindOnBothRoads) {
  HxConfSetTarget(u"@None");
  struct Kind {
    const char* name;
    uint8_t pattern, mode, alpha;
    float aurora;
  };
  const Kind kinds[] = {{"solid", 0, 0, 255, 0}, {"half", 0, 0, 128, 0}, {"hatch-see-through", kPatternDiagCross,
                        kBrushModeTransparent, 255, 0}, {"aurora", kPatternAurora, 0, 255, 3},
                        {"gradient-centred", 0, kBrushModePathGradientEc, 255, 0}};
  _ARCPEN pen;
  pen.Color = RGB(0, 0, 160), pen.Width = 0.5f;
  for (int gdip = 0; gdip < 2; ++gdip)
    for (const Kind& k : kinds)
      for (bool outlined : {false, true}) {
        GdipSwitches switches(gdip, gdip);
        PaintPicture picture(100, 100);
        PaintProject data(1);
        std::unique_ptr<HxGdiGraphics> graphics(gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
        KvtPaint painter;
        const HxRotRect view(50, 50, 100, 100);
        const _FRECT device(0, 0, 100, 100);
        const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
        ASSERT_EQ(painter.Attach(*paintCanvas, &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
        painter.BeginLayer(data.layers[0]);
        _POLBRUSH brush;
        brush.Color = RGB(220, 40, 0), brush.ColorTP = RGB(255, 255, 255);
        brush.Pattern = k.pattern, brush.Mode = k.mode, brush.Alpha = k.alpha, brush.AuroraWidth = k.aurora;
        DrawFilledEllipse(painter.DrawContext(), POINT{12, 20}, POINT{87, 71}, &brush, outlined ? &pen : nullptr);
        if (graphics) graphics->Flush();
        cairo_surface_t* surface = picture.bm->LockSurface();
        CheckPictureIdentity("drawers", std::string("ellipse-") + k.name + (outlined ? "-pen" : "") +
                                            (gdip ? "-gdip" : "-gdi"), surface);
        picture.bm->UnlockSurface(surface);
      }
}

// The current layer's frame with a solid and a dashed pen, on both roads,
// held to the byte.
TEST(LayerFrame, SolidAndDashedOnBothRoads) {
  HxConfSetTarget(u"@None");
  for (int gdip = 0; gdip < 2; ++gdip)
    for (bool dashed : {false, true}) {
      GdipSwitches switches(gdip, gdip);
      PaintPicture picture(120, 120);
      PaintProject data(1);
      _ARCPEN pen;
      pen.Range0 = pen.Range1 = 141;
      pen.Color = RGB(200, 0, 80), pen.Width = 0.6f;
      if (dashed) pen.Style = PS_DASH;
      data.project.GetRenderParams()->AddArcPens(&pen, 1, 0);
      std::unique_ptr<HxGdiGraphics> graphics(gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
      KvtPaint painter;
      RegisterFurnitureDrawers(painter.Drawers());
      const HxRotRect view(50, 50, 120, 120);
      const _FRECT device(0, 0, 120, 120);
      const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
      ASSERT_EQ(painter.Attach(*paintCanvas, &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
      painter.UpdateTransform();
      painter.BeginLayer(data.layers[0]);
      const BYTE group[4] = {1, 1, 1, 1};
      PaintDrawArgs a = painter.MakeDrawArgs();
      a.group = group;
      painter.Drawers().Run(PaintOp::kLayerFrame, a);
      if (graphics) graphics->Flush();
      cairo_surface_t* surface = picture.bm->LockSurface();
      CheckPictureIdentity("drawers", std::string("layer-frame") + (dashed ? "-dashed" : "") + (gdip ? "-gdip" : "-gdi"),
                           surface);
      picture.bm->UnlockSurface(surface);
    }
}

TEST_F(Furniture, HalfTransparentBrushBlendsTheWholeBoxWithoutGdiPlus) {
  // A blue picture; a red brush at alpha 128 on the box (20, 20)-(59, 59):
  // inside the ellipse red over blue, in the box's corners white over blue,
  // outside the box blue.
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  const RECT all{0, 0, 100, 100};
  FillRect(picture.dc, &all, blue);
  DeleteObject(blue);
  _POLBRUSH red;
  red.Color = RGB(255, 0, 0);
  red.Alpha = 128;
  DrawFilledEllipse(painter.DrawContext(), POINT{20, 20}, POINT{59, 59}, &red, nullptr);
  const COLORREF centre = picture.Pixel(40, 40), corner = picture.Pixel(21, 21), out = picture.Pixel(10, 10);
  EXPECT_NEAR(GetRValue(centre), 128, 2);
  EXPECT_NEAR(GetBValue(centre), 127, 2);
  EXPECT_NEAR(GetRValue(corner), 128, 2);
  EXPECT_NEAR(GetGValue(corner), 128, 2);
  EXPECT_EQ(GetBValue(corner), 255);
  EXPECT_EQ(out, RGB(0, 0, 255));
}

TEST_F(Furniture, CircleFieldsDrawTheirValueAndSkipOthers) {
  KvtLayer& layer = *data.layers[0];
  KvtDb* table = layer.GetDb(KIND_PNT);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->AddFieldNamed(kFtCircle, u"Area", 0, 0));
  const int field = table->GetFieldCount() - 1;
  table->SetRecordCount(2);
  // Record 1: a solid green brush, a 10 m radius; record 2: no value.
  std::vector<uint8_t> v(kCircleFieldSize, 0);
  const int32_t size = kCircleFieldSize;
  std::memcpy(v.data(), &size, 4);
  _POLBRUSH green;
  green.Color = RGB(0, 200, 0);
  _POLBRUSHFILE bf;
  PolBrushToFile(green, bf);
  std::memcpy(v.data() + 272, &bf, sizeof bf);
  const double radius = 10;
  std::memcpy(v.data() + kCircleRadiusAt, &radius, sizeof radius);
  ASSERT_NE(table->GetField(field)->GetSlot(1), nullptr);
  std::memcpy(table->GetField(field)->GetSlot(1), v.data(), v.size());
  painter.BeginLayer(&layer);
  PaintDrawArgs a = painter.MakeDrawArgs();
  a.arg = field;
  a.row = painter.Session().Source().LabelRow(KIND_PNT, 2);
  a.world = _FPOINT(50, 50, 0);
  painter.Drawers().Run(PaintOp::kCircleField, a);
  EXPECT_EQ(CountPixels(picture, RGB(0, 200, 0)), 0);
  a.row.id = 1;
  painter.Drawers().Run(PaintOp::kCircleField, a);
  // A disc of radius 10 about (50, 50): about 314 pixels; symmetric.
  const int n = CountPixels(picture, RGB(0, 200, 0));
  EXPECT_NEAR(n, 314, 40);
  EXPECT_EQ(picture.Pixel(50, 50), RGB(0, 200, 0));
  EXPECT_EQ(picture.Pixel(50, 38), kWhitePx);
  EXPECT_EQ(CountPixels(picture, RGB(0, 200, 0), 0, 0, 50, 100), CountPixels(picture, RGB(0, 200, 0), 51, 0, 101, 100));
}

TEST(CircleFieldBox, StaysSquareInARotatedView) {
  // A turned view: the device distance to the turned corner over root 2 on each side.
  // 14.14 / root 2 = 10: (40, 40)-(60, 60); 14 / root 2 = 9.9: truncated to (40, 40)-(59, 59).
  const struct { int kx, ky, x1, y2; } cases[] = {{60, 60, 40, 60}, {64, 50, 40, 59}, {50, 36, 40, 59}};
  for (const auto& c : cases) {
    POINT c1, c2;
    CircleFieldDeviceBox(POINT{50, 50}, POINT{c.kx, c.ky}, c1, c2);
    EXPECT_EQ(c2.x - c1.x, c2.y - c1.y);
    EXPECT_EQ(c1.x, c.x1);
    EXPECT_EQ(c1.y, c.x1);
    EXPECT_EQ(c2.x, c.y2);
    EXPECT_EQ(c2.y, c.y2);
  }
}

TEST_F(Furniture, TenThousandMarkersDrawInBoundedWork) {
  // 10,000 numbered marks, most outside the view: those inside get balloons.
  std::vector<_FLAGMARK> marks(10000);
  for (int i = 0; i < 10000; ++i) {
    marks[i].pt = _FPOINT((i % 100) * 3.0, (i / 100) * 3.0, 0);
    marks[i].number = i + 1;
  }
  painter.SetFlagMarks(&marks);
  Run(PaintOp::kMarkers);
  EXPECT_GT(CountPixels(picture, kBalloonFill), 0);
}

namespace {
// A painter whose point drawing only marks one selected point at the map
// point (30, 70), the device pixel (30, 30).
class MarkingPainter : public KvtPaint {
public:
  void DrawPoints(const BYTE*, int, int) override { AddItemMark(KIND_PNT, 0x1, _FPOINT(30, 70, 0)); }
};
}  // namespace

// The item marks of the points in a whole paint of a base layer and one
// other: each occurrence of code 704 (the other layer) or 1704 (the current
// one) in the draw order draws the marks that the point code before it left
// (none when the points come later).
TEST(ItemMarksInTheDrawOrder, DrawWhatTheElementsBeforeThemLeft) {
  HxConfSetTarget(u"@None");
  const struct {
    std::initializer_list<int> order;
    std::vector<int> drawn;  // red pixels drawn by each occurrence of 1704
  } cases[] = {
      {{1704, 1401}, {0}},
      {{1401, 1704}, {16}},
      {{1401, 1704, 1704}, {16, 16}},
      {{1704, 1401, 1704}, {0, 16}},
      {{704, 401}, {0}},
      {{401, 704}, {16}},
      {{704, 401, 704, 704}, {0, 16, 16}},
  };
  for (const auto& c : cases) {
    RecordingServices services;
    PaintPicture picture;
    PaintProject data(2);
    const _PNTPAT mark = RedMark(301);
    data.project.GetRenderParams()->AddPntPats(&mark, 1, 1);
    PaintDispMode mode;
    mode.Foreground[kGroupPnt] = mode.Background[kGroupPnt] = 1;
    mode.DrawOrder = OrderOf(c.order);
    services.modes[&data.project] = mode;
    PaintDrawers real;
    RegisterFurnitureDrawers(real);
    MarkingPainter painter;
    std::vector<int> drawn;
    painter.Drawers().Register(PaintOp::kItemMarks, [&](const PaintDrawArgs& a) {
      if (a.arg != 0) return;  // the list of the selected points
      PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
      real.Run(PaintOp::kItemMarks, a);
      drawn.push_back(CountPixels(picture, RGB(255, 0, 0)));
    });
    ASSERT_EQ(AttachUnitView(painter, picture, data.project), 1);
    ASSERT_EQ(painter.Paint(1), 1);
    EXPECT_EQ(drawn, c.drawn) << c.order.size() << " codes, first " << *c.order.begin();
  }
}
