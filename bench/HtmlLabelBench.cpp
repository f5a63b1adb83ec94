// Labels per second through the text painter: a plain label, an HTML label
// (three styled runs and a small table) and a label along a curved line, on
// the 1024 x 768 picture of the drawing benchmarks. The HTML and curved
// figures are read against the plain one of the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/BenchCanvas.h"
#include "draw/GdiCanvas.h"
#include "platform/text/TextGdi.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/CurvedText.h"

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

}  // namespace

BENCHMARK(BM_PlainLabel);
BENCHMARK(BM_HtmlLabel);
BENCHMARK(BM_CurvedLabel);
