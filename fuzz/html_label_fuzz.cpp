// libFuzzer harness of HTML label texts and the style sheet: the first byte
// chooses the text alone (0) or a sheet and a text (1, the sheet up to the
// first zero byte); both are UTF-8. Each input is measured and drawn on a
// surface with fixed metrics; the size must stay within the drawer's limits.
// Mode 2 reads the bytes as an icon file of an <icon> tag.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "draw/html/HtmlDrawer.h"
#include "util/HxWideText.h"

namespace {

class FixedSurface : public html::HtmlSurface {
 public:
  int LogPixelsY() const override { return 96; }
  void SelectFont(const html::HtmlFont& font) override {
    if (font.height > 100000 || font.height < -100000) std::abort();  // the drawer clamps font sizes
    m_height = std::max(1, std::abs(font.height));
  }
  html::HtmlMetrics Metrics() const override { return {m_height, m_height * 4 / 5}; }
  SIZE TextExtent(std::u16string_view text) const override {
    return SIZE{static_cast<LONG>(text.size() * std::max(1, m_height / 2)), m_height};
  }
  void SetTextColors(int, COLORREF, COLORREF) override {}
  void DrawRun(int, int, std::u16string_view) override { ++m_calls; }
  void DrawLine(int, int, int, int, COLORREF, int, int) override { ++m_calls; }
  void FillBox(const RECT&, COLORREF, BYTE) override { ++m_calls; }
  void DrawPixels(int, int, int w, int h, const COLORREF*) override {
    if (static_cast<long long>(w) * h > (1 << 24)) std::abort();
    ++m_calls;
  }

 private:
  int m_height = 16;
  long long m_calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 3);
  if (!in.data) return 0;
  if (in.mode == 2) {
    html::HtmlPicture picture;
    if (html::HtmlPictureFromIco(in.data, in.size, 32, 32, picture) &&
        (picture.width < 1 || picture.height < 1 || picture.width > html::kHtmlMaxPictureSide ||
         picture.height > html::kHtmlMaxPictureSide ||
         picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height ||
         (!picture.clear.empty() && picture.clear.size() != picture.pixels.size())))
      std::abort();
    return 0;
  }
  const std::string bytes(reinterpret_cast<const char*>(in.data), in.size);
  html::CPPHtmlDrawer drawer;
  std::string text = bytes;
  if (in.mode == 1) {
    const size_t zero = bytes.find('\0');
    drawer.LoadStyleSheet(std::u16string_view(HxU16FromUtf8(bytes.substr(0, zero))));
    text = zero == std::string::npos ? std::string() : bytes.substr(zero + 1);
  }
  const std::u16string label = HxU16FromUtf8(text);
  FixedSurface surface;
  const SIZE laid = drawer.Layout(surface, label, RECT{0, 0, 0, 0}, html::kLayoutMeasure | html::kLayoutBaseFont);
  if (laid.cx < 1 || laid.cy < 1 || laid.cx > (1 << 30) || laid.cy > (1 << 30)) std::abort();
  drawer.Layout(surface, label, RECT{0, 0, laid.cx, laid.cy}, html::kLayoutBaseFont);
  return 0;
}
