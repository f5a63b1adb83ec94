// Reading numbers: decimal and fraction texts, the tolerant integer scanners,
// colour texts and fixed-width fields.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include "util/HxNumber.h"
#include "util/HxWideText.h"

namespace {

// As a limit this is larger than any real text, so ScanInteger ends at the terminating NUL and the
// text has to have one.
constexpr size_t kToNul = std::numeric_limits<size_t>::max();

// A zero or negative length becomes 0; cast directly, -1 would turn into a limit that lets the
// scan run on to the NUL.
size_t Count(int length) { return length > 0 ? static_cast<size_t>(length) : 0; }

// The scan shared by the twelve integer parsers (see the header).
template <class T, class C>
T ScanInteger(const C* text, size_t limit, unsigned base) {
  using U = std::make_unsigned_t<T>;
  if (!text) return 0;
  // The value is gathered in the unsigned twin of T, so too many digits wrap round instead of
  // overflowing a signed type. The decimal text "4294967297" read as int32_t gives 1.
  U v = 0;
  bool negative = false;
  for (size_t i = 0; i < limit && text[i] != 0; ++i) {
    // The step through the unsigned unit type keeps a byte of 0x80 or more positive, in 128..255,
    // where it matches no digit range.
    const auto c = static_cast<uint32_t>(static_cast<std::make_unsigned_t<C>>(text[i]));
    // 99 lies above both bases in use, so a character that is no digit fails the test against base
    // below.
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < base) {
      v = static_cast<U>(v * base + digit);
    } else if (c == '-') {
      // A minus counts only while the value is still zero: "-12" gives -12 and "0-5" gives -5, but
      // "12-5" stops here and gives 12.
      if (v != 0) break;
      negative = true;
    } else if (static_cast<T>(v) > 0) {
      // Other characters are passed over until the value is positive and end the scan after that:
      // "No. 12 b" gives 12. In base 16 this also lets "0x1F" through, since the x comes while the
      // value is 0, giving 31.
      break;
    }
  }
  // Negating in the unsigned type also covers the lowest value: "-2147483648" holds 0x80000000,
  // whose negation is the same bits and reads as INT32_MIN.
  return static_cast<T>(negative ? static_cast<U>(0 - v) : v);
}

}  // namespace

int32_t HxParseIntA(const char* t, int n) { return ScanInteger<int32_t>(t, Count(n), 10); }
int64_t HxParseInt64A(const char* t, int n) { return ScanInteger<int64_t>(t, Count(n), 10); }
// The hex parsers scan in the signed type and cast back, which leaves the bits alone: "FFFFFFFF"
// passes through as -1 and returns as 0xFFFFFFFF.
uint32_t HxParseHexA(const char* t, int n) { return static_cast<uint32_t>(ScanInteger<int32_t>(t, Count(n), 16)); }
uint64_t HxParseHex64A(const char* t, int n) { return static_cast<uint64_t>(ScanInteger<int64_t>(t, Count(n), 16)); }
uint32_t HxHexToIntA(const char* t) { return static_cast<uint32_t>(ScanInteger<int32_t>(t, kToNul, 16)); }
uint64_t HxHexToInt64A(const char* t) { return static_cast<uint64_t>(ScanInteger<int64_t>(t, kToNul, 16)); }
int32_t HxParseIntW(const char16_t* t, int n) { return ScanInteger<int32_t>(t, Count(n), 10); }
int64_t HxParseInt64W(const char16_t* t, int n) { return ScanInteger<int64_t>(t, Count(n), 10); }
uint32_t HxParseHexW(const char16_t* t, int n) { return static_cast<uint32_t>(ScanInteger<int32_t>(t, Count(n), 16)); }
uint64_t HxParseHex64W(const char16_t* t, int n) {
  return static_cast<uint64_t>(ScanInteger<int64_t>(t, Count(n), 16));
}
uint32_t HxHexToIntW(const char16_t* t) { return static_cast<uint32_t>(ScanInteger<int32_t>(t, kToNul, 16)); }
uint64_t HxHexToInt64W(const char16_t* t) { return static_cast<uint64_t>(ScanInteger<int64_t>(t, kToNul, 16)); }

namespace {

// A plain decimal text ("7", "-12.5"), which attribute tables hold by the
// million, read at once into *value: std::from_chars rounds correctly as
// strtod does, so the value is the one the general path gives. False for
// anything else (signs, spaces, separators, exponents, long texts).
bool ParsePlainDecimal(const char16_t* text, double* value) {
  char narrow[40];
  size_t n = 0;
  const char16_t* p = text;
  if (*p == u'-') narrow[n++] = '-', ++p;
  // Copies one run of digits and fails on an empty run or a full buffer, so "-", ".5" and "5." all
  // go to the general path.
  auto digits = [&] {
    const size_t first = n;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
      if (n >= sizeof narrow - 1) return false;
      narrow[n++] = static_cast<char>(*p);
    }
    return n > first;
  };
  if (!digits()) return false;
  if (*p == u'.') {
    // At most 39 characters are stored by now, so the point still fits; if it takes the last
    // place, the next digit run fails on its limit.
    narrow[n++] = '.';
    ++p;
    if (!digits()) return false;
  }
  if (*p != 0) return false;
  // The end is passed explicitly, so narrow needs no NUL. The test on r.ptr accepts the result
  // only when the whole text was used.
  const std::from_chars_result r = std::from_chars(narrow, narrow + n, *value);
  return r.ec == std::errc() && r.ptr == narrow + n;
}

}  // namespace

double HxParseNumber(const char16_t* text) {
  if (!text || !*text) return 0;
  if (double plain; ParsePlainDecimal(text, &plain)) return plain;
  // The limit counts kept characters; commas are dropped first and do not use it up.
  constexpr size_t kMaxKept = 990;
  std::u16string copy;
  for (const char16_t* p = text; *p && copy.size() < kMaxKept; ++p) {
    // Commas go as thousands separators wherever they stand: "1,234.5" is read as 1234.5.
    if (*p != u',') copy.push_back(*p);
  }
  const size_t slash = copy.find(u'/');
  const std::u16string_view whole(copy);
  if (slash != std::u16string::npos) {
    const double n = HxStrToD(whole.substr(0, slash));
    const double m = HxStrToD(whole.substr(slash + 1));
    // "3/4" gives 0.75. A denominator that is zero or negative is ignored and the numerator
    // returned alone, so "3/0" gives 3 and nothing divides by zero.
    if (m > 0) return n / m;
    return n;
  }
  return HxStrToD(whole);
}

// Returns the denominator in the high 32 bits and the numerator in the low 32, taken from the
// first 199 units at most. "3/4" gives 0x0000000400000003; a text without two parts gives 0.
int64_t HxParseFraction(const char16_t* text) {
  if (!text) return 0;
  // Runs of "/" count as one separator, as the C library's token splitter does.
  const std::u16string_view s = HxView(text).substr(0, 199);
  const size_t firstStart = s.find_first_not_of(u'/');
  if (firstStart == std::u16string_view::npos) return 0;
  // find answers npos when no slash follows; min turns that into the end of the text.
  const size_t firstEnd = std::min(s.find(u'/', firstStart), s.size());
  const size_t secondStart = s.find_first_not_of(u'/', firstEnd);
  if (secondStart == std::u16string_view::npos) return 0;
  const size_t secondEnd = std::min(s.find(u'/', secondStart), s.size());
  int32_t numerator = HxToInt(s.substr(firstStart, firstEnd - firstStart));
  int32_t denominator = HxToInt(s.substr(secondStart, secondEnd - secondStart));
  // The sign is moved to the numerator, so "3/-4" is packed as -3 over 4. The negation runs in
  // unsigned arithmetic because INT32_MIN has no positive counterpart.
  if (denominator < 0) {
    denominator = static_cast<int32_t>(0u - static_cast<uint32_t>(denominator));
    numerator = static_cast<int32_t>(0u - static_cast<uint32_t>(numerator));
  }
  // The numerator passes through uint32_t first; widened as a signed value, a negative one would
  // fill the denominator's half with ones.
  const uint64_t packed =
      (static_cast<uint64_t>(static_cast<uint32_t>(denominator)) << 32) | static_cast<uint32_t>(numerator);
  return static_cast<int64_t>(packed);
}

COLORREF HxParseColorText(const char16_t* text) {
  if (!text || !*text) return 0;
  // Without "#" the hex value is taken as already in the result's channel order. With it red and
  // blue change places: "#FF112233" becomes 0xFF332211.
  if (*text != u'#') return HxHexToIntW(text);
  const uint32_t argb = HxHexToIntW(text + 1);
  // 0xAARRGGBB to 0xAABBGGRR.
  return (argb & 0xFF00FF00u) | ((argb & 0xFFu) << 16) | ((argb >> 16) & 0xFFu);
}

namespace {

// Copies count units and cuts the trailing blanks in dest. dest needs room for count + 1 units and
// must not overlap field, since memcpy does the copying. The copy does not stop at a NUL inside
// the field.
template <class C>
C* FieldText(const C* field, int count, C* dest, bool (*isTrailingPair)(const C*, size_t), C ideographic) {
  if (!dest) return dest;
  size_t n = field ? Count(count) : 0;
  if (n) std::memcpy(dest, field, n * sizeof(C));
  while (n > 0) {
    // An ideographic value of 0 switches that comparison off; otherwise trailing NULs would be cut
    // as blanks.
    if (dest[n - 1] == C(' ') || (ideographic && dest[n - 1] == ideographic)) {
      --n;
    } else if (isTrailingPair && n >= 2 && isTrailingPair(dest, n)) {
      n -= 2;
    } else {
      break;
    }
  }
  dest[n] = 0;
  return dest;
}

// The full-width space of Shift-JIS is the byte pair 0x81 0x40. Both bytes are tested because 0x40
// alone is "@". The caller makes sure that n is at least 2.
bool EndsWithSjisSpace(const char* s, size_t n) {
  return static_cast<unsigned char>(s[n - 2]) == 0x81 && static_cast<unsigned char>(s[n - 1]) == 0x40;
}

// The first 99 units of a field, up to a NUL.
template <class C>
size_t FieldLength(const C* field, int count) {
  if (!field) return 0;
  const size_t limit = std::min<size_t>(Count(count), 99);
  size_t n = 0;
  while (n < limit && field[n]) ++n;
  return n;
}

}  // namespace

char* HxFieldTextA(const char* field, int count, char* dest) {
  return FieldText<char>(field, count, dest, &EndsWithSjisSpace, 0);
}

char16_t* HxFieldTextW(const char16_t* field, int count, char16_t* dest) {
  // In UTF-16 the full-width space is a single unit, so no pair test is passed.
  return FieldText<char16_t>(field, count, dest, nullptr, u'\u3000');
}

double HxFieldToDoubleA(const char* field, int count) {
  // A null field has length 0, and the literal only gives the view a valid pointer.
  return HxStrToD(HxU16FromAscii(std::string_view(field ? field : "", FieldLength(field, count))));
}

double HxFieldToDoubleW(const char16_t* field, int count) {
  return HxStrToD(std::u16string_view(field ? field : u"", FieldLength(field, count)));
}
