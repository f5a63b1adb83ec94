/*
 * Brings the different ways of naming a font down to one LOGFONTW and resolves that to a shared
 * text face. Valid input goes through Open, which sets face and status together; refused input
 * leaves the face null, which the getters test for.
 */
#include "platform/gdiplus/GdipFont.h"

#include <cmath>
#include <cstring>

#include "platform/gdi/GdiDc.h"
#include "platform/text/TextFace.h"

namespace Gdiplus {

void Font::Open(const LOGFONTW& lf) {
  // GDI+ lays text out along the baseline; turning is the world transform's.
  LOGFONTW k = lf;
  k.lfEscapement = 0;
  k.lfOrientation = 0;
  m_face = TextFace::FromLogFont(k);
  m_last = m_face ? Ok : FontFamilyNotFound;
}

Font::Font(HDC, const LOGFONTW* lf) {
  if (!lf) m_last = InvalidParameter;
  else Open(*lf);
}

Font::Font(HDC, HFONT hfont) {
  if (!hfont) m_last = InvalidParameter;
  else Open(hfont->GetLogFont());
}

Font::Font(HDC hdc) {
  // A context without a selected font falls back to the default LOGFONTW.
  if (!hdc) m_last = InvalidParameter;
  else if (GdiFont* f = hdc->State().font.get()) Open(f->GetLogFont());
  else Open(GdiFont::DefaultLogFont(0, u""));
}

Font::Font(const WCHAR* family, REAL emSize, INT style, Unit unit) {
  double px = emSize;
  switch (unit) {
    // At 96 dots per inch 12 points become 12 * 96 / 72 = 16 pixels.
    case UnitPoint: px = emSize * 96.0 / 72.0; break;
    case UnitInch: px = emSize * 96.0; break;
    case UnitMillimeter: px = emSize * 96.0 / 25.4; break;
    case UnitDocument: px = emSize * 96.0 / 300.0; break;
    default: break;
  }
  // Written as a negation so that a NaN size is refused too.
  if (!family || !(px > 0)) {
    m_last = InvalidParameter;
    return;
  }
  LOGFONTW lf{};
  // A negative lfHeight asks for an em height rather than a cell height; 0.3 pixels would round to
  // 0, so 1 is the least.
  lf.lfHeight = -std::max(1L, std::lround(px));
  lf.lfWeight = (style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style & FontStyleItalic) ? 1 : 0;
  lf.lfUnderline = (style & FontStyleUnderline) ? 1 : 0;
  lf.lfStrikeOut = (style & FontStyleStrikeout) ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Longer names are cut to leave room for the terminating zero.
  const size_t n = std::min<size_t>(std::char_traits<char16_t>::length(family), LF_FACESIZE - 1);
  char16_t name[LF_FACESIZE] = {};
  std::memcpy(name, family, n * sizeof(char16_t));
  std::memcpy(reinterpret_cast<char*>(&lf) + offsetof(LOGFONTW, lfFaceName), name, sizeof name);
  Open(lf);
}

REAL Font::GetSize() const { return m_face ? REAL(m_face->EmPx()) : 0; }

Status Font::GetLogFontW(LOGFONTW* lf) const {
  if (!lf || !m_face) return InvalidParameter;
  *lf = m_face->LogFont();
  return Ok;
}

const StringFormat* StringFormat::GenericDefault() {
  // One shared object for all callers, who must not delete it.
  static const StringFormat f(0);
  return &f;
}

const StringFormat* StringFormat::GenericTypographic() {
  static const StringFormat f = [] {
    StringFormat t(StringFormatFlagsNoClip);
    t.m_typographic = true;
    return t;
  }();
  return &f;
}

}  // namespace Gdiplus
