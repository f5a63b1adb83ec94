// The sheet grid (tile schemes 1 to 9) from nginx on loopback, the local
// sheet sets of the project's "CJBK" keys, the XYZ tile layers and the
// credit of the background map.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <filesystem>
#include <string>

#include "WebPaintFixture.h"
#include "platform/gdi/GdiBrush.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiShapes.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "render/paint/drawers/WebTileRoad.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "platform/gdi/GdiBitmap.h"
#include "util/HxConf.h"
#include "util/PictureDigest.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "web/WebTestKit.h"
#include "web/cjbk/CJCatalogue.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/SheetGrid.h"
#include "web/cjbk/TileCache.h"

namespace web_sheet_drawer_test {
namespace fs = std::filesystem;
using webtest::N;
using webtest::W;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kWest = RGB(200, 0, 0), kEast = RGB(0, 0, 200);

BITMAPINFOHEADER* Solid(int w, int h, COLORREF c) {
  return webtest::MakeDib(w, h, 24, 0, [&](int, int, BYTE* p, RGBQUAD*) {
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
  });
}

void PutPng(const std::string& path, int w, int h, COLORREF c) {
  fs::create_directories(fs::path(path).parent_path());
  BITMAPINFOHEADER* dib = Solid(w, h, c);
  ASSERT_TRUE(webtest::WritePng(path, dib));
  std::free(dib);
}

// A 15-second sheet of the map image set (level 2) in a folder of the sheet
// layout: <folder>/15nti/new/<west>/<west>-<south>-img.png.
void PutLevelTwoSheet(const std::string& folder, int l, int k, COLORREF c) {
  const int west = SheetCornerCode(l, 15), south = SheetCornerCode(k, 15);
  PutPng(folder + "/15nti/new/" + std::to_string(west) + "/" + std::to_string(west) + "-" + std::to_string(south) +
             "-img.png",
         300, SheetRowHeight(k, 15, false), c);
}

// Columns 33540 and 33541, row 8562 of the 15-second sheets (level 2):
// the sheets at 139 45' E and 139 45' 15" E, 35 40' 30" N.
constexpr int kL = 33540, kK = 8562;
constexpr double kSide = 15;

class Sheets : public WebPaintFixture {
protected:
  void SetUp() override {
    root = settings.Dir().Path("www");
    for (int i = 0; i < 2; ++i) PutSheet("15nti", "new", kL + i, kK, kSide, i ? kEast : kWest, ".png");
    StartUp();
    HxConfWriteString(u"CJBK", u"UrlBaseData", nginx->Url("data/").c_str());
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
    mode.VectorTileLevel = 5;
  }
  // A sheet on the server at data/<product>/<sub>/<west>/<west>-<south>-img<ext>.
  void PutSheet(const std::string& product, const std::string& sub, int l, int k, double side, COLORREF c,
                const std::string& ext) {
    const int west = SheetCornerCode(l, side), south = SheetCornerCode(k, side);
    const std::string path = root + "/data/" + product + "/" + sub + "/" + std::to_string(west) + "/" +
                             std::to_string(west) + "-" + std::to_string(south) + "-img" + ext;
    PutPng(path, 300, SheetRowHeight(k, side, false), c);
  }
  // A 600 x 290 view of the two sheets' inside (29 by 14 seconds).
  void PaintSheets(double scale = 25000, double width = 29, int pixels = 600) {
    const double cx = (kL + 1) * kSide / 3600, cy = (kK + 0.5) * kSide / 3600;
    Attach(HxRotRect(cx, cy, width / 3600, width / 2 / 3600), pixels, pixels / 2, scale);
    painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
  }
  int Asked(const std::string& what) const { return webtest::CountOf(nginx->SettledLog(), what); }
};

TEST_F(Sheets, TwoSheetsInAMosaicAndOneByOne) {
  for (double scale : {25000.0, 100001.0}) {  // 1:100,001 makes no mosaic
    for (int workers : {1, 15}) {
      SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(workers));
      ClearTileMemCache();
      HxConfWriteString(u"CJBK", u"CacheFolder",
                        settings.Dir().WPath("c" + std::to_string(workers) + std::to_string(scale > 1e5)).c_str());
      HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
      const int before = Asked(" /data/15nti/");
      PaintSheets(scale);
      EXPECT_EQ(picture->Pixel(150, 100), kWest);
      EXPECT_EQ(picture->Pixel(450, 100), kEast);
      EXPECT_EQ(webtest::CountOf(nginx->LogWith(" /data/15nti/", before + 2), " /data/15nti/") - before, 2);
      // From memory and then from the disk cache: nothing asked.
      PaintSheets(scale);
      ClearTileMemCache();
      PaintSheets(scale);
      EXPECT_EQ(picture->Pixel(450, 100), kEast);
      EXPECT_EQ(Asked(" /data/15nti/") - before, 2);
    }
  }
}

TEST_F(Sheets, LevelOneRestartsAtLevelTwoWhenASheetIsMissing) {
  // 14.5 seconds across 600 pixels choose level 1 (7.5 seconds), which the server lacks.
  PaintSheets(25000, 14.5);
  EXPECT_EQ(picture->Pixel(150, 100), kWest);
  const std::string log = nginx->LogWith(" /data/15nti/", 1);
  EXPECT_EQ(webtest::CountOf(log, "404 /data/7.5fgd/"), 1);  // the attempt stops at the first
  EXPECT_GE(webtest::CountOf(log, "200 /data/15nti/"), 1);
}

TEST_F(Sheets, MoreThan256SheetsDrawNothing) {
  // One row of 256 or 257 sheets of level 2, 300 pixels per sheet.
  HxConfWriteString(u"CJBK", u"UrlBaseData", nginx->Url("e404/").c_str());
  for (int columns : {256, 257}) {
    SCOPED_TRACE(columns);
    const int before = Asked(" /e404/15nti/");
    const double width = (columns - 0.2) * kSide / 3600, pixels = 300.0 * columns;
    const double cx = (kL + columns / 2.0) * kSide / 3600, cy = (kK + 0.5) * kSide / 3600;
    Attach(HxRotRect(cx, cy, width, width * 4 / pixels), static_cast<int>(pixels), 4, 25000);
    painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
    const int asked = webtest::CountOf(nginx->LogWith(" /e404/15nti/", before + columns), " /e404/15nti/") - before;
    EXPECT_EQ(asked, columns == 256 ? 256 : 0);
  }
}

TEST_F(Sheets, OwnFolderIsReadOnlyAndGridOutlinesEverySheet) {
  const std::string own = settings.Dir().Path("own");
  PutLevelTwoSheet(own + "/CJ3", kL, kK, kWest);
  project.GetCJBK()->SetLocalFolder(W(own).c_str(), 1);
  HxConfWriteInt(u"CJTILE", u"GRID", 1);
  PaintSheets();
  EXPECT_EQ(picture->Pixel(150, 100), kWest);
  EXPECT_EQ(picture->Pixel(450, 100), kWhite);
  EXPECT_EQ(Asked(" /data/"), 0);
  bool black = false;
  for (int d = -2; d <= 2; ++d) black = black || picture->Pixel(300 + d, 200) == RGB(0, 0, 0);
  EXPECT_TRUE(black);  // the shared edge of the two sheets
}

// Folder flag 0x10: the own folder holds the sheet layout itself, no "CJ3".
TEST_F(Sheets, FolderFlag0x10PutsNoCj3IntoTheOwnFolder) {
  const std::string own = settings.Dir().Path("plain");
  PutLevelTwoSheet(own, kL, kK, kWest);
  for (const int flags : {1, 0x11}) {
    SCOPED_TRACE(flags);
    ClearTileMemCache();
    project.GetCJBK()->SetLocalFolder(W(own).c_str(), flags);
    PaintSheets();
    EXPECT_EQ(picture->Pixel(150, 100), flags & 0x10 ? kWest : kWhite);
  }
  EXPECT_EQ(Asked(" /data/"), 0);
}

// At level 2 a sheet the service does not answer is logged and left out;
// the other sheets are drawn.
TEST_F(Sheets, AMissingSheetAtLevelTwoIsLoggedAndTheOthersDrawn) {
  fs::remove(root + "/data/15nti/new/" + std::to_string(SheetCornerCode(kL + 1, kSide)) + "/" +
             std::to_string(SheetCornerCode(kL + 1, kSide)) + "-" + std::to_string(SheetCornerCode(kK, kSide)) +
             "-img.png");
  const std::string log = settings.Dir().Path("sheets.log");
  ASSERT_TRUE(HxLogOpen(W(log).c_str(), 1));
  PaintSheets();
  HxLogClose();
  EXPECT_EQ(picture->Pixel(150, 100), kWest);
  EXPECT_EQ(picture->Pixel(450, 100), kWhite);
  const std::string url = N(nginx->Url("data/15nti/new/"));
  const std::string text = webtest::ReadText(log);
  EXPECT_NE(text.find("_HttpRead [" + url), std::string::npos) << text;
  EXPECT_NE(text.find("-img.png] failed."), std::string::npos) << text;
}

// Above "CJBKDPI" (150) the level is chosen for the pixel width scaled to
// 150 dpi: 600 pixels over 29 seconds choose the 15-second sheets at 96 dpi,
// at 300 dpi those of 300 pixels over 29 seconds.
TEST_F(Sheets, AHighResolutionChoosesTheLevelOfItsPixelsAt150Dpi) {
  const int screen = project.GetCJBK()->ChooseSecondLevel(600, 29.0 / 3600);
  const int printer = project.GetCJBK()->ChooseSecondLevel(300, 29.0 / 3600);
  ASSERT_EQ(screen, 2);
  ASSERT_NE(printer, screen);
  std::u16string product, sub, infix, ext;
  ASSERT_TRUE(project.GetCJBK()->GetTileSeries(printer, product, sub, infix, ext, nullptr));
  const double cx = (kL + 1) * kSide / 3600, cy = (kK + 0.5) * kSide / 3600;
  Attach(HxRotRect(cx, cy, 29.0 / 3600, 14.5 / 3600), 600, 300, 25000, false, 300);
  painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
  EXPECT_GT(Asked(" /data/" + N(product) + "/"), 0);
  EXPECT_EQ(Asked(" /data/15nti/"), 0);
}

// Above 200 dpi a picture larger than the largest paper (420 mm a side,
// 124740 mm2) draws no sheet and asks for none: 5000 pixels at 300 dpi are
// 423 mm, 4900 pixels 415 mm.
TEST_F(Sheets, APrintTooLargeForThePaperDrawsNothing) {
  HxConfWriteString(u"CJBK", u"UrlBaseData", nginx->Url("e404/").c_str());
  for (const int pixels : {5000, 4900}) {
    SCOPED_TRACE(pixels);
    const int before = Asked(" /e404/");
    const double width = 29.0 * pixels / 600 / 3600, cx = (kL + 1) * kSide / 3600, cy = (kK + 0.5) * kSide / 3600;
    Attach(HxRotRect(cx, cy, width, width * 300 / pixels), pixels, 300, 25000, false, 300);
    painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
    const int asked = webtest::CountOf(nginx->SettledLog(), " /e404/") - before;
    if (pixels == 5000) EXPECT_EQ(asked, 0);
    else EXPECT_GT(asked, 0);
  }
}

// ---- the local sheet sets ---------------------------------------------------------

TEST_F(Sheets, LocalSetFromTheProjectKeys) {
  const std::string local = settings.Dir().Path("local");
  const int south = SheetCornerCode(kK, kSide);
  for (int i = 0; i < 2; ++i) {
    const int west = SheetCornerCode(kL + i, kSide);
    PutPng(local + "/15nti/new/" + std::to_string(west) + "/" + std::to_string(west) + "-" + std::to_string(south) +
               "-img.png",
           300, SheetRowHeight(kK, kSide, false), i ? kEast : kWest);
  }
  mode.VectorTileLevel = 0;
  auto paint = [&](double scale) {
    const double cx = (kL + 1) * kSide / 3600, cy = (kK + 0.5) * kSide / 3600;
    Attach(HxRotRect(cx, cy, 29.0 / 3600, 14.5 / 3600), 600, 300, scale);
    painter.Drawers().Run(PaintOp::kCjbkMap, painter.MakeDrawArgs());
  };
  paint(25000);
  EXPECT_EQ(picture->Pixel(150, 100), kWhite);  // no "CJBK" key: nothing
  project.SetKeyInt(u"CJBK", 1);
  project.SetKey(u"CJBKRoot", W(local).c_str());  // no trailing separator
  for (int limit : {16, 0}) {  // with a mosaic, and each sheet by itself
    SCOPED_TRACE(limit);
    HxConfWriteInt(u"SystemEnvMgr", u"CJMaxDib", limit);
    paint(25000);
    EXPECT_EQ(picture->Pixel(150, 100), kWest);
    EXPECT_EQ(picture->Pixel(450, 100), kEast);
  }
  EXPECT_EQ(Asked(" /"), 0);
}

// The photo set (2) has no product at level 8: a view whose base level is 8
// (600 pixels over 100 seconds) is drawn from the next candidate, level 4
// (the 30-second sheets of "30ort", JPEG files without a sub-folder).
TEST_F(Sheets, APhotoSetWithoutTheBaseLevelTakesTheNextCandidate) {
  KvtCJBK probe;
  probe.SetKindAndSeries(2, 0, 0, 0);
  ASSERT_EQ(probe.ChooseSecondLevel(600, 100.0 / 3600), 8);
  const std::string local = settings.Dir().Path("photo");
  const double side = 30, cx = 139.75, cy = 35.675, width = 100, height = 50;
  const int l0 = static_cast<int>(std::floor((cx * 3600 - width / 2) / side));
  const int l1 = static_cast<int>(std::ceil((cx * 3600 + width / 2) / side));
  const int k0 = static_cast<int>(std::floor((cy * 3600 - height / 2) / side));
  const int k1 = static_cast<int>(std::ceil((cy * 3600 + height / 2) / side));
  for (int k = k0; k < k1; ++k)
    for (int l = l0; l < l1; ++l) {
      const int west = SheetCornerCode(l, side), south = SheetCornerCode(k, side);
      const std::string path = local + "/30ort/" + std::to_string(west) + "/" + std::to_string(west) + "-" +
                               std::to_string(south) + "-ort.jpg";
      fs::create_directories(fs::path(path).parent_path());
      BITMAPINFOHEADER* dib = Solid(300, SheetRowHeight(k, side, false), l < l0 + (l1 - l0) / 2 ? kWest : kEast);
      ASSERT_TRUE(webtest::WriteJpeg(path, dib));
      std::free(dib);
    }
  project.SetKeyInt(u"CJBK", 2);
  project.SetKey(u"CJBKRoot", W(local).c_str());
  mode.VectorTileLevel = 0;
  Attach(HxRotRect(cx, cy, width / 3600, height / 3600), 600, 300, 25000);
  painter.Drawers().Run(PaintOp::kCjbkMap, painter.MakeDrawArgs());
  const auto close = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 8 && std::abs(GetGValue(a) - GetGValue(b)) <= 8 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 8;
  };
  EXPECT_PRED2(close, picture->Pixel(20, 150), kWest);
  EXPECT_PRED2(close, picture->Pixel(580, 150), kEast);
  EXPECT_EQ(Asked(" /"), 0);
}

// A printer above 150 dpi chooses the level as if the view were 150 / dpi as
// wide: 600 pixels over 60 seconds is level 4 on the screen, and at 600 dpi
// (150 pixels) level 16, the 120-second sheets of "120bafd".
TEST_F(Sheets, APrinterChoosesTheLevelOfAQuarterOfItsPixels) {
  KvtCJBK probe;
  probe.SetKindAndSeries(1, 0, 0, 0);
  ASSERT_EQ(probe.ChooseSecondLevel(600, 60.0 / 3600), 4);
  ASSERT_EQ(probe.ChooseSecondLevel(150, 60.0 / 3600), 16);
  const std::string local = settings.Dir().Path("print");
  const double side = 120, cx = 139.75, cy = 35.675, width = 60, height = 30;
  const int l0 = static_cast<int>(std::floor((cx * 3600 - width / 2) / side));
  const int l1 = static_cast<int>(std::ceil((cx * 3600 + width / 2) / side));
  const int k0 = static_cast<int>(std::floor((cy * 3600 - height / 2) / side));
  const int k1 = static_cast<int>(std::ceil((cy * 3600 + height / 2) / side));
  for (int k = k0; k < k1; ++k)
    for (int l = l0; l < l1; ++l) {
      const int west = SheetCornerCode(l, side), south = SheetCornerCode(k, side);
      PutPng(local + "/120bafd/new/" + std::to_string(west) + "/" + std::to_string(west) + "-" +
                 std::to_string(south) + "-img.png",
             300, SheetRowHeight(k, side, true), kWest);
    }
  project.SetKeyInt(u"CJBK", 1);
  project.SetKey(u"CJBKRoot", W(local).c_str());
  mode.VectorTileLevel = 0;
  for (int dpi : {96, 600}) {
    SCOPED_TRACE(dpi);
    Attach(HxRotRect(cx, cy, width / 3600, height / 3600), 600, 300, 25000, false, dpi);
    painter.Drawers().Run(PaintOp::kCjbkMap, painter.MakeDrawArgs());
    EXPECT_EQ(picture->Pixel(300, 150), dpi == 600 ? kWest : kWhite);  // the screen asks for level 4, not there
  }
}

// ---- mosaic ceilings ----------------------------------------------------------------

// "CJMaxDib" left unset: the local sheet sets make a mosaic below 16 MiB, the
// sheet grid below 64 MiB. A view of 11 x 4 sheets of level 2 needs a mosaic
// of 3300 x 1476 pixels (14.6 MB), one of 11 x 5 sheets 3300 x 1845 (18.3 MB).
// Only the south-west sheet exists; a mosaic paints the missing ones white
// over the grey picture, single sheets leave them grey.
class MosaicCeilings : public Sheets {
protected:
  static constexpr COLORREF kGrey = RGB(90, 90, 90);
  static constexpr int kPixels = 3000;
  static constexpr double kWidth = 149;  // seconds: level 2 over 3000 pixels, 11 columns from kL
  // The view from 7" east of column kL's west edge and 1" north of row kK's
  // south edge, `rows` rows high, on a grey picture; runs `op`.
  void PaintGrid(int rows, PaintOp op) {
    heightPx = rows == 4 ? 1168 : 1470;
    const double height = kWidth * heightPx / kPixels;
    const double west = kL * kSide + 7, south = kK * kSide + 1;
    Attach(HxRotRect((west + kWidth / 2) / 3600, (south + height / 2) / 3600, kWidth / 3600, height / 3600), kPixels,
           heightPx, 25000);
    RECT all{0, 0, kPixels, heightPx};
    HBRUSH grey = CreateSolidBrush(kGrey);
    FillRect(picture->dc, &all, grey);
    DeleteObject(grey);
    painter.Drawers().Run(op, painter.MakeDrawArgs());
  }
  // The south-west sheet, and a missing one five columns east and a row north.
  COLORREF Present() const { return picture->Pixel(80, heightPx - 140); }
  COLORREF Missing() const { return picture->Pixel(1520, heightPx - 430); }
  int heightPx = 0;
};

TEST_F(MosaicCeilings, LocalSheetSetsDefaultTo16MiB) {
  const std::string local = settings.Dir().Path("grid");
  PutLevelTwoSheet(local, kL, kK, kWest);
  project.SetKeyInt(u"CJBK", 1);
  project.SetKey(u"CJBKRoot", W(local).c_str());
  mode.VectorTileLevel = 0;
  PaintGrid(4, PaintOp::kCjbkMap);
  EXPECT_EQ(Present(), kWest);
  EXPECT_EQ(Missing(), kWhite);  // a mosaic
  PaintGrid(5, PaintOp::kCjbkMap);
  EXPECT_EQ(Present(), kWest);
  EXPECT_EQ(Missing(), kGrey);  // sheet by sheet
  HxConfWriteInt(u"SystemEnvMgr", u"CJMaxDib", 64);
  PaintGrid(5, PaintOp::kCjbkMap);
  EXPECT_EQ(Missing(), kWhite);
  EXPECT_EQ(Asked(" /"), 0);
}

TEST_F(MosaicCeilings, TheSheetGridDefaultsTo64MiB) {
  const std::string own = settings.Dir().Path("own");
  PutLevelTwoSheet(own + "/CJ3", kL, kK, kWest);
  project.GetCJBK()->SetLocalFolder(W(own).c_str(), 1);
  PaintGrid(5, PaintOp::kWebTiles);
  EXPECT_EQ(Present(), kWest);
  EXPECT_EQ(Missing(), kWhite);  // 18.3 MB is under the 64 MiB default
  HxConfWriteInt(u"SystemEnvMgr", u"CJMaxDib", 16);
  PaintGrid(5, PaintOp::kWebTiles);
  EXPECT_EQ(Present(), kWest);
  EXPECT_EQ(Missing(), kGrey);
  EXPECT_EQ(Asked(" /data/"), 0);
}

// ---- credit -----------------------------------------------------------------------

// The credit's navy (0x800000), allowing for the smoothing of the glyph edges.
bool IsNavy(COLORREF c) {
  return GetBValue(c) >= 0x70 && GetBValue(c) <= 0x90 && GetRValue(c) < 0x20 && GetGValue(c) < 0x20;
}

TEST(TileCredit, TextsFontAndHalo) {
  KvtCJBK bk;
  TileCreditPick pick;
  pick.title = u"X";
  struct Case {
    int scheme, level;
    const char16_t* text;
  } cases[] = {
      {5, 1, u"地理院タイル X (7.5秒タイル）"}, {5, 8, u"地理院タイル X (1分タイル）"},
      {5, 0, u"地理院タイル X (3秒タイル）"},   {5, 2, u"地理院タイル X (15秒タイル）"},
      {20, 15, u"地理院タイル X (Zoomレベル 15）"}, {12, 0, u""},
      {30, 15, u"地理院タイル X"},
  };
  for (const Case& c : cases) {
    pick.level = c.level;
    EXPECT_EQ(TileCreditText(bk, pick, c.scheme), c.text) << c.scheme << " " << c.level;
  }
  pick.title.clear();
  EXPECT_EQ(TileCreditText(bk, pick, 20), u"");
  EXPECT_EQ(TileCreditFontHeight(300), -37);
  EXPECT_EQ(TileCreditHalo(300), 3);
  EXPECT_EQ(TileCreditFontHeight(96), -12);
  EXPECT_EQ(TileCreditHalo(96), 1);
}

// The credit line on both roads, at the left in navy and at the right in
// black on its half-clear box, keeps the picture main draws.
TEST(TileCredit, TheLineOnBothRoadsKeepsItsPicture) {
  for (const int scaleBarMode : {0, 2})
    for (const bool gdip : {false, true}) {
      PaintPicture picture(300, 80);
      HBRUSH ground = CreateSolidBrush(RGB(60, 140, 60));
      const RECT all{0, 0, 300, 80};
      FillRect(picture.dc, &all, ground);
      DeleteObject(ground);
      PaintProject data(1);
      KvtPaint painter;
      std::unique_ptr<HxGdiGraphics> g(gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
      const HxRotRect view(150, 40, 300, 80);
      const _FRECT device(0, 0, 300, 80);
      const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(g.get(), picture.dc);
      ASSERT_EQ(painter.Attach(*paintCanvas, &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
      painter.m_nScaleBarMode = scaleBarMode;
      DrawTileCreditLine(painter.MakeDrawArgs(), u"Tiles (Zoom 12)");
      if (g) g->Flush();
      auto* bm = static_cast<GdiBitmap*>(picture.bm);
      cairo_surface_t* s = bm->LockSurface();
      CheckPictureIdentity("drawers", std::string("tile-credit-") + (scaleBarMode ? "right" : "left") +
                                          (gdip ? "-gdip" : "-gdi"), s);
      bm->UnlockSurface(s);
    }
}

TEST_F(Sheets, CreditIsWrittenBottomLeftOnlyWhenASheetWasDrawn) {
  auto navyNearBottomLeft = [&] {
    for (int y = 250; y < 300; ++y)
      for (int x = 0; x < 200; ++x)
        if (IsNavy(picture->Pixel(x, y))) return true;
    return false;
  };
  PaintSheets();
  EXPECT_TRUE(navyNearBottomLeft());
  HxConfWriteString(u"CJBK", u"UrlBaseData", nginx->Url("e404/").c_str());
  HxConfWriteString(u"CJBK", u"CacheFolder", settings.Dir().WPath("none").c_str());
  ClearTileMemCache();
  PaintSheets(25000, 29);
  EXPECT_FALSE(navyNearBottomLeft());
}

TEST_F(Sheets, ScaleBarModeTwoPutsTheCreditRightInBlack) {
  painter.m_nScaleBarMode = 2;
  PaintSheets();
  int blackRight = 0, navyLeft = 0;
  for (int y = 240; y < 300; ++y)
    for (int x = 0; x < 600; ++x) {
      const COLORREF c = picture->Pixel(x, y);
      if (x >= 300 && x < 580 && GetRValue(c) + GetGValue(c) + GetBValue(c) < 60) ++blackRight;
      if (x < 300 && IsNavy(c)) ++navyLeft;
    }
  EXPECT_GT(blackRight, 0);
  EXPECT_EQ(navyLeft, 0);
  // Nothing within 20 pixels of the right edge.
  for (int y = 240; y < 300; ++y)
    for (int x = 581; x < 600; ++x) EXPECT_EQ(picture->Pixel(x, y), kEast) << x << " " << y;
}

}  // namespace web_sheet_drawer_test
