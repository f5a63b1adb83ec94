// The commercial map tiles on loopback: URLs from the configured forms, no
// request while unconfigured, single tiles with their world files, a block
// of tiles in row order with failures in place, and the grid arithmetic.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "util/HxConf.h"
#include "web/WebTestKit.h"
#include "web/cjbk/GoogleMapsRequest.h"

namespace google_maps_request_test {
namespace fs = std::filesystem;
using webtest::N;
using webtest::W;

class CommercialTiles : public ::testing::Test {
protected:
  void Configure(const std::string& host) {
    HxConfWriteString(u"Google", u"HostRoad", W(host + "/r{n}").c_str());
    HxConfWriteString(u"Google", u"HostTerrain", W(host + "/t{n}").c_str());
    HxConfWriteString(u"Google", u"HostSatellite", W(host + "/k{n}").c_str());
    HxConfWriteString(u"Google", u"PathRoad", u"/mt?v=w2.{v}&x={x}&y={y}&z={z}&s={s}");
    HxConfWriteString(u"Google", u"PathTerrain", u"/mt?v=w2t.{v}&x={x}&y={y}&z={z}&s={s}");
    HxConfWriteString(u"Google", u"PathSatellite", u"/kh?v={v}&x={x}&y={y}&z={z}&s={s}");
    HxConfWriteString(u"Google", u"PathPlaceholder", u"/transparent.png");
    HxConfWriteString(u"Google", u"Word", u"ABCDEFG");
  }
  void SetUp() override { HxConfWriteString(u"Google", u"CacheFolder", settings.Dir().WPath("gm").c_str()); }
  webtest::SettingsScope settings;
};

TEST_F(CommercialTiles, UrlsFromTheConfiguredForms) {
  GoogleMapsRequest off;
  EXPECT_EQ(off.BuildTileUrl(1, 2, 3, 0), u"");  // unconfigured: no address
  Configure("h");
  GoogleMapsRequest g;
  struct Case {
    int x, y, z, kind;
    const char16_t* url;
  } cases[] = {
      {0, 0, 3, 0, u"http://h/r0/mt?v=w2.89&x=0&y=0&z=3&s="},
      {1, 2, 3, 0, u"http://h/r1/mt?v=w2.89&x=1&y=2&z=3&s=ABCDE"},
      {1, 2, 3, 2, u"http://h/t1/mt?v=w2t.89&x=1&y=2&z=3&s=ABCDE"},
      {8, 1, 3, 1, u"http://h/k2/kh?v=34&x=8&y=1&z=3&s=A"},
      {9, 1, 3, 1, u"http://h/k3/transparent.png"},
      {2, 1, 3, 3, u"http://h/t0/mt?v=w2t.89&x=2&y=1&z=3&s=ABCDEFG"},
      {INT_MAX, INT_MAX, 40, 1, u"http://h/k1/kh?v=34&x=2147483647&y=2147483647&z=40&s=ABCD"},
  };
  for (const Case& c : cases) EXPECT_EQ(g.BuildTileUrl(c.x, c.y, c.z, c.kind), c.url) << c.x << " " << c.kind;
  // A road-map and a terrain tile of one place keep different files.
  EXPECT_NE(GoogleMapsRequest::TilePath(1, 2, 3, 0), GoogleMapsRequest::TilePath(1, 2, 3, 2));
  EXPECT_EQ(fs::path(N(GoogleMapsRequest::TilePath(1, 2, 3, 1))).filename().string(), "1-2-3-1.jpg");
}

TEST_F(CommercialTiles, SingleTileWithWorldFileAndABlockInRowOrder) {
  const std::string root = settings.Dir().Path("www");
  fs::create_directories(root + "/r0");
  fs::create_directories(root + "/r1");
  fs::create_directories(root + "/r2");
  fs::create_directories(root + "/r3");
  webtest::TileNginx nginx(settings.Dir().Path("nginx"), root);
  ASSERT_TRUE(nginx.Up());
  // nginx serves "/r<n>/mt" as a file: one picture for every request of that server.
  BITMAPINFOHEADER* dib = webtest::ColourTile(3, 256);
  for (int n : {0, 1, 3}) ASSERT_TRUE(webtest::WritePng(root + "/r" + std::to_string(n) + "/mt", dib));
  std::free(dib);
  GoogleMapsRequest unconfigured;
  EXPECT_EQ(unconfigured.GetTile(5, 5, 4, 0), nullptr);
  EXPECT_EQ(nginx.Log(), "");

  Configure("127.0.0.1:" + std::to_string(nginx.Port()));
  HxConfWriteString(u"Google", u"PathRoad", u"/mt?x={x}&y={y}&z={z}");
  GoogleMapsRequest g;
  GoogleMapsRequest::Picture one = g.GetTile(0, 0, 4, 0);
  ASSERT_TRUE(one);
  ASSERT_EQ(g.Paths().size(), 1u);
  const std::string world = N(g.Paths()[0]).substr(0, N(g.Paths()[0]).size() - 4) + ".pgw";
  const std::string text = webtest::ReadText(world);
  EXPECT_EQ(webtest::CountOf(text, "\r\n"), 6);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "0.087890625");  // 22.5 degrees over 256 pixels
  EXPECT_NE(text.find("\r\n0\r\n0\r\n-"), std::string::npos);

  // 2 x 3 tiles: server number (x + 2y) & 3; server 2 has no picture.
  std::vector<GoogleMapsRequest::Picture> block;
  EXPECT_EQ(g.GetTiles(4, 1, 5, 3, 6, 0, block), 6);
  ASSERT_EQ(block.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const int x = 4 + i % 2, y = 1 + i / 2;
    EXPECT_EQ(block[i] != nullptr, ((x + 2 * y) & 3) != 2) << i;
  }
  EXPECT_EQ(g.Paths().size(), 1u);  // a block writes no world files and lists nothing
  EXPECT_EQ(g.GetTiles(4, 1, 5, 3, 6, 0, block), 6);  // again from the cache for the ones it has
  // A block of more than 65,536 tiles is refused whole, before any request.
  const int asked = webtest::CountOf(nginx.Log(), "/mt?");
  EXPECT_EQ(g.GetTiles(0, 0, 256, 255, 9, 0, block), 0);
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(g.GetTiles(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 9, 0, block), 0);  // the widest block
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(webtest::CountOf(nginx.Log(), "/mt?"), asked);
}

TEST(CommercialTileGrid, ConversionsAndZoom) {
  _FRECT box;
  GoogleMapsRequest::TileToLonLat(0, 0, 0, box);
  EXPECT_DOUBLE_EQ(box.x1, -180);
  EXPECT_DOUBLE_EQ(box.x2, 180);
  EXPECT_NEAR(box.y2, 85.0511, 1e-4);
  EXPECT_NEAR(box.y1, -85.0511, 1e-4);
  double x = 0, y = 0;
  GoogleMapsRequest::LonLatToTile(190, 0, 1, x, y);  // 190 is -170
  EXPECT_NEAR(x, (10.0 / 360) * 2, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
  for (double span : {1e-9, 0.001, 1.0, 180.0, 360.0, 1e9}) {
    const int z = GoogleMapsRequest::ZoomForSpan(span, 1024, 0);
    EXPECT_GE(z, 1) << span;
    EXPECT_LE(z, 19) << span;
  }
  EXPECT_EQ(GoogleMapsRequest::ZoomForSpan(1e-9, 1024, 1), 21);
  EXPECT_EQ(GoogleMapsRequest::ZoomForSpan(1e9, 1024, 1), 0);
  // Tile count from |pixels|: (|pixels| - 1) / 256 + 1, also for the lowest int.
  EXPECT_EQ(GoogleMapsRequest::ZoomForSpan(180, -1024, 1), GoogleMapsRequest::ZoomForSpan(180, 1024, 1));
  EXPECT_EQ(GoogleMapsRequest::ZoomForSpan(180, INT_MIN, 1), 21);  // 2^23 tiles x 1.5: beyond 2^20
}

}  // namespace google_maps_request_test
