// The arcs' points on their way to the stroke: every arc of the world's
// countries (the bundled 1:110m sample, and the 1:10m world of
// scripts/make-bench-data.sh in $KVT_BENCH_DATA, default build/bench-data)
// walked to device parts as the arc drawer walks them for a picture of the
// whole world, 1024 x 512: clipped to the view, steps below a pixel thinned,
// mapped and repeated device points dropped. Counters: the vertices read,
// the device points given, their runs (a stroke each) and the points that
// go on straight in the direction of the step before (those a cairo path
// folds into that step).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "geom/DevicePath.h"
#include "geom/HxAffine.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

std::string WorldPath(int level) {
  if (level == 110) return std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
  const char* dir = std::getenv("KVT_BENCH_DATA");
  return (dir && *dir ? std::string(dir) : std::string(KVT_SOURCE_DIR) + "/build/bench-data") + "/world10m.kvt";
}

// The live arcs of the project's first layer that has any.
struct WorldArcs {
  std::unique_ptr<KvtMgr> project;
  std::vector<const _ARC*> arcs;
};

bool LoadArcs(int level, WorldArcs& out) {
  const std::string path = WorldPath(level);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  out.project = std::make_unique<KvtMgr>(1);
  if (!out.project->LoadFile(HxU16FromUtf8(path))) return false;
  for (int i = 0; i < out.project->GetLayerCount() && out.arcs.empty(); ++i) {
    const KvtLayer* layer = out.project->GetLayerAt(i);
    if (!layer) continue;
    for (int id = 1; id <= layer->GetStoredArcCount(); ++id) {
      const _ARC* a = layer->GetArc(id);
      if (a && a->Status == 1 && a->nAP >= 2 && a->AP) out.arcs.push_back(a);
    }
  }
  return !out.arcs.empty();
}

void BM_ArcDeviceParts(benchmark::State& state) {
  HxConfSetTarget(u"@None");
  const int level = static_cast<int>(state.range(0));
  WorldArcs world;
  if (!LoadArcs(level, world)) {
    state.SkipWithError((WorldPath(level) + " is missing or has no arcs: run scripts/make-bench-data.sh").c_str());
    return;
  }
  const int w = 1024, h = 512;
  HxAffine affine;
  affine.SetViewRect(HxRotRect(0, 0, 360, 180), _FRECT(0, 0, w, h), 0, 1);
  const double step = 360.0 / w;
  const DevicePath path = DevicePath(DeviceMapping{nullptr, nullptr, &affine})
                              .ClipTo(_FRECT(-180 - step, -90 - step, 180 + step, 90 + step))
                              .ThinBelow(step, step);
  DeviceParts parts;
  for (auto _ : state)
    for (const _ARC* a : world.arcs) {
      path.PolylineParts(a->AP, a->nAP, parts);
      benchmark::DoNotOptimize(parts.points.data());
    }
  // The counts, outside the time.
  size_t vertices = 0, points = 0, collinear = 0, strokes = 0;
  for (const _ARC* a : world.arcs) {
    path.PolylineParts(a->AP, a->nAP, parts);
    vertices += static_cast<size_t>(a->nAP);
    points += parts.points.size();
    parts.ForEachPart([&](const POINT* q, int n) {
      // The same slope and direction as the step before, in exact integers.
      for (int i = 2; i < n; ++i) {
        const long long ax = q[i - 1].x - q[i - 2].x, ay = q[i - 1].y - q[i - 2].y;
        const long long bx = q[i].x - q[i - 1].x, by = q[i].y - q[i - 1].y;
        if (ax * by == ay * bx && ax * bx + ay * by > 0) ++collinear;
      }
      ++strokes;
    });
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["points"] = static_cast<double>(points);
  state.counters["collinear"] = static_cast<double>(collinear);
  state.counters["strokes"] = static_cast<double>(strokes);
}
BENCHMARK(BM_ArcDeviceParts)->Arg(110)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
