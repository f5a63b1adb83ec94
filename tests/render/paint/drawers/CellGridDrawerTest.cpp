// Cell grids: grid-square labels, label corners, and grid squares, map
// sheets and UTM grid references painted over degree and plane views.
#include <gtest/gtest.h>

#include "../PaintFixture.h"
#include "render/paint/drawers/CellGridDrawer.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "style/RenderParams.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"

namespace {
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 160, 0);

class CellGrid : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    _ARCPEN pen;
    pen.Range0 = pen.Range1 = 143, pen.Color = kRed, pen.Color2 = kGreen, pen.Width = 0;
    project.GetRenderParams()->AddArcPens(&pen, 1, 1);
    layer = new KvtLayer;
    layer->SetTitle(u"G");
    layer->SetCoordType(degrees ? 2 : 1);
    layer->SetJgd(1);
    layer->ClearModified();
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    mode.Grid = 1;
    RegisterFurnitureDrawers(painter.Drawers());
  }
  void Paint(int type, double cx, double cy, double width, double height, int pixelsX = 600, int pixelsY = 400) {
    picture = std::make_unique<PaintPicture>(pixelsX, pixelsY);
    const HxRotRect view(cx, cy, width, height);
    const _FRECT device(0, 0, pixelsX, pixelsY);
    ASSERT_EQ(painter.Attach(picture->Canvas(), &project, &view, &device, &device, 0.0, 96, 1e6), 1);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    mode.GridType = static_cast<BYTE>(type);
    painter.SetDispMode(&mode);
    painter.Drawers().Run(PaintOp::kGrid, painter.MakeDrawArgs());
  }
  int Count(COLORREF c, int x0 = 0, int y0 = 0, int x1 = 600, int y1 = 400) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += picture->Pixel(x, y) == c;
    return n;
  }
  bool degrees = true;
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  PaintDispMode mode;
  KvtPaint painter;
  std::unique_ptr<PaintPicture> picture;
};
}  // namespace

TEST(CellLabels, GridSquareCodes) {
  EXPECT_EQ(MeshCellLabel(1, 139.0, 35.3333333333), u"5339");  // Tokyo
  EXPECT_EQ(MeshCellLabel(2, 139.75, 35.6666666667), u"533946");
  EXPECT_EQ(MeshCellLabel(3, 139.7625, 35.675), u"53394611");
  EXPECT_EQ(MeshCellLabel(1, 50, 35), u"0");   // outside 100 to 180 E
  EXPECT_EQ(MeshCellLabel(1, 139, 75), u"0");  // outside 0 to 70 N
}

TEST(CellLabels, CornersByPosition) {
  // South-west, north-west, north-east, south-east, centre of a 100 x 60 cell.
  const POINT c[5] = {{0, 60}, {0, 0}, {100, 0}, {100, 60}, {50, 30}};
  const SIZE text{20, 10};
  const struct { int pos; bool utm, odd; int align, x, y; } cases[] = {
      {0, false, false, 8, 4, 56},  {1, false, false, 0, 4, 4},   {2, false, false, 2, 96, 4},
      {3, false, false, 10, 96, 56}, {4, false, false, 0, 40, 25}, {7, false, false, 10, 0, 60},
      {7, true, false, 8, 4, 56},    {0, true, true, 2, 96, 4},    {1, true, true, 10, 96, 56},
      {3, true, true, 0, 4, 4},      {2, true, true, 8, 4, 56},    {4, true, true, 0, 40, 25}};
  for (const auto& k : cases) {
    const CellLabelPlace p = CellLabelPlacement(k.pos, k.utm, k.odd, c, text);
    EXPECT_EQ(p.align, k.align) << k.pos << k.utm << k.odd;
    EXPECT_EQ(p.at.x, k.x) << k.pos << k.utm << k.odd;
    EXPECT_EQ(p.at.y, k.y) << k.pos << k.utm << k.odd;
  }
}

TEST_F(CellGrid, LevelOneSquaresOverTokyoAndNoTinyLevelThree) {
  // 139 to 142 E over 600 pixels: a degree is 200 pixels.
  Paint(5, 140.5, 36, 3, 2);
  // The meridian of 140 E at device x 200, the parallel of 36 N (54 cells of 40 minutes) at y 200.
  for (int y = 20; y < 380; y += 40) EXPECT_EQ(picture->Pixel(200, y), kRed) << y;
  for (int x = 20; x < 580; x += 40) EXPECT_EQ(picture->Pixel(x, 200), kRed) << x;
  EXPECT_EQ(picture->Pixel(100, 100), 0xFFFFFFu);
  EXPECT_GT(Count(kRed), 2000);
  // Level 3: 45-second cells are 2.5 pixels wide: nothing.
  Paint(7, 140.5, 36, 3, 2);
  EXPECT_EQ(Count(kRed), 0);
}

// Grid squares with their codes written in them, and UTM cells with their
// references, keep their pictures.
TEST_F(CellGrid, LabelledCellsKeepTheirPicture) {
  mode.GridCoord = 1;
  Paint(5, 140.5, 36, 3, 2);
  EXPECT_GT(Count(kRed), 2000);
  cairo_surface_t* surface = picture->bm->LockSurface();
  CheckPictureIdentity("drawers", "cell-grid-labels", surface);
  picture->bm->UnlockSurface(surface);
  Paint(11, 138, 36, 6, 4);
  surface = picture->bm->LockSurface();
  CheckPictureIdentity("drawers", "cell-grid-utm-labels", surface);
  picture->bm->UnlockSurface(surface);
}

// The first label decides the font: when it cannot be fitted into its cell
// at seven units or more, no cell gets a label, and the boundaries are drawn.
TEST_F(CellGrid, AFirstLabelThatCannotBeFittedLeavesEveryCellUnlabelled) {
  struct Case { int type; bool labelled; };
  // 200 pixels a degree: level-1 cells of 200 x 133 pixels take their four
  // digits; level-2 cells of 25 x 17 pixels are drawn (the extent runs a
  // view beyond the centre on each side: 50 columns over 600 pixels) but
  // cannot take six.
  for (const Case c : {Case{5, true}, Case{6, false}}) {
    SCOPED_TRACE(c.type);
    mode.GridCoord = 0;
    Paint(c.type, 140.5, 36, 3, 2);
    const int bareWhite = Count(0xFFFFFF), bareRed = Count(kRed);
    ASSERT_GT(bareRed, 0);
    mode.GridCoord = 1;
    Paint(c.type, 140.5, 36, 3, 2);
    if (c.labelled) {
      EXPECT_LT(Count(0xFFFFFF), bareWhite);
    } else {
      EXPECT_EQ(Count(0xFFFFFF), bareWhite);
      EXPECT_EQ(Count(kRed), bareRed);
    }
  }
}

TEST_F(CellGrid, TwoUtmZonesTakeTheSecondColour) {
  // 135 to 141 E: zone 53 (up to 138 E, device x 300) and zone 54 in the
  // second colour; 100 km cells, the extent of each snapped outwards.
  Paint(11, 138, 36, 6, 4);
  EXPECT_GT(Count(kRed, 0, 0, 290, 400), 0);
  EXPECT_GT(Count(kGreen, 310, 0, 600, 400), 0);
  EXPECT_EQ(Count(kGreen, 0, 0, 250, 400), 0);
}

TEST_F(CellGrid, AZoneColouredWhiteIsSkipped) {
  RenderParams::FindArcPen(project.GetRenderParams(), 143, 1)->Color2 = 0xFFFFFF;
  Paint(11, 138, 36, 6, 4);
  EXPECT_GT(Count(kRed, 0, 0, 290, 400), 0);
  EXPECT_EQ(Count(kGreen), 0);
}

class SheetGrid : public CellGrid {
protected:
  void SetUp() override {
    degrees = false;
    CellGrid::SetUp();
    layer->InfoForEdit().RectKei = 9;
  }
};

TEST_F(SheetGrid, SheetsOfAPlaneZoneAndNoneWhenTooMany) {
  // Sheets of scale 2500 (2000 x 1500 m) over a 12 km view: 50 pixels a km.
  Paint(8, -5000, -35000, 12000, 8000);
  EXPECT_GT(Count(kRed), 1000);
  // x = -4000 at device x 50.
  EXPECT_EQ(picture->Pixel(50, 200), kRed);
  // Scale 500 (400 x 300 m) over 1000 km: far too many, and too small: nothing.
  Paint(10, -5000, -35000, 1000000, 700000);
  EXPECT_EQ(Count(kRed), 0);
  // Scale 500 at 16 pixels a 300 m row on a very wide device: cells large
  // enough, and 937 sheet columns are drawn while 1031 are not.
  for (const auto& [pixels, drawn] : {std::pair{10000, true}, std::pair{11000, false}}) {
    SCOPED_TRACE(pixels);
    Paint(10, -5000, -35000, pixels * 18.75, 40 * 18.75, pixels, 40);
    EXPECT_EQ(Count(kRed, 0, 0, pixels, 40) > 0, drawn);
  }
}
