// The elevation picture of draw code 31: cells coloured by the project's
// colour map at their place in the view, absent cells left clear, the
// display switch obeyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <tuple>

#include "elev/HColorMap.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintFixture.h"
#include "render/paint/drawers/HMeshPaintKit.h"
#include "render/paint/drawers/HeightMeshDrawer.h"
#include "style/ScaleDispControl.h"
#include "tests/util/GoldenImage.h"
#include "util/HxConf.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A 4 x 4 mesh of 10-unit cells over (20, 20)-(60, 60) in the plane frame of
// the unit view, coloured by 10 m bands.
struct MeshScene {
  PaintPicture picture;
  PaintProject project{1};
  KvtPaint painter;
  KvtHMeshMgr* mgr = new KvtHMeshMgr;
  // Row 0 is the southern row; -99998 is an absent cell, -99999 no data.
  float heights[16] = {5,  15, 25, 35,      //
                       45, 55, 65, 75,      //
                       85, 95, -99998, 15,  //
                       -99999, 25, 35, 45};

  MeshScene() {
    auto* mesh = new KvtHMesh;
    EXPECT_TRUE(mesh->Create(1, _FRECT(20, 20, 60, 60), 0.01, 1, heights, 4, 4, nullptr));
    AddZone9Mesh(*project.layers[0], *mgr, mesh);
    HColorMap* map = mgr->GetColorMap(0);
    const __HCOLORMAP stops[2] = {HColorMapEntry(0x0000FF, 0), HColorMapEntry(0xFF0000, 100)};
    map->SetColorMap(stops, 2);
    map->SetExMode(1);
    map->ColorSea = 0x123456;
    map->ColorNone = 0x80FFFF80;  // transparent
    map->ShadowLevel = 1.0;       // an ambient share of 1: no hill shading, the band colours as they are
    project.project.SetHMeshMgr(mgr);
    HxConfSetTarget(u"@None");
    EXPECT_TRUE(AttachUnitView(painter, picture, project.project));
    painter.UpdateTransform();
    RegisterHeightMeshDrawers(painter.Drawers());
  }
  void Draw() { painter.RunDrawer(PaintOp::kHeightMesh); }
  // The pixel at the centre of a cell (device y runs downwards).
  COLORREF CellPixel(int col, int row) const { return picture.Pixel(25 + 10 * col, 100 - (25 + 10 * row)); }
};

}  // namespace

TEST(HeightMeshDrawer, CellsTakeTheirBandColourAtTheirPlace) {
  MeshScene s;
  s.Draw();
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      const float h = s.heights[row * 4 + col];
      COLORREF want;
      // Cells (3, 2) and (2, 3) have no quadrant of two valid neighbours (the
      // absent cell (2, 2) takes part in each), so no shade: the "none" colour.
      const bool unshaded = (col == 3 && row == 2) || (col == 2 && row == 3);
      if (h == -99998 || unshaded) want = kWhite;  // absent and transparent: the paper shows
      else if (h == -99999) want = 0x123456;
      else want = s.mgr->GetColorMap(0)->GetBandColor(static_cast<int>(h / 10));
      EXPECT_EQ(s.CellPixel(col, row), want) << col << "," << row;
    }
  // The first bands of a new colour map: 0-10 m dark red, 10-20 m olive, 20-30 m red.
  EXPECT_EQ(s.CellPixel(0, 0), RGB(0xC0, 0, 0));
  EXPECT_EQ(s.CellPixel(1, 0), RGB(0xC0, 0xC0, 0));
  EXPECT_EQ(s.CellPixel(2, 0), RGB(0xFF, 0, 0));
  // Outside the mesh the paper stays white.
  EXPECT_EQ(s.picture.Pixel(10, 50), kWhite);
  EXPECT_EQ(s.picture.Pixel(70, 50), kWhite);
  EXPECT_EQ(s.picture.Pixel(40, 90), kWhite);
}

TEST(HeightMeshDrawer, DisplaySwitchOffDrawsNothing) {
  MeshScene s;
  s.mgr->SetDisplay(0);
  s.Draw();
  for (int y = 0; y < 100; y += 5)
    for (int x = 0; x < 100; x += 5) ASSERT_EQ(s.picture.Pixel(x, y), kWhite) << x << "," << y;
}

TEST(HeightMeshDrawer, AViewBesideTheMeshDrawsNothing) {
  MeshScene s;
  auto* far = new KvtHMeshMgr;
  auto* mesh = new KvtHMesh;
  const float h[1] = {50};
  ASSERT_TRUE(mesh->Create(1, _FRECT(500, 500, 510, 510), 0.01, 1, h, 1, 1, nullptr));
  mesh->SetKeiUtmZone(9, 0);
  ASSERT_TRUE(far->AddMesh(mesh));
  far->UpdateFrame();
  s.project.project.SetHMeshMgr(far);
  s.mgr = far;
  s.Draw();
  for (int y = 0; y < 100; y += 5)
    for (int x = 0; x < 100; x += 5) ASSERT_EQ(s.picture.Pixel(x, y), kWhite) << x << "," << y;
}

TEST(HeightMeshDrawer, TransparentColourOfTheProjectLetsThePaperShow) {
  MeshScene s;
  const COLORREF band0 = s.mgr->GetColorMap(0)->GetBandColor(0);
  s.mgr->SetTransparentMode(1);
  s.mgr->SetTransparentColor(band0);
  s.Draw();
  EXPECT_EQ(s.CellPixel(0, 0), kWhite);  // 5 m: the transparent band
  EXPECT_EQ(s.CellPixel(1, 0), s.mgr->GetColorMap(0)->GetBandColor(1));
}

TEST(HeightMeshDrawer, TheScaleRangeOfTheProjectIsCheckedWhateverThePainterSays) {
  // The view is at 1:25000; the painter's own scale check stays off.
  const struct {
    float minDenomi, maxDenomi;
    bool drawn;
  } cases[] = {{50000, 10000, true}, {20000, 5000, false}, {0, 30000, false}, {0, 0, true}};
  for (const auto& c : cases) {
    MeshScene s;
    ScaleDispControl range;
    range.Ctrl = 1, range.MinDenomi = c.minDenomi, range.MaxDenomi = c.maxDenomi;
    uint8_t bytes[12];
    std::memcpy(bytes, &range, sizeof bytes);
    s.project.project.SetHMeshScaleCtrl(bytes);
    const int check = s.painter.View().CheckScale();
    s.Draw();
    EXPECT_EQ(s.painter.View().CheckScale(), check);
    EXPECT_EQ(s.CellPixel(1, 0) != kWhite, c.drawn) << c.minDenomi << " " << c.maxDenomi;
  }
}

TEST(HeightMeshDrawer, CodesOfTheNetworkAndTheCellLabelsAreRegisteredWithIt) {
  KvtPaint painter;
  RegisterHeightMeshDrawers(painter.Drawers());
  EXPECT_TRUE(painter.Drawers().Has(PaintOp::kHeightMesh));
  EXPECT_TRUE(painter.Drawers().Has(PaintOp::kTin));
  EXPECT_TRUE(painter.Drawers().Has(PaintOp::kHeightMeshValues));
}

TEST(HeightMeshDrawer, SeveralMeshesWithoutAMergedOneAreDrawnAsOneProject) {
  MeshScene s;
  // A second mesh of 5-unit cells over (60, 20)-(80, 40), beside the first.
  auto* second = new KvtHMesh;
  const float h[16] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  ASSERT_TRUE(second->Create(1, _FRECT(60, 20, 80, 40), 0.01, 1, h, 4, 4, nullptr));
  second->SetKeiUtmZone(9, 0);
  ASSERT_TRUE(s.mgr->AddMesh(second));
  s.mgr->UpdateFrame();
  ASSERT_EQ(s.mgr->GetCurrentMesh(), nullptr);
  s.mgr->GetColorMap(0)->ShadowLevel = 0.7;  // the default ambient share
  s.Draw();
  // The project picture is hill-shaded: a flat area takes 213 / 255 of its colour.
  const HColorMap& map = *s.mgr->GetColorMap(0);
  const COLORREF band0 = map.GetBandColor(0);
  EXPECT_EQ(s.picture.Pixel(70, 70),
            RGB(GetRValue(band0) * 213 / 255, GetGValue(band0) * 213 / 255, GetBValue(band0) * 213 / 255));
  // The sloping first mesh: its band colours, darkened.
  for (const auto& [col, row, band] : {std::tuple{1, 0, 1}, std::tuple{2, 1, 6}}) {
    const COLORREF px = s.CellPixel(col, row), full = map.GetBandColor(band);
    EXPECT_NE(px, kWhite);
    EXPECT_LE(GetRValue(px), GetRValue(full));
    EXPECT_LE(GetGValue(px), GetGValue(full));
    EXPECT_GT(GetRValue(px) + GetGValue(px) + GetBValue(px), 0);
  }
  EXPECT_EQ(s.picture.Pixel(10, 50), kWhite);  // outside both
}

TEST(HeightMeshDrawer, TheCurrentMeshIsHillShadedAndAFlatAreaTakes213) {
  MeshScene s;
  HColorMap* map = s.mgr->GetColorMap(0);
  map->ShadowLevel = 0.7;
  KvtHMesh* mesh = s.mgr->GetCurrentMesh();
  ASSERT_NE(mesh, nullptr);
  for (int k = 0; k < 16; ++k) mesh->GetData()[k] = 500;  // 5 m everywhere
  s.Draw();
  const COLORREF band = map->GetBandColor(0);
  const COLORREF flat = RGB(GetRValue(band) * 213 / 255, GetGValue(band) * 213 / 255, GetBValue(band) * 213 / 255);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_EQ(s.CellPixel(col, row), flat) << col << "," << row;
}

namespace {

// Every channel of the picture within 1 of the reviewed PNG (written afresh
// with KVT_UPDATE_GOLDEN=1).
void ExpectGoldenWithinOne(cairo_surface_t* mine, const std::string& path) {
  cairo_surface_flush(mine);
  if (std::getenv("KVT_UPDATE_GOLDEN")) ASSERT_EQ(cairo_surface_write_to_png(mine, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_t* gold = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(gold), CAIRO_STATUS_SUCCESS) << path;
  const int w = cairo_image_surface_get_width(mine), h = cairo_image_surface_get_height(mine);
  ASSERT_EQ(cairo_image_surface_get_width(gold), w);
  ASSERT_EQ(cairo_image_surface_get_height(gold), h);
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mine) + y * cairo_image_surface_get_stride(mine));
    auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(gold) + y * cairo_image_surface_get_stride(gold));
    for (int x = 0; x < w; ++x)
      for (int sh = 0; sh < 24; sh += 8)
        worst = std::max(worst, std::abs(int((a[x] >> sh) & 0xFF) - int((b[x] >> sh) & 0xFF)));
  }
  EXPECT_LE(worst, 1) << path;
  cairo_surface_destroy(gold);
}

}  // namespace

// A 64 x 64 grid of a hill, a valley, a sea (no data) and a hole outside the
// survey, hill-shaded at two pixels a cell: the magnified picture goes
// through the whole-factor enlargement of its visible cells.
TEST(HeightMeshDrawer, ReliefOfTheFixtureGrid) {
  HxConfSetTarget(u"@None");
  PaintPicture picture(128, 128);
  PaintProject project{1};
  KvtPaint painter;
  auto* mgr = new KvtHMeshMgr;
  std::vector<float> heights(64 * 64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      const double hill = 260 * std::exp(-((c - 40.0) * (c - 40.0) + (r - 38.0) * (r - 38.0)) / 120.0);
      const double valley = -40 * std::exp(-std::pow((c - r - 4) / 5.0, 2));
      float& h = heights[static_cast<size_t>(r) * 64 + c];
      h = static_cast<float>(60 + 1.5 * c + hill + valley);
      if (c + r < 20) h = -99999;                           // the sea
      if (c >= 12 && c < 20 && r >= 44 && r < 52) h = -99998;  // outside the survey
    }
  auto* mesh = new KvtHMesh;
  ASSERT_TRUE(mesh->Create(1, _FRECT(0, 0, 64, 64), 0.01, 1, heights.data(), 64, 64, nullptr));
  AddZone9Mesh(*project.layers[0], *mgr, mesh);
  HColorMap* map = mgr->GetColorMap(0);
  const __HCOLORMAP stops[3] = {HColorMapEntry(RGB(60, 150, 70), 0), HColorMapEntry(RGB(235, 215, 120), 180),
                                HColorMapEntry(RGB(150, 100, 70), 360)};
  map->SetColorMap(stops, 3);
  map->ColorSea = RGB(70, 120, 210);
  project.project.SetHMeshMgr(mgr);
  const HxRotRect view(32, 32, 64, 64);
  const _FRECT device(0, 0, 128, 128);
  ASSERT_EQ(painter.Attach(picture.Canvas(), &project.project, &view, &device, &device, 0.0, 96, 25000), 1);
  painter.UpdateTransform();
  RegisterHeightMeshDrawers(painter.Drawers());
  painter.RunDrawer(PaintOp::kHeightMesh);
  EXPECT_EQ(picture.Pixel(2 * 15 + 1, 128 - (2 * 47 + 1)), kWhite) << "the hole shows the paper";
  EXPECT_EQ(picture.Pixel(3, 125), map->ColorSea);
  cairo_surface_t* surface = picture.bm->LockSurface();
  ExpectGoldenWithinOne(surface, GoldenPath("render/paint", "relief-64.png"));
  picture.bm->UnlockSurface(surface);
}
