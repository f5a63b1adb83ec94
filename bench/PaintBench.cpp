// The map painter: construction with its settings, a paint of a 100-layer
// project whose element drawing only counts calls (the dispatch and layer
// set-up cost), and the device polyline buffer beside plain Polyline calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "BenchCanvas.h"
#include "layer/KvtLayer.h"
#include "platform/gdi/Gdi.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {
// A settings file in the temporary folder, read (and cached) through HxConf.
struct SettingsFile {
  SettingsFile() {
    path = (std::filesystem::temp_directory_path() / "kvt-paint-bench.ini").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before HxConf is pointed at it.
    std::ofstream(path) << "[SystemEnvMgr]\nMaxImageSize=32\nSymColor=RGB(10,20,30)\n[ScaleBar]\nMode=1\n";
    HxConfSetTarget(HxU16FromUtf8(path).c_str());
  }
  ~SettingsFile() {
    // The target moves off the file before the file is removed, so the settings never name a
    // deleted path.
    HxConfSetTarget(u"@None");
    std::remove(path.c_str());
  }
  std::string path;
};

// Replaces the four element draws with a counter, so a timed paint holds the painter's own work
// around them and no geometry. The count starts at zero with each painter.
class CountingPainter : public KvtPaint {
public:
  long calls = 0;
  void DrawArcs(const BYTE*, int, int) override { ++calls; }
  void DrawNodes(const BYTE*, int, int) override { ++calls; }
  void DrawPoints(const BYTE*, int, int) override { ++calls; }
  void DrawPolygons(const BYTE*, int, int, PaintSlot*) override { ++calls; }
};

// Every switch of both display blocks on.
class AllOnServices : public KvtPaintServices {
public:
  int ReadProjectDispMode(KvtMgr*, int, PaintDispMode& out) override {
    out = PaintDispMode();
    for (int i = 0; i < 20; ++i) out.Foreground[i] = out.Background[i] = 1;
    // Cleared after the loop has set entries 0 to 19, so this one entry stays off in both blocks;
    // moving it above the loop would turn it on again.
    out.Foreground[kGroupFrame + 2] = out.Background[kGroupFrame + 2] = 0;
    return 1;
  }
};

void BM_PaintConstruct(benchmark::State& state) {
  SettingsFile settings;
  { KvtPaint warm; }  // the INI file is parsed once and cached
  // The painter lives for one iteration, so its destructor is timed along with its constructor.
  for (auto _ : state) {
    KvtPaint painter;
    benchmark::DoNotOptimize(painter.m_nMaxImageSize);
  }
}
BENCHMARK(BM_PaintConstruct);

void BM_Paint100Layers(benchmark::State& state) {
  HxConfSetTarget(u"@None");
  AllOnServices services;
  // Declared after the services object and so destroyed before it, which keeps the registered
  // pointer valid for the scope's whole life.
  EngineServicesScope scope;
  scope.Set(&EngineServices::Paint, &services);
  KvtMgr project(1);
  for (int i = 0; i < 100; ++i) {
    auto* layer = new KvtLayer;
    layer->SetCoordType(1);
    // The bounds equal the view below (centre 512, 384 and sides 1024 x 768 span 0 to 1024 and 0
    // to 768), so no layer lies outside the picture.
    layer->SetBounds(_FRECT(0, 0, 1024, 768));
    layer->SetScaleDenomi(25000);
    project.AddLayer(layer);
  }
  project.SetBaseLayer(0, 1);
  Picture picture;
  const HxRotRect view(512, 384, 1024, 768);
  const _FRECT device(0, 0, kW, kH);
  long calls = 0;
  for (auto _ : state) {
    CountingPainter painter;
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(nullptr, picture.dc);
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0, 96, 25000);
    painter.Paint(1);
    // Copied out because the painter ends with the iteration; the counter therefore reports the
    // last paint, not a sum.
    calls = painter.calls;
  }
  state.counters["drawCalls"] = static_cast<double>(calls);
}
BENCHMARK(BM_Paint100Layers)->Unit(benchmark::kMicrosecond);

constexpr int kWalks = 50000, kWalkVertices = 20;  // 1,000,000 vertices

// The baseline: one Polyline call for each walk of 20 points, 50,000 calls an iteration.
void BM_PolylineDirect(benchmark::State& state) {
  const auto pts = Polylines(kWalks, kWalkVertices);
  Picture picture;
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 255));
  SelectObject(picture.dc, pen);
  for (auto _ : state)
    for (size_t i = 0; i < pts.size(); i += kWalkVertices) Polyline(picture.dc, pts.data() + i, kWalkVertices);
  // GDI does not delete a pen that is still selected into a device context, so a stock pen takes
  // its place first.
  SelectObject(picture.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}
BENCHMARK(BM_PolylineDirect)->Unit(benchmark::kMillisecond);

void BM_PolylineThroughPainter(benchmark::State& state) {
  HxConfSetTarget(u"@None");
  const auto pts = Polylines(kWalks, kWalkVertices);
  KvtMgr project(1);
  auto* layer = new KvtLayer;
  layer->SetCoordType(1);
  layer->SetBounds(_FRECT(0, 0, kW, kH));
  project.AddLayer(layer);
  Picture picture;
  const HxRotRect view(kW / 2.0, kH / 2.0, kW, kH);
  const _FRECT device(0, 0, kW, kH);
  KvtPaint painter;
  const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(nullptr, picture.dc);
  painter.Attach(*paintCanvas, &project, &view, &device, &device, 0, 96, 25000);
  // Paint is not called here, so the transform and the layer are set up by hand, once and outside
  // the timed loop.
  painter.UpdateTransform();
  painter.BeginLayer(layer);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 255));
  SelectObject(picture.dc, pen);
  // World points of the device points (the view flips y).
  std::vector<_FPOINT> world(pts.size());
  // With a view as large as the device, a device y of 10 becomes world y kH - 10 and is flipped
  // back to 10, so both benchmarks draw the same lines.
  for (size_t i = 0; i < pts.size(); ++i) world[i] = _FPOINT(pts[i].x, kH - pts[i].y);
  for (auto _ : state) {
    for (size_t i = 0; i < world.size(); i += kWalkVertices) {
      painter.MoveTo(world[i]);
      // MoveTo took the walk's first vertex, so 19 segments follow.
      for (int v = 1; v < kWalkVertices; ++v) painter.SegmentToIfMoved(world[i + v]);
    }
    // Flushing inside the timed loop charges the last buffered walk to the iteration that added
    // it.
    painter.FlushPolyline();
  }
  SelectObject(picture.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}
BENCHMARK(BM_PolylineThroughPainter)->Unit(benchmark::kMillisecond);
}  // namespace
