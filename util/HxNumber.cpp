// Writing numbers: the shortest-text rule, fixed decimals and grouping, colours.
#include "util/HxNumber.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "util/HxNudgeDouble.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

namespace {

// The C library's "%.nf" / "%20.15e" text of x in the "C" locale.
std::string CFixed(double x, unsigned decimals) {
  decimals = std::min(decimals, kHxMaxFormatDecimals);
  char small[64];
  const int n = HxSnprintfC(small, sizeof small, "%.*f", static_cast<int>(decimals), x);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n > 0 ? n : 0) + 1);
  HxSnprintfC(big.data(), big.size(), "%.*f", static_cast<int>(decimals), x);
  return std::string(big.data());
}

std::string CExponent(double x) {
  char buf[64];
  HxSnprintfC(buf, sizeof buf, "%20.15e", x);
  return buf;
}

}  // namespace

std::u16string HxFormatNumber(double x, int decimals) {
  x = NudgeDouble(x);
  const double a = std::fabs(x);
  if (a > 1e15 || (a > 1e-100 && a < 1e-10)) return HxU16FromAscii(CExponent(x));

  // The integer text, sign included, and the decimals take at most 15 characters.
  const int wanted = decimals > 0 ? std::min(decimals, 15) : 0;
  const int integerLength = static_cast<int>(CFixed(x, 0).size());
  const int k = integerLength + wanted > 15 ? std::max(15 - integerLength, 0) : wanted;
  std::string text = CFixed(x, static_cast<unsigned>(k));

  if (k > 0) {
    // Trailing zeros go, and the point with them when no decimal is left.
    while (text.size() > 1) {
      const char last = text.back();
      if (last == '0') {
        text.pop_back();
      } else {
        if (last == '.') text.pop_back();
        break;
      }
    }
  }
  std::u16string result = HxU16FromAscii(text);
  if (HxStrToD(result) == 0) return u"0";  // "-0" and the like
  return result;
}

std::u16string HxFormatDecimals(double x, unsigned decimals) {
  return HxU16FromAscii(CFixed(NudgeDouble(x), decimals));
}

namespace {

// The grouped text of HxFormatFixed.
std::u16string FixedGrouped(double x, unsigned decimals) {
  x = NudgeDouble(x);
  const double a = std::fabs(x);
  if (a > 1e15) return HxU16FromAscii(CExponent(x));
  if (a < 1e-10) x = 0;
  const std::string t = CFixed(x, decimals);
  const size_t point = std::min(t.find('.'), t.size());
  int c = static_cast<int>(point % 3);
  std::u16string out;
  out.reserve(t.size() + point / 3 + 1);
  for (size_t i = 0; i < point; ++i) {
    if (c == 0) c = 3;
    out.push_back(static_cast<char16_t>(t[i]));
    if (--c == 0 && t[i] >= '0' && t[i] <= '9') out.push_back(u',');
  }
  if (point < t.size()) {
    if (!out.empty() && out.back() == u',') out.pop_back();
    out += HxU16FromAscii(std::string_view(t).substr(point));
  }
  if (!out.empty() && (out.back() == u'.' || out.back() == u',')) out.pop_back();
  return out;
}

}  // namespace

char16_t* HxFormatFixed(char16_t* buffer, double x, unsigned decimals, size_t capacity) {
  if (!buffer || capacity == 0) return buffer;
  const std::u16string text = FixedGrouped(x, decimals);
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return buffer;
}

std::u16string HxFormatFixedText(double x, int decimals) {
  return FixedGrouped(x, decimals > 0 ? static_cast<unsigned>(decimals) : 0);
}

std::u16string HxFormatFixedTrimmed(double x, int decimals) {
  std::u16string text = HxFormatFixedText(x, decimals);
  if (text.find(u'.') == std::u16string::npos) return text;
  while (!text.empty() && text.back() == u'0') text.pop_back();
  if (!text.empty() && text.back() == u'.') text.pop_back();
  return text;
}

std::u16string HxColorHexText(COLORREF color) {
  const unsigned alpha = (color >> 24) & 0xFF;
  if (alpha) {
    return HxFormat(u"#%02x%02x%02x%02x", alpha, GetRValue(color), GetGValue(color), GetBValue(color));
  }
  return HxFormat(u"#%02x%02x%02x", GetRValue(color), GetGValue(color), GetBValue(color));
}
