// Style-table lookups per feature over a 50-entry table: one pen, the brushes
// of a key (up to 100) and the use count, single-threaded and with 8 threads
// counting into one shared table.
#include <benchmark/benchmark.h>

#include "style/RenderParams.h"

namespace {

constexpr int kEntries = 50;

RenderParams& Table() {
  static RenderParams* table = [] {
    auto* rp = new RenderParams;
    for (int i = 0; i < kEntries; ++i) {
      _ARCPEN pen;
      pen.Range0 = i * 10;
      pen.Range1 = i * 10 + 15;  // neighbours overlap
      rp->AddArcPens(&pen, 1, 0);
      _POLBRUSH brush;
      brush.Range0 = i * 10;
      brush.Range1 = i * 10 + 15;
      rp->AddPolBrushes(&brush, 1, 0);
    }
    rp->RebuildArcPenIndex();
    rp->RebuildPolBrushIndex();
    return rp;
  }();
  return *table;
}

void BM_FindArcPen(benchmark::State& state) {
  RenderParams& rp = Table();
  int key = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RenderParams::FindArcPen(&rp, key, 1));
    key = (key + 37) % (kEntries * 10);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindArcPen);

void BM_FindPolBrushes(benchmark::State& state) {
  RenderParams& rp = Table();
  _POLBRUSH* found[100];
  int key = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RenderParams::FindPolBrushes(&rp, key, found, 100));
    key = (key + 37) % (kEntries * 10);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindPolBrushes);

// Several drawings counting into one table at once.
void BM_AddArcPenUse(benchmark::State& state) {
  RenderParams& rp = Table();
  int key = state.thread_index() * 11;
  for (auto _ : state) {
    rp.AddArcPenUse(key, 25000.0, 1);
    key = (key + 37) % (kEntries * 10);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddArcPenUse)->Threads(1)->Threads(8);

}  // namespace
