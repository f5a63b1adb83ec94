// Whole-layer clipping beside GEOS: the countries of the world sample (or
// KVT_WORLD_SAMPLE, e.g. the Natural Earth countries of
// scripts/make-bench-data.sh) clipped to ten rectangles (GEOSClipByRect of
// the same polygons) and extracted by the same rectangles polygon-exact,
// cut by ten country outlines (the largest that are
// valid rings) and by a 40-sided ring (GEOSIntersection), and dissolved by the initials of their names
// (GEOSUnaryUnion of each group);
// the countries around Japan taken to UTM and back beside PROJ's
// proj_trans_array of the same coordinates; the union of all countries
// (GEOSUnaryUnion) and the planarisation of the country arcs together
// with the same arcs shifted by half a degree (GEOSNode of those lines).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "layer/KvtLayer.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "geom/PolygonValidity.h"
#include "layer/ops/Dissolve.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/Union.h"
#include "layer/measure/Areas.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Rings.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

#ifdef KVT_HAVE_GEOS
#include "bench/BenchGeos.h"
#endif
#ifdef KVT_HAVE_PROJ
#include <proj.h>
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

// The polygon-exact extraction (ExtractRect, mode 2: the cut polygons closed
// along the rectangle) of the same ten rectangles beside GEOSClipByRect.
void BM_ExtractRectWorld(benchmark::State& state) {
  World& w = LoadWorld();
  if (!w.layer) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  auto ours = [&] {
    for (const _FRECT& r : kRects) std::unique_ptr<KvtLayer>(ExtractRect(*w.layer, r, 1, 2, nullptr));
  };
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> polys = GeosPolygons(h, *w.layer);
  BenchAlternate(state, ours, [&] {
    for (const _FRECT& r : kRects)
      for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, GEOSClipByRect_r(h, g, r.x1, r.y1, r.x2, r.y2));
  });
  for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  for (auto _ : state) ours();
#endif
}
BENCHMARK(BM_ExtractRectWorld)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_CutByPolygon(benchmark::State& state) {
  World& w = LoadWorld();
  if (!w.layer) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  // Ten country outlines, those of the largest polygons of the layer that
  // are valid rings (a cutter that is not is refused).
  std::vector<std::pair<double, int>> bySize;
  for (int i = 1; i <= w.layer->GetTableCount(KIND_POL); ++i)
    if (const _POL* p = w.layer->GetPol(i, 0); p && !(p->Flag & ELEM_EXCLUDED))
      bySize.push_back({-(p->Box.x2 - p->Box.x1) * (p->Box.y2 - p->Box.y1), i});
  std::sort(bySize.begin(), bySize.end());
  std::vector<std::vector<_FPOINT>> rings;
  for (size_t k = 0; k < bySize.size() && rings.size() < 10; ++k) {
    PolygonRings outline;
    if (GetPolPointList(*w.layer, bySize[k].second, outline.shell, 0) && outline.shell.size() >= 4 &&
        CheckPolygonValidity(outline).Valid())
      rings.push_back(std::move(outline.shell));
  }
  // How many of the cuts gave a layer (a refused cutter gives none).
  double made = 0;
  auto ours = [&] {
    made = 0;
    for (const auto& r : rings) made += CutByPolygon(*w.layer, r, 0, 0) != nullptr;
  };
  state.counters["cutters"] = static_cast<double>(rings.size());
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
  state.counters["cuts_made"] = made;
}
BENCHMARK(BM_CutByPolygon)->Unit(benchmark::kMillisecond)->Iterations(3);

// The countries cut by the 40-sided ring over Europe and North Africa of
// the layer tests (GEOSIntersection of every country with it).
void BM_CutByRing40(benchmark::State& state) {
  World& w = LoadWorld();
  std::vector<_FPOINT> ring;
#ifdef KVT_SOURCE_DIR
  {
    std::FILE* f = std::fopen((std::string(KVT_SOURCE_DIR) + "/tests/data/layer/geo/clip-ring.txt").c_str(), "r");
    double x = 0, y = 0;
    while (f && std::fscanf(f, "%lf %lf", &x, &y) == 2) ring.emplace_back(x, y);
    if (f) std::fclose(f);
  }
#endif
  if (!w.layer || ring.size() < 4) {
    state.SkipWithError("world sample or ring not loaded");
    return;
  }
  auto ours = [&] { benchmark::DoNotOptimize(CutByPolygon(*w.layer, ring, 0, 0)); };
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> polys = GeosPolygons(h, *w.layer);
  GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(ring.size()), 2);
  for (size_t i = 0; i < ring.size(); ++i) {
    GEOSCoordSeq_setX_r(h, s, static_cast<unsigned>(i), ring[i].x);
    GEOSCoordSeq_setY_r(h, s, static_cast<unsigned>(i), ring[i].y);
  }
  GEOSGeometry* cutter = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
  BenchAlternate(state, ours, [&] {
    for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, GEOSIntersection_r(h, g, cutter));
  });
  for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(h, g);
  GEOSGeom_destroy_r(h, cutter);
  GEOS_finish_r(h);
#else
  for (auto _ : state) ours();
#endif
}
BENCHMARK(BM_CutByRing40)->Unit(benchmark::kMillisecond)->Iterations(5);

// The countries dissolved by the initial of their names (GEOSUnaryUnion of
// each initial's countries).
void BM_DissolveByInitial(benchmark::State& state) {
  World& w = LoadWorld();
  if (!w.layer) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  KvtDb* t = w.layer->GetDb(KIND_POL);
  const int name = t ? t->FindField(u"name") : -1;
  if (name < 0) {
    state.SkipWithError("no name field");
    return;
  }
  // The initials as a field of a working copy, so the sample stays as it is.
  std::unique_ptr<KvtLayer> work(w.layer->Dup(KvtLayer::kDupWhole));
  KvtDb* wt = work->GetDb(KIND_POL);
  wt->AddFieldNamed(kFtString, u"initial", 0, 8);
  const int initial = wt->FindField(u"initial");
  std::map<std::u16string, std::vector<int>> groups;
  for (int i = 1; i <= work->GetTableCount(KIND_POL); ++i) {
    const _POL* p = work->GetPol(i, 0);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    const std::u16string n = wt->GetTextString(name, i);
    wt->SetText(initial, i, n.substr(0, 1).c_str());
    groups[n.substr(0, 1)].push_back(i);
  }
  auto ours = [&] {
    std::unique_ptr<KvtLayer> d(DissolveLayerByFields(*work, {initial}, {}, 0, nullptr));
    benchmark::DoNotOptimize(d.get());
  };
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> all = GeosPolygons(h, *work);
  // GeosPolygons keeps the order of the live covered polygons.
  std::map<int, GEOSGeometry*> byId;
  {
    size_t k = 0;
    for (int i = 1; i <= work->GetTableCount(KIND_POL) && k < all.size(); ++i) {
      const _POL* p = work->GetPol(i, 0);
      std::vector<_FPOINT> outer;
      if (!p || (p->Flag & ELEM_EXCLUDED) || !GetPolPointList(*work, i, outer, 0) || outer.size() < 4) continue;
      byId[i] = all[k++];
    }
  }
  BenchAlternate(state, ours, [&] {
    for (const auto& [key, ids] : groups) {
      std::vector<GEOSGeometry*> parts;
      for (int id : ids)
        if (byId.count(id)) parts.push_back(GEOSGeom_clone_r(h, byId[id]));
      GEOSGeometry* c = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                    static_cast<unsigned>(parts.size()));
      GEOSGeom_destroy_r(h, GEOSUnaryUnion_r(h, c));
      GEOSGeom_destroy_r(h, c);
    }
  });
  for (GEOSGeometry* g : all) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
#else
  for (auto _ : state) ours();
#endif
}
BENCHMARK(BM_DissolveByInitial)->Unit(benchmark::kMillisecond)->Iterations(2);

// Degrees to UTM zone 53 and back, the whole layer each way, beside PROJ
// doing the same to every coordinate the layer holds.
void BM_DegToUtm(benchmark::State& state) {
  World& w = LoadWorld();
  if (!w.layer) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  std::unique_ptr<KvtLayer> east = ClipLayerToRect(*w.layer, {120, 20, 150, 50}, 0, nullptr);
  if (!east) {
    state.SkipWithError("nothing around Japan");
    return;
  }
  _COORDINFO deg = east->GetCoordInfo();
  deg.JGD = 1;
  deg.UtmZone = 53;
  east->SetCoordInfo(deg);
  _COORDINFO utm = deg;
  utm.CoordType = 1;
  const CoordInfoPoint corners[4] = {{-1.5e6, 2.2e6, 0}, {-1.5e6, 5.6e6, 0}, {1.9e6, 5.6e6, 0}, {1.9e6, 2.2e6, 0}};
  std::copy(corners, corners + 4, utm.RectQP);
  auto ours = [&] {
    benchmark::DoNotOptimize(DegToUtm(*east, utm, 0, 0, nullptr));
    benchmark::DoNotOptimize(UtmToDeg(*east, deg, 0, 0, nullptr));
  };
#ifdef KVT_HAVE_PROJ
  std::vector<PJ_COORD> coords;
  for (int i = 1; i <= east->GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = east->GetNode(i, 0)) coords.push_back(proj_coord(n->P.x, n->P.y, 0, 0));
  for (int i = 1; i <= east->GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = east->GetArc(i, 0); a && a->AP)
      for (int k = 0; k < a->nAP; ++k) coords.push_back(proj_coord(a->AP[k].x, a->AP[k].y, 0, 0));
  for (int i = 1; i <= east->GetTableCount(KIND_PNT); ++i)
    if (const _PNT* p = east->GetPnt(i, 0)) coords.push_back(proj_coord(p->GetP().x, p->GetP().y, 0, 0));
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4612", "EPSG:3099", nullptr);
  PJ* pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
  proj_destroy(raw);
  if (!pj) {
    proj_context_destroy(ctx);
    state.SkipWithError("PROJ has no UTM zone 53");
    return;
  }
  BenchAlternate(state, ours, [&] {
    proj_trans_array(pj, PJ_FWD, coords.size(), coords.data());
    proj_trans_array(pj, PJ_INV, coords.size(), coords.data());
  });
  state.counters["coords"] = static_cast<double>(coords.size());
  proj_destroy(pj);
  proj_context_destroy(ctx);
#else
  for (auto _ : state) ours();
#endif
}
BENCHMARK(BM_DegToUtm)->Unit(benchmark::kMillisecond)->Iterations(6);

// The union of every country. GEOS unites only valid polygons, so the
// countries it takes for invalid are mended by GEOSMakeValid before the
// timing (ours takes the layer as it is); "peer_raw_ok" says whether GEOS
// could unite the layer without that.
void BM_UnionWorld(benchmark::State& state) {
  World& w = LoadWorld();
  if (!w.layer) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  // What ours gave, to compare runs: polygons kept and gaps excluded, the
  // kept area (holes taken off) and the vertices of the live arcs.
  double kept = 0, gaps = 0, area = 0, vertices = 0;
  auto ours = [&] {
    std::unique_ptr<KvtLayer> r(UnionLayerPolygons(*w.layer, 0, nullptr));
    kept = gaps = area = vertices = 0;
    for (int i = 1; r && i <= r->GetTableCount(KIND_POL); ++i)
      if (const _POL* p = r->GetPol(i, 0); p && p->Status == 1) {
        ++((p->Flag & ELEM_EXCLUDED) ? gaps : kept);
        if (!(p->Flag & ELEM_EXCLUDED)) area += std::fabs(GetPolPlaneArea(*r, i, 1, 0));
      }
    for (int i = 1; r && i <= r->GetTableCount(KIND_ARC); ++i)
      if (const _ARC* a = r->GetArc(i, 0)) vertices += a->nAP;
  };
  auto report = [&] {
    state.counters["polygons"] = kept;
    state.counters["gaps"] = gaps;
    state.counters["area"] = area;
    state.counters["vertices"] = vertices;
  };
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> polys = GeosPolygons(h, *w.layer);
  GEOSGeometry* all =
      GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polys.data(), static_cast<unsigned>(polys.size()));
  GEOSGeometry* raw = GEOSUnaryUnion_r(h, all);
  state.counters["peer_raw_ok"] = raw ? 1 : 0;
  if (raw) GEOSGeom_destroy_r(h, raw);
  GEOSGeometry* valid = GEOSMakeValid_r(h, all);
  if (!valid) {
    state.SkipWithError("GEOS could not mend the countries");
  } else {
    // The last union is kept (the one before it freed in its place) so that
    // its area, beside ours, is measured outside the timing.
    GEOSGeometry* last = nullptr;
    BenchAlternate(state, ours, [&] {
      GEOSGeometry* u = GEOSUnaryUnion_r(h, valid);
      if (!u) state.SkipWithError("GEOS could not unite the countries");
      if (last) GEOSGeom_destroy_r(h, last);
      last = u;
    });
    double peerArea = 0;
    if (last) {
      GEOSArea_r(h, last, &peerArea);
      GEOSGeom_destroy_r(h, last);
    }
    // GEOS's area of the same union, beside ours (both in the layer's degrees).
    state.counters["peer_area"] = peerArea;
    GEOSGeom_destroy_r(h, valid);
  }
  GEOSGeom_destroy_r(h, all);
  GEOS_finish_r(h);
#else
  for (auto _ : state) ours();
#endif
  report();
}
BENCHMARK(BM_UnionWorld)->Unit(benchmark::kMillisecond)->Iterations(3);

// The country arcs and the same arcs shifted by half a degree, noded
// together: AutoCross on a layer of those lines (made before the timing)
// beside GEOSNode of the same lines.
void BM_NodingWorld(benchmark::State& state) {
  World& w = LoadWorld();
  if (!w.layer) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  std::vector<std::vector<_FPOINT>> lines;
  for (const double shift : {0.0, 0.5})
    for (int i = 1; i <= w.layer->GetTableCount(KIND_ARC); ++i)
      if (const _ARC* a = w.layer->GetArc(i, 0); a && a->Status == 1 && a->AP && a->nAP >= 2) {
        std::vector<_FPOINT> l(a->AP, a->AP + a->nAP);
        for (_FPOINT& p : l) p.x += shift, p.y += shift;
        lines.push_back(std::move(l));
      }
  auto layerOfLines = [&] {
    auto L = std::make_unique<KvtLayer>();
    L->SetCoordType(1);
    for (const auto& l : lines) L->AddArc(l.data(), static_cast<int>(l.size()), 0);
    return L;
  };
  std::vector<std::unique_ptr<KvtLayer>> fresh;
  for (int k = 0; k < static_cast<int>(state.max_iterations); ++k) fresh.push_back(layerOfLines());
  // What ours gave, to compare runs: live arcs and nodes after the noding.
  double arcs = 0, nodes = 0;
  auto ours = [&] {
    std::unique_ptr<KvtLayer> L = std::move(fresh.back());
    fresh.pop_back();
    benchmark::DoNotOptimize(AutoCross(L.get(), 0, 0, nullptr, nullptr));
    arcs = nodes = 0;
    for (int i = 1; i <= L->GetTableCount(KIND_ARC); ++i)
      if (const _ARC* a = L->GetArc(i, 0); a && a->Status == 1) ++arcs;
    for (int i = 1; i <= L->GetTableCount(KIND_NODE); ++i)
      if (const _NODE* n = L->GetNode(i, 0); n && n->Status == 1) ++nodes;
  };
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> geoms;
  for (const auto& l : lines) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(l.size()), 2);
    for (size_t i = 0; i < l.size(); ++i) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), l[i].x, l[i].y);
    geoms.push_back(GEOSGeom_createLineString_r(h, s));
  }
  GEOSGeometry* all =
      GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, geoms.data(), static_cast<unsigned>(geoms.size()));
  BenchAlternate(state, ours, [&] {
    GEOSGeometry* noded = GEOSNode_r(h, all);
    if (!noded) state.SkipWithError("GEOS could not node the lines");
    else GEOSGeom_destroy_r(h, noded);
  });
  GEOSGeom_destroy_r(h, all);
  GEOS_finish_r(h);
#else
  for (auto _ : state) ours();
#endif
  state.counters["arcs"] = arcs;
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_NodingWorld)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
