// The series, level and address tables of the background map.
#include <gtest/gtest.h>

#include <cmath>

#include "util/HxConf.h"
#include "web/WebTestKit.h"
#include "web/cjbk/KvtCJBK.h"

// The proxy and its login come from section "Proxy": a scrambled "UserE" or
// "PasswdE" wins over the plain "User" or "Passwd"; without the section all
// three are empty (the system's own proxy set-up applies).
TEST(KvtCJBK, ProxySettings) {
  {
    // The inner block ends this scope before the second one begins. In both halves the document is
    // built after the settings, for its constructor reads the proxy.
    webtest::SettingsScope none;
    KvtCJBK doc;
    EXPECT_EQ(doc.m_strProxy, u"");
    EXPECT_EQ(doc.m_strProxyUser, u"");
    EXPECT_EQ(doc.m_strProxyPassword, u"");
  }
  webtest::SettingsScope settings;
  HxConfWriteString(u"Proxy", u"Name", u"proxy.example:8080");
  HxConfWriteString(u"Proxy", u"User", u"plainuser");
  HxConfWriteString(u"Proxy", u"Passwd", u"plainpass");
  ASSERT_TRUE(HxConfWriteScrambled(u"Proxy", u"UserE", u"scrambleduser", 1));
  EXPECT_EQ(HxConfGetString(u"Proxy", u"UserE", u"").find(u"scrambleduser"), std::u16string::npos);
  KvtCJBK doc;
  EXPECT_EQ(doc.m_strProxy, u"proxy.example:8080");
  EXPECT_EQ(doc.m_strProxyUser, u"scrambleduser");
  EXPECT_EQ(doc.m_strProxyPassword, u"plainpass");  // no "PasswdE": the plain one
}

TEST(KvtCJBK, LevelOverrideTable) {
  KvtCJBK doc;
  EXPECT_EQ(doc.ApplyLevelOverride(8), 8);  // -1: none
  doc.SetLevelOverride(40);
  struct {
    int level, want;
  } cases[] = {{8, 16}, {64, 40}, {128, 64}};
  // The override does not simply replace the level: with 40 set, 8 gives 16, 64 gives 40 and 128
  // gives 64.
  for (auto c : cases) EXPECT_EQ(doc.ApplyLevelOverride(c.level), c.want) << c.level;
  doc.SetLevelOverride(30721);
  EXPECT_EQ(doc.ApplyLevelOverride(8), 8);
}

TEST(KvtCJBK, MaxZoomTable) {
  KvtCJBK doc;
  // Despite its name the setting raises the zoom here: 10 becomes 12 and, further down, 15 becomes
  // 17.
  doc.SetMaxZoom(12);
  EXPECT_EQ(doc.ApplyMaxZoom(10), 12);
  doc.SetMaxZoom(17);
  EXPECT_EQ(doc.ApplyMaxZoom(15), 17);
  for (int none : {0, 19, -1}) {
    doc.SetMaxZoom(none);
    EXPECT_EQ(doc.ApplyMaxZoom(15), 15) << none;
  }
}

TEST(KvtCJBK, LevelCodesOfTheZoomKind) {
  KvtCJBK doc;
  EXPECT_EQ(doc.UsesLevelCodes(), 1);
  // The series 0x4430 turns the codes off for kind 10; with the series 0 again they are back, even
  // though the last argument is now 3.
  doc.SetKindAndSeries(10, 0x4430, 0, 0);
  EXPECT_EQ(doc.UsesLevelCodes(), 0);
  doc.SetKindAndSeries(10, 0, 0, 3);
  EXPECT_EQ(doc.UsesLevelCodes(), 1);
}

TEST(KvtCJBK, SeriesOfTheDefaultDocument) {
  KvtCJBK doc;
  struct {
    int level;
    const char16_t* product;
    const char16_t* edition;
    const char16_t* title;
  } cases[] = {
      {0, u"3dm", u"rcvr1", u"災害復興計画基図"},
      {1, u"7.5fgd", u"new", u"2500レベル基盤地図情報"},
      {2, u"15nti", u"new", u"電子国土基本図（地図情報）"},
      {4, u"30nti", u"new", u"電子国土基本図（地図情報）"},
      {8, u"60nti", u"new", u"電子国土基本図（地図情報）"},
      {16, u"120bafd", u"new", u"小縮尺地図（200000）"},
      {128, u"960bafd", u"new", u"小縮尺地図（日本全図）"},
      {1024, u"7680", u"new", u"小縮尺地図（日本全図）"},
  };
  // One document serves the whole table, so each call has to overwrite the title and the level
  // left by the call before. The product, edition, type and extension come back through the
  // arguments.
  for (auto c : cases) {
    std::u16string product, edition, type, ext;
    EXPECT_EQ(doc.GetTileSeries(c.level, product, edition, type, ext), 1) << c.level;
    EXPECT_EQ(product, c.product) << c.level;
    EXPECT_EQ(edition, c.edition) << c.level;
    EXPECT_EQ(doc.m_strSeriesTitle, c.title) << c.level;
    EXPECT_EQ(type, u"img");
    EXPECT_EQ(ext, u".png");
    EXPECT_EQ(doc.m_nLevel, c.level);
  }
  std::u16string product, edition, type, ext;
  EXPECT_EQ(doc.GetTileSeries(8192, product, edition, type, ext), 0);
}

// The level codes that name an edition by the partner or erosion-control map
// number, and a photo period of level 1.
TEST(KvtCJBK, SeriesOfTheNumberedEditions) {
  struct Case {
    // Each level here has its own hex digit in the series value, counted from the right: 0x0002
    // sets the digit of level 0, 0x0020 that of level 1 and 0x0E00 that of level 2.
    int levelSeries, level;
    const char16_t* product;
    const char16_t* edition;
    const char16_t* type;
    const char16_t* title;
  } cases[] = {
      {0x0001, 0, u"3dm", u"12345dm", u"img", u"代理発信地図:12345"},
      {0x0002, 0, u"3dm", u"07sabo", u"img", u"砂防基盤図:07"},
      {0x0020, 1, u"7.5dm", u"07sabo", u"img", u"砂防基盤図:07"},
      {0x00B0, 1, u"7.5nlii", u"1", u"ort", u"国土画像情報（第1期：1974～1978年）"},
      {0x0E00, 2, u"15nlii", u"4", u"ort", u"国土画像情報（第4期：1988～1990年）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levelSeries);
    KvtCJBK doc;
    doc.SetKindAndSeries(1, c.levelSeries, 0, 0);
    // The second number is padded to two digits, 7 to "07sabo", while the first goes in as it is,
    // 12345 to "12345dm".
    doc.SetMapNumbers(12345, 7);
    std::u16string product, edition, type, ext;
    EXPECT_EQ(doc.GetTileSeries(c.level, product, edition, type, ext), 1);
    EXPECT_EQ(product, c.product);
    EXPECT_EQ(edition, c.edition);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(doc.m_strSeriesTitle, c.title);
  }
}

TEST(KvtCJBK, SeriesOfTheFixedKinds) {
  KvtCJBK doc;
  doc.SetKindAndSeries(2, 0, 0, 0);
  std::u16string product, edition, type, ext;
  EXPECT_EQ(doc.GetTileSeries(2, product, edition, type, ext), 1);
  EXPECT_EQ(product, u"15ort");
  EXPECT_EQ(ext, u".jpg");
  EXPECT_EQ(doc.GetTileSeries(16, product, edition, type, ext), 0);
  doc.SetKindAndSeries(4, 0, 0, 0);
  EXPECT_EQ(doc.GetTileSeries(4, product, edition, type, ext), 1);
  EXPECT_EQ(product, u"30toh");
  EXPECT_EQ(edition, u"0601");
}

TEST(KvtCJBK, SecondLevelChoice) {
  KvtCJBK doc;
  EXPECT_EQ(doc.ChooseSecondLevel(600, 60.0 / 3600), 4);
  EXPECT_EQ(doc.ChooseSecondLevel(300, 10.0 / 3600), 2);
  EXPECT_EQ(doc.ChooseSecondLevel(300, 1000.0), 4096);
}

TEST(KvtCJBK, ImageSizeInsideA3) {
  // A3 is 420 x 297 mm, at 300 dpi 4960.6 x 3507.9 pixels. So 4960 is the widest that fits and
  // 4961 is over, while the height of 3508 is still taken.
  EXPECT_EQ(IsImageSizeAllowed(300, 4960, 3508), 1);
  EXPECT_EQ(IsImageSizeAllowed(300, 4961, 3508), 0);
}

TEST(KvtCJBK, LegacyTileUrl) {
  KvtCJBK doc;
  std::u16string url, key, series;
  EXPECT_EQ(doc.MakeLegacyTileUrl(232812, 103245, 18, url, key, series, doc.m_nWebLevelSeries, doc.m_nWebStyle), 1);
  EXPECT_EQ(series, u"FGD");
  EXPECT_EQ(key, u"02328120103245.png");
  // The six folders after the zoom pair the digits of column 0232812 and row 0103245: 0 and 0 give
  // 00, 2 and 1 give 21, 3 and 0 give 30, up to 1 and 4. The last pair, 2 and 5, is left out.
  EXPECT_EQ(url, u"FGD/latest/18/00/21/30/23/82/14/02328120103245.png");
  doc.MakeLegacyTileUrl(-1, 2, 3, url, key, series, doc.m_nWebLevelSeries, doc.m_nWebStyle);
  // Zoom 3 has 8 columns, so column -1 wraps to 7.
  EXPECT_EQ(key.substr(0, 7), u"0000007");
  EXPECT_EQ(doc.m_nLevel, 3);
  // A styled band answers base kind 2 with the style's title.
  EXPECT_EQ(doc.MakeLegacyTileUrl(1, 1, 13, url, key, series, 0x410, 4), 2);
  EXPECT_EQ(series, u"SUMMER");
  EXPECT_EQ(doc.m_strSeriesTitle, u"彩色地図（緑）");
}

TEST(KvtCJBK, ZxyTileUrl) {
  KvtCJBK doc;
  std::u16string url, layer, ext;
  EXPECT_EQ(doc.MakeZxyTileUrl(29100, 12903, 15, url, layer, ext, 0x410, 0), 3);
  EXPECT_EQ(url, u"std/15/29100/12903.png");
  EXPECT_EQ(doc.m_strSeriesTitle, u"新版標準地図（25000）");
  EXPECT_EQ(doc.MakeZxyTileUrl(0, 0, 0, url, layer, ext, 0x410, 0), 0);
  // The strings still held the values of the call before, so a refusal has to clear them.
  EXPECT_TRUE(url.empty() && layer.empty() && ext.empty());
  // Bit 28 together with a small number picks one layer directly. This one has a zoom limit: 13 is
  // served and 16 refused.
  const int brown2012 = (1 << 28) | 2;
  EXPECT_EQ(doc.MakeZxyTileUrl(1, 1, 16, url, layer, ext, brown2012, 0), 0);
  EXPECT_EQ(doc.MakeZxyTileUrl(1, 1, 13, url, layer, ext, brown2012, 0), 3);
  EXPECT_EQ(layer, u"brownshade2012");
  // By zoom band: photos at 15-17 when bits 4-7 say 8.
  EXPECT_EQ(doc.MakeZxyTileUrl(1, 1, 16, url, layer, ext, 20, 0x80), 3);
  EXPECT_EQ(layer, u"ort");
  EXPECT_EQ(ext, u".jpg");
}

TEST(KvtCJBK, ZoomChoice) {
  EXPECT_EQ(ChooseZoomLevel(360, 256, 1), 3);
  EXPECT_EQ(ChooseZoomLevel(360, 256, 0), 5);
  EXPECT_EQ(ChooseZoomLevel(0.001, 1000, 3), 18);
  // Where 0.001 ends at zoom 18, 1e-9 is refused with -1 instead of being held at 18.
  EXPECT_EQ(ChooseZoomLevel(1e-9, 1000, 3), -1);
}

TEST(KvtCJBK, TileArithmetic) {
  // 85.0511 degrees is the top edge of the square Mercator map, row 0. The pole itself would lie
  // at infinity, so latitude 90 has to be held to that edge.
  EXPECT_NEAR(LatToTileY(90, 5), LatToTileY(85.05112877980658, 5), 1e-9);
  EXPECT_NEAR(LatToTileY(85.05112877980658, 5), 0.0, 1e-9);
  _FRECT box;
  // Tile 0/0 of zoom 1 is the north-west quarter of the map; y1 is its south edge on the equator
  // and y2 its north edge.
  ASSERT_EQ(TileToLonLatBox(0, 0, 1, box), 1);
  EXPECT_DOUBLE_EQ(box.x1, -180);
  EXPECT_DOUBLE_EQ(box.x2, 0);
  EXPECT_NEAR(box.y2, 85.05112877980658, 1e-9);
  EXPECT_NEAR(box.y1, 0, 1e-9);
  EXPECT_EQ(TileToLonLatBox(0, 0, 27, box), 0);
  std::vector<double> lats;
  EXPECT_EQ(TileRowLatitudes(0, 1, 2, lats), 2);
  ASSERT_EQ(lats.size(), 2u);
  EXPECT_LT(lats[0], lats[1]);  // south first
  double col, row;
  EXPECT_EQ(LonLatToTile(139.7, 35.7, 27, col, row), 0);
}

TEST(KvtCJBK, AccessorsAndRecords) {
  KvtCJBK doc;
  doc.SetLocalFolder(u"D:\\tiles", 0x10);
  EXPECT_EQ(doc.GetLocalFolder(), u"D:\\tiles\\");
  EXPECT_EQ(doc.GetLocalMode(), 0x10);
  // A null folder sets the mode to 0, although 3 is passed, and leaves the old folder text in
  // place.
  doc.SetLocalFolder(nullptr, 3);
  EXPECT_EQ(doc.GetLocalMode(), 0);
  EXPECT_EQ(doc.GetLocalFolder(), u"D:\\tiles\\");
  doc.SetKindAndSeries(20, 0, 0, 0);
  doc.m_nXyzLayer = (1 << 28) | 3;
  EXPECT_EQ(doc.IsXyzLayer(3), 1);
  EXPECT_EQ(doc.IsXyzLayer(13), 0);
  uint64_t words[3] = {1, 2, 3};
  EXPECT_EQ(ClearRecord24(words), words);
  EXPECT_EQ(words[0] | words[1] | words[2], 0u);
  struct {
    int32_t a, b;
    void* p;
  } record{7, 8, words};
  EXPECT_EQ(ClearRecord16(&record), &record);
  EXPECT_EQ(record.a, 0);
  EXPECT_EQ(record.b, 0);
  EXPECT_EQ(record.p, nullptr);
}
