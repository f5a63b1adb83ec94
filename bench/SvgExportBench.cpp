// The vector export of the world sample (1024 x 512 pixels' worth of page
// at 96 dpi) beside cairo's SVG surface drawing the same paths: the export's
// device calls (the map painter on the SVG canvas) are recorded once and replayed onto our SVG device
// (into a memory file made as the export road makes it) and onto
// cairo_svg_surface_create_for_stream. The same pair for the 1:10m world
// (scripts/make-bench-data.sh makes it in $KVT_BENCH_DATA, default
// build/bench-data; skipped without it). The whole export (painter and
// device) and the raster PNG of the same view are measured for scale.
#include <benchmark/benchmark.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "draw/PaintCanvas.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/win/WinGlobal.h"
#include "project/KvtMgr.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgMapPaint.h"
#include "render/paint/KvtPaint.h"
#include "server/VectorExport.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

constexpr int kW = 1024, kH = 512;
constexpr double kMmW = kW / 96.0 * 25.4, kMmH = kH / 96.0 * 25.4;
constexpr double kScale = 1.2e8;
const HxRotRect kView(0, 0, 360, 180);

KvtMgr* LoadProject(const std::string& path) {
  HxConfSetTarget(u"@None");
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  auto p = std::make_unique<KvtMgr>(1);
  if (!p->LoadFile(HxU16FromUtf8(path))) std::abort();
  return p.release();
}

KvtMgr& World() {
  static KvtMgr* const project = LoadProject(std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt");
  if (!project) std::abort();
  return *project;
}

// The 1:10m world, nullptr when its data has not been made.
KvtMgr* World10m() {
  static KvtMgr* const project = [] {
    const char* dir = std::getenv("KVT_BENCH_DATA");
    return LoadProject((dir && *dir ? std::string(dir) : std::string(KVT_SOURCE_DIR) + "/build/bench-data") +
                       "/world10m.kvt");
  }();
  return project;
}

// One output call of the export, as both replays need it.
struct Call {
  int kind = 0;  // 0 polyline, 1 fill, 2 page
  std::vector<_FPOINT> pts;
  std::vector<BYTE> types;
  _AUXPEN pen;
  _AUXBRUSH brush;
};

class RecordingDevice : public KvtAuxDev {
public:
  std::vector<Call> calls;
  void FillBackground() override {
    Call c;
    c.kind = 2;
    c.brush = CurrentBrush();
    calls.push_back(c);
  }
  void OutPolyline(const _FPOINT* p, int n, const _AUXPEN& pen) override {
    Call c;
    c.pts.assign(p, p + n);
    c.pen = pen;
    calls.push_back(std::move(c));
  }
  void OutPolygonFill(const _FPOINT* p, int n, const BYTE* t, const _AUXBRUSH& brush) override {
    Call c;
    c.kind = 1;
    c.pts.assign(p, p + n);
    if (t) c.types.assign(t, t + n);
    c.brush = brush;
    calls.push_back(std::move(c));
  }
};

// The calls of a page `times` as wide and high as the standard one (the map
// at a scale `times` as large).
std::vector<Call> Record(KvtMgr& project, int times = 1) {
  RecordingDevice dev;
  const _FRECT page(0, 0, kMmW * times, kMmH * times);
  PaintSvgMapView(dev, project, kView, page, 0.0, 96, kScale / times);
  return dev.calls;
}

const std::vector<Call>& Recorded() {
  static const std::vector<Call> calls = Record(World());
  return calls;
}

const std::vector<Call>* Recorded10m(int times) {
  static std::map<int, std::vector<Call>> calls;
  if (!World10m()) return nullptr;
  auto it = calls.find(times);
  if (it == calls.end()) it = calls.emplace(times, Record(*World10m(), times)).first;
  return &it->second;
}

void Replay(KvtAuxDev& dev, const std::vector<Call>& calls) {
  for (const Call& c : calls) {
    if (c.kind == 0) dev.OutPolyline(c.pts.data(), static_cast<int>(c.pts.size()), c.pen);
    else if (c.kind == 1) dev.OutPolygonFill(c.pts.data(), static_cast<int>(c.pts.size()), c.types.data(), c.brush);
    else {
      dev.SetPolBrush(&c.brush.Entry, nullptr);
      dev.FillBackground();
    }
  }
}

void SetColour(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

cairo_status_t CountBytes(void* closure, const unsigned char*, unsigned int length) {
  *static_cast<size_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

// The device writing into the file, its page begun; the page's rectangle.
_FRECT OpenPage(SvgAuxDev& dev, CMemFile& file, KvtMgr* project, int times = 1) {
  dev.SetFile(&file);
  const _FRECT page(0, 0, kMmW * times, kMmH * times);
  dev.SetPageSize(1, kMmW * times, kMmH * times);
  dev.BeginDocument(&page, &page, project);
  return page;
}

// Our device's SVG of the calls; its size in bytes.
size_t SvgDeviceOnce(const std::vector<Call>& calls, int times = 1) {
  CMemFile file;
  SvgAuxDev dev;
  OpenPage(dev, file, nullptr, times);
  dev.SetState(96);
  Replay(dev, calls);
  dev.EndDocument();
  return static_cast<size_t>(file.GetLength());
}

// cairo's SVG of the same calls; its size in bytes.
size_t CairoSvgOnce(const std::vector<Call>& calls, int times = 1) {
  size_t bytes = 0;
  const double mmW = kMmW * times, mmH = kMmH * times;
  // Points: cairo's SVG unit; millimetres are scaled into it.
  cairo_surface_t* s = cairo_svg_surface_create_for_stream(CountBytes, &bytes, mmW / 25.4 * 72, mmH / 25.4 * 72);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, 72 / 25.4, 72 / 25.4);
  for (const Call& c : calls) {
    if (c.kind == 2) {
      SetColour(cr, c.brush.crColor);
      cairo_paint(cr);
      continue;
    }
    for (size_t i = 0; i < c.pts.size(); ++i) {
      const bool start = i == 0 || (!c.types.empty() && c.types[i]);
      if (start && i && c.kind == 1) cairo_close_path(cr);
      if (start) cairo_move_to(cr, c.pts[i].x, mmH - c.pts[i].y);
      else cairo_line_to(cr, c.pts[i].x, mmH - c.pts[i].y);
    }
    if (c.kind == 1) {
      cairo_close_path(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      SetColour(cr, c.brush.crColor);
      cairo_fill(cr);
    } else {
      cairo_set_line_width(cr, std::max(c.pen.fWidth, 25.4 / 96));
      SetColour(cr, c.pen.crColor);
      cairo_stroke(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return bytes;
}

void BM_SvgDeviceReplay(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = SvgDeviceOnce(Recorded()));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["calls"] = static_cast<double>(Recorded().size());
}
void BM_CairoSvgReplay(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = CairoSvgOnce(Recorded()));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SvgDeviceReplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoSvgReplay)->Unit(benchmark::kMillisecond);

// The 1:10m world's calls onto our device and onto cairo, alternating, on
// the standard page and on pages 2 and 4 times as wide and high (the output
// grows with the page: the times show how each side grows with it).
void BM_SvgBesideCairo10m(benchmark::State& state) {
  const int times = static_cast<int>(state.range(0));
  const std::vector<Call>* calls = Recorded10m(times);
  if (!calls) return state.SkipWithError("world10m.kvt is missing: run scripts/make-bench-data.sh to make it");
  size_t ours = 0, peer = 0;
  BenchAlternate(
      state, [&] { ours = SvgDeviceOnce(*calls, times); }, [&] { peer = CairoSvgOnce(*calls, times); });
  state.counters["bytes"] = static_cast<double>(ours);
  state.counters["cairo_bytes"] = static_cast<double>(peer);
  state.counters["calls"] = static_cast<double>(calls->size());
}
BENCHMARK(BM_SvgBesideCairo10m)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(4);

// The export road on the 1:10m world (the project read, drawn onto the SVG
// device in memory and written to a file, as a vector export request runs)
// beside cairo's SVG surface drawing the same geometry, alternating.
void BM_SvgExportRoad10m(benchmark::State& state) {
  if (!World10m()) return state.SkipWithError("world10m.kvt is missing: run scripts/make-bench-data.sh to make it");
  const char* dir = std::getenv("KVT_BENCH_DATA");
  VectorExportRequest r;
  r.projectPath = HxU16FromUtf8((dir && *dir ? std::string(dir) : std::string(KVT_SOURCE_DIR) + "/build/bench-data") +
                                "/world10m.kvt");
  r.dx = 360;
  r.dy = 180;
  r.widthMm = kMmW;
  r.heightMm = kMmH;
  r.dpi = 96;
  const std::string out = "/tmp/svgexportbench-" + std::to_string(getpid()) + ".svg";
  r.outputPath = HxU16FromUtf8(out);
  const std::vector<Call>* calls = Recorded10m(1);
  bool failed = false;
  // Beside cairo's SVG surface drawing the same geometry, alternating.
  BenchAlternate(
      state,
      [&] {
        std::u16string error;
        failed = failed || !ExportVectorView(r, &error);
      },
      [&] { benchmark::DoNotOptimize(CairoSvgOnce(*calls)); });
  if (failed) state.SkipWithError("the export failed");
  struct stat st;
  if (stat(out.c_str(), &st) == 0) state.counters["bytes"] = static_cast<double>(st.st_size);
  unlink(out.c_str());
}
BENCHMARK(BM_SvgExportRoad10m)->Unit(benchmark::kMillisecond)->Iterations(6);

// The whole export: painter, device, memory file.
void BM_SvgExportWorld(benchmark::State& state) {
  KvtMgr& project = World();
  for (auto _ : state) {
    CMemFile file;
    SvgAuxDev dev;
    const _FRECT page = OpenPage(dev, file, &project);
    PaintSvgMapView(dev, project, kView, page, 0.0, 96, kScale);
    dev.EndDocument();
    benchmark::DoNotOptimize(file.GetLength());
  }
}
BENCHMARK(BM_SvgExportWorld)->Unit(benchmark::kMillisecond);

// The map painter's picture of the same view, encoded as PNG.
void BM_RasterPngWorld(benchmark::State& state) {
  KvtMgr& project = World();
  BITMAPINFO bmi{};
  bmi.bmiHeader = BITMAPINFOHEADER{40, kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  GdiSetDeviceDpi(dc, 96, 96);
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bm);
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + static_cast<size_t>((kW * 3 + 3) / 4 * 4) * kH);
  for (auto _ : state) {
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    {
      const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(nullptr, dc);
      KvtPaint painter;
      const _FRECT device(0, 0, kW, kH);
      painter.Attach(*canvas, &project, &kView, &device, &device, 0.0, 96, kScale);
      painter.Paint(1);
    }
    std::memcpy(dib.data(), &bmi.bmiHeader, sizeof(BITMAPINFOHEADER));
    std::memcpy(dib.data() + sizeof(BITMAPINFOHEADER), bits, dib.size() - sizeof(BITMAPINFOHEADER));
    std::vector<uint8_t> png;
    SavePngToBytes(png, reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), 0, 0, nullptr);
    benchmark::DoNotOptimize(png.size());
  }
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}
BENCHMARK(BM_RasterPngWorld)->Unit(benchmark::kMillisecond);

}  // namespace
