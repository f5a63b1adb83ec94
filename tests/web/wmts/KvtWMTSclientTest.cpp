// The WMTS client: its stored form, its frame and tile arithmetic, and tiles
// fetched from nginx on loopback.
#include <gtest/gtest.h>

#include <cmath>

#include "image/KvtImage.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"
#include "web/WebTestKit.h"
#include "web/wmts/KvtWMTSclient.h"

using webtest::W;

namespace {

constexpr double kHalf = 20037508.34278925;

WmtsTileMatrixSet MercatorSet(int levels) {
  WmtsTileMatrixSet s;
  s.id = u"GLOBAL_WEBMERCATOR";
  s.crs = u"EPSG:3857";
  for (int z = 0; z < levels; ++z) {
    WmtsTileMatrix m;
    m.id = HxFormat(u"%02d", z);
    m.matrixWidth = m.matrixHeight = 1 << z;
    m.topLeft = _FPOINT(-kHalf, kHalf);
    s.matrices.push_back(m);
  }
  return s;
}

WmtsLayer Layer(const std::u16string& id) {
  WmtsLayer l;
  l.id = id;
  l.formats = {u"image/png"};
  l.tileSetIds = {u"GLOBAL_WEBMERCATOR"};
  l.style = u"default";
  return l;
}

std::unique_ptr<KvtWMTSclient> RoundTrip(const KvtWMTSclient& c) {
  CMemFile file;
  c.Write(&file);
  const uint64_t n = file.GetLength();
  file.SeekToBegin();
  auto back = std::make_unique<KvtWMTSclient>();
  EXPECT_EQ(back->Read(&file, n), 1);
  return back;
}

}  // namespace

TEST(KvtWMTSclient, StoredFormRoundTrip) {
  KvtWMTSclient c;
  c.m_strTitle = u"背景 <&>";
  c.m_strBaseUrl = u"http://h/wmts?x=1&y=2";
  c.m_strUser = u"me";
  c.m_strPass = u"pässwörd";
  c.m_bAlpha = 1;
  c.m_nAlphaLevel = 128;
  c.m_crTpColor = 0x00FF8040;
  c.m_scaleCtrl.Ctrl = 1;
  c.m_scaleCtrl.MaxDenomi = 25000.5f;
  WmtsLayer a = Layer(u"a");
  a.rect = _FRECT(1, 2, 3, 4);
  a.tmpl = u"http://t/{TileMatrix}/{TileCol}/{TileRow}.png";
  c.m_layers = {a, Layer(u"b"), Layer(u"c")};
  c.m_tileSets = {MercatorSet(3)};
  c.m_nCurLayer = 7;
  c.m_strCurImgType = u"image/jpeg";
  auto back = RoundTrip(c);
  EXPECT_EQ(back->m_strTitle, c.m_strTitle);
  EXPECT_EQ(back->m_strBaseUrl, c.m_strBaseUrl);
  EXPECT_EQ(back->m_strPass, c.m_strPass);
  EXPECT_EQ(back->m_nAlphaLevel, 128);
  EXPECT_EQ(back->m_crTpColor, c.m_crTpColor);
  EXPECT_FLOAT_EQ(back->m_scaleCtrl.MaxDenomi, 25000.5f);
  ASSERT_EQ(back->m_layers.size(), 3u);
  EXPECT_EQ(back->m_layers[0].tmpl, a.tmpl);
  EXPECT_DOUBLE_EQ(back->m_layers[0].rect.y2, 4);
  EXPECT_EQ(back->GetCurLayer()->id, u"c");  // CurLayer 7 of three: the last
  ASSERT_EQ(back->m_tileSets.size(), 1u);
  EXPECT_EQ(back->m_tileSets[0].matrices.size(), 3u);
  EXPECT_EQ(back->m_tileSets[0].matrices[2].matrixWidth, 4);
  EXPECT_EQ(back->m_strCurImgType, u"image/jpeg");
  // The password is stored scrambled, never as its text.
  CMemFile file;
  c.Write(&file);
  const std::string text(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
  EXPECT_EQ(text.find("p\xC3\xA4ss"), std::string::npos);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
}

TEST(KvtWMTSclient, OptionsWithoutDisplayAndBadDocuments) {
  HxXmlParser parser;
  ASSERT_TRUE(parser.ParseText(u"<KvtWMTSclient><options alpha=\"1\"/><Unknown/></KvtWMTSclient>"));
  KvtWMTSclient c;
  c.ReadXml(parser.GetRoot());
  EXPECT_EQ(c.m_bDisplay, 0);
  EXPECT_EQ(c.m_bAlpha, 1);
  KvtWMTSclient d;
  CMemFile bad;
  const char junk[] = "<KvtWMTSclient><Title>x</Tit";
  bad.Write(junk, sizeof junk - 1);
  bad.SeekToBegin();
  d.m_strVersion = u"2";
  EXPECT_EQ(d.Read(&bad, sizeof junk - 1), 0);
  EXPECT_EQ(d.m_strVersion, u"1.0.0");
  EXPECT_EQ(d.SetupFrame(), 0);
  EXPECT_EQ(d.TestView(_FRECT(0, 0, 1, 1)), -1);
  EXPECT_EQ(d.ChooseMatrix(1, 100), -1);
  double col, row;
  EXPECT_EQ(d.LonLatToTile(0, 0, 0, col, row), 0);
  CMemFile doctype;
  const char dt[] = "<!DOCTYPE a><KvtWMTSclient/>";
  doctype.Write(dt, sizeof dt - 1);
  doctype.SeekToBegin();
  EXPECT_EQ(d.Read(&doctype, sizeof dt - 1), 0);
  EXPECT_EQ(d.Read(&doctype, 1u << 30), 0);  // more than the stream holds
}

TEST(KvtWMTSclient, WebMercatorFrameWithoutBoxes) {
  KvtWMTSclient c;
  c.m_layers = {Layer(u"a")};
  c.m_tileSets = {MercatorSet(4)};
  ASSERT_EQ(c.SetupFrame(), 1);
  EXPECT_EQ(c.m_bWebMercator, 1);
  EXPECT_DOUBLE_EQ(c.m_rcExtent.x1, -kHalf);
  EXPECT_DOUBLE_EQ(c.m_rcExtent.y2, kHalf);
  _FRECT bounds;
  c.m_coordInfo.GetBounds(bounds);
  EXPECT_NEAR(bounds.x1, -180, 1e-9);
  EXPECT_NEAR(bounds.y2, 85.05112877980658, 1e-9);
  EXPECT_EQ(c.TestView(_FRECT(130, 30, 140, 40)), 0);
  EXPECT_NE(c.TestView(_FRECT(190, 30, 200, 40)), 0);
  double col, row;
  ASSERT_EQ(c.LonLatToTile(200, -89, 3, col, row), 1);
  EXPECT_NEAR(col, 8, 1e-9);  // longitude 180: the east edge
  EXPECT_NEAR(row, 8, 1e-6);  // latitude -85.05...: the south edge
  // 360 degrees over 256 pixels fits matrix 0; two equal fits: the lower index.
  EXPECT_EQ(c.ChooseMatrix(360, 256), 0);
  EXPECT_EQ(c.ChooseMatrix(45, 256), 3);
  c.m_tileSets[0].matrices[2] = c.m_tileSets[0].matrices[1];
  EXPECT_EQ(c.ChooseMatrix(180, 256), 1);
  _FRECT tile;
  ASSERT_EQ(c.GetTileRect(0, 0, 1, tile, 1), 1);
  EXPECT_NEAR(tile.x1, -180, 1e-9);
  EXPECT_NEAR(tile.x2, 0, 1e-9);
  EXPECT_NEAR(tile.y2, 85.05112877980658, 1e-9);
}

TEST(KvtWMTSclient, GeographicMatrixSetTilesSpanTheWholeGlobe) {
  // A longitude/latitude set whose matrices start at (-180, 90): a matrix of
  // m x n tiles has tiles 360 / m degrees wide and 180 / n degrees tall,
  // whatever the layer's own (smaller) box. Matrices of unequal counts
  // across and down show the two apart.
  WmtsTileMatrixSet s;
  s.id = u"WGS84";
  s.crs = u"EPSG:4326";
  const struct { int across, down; } sizes[] = {{2, 1}, {5, 2}, {3, 4}};
  for (const auto& z : sizes) {
    WmtsTileMatrix m;
    m.matrixWidth = z.across, m.matrixHeight = z.down;
    m.tileWidth = 512, m.tileHeight = 256;
    m.topLeft = _FPOINT(-180, 90);
    s.matrices.push_back(m);
  }
  KvtWMTSclient c;
  WmtsLayer layer = Layer(u"japan");
  layer.tileSetIds = {u"WGS84"};
  layer.rect = layer.rectWgs84 = _FRECT(120, 20, 150, 50);
  c.m_layers = {layer};
  c.m_tileSets = {s};
  ASSERT_EQ(c.SetupFrame(), 1);
  EXPECT_EQ(c.m_bWebMercator, 0);
  const struct { int matrix, column, row; _FRECT tile; } tiles[] = {
      {0, 1, 0, _FRECT(0, -90, 180, 90)},
      {1, 1, 1, _FRECT(-108, -90, -36, 0)},
      {1, 4, 0, _FRECT(108, 0, 180, 90)},
      {2, 2, 3, _FRECT(60, -90, 180, -45)},
  };
  for (const auto& t : tiles) {
    _FRECT r;
    ASSERT_EQ(c.GetTileRect(t.column, t.row, t.matrix, r, 1), 1);
    EXPECT_NEAR(r.x1, t.tile.x1, 1e-9) << t.matrix << " " << t.column << " " << t.row;
    EXPECT_NEAR(r.y1, t.tile.y1, 1e-9) << t.matrix << " " << t.column << " " << t.row;
    EXPECT_NEAR(r.x2, t.tile.x2, 1e-9) << t.matrix << " " << t.column << " " << t.row;
    EXPECT_NEAR(r.y2, t.tile.y2, 1e-9) << t.matrix << " " << t.column << " " << t.row;
  }
  // Tokyo station in the 5 x 2 matrix: column (139.77 + 180) / 72, row (90 - 35.68) / 90.
  double col = 0, row = 0;
  ASSERT_EQ(c.LonLatToTile(139.7671, 35.6812, 1, col, row), 1);
  EXPECT_NEAR(col, (139.7671 + 180) / 72, 1e-9);
  EXPECT_NEAR(row, (90 - 35.6812) / 90, 1e-9);
  ASSERT_EQ(c.LonLatToTile(139.7671, 35.6812, 2, col, row), 1);
  EXPECT_NEAR(col, (139.7671 + 180) / 120, 1e-9);
  EXPECT_NEAR(row, (90 - 35.6812) / 45, 1e-9);
  // The matrix whose pixels fit the view best, measured around the whole
  // globe: 360 / (3 x 512) degrees a pixel is matrix 2, 360 / (5 x 512) matrix 1.
  EXPECT_EQ(c.ChooseMatrix(360.0 / (3 * 512) * 400, 400), 2);
  EXPECT_EQ(c.ChooseMatrix(360.0 / (5 * 512) * 400, 400), 1);
  EXPECT_EQ(c.ChooseMatrix(90, 100), 0);
  // A set not anchored at -180 divides the layer's box instead.
  c.m_tileSets[0].matrices[1].topLeft = _FPOINT(120, 50);
  _FRECT r;
  ASSERT_EQ(c.GetTileRect(1, 1, 1, r, 1), 1);
  EXPECT_NEAR(r.x1, 126, 1e-9);
  EXPECT_NEAR(r.x2, 132, 1e-9);
  EXPECT_NEAR(r.y2, 35, 1e-9);
  EXPECT_NEAR(r.y1, 20, 1e-9);
}

TEST(KvtWMTSclient, TemplatesAndPlaceholders) {
  std::u16string url = u"unchanged";
  EXPECT_EQ(KvtWMTSclient::ExpandTemplate(u"h/{TileMatrix}/{TileRow}/{TileCol}/{Style}/{TileCol}", u"05", u"3", u"7", url), 1);
  EXPECT_EQ(url, u"h/05/3/7/{Style}/{TileCol}");
  url = u"unchanged";
  EXPECT_EQ(KvtWMTSclient::ExpandTemplate(u"h/{TileMatrix}/{TileRow}", u"05", u"3", u"7", url), 0);
  EXPECT_EQ(url, u"unchanged");
}

TEST(KvtWMTSclient, WebMercatorArithmetic) {
  const _FPOINT m = WebMercatorFromLonLat(180, 0);
  EXPECT_NEAR(m.x, 20037508.34, 1e-6);
  const _FPOINT back = LonLatFromWebMercator(m.x, WebMercatorFromLonLat(0, 60).y);
  EXPECT_NEAR(back.y, 60, 1e-9);
  double x, y;
  ASSERT_EQ(LonLatToTileXY(0, 0, 1, x, y), 1);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(y, 1, 1e-9);
  EXPECT_EQ(LonLatToTileXY(0, 0, -1, x, y), 0);
  EXPECT_NEAR(WmtsLonToTileX(190, 0), WmtsLonToTileX(-170, 0), 1e-12);
  _FRECT r;
  ASSERT_EQ(TileToLonLatRect(0, 0, 0, r), 1);
  EXPECT_NEAR(r.y2, 85.05112877980658, 1e-9);
}

namespace {

class WmtsFetch : public ::testing::Test {
protected:
  void SetUp() override {
    root = settings.Dir().Path("root");
    for (const char* d : {"tpl/03/7", "kvp"}) std::filesystem::create_directories(root + "/" + d);
    BITMAPINFOHEADER* dib = webtest::ColourTile(5, 256);
    ASSERT_TRUE(webtest::WritePng(root + "/tpl/03/7/3.png", dib));
    ASSERT_TRUE(webtest::WritePng(root + "/kvp/wmts", dib));
    std::free(dib);
    nginx = std::make_unique<webtest::TileNginx>(settings.Dir().Path("nginx"), root);
    ASSERT_TRUE(nginx->Up());
  }
  std::unique_ptr<KvtWMTSclient> Client(const std::u16string& tmpl) {
    auto c = std::make_unique<KvtWMTSclient>();
    WmtsLayer l = Layer(u"base");
    l.tmpl = tmpl;
    l.limits[u"03"] = WmtsLimits{6, 2, 7, 4};
    c->m_layers = {l};
    c->m_tileSets = {MercatorSet(6)};
    c->m_strBaseUrl = nginx->Url("kvp/wmts");
    c->SetupFrame();
    return c;
  }
  webtest::SettingsScope settings;
  std::string root;
  std::unique_ptr<webtest::TileNginx> nginx;
};

}  // namespace

TEST_F(WmtsFetch, ByTemplateAndByKvp) {
  auto c = Client(nginx->Url("tpl/{TileMatrix}/{TileCol}/{TileRow}.png"));
  KvtImage* tile = c->FetchTile(7, 3, 3);
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->GetWidth(), 256);
  _FRECT box;
  tile->GetBounds(box);
  EXPECT_NEAR(box.x1, 135, 1e-6);  // column 7 of 8 at matrix 3
  EXPECT_NEAR(box.x2, 180, 1e-6);
  EXPECT_EQ(c->FetchTile(7, 3, 3), tile);  // the second time: the same object
  EXPECT_EQ(webtest::CountOf(nginx->LogWith("/tpl/03/7/3.png", 1), "/tpl/03/7/3.png"), 1);
  c->ReleaseTile(tile);  // held by the cache: stays
  EXPECT_EQ(c->CacheCount(), 1u);

  // A second client finds the first one's disk file.
  auto other = Client(nginx->Url("tpl/{TileMatrix}/{TileCol}/{TileRow}.png"));
  ASSERT_TRUE(other->FetchTile(7, 3, 3));
  EXPECT_EQ(webtest::CountOf(nginx->LogWith("/tpl/03/7/3.png", 1), "/tpl/03/7/3.png"), 1);

  // The set's and the style's placeholders of a template are filled too.
  auto named = Client(nginx->Url("tpl/{TileMatrix}/{TileCol}/{TileRow}.png?set={TileMatrixSet}&style={Style}"));
  ASSERT_TRUE(named->FetchTile(7, 3, 3));
  EXPECT_EQ(webtest::CountOf(nginx->LogWith("/tpl/03/7/3.png?set=GLOBAL_WEBMERCATOR&style=default", 1),
                             "/tpl/03/7/3.png?set=GLOBAL_WEBMERCATOR&style=default"),
            1);

  // Outside the limits: no request at all.
  EXPECT_EQ(c->FetchTile(1, 1, 3), nullptr);
  EXPECT_EQ(c->FetchTile(-1, 1, 3), nullptr);
  EXPECT_EQ(webtest::CountOf(nginx->Log(), "TileCol=1&"), 0);

  // A template without {TileCol}: the KVP address.
  auto kvp = Client(nginx->Url("tpl/{TileMatrix}/{TileRow}.png"));
  ASSERT_TRUE(kvp->FetchTile(6, 2, 3));
  const std::string log = nginx->LogWith("/kvp/wmts?", 1);
  EXPECT_EQ(webtest::CountOf(log, "/kvp/wmts?VERSION=1.0.0&REQUEST=GetTile&SERVICE=WMTS&Layer=base&Style=default"
                                  "&Format=image/png&TileMatrixSet=GLOBAL_WEBMERCATOR&TileMatrix=03&TileRow=2&TileCol=6"),
            1)
      << log;
}

TEST(WmtsName, MessagesNameTheClientByItsTitleElseItsLayerElseItsAddress) {
  struct Case {
    const char16_t *title, *layerTitle, *layerId, *base, *tmpl;
    const char* named;
  } cases[] = {
      {u"Roads", u"Base", u"base", u"http://h/wmts", u"", "Roads"},
      {u"", u"Base map", u"base", u"http://h/wmts", u"", "Base map"},
      {u"", u"", u"base", u"http://h/wmts", u"", "base"},
      {u"", u"", u"", u"http://h/wmts", u"", "http://h/wmts"},
      {u"", u"", u"", u"", u"http://h/{TileMatrix}/{TileCol}/{TileRow}.png", "http://h/{TileMatrix}/{TileCol}/{TileRow}.png"},
  };
  for (const Case& k : cases) {
    KvtWMTSclient c;
    c.m_strTitle = k.title;
    c.m_strBaseUrl = k.base;
    WmtsLayer l;
    l.title = k.layerTitle;
    l.id = k.layerId;
    l.tmpl = k.tmpl;
    c.m_layers = {l};
    EXPECT_EQ(webtest::N(c.DisplayName()), k.named);
  }
}

TEST_F(WmtsFetch, FormatsAndFailures) {
  auto c = Client(u"");
  c->m_strCurImgType = u"image/jpeg";
  const std::u16string path = c->GetDiskCachePath(u"x", u".jpg");
  EXPECT_EQ(path.substr(path.size() - 4), u".jpg");
  EXPECT_EQ(path.size(), c->GetDiskCacheFolder().size() + 44);
  // A missing tile: the error of the download names the server's status,
  // and no file stays behind.
  c->m_strCurImgType = u"image/png";
  c->m_strBaseUrl = nginx->Url("e404/wmts");
  EXPECT_EQ(c->FetchTile(6, 2, 3), nullptr);
  EXPECT_EQ(webtest::N(c->m_strLastError), "the server answered HTTP 404");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(webtest::N(c->GetDiskCacheFolder()))) files += e.is_regular_file();
  EXPECT_EQ(files, 0u);
  // A body that is no picture is not kept either.
  std::ofstream(root + "/kvp/junk") << "no picture";
  c->m_strBaseUrl = nginx->Url("kvp/junk");
  EXPECT_EQ(c->FetchTile(6, 2, 3), nullptr);
  files = 0;
  for (const auto& e : std::filesystem::directory_iterator(webtest::N(c->GetDiskCacheFolder()))) files += e.is_regular_file();
  EXPECT_EQ(files, 0u);
}

TEST_F(WmtsFetch, MemoryBudget) {
  auto c = Client(nginx->Url("tpl/{TileMatrix}/{TileCol}/{TileRow}.png"));
  c->m_nCacheMB = 0;
  KvtImage* tile = c->FetchTile(7, 3, 3);
  ASSERT_TRUE(tile);
  EXPECT_EQ(c->CacheCount(), 1u);  // appended without a further check
  EXPECT_NE(c->FetchTile(7, 3, 3), nullptr);  // the hit is found before any trim
  c->CacheFind(u"other");  // a miss trims to the budget first
  EXPECT_EQ(c->CacheCount(), 0u);
}

// Values the element reader would change if written as they stand (a CR it
// turns into LF, the blanks and line ends that open a text and a leading "="
// it skips) come back as they were, in the
// client's texts and in a layer's.
TEST(KvtWMTSclient, EveryTextComesBackWhateverItHolds) {
  const std::u16string values[] = {u"=", u"==", u"=a", u"===me", u"a=b", u"\r", u"a\rb", u"a\r\nb", u"=\r=", u"\n=", u" a", u"\t\n=b"};
  std::u16string KvtWMTSclient::*fields[] = {&KvtWMTSclient::m_strTitle, &KvtWMTSclient::m_strBaseUrl,
                                             &KvtWMTSclient::m_strGetTileUrl, &KvtWMTSclient::m_strVersion,
                                             &KvtWMTSclient::m_strUser, &KvtWMTSclient::m_strCurImgType};
  std::u16string WmtsLayer::*layerFields[] = {&WmtsLayer::title, &WmtsLayer::id, &WmtsLayer::style, &WmtsLayer::tmpl};
  for (const std::u16string& v : values) {
    SCOPED_TRACE(HxUtf8FromU16(v));
    for (auto field : fields) {
      KvtWMTSclient c;
      c.m_layers = {Layer(u"a")};
      c.*field = v;
      EXPECT_EQ(HxUtf8FromU16(RoundTrip(c).get()->*field), HxUtf8FromU16(v));
    }
    for (auto field : layerFields) {
      KvtWMTSclient c;
      c.m_layers = {Layer(u"a")};
      c.m_layers[0].*field = v;
      auto back = RoundTrip(c);
      ASSERT_EQ(back->m_layers.size(), 1u);
      EXPECT_EQ(HxUtf8FromU16(back->m_layers[0].*field), HxUtf8FromU16(v));
    }
  }
}
