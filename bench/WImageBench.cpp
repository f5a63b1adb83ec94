// Building a tiled image store from a large picture, and cutting a window out
// of it, beside GDAL doing the same as processes: gdal_translate to a tiled
// deflate GeoTIFF and gdaladdo -r average for the zoom-out levels, and
// gdal_translate -srcwin for the window. The picture is an 8192 x 6144 RGB
// BMP file that both sides read; the store gets 8 levels, the GeoTIFF 7
// overviews (2 to 128). A process start of gdalinfo --version stands beside
// them, so the ratios can be read with and without it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "coord/CoordInfo.h"
#include "image/KvtWImage.h"

namespace {

constexpr int kW = 8192, kH = 6144;
constexpr uint32_t kStride = kW * 3;
constexpr int kStrip = 256;

std::filesystem::path Folder() {
  static const std::filesystem::path p = [] {
    const std::filesystem::path f = std::filesystem::temp_directory_path() / "kvt_wimagebench";
    std::filesystem::create_directories(f);
    return f;
  }();
  return p;
}

std::string Path(const char* name) { return (Folder() / name).string(); }
std::u16string Wide(const std::string& s) { return std::filesystem::path(s).u16string(); }

BITMAPINFOHEADER StripHeader(int rows) {
  BITMAPINFOHEADER h{};
  h.biSize = 40, h.biWidth = kW, h.biHeight = rows, h.biPlanes = 1, h.biBitCount = 24;
  h.biSizeImage = kStride * rows;
  return h;
}

// The picture: smooth colour fields with fine lines and noise, so that the
// tiles neither vanish under deflate nor all look alike.
const std::string& Source() {
  static const std::string path = [] {
    const std::string p = Path("source.bmp");
    std::ofstream out(p, std::ios::binary);
    const uint32_t size = 54 + kStride * kH, off = 54;
    uint8_t head[14] = {'B', 'M'};
    std::memcpy(head + 2, &size, 4);
    std::memcpy(head + 10, &off, 4);
    BITMAPINFOHEADER h = StripHeader(kH);
    out.write(reinterpret_cast<const char*>(head), 14);
    out.write(reinterpret_cast<const char*>(&h), 40);
    std::vector<uint8_t> row(kStride);
    uint32_t seed = 12345;
    for (int y = kH - 1; y >= 0; --y) {  // bottom row first
      for (int x = 0; x < kW; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 29);
        const bool line = x % 509 == 0 || y % 313 == 0;
        row[3 * x] = uint8_t(line ? 20 : ((x / 16) * 7 + noise) & 0xFF);
        row[3 * x + 1] = uint8_t(line ? 20 : ((y / 16) * 5 + noise) & 0xFF);
        row[3 * x + 2] = uint8_t(line ? 200 : (((x + y) / 64) * 3) & 0xFF);
      }
      out.write(reinterpret_cast<const char*>(row.data()), kStride);
    }
    return p;
  }();
  return path;
}

_COORDINFO Frame() {
  CoordInfo frame;
  frame.SetCoordType(1);
  frame.SetBounds(_FRECT(0, 0, kW, kH));
  return frame.GetCoordInfo();
}

// The store from the BMP file: level 0 pasted strip by strip, then its levels.
bool BuildStore(const std::string& path, int code, int direct) {
  KvtWImage store;
  store.SetDirectWrite(direct);
  if (!store.Create(Wide(path), Frame(), kW, kH, 24, 0, nullptr, code, 1 | 2, nullptr, nullptr)) return false;
  std::ifstream in(Source(), std::ios::binary);
  in.seekg(54);
  std::vector<uint8_t> rows(size_t(kStride) * kStrip);
  const BITMAPINFOHEADER h = StripHeader(kStrip);
  // The file's rows run bottom-up: each strip lies kStrip rows above the last.
  for (int y = 0; y < kH; y += kStrip) {
    in.read(reinterpret_cast<char*>(rows.data()), std::streamsize(rows.size()));
    if (!in || !store.PutImage(&h, rows.data(), 0, y, nullptr)) return false;
  }
  if (!store.BuildPyramid(nullptr)) return false;
  store.Close();
  return true;
}

void OursBuild(benchmark::State& state) {
  const int code = int(state.range(0)), direct = int(state.range(1));
  const std::string out = Path("ours.wnai");
  Source();
  for (auto _ : state)
    if (!BuildStore(out, code, direct)) state.SkipWithError("store not built");
  state.counters["MB"] = double(std::filesystem::file_size(out)) / 1e6;
}

void GdalBuild(benchmark::State& state) {
  const std::string out = Path("gdal.tif");
  Source();
  for (auto _ : state) {
    std::filesystem::remove(out);
    if (BenchRunTool({"gdal_translate", "-q", "-co", "TILED=YES", "-co", "COMPRESS=DEFLATE", Source(), out}) != 0 ||
        BenchRunTool({"gdaladdo", "-q", "-r", "average", out, "2", "4", "8", "16", "32", "64", "128"}) != 0)
      state.SkipWithError("gdal_translate / gdaladdo failed");
  }
  state.counters["MB"] = double(std::filesystem::file_size(out)) / 1e6;
}

// The zoom-out levels alone: our finishing pass (which also packs and
// compresses level 0) beside gdaladdo on a tiled deflate GeoTIFF.
void OursLevels(benchmark::State& state) {
  const std::string out = Path("levels.wnai");
  Source();
  std::vector<uint8_t> rows(size_t(kStride) * kStrip);
  for (auto _ : state) {
    state.PauseTiming();
    KvtWImage store;
    bool ok = store.Create(Wide(out), Frame(), kW, kH, 24, 0, nullptr, 0, 1 | 2, nullptr, nullptr) != 0;
    std::ifstream in(Source(), std::ios::binary);
    in.seekg(54);
    const BITMAPINFOHEADER h = StripHeader(kStrip);
    for (int y = 0; ok && y < kH; y += kStrip) {
      in.read(reinterpret_cast<char*>(rows.data()), std::streamsize(rows.size()));
      ok = in && store.PutImage(&h, rows.data(), 0, y, nullptr);
    }
    state.ResumeTiming();
    if (!ok || !store.BuildPyramid(nullptr)) state.SkipWithError("levels not built");
    store.Close();
  }
}

void GdalLevels(benchmark::State& state) {
  const std::string base = Path("levels-base.tif"), out = Path("levels.tif");
  Source();
  if (!std::filesystem::exists(base) &&
      BenchRunTool({"gdal_translate", "-q", "-co", "TILED=YES", "-co", "COMPRESS=DEFLATE", Source(), base}) != 0) {
    state.SkipWithError("gdal_translate failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(base, out, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    if (BenchRunTool({"gdaladdo", "-q", "-r", "average", out, "2", "4", "8", "16", "32", "64", "128"}) != 0)
      state.SkipWithError("gdaladdo failed");
  }
}

// A 1024 x 768 window of level 0 written as a BMP file, from a cold open.
void OursWindow(benchmark::State& state) {
  const std::string store = Path("ours.wnai");
  if (!std::filesystem::exists(store) && !BuildStore(store, 0, 0)) {
    state.SkipWithError("store not built");
    return;
  }
  const std::string out = Path("ours-window.bmp");
  int left = 1000;
  for (auto _ : state) {
    KvtWImage image;
    if (!image.Open(Wide(store)) || !image.ExportBmp(Wide(out), left, kH - 2000 - 768, 1024, 768, 0, nullptr))
      state.SkipWithError("window not written");
    left = (left + 1500) % (kW - 1024);
  }
}

void GdalWindow(benchmark::State& state) {
  const std::string tif = Path("gdal.tif");
  if (!std::filesystem::exists(tif)) {
    state.SkipWithError("run GdalBuild first");
    return;
  }
  const std::string out = Path("gdal-window.bmp");
  int left = 1000;
  for (auto _ : state) {
    if (BenchRunTool({"gdal_translate", "-q", "-of", "BMP", "-srcwin", std::to_string(left), "2000", "1024", "768",
                      tif, out}) != 0)
      state.SkipWithError("gdal_translate failed");
    left = (left + 1500) % (kW - 1024);
  }
}

void GdalProcessStart(benchmark::State& state) {
  for (auto _ : state)
    if (BenchRunTool({"gdalinfo", "--version"}, true) != 0) state.SkipWithError("gdalinfo failed");
}

}  // namespace

BENCHMARK(OursBuild)->Args({0, 0})->Args({0, 1})->Args({7, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GdalBuild)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursLevels)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GdalLevels)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursWindow)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(GdalWindow)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(GdalProcessStart)->Iterations(5)->Unit(benchmark::kMillisecond);
