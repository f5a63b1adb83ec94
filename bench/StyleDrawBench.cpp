// Style drawing on a 1024 x 768 picture: polygon fills with brush entries
// through the GDI+ layer (beside BM_AntialiasedPolygons of GdipDrawBench,
// the same fills with a plain brush), and StretchDib of a large DIB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "render/draw/HxGdiContext.h"
#include "render/draw/HxGdiDib.h"
#include "render/draw/HxGdiGraphics.h"
#include "render/draw/HxGdiObjects.h"
#include "render/style/StyleRecords.h"

namespace {

constexpr int kW = 1024, kH = 768, kCount = 10000;

struct Picture {
  HDC dc;
  HBITMAP bm;
  HxGdiGraphics* g;
  Picture() {
    dc = CreateCompatibleDC(nullptr);
    bm = GdiBitmap::Create(kW, kH, 32, false, true);
    SelectObject(dc, bm);
    g = HxGdiContext::Get()->CreateGraphics(dc);
  }
  ~Picture() {
    delete g;
    DeleteDC(dc);
    DeleteObject(bm);
  }
};

// 10,000 polygons of 8 points, as GdipDrawBench draws them.
std::vector<POINT> Polygons() {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> x(0, kW), y(0, kH), step(-15, 15);
  std::vector<POINT> pts;
  for (int i = 0; i < kCount * 8; ++i) {
    if (i % 8 == 0) pts.push_back({x(rng), y(rng)});
    else pts.push_back({pts.back().x + step(rng), pts.back().y + step(rng)});
  }
  return pts;
}

// Range argument: 0 solid, 1 hatch, 2 linear gradient, 3 path gradient.
void BM_BrushEntryPolygons(benchmark::State& state) {
  Picture pic;
  const std::vector<POINT> pts = Polygons();
  _POLBRUSH e;
  e.Color = RGB(40, 120, 200);
  e.ColorTP = RGB(250, 240, 10);
  e.Alpha = 160;
  const int kind = int(state.range(0));
  e.Pattern = uint8_t(kind == 1 ? kPatternCross : kPatternSolid);
  e.Mode = uint8_t(kind == 2 ? kBrushModeLinearGradient0 : kind == 3 ? kBrushModePathGradientSurf : kBrushModeNone);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      const POINT* p = &pts[size_t(i) * 8];
      Gdiplus::Brush* brush = HxGdiCreateBrush(&e, p, 8, nullptr, 0);
      pic.g->FillPolygon(brush, p, 8);
      HxGdiDeleteBrush(brush);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_BrushEntryPolygons)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// An 8000 x 6000 24-bit DIB into 1000 x 750; range argument: interpolation mode.
void BM_StretchDibLarge(benchmark::State& state) {
  Picture pic;
  const int w = 8000, h = 6000;
  const uint32_t row = HxGdiDibRowBytes(uint64_t(w) * 24);
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, 40 + size_t(row) * h));
  dib->biSize = 40;
  dib->biWidth = w;
  dib->biHeight = h;
  dib->biPlanes = 1;
  dib->biBitCount = 24;
  BYTE* px = reinterpret_cast<BYTE*>(dib) + 40;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * row + size_t(x) * 3 + (x / 64 + y / 64) % 3] = 255;
  pic.g->SetInterpolationMode(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(pic.g->StretchDib(dib, 12, 9, 1000, 750, 0, 0, w, h, 0, 0, 0));
  std::free(dib);
}
BENCHMARK(BM_StretchDibLarge)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace
