// Triangulating a layer's points beside qhull's qdelaunay on the same points
// in the same run (100,000, 400,000 and 1,000,000 uniform points, 100,000
// and 1,000,000 in Gaussian clusters, 100,000 strewn along a few lines: the
// ratios show how both grow), and
// reading a 1,000,000-triangle image with its neighbour and orientation
// passes. The qdelaunay rows run the program on a file written beforehand;
// they are skipped when it is not installed.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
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
  // The fixed seed gives both programs identical points although each benchmark generates its own.
  // A smaller set is also the beginning of a larger one.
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
    // Points are dealt to the 50 centres in turn, so 100,000 points put 2,000 in each cluster.
    // With a spread of 300 around a centre, some may fall outside the square.
    const _FPOINT& c = centres[static_cast<size_t>(i) % centres.size()];
    out.emplace_back(c.x + g(rng), c.y + g(rng), i);
  }
  return out;
}

// Points jittered by a centimetre about five long lines across the square.
std::vector<_FPOINT> LinePoints(int n) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 100000), jitter(-0.01, 0.01);
  // Each row holds x and y of one end, then x and y of the other.
  double ends[5][4];
  for (auto& e : ends)
    for (double& v : e) v = u(rng);
  std::vector<_FPOINT> out;
  for (int i = 0; i < n; ++i) {
    const double* e = ends[i % 5];
    // t runs from 0 to 1 along the line. From (0, 0) to (100000, 50000), t = 0.5 gives (50000,
    // 25000), moved by at most 0.01 on each axis. The points are thus nearly collinear, a hard
    // case for triangulation.
    const double t = u(rng) / 100000;
    out.emplace_back(e[0] + t * (e[2] - e[0]) + jitter(rng), e[1] + t * (e[3] - e[1]) + jitter(rng), i);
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
  // Point numbers start at 1, so n points need n + 1 slots; points[0] becomes point 1.
  layer->ReservePnts(n + 1);
  layer->SetTableCount(KIND_PNT, n);
  // A layer with an attribute database gets one record per point, keeping the two counts equal.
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
    // A new tin for each pass makes every build start from nothing; its destruction is timed too.
    // The layer is built once, outside the timing.
    KvtTin tin;
    tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr);
    triangles = tin.m_nTri;
  }
  state.counters["triangles"] = triangles;
}

// qdelaunay on the same points, its input written to a file before timing.
void Qhull(benchmark::State& state, const std::vector<_FPOINT>& points) {
  // mkstemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char input[] = "/tmp/tinbench-XXXXXX";
  const int fd = mkstemp(input);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  FILE* f = fdopen(fd, "w");
  std::fprintf(f, "2\n%zu\n", points.size());
  // 17 significant digits bring each double back exactly, so qdelaunay sees the same x and y as
  // our code. The height is left out because the input is declared two-dimensional.
  for (const auto& p : points) std::fprintf(f, "%.17g %.17g\n", p.x, p.y);
  // Closing flushes the buffered text and closes fd as well; it has to happen before the program
  // reads the file.
  std::fclose(f);
  // The program's own CPU time (the benchmark's CPU column counts this process only).
  auto childCpuMs = [] {
    rusage r{};
    // The total covers only children already waited for, and all of them since the process began.
    // That is why the loop calls waitpid and why cpu0 is subtracted. Seconds and microseconds
    // become milliseconds: 2 s and 500,000 us give 2500.
    getrusage(RUSAGE_CHILDREN, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
  };
  const double cpu0 = childCpuMs();
  for (auto _ : state) {
    // The result goes to /dev/null, so no output file is written, but starting the process and
    // parsing the text input are part of the measured time.
    const char* argv[] = {"qdelaunay", "Qt", "i", "TI", input, "TO", "/dev/null", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "qdelaunay", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("qdelaunay is not installed");
      // Leaving the loop rather than the function lets the unlink at the end still remove the
      // input file.
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  if (state.iterations() > 0) state.counters["qdelaunay_cpu_ms"] = (childCpuMs() - cpu0) / state.iterations();
  unlink(input);
}

void BM_TinUniform(benchmark::State& state) { Triangulate(state, UniformPoints(static_cast<int>(state.range(0)))); }
void BM_QhullUniform(benchmark::State& state) { Qhull(state, UniformPoints(static_cast<int>(state.range(0)))); }
void BM_TinClustered100k(benchmark::State& state) { Triangulate(state, ClusteredPoints(100000)); }
void BM_QhullClustered100k(benchmark::State& state) { Qhull(state, ClusteredPoints(100000)); }
void BM_TinClustered1M(benchmark::State& state) { Triangulate(state, ClusteredPoints(1000000)); }
void BM_QhullClustered1M(benchmark::State& state) { Qhull(state, ClusteredPoints(1000000)); }
void BM_TinLines100k(benchmark::State& state) { Triangulate(state, LinePoints(100000)); }
void BM_QhullLines100k(benchmark::State& state) { Qhull(state, LinePoints(100000)); }

void BM_TinReadBinary1M(benchmark::State& state) {
  // A planar triangulation has just under two triangles per point, so 500,000 points yield nearly
  // 1,000,000 triangles.
  auto layer = PointLayer(UniformPoints(500000));
  KvtTin tin;
  tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr);
  HxMemFile image(TRUE);
  tin.WriteBinary(&image, nullptr, nullptr);
  for (auto _ : state) {
    // Writing the image and each read leave the position past the data, so every pass must rewind
    // first.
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

// The sizes stand at 1 : 4 : 10, so a time that grows faster than that shows more than linear
// cost. Each qdelaunay row repeats the sizes and iteration count of its partner.
BENCHMARK(BM_TinUniform)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QhullUniform)->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TinClustered100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_QhullClustered100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TinClustered1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QhullClustered1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TinLines100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_QhullLines100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TinReadBinary1M)->Unit(benchmark::kMillisecond)->Iterations(3);
