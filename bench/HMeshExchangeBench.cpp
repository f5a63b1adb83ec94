// Height grids beside GDAL: reading a 4,000 x 4,000 ESRI ASCII grid beside
// gdal_translate converting the same file, and the contours of a 1,000 x
// 1,000 grid at 20 levels beside gdal_contour (aim: within 2x). Both sides are
// timed by the wall clock, since the GDAL rows run a program; their files are
// written once before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include "bench/BenchTools.h"
#include "elev/KvtHMesh.h"
#include "layer/KvtLayer.h"

namespace {

// Smooth hills between 0 and 1,000 m: many closed and open lines per level.
double HillHeight(int c, int r, int side) {
  const double x = 12.0 * c / side, y = 12.0 * r / side;
  return 500 + 250 * std::sin(x) * std::cos(y) + 200 * std::sin(0.7 * x + 1.3 * y);
}

struct GridFiles {
  std::filesystem::path dir;
  std::string big, small;

  GridFiles() {
    dir = std::filesystem::temp_directory_path() / ("hmesh-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    big = Write("big.asc", 4000);
    small = Write("small.asc", 1000);
  }
  ~GridFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::string Write(const char* name, int side) const {
    const std::string path = (dir / name).string();
    std::ofstream out(path);
    out << "ncols " << side << "\nnrows " << side << "\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
    char number[32];
    for (int r = side - 1; r >= 0; --r) {
      for (int c = 0; c < side; ++c) {
        std::snprintf(number, sizeof number, c ? " %.2f" : "%.2f", HillHeight(c, r, side));
        out << number;
      }
      out << '\n';
    }
    return path;
  }
};

GridFiles& TheGrids() {
  static GridFiles files;
  return files;
}

void BM_ReadAsciiGrid4000(benchmark::State& state) {
  const std::u16string path = std::filesystem::path(TheGrids().big).u16string();
  for (auto _ : state) {
    KvtHMesh mesh;
    if (!mesh.Load(path)) state.SkipWithError("the grid did not load");
  }
}

void BM_GdalTranslate4000(benchmark::State& state) {
  const GridFiles& g = TheGrids();
  const std::string out = (g.dir / "big.tif").string();
  for (auto _ : state)
    if (BenchRunTool({"gdal_translate", "-q", "-of", "GTiff", g.big, out}) != 0) {
      state.SkipWithError("gdal_translate is not installed or failed");
      break;
    }
}

// 20 levels, 50 m apart, from 25 m.
void BM_Contours1000(benchmark::State& state) {
  KvtHMesh mesh;
  if (!mesh.Load(std::filesystem::path(TheGrids().small).u16string())) {
    state.SkipWithError("the grid did not load");
    return;
  }
  for (auto _ : state) {
    KvtLayer layer;
    if (mesh.SetContourLevels(50, 25, 1000) != 1 || mesh.TraceContourEdges(nullptr) != 1 ||
        mesh.JoinContours(&layer, nullptr, -1) != 1) {
      state.SkipWithError("contouring failed");
      break;
    }
    mesh.ClearContourLevels();
    state.counters["lines"] = layer.GetTableCount(KIND_ARC);
  }
}

void BM_GdalContour1000(benchmark::State& state) {
  const GridFiles& g = TheGrids();
  const std::string out = (g.dir / "small.geojson").string();
  for (auto _ : state) {
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    if (BenchRunTool({"gdal_contour", "-q", "-f", "GeoJSON", "-a", "elev", "-i", "50", "-off", "25", g.small, out}) != 0) {
      state.SkipWithError("gdal_contour is not installed or failed");
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_ReadAsciiGrid4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GdalTranslate4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Contours1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GdalContour1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
