// The bundled world sample (177 countries at 1:110m) drawn as the server
// draws a page: 1024 x 768 of the whole world, countries filled and
// outlined, each labelled with its name, then encoded as PNG.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/BenchWorld.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

void BM_WorldRender1024(benchmark::State& state) {
  HxConfSetTarget(u"@None");
  KvtMgr project(1);
  if (!LoadWorldSample(project)) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  LabelCountries(project);
  KvtDispMode* mode = nullptr;  // the project's own display mode
  // KVT_WORLD_PNG names a file for one picture to look at.
  RenderWorldPng(project, mode, std::getenv("KVT_WORLD_PNG"));
  size_t bytes = 0;
  for (auto _ : state) bytes = RenderWorldPng(project, mode, nullptr);
  if (!bytes) state.SkipWithError("no picture");
  state.counters["pngBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WorldRender1024)->Unit(benchmark::kMillisecond);

}  // namespace
