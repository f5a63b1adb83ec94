#include "draw/html/HtmlCanvasSurface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"

namespace html {

namespace {

// A colour at an opacity laid over another, channel by channel, rounded.
COLORREF Over(COLORREF top, int alpha, COLORREF under) {
  COLORREF out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((top >> shift) & 0xFF), b = static_cast<int>((under >> shift) & 0xFF);
    out |= static_cast<COLORREF>((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

HtmlCanvasSurface::HtmlCanvasSurface(PaintCanvas& canvas, const LOGFONTW& base) : m_canvas(canvas), m_base(base) {}

HtmlCanvasSurface::~HtmlCanvasSurface() {
  if (m_colorsSet) {
    m_canvas.SetBackgroundMode(m_oldBkMode);
    m_canvas.SetTextColour(m_oldText);
    m_canvas.SetBackgroundColour(m_oldBack);
  }
  if (m_oldFont) m_canvas.UseTextFont(m_oldFont);
}

int HtmlCanvasSurface::LogPixelsY() const { return m_canvas.DpiY(); }

void HtmlCanvasSurface::SelectFont(const HtmlFont& f) {
  const FontKey key{f.height, f.width, f.weight, f.italic, f.underline, f.strikeOut, f.face};
  auto it = m_fonts.find(key);
  if (it == m_fonts.end()) {
    LOGFONTW lf = m_base;
    lf.lfHeight = f.height;
    lf.lfWidth = f.width;
    lf.lfEscapement = lf.lfOrientation = 0;
    lf.lfWeight = f.weight;
    lf.lfItalic = f.italic;
    lf.lfUnderline = f.underline;
    lf.lfStrikeOut = f.strikeOut;
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::copy_n(f.face.begin(), std::min<size_t>(f.face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    auto font = std::make_unique<PaintKeptFont>();
    font->Make(lf);
    if (!font->Object()) return;
    const CanvasFaceMetrics tm = m_canvas.TextRunMetrics(FaceOf(lf));
    it = m_fonts.emplace(key, MadeFont{std::move(font), HtmlMetrics{tm.height, tm.ascent}}).first;
  }
  HGDIOBJ previous = m_canvas.UseTextFont(it->second.font->Object());
  if (!m_oldFont) m_oldFont = previous;
  m_metrics = it->second.metrics;
}

SIZE HtmlCanvasSurface::TextExtent(std::u16string_view text) const {
  if (text.empty()) return SIZE{0, m_metrics.height};
  return m_canvas.SelectedFontExtent(text);
}

void HtmlCanvasSurface::SetTextColors(int backMode, COLORREF text, COLORREF back) {
  const int mode = m_canvas.SetBackgroundMode(backMode == 2 ? OPAQUE : TRANSPARENT);
  const COLORREF oldText = m_canvas.SetTextColour(text & 0xFFFFFF);
  const COLORREF oldBack = m_canvas.SetBackgroundColour(back & 0xFFFFFF);
  if (m_colorsSet) return;
  m_colorsSet = true;
  m_oldBkMode = mode;
  m_oldText = oldText;
  m_oldBack = oldBack;
}

void HtmlCanvasSurface::DrawRun(int x, int y, std::u16string_view text) { m_canvas.DrawSelectedFontRun(x, y, text); }

void HtmlCanvasSurface::DrawLine(int x0, int y0, int x1, int y1, COLORREF color, int width, int style) {
  static constexpr CanvasStroke::Dash kStyles[] = {CanvasStroke::kSolid, CanvasStroke::kSolid,   CanvasStroke::kDash,
                                                   CanvasStroke::kDot,   CanvasStroke::kDashDot, CanvasStroke::kDashDotDot};
  PlainStyle pen;
  pen.dash = style >= 0 && style <= 5 ? kStyles[style] : CanvasStroke::kSolid;
  pen.penWidth = std::max(width, 1);
  pen.pen = color & 0xFFFFFF;
  const POINT ends[2] = {{x0, y0}, {x1, y1}};
  PlainLines(m_canvas, pen, ends, 1);
}

void HtmlCanvasSurface::FillBox(const RECT& rect, COLORREF color, BYTE alpha) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  color &= 0xFFFFFF;
  // On the canvas's device, as the runs and rules are, so that a turned
  // label's fills turn with them: a translucent colour laid over the pixels
  // read back, band by band; opaque where the canvas has none to read.
  if (alpha < 255) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int band = std::clamp((1 << 16) / w, 1, h);
    std::vector<COLORREF> pixels(static_cast<size_t>(w) * band);
    bool blended = true;
    for (int y = rect.top; y < rect.bottom; y += band) {
      const int rows = std::min(band, static_cast<int>(rect.bottom - y));
      blended = m_canvas.ReadPixels(rect.left, y, w, rows, pixels.data());
      if (!blended) break;
      for (size_t i = 0; i < static_cast<size_t>(w) * rows; ++i) pixels[i] = Over(color, alpha, pixels[i]);
      m_canvas.DrawImage(CanvasImage{w, rows, pixels.data(), w}, rect.left, y);
    }
    if (blended) return;
  }
  m_canvas.Aliased().FillPath(CanvasPath::Rect(rect), PaintCanvas::SolidPaint(color, 255));
}

void HtmlCanvasSurface::DrawPixels(int x, int y, int w, int h, const COLORREF* pixels) {
  m_canvas.DrawImage(CanvasImage{w, h, pixels, w}, x, y);
}

bool HtmlCanvasSurface::ReadPixels(int x, int y, int w, int h, COLORREF* out) const {
  return m_canvas.ReadPixels(x, y, w, h, out);
}

}  // namespace html
