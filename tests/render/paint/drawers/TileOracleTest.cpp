// Web Mercator tiles under degree views where GDAL puts them: z/x/y tiles
// made by gdal2tiles from a textured raster and served by nginx, painted by
// the background map's tile layers and, through MapProxy's WMTS
// (GLOBAL_WEBMERCATOR), by a WMTS layer, at zooms 3 to 6 around 60 N. GDAL
// reads the same tiles (its WMS driver, TMS, at the zoom we drew) and warps
// them into the same view; a sub-pixel shift estimate over a grid of windows
// compares the two pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <regex>
#include <set>

#include "ShiftOracle.h"
#include "WebPaintFixture.h"
#include "support/ChildProcess.h"
#include "util/HxTestDir.h"
#include "util/HxConf.h"
#include "web/cjbk/CJCatalogue.h"
#include "web/cjbk/CJMapSet.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/wmts/KvtWMTSclient.h"

namespace tile_oracle_test {
using webtest::N;
using webtest::W;

constexpr int kW = 192, kH = 144;
constexpr double kLon = 15, kLat = 59.5;

std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

// The degree width of a view of kW pixels that asks for tiles of `zoom`.
double WidthAt(int zoom) { return kW * 360.0 / (256.0 * (1 << zoom)); }

class TileOracle : public WebPaintFixture {
protected:
  // The tiles are made once for the tests of the suite.
  static void SetUpTestSuite() {
    tiles = new HxTestDir;
    const std::string png = tiles->Path("texture.png");
    // -5..35 E, 44..74 N at 0.03 degrees a pixel.
    made = webtest::WriteTexture(png, 1333, 1000, -5, 44, 35, 74) &&
           testproc::Run({"/usr/bin/gdal2tiles.py", "--xyz", "-z", "3-6", "-r", "near", "-w", "none", "--processes=1",
                          "-q", "-s", "EPSG:4326", png, tiles->Path("www/xyz")},
                         tiles->Path("gdal2tiles.out")) == 0;
  }
  static void TearDownTestSuite() {
    delete tiles;
    tiles = nullptr;
  }
  void SetUp() override {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ASSERT_TRUE(made) << webtest::ReadText(tiles->Path("gdal2tiles.out"));
    root = tiles->Path("www");
    StartUp();
    layer->SetBounds(_FRECT(-5, 44, 35, 74));
    painter.SetNested(1);  // no credit line over the tiles
    HxConfWriteInt(u"CJBK", u"PoolWaitMs", 20000);
  }
  static inline HxTestDir* tiles = nullptr;
  static inline bool made = false;
  void Run(const std::vector<std::string>& args) {
    const std::string out = settings.Dir().Path("tool.out");
    ASSERT_EQ(testproc::Run(args, out), 0) << webtest::ReadText(out);
  }
  // GDAL's picture of the view from the tiles of the zoom.
  shiftoracle::Grey Gdal(const _FRECT& view, int zoom, const std::string& name) {
    const std::string xml = settings.Dir().Path(name + ".xml");
    std::ofstream(xml) << "<GDAL_WMS><Service name=\"TMS\"><ServerUrl>" << N(nginx->Url("xyz/"))
                       << "${z}/${x}/${y}.png</ServerUrl></Service><DataWindow>"
                          "<UpperLeftX>-20037508.342789244</UpperLeftX><UpperLeftY>20037508.342789244</UpperLeftY>"
                          "<LowerRightX>20037508.342789244</LowerRightX><LowerRightY>-20037508.342789244</LowerRightY>"
                          "<TileLevel>"
                       << zoom
                       << "</TileLevel><TileCountX>1</TileCountX><TileCountY>1</TileCountY><YOrigin>top</YOrigin>"
                          "</DataWindow><Projection>EPSG:3857</Projection><BlockSizeX>256</BlockSizeX>"
                          "<BlockSizeY>256</BlockSizeY><BandsCount>3</BandsCount>"
                          "<ZeroBlockHttpCodes>404</ZeroBlockHttpCodes></GDAL_WMS>";
    const std::string bmp = settings.Dir().Path(name + ".bmp");
    Run({"/usr/bin/gdalwarp", "-q", "-r", "near", "-ovr", "NONE", "-t_srs", "EPSG:4326", "-te", Num(view.x1),
         Num(view.y1), Num(view.x2), Num(view.y2), "-ts", std::to_string(kW), std::to_string(kH), "-of", "BMP", xml,
         bmp});
    KvtImage image;
    EXPECT_TRUE(image.LoadFile(W(bmp)));
    return shiftoracle::GreyOf(image);
  }
  void Judge(const shiftoracle::Grey& gdal) {
    const shiftoracle::Shifts s = shiftoracle::EstimateShifts(
        shiftoracle::GreyOf(kW, kH, [&](int x, int y) { return picture->Pixel(x, y); }), gdal, 32, 4);
    EXPECT_GE(s.windows, 8) << s.Text();
    EXPECT_LE(s.mean, 0.5) << s.Text();
    EXPECT_LE(s.worst, 1.0) << s.Text();
  }
  // The zoom of the last tile nginx was asked for under the prefix.
  int LastZoom(const std::string& prefix) const {
    const std::string log = nginx->SettledLog();
    std::smatch m;
    int zoom = -1;
    const std::regex tile(prefix + "(\\d+)/\\d+/\\d+\\.png");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), tile); it != std::sregex_iterator(); ++it)
      zoom = std::stoi((*it)[1]);
    return zoom;
  }
};

TEST_F(TileOracle, ZxyTilesUnderADegreeViewAtZooms3To6) {
  AddCatalogueEntry(u"tex", u"SRC-T", 2, 18, u"T", nginx->Url("xyz/").c_str(), u"png", 0, 0);
  mode.VectorTileLevel = 30;
  KvtCJBK& bk = *project.GetCJBK();
  bk.m_MapSets.clear();
  CJMapSet main;
  main.strSetName = u"main";
  for (int z = 3; z <= 6; ++z) main.Levels[z] = {u"tex"};
  bk.m_MapSets.push_back(main);
  std::set<int> zooms;
  for (int zoom = 3; zoom <= 6; ++zoom) {
    SCOPED_TRACE(zoom);
    ClearTileMemCache();
    const double w = WidthAt(zoom) * 0.95, h = w * kH / kW;
    Attach(HxRotRect(kLon, kLat, w, h), kW, kH, 1000000);
    painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
    const int drawn = LastZoom("/xyz/");
    zooms.insert(drawn);
    Judge(Gdal(_FRECT(kLon - w / 2, kLat - h / 2, kLon + w / 2, kLat + h / 2), drawn, "xyz" + std::to_string(zoom)));
  }
  EXPECT_EQ(zooms, (std::set<int>{3, 4, 5, 6}));
}

TEST_F(TileOracle, WmtsGlobalWebMercatorFromMapProxy) {
  int port = 0;
  const std::string conf = settings.Dir().Path("mapproxy.yaml");
  std::ofstream(conf) << "services:\n  wmts:\n    restful: true\n    kvp: true\n"
                         "layers:\n  - name: tex\n    title: Texture\n    sources: [tex_cache]\n"
                         "caches:\n  tex_cache:\n    grids: [GLOBAL_WEBMERCATOR]\n    sources: [tex_tiles]\n"
                         "    disable_storage: true\n"
                         "sources:\n  tex_tiles:\n    type: tile\n    url: http://127.0.0.1:"
                      << nginx->Port()
                      << "/xyz/%(z)s/%(x)s/%(y)s.png\n    grid: GLOBAL_WEBMERCATOR\n"
                         "globals:\n  image:\n    paletted: false\n";
  const std::unique_ptr<testproc::Child> proxy = testproc::StartOnFreePort(
      port, {"/usr/bin/mapproxy-util", "serve-develop", "-b", "127.0.0.1:@PORT@", conf}, settings.Dir().Path("mapproxy.out"));
  ASSERT_TRUE(proxy) << webtest::ReadText(settings.Dir().Path("mapproxy.out"));
  auto client = std::make_unique<KvtWMTSclient>();
  client->m_strBaseUrl = W("http://127.0.0.1:" + std::to_string(port) + "/service");
  std::vector<WmtsLayer> layers;
  std::vector<WmtsTileMatrixSet> sets;
  std::u16string title;
  ASSERT_EQ(client->LoadCapabilities(layers, sets, title), 1) << N(client->m_strLastError);
  ASSERT_TRUE(client->SetupFrame());
  project.GetWmtsClients().push_back(std::move(client));
  for (int zoom = 3; zoom <= 6; ++zoom) {
    SCOPED_TRACE(zoom);
    HxConfWriteString(u"WMTS", u"CacheFolder", settings.Dir().WPath("wmts" + std::to_string(zoom)).c_str());
    project.GetWmtsClients()[0]->ClearCache();
    const double w = WidthAt(zoom) * 0.95, h = w * kH / kW;
    Attach(HxRotRect(kLon, kLat, w, h), kW, kH, 1000000);
    ASSERT_EQ(painter.Drawers().Run(PaintOp::kWmsLayers, painter.MakeDrawArgs()), 1);
    EXPECT_TRUE(painter.Session().WebNotes().Empty()) << N(painter.Session().WebNotes().Text());
    const int drawn = LastZoom("/xyz/");
    EXPECT_EQ(drawn, zoom);
    Judge(Gdal(_FRECT(kLon - w / 2, kLat - h / 2, kLon + w / 2, kLat + h / 2), drawn, "wmts" + std::to_string(zoom)));
  }
}

}  // namespace tile_oracle_test
