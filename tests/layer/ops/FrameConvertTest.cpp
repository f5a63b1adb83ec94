#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "coord/ToolRunner.h"

#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

// Recorded once with PROJ's cs2cs on GRS80:
//   +proj=utm +zone=54, and +proj=tmerc +lat_0=36 +k=0.9999 with +lon_0 of
//   plane-rectangular zone 9 (139 50') and zone 8 (138 30').
struct Golden {
  double lon, lat, e, n;
};
const Golden kUtm54[] = {{139.7, 35.6, 382241.991029, 3940361.835687},
                         {141.35, 43.06, 528500.161348, 4767537.163125},
                         {140.2, 36.4, 428263.076827, 4028612.990905}};
const Golden kZone9[] = {{139.7, 35.6, -12081.035775, -44369.498504}, {140.2, 36.4, 32889.038903, 44443.097379}};
const Golden kZone8 = {139.7, 35.6, 108731.874861, -43714.797537};

_COORDINFO UtmFrame(int zone) {
  _COORDINFO c = OpsPlaneFrame(300000, 3900000, 600000, 4800000, 1e-6);
  c.UtmZone = static_cast<uint32_t>(zone);
  return c;
}

_COORDINFO ZoneFrame(int zone) {
  _COORDINFO c = OpsPlaneFrame(-100000, -100000, 200000, 100000, 1e-6);
  c.RectKei = static_cast<uint32_t>(zone);
  return c;
}

// A degree layer with one point per golden row.
template <size_t N>
void FillPoints(KvtLayer& layer, const Golden (&g)[N]) {
  layer.SetCoordInfo(OpsDegFrame(139, 35, 142, 44));
  LayerBuilder b(layer);
  for (const Golden& p : g) b.Pnt(p.lon, p.lat);
}

}  // namespace

TEST(LayerFrameConvert, DegreesToUtmAndBack) {
  KvtLayer layer;
  FillPoints(layer, kUtm54);
  _COORDINFO target = UtmFrame(54);
  target.JGD = 1;
  std::memcpy(target.DegQP, layer.Info().DegQP, sizeof target.DegQP);
  // Label points: one set (z > 0) goes with the layer, one unset (z = 0) stays.
  LayerBuilder b(layer);
  const int set = b.Pol({b.Arc({{140, 36}, {140.1, 36}, {140.1, 36.1}, {140, 36}})});
  const int unset = b.Pol({b.Arc({{141, 37}, {141.1, 37}, {141.1, 37.1}, {141, 37}})});
  layer.GetPol(set, 0)->CP = _FPOINT(140.05, 36.02, 1);
  layer.GetPol(unset, 0)->CP = _FPOINT(141.05, 37.02, 0);
  ASSERT_EQ(DegToUtm(layer, target, 0, 0, nullptr), 1);
  EXPECT_GT(layer.GetPol(set, 0)->CP.x, 1000);
  EXPECT_EQ(layer.GetPol(unset, 0)->CP.x, 141.05);
  EXPECT_EQ(layer.GetPol(unset, 0)->CP.y, 37.02);
  for (int i = 1; i <= 3; ++i) {
    const _FPOINT p = layer.GetPnt(i, 0)->GetP();
    EXPECT_NEAR(p.x, kUtm54[i - 1].e, 1e-3) << i;
    EXPECT_NEAR(p.y, kUtm54[i - 1].n, 1e-3) << i;
  }
  EXPECT_TRUE(layer.IsRectNoKei());
  EXPECT_EQ(layer.GetKeyDouble(u"UTM_REF", 0), 141);
  EXPECT_NE(layer.GetKeyDouble(u"UTM_RECT1H", 0), 0);
  EXPECT_EQ(layer.GetKeyDouble(u"DEG_RECT3B", 0), 44);
  _COORDINFO deg = OpsDegFrame(139, 35, 142, 44);
  deg.JGD = 1;
  deg.UtmZone = 54;
  ASSERT_EQ(UtmToDeg(layer, deg, 0, 0, nullptr), 1);
  for (int i = 1; i <= 3; ++i) {
    const _FPOINT p = layer.GetPnt(i, 0)->GetP();
    EXPECT_NEAR(p.x, kUtm54[i - 1].lon, 1e-8) << i;
    EXPECT_NEAR(p.y, kUtm54[i - 1].lat, 1e-8) << i;
  }
  EXPECT_EQ(UtmToDeg(layer, deg, 0, 0, nullptr), 0);  // already in degrees
}

TEST(LayerFrameConvert, DegreesToPlaneZonesAndBetweenThem) {
  KvtLayer layer;
  FillPoints(layer, kZone9);
  _COORDINFO z9 = ZoneFrame(9);
  z9.JGD = 1;
  ASSERT_EQ(DegToRect(layer, z9, 0, nullptr), 1);
  for (int i = 1; i <= 2; ++i) {
    const _FPOINT p = layer.GetPnt(i, 0)->GetP();
    EXPECT_NEAR(p.x, kZone9[i - 1].e, 1e-3) << i;
    EXPECT_NEAR(p.y, kZone9[i - 1].n, 1e-3) << i;
  }
  _COORDINFO z8 = ZoneFrame(8);
  z8.JGD = 1;
  ASSERT_EQ(RectToRect(layer, z8, 0, nullptr), 1);
  EXPECT_NEAR(layer.GetPnt(1, 0)->GetP().x, kZone8.e, 1e-3);
  EXPECT_NEAR(layer.GetPnt(1, 0)->GetP().y, kZone8.n, 1e-3);
  EXPECT_EQ(RectToRect(layer, z8, 0, nullptr), 0);  // the same zone: nothing to do
  _COORDINFO deg = OpsDegFrame(139, 35, 142, 44);
  deg.JGD = 1;
  ASSERT_EQ(RectToDeg(layer, deg, 0, nullptr), 1);
  EXPECT_NEAR(layer.GetPnt(2, 0)->GetP().x, 140.2, 1e-8);
  EXPECT_NEAR(layer.GetPnt(2, 0)->GetP().y, 36.4, 1e-8);
}

TEST(LayerFrameConvert, DensifyingInsertsByLongitudeStep) {
  KvtLayer layer;
  layer.SetCoordInfo(OpsDegFrame(140, 35, 142, 37));
  LayerBuilder b(layer);
  const int arc = b.Arc({{140, 36}, {142, 36}});
  layer.UpdateAllBounds();
  _COORDINFO target = UtmFrame(54);
  target.JGD = 1;
  std::memcpy(target.DegQP, layer.Info().DegQP, sizeof target.DegQP);
  target.DegScaleDenomi = 25000;
  ASSERT_EQ(DegToUtm(layer, target, 0, 0.5, nullptr), 1);
  EXPECT_GT(layer.GetArc(arc, 0)->nAP, 2);
  // A zero-width extent gives no densifying step: nothing is inserted, nothing loops.
  KvtLayer thin;
  thin.SetCoordInfo(OpsDegFrame(140, 35, 140, 37));
  LayerBuilder tb(thin);
  const int t = tb.Arc({{140, 35}, {140, 37}});
  thin.UpdateAllBounds();
  ASSERT_EQ(DegToUtm(thin, target, 0, 0.5, nullptr), 1);
  EXPECT_EQ(thin.GetArc(t, 0)->nAP, 2);
}

TEST(LayerFrameConvert, CopyInFrameOf) {
  KvtLayer deg1, deg2, plane;
  deg1.SetCoordInfo(OpsDegFrame(139, 35, 141, 37));
  deg2.SetCoordInfo(OpsDegFrame(139, 35, 141, 37));
  LayerBuilder(deg1).Pnt(139.7, 35.6);
  _COORDINFO z9 = ZoneFrame(9);
  z9.JGD = 1;
  plane.SetCoordInfo(z9);
  EXPECT_FALSE(CopyInFrameOf(&deg1, &deg2, 0, nullptr));
  EXPECT_TRUE(CopyInFrameOf(&deg1, &deg2, 1, nullptr));
  auto c = CopyInFrameOf(&deg1, &plane, 0, nullptr);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->GetPnt(1, 0)->GetP().x, kZone9[0].e, 1e-3);
  EXPECT_NEAR(deg1.GetPnt(1, 0)->GetP().x, 139.7, 0);  // the source is not touched
  auto same = CopyInFrameOf(&plane, &plane, 0, nullptr);
  ASSERT_TRUE(same);
  EXPECT_FALSE(CopyInFrameOf(nullptr, &plane, 0, nullptr));
}

namespace {

// Origins (longitude, latitude) of the nineteen plane-rectangular zones, in
// the order of their EPSG codes 2443..2461 (JGD2000 / zone I..XIX).
struct ZoneOrigin {
  double lon, lat;
};
const ZoneOrigin kZoneOrigins[19] = {
    {129.5, 33},          {131, 33},  {132 + 10.0 / 60, 36}, {133.5, 33}, {134 + 20.0 / 60, 36},
    {136, 36},            {137 + 10.0 / 60, 36},            {138.5, 36}, {139 + 50.0 / 60, 36},
    {140 + 50.0 / 60, 40}, {140.25, 44}, {142.25, 44},     {144.25, 44}, {142, 26},
    {127.5, 26},          {124, 26},  {131, 26},            {136, 20},   {154, 26}};

// A 3 x 3 grid half a degree either side of (lon, lat).
std::vector<std::pair<double, double>> GridAround(double lon, double lat) {
  std::vector<std::pair<double, double>> g;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) g.emplace_back(lon + 0.5 * i, lat + 0.5 * j);
  return g;
}

// A degree layer holding one point per grid entry.
void FillGrid(KvtLayer& layer, const std::vector<std::pair<double, double>>& g, double lon, double lat) {
  layer.SetCoordInfo(OpsDegFrame(lon - 1, lat - 1, lon + 1, lat + 1));
  LayerBuilder b(layer);
  for (const auto& p : g) b.Pnt(p.first, p.second);
}

// The layer's points against (x, y) pairs, or (y, x) pairs when swapped.
void ExpectPoints(const KvtLayer& layer, const std::vector<std::pair<double, double>>& want, bool swapped,
                  double tolerance) {
  for (size_t k = 0; k < want.size(); ++k) {
    const _FPOINT p = layer.GetPnt(static_cast<int>(k) + 1, 0)->GetP();
    EXPECT_NEAR(p.x, swapped ? want[k].second : want[k].first, tolerance) << k;
    EXPECT_NEAR(p.y, swapped ? want[k].first : want[k].second, tolerance) << k;
  }
}

}  // namespace

// Every plane zone, both ways, against PROJ asked at test time.
TEST(LayerFrameConvert, PlaneZonesAgreeWithProjOverAGrid) {
  ASSERT_TRUE(ToolAvailable("cs2cs"));
  for (int zone = 1; zone <= 19; ++zone) {
    SCOPED_TRACE(zone);
    const ZoneOrigin& o = kZoneOrigins[zone - 1];
    const auto grid = GridAround(o.lon, o.lat);
    bool ok = false;
    // JGD2000 geographic to the zone: northing (X), then easting (Y).
    const auto proj = Cs2csFromLonLat("EPSG:4612", "EPSG:" + std::to_string(2442 + zone), grid, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(proj.size(), grid.size());
    KvtLayer layer;
    FillGrid(layer, grid, o.lon, o.lat);
    _COORDINFO target = ZoneFrame(zone);
    target.JGD = 1;
    ASSERT_EQ(DegToRect(layer, target, 0, nullptr), 1);
    ExpectPoints(layer, proj, true, 1e-3);
    _COORDINFO deg = OpsDegFrame(o.lon - 1, o.lat - 1, o.lon + 1, o.lat + 1);
    deg.JGD = 1;
    ASSERT_EQ(RectToDeg(layer, deg, 0, nullptr), 1);
    // 1e-8 degree is about a millimetre on the ground.
    ExpectPoints(layer, grid, false, 1e-8);
  }
}

// UTM zones across Japan, both ways, against PROJ (WGS 84 / UTM zone N).
TEST(LayerFrameConvert, UtmZonesAgreeWithProjOverAGrid) {
  ASSERT_TRUE(ToolAvailable("cs2cs"));
  for (int zone = 51; zone <= 56; ++zone) {
    SCOPED_TRACE(zone);
    const double lon0 = zone * 6.0 - 183.0;
    const double lat0 = 36;
    const auto grid = GridAround(lon0, lat0);
    bool ok = false;
    // cs2cs prints easting, northing for these frames.
    const auto proj = Cs2csFromLonLat("EPSG:4326", "EPSG:" + std::to_string(32600 + zone), grid, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(proj.size(), grid.size());
    KvtLayer layer;
    FillGrid(layer, grid, lon0, lat0);
    _COORDINFO target = UtmFrame(zone);
    target.JGD = 1;
    std::memcpy(target.DegQP, layer.Info().DegQP, sizeof target.DegQP);
    ASSERT_EQ(DegToUtm(layer, target, 0, 0, nullptr), 1);
    ExpectPoints(layer, proj, false, 1e-3);
    _COORDINFO deg = OpsDegFrame(lon0 - 1, lat0 - 1, lon0 + 1, lat0 + 1);
    deg.JGD = 1;
    deg.UtmZone = static_cast<uint32_t>(zone);
    ASSERT_EQ(UtmToDeg(layer, deg, 0, 0, nullptr), 1);
    ExpectPoints(layer, grid, false, 1e-8);
  }
}

namespace {

// PROJ's meridian convergence in degrees at (lon, lat) in a UTM zone (GRS80).
double ProjConvergence(double lon, double lat, int zone, bool& ok) {
  const std::string out = RunTool({"proj", "-V", "+proj=utm", "+zone=" + std::to_string(zone), "+ellps=GRS80"},
                                  std::to_string(lon) + " " + std::to_string(lat) + "\n", ok);
  const size_t at = out.find("Convergence");
  const size_t open = out.find('[', at);
  ok = ok && at != std::string::npos && open != std::string::npos;
  return ok ? std::stod(out.substr(open + 1)) : 0;
}

}  // namespace

// A paper sheet of a degree extent goes to UTM turned so that its lower
// edge lies level, the turned corners' places written as fractions of the
// turned extent; a sheet whose lower edge is level already (centred on the
// zone's meridian) is not turned and gets no such keys. The meridian
// convergence at the first corner is PROJ's.
TEST(LayerFrameConvert, PaperSheetsTurnedLevelInUtm) {
  ASSERT_TRUE(ToolAvailable("proj"));
  const struct {
    const char* name;
    double lon1, lon2;
    bool turned;
  } cases[] = {{"centred on 141 E", 140.5, 141.5, false}, {"east of 141 E", 141.5, 142.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer layer;
    layer.SetCoordInfo(OpsDegFrame(c.lon1, 36, c.lon2, 37));
    LayerBuilder b(layer);
    b.Pnt((c.lon1 + c.lon2) / 2, 36.5);
    _COORDINFO sheet = OpsDegFrame(c.lon1, 36, c.lon2, 37);
    sheet.CoordType = 3;
    sheet.UtmZone = 54;
    sheet.DegScaleDenomi = 25000;
    ASSERT_EQ(DegToUtm(layer, sheet, 0, 0, nullptr), 1);
    const char16_t* keys[4][2] = {
        {u"UTM_QP1X", u"UTM_QP1Y"}, {u"UTM_QP2X", u"UTM_QP2Y"}, {u"UTM_QP3X", u"UTM_QP3Y"}, {u"UTM_QP4X", u"UTM_QP4Y"}};
    if (!c.turned) {
      for (const auto& k : keys) EXPECT_EQ(layer.GetKeyDouble(k[0], -1), -1);
    } else {
      double x[4], y[4];
      for (int k = 0; k < 4; ++k) {
        x[k] = layer.GetKeyDouble(keys[k][0], -1);
        y[k] = layer.GetKeyDouble(keys[k][1], -1);
        EXPECT_GE(x[k], 0);
        EXPECT_LE(x[k], 1);
        EXPECT_GE(y[k], 0);
        EXPECT_LE(y[k], 1);
      }
      EXPECT_NEAR(y[0], y[3], 1e-12) << "the lower edge lies level";
      EXPECT_EQ(y[0], 1) << "the lower edge at the bottom";
      EXPECT_EQ(*std::min_element(x, x + 4), 0);
      EXPECT_EQ(*std::max_element(x, x + 4), 1);
      EXPECT_EQ(*std::min_element(y, y + 4), 0);
    }
    bool ok = false;
    const double proj = ProjConvergence(c.lon1, 36, 54, ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(layer.GetKeyDouble(u"子午線収差角", 0) * 180 / std::numbers::pi, proj, 1e-6);
  }
}
