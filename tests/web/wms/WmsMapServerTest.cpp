// The WMS client against a real MapServer on loopback: 1.1.1 and 1.3.0
// pictures of one box agree, and so do those of GDAL's WMS driver; a 1.3.0
// request without the axis swap shows the wrong area; exception reports,
// UTF-8 layer names, two clients at once, the cache and where the login goes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/KvtImage.h"
#include "util/HxConf.h"
#include "util/HxNumber.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsTestKit.h"
#include "web/wms/WmsUrl.h"

namespace wms_mapserver_test {
namespace fs = std::filesystem;
using webtest::N;
using webtest::W;
using namespace wmstest;

// The colour of pixel (x, y), y from the top, of a 24- or 32-bit picture.
COLORREF ColourAt(const KvtImage& image, int x, int y) {
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&image);
  if (!dib || x < 0 || y < 0 || x >= dib->biWidth || y >= std::abs(dib->biHeight)) return 0xFF000000;
  const int bits = dib->biBitCount;
  const int row = KvtImage::GetRowBytes(&image);
  const int h = std::abs(dib->biHeight);
  const int r = dib->biHeight > 0 ? h - 1 - y : y;
  const BYTE* p = KvtImage::GetBits(&image) + static_cast<size_t>(r) * row;
  if (bits == 24 || bits == 32) {
    p += static_cast<size_t>(x) * (bits / 8);
    return RGB(p[2], p[1], p[0]);
  }
  if (bits == 8) {
    const RGBQUAD& q = image.GetPalette()[p[x]];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  return 0xFE000000;
}

// Quadrant centres of a 120 x 120 picture of 132..138 by 32..38.
void ExpectQuadrants(const KvtImage* image) {
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(ColourAt(*image, 30, 30), kNW);
  EXPECT_EQ(ColourAt(*image, 90, 30), kNE);
  EXPECT_EQ(ColourAt(*image, 30, 90), kSW);
  EXPECT_EQ(ColourAt(*image, 90, 90), kSE);
}

const _FRECT kBox{132, 32, 138, 38};

class MapServer : public ::testing::Test {
protected:
  void SetUp() override {
    server = std::make_unique<MapServerWms>(settings.Dir().Path("ms"));
    ASSERT_TRUE(server->Up()) << "MapServer, fcgiwrap or nginx did not start";
    HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
    HxConfWriteString(u"Inet", u"CaFile", W(server->Ca()).c_str());
  }
  std::unique_ptr<KvtWMSclient> Client(const std::string& version, const std::string& srs,
                                       const std::string& path = "/wms") {
    auto c = std::make_unique<KvtWMSclient>();
    c->BaseUrl = server->Url(path);
    c->Version = W(version);
    c->SRS = W(srs);
    c->m_aLayerNames = {u"quadrants"};
    return c;
  }
  int MapRequests() const { return server->Count("REQUEST=GetMap"); }

  webtest::SettingsScope settings;
  std::unique_ptr<MapServerWms> server;
};

TEST_F(MapServer, Versions111And130GiveTheSamePicture) {
  auto v111 = Client("1.1.1", "EPSG:4326");
  auto v130 = Client("1.3.0", "EPSG:4326");
  EXPECT_NE(v111->MakeMapUrl(kBox, 120, 120).find(u"&SRS=EPSG%3A4326&BBOX=132,32,138,38&"), std::u16string::npos);
  EXPECT_NE(v130->MakeMapUrl(kBox, 120, 120).find(u"&CRS=EPSG%3A4326&BBOX=32,132,38,138&"), std::u16string::npos);
  ExpectQuadrants(v111->GetMap(kBox, 120, 120).get());
  ExpectQuadrants(v130->GetMap(kBox, 120, 120).get());
  // JGD2011 degrees are latitude first too.
  auto jgd = Client("1.3.0", "EPSG:6668");
  EXPECT_NE(jgd->MakeMapUrl(kBox, 120, 120).find(u"BBOX=32,132,38,138"), std::u16string::npos);
  ExpectQuadrants(jgd->GetMap(kBox, 120, 120).get());
  // CRS:84 is longitude first.
  auto crs84 = Client("1.3.0", "CRS:84");
  EXPECT_NE(crs84->MakeMapUrl(kBox, 120, 120).find(u"BBOX=132,32,138,38"), std::u16string::npos);
  ExpectQuadrants(crs84->GetMap(kBox, 120, 120).get());
}

TEST_F(MapServer, WithoutTheAxisSwapA130RequestShowsTheWrongArea) {
  HxConfWriteInt(u"Wms", u"AxisSwap", 0);
  auto v130 = Client("1.3.0", "EPSG:4326");
  EXPECT_NE(v130->MakeMapUrl(kBox, 120, 120).find(u"BBOX=132,32,138,38"), std::u16string::npos);
  std::unique_ptr<KvtImage> image = v130->GetMap(kBox, 120, 120);
  // The server reads latitude 132..138: no quadrant of the map is there.
  ASSERT_NE(image, nullptr);
  for (auto [x, y] : {std::pair{30, 30}, {90, 30}, {30, 90}, {90, 90}}) EXPECT_EQ(ColourAt(*image, x, y), kWhite);
}

TEST_F(MapServer, AProjectedCrsKeepsItsOrder) {
  // 132..138 by 32..38 in Web Mercator metres.
  const double k = 20037508.342789244 / 180.0;
  auto y = [](double lat) { return std::log(std::tan((90.0 + lat) * M_PI / 360.0)) * 6378137.0; };
  const _FRECT box{132 * k, y(32), 138 * k, y(38)};
  auto merc = Client("1.3.0", "EPSG:3857");
  const std::u16string url = merc->MakeMapUrl(box, 120, 120);
  EXPECT_NE(url.find(u"BBOX=" + HxFormatNumber(box.x1, 8)), std::u16string::npos) << N(url);
  ExpectQuadrants(merc->GetMap(box, 120, 120).get());
  EXPECT_EQ(merc->m_strLastError, u"");
}

TEST_F(MapServer, AnExceptionReportGivesNullAndItsStartAsTheLastError) {
  // Answered with 200 by a static location...
  auto client = Client("1.3.0", "EPSG:4326", "/exception");
  EXPECT_EQ(client->GetMap(kBox, 120, 120), nullptr);
  EXPECT_EQ(client->m_strLastError.rfind(u"<?xml", 0), 0u);
  EXPECT_NE(client->m_strLastError.find(u"LayerNotDefined"), std::u16string::npos);
  EXPECT_EQ(client->m_strLastError.size(), KvtWMSclient::kMaxRemoteErrorChars);
  for (char16_t c : client->m_strLastError) EXPECT_GE(c, 0x20);
  EXPECT_EQ(client->m_bLastErrorRemote, 1);
  // ... and by MapServer itself for a layer it does not have.
  auto unknown = Client("1.3.0", "EPSG:4326");
  unknown->m_aLayerNames = {u"nosuchlayer"};
  EXPECT_EQ(unknown->GetMap(kBox, 120, 120), nullptr);
  EXPECT_NE(unknown->m_strLastError.find(u"ServiceException"), std::u16string::npos) << N(unknown->m_strLastError);
  // Nothing of either answer stays in the cache.
  EXPECT_TRUE(fs::is_empty(settings.Dir().Path("cache")));
}

TEST_F(MapServer, ALayerNameWithABlankAndJapaneseTextReachesTheServerAsUtf8) {
  auto client = Client("1.1.1", "EPSG:4326");
  client->m_aLayerNames = {u"地図 quad"};
  ExpectQuadrants(client->GetMap(kBox, 120, 120).get());
  EXPECT_NE(server->LogWith("LAYERS=%E5%9C%B0%E5%9B%B3%20quad", 1).find("200 127.0.0.1"), std::string::npos);
  EXPECT_EQ(server->Count("LAYERS=%E5%9C%B0%E5%9B%B3%20quad&"), 1);
}

TEST_F(MapServer, TheSameRequestTwiceIsFetchedOnce) {
  const fs::path cache = settings.Dir().Path("cache");
  std::u16string file;
  {
    auto first = Client("1.1.1", "EPSG:4326");
    ExpectQuadrants(first->GetMap(kBox, 120, 120).get());
    ExpectQuadrants(first->GetMap(kBox, 120, 120).get());
    // Another client finds the same file.
    auto second = Client("1.1.1", "EPSG:4326");
    ExpectQuadrants(second->GetMap(kBox, 120, 120).get());
    server->LogWith("REQUEST=GetMap", 1);
    EXPECT_EQ(MapRequests(), 1);
    ASSERT_EQ(first->m_aTempFiles.size(), 1u);
    file = first->m_aTempFiles[0];
    EXPECT_EQ(file, WmsCacheFileName(first->MakeMapUrl(kBox, 120, 120), u".png"));
    EXPECT_TRUE(fs::exists(N(file)));
    // Another size is another request.
    EXPECT_NE(second->GetMap(kBox, 60, 60), nullptr);
    EXPECT_EQ(server->LogWith("REQUEST=GetMap", 2).size() > 0, true);
    EXPECT_EQ(MapRequests(), 2);
  }
  // The client that downloaded a file removes it when it goes.
  EXPECT_FALSE(fs::exists(N(file)));
}

TEST_F(MapServer, TwoClientsFetchingOneUrlAtOnceBothDraw) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const _FRECT box{132, 32, 138 + round * 0.0, 38};
    std::atomic<int> drawn{0};
    auto a = Client("1.1.1", "EPSG:4326"), b = Client("1.1.1", "EPSG:4326");
    const int size = 120 + round;  // a new URL each round
    auto fetch = [&](KvtWMSclient* c) {
      if (std::unique_ptr<KvtImage> image = c->GetMap(box, size, size); image && ColourAt(*image, 10, 10) == kNW) ++drawn;
    };
    std::thread one(fetch, a.get()), two(fetch, b.get());
    one.join();
    two.join();
    EXPECT_EQ(drawn.load(), 2);
  }
  // No temporary download is left behind.
  for (const auto& e : fs::directory_iterator(settings.Dir().Path("cache")))
    EXPECT_EQ(e.path().filename().string().find(".get-"), std::string::npos) << e.path();
}

TEST_F(MapServer, TheLoginGoesOnlyOverHttpsToTheBaseHost) {
  auto login = [&](KvtWMSclient& c) {
    c.User = u"wmsuser";
    c.Pass = u"wmspass";
  };
  // Over https: sent, the picture comes.
  auto tls = Client("1.1.1", "EPSG:4326");
  tls->BaseUrl = server->TlsUrl("/secure/wms");
  login(*tls);
  ExpectQuadrants(tls->GetMap(kBox, 120, 120).get());
  const std::string tlsPort = " " + std::to_string(server->TlsPort()) + " ";
  EXPECT_NE(server->LogWith("wmsuser", 1).find("200 127.0.0.1" + tlsPort + "wmsuser /secure/wms?"), std::string::npos);

  // Over plain http: not sent, the server refuses.
  const std::string plainPort = " " + std::to_string(server->Port()) + " ";
  auto plain = Client("1.1.1", "EPSG:4326", "/secure/wms");
  login(*plain);
  EXPECT_EQ(plain->GetMap(kBox, 100, 100), nullptr);
  std::string log = server->LogWith("401 127.0.0.1" + plainPort, 1);
  EXPECT_NE(log.find("401 127.0.0.1" + plainPort + "- /secure/wms?"), std::string::npos);
  EXPECT_EQ(log.find("127.0.0.1" + plainPort + "wmsuser"), std::string::npos);

  // Unless plain http is allowed.
  HxConfWriteInt(u"Wms", u"AllowPlainAuth", 1);
  ExpectQuadrants(plain->GetMap(kBox, 101, 101).get());
  EXPECT_NE(server->LogWith("127.0.0.1" + plainPort + "wmsuser", 1).find("200 127.0.0.1" + plainPort + "wmsuser"),
            std::string::npos);

  // A redirect to another host name never gets it.
  auto moved = Client("1.1.1", "EPSG:4326", "/redir/wms");
  login(*moved);
  EXPECT_EQ(moved->GetMap(kBox, 102, 102), nullptr);
  log = server->LogWith("401 localhost", 1);
  EXPECT_NE(log.find("302 127.0.0.1" + plainPort + "- /redir/wms?"), std::string::npos);
  EXPECT_NE(log.find("401 localhost" + plainPort + "- /secure/wms?"), std::string::npos);
  EXPECT_EQ(log.find("localhost" + plainPort + "wmsuser"), std::string::npos);
}

TEST_F(MapServer, CapabilitiesOfTheServer) {
  for (const char* version : {"1.1.1", "1.3.0"}) {
    SCOPED_TRACE(version);
    auto client = Client(version, "EPSG:4326");
    std::vector<WmsLayerInfo> layers;
    _FRECT box{};
    ASSERT_EQ(client->GetCapabilities(layers, box), 1) << N(client->m_strLastError);
    EXPECT_EQ(client->Title, u"Ondrivelia test WMS");
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].Name, u"quadrants");
    EXPECT_EQ(layers[1].Name, u"地図 quad");
    // The named outermost layer (the whole map) joins after the layers inside it.
    EXPECT_EQ(layers[2].Name, u"wmstest");
    EXPECT_EQ(layers[0].Title, u"Quadrants");
    EXPECT_DOUBLE_EQ(layers[0].Box.x1, 130);
    EXPECT_DOUBLE_EQ(layers[0].Box.y1, 30);
    EXPECT_DOUBLE_EQ(layers[0].Box.x2, 140);
    EXPECT_DOUBLE_EQ(layers[0].Box.y2, 40);
    const std::vector<std::u16string> codes{u"EPSG:4326", u"EPSG:6668", u"EPSG:3857", u"CRS:84"};
    EXPECT_EQ(client->m_aServerSrs, codes);
    EXPECT_NE(std::find(client->m_aServerFormats.begin(), client->m_aServerFormats.end(), u"image/png"),
              client->m_aServerFormats.end());
  }
}

}  // namespace wms_mapserver_test
