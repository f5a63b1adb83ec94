/*
 * Cuts markup and attribute texts into names and values by moving a position owned by the caller.
 * An attribute loop finds a name with SkipToToken, its end with ScanToAny and its value with
 * ReadValueAfter, each going on where the one before stopped. No state is kept between calls, so
 * the calls must come in that order on the same text and position. The remaining helpers supply
 * defaults, rounding and lower-cased copies.
 */
#include "draw/html/HtmlScan.h"

#include <cmath>
#include <limits>

#include "util/HxWideText.h"

namespace html {

bool IsTokenChar(char16_t c, bool operators) {
  if (HxIsDigit(c) || HxIsAsciiAlpha(c) || c == u'.') return true;
  return operators && (c == u'*' || c == u'+' || c == u'-' || c == u'/');
}

bool SkipToToken(std::u16string_view text, size_t& pos, bool operators) {
  while (pos < text.size() && !IsTokenChar(text[pos], operators)) ++pos;
  return pos < text.size();
}

bool ExpectChar(std::u16string_view text, size_t& pos, char16_t c) {
  while (pos < text.size() && text[pos] == u' ') ++pos;
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

char16_t ScanToAny(std::u16string_view text, size_t& pos, std::u16string_view set) {
  while (pos < text.size() && set.find(text[pos]) == std::u16string_view::npos) ++pos;
  return pos < text.size() ? text[pos] : char16_t(0);
}

char16_t SkipAny(std::u16string_view text, size_t& pos, std::u16string_view set) {
  while (pos < text.size() && set.find(text[pos]) != std::u16string_view::npos) ++pos;
  return pos < text.size() ? text[pos] : char16_t(0);
}

// Only a space or '=' ends the token, so a closing tag keeps its slash: "/td" is read whole, and
// "td colspan=2" gives "td" with pos on the space.
std::u16string ReadToken(std::u16string_view text, size_t& pos) {
  while (pos < text.size() && text[pos] == u' ') ++pos;
  const size_t start = pos;
  while (pos < text.size() && text[pos] != u' ' && text[pos] != u'=') ++pos;
  return std::u16string(text.substr(start, pos - start));
}

std::u16string ReadValueAfter(std::u16string_view text, size_t& pos, char16_t separator, std::u16string_view stops) {
  if (!ExpectChar(text, pos, separator)) return {};
  std::u16string skip(stops);
  skip.push_back(u' ');
  // Reaching the end here means an empty value, and it has to be ruled out before text[pos] is
  // read below.
  if (SkipAny(text, pos, skip) == 0) return {};
  if (text[pos] == u'"') {
    const size_t close = text.find(u'"', pos + 1);
    if (close == std::u16string_view::npos) {
      // An unclosed quote uses up the rest of the text, so the caller's attribute loop ends
      // instead of reading names out of the quoted part.
      pos = text.size();
      return {};
    }
    std::u16string value(text.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    return value;
  }
  const size_t start = pos;
  ScanToAny(text, pos, stops);
  return std::u16string(text.substr(start, pos - start));
}

// The name is matched as a beginning only: "b" also stops at "<br".
bool FindTagStart(std::u16string_view text, size_t& pos, std::u16string_view name) {
  const std::u16string lower = Lowered(text);
  std::u16string needle = u"<";
  needle.append(name);
  const size_t at = pos <= lower.size() ? lower.find(needle, pos) : std::u16string::npos;
  if (at == std::u16string::npos) {
    pos = text.size();
    return false;
  }
  pos = at;
  return true;
}

std::u16string KeepIfNotEmpty(std::u16string_view value, std::u16string_view fallback) {
  return std::u16string(value.empty() ? fallback : value);
}

// 2.5 gives 3 and -2.5 gives -3. Values beyond int give its nearest limit.
int RoundHalfAway(double x) {
  const double r = x >= 0 ? x + 0.5 : x - 0.5;
  // The comparisons are negated so that NaN, which fails both, also comes here and gives 0.
  if (!(r > std::numeric_limits<int>::min()) || !(r < std::numeric_limits<int>::max()))
    return std::isnan(r) ? 0 : (r < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max());
  return static_cast<int>(r);
}

std::u16string Lowered(std::u16string_view text) {
  std::u16string s(text);
  HxMakeLowerAscii(s);
  return s;
}

}  // namespace html
