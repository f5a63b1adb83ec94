// A logical font for tests: face name, height, width scaling and escapement.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

inline LOGFONTW TextTestFont(const char16_t* face, LONG height, LONG width = 0, LONG esc = 0,
                             BYTE charSet = DEFAULT_CHARSET) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfOrientation = esc;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = charSet;
  std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
  return lf;
}
