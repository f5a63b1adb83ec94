// Editing a vector layer: rebuilding the nodes of 1,000,000 arcs (a grid of
// streets added one by one, every arc with nodes of its own, then the same
// rebuild again over nodes that are already shared), and adding arcs.
#include <benchmark/benchmark.h>

#include <memory>

#include "layer/KvtLayer.h"

namespace {

constexpr int kSide = 708;  // 2 x 708 x 707 = 1,001,112 arcs

// A street grid of two-vertex arcs at 10 m spacing, each added with AddArc.
std::unique_ptr<KvtLayer> GridLayer() {
  auto L = std::make_unique<KvtLayer>();
  L->SetCoordType(1);
  L->ReserveArcs(2 * kSide * (kSide - 1) + 1);
  L->ReserveNodes(4 * kSide * (kSide - 1) + 1);
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j + 1 < kSide; ++j) {
      const _FPOINT across[] = {_FPOINT(j * 10.0, i * 10.0, 0), _FPOINT(j * 10.0 + 10, i * 10.0, 0)};
      const _FPOINT up[] = {_FPOINT(i * 10.0, j * 10.0, 0), _FPOINT(i * 10.0, j * 10.0 + 10, 0)};
      L->AddArc(across, 2, 0);
      L->AddArc(up, 2, 0);
    }
  }
  return L;
}

void BM_BuildNodeHashFromFreshNodes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<KvtLayer> L = GridLayer();
    state.ResumeTiming();
    benchmark::DoNotOptimize(L->BuildNodeHash(0, nullptr));
    state.PauseTiming();
    state.counters["nodes"] = L->CountNodes();
    L.reset();
    state.ResumeTiming();
  }
  state.counters["arcs"] = 2.0 * kSide * (kSide - 1);
}
BENCHMARK(BM_BuildNodeHashFromFreshNodes)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BuildNodeHashOverSharedNodes(benchmark::State& state) {
  std::unique_ptr<KvtLayer> L = GridLayer();
  L->BuildNodeHash(0, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(L->BuildNodeHash(0, nullptr));
  state.counters["arcs"] = L->CountArcs();
}
BENCHMARK(BM_BuildNodeHashOverSharedNodes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddArc(benchmark::State& state) {
  KvtLayer L;
  L.SetCoordType(1);
  double x = 0;
  for (auto _ : state) {
    const _FPOINT v[] = {_FPOINT(x, 0, 0), _FPOINT(x + 1, 5, 0), _FPOINT(x + 2, 0, 0)};
    benchmark::DoNotOptimize(L.AddArc(v, 3, 0));
    x += 3;
  }
}
BENCHMARK(BM_AddArc);

}  // namespace
