// Writing numbers: the shortest-text rule, fixed decimals and grouping, colours.
#include "util/HxNumber.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "util/HxNudgeDouble.h"
#include "util/HxFormat.h"
#include "util/HxNumberChars.h"
#include "util/HxWideText.h"

namespace {

// The "%.0f" length of x (|x| <= 1e15): the sign and the digits of the value
// rounded as printf rounds, to nearest with ties to even.
int IntegerTextLength(double x) {
  const unsigned long long v = static_cast<unsigned long long>(std::nearbyint(std::fabs(x)));
  // The digits from the bit length (log10 2 as 1233 / 4096), one more where v reaches the next power.
  const int bits = std::bit_width(v | 1);
  int digits = (bits * 1233) >> 12;
  digits += v >= kHxPow10[digits] ? 1 : 0;
  return (std::signbit(x) ? 1 : 0) + std::max(digits, 1);
}

// "%20.15e" of a finite x into out (kHxNumberTextCapacity); returns the length.
size_t ExponentChars(char* out, double x) {
  char digits[kHxNumberDigitsCapacity];
  HxNumberSpec spec;
  spec.width = 20;
  spec.prec = 15;
  spec.conv = 'e';
  HxNumberPieces p;
  HxFloatPieces(p, digits, spec, x);
  size_t n = 0;
  for (int i = 0; i < p.spaces; ++i) out[n++] = ' ';
  for (int i = 0; i < p.signLength; ++i) out[n++] = p.sign[i];
  std::memcpy(out + n, p.digits, static_cast<size_t>(p.digitLength));
  return n + static_cast<size_t>(p.digitLength);
}

// The C library's "%.nf" / "%20.15e" text of x in the "C" locale (written
// without the C library where the digits allow it).
std::string CFixed(double x, unsigned decimals) {
  decimals = std::min(decimals, kHxMaxFormatDecimals);
  if (decimals <= static_cast<unsigned>(kHxFixedCharsMaxDecimals)) {
    char fast[kHxFixedCharsCapacity];
    const int n = HxFixedChars(fast, sizeof fast, x, static_cast<int>(decimals));
    if (n >= 0) return std::string(fast, static_cast<size_t>(n));
  }
  char small[64];
  const int n = HxSnprintfC(small, sizeof small, "%.*f", static_cast<int>(decimals), x);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n > 0 ? n : 0) + 1);
  HxSnprintfC(big.data(), big.size(), "%.*f", static_cast<int>(decimals), x);
  return std::string(big.data());
}

std::string CExponent(double x) {
  char buf[64];
  if (std::isfinite(x)) return std::string(buf, ExponentChars(buf, x));
  HxSnprintfC(buf, sizeof buf, "%20.15e", x);
  return buf;
}

// Rounds the fixed text out[0..n) (sign, digits, point, decimals) to k
// decimals, half up; the point goes with k == 0. Returns the new length.
size_t RoundFixedText(char* out, size_t n, int k) {
  const size_t point = static_cast<size_t>(std::find(out, out + n, '.') - out);
  const size_t keep = k > 0 ? point + 1 + static_cast<size_t>(k) : point;
  const bool up = out[point + 1 + static_cast<size_t>(k)] >= '5';
  n = keep;
  if (!up) return n;
  const size_t start = out[0] == '-' ? 1 : 0;
  for (size_t i = n; i-- > start;) {
    if (out[i] == '.') continue;
    if (out[i] != '9') {
      ++out[i];
      return n;
    }
    out[i] = '0';
  }
  std::memmove(out + start + 1, out + start, n - start);  // 9.96 -> 10.0
  out[start] = '1';
  return n + 1;
}

// "%.kf" of x from its shortest digits (when they are known, count 0
// otherwise), without the C library's exact expansion. The exact value lies
// within half an ulp of those digits, far inside half a unit of the k-th
// decimal while the text keeps within 15 digits (integerLength + k <= 15), so
// printf gives those digits padded with zeros (left out here; the caller trims
// them anyway). Digits with more decimals than k round the way printf rounds
// the exact value as long as they have at most 15 significant digits, since no
// rounding boundary lies between them and the value, and unless they end in a
// lone 5 beyond the k-th decimal: a tie of the digits that the exact value
// need not be. 0 where this does not hold.
size_t FixedFromShortest(char* out, double x, int k, HxShortestDigits s) {
  if (s.count == 0) {
    if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
      return static_cast<size_t>(HxDecimalChars(out, static_cast<int64_t>(x)));
    }
    if (!HxShortestDigitsOf(x, s)) return 0;
  }
  if (s.count > 17 || s.exponent > 16 || s.exponent < -8) return 0;
  const int scale = s.count - 1 - s.exponent;
  if (scale > k && (s.count > 15 || (scale == k + 1 && s.digits[s.count - 1] == '5'))) return 0;
  size_t n = 0;
  if (std::signbit(x)) out[n++] = '-';
  if (s.exponent < 0) {
    out[n++] = '0';
    out[n++] = '.';
    for (int i = 0; i < -s.exponent - 1; ++i) out[n++] = '0';
    std::memcpy(out + n, s.digits, static_cast<size_t>(s.count));
    n += static_cast<size_t>(s.count);
  } else {
    for (int i = 0; i <= s.exponent; ++i) out[n++] = i < s.count ? s.digits[i] : '0';
    if (s.count > s.exponent + 1) {
      out[n++] = '.';
      const size_t rest = static_cast<size_t>(s.count - s.exponent - 1);
      std::memcpy(out + n, s.digits + s.exponent + 1, rest);
      n += rest;
    }
  }
  return scale > k ? RoundFixedText(out, n, k) : n;
}

// The HxFormatNumber text of a finite, nudged x into out (kHxNumberTextCapacity);
// digits as NudgeDoubleDigits gives them.
size_t NumberChars(char* out, double x, int decimals, const HxShortestDigits& digits) {
  const double a = std::fabs(x);
  if (a > 1e15 || (a > 1e-100 && a < 1e-10)) return ExponentChars(out, x);

  // The integer text, sign included, and the decimals take at most 15 characters.
  const int wanted = decimals > 0 ? std::min(decimals, 15) : 0;
  const int integerLength = IntegerTextLength(x);
  const int k = integerLength + wanted > 15 ? std::max(15 - integerLength, 0) : wanted;
  size_t n = FixedFromShortest(out, x, k, digits);
  if (n == 0) n = static_cast<size_t>(HxFixedChars(out, kHxNumberTextCapacity, x, k));
  if (k > 0 && std::find(out, out + n, '.') != out + n) {
    // Trailing zeros go, and the point with them when no decimal is left.
    while (n > 1 && out[n - 1] == '0') --n;
    if (n > 1 && out[n - 1] == '.') --n;
  }
  // "-0" and the like are written "0".
  bool zero = true;
  for (size_t i = 0; i < n && zero; ++i) zero = out[i] < '1' || out[i] > '9';
  if (zero) {
    out[0] = '0';
    return 1;
  }
  return n;
}

// Two-digit pairs "00".."99" for writing integers two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445464748495051525354555657585960616263646566676869"
    "707172737475767778798081828384858687888990919293949596979899";

// The decimal digits of v into the end of buf (which has room for 20);
// returns where they start.
char* DigitsBackward(char* end, uint64_t v) {
  while (v >= 100) {
    const unsigned pair = static_cast<unsigned>(v % 100);
    v /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * v, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// The HxFormatNumber text of x nudged to r = mant / 10^scale (the quick
// rounding's 15 digits), worked out on the integer: the decimals beyond k
// round half up as FixedFromShortest rounds the digits, and a lone 5 beyond
// the k-th decimal (a tie of the digits the exact value need not be) is left
// to the general road: 0.
size_t ScaledNumberChars(char* out, double r, uint64_t mant, int scale, int decimals) {
  const int wanted = decimals > 0 ? std::min(decimals, 15) : 0;
  // The integer text (sign, digits, one more where rounding carries) only
  // matters where it and the decimals may pass 15 characters.
  int k = wanted;
  if (std::max(15 - scale, 1) + 2 + wanted > 15) {
    const int integerLength = IntegerTextLength(r);
    if (integerLength + wanted > 15) k = std::max(15 - integerLength, 0);
  }
  uint64_t q = mant;
  int places = scale;
  if (scale > k) {
    const int drop = scale - k;
    if (drop > 15) {  // below half a unit of the last decimal kept
      out[0] = '0';
      return 1;
    }
    const uint64_t p = kHxPow10[drop];
    const uint64_t rest = mant % p, half = p / 2;
    if (rest == half) return 0;
    q = mant / p + (rest > half ? 1 : 0);
    places = k;
  }
  while (places > 0 && q % 10 == 0) {
    q /= 10;
    --places;
  }
  if (q == 0) {
    out[0] = '0';
    return 1;
  }
  char digits[20];
  char* const end = digits + sizeof digits;
  const char* first = DigitsBackward(end, q);
  const int length = static_cast<int>(end - first);
  size_t n = 0;
  if (std::signbit(r)) out[n++] = '-';
  if (places == 0) {
    std::memcpy(out + n, first, static_cast<size_t>(length));
    return n + static_cast<size_t>(length);
  }
  if (length > places) {
    const size_t whole = static_cast<size_t>(length - places);
    std::memcpy(out + n, first, whole);
    n += whole;
    out[n++] = '.';
    std::memcpy(out + n, first + whole, static_cast<size_t>(places));
    return n + static_cast<size_t>(places);
  }
  out[n++] = '0';
  out[n++] = '.';
  for (int i = length; i < places; ++i) out[n++] = '0';
  std::memcpy(out + n, first, static_cast<size_t>(length));
  return n + static_cast<size_t>(length);
}

// The C library's forms of the values that NumberChars does not take (NaN
// and infinities), with the same rules.
std::u16string NonFiniteNumberText(double x, int decimals) {
  if (std::fabs(x) > 1e15) return HxU16FromAscii(CExponent(x));
  const int wanted = decimals > 0 ? std::min(decimals, 15) : 0;
  const int integerLength = static_cast<int>(CFixed(x, 0).size());
  const int k = integerLength + wanted > 15 ? std::max(15 - integerLength, 0) : wanted;
  std::u16string result = HxU16FromAscii(CFixed(x, static_cast<unsigned>(k)));
  if (HxStrToD(result) == 0) return u"0";
  return result;
}

}  // namespace

size_t HxFormatNumberChars(char* out, double x, int decimals) {
  // Whole 32-bit numbers stay as they are (zero, also negative zero, as "0").
  if (x >= -2147483648.0 && x <= 2147483647.0) {
    const int32_t whole = static_cast<int32_t>(x);
    if (whole == x) return static_cast<size_t>(HxDecimalChars(out, whole));
  }
  uint64_t mant;
  int scale;
  double r;
  if (NudgeDoubleScaled(x, &mant, &scale, &r)) {
    const size_t n = ScaledNumberChars(out, r, mant, scale, decimals);
    if (n > 0) return n;
  }
  HxShortestDigits digits;
  x = NudgeDoubleDigits(x, &digits);
  if (std::isfinite(x)) return NumberChars(out, x, decimals, digits);
  const std::u16string text = NonFiniteNumberText(x, decimals);
  const size_t n = std::min(text.size(), kHxNumberTextCapacity);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(text[i]);
  return n;
}

std::u16string HxFormatNumber(double x, int decimals) {
  char text[kHxNumberTextCapacity];
  const size_t n = HxFormatNumberChars(text, x, decimals);
  // One allocation (none for texts of up to seven units), the ASCII widened into it.
  std::u16string result(n, u'\0');
  for (size_t i = 0; i < n; ++i) result[i] = static_cast<unsigned char>(text[i]);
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
