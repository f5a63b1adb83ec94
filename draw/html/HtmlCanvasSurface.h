// The HTML drawer's surface on the label painter's canvas: fonts selected
// for the canvas's runs, rules through its plain lines, opaque fills on its
// aliased side and translucent ones over the pixels read back, pictures and
// their shadows as its pixels. The canvas's font,
// colours and background mode are put back when the surface goes.
#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "draw/html/HtmlSurface.h"
#include "platform/text/TextTypes.h"

class PaintCanvas;
struct PaintKeptFont;

namespace html {

class HtmlCanvasSurface : public HtmlSurface {
 public:
  // base: the fields of fonts that styles do not set (character set, quality ...).
  HtmlCanvasSurface(PaintCanvas& canvas, const LOGFONTW& base);
  ~HtmlCanvasSurface() override;
  HtmlCanvasSurface(const HtmlCanvasSurface&) = delete;
  HtmlCanvasSurface& operator=(const HtmlCanvasSurface&) = delete;

  int LogPixelsY() const override;
  void SelectFont(const HtmlFont& font) override;
  HtmlMetrics Metrics() const override { return m_metrics; }
  SIZE TextExtent(std::u16string_view text) const override;
  void SetTextColors(int backMode, COLORREF text, COLORREF back) override;
  void DrawRun(int x, int y, std::u16string_view text) override;
  void DrawLine(int x0, int y0, int x1, int y1, COLORREF color, int width, int style) override;
  void FillBox(const RECT& rect, COLORREF color, BYTE alpha) override;
  void DrawPixels(int x, int y, int w, int h, const COLORREF* pixels) override;
  bool ReadPixels(int x, int y, int w, int h, COLORREF* out) const override;

 private:
  struct MadeFont {
    std::unique_ptr<PaintKeptFont> font;
    HtmlMetrics metrics;
  };
  PaintCanvas& m_canvas;
  LOGFONTW m_base;
  // The fonts made so far (a label's styles come back in both passes), deleted at the end.
  using FontKey = std::tuple<int, int, int, bool, bool, bool, std::u16string>;
  std::map<FontKey, MadeFont> m_fonts;
  HGDIOBJ m_oldFont = nullptr;
  // The canvas's text state before the first run's colours, put back at the end.
  bool m_colorsSet = false;
  int m_oldBkMode = 0;
  COLORREF m_oldText = 0, m_oldBack = 0;
  HtmlMetrics m_metrics;
};

}  // namespace html
