// DrawText: prefix characters, line breaking, alignment in the rectangle and
// measuring with DT_CALCRECT.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/GdiDc.h"
#include "platform/text/TextGdi.h"
#include "platform/text/TextLines.h"
#include "platform/text/TextShape.h"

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

// With tabs expanded, a line is drawn in pieces between its tabs; a tab moves
// the pen to the next multiple of the tab stop from the start of the line.
struct TabPiece {
  size_t start, length;
  double x;  // from the start of the line
};

std::vector<TabPiece> TabPieces(const TextFace& face, std::u16string_view line, size_t offset, double tab) {
  std::vector<TabPiece> out;
  double pen = 0;
  size_t s = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != u'\t') continue;
    if (i > s) {
      out.push_back({offset + s, i - s, pen});
      pen += TextShape(face, line.substr(s, i - s)).advance;
    }
    if (i < line.size()) pen = (std::floor(pen / tab + 1e-9) + 1) * tab;
    s = i + 1;
  }
  out.push_back({offset + line.size(), 0, pen});  // the end: the line's width
  return out;
}

// A single line wider than the rectangle: as many leading characters as fit
// with "..." after them (the dots alone when none fit).
std::u16string EndEllipsis(const TextFace& face, const std::u16string& text, double width) {
  if (TextShape(face, text).advance <= width) return text;
  size_t lo = 0, hi = text.size();
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (TextShape(face, text.substr(0, mid) + u"...").advance <= width) lo = mid;
    else hi = mid - 1;
  }
  // A surrogate pair is not cut in two.
  if (lo > 0 && lo < text.size() && text[lo] >= 0xDC00 && text[lo] <= 0xDFFF) --lo;
  return text.substr(0, lo) + u"...";
}

}  // namespace

int DrawTextW(HDC hdc, const WCHAR* lpchText, int cchText, RECT* lprc, UINT format) {
  if (!hdc || !lprc || (!lpchText && cchText != 0)) return 0;
  const size_t n = cchText < 0 ? (lpchText ? std::char_traits<char16_t>::length(lpchText) : 0) : size_t(cchText);
  auto face = TextFace::ForDc(*hdc);
  if (!face) return 0;
  // DT_TABSTOP takes the high byte of the format for the tab stop in average
  // character widths, so the flags there are not read.
  int tabChars = 8;
  if (format & DT_TABSTOP) {
    tabChars = std::max(1, int((format >> 8) & 0xFF));
    format &= ~0xFF00u;
  }
  const bool bTabs = (format & DT_EXPANDTABS) != 0;
  const double tab = double(tabChars) * std::max<LONG>(1, face->Metrics().tmAveCharWidth);
  std::u16string text(lpchText ? lpchText : u"", n);
  if (!(format & DT_NOPREFIX)) text = StripPrefixes(text);
  const bool bSingle = (format & DT_SINGLELINE) != 0;
  // Line ends are not shown on a single line.
  if (bSingle) std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  const double width = double(lprc->right) - lprc->left;
  if (bSingle && (format & DT_END_ELLIPSIS) && !(format & DT_CALCRECT)) text = EndEllipsis(*face, text, width);
  auto lines = TextBreakLines(*face, text, std::max(0.0, width), (format & DT_WORDBREAK) && !bSingle, bSingle);
  std::vector<std::vector<TabPiece>> pieces;
  if (bTabs) {
    for (TextLine& l : lines) {
      pieces.push_back(TabPieces(*face, std::u16string_view(text).substr(l.start, l.length), l.start, tab));
      l.width = pieces.back().back().x;
    }
  }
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
  for (size_t k = 0; k < lines.size(); ++k) {
    const TextLine& l = lines[k];
    double x = lprc->left;
    if (format & DT_CENTER) x = lprc->left + (width - l.width) / 2;
    else if (format & DT_RIGHT) x = lprc->right - l.width;
    const int iy = int(std::floor(y + 0.5));
    if (bTabs) {
      for (const TabPiece& p : pieces[k])
        if (p.length)
          ExtTextOutW(hdc, int(std::floor(x + p.x + 0.5)), iy, options, lprc, text.data() + p.start, UINT(p.length),
                      nullptr);
    } else {
      ExtTextOutW(hdc, int(std::floor(x + 0.5)), iy, options, lprc, text.data() + l.start, UINT(l.length), nullptr);
    }
    y += lineH;
  }
  SetTextAlign(hdc, oldAlign);
  return int(std::lround(y - lprc->top));
}
