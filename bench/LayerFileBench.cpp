// The binary layer image of 1,000,000 arcs of 10 vertices (about 330 MB):
// writing it to a file and reading it back. The read takes one pass over the
// record tables and one read of the bulk, so it should run near the disk's
// sequential speed (bytes per second are reported).
#include <benchmark/benchmark.h>

#include <string>

#include "layer/KvtLayer.h"
#include "util/HxFileBase.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxOpenFile.h"

namespace {

constexpr int kArcs = 1000000;
constexpr int kVertices = 10;

KvtLayer& BigLayer() {
  static KvtLayer* layer = [] {
    auto* L = new KvtLayer;
    L->ReserveArcs(kArcs + 1);
    for (int i = 1; i <= kArcs; ++i) {
      L->SetTableCount(KIND_ARC, i);
      _ARC* arc = L->GetArc(i, 1);
      arc->Status = 1;
      arc->nAP = kVertices;
      arc->AP = static_cast<_FPOINT*>(L->ReallocMem(nullptr, 0, kVertices * sizeof(_FPOINT)));
      for (int v = 0; v < kVertices; ++v) arc->AP[v] = _FPOINT(i, v, 0);
    }
    return L;
  }();
  return *layer;
}

// The benchmark's file, removed when the program ends.
struct BenchFile {
  std::u16string path = HxMakeTempFile(u"layerbench", u".nav");
  ~BenchFile() { HxDeleteFile(path.c_str(), 0); }
};

std::u16string BenchPath() {
  static const BenchFile file;
  return file.path;
}

int64_t FileBytes(const std::u16string& path) {
  CFile* file = HxOpenReadFile(path.c_str());
  if (!file) return 0;
  const int64_t n = static_cast<int64_t>(file->GetLength());
  delete file;
  return n;
}

void BM_WriteLayerFile(benchmark::State& state) {
  KvtLayer& layer = BigLayer();
  for (auto _ : state) {
    if (!layer.Save(BenchPath())) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(BenchPath()));
}
BENCHMARK(BM_WriteLayerFile)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadLayerFile(benchmark::State& state) {
  if (FileBytes(BenchPath()) == 0) BigLayer().Save(BenchPath());
  for (auto _ : state) {
    KvtLayer layer;
    if (!layer.LoadFile(BenchPath())) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(layer.GetArc(kArcs));
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(BenchPath()));
}
BENCHMARK(BM_ReadLayerFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
