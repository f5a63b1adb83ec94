#include "util/HxTextMatch.h"

#include "util/HxKana.h"
#include "util/HxRegExpression.h"
#include "util/HxWideText.h"

#include <memory>
#include <new>

int HxIsDashLike(char16_t c) { return c == 0x2015 || c == 0x2010 || c == 0xFF0D || c == 0x30FC ? 1 : 0; }

int HxCharInSet(char16_t c, const char16_t* set) {
  if (!set || c == 0) return 0;
  for (; *set; ++set)
    if (*set == c) return 1;
  return 0;
}

const char16_t* HxFindNoCase(const char16_t* text, const char16_t* needle) {
  if (!text || !needle || !*needle) return nullptr;
  const std::u16string_view t = HxView(text), n = HxView(needle);
  for (size_t i = 0; i + n.size() <= t.size();) {
    if (HxCompareNoCase(t.substr(i, n.size()), n) == 0) return text + i;
    i += HxIsHighSurrogate(t[i]) && i + 1 < t.size() ? 2 : 1;
  }
  return nullptr;
}

const char16_t* HxMatchText(const char16_t* text, const char16_t* pattern, int whole, int caseSensitive) {
  if (!text) return nullptr;
  const std::u16string_view t = HxView(text), p = HxView(pattern);
  if (p.empty()) return t.empty() ? text : nullptr;
  if (whole) {
    const bool equal = caseSensitive ? t == p : HxEqualsNoCase(t, p);
    return equal ? text : nullptr;
  }
  if (!caseSensitive) return HxFindNoCase(text, pattern);
  const size_t at = t.find(p);
  return at == std::u16string_view::npos ? nullptr : text + at;
}

int HxMatchMode(const HxRegExpression* regex, const char16_t* pattern, const char16_t* text, int mode) {
  const std::u16string_view t = HxView(text);
  if (regex) return regex->Match(t, mode);
  switch (mode) {
    case 0:
      return HxFindNoCase(text, pattern) ? 1 : 0;
    case 1: {
      const char16_t* at = HxFindNoCase(text, pattern);
      return at && at == text ? 1 : 0;
    }
    case 2:
      return t == HxView(pattern) ? 1 : 0;
    case 3: {
      constexpr int all = HX_CMP_IGNOREWIDTH | HX_CMP_IGNOREKANATYPE | HX_CMP_IGNORESYMBOLS | HX_CMP_IGNORENONSPACE |
                          HX_CMP_IGNORECASE;
      return HxCompareText(text ? text : u"", pattern ? pattern : u"", all) == 2 ? 1 : 0;
    }
    case 4:
      return HxHalfToFullKana(t).find(HxView(pattern)) != std::u16string::npos ? 1 : 0;
    default:
      return 0;
  }
}

HxRegExpression* HxRegexNew(const char16_t* pattern) {
  std::unique_ptr<HxRegExpression> regex(new (std::nothrow) HxRegExpression());
  if (regex && !regex->SetPattern(pattern)) return nullptr;
  return regex.release();
}

int HxRegexSet(HxRegExpression* regex, const char16_t* pattern) { return regex ? regex->SetPattern(pattern) : 0; }

void HxRegexFree(HxRegExpression* regex) { delete regex; }
