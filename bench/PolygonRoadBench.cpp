// The world's strokes and fills through the graphics' own polygon road
// beside cairo's road (the same process, the road switched off), in one
// run: a whole 1024 x 512 picture of the world drawn as the demo module
// draws it (outlines and fills anti-aliased through the GDI+ layer, names
// labelled) and encoded, at 1:110m (the bundled sample) and 1:10m
// ($KVT_BENCH_DATA or build/bench-data, made by scripts/make-bench-data.sh).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "bench/BenchWorld.h"
#include "draw/HxGdiContext.h"
#include "platform/gdiplus/GdipPolygonCover.h"
#include "platform/gdiplus/GdipPolygonRoad.h"
#include "util/HxConf.h"

namespace {


// The demo module's drawing settings, in a settings file of the temporary folder.
struct DemoSettings {
  DemoSettings() {
    path = (std::filesystem::temp_directory_path() / ("kvt-polygon-road-bench-" + std::to_string(getpid()) + ".ini"))
               .string();
    std::ofstream(path) << "[HxGdi]\nLineDraw=1\nPolFill=1\nAntiAliasFont=1\n";
    HxConfSetTarget(HxU16FromUtf8(path).c_str());
    HxGdiContext::Get()->Startup();
    HxGdiContext::Get()->Load();
  }
  ~DemoSettings() {
    HxConfSetTarget(u"@None");
    std::remove(path.c_str());
  }
  std::string path;
};

KvtMgr* Project(benchmark::State& state, int level) {
  static std::map<int, std::unique_ptr<KvtMgr>> loaded;
  struct stat st;
  if (stat(WorldLevelPath(level).c_str(), &st) != 0) {
    state.SkipWithError((WorldLevelPath(level) + " is missing: run scripts/make-bench-data.sh").c_str());
    return nullptr;
  }
  auto& p = loaded[level];
  if (!p) {
    auto mgr = std::make_unique<KvtMgr>(1);
    if (!mgr->LoadFile(HxU16FromUtf8(WorldLevelPath(level)))) {
      state.SkipWithError((WorldLevelPath(level) + " was not loaded").c_str());
      return nullptr;
    }
    LabelCountries(*mgr);
    p = std::move(mgr);
  }
  return p.get();
}

// The world picture as RenderWorldPngSized draws it, but on the picture's
// own anti-aliased canvas (the GDI+ layer), as the server's pictures are.
size_t DrawWorld(KvtMgr& project, KvtDispMode* mode, int width, int height, double viewHeight) {
  const _FRECT device(0, 0, width, height);
  const HxRotRect view(0, 0, 360, viewHeight);
  PictureSurface canvas;
  if (canvas.Create(width, height, {}) != PictureSurface::kCreated) return 0;
  canvas.Fill(RGB(255, 255, 255));
  {
    KvtPaint painter;
    const double scale = 360.0 * 111000.0 / (width / 96.0 * 0.0254);
    painter.Attach(canvas.Canvas(), &project, &view, &device, &device, 0, 96, scale);
    if (mode) painter.SetDispMode(mode);
    painter.Paint(1);
  }
  return EncodeWorldPng(canvas, nullptr);
}

// The project of the level range(0), where this program may take the own road.
KvtMgr* RoadProject(benchmark::State& state) {
  KvtMgr* project = Project(state, static_cast<int>(state.range(0)));
  if (project && !Gdiplus::GdipCairoInsidesKnown()) {
    state.SkipWithError("this program links the shared cairo: the own road is not open");
    return nullptr;
  }
  return project;
}

// range(0): the level (110 or 10).
void BM_WorldOwnRoadBesideCairo(benchmark::State& state) {
  DemoSettings settings;
  KvtMgr* project = RoadProject(state);
  if (!project) return;
  KvtDispMode* mode = project->GetDispMode();
  // KVT_POLYGON_ROAD=own or =cairo: both halves by that road alone, for a
  // profile of one road.
  const char* onlyRoad = std::getenv("KVT_POLYGON_ROAD");
  auto draw = [&](bool bOwn) {
    if (onlyRoad) bOwn = *onlyRoad == 'o';
    Gdiplus::GdipOwnRoadForTest(bOwn);
    benchmark::DoNotOptimize(DrawWorld(*project, mode, 1024, 512, 180));
  };
  draw(true);
  draw(false);
  const long before = Gdiplus::GdipOwnRoadPaints();
  BenchAlternate(state, [&] { draw(true); }, [&] { draw(false); });
  Gdiplus::GdipOwnRoadForTest(false);
  state.counters["own_paints_per_picture"] =
      double(Gdiplus::GdipOwnRoadPaints() - before) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_WorldOwnRoadBesideCairo)->Arg(110)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);

// The cover alone: the polygons the own road covered in the world picture,
// recorded once, painted again onto a white picture of their own. A
// quieter gauge of the cover than the whole picture; its digest tells two
// builds' covers paint the same bytes. range(0): the level (110 or 10).
void BM_CoverAlone(benchmark::State& state) {
  DemoSettings settings;
  KvtMgr* project = RoadProject(state);
  if (!project) return;
  constexpr int kWidth = 1024, kHeight = 512;
  std::vector<Gdiplus::GdipPolygonCover::Recorded> paints;
  Gdiplus::GdipOwnRoadForTest(true);
  Gdiplus::GdipPolygonCover::RecordForBench(&paints);
  DrawWorld(*project, project->GetDispMode(), kWidth, kHeight, 180);
  Gdiplus::GdipPolygonCover::RecordForBench(nullptr);
  Gdiplus::GdipOwnRoadForTest(false);
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  size_t edges = 0;
  for (auto& p : paints) {
    p.box.data = reinterpret_cast<uint8_t*>(pixels.data());
    p.box.stride = kWidth * 4;
    edges += p.edges.size();
  }
  Gdiplus::GdipPolygonCover cover;
  auto paintAll = [&] {
    std::fill(pixels.begin(), pixels.end(), 0xffffffffu);
    for (const auto& p : paints) cover.Paint(p.edges.data(), int(p.edges.size()), p.bNonZero, p.pixel, p.box);
  };
  for (auto _ : state) paintAll();
  uint32_t digest = 2166136261u;
  for (uint32_t v : pixels) digest = (digest ^ v) * 16777619u;
  state.counters["paints"] = double(paints.size());
  state.counters["edges"] = double(edges);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", digest);
  state.SetLabel(std::string("digest ") + hex);
}
BENCHMARK(BM_CoverAlone)->Arg(110)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
