// Capabilities as real servers write them: MapServer with
// "wms_bbox_extended" (a BoundingBox for every system, EPSG:3857 last) at
// 1.3.0 and 1.1.1, its 1.1.1 SRS lists handed down to the layers, and
// MapProxy's WMS; each layer's geographic box is the one GDAL reports.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>

#include "support/ChildProcess.h"
#include "util/HxConf.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsTestKit.h"

namespace wms_caps_server_test {
using webtest::N;
using webtest::W;

const WmsLayerInfo* Find(const std::vector<WmsLayerInfo>& layers, const std::u16string& name) {
  for (const WmsLayerInfo& l : layers)
    if (l.Name == name) return &l;
  return nullptr;
}

class CapsFromServers : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
  }
  webtest::SettingsScope settings;
};

TEST_F(CapsFromServers, MapServerWithExtendedBoxesEpsg3857Last) {
  wmstest::MapServerExtras extras;
  extras.metadata = "      \"wms_bbox_extended\" \"true\"\n";
  // A layer over 132..136 by 31..35 whose own list ends in EPSG:3857.
  const std::string data = settings.Dir().Path("small.geojson");
  std::ofstream(data) << "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"q\":\"sw\"},"
                         "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[132,31],[136,31],[136,35],[132,35],[132,31]]]}}]}";
  extras.layers = "  LAYER\n    NAME \"last3857\"\n    TYPE POLYGON\n    STATUS ON\n    CONNECTIONTYPE OGR\n    CONNECTION \"" +
                  data + "\"\n    METADATA \"wms_title\" \"Small\" \"wms_srs\" \"EPSG:4326 EPSG:3857\" END\n"
                  "    PROJECTION \"init=epsg:4326\" END\n    CLASS STYLE COLOR 255 0 0 END END\n  END\n";
  wmstest::MapServerWms server(settings.Dir().Path("ms"), extras);
  ASSERT_TRUE(server.Up());
  for (const char* version : {"1.3.0", "1.1.1"}) {
    SCOPED_TRACE(version);
    KvtWMSclient client;
    client.BaseUrl = server.Url("/wms");
    client.Version = W(version);
    std::vector<WmsLayerInfo> layers;
    _FRECT box{};
    ASSERT_EQ(client.GetCapabilities(layers, box), 1) << N(client.m_strLastError);
    const WmsLayerInfo* small = Find(layers, u"last3857");
    ASSERT_NE(small, nullptr);
    // The geographic box, not the last BoundingBox (metres).
    EXPECT_NEAR(small->Box.x1, 132, 1e-6);
    EXPECT_NEAR(small->Box.y1, 31, 1e-6);
    EXPECT_NEAR(small->Box.x2, 136, 1e-6);
    EXPECT_NEAR(small->Box.y2, 35, 1e-6);
    // Every box under its own system, its own replacing the map's: EPSG:3857 in metres.
    int found = 0;
    for (const WmsCrsBox& b : small->boxes) {
      if (b.crs == u"EPSG:4326") {
        ++found;
        EXPECT_NEAR(b.box.x1, 132, 1e-6);
        EXPECT_NEAR(b.box.y2, 35, 1e-6);
      } else if (b.crs == u"EPSG:3857") {
        ++found;
        EXPECT_NEAR(b.box.x1, 132 * 20037508.342789244 / 180, 100);
      }
    }
    EXPECT_EQ(found, 2);
    // Its codes: the map's, handed down, and its own.
    for (const char16_t* code : {u"EPSG:4326", u"EPSG:6668", u"EPSG:3857", u"CRS:84"})
      EXPECT_NE(std::find(small->crsList.begin(), small->crsList.end(), code), small->crsList.end()) << N(code);
    // The quadrants layer lists no code of its own: it has the map's.
    const WmsLayerInfo* quadrants = Find(layers, u"quadrants");
    ASSERT_NE(quadrants, nullptr);
    EXPECT_EQ(quadrants->crsList.front(), u"EPSG:4326");
    EXPECT_NEAR(quadrants->Box.x2, 140, 1e-6);
  }
}

TEST_F(CapsFromServers, MapProxyWms) {
  wmstest::MapServerWms server(settings.Dir().Path("ms"));
  ASSERT_TRUE(server.Up());
  int port = 0;
  const std::string conf = settings.Dir().Path("mapproxy.yaml");
  std::ofstream(conf) << "services:\n  wms:\n    srs: ['EPSG:4326', 'EPSG:3857', 'EPSG:2451']\n    versions: ['1.1.1', '1.3.0']\n"
                         "    md:\n      title: Proxy of the test WMS\n"
                         "layers:\n  - name: quads\n    title: Quadrants through MapProxy\n    sources: [ms]\n"
                         "sources:\n  ms:\n    type: wms\n    req:\n      url: "
                      << N(server.Url("/wms")) << "\n      layers: quadrants\n    supported_srs: ['EPSG:4326']\n    coverage:\n      bbox: [130, 30, 140, 40]\n"
                         "      srs: 'EPSG:4326'\n";
  const std::unique_ptr<testproc::Child> proxy = testproc::StartOnFreePort(
      port, {"/usr/bin/mapproxy-util", "serve-develop", "-b", "127.0.0.1:@PORT@", conf}, settings.Dir().Path("mapproxy.out"));
  ASSERT_TRUE(proxy) << webtest::ReadText(settings.Dir().Path("mapproxy.out"));
  for (const char* version : {"1.1.1", "1.3.0"}) {
    SCOPED_TRACE(version);
    KvtWMSclient client;
    client.BaseUrl = W("http://127.0.0.1:" + std::to_string(port) + "/service");
    client.Version = W(version);
    std::vector<WmsLayerInfo> layers;
    _FRECT box{};
    ASSERT_EQ(client.GetCapabilities(layers, box), 1) << N(client.m_strLastError);
    const WmsLayerInfo* quads = Find(layers, u"quads");
    ASSERT_NE(quads, nullptr);
    EXPECT_NEAR(quads->Box.x1, 130, 1e-6);
    EXPECT_NEAR(quads->Box.y1, 30, 1e-6);
    EXPECT_NEAR(quads->Box.x2, 140, 1e-6);
    EXPECT_NEAR(quads->Box.y2, 40, 1e-6);
    for (const char16_t* code : {u"EPSG:4326", u"EPSG:3857", u"EPSG:2451"})
      EXPECT_NE(std::find(quads->crsList.begin(), quads->crsList.end(), code), quads->crsList.end()) << N(code);
    // And a picture through it, asked in the plane zone.
    client.SRS = u"EPSG:2451";
    client.m_aLayerNames = {u"quads"};
    std::u16string why;
    EXPECT_NE(client.GetMap(_FRECT(-100000, -100000, 100000, 100000), 64, 64, why), nullptr) << N(why);
  }
}

}  // namespace wms_caps_server_test
