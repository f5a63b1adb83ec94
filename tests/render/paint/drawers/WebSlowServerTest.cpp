// A view whose web layer needs several downloads (a WMS picture wider than
// "SystemEnvMgr" "MaxWMSpx", the tiles of a WMTS view) asks for them side by
// side under one deadline that leaves the page time to draw: against servers
// that answer slowly, never in time, or with 404 and 500, the paint ends
// before the page's limit, draws what arrived and says what did not.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../PaintFixture.h"
#include "support/PngBomb.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "util/HxConf.h"
#include "util/net/HxRoadFetch.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wmts/WmtsTestKit.h"

namespace web_slow_server_test {
using webtest::N;
using webtest::SlowHttp;

constexpr COLORREF kWhite = RGB(255, 255, 255);

class WebSlowServers : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
    // The page's deadline, not the transfers' own, ends what is late.
    HxConfWriteInt(u"Inet", u"ReadTimeout", 60000);
    auto* layer = new KvtLayer;
    layer->SetTitle(u"LL");
    layer->SetCoordType(2);
    layer->SetJgd(1);
    layer->SetBounds(_FRECT(100, 0, 170, 60));
    layer->SetScaleDenomi(25000);
    layer->ClearModified();
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    base = layer;
    RegisterFurnitureDrawers(painter.Drawers());
  }
  // Paints the view under a page limit of `pageMs`; true when the paint
  // ended before the page's deadline.
  bool Paint(int w, int h, const HxRotRect& view, int pageMs) {
    picture = std::make_unique<PaintPicture>(w, h);
    const _FRECT device(0, 0, w, h);
    const HxFetchClock::time_point deadline = HxFetchClock::now() + std::chrono::milliseconds(pageMs);
    const HxFetchPageDeadline page(deadline);
    painter.Session().WebNotes().Clear();
    EXPECT_EQ(painter.Attach(picture->Canvas(), &project, &view, &device, &device, 0.0, 96, 1000000), 1);
    painter.UpdateTransform();
    painter.BeginLayer(base);
    EXPECT_EQ(painter.Drawers().Run(PaintOp::kWmsLayers, painter.MakeDrawArgs()), 1);
    return HxFetchClock::now() < deadline;
  }
  std::string Notes() const { return N(painter.Session().WebNotes().Text()); }

  webtest::SettingsScope settings;
  KvtMgr project{1};
  KvtLayer* base = nullptr;
  KvtPaint painter;
  std::unique_ptr<PaintPicture> picture;
};

// A view of 240 x 120 pixels in two WMS pieces of 120: the west piece red,
// the east one blue, each after its own delay.
struct WmsCase {
  const char* name;
  int westMs, eastMs;
  bool westDrawn, eastDrawn;
  const char* told;  // in the notes; empty: none
};

TEST_F(WebSlowServers, WmsPiecesArriveSideBySideAndWhatIsLateIsTold) {
  const WmsCase cases[] = {
      // One after another they would pass the page's limit.
      {"both slow", 2200, 2200, true, true, ""},
      {"east never in time", 0, 40000, true, false, "WMS slow: 1 of 2 pieces did not arrive: the server gave no answer in time (the page's time limit"},
      {"none in time", 40000, 40000, false, false, "WMS slow: 2 of 2 pieces did not arrive: the server gave no answer in time (the page's time limit"},
  };
  HxConfWriteInt(u"SystemEnvMgr", u"MaxWMSpx", 150);
  for (const WmsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = settings.Dir().Path(c.name);
    std::filesystem::create_directories(folder);
    SlowHttp server([&](const std::string& path) {
      SlowHttp::Answer a;
      double sum = 0, v[4] = {0, 0, 0, 0};
      std::string bbox = webtest::QueryParam(path, "BBOX");
      for (char& ch : bbox)
        if (ch == ',' || ch == '%') ch = ' ';
      std::sscanf(bbox.c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
      for (double x : v) sum += x;
      // West of 135: the longitudes 132 and 135 beside the latitudes.
      const bool west = sum < 340;
      a.delayMs = west ? c.westMs : c.eastMs;
      a.body = webtest::SolidPngBytes(folder, std::stoi(webtest::QueryParam(path, "WIDTH")), std::stoi(webtest::QueryParam(path, "HEIGHT")),
                                      west ? 255 : 0, 0, west ? 0 : 255);
      return a;
    });
    project.GetWmsClients().clear();
    auto client = std::make_unique<KvtWMSclient>();
    client->Title = u"slow";
    client->BaseUrl = server.Url(std::string("/wms/") + (c.name[0]) + std::to_string(c.eastMs));
    client->SRS = u"EPSG:4326";
    client->m_aLayerNames = {u"any"};
    project.GetWmsClients().push_back(std::move(client));
    EXPECT_TRUE(Paint(240, 120, HxRotRect(135, 35, 6, 3), 4000)) << "the paint ran past the page's limit";
    EXPECT_EQ(server.Asked().size(), 2u);
    EXPECT_EQ(picture->Pixel(60, 60), c.westDrawn ? RGB(255, 0, 0) : kWhite);
    EXPECT_EQ(picture->Pixel(180, 60), c.eastDrawn ? RGB(0, 0, 255) : kWhite);
    if (*c.told)
      EXPECT_NE(Notes().find(c.told), std::string::npos) << Notes();
    else
      EXPECT_EQ(Notes(), "");
  }
}

// A WMTS layer in Web Mercator whose tiles answer as the case says by their column and row.
struct TileCase {
  const char* name;
  std::function<SlowHttp::Answer(int column, int row)> answer;
  bool (*missing)(int column, int row);
  const char* told;
};

TEST_F(WebSlowServers, WmtsTilesArriveSideBySideAndWhatDidNotIsTold) {
  const std::filesystem::path folder = settings.Dir().Path("tiles");
  std::filesystem::create_directories(folder);
  const std::string png = webtest::SolidPngBytes(folder, 256, 256, 0, 160, 0);
  auto tile = [&](int delayMs) {
    SlowHttp::Answer a;
    a.delayMs = delayMs;
    a.body = png;
    return a;
  };
  auto status = [](int code) {
    SlowHttp::Answer a;
    a.status = code;
    a.type = "text/html";
    a.body = "<html><body>no tile</body></html>";
    return a;
  };
  const std::string bomb = testpng::GreyBomb(40000, 40000);
  auto bytes = [](const std::string& body) {
    SlowHttp::Answer a;
    a.body = body;
    return a;
  };
  const TileCase cases[] = {
      // One after another the tiles would pass the page's limit.
      {"each slow", [&](int, int) { return tile(600); }, [](int, int) { return false; }, ""},
      {"some never in time", [&](int c, int r) { return tile((c + r) % 3 == 0 ? 40000 : 100); },
       [](int c, int r) { return (c + r) % 3 == 0; }, "did not arrive: the server gave no answer in time (the page's time limit ended the transfer)"},
      {"404 and 500", [&](int c, int) { return c % 3 == 0 ? status(404) : c % 3 == 1 ? status(500) : tile(0); },
       [](int c, int) { return c % 3 != 2; }, "did not arrive: the server answered HTTP "},
      // A picture that cannot be read is told in words, never by its bytes.
      {"cut short", [&](int, int) { return bytes(png.substr(0, png.size() / 2)); }, [](int, int) { return true; },
       "did not arrive: the answer is a picture that is damaged or cut short"},
      {"too large", [&](int, int) { return bytes(bomb); }, [](int, int) { return true; },
       "did not arrive: the answer is a picture of 40000 x 40000 pixels, larger than"},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SlowHttp server([&](const std::string& path) {
      int z = 0, col = 0, row = 0;
      std::sscanf(path.c_str(), "/%*[^/]/%d/%d/%d.png", &z, &col, &row);
      return c.answer(col, row);
    });
    project.GetWmtsClients().clear();
    std::string name = c.name;
    for (char& ch : name)
      if (ch == ' ') ch = '-';
    auto client = wmtstest::WebMercatorClient(u"tiles", server.Url("/" + name + "/{TileMatrix}/{TileCol}/{TileRow}.png"));
    project.GetWmtsClients().push_back(std::move(client));
    EXPECT_TRUE(Paint(600, 600, HxRotRect(135.5, 35.5, 6, 6), 4000)) << "the paint ran past the page's limit";
    int asked = 0, missing = 0;
    for (const std::string& path : server.Asked()) {
      int z = 0, col = 0, row = 0;
      if (std::sscanf(path.c_str(), "/%*[^/]/%d/%d/%d.png", &z, &col, &row) != 3) continue;
      ++asked;
      missing += c.missing(col, row) ? 1 : 0;
    }
    EXPECT_GE(asked, 9) << "the view should need nine tiles or more";
    for (char ch : Notes()) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << Notes();
    if (*c.told) {
      EXPECT_NE(Notes().find("WMTS tiles: " + std::to_string(missing) + " of " + std::to_string(asked) + " tiles " + c.told),
                std::string::npos)
          << Notes();
    } else {
      EXPECT_EQ(Notes(), "");
      EXPECT_EQ(picture->Pixel(300, 300), RGB(0, 160, 0));
    }
  }
}

}  // namespace web_slow_server_test
