// Vector layer hot paths on 1,000,000 arcs: the layer extent, tracing the
// outer ring of a polygon bounded by all of them, and its area.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "layer/KvtLayer.h"
#include "layer/topology/Rings.h"
#include "layer/measure/Areas.h"

namespace {

constexpr int kArcs = 1000000;

// One polygon whose boundary is a circle cut into kArcs two-vertex arcs.
KvtLayer& BigLayer() {
  static KvtLayer* layer = [] {
    auto* L = new KvtLayer;
    L->SetCoordType(1);
    L->ReserveNodes(kArcs + 1);
    L->ReserveArcs(kArcs + 1);
    L->ReservePols(2);
    auto at = [](int i) {
      // The modulus makes at(kArcs) equal at(0) bit for bit; the angle 2 * pi would leave a
      // rounding error and the ring would not close exactly.
      const double a = 2 * std::numbers::pi * (i % kArcs) / kArcs;
      return _FPOINT(1000 * std::cos(a), -1000 * std::sin(a));  // clockwise
    };
    for (int i = 1; i <= kArcs; ++i) {
      // The count is raised first so that element i exists when GetNode asks for it; arcs follow
      // the same order.
      L->SetTableCount(KIND_NODE, i);
      _NODE* n = L->GetNode(i, 1);
      n->Status = 1;
      n->P = at(i - 1);
      L->SetTableCount(KIND_ARC, i);
      _ARC* arc = L->GetArc(i, 1);
      arc->Status = 1;
      arc->N1 = i;
      // Each arc ends at the next arc's start node, and the last wraps round: 1000000 % 1000000 +
      // 1 = 1.
      arc->N2 = i % kArcs + 1;
      arc->nAP = 2;
      // Room for two vertices of 24 bytes each, taken from the layer's own allocator.
      arc->AP = static_cast<_FPOINT*>(L->ReallocMem(nullptr, 0, 48));
      arc->AP[0] = at(i - 1);
      arc->AP[1] = at(i);
      // The bounds come from the vertices, so this follows their assignment.
      L->UpdateArcBounds(arc);
    }
    L->SetTableCount(KIND_POL, 1);
    _POL* pol = L->GetPol(1, 1);
    pol->Status = 1;
    pol->nPBA = kArcs;
    pol->PBA = static_cast<int32_t*>(L->ReallocMem(nullptr, 0, kArcs * 4));
    for (int i = 0; i < kArcs; ++i) pol->PBA[i] = i + 1;
    L->UpdatePolBounds(pol);
    // Polygon 0 is the root; it lists polygon 1 as its only child.
    _POL* root = L->GetPol(0, 1);
    root->nPCH = 1;
    root->PCH = static_cast<int32_t*>(L->ReallocMem(nullptr, 0, 4));
    root->PCH[0] = 1;
    return L;
  }();
  return *layer;
}

void BM_LayerExtent(benchmark::State& state) {
  KvtLayer& L = BigLayer();
  for (auto _ : state) {
    _FRECT box;
    benchmark::DoNotOptimize(L.GetExtent(KIND_ARC, 0, 0, box));
  }
  state.SetItemsProcessed(state.iterations() * kArcs);
}
BENCHMARK(BM_LayerExtent)->Unit(benchmark::kMillisecond);

void BM_LayerRingTrace(benchmark::State& state) {
  KvtLayer& L = BigLayer();
  for (auto _ : state) {
    // New arrays on each pass, so their growth is part of the measured time.
    HxArray<_FPOINT> points;
    HxArray<int> ends;
    benchmark::DoNotOptimize(GetPolParts(L, 1, points, ends, 1, 0));
  }
  state.SetItemsProcessed(state.iterations() * kArcs);
}
BENCHMARK(BM_LayerRingTrace)->Unit(benchmark::kMillisecond);

void BM_LayerPolygonArea(benchmark::State& state) {
  KvtLayer& L = BigLayer();
  for (auto _ : state) {
    double area = 0;
    benchmark::DoNotOptimize(GetPolArea(L, 1, area, 1, -1));
    // The area comes back through a reference, so it is kept alive as well as the return value.
    benchmark::DoNotOptimize(area);
  }
  state.SetItemsProcessed(state.iterations() * kArcs);
}
BENCHMARK(BM_LayerPolygonArea)->Unit(benchmark::kMillisecond);

}  // namespace
