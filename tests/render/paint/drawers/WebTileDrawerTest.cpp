// The z/x/y web tiles behind the map, fetched from nginx on loopback: a view
// on the corner of four solid tiles shows each colour in its quadrant, one
// at a time and through the pool; a second paint asks nothing; missing
// tiles stay white; the guards and the own tile folder make no request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "WebPaintFixture.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "util/HxConf.h"
#include "util/HxLog.h"
#include "web/WebTestKit.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileBitmaps.h"
#include "web/cjbk/TileCache.h"

namespace web_tile_drawer_test {
namespace fs = std::filesystem;
using webtest::W;

constexpr int kZoom = 12, kX = 3638, kY = 1613;  // the tile south-east of the view's centre, near Tokyo
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kNW = RGB(255, 0, 0), kNE = RGB(0, 160, 0), kSW = RGB(0, 0, 255), kSE = RGB(240, 200, 0);

BITMAPINFOHEADER* SolidTile(COLORREF c) {
  return webtest::MakeDib(256, 256, 24, 0, [&](int, int, BYTE* p, RGBQUAD*) {
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
  });
}

class WebTiles : public WebPaintFixture {
protected:
  void SetUp() override {
    root = settings.Dir().Path("www");
    PutTile(root + "/std", kX - 1, kY - 1, kNW);
    PutTile(root + "/std", kX, kY - 1, kNE);
    PutTile(root + "/std", kX - 1, kY, kSW);
    PutTile(root + "/std", kX, kY, kSE);
    StartUp();
    HxConfWriteString(u"CJBK", u"UrlBase43", nginx->Url("").c_str());
    HxConfWriteInt(u"CJBK", u"PoolWaitMs", 20000);
    mode.VectorTileLevel = 20;
  }

  static void PutTile(const std::string& set, int x, int y, COLORREF c, int zoom = kZoom) {
    const std::string folder = set + "/" + std::to_string(zoom) + "/" + std::to_string(x);
    fs::create_directories(folder);
    BITMAPINFOHEADER* dib = SolidTile(c);
    ASSERT_TRUE(webtest::WritePng(folder + "/" + std::to_string(y) + ".png", dib));
    std::free(dib);
  }

  // A 512 x 256 view centred on the north-west corner of tile (x, y), 1.9 tiles of its zoom wide.
  void Paint(int x = kX, int y = kY, int zoom = kZoom) {
    _FRECT box;
    TileToLonLatBox(x, y, zoom, box);
    const double width = 1.9 * (box.x2 - box.x1);
    PaintOver(HxRotRect(box.x1, box.y2, width, width / 2), 512, 256, 50000);
  }
  // Runs the web tile drawer over a w x h picture of the view.
  void PaintOver(const HxRotRect& view, int w, int h, double scale) {
    Attach(view, w, h, scale);
    painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
  }
  void ExpectQuadrants(COLORREF nw, COLORREF ne, COLORREF sw, COLORREF se) const {
    EXPECT_EQ(picture->Pixel(128, 64), nw);
    EXPECT_EQ(picture->Pixel(384, 64), ne);
    EXPECT_EQ(picture->Pixel(128, 192), sw);
    EXPECT_EQ(picture->Pixel(384, 192), se);
  }
  int Requests() const { return webtest::CountOf(nginx->SettledLog(), " /std/"); }
};

TEST_F(WebTiles, FourTilesOneAtATimeAndThroughThePool) {
  for (int workers : {1, 15}) {
    SCOPED_TRACE(workers);
    ClearTileMemCache();
    const std::u16string cache = settings.Dir().WPath("cache" + std::to_string(workers));
    HxConfWriteString(u"CJBK", u"CacheFolder", cache.c_str());
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
    const int before = Requests();
    Paint();
    ExpectQuadrants(kNW, kNE, kSW, kSE);
    EXPECT_EQ(Requests() - before, 4);
    // The tiles sit in the zoom folder under their SHA-1 names.
    EXPECT_TRUE(fs::exists(webtest::N(cache) + "/CJ4/12/" +
                           webtest::N(TileCacheName(W("std/12/3638/1613.png")))));

    // Again from memory, then again from disk: no request either time.
    Paint();
    ExpectQuadrants(kNW, kNE, kSW, kSE);
    ClearTileMemCache();
    Paint();
    ExpectQuadrants(kNW, kNE, kSW, kSE);
    EXPECT_EQ(Requests() - before, 4);
  }
}

TEST_F(WebTiles, MissingTilesStayWhiteAndAreAskedAgain) {
  SetBlankTileName(u"NO-BLANK");  // with the blank tile, see A404IsDrawnWithTheBlankTile
  fs::remove(root + "/std/12/3638/1613.png");
  for (int workers : {1, 15}) {
    SCOPED_TRACE(workers);
    ClearTileMemCache();
    HxConfWriteString(u"CJBK", u"CacheFolder", settings.Dir().WPath("c" + std::to_string(workers)).c_str());
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
    const int before = Requests();
    Paint();
    ExpectQuadrants(kNW, kNE, kSW, kWhite);
    Paint();
    ExpectQuadrants(kNW, kNE, kSW, kWhite);
    EXPECT_EQ(Requests() - before, 5);  // four, then only the missing one
  }
  SetBlankTileName(u"BLANKTILE");
}

TEST_F(WebTiles, GuardsDrawNothingAndAskNothing) {
  struct Case {
    const char* name;
    int scheme, jgd;
  } cases[] = {{"no scheme", 0, 1}, {"Tokyo datum", 20, 0}, {"Tokyo datum, sheet grid", 5, 0},
               {"Tokyo datum, XYZ layers", 30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mode.VectorTileLevel = static_cast<BYTE>(c.scheme);
    layer->SetJgd(c.jgd);
    Paint();
    ExpectQuadrants(kWhite, kWhite, kWhite, kWhite);
  }
  // Outside the background map's scale range (shown only at 1:1000 and larger).
  mode.VectorTileLevel = 20;
  layer->SetJgd(1);
  ScaleDispControl& range = project.GetCJBK()->m_ScaleRange;
  range.Ctrl = 1;
  range.MinDenomi = 1000;
  Paint();
  ExpectQuadrants(kWhite, kWhite, kWhite, kWhite);
  EXPECT_EQ(Requests(), 0);
  range.Ctrl = 0;
  Paint();
  ExpectQuadrants(kNW, kNE, kSW, kSE);
}

TEST_F(WebTiles, OwnTileFolderIsReadOnly) {
  const std::string own = settings.Dir().Path("own");
  PutTile(own + "/CJ4/std", kX - 1, kY - 1, kNW);
  PutTile(own + "/CJ4/std", kX, kY, kSE);
  project.GetCJBK()->SetLocalFolder(W(own).c_str(), 1);
  Paint();
  ExpectQuadrants(kNW, kWhite, kWhite, kSE);
  EXPECT_EQ(Requests(), 0);
  EXPECT_FALSE(fs::exists(own + "/CJ4/12"));  // nothing created there

  // Folder flag 0x10: no "CJ4", and the set id follows the folder's name
  // directly ("own" and "std" give "ownstd"), whether the folder is written
  // with a trailing separator or without.
  for (const std::string& folder : {own, own + "/"}) {
    ClearTileMemCache();
    PutTile(own + "std", kX, kY - 1, kNE);
    PutTile(own + "/std", kX - 1, kY, kSW);  // a set folder inside is not the set
    project.GetCJBK()->SetLocalFolder(W(folder).c_str(), 0x11);
    Paint();
    ExpectQuadrants(kWhite, kNE, kWhite, kWhite);
    EXPECT_EQ(Requests(), 0);
  }
}

TEST_F(WebTiles, ThePoolWaitEndsAndAbandonedTilesAreFetchedAgain) {
  webtest::SilentPort silent;
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 15);
  HxConfWriteInt(u"CJBK", u"PoolWaitMs", 300);
  HxConfWriteInt(u"Inet", u"ReadTimeout", 1500);
  HxConfWriteString(u"CJBK", u"UrlBase43", W("http://127.0.0.1:" + std::to_string(silent.Port()) + "/").c_str());
  Paint();  // returns once the wait is over and the workers gave up
  ExpectQuadrants(kWhite, kWhite, kWhite, kWhite);

  // The abandoned requests left no file a later paint could take for a tile.
  HxConfWriteString(u"CJBK", u"UrlBase43", nginx->Url("").c_str());
  Paint();
  ExpectQuadrants(kNW, kNE, kSW, kSE);
  EXPECT_EQ(Requests(), 4);
}

TEST_F(WebTiles, ACancelledPaintDrawsNothing) {
  painter.Cancel();
  Paint();
  ExpectQuadrants(kWhite, kWhite, kWhite, kWhite);
  EXPECT_EQ(Requests(), 0);
}

// Key-path tiles: the files sit where the document's key path puts them.
TEST_F(WebTiles, KeyPathTilesOneAtATimeAndThroughThePool) {
  mode.VectorTileLevel = 10;
  KvtCJBK& bk = *project.GetCJBK();
  HxConfWriteString(u"CJBK", u"UrlBase4", nginx->Url("").c_str());
  HxConfWriteString(u"CJBK", u"UrlBase42", nginx->Url("").c_str());
  const COLORREF colours[2][2] = {{kNW, kNE}, {kSW, kSE}};
  std::u16string set;
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      std::u16string rel, key;
      ASSERT_NE(bk.MakeLegacyTileUrl(kX - 1 + dx, kY - 1 + dy, kZoom, rel, key, set, bk.m_nWebLevelSeries, bk.m_nWebStyle), 0);
      const fs::path file = root + "/" + webtest::N(rel);
      fs::create_directories(file.parent_path());
      BITMAPINFOHEADER* dib = SolidTile(colours[dy][dx]);
      ASSERT_TRUE(webtest::WritePng(file.string(), dib));
      std::free(dib);
    }
  ASSERT_FALSE(set.empty());
  const std::string asked = " /" + webtest::N(set) + "/latest/12/";
  for (int workers : {1, 15}) {
    SCOPED_TRACE(workers);
    ClearTileMemCache();
    HxConfWriteString(u"CJBK", u"CacheFolder", settings.Dir().WPath("k" + std::to_string(workers)).c_str());
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
    const int before = webtest::CountOf(nginx->Log(), asked);
    Paint();
    ExpectQuadrants(kNW, kNE, kSW, kSE);
    ClearTileMemCache();
    Paint();  // from the disk cache
    ExpectQuadrants(kNW, kNE, kSW, kSE);
    EXPECT_EQ(webtest::CountOf(nginx->LogWith(asked, before + 4), asked) - before, 4);
  }
  // A server without the tiles: a 404 is no tile, and nothing is left in the cache.
  ClearTileMemCache();
  HxConfWriteString(u"CJBK", u"UrlBase4", nginx->Url("e404/").c_str());
  HxConfWriteString(u"CJBK", u"UrlBase42", nginx->Url("e404/").c_str());
  HxConfWriteString(u"CJBK", u"CacheFolder", settings.Dir().WPath("k404").c_str());
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint();
  ExpectQuadrants(kWhite, kWhite, kWhite, kWhite);
  EXPECT_TRUE(fs::is_empty(settings.Dir().Path("k404") + "/CJ4/12"));
}

// A view across the 180 degree meridian fetches its tiles one at a time,
// whatever "CJMulti" says: every failure carries the status that only the
// one-at-a-time road logs.
TEST_F(WebTiles, AViewAcrossTheDateLineFetchesOneAtATime) {
  mode.VectorTileLevel = 10;
  HxConfWriteString(u"CJBK", u"UrlBase4", nginx->Url("e404/").c_str());
  HxConfWriteString(u"CJBK", u"UrlBase42", nginx->Url("e404/").c_str());
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 15);
  const std::string log = settings.Dir().Path("dateline.log");
  ASSERT_TRUE(HxLogOpen(W(log).c_str(), 1));
  _FRECT box;
  TileToLonLatBox(0, kY, kZoom, box);
  const double width = 1.9 * (box.x2 - box.x1);
  PaintOver(HxRotRect(180.0, box.y2, width, width / 2), 512, 256, 50000);
  HxLogClose();
  const std::string text = webtest::ReadText(log);
  const int failed = webtest::CountOf(text, "] failed.");
  EXPECT_GE(failed, 2) << text;  // a column on each side of the meridian
  EXPECT_EQ(webtest::CountOf(text, "][404] failed."), failed) << text;
}

// Set code 5 draws a second, white-transparent set over the first: code 2
// at zoom 10 (zooms 9 to 14), code 0 at zoom 16. The overlay tiles are
// white in their west half and violet in their east half; the first set
// shows through the white.
TEST_F(WebTiles, SetCodeFiveDrawsASecondSetOverTheFirst) {
  constexpr COLORREF kViolet = RGB(160, 0, 200);
  KvtCJBK& bk = *project.GetCJBK();
  mode.VectorTileLevel = 10;
  HxConfWriteString(u"CJBK", u"UrlBase4", nginx->Url("").c_str());
  HxConfWriteString(u"CJBK", u"UrlBase42", nginx->Url("").c_str());
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  const COLORREF colours[2][2] = {{kNW, kNE}, {kSW, kSE}};
  BITMAPINFOHEADER* over = webtest::MakeDib(256, 256, 24, 0, [&](int x, int, BYTE* p, RGBQUAD*) {
    const COLORREF c = x < 128 ? kWhite : kViolet;
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
  });
  struct Case {
    int zoom, secondCode;
    int bands;  // zooms 15 to 17 choose the photo set for code 0, so the two passes differ
  } cases[] = {{10, 2, 0}, {16, 0, 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    bk.m_nWebStyle = 5;
    bk.m_nWebLevelSeries = c.bands;
    const int shift = c.zoom - kZoom;
    const int x = shift < 0 ? kX >> -shift : kX << shift, y = shift < 0 ? kY >> -shift : kY << shift;
    std::u16string firstSet, secondSet;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        for (int pass = 0; pass < 2; ++pass) {
          std::u16string rel, key, set;
          ASSERT_NE(bk.MakeLegacyTileUrl(x - 1 + dx, y - 1 + dy, c.zoom, rel, key, set, c.bands, pass ? c.secondCode : 5), 0);
          (pass ? secondSet : firstSet) = set;
          const fs::path file = root + "/" + webtest::N(rel);
          fs::create_directories(file.parent_path());
          if (pass == 0) {
            BITMAPINFOHEADER* dib = SolidTile(colours[dy][dx]);
            ASSERT_TRUE(webtest::WritePng(file.string(), dib));
            std::free(dib);
          } else if (file.extension() == ".jpg") {
            ASSERT_TRUE(webtest::WriteJpeg(file.string(), over));
          } else {
            ASSERT_TRUE(webtest::WritePng(file.string(), over));
          }
        }
    ASSERT_NE(firstSet, secondSet);
    ClearTileMemCache();
    HxConfWriteString(u"CJBK", u"CacheFolder", settings.Dir().WPath("two" + std::to_string(c.zoom)).c_str());
    Paint(x, y, c.zoom);
    // A tile is 512 / 1.9 = 269 pixels wide; the view's centre is the corner of the four.
    auto near = [](COLORREF a, COLORREF b) {
      return std::abs(GetRValue(a) - GetRValue(b)) <= 6 && std::abs(GetGValue(a) - GetGValue(b)) <= 6 &&
             std::abs(GetBValue(a) - GetBValue(b)) <= 6;
    };
    for (int row = 0; row < 2; ++row) {
      const int py = row ? 192 : 64;
      EXPECT_EQ(picture->Pixel(60, py), colours[row][0]) << py;  // west half of the western tile
      EXPECT_TRUE(near(picture->Pixel(190, py), kViolet)) << py;
      EXPECT_EQ(picture->Pixel(320, py), colours[row][1]) << py;  // west half of the eastern tile
      EXPECT_TRUE(near(picture->Pixel(450, py), kViolet)) << py;
    }
    const std::string z = "/latest/" + std::to_string(c.zoom) + "/";
    const std::string log = nginx->LogWith(" /" + webtest::N(secondSet) + z, 4);
    EXPECT_EQ(webtest::CountOf(log, " /" + webtest::N(firstSet) + z), 4);
    EXPECT_EQ(webtest::CountOf(log, " /" + webtest::N(secondSet) + z), 4);
  }
  std::free(over);
}

TEST_F(WebTiles, NothingAtZoom18IsTakenFromZoom17) {
  // Without the blank tile a 404 draws nothing, and zoom 17 is tried.
  SetBlankTileName(u"NO-BLANK");
  const int x17 = kX * 32, y17 = kY * 32;
  PutTile(root + "/std", x17 - 1, y17 - 1, kNW, 17);
  PutTile(root + "/std", x17, y17 - 1, kNE, 17);
  PutTile(root + "/std", x17 - 1, y17, kSW, 17);
  PutTile(root + "/std", x17, y17, kSE, 17);
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint(2 * x17, 2 * y17, 18);
  ExpectQuadrants(kNW, kNE, kSW, kSE);
  nginx->LogWith("404 /std/18/", 4);
  const std::string log = nginx->LogWith("200 /std/17/", 4);
  EXPECT_EQ(webtest::CountOf(log, "404 /std/18/"), 4);
  EXPECT_EQ(webtest::CountOf(log, "200 /std/17/"), 4);
  SetBlankTileName(u"BLANKTILE");
}

// The photo chosen for zoom 18 (band choice 8) is taken at zoom 17 too when
// the server has no zoom-18 photo of the view.
TEST_F(WebTiles, ThePhotoOfZoom18IsTakenFromZoom17) {
  SetBlankTileName(u"NO-BLANK");
  const int x17 = kX * 32, y17 = kY * 32;
  const COLORREF colours[2][2] = {{kNW, kNE}, {kSW, kSE}};
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      const std::string folder = root + "/ort/17/" + std::to_string(x17 - 1 + dx);
      fs::create_directories(folder);
      BITMAPINFOHEADER* dib = SolidTile(colours[dy][dx]);
      ASSERT_TRUE(webtest::WriteJpeg(folder + "/" + std::to_string(y17 - 1 + dy) + ".jpg", dib));
      std::free(dib);
    }
  KvtCJBK& bk = *project.GetCJBK();
  bk.m_nXyzLayer = 20;  // the products by band
  bk.m_nXyzLevelSeries = 8;  // the photo at zoom 18, nothing chosen for zooms 15 to 17
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint(2 * x17, 2 * y17, 18);
  const auto near = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 8 && std::abs(GetGValue(a) - GetGValue(b)) <= 8 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 8;
  };
  EXPECT_TRUE(near(picture->Pixel(128, 64), kNW));
  EXPECT_TRUE(near(picture->Pixel(384, 192), kSE));
  const std::string log = nginx->LogWith("200 /ort/17/", 4);
  EXPECT_EQ(webtest::CountOf(log, "404 /ort/18/"), 4);
  EXPECT_EQ(webtest::CountOf(log, "200 /ort/17/"), 4);
  SetBlankTileName(u"BLANKTILE");
}

// A z/x/y tile the server does not have: the blank tile one at a time (it
// counts as drawn, so zoom 18 is not retried at 17), and through the pool.
TEST_F(WebTiles, A404IsDrawnWithTheBlankTile) {
  const COLORREF blank = RGB(0xF4, 0xF4, 0xF0);
  fs::remove(root + "/std/12/3638/1613.png");
  for (int workers : {1, 15}) {
    SCOPED_TRACE(workers);
    ClearTileMemCache();
    const std::u16string cache = settings.Dir().WPath("b" + std::to_string(workers));
    HxConfWriteString(u"CJBK", u"CacheFolder", cache.c_str());
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
    Paint();
    ExpectQuadrants(kNW, kNE, kSW, blank);
    // One at a time the empty file stays in the cache; the pool removes it.
    const bool kept = fs::exists(webtest::N(cache) + "/CJ4/12/" + webtest::N(TileCacheName(W("std/12/3638/1613.png"))));
    EXPECT_EQ(kept, workers == 1);
  }
  const int x18 = kX * 64, y18 = kY * 64;
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint(x18, y18, 18);
  ExpectQuadrants(blank, blank, blank, blank);
  EXPECT_EQ(webtest::CountOf(nginx->LogWith("404 /std/18/", 4), " /std/17/"), 0);
}

// A set code with bit 28 and set 2, 3 or 4 draws set 1 over itself with
// white transparent; the same set without bit 28 draws one pass.
TEST_F(WebTiles, AnOverlaySetIsDrawnOverTheFirstPass) {
  constexpr COLORREF kViolet = RGB(160, 0, 200);
  BITMAPINFOHEADER* over = webtest::MakeDib(256, 256, 24, 0, [&](int x, int, BYTE* p, RGBQUAD*) {
    const COLORREF c = x < 128 ? kWhite : kViolet;
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
  });
  const COLORREF colours[2][2] = {{kNW, kNE}, {kSW, kSE}};
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      PutTile(root + "/brownshade2012", kX - 1 + dx, kY - 1 + dy, colours[dy][dx]);
      const std::string folder = root + "/transparent2012/12/" + std::to_string(kX - 1 + dx);
      fs::create_directories(folder);
      ASSERT_TRUE(webtest::WritePng(folder + "/" + std::to_string(kY - 1 + dy) + ".png", over));
    }
  std::free(over);
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  project.GetCJBK()->m_nXyzLayer = (1 << 28) | 2;
  Paint();
  for (int row = 0; row < 2; ++row) {
    const int py = row ? 192 : 64;
    EXPECT_EQ(picture->Pixel(60, py), colours[row][0]) << py;  // the west half of the overlay is white
    EXPECT_EQ(picture->Pixel(190, py), kViolet) << py;
    EXPECT_EQ(picture->Pixel(320, py), colours[row][1]) << py;
    EXPECT_EQ(picture->Pixel(450, py), kViolet) << py;
  }
  const std::string log = nginx->LogWith(" /transparent2012/12/", 4);
  EXPECT_EQ(webtest::CountOf(log, " /brownshade2012/12/"), 4);
  ClearTileMemCache();
  HxConfWriteString(u"CJBK", u"CacheFolder", settings.Dir().WPath("one-pass").c_str());
  project.GetCJBK()->m_nXyzLayer = 2;
  Paint();
  EXPECT_EQ(webtest::CountOf(nginx->SettledLog(), " /transparent2012/12/"), 4);  // no second pass
}

// At most 1000 columns: at zoom 18 (a view 240,000 pixels wide) a row of
// 1000 tiles is taken, one of 1001 is not. The default set has no zoom-18
// tiles, so the 1000 give way to the 500 of zoom 17, whose outlines are drawn.
TEST_F(WebTiles, AThousandColumnsAreSweptAndOneMoreIsNot) {
  HxConfWriteInt(u"CJTILE", u"GRID", 1);
  project.GetCJBK()->SetLocalFolder(settings.Dir().WPath("own").c_str(), 1);  // nothing fetched
  const double tile = 360.0 / (1 << 18);
  _FRECT box;
  TileToLonLatBox(kX << 6, kY << 6, 18, box);
  constexpr int kPixels = 240000;
  for (int columns : {1000, 1001}) {
    SCOPED_TRACE(columns);
    const double west = box.x1 + 0.25 * tile, east = west + (columns - 0.5) * tile;
    const double width = east - west;
    PaintOver(HxRotRect((west + east) / 2, (box.y1 + box.y2) / 2, width, width * 2 / kPixels), kPixels, 2, 25000);
    int marked = 0;  // pixels of the outlines' lines between the tiles
    for (int x = 0; x < kPixels; ++x) marked += picture->Pixel(x, 0) != kWhite || picture->Pixel(x, 1) != kWhite;
    if (columns == 1000) EXPECT_GE(marked, 499);
    else EXPECT_EQ(marked, 0);
  }
}

TEST_F(WebTiles, GridOutlinesEveryTileAlsoUndrawnOnes) {
  const std::string own = settings.Dir().Path("empty");
  fs::create_directories(own);
  project.GetCJBK()->SetLocalFolder(W(own).c_str(), 1);
  HxConfWriteInt(u"CJTILE", u"GRID", 1);
  Paint();
  ExpectQuadrants(kWhite, kWhite, kWhite, kWhite);
  // The tiles' shared column and row edges run through the centre of the view.
  auto blackNear = [&](int x, int y, bool vertical) {
    for (int d = -2; d <= 2; ++d)
      if (picture->Pixel(vertical ? x + d : x, vertical ? y : y + d) == RGB(0, 0, 0)) return true;
    return false;
  };
  EXPECT_TRUE(blackNear(256, 40, true));
  EXPECT_TRUE(blackNear(256, 220, true));
  EXPECT_TRUE(blackNear(60, 128, false));
  EXPECT_TRUE(blackNear(450, 128, false));
  EXPECT_EQ(Requests(), 0);
}

// A view of the whole world: zoom 3 at least, unless the view is in Web Mercator.
TEST_F(WebTiles, AWebMercatorViewMayTakeTheCoarsestZooms) {
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  for (int mercator : {0, 1}) {
    SCOPED_TRACE(mercator);
    layer->InfoForEdit().WebMercator = mercator;
    PaintOver(HxRotRect(0, 0, 359.9, 179.9), 512, 256, 1e8);
  }
  nginx->LogWith(" /std/3/", 64);
  const std::string log = nginx->LogWith(" /std/1/", 4);
  EXPECT_EQ(webtest::CountOf(log, " /std/3/"), 64);
  EXPECT_EQ(webtest::CountOf(log, " /std/1/"), 4);
}

TEST_F(WebTiles, AViewOfAnotherWorldAsksNothing) {
  PaintOver(HxRotRect(1e12, 0, 1, 1), 64, 64, 25000);
  EXPECT_EQ(Requests(), 0);
}

}  // namespace web_tile_drawer_test
