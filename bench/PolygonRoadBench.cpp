// The world's strokes and fills through the graphics' own polygon road
// beside cairo's road (the same process, the road switched off), in one
// run: a whole 1024 x 512 picture of the world drawn as the demo module
// draws it (outlines and fills anti-aliased through the GDI+ layer, names
// labelled) and encoded, at 1:110m (the bundled sample) and 1:10m
// ($KVT_BENCH_DATA or build/bench-data, made by scripts/make-bench-data.sh).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "platform/gdiplus/GdipPolygonFill.h"
#include "platform/gdiplus/GdipPolygonRoad.h"
#include "platform/gdiplus/GdipPolylineStroke.h"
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

// The world picture as the server draws it (RenderWorldPngSized: the
// picture's own anti-aliased canvas, the GDI+ layer).
size_t DrawWorld(KvtMgr& project, KvtDispMode* mode, int width, int height, double viewHeight) {
  return RenderWorldPngSized(project, mode, width, height, viewHeight, nullptr);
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
  size_t edges = 0, rows = 0;
  for (auto& p : paints) {
    p.box.data = reinterpret_cast<uint8_t*>(pixels.data());
    p.box.stride = kWidth * 4;
    edges += p.edges.size();
    rows += size_t(p.box.y1 - p.box.y0);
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
  state.counters["rows"] = double(rows);  // the pixel rows of the paints' boxes
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", digest);
  state.SetLabel(std::string("digest ") + hex);
}
BENCHMARK(BM_CoverAlone)->Arg(110)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The polygon as the road sets it up: limited to the picture where the
// path's reach leaves it.
struct RoadPolygon {
  RoadPolygon(const Gdiplus::GdipCairoRect& m, int w, int h) {
    bLimited = !(m.x >= 0 && m.y >= 0 && m.x + m.width <= w && m.y + m.height <= h);
    const int x0 = std::max(m.x, 0), y0 = std::max(m.y, 0);
    const int x1 = std::min(m.x + m.width, w), y1 = std::min(m.y + m.height, h);
    limit = Gdiplus::GdipCairoBox{{x0 * 256, y0 * 256}, {x1 * 256, y1 * 256}};
    _cairo_polygon_init(&polygon, bLimited ? &limit : nullptr, bLimited ? 1 : 0);
  }
  ~RoadPolygon() { _cairo_polygon_fini(&polygon); }
  RoadPolygon(const RoadPolygon&) = delete;
  RoadPolygon& operator=(const RoadPolygon&) = delete;
  Gdiplus::GdipCairoBox limit;
  bool bLimited;
  Gdiplus::GdipCairoPolygon polygon;
};

// cairo's fixed path of recorded figures.
void CairoPathOf(const Gdiplus::GdipFixedFigures& figures, Gdiplus::GdipCairoPathFixed& path) {
  _cairo_path_fixed_init(&path);
  for (size_t i = 0; i < figures.ops.size(); ++i) {
    const Gdiplus::GdipCairoPoint p = figures.points[i];
    if (figures.ops[i] == Gdiplus::GdipFixedFigures::kMove) _cairo_path_fixed_move_to(&path, p.x, p.y);
    else if (figures.ops[i] == Gdiplus::GdipFixedFigures::kLine) _cairo_path_fixed_line_to(&path, p.x, p.y);
    else _cairo_path_fixed_close_path(&path);
  }
}

uint64_t EdgeDigest(uint64_t d, const Gdiplus::GdipCairoEdge* e, int n) {
  const auto* b = reinterpret_cast<const unsigned char*>(e);
  for (size_t i = 0; i < size_t(n) * sizeof *e; ++i) d = (d ^ b[i]) * 1099511628211ull;
  return d;
}

// A step of the road alone: the records of one world picture made into
// their polygons by ours(record, seen) and, alternating, by cairos(record,
// seen), each side handing seen(edges, count) what it made. Nothing is
// painted; the digests of both sides' edges must be equal.
template <class Record, class Ours, class Cairos>
void StepBesideCairo(benchmark::State& state, const std::vector<Record>& records, Ours ours, Cairos cairos) {
  uint64_t digests[2] = {0, 0};
  size_t edges = 0;
  auto run = [&](int side, bool bDigest, auto make) {
    for (const Record& r : records)
      make(r, [&](const Gdiplus::GdipCairoEdge* e, int n) {
        if (bDigest) digests[side] = EdgeDigest(digests[side], e, n), edges += side == 0 ? size_t(n) : 0;
        benchmark::DoNotOptimize(e);
      });
  };
  run(0, true, ours);
  run(1, true, cairos);
  BenchAlternate(state, [&] { run(0, false, ours); }, [&] { run(1, false, cairos); });
  state.counters["edges"] = double(edges);
  state.counters["same_edges"] = digests[0] == digests[1] ? 1 : 0;
}

// The whole world picture on the own road, its polylines stroked by the
// polyline stroker beside cairo's stroker (the same process, the stroker
// switched off): what the stroker saves of a picture. range(0): the level.
// The world picture on the own road with a part of it (switched by
// setPart) on, beside the same with cairo's doing that part.
void WorldWithPartBesideCairos(benchmark::State& state, void (*setPart)(bool bOn, bool bBroken)) {
  DemoSettings settings;
  KvtMgr* project = RoadProject(state);
  if (!project) return;
  KvtDispMode* mode = project->GetDispMode();
  Gdiplus::GdipOwnRoadForTest(true);
  auto draw = [&](bool bOn) {
    setPart(bOn, false);
    benchmark::DoNotOptimize(DrawWorld(*project, mode, 1024, 512, 180));
  };
  draw(true);
  draw(false);
  BenchAlternate(state, [&] { draw(true); }, [&] { draw(false); });
  setPart(true, false);
  Gdiplus::GdipOwnRoadForTest(false);
}

void BM_WorldPolylineStrokerBesideCairos(benchmark::State& state) {
  WorldWithPartBesideCairos(state, Gdiplus::GdipOwnStrokerForTest);
}
BENCHMARK(BM_WorldPolylineStrokerBesideCairos)->Arg(110)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);

// The stroke step alone: the polylines the own road stroked in the world
// picture (the demo's pens: one pixel, round joins and ends), recorded once,
// turned into their polygons again by the polyline stroker and, alternating,
// as the road made them before it: cairo's fixed path built of the points
// and cairo's stroker. Nothing is painted; the digests of both sides' edges
// must be equal. range(0): the level (110 or 10).
void BM_PolylineStrokeBesideCairo(benchmark::State& state) {
  DemoSettings settings;
  KvtMgr* project = RoadProject(state);
  if (!project) return;
  std::vector<Gdiplus::GdipRecordedStroke> strokes;
  Gdiplus::GdipOwnRoadForTest(true);
  Gdiplus::GdipOwnStrokesRecordForBench(&strokes);
  DrawWorld(*project, project->GetDispMode(), 1024, 512, 180);
  Gdiplus::GdipOwnStrokesRecordForBench(nullptr);
  Gdiplus::GdipOwnRoadForTest(false);
  Gdiplus::GdipPolylineStroker stroker;
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  StepBesideCairo(
      state, strokes,
      [&](const Gdiplus::GdipRecordedStroke& r, auto seen) {
        stroker.Take(r.figures);
        RoadPolygon p(stroker.ApproximateExtents(r.lineWidth), r.width, r.height);
        stroker.Stroke(r.lineWidth, r.tolerance, &p.polygon);
        if (p.bLimited) seen(p.polygon.edges, p.polygon.numEdges);
        else seen(stroker.Edges(), stroker.EdgeCount());
      },
      [&](const Gdiplus::GdipRecordedStroke& r, auto seen) {
        Gdiplus::GdipCairoPathFixed path;
        CairoPathOf(r.figures, path);
        const Gdiplus::GdipCairoStrokeStyle style{r.lineWidth, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND, 10.0,
                                                  nullptr, 0, 0.0};
        Gdiplus::GdipCairoRect mask;
        _cairo_path_fixed_approximate_stroke_extents(&path, &style, &identity, 0, &mask);
        RoadPolygon p(mask, r.width, r.height);
        _cairo_path_fixed_stroke_to_polygon(&path, &style, &identity, &identity, r.tolerance, &p.polygon);
        seen(p.polygon.edges, p.polygon.numEdges);
        _cairo_path_fixed_fini(&path);
      });
  state.counters["strokes"] = double(strokes.size());
}
BENCHMARK(BM_PolylineStrokeBesideCairo)->Arg(110)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The whole world picture on the own road, its fills' polygons made by the
// polygon filler beside cairo's path and filler (the same process, the
// filler switched off). range(0): the level.
void BM_WorldPolygonFillerBesideCairos(benchmark::State& state) {
  WorldWithPartBesideCairos(state, Gdiplus::GdipOwnFillerForTest);
}
BENCHMARK(BM_WorldPolygonFillerBesideCairos)->Arg(110)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);

// What the cover was given, paint by paint: edges, rule, colour and box.
bool SameCoverInput(const std::vector<Gdiplus::GdipPolygonCover::Recorded>& a,
                    const std::vector<Gdiplus::GdipPolygonCover::Recorded>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto &x = a[i], &y = b[i];
    if (x.bNonZero != y.bNonZero || x.pixel != y.pixel || x.box.x0 != y.box.x0 || x.box.y0 != y.box.y0 ||
        x.box.x1 != y.box.x1 || x.box.y1 != y.box.y1 || x.edges.size() != y.edges.size())
      return false;
    if (!x.edges.empty() && std::memcmp(x.edges.data(), y.edges.data(), x.edges.size() * sizeof x.edges[0]) != 0)
      return false;
  }
  return true;
}

// The world of 1:110m at growing sizes (the view keeps the picture's sides,
// as BM_WorldPictureArea draws it) with the polygon filler beside cairo's
// path and filler, alternating: whether the filler costs large pictures
// what it saves small ones. same_cover: both roads gave the cover the same
// edges and boxes. range(0), range(1): the picture's width and height.
void BM_WorldAreaPolygonFillerBesideCairos(benchmark::State& state) {
  DemoSettings settings;
  KvtMgr* project = Project(state, 110);
  if (!project || !Gdiplus::GdipCairoInsidesKnown()) {
    if (project) state.SkipWithError("this program links the shared cairo: the own road is not open");
    return;
  }
  const int width = int(state.range(0)), height = int(state.range(1));
  KvtDispMode* mode = project->GetDispMode();
  Gdiplus::GdipOwnRoadForTest(true);
  auto draw = [&](bool bOn) {
    Gdiplus::GdipOwnFillerForTest(bOn, false);
    benchmark::DoNotOptimize(DrawWorld(*project, mode, width, height, 360.0 * height / width));
  };
  std::vector<Gdiplus::GdipPolygonCover::Recorded> given[2];
  for (int on = 0; on < 2; ++on) {
    Gdiplus::GdipPolygonCover::RecordForBench(&given[on]);
    draw(on == 1);
    Gdiplus::GdipPolygonCover::RecordForBench(nullptr);
  }
  BenchAlternate(state, [&] { draw(true); }, [&] { draw(false); });
  Gdiplus::GdipOwnFillerForTest(true, false);
  Gdiplus::GdipOwnRoadForTest(false);
  state.counters["paints"] = double(given[1].size());
  state.counters["same_cover"] = SameCoverInput(given[0], given[1]) ? 1 : 0;
}
BENCHMARK(BM_WorldAreaPolygonFillerBesideCairos)
    ->Args({1024, 512})
    ->Args({2048, 2048})
    ->Args({4096, 4096})
    ->Args({8192, 4096})
    ->ArgNames({"width", "height"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The fill step alone: the figures the own road filled in the world
// picture, recorded once, turned into their polygons again by the polygon
// filler and, alternating, as the road made them before it: cairo's fixed
// path built of the points and cairo's filler. Nothing is painted; the
// digests of both sides' edges must be equal. range(0): the level.
void BM_PolygonFillBesideCairo(benchmark::State& state) {
  DemoSettings settings;
  KvtMgr* project = RoadProject(state);
  if (!project) return;
  std::vector<Gdiplus::GdipRecordedFill> fills;
  Gdiplus::GdipOwnRoadForTest(true);
  Gdiplus::GdipOwnFillsRecordForBench(&fills);
  DrawWorld(*project, project->GetDispMode(), 1024, 512, 180);
  Gdiplus::GdipOwnFillsRecordForBench(nullptr);
  Gdiplus::GdipOwnRoadForTest(false);
  Gdiplus::GdipPolygonFiller filler;
  StepBesideCairo(
      state, fills,
      [&](const Gdiplus::GdipRecordedFill& r, auto seen) {
        filler.Take(r.figures);
        RoadPolygon p(filler.ApproximateExtents(), r.width, r.height);
        filler.Fill(&p.polygon);
        if (p.bLimited) seen(p.polygon.edges, p.polygon.numEdges);
        else seen(filler.Edges(), filler.EdgeCount());
      },
      [&](const Gdiplus::GdipRecordedFill& r, auto seen) {
        Gdiplus::GdipCairoPathFixed path;
        CairoPathOf(r.figures, path);
        Gdiplus::GdipCairoRect mask;
        _cairo_path_fixed_approximate_fill_extents(&path, &mask);
        RoadPolygon p(mask, r.width, r.height);
        _cairo_path_fixed_fill_to_polygon(&path, 0.1, &p.polygon);
        seen(p.polygon.edges, p.polygon.numEdges);
        _cairo_path_fixed_fini(&path);
      });
  state.counters["fills"] = double(fills.size());
}
BENCHMARK(BM_PolygonFillBesideCairo)->Arg(110)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
