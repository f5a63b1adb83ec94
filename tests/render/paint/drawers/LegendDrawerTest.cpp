// Palette legends: palette ids, range texts, and a legend of two brushes
// laid out over a device rectangle, cell by cell.
#include <gtest/gtest.h>

#include "../PaintFixture.h"
#include "render/paint/drawers/LegendDrawer.h"
#include "style/PaletteWindow.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"

namespace {
class Legend : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    // The device rectangle is the picture: cells beyond half of it again are not drawn.
    const HxRotRect view(150, 60, 300, 120);
    const _FRECT device(0, 0, 300, 120);
    ASSERT_EQ(painter.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
    PaletteWindow w;
    rp.GetPaletteWindow(w);
    w.ArcPen = w.PntPat = w.ArcArrow = w.TextBox = 0;
    w.PolBrush = 1, w.Caption = 1, w.Range = 1;
    w.Frame = 0, w.PolFrame = 0, w.FrameTitle = 0, w.StretchText = 1;
    w.FrameWidth = 0, w.PolFrameWidth = 0;
    w.Font.lfHeight = -10;  // h = 10 units: sample 60, caption and range 120, rows 30
    rp.SetPaletteWindow(w);
  }
  void AddBrush(COLORREF colour, int r0, int r1, const char16_t* caption) {
    _POLBRUSH b;
    b.Range0 = r0, b.Range1 = r1;
    b.Color = colour;
    SetStyleCaption(b.Caption, caption);
    rp.AddPolBrushWithId(b);
  }
  int Count(COLORREF c, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += picture.Pixel(x, y) == c;
    return n;
  }
  PaintPicture picture{300, 120};
  PaintProject data{1};
  KvtPaint painter;
  RenderParams rp;
};
}  // namespace

TEST(PaletteId, KindBitsAndIndex) {
  const struct { int32_t id; int index, pen, brush, pat, arrow, box; } cases[] = {
      {0x1000005, 5, 1, 0, 0, 0, 0}, {0x2000000, 0, 0, 1, 0, 0, 0}, {0x4ABCDEF, 0xABCDEF, 0, 0, 1, 0, 0},
      {0x8000001, 1, 0, 0, 0, 1, 0}, {0x10000002, 2, 0, 0, 0, 0, 1}, {static_cast<int32_t>(0xE0000003u), 3, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(PaletteIdIndex(c.id), c.index);
    EXPECT_EQ(PaletteIdIsPen(c.id), c.pen);
    EXPECT_EQ(PaletteIdIsBrush(c.id), c.brush);
    EXPECT_EQ(PaletteIdIsPntPat(c.id), c.pat);
    EXPECT_EQ(PaletteIdIsArrow(c.id), c.arrow);
    EXPECT_EQ(PaletteIdIsTextBox(c.id), c.box);
  }
}

TEST(PaletteId, RangeTexts) {
  EXPECT_EQ(LegendRangeText(static_cast<int32_t>(0x80000000u), 0x7FFFFFFF, false), u"Default");
  EXPECT_EQ(LegendRangeText(static_cast<int32_t>(0x80000000u), 0x7FFFFFFF, true), u"デフォルト");
  EXPECT_EQ(LegendRangeText(12, 12, false), u"      12");
  EXPECT_EQ(LegendRangeText(1, 20, false), u"       1 -      20");
}

TEST_F(Legend, CellsStandWhereTheLayoutPutsThem) {
  AddBrush(RGB(255, 0, 0), 1, 1, u"Red");
  AddBrush(RGB(0, 0, 255), 2, 5, u"Blue");
  // 300 x 60 units over 300 x 120 pixels: one unit across, two down.
  const _FPOINT corners[4] = {{0, 120, 0}, {0, 0, 0}, {300, 0, 0}, {300, 120, 0}};
  ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, corners, 0), 1);
  EXPECT_GT(Count(RGB(255, 0, 0), 0, 0, 60, 60), 1500);
  EXPECT_EQ(Count(RGB(255, 0, 0), 0, 60, 300, 120), 0);
  EXPECT_GT(Count(RGB(0, 0, 255), 0, 60, 60, 120), 1500);
  EXPECT_EQ(Count(RGB(0, 0, 255), 60, 0, 300, 120), 0);
  // Captions and ranges are written in their cells.
  auto inked = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += picture.Pixel(x, y) != 0xFFFFFFu;
    return n;
  };
  EXPECT_GT(inked(60, 0, 180, 60), 0);
  EXPECT_GT(inked(180, 60, 300, 120), 0);
  // The column widths the layout computed are kept in the palette.
  std::vector<int32_t> widths;
  rp.GetColumnWidths(widths);
  EXPECT_EQ(widths, (std::vector<int32_t>{60, 120, 120}));
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckPictureIdentity("drawers", "legend-two-brushes", surface);
  picture.bm->UnlockSurface(surface);
}

TEST_F(Legend, NothingListedOrTinyCellsDrawNothing) {
  const _FPOINT corners[4] = {{0, 120, 0}, {0, 0, 0}, {300, 0, 0}, {300, 120, 0}};
  EXPECT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, corners, 0), 0);
  EXPECT_EQ(Count(0xFFFFFF, 0, 0, 300, 120), 300 * 120);
  AddBrush(RGB(255, 0, 0), 1, 1, u"Red");
  // Three pixels by two: the sample cell is under a pixel wide.
  const _FPOINT tiny[4] = {{10, 12, 0}, {10, 10, 0}, {13, 10, 0}, {13, 12, 0}};
  DrawPaletteLegend(painter.DrawContext(), &rp, tiny, 0);
  EXPECT_EQ(Count(RGB(255, 0, 0), 0, 0, 300, 120), 0);
  EXPECT_EQ(DrawPaletteLegend(painter.DrawContext(), nullptr, corners, 0), 0);
}
