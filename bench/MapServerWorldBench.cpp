// The world at three levels of detail (Natural Earth countries at 1:110m,
// 1:50m and 1:10m from world-atlas 2.0.2) drawn warm in this process, PNG
// bytes included, beside MapServer's C API (Debian libmapserver-dev) drawing
// the same polygons from a shapefile with msDrawMap and msSaveImageBuffer, as
// mapscript's draw() does: both in every iteration (BenchAlternate), at
// 1024 x 512 and 1024 x 768 of the whole world and as 256 x 256 tiles. Both
// label the countries with their names (MapServer at 8 points, centred, no
// label over another or the edge, as ours keeps them apart). Ours draws with
// the demo module's settings (samples/world/KvtSv1.ini: anti-aliased lines,
// fills and text, labels kept apart) in the rows of road 1; road 0 is the
// aliased road of a module folder without them. The 1:110m level is the
// bundled sample; the others come from scripts/make-bench-data.sh in
// $KVT_BENCH_DATA (default build/bench-data) and are skipped without it. The
// shapefile is made from the project's own polygons with ogr2ogr (gdal-bin).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchAlternate.h"
#include "bench/BenchMapServer.h"
#include "bench/BenchWorld.h"
#include "draw/HxGdiContext.h"
#include "render/paint/PaintSlots.h"
#include "util/HxConf.h"

#ifdef KVT_HAVE_MAPSERVER
// The few functions of MapServer's C API used here (mapserver.h of
// libmapserver-dev; its header needs GDAL's, which the build does not).
extern "C" {
struct mapObj;
struct imageObj;
struct outputFormatObj;
int msSetup(void);
mapObj* msLoadMapFromString(char* buffer, char* new_mappath);
imageObj* msDrawMap(mapObj* map, int querymap);
outputFormatObj* msSelectOutputFormat(mapObj* map, const char* imagetype);
unsigned char* msSaveImageBuffer(imageObj* image, int* size_ptr, outputFormatObj* format);
void msFreeImage(imageObj* img);
void msFreeMap(mapObj* map);
}
#endif

namespace fs = std::filesystem;

namespace {

std::string LevelPath(int level) { return WorldLevelPath(level); }

std::string ScratchDir() {
  static const std::string dir = [] {
    const fs::path p = fs::temp_directory_path() / ("kvt-mapserver-bench-" + std::to_string(getpid()));
    fs::create_directories(p);
    return p.string();
  }();
  return dir;
}

struct ScratchCleanup {
  ~ScratchCleanup() {
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("kvt-mapserver-bench-" + std::to_string(getpid())), ec);
  }
} cleanup;

// The road ours draws by: 1, the demo module's settings (a copy of
// samples/world/KvtSv1.ini as the settings file); 0, none (the aliased road).
void UseRoad(int demo) {
  static int current = -1;
  if (current == demo) return;
  if (demo) {
    const std::string copy = ScratchDir() + "/KvtSv1.ini";
    fs::copy_file(std::string(KVT_SOURCE_DIR) + "/samples/world/KvtSv1.ini", copy, fs::copy_options::overwrite_existing);
    HxConfSetTarget(HxU16FromUtf8(copy).c_str());
  } else {
    HxConfSetTarget(u"@None");
  }
  HxGdiContext::Get()->Startup();
  HxGdiContext::Get()->Load();
  current = demo;
}

const char* RoadName(int demo) { return demo ? "demo settings (anti-aliased)" : "aliased road"; }

// The project of a level, loaded once, its countries labelled.
KvtMgr* Project(int level) {
  static std::map<int, std::unique_ptr<KvtMgr>> loaded;
  auto& p = loaded[level];
  if (!p) {
    auto mgr = std::make_unique<KvtMgr>(1);
    if (!mgr->LoadFile(HxU16FromUtf8(LevelPath(level)))) return nullptr;
    LabelCountries(*mgr);
    p = std::move(mgr);
  }
  return p.get();
}

// The level's project for a benchmark, or null with the benchmark skipped
// and told why (the data file missing, or not loaded).
KvtMgr* ProjectOrSkip(benchmark::State& state, int level) {
  struct stat st;
  if (stat(LevelPath(level).c_str(), &st) != 0) {
    state.SkipWithError((LevelPath(level) + " is missing: run scripts/make-bench-data.sh").c_str());
    return nullptr;
  }
  KvtMgr* project = Project(level);
  if (!project) state.SkipWithError((LevelPath(level) + " was not loaded").c_str());
  return project;
}

// The same drawn by a road (UseRoad), the benchmark labelled with its name.
KvtMgr* RoadProjectOrSkip(benchmark::State& state, int level, int demo) {
  UseRoad(demo);
  state.SetLabel(RoadName(demo));
  return ProjectOrSkip(state, level);
}

#ifdef KVT_HAVE_MAPSERVER
// The font set MapServer's labels name ("sans": DejaVu Sans, fonts-dejavu-core), beside the maps.
std::string FontSet() {
  static const std::string path = [] {
    const std::string file = ScratchDir() + "/fonts.txt";
    std::ofstream(file) << "sans /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n";
    return file;
  }();
  return path;
}

// The level's polygons as a shapefile (path without extension), made once; empty on failure.
std::string Shapefile(int level) {
  static std::map<int, std::string> made;
  auto found = made.find(level);
  if (found != made.end()) return found->second;
  const std::string base = ScratchDir() + "/world" + std::to_string(level);
  std::string result;
  if (WriteWorldGeoJson(LevelPath(level), base + ".geojson")) {
    const std::string shp = base + ".shp", json = base + ".geojson";
    const pid_t pid = fork();
    if (pid == 0) {
      execlp("ogr2ogr", "ogr2ogr", "-q", "-f", "ESRI Shapefile", shp.c_str(), json.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) result = base;
  }
  made[level] = result;
  return result;
}
#endif

// Ours and MapServer's picture of `view` (its middle and sides in degrees)
// at width x height of a level, alternated; `name` names the pictures
// KVT_WORLD_PNG asks for.
void BesideMapServer(benchmark::State& state, int level, int width, int height, const HxRotRect& view, int demo,
                     const std::string& name) {
  KvtMgr* project = RoadProjectOrSkip(state, level, demo);
  if (!project) return;
#ifdef KVT_HAVE_MAPSERVER
  const std::string shapefile = Shapefile(level);
  if (shapefile.empty()) {
    state.SkipWithError("ogr2ogr made no shapefile (gdal-bin)");
    return;
  }
  static const int setUp = msSetup();
  (void)setUp;
  std::string text = WorldMapText(shapefile, false, width, height, view.cx - view.width / 2, view.cy - view.height / 2,
                                  view.cx + view.width / 2, view.cy + view.height / 2, FontSet());
  std::string mapPath = ScratchDir() + "/";
  mapObj* map = msLoadMapFromString(text.data(), mapPath.data());
  if (!map) {
    state.SkipWithError("MapServer did not load the map text");
    return;
  }
  outputFormatObj* png = msSelectOutputFormat(map, "png");
  size_t oursBytes = 0, peerBytes = 0;
  BenchAlternate(
      state, [&] { oursBytes = RenderWorldPngView(*project, nullptr, width, height, view, nullptr); },
      [&] {
        imageObj* image = msDrawMap(map, 0);
        int size = 0;
        unsigned char* bytes = image ? msSaveImageBuffer(image, &size, png) : nullptr;
        peerBytes = static_cast<size_t>(size);
        std::free(bytes);  // msFree is free
        if (image) msFreeImage(image);
      });
  // KVT_WORLD_PNG names a file prefix for one picture of each side to look at.
  if (const char* prefix = std::getenv("KVT_WORLD_PNG")) {
    const std::string file = std::string(prefix) + "-" + name + (demo ? "" : "-aliased");
    RenderWorldPngView(*project, nullptr, width, height, view, (file + "-ours.png").c_str());
    if (imageObj* image = msDrawMap(map, 0)) {
      int size = 0;
      unsigned char* bytes = msSaveImageBuffer(image, &size, png);
      if (bytes) std::ofstream(file + "-mapserver.png", std::ios::binary).write(reinterpret_cast<char*>(bytes), size);
      std::free(bytes);
      msFreeImage(image);
    }
  }
  msFreeMap(map);
  if (!oursBytes || !peerBytes) state.SkipWithError("a side drew no picture");
  state.counters["ours_bytes"] = static_cast<double>(oursBytes);
  state.counters["peer_bytes"] = static_cast<double>(peerBytes);
#else
  (void)name;
  size_t bytes = 0;
  for (auto _ : state) bytes = RenderWorldPngView(*project, nullptr, width, height, view, nullptr);
  state.counters["ours_bytes"] = static_cast<double>(bytes);
  state.SetLabel(std::string(RoadName(demo)) + "; MapServer's library is not installed (libmapserver-dev): ours alone");
#endif
}

// range(0): level (110, 50, 10); range(1): picture height (512 or 768), 1024
// wide; range(2): road (1 the demo settings, 0 aliased).
void BM_WorldBesideMapServer(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  BesideMapServer(state, level, 1024, height, HxRotRect(0, 0, 360, 360.0 * height / 1024),
                  static_cast<int>(state.range(2)), std::to_string(level) + "m-" + std::to_string(height));
}
BENCHMARK(BM_WorldBesideMapServer)
    ->ArgsProduct({{110, 50, 10}, {512, 768}, {1, 0}})
    ->ArgNames({"level", "height", "road"})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// A 256 x 256 tile of 45 degrees square (Europe, 0 to 45 east, 22.5 to 67.5
// north: a tile of zoom 3 in degrees) at a level: the picture pays for what
// it shows. range(0): level; range(1): road.
void BM_WorldTileBesideMapServer(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  BesideMapServer(state, level, 256, 256, HxRotRect(22.5, 45, 45, 45), static_cast<int>(state.range(1)),
                  std::to_string(level) + "m-tile");
}
BENCHMARK(BM_WorldTileBesideMapServer)
    ->ArgsProduct({{110, 10}, {1, 0}})
    ->ArgNames({"level", "road"})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// A walk of a tile pyramid in degrees, zooms 3 to 5 (2^z x 2^(z-1) tiles
// of 360 / 2^z degrees square, 256 x 256 each, 672 in all), each tile
// once with nothing kept from earlier paints, then the whole walk again,
// beside MapServer drawing the same tiles (its maps loaded before the walk),
// one tile of each in turn. range(0): level; range(1): road. Counters: ms a
// tile of ours in the first walk and the second, MapServer's, and the ratios.
// KVT_WORLD_PNG: ours' tiles written after the walks, painted from what they kept.
void BM_WorldTileWalkBesideMapServer(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const int demo = static_cast<int>(state.range(1));
  KvtMgr* project = RoadProjectOrSkip(state, level, demo);
  if (!project) return;
  std::vector<HxRotRect> tiles;
  for (int z = 3; z <= 5; ++z) {
    const double side = 360.0 / (1 << z);
    for (int row = 0; row < (1 << (z - 1)); ++row)
      for (int col = 0; col < (1 << z); ++col)
        tiles.emplace_back(-180 + side * (col + 0.5), 90 - side * (row + 0.5), side, side);
  }
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
#ifdef KVT_HAVE_MAPSERVER
  const std::string shapefile = Shapefile(level);
  if (shapefile.empty()) {
    state.SkipWithError("ogr2ogr made no shapefile (gdal-bin)");
    return;
  }
  static const int setUp = msSetup();
  (void)setUp;
  std::vector<mapObj*> maps;
  for (const HxRotRect& t : tiles) {
    std::string text = WorldMapText(shapefile, false, 256, 256, t.cx - t.width / 2, t.cy - t.height / 2,
                                    t.cx + t.width / 2, t.cy + t.height / 2, FontSet());
    std::string mapPath = ScratchDir() + "/";
    maps.push_back(msLoadMapFromString(text.data(), mapPath.data()));
    if (!maps.back()) {
      state.SkipWithError("MapServer did not load the map text");
      for (mapObj* m : maps)
        if (m) msFreeMap(m);
      return;
    }
  }
  auto peer = [&](size_t i) {
    imageObj* image = msDrawMap(maps[i], 0);
    int size = 0;
    unsigned char* bytes = image ? msSaveImageBuffer(image, &size, msSelectOutputFormat(maps[i], "png")) : nullptr;
    std::free(bytes);
    if (image) msFreeImage(image);
  };
#else
  auto peer = [](size_t) {};
#endif
  double once = 0, again = 0, peerMs = 0;
  for (auto _ : state) {
    PaintForgetKeptViews();
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < tiles.size(); ++i) {
        // Swap the order every tile so neither side always runs on a warm cache.
        auto t0 = Clock::now();
        if ((i & 1) == 0) {
          RenderWorldPngView(*project, nullptr, 256, 256, tiles[i], nullptr);
          (pass == 0 ? once : again) += ms(t0);
          t0 = Clock::now();
          peer(i);
          peerMs += ms(t0);
        } else {
          peer(i);
          peerMs += ms(t0);
          t0 = Clock::now();
          RenderWorldPngView(*project, nullptr, 256, 256, tiles[i], nullptr);
          (pass == 0 ? once : again) += ms(t0);
        }
      }
  }
  // KVT_WORLD_PNG names a file prefix for ours' tiles painted after the walks.
  if (const char* prefix = std::getenv("KVT_WORLD_PNG"))
    for (size_t i = 0; i < tiles.size(); ++i)
      RenderWorldPngView(*project, nullptr, 256, 256, tiles[i],
                         (std::string(prefix) + "-" + std::to_string(level) + "m-walk-" + std::to_string(i) + ".png").c_str());
#ifdef KVT_HAVE_MAPSERVER
  for (mapObj* m : maps) msFreeMap(m);
#endif
  const double n = static_cast<double>(tiles.size()) * static_cast<double>(state.iterations());
  state.counters["ours_once_ms"] = once / n;
  state.counters["ours_again_ms"] = again / n;
  state.counters["peer_ms"] = peerMs / (2 * n);
  if (peerMs > 0) {
    state.counters["ratio_once"] = once / (peerMs / 2);
    state.counters["ratio_again"] = again / (peerMs / 2);
  }
}
BENCHMARK(BM_WorldTileWalkBesideMapServer)
    ->ArgsProduct({{110, 10}, {1}})
    ->ArgNames({"level", "road"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Ours alone: the Europe tile of the rows above with nothing kept (cold_ms)
// and after a picture of the 3 x 3 tiles around it at the same scale, the
// tile's own view never painted (known_ms, what a new tile of a pyramid
// meets once its neighbours were drawn), in turn in every iteration.
// range(0): level; range(1): road.
void BM_WorldTileAtKnownScale(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  KvtMgr* project = RoadProjectOrSkip(state, level, static_cast<int>(state.range(1)));
  if (!project) return;
  const HxRotRect tile(22.5, 45, 45, 45), around(22.5, 45, 135, 135);
  using Clock = std::chrono::steady_clock;
  std::vector<double> cold, known;
  for (auto _ : state) {
    PaintForgetKeptViews();
    auto t0 = Clock::now();
    RenderWorldPngView(*project, nullptr, 256, 256, tile, nullptr);
    cold.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    PaintForgetKeptViews();
    RenderWorldPngView(*project, nullptr, 768, 768, around, nullptr);
    t0 = Clock::now();
    RenderWorldPngView(*project, nullptr, 256, 256, tile, nullptr);
    known.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  state.counters["cold_ms"] = BenchMedian(cold);
  state.counters["known_ms"] = BenchMedian(known);
}
BENCHMARK(BM_WorldTileAtKnownScale)
    ->ArgsProduct({{110, 10}, {1}})
    ->ArgNames({"level", "road"})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// Ours alone at the sizes and levels of the rows above, for profiles of
// the warm picture without the peer's samples.
void BM_WorldAlone(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  KvtMgr* project = RoadProjectOrSkip(state, level, static_cast<int>(state.range(2)));
  if (!project) return;
  size_t bytes = 0;
  for (auto _ : state) bytes = RenderWorldPngSized(*project, nullptr, 1024, height, 360.0 * height / 1024, nullptr);
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WorldAlone)
    ->ArgsProduct({{110, 50, 10}, {512, 768}, {1, 0}})
    ->ArgNames({"level", "height", "road"})
    ->Unit(benchmark::kMillisecond);

// Ours alone at growing sizes of the 1:110m world (square), the canvas and
// the picture copied out of it kept between pictures; range(1): road.
void BM_WorldLargePicture(benchmark::State& state) {
  UseRoad(static_cast<int>(state.range(1)));
  state.SetLabel(RoadName(static_cast<int>(state.range(1))));
  KvtMgr* project = Project(110);
  if (!project) {
    state.SkipWithError("the world sample was not loaded");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) bytes = RenderWorldPngSized(*project, nullptr, width, width, 360, nullptr);
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WorldLargePicture)
    ->ArgsProduct({{1024, 2048, 2896, 4096}, {1, 0}})
    ->ArgNames({"width", "road"})
    ->Unit(benchmark::kMillisecond);

// Ours alone from 256 x 256 to 8192 x 4096 of the 1:110m world with the
// demo settings (the view keeps the picture's sides): the seconds per million pixels show whether
// a picture's time grows with its area.
void BM_WorldPictureArea(benchmark::State& state) {
  UseRoad(1);
  KvtMgr* project = Project(110);
  if (!project) {
    state.SkipWithError("the world sample was not loaded");
    return;
  }
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  size_t bytes = 0;
  for (auto _ : state) bytes = RenderWorldPngSized(*project, nullptr, width, height, 360.0 * height / width, nullptr);
  const double megapixels = static_cast<double>(width) * height / 1e6;
  state.counters["megapixels"] = megapixels;
  state.counters["s_per_megapixel"] =
      benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WorldPictureArea)
    ->Args({256, 256})
    ->Args({512, 512})
    ->Args({1024, 512})
    ->Args({1024, 1024})
    ->Args({2048, 1024})
    ->Args({2048, 2048})
    ->Args({4096, 2048})
    ->Args({4096, 4096})
    ->Args({8192, 4096})
    ->ArgNames({"width", "height"})
    ->Unit(benchmark::kMillisecond);

// The same with every picture on a thread of its own, as a host with many
// page threads hands pictures to whichever thread is free: buffers kept
// with one thread would be cold on the next.
void BM_WorldLargePictureNewThread(benchmark::State& state) {
  UseRoad(1);
  KvtMgr* project = Project(110);
  if (!project) {
    state.SkipWithError("the world sample was not loaded");
    return;
  }
  const int width = static_cast<int>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    std::thread page([&] { bytes = RenderWorldPngSized(*project, nullptr, width, width, 360, nullptr); });
    page.join();
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WorldLargePictureNewThread)->Arg(1024)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Closer and turned views of a level, ours alone: Europe, the strait of
// Gibraltar, the Pacific across the date line and Europe turned, at two
// sizes; KVT_WORLD_PNG names a file prefix for the pictures.
void BM_WorldViews(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  UseRoad(1);
  KvtMgr* project = ProjectOrSkip(state, level);
  if (!project) return;
  struct View {
    const char* name;
    HxRotRect rect;
    double angle;
  };
  const View views[] = {{"europe", HxRotRect(15, 52, 60, 30), 0.0},
                        {"strait", HxRotRect(-5.5, 36, 8, 4), 0.0},
                        {"pacific", HxRotRect(170, -10, 120, 60), 0.0},
                        {"europe-turned", HxRotRect(15, 52, 60, 30), 0.4}};
  const char* prefix = std::getenv("KVT_WORLD_PNG");
  size_t bytes = 0;
  auto paintAll = [&](bool write) {
    for (const View& v : views)
      for (int w : {640, 1024}) {
        const int h = w / 2;
        const _FRECT device(0, 0, w, h);
        PictureSurface canvas;
        if (canvas.Create(w, h, {}) != PictureSurface::kCreated) return;
        {
          KvtPaint painter;
          painter.Attach(canvas.Canvas(), project, &v.rect, &device, &device, v.angle, 96,
                         v.rect.width * 111000.0 / (w / 96.0 * 0.0254));
          painter.Paint(1);
        }
        const std::string name = write ? std::string(prefix) + "-" + std::to_string(level) + "m-" + v.name + "-" +
                                             std::to_string(w) + ".png"
                                       : std::string();
        bytes += EncodeWorldPng(canvas, write ? name.c_str() : nullptr);
      }
  };
  for (auto _ : state) paintAll(false);
  if (prefix) paintAll(true);
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WorldViews)->Arg(110)->Arg(50)->Arg(10)->ArgName("level")->Iterations(2)->Unit(benchmark::kMillisecond);
