// A WMS GetMap round trip to MapServer on loopback (mapserv behind fcgiwrap
// and nginx): a 1024 x 768 PNG of one box asked by the WMS client with its
// cache cold and found again in the cache, beside gdal_translate fetching
// the same box through GDAL's WMS driver, in one run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "image/KvtImage.h"
#include "support/ChildProcess.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsTestKit.h"

namespace {

namespace fs = std::filesystem;
// Times one map picture fetched three ways from a local MapServer: by the client with an emptied
// cache, by the client with a filled one, and by a gdal_translate process. The benchmarks share
// one Rig, made on first use, which owns the server and the folder holding the settings, the cache
// and GDAL's service description. That description repeats this box and size as text, so they must
// change together.
const _FRECT kBox{131.5, 31.25, 138.5, 38.75};
constexpr int kWidth = 1024, kHeight = 768;

struct Rig {
  fs::path dir;
  std::unique_ptr<wmstest::MapServerWms> server;
  std::string gdalXml;

  // The settings target is set before the cache folder is written, so the entry lands in this
  // process's own bench.ini.
  Rig() {
    dir = fs::temp_directory_path() / ("kvt-wms-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    HxConfSetTarget(HxU16FromUtf8((dir / "bench.ini").string()).c_str());
    HxConfWriteString(u"Wms", u"CacheFolder", HxU16FromUtf8((dir / "cache").string()).c_str());
    server = std::make_unique<wmstest::MapServerWms>(dir / "ms");
    gdalXml = (dir / "wms.xml").string();
    // One block spans the whole picture, and without a Cache element GDAL keeps no tiles on disk
    // between rounds. The temporary stream closes at the end of the statement, so the file is
    // complete before gdal_translate reads it.
    std::ofstream(gdalXml) << "<GDAL_WMS><Service name=\"WMS\"><Version>1.1.1</Version><ServerUrl>"
                           << HxUtf8FromU16(server->Url("/wms")) << "?</ServerUrl><SRS>EPSG:4326</SRS>"
                           << "<ImageFormat>image/png</ImageFormat><Layers>quadrants</Layers></Service>"
                              "<DataWindow><UpperLeftX>131.5</UpperLeftX><UpperLeftY>38.75</UpperLeftY>"
                              "<LowerRightX>138.5</LowerRightX><LowerRightY>31.25</LowerRightY><SizeX>1024</SizeX>"
                              "<SizeY>768</SizeY></DataWindow><BandsCount>3</BandsCount><BlockSizeX>1024</BlockSizeX>"
                              "<BlockSizeY>768</BlockSizeY></GDAL_WMS>";
  }
  // The server goes first, since its folder lies inside the one removed; the error code keeps a
  // failed removal from throwing.
  ~Rig() {
    server.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::unique_ptr<KvtWMSclient> Client() const {
    auto c = std::make_unique<KvtWMSclient>();
    c->BaseUrl = server->Url("/wms");
    c->m_aLayerNames = {u"quadrants"};
    return c;
  }
  void ClearCache() const {
    std::error_code ec;
    fs::remove_all(dir / "cache", ec);
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_WmsClientCold(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.server->Up()) return state.SkipWithError("MapServer did not start");
  for (auto _ : state) {
    state.PauseTiming();
    // Each round gets an emptied folder and a new client, both prepared off the clock, so no
    // earlier picture can answer it.
    rig.ClearCache();
    std::unique_ptr<KvtWMSclient> client = rig.Client();
    state.ResumeTiming();
    if (!client->GetMap(kBox, kWidth, kHeight)) return state.SkipWithError("no picture");
  }
}
// Wall time is reported because much of the work happens in the server's processes, which this
// process's CPU time would miss.
BENCHMARK(BM_WmsClientCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WmsClientCached(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.server->Up()) return state.SkipWithError("MapServer did not start");
  std::unique_ptr<KvtWMSclient> client = rig.Client();
  // This untimed request fills the cache for the rounds below.
  if (!client->GetMap(kBox, kWidth, kHeight)) return state.SkipWithError("no picture");
  for (auto _ : state)
    if (!client->GetMap(kBox, kWidth, kHeight)) return state.SkipWithError("no picture");
}
BENCHMARK(BM_WmsClientCached)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GdalTranslate(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.server->Up()) return state.SkipWithError("MapServer did not start");
  const std::string out = (rig.dir / "gdal.png").string();
  // Each round also pays for a process start and for writing the PNG.
  for (auto _ : state)
    if (testproc::Run({"/usr/bin/gdal_translate", "-q", "-of", "PNG", rig.gdalXml, out}, rig.dir / "gdal.out") != 0)
      return state.SkipWithError("gdal_translate failed");
}
BENCHMARK(BM_GdalTranslate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
