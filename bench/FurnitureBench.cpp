// The bundled world sample at 1024 x 768 as the server draws a page, bare
// and with its furniture: a 30-degree graticule with its labels, the view's
// scale bar and a pie chart per country from two fields of its table. The
// furniture should cost less than the countries themselves.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "draw/PaintCanvas.h"
#include "bench/BenchWorld.h"
#include "bench/WorldFurniture.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/PaintFeatureChart.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

size_t Render(KvtMgr& project, bool furniture, const char* writeTo) {
  const _FRECT device(0, 0, kWorldW, kWorldH);
  const HxRotRect view(0, 0, 360, 270);
  PictureSurface canvas;
  if (canvas.Create(kWorldW, kWorldH, {}) != PictureSurface::kCreated) return 0;
  {
    KvtPaint painter;
    PaintFeatureChart chart;
    if (furniture) {
      RegisterFurnitureDrawers(painter.Drawers());
      painter.SetFeatureChart(&chart);
    }
    const double scale = 360.0 * 111000.0 / (kWorldW / 96.0 * 0.0254);
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(nullptr, canvas.Dc());
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0, 96, scale);
    painter.Paint(1);
  }
  return EncodeWorldPng(canvas, writeTo);
}

void Run(benchmark::State& state, bool furniture) {
  HxConfSetTarget(u"@None");
  KvtMgr project(1);
  if (!LoadWorldSample(project)) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  LabelCountries(project);
  AddFurniture(project);  // the bare run leaves the drawers out
  // KVT_FURNITURE_PNG names a file for one picture of the furnished map.
  if (furniture) Render(project, true, std::getenv("KVT_FURNITURE_PNG"));
  size_t bytes = 0;
  for (auto _ : state) bytes = Render(project, furniture, nullptr);
  if (!bytes) state.SkipWithError("no picture");
  state.counters["pngBytes"] = static_cast<double>(bytes);
}

void BM_WorldBare(benchmark::State& state) { Run(state, false); }
void BM_WorldWithFurniture(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_WorldBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldWithFurniture)->Unit(benchmark::kMillisecond);

}  // namespace
