// The HTML drawer's surface on a device context: fonts through the text
// layer, runs with TextOutW, lines with pens, fills with brushes (a
// translucent fill through the canvas when one is given). The device
// context's font, colours and background mode are put back when it goes.
#pragma once

#include <map>
#include <tuple>
#include <vector>

#include "draw/html/HtmlSurface.h"
#include "platform/gdi/GdiTypes.h"

class PaintCanvas;

namespace html {

class HtmlDcSurface : public HtmlSurface {
 public:
  // base: the fields of fonts that styles do not set (character set, quality ...).
  HtmlDcSurface(HDC dc, const LOGFONTW& base, PaintCanvas* canvas = nullptr);
  // On the device context of a canvas, as labels draw: every fill opaque.
  HtmlDcSurface(PaintCanvas& device, const LOGFONTW& base);
  ~HtmlDcSurface() override;
  HtmlDcSurface(const HtmlDcSurface&) = delete;
  HtmlDcSurface& operator=(const HtmlDcSurface&) = delete;

  int LogPixelsY() const override;
  void SelectFont(const HtmlFont& font) override;
  HtmlMetrics Metrics() const override { return m_metrics; }
  SIZE TextExtent(std::u16string_view text) const override;
  void SetTextColors(int backMode, COLORREF text, COLORREF back) override;
  void DrawRun(int x, int y, std::u16string_view text) override;
  void DrawLine(int x0, int y0, int x1, int y1, COLORREF color, int width, int style) override;
  void FillRect(const RECT& rect, COLORREF color, BYTE alpha) override;
  void DrawPixels(int x, int y, int w, int h, const COLORREF* pixels) override;
  bool ReadPixels(int x, int y, int w, int h, COLORREF* out) const override;

 private:
  HDC m_dc;
  LOGFONTW m_base;
  PaintCanvas* m_canvas;
  // The fonts made so far (a label's styles come back in both passes), deleted at the end.
  using FontKey = std::tuple<int, int, int, bool, bool, bool, std::u16string>;
  std::map<FontKey, std::pair<HFONT, HtmlMetrics>> m_fonts;
  HGDIOBJ m_oldFont = nullptr;
  int m_oldBkMode;
  COLORREF m_oldText, m_oldBack;
  HtmlMetrics m_metrics;
};

}  // namespace html
