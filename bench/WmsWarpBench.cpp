// Drawing one WMS answer (1024 x 768, EPSG:3857) into a degree view of the
// same size: warped where its pixels lie (the grid warp), drawn as one
// four-corner shape as before the warp (no warping, misplaced inside), and
// gdalwarp (nearest pixel) of the same answer from its file into the same
// view, process start included, in one run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "draw/PaintCanvas.h"
#include "bench/BenchCanvas.h"
#include "coord/WebCrs.h"
#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/PngCodec.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/WebPicture.h"
#include "support/ChildProcess.h"
#include "util/HxWideText.h"

namespace {

namespace fs = std::filesystem;
// The view: 5..25 E, 50..65 N; the answer: its box in Web Mercator metres.
const _FRECT kView{5, 50, 25, 65};

// Shared by the three benchmarks: the answer as a picture in memory for the two painters, and the
// same pixels as a PNG with a world file for gdalwarp.
struct Rig {
  fs::path dir;
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  KvtImage answer;
  _FRECT box{};
  std::string png;

  Rig() {
    dir = fs::temp_directory_path() / ("kvt-wms-warp-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    layer = new KvtLayer;
    layer->SetCoordType(2);
    layer->SetJgd(1);
    layer->SetBounds(kView);
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    const WebCrs mercator(u"EPSG:3857");
    _FPOINT sw, ne;
    // Two corners are enough: in Web Mercator x depends on the longitude alone and y on the
    // latitude alone.
    mercator.FromLonLat(_FPOINT(kView.x1, kView.y1), sw);
    mercator.FromLonLat(_FPOINT(kView.x2, kView.y2), ne);
    box = _FRECT(sw.x, sw.y, ne.x, ne.y);
    KvtImage::Create(&answer, kW, kH, 24, 0, nullptr, 0);
    BYTE* bits = KvtImage::GetBits(&answer);
    const BITMAPINFOHEADER* dib = KvtImage::GetDib(&answer);
    for (int y = 0; y < kH; ++y) {
      BYTE* row = DibTopDownRow(bits, dib, y);
      // x counts bytes, three to a pixel, and the sum wraps at 256: byte 40 of row 1 is 280 + 13 =
      // 293, stored as 37.
      for (int x = 0; x < 3 * kW; ++x) row[x] = static_cast<BYTE>((x * 7 + y * 13) & 0xFF);
    }
    png = (dir / "answer.png").string();
    SavePngToFile(HxU16FromUtf8(png).c_str(), dib, nullptr, 0, 0);
    // Metres per pixel, about 2174 across and 4117 down, so the answer's pixels are not square on
    // the ground plane.
    const double sx = (box.x2 - box.x1) / kW, sy = (box.y2 - box.y1) / kH;
    std::ofstream world((dir / "answer.pgw").string());
    world.precision(17);
    // World file order: pixel width, two rotation terms, negative height as rows run south, then
    // the centre of the upper left pixel, hence the half pixels.
    world << sx << "\n0\n0\n" << -sy << "\n" << box.x1 + sx / 2 << "\n" << box.y2 - sy / 2 << "\n";
  }
  ~Rig() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // The painter over the view on a fresh picture.
  template <class Draw>
  void Paint(const Draw& draw) {
    // Picture and painter are made anew in each call, so both painting benchmarks carry the same
    // set-up cost in their times.
    Picture picture(kW, kH);
    const HxRotRect view((kView.x1 + kView.x2) / 2, (kView.y1 + kView.y2) / 2, kView.x2 - kView.x1,
                         kView.y2 - kView.y1);
    const _FRECT device(0, 0, kW, kH);
    KvtPaint painter;
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(nullptr, picture.dc);
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0.0, 96, 5000000);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
    draw(painter);
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_WmsPictureWarped(benchmark::State& state) {
  Rig& rig = TheRig();
  const WebCrs crs(u"EPSG:3857");
  // Worked out once outside the loop, so the times hold the drawing but not the placing.
  const WebPicturePlace place = WebBoxPlace(crs, rig.box, kW, kH, 16);
  for (auto _ : state)
    rig.Paint([&](KvtPaint& p) { DrawWebPicture(p, rig.layer, rig.answer, place, WebPictureStyle{}); });
}
BENCHMARK(BM_WmsPictureWarped)->Unit(benchmark::kMillisecond);

void BM_WmsPictureFourCorners(benchmark::State& state) {
  Rig& rig = TheRig();
  // South-west, north-west, north-east, south-east in degrees. The corners are right, but the
  // answer's middle row belongs at about 58.3 N and lands at 57.5 N, some 40 pixels off.
  const _FPOINT quad[4] = {{kView.x1, kView.y1}, {kView.x1, kView.y2}, {kView.x2, kView.y2}, {kView.x2, kView.y1}};
  for (auto _ : state)
    rig.Paint([&](KvtPaint& p) { p.DrawImage(KvtImage::GetDib(&rig.answer), quad, 0xFFFFFF, nullptr, 0, 0, 0, 0, 0); });
}
BENCHMARK(BM_WmsPictureFourCorners)->Unit(benchmark::kMillisecond);

void BM_GdalwarpOfTheAnswer(benchmark::State& state) {
  Rig& rig = TheRig();
  const std::string out = (rig.dir / "gdal.bmp").string();
  for (auto _ : state) {
    std::error_code ignored;
    // gdalwarp takes an existing output as a picture to warp into, so each round must start
    // without one.
    fs::remove(out, ignored);
    // The numbers after -te repeat kView and must change with it. The world file names no
    // coordinate system, so -s_srs has to.
    if (testproc::Run({"/usr/bin/gdalwarp", "-q", "-r", "near", "-s_srs", "EPSG:3857", "-t_srs", "EPSG:4326", "-te",
                       "5", "50", "25", "65", "-ts", std::to_string(kW), std::to_string(kH), "-of", "BMP", rig.png, out},
                      rig.dir / "gdal.out") != 0)
      return state.SkipWithError("gdalwarp failed");
  }
}
// Real time, because the work is done in a child process and does not show in this one's CPU time.
BENCHMARK(BM_GdalwarpOfTheAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
