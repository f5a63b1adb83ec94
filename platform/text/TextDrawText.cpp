// DrawText: prefix characters, line breaking, alignment in the rectangle and
// measuring with DT_CALCRECT.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gdi/GdiDc.h"
#include "platform/text/TextGdi.h"
#include "platform/text/TextLines.h"

namespace {

// "&x" loses its ampersand and "&&" becomes "&".
std::u16string StripPrefixes(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) ++i;
    else if (s[i] == u'&') continue;
    out += s[i];
  }
  return out;
}

}  // namespace

int DrawTextW(HDC hdc, const WCHAR* lpchText, int cchText, RECT* lprc, UINT format) {
  if (!hdc || !lprc || (!lpchText && cchText != 0)) return 0;
  const size_t n = cchText < 0 ? (lpchText ? std::char_traits<char16_t>::length(lpchText) : 0) : size_t(cchText);
  auto face = TextFace::ForDc(*hdc);
  if (!face) return 0;
  std::u16string text(lpchText ? lpchText : u"", n);
  if (!(format & DT_NOPREFIX)) text = StripPrefixes(text);
  const bool bSingle = (format & DT_SINGLELINE) != 0;
  // Line ends are not shown on a single line.
  if (bSingle) std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  const double width = double(lprc->right) - lprc->left;
  const auto lines = TextBreakLines(*face, text, std::max(0.0, width), (format & DT_WORDBREAK) && !bSingle, bSingle);
  const TEXTMETRICW& tm = face->Metrics();
  const int lineH = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  const int height = lineH * int(lines.size());
  if (format & DT_CALCRECT) {
    double widest = 0;
    for (const TextLine& l : lines) widest = std::max(widest, l.width);
    if (!bSingle || !text.empty()) lprc->right = lprc->left + LONG(std::lround(widest));
    lprc->bottom = lprc->top + height;
    return height;
  }
  double y = lprc->top;
  if (bSingle && (format & DT_VCENTER)) y = lprc->top + (double(lprc->bottom) - lprc->top - lineH) / 2;
  else if (bSingle && (format & DT_BOTTOM)) y = lprc->bottom - lineH;
  const UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  for (const TextLine& l : lines) {
    double x = lprc->left;
    if (format & DT_CENTER) x = lprc->left + (width - l.width) / 2;
    else if (format & DT_RIGHT) x = lprc->right - l.width;
    ExtTextOutW(hdc, int(std::floor(x + 0.5)), int(std::floor(y + 0.5)), options, lprc, text.data() + l.start,
                UINT(l.length), nullptr);
    y += lineH;
  }
  SetTextAlign(hdc, oldAlign);
  return int(std::lround(y - lprc->top));
}
