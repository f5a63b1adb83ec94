// Polygon topology and whole-layer operations: building the polygons of a
// grid of arcs (beside GEOS polygonizing the same lines), rebuilding the
// nesting of 100,000 polygons, the hole ring round 10,000 adjacent holes,
// label points of rings of 100,000 and 1,000,000 points, merging 20 layers
// of 50,000 arcs and the arcs ahead of 5,000 line ends among 100,000 arcs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/search/NearArc.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TraceRing.h"
#include "layer/topology/TopologySteps.h"

#ifdef KVT_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

// Appends a live arc through the points (nodes are made from the ends later).
void AddBenchArc(KvtLayer& L, const std::vector<_FPOINT>& pts) {
  // Ids run from 1, so the new arc takes the current count plus one. The count is raised first, so
  // that the id lies within the table when GetArc is asked for it.
  const int id = L.GetTableCount(KIND_ARC) + 1;
  L.SetTableCount(KIND_ARC, id);
  _ARC* arc = L.GetArc(id, 1);
  arc->Status = 1;
  arc->nAP = static_cast<int>(pts.size());
  // The points go into a block from the layer's own ReallocMem, requested with a null block and an
  // old size of 0. They are copied in, so the caller's vector may go afterwards.
  arc->AP = static_cast<_FPOINT*>(L.ReallocMem(nullptr, 0, arc->nAP * static_cast<int>(sizeof(_FPOINT))));
  for (size_t k = 0; k < pts.size(); ++k) arc->AP[k] = pts[k];
  // The bounds come from the points, so this has to follow the copying.
  L.UpdateArcBounds(arc);
}

// The lines of a g x g grid of unit cells, each cell side one arc.
std::vector<std::vector<_FPOINT>> GridLines(int g) {
  std::vector<std::vector<_FPOINT>> lines;
  // The outer loop includes g because g cells need g + 1 lines each way. That makes 2 * g * (g +
  // 1) arcs: 20,200 for g = 100 and 501,000 for g = 500.
  for (int i = 0; i <= g; ++i)
    for (int j = 0; j < g; ++j) {
      // Swapping i and j turns the horizontal side into a vertical one. All ends are whole
      // numbers, so sides that meet share exactly equal coordinates.
      lines.push_back({_FPOINT(j, i), _FPOINT(j + 1, i)});
      lines.push_back({_FPOINT(i, j), _FPOINT(i, j + 1)});
    }
  return lines;
}

// The caller owns the returned layer and must delete it.
KvtLayer* GridLayer(int g) {
  auto* L = new KvtLayer;
  L->SetCoordType(1);
  const std::vector<std::vector<_FPOINT>> lines = GridLines(g);
  L->ReserveArcs(static_cast<int>(lines.size()) + 1);
  for (const auto& line : lines) AddBenchArc(*L, line);
  // Nodes are made once from the ends of all arcs, so this comes after the last AddBenchArc.
  L->BuildNodeHash(0, nullptr);
  return L;
}

void BM_BuildPolygonsGrid(benchmark::State& state) {
  const int g = static_cast<int>(state.range(0));
  KvtLayer* L = GridLayer(g);
  // The grid is made outside the timed loop, and the second iteration works on the layer as the
  // first left it.
  for (auto _ : state) {
    _POLBUILDSTAT st{};
    benchmark::DoNotOptimize(BuildPolygons(*L, 0, 1, 1, &st, 0x8000001, nullptr));
  }
  state.counters["faces"] = L->CountPolygons();
  delete L;
}
BENCHMARK(BM_BuildPolygonsGrid)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef KVT_HAVE_GEOS
void BM_GeosPolygonizeGrid(benchmark::State& state) {
  const int g = static_cast<int>(state.range(0));
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> lines;
  for (const auto& line : GridLines(g)) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
    for (unsigned k = 0; k < 2; ++k) GEOSCoordSeq_setXY_r(h, seq, k, line[k].x, line[k].y);
    // The line string takes ownership of the sequence, so only the line is destroyed later.
    lines.push_back(GEOSGeom_createLineString_r(h, seq));
  }
  int faces = 0;
  for (auto _ : state) {
    GEOSGeometry* out = GEOSPolygonize_r(h, lines.data(), static_cast<unsigned>(lines.size()));
    faces = GEOSGetNumGeometries_r(h, out);
    // GEOSPolygonize_r returns a new collection and leaves the input lines to the caller. Freeing
    // the collection here is part of the measured time.
    GEOSGeom_destroy_r(h, out);
  }
  state.counters["faces"] = faces;
  for (GEOSGeometry* l : lines) GEOSGeom_destroy_r(h, l);
  GEOS_finish_r(h);
}
BENCHMARK(BM_GeosPolygonizeGrid)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

// n closed square arcs with an island in each: 2n polygons nested by a rebuild.
KvtLayer& NestingLayer() {
  // Built on the first call and kept for the life of the program, so a repeated run of the
  // benchmark does not pay for it again.
  static KvtLayer* layer = [] {
    constexpr int kSquares = 50000;
    auto* L = new KvtLayer;
    L->SetCoordType(1);
    L->ReserveArcs(2 * kSquares + 1);
    L->ReservePols(2 * kSquares + 1);
    // The squares fill rows of ceil(sqrt(50000)) = 224. Square 225, for example, lands in column 1
    // of row 1, at (10, 10).
    const int side = static_cast<int>(std::ceil(std::sqrt(kSquares)));
    for (int k = 0; k < kSquares; ++k) {
      const double x = (k % side) * 10.0, y = (k / side) * 10.0;
      // A side of 8 on a pitch of 10 leaves a gap of 2, so neighbouring squares never touch. The
      // island spans 2 to 4 within its square and touches no side of it.
      AddBenchArc(*L, {{x, y}, {x, y + 8}, {x + 8, y + 8}, {x + 8, y}, {x, y}});
      AddBenchArc(*L, {{x + 2, y + 2}, {x + 2, y + 4}, {x + 4, y + 4}, {x + 4, y + 2}, {x + 2, y + 2}});
    }
    L->BuildNodeHash(0, nullptr);
    // Polygon id and arc id are the same number: odd ids are the squares, even ids the islands
    // inside them.
    for (int id = 1; id <= 2 * kSquares; ++id) {
      L->SetTableCount(KIND_POL, id);
      _POL* pol = L->GetPol(id, 1);
      pol->Status = 1;
      pol->nPBA = 1;
      pol->PBA = static_cast<int32_t*>(L->ReallocMem(nullptr, 0, 4));
      pol->PBA[0] = id;
      L->UpdatePolBounds(pol);
    }
    return L;
  }();
  return *layer;
}

void BM_RebuildPolNesting(benchmark::State& state) {
  KvtLayer& L = NestingLayer();
  for (auto _ : state) LayerTopologySteps::RebuildPolNesting(L, 0, nullptr, nullptr);
  state.SetItemsProcessed(state.iterations() * L.GetTableCount(KIND_POL));
}
BENCHMARK(BM_RebuildPolNesting)->Unit(benchmark::kMillisecond)->Iterations(2);

// The hole that 100 x 100 adjacent cells cut: arcs counted by the cells using them.
void BM_TraceRingListAdjacentHoles(benchmark::State& state) {
  KvtLayer* L = GridLayer(100);
  _POLBUILDSTAT st{};
  BuildPolygons(*L, 0, 1, 1, &st, 0x8000000, nullptr);
  // Keyed by the arc id without its sign. A side between two cells is counted twice and an outer
  // side once; 400 of the 20,200 sides lie on the outline.
  std::map<int, int> counts;
  for (int id = 1; id <= L->GetTableCount(KIND_POL); ++id)
    if (const _POL* p = L->GetPol(id, 0))
      for (int k = 0; k < p->nPBA; ++k) ++counts[std::abs(p->PBA[k])];
  std::vector<int> ring;
  for (auto _ : state) {
    ring.clear();
    benchmark::DoNotOptimize(TraceRingList(*L, counts, ring));
  }
  state.counters["ring"] = static_cast<double>(ring.size());
  delete L;
}
BENCHMARK(BM_TraceRingListAdjacentHoles)->Unit(benchmark::kMillisecond);

// A wobbly ring of n points as one closed arc and its polygon.
void BM_PolInnerPoint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  KvtLayer L;
  L.SetCoordType(1);
  L.ReserveArcs(2);
  L.ReservePols(2);
  std::vector<_FPOINT> pts;
  for (int k = 0; k < n; ++k) {
    // The negative angle runs the ring clockwise with y upwards, the same way round as the squares
    // of NestingLayer.
    const double a = -2 * std::numbers::pi * k / n;
    const double r = 1000 * (1 + 0.3 * std::sin(17 * a));
    pts.emplace_back(r * std::cos(a), r * std::sin(a), 0);
  }
  // Copying the first point closes the ring exactly, where computing it again at a full turn could
  // miss by rounding. The arc therefore has n + 1 points.
  pts.push_back(pts.front());
  AddBenchArc(L, pts);
  L.BuildNodeHash(0, nullptr);
  L.SetTableCount(KIND_POL, 1);
  _POL* pol = L.GetPol(1, 1);
  pol->Status = 1;
  pol->nPBA = 1;
  pol->PBA = static_cast<int32_t*>(L.ReallocMem(nullptr, 0, 4));
  pol->PBA[0] = 1;
  L.UpdatePolBounds(pol);
  // Polygon 0 is the root, and its list has to name polygon 1. It is filled by hand because
  // neither BuildPolygons nor RebuildPolNesting runs here.
  _POL* root = L.GetPol(0, 1);
  root->PCH = static_cast<int32_t*>(L.ReallocMem(nullptr, 0, 4));
  root->PCH[0] = 1;
  root->nPCH = 1;
  for (auto _ : state) {
    _FPOINT p;
    benchmark::DoNotOptimize(L.GetPolInnerPoint(1, p, 5, 0));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PolInnerPoint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// n random short two-point arcs in a 1000 x 1000 square, nodes made.
KvtLayer* RandomArcLayer(int n, unsigned seed) {
  auto* L = new KvtLayer;
  L->SetCoordType(1);
  // A fixed seed gives the same arcs on each run of one build, so timings stay comparable.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> at(0, 1000), step(-5, 5);
  L->ReserveArcs(n + 1);
  for (int k = 0; k < n; ++k) {
    const _FPOINT p(at(rng), at(rng));
    // Each step is at most 5 along an axis, so an arc is at most about 7.1 long and may end
    // slightly outside the square.
    AddBenchArc(*L, {p, _FPOINT(p.x + step(rng), p.y + step(rng))});
  }
  L->BuildNodeHash(0, nullptr);
  return L;
}

void BM_MergeTwentyLayers(benchmark::State& state) {
  std::vector<std::unique_ptr<KvtLayer>> sources;
  // Seeds 1 to 20 give each source different arcs; the unique_ptr takes over the layer that
  // RandomArcLayer allocated.
  for (unsigned k = 0; k < 20; ++k) sources.emplace_back(RandomArcLayer(50000, k + 1));
  for (auto _ : state) {
    // A fresh target for each iteration makes the first merge start from an empty layer. Creating
    // and destroying it counts towards the time.
    KvtLayer target;
    target.SetCoordType(1);
    for (auto& s : sources) benchmark::DoNotOptimize(target.MergeLayer(s.get(), 1, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * 20 * 50000);
}
BENCHMARK(BM_MergeTwentyLayers)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SearchNearArcAhead(benchmark::State& state) {
  std::unique_ptr<KvtLayer> L(RandomArcLayer(100000, 99));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(0, 1000), turn(0, 2 * std::numbers::pi);
  std::vector<std::pair<_FPOINT, _FPOINT>> ends;
  for (int k = 0; k < 5000; ++k) {
    const _FPOINT p(at(rng), at(rng));
    const double a = turn(rng);
    // The second point lies one unit behind the end, so the line runs from it through p. With a =
    // 0 and p = (500, 500) it is (499, 500), and ahead means towards larger x.
    ends.emplace_back(p, _FPOINT(p.x - std::cos(a), p.y - std::sin(a)));
  }
  const _FPOINT radii(20, 20);
  int found = 0;
  for (auto _ : state) {
    // Reset for each pass, so the counter reports the hits of one pass over the 5,000 ends, not a
    // sum over iterations.
    found = 0;
    for (const auto& [p, dir] : ends) {
      int arc = 0, segment = 0;
      _FPOINT hit;
      double distance = 0;
      found += SearchNearArc(*L, p, dir, radii, arc, segment, hit, distance, 0, 0, 0, 0, 1.0) ? 1 : 0;
    }
  }
  state.counters["found"] = found;
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_SearchNearArcAhead)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
