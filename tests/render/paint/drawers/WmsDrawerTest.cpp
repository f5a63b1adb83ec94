// The WMS layers behind the map: the request split at "MaxWMSpx", the
// request shape with Aspect, the corners converted into the client's system,
// and paints against MapServer on loopback (quadrant colours, the pieces
// asked for, the box of a plane-rectangular view, the skipped clients);
// WMTS tiles from nginx at the matrix that suits the view and the printer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>

#include "../PaintFixture.h"
#include "coord/EpsgCrs.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/WmsDrawer.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsTestKit.h"
#include "web/wmts/KvtWMTSclient.h"

namespace wms_drawer_test {
using namespace wmstest;
// Declared here, so that it is found before any kWhite of another file.
using wmstest::kWhite;

TEST(WmsSplit, PiecesAtMaxWmsPx) {
  struct Case {
    int w, h;
    std::vector<int> widths, heights;
  };
  const Case cases[] = {{1901, 700, {633, 633, 635}, {700}},
                        {900, 900, {900}, {900}},
                        {901, 900, {450, 451}, {900}},
                        {800, 1801, {800}, {600, 600, 601}}};
  const _FRECT box{100, 10, 290.1, 80};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::vector<WmsPiece> pieces = SplitWmsRequest(box, c.w, c.h, 900);
    ASSERT_EQ(pieces.size(), c.widths.size() * c.heights.size());
    int sumW = 0;
    for (size_t j = 0; j < c.widths.size(); ++j) {
      EXPECT_EQ(pieces[j].width, c.widths[j]);
      sumW += pieces[j].width;
    }
    EXPECT_EQ(sumW, c.w);
    for (size_t i = 0; i < c.heights.size(); ++i) EXPECT_EQ(pieces[i * c.widths.size()].height, c.heights[i]);
    // The boxes tile the request box, row 0 the southernmost, each as wide
    // as its share of the pixels.
    EXPECT_DOUBLE_EQ(pieces.front().box.x1, box.x1);
    EXPECT_DOUBLE_EQ(pieces.front().box.y1, box.y1);
    EXPECT_DOUBLE_EQ(pieces.back().box.x2, box.x2);
    EXPECT_DOUBLE_EQ(pieces.back().box.y2, box.y2);
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
      if ((k + 1) % c.widths.size() != 0) EXPECT_DOUBLE_EQ(pieces[k].box.x2, pieces[k + 1].box.x1);
      EXPECT_NEAR((pieces[k].box.x2 - pieces[k].box.x1) / pieces[k].width, (box.x2 - box.x1) / c.w, 1e-9);
      EXPECT_NEAR((pieces[k].box.y2 - pieces[k].box.y1) / pieces[k].height, (box.y2 - box.y1) / c.h, 1e-9);
    }
  }
}

TEST(WmsSplit, AspectKeepsTheBoxShape) {
  int w = 800, h = 600;
  WmsRequestSize(_FRECT(0, 0, 10, 20), 1, w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 600);
  w = 800, h = 600;
  WmsRequestSize(_FRECT(0, 0, 20, 5), 1, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 200);
  w = 800, h = 600;
  WmsRequestSize(_FRECT(0, 0, 10, 20), 0, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

// The project's base layer: longitude and latitude on JGD2000 over the box.
KvtLayer* AddDegreeLayer(KvtMgr& project, const _FRECT& box) {
  auto* layer = new KvtLayer;
  layer->SetTitle(u"LL");
  layer->SetCoordType(2);
  layer->SetJgd(1);
  layer->SetBounds(box);
  layer->SetScaleDenomi(25000);
  layer->ClearModified();
  project.AddLayer(layer);
  project.SetBaseLayer(0, 1);
  return layer;
}

class WmsPaint : public ::testing::Test {
protected:
  void SetUp() override {
    server = std::make_unique<MapServerWms>(settings.Dir().Path("ms"));
    ASSERT_TRUE(server->Up()) << "MapServer, fcgiwrap or nginx did not start";
    HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
    layer = AddDegreeLayer(project, _FRECT(130, 30, 140, 40));
    RegisterFurnitureDrawers(painter.Drawers());
  }
  KvtWMSclient& AddClient(const char16_t* name = u"quadrants") {
    auto c = std::make_unique<KvtWMSclient>();
    c->BaseUrl = server->Url("/wms");
    c->SRS = u"EPSG:4326";
    c->m_aLayerNames = {name};
    project.GetWmsClients().push_back(std::move(c));
    return *project.GetWmsClients().back();
  }
  void Paint(const HxRotRect& view, int w, int h, double scale = 1000000) {
    picture = std::make_unique<PaintPicture>(w, h);
    const _FRECT device(0, 0, w, h);
    ASSERT_EQ(painter.Attach(picture->Canvas(), &project, &view, &device, &device, 0.0, 96, scale), 1);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    checkBefore = painter.GetCheckScale();
    ASSERT_EQ(painter.Drawers().Run(PaintOp::kWmsLayers, painter.MakeDrawArgs()), 1);
    EXPECT_EQ(painter.GetCheckScale(), checkBefore);
  }
  int Requests() const { return server->Count("REQUEST=GetMap"); }

  webtest::SettingsScope settings;
  std::unique_ptr<MapServerWms> server;
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  KvtPaint painter;
  std::unique_ptr<PaintPicture> picture;
  int checkBefore = 0;
};

TEST_F(WmsPaint, QuadrantsOfOneRequest) {
  AddClient();
  Paint(HxRotRect(135, 35, 6, 6), 240, 240);
  EXPECT_EQ(picture->Pixel(60, 60), kNW);
  EXPECT_EQ(picture->Pixel(180, 60), kNE);
  EXPECT_EQ(picture->Pixel(60, 180), kSW);
  EXPECT_EQ(picture->Pixel(180, 180), kSE);
  EXPECT_NE(server->LogWith("REQUEST=GetMap", 1).find("BBOX=132,32,138,38&WIDTH=240&HEIGHT=240"), std::string::npos);
}

TEST_F(WmsPaint, AWideViewIsAskedInPiecesOfAtMostMaxWmsPx) {
  HxConfWriteInt(u"SystemEnvMgr", u"MaxWMSpx", 900);
  AddClient();
  // 1901 x 700 pixels over 130.5..139.5 (the quadrants meet at pixel 950.5).
  const double width = 9.0, height = width * 700 / 1901;
  Paint(HxRotRect(135, 35, width, height), 1901, 700);
  const std::string log = server->LogWith("REQUEST=GetMap", 3);
  EXPECT_EQ(webtest::CountOf(log, "&WIDTH=633&HEIGHT=700&"), 2);
  EXPECT_EQ(webtest::CountOf(log, "&WIDTH=635&HEIGHT=700&"), 1);
  EXPECT_EQ(Requests(), 3);
  // Either side of the piece borders (633, 1266) and of the quadrant border.
  for (int x : {20, 630, 636, 940}) {
    EXPECT_EQ(picture->Pixel(x, 100), kNW) << x;
    EXPECT_EQ(picture->Pixel(x, 600), kSW) << x;
  }
  for (int x : {960, 1263, 1269, 1880}) {
    EXPECT_EQ(picture->Pixel(x, 100), kNE) << x;
    EXPECT_EQ(picture->Pixel(x, 600), kSE) << x;
  }
}

// The box holds the view's whole edge: lines of one northing bow towards
// the pole between the corners, so its north is a little beyond theirs.
TEST_F(WmsPaint, APlaneRectangularViewAsksForTheBoxOfItsEdgeInDegrees) {
  layer->SetCoordType(1);
  EpsgCrs(u"EPSG:2444").ApplyToFrame(*layer);  // JGD2000 zone II: origin 131 E, 33 N
  layer->SetBounds(_FRECT(-50000, -50000, 50000, 50000));
  AddClient();
  Paint(HxRotRect(0, 0, 20000, 10000), 200, 100);
  const std::string log = server->LogWith("REQUEST=GetMap", 1);
  std::smatch m;
  const std::string line = log.substr(log.find("BBOX="));
  ASSERT_TRUE(std::regex_search(line, m, std::regex("BBOX=([-0-9.]+),([-0-9.]+),([-0-9.]+),([-0-9.]+)&")));
  _FPOINT sw, ne, nw, se;
  layer->ToLonLat(_FPOINT(-10000, -5000), sw);
  layer->ToLonLat(_FPOINT(10000, 5000), ne);
  layer->ToLonLat(_FPOINT(-10000, 5000), nw);
  layer->ToLonLat(_FPOINT(10000, -5000), se);
  EXPECT_NEAR(std::stod(m[1]), std::min(sw.x, nw.x), 1e-7);
  EXPECT_NEAR(std::stod(m[2]), std::min(sw.y, se.y), 1e-7);
  EXPECT_NEAR(std::stod(m[3]), std::max(ne.x, se.x), 1e-7);
  // The middle of the northern edge, 10 km east of both corners.
  _FPOINT north;
  layer->ToLonLat(_FPOINT(0, 5000), north);
  EXPECT_GT(north.y, std::max(ne.y, nw.y) + 1e-5);
  EXPECT_NEAR(std::stod(m[4]), north.y, 1e-7);
  EXPECT_NE(line.find("WIDTH=200&HEIGHT=100"), std::string::npos);
}

TEST_F(WmsPaint, HiddenAndOutOfScaleClientsAskNothing) {
  KvtWMSclient& hidden = AddClient();
  hidden.display = 0;
  KvtWMSclient& small = AddClient();
  small.m_scaleCtrl = {1, 50000.0f, 0.0f};  // shown up to 1:50,000
  Paint(HxRotRect(135, 35, 6, 6), 100, 100, 1000000);
  EXPECT_EQ(picture->Pixel(25, 25), kWhite);
  small.m_scaleCtrl = {1, 5000000.0f, 0.0f};
  Paint(HxRotRect(135, 35, 6, 6), 100, 100, 1000000);
  EXPECT_EQ(picture->Pixel(25, 25), kNW);
  server->LogWith("REQUEST=GetMap", 1);
  EXPECT_EQ(Requests(), 1);
}

// A client whose system cannot be converted asks nothing and says why;
// the other clients are drawn.
TEST_F(WmsPaint, AClientOfASystemThatCannotBeConvertedAsksNothing) {
  AddClient();
  KvtWMSclient& odd = AddClient();
  odd.SRS = u"EPSG:99999";
  Paint(HxRotRect(135, 35, 6, 6), 100, 100, 1000000);
  EXPECT_EQ(picture->Pixel(25, 25), kNW);
  server->LogWith("REQUEST=GetMap", 1);
  EXPECT_EQ(Requests(), 1);
  EXPECT_NE(painter.Session().WebNotes().Text().find(u"EPSG:99999 cannot be converted"), std::u16string::npos);
}

TEST_F(WmsPaint, TheLastClientIsDrawnFirstSoTheFirstEndsOnTop) {
  AddClient(u"quadrants");
  AddClient(u"地図 quad");
  Paint(HxRotRect(135, 35, 6, 6), 100, 100);
  const std::string log = server->LogWith("REQUEST=GetMap", 2);
  const size_t first = log.find("LAYERS=quadrants"), last = log.find("LAYERS=%E5%9C%B0");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(last, first);
}

TEST_F(WmsPaint, AspectAsksForTheBoxShape) {
  KvtWMSclient& c = AddClient();
  c.Aspect = 1;
  // A plane-rectangular view converted to degrees is not square: the
  // request keeps the degree box's shape.
  Paint(HxRotRect(135, 35, 8, 4), 800, 600);
  const std::string log = server->LogWith("REQUEST=GetMap", 1);
  EXPECT_NE(log.find("&WIDTH=800&HEIGHT=400&"), std::string::npos) << log;
}

}  // namespace wms_drawer_test

namespace wms_drawer_test {

// WMTS tiles from nginx: a Web Mercator set whose matrix 3 tile (7, 3) is
// red and matrix 2 tile (3, 1) blue, both over longitude 135..180.
class WmtsPaint : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string root = settings.Dir().Path("www");
    auto put = [&](const std::string& path, COLORREF c) {
      std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
      BITMAPINFOHEADER* dib = webtest::MakeDib(256, 256, 24, 0, [&](int, int, BYTE* p, RGBQUAD*) {
        p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
      });
      ASSERT_TRUE(webtest::WritePng(root + path, dib));
      std::free(dib);
    };
    put("/t/03/7/3.png", RGB(255, 0, 0));
    put("/t/02/3/1.png", RGB(0, 0, 255));
    nginx = std::make_unique<webtest::TileNginx>(settings.Dir().Path("nginx"), root);
    ASSERT_TRUE(nginx->Up());
    layer = AddDegreeLayer(project, _FRECT(120, 0, 180, 50));
    RegisterFurnitureDrawers(painter.Drawers());
    auto c = std::make_unique<KvtWMTSclient>();
    WmtsLayer l;
    l.id = u"base";
    l.formats = {u"image/png"};
    l.tileSetIds = {u"GLOBAL_WEBMERCATOR"};
    l.tmpl = nginx->Url("t/{TileMatrix}/{TileCol}/{TileRow}.png");
    c->m_layers = {l};
    WmtsTileMatrixSet s;
    s.id = u"GLOBAL_WEBMERCATOR";
    s.crs = u"EPSG:3857";
    for (int z = 0; z < 6; ++z) {
      WmtsTileMatrix m;
      m.id = HxFormat(u"%02d", z);
      m.matrixWidth = m.matrixHeight = 1 << z;
      m.topLeft = _FPOINT(-20037508.34278925, 20037508.34278925);
      s.matrices.push_back(m);
    }
    c->m_tileSets = {s};
    c->SetupFrame();
    project.GetWmtsClients().push_back(std::move(c));
  }
  // under: the colour of the map already drawn beneath the layer (none: white).
  void Paint(int dpi, COLORREF under = kWhite) {
    picture = std::make_unique<PaintPicture>(256, 256);
    const _FRECT device(0, 0, 256, 256);
    if (under != kWhite) {
      HBRUSH brush = CreateSolidBrush(under);
      const RECT all{0, 0, 256, 256};
      FillRect(picture->dc, &all, brush);
      DeleteObject(brush);
    }
    const HxRotRect view(157.5, 20, 45, 40);
    ASSERT_EQ(painter.Attach(picture->Canvas(), &project, &view, &device, &device, 0.0, dpi, 1000000), 1);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    ASSERT_EQ(painter.Drawers().Run(PaintOp::kWmsLayers, painter.MakeDrawArgs()), 1);
  }
  webtest::SettingsScope settings;
  std::unique_ptr<webtest::TileNginx> nginx;
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  KvtPaint painter;
  std::unique_ptr<PaintPicture> picture;
};

TEST_F(WmtsPaint, TilesOfTheMatrixThatSuitsTheView) {
  Paint(96);
  EXPECT_EQ(picture->Pixel(128, 100), RGB(255, 0, 0));
  EXPECT_NE(nginx->LogWith("/t/03/7/3.png", 1).find("200 /t/03/7/3.png"), std::string::npos);
}

TEST_F(WmtsPaint, APrinterAt600DpiChoosesAsIfTheViewWereHalfAsWide) {
  Paint(600);
  EXPECT_EQ(picture->Pixel(128, 100), RGB(0, 0, 255));
  EXPECT_NE(nginx->LogWith("/t/02/3/1.png", 1).find("200 /t/02/3/1.png"), std::string::npos);
  EXPECT_EQ(webtest::CountOf(nginx->Log(), "/t/03/"), 0);
}

TEST_F(WmtsPaint, AHiddenClientAsksNothing) {
  project.GetWmtsClients()[0]->m_bDisplay = 0;
  Paint(96);
  EXPECT_EQ(picture->Pixel(128, 100), kWhite);
  EXPECT_EQ(webtest::CountOf(nginx->Log(), "/t/"), 0);
}

// The matrix 3 tile (7, 3) made again: its western half in the colour
// `left`, the rest red; trns: the PNG's transparent colour word, or 0.
void PutHalfTile(const std::string& root, COLORREF left, uint32_t trns) {
  BITMAPINFOHEADER* dib = webtest::MakeDib(256, 256, 24, 0, [&](int x, int, BYTE* p, RGBQUAD*) {
    const COLORREF c = x < 128 ? left : RGB(255, 0, 0);
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
  });
  ASSERT_TRUE(webtest::WritePng(root + "/t/03/7/3.png", dib, trns));
  std::free(dib);
}

// Where a tile has the transparent colour, the map beneath shows: the
// client's colour, or the tile's own (a PNG transparency chunk); with
// neither, the tile covers the map.
TEST_F(WmtsPaint, TheTransparentColourShowsTheMapBeneath) {
  constexpr COLORREF kKey = RGB(255, 0, 255), kUnder = RGB(0, 128, 0);
  struct Case {
    const char* what;
    int clientTransparent;
    COLORREF clientColour;
    uint32_t trns;
    COLORREF west;  // the western half of the picture afterwards
  } cases[] = {
      {"the client's transparent colour", 1, kKey, 0, kUnder},
      {"the tile's own transparent colour", 0, 0xFFFFFF, PNG_TRANS_ON | kKey, kUnder},
      {"another client colour than the tile's", 1, RGB(0, 0, 255), 0, kKey},
      {"no transparent colour", 0, 0xFFFFFF, 0, kKey},
  };
  const std::string root = settings.Dir().Path("www");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutHalfTile(root, kKey, c.trns);
    // A fresh client, so that neither its memory nor its disk cache holds the tile.
    HxConfWriteString(u"WMTS", u"CacheFolder", settings.Dir().WPath("wmts" + std::to_string(++n)).c_str());
    KvtWMTSclient* client = project.GetWmtsClients()[0].get();
    auto fresh = std::make_unique<KvtWMTSclient>();
    fresh->m_layers = client->m_layers;
    fresh->m_tileSets = client->m_tileSets;
    fresh->SetupFrame();
    fresh->m_bTransparent = c.clientTransparent;
    fresh->m_crTpColor = c.clientColour;
    project.GetWmtsClients()[0] = std::move(fresh);
    Paint(96, kUnder);
    EXPECT_EQ(picture->Pixel(64, 100), c.west);
    EXPECT_EQ(picture->Pixel(192, 100), RGB(255, 0, 0));
  }
  EXPECT_EQ(webtest::CountOf(nginx->LogWith("/t/03/7/3.png", 4), "200 /t/03/7/3.png"), 4);
}

}  // namespace wms_drawer_test
