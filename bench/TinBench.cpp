// Triangulating a layer's points beside qhull's qdelaunay on the same points
// in the same run (100,000, 400,000 and 1,000,000 uniform points, 100,000
// clustered ones: the ratios show how both grow), and
// reading a 1,000,000-triangle image with its neighbour and orientation
// passes. The qdelaunay rows run the program on a file written beforehand;
// they are skipped when it is not installed.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "util/HxMemFile.h"

extern char** environ;

namespace {

std::vector<_FPOINT> UniformPoints(int n) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0, 100000);
  std::vector<_FPOINT> out;
  for (int i = 0; i < n; ++i) out.emplace_back(u(rng), u(rng), i);
  return out;
}

std::vector<_FPOINT> ClusteredPoints(int n) {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> u(0, 100000);
  std::normal_distribution<double> g(0, 300);
  std::vector<_FPOINT> centres;
  for (int i = 0; i < 50; ++i) centres.emplace_back(u(rng), u(rng), 0);
  std::vector<_FPOINT> out;
  for (int i = 0; i < n; ++i) {
    const _FPOINT& c = centres[static_cast<size_t>(i) % centres.size()];
    out.emplace_back(c.x + g(rng), c.y + g(rng), i);
  }
  return out;
}

std::unique_ptr<KvtLayer> PointLayer(const std::vector<_FPOINT>& points) {
  auto layer = std::make_unique<KvtLayer>();
  _COORDINFO block = layer->GetCoordInfo();
  block.CoordType = 1;
  block.RectKei = 9;
  static_cast<CoordInfo*>(layer.get())->SetData(block);
  const int n = static_cast<int>(points.size());
  layer->ReservePnts(n + 1);
  layer->SetTableCount(KIND_PNT, n);
  if (KvtDb* db = layer->GetDb(KIND_PNT)) db->SetRecordCount(n);
  for (int i = 0; i < n; ++i) {
    _PNT* p = layer->GetPnt(i + 1, 1);
    p->Status = 1;
    p->SetP(points[static_cast<size_t>(i)]);
  }
  return layer;
}

void Triangulate(benchmark::State& state, const std::vector<_FPOINT>& points) {
  auto layer = PointLayer(points);
  int triangles = 0;
  for (auto _ : state) {
    KvtTin tin;
    tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr);
    triangles = tin.m_nTri;
  }
  state.counters["triangles"] = triangles;
}

// qdelaunay on the same points, its input written to a file before timing.
void Qhull(benchmark::State& state, const std::vector<_FPOINT>& points) {
  char input[] = "/tmp/tinbench-XXXXXX";
  const int fd = mkstemp(input);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  FILE* f = fdopen(fd, "w");
  std::fprintf(f, "2\n%zu\n", points.size());
  for (const auto& p : points) std::fprintf(f, "%.17g %.17g\n", p.x, p.y);
  std::fclose(f);
  for (auto _ : state) {
    const char* argv[] = {"qdelaunay", "Qt", "i", "TI", input, "TO", "/dev/null", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "qdelaunay", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("qdelaunay is not installed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  unlink(input);
}

void BM_TinUniform(benchmark::State& state) { Triangulate(state, UniformPoints(static_cast<int>(state.range(0)))); }
void BM_QhullUniform(benchmark::State& state) { Qhull(state, UniformPoints(static_cast<int>(state.range(0)))); }
void BM_TinClustered100k(benchmark::State& state) { Triangulate(state, ClusteredPoints(100000)); }
void BM_QhullClustered100k(benchmark::State& state) { Qhull(state, ClusteredPoints(100000)); }

void BM_TinReadBinary1M(benchmark::State& state) {
  auto layer = PointLayer(UniformPoints(500000));
  KvtTin tin;
  tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr);
  HxMemFile image(TRUE);
  tin.WriteBinary(&image, nullptr, nullptr);
  for (auto _ : state) {
    image.SeekToBegin();
    KvtTin back;
    back.ReadBinary(&image, nullptr, nullptr);
    back.UpdateNeighbours();
    back.OrientTriangles();
    benchmark::DoNotOptimize(back.m_nTri);
  }
  state.counters["triangles"] = tin.m_nTri;
}

}  // namespace

BENCHMARK(BM_TinUniform)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QhullUniform)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TinClustered100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_QhullClustered100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TinReadBinary1M)->Unit(benchmark::kMillisecond)->Iterations(3);
