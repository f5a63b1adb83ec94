// Whole-layer overlay beside GEOS OverlayNG: the countries of the world
// sample (world-atlas; $KVT_WORLD_SAMPLE names another, such as the 1:50m
// world of scripts/make-bench-data.sh) overlaid with the same countries
// shifted by half a degree and with a grid of 10-degree cells; the pairwise
// intersection of the countries with the shifted countries and with the
// grid; the union of the countries; and the noding of the two sets of
// country arcs. GEOS works on the same rings: intersection and both
// differences of the two coverings (each unioned once before the timing, as
// OverlayNG needs valid input); for the grid and the pairwise rows what a
// GEOS user writes, the second layer's polygons in an STRtree and every
// polygon of the first intersected with each candidate whose box meets its
// own (for the grid overlay, each cell's rest outside the countries too);
// the unary union of the country polygons; and the noding of the same lines.
// Beside them: a star with two cells and a star with a far square (pairwise
// intersection, union) at 1,000 to 16,000 vertices, and the US counties of
// us-atlas with its states (pairwise), alone (union) and with the grid
// (overlay).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "layer/EntryCheckSlot.h"
#include "layer/KvtLayer.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/PairIntersect.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/Union.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/Rings.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "tools/topojson/TopoJsonLayer.h"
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

// A grid of square cells of `step` degrees over the whole globe in an empty
// copy of the layer (same frame and project), each cell a polygon with its
// own closed ring (neighbours carry their own copy of the shared side, as a
// grid read from GeoJSON or a shapefile does) and its name in "cell".
std::unique_ptr<KvtLayer> Grid(const KvtLayer& source, int step) {
  std::unique_ptr<KvtLayer> g(Dup(const_cast<KvtLayer&>(source), KvtLayer::kDupEmpty));
  if (!g) return nullptr;
  g->SetTitle(u"cells");
  g->SetMgrId(source.GetMgrId());  // of the source's project, as the overlay asks
  KvtDb* t = g->GetDb(KIND_POL);
  if (!t) return nullptr;
  for (int f = t->GetFieldCount() - 1; f >= 0; --f) t->DeleteField(f);
  t->AddFieldNamed(kFtString, u"cell", 0, 16);
  for (int x = -180; x < 180; x += step)
    for (int y = -90; y < 90; y += step) {
      const _FPOINT ring[5] = {{double(x), double(y)}, {double(x + step), double(y)}, {double(x + step), double(y + step)},
                               {double(x), double(y + step)}, {double(x), double(y)}};
      const int arc = LayerEditSteps::AddArc(*g, ring, 5, 0);
      const int pol = arc ? g->AddPol(&arc, 1, 0, 0) : 0;
      if (pol) t->SetText(0, pol, HxU16FromUtf8(std::to_string(x) + "_" + std::to_string(y)).c_str());
    }
  g->UpdateAllBounds();
  return g;
}

// The live covered polygons of a result.
int CoveredPolygons(const KvtLayer& L) {
  int n = 0;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
    if (const _POL* p = L.GetPol(i); p && !(p->Flag & ELEM_EXCLUDED)) ++n;
  return n;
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

// The polygons of the layer (outer ring and holes), one GEOS polygon each.
std::vector<GEOSGeometry*> PolygonList(GEOSContextHandle_t h, const KvtLayer& L) {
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
  return polys;
}

// The country polygons (outer ring and holes) as a collection.
GEOSGeometry* Polygons(GEOSContextHandle_t h, const KvtLayer& L) {
  std::vector<GEOSGeometry*> polys = PolygonList(h, L);
  return GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polys.data(), static_cast<unsigned>(polys.size()));
}

// The polygons one by one, those GEOS takes for invalid mended (the input
// OverlayNG needs), made once before the timing.
std::vector<GEOSGeometry*> ValidPolygonList(GEOSContextHandle_t h, const KvtLayer& L) {
  std::vector<GEOSGeometry*> polys = PolygonList(h, L);
  for (GEOSGeometry*& g : polys)
    if (GEOSisValid_r(h, g) != 1)
      if (GEOSGeometry* valid = GEOSMakeValid_r(h, g)) {
        GEOSGeom_destroy_r(h, g);
        g = valid;
      }
  return polys;
}

// The part count of an areal result (0 for an empty one or a failure),
// counted as a layer of the given epsilon holds parts: a part narrower than
// it (twice its area over its perimeter below it, such as a triangle whose
// corners lie a unit in the last place apart) is a line there, which our
// operations do not make a polygon of.
int AreaParts(GEOSContextHandle_t h, const GEOSGeometry* g, double eps) {
  if (!g || GEOSisEmpty_r(h, g) == 1) return 0;
  int n = 0;
  for (int k = 0; k < GEOSGetNumGeometries_r(h, g); ++k) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(h, g, k);
    double area = 0, length = 0;
    if (GEOSGeomTypeId_r(h, part) == GEOS_POLYGON && GEOSArea_r(h, part, &area) && area > 0 &&
        GEOSLength_r(h, part, &length) && 2 * area > eps * length)
      ++n;
  }
  return n;
}

// What a GEOS user writes for the pairwise intersection: the second set in
// an STRtree, every polygon of the first intersected with each candidate
// whose box meets its own; `each` sees every candidate pair's result. The
// number of polygon parts made, counted at the epsilon (AreaParts).
int GeosPairwise(GEOSContextHandle_t h, const std::vector<GEOSGeometry*>& first,
                 const std::vector<GEOSGeometry*>& second, double eps,
                 const std::function<void(const GEOSGeometry* of, GEOSGeometry* piece)>& each = nullptr) {
  GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
  for (GEOSGeometry* g : second) GEOSSTRtree_insert_r(h, tree, g, g);
  int parts = 0;
  std::vector<GEOSGeometry*> near;
  for (GEOSGeometry* g : first) {
    near.clear();
    GEOSSTRtree_query_r(
        h, tree, g,
        [](void* item, void* data) { static_cast<std::vector<GEOSGeometry*>*>(data)->push_back(static_cast<GEOSGeometry*>(item)); },
        &near);
    for (GEOSGeometry* c : near) {
      GEOSGeometry* x = GEOSIntersection_r(h, g, c);
      parts += AreaParts(h, x, eps);
      if (each) each(c, x);
      else if (x) GEOSGeom_destroy_r(h, x);
    }
  }
  GEOSSTRtree_destroy_r(h, tree);
  return parts;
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

#ifdef KVT_HAVE_GEOS
// The countries with another layer, pair by pair: ours through the layer
// operation, GEOS through the STRtree pairs (the other layer's polygons
// mended first when they come from the countries too).
void PairIntersectWorldWith(benchmark::State& state, const KvtLayer& world, const KvtLayer& other, bool mendOther) {
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> ga = ValidPolygonList(h, world),
                             gb = mendOther ? ValidPolygonList(h, other) : PolygonList(h, other);
  int ourParts = 0, peerParts = 0;
  auto ours = [&] {
    std::unique_ptr<KvtLayer> r(
        IntersectPolygons(const_cast<KvtLayer*>(&world), 0, const_cast<KvtLayer*>(&other), 0, 0, nullptr));
    ourParts = r ? CoveredPolygons(*r) : 0;
  };
  auto peer = [&] { peerParts = GeosPairwise(h, ga, gb, world.GetEpsilon()); };
  BenchAlternate(state, ours, peer);
  state.counters["ours_parts"] = ourParts;
  state.counters["peer_parts"] = peerParts;
  for (GEOSGeometry* g : ga) GEOSGeom_destroy_r(h, g);
  for (GEOSGeometry* g : gb) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
}
#endif

// The countries with the countries shifted by half a degree, pair by pair.
void BM_PairIntersectShiftedWorld(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  std::unique_ptr<KvtLayer> shifted = Shifted(*world, 0.5, 0.5);
  PairIntersectWorldWith(state, *world, *shifted, true);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_PairIntersectShiftedWorld)->Iterations(3)->Unit(benchmark::kMillisecond);

// A layer in the world's frame holding the given rings, one polygon each.
std::unique_ptr<KvtLayer> RingsLayer(const KvtLayer& frame, const std::vector<Line>& rings) {
  std::unique_ptr<KvtLayer> L(Dup(const_cast<KvtLayer&>(frame), KvtLayer::kDupEmpty));
  if (!L) return nullptr;
  for (const Line& r : rings) {
    const int arc = LayerEditSteps::AddArc(*L, r.data(), static_cast<int>(r.size()), 0);
    if (arc) L->AddPol(&arc, 1, 0, 0);
  }
  L->UpdateAllBounds();
  return L;
}

// A star of n vertices about (10, 10), radii alternating 2 and 5 degrees.
Line Star(int n) {
  Line ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, r = (i % 2) ? 2.0 : 5.0;
    ring.emplace_back(10 + r * std::cos(a), 10 + r * std::sin(a));
  }
  ring.push_back(ring.front());
  return ring;
}

Line Square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

// The star of n vertices with the two cells that share it, pair by pair
// (GEOS: the star intersected with each cell).
void BM_PairIntersectStarTwoCells(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<KvtLayer> star = RingsLayer(*world, {Star(n)});
  std::unique_ptr<KvtLayer> cells = RingsLayer(*world, {Square(0, 0, 10, 20), Square(10, 0, 20, 20)});
  PairIntersectWorldWith(state, *star, *cells, false);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_PairIntersectStarTwoCells)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(16000)->Iterations(3)->Unit(benchmark::kMillisecond);

#ifdef KVT_HAVE_GEOS
// The union of the layer's polygons beside GEOS's unary union of the same
// polygons (as `polygons` gives them), alternated.
void UnionBesideGeos(benchmark::State& state, const KvtLayer& layer,
                     std::vector<GEOSGeometry*> (*polygons)(GEOSContextHandle_t, const KvtLayer&)) {
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> polys = polygons(h, layer);
  GEOSGeometry* all =
      GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polys.data(), static_cast<unsigned>(polys.size()));
  auto ours = [&] { std::unique_ptr<KvtLayer> u(UnionLayerPolygons(layer, 0, nullptr)); };
  auto peer = [&] { GEOSGeom_destroy_r(h, GEOSUnaryUnion_r(h, all)); };
  BenchAlternate(state, ours, peer);
  GEOSGeom_destroy_r(h, all);
  GEOS_finish_r(h);
}
#endif

// The union of a star of n vertices and a square far from it (GEOS: the
// unary union of the two).
void BM_UnionStarAndFarSquare(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<KvtLayer> L = RingsLayer(*world, {Star(n), Square(60, 60, 61, 61)});
  UnionBesideGeos(state, *L, PolygonList);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_UnionStarAndFarSquare)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(16000)->Iterations(3)->Unit(benchmark::kMillisecond);

// An object of us-atlas 3.0.1 ($KVT_US_ATLAS names the folder that
// scripts/us-atlas.sh unpacks: counties-10m.json, states-10m.json) as a
// layer; null, with the benchmark skipped, when it cannot be read.
std::unique_ptr<KvtLayer> UsAtlasOrSkip(benchmark::State& state, const char* file, const char* object) {
  // No settings file, as for the world layer: the tables the operations make
  // read built-in settings, not a file looked at for every read.
  HxConfSetTarget(u"@None");
  const char* dir = std::getenv("KVT_US_ATLAS");
  std::string text;
  if (dir) {
    std::ifstream in(std::string(dir) + "/" + file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  auto layer = std::make_unique<KvtLayer>();
  std::string error;
  if (text.empty() || !TopoJsonToLayer(text, object, *layer, nullptr, &error)) {
    state.SkipWithError("KVT_US_ATLAS names no us-atlas folder (scripts/us-atlas.sh)");
    return nullptr;
  }
  return layer;
}

// US counties with US states, pair by pair (every state border is a county
// border).
void BM_PairIntersectCountiesStates(benchmark::State& state) {
#ifdef KVT_HAVE_GEOS
  std::unique_ptr<KvtLayer> counties = UsAtlasOrSkip(state, "counties-10m.json", "counties");
  std::unique_ptr<KvtLayer> states = counties ? UsAtlasOrSkip(state, "states-10m.json", "states") : nullptr;
  if (states) PairIntersectWorldWith(state, *counties, *states, true);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_PairIntersectCountiesStates)->Iterations(3)->Unit(benchmark::kMillisecond);

// The union of the US counties (GEOS: the unary union of their polygons,
// those it takes for invalid mended).
void BM_UnionCounties(benchmark::State& state) {
#ifdef KVT_HAVE_GEOS
  std::unique_ptr<KvtLayer> counties = UsAtlasOrSkip(state, "counties-10m.json", "counties");
  if (!counties) return;
  UnionBesideGeos(state, *counties, ValidPolygonList);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_UnionCounties)->Iterations(3)->Unit(benchmark::kMillisecond);

// The countries with the 648 cells of a 10-degree grid, pair by pair.
void BM_PairIntersectGridWorld(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  std::unique_ptr<KvtLayer> grid = Grid(*world, 10);
  PairIntersectWorldWith(state, *world, *grid, false);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_PairIntersectGridWorld)->Iterations(3)->Unit(benchmark::kMillisecond);

#ifdef KVT_HAVE_GEOS
// The overlay of polygons with a grid as GEOS users write it: each cell's
// pieces in the polygons (the STRtree pairs) and its rest outside them (the
// cell less the union of its pieces). The number of parts made.
int GeosGridOverlay(GEOSContextHandle_t h, const std::vector<GEOSGeometry*>& polys,
                    const std::vector<GEOSGeometry*>& cells, double eps) {
  std::map<const GEOSGeometry*, std::vector<GEOSGeometry*>> inCell;
  int parts = GeosPairwise(h, polys, cells, eps, [&](const GEOSGeometry* cell, GEOSGeometry* piece) {
    if (AreaParts(h, piece, 0) > 0) inCell[cell].push_back(piece);
    else if (piece) GEOSGeom_destroy_r(h, piece);
  });
  for (GEOSGeometry* cell : cells) {
    std::vector<GEOSGeometry*>& pieces = inCell[cell];
    GEOSGeometry* rest = nullptr;
    if (pieces.empty()) {
      rest = GEOSGeom_clone_r(h, cell);
    } else {
      GEOSGeometry* all =
          GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, pieces.data(), static_cast<unsigned>(pieces.size()));
      GEOSGeometry* land = GEOSUnaryUnion_r(h, all);
      rest = land ? GEOSDifference_r(h, cell, land) : nullptr;
      if (land) GEOSGeom_destroy_r(h, land);
      GEOSGeom_destroy_r(h, all);
    }
    parts += AreaParts(h, rest, eps);
    if (rest) GEOSGeom_destroy_r(h, rest);
  }
  return parts;
}
#endif

// The overlay of the countries with the 10-degree grid as a user runs it
// (the project's layers copied, every piece labelled with its country and
// cell). GEOS: each cell's pieces in the countries (the STRtree pairs
// above) and its rest outside them (the cell less the union of its pieces).
void BM_OverlayGridWorld(benchmark::State& state) {
  const KvtLayer* world = WorldOrSkip(state);
  if (!world) return;
#ifdef KVT_HAVE_GEOS
  std::unique_ptr<KvtLayer> grid = Grid(*world, 10);
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> countries = ValidPolygonList(h, *world), cells = PolygonList(h, *grid);
  int ourParts = 0, peerParts = 0;
  auto ours = [&] {
    KvtLayer* a = const_cast<KvtLayer*>(world);
    KvtLayer* b = grid.get();
    std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&a, 0, &b, 0, 0, 0, nullptr, nullptr, nullptr));
    ourParts = r ? CoveredPolygons(*r) : 0;
  };
  auto peer = [&] { peerParts = GeosGridOverlay(h, countries, cells, world->GetEpsilon()); };
  BenchAlternate(state, ours, peer);
  state.counters["ours_parts"] = ourParts;
  state.counters["peer_parts"] = peerParts;
  for (GEOSGeometry* g : countries) GEOSGeom_destroy_r(h, g);
  for (GEOSGeometry* g : cells) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_OverlayGridWorld)->Iterations(3)->Unit(benchmark::kMillisecond);

// The overlay of the US counties with the 10-degree grid (ours on copies of
// both, every piece with its sides; GEOS as for the countries' grid overlay).
void BM_OverlayGridCounties(benchmark::State& state) {
#ifdef KVT_HAVE_GEOS
  std::unique_ptr<KvtLayer> counties = UsAtlasOrSkip(state, "counties-10m.json", "counties");
  if (!counties) return;
  std::unique_ptr<KvtLayer> grid = Grid(*counties, 10);
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> polys = ValidPolygonList(h, *counties), cells = PolygonList(h, *grid);
  int ourParts = 0, peerParts = 0;
  auto ours = [&] {
    // The overlay is made in the first copy.
    std::unique_ptr<KvtLayer> a(counties->Dup(1)), b(grid->Dup(1));
    const KvtLayer* r = OverlayPolygons(a.get(), 0, b.get(), 0, 0, 0, nullptr, nullptr);
    ourParts = r ? CoveredPolygons(*r) : 0;
  };
  auto peer = [&] { peerParts = GeosGridOverlay(h, polys, cells, counties->GetEpsilon()); };
  BenchAlternate(state, ours, peer);
  state.counters["ours_parts"] = ourParts;
  state.counters["peer_parts"] = peerParts;
  for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, g);
  for (GEOSGeometry* g : cells) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_OverlayGridCounties)->Iterations(3)->Unit(benchmark::kMillisecond);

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
  // Each round forgets what the last one's check kept with the layer.
  auto ours = [&] {
    world->GetEntryCheckSlot().Set(nullptr);
    invalid = InvalidPolygons(nullptr, *world).size();
  };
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
  auto ours = [&] {
    world->GetEntryCheckSlot().Set(nullptr);
    benchmark::DoNotOptimize(CopyWithInvalidPolygonsRepaired(nullptr, *world));
  };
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
