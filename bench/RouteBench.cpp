// Route searches on a grid network of about 100,000 arcs: a far-corner
// shortest route with length costs and with a cost field, each beside a
// binary-heap Dijkstra over the same network in the same run (the aim: the
// frontier rounds within 3x of it; the rounds are recorded), network
// preparation of the grid with 1% of its arcs cut apart, and round trips of
// 50 stops on the grid (the engine alone, and the whole search from the
// slot set). Node rebuilds have their benchmark in LayerEditBench.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "db/KvtDb.h"
#include "layer/route/HxTspGaRoad.h"
#include "layer/KvtLayer.h"
#include "layer/route/Route.h"
#include "layer/route/NetSlotSet.h"
#include "project/KvtMgr.h"
#include "project/TspGaOptions.h"
#include "layer/measure/Areas.h"

namespace {

// Builds a square grid network and runs the layer's route, tour and joining code on it. The grid
// without gaps is made once and shared by the route and tour benchmarks, while network preparation
// gets a new cut grid for each iteration. Node and arc IDs start at 1, and a node lists its arcs
// as signed IDs, which the Dijkstra relies on to find the far end. Random generators have fixed
// seeds, so costs and stops repeat from run to run.
constexpr int kSide = 224;  // 224 x 224 nodes, 2 x 224 x 223 = 99,904 arcs

// Appends a node and returns its ID, which is the new table count. The table has to grow first, so
// that GetNode finds the new entry.
int BenchNode(KvtLayer& layer, double x, double y) {
  const int id = layer.GetTableCount(KIND_NODE) + 1;
  layer.SetTableCount(KIND_NODE, id);
  _NODE* n = layer.GetNode(id, 1);
  n->Status = 1;
  n->P = _FPOINT(x, y, 0);
  return id;
}

// Appends one reference to the node's list. The block grows by one 4-byte entry per call and may
// move, so the pointer is stored back before the write.
void BenchLink(KvtLayer& layer, int node, int ref) {
  _NODE* n = layer.GetNode(node, 1);
  n->A = static_cast<int32_t*>(layer.ReallocMem(n->A, n->nA * 4, (n->nA + 1) * 4));
  n->A[n->nA++] = ref;
}

// Appends a straight arc of two vertices. The bounds are computed after both vertices are in
// place.
int BenchArc(KvtLayer& layer, int n1, int n2, const _FPOINT& a, const _FPOINT& b, int link) {
  const int id = layer.GetTableCount(KIND_ARC) + 1;
  layer.SetTableCount(KIND_ARC, id);
  _ARC* arc = layer.GetArc(id, 1);
  arc->Status = 1;
  arc->N1 = n1;
  arc->N2 = n2;
  arc->nAP = 2;
  arc->AP = static_cast<_FPOINT*>(layer.ReallocMem(nullptr, 0, 2 * sizeof(_FPOINT)));
  arc->AP[0] = a;
  arc->AP[1] = b;
  layer.UpdateArcBounds(arc);
  if (link) {
    // The start node gets the ID as it is and the end node gets it negated. This works because no
    // arc has ID 0, which could not carry a sign.
    BenchLink(layer, n1, id);
    BenchLink(layer, n2, -id);
  }
  return id;
}

// The grid; with `gaps`, every hundredth arc is cut in two halves 0.05
// apart, each ending at a dangling node of its own.
KvtLayer* NewGrid(int gaps) {
  // The reserves cover the cut grid too. Of 99,904 arcs 999 are cut, each adding two nodes and one
  // arc: 52,174 nodes against 52,685 reserved, and 100,903 arcs against 102,861.
  auto* l = new KvtLayer;
  l->SetCoordType(1);
  const _FPOINT corners[4] = {{0, 0}, {0, kSide - 1.0}, {kSide - 1.0, kSide - 1.0}, {kSide - 1.0, 0}};
  l->SetCorners(corners);
  l->ReserveNodes(kSide * kSide + kSide * kSide / 20 + 1);
  l->ReserveArcs(2 * kSide * kSide + kSide * kSide / 20 + 1);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) BenchNode(*l, x, y);
  // Must match the order of the BenchNode loop above, row by row from 1: (0, 0) is node 1 and
  // (223, 223) is node 50,176, which is kSide * kSide.
  auto node = [](int x, int y) { return y * kSide + x + 1; };
  int count = 0;
  auto arc = [&](int a, double ax, double ay, int b, double bx, double by) {
    if (gaps && ++count % 100 == 0) {
      // Grid arcs are one unit long, so the halves end at 0.475 and 0.525. Both keep the direction
      // of the uncut arc, from a to b.
      const _FPOINT m1(ax + (bx - ax) * 0.475, ay + (by - ay) * 0.475), m2(ax + (bx - ax) * 0.525, ay + (by - ay) * 0.525);
      BenchArc(*l, a, BenchNode(*l, m1.x, m1.y), {ax, ay}, m1, 1);
      BenchArc(*l, BenchNode(*l, m2.x, m2.y), b, m2, {bx, by}, 1);
    } else {
      BenchArc(*l, a, b, {ax, ay}, {bx, by}, 1);
    }
  };
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      if (x + 1 < kSide) arc(node(x, y), x, y, node(x + 1, y), x + 1, y);
      if (y + 1 < kSide) arc(node(x, y), x, y, node(x, y + 1), x, y + 1);
    }
  KvtDb* table = l->GetDb(KIND_ARC);
  // One record per arc, with the arc's ID as record number. The count is taken after the grid is
  // complete, so halves of cut arcs get a cost as well.
  table->SetRecordCount(l->GetTableCount(KIND_ARC));
  table->AddFieldNamed(4, u"Cost", 0, 0);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> cost(1, 3);
  for (int a = 1; a <= l->GetTableCount(KIND_ARC); ++a) table->SetDouble(0, a, cost(rng));
  l->GetDb(KIND_NODE)->SetRecordCount(l->GetTableCount(KIND_NODE));
  return l;
}

// The grid without gaps, with a real cost field (0) from 1 to 3 on every arc.
KvtLayer& Grid() {
  static KvtLayer* layer = NewGrid(0);
  return *layer;
}

// The grid as the one entry of a slot set.
class GridSlotSet : public NetSlotSet {
public:
  int GetEntryCount() override { return 1; }
  int GetEntry(int index, NetSlotEntry& out) override {
    if (index != 0) return 0;
    out.coordType = 1;
    // The grid's opposite corners, (0, 0) and (223, 223), serve for both pairs.
    out.planeCorners[0] = out.degCorners[0] = _FPOINT(0, 0);
    out.planeCorners[1] = out.degCorners[1] = _FPOINT(kSide - 1.0, kSide - 1.0);
    out.arcCount = Grid().GetTableCount(KIND_ARC);
    return 1;
  }
  // Hands out the shared grid each time, not a new layer, so the searches work on the same network
  // as the other benchmarks.
  KvtLayer* LoadLayer(int index) override { return index == 0 ? &Grid() : nullptr; }
};

// Binary-heap Dijkstra with the same arc costs (length, or length x field 0).
double HeapDijkstra(KvtLayer& layer, int start, int end, int useField) {
  const int nodes = layer.GetTableCount(KIND_NODE);
  KvtDb* table = layer.GetDb(KIND_ARC);
  std::vector<double> dist(static_cast<size_t>(nodes) + 1, 1e30);
  using Item = std::pair<double, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  dist[start] = 0;
  heap.push({0, start});
  while (!heap.empty()) {
    const auto [d, p] = heap.top();
    heap.pop();
    if (p == end) return d;
    // A node is pushed again whenever its distance drops, and older entries stay in the heap. An
    // entry above the stored distance is such a leftover.
    if (d > dist[p]) continue;
    const _NODE* n = layer.GetNode(p, 0);
    for (int k = 0; k < n->nA; ++k) {
      const int a = std::abs(n->A[k]);
      const _ARC* arc = layer.GetArc(a, 0);
      double length = 0;
      GetArcLength(layer, a, length, nullptr);
      const double c = useField ? length * table->GetDouble(0, a, 10) : length;
      // A positive reference means that p is the arc's start, so the other end is N2; a negative
      // one leads to N1. Arcs are thus walked both ways at the same cost.
      const int q = n->A[k] > 0 ? arc->N2 : arc->N1;
      if (d + c < dist[q]) {
        dist[q] = d + c;
        heap.push({dist[q], q});
      }
    }
  }
  return dist[end];
}

void BM_FarCornerRoute(benchmark::State& state) {
  KvtLayer& layer = Grid();
  const int useField = static_cast<int>(state.range(0));
  RouteSettings s;
  if (useField) {
    s.costField = 0;
    s.costMode = 2;
  }
  // The last grid node. From node 1 a shortest way takes 223 + 223 = 446 arcs.
  const int end = kSide * kSide;
  int rounds = 0;
  for (auto _ : state) {
    // A new search per iteration puts Setup inside the timing, just as the Dijkstra pays for its
    // distance array each time.
    _ROUTESEARCH search;
    search.Setup(&layer, s, 0, nullptr);
    search.labels[1] = 0;
    search.target = end;
    rounds = search.Relax(1);
    benchmark::DoNotOptimize(search.labels.data());
  }
  HxArray<int> nodes;
  double cost = 0;
  // Run once outside the timed loop, to report a route cost that can be held against the "cost"
  // counter of BM_FarCornerDijkstra for the same argument.
  layer.FindRoute(1, end, nodes, &cost, s.costField, s.costMode, 0, 0, 0, 0, nullptr, nullptr);
  state.counters["rounds"] = rounds;
  state.counters["cost"] = cost;
}
BENCHMARK(BM_FarCornerRoute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FarCornerDijkstra(benchmark::State& state) {
  KvtLayer& layer = Grid();
  double length = 0;
  for (auto _ : state) {
    length = HeapDijkstra(layer, 1, kSide * kSide, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(length);
  }
  state.counters["cost"] = length;
}
BENCHMARK(BM_FarCornerDijkstra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TourOfFiftyStops(benchmark::State& state) {
  KvtLayer& layer = Grid();
  std::mt19937 rng(8);
  HxArray<_FPOINT> points;
  SvTspGaImpl ga;
  // The entries before and after the stops, -1 and 50, are both node 1, so the tour starts and
  // ends at the grid's first corner.
  ga.StopNodes[-1] = 1;
  ga.StopNodes[50] = 1;
  for (int i = 0; i < 50; ++i) {
    const int node = 1 + static_cast<int>(rng() % (kSide * kSide));
    // StopNodes and points are filled in step: entry i of both means the same stop. The draw gives
    // 1 to 50,176, all valid grid nodes, and may repeat one.
    ga.StopNodes[i] = node;
    points.Add(layer.GetNode(node, 0)->P);
  }
  for (auto _ : state) {
    // Seeding before each Setup makes every iteration run the same search.
    ga.SetSeed(1);
    benchmark::DoNotOptimize(ga.Setup(&layer, points, 100, nullptr));
  }
  state.counters["length"] = ga.GetBest(nullptr);
}
BENCHMARK(BM_TourOfFiftyStops)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PrepareNetwork(benchmark::State& state) {
  int joins = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // PrepareNetwork changes the layer it joins, so each iteration needs a freshly cut grid, built
    // while the clock is stopped.
    std::unique_ptr<KvtLayer> layer(NewGrid(1));
    state.ResumeTiming();
    // The 0.1 passed here lies above the 0.05 gap between two halves and well below the grid
    // spacing of 1.
    joins = layer->PrepareNetwork(0, 0.1, 0, 0, nullptr, nullptr);
  }
  state.counters["joins"] = joins;
}
BENCHMARK(BM_PrepareNetwork)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SolveTourOfFiftyStops(benchmark::State& state) {
  GridSlotSet set;
  KvtMgr project;
  std::mt19937 rng(8);
  HxArray<_FPOINT> stops;
  for (int i = 0; i < 50; ++i)
    stops.Add(_FPOINT(static_cast<double>(rng() % kSide), static_cast<double>(rng() % kSide), i + 1.0));
  int result = 0;
  double length = 0;
  for (auto _ : state) {
    TspGaOptions options;
    // The options receive a pointer to the set, which is declared outside the loop and so outlives
    // them.
    options.SetSlotSet(&set);
    options.SetSeed(1);
    HxArray<int> order;
    HxArray<_FPOINT> route;
    HxArray<double> legs;
    result = options.SolveTour(&project, {0, 0}, {0, 0}, stops, order, route, legs, nullptr);
    // Reset in each iteration, so the counter shows the legs of the last tour alone.
    length = 0;
    for (int k = 0; k < legs.GetSize(); ++k) length += legs[k];
  }
  state.counters["result"] = result;
  state.counters["length"] = length;
}
BENCHMARK(BM_SolveTourOfFiftyStops)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
