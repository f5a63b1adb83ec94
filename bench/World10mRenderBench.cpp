// The countries of the world at 1:10m (world-atlas 2.0.2's countries-10m,
// 255 countries) loaded from their project file and drawn as the server
// draws a page: 1024 x 768 of the whole world, countries filled and
// outlined, each labelled with its name, then encoded as PNG. Each
// iteration loads the project again, as a request for an uncached project
// does. The data is not in the tree: scripts/make-bench-data.sh makes it in
// $KVT_BENCH_DATA (default build/bench-data); without it the benchmark is
// skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "bench/BenchWorld.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

std::string World10mPath() {
  const char* dir = std::getenv("KVT_BENCH_DATA");
  return (dir && *dir ? std::string(dir) : std::string(KVT_SOURCE_DIR) + "/build/bench-data") + "/world10m.kvt";
}

// Loads the project and draws one picture; the PNG's size, 0 on failure.
size_t LoadAndRenderWorld10m(const std::string& path, const char* writeTo) {
  KvtMgr project(1);
  if (!project.LoadFile(HxU16FromUtf8(path))) return 0;
  LabelCountries(project);
  return RenderWorldPng(project, nullptr, writeTo);
}

void BM_World10mLoadRender1024(benchmark::State& state) {
  HxConfSetTarget(u"@None");
  const std::string path = World10mPath();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    state.SkipWithError((path + " is missing: run scripts/make-bench-data.sh to make it").c_str());
    return;
  }
  // KVT_WORLD_PNG names a file for one picture to look at.
  if (!LoadAndRenderWorld10m(path, std::getenv("KVT_WORLD_PNG"))) {
    state.SkipWithError((path + " was not loaded or drawn").c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) bytes = LoadAndRenderWorld10m(path, nullptr);
  if (!bytes) state.SkipWithError("no picture");
  state.counters["pngBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_World10mLoadRender1024)->Unit(benchmark::kMillisecond);

}  // namespace
