// Walking a project's layer tree: 1,000 layers in 50 nested folders (each
// folder inside the one before, 20 layers in each), looked up by tree index
// for every index and by ID for every layer. Index lookups recount the
// sub-folders at every step, so a walk by index grows with depth; a lookup by
// ID scans the tree in order, so a walk by ID grows with the square of the
// layer count. Release build on the shared build machine: about 0.10 ms per
// walk by index and 1.1 ms per walk by ID.
#include <benchmark/benchmark.h>

#include <vector>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"

namespace {

struct Tree {
  KvtMgr project;
  std::vector<int> ids;
  Tree() {
    KvtFolder<KvtLayer>* folder = project.GetLayerFolder();
    for (int f = 0; f < 50; ++f) {
      folder = folder->AddFolder(u"F");
      for (int i = 0; i < 20; ++i) {
        auto* layer = new KvtLayer;
        folder->Add(layer);
        ids.push_back(layer->GetId());
      }
    }
  }
};

Tree& Shared() {
  static Tree tree;
  return tree;
}

void BM_WalkByTreeIndex(benchmark::State& state) {
  Tree& t = Shared();
  const int n = t.project.GetLayerCount();
  for (auto _ : state)
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(t.project.GetLayerAt(i));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WalkByTreeIndex);

void BM_WalkById(benchmark::State& state) {
  Tree& t = Shared();
  for (auto _ : state)
    for (int id : t.ids) benchmark::DoNotOptimize(t.project.GetLayerById(id));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.ids.size()));
}
BENCHMARK(BM_WalkById);

}  // namespace
