// Whole-layer clipping beside GEOS: the countries of the world sample (or
// KVT_WORLD_SAMPLE, e.g. the Natural Earth countries of
// scripts/make-bench-data.sh) clipped to ten rectangles (GEOSClipByRect of
// the same polygons) and cut by ten country outlines (GEOSIntersection).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "layer/KvtLayer.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Rings.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

#ifdef KVT_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

struct World {
  std::unique_ptr<KvtMgr> project;
  KvtLayer* layer = nullptr;
};

World& LoadWorld() {
  static World w;
  if (w.layer) return w;
#ifdef KVT_SOURCE_DIR
  KvtProjectInstallServices();
  HxConfSetTarget(u"@None");
  w.project = std::make_unique<KvtMgr>(1);
  const char* env = std::getenv("KVT_WORLD_SAMPLE");
  const std::string path = env ? env : std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
  if (w.project->LoadFile(HxU16FromUtf8(path)) && w.project->GetLayerCount() > 0) w.layer = w.project->GetLayer(0, 1);
#endif
  return w;
}

const _FRECT kRects[10] = {{-10, 35, 30, 60},  {-130, 20, -60, 55}, {60, 0, 100, 40}, {100, -45, 155, -10},
                           {-80, -40, -35, 10}, {10, -35, 50, 15},  {-180, -90, 0, 0}, {0, 0, 180, 90},
                           {120, 20, 150, 50},  {-20, -10, 60, 80}};

#ifdef KVT_HAVE_GEOS
// The polygons of the layer (outer rings with their holes) as GEOS polygons.
std::vector<GEOSGeometry*> GeosPolygons(GEOSContextHandle_t h, const KvtLayer& L) {
  std::vector<GEOSGeometry*> out;
  auto ring = [&](const std::vector<_FPOINT>& pts) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
    for (size_t i = 0; i < pts.size(); ++i) {
      GEOSCoordSeq_setX_r(h, s, static_cast<unsigned>(i), pts[i].x);
      GEOSCoordSeq_setY_r(h, s, static_cast<unsigned>(i), pts[i].y);
    }
    return GEOSGeom_createLinearRing_r(h, s);
  };
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
    const _POL* p = L.GetPol(i, 0);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    std::vector<_FPOINT> outer;
    if (!GetPolPointList(L, i, outer, 0) || outer.size() < 4) continue;
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(L, i, holes, 0);
    std::vector<GEOSGeometry*> hs;
    for (const auto& hr : holes)
      if (hr.size() >= 4) hs.push_back(ring(hr));
    out.push_back(GEOSGeom_createPolygon_r(h, ring(outer), hs.data(), static_cast<unsigned>(hs.size())));
  }
  return out;
}
#endif

void BM_ClipLayerToRect(benchmark::State& state) {
  World& w = LoadWorld();
  if (!w.layer) {
    state.SkipWithError("world sample not loaded");
    return;
  }
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> polys = GeosPolygons(h, *w.layer);
  BenchAlternate(
      state,
      [&] {
        for (const _FRECT& r : kRects) benchmark::DoNotOptimize(ClipLayerToRect(*w.layer, r, 0, nullptr));
      },
      [&] {
        for (const _FRECT& r : kRects)
          for (GEOSGeometry* g : polys) {
            GEOSGeometry* c = GEOSClipByRect_r(h, g, r.x1, r.y1, r.x2, r.y2);
            GEOSGeom_destroy_r(h, c);
          }
      });
  for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  for (auto _ : state)
    for (const _FRECT& r : kRects) benchmark::DoNotOptimize(ClipLayerToRect(*w.layer, r, 0, nullptr));
#endif
}
BENCHMARK(BM_ClipLayerToRect)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_CutByPolygon(benchmark::State& state) {
  World& w = LoadWorld();
  if (!w.layer) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  // Ten country outlines, the largest polygons of the layer.
  std::vector<std::pair<double, int>> bySize;
  for (int i = 1; i <= w.layer->GetTableCount(KIND_POL); ++i)
    if (const _POL* p = w.layer->GetPol(i, 0); p && !(p->Flag & ELEM_EXCLUDED))
      bySize.push_back({-(p->Box.x2 - p->Box.x1) * (p->Box.y2 - p->Box.y1), i});
  std::sort(bySize.begin(), bySize.end());
  std::vector<std::vector<_FPOINT>> rings;
  for (size_t k = 0; k < bySize.size() && rings.size() < 10; ++k) {
    std::vector<_FPOINT> r;
    if (GetPolPointList(*w.layer, bySize[k].second, r, 0) && r.size() >= 4) rings.push_back(std::move(r));
  }
  auto ours = [&] {
    for (const auto& r : rings) benchmark::DoNotOptimize(CutByPolygon(*w.layer, r, 0, 0));
  };
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> polys = GeosPolygons(h, *w.layer);
  std::vector<GEOSGeometry*> cutters;
  for (const auto& r : rings) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size()), 2);
    for (size_t i = 0; i < r.size(); ++i) {
      GEOSCoordSeq_setX_r(h, s, static_cast<unsigned>(i), r[i].x);
      GEOSCoordSeq_setY_r(h, s, static_cast<unsigned>(i), r[i].y);
    }
    cutters.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0));
  }
  BenchAlternate(state, ours, [&] {
    for (GEOSGeometry* c : cutters)
      for (GEOSGeometry* g : polys) {
        GEOSGeometry* x = GEOSIntersection_r(h, g, c);
        GEOSGeom_destroy_r(h, x);
      }
  });
  for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, g);
  for (GEOSGeometry* g : cutters) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  for (auto _ : state) ours();
#endif
}
BENCHMARK(BM_CutByPolygon)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
