// The elevation project file beside GDAL: reading a project of four
// compressed 2048 x 2048 meshes from disk, beside `gdalinfo -checksum`
// reading the same four grids as deflate GeoTIFFs (every sample decoded). Both
// are timed by the wall clock, since the GDAL side runs a program; the files
// are written once before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "bench/BenchTools.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "util/HxFile.h"

namespace {

constexpr int kSide = 2048;
constexpr int kMeshes = 4;

// Hills between about 50 and 950 m in centimetres, different per mesh so no
// two compress alike.
int32_t HillCentimetres(int c, int r, int which) {
  const double x = 10.0 * c / kSide + which, y = 10.0 * r / kSide - which;
  return static_cast<int32_t>(100 * (500 + 250 * std::sin(x) * std::cos(y) + 200 * std::sin(0.7 * x + 1.3 * y)));
}

struct MeshFiles {
  std::filesystem::path dir;
  std::u16string project;
  std::vector<std::string> tiffs;
  bool ok = false;

  MeshFiles() {
    dir = std::filesystem::temp_directory_path() / ("hmeshmgr-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    KvtHMeshMgr mgr;
    mgr.SetCompress(1);
    ok = true;
    for (int m = 0; m < kMeshes; ++m) {
      auto mesh = std::make_unique<KvtHMesh>();
      const _FRECT extent = {m * 2048.0, 0, (m + 1) * 2048.0, 2048.0};
      if (!mesh->Create(1, extent, 0.01, 1.0, nullptr, kSide, kSide, nullptr)) {
        ok = false;
        return;
      }
      int32_t* cells = mesh->GetData();
      for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) cells[static_cast<size_t>(r) * kSide + c] = HillCentimetres(c, r, m);
      mesh->SetKeiUtmZone(9, 0);
      mesh->UpdateMinMax();
      // The same grid for GDAL: hundredths as 16-bit samples are out of
      // range, so metres as floats, then deflated by gdal_translate.
      const std::string plain = (dir / ("m" + std::to_string(m) + "-plain.tif")).string();
      const std::string tiff = (dir / ("m" + std::to_string(m) + ".tif")).string();
      ok = ok && mesh->WriteGeoTiff(std::filesystem::path(plain).u16string(), 1, 1) == 1 &&
           BenchRunTool({"gdal_translate", "-q", "-co", "COMPRESS=DEFLATE", plain, tiff}) == 0;
      std::error_code ignored;
      std::filesystem::remove(plain, ignored);
      tiffs.push_back(tiff);
      mgr.AppendMesh(mesh.release());
    }
    mgr.UpdateFrame();
    project = (dir / "four.hmp").u16string();
    HxFile out;
    int error = 0;
    ok = ok && out.Open(project.c_str(), CFile::modeCreate | CFile::modeWrite) &&
         mgr.WriteBinary(&out, &error, nullptr) && error == 0;
    out.Close();
  }
  ~MeshFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

MeshFiles& TheFiles() {
  static MeshFiles files;
  return files;
}

void BM_ReadMeshProject4x2048(benchmark::State& state) {
  MeshFiles& f = TheFiles();
  if (!f.ok) {
    state.SkipWithError("the bench files could not be written (gdal_translate installed?)");
    return;
  }
  for (auto _ : state) {
    HxFile in;
    KvtHMeshMgr mgr;
    int error = 0;
    if (!in.Open(f.project.c_str(), CFile::modeRead) || !mgr.ReadBinary(&in, &error, nullptr) ||
        mgr.GetMeshCount() != kMeshes) {
      state.SkipWithError("the project did not read");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(std::filesystem::path(f.project)));
}

void BM_GdalChecksum4x2048(benchmark::State& state) {
  MeshFiles& f = TheFiles();
  if (!f.ok) {
    state.SkipWithError("the bench files could not be written (gdal_translate installed?)");
    return;
  }
  for (auto _ : state) {
    for (const std::string& tiff : f.tiffs) {
      if (BenchRunTool({"gdalinfo", "-checksum", "-nomd", "-norat", "-noct", tiff}, true) != 0) {
        state.SkipWithError("gdalinfo failed");
        return;
      }
    }
  }
  double bytes = 0;
  for (const std::string& tiff : f.tiffs) bytes += static_cast<double>(std::filesystem::file_size(tiff));
  state.counters["bytes"] = bytes;
}

}  // namespace

BENCHMARK(BM_ReadMeshProject4x2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GdalChecksum4x2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
