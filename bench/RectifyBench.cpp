// Sheet rectification of an 8000 x 6000 RGB scan by an affine fit of its
// control points (nearest and bilinear) and by triangles over 50 control
// points, each beside gdalwarp warping the same scan with the same control
// points onto the same box and size (-order 1 for the fit, -tps for the
// triangles; an uncompressed GeoTIFF written to a memory-backed folder).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"
#include "project/KvtProjectServices.h"
#include "util/EngineServices.h"

namespace {

// Times SheetNormalizer and gdalwarp on one synthetic scan. TheScan builds the image, two sets of
// control points and a GeoTIFF for each set on first use, and the benchmarks share them. Ours
// hands the points to the image in memory, while Gdal starts the tool on the GeoTIFF that carries
// the same points. Both take the target box and output size from the same values. If either
// GeoTIFF could not be made, the gdalwarp benchmarks are skipped and the others still run.
constexpr int kW = 8000, kH = 6000;
constexpr int kOutW = 6000, kOutH = 4000;

struct Scan {
  std::unique_ptr<KvtImage> image;
  std::vector<_BPOS> fit, triangles;
  std::string folder, gcpFit, gcpTriangles;
  _FRECT box;
  bool gdal = false;
  ~Scan() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

// Scan pixel to map position. Map y falls as the row number grows; the scan's centre (4000, 3000)
// gives (4960, 86750).
_FPOINT MapOf(double x, double y) { return _FPOINT(1000 + 0.9 * x + 0.12 * y, 90000 - 0.1 * x - 0.95 * y); }

// Ten significant digits keep five decimals for a value such as 90000.12346.
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The memset leaves the fields not set below at zero. The scan position goes into P and the map
// position into R, and WithGcps reads them back in that order.
_BPOS Record(double x, double y, const _FPOINT& m) {
  _BPOS r;
  std::memset(&r, 0, sizeof r);
  r.Used = 1;
  r.W = 1.0;
  PackedPointSet(&r.P, _FPOINT(x, y));
  PackedPointSet(&r.R, m);
  return r;
}

// Copies the bitmap into a GeoTIFF with the control points attached, each as pixel, line, map x,
// map y. Returns the new path, or an empty string when the tool fails; BuildScan tests for that.
std::string WithGcps(const Scan& s, const std::string& bmp, const std::vector<_BPOS>& cps, const std::string& name) {
  std::vector<std::string> args = {"gdal_translate", "-q", "-of", "GTiff"};
  for (const _BPOS& r : cps) {
    const _FPOINT p = PackedPointGet(&r.P), m = PackedPointGet(&r.R);
    for (const std::string& a : {std::string("-gcp"), Num(p.x), Num(p.y), Num(m.x), Num(m.y)}) args.push_back(a);
  }
  args.push_back(bmp);
  const std::string out = s.folder + "/" + name;
  args.push_back(out);
  return BenchRunTool(args) == 0 ? out : std::string();
}

void BuildScan(Scan& s) {
  {
    EngineServices services;
    KvtProjectProvideServices(services);
    EngineSetServices(services);
    s.image = std::make_unique<KvtImage>();
    KvtImage::Create(s.image.get(), kW, kH, 24, 0, nullptr, 1);
    BYTE* bits = KvtImage::GetBits(s.image.get());
    const int row = KvtImage::GetRowBytes(s.image.get());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Rows are addressed through GetRowBytes, as a row may be longer than its pixels. The
        // first two channels change every 40 pixels and wrap at 256 (x = 300 gives 7 * 37 = 259,
        // stored as 3); the third is a diagonal ramp.
        BYTE* p = bits + static_cast<size_t>(y) * row + 3 * x;
        p[0] = static_cast<BYTE>(x / 40 * 37);
        p[1] = static_cast<BYTE>(y / 40 * 53);
        p[2] = static_cast<BYTE>((x + y) / 7);
      }
    for (int i = 0; i < 8; ++i) {
      const double x = (0.1 + 0.8 * ((i * 37) % 8) / 7.0) * kW, y = (0.1 + 0.8 * ((i * 5) % 8) / 7.0) * kH;
      s.fit.push_back(Record(x, y, MapOf(x, y)));
    }
    // 50 points of a gently bent sheet.
    for (int i = 0; i < 50; ++i) {
      // 7919 and 50 share no factor, so the 50 x positions all differ and no two points coincide,
      // although y repeats for the last three. For i = 1 the remainders are 19 and 13, giving
      // about (3138, 1748).
      const double x = (0.02 + 0.96 * ((i * 7919) % 50) / 49.0) * kW, y = (0.02 + 0.96 * ((i * 104729) % 47) / 46.0) * kH;
      _FPOINT m = MapOf(x, y);
      // The bend of up to 3 map units cannot be met by one affine map, so the triangles have real
      // local differences to follow.
      m.x += 3 * std::sin(y / 900.0);
      m.y += 3 * std::cos(x / 1100.0);
      s.triangles.push_back(Record(x, y, m));
    }
    const _FPOINT c = MapOf(kW / 2.0, kH / 2.0);
    // The box measures 6000 x 4000 map units, one per output pixel: x from 1960 to 7960, y from
    // 84750 to 88750. Carried back through MapOf, its corners fall inside the scan.
    s.box = _FRECT(c.x - kOutW / 2.0, c.y - kOutH / 2.0, c.x + kOutW / 2.0, c.y + kOutH / 2.0);
    const std::filesystem::path shm = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    // The process ID keeps two runs at the same time out of each other's folder.
    s.folder = (shm / ("rectify-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(s.folder);
    const std::string bmp = s.folder + "/scan.bmp";
    s.image->Save(std::u16string(bmp.begin(), bmp.end()));
    s.gcpFit = WithGcps(s, bmp, s.fit, "fit.tif");
    s.gcpTriangles = WithGcps(s, bmp, s.triangles, "tri.tif");
    std::filesystem::remove(bmp);
    s.gdal = !s.gcpFit.empty() && !s.gcpTriangles.empty();
  }
}

// Scan has its own destructor and a unique_ptr member, so it can be neither copied nor moved; it
// is filled in place, once, by the initialiser of the second static.
Scan& TheScan() {
  static Scan s;
  static const bool built = (BuildScan(s), true);
  (void)built;
  return s;
}

_COORDINFO BoxFrame(const _FRECT& box) {
  CoordInfo c;
  c.SetCoordType(1);
  c.SetBounds(box);
  return c.GetCoordInfo();
}

void Ours(benchmark::State& state, int method, int interpolate) {
  Scan& s = TheScan();
  // The image is shared by the benchmarks, so each call sets the points its method needs and
  // replaces those of the previous one.
  s.image->SetControlPoints(method == 4 ? s.triangles : s.fit);
  for (auto _ : state) {
    SheetNormalizer job;
    job.SetFrame(BoxFrame(s.box));
    job.SetOutputSize(kOutW, kOutH);
    job.SetMethod(method);
    job.SetMethodOption(1);
    job.SetInterpolate(interpolate);
    std::unique_ptr<KvtImage> out(job.Run(s.image.get(), nullptr, nullptr));
    if (!out) state.SkipWithError("no result");
    benchmark::DoNotOptimize(out.get());
  }
}

void Gdal(benchmark::State& state, const std::string& transform, const char* resampling) {
  Scan& s = TheScan();
  if (!s.gdal) {
    state.SkipWithError("gdal_translate or gdalwarp missing");
    return;
  }
  // Only "-tps" selects the triangle points; any other transform runs as a first-order polynomial.
  const std::string& in = transform == "-tps" ? s.gcpTriangles : s.gcpFit;
  // Without -overwrite, the second iteration would warp into the out.tif left by the first.
  std::vector<std::string> args = {"gdalwarp", "-q", "-overwrite", "-r", resampling, "-te", Num(s.box.x1),
                                   Num(s.box.y1), Num(s.box.x2), Num(s.box.y2), "-ts", std::to_string(kOutW),
                                   std::to_string(kOutH)};
  if (transform == "-tps") {
    args.push_back("-tps");
  } else {
    args.push_back("-order");
    args.push_back("1");
  }
  args.push_back(in);
  args.push_back(s.folder + "/out.tif");
  for (auto _ : state)
    if (BenchRunTool(args) != 0) state.SkipWithError("gdalwarp failed");
}

void BM_RectifyAffineNearest(benchmark::State& state) { Ours(state, 2, 0); }
void BM_GdalwarpOrder1Nearest(benchmark::State& state) { Gdal(state, "-order", "near"); }
void BM_RectifyAffineBilinear(benchmark::State& state) { Ours(state, 2, 1); }
void BM_GdalwarpOrder1Bilinear(benchmark::State& state) { Gdal(state, "-order", "bilinear"); }
void BM_RectifyTriangles50(benchmark::State& state) { Ours(state, 4, 0); }
void BM_GdalwarpTps50(benchmark::State& state) { Gdal(state, "-tps", "near"); }

BENCHMARK(BM_RectifyAffineNearest)->Unit(benchmark::kMillisecond)->Iterations(3);
// gdalwarp works in a process of its own, which this process's CPU time leaves out, so wall time
// is used. It includes starting the tool and reading and writing the TIFFs.
BENCHMARK(BM_GdalwarpOrder1Nearest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RectifyAffineBilinear)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GdalwarpOrder1Bilinear)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RectifyTriangles50)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GdalwarpTps50)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
