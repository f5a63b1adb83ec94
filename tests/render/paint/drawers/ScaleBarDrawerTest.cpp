// The view's scale bar: the chosen lengths and their labels, the compact
// bar's folding, and the bar drawn on a 400 x 100 picture at one ground metre
// per pixel (the scale 1 : 1000 x 96 / 25.4 at 96 dpi).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/ScaleBarPattern.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/ScaleBarDrawer.h"
#include "util/HxConf.h"
#include "tests/util/PictureDigest.h"
#include "util/HxTestDir.h"

namespace {
constexpr double kMetrePerPixel = 1000.0 * 96 / 25.4;
constexpr int kNautical = 2 << 8, kMetric = 1 << 8;

bool Blueish(COLORREF c) { return GetBValue(c) > GetRValue(c) + 40; }

class ScaleBar : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    RegisterFurnitureDrawers(painter.Drawers());
  }
  // Paints the bar across a picture of the given width (style 0: ticks,
  // centre and base lines), on a blue ground when asked, through the drawing object when given.
  void Paint(int width, int scaleBar2, int style = 0, bool blue = false, bool smooth = false, int height = 100) {
    picture = std::make_unique<PaintPicture>(width, height);
    if (blue) {
      HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
      const RECT all{0, 0, width, height};
      FillRect(picture->dc, &all, b);
      DeleteObject(b);
    }
    graphics.reset(smooth ? HxGdiContext::Get()->CreateGraphics(picture->dc) : nullptr);
    const HxRotRect view(width / 2.0, height / 2.0, width, height);
    const _FRECT device(0, 0, width, height);
    paintCanvas = MakePaintCanvas(graphics.get(), picture->dc);
    ASSERT_EQ(painter.Attach(*paintCanvas, &data.project, &view, &device, &device, 0.0, dpi_,
                             kMetrePerPixel * metresPerPixel_ * dpi_ / 96), 1);
    mode.ScaleBar2 = static_cast<BYTE>(scaleBar2);
    painter.SetDispMode(&mode);
    PaintDrawArgs a = painter.MakeDrawArgs();
    a.arg = style;
    painter.Drawers().Run(PaintOp::kScaleBar, a);
    if (graphics) graphics->Flush();
  }
  int Count(COLORREF c, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += picture->Pixel(x, y) == c;
    return n;
  }
  int Blue(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Blueish(picture->Pixel(x, y));
    return n;
  }
  int dpi_ = 96;
  double metresPerPixel_ = 1;  // ground metres a device pixel
  std::unique_ptr<PaintPicture> picture;
  std::unique_ptr<HxGdiGraphics> graphics;
  PaintProject data{1};
  PaintDispMode mode;
  KvtPaint painter;
  std::unique_ptr<PaintCanvas> paintCanvas;  // the picture's, the painter draws through it
};
}  // namespace

TEST(ScaleBarLength, LengthsGiveTheirSegmentsAndLabels) {
  const struct {
    double length;
    int count;
    double step;
    const char16_t* total;
    const char16_t* unit;
  } cases[] = {
      {0.35, 3, 0.1, u"300", u" mm"},
      {1500, 10, 100, u"1000", u" m"},
      {15000, 10, 1000, u"10", u" km"},
      {7400, 10, 1000, u"10", u" km"},  // longer than the candidate
  };
  for (const auto& c : cases) {
    ScaleBarChoice b;
    ASSERT_TRUE(ChooseScaleBarLength(0, c.length, &b.unit, &b.step, &b.count)) << c.length;
    EXPECT_EQ(b.count, c.count) << c.length;
    EXPECT_DOUBLE_EQ(b.step, c.step) << c.length;
    EXPECT_EQ(ScaleBarValueText(kMetric, b, b.count, true), c.total) << c.length;
    EXPECT_EQ(ScaleBarUnitText(kMetric, b.unit, false), c.unit) << c.length;
  }
  // The inner labels of 0.35 m.
  ScaleBarChoice b{kScaleBarMm, 0.1, 3};
  EXPECT_EQ(ScaleBarValueText(kMetric, b, 1, false), u"100");
  EXPECT_EQ(ScaleBarValueText(kMetric, b, 2, false), u"200");
}

TEST(ScaleBarLength, NauticalMilesBelowOneShowOneDecimal) {
  ScaleBarChoice b{kScaleBarMm, 0.1, 3};  // 0.3 NM
  EXPECT_EQ(ScaleBarValueText(kNautical, b, 3, true), u"0.3");
  EXPECT_EQ(ScaleBarValueText(kNautical, b, 1, false), u"0.1");
  EXPECT_EQ(ScaleBarUnitText(kNautical, b.unit, false), u"NM");
  EXPECT_EQ(ScaleBarUnitText(kNautical, b.unit, true), u" NM");
  ScaleBarChoice km{kScaleBarKm, 1000, 2};  // 2000 NM
  EXPECT_EQ(ScaleBarValueText(kNautical, km, 2, true), u"2000");
}

TEST(ScaleBarLength, TheCompactBarFoldsIntoOneOrTwoSegments) {
  const struct { int count; double step; int folded; double foldedStep; } cases[] = {
      {10, 100, 1, 1000}, {6, 10, 2, 30}, {4, 10, 2, 20}, {5, 10, 1, 50}, {2, 10, 2, 10}, {1, 10, 1, 10}};
  for (const auto& c : cases) {
    ScaleBarChoice b{kScaleBarM, c.step, c.count};
    ScaleBarFold(b);
    EXPECT_EQ(b.count, c.folded) << c.count;
    EXPECT_DOUBLE_EQ(b.step, c.foldedStep) << c.count;
  }
}

TEST_F(ScaleBar, NoScaleBarSwitchDrawsNothing) {
  Paint(400, 0);
  EXPECT_EQ(Count(0xFFFFFF, 0, 0, 400, 100), 400 * 100);
}

TEST_F(ScaleBar, TheBarStandsWhereItsGeometrySays) {
  // 400 pixels: the candidate is the middle half, 100 to 300, 200 m: two
  // segments of 100 m from x0 = 100 + 5 to 305, ticks at 105, 205, 305.
  Paint(400, 1);
  // Column 150 (inside the first segment) crosses the centre and base lines
  // only: two black pixels 5 apart.
  std::vector<int> rows;
  for (int y = 0; y < 100; ++y)
    if (picture->Pixel(150, y) == 0) rows.push_back(y);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1] - rows[0], 5);
  const int yc = rows[0];
  for (int x : {105, 205, 305}) EXPECT_GE(Count(0, x, yc - 5, x + 1, yc + 6), 10) << x;
  EXPECT_EQ(Count(0, 100, yc - 5, 104, yc + 6), 0);
  EXPECT_EQ(Count(0, 307, yc - 5, 320, yc + 6), 0);
  // Navy labels above the bar: "0", the inner "100" and the total with its unit.
  EXPECT_GT(Blue(95, yc - 25, 115, yc - 5), 0);
  EXPECT_GT(Blue(190, yc - 25, 220, yc - 5), 0);
  EXPECT_GT(Blue(280, yc - 25, 330, yc - 5), 0);
  // Nothing below the base line but the halo.
  EXPECT_EQ(Blue(0, yc + 7, 400, 100), 0);
}

TEST_F(ScaleBar, NarrowBarsHaveNoInnerLabels) {
  // 200 pixels: the candidate is 50 to 150 (100 pixels, narrow), 100 m: one
  // segment becomes ten of 10 m; only "0" and the total are written.
  Paint(200, 1);
  std::vector<int> rows;
  for (int y = 0; y < 100; ++y)
    if (picture->Pixel(80, y) == 0) rows.push_back(y);
  ASSERT_EQ(rows.size(), 2u);
  const int yc = rows[0];
  EXPECT_EQ(Blue(75, yc - 25, 130, yc - 5), 0);  // nothing over the fifth tick at 105
  EXPECT_GT(Blue(45, yc - 25, 65, yc - 5), 0);
  EXPECT_GT(Blue(140, yc - 25, 200, yc - 5), 0);
}

TEST_F(ScaleBar, TheCompactBarStandsOnABoxOpaqueWithoutTheDrawingObjectHalfClearWithIt) {
  // Style 2 on a blue ground: the box behind the bar is white through GDI,
  // half white over the blue through GDI+ on screen.
  Paint(400, 1, 2, true, false);
  EXPECT_GT(Count(0xFFFFFF, 0, 0, 400, 100), 200);
  Paint(400, 1, 2, true, true);
  EXPECT_EQ(Count(0xFFFFFF, 0, 0, 400, 100), 0);
  int light = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 400; ++x) {
      const COLORREF c = picture->Pixel(x, y);
      light += GetBValue(c) == 255 && GetRValue(c) > 100 && GetRValue(c) < 160;
    }
  EXPECT_GT(light, 200);
}

TEST_F(ScaleBar, TheVerticalBarStandsAtTheLeftEdgeInNauticalMiles) {
  HxTestDir dir;
  dir.Write("bar.ini", "[SystemEnvMgr]\nScaleBarV=1\n");
  HxConfSetTarget(dir.WPath("bar.ini").c_str());
  // 400 x 100 at one metre a pixel: half the height, 50 m, is 0.027 NM: two
  // segments of 0.01 NM (18.5 pixels each) standing from y = 100 - 24 - 5
  // upwards at x = 4 + text height + 5, the label above them.
  Paint(400, 2);
  HxConfSetTarget(u"@None");
  int black = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 60; ++x) black += picture->Pixel(x, y) == 0;
  EXPECT_GT(black, 10);
  for (int y = 0; y < 100; ++y)
    for (int x = 120; x < 400; ++x) ASSERT_EQ(picture->Pixel(x, y), 0xFFFFFFu) << x << " " << y;
}

TEST_F(ScaleBar, TheVerticalBarDrawsEverySegmentUpToItsLength) {
  // One metre a pixel. The vertical bar stands from yb = height - 24 - 5
  // upwards; its segments alternate black (odd) and white (even), each
  // outlined, the last one's top edge at ye - 1 with ye = yb - length.
  // Above the bar stands only the navy label.
  HxTestDir dir;
  dir.Write("bar.ini", "[SystemEnvMgr]\nScaleBarV=1\n");
  HxConfSetTarget(dir.WPath("bar.ini").c_str());
  const struct { int width, height, scaleBar2; double top; int blackRuns; } cases[] = {
      // 300 px: 150 m gives ten segments of 10 m, the tenth white: 271 - 100.
      {160, 300, 1, 271 - 100, 5},
      // 100 px (the nautical case): two segments of 0.01 NM, 18.52 px each.
      {400, 100, 2, 71 - 37.04, 1},
      // 200 px: 100 m, ten of 10 m.
      {120, 200, 1, 171 - 100, 5},
  };
  for (const auto& c : cases) {
    Paint(c.width, c.scaleBar2, 0, false, false, c.height);
    int topBlack = c.height, column = -1;
    for (int y = 0; y < c.height && column < 0; ++y)
      for (int x = 0; x < 60; ++x)
        if (picture->Pixel(x, y) == 0) {
          topBlack = y, column = x;
          break;
        }
    ASSERT_GE(column, 0) << c.height;
    EXPECT_NEAR(topBlack, c.top - 1, 1.0) << c.width << " x " << c.height;
    // Down the middle of the bar: the black fills, one per odd segment.
    int x = column + 3, runs = 0;
    bool inRun = false;
    for (int y = topBlack + 2; y < c.height; ++y) {
      const bool black = picture->Pixel(x, y) == 0 && picture->Pixel(x, y + 1 < c.height ? y + 1 : y) == 0;
      if (black && !inRun) ++runs;
      inRun = black;
    }
    EXPECT_EQ(runs, c.blackRuns) << c.width << " x " << c.height;
  }
  HxConfSetTarget(u"@None");
}

// The vertical bar's white halo pass lies under its main pass and shows only
// at the edges of the smoothed label; a background mode other than 0 leaves
// it out (mode 2 only when printing), and no box is drawn in its place.
TEST_F(ScaleBar, TheVerticalBarTakesItsHaloFromTheBackgroundMode) {
  const auto paintWith = [&](int bk, bool printing) {
    HxTestDir dir;
    dir.Write("bar.ini", "[SystemEnvMgr]\nScaleBarV=1\nScaleBarBk=" + std::to_string(bk) + "\n");
    HxConfSetTarget(dir.WPath("bar.ini").c_str());
    painter.SetPrinting(printing ? 1 : 0);
    Paint(160, 1, 0, true, true, 300);
    HxConfSetTarget(u"@None");
    painter.SetPrinting(0);
    std::vector<COLORREF> pixels;
    int white = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 160; ++x) {
        pixels.push_back(picture->Pixel(x, y));
        white += pixels.back() == 0xFFFFFFu;
      }
    return std::pair{pixels, white};
  };
  const auto halo = paintWith(0, false);
  const auto none = paintWith(1, false);
  EXPECT_FALSE(halo.first == none.first);
  EXPECT_LE(none.second, halo.second);  // no box whitens the ground
  EXPECT_TRUE(paintWith(2, false).first == halo.first);
  EXPECT_TRUE(paintWith(2, true).first == none.first);
}

// Every layout of the bar on both roads, held to the picture it has always
// drawn: ticks, blocks with and without sub-ticks, the compact bar on its
// box, nautical miles, a white box under the bar, and the vertical bar.
TEST_F(ScaleBar, EveryLayoutOnBothRoadsKeepsItsPicture) {
  const struct {
    const char* name;
    int width, height, scaleBar2, style;
    bool blue;
    const char* ini;
  } cases[] = {
      {"ticks", 400, 100, 1, 0, false, ""},
      {"blocks", 400, 100, 1, 1, true, ""},
      {"blocks-subticks", 400, 100, 1, 11, false, ""},
      {"compact", 400, 100, 1, 2, true, ""},
      {"nautical", 400, 100, 2, 0, true, ""},
      {"white-box", 400, 100, 1, 1, true, "[SystemEnvMgr]\nScaleBarBk=1\n"},
      {"vertical", 160, 300, 1, 0, true, "[SystemEnvMgr]\nScaleBarV=1\n"},
  };
  for (const auto& c : cases)
    for (const bool smooth : {false, true}) {
      HxTestDir dir;
      if (*c.ini) {
        dir.Write("bar.ini", c.ini);
        HxConfSetTarget(dir.WPath("bar.ini").c_str());
      }
      Paint(c.width, c.scaleBar2, c.style, c.blue, smooth, c.height);
      HxConfSetTarget(u"@None");
      cairo_surface_t* surface = picture->bm->LockSurface();
      CheckPictureIdentity("drawers", std::string("scale-bar-") + c.name + (smooth ? "-gdip" : "-gdi"), surface);
      picture->bm->UnlockSurface(surface);
    }
}

// Background mode 2 is the halo on screen and the white box when printing:
// the block bar on a blue ground draws, pixel for pixel, what mode 0 or
// mode 1 draws there, and only the box whitens whole rows behind the bar.
TEST_F(ScaleBar, BackgroundModeTwoIsTheHaloOnScreenAndTheBoxWhenPrinting) {
  const auto paintWith = [&](const char* bk, bool printing) {
    HxTestDir dir;
    dir.Write("bar.ini", std::string("[SystemEnvMgr]\nScaleBarBk=") + bk + "\n");
    HxConfSetTarget(dir.WPath("bar.ini").c_str());
    painter.SetPrinting(printing ? 1 : 0);
    Paint(400, 1, 1, true);
    HxConfSetTarget(u"@None");
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 400; ++x) pixels.push_back(picture->Pixel(x, y));
    return pixels;
  };
  const struct {
    bool printing;
    const char* sameAs;  // the mode whose picture mode 2 draws
    bool box;
  } cases[] = {{false, "0", false}, {true, "1", true}};
  for (const auto& c : cases) {
    const std::vector<COLORREF> expected = paintWith(c.sameAs, c.printing);
    const std::vector<COLORREF> got = paintWith("2", c.printing);
    EXPECT_TRUE(got == expected) << "printing " << c.printing;
    // Rows crossed by a white run of over 40 pixels: the box's rows, none or a line or two of the halo.
    int whiteRows = 0;
    for (int y = 0; y < 100; ++y) {
      int longest = 0;
      for (int x = 0, run = 0; x < 400; ++x) {
        run = got[y * 400 + x] == 0xFFFFFFu ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      whiteRows += longest > 40;
    }
    EXPECT_EQ(whiteRows > 5, c.box) << "printing " << c.printing << ": " << whiteRows << " white rows";
  }
  painter.SetPrinting(0);
}

// The compact bar's rectangle is 120 x D / 96 pixels wide: below 103 dpi it
// counts as narrow and its middle tick has no label; at 120 dpi it has one.
// At 2 m a pixel: 240 m in two segments of 100 m at 96 dpi (the middle tick
// at 69 + 50), 300 m folded into two of 200 m at 120 dpi (at 86 + 100).
TEST_F(ScaleBar, TheCompactBarBelow103DpiHasNoInnerLabel) {
  const struct {
    int dpi, x0, middle;
    bool label;
  } cases[] = {{96, 69, 119, false}, {120, 86, 186, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    dpi_ = c.dpi;
    metresPerPixel_ = 2;
    Paint(400, 1, 2);
    // The centre line: the row black from the bar's start to the middle tick.
    int yc = -1;
    for (int y = 0; y < 100 && yc < 0; ++y) {
      bool line = true;
      for (int x = c.x0 + 2; x < c.middle - 2 && line; ++x) line = picture->Pixel(x, y) == 0;
      if (line) yc = y;
    }
    ASSERT_GE(yc, 0);
    const int pad = 5 * c.dpi / 96;
    int dark = 0;
    for (int y = yc + pad + 2; y < 100; ++y)
      for (int x = c.middle - 10; x <= c.middle + 10; ++x) {
        const COLORREF p = picture->Pixel(x, y);
        dark += GetRValue(p) + GetGValue(p) + GetBValue(p) < 300;
      }
    EXPECT_EQ(dark > 0, c.label) << dark;
    // The total is written at both resolutions.
    int total = 0;
    for (int y = yc + pad + 2; y < 100; ++y)
      for (int x = c.x0 + 2 * (c.middle - c.x0) - 20; x <= c.x0 + 2 * (c.middle - c.x0) + 2; ++x) {
        const COLORREF p = picture->Pixel(x, y);
        total += GetRValue(p) + GetGValue(p) + GetBValue(p) < 300;
      }
    EXPECT_GT(total, 0);
  }
  dpi_ = 96;
  metresPerPixel_ = 1;
}
