// A surface with fixed metrics for the HTML drawer's layout tests: a font of
// height h has ascent h * 4 / 5, and every unit of text is h / 2 wide (a
// font width, when given, stands for h / 2). It records what is drawn.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "draw/html/HtmlDrawer.h"
#include "draw/html/HtmlSurface.h"

namespace html {

struct FakeRun {
  int x, y;
  std::u16string text;
  HtmlFont font;
  int backMode;
  COLORREF text_color, back;
};

struct FakeLine {
  int x0, y0, x1, y1;
  COLORREF color;
  int width, style;
};

class FakeSurface : public HtmlSurface {
 public:
  int LogPixelsY() const override { return 96; }
  void SelectFont(const HtmlFont& font) override {
    m_font = font;
    ++selects;
  }
  HtmlMetrics Metrics() const override { return HtmlMetrics{m_font.height, m_font.height * 4 / 5}; }
  SIZE TextExtent(std::u16string_view text) const override {
    const int w = m_font.width > 0 ? m_font.width : m_font.height / 2;
    return SIZE{static_cast<LONG>(text.size() * w), m_font.height};
  }
  void SetTextColors(int backMode, COLORREF text, COLORREF back) override {
    m_backMode = backMode;
    m_text = text;
    m_back = back;
  }
  void DrawRun(int x, int y, std::u16string_view text) override {
    runs.push_back(FakeRun{x, y, std::u16string(text), m_font, m_backMode, m_text, m_back});
  }
  void DrawLine(int x0, int y0, int x1, int y1, COLORREF color, int width, int style) override {
    lines.push_back(FakeLine{x0, y0, x1, y1, color, width, style});
  }
  void FillBox(const RECT& rect, COLORREF color, BYTE alpha) override {
    fills.push_back(rect);
    fillColors.push_back(color | (static_cast<COLORREF>(alpha) << 24));
  }
  void DrawPixels(int x, int y, int w, int h, const COLORREF* pixels) override {
    images.push_back(RECT{x, y, x + w, y + h});
    lastPixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
  }
  // A page of one colour (white unless told), while readable is set.
  bool ReadPixels(int, int, int w, int h, COLORREF* out) const override {
    if (!readable) return false;
    std::fill(out, out + static_cast<size_t>(w) * h, page);
    return true;
  }
  bool readable = true;
  COLORREF page = 0xFFFFFF;

  std::vector<FakeRun> runs;
  std::vector<RECT> images;
  std::vector<COLORREF> lastPixels;
  std::vector<FakeLine> lines;
  std::vector<RECT> fills;
  std::vector<COLORREF> fillColors;
  int selects = 0;

 private:
  HtmlFont m_font;
  int m_backMode = 1;
  COLORREF m_text = 0, m_back = 0xFFFFFF;
};

// A drawer whose sheet asks for the base font: 16 pixels (12pt at 96 dpi),
// so ascent 12, descent 4 and 8 pixels a unit on the fake surface.
struct Drawer16 : CPPHtmlDrawer {
  Drawer16() { SetDefaultStyleSheet(u"", 12, 0, 0); }
};

// A measure pass and a draw pass of one text, the draw pass into a rectangle
// of the measured size (or drawWidth wide) at `at`.
struct Laid {
  SIZE size;
  FakeSurface measured, drawn;
};

inline Laid MeasureAndDraw(CPPHtmlDrawer& d, std::u16string_view text, int drawWidth = 0, POINT at = {0, 0}) {
  Laid r;
  r.size = d.Layout(r.measured, text, RECT{0, 0, 0, 0}, kLayoutMeasure | kLayoutBaseFont);
  const int w = drawWidth > 0 ? drawWidth : r.size.cx;
  d.Layout(r.drawn, text, RECT{at.x, at.y, at.x + w, at.y + r.size.cy}, kLayoutBaseFont);
  return r;
}

}  // namespace html
