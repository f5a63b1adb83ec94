/*
 * Turns the text of XML elements and attributes into numbers, colours, rectangles, point lists,
 * strings, fonts and byte blocks, and writes several of these back as text. The element and
 * attribute accessors fetch the stored text and hand it to shared parsers, so both sources read
 * alike; attributes held as integers branch off before that. The number parsers split at blanks,
 * commas and line breaks and read the leading part of each piece, so malformed input gives zeros
 * or shorter lists instead of an error. List parsers append to the caller's array without clearing
 * it. The only changing state kept between calls is one text buffer per thread for integer
 * attributes.
 */
#include "util/HxXmlValues.h"

#include "util/HxBlobText.h"
#include "util/HxEncoding.h"
#include "util/HxNumber.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsSeparator(char16_t c) { return c == u' ' || c == u',' || c == u'\r' || c == u'\n' || c == u'\t'; }

// Calls f with each piece of the text between separators, in order; stops
// early when f answers false.
template <class F>
void ForEachToken(std::u16string_view text, F f) {
  // A run of separators counts as one, so "1,,2" gives two pieces; an empty field cannot hold a
  // place.
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    if (i > start && !f(text.substr(start, i - start))) return;
  }
}

// The pieces as views into the text.
std::vector<std::u16string_view> Tokens(std::u16string_view text) {
  // The views stay good only while the caller's text lives unchanged.
  std::vector<std::u16string_view> out;
  ForEachToken(text, [&](std::u16string_view t) {
    out.push_back(t);
    return true;
  });
  return out;
}

// Leading blanks, a sign and digits, as the C library's integer conversion reads them.
int64_t ParseIntPrefix(std::u16string_view s, int64_t lo, int64_t hi) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || (s[i] >= 9 && s[i] <= 13))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  __int128 v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + (s[i] - u'0');
    // Holding the value at 2^63 keeps an endless run of digits from overflowing. That is one more
    // than INT64_MAX, so that the lowest 64-bit number can still be reached after the sign is
    // applied.
    if (v > static_cast<__int128>(INT64_MAX) + 1) v = static_cast<__int128>(INT64_MAX) + 1;
  }
  if (negative) v = -v;
  // Out-of-range values stop at the nearer limit: for a 32-bit int "3000000000" gives 2147483647.
  // "12abc" gives 12 and "abc" gives 0.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<int64_t>(v);
}

int IntOf(std::u16string_view text) { return static_cast<int>(ParseIntPrefix(text, INT32_MIN, INT32_MAX)); }

bool IsNumberChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E';
}

// Leading blanks, a '+', then the longest run (up to 400) of digits, points,
// signs and exponent marks, read as a number from its start; 0 when it is none.
double DoubleOf(std::u16string_view text) {
  constexpr size_t kMaxChars = 400;
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  if (i < text.size() && text[i] == u'+') ++i;
  // A whole number of up to 15 digits that makes up the run (the layers' step
  // coordinates) is an exact double: the general conversion's value without
  // its cost.
  {
    size_t k = i;
    const bool negative = k < text.size() && text[k] == u'-';
    if (negative) ++k;
    const size_t first = k;
    int64_t whole = 0;
    // Reads up to 16 digits, one more than is accepted, so that a longer run is noticed and left
    // to the general conversion.
    for (; k < text.size() && k - first < 16 && text[k] >= u'0' && text[k] <= u'9'; ++k)
      whole = whole * 10 + (text[k] - u'0');
    // A digit run followed by a point, sign or exponent mark is not whole: "12.5" goes on to the
    // general conversion, while "12px" is 12 right here. The minus is applied after the conversion
    // to double, so "-0" keeps its sign.
    if (k > first && k - first <= 15 && (k == text.size() || !IsNumberChar(text[k])))
      return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
  }
  char narrow[kMaxChars];
  size_t n = 0;
  for (; i < text.size() && n < kMaxChars && IsNumberChar(text[i]); ++i) narrow[n++] = static_cast<char>(text[i]);
  double v = 0;
  // from_chars ignores the locale and accepts no leading '+', which is why one was skipped above.
  // A value outside the range of a double, such as "1e999", is an error and also gives 0.
  auto r = std::from_chars(narrow, narrow + n, v);
  if (r.ec != std::errc()) return 0;
  return v;
}

uint64_t ParseHexPrefix(const std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  // The prefix is optional: "0x1F" and "1F" both give 31.
  if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) i += 2;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char16_t c = s[i];
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (d < 0) break;
    // Beyond 16 digits the upper ones are shifted out, so the last 16 count.
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return v;
}

const std::u16string& EmptyText() {
  // One lasting object, so that functions returning a reference have something to refer to when
  // there is no text.
  static const std::u16string empty;
  return empty;
}

// The number of the piece of text that starts at `at` (no separator), as
// IntOf or DoubleOf read it; `at` moves past the piece. A whole number of up
// to 15 digits that ends at a separator (the layers' step coordinates) is
// read on the way; any other piece goes through the general conversion.
double NextNumber(const char16_t*& at, const char16_t* end, bool integer) {
  // The caller must have skipped the separators and made sure that at lies before end, since the
  // first unit is read unchecked.
  const char16_t* start = at;
  const bool negative = *at == u'-';
  const char16_t* first = at + (negative ? 1 : 0);
  const char16_t* k = first;
  int64_t whole = 0;
  // The cast wraps units below '0' to large values, so a single comparison tests both ends of the
  // digit range.
  for (; k < end && k - first < 16 && static_cast<char16_t>(*k - u'0') < 10; ++k) whole = whole * 10 + (*k - u'0');
  if (k > first && k - first <= 15 && (k == end || IsSeparator(*k))) {
    at = k;
    if (!integer) return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    const int64_t v = negative ? -whole : whole;
    // The same limits as IntOf: "9999999999" gives 2147483647. A double holds every 32-bit integer
    // exactly, so the common return type loses nothing.
    return static_cast<double>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  }
  while (at < end && !IsSeparator(*at)) ++at;
  // at already stands behind the whole piece, so trailing junk as in "12abc" is not read again as
  // another number.
  const std::u16string_view piece(start, static_cast<size_t>(at - start));
  return integer ? IntOf(piece) : DoubleOf(piece);
}

// Points of `group` (2 or 3) numbers each; a last incomplete group is left out.
template <class T>
int CollectGroups(const std::u16string& text, HxArray<T>& array, int group, bool integer) {
  double v[3] = {0, 0, 0};
  int have = 0;
  const char16_t* at = text.data();
  const char16_t* const end = at + text.size();
  for (;;) {
    while (at < end && IsSeparator(*at)) ++at;
    if (at == end) break;
    v[have++] = NextNumber(at, end, integer);
    if (have == group) {
      // Value-initialised, so z stays 0 for groups of two. "1,2 3,4 5" with group 2 adds (1,2) and
      // (3,4) and drops the 5.
      T p{};
      p.x = static_cast<decltype(p.x)>(v[0]);
      p.y = static_cast<decltype(p.y)>(v[1]);
      if (group == 3) p.z = static_cast<decltype(p.z)>(v[2]);
      array.Add(p);
      have = 0;
    }
  }
  // The total size of the array, including points it held before the call, even when none was
  // added.
  return static_cast<int>(array.GetSize());
}

// order[i] names the byte that the i-th number goes into. Missing numbers leave 0, those after the
// fourth are ignored, and each is cut to its low eight bits, so 256 becomes 0. "255,128,0" in
// plain order gives 0x000080FF.
COLORREF PackBytes(const std::vector<std::u16string_view>& t, const int order[4]) {
  uint32_t bytes[4] = {0, 0, 0, 0};  // r, g, b, a
  for (size_t i = 0; i < t.size() && i < 4; ++i) bytes[order[i]] = static_cast<uint32_t>(IntOf(t[i])) & 0xFF;
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24);
}

}  // namespace

std::u16string HxXmlEscape(const std::u16string& text, int dropControls) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 8);
  HxAppendXmlEscaped(out, text, dropControls);
  return out;
}

// Appends to out without clearing it. text must not be a view into out, because growing out may
// move its characters.
void HxAppendXmlEscaped(std::u16string& out, std::u16string_view text, int dropControls) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (IsSurrogate(c)) {
      out.push_back(c);
      if (i + 1 < text.size()) out.push_back(text[++i]);
      continue;
    }
    switch (c) {
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'\'': out += u"&apos;"; break;
      case u'"': out += u"&quot;"; break;
      case u'&': out += u"&amp;"; break;
      default:
        // Tab, line feed and carriage return are the control characters XML 1.0 allows, so they
        // stay even when dropControls is set.
        if (dropControls && ((c < 32 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFF)) break;
        out.push_back(c);
    }
  }
}

std::u16string HxXmlUnescape(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  static const struct {
    const char16_t* ref;
    char16_t c;
  } named[] = {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&apos;", u'\''}, {u"&quot;", u'"'}, {u"&amp;", u'&'}};
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (IsSurrogate(c)) {
      out.push_back(c);
      if (i + 1 < text.size()) out.push_back(text[++i]);
      continue;
    }
    if (c != u'&') {
      out.push_back(c);
      continue;
    }
    bool done = false;
    for (const auto& n : named) {
      size_t len = std::char_traits<char16_t>::length(n.ref);
      // One pass, and what a reference yields is not read again: "&amp;lt;" becomes "&lt;" and not
      // "<".
      if (text.compare(i, len, n.ref) == 0) {
        out.push_back(n.c);
        // Leaves i on the semicolon, which the loop's step then passes.
        i += len - 1;
        done = true;
        break;
      }
    }
    if (done) continue;
    if (i + 1 < text.size() && text[i + 1] == u'#') {
      size_t j = i + 2;
      bool hex = j < text.size() && (text[j] == u'x' || text[j] == u'X');
      if (hex) ++j;
      size_t semi = text.find(u';', j);
      // Takes one to five characters between the prefix and the semicolon: "&#65;" gives 'A', and
      // "&#x1F600;" gives the pair D83D DE00. A longer reference stays in the text as written.
      if (semi != std::u16string::npos && semi > j && semi - j <= 5) {
        std::u16string digits = text.substr(j, semi - j);
        uint64_t v = hex ? ParseHexPrefix(digits) : static_cast<uint64_t>(ParseIntPrefix(digits, 0, INT32_MAX));
        // A character beyond the basic plane becomes its surrogate pair.
        if (v >= 0x10000 && v <= 0x10FFFF) {
          v -= 0x10000;
          out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
          out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
          out.push_back(static_cast<char16_t>(v & 0xFFFF));
        }
        i = semi;
        continue;
      }
    }
    // An '&' that starts no accepted reference is kept, so "a & b" comes through unchanged.
    out.push_back(c);
  }
  return out;
}

void HxAppendDoubleText(std::u16string& out, double x) {
  double a = std::fabs(x);
  // Also catches negative zero, which is written as a plain "0"; log10 below needs a value other
  // than zero.
  if (a == 0) {
    out.push_back(u'0');
    return;
  }
  // log10 rather than ln/ln 10, which puts 1e13 just below 13.
  if (!std::isfinite(x) || a < 0.1 || static_cast<int>(std::log10(a)) >= 13) {
    // The finite test stands first in the condition so that the logarithm of infinity or NaN is
    // never cast to int. Magnitudes under 0.1 or from 1e13 up take the exponent form.
    HxAppendFormat(out, u"%.14e", x);
    return;
  }
  char text[kHxNumberTextCapacity];
  // The count passed shrinks as the whole part grows: 123.456 has log10 about 2.09, giving 15 - 2
  // = 13, while 0.5 has a logarithm that truncates to 0 and gives 15.
  const size_t n = HxFormatNumberChars(text, x, 15 - static_cast<int>(std::log10(a)));
  out.append(text, text + n);
}

std::u16string HxDoubleText(double x) {
  std::u16string text;
  HxAppendDoubleText(text, x);
  return text;
}

// The same split as for doubles with smaller limits: 1234.5 has c = 3 and passes 4 to the
// formatter, while 1e7 already takes the exponent form.
std::u16string HxFloatText(float x) {
  double a = std::fabs(static_cast<double>(x));
  if (a == 0) return u"0";
  if (!std::isfinite(a) || a < 0.1) return HxFormat(u"%.7e", static_cast<double>(x));
  int c = static_cast<int>(std::log10(a));
  if (c >= 7) return HxFormat(u"%.7e", static_cast<double>(x));
  return HxFormatNumber(static_cast<double>(x), 7 - c);
}

// Red sits in the lowest byte. A zero top byte is left out, and HxParseColor reads a missing
// fourth number as 0, so the value survives the round trip: 0x000080FF is "255,128,0".
std::u16string HxColorText(COLORREF c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = (c >> 24) & 0xFF;
  return a == 0 ? HxFormat(u"%d,%d,%d", r, g, b) : HxFormat(u"%d,%d,%d,%d", r, g, b, a);
}

// Writes the top byte first and always all four numbers, the order HxParseArgb reads.
std::u16string HxArgbText(COLORREF c) {
  return HxFormat(u"%d,%d,%d,%d", static_cast<int>((c >> 24) & 0xFF), static_cast<int>(c & 0xFF),
                     static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

std::u16string HxFRectText(const _FRECT& r) {
  return HxDoubleText(r.x1) + u"," + HxDoubleText(r.y1) + u"," + HxDoubleText(r.x2) + u"," + HxDoubleText(r.y2);
}

std::u16string HxRotRectText(const HxRotRect& r) {
  return HxDoubleText(r.cx) + u"," + HxDoubleText(r.cy) + u"," + HxDoubleText(r.width) + u"," +
         HxDoubleText(r.height) + u"," + HxDoubleText(r.angle);
}

std::u16string HxLRectText(const _LRECT& r) { return HxFormat(u"%d,%d,%d,%d", r.x1, r.y1, r.x2, r.y2); }

// A linear search with exact comparison, so upper and lower case differ.
int HxStringArrayContains(const std::u16string& text, const CStringArray& array) {
  for (int64_t i = 0; i < array.GetSize(); ++i)
    if (array[i] == text) return 1;
  return 0;
}

int HxXmlToInt(const std::u16string& text) { return IntOf(text); }
int64_t HxXmlToInt64(const std::u16string& text) { return ParseIntPrefix(text, INT64_MIN, INT64_MAX); }

double HxXmlToDouble(const std::u16string& text) { return DoubleOf(text); }

// Keeps the low 32 bits, so "FFFFFFFF" gives -1.
int HxXmlHexToInt(const std::u16string& text) { return static_cast<int>(static_cast<uint32_t>(ParseHexPrefix(text))); }
int64_t HxXmlHexToInt64(const std::u16string& text) { return static_cast<int64_t>(ParseHexPrefix(text)); }

COLORREF HxXmlParseHashColor(const std::u16string& text) {
  if (text.empty() || text[0] != u'#') return 0;
  return HxParseColorText(text.c_str());
}

COLORREF HxParseColor(const std::u16string& text) {
  if (!text.empty() && text[0] == u'#') return HxXmlParseHashColor(text);
  static const int order[4] = {0, 1, 2, 3};
  return PackBytes(Tokens(text), order);
}

COLORREF HxParseArgb(const std::u16string& text) {
  if (!text.empty() && text[0] == u'#') return HxXmlParseHashColor(text);
  // The first number goes to the top byte and the rest to red, green and blue: "255,10,20,30"
  // gives 0xFF1E140A.
  static const int order[4] = {3, 0, 1, 2};
  return PackBytes(Tokens(text), order);
}

namespace {

// A list of count numbers: the first is taken even when alone (then 0 is
// returned); from the second on, missing ones are 0.
template <typename T>
int ParseNumberList(const std::u16string& text, T* v, size_t count, T (*convert)(std::u16string_view)) {
  // Room for four pieces, so count must not be above 4.
  std::u16string_view t[4];
  size_t n = 0;
  // The return value depends on a second piece, so two are looked for even when count is 1.
  const size_t wanted = std::max<size_t>(count, 2);
  ForEachToken(text, [&](std::u16string_view piece) {
    t[n++] = piece;
    return n < wanted;
  });
  if (n > 0) v[0] = convert(t[0]);
  // With "5" v[0] is 5 and the other entries keep what the caller put there; with "5,6" and count
  // 3 the result is 5, 6, 0 and the answer is 1.
  if (n < 2) return 0;
  for (size_t i = 1; i < count; ++i) v[i] = i < n ? convert(t[i]) : T(0);
  return 1;
}

}  // namespace

int HxParseInt3(const std::u16string& text, int v[3]) { return ParseNumberList(text, v, 3, IntOf); }

int HxParseDouble3(const std::u16string& text, double v[3]) { return ParseNumberList(text, v, 3, DoubleOf); }

int HxParseDouble2(const std::u16string& text, double v[2]) { return ParseNumberList(text, v, 2, DoubleOf); }

HxRotRect& HxParseRotRect(HxRotRect& out, const std::u16string& text) {
  out = HxRotRect();
  auto t = Tokens(text);
  // The table fixes the order of the numbers, the same as HxRotRectText writes. Fields without a
  // number keep the 0 from the reset above, and extra numbers are ignored.
  double* f[5] = {&out.cx, &out.cy, &out.width, &out.height, &out.angle};
  for (size_t i = 0; i < t.size() && i < 5; ++i) *f[i] = DoubleOf(t[i]);
  return out;
}

_FRECT& HxParseFRect(_FRECT& out, const std::u16string& text) {
  out = _FRECT();
  auto t = Tokens(text);
  double* f[4] = {&out.x1, &out.y1, &out.x2, &out.y2};
  for (size_t i = 0; i < t.size() && i < 4; ++i) *f[i] = DoubleOf(t[i]);
  return out;
}

_LRECT& HxParseLRect(_LRECT& out, const std::u16string& text) {
  out = _LRECT();
  auto t = Tokens(text);
  int32_t* f[4] = {&out.x1, &out.y1, &out.x2, &out.y2};
  // Each piece is read up to its first non-digit, so "1.9" gives 1; nothing is rounded.
  for (size_t i = 0; i < t.size() && i < 4; ++i) *f[i] = IntOf(t[i]);
  return out;
}

int HxParseIntList(const std::u16string& text, HxArray<int>& array) {
  auto t = Tokens(text);
  // Text without numbers answers 0 even if the array already holds entries; otherwise the answer
  // is the size after appending, not the number added.
  if (t.empty()) return 0;
  for (const auto& s : t) array.Add(IntOf(s));
  return static_cast<int>(array.GetSize());
}

int HxParseDoubleList(const std::u16string& text, HxArray<double>& array) {
  auto t = Tokens(text);
  if (t.empty()) return 0;
  for (const auto& s : t) array.Add(DoubleOf(s));
  return static_cast<int>(array.GetSize());
}

// The forms with three numbers fill z; those with two leave it 0, though they use the same point
// types.
int HxParsePoints3(const std::u16string& text, HxArray<_FPOINT>& a) { return CollectGroups(text, a, 3, false); }
int HxParseLPoints3(const std::u16string& text, HxArray<_LPOINT>& a) { return CollectGroups(text, a, 3, true); }
int HxParsePoints(const std::u16string& text, HxArray<_FPOINT>& a) { return CollectGroups(text, a, 2, false); }
int HxParseLPoints(const std::u16string& text, HxArray<_LPOINT>& a) { return CollectGroups(text, a, 2, true); }

int HxParseStrings(const std::u16string& text, CStringArray& array) {
  size_t i = 0;
  int added = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    if (i >= text.size()) break;
    std::u16string item;
    // Quotes let an item hold separators or be empty: "a b",c,"" gives three items. There is no
    // escape for a quote inside a quoted item.
    if (text[i] == u'"') {
      size_t close = text.find(u'"', i + 1);
      // Without a closing quote the item runs to the end of the text; i then passes the end and
      // the loop stops.
      if (close == std::u16string::npos) close = text.size();
      item = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t start = i;
      while (i < text.size() && !IsSeparator(text[i])) ++i;
      item = text.substr(start, i - start);
    }
    array.Add(item);
    ++added;
  }
  return added ? static_cast<int>(array.GetSize()) : 0;
}

// ---- Element accessors ----

const std::u16string& HxXmlElementTextRef(const COXParserObject* e) {
  // Null and nodes that are not elements read as empty text, so the accessors built on this give
  // their parser's result for empty text. The check must come before the cast below.
  if (!e || !e->IsElement()) return EmptyText();
  const auto* el = static_cast<const COXParserElement*>(e);
  for (int i = 0; i < el->NumObjects(); ++i) {
    const COXParserObject* o = el->GetObject(i);
    // The first text or CDATA child decides, and later ones are not joined to it. The result is a
    // reference; a caller that wants to keep the text takes a copy, as HxXmlElementText does.
    if (o->GetType() == COXParserObject::TEXT || o->GetType() == COXParserObject::CDATA) return o->GetName();
  }
  return EmptyText();
}

std::u16string HxXmlElementText(const COXParserObject* e) { return HxXmlElementTextRef(e); }
int HxXmlElementInt(const COXParserObject* e) { return HxXmlToInt(HxXmlElementTextRef(e)); }
int64_t HxXmlElementInt64(const COXParserObject* e) { return HxXmlToInt64(HxXmlElementTextRef(e)); }
double HxXmlElementDouble(const COXParserObject* e) { return HxXmlToDouble(HxXmlElementTextRef(e)); }
int HxXmlElementInt3(const COXParserObject* e, int v[3]) { return HxParseInt3(HxXmlElementTextRef(e), v); }
int HxXmlElementDouble3(const COXParserObject* e, double v[3]) { return HxParseDouble3(HxXmlElementTextRef(e), v); }
COLORREF HxXmlElementColor(const COXParserObject* e) { return HxParseColor(HxXmlElementTextRef(e)); }
COLORREF HxXmlElementArgb(const COXParserObject* e) { return HxParseArgb(HxXmlElementTextRef(e)); }
HxRotRect& HxXmlElementRotRect(HxRotRect& out, const COXParserObject* e) { return HxParseRotRect(out, HxXmlElementTextRef(e)); }
_FRECT& HxXmlElementFRect(_FRECT& out, const COXParserObject* e) { return HxParseFRect(out, HxXmlElementTextRef(e)); }
_LRECT& HxXmlElementLRect(_LRECT& out, const COXParserObject* e) { return HxParseLRect(out, HxXmlElementTextRef(e)); }
int HxXmlElementIntList(const COXParserObject* e, HxArray<int>& a) { return HxParseIntList(HxXmlElementTextRef(e), a); }
int HxXmlElementPoints(const COXParserObject* e, HxArray<_FPOINT>& a) { return HxParsePoints(HxXmlElementTextRef(e), a); }
int HxXmlElementPoints3(const COXParserObject* e, HxArray<_FPOINT>& a) { return HxParsePoints3(HxXmlElementTextRef(e), a); }
int HxXmlElementLPoints(const COXParserObject* e, HxArray<_LPOINT>& a) { return HxParseLPoints(HxXmlElementTextRef(e), a); }
int HxXmlElementLPoints3(const COXParserObject* e, HxArray<_LPOINT>& a) { return HxParseLPoints3(HxXmlElementTextRef(e), a); }
int HxXmlElementStrings(const COXParserObject* e, CStringArray& a) { return HxParseStrings(HxXmlElementTextRef(e), a); }

int HxXmlElementCData(const COXParserObject* e, std::u16string& out) {
  const std::u16string& text = HxXmlElementTextRef(e);
  // Empty text answers 0 and leaves out as it was.
  if (text.empty()) return 0;
  out.clear();
  size_t i = (text[0] == u'\r' || text[0] == u'\n') ? 1 : 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    if (IsSurrogate(c)) {
      out.push_back(c);
      if (i + 1 < text.size()) out.push_back(text[++i]);
    } else if (text.compare(i, 4, u"\\]\\]") == 0) {
      // Undoes the escaped form of "]]", which followed by '>' would end a CDATA section: a\]\]>b
      // becomes a]]>b.
      out += u"]]";
      i += 3;
    } else if (c == u'\n' && (out.empty() || out.back() != u'\r')) {
      out += u"\r\n";
    } else {
      out.push_back(c);
    }
  }
  return 1;
}

std::u16string HxXmlElementTextCrLf(const COXParserObject* e) {
  const std::u16string& text = HxXmlElementTextRef(e);
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back in the source text, so "a\nb" gains a carriage return while an existing "\r\n"
    // stays as it is.
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out.push_back(u'\r');
    out.push_back(text[i]);
  }
  return out;
}

// ---- Byte blocks ----

namespace {
// On success the caller owns the returned buffer and must release it with free; on failure the
// result is null and length is 0.
BYTE* DecodeBlob(const std::u16string& text, int compressed, const char16_t* key, int64_t& length) {
  HxBlobText codec;
  codec.SetCompress(compressed ? 1 : 0);
  if (key && *key) codec.SetKey(key);
  length = 0;
  BYTE* bytes = codec.DecodeW(text.c_str(), &length);
  // Lengths beyond 32 bits are refused because HxXmlBlobDecode hands the count on as an int.
  if (!bytes || length <= 0 || length > INT32_MAX) {
    free(bytes);
    length = 0;
    return nullptr;
  }
  return bytes;
}
}  // namespace

BYTE* HxXmlBlobDecode(const COXParserObject* object, int compressed, const char16_t* key, int& count) {
  count = 0;
  // Expects the text or CDATA node itself; an element gives null here, unlike in
  // HxXmlElementBlobText, which looks up the child. The buffer passes to the caller, who frees it.
  if (!object || (object->GetType() != COXParserObject::TEXT && object->GetType() != COXParserObject::CDATA)) return nullptr;
  int64_t length = 0;
  BYTE* bytes = DecodeBlob(object->GetName(), compressed, key, length);
  count = static_cast<int>(length);
  return bytes;
}

int HxXmlElementBlob(const COXParserObject* object, int compressed, const char16_t* key, HxArray<BYTE>& out) {
  int count = 0;
  BYTE* bytes = HxXmlBlobDecode(object, compressed, key, count);
  // On failure out keeps its former content; on success it is resized to exactly the decoded
  // bytes.
  if (!bytes) return 0;
  out.SetSize(count);
  memcpy(out.GetData(), bytes, static_cast<size_t>(count));
  free(bytes);
  return count;
}

int HxXmlElementBlobText(const COXParserObject* e, int compressed, const char16_t* key, std::u16string& out) {
  int64_t length = 0;
  BYTE* bytes = DecodeBlob(HxXmlElementTextRef(e), compressed, key, length);
  if (!bytes) return 0;
  // Two bytes make one unit and an odd last byte is dropped: 7 bytes give 3 units. They are copied
  // in the machine's own byte order.
  std::u16string text(static_cast<size_t>(length / 2), u'\0');
  memcpy(text.data(), bytes, text.size() * 2);
  free(bytes);
  out = std::move(text);
  return 1;
}

// ---- Attribute accessors ----

const std::u16string& HxXmlAttrTextRef(const COXAttribute* a) {
  // A text attribute is handed out as stored, with references such as "&amp;" still in it;
  // HxXmlAttrText resolves them.
  if (!a) return EmptyText();
  if (a->GetType() == COXAttribute::ATTR_INTEGER) {
    thread_local std::u16string number;  // per thread: the next call on this thread replaces it
    number = HxFormat(u"%d", a->GetIntValue());
    return number;
  }
  return a->GetStringValue();
}

std::u16string HxXmlAttrText(const COXAttribute* a) {
  if (!a) return {};
  if (a->GetType() == COXAttribute::ATTR_INTEGER) return HxFormat(u"%d", a->GetIntValue());
  return HxXmlUnescape(a->GetStringValue());
}

namespace {
bool IsInt(const COXAttribute* a) { return a && a->GetType() == COXAttribute::ATTR_INTEGER; }
// IsInt is false for null, so a missing attribute ends up here as empty text and the number
// accessors read it as 0.
const std::u16string& Str(const COXAttribute* a) { return a ? a->GetStringValue() : EmptyText(); }
}  // namespace

int HxXmlAttrInt(const COXAttribute* a) { return IsInt(a) ? a->GetIntValue() : HxXmlToInt(Str(a)); }
double HxXmlAttrDouble(const COXAttribute* a) { return IsInt(a) ? a->GetIntValue() : HxXmlToDouble(Str(a)); }
int64_t HxXmlAttrInt64(const COXAttribute* a) { return HxXmlToInt64(HxXmlAttrText(a)); }
// (Two calls, not one over a conditional, which would copy the stored text.)
int HxXmlAttrHex(const COXAttribute* a) { return IsInt(a) ? HxXmlHexToInt(HxXmlAttrText(a)) : HxXmlHexToInt(Str(a)); }
// An attribute stored as an integer is written out in decimal and those digits are read as hex: 10
// gives 16, just as the text "10" would.
int64_t HxXmlAttrHex64(const COXAttribute* a) {
  return IsInt(a) ? HxXmlHexToInt64(HxXmlAttrText(a)) : HxXmlHexToInt64(Str(a));
}
// One stored integer cannot fill a triple: the answer is 0 and v stays untouched, while the text
// "5" would still set v[0].
int HxXmlAttrInt3(const COXAttribute* a, int v[3]) { return IsInt(a) ? 0 : HxParseInt3(Str(a), v); }
int HxXmlAttrDouble3(const COXAttribute* a, double v[3]) { return IsInt(a) ? 0 : HxParseDouble3(Str(a), v); }
int HxXmlAttrDouble2(const COXAttribute* a, double v[2]) { return IsInt(a) ? 0 : HxParseDouble2(Str(a), v); }
COLORREF HxXmlAttrColor(const COXAttribute* a) { return IsInt(a) ? 0 : HxParseColor(Str(a)); }
COLORREF HxXmlAttrArgb(const COXAttribute* a) { return IsInt(a) ? 0 : HxParseArgb(Str(a)); }

HxRotRect& HxXmlAttrRotRect(HxRotRect& out, const COXAttribute* a) {
  // An integer is no rectangle, so out is reset to zeros and keeps nothing from before.
  if (IsInt(a)) return out = HxRotRect();
  return HxParseRotRect(out, Str(a));
}
_FRECT& HxXmlAttrFRect(_FRECT& out, const COXAttribute* a) {
  if (IsInt(a)) return out = _FRECT();
  return HxParseFRect(out, Str(a));
}
_LRECT& HxXmlAttrLRect(_LRECT& out, const COXAttribute* a) {
  if (IsInt(a)) return out = _LRECT();
  return HxParseLRect(out, Str(a));
}

int HxXmlAttrIntList(const COXAttribute* a, HxArray<int>& array) {
  // A single integer is a list of one and is appended like parsed numbers.
  if (IsInt(a)) {
    array.Add(a->GetIntValue());
    return 1;
  }
  return HxParseIntList(Str(a), array);
}
int HxXmlAttrPoints(const COXAttribute* a, HxArray<_FPOINT>& r) { return IsInt(a) ? 0 : HxParsePoints(Str(a), r); }
int HxXmlAttrPoints3(const COXAttribute* a, HxArray<_FPOINT>& r) { return IsInt(a) ? 0 : HxParsePoints3(Str(a), r); }
int HxXmlAttrLPoints(const COXAttribute* a, HxArray<_LPOINT>& r) { return IsInt(a) ? 0 : HxParseLPoints(Str(a), r); }
int HxXmlAttrLPoints3(const COXAttribute* a, HxArray<_LPOINT>& r) { return IsInt(a) ? 0 : HxParseLPoints3(Str(a), r); }
int HxXmlAttrStrings(const COXAttribute* a, CStringArray& r) { return IsInt(a) ? 0 : HxParseStrings(Str(a), r); }

LOGFONTW HxXmlDefaultGuiFont() {
  LOGFONTW f{};
  // In a LOGFONT a negative height asks for the character height, without the internal leading. 12
  // pixels are 9 points at 96 pixels per inch.
  f.lfHeight = -12;
  f.lfWeight = FW_NORMAL;
  f.lfCharSet = SHIFTJIS_CHARSET;
  const char16_t face[] = u"MS UI Gothic";
  // The size of face includes the closing zero, so the name arrives terminated.
  std::memcpy(f.lfFaceName, face, sizeof face);
  return f;
}

// Points at 96 pixels per inch as whole pixels; a size no font can have
// (beyond a million pixels, or not a number) reads as 0.
namespace {
LONG FontPixels(double points) {
  // The sign is dropped here and the caller sets the one it needs. The result is cut, not rounded:
  // 10 points are 13.33 pixels and give 13.
  const double pixels = std::trunc(std::fabs(points * 96.0 / 72.0));
  // NaN fails the comparison too and so gives 0; the test must precede the cast, which is
  // undefined for values LONG cannot hold.
  return pixels < 1e6 ? static_cast<LONG>(pixels) : 0;
}
}  // namespace

int HxXmlReadFont(const COXParserElement* e, LOGFONTW& font, COLORREF& colour) {
  // Attributes override these defaults one by one, and names not listed below are ignored. colour
  // is written only when a Color attribute is present, so the caller sets it beforehand.
  font = HxXmlDefaultGuiFont();
  if (!e) return 1;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& n = a->GetName();
    if (HxEqualsNoCase(n, u"Name")) {
      std::u16string face = HxXmlAttrText(a);
      // Leaves at least one unit of the name field for the closing zero. Clearing the field first
      // removes the rest of the default name when the new one is shorter.
      if (face.size() > LF_FACESIZE - 1) face.resize(LF_FACESIZE - 1);
      std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
      std::memcpy(font.lfFaceName, face.data(), face.size() * sizeof(char16_t));
    } else if (HxEqualsNoCase(n, u"Height")) {
      // Negative for the character height, as in the default font, whatever sign the attribute
      // has.
      font.lfHeight = -FontPixels(HxXmlAttrDouble(a));
    } else if (HxEqualsNoCase(n, u"Width")) {
      font.lfWidth = FontPixels(HxXmlAttrDouble(a));
    } else if (HxEqualsNoCase(n, u"Escapement")) {
      font.lfEscapement = HxXmlAttrInt(a);
    } else if (HxEqualsNoCase(n, u"Orientation")) {
      font.lfOrientation = HxXmlAttrInt(a);
    } else if (HxEqualsNoCase(n, u"Weight")) {
      font.lfWeight = HxXmlAttrInt(a);
    } else if (HxEqualsNoCase(n, u"Italic")) {
      font.lfItalic = static_cast<BYTE>(HxXmlAttrInt(a) & 0xFF);
    } else if (HxEqualsNoCase(n, u"Underline")) {
      font.lfUnderline = static_cast<BYTE>(HxXmlAttrInt(a) & 0xFF);
    } else if (HxEqualsNoCase(n, u"Color")) {
      int v[3] = {0, 0, 0};
      // A lone number sets v[0] although the call answers 0, so the values are cleared again:
      // "200" gives black, not dark red.
      if (!HxXmlAttrInt3(a, v)) v[0] = v[1] = v[2] = 0;
      colour = static_cast<COLORREF>((v[0] & 0xFF) | ((v[1] & 0xFF) << 8) | ((v[2] & 0xFF) << 16));
    }
  }
  return 1;
}

std::u16string HxXmlMarkupName(const std::u16string& name) {
  // Markup cannot do without a name, so an empty one becomes a single underscore.
  if (name.empty()) return u"_";
  std::u16string out = name;
  for (char16_t& c : out) {
    // Each unit is replaced one for one, so the length stays the same: "a b<c" becomes "a_b_c".
    // Different names can therefore become equal, as "a b" and "a_b" do.
    if (c <= 32 || c == 0xFFFF) {
      c = u'_';
      continue;
    }
    switch (c) {
      case u'<': case u'>': case u'&': case u'"': case u'\'': case u'=': case u'/': case u'?': case u'!':
        c = u'_';
        break;
      default:
        break;
    }
  }
  return out;
}

std::u16string HxXmlCommentText(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    // XML allows no "--" within a comment. The check looks at the output, so longer runs are split
    // throughout: "a--b" becomes "a- -b".
    if (c == u'-' && !out.empty() && out.back() == u'-') out.push_back(u' ');
    out.push_back(c);
  }
  // A hyphen at the end would run into the closing "-->", so "---" comes out as "- - - " with a
  // final blank.
  if (!out.empty() && out.back() == u'-') out.push_back(u' ');
  return out;
}
