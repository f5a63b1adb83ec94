// Style drawing on a 1024 x 768 picture: polygon fills with brush entries
// through the GDI+ layer (beside BM_AntialiasedPolygons of GdipDrawBench,
// the same fills with a plain brush), StretchDib of a large DIB, pen-entry
// lines through GDI and GDI+ beside the same strokes drawn directly (and
// BM_GdiPolylines of GdiDrawBench), and bitmap and vector symbols.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchWalks.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiDib.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/GdiCanvas.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleLineDraw.h"
#include "draw/StyleSymbolDraw.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "style/StyleRecords.h"
#include "style/VSymbolBuilder.h"

namespace {

// Times drawing into a Picture, one 32-bit bitmap reachable both as a GDI device context and as
// GDI+ graphics. Each benchmark builds its picture, shapes and style entries before the timed
// loop, so only the drawing, and whatever objects are made per shape, is measured. Where GDI and
// GDI+ are compared, a range argument picks the path, either through the LineDraw and PolFill
// settings of HxGdiContext or by a direct call.
constexpr int kW = 1024, kH = 768, kCount = 10000;

// Owns all three handles. The bitmap is selected before the graphics is created, so the graphics
// draws on it. Teardown runs the other way: the graphics goes before its device context, and the
// context before the bitmap, because a bitmap cannot be deleted while it is selected.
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
  // The fixed seed repeats the same shapes in every run. The list is flat: polygon i starts at
  // index i * 8, and each later point lies at most 15 pixels from the one before on each axis, so
  // a polygon strays at most 7 * 15 = 105 pixels from its first point and may cross the picture's
  // edge.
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
  // Pattern and Mode are set apart so that one varies at a time: kind 1 gives the cross pattern
  // with no mode, kind 2 the solid pattern with a linear gradient, and kind 0 leaves both plain.
  e.Pattern = uint8_t(kind == 1 ? kPatternCross : kPatternSolid);
  e.Mode = uint8_t(kind == 2 ? kBrushModeLinearGradient0 : kind == 3 ? kBrushModePathGradientSurf : kBrushModeNone);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      const POINT* p = &pts[size_t(i) * 8];
      // The brush is made from this polygon's own points, so it cannot be reused for the next one;
      // its creation and deletion count in the measured time.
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
  // Room for the 40-byte header and 6000 rows of 24000 bytes, 144,000,040 bytes in all. The zero
  // fill also sets the header fields not assigned below, among them biCompression, where 0 means
  // BI_RGB.
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, 40 + size_t(row) * h));
  dib->biSize = 40;
  dib->biWidth = w;
  dib->biHeight = h;
  dib->biPlanes = 1;
  dib->biBitCount = 24;
  BYTE* px = reinterpret_cast<BYTE*>(dib) + 40;
  // Sets one of each pixel's three bytes, giving 64-pixel squares that cycle through blue, green
  // and red, the byte order of a 24-bit DIB. At x = 64, y = 0 the offset is 1, green; at x = 128,
  // y = 64 it is 3 % 3 = 0, blue again.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * row + size_t(x) * 3 + (x / 64 + y / 64) % 3] = 255;
  pic.g->SetInterpolationMode(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(pic.g->StretchDib(dib, 12, 9, 1000, 750, 0, 0, w, h, 0, 0, 0));
  std::free(dib);
}
BENCHMARK(BM_StretchDibLarge)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One flat list: callers step through it by the vertex count, and with one vertex each the entries
// are single positions, as BM_Symbols uses them.
std::vector<POINT> Walks(int count, int vertices) { return BenchWalks(count, vertices, kW, kH, 7); }

_ARCPEN BenchPen() {
  _ARCPEN pen;
  pen.Color = RGB(0, 0, 255);
  pen.Width = 0.3f;
  return pen;
}

// Range arguments: path (0 GDI, 1 GDI+) and vertices per polyline (2: 100,000
// segments, 100: 10,000 polylines).
void BM_PenPolylines(benchmark::State& state) {
  Picture pic;
  HxGdiContext::Get()->LineDraw = int(state.range(0));
  // Items are polylines, not segments: 2 vertices give 100,000 segments, but 100 vertices give
  // 10,000 * 99 = 990,000, so rates compare only between equal vertex counts.
  const int n = int(state.range(1)), count = n == 2 ? 100000 : 10000;
  const auto pts = Walks(count, n);
  const _ARCPEN pen = BenchPen();
  // The canvas gets both the graphics and the device context, leaving the choice of path to
  // LineDraw.
  const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(pic.g, pic.dc);
  for (auto _ : state)
    for (size_t i = 0; i < pts.size(); i += size_t(n)) DrawPenPolyline(*canvas, &pen, &pts[i], n, 96);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PenPolylines)->Args({0, 2})->Args({1, 2})->Args({0, 100})->Args({1, 100})->Unit(benchmark::kMillisecond);

// The same strokes with one pen made beforehand.
void BM_DirectPolylines(benchmark::State& state) {
  Picture pic;
  const int n = int(state.range(1)), count = n == 2 ? 100000 : 10000;
  const auto pts = Walks(count, n);
  const _ARCPEN entry = BenchPen();
  // Both pens are made whichever path runs, outside the timing, so the gap to BM_PenPolylines
  // shows what drawing from the pen entry adds.
  HPEN pen = CreateArcPenObject(&entry, 96);
  Gdiplus::Pen* gdipPen = CreateArcPenGdip(&entry, 96, 0);
  HGDIOBJ old = SelectObject(pic.dc, pen);
  for (auto _ : state)
    for (size_t i = 0; i < pts.size(); i += size_t(n)) {
      if (state.range(0))
        pic.g->DrawPolyline(gdipPen, &pts[i], n);
      else
        Polyline(pic.dc, &pts[i], n);
    }
  // The old pen goes back first, since a pen still selected into a device context must not be
  // deleted.
  SelectObject(pic.dc, old);
  DeleteObject(pen);
  HxGdiDeletePen(gdipPen);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DirectPolylines)->Args({0, 2})->Args({1, 2})->Args({0, 100})->Args({1, 100})->Unit(benchmark::kMillisecond);

_PNTPAT BitmapSymbol() {
  // Header, two palette entries and 16 rows of 16 bytes, which need no padding. The fill value 1
  // stays in the pixels as palette index 1; the copies below overwrite only the first 48 bytes.
  std::vector<uint8_t> dib(40 + 8 + 16 * 16, 1);
  BITMAPINFOHEADER hdr{40, 16, 16, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  std::memcpy(dib.data(), &hdr, 40);
  // Palette entries keep blue in the lowest byte, the reverse of RGB(), so 0x2040A0 is red 0x20,
  // green 0x40, blue 0xA0.
  const uint32_t table[2] = {0xFF00FF, 0x2040A0};
  std::memcpy(dib.data() + 40, table, 8);
  _PNTPAT e;
  e.Image = StyleBlock::FromBytes(dib.data(), dib.size());
  e.ImageSize = int32_t(dib.size());
  e.Spot[0] = e.Spot[1] = 8;
  e.tpMode = 1;
  e.ColorTP = RGB(255, 0, 255);
  return e;
}

_PNTPAT VectorSymbol() {
  VSymbolBuilder b(_FRECT(-2, -2, 2, 2), 0);
  _VPATBRUSH brush{};
  brush.Color = RGB(200, 60, 40);
  _VPATPEN pen{};
  pen.Color = RGB(20, 20, 20);
  pen.Width = 0.2f;
  // Five corners with the first repeated at the end, so that AddLine draws the closing edge too.
  const _FPOINT house[6] = {{-2, -2}, {2, -2}, {2, 1}, {0, 2}, {-2, 1}, {-2, -2}};
  b.AddPolygon(brush, house, 6);
  b.AddLine(pen, house, 6);
  _PNTPAT e;
  e.Image = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
  e.ImageSize = int32_t(b.Bytes().size());
  e.Factor = 1.0f;
  return e;
}

// Range arguments: path (0 GDI, 1 GDI+) and kind (0 bitmap, 1 vector).
void BM_Symbols(benchmark::State& state) {
  Picture pic;
  // Both settings change together because the vector symbol has a fill as well as an outline.
  HxGdiContext::Get()->LineDraw = HxGdiContext::Get()->PolFill = int(state.range(0));
  const _PNTPAT symbol = state.range(1) ? VectorSymbol() : BitmapSymbol();
  const auto pts = Walks(kCount, 1);
  const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(state.range(0) ? pic.g : nullptr, pic.dc);
  for (auto _ : state)
    for (const POINT& p : pts) DrawPntPatSymbol(*canvas, &symbol, p.x, p.y, 1.0, 96, 0, 1.0, kNoRecolor, 0);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Symbols)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace
