// Layer searches: a pick among 1,000,000 points and one among 100,000
// polygons, each beside a paint of the same layer (the aim: a pick costs at
// most a tenth of the paint), point location for 100,000 points on 100,000 polygons
// beside GEOS's prepared containment behind an STRtree, an area of 10,000
// points over 100,000 arcs, and picks on the world sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "layer/search/HitList.h"
#include "layer/KvtLayer.h"
#include "layer/search/Search.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaint.h"
#include "draw/PictureSurface.h"
#include "server/ServerPicture.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

#ifdef KVT_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr int kGrid = 316;  // 316 x 316 = 99,856 polygons and as many arcs
constexpr double kSide = 1000.0;

std::vector<_FPOINT> RandomPoints(int n, unsigned seed, double lo, double hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<_FPOINT> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.emplace_back(u(rng), u(rng));
  return out;
}

// 1,000,000 points spread over a square of kSide, in a project of their own.
struct PointScene {
  KvtMgr project{1};
  KvtLayer* layer = new KvtLayer;
  PointScene() {
    KvtProjectInstallServices();
    layer->SetCoordType(1);
    layer->SetBounds(_FRECT(0, 0, kSide, kSide));
    layer->SetScaleDenomi(25000);
    layer->ReservePnts(kPoints + 1);
    const std::vector<_FPOINT> pts = RandomPoints(kPoints, 7, 0, kSide);
    layer->SetTableCount(KIND_PNT, kPoints);
    for (int i = 1; i <= kPoints; ++i) {
      _PNT* p = layer->GetPnt(i, 1);
      p->Status = 1;
      p->SetP(pts[static_cast<size_t>(i - 1)]);
    }
    project.AddLayer(layer);
    project.SetBaseLayer(layer->GetId(), 0);
  }
};
PointScene& Points() {
  static PointScene* s = new PointScene;
  return *s;
}

// Grid squares of one closed arc each, at the top level; the cell size is
// kSide / kGrid. The layer belongs to a project of its own, for the paint.
KvtMgr& GridProject();
KvtLayer& GridPolygons() {
  static KvtLayer* layer = [] {
    auto* L = new KvtLayer;
    L->SetCoordType(1);
    L->SetBounds(_FRECT(0, 0, kSide, kSide));
    L->SetScaleDenomi(25000);
    const int n = kGrid * kGrid;
    const double s = kSide / kGrid;
    L->ReserveNodes(n + 1);
    L->ReserveArcs(n + 1);
    L->ReservePols(n + 1);
    L->SetTableCount(KIND_NODE, n);
    L->SetTableCount(KIND_ARC, n);
    L->SetTableCount(KIND_POL, n);
    _POL* root = L->GetPol(0, 1);
    root->nPCH = n;
    root->PCH = static_cast<int32_t*>(L->ReallocMem(nullptr, 0, n * 4));
    for (int id = 1; id <= n; ++id) {
      const double x = ((id - 1) % kGrid) * s, y = ((id - 1) / kGrid) * s;
      _NODE* node = L->GetNode(id, 1);
      node->Status = 1;
      node->P = _FPOINT(x, y);
      _ARC* arc = L->GetArc(id, 1);
      arc->Status = 1;
      arc->N1 = arc->N2 = id;
      arc->nAP = 5;
      arc->AP = static_cast<_FPOINT*>(L->ReallocMem(nullptr, 0, 5 * 24));
      const _FPOINT ring[5] = {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}};
      for (int k = 0; k < 5; ++k) arc->AP[k] = ring[k];
      L->UpdateArcBounds(arc);
      _POL* pol = L->GetPol(id, 1);
      pol->Status = 1;
      pol->nPBA = 1;
      pol->PBA = static_cast<int32_t*>(L->ReallocMem(nullptr, 0, 4));
      pol->PBA[0] = id;
      L->UpdatePolBounds(pol);
      root->PCH[id - 1] = id;
    }
    return L;
  }();
  return *layer;
}

KvtMgr& GridProject() {
  static KvtMgr* project = [] {
    KvtProjectInstallServices();
    auto* p = new KvtMgr(1);
    p->AddLayer(&GridPolygons());
    p->SetBaseLayer(GridPolygons().GetId(), 0);
    return p;
  }();
  return *project;
}

// A paint of a whole project at 1024 x 768 showing kSide by 0.75 kSide.
void PaintProject(benchmark::State& state, KvtMgr& project) {
  HxConfSetTarget(u"@None");
  const _FRECT device(0, 0, 1024, 768);
  const HxRotRect view(0, 0, kSide, kSide * 0.75);
  for (auto _ : state) {
    PictureSurface canvas;
    if (canvas.Create(1024, 768, {}) != PictureSurface::kCreated) {
      state.SkipWithError("no canvas");
      return;
    }
    KvtPaint painter;
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(nullptr, canvas.Dc());
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0, 96, 25000);
    painter.Paint(1);
  }
}

// Picks of one kind at 4096 random places in turn, tolerance 0.5.
void RunPicks(benchmark::State& state, const KvtLayer& layer, int kind, const std::vector<_FPOINT>& at, int options) {
  size_t i = 0;
  HitList hits;
  hits.Tolerance.Set(0.5, 0.5);
  for (auto _ : state) {
    hits.RemoveAll();
    benchmark::DoNotOptimize(layer.SearchAtPoint(at[i++ % at.size()], kind, hits, options, 25000, nullptr));
  }
}

void BM_PickAmongMillionPoints(benchmark::State& state) {
  RunPicks(state, *Points().layer, KIND_PNT, RandomPoints(4096, 11, 0, kSide), 0);
}
BENCHMARK(BM_PickAmongMillionPoints)->Unit(benchmark::kMillisecond);

// The paint the pick is measured against: the same layer, 1024 x 768.
void BM_PaintMillionPoints(benchmark::State& state) { PaintProject(state, Points().project); }
BENCHMARK(BM_PaintMillionPoints)->Unit(benchmark::kMillisecond);

void BM_PickAmongPolygons(benchmark::State& state) {
  RunPicks(state, GridPolygons(), KIND_POL, RandomPoints(4096, 13, 0, kSide), 0);
}
BENCHMARK(BM_PickAmongPolygons)->Unit(benchmark::kMicrosecond);

void BM_PaintPolygons(benchmark::State& state) { PaintProject(state, GridProject()); }
BENCHMARK(BM_PaintPolygons)->Unit(benchmark::kMillisecond);

// One point located per iteration, cycling through 100,000 points.
void BM_FindPolAtPoint(benchmark::State& state) {
  KvtLayer& L = GridPolygons();
  const std::vector<_FPOINT> at = RandomPoints(100000, 17, 0, kSide);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(L.FindPolAtPoint(at[i++ % at.size()], 0, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindPolAtPoint)->Unit(benchmark::kMicrosecond);

#ifdef KVT_HAVE_GEOS
// The same polygons as GEOS prepared geometries behind an STRtree.
struct GeosGrid {
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> polygons;
  std::vector<const GEOSPreparedGeometry*> prepared;
  GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
  GeosGrid() {
    KvtLayer& L = GridPolygons();
    for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id) {
      const _ARC* arc = L.GetArc(id);
      GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 5, 2);
      for (unsigned k = 0; k < 5; ++k) {
        GEOSCoordSeq_setX_r(h, seq, k, arc->AP[k].x);
        GEOSCoordSeq_setY_r(h, seq, k, arc->AP[k].y);
      }
      GEOSGeometry* g = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
      polygons.push_back(g);
      prepared.push_back(GEOSPrepare_r(h, g));
    }
    for (size_t k = 0; k < polygons.size(); ++k)
      GEOSSTRtree_insert_r(h, tree, polygons[k], reinterpret_cast<void*>(k + 1));
  }
};

struct GeosQuery {
  GeosGrid* grid;
  const GEOSGeometry* point;
  int found;
};

void BM_GeosPreparedContains(benchmark::State& state) {
  static GeosGrid* grid = new GeosGrid;
  const std::vector<_FPOINT> at = RandomPoints(100000, 17, 0, kSide);
  std::vector<GEOSGeometry*> pts;
  for (const _FPOINT& p : at) pts.push_back(GEOSGeom_createPointFromXY_r(grid->h, p.x, p.y));
  size_t i = 0;
  for (auto _ : state) {
    GeosQuery q{grid, pts[i++ % pts.size()], 0};
    GEOSSTRtree_query_r(
        grid->h, grid->tree, q.point,
        [](void* item, void* data) {
          auto* qq = static_cast<GeosQuery*>(data);
          const size_t k = reinterpret_cast<size_t>(item) - 1;
          if (!qq->found && GEOSPreparedContains_r(qq->grid->h, qq->grid->prepared[k], qq->point) == 1)
            qq->found = static_cast<int>(k + 1);
        },
        &q);
    benchmark::DoNotOptimize(q.found);
  }
  state.SetItemsProcessed(state.iterations());
  for (GEOSGeometry* p : pts) GEOSGeom_destroy_r(grid->h, p);
}
BENCHMARK(BM_GeosPreparedContains)->Unit(benchmark::kMicrosecond);
#endif

// An area of 10,000 points (a star about the middle) over the grid's arcs.
void BM_SearchByPolygonArea(benchmark::State& state) {
  KvtLayer& L = GridPolygons();
  HxArray<_FPOINT> area;
  std::mt19937 rng(19);
  std::uniform_real_distribution<double> rad(60, 100);
  for (int k = 0; k < 10000; ++k) {
    const double a = 2 * std::numbers::pi * k / 10000, r = rad(rng);
    area.Add(_FPOINT(500 + r * std::cos(a), 500 + r * std::sin(a)));
  }
  const int touch = static_cast<int>(state.range(0));
  size_t found = 0;
  for (auto _ : state) {
    std::vector<_ITEMID> out;
    found = static_cast<size_t>(SearchByPolygon(L, area, HxArray<int>(), KIND_ARC, out, touch, 0));
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchByPolygonArea)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Picks on the bundled world sample: the country under a point and the
// country outlines near it.
void BM_WorldPick(benchmark::State& state) {
  KvtProjectInstallServices();
  HxConfSetTarget(u"@None");
  static KvtMgr* project = [] {
    auto* p = new KvtMgr(1);
    const char* env = std::getenv("KVT_WORLD_SAMPLE");
    const std::string path = env ? env : std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
    if (!p->LoadFile(HxU16FromUtf8(path))) return static_cast<KvtMgr*>(nullptr);
    return p;
  }();
  if (!project || project->GetLayerCount() == 0) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> lon(-180, 180), lat(-60, 75);
  std::vector<_FPOINT> at;
  for (int k = 0; k < 1024; ++k) at.emplace_back(lon(rng), lat(rng));
  RunPicks(state, *project->GetLayer(0, 1), static_cast<int>(state.range(0)), at, 0x8);
}
BENCHMARK(BM_WorldPick)->Arg(KIND_POL)->Arg(KIND_ARC)->Unit(benchmark::kMicrosecond);

}  // namespace
