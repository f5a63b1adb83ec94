// The vector tiles of the background map, fetched from nginx on loopback as
// GeoJSON per z/x/y into the wide-area slots: one request per tile, one at a
// time and through the pool; a tile that answered 404 is not asked again
// while the background map lives; a cache file of an earlier run is read
// without a request; only the kinds switched on, only at zoom 16 and above;
// no column left of the antimeridian; the background map's own folder read
// and never made; and the slot drawing then paints the roads in the pens of
// the "CJVEC" render parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../ElementScene.h"
#include "ShiftOracle.h"
#include "WebPaintFixture.h"
#include "image/KvtImage.h"
#include "support/ChildProcess.h"
#include "style/RenderParams.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/VectorTileDrawer.h"
#include "render/paint/drawers/WvecSlotDrawer.h"
#include "util/HxConf.h"
#include "web/WebTestKit.h"
#include "web/cjbk/KvtCJBK.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace vector_tile_drawer_test {
namespace fs = std::filesystem;

constexpr int kX = 58210, kY = 25808;  // the tile south-east of the view's centre, in Tokyo
constexpr int kArcLine = 0;            // byte of the arc group

class VectorTiles : public WebPaintFixture {
protected:
  void SetUp() override {
    root = settings.Dir().Path("www");
    // Three of the four tiles around the view's centre; the south-east one is missing (404).
    PutRoad("rdcl", kX - 1, kY - 1);
    PutRoad("rdcl", kX, kY - 1);
    PutRoad("rdcl", kX - 1, kY, R"({"rdCtg":"","type":"通常部"})");
    PutRoad("railcl", kX - 1, kY - 1);
    StartUp();
    const std::u16string host = nginx->Url("");
    HxConfWriteString(u"VectorTiles", u"UrlBase", host.substr(0, host.size() - 1).c_str());
    HxConfWriteInt(u"CJBK", u"PoolWaitMs", 20000);
    project.GetCJBK()->m_nVectorLayers = 1;
  }

  // The view of Paint: centred on the north-west corner of (kX, kY), `tiles` zoom-16 tiles wide, 512 x 256.
  static HxRotRect ViewOf(double tiles, double lonOffset = 0) {
    _FRECT box;
    TileToLonLatBox(kX, kY, 16, box);
    const double width = tiles * (box.x2 - box.x1);
    return HxRotRect(box.x1 + lonOffset, box.y2, width, width / 2);
  }
  // A road across the tile from its west edge to its east edge, a quarter
  // of the tile from its edge nearest the view's centre.
  void PutRoad(const std::string& kind, int x, int y, const std::string& properties = R"({"rdCtg":"国道","type":"通常部"})") {
    const double lat = RoadLatitude(x, y);
    _FRECT box;
    TileToLonLatBox(x, y, 16, box);
    const std::string folder = root + "/xyz/experimental_" + kind + "/16/" + std::to_string(x);
    fs::create_directories(folder);
    std::ofstream(folder + "/" + std::to_string(y) + ".geojson")
        << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)" << properties
        << R"(,"geometry":{"type":"LineString","coordinates":[[)" << Num(box.x1) << "," << Num(lat) << "],["
        << Num(box.x2) << "," << Num(lat) << "]]}}]}";
  }
  static double RoadLatitude(int x, int y) {
    _FRECT box;
    TileToLonLatBox(x, y, 16, box);
    const double quarter = (box.y2 - box.y1) / 4;
    return y < kY ? box.y1 + quarter : box.y2 - quarter;
  }
  static std::string Num(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12f", v);
    return text;
  }

  void Load(const HxRotRect& view, double scale = 2500) {
    Attach(view, 512, 256, scale);
    painter.Drawers().Run(PaintOp::kVectorTiles, painter.MakeDrawArgs());
  }
  // Loads the tiles of the view and paints the road slots, 512 x 256, in the
  // "CJVEC" pens: national roads (key 10) in `national`, the others (13) in `other`.
  void PaintRoadSlots(const HxRotRect& view, COLORREF national, COLORREF other, float width) {
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
    auto* cjvec = new RenderParams;
    cjvec->SetTitle(u"CJVEC");
    const _ARCPEN pens[2] = {ScenePen(10, national, width), ScenePen(13, other, width)};
    cjvec->AddArcPens(pens, 2, 0);
    project.AddRenderParams(cjvec);
    RegisterWideAreaDrawers(painter.Drawers());
    mode.WaLine = 1;
    mode.Background[kGroupArc + kArcLine] = 1;
    Attach(view, 512, 256, 2500);
    std::vector<_PAINTLAYER> list;
    KvtPaint::BuildLayerList(&project, list, painter.GetLayerShow());
    for (int code : {801, 821}) {
      painter.Session().SetDrawCode(static_cast<uint16_t>(code));
      PaintSlots layerSlots(list.size() + 1), wvec(64);
      painter.DrawOrderItem(list, &layerSlots, &wvec);
      PaintReleaseSlots(layerSlots);
      PaintReleaseSlots(wvec);
    }
  }
  int Requests(const std::string& what = " /xyz/") const { return webtest::CountOf(nginx->SettledLog(), what); }
  KvtWvecSlot* SlotTitled(const char16_t* title) const {
    KvtWaLine* set = project.GetWaLine();
    const int index = set ? set->FindSlot(title) : -1;
    return index >= 0 ? set->GetSlot(index) : nullptr;
  }
  static std::vector<std::u16string> Titles(const KvtWvecSlot& slot) {
    std::vector<std::u16string> out;
    for (int i = 0; i < slot.GetCount(); ++i) out.push_back(slot.GetEntryTitle(slot.GetLayerInfo(i)));
    return out;
  }
  static std::u16string Key(int x, int y) { return VectorTileKey(kVectorTileKinds[0], 16, x, y); }
};

TEST(VectorTileNames, KeyUrlAndCacheFileOfTheWorkedExample) {
  webtest::SettingsScope settings;
  HxConfWriteString(u"VectorTiles", u"UrlBase", u"https://tiles.example/");
  const VectorTileKind& road = kVectorTileKinds[0];
  EXPECT_EQ(VectorTileKey(road, 16, 58210, 25808), u"rdcl.geojson_16_58210_25808");
  EXPECT_EQ(VectorTileUrl(road, 16, 58210, 25808), u"https://tiles.example/xyz/experimental_rdcl/16/58210/25808.geojson");
  EXPECT_EQ(VectorTileCacheFile(u"/c/CJ4/", road, 16, 58210, 25808),
            u"/c/CJ4/rdcl.geojson/16/58210/rdcl.geojson_16_58210_25808.geojson");
  EXPECT_EQ(VectorTileKey(kVectorTileKinds[1], 16, 1, 2), u"railcl.geojson_16_1_2");
  EXPECT_EQ(VectorTileUrl(kVectorTileKinds[2], 16, 1, 2), u"https://tiles.example/xyz/experimental_rvrcl/16/1/2.geojson");
}

TEST_F(VectorTiles, EachTileIsAskedOnceAndAMissingOneNotAgain) {
  for (int workers : {1, 32}) {
    SCOPED_TRACE(workers);
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
    project.GetCJBK()->ClearMissingVectorTiles();
    project.SetWaLine(new KvtWaLine);
    fs::remove_all(settings.Dir().Path("tiles"));
    const int before = Requests();
    Load(ViewOf(1.9));
    EXPECT_EQ(Requests() - before, 4);  // three tiles and the missing one
    if (workers == 1) {
      // One after the other, row by row from the north.
      const std::string log = nginx->SettledLog();
      std::vector<size_t> at;
      for (auto [x, y] : {std::pair{kX - 1, kY - 1}, {kX, kY - 1}, {kX - 1, kY}, {kX, kY}})
        at.push_back(log.find("/16/" + std::to_string(x) + "/" + std::to_string(y) + ".geojson"));
      EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos);
    }
    KvtWvecSlot* slot = SlotTitled(u"道路中心線");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetLayerSlave(), 1);
    std::vector<std::u16string> titles = Titles(*slot);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::u16string>{Key(kX - 1, kY - 1), Key(kX - 1, kY), Key(kX, kY - 1)}));
    EXPECT_GE(project.GetWaLine()->GetCacheSize(), 256);
    EXPECT_TRUE(project.GetCJBK()->IsMissingVectorTile(VectorTileUrl(kVectorTileKinds[0], 16, kX, kY)));
    // The second paint of the view asks nothing: three tiles are in the slot, one is missing.
    Load(ViewOf(1.9));
    EXPECT_EQ(Requests() - before, 4);
    EXPECT_EQ(slot->GetCount(), 3);
  }
}

TEST_F(VectorTiles, CacheFilesOfAnEarlierRunAreReadWithoutARequest) {
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Load(ViewOf(1.9));
  ASSERT_EQ(Requests(), 4);
  const fs::path cached = settings.Dir().Path("tiles") + "/CJ4/rdcl.geojson/16/" + std::to_string(kX - 1) +
                          "/rdcl.geojson_16_" + std::to_string(kX - 1) + "_" + std::to_string(kY) + ".geojson";
  EXPECT_TRUE(fs::exists(cached));
  // A new run: new slots, and the background map has forgotten its missing
  // tiles. Only the missing tile is asked again.
  project.SetWaLine(new KvtWaLine);
  project.GetCJBK()->ClearMissingVectorTiles();
  Load(ViewOf(1.9));
  EXPECT_EQ(Requests(), 5);
  EXPECT_EQ(webtest::CountOf(nginx->SettledLog(), "404 /xyz/experimental_rdcl/16/" + std::to_string(kX) + "/"), 2);
  ASSERT_NE(SlotTitled(u"道路中心線"), nullptr);
  EXPECT_EQ(SlotTitled(u"道路中心線")->GetCount(), 3);
  // A cache file that does not read is fetched again.
  std::ofstream(cached, std::ios::trunc) << "not json";
  project.SetWaLine(new KvtWaLine);
  Load(ViewOf(1.9));
  EXPECT_EQ(Requests(), 6);
  EXPECT_EQ(SlotTitled(u"道路中心線")->GetCount(), 3);
}

TEST_F(VectorTiles, OnlyTheKindsSwitchedOnGoIntoTheirSlots) {
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  project.GetCJBK()->m_nVectorLayers = 2;
  // The first empty slot takes the title; a slot titled so already would be reused.
  Load(ViewOf(1.9));
  EXPECT_EQ(Requests(" /xyz/experimental_railcl/16/"), 4);
  EXPECT_EQ(Requests(" /xyz/experimental_rdcl/"), 0);
  KvtWaLine* set = project.GetWaLine();
  EXPECT_EQ(set->FindSlot(u"鉄道中心線"), 0);
  EXPECT_EQ(set->FindSlot(u"道路中心線"), -1);
  ASSERT_EQ(set->GetSlot(0)->GetCount(), 1);
  EXPECT_EQ(Titles(*set->GetSlot(0))[0], VectorTileKey(kVectorTileKinds[1], 16, kX - 1, kY - 1));
  // Roads as well: the railway slot keeps its place, the roads take the next empty slot.
  project.GetCJBK()->m_nVectorLayers = 3;
  Load(ViewOf(1.9));
  EXPECT_EQ(set->FindSlot(u"鉄道中心線"), 0);
  EXPECT_EQ(set->FindSlot(u"道路中心線"), 1);
  EXPECT_EQ(Requests(" /xyz/experimental_railcl/16/"), 4);
}

TEST_F(VectorTiles, ZoomDecidesAndTheTilesAreAlwaysOfZoom16) {
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  Load(ViewOf(4));  // zoom 15 chosen
  EXPECT_EQ(Requests(), 0);
  EXPECT_EQ(SlotTitled(u"道路中心線"), nullptr);
  Load(ViewOf(0.5));  // zoom 18 chosen: the zoom-16 tile at the centre's corner and its neighbours
  EXPECT_EQ(Requests(" /xyz/experimental_rdcl/16/"), 4);
  EXPECT_EQ(Requests(), 4);
  // Off when the background map has no kind, or the scale is outside its range.
  project.SetWaLine(new KvtWaLine);
  project.GetCJBK()->m_nVectorLayers = 0;
  Load(ViewOf(1.9));
  project.GetCJBK()->m_nVectorLayers = 1;
  project.GetCJBK()->m_ScaleRange.Ctrl = 1;
  project.GetCJBK()->m_ScaleRange.MinDenomi = 1000;
  project.GetCJBK()->m_ScaleRange.MaxDenomi = 500;
  Load(ViewOf(1.9));
  EXPECT_EQ(Requests(), 4);
}

TEST_F(VectorTiles, NoColumnLeftOfTheAntimeridianIsAsked) {
  for (int workers : {1, 32}) {
    SCOPED_TRACE(workers);
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
    project.GetCJBK()->ClearMissingVectorTiles();
    const int before = Requests(), beforeZero = Requests(" /xyz/experimental_rdcl/16/0/");
    // A view on the antimeridian: columns -1 and 0, two rows.
    _FRECT box;
    TileToLonLatBox(0, kY, 16, box);
    const double width = 1.9 * (box.x2 - box.x1);
    Load(HxRotRect(-180.0, box.y2, width, width / 2));
    const std::string log = nginx->SettledLog();
    EXPECT_EQ(webtest::CountOf(log, "/16/-"), 0);
    EXPECT_EQ(Requests(" /xyz/experimental_rdcl/16/0/") - beforeZero, 2);
    EXPECT_EQ(Requests() - before, 2);
  }
}

// A server error leaves no file behind and is not remembered: the next
// paint asks again, one at a time and through the pool.
TEST_F(VectorTiles, AServerErrorLeavesNoFileAndIsAskedAgain) {
  const std::u16string host = nginx->Url("e500");
  HxConfWriteString(u"VectorTiles", u"UrlBase", host.c_str());
  for (int workers : {1, 32}) {
    SCOPED_TRACE(workers);
    HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", workers);
    const int before = Requests(" /e500/xyz/");
    Load(ViewOf(1.9));
    Load(ViewOf(1.9));
    EXPECT_EQ(Requests(" /e500/xyz/") - before, 8);
    EXPECT_EQ(webtest::CountOf(nginx->SettledLog(), "500 /e500/xyz/") - before, 8);
    ASSERT_NE(SlotTitled(u"道路中心線"), nullptr);
    EXPECT_EQ(SlotTitled(u"道路中心線")->GetCount(), 0);
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(settings.Dir().Path("tiles")))
      files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0);
  }
}

// The background map's own folder: a tile kept there is read without a
// request, a tile of a column whose folder is there is fetched into it, and
// where the folder is missing nothing is made, fetched or written. Folder
// flag 0x10 puts the file stem straight after the folder's name.
TEST_F(VectorTiles, AnOwnFolderIsReadAndNotMade) {
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", 1);
  struct Case {
    int mode;
    const char* kept;  // the own folder's name is "own"
  } cases[] = {{1, "own/CJ4/rdcl.geojson"}, {0x11, "ownrdcl.geojson"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string base = settings.Dir().Path("mode" + std::to_string(c.mode));
    const std::string x = std::to_string(kX - 1), y = std::to_string(kY - 1);
    const std::string folder = base + "/" + c.kept + "/16/" + x;
    fs::create_directories(folder);
    fs::copy_file(root + "/xyz/experimental_rdcl/16/" + x + "/" + y + ".geojson",
                  folder + "/rdcl.geojson_16_" + x + "_" + y + ".geojson");
    project.SetWaLine(new KvtWaLine);
    project.GetCJBK()->SetLocalFolder(webtest::W(base + "/own").c_str(), c.mode);
    const std::string fetched = "/16/" + x + "/" + std::to_string(kY) + ".geojson";
    const int before = Requests(), beforeFetched = Requests(fetched);
    Load(ViewOf(1.9));
    EXPECT_EQ(Requests() - before, 1);
    EXPECT_EQ(Requests(fetched) - beforeFetched, 1);
    ASSERT_NE(SlotTitled(u"道路中心線"), nullptr);
    EXPECT_EQ(Titles(*SlotTitled(u"道路中心線")), (std::vector<std::u16string>{Key(kX - 1, kY - 1), Key(kX - 1, kY)}));
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(base)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);
    project.GetCJBK()->ClearMissingVectorTiles();
    EXPECT_FALSE(fs::exists(settings.Dir().Path("tiles") + "/CJ4/rdcl.geojson"));
  }
}

// The roads of the national roads (render key 10) in the red pen of the
// "CJVEC" render parameters, the ordinary ones (13) in the blue.
TEST_F(VectorTiles, TheSlotDrawingPaintsTheRoadsInTheCjvecPens) {
  constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);
  PaintRoadSlots(ViewOf(1.9), kRed, kBlue, 1.0f);
  EXPECT_EQ(Requests(), 4);
  // The colour met first going down a column from row y0 to y1, else white.
  const auto first = [&](int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
      if (picture->Pixel(x, y) != RGB(255, 255, 255)) return picture->Pixel(x, y);
    return RGB(255, 255, 255);
  };
  // Each road runs a quarter of a tile from the view's centre row (128),
  // 256 device rows to the view's height.
  _FRECT box;
  TileToLonLatBox(kX, kY, 16, box);
  const HxRotRect view = ViewOf(1.9);
  const auto row = [&](double lat) { return static_cast<int>(128 - (lat - box.y2) / view.height * 256); };
  const int north = row(RoadLatitude(kX - 1, kY - 1));
  const int south = row(RoadLatitude(kX - 1, kY));
  ASSERT_GT(north, 8);
  ASSERT_LT(south, 248);
  ASSERT_LT(north + 16, south);
  EXPECT_EQ(first(128, north - 4, north + 4), kRed);
  EXPECT_EQ(first(384, north - 4, north + 4), kRed);
  EXPECT_EQ(first(128, south - 4, south + 4), kBlue);
  EXPECT_EQ(first(384, south - 4, south + 4), RGB(255, 255, 255));  // the missing tile
  EXPECT_EQ(first(128, (north + south) / 2 - 4, (north + south) / 2 + 4), RGB(255, 255, 255));
}

// A road crossing a tile from corner to corner, served by nginx, is drawn
// where gdal_rasterize of the same GeoJSON on the view's grid puts it: at
// least 90% of our line's pixels within a pixel of GDAL's, and the other way round.
TEST_F(VectorTiles, ARoadLiesWhereGdalRasterizesIt) {
  for (const auto& [kind, x, y] : {std::tuple{"rdcl", kX, kY - 1}, {"rdcl", kX - 1, kY}, {"railcl", kX - 1, kY - 1}})
    fs::remove(root + "/xyz/experimental_" + kind + "/16/" + std::to_string(x) + "/" + std::to_string(y) + ".geojson");
  _FRECT tile;
  TileToLonLatBox(kX - 1, kY - 1, 16, tile);
  const std::string geojson = root + "/xyz/experimental_rdcl/16/" + std::to_string(kX - 1) + "/" + std::to_string(kY - 1) + ".geojson";
  std::ofstream(geojson) << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"rdCtg":"国道","type":"通常部"},)"
                         << R"("geometry":{"type":"LineString","coordinates":[[)" << Num(tile.x1) << "," << Num(tile.y1)
                         << "],[" << Num(tile.x2) << "," << Num(tile.y2) << "]]}}]}";
  const HxRotRect view = ViewOf(1.9);
  PaintRoadSlots(view, RGB(255, 0, 0), RGB(0, 0, 255), 0.0f);
  EXPECT_EQ(Requests(), 4);
  const std::string bmp = settings.Dir().Path("gdal.bmp"), out = settings.Dir().Path("gdal.out");
  ASSERT_EQ(testproc::Run({"/usr/bin/gdal_rasterize", "-q", "-burn", "255", "-init", "0", "-ot", "Byte", "-te",
                           Num(view.cx - view.width / 2), Num(view.cy - view.height / 2), Num(view.cx + view.width / 2),
                           Num(view.cy + view.height / 2), "-ts", "512", "256", "-of", "BMP", geojson, bmp},
                          out),
            0)
      << webtest::ReadText(out);
  KvtImage gdal;
  ASSERT_TRUE(gdal.LoadFile(webtest::W(bmp)));
  ASSERT_EQ(KvtImage::GetDib(&gdal)->biWidth, 512);
  const auto ours = [&](int x, int y) { return picture->Pixel(x, y) != RGB(255, 255, 255); };
  const auto theirs = [&](int x, int y) { return GetRValue(shiftoracle::ImagePixel(gdal, x, y)) > 0; };
  // The share of the pixels set in `a` with a pixel set in `b` within one pixel.
  const auto near = [](const auto& a, const auto& b) {
    int set = 0, close = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 512; ++x) {
        if (!a(x, y)) continue;
        ++set;
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
          for (int dx = -1; dx <= 1 && !found; ++dx)
            found = x + dx >= 0 && x + dx < 512 && y + dy >= 0 && y + dy < 256 && b(x + dx, y + dy);
        close += found;
      }
    return std::pair{set, set ? static_cast<double>(close) / set : 0.0};
  };
  const auto [ourSet, ourShare] = near(ours, theirs);
  const auto [gdalSet, gdalShare] = near(theirs, ours);
  EXPECT_GT(gdalSet, 100);
  EXPECT_GT(ourSet, 100);
  EXPECT_GE(ourShare, 0.9) << ourSet << " of ours";
  EXPECT_GE(gdalShare, 0.9) << gdalSet << " of GDAL's";
}

}  // namespace vector_tile_drawer_test
