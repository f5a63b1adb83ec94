// Hill shading against gdaldem: the camera's diffuse term (no ambient share,
// no specular light) over a smooth hill written as a GeoTIFF, beside
// `gdaldem hillshade -az (360 - LightAzimuth) -alt LightElevation -z 1` of
// the same file on the interior cells; and the same hill turned by 90
// degrees shades as the turned picture.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/KvtHMesh.h"
#include "tests/coord/ToolRunner.h"
#include "tests/elev/HMeshTestKit.h"
#include "util/HxConf.h"

namespace {

constexpr int kN = 41;
constexpr double kCell = 10.0;

// Stored heights (centimetres) of a hill off the centre, so that its turned copy differs.
int32_t HillAt(double col, double row) {
  const double dx = (col - 16) * kCell, dy = (row - 22) * kCell;
  return static_cast<int32_t>(std::lround(100 * (60 * std::exp(-(dx * dx + dy * dy) / (2 * 90.0 * 90.0)) +
                                                 0.05 * dx)));
}

// Our diffuse shade of cell (col, row from the south) from the triangle to
// its north and north-east, centred on the cell by taking the four triangles
// around it.
int OurShade(const H3DCamera& cam, const KvtHMesh& m, int col, int row) {
  auto z = [&](int c, int r) { return m.Cell(c, r) * m.GetHeightFactor(); };
  double sum = 0;
  for (int dc = -1; dc <= 0; ++dc)
    for (int dr = -1; dr <= 0; ++dr) {
      const int c = col + dc, r = row + dr;
      _FPOINT n;
      cam.Normal3(c * kCell, r * kCell, z(c, r), c * kCell, (r + 1) * kCell, z(c, r + 1), (c + 1) * kCell,
                  (r + 1) * kCell, z(c + 1, r + 1), &n);
      sum += cam.Shade(n);
    }
  return static_cast<int>(std::lround(sum / 4));
}

std::vector<std::vector<double>> ReadAsciiGrid(const std::string& path) {
  std::ifstream in(path);
  std::string key;
  double value;
  int cols = 0, rows = 0;
  for (int i = 0; i < 5 && in >> key >> value; ++i) {
    if (key == "ncols") cols = static_cast<int>(value);
    if (key == "nrows") rows = static_cast<int>(value);
  }
  std::string line;
  std::getline(in, line);
  if (in.peek() == 'N' || in.peek() == 'n') std::getline(in, line);  // NODATA_value
  std::vector<std::vector<double>> grid(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(cols)));
  for (auto& r : grid)
    for (double& v : r) in >> v;
  return grid;
}

H3DCamera DiffuseCamera(double azimuthDeg, double elevationDeg) {
  HxConfSetTarget(u"@None");
  H3DCamera cam;
  cam.SetView(0, std::numbers::pi / 2, 0, _FPOINT(0, 0, 0), 0.1, 0.1, 1.0, 1.0);
  // The renderers' convention: light elevation negated, azimuth turned by pi.
  cam.SetLighting(-elevationDeg * std::numbers::pi / 180, std::numbers::pi + azimuthDeg * std::numbers::pi / 180, 0.0,
                  1.0, 0.0, 0);
  return cam;
}

}  // namespace

TEST(HMeshShadeGdal, DiffuseShadeFollowsGdaldemHillshade) {
  ASSERT_TRUE(ToolAvailable("gdaldem")) << "gdal-bin (gdaldem) is needed";
  auto mesh = std::make_unique<KvtHMesh>();
  ASSERT_TRUE(mesh->Create(1, _FRECT(0, 0, kN * kCell, kN * kCell), 0.01, kCell, nullptr, kN, kN, nullptr));
  for (int r = 0; r < kN; ++r)
    for (int c = 0; c < kN; ++c) mesh->GetData()[static_cast<size_t>(r) * kN + c] = HillAt(c, r);
  mesh->SetKeiUtmZone(9, 0);
  mesh->UpdateMinMax();
  HMeshScratch dir;
  ASSERT_EQ(mesh->Save(dir.WidePath("hill.tif")), 1);
  for (const double azimuth : {45.0, 135.0, 300.0}) {
    const double elevation = 40;
    const std::string out = dir.Path("shade.asc").string();
    bool ok = false;
    RunTool({"gdaldem", "hillshade", dir.Path("hill.tif").string(), out, "-of", "AAIGrid", "-az",
             std::to_string(360 - azimuth), "-alt", std::to_string(elevation), "-z", "1"},
            "", ok);
    ASSERT_TRUE(ok) << azimuth;
    const auto gdal = ReadAsciiGrid(out);
    ASSERT_EQ(gdal.size(), static_cast<size_t>(kN));
    const H3DCamera cam = DiffuseCamera(azimuth, elevation);
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, mad = 0;
    int n = 0;
    for (int north = 2; north < kN - 2; ++north)
      for (int col = 2; col < kN - 2; ++col) {
        const double a = OurShade(cam, *mesh, col, kN - 1 - north), b = gdal[north][col];
        sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, mad += std::fabs(a - b), ++n;
      }
    const double corr = (n * sab - sa * sb) / std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
    EXPECT_GE(corr, 0.99) << "azimuth " << azimuth;
    EXPECT_LE(mad / n, 2.0) << "azimuth " << azimuth;
  }
}

TEST(HMeshShadeGdal, AHillTurnedByAQuarterShadesAsTheTurnedPicture) {
  // Light from the east on the hill, light from the north on the hill turned
  // a quarter anticlockwise: the same shades at the turned cells.
  auto make = [](bool turned) {
    auto m = std::make_unique<KvtHMesh>();
    m->Create(1, _FRECT(0, 0, kN * kCell, kN * kCell), 0.01, kCell, nullptr, kN, kN, nullptr);
    for (int r = 0; r < kN; ++r)
      for (int c = 0; c < kN; ++c)
        // Turning (c, r) anticlockwise about the centre: the cell at (c, r) of the turned hill is the hill's (r, N-1-c).
        m->GetData()[static_cast<size_t>(r) * kN + c] = turned ? HillAt(r, kN - 1 - c) : HillAt(c, r);
    return m;
  };
  auto hill = make(false), turned = make(true);
  // LightAzimuth runs anticlockwise from north (gdaldem's 360 - azimuth): east is 270.
  // The default height scale 2.0 of the colour map: the case the isotropic normal mends.
  H3DCamera east = DiffuseCamera(270, 40), north = DiffuseCamera(0, 40);
  for (H3DCamera* c : {&east, &north}) {
    const double le = c->LightElevation, la = c->LightAzimuth;
    c->SetView(0, std::numbers::pi / 2, 0, _FPOINT(0, 0, 0), 0.1, 0.1, 2.0, 1.0);
    c->SetLighting(le, la, 0.0, 1.0, 0.0, 0);
  }
  int worst = 0;
  for (int r = 2; r < kN - 2; ++r)
    for (int c = 2; c < kN - 2; ++c) {
      // Cell (c, r) of the hill sits at (N-1-r, c) of the turned hill.
      const int a = OurShade(east, *hill, c, r), b = OurShade(north, *turned, kN - 1 - r, c);
      worst = std::max(worst, std::abs(a - b));
    }
  // Triangles lie along one diagonal, so a turned facet is split the other way: a few levels apart at most.
  EXPECT_LE(worst, 6);
}
