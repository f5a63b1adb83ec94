// Elevation pictures: the hill-shaded relief of a 4096 x 4096 grid drawn to
// a 1024 x 768 picture and at one pixel a cell (the painter's picture of the
// current mesh, and the project view picture), beside gdaldem hillshade of
// the same grid written as a GeoTIFF (the program's run, started and waited
// for, timed as a whole); and the picture of a project of 16 meshes without
// a merged mesh.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

#include "bench/BenchTools.h"
#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

struct DibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};

// Rolling hills with a valley and a sea below 0 m, heights in centimetres.
std::unique_ptr<KvtHMesh> Terrain(const _FRECT& extent, int n, double phase) {
  auto mesh = std::make_unique<KvtHMesh>();
  if (!mesh->Create(1, extent, 0.01, (extent.x2 - extent.x1) / n, nullptr, n, n, nullptr)) return nullptr;
  int32_t* cells = mesh->GetData();
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const double x = (c + phase) / 97.0, y = r / 131.0;
      const double h = 300 * std::sin(x) * std::cos(y) + 120 * std::sin(3.1 * x + 1.3 * y) + 80;
      cells[static_cast<size_t>(r) * n + c] = static_cast<int32_t>(std::lround(h * 100));
    }
  mesh->SetKeiUtmZone(9, 0);
  mesh->UpdateMinMax();
  return mesh;
}

struct BigGrid {
  KvtHMeshMgr mgr;
  std::filesystem::path tif;
  BigGrid() {
    HxConfSetTarget(u"@None");
    mgr.AppendMesh(Terrain(_FRECT(0, 0, 40960, 40960), 4096, 0).release());
    mgr.UpdateFrame();
    tif = std::filesystem::temp_directory_path() / ("hmesh-bench-" + std::to_string(getpid()) + ".tif");
    mgr.GetMesh(0)->Save(HxU16FromUtf8(tif.string()));
  }
  ~BigGrid() {
    std::error_code ec;
    std::filesystem::remove(tif, ec);
  }
};
BigGrid& Grid() {
  static BigGrid grid;
  return grid;
}

void DrawRelief(benchmark::State& state, int w, int h) {
  BigGrid& g = Grid();
  std::unique_ptr<BITMAPINFOHEADER, DibFree> dib(HMeshNewDib(w, h, 24, 0));
  for (auto _ : state) {
    g.mgr.DrawView(dib.get(), nullptr, nullptr, nullptr, 0, 0, nullptr);
    benchmark::DoNotOptimize(dib.get());
  }
  state.counters["cells"] = 4096.0 * 4096.0;
}

// The painter's picture of the current mesh: nearest cell per pixel, hill-shaded.
void MeshPicture(benchmark::State& state, int w, int h) {
  BigGrid& g = Grid();
  KvtHMesh* mesh = g.mgr.GetMesh(0);
  HColorMap* map = g.mgr.GetColorMap(0);
  for (auto _ : state) {
    _FRECT r(0, 0, 40960, 40960);
    std::unique_ptr<BITMAPINFOHEADER, DibFree> dib(mesh->RenderView(
        &r, w, h, *map, KvtHMesh::kViewAlpha | KvtHMesh::kViewAverageShade | KvtHMesh::kViewClip, nullptr));
    benchmark::DoNotOptimize(dib.get());
  }
}

void BM_MeshPicture4096To1024x768(benchmark::State& state) { MeshPicture(state, 1024, 768); }
void BM_MeshPicture4096OneToOne(benchmark::State& state) { MeshPicture(state, 0, 0); }
void BM_Relief4096To1024x768(benchmark::State& state) { DrawRelief(state, 1024, 768); }
void BM_Relief4096OneToOne(benchmark::State& state) { DrawRelief(state, 4096, 4096); }

void BM_GdaldemHillshade4096(benchmark::State& state) {
  BigGrid& g = Grid();
  const std::string out = g.tif.string() + ".shade.tif";
  for (auto _ : state) {
    if (BenchRunTool({"gdaldem", "hillshade", "-q", g.tif.string(), out, "-z", "1"}) != 0) {
      state.SkipWithError("gdaldem is not installed or failed");
      break;
    }
  }
  std::error_code ec;
  std::filesystem::remove(out, ec);
}

void BM_RenderDib16Meshes(benchmark::State& state) {
  HxConfSetTarget(u"@None");
  KvtHMeshMgr mgr;
  for (int k = 0; k < 16; ++k) {
    const double x = (k % 4) * 2560.0, y = (k / 4) * 2560.0;
    mgr.AppendMesh(Terrain(_FRECT(x, y, x + 2560, y + 2560), 256, k * 256.0).release());
  }
  mgr.UpdateFrame();
  for (auto _ : state) {
    _FRECT view(0, 0, 10240, 10240);
    std::unique_ptr<BITMAPINFOHEADER, DibFree> dib(mgr.RenderDib(&view, nullptr, 1024, 768, nullptr, 0));
    benchmark::DoNotOptimize(dib.get());
  }
}

}  // namespace

BENCHMARK(BM_MeshPicture4096To1024x768)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeshPicture4096OneToOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Relief4096To1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relief4096OneToOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GdaldemHillshade4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RenderDib16Meshes)->Unit(benchmark::kMillisecond);

// The bird's-eye view of a 1024 x 1024 grid seen from the south-west at 35
// degrees, in a 1024 x 768 picture: coloured and shaded, and draped with a
// 1024 x 1024 texture.
namespace {

struct BirdsEyeGrid {
  KvtHMeshMgr mgr;
  H3DCamera camera;
  _FRECT box;
  std::unique_ptr<BITMAPINFOHEADER, DibFree> texture;
  BirdsEyeGrid() {
    HxConfSetTarget(u"@None");
    mgr.AppendMesh(Terrain(_FRECT(0, 0, 10240, 10240), 1024, 0).release());
    mgr.UpdateFrame();
    camera.SetView(0, 35 * std::numbers::pi / 180, 225 * std::numbers::pi / 180, _FPOINT(5120, 5120, 0), 0.1, 0.1,
                   2.0, 1.0);
    mgr.GetBirdsEyeBounds(camera, &box);
    texture.reset(HMeshNewDib(1024, 1024, 24, 0));
    uint8_t* t = HMeshDibBits(texture.get());
    for (size_t k = 0; k < static_cast<size_t>(HMeshDibStride(1024, 24)) * 1024; ++k) t[k] = static_cast<uint8_t>(k * 7);
  }
};

void BirdsEye(benchmark::State& state, bool textured) {
  static BirdsEyeGrid g;
  std::unique_ptr<BITMAPINFOHEADER, DibFree> dib(HMeshNewDib(1024, 768, 24, 0));
  for (auto _ : state) {
    g.mgr.DrawBirdsEye(dib.get(), g.box, &g.camera, nullptr, textured ? g.texture.get() : nullptr, 0, nullptr,
                       nullptr, nullptr);
    benchmark::DoNotOptimize(dib.get());
  }
}
void BM_BirdsEye1024To1024x768(benchmark::State& state) { BirdsEye(state, false); }
void BM_BirdsEye1024To1024x768Textured(benchmark::State& state) { BirdsEye(state, true); }

}  // namespace

BENCHMARK(BM_BirdsEye1024To1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BirdsEye1024To1024x768Textured)->Unit(benchmark::kMillisecond);
