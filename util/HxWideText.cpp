/*
 * Converts, folds, compares, searches, trims and parses UTF-16 text without keeping any state
 * between calls. Most functions walk the text unit by unit and take views, so lengths rather than
 * terminators bound them. The conversions share a pair of append helpers and one UTF-8 decoder;
 * the comparisons share a template that differs only in its fold. The integer parsers share one
 * scanner that yields a sign and a magnitude, which each parser then fits to its own range, while
 * floating-point text is narrowed and given to strtod_l.
 */
#include "util/HxWideText.h"

#include "util/HxCLocale.h"

#include <unicode/uchar.h>

#include <cstdlib>
#include <limits>

size_t HxWcsLen(const char16_t* s) {
  if (!s) return 0;
  const char16_t* p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

std::u16string HxU16FromAscii(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  // Without the unsigned cast a byte such as 0xE9 could sign-extend to 0xFFE9 instead of 0x00E9.
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
  return out;
}

std::string HxAsciiFromU16(std::u16string_view s) {
  std::string out(s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}

// ---- UTF-8 ------------------------------------------------------------------

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes the shortest form for c: the lead byte tells the length and each later byte carries six
// bits. U+3042 becomes E3 81 82.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendU16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // The offset leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, which splits into D83D
    // and DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

// Decodes one well-formed UTF-8 sequence at s[i]; on a malformed sequence
// answers U+FFFD and consumes the maximal bad prefix (at least one byte), as
// the Unicode standard recommends.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  // Needs i inside s. The lead byte is consumed at once, so each call advances and the caller's
  // loop ends even on bad input.
  const unsigned char b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra;
  char32_t c;
  // These bounds apply to the first continuation byte only. The narrower ranges set below refuse
  // overlong forms after E0 and F0, and values above U+10FFFF after F4.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, so they fall through to the replacement.
  if (b >= 0xC2 && b <= 0xDF) { extra = 1; c = b & 0x1F; }
  else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2; c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogate code points
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3; c = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return kReplacement;
    const unsigned char t = static_cast<unsigned char>(s[i]);
    // The offending byte is not consumed and starts the next decode: E3 41 gives U+FFFD and then
    // "A".
    if (t < lo || t > hi) return kReplacement;
    lo = 0x80; hi = 0xBF;
    c = (c << 6) | (t & 0x3F);
    ++i;
  }
  return c;
}

}  // namespace

std::string HxUtf8FromU16(std::u16string_view s) {
  std::string out;
  // Only an estimate; text of mainly three-byte characters outgrows it and the string reallocates.
  out.reserve(s.size() + s.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (HxIsPairAt(s, i)) {
      c = HxJoinPair(s[i], s[i + 1]);
      ++i;
    } else if (HxIsSurrogate(s[i])) {
      c = kReplacement;  // unpaired surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string HxU16FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
    } else {
      AppendU16(out, DecodeUtf8(s, i));
    }
  }
  return out;
}

// ---- Character classes and case ------------------------------------------------

bool HxIsSpaceWide(char16_t c) {
  if (HxIsSpace(c)) return true;
  switch (c) {
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

char16_t HxToLowerSimple(char16_t c) {
  if (c < 0x80) return HxToLowerAscii(c);
  if (HxIsSurrogate(c)) return c;
  const UChar32 r = u_tolower(c);
  // A mapping outside the 16-bit range would not fit in one unit, so c is kept; lengths thus never
  // change.
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

char16_t HxToUpperSimple(char16_t c) {
  if (c < 0x80) return HxToUpperAscii(c);
  if (HxIsSurrogate(c)) return c;
  const UChar32 r = u_toupper(c);
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

void HxMakeLowerAscii(std::u16string& s) { for (char16_t& c : s) c = HxToLowerAscii(c); }
void HxMakeUpperAscii(std::u16string& s) { for (char16_t& c : s) c = HxToUpperAscii(c); }
void HxMakeLower(std::u16string& s) { for (char16_t& c : s) c = HxToLowerSimple(c); }
void HxMakeUpper(std::u16string& s) { for (char16_t& c : s) c = HxToUpperSimple(c); }

// ---- Comparison and search ------------------------------------------------------

namespace {

// Both sides must go through the same Fold. The first differing unit decides; otherwise the
// shorter text sorts first, so "ab" against "ABC" gives -1.
template <char16_t (*Fold)(char16_t)>
int CompareFolded(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int ca = Fold(a[i]), cb = Fold(b[i]);
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

char16_t FoldAscii(char16_t c) { return HxToLowerAscii(c); }

}  // namespace

int HxCompareNoCase(std::u16string_view a, std::u16string_view b) { return CompareFolded<FoldAscii>(a, b); }

int HxCompareNoCaseSimple(std::u16string_view a, std::u16string_view b) {
  // Unlike the ASCII form, this one finds U+212A, the Kelvin sign, equal to "k".
  return CompareFolded<HxToLowerSimple>(a, b);
}

size_t HxFindNoCase(std::u16string_view hay, std::u16string_view needle, size_t from) {
  // from is checked first, because the subtraction after it would wrap if from lay beyond the end.
  if (from > hay.size() || needle.size() > hay.size() - from) return std::u16string_view::npos;
  if (needle.empty()) return from;
  const char16_t first = HxToLowerAscii(needle[0]);
  // The last start at which the needle still fits, 3 for "lo" in "hello"; it keeps hay[i + k] in
  // range.
  const size_t last = hay.size() - needle.size();
  for (size_t i = from; i <= last; ++i) {
    if (HxToLowerAscii(hay[i]) != first) continue;
    size_t k = 1;
    while (k < needle.size() && HxToLowerAscii(hay[i + k]) == HxToLowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::u16string_view::npos;
}

bool HxStartsWithNoCase(std::u16string_view s, std::u16string_view p) {
  return s.size() >= p.size() && HxCompareNoCase(s.substr(0, p.size()), p) == 0;
}

bool HxEndsWithNoCase(std::u16string_view s, std::u16string_view p) {
  return s.size() >= p.size() && HxCompareNoCase(s.substr(s.size() - p.size()), p) == 0;
}

int HxReplaceAll(std::u16string& s, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return 0;
  size_t pos = s.find(from);
  if (pos == std::u16string::npos) return 0;
  std::u16string out;
  out.reserve(s.size());
  size_t start = 0;
  int count = 0;
  while (pos != std::u16string::npos) {
    // s stays untouched until the swap, so from and to may be views into it. Inserted text is not
    // searched again: replacing "a" by "aa" ends after one pass.
    out.append(s, start, pos - start);
    out.append(to);
    start = pos + from.size();
    ++count;
    pos = s.find(from, start);
  }
  out.append(s, start, std::u16string::npos);
  s.swap(out);
  return count;
}

char16_t* HxUnescapeNewlines(char16_t* text) {
  if (!text) return text;
  char16_t* out = text;
  for (const char16_t* in = text; *in; ++in) {
    // Reading in[1] stays within the text, since in[0] is not the terminator. The output never
    // overtakes the input, because two units become one.
    if (in[0] == u'\\' && in[1] == u'n') {
      *out++ = u'\n';
      ++in;
    } else {
      *out++ = *in;
    }
  }
  *out = 0;
  return text;
}

std::u16string& HxUnescapeNewlines(std::u16string& text) {
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    // The length bounds this form, so a zero unit inside the string is copied like any other.
    if (text[in] == u'\\' && in + 1 < text.size() && text[in + 1] == u'n') {
      text[out++] = u'\n';
      ++in;
    } else {
      text[out++] = text[in];
    }
  }
  text.resize(out);
  return text;
}

// ---- Trimming ---------------------------------------------------------------------

std::u16string_view HxTrimLeftView(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && HxIsSpace(s[i])) ++i;
  return s.substr(i);
}

std::u16string_view HxTrimRightView(std::u16string_view s) {
  size_t n = s.size();
  while (n > 0 && HxIsSpace(s[n - 1])) --n;
  return s.substr(0, n);
}

std::u16string_view HxTrimView(std::u16string_view s) { return HxTrimRightView(HxTrimLeftView(s)); }

std::u16string_view HxTrimView(std::u16string_view s, std::u16string_view set) {
  const size_t b = s.find_first_not_of(set);
  // When every unit is in the set, the result is an empty view at the end of s.
  if (b == std::u16string_view::npos) return s.substr(s.size());
  const size_t e = s.find_last_not_of(set);
  return s.substr(b, e - b + 1);
}

void HxTrimRight(std::u16string& s) { s.resize(HxTrimRightView(s).size()); }
void HxTrimLeft(std::u16string& s) { s.erase(0, s.size() - HxTrimLeftView(s).size()); }
void HxTrim(std::u16string& s) {
  // Trimming the right end first leaves fewer units for the left erase to move.
  HxTrimRight(s);
  HxTrimLeft(s);
}

// ---- Number parsing -----------------------------------------------------------------

namespace {

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  // Larger than any accepted base, so a unit that is no digit ends the scan through the same test
  // as a digit too big for the base.
  return 99;
}

// The common scan of strtol and its relatives: white space, sign, base
// prefix, digits. The magnitude saturates at `limit` (overflow flagged).
struct IntScan {
  uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;
  size_t used = 0;  // 0: no number
};

IntScan ScanInteger(std::u16string_view s, int base, uint64_t limit) {
  IntScan r;
  // A base outside 2 to 36 returns used as 0, which callers see as no number.
  if (base != 0 && (base < 2 || base > 36)) return r;
  size_t i = 0;
  while (i < s.size() && HxIsSpace(s[i])) ++i;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) r.negative = s[i++] == u'-';
  // The prefix counts only with a hexadecimal digit behind it; "0xg" parses as the number 0 with
  // one unit used.
  const bool hexPrefix = i + 2 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') &&
                         DigitValue(s[i + 2]) < 16;
  if ((base == 0 || base == 16) && hexPrefix) {
    base = 16;
    i += 2;
  } else if (base == 0) {
    // The leading 0 is not skipped, so a lone "0" still has a digit; "010" gives 8.
    base = (i < s.size() && s[i] == u'0') ? 8 : 10;
  }
  const size_t digitsStart = i;
  for (; i < s.size(); ++i) {
    const int d = DigitValue(s[i]);
    if (d >= base) break;
    // The test is rearranged so that it cannot wrap itself. After an overflow the loop keeps
    // consuming digits, so used covers the whole number.
    if (r.magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      r.overflow = true;
      r.magnitude = limit;
    } else if (!r.overflow) {
      r.magnitude = r.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
  }
  // White space or a sign without digits reports nothing consumed.
  if (i == digitsStart) return IntScan{};
  r.used = i;
  return r;
}

void SetUsed(size_t* used, size_t n) {
  if (used) *used = n;
}

int64_t SignedResult(const IntScan& r, int64_t lo, int64_t hi) {
  if (r.negative) {
    // Adding 1 before negating avoids overflow, as -lo is not representable for the lowest
    // int64_t. For 32 bits maxNeg is 2147483648.
    const uint64_t maxNeg = static_cast<uint64_t>(-(lo + 1)) + 1u;
    return r.magnitude >= maxNeg ? lo : -static_cast<int64_t>(r.magnitude);
  }
  return r.magnitude >= static_cast<uint64_t>(hi) ? hi : static_cast<int64_t>(r.magnitude);
}

}  // namespace

int64_t HxStrToI64(std::u16string_view s, size_t* used, int base) {
  const IntScan r = ScanInteger(s, base, std::numeric_limits<uint64_t>::max());
  SetUsed(used, r.used);
  // The scan flags overflow only beyond 64 unsigned bits; magnitudes between the signed and
  // unsigned limits are clamped by SignedResult.
  return r.overflow ? (r.negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max())
                    : SignedResult(r, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int32_t HxStrToL(std::u16string_view s, size_t* used, int base) {
  const IntScan r = ScanInteger(s, base, std::numeric_limits<uint64_t>::max());
  SetUsed(used, r.used);
  if (r.overflow) return r.negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(
      SignedResult(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint64_t HxStrToUI64(std::u16string_view s, size_t* used, int base) {
  const IntScan r = ScanInteger(s, base, std::numeric_limits<uint64_t>::max());
  SetUsed(used, r.used);
  if (r.overflow) return std::numeric_limits<uint64_t>::max();
  return r.negative ? uint64_t{0} - r.magnitude : r.magnitude;
}

uint32_t HxStrToUL(std::u16string_view s, size_t* used, int base) {
  const IntScan r = ScanInteger(s, base, std::numeric_limits<uint64_t>::max());
  SetUsed(used, r.used);
  // The magnitude is checked before the sign is applied, so "-4294967296" saturates to 0xFFFFFFFF,
  // while "-5" wraps to 0xFFFFFFFB.
  if (r.overflow || r.magnitude > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  const uint32_t m = static_cast<uint32_t>(r.magnitude);
  return r.negative ? 0u - m : m;
}

namespace {

// Deliberately wide: letters admit exponents, "inf", "nan" and hexadecimal forms. It accepts ASCII
// only, so narrowing the run to char loses nothing.
bool MayBeInNumber(char16_t c) {
  return HxIsDigit(c) || HxIsAsciiAlpha(c) || c == u'.' || c == u'+' || c == u'-';
}

}  // namespace

double HxStrToD(std::u16string_view s, size_t* used) {
  size_t i = 0;
  while (i < s.size() && HxIsSpace(s[i])) ++i;
  size_t e = i;
  while (e < s.size() && MayBeInNumber(s[e])) ++e;
  // Narrow the candidate run; strtod decides how much of it is the number.
  char small[128];
  std::string big;
  char* buf = small;
  // A run of 127 still fits with its terminator; from 128 on the string provides the buffer.
  if (e - i >= sizeof small) {
    big.resize(e - i + 1);
    buf = big.data();
  }
  for (size_t k = i; k < e; ++k) buf[k - i] = static_cast<char>(s[k]);
  buf[e - i] = '\0';
  char* end = buf;
  // The explicit locale keeps the decimal point a "." whatever locale the process has set. For
  // "12.5kg" the whole run is passed and end stops at the "k", so n is 4.
  const double v = strtod_l(buf, &end, HxCLocale());
  const size_t n = static_cast<size_t>(end - buf);
  // The skipped white space counts as consumed, but only when a number was found.
  SetUsed(used, n ? i + n : 0);
  return n ? v : 0.0;
}
