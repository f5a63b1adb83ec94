// Grids and graticules: the spacing rules, the grid a frame picks, the
// density limit, crosses, and a graticule over a plane-zone view checked
// against PROJ (cs2cs) projecting the same meridians and parallels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/GridDrawer.h"
#include "style/RenderParams.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"

namespace {
constexpr COLORREF kGridRed = RGB(255, 0, 0), kCrossBlue = RGB(0, 0, 255);

// A plane layer of zone IX (JGD2000), about 10 km round Tokyo station.
KvtLayer* ZoneNineLayer() {
  auto* layer = new KvtLayer;
  layer->SetTitle(u"Z9");
  layer->SetCoordType(1);
  layer->InfoForEdit().RectKei = 9;
  layer->SetJgd(1);
  layer->SetBounds(_FRECT(-20000, -45000, 0, -25000));
  layer->SetScaleDenomi(25000);
  layer->ClearModified();
  return layer;
}

class Grid : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    _ARCPEN line, cross;
    line.Range0 = line.Range1 = 143, line.Color = kGridRed, line.Width = 0;
    cross.Range0 = cross.Range1 = 144, cross.Color = kCrossBlue, cross.Width = 0;
    project.GetRenderParams()->AddArcPens(&line, 1, 1);
    project.GetRenderParams()->AddArcPens(&cross, 1, 1);
    layer = ZoneNineLayer();
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    mode.Grid = 1;
    RegisterFurnitureDrawers(painter.Drawers());
  }
  // A view of width metres across a w x h picture centred on (cx, cy).
  void Paint(double cx, double cy, double width, int w, int h, bool smooth = false, bool cancelled = false) {
    picture = std::make_unique<PaintPicture>(w + spare_, h);
    const HxRotRect view(cx, cy, width, width * h / w);
    const _FRECT device(0, 0, w, h);
    const double scale = width / (w / 96.0 * 0.0254);
    std::unique_ptr<HxGdiGraphics> graphics(smooth ? HxGdiContext::Get()->CreateGraphics(picture->dc) : nullptr);
    paintCanvas = MakePaintCanvas(graphics.get(), picture->dc);
    ASSERT_EQ(painter.Attach(*paintCanvas, &project, &view, &device, &device, 0.0, 96, scale), 1);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    painter.SetDispMode(&mode);
    if (cancelled) painter.Cancel();
    painter.Drawers().Run(PaintOp::kGrid, painter.MakeDrawArgs());
    if (graphics) graphics->Flush();
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) n += picture->Pixel(x, y) == c;
    return n;
  }
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  PaintDispMode mode;
  KvtPaint painter;
  std::unique_ptr<PaintCanvas> paintCanvas;  // the picture's, the painter draws through it
  std::unique_ptr<PaintPicture> picture;
  int w_ = 0, h_ = 0;
  int spare_ = 0;  // picture columns right of the device rectangle
};

// Projects lon/lat (JGD2000), or points of another PROJ system, into zone
// IX with cs2cs: easting, northing.
bool ProjZoneNine(const std::vector<std::pair<double, double>>& in, std::vector<std::pair<double, double>>& out,
                  const std::string& from = "+proj=longlat +ellps=GRS80") {
  const std::string path = ::testing::TempDir() + "grid_lonlat.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  for (const auto& p : in) std::fprintf(f, "%.10f %.10f\n", p.first, p.second);
  std::fclose(f);
  const std::string cmd =
      "cs2cs -f %.4f " + from + " +to +proj=tmerc +lat_0=36 +lon_0=139.8333333333333 +k=0.9999 "
      "+x_0=0 +y_0=0 +ellps=GRS80 +units=m < " + path;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    double e, n;
    if (std::sscanf(line, "%lf %lf", &e, &n) == 2) out.emplace_back(e, n);
  }
  return pclose(p) == 0 && out.size() == in.size();
}
}  // namespace

TEST(GridStep, DegreesSnapToNeatDegreesMinutesAndSeconds) {
  const struct { double d, step; } cases[] = {{0.9, 1}, {0.05, 5.0 / 60}, {100, 60}, {-0.9, 1},
                                              {0.004, 15.0 / 3600}, {2.4, 2}, {0.3, 0.25}};
  for (const auto& c : cases) EXPECT_NEAR(GridStepDms(c.d), c.step, 1e-12) << c.d;
}

TEST(GridStep, DecimalsSnapToOneTwoOrFive) {
  const struct { double d, step; } cases[] = {{0.03, 0.02}, {370, 200}, {450, 500}, {0, 0}, {9.5, 10},
                                              {1e-120, 0}, {1.2, 1}, {-450, 500}};
  for (const auto& c : cases) EXPECT_NEAR(GridStepDecimal(c.d), c.step, 1e-12) << c.d;
}

TEST(GridKind, TypeZeroFollowsTheBaseFrame) {
  KvtLayer degrees, plane, local, paper;
  degrees.SetCoordType(2);
  plane.SetCoordType(1);
  plane.InfoForEdit().RectKei = 9;
  local.SetCoordType(1);
  local.InfoForEdit().RectKei = 0;
  paper.SetCoordType(3);
  EXPECT_EQ(GridKindFor(0, degrees), kGridDegrees);
  EXPECT_EQ(GridKindFor(0, plane), kGridPlane);
  EXPECT_EQ(GridKindFor(0, local), kGridUtm);
  EXPECT_EQ(GridKindFor(0, paper), kGridPaper);
  EXPECT_EQ(GridKindFor(4, plane), kGridPaper);
  EXPECT_EQ(GridKindFor(2, plane), kGridDegrees);
  EXPECT_EQ(GridKindFor(5, plane), 0);
}

TEST_F(Grid, PlaneGridLinesStandWhereTheirMetresMap) {
  // 2 km across 200 pixels: 10 m a pixel; the spacing from 4 x 38 pixels =
  // 1520 m snaps to 2000 m, so the lines of x = -6000 lie at device x 100.
  mode.GridType = 1;
  w_ = 200, h_ = 100;
  Paint(-6000, -35500, 2000, 200, 100);
  EXPECT_EQ(painter.Session().GridState().typeDrawn, kGridPlane);
  EXPECT_EQ(painter.Session().GridState().spaceUsed.x, 2000);
  for (int y = 1; y < 100; y += 7) EXPECT_EQ(picture->Pixel(100, y), kGridRed) << y;
  EXPECT_EQ(picture->Pixel(50, 30), 0xFFFFFFu);
}

// A plane grid with its labels, through GDI and through the drawing object,
// and its crosses keep their pictures.
TEST_F(Grid, LabelledLinesAndCrossesKeepTheirPicturesOnBothRoads) {
  mode.GridType = 1;
  mode.GridCoord = 1;
  w_ = 400, h_ = 300;
  for (const bool smooth : {false, true}) {
    Paint(-6000, -35500, 4000, 400, 300, smooth);
    EXPECT_GT(Count(kGridRed), 500);
    cairo_surface_t* surface = picture->bm->LockSurface();
    CheckPictureIdentity("drawers", smooth ? "grid-plane-labels-gdip" : "grid-plane-labels-gdi", surface);
    picture->bm->UnlockSurface(surface);
  }
  mode.GridCross = 1;
  Paint(-6000, -35500, 4000, 400, 300);
  cairo_surface_t* surface = picture->bm->LockSurface();
  CheckPictureIdentity("drawers", "grid-plane-crosses", surface);
  picture->bm->UnlockSurface(surface);
}

TEST_F(Grid, AGivenSpacingWithoutYIsComputedInstead) {
  mode.GridType = 1;
  mode.GridAuto = 0;
  mode.GridSpace = _FPOINT(100, 0, 0);
  w_ = 200, h_ = 100;
  Paint(-6000, -35500, 2000, 200, 100);
  EXPECT_EQ(painter.Session().GridState().spaceUsed.x, 2000);
  mode.GridSpace = _FPOINT(500, 500, 0);
  Paint(-6000, -35500, 2000, 200, 100);
  EXPECT_EQ(painter.Session().GridState().spaceUsed.x, 500);
  EXPECT_EQ(picture->Pixel(150, 20), kGridRed);  // x = -5500
  EXPECT_EQ(picture->Pixel(125, 20), 0xFFFFFFu);
}

TEST_F(Grid, GridsTooDenseOrTooCoarseStayBounded) {
  mode.GridType = 1;
  mode.GridAuto = 0;
  w_ = 200, h_ = 100;
  // 1e-12 m (and degrees): far closer than five pixels: nothing drawn.
  mode.GridSpace = _FPOINT(1e-12, 1e-12, 0);
  Paint(-6000, -35500, 2000, 200, 100);
  EXPECT_EQ(Count(kGridRed), 0);
  mode.GridType = 2;
  Paint(-6000, -35500, 2000, 200, 100);
  EXPECT_EQ(Count(kGridRed), 0);
  // 1e12 m: one line at 0 at most, outside this view.
  mode.GridType = 1;
  mode.GridSpace = _FPOINT(1e12, 1e12, 0);
  Paint(-6000, -35500, 2000, 200, 100);
  EXPECT_EQ(Count(kGridRed), 0);
}

TEST_F(Grid, CrossesUseTheirOwnPen) {
  mode.GridType = 1;
  mode.GridCross = 1;
  w_ = 200, h_ = 100;
  Paint(-6000, -35500, 2000, 200, 100);
  EXPECT_EQ(Count(kGridRed), 0);
  // A cross at (-6000, -36000): device (100, 100) lies on the edge; the one at
  // (-6000, -34000) is outside; the arms of the cross at (-6000, -36000)
  // reach up from the bottom edge: half arm int(2.5 / 25.4 x 96 / 2) = 4.
  EXPECT_GT(Count(kCrossBlue), 0);
  EXPECT_EQ(picture->Pixel(100, 97), kCrossBlue);
  EXPECT_EQ(picture->Pixel(100, 90), 0xFFFFFFu);
}

TEST_F(Grid, GraticuleAgreesWithProjWithinHalfAPixel) {
  // 10 km across 1024 x 768 pixels round Tokyo station: meridians and
  // parallels each minute of arc.
  mode.GridType = 2;
  w_ = 1024, h_ = 768;
  Paint(-6034.5, -35500.3, 10000, 1024, 768);
  ASSERT_EQ(painter.Session().GridState().typeDrawn, kGridDegrees);
  const double step = painter.Session().GridState().spaceUsed.x;
  ASSERT_NEAR(step, 1.0 / 60, 1e-12);
  // Points along the meridians 139:45 to 139:49 and parallels 35:39 to 35:43.
  std::vector<std::pair<double, double>> lonlat;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 8; ++j) lonlat.emplace_back(139.75 + i / 60.0, 35.65 + j * 0.5 / 60.0);
  std::vector<std::pair<double, double>> en;
  ASSERT_TRUE(ProjZoneNine(lonlat, en)) << "cs2cs failed";
  int checked = 0;
  for (const auto& p : en) {
    _FPOINT d;
    painter.MapToViewF(_FPOINT(p.first, p.second, 0), d);
    if (d.x < 2 || d.x > 1021 || d.y < 2 || d.y > 765) continue;
    // The meridian crosses this row within half a pixel of PROJ's point: the
    // pen's pixel is the rounded one or its neighbour.
    const int y = static_cast<int>(std::lround(d.y));
    const int x0 = static_cast<int>(std::floor(d.x - 0.5)), x1 = static_cast<int>(std::ceil(d.x + 0.5));
    bool found = false;
    for (int x = x0; x <= x1; ++x) found = found || picture->Pixel(x, y) == kGridRed;
    EXPECT_TRUE(found) << p.first << " " << p.second << " at " << d.x << " " << d.y;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

TEST_F(Grid, TypeZeroOnAPaperFrameDrawsTheSheetGrid) {
  // A paper layer in sheet millimetres: the grid of code 2 is the sheet-millimetre grid.
  layer->SetCoordType(3);
  layer->SetBounds(_FRECT(0, 0, 400, 300));
  w_ = 400, h_ = 300;
  Paint(200, 150, 400, 400, 300);
  EXPECT_EQ(painter.Session().GridState().typeDrawn, kGridPaper);
  EXPECT_GT(painter.Session().GridState().spaceUsed.x, 0);
  EXPECT_GT(Count(kGridRed), 300);
}

TEST_F(Grid, TheUtmGridDrawsItsLastEastingAtTheFarEdge) {
  // A UTM zone 54 frame; 2000 x 1000 m over 200 x 100 pixels (10 m a pixel)
  // from easting 388000 to 390000. Spacing 500 m across and 250 m up: the
  // eastings 388000 to 390000 are lines 0 to 4, the last one included, so
  // the line of 390000 stands on the device's right edge, x = 200 (the
  // picture is wider than the device to show it).
  layer->SetCoordType(1);
  layer->InfoForEdit().RectKei = 0;
  layer->InfoForEdit().UtmZone = 54;
  layer->SetBounds(_FRECT(380000, 3940000, 400000, 3960000));
  mode.GridType = 3;
  mode.GridAuto = 0;
  mode.GridSpace = _FPOINT(500, 250, 0);
  mode.GridCoord = 0;  // lines only: the labels take the pen's colour
  spare_ = 10;
  w_ = 210, h_ = 100;
  Paint(389000, 3950500, 2000, 200, 100);
  ASSERT_EQ(painter.Session().GridState().typeDrawn, kGridUtm);
  const auto redRows = [&](int x) {
    int n = 0;
    for (int y = 0; y < 100; ++y) n += picture->Pixel(x, y) == kGridRed;
    return n;
  };
  for (int x : {0, 50, 100, 150, 200}) EXPECT_GE(redRows(x), 90) << x;
  for (int x : {25, 125, 199, 205}) EXPECT_LE(redRows(x), 5) << x;
  // Northings every 250 m: 3950000 at the bottom edge, 3950250 at y = 75.
  const auto redColumns = [&](int y) {
    int n = 0;
    for (int x = 0; x < 200; ++x) n += picture->Pixel(x, y) == kGridRed;
    return n;
  };
  for (int y : {75, 50, 25, 0}) EXPECT_GE(redColumns(y), 190) << y;
  EXPECT_LE(redColumns(37), 10);
}

TEST_F(Grid, UtmGridOverAPlaneZoneAgreesWithProjWithinAPixel) {
  // 2 km across 400 x 300 pixels round Tokyo station in zone IX; the UTM
  // grid of zone 54 (the view centre's) every 500 m east and 250 m north.
  // Points along those lines projected by PROJ from UTM 54 into zone IX
  // fall on the drawn lines.
  mode.GridType = 3;
  mode.GridAuto = 0;
  mode.GridSpace = _FPOINT(500, 250, 0);
  mode.GridCoord = 0;
  w_ = 400, h_ = 300;
  Paint(-6034.5, -35500.3, 2000, 400, 300);
  ASSERT_EQ(painter.Session().GridState().typeDrawn, kGridUtm);
  EXPECT_GT(Count(kGridRed), 400);
  std::vector<std::pair<double, double>> utm;
  for (int e = 387000; e <= 390000; e += 500)
    for (int n = 3949000; n <= 3952000; n += 50) utm.emplace_back(e, n);
  const size_t eastings = utm.size();
  for (int n = 3949000; n <= 3952000; n += 250)
    for (int e = 387000; e <= 390000; e += 50) utm.emplace_back(e, n);
  std::vector<std::pair<double, double>> en;
  ASSERT_TRUE(ProjZoneNine(utm, en, "+proj=utm +zone=54 +ellps=GRS80")) << "cs2cs failed";
  int checked[2] = {0, 0};
  for (size_t k = 0; k < en.size(); ++k) {
    _FPOINT d;
    painter.MapToViewF(_FPOINT(en[k].first, en[k].second, 0), d);
    if (d.x < 3 || d.x > 396 || d.y < 3 || d.y > 296) continue;
    const bool easting = k < eastings;
    // Lines of constant easting run up the picture: look across the row;
    // lines of constant northing across it: look up and down the column.
    bool found = false;
    for (int o = -1; o <= 1 && !found; ++o) {
      const int x = easting ? static_cast<int>(std::lround(d.x)) + o : static_cast<int>(std::lround(d.x));
      const int y = easting ? static_cast<int>(std::lround(d.y)) : static_cast<int>(std::lround(d.y)) + o;
      found = picture->Pixel(x, y) == kGridRed;
    }
    EXPECT_TRUE(found) << utm[k].first << " " << utm[k].second << " at " << d.x << " " << d.y;
    ++checked[easting ? 0 : 1];
  }
  EXPECT_GT(checked[0], 30);
  EXPECT_GT(checked[1], 30);
}

// A graticule over a metre map: its latitude spacing comes from one and a
// half times the vertical reference length when the view centre lies more
// than 60 map units from the x axis (any view of this zone but its axis).
TEST_F(Grid, GraticuleOffTheAxisTakesItsOwnLatitudeSpacing) {
  mode.GridType = 2;
  w_ = 1024, h_ = 768;
  // 152 pixels (4 cm and a bit at 96 dpi) are 2078 m: 1.38 minutes of
  // longitude snap to 1, 1.5 x 2078 m = 1.68 minutes of latitude to 2.
  const double width = 14000;
  struct Case {
    double cy;
    double sy;
  } cases[] = {{-35500, 2.0 / 60}, {40, 1.0 / 60}, {-40, 1.0 / 60}};
  for (const Case& c : cases) {
    Paint(-6000, c.cy, width, 1024, 768);
    EXPECT_NEAR(painter.Session().GridState().spaceUsed.x, 1.0 / 60, 1e-12) << c.cy;
    EXPECT_NEAR(painter.Session().GridState().spaceUsed.y, c.sy, 1e-12) << c.cy;
    EXPECT_GT(Count(kGridRed), 0) << c.cy;
  }
}

// A cancelled paint draws no grid.
TEST_F(Grid, ACancelledPaintDrawsNoGrid) {
  mode.GridType = 1;
  w_ = 200, h_ = 100;
  Paint(-6000, -35500, 2000, 200, 100);
  EXPECT_GT(Count(kGridRed), 0);
  painter.Session().GridState().typeDrawn = 0;
  Paint(-6000, -35500, 2000, 200, 100, false, true);
  EXPECT_EQ(Count(kGridRed), 0);
  EXPECT_EQ(painter.Session().GridState().typeDrawn, 0);
}

// A line drawn in pieces of which one shows gets no label when the frame
// bends it, and its label when it is straight; two visible pieces make a
// label either way, from the first's clipped start to the last's end.
TEST_F(Grid, ACurvedLineShowingOnePieceGetsNoLabel) {
  w_ = 200, h_ = 100;
  Paint(-6000, -35500, 2000, 200, 100);
  struct Case {
    std::vector<_FPOINT> points;
    bool curved, labelled;
  } cases[] = {
      {{{50, -150, 0}, {50, 150, 0}, {50, 400, 0}}, true, false},  // one piece crosses the 200 x 100 device
      {{{50, -150, 0}, {50, 150, 0}, {50, 400, 0}}, false, true},
      {{{-50, 20, 0}, {100, 20, 0}, {300, 20, 0}}, true, true},   // two pieces inside
      {{{-50, -20, 0}, {300, -20, 0}}, false, false},              // nothing inside
  };
  for (const Case& c : cases) {
    GridTick tick;
    EXPECT_EQ(DrawGridLinePieces(painter, c.points, c.curved, tick), c.labelled)
        << c.points[0].x << " " << c.curved;
    if (c.labelled && c.points[0].x == -50) {
      EXPECT_EQ(tick.first.x, 0);
      EXPECT_EQ(tick.second.x, 200);
    }
  }
}
