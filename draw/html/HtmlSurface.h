// What the HTML label drawer needs of a device: fonts and their metrics,
// text extents, and the few drawing operations of its runs, rules, fills and
// frames. The label painter gives one over its canvas and fonts; tests give
// one with fixed metrics, so that layout is checked without fonts.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

namespace html {

// The font of a style: height and average width in pixels, weight 100 to 900.
struct HtmlFont {
  int height = 16;
  int width = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::u16string face;
};

struct HtmlMetrics {
  int height = 0;  // character height
  int ascent = 0;
};

class HtmlSurface {
 public:
  virtual ~HtmlSurface() = default;

  // Logical pixels per inch (vertical).
  virtual int LogPixelsY() const = 0;
  // Makes the font current for the measures and runs that follow.
  virtual void SelectFont(const HtmlFont& font) = 0;
  virtual HtmlMetrics Metrics() const = 0;
  virtual SIZE TextExtent(std::u16string_view text) const = 0;
  // The colours of the runs that follow; with backMode 2 a run's box is filled with back first.
  virtual void SetTextColors(int backMode, COLORREF text, COLORREF back) = 0;
  // A run with its top-left corner at (x, y), in the current font and colours.
  virtual void DrawRun(int x, int y, std::u16string_view text) = 0;
  // A line from (x0, y0) to (x1, y1); style 1 solid, 2 dashed, 3 dotted, 4 dash-dot, 5 dash-dot-dot.
  virtual void DrawLine(int x0, int y0, int x1, int y1, COLORREF color, int width, int style) = 0;
  // A rectangle filled with a colour and an opacity (255 opaque).
  virtual void FillBox(const RECT& rect, COLORREF color, BYTE alpha) = 0;
  // w x h opaque pixels (colour words, rows from the top) with their top-left corner at (x, y).
  virtual void DrawPixels(int x, int y, int w, int h, const COLORREF* pixels) = 0;
  // The w x h pixels at (x, y) as DrawPixels takes them; false when the device cannot be read
  // (then nothing that needs the target, such as a picture's shadow, is drawn).
  virtual bool ReadPixels(int /*x*/, int /*y*/, int /*w*/, int /*h*/, COLORREF* /*out*/) const { return false; }
};

}  // namespace html
