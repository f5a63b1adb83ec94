// Whole-layer overlay beside GEOS OverlayNG: the countries of the world
// sample (world-atlas; $KVT_WORLD_SAMPLE names another, such as the 1:50m
// world of scripts/make-bench-data.sh) overlaid with the same countries
// shifted by half a degree; the union of the countries; and the noding of
// the two sets of country arcs. GEOS works on the same rings: intersection
// and both differences of the two coverings (each unioned once before the
// timing, as OverlayNG needs valid input), the unary union of the country
// polygons, and the noding of the same lines.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "layer/KvtLayer.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/Union.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/Rings.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

#ifdef KVT_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

using Line = std::vector<_FPOINT>;

// The world layer, loaded once; null when the sample cannot be read.
const KvtLayer* World() {
  static std::unique_ptr<KvtMgr> project;
  static const KvtLayer* layer = [] {
    const KvtLayer* found = nullptr;
#ifdef KVT_SOURCE_DIR
    KvtProjectInstallServices();
    HxConfSetTarget(u"@None");
    project = std::make_unique<KvtMgr>(1);
    const char* env = std::getenv("KVT_WORLD_SAMPLE");
    const std::string path = env ? env : std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
    if (project->LoadFile(HxU16FromUtf8(path)) && project->GetLayerCount() > 0) found = project->GetLayer(0, 1);
#endif
    return found;
  }();
  return layer;
}

// The world layer; null, with the benchmark skipped, when it is not loaded.
const KvtLayer* WorldOrSkip(benchmark::State& state) {
  const KvtLayer* world = World();
  if (!world) state.SkipWithError("world sample not loaded");
  return world;
}

// A full copy, every coordinate moved by (dx, dy).
std::unique_ptr<KvtLayer> Shifted(const KvtLayer& source, double dx, double dy) {
  std::unique_ptr<KvtLayer> L(const_cast<KvtLayer&>(source).Dup(1));
  for (int i = 1; i <= L->GetTableCount(KIND_ARC); ++i)
    if (_ARC* a = L->GetArc(i))
      for (int k = 0; k < a->nAP; ++k) a->AP[k].x += dx, a->AP[k].y += dy;
  for (int i = 1; i <= L->GetTableCount(KIND_NODE); ++i)
    if (_NODE* n = L->GetNode(i)) n->P.x += dx, n->P.y += dy;
  for (int i = 1; i <= L->GetTableCount(KIND_POL); ++i)
    if (_POL* p = L->GetPol(i)) p->CP.x += dx, p->CP.y += dy;
  L->UpdateAllBounds();
  return L;
}

std::vector<Line> ArcLines(const KvtLayer& L) {
  std::vector<Line> lines;
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = L.GetArc(i); a && a->nAP >= 2) lines.emplace_back(a->AP, a->AP + a->nAP);
  return lines;
}

#ifdef KVT_HAVE_GEOS
GEOSGeometry* Ring(GEOSContextHandle_t h, const Line& l) {
  GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(l.size()), 2);
  for (size_t i = 0; i < l.size(); ++i) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), l[i].x, l[i].y);
  return GEOSGeom_createLinearRing_r(h, s);
}

// The country polygons (outer ring and holes) as a collection.
GEOSGeometry* Polygons(GEOSContextHandle_t h, const KvtLayer& L) {
  std::vector<GEOSGeometry*> polys;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
    const _POL* p = L.GetPol(i);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    HxArray<_FPOINT> outer;
    if (!GetPolPoints(L, i, outer, 0, 0) || outer.GetSize() < 4) continue;
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(L, i, holes, 0);
    std::vector<GEOSGeometry*> rings;
    for (const auto& r : holes)
      if (r.size() >= 4) rings.push_back(Ring(h, r));
    polys.push_back(GEOSGeom_createPolygon_r(h, Ring(h, Line(outer.GetData(), outer.GetData() + outer.GetSize())),
                                             rings.data(), static_cast<unsigned>(rings.size())));
  }
  return GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polys.data(), static_cast<unsigned>(polys.size()));
}

GEOSGeometry* Lines(GEOSContextHandle_t h, const std::vector<Line>& lines) {
  std::vector<GEOSGeometry*> geoms;
  for (const Line& l : lines) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(l.size()), 2);
    for (size_t i = 0; i < l.size(); ++i) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), l[i].x, l[i].y);
    geoms.push_back(GEOSGeom_createLineString_r(h, s));
  }
  return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, geoms.data(), static_cast<unsigned>(geoms.size()));
}
#endif

void BM_OverlayPolygonsWorld(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  std::unique_ptr<KvtLayer> shifted = Shifted(*world, 0.5, 0.5);
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry* ca = Polygons(h, *world);
  GEOSGeometry* cb = Polygons(h, *shifted);
  // Rings of the sample that GEOS takes for invalid are mended first.
  auto unite = [&](GEOSGeometry* c) {
    GEOSGeometry* valid = GEOSMakeValid_r(h, c);
    GEOSGeometry* u = valid ? GEOSUnaryUnion_r(h, valid) : nullptr;
    if (valid) GEOSGeom_destroy_r(h, valid);
    return u;
  };
  GEOSGeometry* ua = unite(ca);
  GEOSGeometry* ub = unite(cb);
  if (!ua || !ub) {
    state.SkipWithError("GEOS could not unite the countries");
    GEOS_finish_r(h);
    return;
  }
  auto ours = [&] {
    std::unique_ptr<KvtLayer> a(const_cast<KvtLayer*>(world)->Dup(1)), b(shifted->Dup(1));
    benchmark::DoNotOptimize(OverlayPolygons(a.get(), 0, b.get(), 0, 0, 0, nullptr, nullptr));
  };
  auto peer = [&] {
    for (GEOSGeometry* g : {GEOSIntersection_r(h, ua, ub), GEOSDifference_r(h, ua, ub), GEOSDifference_r(h, ub, ua)}) {
      benchmark::DoNotOptimize(g);
      GEOSGeom_destroy_r(h, g);
    }
  };
  BenchAlternate(state, ours, peer);
  for (GEOSGeometry* g : {ca, cb, ua, ub}) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_OverlayPolygonsWorld)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_UnionLayerPolygonsWorld(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry* countries = Polygons(h, *world);
  auto ours = [&] {
    std::unique_ptr<KvtLayer> r(UnionLayerPolygons(*world, 0, nullptr));
    benchmark::DoNotOptimize(r.get());
  };
  auto peer = [&] {
    GEOSGeometry* u = GEOSUnaryUnion_r(h, countries);
    benchmark::DoNotOptimize(u);
    GEOSGeom_destroy_r(h, u);
  };
  BenchAlternate(state, ours, peer);
  GEOSGeom_destroy_r(h, countries);
  GEOS_finish_r(h);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_UnionLayerPolygonsWorld)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_AutoCrossWorld(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  std::unique_ptr<KvtLayer> shifted = Shifted(*world, 0.5, 0.5);
  std::vector<Line> lines = ArcLines(*world), more = ArcLines(*shifted);
  lines.insert(lines.end(), more.begin(), more.end());
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry* all = Lines(h, lines);
  auto ours = [&] {
    KvtLayer L;
    L.SetCoordType(1);
    for (const Line& l : lines) L.AddArc(l.data(), static_cast<int>(l.size()), 0);
    benchmark::DoNotOptimize(AutoCross(&L, 0, 0, nullptr, nullptr));
  };
  auto peer = [&] {
    GEOSGeometry* noded = GEOSNode_r(h, all);
    benchmark::DoNotOptimize(noded);
    GEOSGeom_destroy_r(h, noded);
  };
  BenchAlternate(state, ours, peer);
  GEOSGeom_destroy_r(h, all);
  GEOS_finish_r(h);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_AutoCrossWorld)->Iterations(5)->Unit(benchmark::kMillisecond);

// The entry check of the whole-layer operations (every country polygon with
// its holes by the OGC rules, rings read from the arcs) beside GEOSisValid
// on the same polygons, built before the timing.
void BM_PolygonValidityWorld(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry* countries = Polygons(h, *world);
  size_t invalid = 0;
  int geosInvalid = 0;
  auto ours = [&] { invalid = InvalidPolygons(nullptr, *world).size(); };
  auto peer = [&] {
    geosInvalid = 0;
    for (int i = 0; i < GEOSGetNumGeometries_r(h, countries); ++i)
      geosInvalid += GEOSisValid_r(h, GEOSGetGeometryN_r(h, countries, i)) != 1;
  };
  BenchAlternate(state, ours, peer);
  state.counters["invalid"] = static_cast<double>(invalid);
  // GEOS's side is built without rings of fewer than four points (at 1:10m
  // twelve polygons and one hole that the check calls too few points).
  state.counters["geos_invalid"] = geosInvalid;
  GEOSGeom_destroy_r(h, countries);
  GEOS_finish_r(h);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_PolygonValidityWorld)->Iterations(5)->Unit(benchmark::kMillisecond);

// The repair at the entry (a whole copy with every invalid polygon replaced
// by its pieces) beside GEOSMakeValid on the polygons GEOS finds invalid.
void BM_PolygonRepairWorld(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry* countries = Polygons(h, *world);
  std::vector<const GEOSGeometry*> invalid;
  for (int i = 0; i < GEOSGetNumGeometries_r(h, countries); ++i) {
    const GEOSGeometry* g = GEOSGetGeometryN_r(h, countries, i);
    if (GEOSisValid_r(h, g) != 1) invalid.push_back(g);
  }
  auto ours = [&] { benchmark::DoNotOptimize(CopyWithInvalidPolygonsRepaired(nullptr, *world)); };
  auto peer = [&] {
    for (const GEOSGeometry* g : invalid) GEOSGeom_destroy_r(h, GEOSMakeValid_r(h, g));
  };
  BenchAlternate(state, ours, peer);
  GEOSGeom_destroy_r(h, countries);
  GEOS_finish_r(h);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_PolygonRepairWorld)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
