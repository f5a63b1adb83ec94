#include "draw/html/HtmlDcSurface.h"

#include <algorithm>
#include <cstring>

#include "draw/PaintCanvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "platform/text/TextTypes.h"

namespace html {

HtmlDcSurface::HtmlDcSurface(HDC dc, const LOGFONTW& base, PaintCanvas* canvas)
    : m_dc(dc), m_base(base), m_canvas(canvas) {
  m_oldBkMode = GetBkMode(dc);
  m_oldText = GetTextColor(dc);
  m_oldBack = GetBkColor(dc);
}

HtmlDcSurface::HtmlDcSurface(PaintCanvas& device, const LOGFONTW& base) : HtmlDcSurface(device.Dc(), base) {}

HtmlDcSurface::~HtmlDcSurface() {
  SetBkMode(m_dc, m_oldBkMode);
  SetTextColor(m_dc, m_oldText);
  SetBkColor(m_dc, m_oldBack);
  if (m_oldFont) SelectObject(m_dc, m_oldFont);
  for (auto& entry : m_fonts) DeleteObject(entry.second.first);
}

int HtmlDcSurface::LogPixelsY() const { return GetDeviceCaps(m_dc, LOGPIXELSY); }

void HtmlDcSurface::SelectFont(const HtmlFont& f) {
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
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return;
    HGDIOBJ previous = SelectObject(m_dc, font);
    if (!m_oldFont) m_oldFont = previous;
    TEXTMETRICW tm{};
    GetTextMetricsW(m_dc, &tm);
    it = m_fonts.emplace(key, std::make_pair(font, HtmlMetrics{tm.tmHeight, tm.tmAscent})).first;
  } else {
    HGDIOBJ previous = SelectObject(m_dc, it->second.first);
    if (!m_oldFont) m_oldFont = previous;
  }
  m_metrics = it->second.second;
}

SIZE HtmlDcSurface::TextExtent(std::u16string_view text) const {
  SIZE size{0, 0};
  if (!text.empty())
    GetTextExtentPoint32W(m_dc, reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()), &size);
  else
    size.cy = m_metrics.height;
  return size;
}

void HtmlDcSurface::SetTextColors(int backMode, COLORREF text, COLORREF back) {
  SetBkMode(m_dc, backMode == 2 ? OPAQUE : TRANSPARENT);
  SetTextColor(m_dc, text & 0xFFFFFF);
  SetBkColor(m_dc, back & 0xFFFFFF);
}

void HtmlDcSurface::DrawRun(int x, int y, std::u16string_view text) {
  TextOutW(m_dc, x, y, reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
}

void HtmlDcSurface::DrawLine(int x0, int y0, int x1, int y1, COLORREF color, int width, int style) {
  static constexpr int kStyles[] = {PS_SOLID, PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
  const int penStyle = style >= 0 && style <= 5 ? kStyles[style] : PS_SOLID;
  HPEN pen = CreatePen(penStyle, std::max(width, 1), color & 0xFFFFFF);
  HGDIOBJ old = SelectObject(m_dc, pen);
  MoveToEx(m_dc, x0, y0, nullptr);
  LineTo(m_dc, x1, y1);
  SelectObject(m_dc, old);
  DeleteObject(pen);
}

void HtmlDcSurface::FillRect(const RECT& rect, COLORREF color, BYTE alpha) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  if (alpha < 255 && m_canvas) {
    const POINT corners[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
                              {rect.left, rect.bottom}};
    m_canvas->FillSolidPolygon(corners, 4, color & 0xFFFFFF, alpha);
    return;
  }
  HBRUSH brush = CreateSolidBrush(color & 0xFFFFFF);
  ::FillRect(m_dc, &rect, brush);
  DeleteObject(brush);
}

void HtmlDcSurface::DrawPixels(int x, int y, int w, int h, const COLORREF* pixels) {
  if (w <= 0 || h <= 0) return;
  // A top-down 32-bit picture: blue in the low byte of each word.
  std::vector<DWORD> bits(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < bits.size(); ++i) {
    const COLORREF c = pixels[i];
    bits[i] = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(m_dc, x, y, w, h, 0, 0, 0, h, bits.data(), &info, DIB_RGB_COLORS);
}

bool HtmlDcSurface::ReadPixels(int x, int y, int w, int h, COLORREF* out) const {
  if (w <= 0 || h <= 0) return false;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const COLORREF c = GetPixel(m_dc, x + i, y + j);
      out[static_cast<size_t>(j) * w + i] = c == CLR_INVALID ? 0xFFFFFF : c;  // off the device: left as it is
    }
  return true;
}

}  // namespace html
