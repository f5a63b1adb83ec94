// Background-map tiles from nginx on loopback: 256 tiles through the
// download pool (16 workers, disk cache cold) beside 256 serial GETs of the
// `curl` command (one process, one connection), in one run; and the same
// tiles found again in the disk cache and in the memory cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "net/NetServers.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileCache.h"

namespace {

namespace fs = std::filesystem;
// The tile number is added or XORed into colour bytes, so 256 is the largest count at which all
// pictures differ: tile 256 would repeat tile 0.
constexpr int kTiles = 256;

// Builds everything the tile benchmarks share, under one folder named after the process id so that
// parallel runs do not collide. The tiles are on disk before nginx starts, and the cache folder is
// configured before the KvtCJBK object is constructed.
struct Rig {
  fs::path dir;
  std::unique_ptr<nettest::Nginx> nginx;
  std::string base;
  std::unique_ptr<KvtCJBK> doc;

  Rig() {
    dir = fs::temp_directory_path() / ("kvt-tile-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "www" / "t");
    for (int i = 0; i < kTiles; ++i) {
      RASTERDESC desc{};
      RasterCreateImage(&desc, 256, 256, 24);
      for (int y = 0; y < 256; ++y) {
        BYTE* row = RasterRow(&desc, y);
        for (int x = 0; x < 256; ++x) {
          row[3 * x] = static_cast<BYTE>(x + i);
          row[3 * x + 1] = static_cast<BYTE>(y ^ i);
          // The product is at most 255 * 255 = 65025, and shifting by 8 gives 254, so this byte
          // never wraps; the two above wrap modulo 256.
          row[3 * x + 2] = static_cast<BYTE>((x * y) >> 8);
        }
      }
      SavePngToFile(HxU16FromUtf8((dir / "www" / "t" / (std::to_string(i) + ".png")).string()).c_str(), desc.lpHeader,
                    nullptr, 0, 0);
      RasterFreeImage(&desc);
    }
    // Pointing the settings at an ini file inside the folder keeps the next write out of any other
    // configuration, and the file goes away with the folder.
    HxConfSetTarget(HxU16FromUtf8((dir / "bench.ini").string()).c_str());
    HxConfWriteString(u"CJBK", u"CacheFolder", HxU16FromUtf8((dir / "cache").string()).c_str());
    nginx = std::make_unique<nettest::Nginx>(dir / "nginx", dir / "www", nullptr, 0);
    base = "http://127.0.0.1:" + std::to_string(nginx->StaticPort()) + "/t/";
    doc = std::make_unique<KvtCJBK>();
  }
  ~Rig() {
    // nginx works inside the folder, so it is stopped before the folder is deleted. The error_code
    // overload keeps a failed deletion from throwing out of the destructor.
    nginx.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::u16string CachePath(int i) const { return HxU16FromUtf8((dir / "cache" / (std::to_string(i) + ".png")).string()); }
  std::u16string Url(int i) const { return HxU16FromUtf8(base + std::to_string(i) + ".png"); }
};

Rig& TheRig() {
  // Built on the first call, which each benchmark makes before its timed loop, and shared until
  // the process exits.
  static Rig rig;
  return rig;
}

void BM_PoolColdDiskCache(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    // Emptying the folder with the timer paused makes every pass fetch all tiles again. The last
    // pass leaves its files behind, and BM_WarmDiskCache reads them.
    fs::remove_all(rig.dir / "cache", ec);
    fs::create_directories(rig.dir / "cache");
    state.ResumeTiming();
    // The returned number ties the pass together: queueing, collecting and clearing all take it.
    const int paint = rig.doc->StartDownloadPool(16);
    for (int i = 0; i < kTiles; ++i)
      rig.doc->QueueTileDownloads(rig.Url(i), HxCreateHxFile(rig.CachePath(i).c_str(), 0), i, 0, 0, 0, paint);
    int received = 0;
    rig.doc->CollectAllDownloads(paint, [&](TileDownloadRequest& r) {
      // Taking ownership here releases the file object of every request handed over, whatever its
      // status.
      std::unique_ptr<HxFile> file(r.pFile);
      received += r.nStatus == 200;
    });
    rig.doc->ClearDownloads(paint);
    if (received != kTiles) return state.SkipWithError("a tile did not arrive");
  }
  state.SetItemsProcessed(state.iterations() * kTiles);
}
// The downloads run on worker threads, so wall time is the measure; the calling thread's CPU time
// would miss most of the work.
BENCHMARK(BM_PoolColdDiskCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlSerial(benchmark::State& state) {
  Rig& rig = TheRig();
  std::vector<std::string> args{"/usr/bin/curl", "-s"};
  for (int i = 0; i < kTiles; ++i) {
    args.push_back(rig.base + std::to_string(i) + ".png");
    // Each URL needs its own -o, or its body would go to standard output.
    args.push_back("-o");
    args.push_back("/dev/null");
  }
  for (auto _ : state)
    if (testproc::Run(args, rig.dir / "curl.out") != 0) return state.SkipWithError("curl failed");
  state.SetItemsProcessed(state.iterations() * kTiles);
}
BENCHMARK(BM_CurlSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarmDiskCache(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    // Without this, passes after the first could be answered from memory. The lookups need the
    // files left by BM_PoolColdDiskCache, so this benchmark has to run after it.
    ClearTileMemCache();
    for (int i = 0; i < kTiles; ++i)
      if (!rig.doc->FindCachedTile(rig.CachePath(i), 0, 0, nullptr)) return state.SkipWithError("no cached tile");
  }
  state.SetItemsProcessed(state.iterations() * kTiles);
}
BENCHMARK(BM_WarmDiskCache)->Unit(benchmark::kMillisecond);

void BM_WarmMemoryCache(benchmark::State& state) {
  Rig& rig = TheRig();
  // An untimed round first brings the tiles into memory, so the loop below measures repeat lookups
  // only.
  for (int i = 0; i < kTiles; ++i) rig.doc->FindCachedTile(rig.CachePath(i), 0, 0, nullptr);
  for (auto _ : state)
    for (int i = 0; i < kTiles; ++i) benchmark::DoNotOptimize(rig.doc->FindCachedTile(rig.CachePath(i), 0, 0, nullptr));
  state.SetItemsProcessed(state.iterations() * kTiles);
}
BENCHMARK(BM_WarmMemoryCache)->Unit(benchmark::kMicrosecond);

}  // namespace
