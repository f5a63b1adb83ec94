// Importing a 20 MB GeoJSON file (points, lines and polygons with holes,
// five properties each), a 5 MB TopoJSON file and 10^6 point features into
// a layer, beside GDAL's ogr2ogr converting the same files into a
// GeoPackage and into its Memory driver, in the same run. The ratio is what
// counts. Peak resident memory is reported as counters: peak_MB (ours: this
// process so far, the test data made in it included; GDAL's: the ogr2ogr
// process), and for ours import_peak_MB, the growth of the peak while a
// forked child imports the file once, with x_file, that growth over the
// file's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchOgr.h"
#include "BenchTools.h"
#include "layer/KvtLayer.h"
#include "shape/json/GeoJsonExport.h"
#include "shape/json/GeoJsonReader.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

struct Files {
  fs::path dir;
  std::string geojson, topojson, points;
  Files() {
    dir = fs::temp_directory_path() / ("geojson_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    geojson = (dir / "big.geojson").string();
    topojson = (dir / "big.topojson").string();
    std::ofstream out(geojson, std::ios::binary);
    out << "{\"type\":\"FeatureCollection\",\"features\":[\n";
    const char* kinds[] = {"river", "road", "park"};
    size_t bytes = 0;
    char buf[1024];
    for (int i = 0; bytes < 20u << 20; ++i) {
      const double x = 139 + (i % 1000) * 0.001, y = 35 + (i / 1000) * 0.001;
      int n = 0;
      if (i % 3 == 0) {
        n = std::snprintf(buf, sizeof buf,
                          "%s{\"type\":\"Feature\",\"id\":%d,\"properties\":{\"name\":\"point %d\",\"kind\":\"%s\","
                          "\"n\":%d,\"v\":%.3f,\"ok\":true},\"geometry\":{\"type\":\"Point\",\"coordinates\":[%.9f,%.9f]}}\n",
                          i ? "," : "", i, i, kinds[i % 3], i, i * 0.5, x, y);
      } else if (i % 3 == 1) {
        n = std::snprintf(buf, sizeof buf,
                          ",{\"type\":\"Feature\",\"id\":%d,\"properties\":{\"name\":\"line %d\",\"kind\":\"%s\",\"n\":%d,"
                          "\"v\":%.3f,\"ok\":false},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[%.9f,%.9f],"
                          "[%.9f,%.9f],[%.9f,%.9f],[%.9f,%.9f]]}}\n",
                          i, i, kinds[i % 3], i, i * 0.5, x, y, x + 0.0003, y + 0.0001, x + 0.0006, y, x + 0.0009,
                          y + 0.0002);
      } else {
        n = std::snprintf(buf, sizeof buf,
                          ",{\"type\":\"Feature\",\"id\":%d,\"properties\":{\"name\":\"area %d\",\"kind\":\"%s\",\"n\":%d,"
                          "\"v\":%.3f,\"ok\":true},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[%.9f,%.9f],"
                          "[%.9f,%.9f],[%.9f,%.9f],[%.9f,%.9f],[%.9f,%.9f]],[[%.9f,%.9f],[%.9f,%.9f],[%.9f,%.9f],"
                          "[%.9f,%.9f]]]}}\n",
                          i, i, kinds[i % 3], i, i * 0.5, x, y, x, y + 0.0008, x + 0.0008, y + 0.0008, x + 0.0008, y, x,
                          y, x + 0.0002, y + 0.0002, x + 0.0002, y + 0.0004, x + 0.0004, y + 0.0004, x + 0.0002,
                          y + 0.0002);
      }
      out.write(buf, n);
      bytes += static_cast<size_t>(n);
    }
    out << "]}\n";
    out.close();
    // The TopoJSON file: a quarter of the same data through our quantised writer.
    std::ifstream in(geojson, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t cut = text.find("\n,", text.size() / 4);
    text = text.substr(0, cut) + "]}\n";
    GeoJsonReader r;
    r.ImportText(text, u"big.geojson", nullptr);
    std::unique_ptr<KvtLayer> layer = r.TakeLayer();
    GeoJsonExportOptions o;
    if (layer) TopoJsonExport(o, HxU16FromUtf8(topojson), 1e-7, 1e-7, *layer);
    points = (dir / "points.geojson").string();
    std::ofstream pts(points, std::ios::binary);
    pts << "{\"type\":\"FeatureCollection\",\"features\":[\n";
    for (int i = 0; i < 1000000; ++i) {
      const int n = std::snprintf(buf, sizeof buf,
                                  "%s{\"type\":\"Feature\",\"properties\":{\"id\":%d,\"v\":%.3f},\"geometry\":"
                                  "{\"type\":\"Point\",\"coordinates\":[%.9f,%.9f]}}\n",
                                  i ? "," : "", i, i * 0.5, 139 + (i % 1000) * 1e-3, 35 + (i / 1000) * 1e-3);
      pts.write(buf, n);
    }
    pts << "]}\n";
  }
  ~Files() { fs::remove_all(dir); }
};

Files& TheFiles() {
  static Files f;
  return f;
}

// Resident bytes of this process now.
double ResidentMb() {
  std::ifstream in("/proc/self/statm");
  double size = 0, resident = 0;
  in >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The growth of the peak resident size, in MB, while a forked child imports
// the file once (-1 when it failed).
double ImportPeakMb(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Freed pages of the parent's earlier work back to the system, and the
    // peak resident size started again from what is left.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double base = ResidentMb();
    double growth = -1;
    GeoJsonReader r;
    if (r.Import(HxU16FromUtf8(path), nullptr)) {
      std::unique_ptr<KvtLayer> layer = r.TakeLayer();
      rusage u{};
      getrusage(RUSAGE_SELF, &u);
      growth = u.ru_maxrss / 1024.0 - base;
    }
    (void)!write(fds[1], &growth, sizeof growth);
    _exit(0);
  }
  close(fds[1]);
  double growth = -1;
  if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return growth;
}

void Import(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    GeoJsonReader r;
    if (!r.Import(HxU16FromUtf8(path), nullptr)) state.SkipWithError("import failed");
    std::unique_ptr<KvtLayer> layer = r.TakeLayer();
    benchmark::DoNotOptimize(layer.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
  state.counters["peak_MB"] = BenchPeakMbSelf();
  const double growth = ImportPeakMb(path);
  state.counters["import_peak_MB"] = growth;
  state.counters["x_file"] = growth / (static_cast<double>(fs::file_size(path)) / (1 << 20));
}

void BM_ImportGeoJson20MB(benchmark::State& s) { Import(s, TheFiles().geojson); }
void BM_Ogr2ogrGeoJsonToGpkg(benchmark::State& s) { BenchOgr2ogr(s, TheFiles().geojson, "GPKG", TheFiles().dir); }
void BM_Ogr2ogrGeoJsonToMemory(benchmark::State& s) { BenchOgr2ogr(s, TheFiles().geojson, "Memory", TheFiles().dir); }
void BM_ImportTopoJson(benchmark::State& s) { Import(s, TheFiles().topojson); }
void BM_Ogr2ogrTopoJsonToGpkg(benchmark::State& s) { BenchOgr2ogr(s, TheFiles().topojson, "GPKG", TheFiles().dir); }
void BM_Ogr2ogrTopoJsonToMemory(benchmark::State& s) { BenchOgr2ogr(s, TheFiles().topojson, "Memory", TheFiles().dir); }
void BM_ImportMillionPoints(benchmark::State& s) { Import(s, TheFiles().points); }
void BM_Ogr2ogrMillionPointsToMemory(benchmark::State& s) { BenchOgr2ogr(s, TheFiles().points, "Memory", TheFiles().dir); }

}  // namespace

BENCHMARK(BM_ImportGeoJson20MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ogr2ogrGeoJsonToGpkg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ogr2ogrGeoJsonToMemory)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportTopoJson)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ogr2ogrTopoJsonToGpkg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ogr2ogrTopoJsonToMemory)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ogr2ogrMillionPointsToMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
