/*
 * Checks the conversion of layers in degrees to paper sheets and back, for a Mercator and a
 * Lambert projection. Each test builds a small degree layer, converts it in place and looks at the
 * moved points, the arc's vertices or the layer's frame. The Mercator test also rebuilds the
 * sheet's frame from the converted corners, because the way back starts from that frame. The last
 * test sends the same points through the proj command-line tool and compares offsets from the
 * first point, so a constant shift between the two origins does not matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "coord/ToolRunner.h"
#include "util/HxFormat.h"

#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"

TEST(LayerPaperMercator, CornersAndRoundTrip) {
  const double a = 6378137.0, b = 6356752.314140356;
  KvtLayer layer;
  const _COORDINFO deg = OpsDegFrame(130, 30, 140, 40);
  layer.SetCoordInfo(deg);
  LayerBuilder bl(layer);
  const int ll = bl.Pnt(130, 30);
  const int ur = bl.Pnt(140, 40);
  const int mid = bl.Pnt(135.25, 36.75);
  ASSERT_EQ(DegToPaperMercator(layer, 1000000, 10, 35, a, b, nullptr), 1);
  EXPECT_TRUE(layer.IsPaper());
  EXPECT_NEAR(layer.GetPnt(ll, 0)->GetP().x, 0, 1e-6);
  EXPECT_NEAR(layer.GetPnt(ll, 0)->GetP().y, 0, 1e-6);
  const _FPOINT top = layer.GetPnt(ur, 0)->GetP();
  // PaperSize is in millimetres: times the scale 1,000,000 and divided by 1000 it gives ground
  // metres, so one millimetre of sheet stands for 1000 m.
  EXPECT_NEAR(top.x, layer.Info().PaperSize.x * 1000000 / 1000, 1e-6);
  EXPECT_NEAR(top.y, layer.Info().PaperSize.y * 1000000 / 1000, 1e-6);
  // Back: the sheet's origin onto corner 1, the far corner onto corner 3.
  // (The frame's bounds are the sheet's world extent.)
  _COORDINFO sheet = layer.Info();
  // The corners run clockwise from the lower left: lower left, upper left, upper right, lower
  // right.
  StoreCorners(std::array<_FPOINT, 4>{_FPOINT(0, 0, 0), _FPOINT(0, top.y, 0), top, _FPOINT(top.x, 0, 0)}.data(),
               sheet.RectQP);
  layer.SetData(sheet);
  _FRECT e;
  layer.GetBounds(e);
  ASSERT_NEAR(e.x2 - e.x1, top.x, 1e-6);
  ASSERT_NEAR(e.y2 - e.y1, top.y, 1e-6);
  {
    // The call gets no scale and no latitude of true scale, only the sheet's frame set above, the
    // degree frame to return to and the ellipsoid.
    ASSERT_EQ(PaperMercatorToDeg(layer, deg, a, b, nullptr), 1);
    EXPECT_NEAR(layer.GetPnt(ll, 0)->GetP().x, 130, 1e-9);
    EXPECT_NEAR(layer.GetPnt(ll, 0)->GetP().y, 30, 1e-9);
    EXPECT_NEAR(layer.GetPnt(ur, 0)->GetP().x, 140, 1e-9);
    // Mercator's y is not linear in latitude, so plain interpolation between the corners would
    // pass the corner checks and still miss this inner point.
    EXPECT_NEAR(layer.GetPnt(mid, 0)->GetP().y, 36.75, 1e-9);
    EXPECT_TRUE(layer.IsDeg());
  }
  KvtLayer plane;
  plane.SetCoordInfo(OpsPlaneFrame(0, 0, 1, 1));
  EXPECT_EQ(DegToPaperMercator(plane, 1000, 1, 35, a, b, nullptr), 0);
  EXPECT_EQ(PaperMercatorToDeg(plane, deg, a, b, nullptr), 0);
}

TEST(LayerPaperLambert, SheetCornerAndImageGrid) {
  // Sizes 800 and 1000 share the count 10; the small size 16 gets fewer steps, each 2 wide, and
  // the large 5120 gets more, each 256 wide.
  EXPECT_EQ(LambertGridSteps(1000), 10);
  EXPECT_EQ(LambertGridSteps(800), 10);
  EXPECT_EQ(LambertGridSteps(16), 8);
  EXPECT_EQ(LambertGridSteps(5120), 20);
  KvtLayer layer;
  layer.SetCoordInfo(OpsDegFrame(130, 30, 140, 40));
  LayerBuilder b(layer);
  const int ll = b.Pnt(130, 30);
  // The arc follows a parallel with only two vertices. On a Lambert sheet a parallel is curved, so
  // the conversion has to add vertices between them.
  const int arc = b.Arc({{130, 35}, {140, 35}});
  layer.UpdateAllBounds();
  ASSERT_EQ(DegToPaperLambert(layer, 5000000, 1, 33, 38, _FPOINT(135, 35, 0), 6378137.0, 6356752.314140356, 0.05,
                              nullptr),
            1);
  EXPECT_TRUE(layer.IsPaper());
  EXPECT_GT(layer.GetArc(arc, 0)->nAP, 2);  // densified
  const _FPOINT p = layer.GetPnt(ll, 0)->GetP();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  KvtLayer plane;
  plane.SetCoordInfo(OpsPlaneFrame(0, 0, 1, 1));
  EXPECT_EQ(DegToPaperLambert(plane, 1000, 1, 33, 38, _FPOINT(135, 35, 0), 6378137.0, 6356752.3, 0, nullptr), 0);
}

namespace {

// PROJ's projection of (longitude, latitude) points, in metres.
std::vector<std::pair<double, double>> PaperProj(const std::vector<std::string>& params,
                                                 const std::vector<std::pair<double, double>>& lonLat, bool& ok) {
  std::string input;
  // One point a line, longitude first. Ten decimals of a degree are about 0.01 mm on the ground,
  // far below the tolerance used later.
  for (const auto& [lon, lat] : lonLat) input += HxFormatA("%.10f %.10f\n", lon, lat);
  std::vector<std::string> argv{"proj"};
  argv.insert(argv.end(), params.begin(), params.end());
  // By default proj prints two decimals, too coarse for a comparison to 1e-3 m.
  argv.insert(argv.end(), {"-f", "%.6f"});
  const std::string out = RunTool(argv, input, ok);
  std::vector<std::pair<double, double>> xy;
  std::istringstream lines(out);
  double x = 0, y = 0;
  while (lines >> x >> y) xy.emplace_back(x, y);
  // For a point it cannot project, proj prints asterisks; reading numbers stops there, so the
  // short count turns ok to false. A failure of the tool itself is kept.
  ok = ok && xy.size() == lonLat.size();
  return xy;
}

}  // namespace

// The sheets' world coordinates are the projections' metres as PROJ gives
// them: the Mercator sheet's from the lower-left corner of the extent, the
// Lambert sheet's up to its offset.
TEST(LayerPaperProjections, SheetCoordinatesAgreeWithProj) {
  // Without the tool the test fails instead of being skipped.
  ASSERT_TRUE(ToolAvailable("proj"));
  const double a = 6378137.0, b = 6356752.314140356;
  // The extent's corner goes first because it serves as the reference point for both sets of
  // coordinates.
  std::vector<std::pair<double, double>> grid{{130, 30}};
  for (double lon = 130.5; lon < 140; lon += 1.75)
    for (double lat = 30.25; lat < 40; lat += 1.5) grid.emplace_back(lon, lat);
  // The standard parallels stand as 38 and 33 here but are passed as 33 and 38 below; they enter
  // the cone symmetrically, so their order makes no difference.
  const struct {
    const char* name;
    bool lambert;
    std::vector<std::string> params;
  } cases[] = {
      {"Mercator", false, {"+proj=merc", "+lat_ts=35", "+a=6378137", "+b=6356752.314140356"}},
      {"Lambert", true,
       {"+proj=lcc", "+lat_1=38", "+lat_2=33", "+lat_0=35", "+lon_0=135", "+a=6378137", "+b=6356752.314140356"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    const auto proj = PaperProj(c.params, grid, ok);
    ASSERT_TRUE(ok);
    KvtLayer layer;
    layer.SetCoordInfo(OpsDegFrame(130, 30, 140, 40));
    LayerBuilder bl(layer);
    for (const auto& [lon, lat] : grid) bl.Pnt(lon, lat);
    // The two scales differ and neither is among proj's parameters: world coordinates are ground
    // metres whatever the sheet's scale.
    if (c.lambert)
      ASSERT_EQ(DegToPaperLambert(layer, 5000000, 1, 33, 38, _FPOINT(135, 35, 0), a, b, 0, nullptr), 1);
    else
      ASSERT_EQ(DegToPaperMercator(layer, 1000000, 1, 35, a, b, nullptr), 1);
    ASSERT_TRUE(layer.IsPaper());
    // Point 1 is the extent's lower-left corner.
    const _FPOINT first = layer.GetPnt(1, 0)->GetP();
    if (!c.lambert) {
      EXPECT_NEAR(first.x, 0, 1e-6);
      EXPECT_NEAR(first.y, 0, 1e-6);
    }
    for (size_t i = 1; i < grid.size(); ++i) {
      // Points were added in the grid's order and their ids count from 1, so grid[i] is point i +
      // 1.
      const _FPOINT p = layer.GetPnt(static_cast<int>(i) + 1, 0)->GetP();
      EXPECT_NEAR(p.x - first.x, proj[i].first - proj[0].first, 1e-3) << grid[i].first << " " << grid[i].second;
      EXPECT_NEAR(p.y - first.y, proj[i].second - proj[0].second, 1e-3) << grid[i].first << " " << grid[i].second;
    }
  }
}
