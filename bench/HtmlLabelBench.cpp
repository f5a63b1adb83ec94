// Labels per second through the text painter: a plain label, an HTML label
// (three styled runs and a small table) and a label along a curved line, on
// the 1024 x 768 picture of the drawing benchmarks. The HTML and curved
// figures are read against the plain one of the same run. A turned label's
// pictures put whole, against the same put a row at a time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "bench/BenchAlternate.h"
#include "bench/BenchCanvas.h"
#include "draw/GdiCanvas.h"
#include "draw/html/HtmlCanvasSurface.h"
#include "draw/html/HtmlDrawer.h"
#include "platform/text/TextGdi.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/CurvedText.h"
#include "util/HxWideText.h"

namespace {

LOGFONTW Font() {
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfWeight = 400;
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"Arial", 5);
  return lf;
}

void Label(benchmark::State& state, const std::u16string& text, int html) {
  Picture pic;
  SetBkMode(pic.dc, TRANSPARENT);
  TextPainter tp;
  tp.SetDpi(96);
  const LOGFONTW lf = Font();
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(pic.dc, font);
  TextLabelArgs a;
  a.bHtml = html;
  a.nLabelAlign = 1 | 4;
  GdiCanvas canvas(pic.dc);
  int i = 0;
  for (auto _ : state) {
    const POINT at{100 + (i * 37) % 800, 50 + (i * 53) % 650};
    tp.PlaceText(canvas, at, text, lf, a, 1, nullptr);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  SelectObject(pic.dc, old);
  DeleteObject(font);
}

void BM_PlainLabel(benchmark::State& state) { Label(state, u"Republic of Kazakhstan\n18,000,000", 0); }
void BM_HtmlLabel(benchmark::State& state) {
  Label(state,
        u"<b>Republic of</b> <font color=red>Kazakhstan</font><br><small>18,000,000</small>"
        u"<table border=1><tr><td>area</td><td>2,724,900</td></tr></table>",
        1);
}

void BM_CurvedLabel(benchmark::State& state) {
  Picture pic;
  const LOGFONTW lf = Font();
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(pic.dc, font);
  CurvedTextInput in;
  in.text = CurvedTextPrepare(u"Kazakhstan");
  GetTextExtentPoint32W(pic.dc, in.text.data(), static_cast<int>(in.text.size()), &in.extent);
  for (int k = 0; k < 20; ++k) {
    _FPOINT p;
    p.x = 100 + k * 20;
    p.y = 300 + 40 * std::sin(k / 3.0);
    in.device.push_back(p);
  }
  GdiCanvas canvas(pic.dc);
  for (auto _ : state) {
    const std::vector<CurvedGlyph> glyphs = LayOutCurvedText(in);
    DrawCurvedGlyphs(canvas, lf, 0xFF, glyphs);
  }
  state.SetItemsProcessed(state.iterations());
  SelectObject(pic.dc, old);
  DeleteObject(font);
}

// Every name gives one picture of four colours.
struct FourColours : html::HtmlImageLoader {
  bool Load(std::u16string_view, html::HtmlPicture& out) override {
    out.width = out.height = 8;
    out.pixels.resize(64);
    for (int i = 0; i < 64; ++i) out.pixels[i] = i % 4 == 0 ? 0x0000FF : i % 4 == 1 ? 0x00FF00 : i % 4 == 2 ? 0xFF0000 : 0;
    return true;
  }
};

// The pixels of each block put a row at a time, as the drawer put them before.
struct RowByRow : html::HtmlCanvasSurface {
  using HtmlCanvasSurface::HtmlCanvasSurface;
  void DrawPixels(int x, int y, int w, int h, const COLORREF* pixels) override {
    for (int j = 0; j < h; ++j) HtmlCanvasSurface::DrawPixels(x, y + j, w, 1, pixels + static_cast<size_t>(j) * w);
  }
};

// A label turned 25 degrees: a side x side picture beside a table whose
// side x side cell tiles the picture. Ours: blocks; peer: rows.
void BM_TurnedHtmlPictures(benchmark::State& state) {
  Picture pic;
  GdiCanvas canvas(pic.dc);
  const LOGFONTW lf = Font();
  FourColours pictures;
  html::CPPHtmlDrawer drawer;
  drawer.m_nDpi = 96;
  drawer.m_lfBase = lf;
  drawer.m_pImageLoader = &pictures;
  const std::u16string side = HxU16FromAscii(std::to_string(state.range(0)));
  const std::u16string text = u"<img src=a width=" + side + u" height=" + side +
                              u"><table background=\"file: a\" cellpadding=0><tr><td width=" + side +
                              u"><img src=a width=1 height=" + side + u"></td></tr></table>";
  html::HtmlCanvasSurface blocks(canvas, lf);
  RowByRow rows(canvas, lf);
  const SIZE size = drawer.Layout(blocks, text, RECT{0, 0, 0, 0}, html::kLayoutMeasure | html::kLayoutBaseFont);
  const double t = 25 * std::numbers::pi / 180;
  const CanvasTransform turn{static_cast<float>(std::cos(t)), static_cast<float>(-std::sin(t)), static_cast<float>(std::sin(t)),
                   static_cast<float>(std::cos(t)), 200, 500};
  auto draw = [&](html::HtmlSurface& surface) {
    canvas.PushTransform(turn);
    drawer.Layout(surface, text, RECT{0, 0, size.cx, size.cy}, html::kLayoutBaseFont);
    canvas.PopTransform();
  };
  BenchAlternate(state, [&] { draw(blocks); }, [&] { draw(rows); });
}

}  // namespace

BENCHMARK(BM_PlainLabel);
BENCHMARK(BM_HtmlLabel);
BENCHMARK(BM_CurvedLabel);
BENCHMARK(BM_TurnedHtmlPictures)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
