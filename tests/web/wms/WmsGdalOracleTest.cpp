// GDAL's WMS driver as the outside judge of the WMS client on the loopback
// MapServer: the capabilities read by gdalinfo "WMS:..." and by our reader
// name the same layers with the same systems and boxes, and GDAL's pictures
// of a box equal ours at sample pixels, in 1.1.1 and 1.3.0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "image/KvtImage.h"
#include "support/ChildProcess.h"
#include "util/HxConf.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsTestKit.h"

namespace wms_gdal_test {
using webtest::N;
using webtest::W;
using namespace wmstest;

COLORREF Colour(const KvtImage& image, int x, int y) {
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&image);
  const int h = std::abs(dib->biHeight), bytes = dib->biBitCount / 8;
  const BYTE* p = KvtImage::GetBits(&image) + static_cast<size_t>(dib->biHeight > 0 ? h - 1 - y : y) *
                                                  KvtImage::GetRowBytes(&image) + static_cast<size_t>(x) * bytes;
  return RGB(p[2], p[1], p[0]);
}

class GdalOracle : public ::testing::Test {
protected:
  void SetUp() override {
    // GDAL is told the axis order of 1.3.0 in EPSG:4326 (its BBoxOrder);
    // it goes straight to loopback whatever proxy the environment names.
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    server = std::make_unique<MapServerWms>(settings.Dir().Path("ms"));
    ASSERT_TRUE(server->Up()) << "MapServer, fcgiwrap or nginx did not start";
    HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
  }
  std::string Run(const std::vector<std::string>& args, const std::string& name) {
    const std::string out = settings.Dir().Path(name + ".out");
    EXPECT_EQ(testproc::Run(args, out), 0) << webtest::ReadText(out);
    return webtest::ReadText(out);
  }
  webtest::SettingsScope settings;
  std::unique_ptr<MapServerWms> server;
};

TEST_F(GdalOracle, CapabilitiesNameTheSameLayersSystemsAndBoxes) {
  for (const char* version : {"1.1.1", "1.3.0"}) {
    SCOPED_TRACE(version);
    const std::string url = N(server->Url("/wms")) + "?SERVICE=WMS&VERSION=" + version + "&REQUEST=GetCapabilities";
    const std::string info = Run({"/usr/bin/gdalinfo", "WMS:" + url}, std::string("info") + version);
    // SUBDATASET_1_NAME=WMS:http://...&LAYERS=quadrants&SRS=EPSG:4326&BBOX=130.000000,30.000000,140.000000,40.000000
    std::map<std::string, std::string> gdalSrs;
    std::map<std::string, std::vector<double>> gdalBox;
    const std::regex name("SUBDATASET_\\d+_NAME=WMS:[^\\n]*LAYERS=([^&\\n]+)&(?:SRS|CRS)=([^&\\n]+)&BBOX=([-0-9.e]+),([-0-9.e]+),([-0-9.e]+),([-0-9.e]+)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), name); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      gdalSrs[m[1]] = m[2];
      gdalBox[m[1]] = {std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6])};
    }
    KvtWMSclient client;
    client.BaseUrl = server->Url("/wms");
    client.Version = W(version);
    std::vector<WmsLayerInfo> layers;
    _FRECT box{};
    ASSERT_EQ(client.GetCapabilities(layers, box), 1);
    // Both list the outermost layer too (MapServer names it after the map).
    ASSERT_EQ(gdalBox.size(), layers.size()) << info;
    for (const WmsLayerInfo& l : layers) {
      // GDAL writes the names percent-encoded.
      std::string key = N(UrlEscape(l.Name, 65001));
      if (!gdalBox.count(key)) key = N(l.Name);
      ASSERT_TRUE(gdalBox.count(key)) << key << "\n" << info;
      const std::vector<double>& g = gdalBox[key];
      // GDAL's box is x first (for 1.3.0 in EPSG:4326 it reports it in the axis order it sends).
      const bool swapped = std::string(version) == "1.3.0" && gdalSrs[key] == "EPSG:4326";
      EXPECT_NEAR(swapped ? g[1] : g[0], l.Box.x1, 1e-6);
      EXPECT_NEAR(swapped ? g[0] : g[1], l.Box.y1, 1e-6);
      EXPECT_NEAR(swapped ? g[3] : g[2], l.Box.x2, 1e-6);
      EXPECT_NEAR(swapped ? g[2] : g[3], l.Box.y2, 1e-6);
      // The system GDAL chose is one of those our reader lists.
      EXPECT_NE(std::find(client.m_aServerSrs.begin(), client.m_aServerSrs.end(), W(gdalSrs[key])),
                client.m_aServerSrs.end())
          << gdalSrs[key];
    }
  }
}

TEST_F(GdalOracle, PicturesOfOneBoxAreEqualAtSamplePixels) {
  const _FRECT box{131.5, 31.25, 138.5, 38.75};
  const int w = 140, h = 150;
  for (const char* version : {"1.1.1", "1.3.0"}) {
    SCOPED_TRACE(version);
    const std::string v = version;
    const std::string xml = settings.Dir().Path("wms" + v + ".xml");
    std::ofstream(xml) << "<GDAL_WMS><Service name=\"WMS\"><Version>" << v << "</Version><ServerUrl>"
                       << N(server->Url("/wms")) << "?</ServerUrl><" << (v == "1.3.0" ? "CRS" : "SRS")
                       << ">EPSG:4326</" << (v == "1.3.0" ? "CRS" : "SRS")
                       << ">" << (v == "1.3.0" ? "<BBoxOrder>yxYX</BBoxOrder>" : "")
                       << "<ImageFormat>image/png</ImageFormat><Layers>quadrants</Layers></Service>"
                          "<DataWindow><UpperLeftX>131.5</UpperLeftX><UpperLeftY>38.75</UpperLeftY>"
                          "<LowerRightX>138.5</LowerRightX><LowerRightY>31.25</LowerRightY><SizeX>140</SizeX>"
                          "<SizeY>150</SizeY></DataWindow><BandsCount>3</BandsCount><BlockSizeX>140</BlockSizeX>"
                          "<BlockSizeY>150</BlockSizeY></GDAL_WMS>";
    const std::string png = settings.Dir().Path("gdal" + v + ".png");
    Run({"/usr/bin/gdal_translate", "-q", "-of", "PNG", xml, png}, "translate" + v);
    KvtImage gdal;
    ASSERT_TRUE(gdal.LoadFile(W(png)));
    KvtWMSclient client;
    client.BaseUrl = server->Url("/wms");
    client.Version = W(v);
    client.m_aLayerNames = {u"quadrants"};
    std::unique_ptr<KvtImage> ours = client.GetMap(box, w, h);
    ASSERT_NE(ours, nullptr) << N(client.m_strLastError);
    ASSERT_EQ(ours->GetWidth(), w);
    ASSERT_EQ(KvtImage::GetHeight(ours.get()), h);
    int checked = 0;
    for (int y = 5; y < h; y += 12)
      for (int x = 5; x < w; x += 12) {
        // Skip the pixels on the quadrant borders (x 70, y 75) and the map's edges.
        if (std::abs(x - 70) < 2 || std::abs(y - 75) < 2 || x < 12 || x > w - 12 || y < 12 || y > h - 12) continue;
        EXPECT_EQ(Colour(*ours, x, y), Colour(gdal, x, y)) << x << "," << y;
        ++checked;
      }
    EXPECT_GT(checked, 50);
    // Both show the quadrants where they lie.
    EXPECT_EQ(Colour(gdal, 35, 35), kNW);
    EXPECT_EQ(Colour(gdal, 105, 115), kSE);
  }
}

}  // namespace wms_gdal_test
