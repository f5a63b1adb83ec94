// A 1024 x 768 paint of an XYZ tile layer from nginx on loopback, with the
// download pool of 15 workers beside one tile at a time, in one run: with a
// cold disk cache, a warm disk cache and a warm memory cache. And the
// crop-and-enlarge of tile bitmaps in MB/s of output for factors 2 to 16.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "draw/PaintCanvas.h"
#include "bench/BenchCanvas.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "web/WebTestKit.h"
#include "web/cjbk/CJCatalogue.h"
#include "web/cjbk/CJMapSet.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileBitmaps.h"
#include "web/cjbk/TileCache.h"

namespace {

namespace fs = std::filesystem;
// The middle tile. In the usual XYZ scheme column 3638 of 4096 starts at 3638 / 4096 * 360 - 180 =
// 139.75 E, within the layer's bounds.
constexpr int kZoom = 12, kX = 3638, kY = 1613;

// Holds a small tile tree, the nginx that serves it and a project whose base layer shows it.
// Settings, caches and tiles all lie under dir, so removing that folder clears up everything.
struct Rig {
  fs::path dir;
  std::unique_ptr<webtest::TileNginx> nginx;
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  PaintDispMode mode;
  int cacheRound = 0;

  Rig() {
    dir = fs::temp_directory_path() / ("kvt-xyz-bench-" + std::to_string(getpid()));
    // 7 x 7 tiles, a margin around the four columns that the view in Paint spans.
    for (int y = kY - 3; y <= kY + 3; ++y)
      for (int x = kX - 3; x <= kX + 3; ++x) {
        const fs::path folder = dir / "www" / "x" / std::to_string(kZoom) / std::to_string(x);
        fs::create_directories(folder);
        BITMAPINFOHEADER* dib = webtest::ColourTile(x + y, 256);
        webtest::WritePng((folder / (std::to_string(y) + ".png")).string(), dib);
        std::free(dib);
      }
    // Must come before any setting is written, so that the cache folder and the worker count go to
    // this throwaway file.
    HxConfSetTarget(HxU16FromUtf8((dir / "bench.ini").string()).c_str());
    nginx = std::make_unique<webtest::TileNginx>(dir / "nginx", dir / "www");
    AddCatalogueEntry(u"bench", u"BENCH", 2, 18, u"B", nginx->Url("x/").c_str(), u"png", 0, 0);
    layer = new KvtLayer;
    layer->SetCoordType(2);
    layer->SetJgd(1);
    layer->SetBounds(_FRECT(139, 35, 141, 37));
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    KvtCJBK& bk = *project.GetCJBK();
    CJMapSet set;
    set.strSetName = u"main";
    set.Levels[kZoom] = {u"bench"};
    bk.m_MapSets = {set};
    mode.VectorTileLevel = 30;
  }
  ~Rig() {
    // The server goes first: as a member it would outlive this body, and its folder would be
    // removed under it.
    nginx.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // A cold disk cache is had by moving to a new folder (cache1, cache2 and so on), not by emptying
  // the old one. The memory cache is untouched, so callers clear it themselves.
  void NewCache() {
    HxConfWriteString(u"CJBK", u"CacheFolder",
                      HxU16FromUtf8((dir / ("cache" + std::to_string(++cacheRound))).string()).c_str());
  }
  void Paint() {
    Picture picture(kW, kH);
    _FRECT box;
    TileToLonLatBox(kX, kY, kZoom, box);
    // Four tiles across 1024 pixels gives 256 pixels to a tile, the width of the served bitmaps.
    const double width = 4 * (box.x2 - box.x1);
    const HxRotRect view(box.x1, box.y2, width, width * kH / kW);
    const _FRECT device(0, 0, kW, kH);
    KvtPaint painter;
    RegisterFurnitureDrawers(painter.Drawers());
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(nullptr, picture.dc);
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0.0, 96, 50000);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    painter.SetDispMode(&mode);
    painter.Drawers().Run(PaintOp::kWebTiles, painter.MakeDrawArgs());
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

// Args: workers (1 or 15), cache state (0 cold disk, 1 warm disk, 2 warm memory).
void BM_XyzPaint(benchmark::State& state) {
  Rig& rig = TheRig();
  // TheRig() has to run before this write, as its constructor chooses the settings file.
  HxConfWriteInt(u"SystemEnvMgr", u"CJMulti", static_cast<int>(state.range(0)));
  const int cache = static_cast<int>(state.range(1));
  rig.NewCache();
  ClearTileMemCache();
  // The warm states need one untimed paint to fill the caches.
  if (cache > 0) rig.Paint();
  for (auto _ : state) {
    if (cache == 0) {
      state.PauseTiming();
      rig.NewCache();
      ClearTileMemCache();
      state.ResumeTiming();
    } else if (cache == 1) {
      state.PauseTiming();
      // Every paint fills the memory cache again, so it is dropped before each round to make the
      // tiles come from disk.
      ClearTileMemCache();
      state.ResumeTiming();
    }
    rig.Paint();
  }
}
// Real time, since waiting for downloads and the work of other threads are missing from the main
// thread's CPU time.
BENCHMARK(BM_XyzPaint)
    ->ArgsProduct({{15, 1}, {0, 1, 2}})
    ->ArgNames({"workers", "cache"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CropScaleTileDib(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  BITMAPINFOHEADER* src = webtest::ColourTile(5, 256);
  size_t bytes = 0;
  for (auto _ : state) {
    BITMAPINFOHEADER* out = CropScaleTileDib(32, 32, 128, 128, f, src);
    if (!out) return state.SkipWithError("no crop");
    // Counts the enlarged output, not the source, and sums over all rounds because
    // SetBytesProcessed wants the total of the run.
    bytes += TileDibBytes(out);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  std::free(src);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CropScaleTileDib)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
