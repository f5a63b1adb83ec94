// Web layers where GDAL puts them. A textured raster served by MapServer
// (mapserv behind fcgiwrap and nginx) is painted through WMS clients asking
// in EPSG:4326, CRS:84, EPSG:3857 and a plane zone, at 1.1.1 and 1.3.0, into
// a degree view, a plane-zone view and views of the whole world (one of
// them asked in two pieces); GDAL warps the very answers the server gave
// into the same view (gdalwarp, nearest pixel), and a sub-pixel shift
// estimate over a grid of windows compares the two pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>

#include "../PaintFixture.h"
#include "ShiftOracle.h"
#include "coord/EpsgCrs.h"
#include "image/KvtImage.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "support/ChildProcess.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsTestKit.h"
#include "web/wms/WmsUrl.h"

namespace web_oracle_test {
using webtest::N;
using webtest::W;

// The texture: 130..145 E, 30..42 N at 0.02 degrees a pixel.
constexpr double kTexWest = 130, kTexSouth = 30, kTexEast = 145, kTexNorth = 42;

std::string TextureLayer(const std::string& name, const std::string& png) {
  return "  LAYER\n    NAME \"" + name + "\"\n    TYPE RASTER\n    STATUS ON\n    DATA \"" + png +
         "\"\n    PROJECTION \"init=epsg:4326\" END\n    METADATA \"wms_title\" \"Texture\" END\n"
         "    PROCESSING \"RESAMPLE=NEAREST\"\n  END\n";
}

struct View {
  const char* name;
  const char16_t* frame;  // the base layer's system
  const char* gdalFrame;  // the same for gdalwarp
  HxRotRect rect;
  int w = 320, h = 240;
  const char* layer = "texture";  // the map's layer it shows
  double worst = 1.0;             // the longest shift of a window allowed (pixels)
};

class WebOracle : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    const std::string png = settings.Dir().Path("texture.png");
    ASSERT_TRUE(webtest::WriteTexture(png, 750, 600, kTexWest, kTexSouth, kTexEast, kTexNorth));
    // The whole globe, at the pixel size of the world views (0.5 and
    // 0.3515625 degrees) so that neither the server nor GDAL resamples it.
    const std::string world = settings.Dir().Path("world.png"), fine = settings.Dir().Path("worldfine.png");
    ASSERT_TRUE(webtest::WriteTexture(world, 720, 360, -180, -90, 180, 90));
    ASSERT_TRUE(webtest::WriteTexture(fine, 1024, 512, -180, -90, 180, 90));
    wmstest::MapServerExtras extras;
    extras.layers = TextureLayer("texture", png) + TextureLayer("world", world) + TextureLayer("worldfine", fine);
    extras.srs = "EPSG:2451 EPSG:4612";
    server = std::make_unique<wmstest::MapServerWms>(settings.Dir().Path("ms"), extras);
    ASSERT_TRUE(server->Up()) << "MapServer, fcgiwrap or nginx did not start";
    RegisterFurnitureDrawers(painter.Drawers());
  }

  // Paints the view with one client and answers our picture and GDAL's
  // warp of the answer the server gave.
  // login: over https to the server's /secure/wms with its user and password.
  // Answers the box the server was asked for (all pieces), x first.
  _FRECT PaintAndJudge(const View& view, const std::string& version, const std::string& srs, bool login = false) {
    _FRECT asked(HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    PaintAndJudge(view, version, srs, login, asked);
    return asked;
  }
  void PaintAndJudge(const View& view, const std::string& version, const std::string& srs, bool login,
                     _FRECT& asked) {
    SCOPED_TRACE(std::string(view.name) + " " + version + " " + srs);
    HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache" + std::to_string(++round)).c_str());
    KvtMgr project{1};
    auto* layer = new KvtLayer;
    layer->SetTitle(u"base");
    EpsgCrs(view.frame).ApplyToFrame(*layer);
    _FRECT bounds;
    view.rect.GetBounds(bounds);
    layer->SetBounds(bounds);
    layer->SetScaleDenomi(25000);
    layer->ClearModified();
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    auto client = std::make_unique<KvtWMSclient>();
    client->BaseUrl = login ? server->TlsUrl("/secure/wms") : server->Url("/wms");
    if (login) {
      client->User = u"wmsuser";
      client->Pass = u"wmspass";
    }
    client->Version = W(version);
    client->SRS = W(srs);
    client->m_aLayerNames = {W(view.layer)};
    project.GetWmsClients().push_back(std::move(client));

    const int w = view.w, h = view.h;
    const size_t logBefore = server->Log().size();
    PaintPicture picture(w, h);
    const _FRECT device(0, 0, w, h);
    ASSERT_EQ(painter.Attach(picture.Canvas(), &project, &view.rect, &device, &device, 0.0, 96, 1000000), 1);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    ASSERT_EQ(painter.Drawers().Run(PaintOp::kWmsLayers, painter.MakeDrawArgs()), 1);
    ASSERT_TRUE(painter.Session().WebNotes().Empty()) << N(painter.Session().WebNotes().Text());

    // The requests as the server saw them, and their answers fetched again
    // with the world files that say they cover their boxes edge to edge.
    const std::string log = webtest::SettledText([this] { return server->Log(); }).substr(logBefore);
    std::vector<std::string> answers;
    for (size_t at = log.find(login ? "/secure/wms?" : "/wms?"); at != std::string::npos;
         at = log.find(login ? "/secure/wms?" : "/wms?", at + 1)) {
      const std::string uri = log.substr(at, log.find('\n', at) - at);
      if (uri.find(std::string("LAYERS=") + view.layer) == std::string::npos) continue;
      std::smatch m;
      ASSERT_TRUE(std::regex_search(uri, m, std::regex("BBOX=([-0-9.e]+),([-0-9.e]+),([-0-9.e]+),([-0-9.e]+)&WIDTH=(\\d+)&HEIGHT=(\\d+)")));
      double b[4] = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
      if (version == "1.3.0" && WmsIsLatFirstCrs(W(srs))) std::swap(b[0], b[1]), std::swap(b[2], b[3]);
      asked.x1 = std::min(asked.x1, b[0]), asked.y1 = std::min(asked.y1, b[1]);
      asked.x2 = std::max(asked.x2, b[2]), asked.y2 = std::max(asked.y2, b[3]);
      const std::string answer = settings.Dir().Path("answer" + std::to_string(round) + "-" +
                                                     std::to_string(answers.size()) + ".png");
      answers.push_back(answer);
      if (login) {
        Run({"/usr/bin/curl", "-s", "-f", "--cacert", server->Ca(), "-u", "wmsuser:wmspass", "-o", answer,
             N(server->TlsUrl(uri))});
      } else {
        // The judge's own copy of the answer, with no time-out of the
        // product's: a loaded machine may take longer than a page would wait.
        Run({"/usr/bin/curl", "-s", "-f", "-o", answer, N(server->Url(uri))});
      }
      const double sx = (b[2] - b[0]) / std::stoi(m[5]), sy = (b[3] - b[1]) / std::stoi(m[6]);
      std::ofstream world(answer.substr(0, answer.size() - 4) + ".pgw");
      world.precision(17);
      world << sx << "\n0\n0\n" << -sy << "\n" << b[0] + sx / 2 << "\n" << b[3] - sy / 2 << "\n";
    }
    ASSERT_FALSE(answers.empty()) << log;
    const std::string gdalSrs = srs == "CRS:84" ? "OGC:CRS84" : srs;
    const std::string theirs = settings.Dir().Path("gdal" + std::to_string(round) + ".bmp");
    // What the answers do not cover stays white in both.
    std::vector<std::string> warp{"/usr/bin/gdalwarp", "-q", "-r", "near", "-dstnodata", "255", "-s_srs", gdalSrs,
                                  "-t_srs", view.gdalFrame, "-te", Num(bounds.x1), Num(bounds.y1), Num(bounds.x2),
                                  Num(bounds.y2), "-ts", std::to_string(w), std::to_string(h), "-of", "BMP"};
    warp.insert(warp.end(), answers.begin(), answers.end());
    warp.push_back(theirs);
    Run(warp);
    KvtImage gdal;
    ASSERT_TRUE(gdal.LoadFile(W(theirs)));
    const shiftoracle::Shifts s = shiftoracle::EstimateShifts(
        shiftoracle::GreyOf(w, h, [&](int x, int y) { return picture.Pixel(x, y); }), shiftoracle::GreyOf(gdal));
    EXPECT_GE(s.windows, 20) << s.Text();
    EXPECT_LE(s.mean, 0.5) << s.Text();
    EXPECT_LE(s.worst, view.worst) << s.Text();
  }
  void Run(const std::vector<std::string>& args) {
    const std::string out = settings.Dir().Path("tool.out");
    ASSERT_EQ(testproc::Run(args, out), 0) << webtest::ReadText(out);
  }
  static std::string Num(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12g", v);
    return text;
  }

  webtest::SettingsScope settings;
  std::unique_ptr<wmstest::MapServerWms> server;
  KvtPaint painter;
  int round = 0;
};

const View kDegrees{"degree view", u"EPSG:4612", "EPSG:4612", HxRotRect(136.5, 35.5, 6.4, 4.8)};
// JGD2000 zone IX: origin 139 50' E, 36 N; 480 x 360 km.
const View kPlane{"plane-zone view", u"EPSG:2451", "EPSG:2451", HxRotRect(-20000, 10000, 480000, 360000)};

// The whole world at half a degree a pixel, and at 1024 pixels in two
// pieces of at most "MaxWMSpx" (900).
const View kWorld{"world view", u"EPSG:4612", "EPSG:4612", HxRotRect(0, 0, 360, 180), 720, 360, "world", 0.5};
const View kWorldWide{"world view in pieces", u"EPSG:4612", "EPSG:4612", HxRotRect(0, 0, 360, 180), 1024, 512,
                      "worldfine", 0.5};

TEST_F(WebOracle, WmsInEverySystemLandsWhereGdalPutsIt) {
  for (const View* view : {&kDegrees, &kPlane})
    for (const char* version : {"1.1.1", "1.3.0"})
      for (const char* srs : {"EPSG:4326", "EPSG:3857", "EPSG:2451", "CRS:84"}) {
        if (std::string(srs) == "CRS:84" && std::string(version) == "1.1.1") continue;
        PaintAndJudge(*view, version, srs);
      }
}

// Views of the whole world: a Web Mercator client is asked for all the
// latitudes its system holds (to 85.05 degrees north and south), a degree
// client for the whole globe, and both land where GDAL puts the answers, in
// every version's axis order, in one piece or two.
TEST_F(WebOracle, WorldViewsAskAllTheyCanAndLandWhereGdalPutsThem) {
  constexpr double kMercatorEdge = 20037508.342789244;  // 85.0511 degrees
  for (const View* view : {&kWorld, &kWorldWide})
    for (const char* version : {"1.1.1", "1.3.0"}) {
      const _FRECT mercator = PaintAndJudge(*view, version, "EPSG:3857");
      EXPECT_NEAR(mercator.x1, -kMercatorEdge, 1.0);
      EXPECT_NEAR(mercator.y1, -kMercatorEdge, 1.0);
      EXPECT_NEAR(mercator.x2, kMercatorEdge, 1.0);
      EXPECT_NEAR(mercator.y2, kMercatorEdge, 1.0);
      const _FRECT degrees = PaintAndJudge(*view, version, "EPSG:4326");
      EXPECT_EQ(degrees.x1, -180);
      EXPECT_EQ(degrees.y1, -90);
      EXPECT_EQ(degrees.x2, 180);
      EXPECT_EQ(degrees.y2, 90);
      if (std::string(version) == "1.3.0") PaintAndJudge(*view, version, "CRS:84");
    }
}

// The same road over https with a login (nginx with the test's own
// certificate authority and basic authentication in front of MapServer).
TEST_F(WebOracle, AWmsLoginOverHttpsDrawsWhereGdalPutsIt) {
  HxConfWriteString(u"Inet", u"CaFile", W(server->Ca()).c_str());
  PaintAndJudge(kDegrees, "1.3.0", "EPSG:3857", true);
  EXPECT_NE(server->LogWith("wmsuser", 2).find(" wmsuser /secure/wms?"), std::string::npos);
}

}  // namespace web_oracle_test
