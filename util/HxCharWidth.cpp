#include "util/HxCharWidth.h"

#include "util/HxCodePage.h"
#include "util/HxWideText.h"

#include <unicode/uchar.h>

int HxIsFullWidthCodePoint(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return 0;  // the common case without a lookup
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
    case U_EA_AMBIGUOUS:
      return 1;
    default:
      return 0;
  }
}

int HxIsFullWidthChar(char16_t c) {
  // A surrogate half stands for a character outside the basic plane: CJK
  // extensions and pictographs, which are wide.
  if (HxIsSurrogate(c)) return 1;
  return HxIsFullWidthCodePoint(c);
}

int HxDisplayWidth(std::u16string_view s) {
  int width = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (HxIsPairAt(s, i)) {
      width += HxIsFullWidthCodePoint(HxJoinPair(s[i], s[i + 1])) ? 2 : 1;
      ++i;
    } else {
      width += HxIsFullWidthChar(s[i]) ? 2 : 1;
    }
  }
  return width;
}

int HxNarrowLength(std::u16string_view s) {
  if (s.empty()) return 0;
  return HxWideToMultiByte(HxNarrowCodePageInUse(), s.data(), s.size(), nullptr, 0);
}

int HxNarrowLength(const char16_t* s) { return HxNarrowLength(HxView(s)); }

int HxTextLength(const char16_t* s) { return static_cast<int>(HxWcsLen(s)); }
