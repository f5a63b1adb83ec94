/*
 * Builds font objects from a logical description and copies that description back out on request.
 */
#include "platform/gdi/GdiFont.h"

#include <cstring>

LOGFONTW GdiFont::DefaultLogFont(LONG lfHeight, const char16_t* face) {
  LOGFONTW lf{};
  lf.lfHeight = lfHeight;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

// A null buffer asks for the full size; a short one gets only the leading bytes, and the result is
// the count copied.
int GdiFont::Describe(int cb, void* pv) const {
  if (!pv) return sizeof(LOGFONTW);
  if (cb <= 0) return 0;
  const int n = cb < static_cast<int>(sizeof(LOGFONTW)) ? cb : static_cast<int>(sizeof(LOGFONTW));
  std::memcpy(pv, &m_lf, static_cast<size_t>(n));
  return n;
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) return nullptr;
  LOGFONTW lf = *lplf;
  // Ends a face name that fills its whole array.
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return new GdiFont(lf);
}
