// The XYZ tile layers of the background map from nginx on loopback: the
// main layer's sets, the "@base" layer under it, the "@up" redirect, the
// 404s that a pool download remembers, and the mosaic of a Web Mercator view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "WebPaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "util/HxConf.h"
#include "tests/util/GoldenImage.h"
#include "util/net/HxRoadFetch.h"
#include "web/WebTestKit.h"
#include "web/cjbk/CJCatalogue.h"
#include "web/cjbk/CJMapSet.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileBitmaps.h"
#include "web/cjbk/TileCache.h"

namespace xyz_tile_drawer_test {
namespace fs = std::filesystem;
using webtest::W;

constexpr int kZoom = 12, kX = 3638, kY = 1613;
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlank = RGB(0xF4, 0xF4, 0xF0);
constexpr COLORREF kNW = RGB(255, 0, 0), kNE = RGB(0, 160, 0), kSW = RGB(0, 0, 255), kSE = RGB(240, 200, 0);
constexpr COLORREF kBase = RGB(90, 90, 90);

class XyzTiles : public WebPaintFixture {
protected:
  void SetUp() override {
    root = settings.Dir().Path("www");
    const COLORREF c[2][2] = {{kNW, kNE}, {kSW, kSE}};
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        Put("a", kX - 1 + dx, kY - 1 + dy, kZoom, c[dy][dx]);
        Put("base", kX - 1 + dx, kY - 1 + dy, kZoom, kBase);
        for (int fy = 0; fy < 2; ++fy)
          for (int fx = 0; fx < 2; ++fx)
            Put("fine", 2 * (kX - 1 + dx) + fx, 2 * (kY - 1 + dy) + fy, kZoom + 1, c[dy][dx]);
      }
    StartUp();
    HxConfWriteInt(u"CJBK", u"PoolWaitMs", 20000);
    // The sets of the test (added last, so they win over entries of the same id).
    AddCatalogueEntry(u"xa", u"SRC-A", 2, 18, u"A", nginx->Url("a/").c_str(), u"png", 0, 0);
    AddCatalogueEntry(u"xbase", u"SRC-B", 2, 18, u"B", nginx->Url("base/").c_str(), u"png", 0, 0);
    AddCatalogueEntry(u"xfine", u"SRC-F", 2, 18, u"F", nginx->Url("fine/").c_str(), u"png", 0, 0);
    mode.VectorTileLevel = 30;
    KvtCJBK& bk = *project.GetCJBK();
    bk.m_MapSets.clear();
    CJMapSet main;
    main.strSetName = u"main";
    main.Levels[kZoom] = {u"xa"};
    bk.m_MapSets.push_back(main);
  }
  void Put(const std::string& set, int x, int y, int zoom, COLORREF c) const {
    const std::string folder = root + "/" + set + "/" + std::to_string(zoom) + "/" + std::to_string(x);
    fs::create_directories(folder);
    BITMAPINFOHEADER* dib = webtest::MakeDib(256, 256, 24, 0, [&](int, int, BYTE* p, RGBQUAD*) {
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    });
    ASSERT_TRUE(webtest::WritePng(folder + "/" + std::to_string(y) + ".png", dib));
    std::free(dib);
  }
  void Paint() {
    _FRECT box;
    TileToLonLatBox(kX, kY, kZoom, box);
    const double width = 1.9 * (box.x2 - box.x1);
    Attach(HxRotRect(box.x1, box.y2, width, width / 2), 512, 256, 50000);
    painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
  }
  // Within 2 per channel: the white-transparent blit may move a channel by one.
  static bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 2;
  }
  void ExpectQuadrants(COLORREF nw, COLORREF ne, COLORREF sw, COLORREF se) const {
    EXPECT_PRED2(Near, picture->Pixel(128, 64), nw);
    EXPECT_PRED2(Near, picture->Pixel(384, 64), ne);
    EXPECT_PRED2(Near, picture->Pixel(128, 192), sw);
    EXPECT_PRED2(Near, picture->Pixel(384, 192), se);
  }
  int Asked(const std::string& set) const { return webtest::CountOf(nginx->SettledLog(), " /" + set + "/"); }
};

TEST_F(XyzTiles, MainLayerOneAtATimeAndThroughThePool) {
  for (int workers : {1, 15}) {
    SCOPED_TRACE(workers);
    ClearTileMemCache();
    HxConfWriteString(u"CJBK", u"CacheFolder", settings.Dir().WPath("c" + std::to_string(workers)).c_str());
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
    const int before = Asked("a");
    Paint();
    ExpectQuadrants(kNW, kNE, kSW, kSE);
    EXPECT_EQ(painter.Session().TileCredit().title, u"SRC-A (Zoomレベル 12）");
    ClearTileMemCache();
    Paint();  // from the disk cache
    ExpectQuadrants(kNW, kNE, kSW, kSE);
    EXPECT_EQ(webtest::CountOf(nginx->LogWith(" /a/", before + 4), " /a/") - before, 4);
  }
}

TEST_F(XyzTiles, BaseLayerUnderTheMainLayerWhoseMissingTilesShowIt) {
  fs::remove(root + "/a/12/3638/1613.png");
  KvtCJBK& bk = *project.GetCJBK();
  CJMapSet other, base;
  other.strSetName = u"other";
  base.strSetName = u"@base";
  base.Levels[kZoom] = {u"xbase"};
  bk.m_MapSets.push_back(other);
  bk.m_MapSets.push_back(base);  // at index 2
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint();
  // The main layer goes over the base with white transparent; its 404 is skipped.
  ExpectQuadrants(kNW, kNE, kSW, kBase);
  // Without a base the main layer's 404 is the blank tile.
  bk.m_MapSets.pop_back();
  Paint();
  ExpectQuadrants(kNW, kNE, kSW, kBlank);
}

TEST_F(XyzTiles, UpRedirectTakesTheFinerZoomForTheRestOfTheLayer) {
  KvtCJBK& bk = *project.GetCJBK();
  bk.m_MapSets[0].Levels[kZoom] = {u"xbase", u"@up"};
  bk.m_MapSets[0].Levels[kZoom + 1] = {u"xfine"};
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint();
  ExpectQuadrants(kNW, kNE, kSW, kSE);  // the fine set over the base
  EXPECT_EQ(Asked("base"), 4);
  EXPECT_GT(webtest::CountOf(nginx->LogWith(" /fine/13/", 1), " /fine/13/"), 0);
  EXPECT_EQ(painter.Session().TileCredit().title, u"SRC-F (Zoomレベル 13）");
}

// "@low" at zoom 3 stays at zoom 3 and takes the first set of its list,
// never one of zoom 2.
TEST_F(XyzTiles, LowAtZoomThreeStaysThere) {
  KvtCJBK& bk = *project.GetCJBK();
  bk.m_MapSets[0].Levels[3] = {u"xa", u"@low"};
  bk.m_MapSets[0].Levels[2] = {u"xbase"};
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Attach(HxRotRect(139, 36, 120, 60), 512, 256, 50000);  // 120 degrees over 512 pixels: zoom 3
  painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
  EXPECT_GT(webtest::CountOf(nginx->LogWith(" /a/3/", 1), " /a/3/"), 0);
  EXPECT_EQ(Asked("base"), 0);
}

// Of two catalogue entries with one id the later one is drawn.
TEST_F(XyzTiles, TheLaterOfTwoEntriesOfOneIdIsDrawn) {
  AddCatalogueEntry(u"xa", u"SRC-A2", 2, 18, u"A2", nginx->Url("base/").c_str(), u"png", 0, 0);
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint();
  ExpectQuadrants(kBase, kBase, kBase, kBase);
  EXPECT_EQ(Asked("a"), 0);
  EXPECT_EQ(painter.Session().TileCredit().title, u"SRC-A2 (Zoomレベル 12）");
}

// Redirects that only point at each other stop after twenty steps: the
// entry draws nothing and asks for nothing, and the paint ends.
TEST_F(XyzTiles, ARedirectLoopStopsAndDrawsNothing) {
  KvtCJBK& bk = *project.GetCJBK();
  bk.m_MapSets[0].Levels[kZoom] = {u"@up"};
  bk.m_MapSets[0].Levels[kZoom + 1] = {u"@low"};
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint();
  ExpectQuadrants(kWhite, kWhite, kWhite, kWhite);
  EXPECT_EQ(Asked("a") + Asked("fine") + Asked("base"), 0);
}

// A set whose extension is "jpg", fetched one at a time and from the pool,
// is decoded as JPEG.
TEST_F(XyzTiles, AJpegSetIsDecodedAsJpeg) {
  const COLORREF c[2][2] = {{kNW, kNE}, {kSW, kSE}};
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      const std::string folder = root + "/j/" + std::to_string(kZoom) + "/" + std::to_string(kX - 1 + dx);
      fs::create_directories(folder);
      BITMAPINFOHEADER* dib = webtest::MakeDib(256, 256, 24, 0, [&](int, int, BYTE* p, RGBQUAD*) {
        p[0] = GetBValue(c[dy][dx]), p[1] = GetGValue(c[dy][dx]), p[2] = GetRValue(c[dy][dx]);
      });
      ASSERT_TRUE(webtest::WriteJpeg(folder + "/" + std::to_string(kY - 1 + dy) + ".jpg", dib));
      std::free(dib);
    }
  AddCatalogueEntry(u"xjpg", u"SRC-J", 2, 18, u"J", nginx->Url("j/").c_str(), u"jpg", 0, 0);
  project.GetCJBK()->m_MapSets[0].Levels[kZoom] = {u"xjpg"};
  const auto close = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 6 && std::abs(GetGValue(a) - GetGValue(b)) <= 6 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 6;
  };
  for (int workers : {1, 15}) {
    SCOPED_TRACE(workers);
    ClearTileMemCache();
    HxConfWriteString(u"CJBK", u"CacheFolder", settings.Dir().WPath("j" + std::to_string(workers)).c_str());
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
    Paint();
    EXPECT_PRED2(close, picture->Pixel(128, 64), kNW);
    EXPECT_PRED2(close, picture->Pixel(384, 64), kNE);
    EXPECT_PRED2(close, picture->Pixel(128, 192), kSW);
    EXPECT_PRED2(close, picture->Pixel(384, 192), kSE);
    EXPECT_EQ(painter.Session().TileCredit().title, u"SRC-J (Zoomレベル 12）");
  }
}

TEST_F(XyzTiles, APool404IsNotAskedAgain) {
  fs::remove(root + "/a/12/3638/1613.png");
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 15);
  Paint();
  ExpectQuadrants(kNW, kNE, kSW, kBlank);
  nginx->LogWith("404 /a/12/3638/1613.png", 1);
  ClearTileMemCache();
  Paint();
  ExpectQuadrants(kNW, kNE, kSW, kWhite);  // skipped: neither asked nor drawn
  EXPECT_EQ(webtest::CountOf(nginx->LogWith(" /a/", 4), " /a/"), 4);  // the three from the disk cache, the 404 skipped
}

TEST_F(XyzTiles, AStalledSetEndsAtThePoolWaitWithTheOtherTilesDrawn) {
  webtest::SilentPort silent;
  AddCatalogueEntry(u"xslow", u"SRC-S", 2, 18, u"S",
                    W("http://127.0.0.1:" + std::to_string(silent.Port()) + "/").c_str(), u"png", 0, 0);
  project.GetCJBK()->m_MapSets[0].Levels[kZoom] = {u"xa", u"xslow"};
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 15);
  HxConfWriteInt(u"CJBK", u"PoolWaitMs", 300);
  HxConfWriteInt(u"Inet", u"ReadTimeout", 1500);
  Paint();  // returns once the second set's wait is over
  ExpectQuadrants(kNW, kNE, kSW, kSE);
  EXPECT_EQ(painter.Session().TileCredit().title, u"SRC-A (Zoomレベル 12）");
}

TEST_F(XyzTiles, AnEntryWithAlphaDrawsHalfTransparent) {
  AddCatalogueEntry(u"xhalf", u"SRC-H", 2, 18, u"H", nginx->Url("a/").c_str(), u"png", 1, 128);
  project.GetCJBK()->m_MapSets[0].Levels[kZoom] = {u"xhalf"};
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint();
  // Red at half over the white picture.
  const COLORREF c = picture->Pixel(128, 64);
  EXPECT_EQ(GetRValue(c), 255);
  EXPECT_NEAR(GetGValue(c), 127, 3);
  EXPECT_NEAR(GetBValue(c), 127, 3);
}

TEST_F(XyzTiles, AWebMercatorViewDrawsOneMosaic) {
  layer->InfoForEdit().WebMercator = 1;
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Paint();
  // The picture of the four tiles: each colour somewhere in its quadrant.
  auto seen = [&](COLORREF c, int x0, int y0) {
    for (int y = y0; y < y0 + 128; y += 4)
      for (int x = x0; x < x0 + 256; x += 4)
        if (picture->Pixel(x, y) == c) return true;
    return false;
  };
  EXPECT_TRUE(seen(kNW, 0, 0));
  EXPECT_TRUE(seen(kNE, 256, 0));
  EXPECT_TRUE(seen(kSW, 0, 128));
  EXPECT_TRUE(seen(kSE, 256, 128));
  EXPECT_EQ(Asked("a"), 4);
}

// A small XYZ mosaic judged at known pixels: a Web Mercator view (one mosaic)
// of the grey base set under a set drawn at alpha 128, with the credit at the
// right (scale bar mode 2) in black; with a GDI+ drawing object the credit
// sits on its half-transparent white box.
class XyzMosaic : public XyzTiles {
protected:
  void PaintMosaic(bool gdiplus) {
    _FRECT box;
    TileToLonLatBox(kX, kY, kZoom, box);
    const double width = 1.9 * (box.x2 - box.x1);
    picture = std::make_unique<PaintPicture>(512, 256);
    graphics.reset(gdiplus ? HxGdiContext::Get()->CreateGraphics(picture->dc) : nullptr);
    ASSERT_EQ(graphics != nullptr, gdiplus);
    const HxRotRect view(box.x1, box.y2, width, width / 2);
    const _FRECT device(0, 0, 512, 256);
    paintCanvas = MakePaintCanvas(graphics.get(), picture->dc);
    ASSERT_EQ(painter.Attach(*paintCanvas, &project, &view, &device, &device, 0.0, 96, 50000), 1);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    painter.SetDispMode(&mode);
    painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
    if (graphics) graphics->Flush();
  }
  // `top` at alpha / 255 over `under`.
  static COLORREF Over(COLORREF top, COLORREF under, int alpha) {
    auto mix = [&](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return RGB(mix(GetRValue(top), GetRValue(under)), mix(GetGValue(top), GetGValue(under)),
               mix(GetBValue(top), GetBValue(under)));
  }
  static bool Within(COLORREF a, COLORREF b, int d) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= d && std::abs(GetGValue(a) - GetGValue(b)) <= d &&
           std::abs(GetBValue(a) - GetBValue(b)) <= d;
  }
  std::unique_ptr<HxGdiGraphics> graphics;
  std::unique_ptr<PaintCanvas> paintCanvas;  // on `graphics`, else GDI
};

TEST_F(XyzMosaic, AlphaOverTheBaseAndTheCreditBox) {
  AddCatalogueEntry(u"xhalf", u"SRC-H", 2, 18, u"H", nginx->Url("a/").c_str(), u"png", 1, 128);
  project.GetCJBK()->m_MapSets[0].Levels[kZoom] = {u"xbase", u"xhalf"};
  layer->InfoForEdit().WebMercator = 1;
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  painter.m_nScaleBarMode = 2;
  const COLORREF nw = Over(kNW, kBase, 128), ne = Over(kNE, kBase, 128), sw = Over(kSW, kBase, 128),
                 se = Over(kSE, kBase, 128);
  const COLORREF boxed = Over(RGB(255, 255, 255), se, 128);
  for (bool gdiplus : {false, true}) {
    SCOPED_TRACE(gdiplus);
    PaintMosaic(gdiplus);
    EXPECT_PRED3(Within, picture->Pixel(128, 64), nw, 3);
    EXPECT_PRED3(Within, picture->Pixel(384, 64), ne, 3);
    EXPECT_PRED3(Within, picture->Pixel(128, 192), sw, 3);
    EXPECT_PRED3(Within, picture->Pixel(384, 192), se, 3);
    // The picture's corners (the mosaic reaches past them), on both roads:
    // the half-transparent set reaches the last column and the last row.
    const int right = 511, bottom = 255;
    EXPECT_PRED3(Within, picture->Pixel(0, 0), nw, 3);
    EXPECT_PRED3(Within, picture->Pixel(right, 0), ne, 3);
    EXPECT_PRED3(Within, picture->Pixel(0, bottom), sw, 3);
    EXPECT_PRED3(Within, picture->Pixel(right, 150), se, 3);

    // The credit: black glyphs ending 20 pixels left of the right edge; with
    // GDI+ on a box reaching 3 beyond the text, the tile's colour half under
    // white. The last 16 columns and the rows above keep the tile's colour.
    int inBox = 0, glyph = 0, top = 256;
    for (int y = 200; y < 256; ++y)
      for (int x = 300; x < 496; ++x) {
        const COLORREF c = picture->Pixel(x, y);
        if (Within(c, boxed, 3)) {
          ++inBox;
          top = std::min(top, y);
        }
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 60) ++glyph;
      }
    EXPECT_GT(glyph, 20);
    if (gdiplus) {
      EXPECT_GT(inBox, 300);
      EXPECT_GT(top, 215);  // one line of 12-pixel text
    } else {
      EXPECT_LT(inBox, 60);  // only smoothed edges of the white halo
    }
    for (int y = 200; y <= bottom; ++y)
      for (int x = 496; x <= right; ++x) EXPECT_PRED3(Within, picture->Pixel(x, y), se, 3) << x << " " << y;
    for (int x = 300; x <= right; x += 7) EXPECT_PRED3(Within, picture->Pixel(x, 205), se, 3) << x;
    // And the whole picture, as reviewed.
    cairo_surface_t* surface = picture->bm->LockSurface();
    CheckGoldenSurface(surface, GoldenPath("render/paint", gdiplus ? "xyz-mosaic-gdip.png" : "xyz-mosaic-gdi.png"));
    picture->bm->UnlockSurface(surface);
  }
  EXPECT_EQ(Asked("a"), 4);
  EXPECT_EQ(Asked("base"), 4);
}

}  // namespace xyz_tile_drawer_test

namespace xyz_tile_drawer_test {

// A set whose four tiles answer 404, 500, never in time and with a picture:
// the paint ends before the page's limit with the picture drawn and says
// how many tiles did not arrive and why.
TEST_F(XyzTiles, TilesThatDidNotArriveAreToldAndThePageKeepsItsTime) {
  const std::string png = webtest::SolidPngBytes(settings.Dir().Path("www"), 256, 256, 255, 0, 0);
  webtest::SlowHttp server([&](const std::string& path) {
    int z = 0, x = 0, y = 0;
    std::sscanf(path.c_str(), "/t/%d/%d/%d.png", &z, &x, &y);
    webtest::SlowHttp::Answer a;
    const int which = (x - (kX - 1)) + 2 * (y - (kY - 1));
    if (which == 0) a.body = png;
    else if (which == 1) a.status = 404, a.type = "text/html";
    else if (which == 2) a.status = 500, a.type = "text/html";
    else a.delayMs = 40000, a.body = png;
    return a;
  });
  AddCatalogueEntry(u"xmixed", u"SRC-M", 2, 18, u"Mixed", server.Url("/t/").c_str(), u"png", 0, 0);
  project.GetCJBK()->m_MapSets[0].Levels[kZoom] = {u"xmixed"};
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 15);
  HxConfWriteInt(u"CJBK", u"PoolWaitMs", 30000);
  HxConfWriteInt(u"Inet", u"ReadTimeout", 60000);
  const HxFetchClock::time_point deadline = HxFetchClock::now() + std::chrono::milliseconds(3000);
  {
    const HxFetchPageDeadline page(deadline);
    Paint();
  }
  EXPECT_LT(HxFetchClock::now(), deadline) << "the paint ran past the page's limit";
  EXPECT_EQ(picture->Pixel(128, 64), kNW);
  const std::string notes = webtest::N(painter.Session().WebNotes().Text());
  EXPECT_NE(notes.find("Tiles Mixed: 3 of 4 tiles did not arrive: "), std::string::npos) << notes;
}

}  // namespace xyz_tile_drawer_test
