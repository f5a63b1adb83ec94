// The WMTS client against MapProxy on loopback: its capabilities, the
// matrix choice and tiles by KVP and by the ResourceURL template, whose
// pixels must equal MapProxy's own answer; GDAL reads the same service.
#include <gtest/gtest.h>

#include <cmath>

#include "image/KvtImage.h"
#include "image/PngCodec.h"
#include "util/HxMemFile.h"
#include "web/WebTestKit.h"
#include "web/cjbk/TileDownload.h"
#include "web/wmts/KvtWMTSclient.h"
#include "web/wmts/WMTSParser.h"

using webtest::W;

namespace {

// Tiles pass through three stages: nginx serves the PNG files, MapProxy fetches them from there
// and offers them as WMTS, and the client under test asks MapProxy.
class MapProxy : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string root = settings.Dir().Path("root");
    // Nine tiles of zoom 5, columns 27 to 29 and rows 11 to 13, surround the tile 28/12 that the
    // test asks for. The test's second tile, 29/13, is a corner of this block.
    for (int x = 27; x <= 29; ++x)
      for (int y = 11; y <= 13; ++y) {
        std::filesystem::create_directories(root + "/xyz/5/" + std::to_string(x));
        // x * 3 + y runs from 92 to 100 without a repeat, so each tile gets its own number and a
        // mixed-up column and row can show in the pixels.
        BITMAPINFOHEADER* dib = webtest::ColourTile(x * 3 + y, 256);
        ASSERT_TRUE(webtest::WritePng(root + "/xyz/5/" + std::to_string(x) + "/" + std::to_string(y) + ".png", dib));
        std::free(dib);
      }
    nginx = std::make_unique<webtest::TileNginx>(settings.Dir().Path("nginx"), root);
    // nginx has to run before the configuration is written, because its port goes into the source
    // address there.
    ASSERT_TRUE(nginx->Up());
    const std::string conf = settings.Dir().Path("mapproxy.yaml");
    // With disable_storage MapProxy keeps no tiles of its own. Without "paletted: false" it could
    // reduce the colours of its PNG answers.
    std::ofstream(conf) << "services:\n  wmts:\n    restful: true\n    kvp: true\n"
                           "layers:\n  - name: base\n    title: Base\n    sources: [base_cache]\n"
                           "caches:\n  base_cache:\n    grids: [GLOBAL_WEBMERCATOR]\n    sources: [base_tiles]\n"
                           "    disable_storage: true\n"
                           "sources:\n  base_tiles:\n    type: tile\n    url: http://127.0.0.1:"
                        << nginx->Port()
                        << "/xyz/%(z)s/%(x)s/%(y)s.png\n    grid: GLOBAL_WEBMERCATOR\n"
                           "globals:\n  image:\n    paletted: false\n";
    // @PORT@ stands for the port that is picked at the start and stored in port, from which Url()
    // builds its addresses.
    server = testproc::StartOnFreePort(port, {"/usr/bin/mapproxy-util", "serve-develop", "-b", "127.0.0.1:@PORT@", conf},
                                       settings.Dir().Path("mapproxy.out"));
    ASSERT_TRUE(server) << webtest::ReadText(settings.Dir().Path("mapproxy.out"));
  }
  std::u16string Url(const std::string& path) const { return W("http://127.0.0.1:" + std::to_string(port) + path); }

  // MapProxy's own answer for a tile, decoded.
  std::vector<uint8_t> Reference(int z, int col, int row) {
    CMemFile body;
    // Matrix names have two digits, so zoom 5 is asked for as "05".
    const std::u16string url = Url("/service?SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=base&STYLE=default"
                                   "&TILEMATRIXSET=GLOBAL_WEBMERCATOR&TILEMATRIX=" +
                                   std::string(z < 10 ? "0" : "") + std::to_string(z) + "&TILEROW=" +
                                   std::to_string(row) + "&TILECOL=" + std::to_string(col) + "&FORMAT=image/png");
    // A gtest ASSERT works only in functions that return void, so failures are recorded with
    // EXPECT and the function goes on. Without a picture it returns an empty vector.
    EXPECT_EQ(HttpGetFile(url, &body), 200);
    RASTERDESC desc{};
    EXPECT_EQ(LoadPngFromMemory(body.GetBufferPtr(), body.GetLength(), &desc, nullptr, nullptr), RASTER_OK);
    std::vector<uint8_t> bytes;
    if (desc.lpHeader) bytes = Rows(reinterpret_cast<const uint8_t*>(desc.lpHeader));
    // Rows has copied the bytes by now, so the decoded picture can be freed.
    RasterFreeImage(&desc);
    return bytes;
  }
  // Size, depth and rows of a packed DIB (the header's other fields differ
  // between decoders).
  static std::vector<uint8_t> Rows(const uint8_t* dib) {
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    // A packed DIB is a 40-byte header, a palette of 4 bytes per entry and then the pixels; the
    // copy begins after the palette.
    std::vector<uint8_t> out(dib + 40 + 4 * h->biClrUsed, dib + TileBytes(h));
    // Width, height and depth follow the pixels as four bytes each, lowest first. Without them a
    // 128 x 512 picture could equal a 256 x 256 one with the same bytes.
    for (int32_t v : {h->biWidth, h->biHeight, static_cast<int32_t>(h->biBitCount)})
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
  }
  // For 256 x 256 pixels of 24 bits without a palette a row is 768 bytes, and the whole is 40 +
  // 768 * 256 = 196648. The height may be negative, which marks rows stored top down, hence abs.
  static size_t TileBytes(const BITMAPINFOHEADER* h) {
    return 40 + 4 * h->biClrUsed + static_cast<size_t>(DibRowBytes(static_cast<uint64_t>(h->biWidth) * h->biBitCount)) * std::abs(h->biHeight);
  }
  static std::vector<uint8_t> Pixels(KvtImage* image) {
    return Rows(reinterpret_cast<const uint8_t*>(KvtImage::GetDib(image)));
  }

  // Members are destroyed in reverse order, so MapProxy's handle goes first, then nginx, and the
  // settings with their directory last. Keep settings on top.
  webtest::SettingsScope settings;
  std::unique_ptr<webtest::TileNginx> nginx;
  int port = 0;
  std::unique_ptr<testproc::Child> server;
};

}  // namespace

TEST_F(MapProxy, CapabilitiesMatrixAndTiles) {
  KvtWMTSclient kvp;
  kvp.m_strBaseUrl = Url("/service");
  std::vector<WmtsLayer> layers;
  std::vector<WmtsTileMatrixSet> sets;
  std::u16string title;
  // Besides filling the three arguments, this call sets up the client itself: its layers, matrix
  // sets, GetTile address and picture type. The calls below need them.
  ASSERT_EQ(kvp.LoadCapabilities(layers, sets, title), 1) << webtest::N(kvp.m_strLastError);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].id, u"base");
  EXPECT_EQ(layers[0].formats, (std::vector<std::u16string>{u"image/png"}));
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets[0].id, u"GLOBAL_WEBMERCATOR");
  EXPECT_EQ(kvp.m_strGetTileUrl, Url("/service?"));
  EXPECT_EQ(kvp.m_strCurImgType, u"image/png");
  EXPECT_EQ(kvp.m_bWebMercator, 1);

  // A view over Japan 15 degrees wide on 341 pixels: matrix 05.
  const int m = kvp.ChooseMatrix(15.0, 341);
  // The view has 15 / 341 = 0.04399 degrees a pixel, and matrix 5 has 360 / (32 * 256) = 0.04395,
  // the closest fit.
  ASSERT_EQ(m, 5);
  EXPECT_EQ(kvp.m_tileSets[0].matrices[5].id, u"05");
  double col, row;
  ASSERT_EQ(kvp.LonLatToTile(136.0, 35.0, m, col, row), 1);
  // (136 + 180) / 360 * 32 = 28.09, so column 28. Latitude 35 lies at about 12.7 rows from the
  // top, so row 12.
  EXPECT_EQ(static_cast<int>(std::floor(col)), 28);
  EXPECT_EQ(static_cast<int>(std::floor(row)), 12);
  // FetchTile takes column, row, matrix, whereas Reference takes the matrix first.
  KvtImage* tile = kvp.FetchTile(28, 12, m);
  ASSERT_TRUE(tile) << webtest::N(kvp.m_strLastError) << webtest::ReadText(settings.Dir().Path("mapproxy.out")) << nginx->Log();
  const std::vector<uint8_t> reference = Reference(5, 28, 12);
  // Two empty results would compare equal, so the reference must hold a picture first.
  ASSERT_FALSE(reference.empty());
  EXPECT_TRUE(Pixels(tile) == reference);

  // The RESTful capabilities give the ResourceURL template.
  KvtWMTSclient rest;
  rest.m_strBaseUrl = Url("/wmts/1.0.0/WMTSCapabilities.xml");
  ASSERT_EQ(rest.LoadCapabilities(layers, sets, title), 1);
  ASSERT_FALSE(rest.m_layers[0].tmpl.empty());
  // This tile has not been fetched before, so no cached copy can answer for it and the request has
  // to reach MapProxy.
  KvtImage* byTemplate = rest.FetchTile(29, 13, m);
  ASSERT_TRUE(byTemplate) << webtest::N(rest.m_strLastError);
  EXPECT_TRUE(Pixels(byTemplate) == Reference(5, 29, 13));
  // Reference asks through /service, so the one line with this path is the client's own request by
  // template.
  EXPECT_EQ(webtest::CountOf(webtest::ReadText(settings.Dir().Path("mapproxy.out")), "GET /wmts/base/GLOBAL_WEBMERCATOR/05/29/13.png"), 1);

  // GDAL reads the same matrix set and extent.
  const std::string out = settings.Dir().Path("gdalinfo.out");
  // The "WMTS:" prefix makes GDAL open the address with its WMTS driver.
  ASSERT_EQ(testproc::Run({"/usr/bin/gdalinfo", "WMTS:" + webtest::N(Url("/wmts/1.0.0/WMTSCapabilities.xml"))}, out), 0)
      << webtest::ReadText(out);
  const std::string info = webtest::ReadText(out);
  EXPECT_NE(info.find("3857"), std::string::npos) << info;
  char buf[64];
  // gdalinfo prints corners with three decimals, so the client's west edge is formatted the same
  // way before the search.
  std::snprintf(buf, sizeof buf, "Upper Left  (%.3f,", rest.m_rcExtent.x1);
  EXPECT_NE(info.find(buf), std::string::npos) << buf << "\n" << info;
}
