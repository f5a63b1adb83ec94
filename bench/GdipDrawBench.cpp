// 10,000 labels and 10,000 antialiased polygons on a 1024 x 768 picture
// through the GDI+ layer and the text layer.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/text/TextGdi.h"

using namespace Gdiplus;

namespace {

// Times text through GDI+ and through GDI, and filled polygons through GDI+, each on a Picture of
// its own. The count of 10,000 sets both the work of one round and the items reported, so the
// rates are per label or polygon. Label positions are drawn inside the timed loop and differ from
// round to round, while the polygons are made beforehand.
constexpr int kW = 1024, kH = 768, kCount = 10000;

struct Picture {
  HDC dc;
  HBITMAP bm;
  Picture() {
    dc = CreateCompatibleDC(nullptr);
    bm = GdiBitmap::Create(kW, kH, 32, false, true);
    SelectObject(dc, bm);
  }
  ~Picture() {
    // The DC goes first, because a bitmap cannot be deleted while it is selected into one.
    DeleteDC(dc);
    DeleteObject(bm);
  }
};

std::vector<std::u16string> Labels() {
  const char16_t* names[] = {u"Main Street", u"\u99C5\u524D\u901A\u308A", u"River", u"\u5E02\u5F79\u6240",
                             u"Park 12", u"\u56FD\u9053246\u53F7"};
  std::vector<std::u16string> out;
  // Takes the six names in turn, so Latin and Japanese text alternate and the font has to serve
  // both.
  for (int i = 0; i < kCount; ++i) out.push_back(names[i % 6]);
  return out;
}

void BM_GdiplusLabels(benchmark::State& state) {
  Picture pic;
  Graphics g(pic.dc);
  g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
  Font font(u"MS UI Gothic", 12, FontStyleRegular, UnitPixel);
  SolidBrush ink(Color(255, 0, 0, 0));
  const auto labels = Labels();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(0, kW - 80), y(0, kH - 16);
  for (auto _ : state)
    for (const auto& s : labels) g.DrawString(s.data(), int(s.size()), &font, PointF(x(rng), y(rng)), &ink);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_GdiplusLabels)->Unit(benchmark::kMillisecond);

void BM_GdiLabels(benchmark::State& state) {
  Picture pic;
  LOGFONTW lf{};
  // Negative asks for a character height of 12 pixels, not a cell height, in line with the
  // 12-pixel GDI+ font.
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  // Copies the nine letters without a terminator; the zeroed structure supplies it.
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"MS Gothic", 9);
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(pic.dc, font);
  SetBkMode(pic.dc, TRANSPARENT);
  const auto labels = Labels();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> x(0, kW - 80), y(0, kH - 16);
  for (auto _ : state)
    for (const auto& s : labels) TextOutW(pic.dc, x(rng), y(rng), s.data(), int(s.size()));
  state.SetItemsProcessed(state.iterations() * kCount);
  SelectObject(pic.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}
BENCHMARK(BM_GdiLabels)->Unit(benchmark::kMillisecond);

void BM_AntialiasedPolygons(benchmark::State& state) {
  Picture pic;
  Graphics g(pic.dc);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> x(0, kW), y(0, kH), step(-15, 15);
  std::vector<PointF> pts;
  for (int i = 0; i < kCount * 8; ++i) {
    // Every eighth point starts a new polygon, and the others step up to 15 pixels per axis from
    // the one before. Polygon 2 thus owns points 16 to 23.
    if (i % 8 == 0) pts.emplace_back(x(rng), y(rng));
    else pts.emplace_back(pts.back().X + step(rng), pts.back().Y + step(rng));
  }
  // An alpha of 160 makes each fill blend with what lies beneath it, earlier rounds included.
  SolidBrush fill(Color(160, 40, 120, 200));
  for (auto _ : state)
    for (int i = 0; i < kCount; ++i) g.FillPolygon(&fill, &pts[size_t(i) * 8], 8);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_AntialiasedPolygons)->Unit(benchmark::kMillisecond);

}  // namespace
