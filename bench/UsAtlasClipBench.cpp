// The cut by a polygon, the polygon-exact extraction by an area, the
// rectangle extraction and the rectangle clip of a layer on the 3,231
// counties of us-atlas 3.0.1 (tests/data/us/counties-10m.json, read by the
// TopoJSON converter), each beside GEOS on the same polygons:
// GEOSIntersection of every county with the ring, GEOSClipByRect of every
// county with each cell. The rectangle clip also runs on world-atlas's
// 1:50m countries (tests/data/world/countries-50m.json) with ten rectangles.
// The layer's spatial index (a grid of element boxes) answers the element
// boxes under 256 x 256 tiles of the counties and of the 1:10m world
// ($KVT_BENCH_DATA/countries-10m.json) beside GEOS's STRtree (a packed
// R-tree) over the same boxes, its answers sorted into ID order as a view
// reads them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "geom/SegmentBoxGrid.h"
#include "layer/EntryCheckSlot.h"
#include "layer/KvtLayer.h"
#include "layer/LayerSpatialIndex.h"
#include "layer/ops/WholeLayerOps.h"
#include "project/LayerFeatureSource.h"
#include "tools/topojson/TopoJsonLayer.h"
#include "util/HxConf.h"
#include "util/HxRect.h"

#ifdef KVT_HAVE_GEOS
#include "bench/BenchGeos.h"
#endif

namespace {

// The layer of one object of a TopoJSON file under tests/data (null when
// it cannot be read).
std::unique_ptr<KvtLayer> ReadTopoJsonAt(const std::string& path, const char* object) {
  // No settings file: the layer, freed at the process's exit, reads none
  // after the settings' own state is gone.
  HxConfSetTarget(u"@None");
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::stringstream text;
  text << in.rdbuf();
  auto made = std::make_unique<KvtLayer>();
  std::string error;
  if (!TopoJsonToLayer(text.str(), object, *made, nullptr, &error)) return nullptr;
  made->SetRotRect(HxRotRect(_FRECT(-180, -90, 180, 90)));
  return made;
}

std::unique_ptr<KvtLayer> ReadTopoJson(const char* file, const char* object) {
#ifdef KVT_SOURCE_DIR
  return ReadTopoJsonAt(std::string(KVT_SOURCE_DIR) + "/tests/data/" + file, object);
#else
  (void)file;
  (void)object;
  return nullptr;
#endif
}

// Made in the statics' initialisers: the tables' own statics, made while
// the layers are read, outlive them at the process's exit.
KvtLayer* Counties() {
  static const std::unique_ptr<KvtLayer> layer = ReadTopoJson("us/counties-10m.json", "counties");
  return layer.get();
}

KvtLayer* Countries50m() {
  static const std::unique_ptr<KvtLayer> layer = ReadTopoJson("world/countries-50m.json", "countries");
  return layer.get();
}

KvtLayer* Countries10m() {
  static const std::unique_ptr<KvtLayer> layer = [] {
    const char* dir = std::getenv("KVT_BENCH_DATA");
#ifdef KVT_SOURCE_DIR
    const std::string folder = dir && *dir ? dir : std::string(KVT_SOURCE_DIR) + "/build/bench-data";
#else
    const std::string folder = dir ? dir : "";
#endif
    return ReadTopoJsonAt(folder + "/countries-10m.json", "countries");
  }();
  return layer.get();
}

// A 40-sided ring of 4 degrees about 90°W 38°N (some 400 counties under it).
std::vector<_FPOINT> MidwestRing() {
  std::vector<_FPOINT> ring;
  for (int i = 0; i < 40; ++i) ring.emplace_back(-90 + 4 * std::cos(2 * M_PI * i / 40), 38 + 4 * std::sin(2 * M_PI * i / 40));
  ring.push_back(ring.front());
  return ring;
}

const _FRECT kCells[4] = {{-90, 30, -80, 40}, {-100, 40, -90, 50}, {-80, 40, -70, 50}, {-110, 30, -100, 40}};

#ifdef KVT_HAVE_GEOS
struct GeosCounties {
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> polys;
  explicit GeosCounties(const KvtLayer& L) : polys(GeosPolygons(h, L)) {}
  ~GeosCounties() {
    for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
  }
  GEOSGeometry* Polygon(const std::vector<_FPOINT>& pts) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
    for (size_t i = 0; i < pts.size(); ++i) {
      GEOSCoordSeq_setX_r(h, s, static_cast<unsigned>(i), pts[i].x);
      GEOSCoordSeq_setY_r(h, s, static_cast<unsigned>(i), pts[i].y);
    }
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
  }
  void IntersectAll(const GEOSGeometry* cutter) {
    for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, GEOSIntersection_r(h, g, cutter));
  }
};
#endif

// The counties under the Midwest ring, by `op` beside GEOSIntersection.
template <class Op>
void CountiesByRing(benchmark::State& state, Op op) {
  KvtLayer* L = Counties();
  if (!L) {
    state.SkipWithError("tests/data/us/counties-10m.json not read");
    return;
  }
  const std::vector<_FPOINT> ring = MidwestRing();
  auto ours = [&] { benchmark::DoNotOptimize(op(*L, ring)); };
#ifdef KVT_HAVE_GEOS
  GeosCounties g(*L);
  GEOSGeometry* cutter = g.Polygon(ring);
  BenchAlternate(state, ours, [&] { g.IntersectAll(cutter); });
  GEOSGeom_destroy_r(g.h, cutter);
#else
  for (auto _ : state) ours();
#endif
}

void BM_UsCountiesCutByRing(benchmark::State& state) {
  CountiesByRing(state, [](KvtLayer& L, const std::vector<_FPOINT>& ring) { return CutByPolygon(L, ring, 0, 0); });
}
BENCHMARK(BM_UsCountiesCutByRing)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_UsCountiesExtractByArea(benchmark::State& state) {
  CountiesByRing(state,
                 [](KvtLayer& L, const std::vector<_FPOINT>& ring) { return ExtractByArea(L, ring, 4, 0, 2); });
}
BENCHMARK(BM_UsCountiesExtractByArea)->Unit(benchmark::kMillisecond)->Iterations(6);

// The counties in four 10-degree cells (ExtractRect, mode 2) beside
// GEOSClipByRect of every county with each cell. With `firstCall`, each
// round as the first call on the layer pays it: what the entry check kept
// with the layer (the verdicts, the repaired pieces and copies) is put aside
// before every round, and freed after the last, outside the rounds' times.
void CountiesInCells(benchmark::State& state, bool firstCall) {
  KvtLayer* L = Counties();
  if (!L) {
    state.SkipWithError("tests/data/us/counties-10m.json not read");
    return;
  }
  std::vector<std::shared_ptr<EntryCheckMemo>> aside;
  auto ours = [&] {
    if (firstCall) {
      aside.push_back(L->GetEntryCheckSlot().Get());
      L->GetEntryCheckSlot().Set(nullptr);
    }
    for (const _FRECT& r : kCells) std::unique_ptr<KvtLayer>(ExtractRect(*L, r, 1, 2, nullptr));
  };
#ifdef KVT_HAVE_GEOS
  GeosCounties g(*L);
  BenchAlternate(state, ours, [&] {
    for (const _FRECT& r : kCells)
      for (GEOSGeometry* p : g.polys) GEOSGeom_destroy_r(g.h, GEOSClipByRect_r(g.h, p, r.x1, r.y1, r.x2, r.y2));
  });
#else
  for (auto _ : state) ours();
#endif
}

void BM_UsCountiesExtractRect(benchmark::State& state) { CountiesInCells(state, false); }
BENCHMARK(BM_UsCountiesExtractRect)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_UsCountiesExtractRectFirstCall(benchmark::State& state) { CountiesInCells(state, true); }
BENCHMARK(BM_UsCountiesExtractRectFirstCall)->Unit(benchmark::kMillisecond)->Iterations(6);

// ClipLayerToRect (every polygon clipped on its own) of `L` with each
// rectangle beside GEOSClipByRect of every polygon with it.
void ClipLayerToRects(benchmark::State& state, KvtLayer* L, const _FRECT* rects, size_t count) {
  if (!L) {
    state.SkipWithError("layer not read");
    return;
  }
  auto ours = [&] {
    for (size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(ClipLayerToRect(*L, rects[i], 0, nullptr));
  };
#ifdef KVT_HAVE_GEOS
  GeosCounties g(*L);
  BenchAlternate(state, ours, [&] {
    for (size_t i = 0; i < count; ++i)
      for (GEOSGeometry* p : g.polys)
        GEOSGeom_destroy_r(g.h, GEOSClipByRect_r(g.h, p, rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2));
  });
#else
  for (auto _ : state) ours();
#endif
}

void BM_UsCountiesClipLayerToRect(benchmark::State& state) { ClipLayerToRects(state, Counties(), kCells, 4); }
BENCHMARK(BM_UsCountiesClipLayerToRect)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_World50mClipLayerToRect(benchmark::State& state) {
  static const _FRECT rects[10] = {{-10, 35, 30, 60},   {-130, 20, -60, 55}, {60, 0, 100, 40}, {100, -45, 155, -10},
                                   {-80, -40, -35, 10}, {10, -35, 50, 15},   {-180, -90, 0, 0}, {0, 0, 180, 90},
                                   {120, 20, 150, 50},  {-20, -10, 60, 80}};
  ClipLayerToRects(state, Countries50m(), rects, 10);
}
BENCHMARK(BM_World50mClipLayerToRect)->Unit(benchmark::kMillisecond)->Iterations(6);

// The tiles of a square grid of `side` degrees over the box (the tiles of
// one zoom of a 256 x 256 pyramid in degrees).
std::vector<_FRECT> Tiles(const _FRECT& over, double side) {
  std::vector<_FRECT> out;
  for (double y = over.y1; y < over.y2; y += side)
    for (double x = over.x1; x < over.x2; x += side) out.emplace_back(x, y, x + side, y + side);
  return out;
}

// The layer of range(0): 0 the counties, 1 the 1:10m world (null, the run
// skipped, when it cannot be read).
KvtLayer* IndexLayer(benchmark::State& state) {
  KvtLayer* L = state.range(0) ? Countries10m() : Counties();
  if (!L) state.SkipWithError("layer not read (the 1:10m world comes from $KVT_BENCH_DATA)");
  return L;
}

// The boxes of the kind's records 1..stored count (arcs or polygons).
std::vector<_FRECT> KindBoxes(const KvtLayer& L, int kind) {
  std::vector<_FRECT> boxes;
  for (int id = 1; id <= L.GetStoredCount(kind); ++id) {
    const _ARC* a = kind == KIND_ARC ? L.GetArc(id, 1) : nullptr;
    const _POL* p = kind == KIND_POL ? L.GetPol(id, 1) : nullptr;
    boxes.push_back(a ? a->Box : p ? p->Box : _FRECT());
  }
  return boxes;
}

// The element boxes of the kind under every tile: the layer's index
// (warm: made before the first round) beside GEOS's STRtree of the same
// boxes, each tile's answer in ID order. range(0): 0 the counties, 1 the
// 1:10m world; range(1): the kind (1 arcs, 3 polygons); range(2): the
// tile side in hundredths of a degree.
void BM_ElementIndexTiles(benchmark::State& state) {
  KvtLayer* L = IndexLayer(state);
  if (!L) return;
  const int kind = static_cast<int>(state.range(1));
  _FRECT over;
  L->GetBounds(over);
  const std::vector<_FRECT> tiles = Tiles(over, static_cast<double>(state.range(2)) / 100);
  std::vector<int> ids;
  size_t oursFound = 0, peerFound = 0;
  auto ours = [&] {
    oursFound = 0;
    for (const _FRECT& t : tiles) {
      ElementsInBox(*L, kind, t, ids);
      oursFound += ids.size();
    }
  };
  ours();
  state.counters["tiles"] = static_cast<double>(tiles.size());
  state.counters["elements"] = L->GetStoredCount(kind);
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
  std::vector<GEOSGeometry*> boxes;
  for (const _FRECT& b : KindBoxes(*L, kind)) {
    boxes.push_back(GEOSGeom_createRectangle_r(h, b.x1, b.y1, b.x2, b.y2));
    GEOSSTRtree_insert_r(h, tree, boxes.back(), reinterpret_cast<void*>(static_cast<intptr_t>(boxes.size())));
  }
  std::vector<GEOSGeometry*> queries;
  for (const _FRECT& t : tiles) queries.push_back(GEOSGeom_createRectangle_r(h, t.x1, t.y1, t.x2, t.y2));
  BenchAlternate(state, ours, [&] {
    peerFound = 0;
    for (GEOSGeometry* q : queries) {
      ids.clear();
      GEOSSTRtree_query_r(
          h, tree, q,
          [](void* item, void* data) {
            static_cast<std::vector<int>*>(data)->push_back(static_cast<int>(reinterpret_cast<intptr_t>(item)));
          },
          &ids);
      std::sort(ids.begin(), ids.end());
      peerFound += ids.size();
    }
  });
  state.counters["ours_found"] = static_cast<double>(oursFound);
  state.counters["peer_found"] = static_cast<double>(peerFound);
  for (GEOSGeometry* g : queries) GEOSGeom_destroy_r(h, g);
  GEOSSTRtree_destroy_r(h, tree);
  for (GEOSGeometry* g : boxes) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  for (auto _ : state) ours();
#endif
}
BENCHMARK(BM_ElementIndexTiles)
    ->ArgsProduct({{0, 1}, {KIND_ARC, KIND_POL}, {4500, 1125, 281}})
    ->ArgNames({"layer", "kind", "side"})
    ->Unit(benchmark::kMicrosecond);

// A view's features of the kind under every tile (LayerFeatureSource's
// cursor, from the layer's index) beside the walk over every record that
// the cursor made before the index (live, not hidden, box meeting the
// tile). range as above.
void BM_FeaturesTilesBesideTheWalk(benchmark::State& state) {
  KvtLayer* L = IndexLayer(state);
  if (!L) return;
  const int kind = static_cast<int>(state.range(1));
  _FRECT over;
  L->GetBounds(over);
  const std::vector<_FRECT> tiles = Tiles(over, static_cast<double>(state.range(2)) / 100);
  const LayerFeatureSource source(L);
  size_t oursFound = 0, walkFound = 0;
  auto ours = [&] {
    oursFound = 0;
    for (const _FRECT& t : tiles) {
      FeatureCursor cursor = source.Features(kind, t, kFeatureGeometry);
      while (cursor.Next()) ++oursFound;
    }
  };
  auto walk = [&] {
    walkFound = 0;
    _FRECT overlap;
    for (const _FRECT& t : tiles)
      for (int id = 1; id <= L->GetStoredCount(kind); ++id) {
        const _ARC* a = kind == KIND_ARC ? L->GetArc(id) : nullptr;
        const _POL* p = kind == KIND_POL ? L->GetPol(id) : nullptr;
        const uint32_t flag = a ? a->Flag : p ? p->Flag : 2;
        if (!(flag & 2) && RectIntersect(overlap, a ? a->Box : p->Box, t)) ++walkFound;
      }
  };
  ours();
  BenchAlternate(state, ours, walk);
  state.counters["tiles"] = static_cast<double>(tiles.size());
  state.counters["ours_found"] = static_cast<double>(oursFound);
  state.counters["walk_found"] = static_cast<double>(walkFound);
}
BENCHMARK(BM_FeaturesTilesBesideTheWalk)
    ->ArgsProduct({{0, 1}, {KIND_ARC, KIND_POL}, {4500, 281}})
    ->ArgNames({"layer", "kind", "side"})
    ->Unit(benchmark::kMillisecond);

// Making the index of the kind's boxes beside GEOS's STRtree of them
// (inserted and built by a first query). range as above, without the tiles.
void BM_ElementIndexBuild(benchmark::State& state) {
  KvtLayer* L = IndexLayer(state);
  if (!L) return;
  const int kind = static_cast<int>(state.range(1));
  const std::vector<_FRECT> boxes = KindBoxes(*L, kind);
  std::vector<int> ids;
  auto ours = [&] {
    const SegmentBoxGrid grid(boxes);
    grid.BoxCandidates(_FRECT(0, 0, 1, 1), ids);
  };
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> rects;
  for (const _FRECT& b : boxes) rects.push_back(GEOSGeom_createRectangle_r(h, b.x1, b.y1, b.x2, b.y2));
  GEOSGeometry* probe = GEOSGeom_createRectangle_r(h, 0, 0, 1, 1);
  BenchAlternate(state, ours, [&] {
    GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
    for (size_t k = 0; k < rects.size(); ++k) GEOSSTRtree_insert_r(h, tree, rects[k], reinterpret_cast<void*>(k + 1));
    GEOSSTRtree_query_r(h, tree, probe, [](void*, void*) {}, nullptr);
    GEOSSTRtree_destroy_r(h, tree);
  });
  GEOSGeom_destroy_r(h, probe);
  for (GEOSGeometry* g : rects) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  for (auto _ : state) ours();
#endif
  state.counters["elements"] = static_cast<double>(boxes.size());
}
BENCHMARK(BM_ElementIndexBuild)
    ->ArgsProduct({{0, 1}, {KIND_ARC, KIND_POL}})
    ->ArgNames({"layer", "kind"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
