// Display-mode copies, as every request makes one (a mode of 100 layer
// records with five fields each, through the binary image), and the
// completion of a short draw order. Reported per copy or completion.
#include <benchmark/benchmark.h>

#include <memory>

#include "project/KvtDispMode.h"
#include "project/KvtDispModeOrder.h"

namespace {

// Times copying a display mode and completing a draw order. Both copy benchmarks read the one mode
// built here on first use, which is never freed, so building it costs no round any time after the
// first call. CopyFrom refills the same target every round, while Clone makes a new object whose
// release is timed too.
KvtDispMode& Source() {
  static KvtDispMode* mode = [] {
    auto* m = new KvtDispMode;
    for (int i = 0; i < 100; ++i) {
      LayerDispMode r;
      r.m_nLayerId = i + 1;
      r.m_strTitle = u"\\Folder\\Layer";
      r.m_strRender = {u"Nodes", u"Arcs", u"Polygons", u"Points", u""};
      for (int f = 0; f < 5; ++f) {
        LayerDispField field;
        field.Name = u"Field";
        field.Order = f;
        // Five fields go into four lists: fields 0 and 4 share list 0, fields 1 to 3 get a list
        // each.
        r.m_Fields[static_cast<size_t>(f % 4)].push_back(field);
      }
      m->AddLayerDispMode(r);
    }
    std::vector<_KvtPaintDrawOrder> order;
    SetDefaultDrawOrder(order);
    m->SetDrawOrder(order);
    return m;
  }();
  return *mode;
}

void BM_CopyFrom(benchmark::State& state) {
  KvtDispMode& source = Source();
  KvtDispMode copy;
  for (auto _ : state) {
    copy.CopyFrom(&source);
    benchmark::DoNotOptimize(copy.GetLayerDispCount());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyFrom)->Unit(benchmark::kMicrosecond);

void BM_Clone(benchmark::State& state) {
  KvtDispMode& source = Source();
  for (auto _ : state) {
    std::unique_ptr<KvtDispMode> clone(source.Clone(kDispModeAll));
    benchmark::DoNotOptimize(clone.get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Clone)->Unit(benchmark::kMicrosecond);

void BM_CompleteDrawOrder(benchmark::State& state) {
  const std::vector<_KvtPaintDrawOrder> partial = {{0, 0, 101}, {1, 0, 2}, {0, 0, 999}};
  for (auto _ : state) {
    // Completion works in place, so every round needs a fresh copy of the three entries; this
    // small copy is part of the time.
    std::vector<_KvtPaintDrawOrder> order = partial;
    CompleteDrawOrder(order);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompleteDrawOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
