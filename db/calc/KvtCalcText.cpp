// The text, date and numeral functions of calculations: cutting and
// searching by characters (a surrogate pair is one character), case and
// width, numbers to text, decimal arithmetic, Roman, kanji and bit numerals,
// and building and taking apart date serials.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/calc/KvtCalcValue.h"
#include "db/KvtDbDate.h"
#include "db/exchange/CalcTextFunctions.h"
#include "util/HxCodePage.h"
#include "util/HxEncoding.h"
#include "util/HxKana.h"
#include "util/HxNudgeDouble.h"
#include "util/HxNumber.h"
#include "util/HxOptionalApi.h"
#include "util/HxSysInfo.h"
#include "util/HxTextMatch.h"
#include "util/HxUrlBytes.h"
#include "util/HxWideText.h"

namespace {

using CalcStr = std::u16string;
using CalcStrView = std::u16string_view;

// Carries out the text, numeral and date functions of an expression, chosen by code in
// KvtCalcTextFunction. Arguments arrive as an array of CalcValue and the result overwrites the
// first of them. The helpers build a text result as a separate string, which CalcSetText then
// writes within the context's capacity; this matters because the source view points into the
// buffer being overwritten. Cutting and finding count characters, which CharStarts ties to UTF-16
// offsets. Some functions set only the text, some only the number and some both.
constexpr LCID kUserLocale = 0x0400;

bool IsLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Unit offsets where each character starts, and the length as the last entry.
std::vector<size_t> CharStarts(CalcStrView t) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < t.size(); ++i) {
    // Only a trail unit right after a lead joins it; a stray half counts as a character of its
    // own. "a", a pair and "b" give the offsets 0, 1, 3, 4.
    if (i > 0 && IsTrail(t[i]) && IsLead(t[i - 1])) continue;
    starts.push_back(i);
  }
  starts.push_back(t.size());
  return starts;
}

// An empty text has just the closing length entry, so its count is 0.
size_t CharCount(const std::vector<size_t>& starts) { return starts.size() - 1; }

// Characters [first, first + count) of t.
CalcStr CharRange(CalcStrView t, int64_t first, int64_t count) {
  const std::vector<size_t> starts = CharStarts(t);
  const int64_t n = static_cast<int64_t>(CharCount(starts));
  first = std::clamp<int64_t>(first, 0, n);
  // For "abc" with first 1 and count 5, last is clamped from 6 to 3 and the result is "bc". A
  // negative count acts as 0.
  const int64_t last = std::clamp<int64_t>(first + std::max<int64_t>(count, 0), first, n);
  return CalcStr(t.substr(starts[first], starts[last] - starts[first]));
}

// The character position (from 0) of a unit offset.
int64_t CharIndexOf(CalcStrView t, size_t unit) {
  const std::vector<size_t> starts = CharStarts(t);
  // An offset on the second half of a pair is not in starts, so lower_bound gives the character
  // after it.
  return std::lower_bound(starts.begin(), starts.end(), unit) - starts.begin();
}

// Unit offsets of the occurrences of u, each sought one unit after the previous.
std::vector<size_t> Occurrences(CalcStrView t, CalcStrView u, size_t limit) {
  std::vector<size_t> found;
  if (u.empty()) return found;
  // Going on from at + 1 lets occurrences overlap: "aa" in "aaa" is found at 0 and 1.
  for (size_t at = t.find(u); at != CalcStrView::npos && found.size() < limit; at = t.find(u, at + 1)) found.push_back(at);
  return found;
}

double Find(CalcStrView t, CalcStrView u, int64_t n) {
  // An n below 1 counts as 1, and the search can stop at the n-th hit because later ones do not
  // change the answer.
  const std::vector<size_t> found = Occurrences(t, u, static_cast<size_t>(std::max<int64_t>(n, 1)));
  const size_t want = static_cast<size_t>(std::max<int64_t>(n, 1));
  return found.size() < want ? -1.0 : static_cast<double>(CharIndexOf(t, found[want - 1]));
}

double FindReverse(CalcStrView t, CalcStrView u, int64_t n) {
  // Collects at most the first 32 occurrences and counts back from the last one collected: with
  // three hits, n = 1 gives the third and n = 3 the first.
  const std::vector<size_t> found = Occurrences(t, u, 32);
  if (found.empty()) return -1;
  const size_t back = static_cast<size_t>(std::max<int64_t>(n, 1));
  if (found.size() < back) return -1;
  return static_cast<double>(CharIndexOf(t, found[found.size() - back]));
}

// -1, 0 or 1, unit by unit, then the shorter first.
int Compare(CalcStrView a, CalcStrView b, bool ignoreCase) {
  const int c = ignoreCase ? HxCompareNoCase(a, b) : a.compare(b);
  return (c > 0) - (c < 0);
}

CalcStr Replace(CalcStrView t, CalcStrView u, CalcStrView r) {
  CalcStr out;
  ReplaceText(t, u, r, out);
  return out;
}

// The leading :: reaches the four-argument function at global scope; without it the three-argument
// one here would hide that name.
CalcStr TokenReplace(CalcStrView t, CalcStrView separators, CalcStrView r) {
  CalcStr out;
  ::TokenReplace(t, separators, r, out);
  return out;
}

// Space and the full-width space only; tabs and line breaks survive trimming.
bool IsBlank(char16_t c) { return c == u' ' || c == 0x3000; }

// t followed by copies of itself while the text stays below capacity - 2 units.
CalcStr Repeat(CalcStrView t, int64_t copies, int capacity) {
  CalcStr out;
  // An empty text would never reach the limit, and the loop would run through all the copies
  // without adding anything.
  if (t.empty()) return out;
  const size_t limit = static_cast<size_t>(std::max(capacity - 2, 0));
  for (int64_t k = 0; k < copies; ++k) {
    // Cuts the last copy to fit: with capacity 10 the limit is 8, so "abc" gives "abcabc" and then
    // two more units, "abcabcab". Leaving here also bounds the loop for a huge number of copies.
    if (out.size() + t.size() >= limit) {
      out.append(t.substr(0, limit - std::min(limit, out.size())));
      break;
    }
    out.append(t);
  }
  return out;
}

CalcStr Ascii(const char* s) { return CalcStr(s, s + std::strlen(s)); }

CalcStr Hex(double n) {
  char buffer[16];
  // Keeps the low 32 bits, so -1 gives FFFFFFFF and 4294967296 gives 0.
  std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(static_cast<uint64_t>(HxRound64(n))));
  return Ascii(buffer);
}

CalcStr FixedDecimals(double x, int64_t n) {
  char buffer[400];
  // Clamped before the narrowing to int; a negative count means no decimals.
  const int decimals = static_cast<int>(std::clamp<int64_t>(n, 0, 340));
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, NudgeDouble(x));
  return Ascii(buffer);
}

CalcStr Exponent(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%20.15e", x);
  return Ascii(buffer);
}

CalcStr Currency(double x, int64_t n) {
  x = NudgeDouble(x);
  const double a = std::fabs(x);
  if (a > 1e15) return Exponent(x);
  if (a < 1e-10) x = 0;
  // A separator left at the end is stripped afterwards, so "12." would become "12".
  CalcStr out = HxFormatFixedText(x, static_cast<int>(std::clamp<int64_t>(n, 0, 340)));
  while (!out.empty() && (out.back() == u'.' || out.back() == u',')) out.pop_back();
  return out;
}

CalcStr Roman(int64_t n) {
  static const struct {
    int value;
    const char16_t* text;
  } steps[] = {{1000, u"\uFF2D"}, {900, u"\uFF23\uFF2D"}, {500, u"\uFF24"}, {400, u"\uFF23\uFF24"},
               {100, u"\uFF23"},  {90, u"\u2169\uFF23"},  {50, u"\uFF2C"},  {40, u"\u2169\uFF2C"},
               {10, u"\u2169"}};
  CalcStr out;
  // Takes the largest value first, so the steps must stay in descending order. 1994 gives M, CM
  // and XC, leaving 4.
  for (const auto& step : steps) {
    while (n >= step.value) {
      out += step.text;
      n -= step.value;
    }
  }
  // At most 9 is left after the step of 10, and U+2160 onwards holds one to nine as single
  // characters, so 4 becomes U+2163.
  if (n > 0) out.push_back(static_cast<char16_t>(0x2160 + n - 1));
  return out;
}

CalcStr Bits(const char16_t* t) {
  const uint32_t v = HxParseHexW(t, static_cast<int>(std::char_traits<char16_t>::length(t)));
  CalcStr out;
  for (int bit = 31; bit >= 0; --bit) {
    out.push_back((v >> bit) & 1 ? u'1' : u'0');
    // A space follows bit 0 too, so the text is 40 units long and ends in a space; a value of 10
    // ends in "1010 ".
    if (bit % 4 == 0) out.push_back(u' ');
  }
  return out;
}

CalcStr Kansuji(int64_t v, int64_t style) {
  static const char16_t kPlain[] = u"一二三四五六七八九";
  static const char16_t kFormal[] = u"壱弐参四五六七八九";
  static const char16_t kUnits[] = u"拾百千万拾百千億拾百千兆拾百千京拾百千垓拾百千";
  if (v < 1) return {};
  const std::string digits = std::to_string(v);
  CalcStr out;
  for (size_t i = 0; i < digits.size(); ++i) {
    const int d = digits[i] - '0';
    const size_t after = digits.size() - 1 - i;
    if (d == 0) {
      // A zero in the place of 万, 億, 兆, 京 or 垓 still writes that unit
      // when its group of four holds another digit (200000 is 二拾万).
      if (after > 0 && after % 4 == 0 && after - 1 < 23) {
        // The zero stands at the end of its group, so up to three digits before it are examined.
        // In 100000000 the second group holds only zeros, so no 万 is written and the result is 億.
        const size_t groupStart = i >= 3 ? i - 3 : 0;
        if (digits.find_first_not_of('0', groupStart) < i) out.push_back(kUnits[after - 1]);
      }
      continue;
    }
    const bool last = after == 0;
    // Style 0 leaves out a one before a unit: 1234 is 千二百三拾四, and in another style 壱千弐百参拾四. A
    // final one is written in both.
    if (!(style == 0 && d == 1 && !last)) out.push_back((style == 0 ? kPlain : kFormal)[d - 1]);
    if (!last && after - 1 < 23) out.push_back(kUnits[after - 1]);
  }
  return out;
}

CalcStr KansujiDigits(CalcStrView t) {
  static const char16_t kDigits[] = u"〇一二三四五六七八九";
  CalcStr out(t);
  for (char16_t& c : out) {
    // Other characters, such as a minus sign, stay as they are: "-2.5" becomes "-二・五".
    if (c >= u'0' && c <= u'9') c = kDigits[c - u'0'];
    else if (c == u'.') c = u'・';
  }
  return out;
}

CalcStr UrlEncode(CalcStrView t) {
  const CalcStr source(t);
  std::vector<char> bytes(source.size() * 2 + 2);
  // Encodes the bytes of the narrow code page, not the UTF-16 units, so the result depends on the
  // code page in use. A negative count from the conversion is treated as no bytes.
  const int n = HxToNarrow(source.c_str(), static_cast<int>(source.size()), bytes.data(), static_cast<int>(bytes.size()));
  const std::string encoded =
      HxUrlEncodeNarrow(std::string(bytes.data(), static_cast<size_t>(std::max(n, 0))), HxNarrowCodePageInUse());
  return CalcStr(encoded.begin(), encoded.end());
}

int NarrowLength(CalcStrView t) {
  const CalcStr source(t);
  std::vector<char> bytes(source.size() * 2 + 2);
  return std::max(0, HxToNarrow(source.c_str(), static_cast<int>(source.size()), bytes.data(),
                                static_cast<int>(bytes.size())));
}

// The decimal operation of the two texts; empty when either does not read or it fails.
CalcStr DecimalOp(int code, const char16_t* a, const char16_t* b) {
  HxOptionalApi& api = HxOptionalApi::Instance();
  DECIMAL x{}, y{}, r{};
  if (HxVarDecFromStr(api, a, kUserLocale, 0, &x) < 0 || HxVarDecFromStr(api, b, kUserLocale, 0, &y) < 0) return {};
  // Starts as a failure, so a code outside 63 to 66 ends in the empty text.
  HRESULT hr = -1;
  switch (code) {
    case 63: hr = HxVarDecAdd(api, &x, &y, &r); break;
    case 64: hr = HxVarDecSub(api, &x, &y, &r); break;
    case 65: hr = HxVarDecMul(api, &x, &y, &r); break;
    case 66: hr = HxVarDecDiv(api, &x, &y, &r); break;
  }
  CalcStr out;
  if (hr < 0 || HxVarBstrFromDec(api, &r, kUserLocale, 0, &out) < 0) return {};
  return out;
}

// The clamp keeps the cast to int64_t defined; the value then wraps modulo 65536, so -1 becomes
// 65535. Infinities and NaN give 0.
uint16_t Part16(double v) { return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(std::trunc(std::isfinite(v) ? std::clamp(v, -1e18, 1e18) : 0)))); }

// Cuts toward zero where HxRound64 rounds: 2.7 gives 2 here and 3 there. The bound 9.2e18 lies
// just inside the int64_t range.
int64_t Trunc64(double v) { return std::isfinite(v) ? static_cast<int64_t>(std::trunc(std::clamp(v, -9.2e18, 9.2e18))) : 0; }

const char16_t* CalcWeekdayName(int weekday) {
  static const char16_t* const kJapanese[] = {u"", u"日曜", u"月曜", u"火曜", u"水曜", u"木曜", u"金曜", u"土曜"};
  static const char16_t* const kEnglish[] = {u"", u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  // Asked once, at the first call, and kept for the rest of the run.
  static const bool japanese = HxIsJapanese() != 0;
  if (weekday < 0 || weekday > 7) return u"";
  return (japanese ? kJapanese : kEnglish)[weekday];
}

double DateDiff(double a, double b, int unit) {
  static const double kFactor[] = {0, 0, 1, 24, 1440, 86400};
  // Years and months have no fixed length in days, so they cannot use the factor table.
  if (unit == kDateUnitYears || unit == kDateUnitMonths) return DateTimeDiff(a, b, unit);
  if (unit < 2 || unit > 5) return 0;
  // The serials count days, so a difference of 1.5 gives 36 with unit 3 and 1 with unit 2; it is
  // negative when a is the earlier.
  return std::trunc(NudgeDouble((a - b) * kFactor[unit]));
}

}  // namespace

// The number of arguments is not passed in, so the caller must supply as many entries as the code
// reads, six for 303.
int KvtCalcTextFunction(const KvtCalcContext& context, int code, CalcValue* args) {
  CalcValue& out = args[0];
  const int capacity = context.capacity;
  const CalcStrView t(args[0].text);
  const auto n = [&](int i) { return args[i].number; };
  const auto text = [&](int i) { return CalcStrView(args[i].text); };
  // Leaves the number alone: after chr(65) the value still holds 65 beside its text "A".
  const auto setText = [&](const CalcStr& value) { CalcSetText(out, value, capacity); };
  const auto setTextAndNumber = [&](const CalcStr& value) {
    setText(value);
    // Parses the stored text, so the number agrees with what remained after any cut to capacity.
    out.number = HxParseNumber(out.text);
  };
  switch (code) {
    case 19: setTextAndNumber(HxRound64(n(1)) <= 0 ? CalcStr() : CharRange(t, 0, HxRound64(n(1)))); return 1;
    case 21: {
      const int64_t count = HxRound64(n(1));
      const int64_t chars = static_cast<int64_t>(CharCount(CharStarts(t)));
      // Counts back from the end: for "abcd" and 2 the start is 4 - 2 = 2, and a count above the
      // length starts at 0.
      setTextAndNumber(count <= 0 ? CalcStr() : CharRange(t, chars - std::min(count, chars), count));
      return 1;
    }
    case 20: {
      const int64_t count = HxRound64(n(2));
      // The start counts from 0, so "abcd" with 1 and 2 gives "bc"; a negative start acts as 0.
      setTextAndNumber(count <= 0 ? CalcStr() : CharRange(t, std::max<int64_t>(HxRound64(n(1)), 0), count));
      return 1;
    }
    // Counts UTF-16 units, so a surrogate pair adds 2 here though it is one character when
    // cutting.
    case 22: out.number = static_cast<double>(t.size()); return 1;
    case 34: out.number = NarrowLength(t); return 1;
    case 26: out.number = Find(t, text(1), HxRound64(n(2))); return 1;
    case 36: out.number = FindReverse(t, text(1), HxRound64(n(2))); return 1;
    case 27:
      out.number = t.empty() ? 0 : (t.size() > 1 && IsLead(t[0])) ? (t[0] * 256) | t[1] : t[0];
      return 1;
    case 53: setText(CalcStr(1, static_cast<char16_t>(HxRound64(n(0)) & 0xFFFF))); return 1;
    case 28: setText(Hex(n(0))); return 1;
    case 110: out.number = Compare(t, text(1), false); return 1;
    case 111: out.number = Compare(t, text(1), true); return 1;
    case 114: {
      const CalcStr a(t), b(text(1));
      const int flags = HX_CMP_IGNORECASE | HX_CMP_IGNORENONSPACE | HX_CMP_IGNORESYMBOLS | HX_CMP_IGNOREKANATYPE |
                        HX_CMP_IGNOREWIDTH;
      // Yields only equal (0) or different (1), with no order, unlike 110 and 111.
      out.number = HxCompareText(a.c_str(), b.c_str(), flags) == 2 ? 0 : 1;
      return 1;
    }
    case 326: setText(Replace(t, text(1), text(2))); return 1;
    case 327: setText(TokenReplace(t, text(1), text(2))); return 1;
    case 61: {
      size_t i = 0;
      while (i < t.size() && IsBlank(t[i])) ++i;
      setText(CalcStr(t.substr(i)));
      return 1;
    }
    case 62: {
      size_t i = t.size();
      while (i > 0 && IsBlank(t[i - 1])) --i;
      setText(CalcStr(t.substr(0, i)));
      return 1;
    }
    case 54: {
      const int64_t copies = HxRound64(n(1));
      // The original counts in addition to the copies: "ab" with 2 gives "ababab" here and "abab"
      // with code 60. The INT64_MAX test keeps the + 1 from overflowing, and with 0 or less the
      // text stays as it was.
      if (copies > 0) setText(Repeat(t, copies == INT64_MAX ? copies : copies + 1, capacity));
      return 1;
    }
    case 60: setText(Repeat(t, HxRound64(n(1)), capacity)); return 1;
    case 30:
    case 31: {
      CalcStr s(t);
      if (code == 30)
        HxMakeUpperAscii(s);
      else
        HxMakeLowerAscii(s);
      setText(s);
      return 1;
    }
    case 32: {
      // The kana step takes the whole text first, since the loop after it maps unit by unit and
      // cannot join two units into one.
      CalcStr s = HxHalfToFullKana(t);
      for (char16_t& c : s) c = HxToFullWidthChar(c);
      setText(s);
      return 1;
    }
    case 33: setText(HxFullToHalfKana(t, 1)); return 1;
    case 76: setText(HxFullToHalfKana(t, 0)); return 1;
    case 82: setText(HxToFullWidthDigits(t)); return 1;
    case 83: setText(HxToHalfWidthDigits(t)); return 1;
    case 52: setText(UrlEncode(t)); return 1;
    case 72: setTextAndNumber(HxFormatNumber(n(0), static_cast<int>(std::max<int64_t>(Trunc64(n(1)), 0)))); return 1;
    case 77: setTextAndNumber(FixedDecimals(n(0), Trunc64(n(1)))); return 1;
    case 201: setText(Currency(n(0), Trunc64(n(1)))); return 1;
    case 63:
    case 64:
    case 65:
    case 66: setTextAndNumber(DecimalOp(code, args[0].text, args[1].text)); return 1;
    case 78: {
      const int64_t v = HxRound64(n(0));
      // Outside 1 to 3999 the value keeps its incoming text and the call still succeeds.
      if (v >= 1 && v <= 3999) setText(Roman(v));
      return 1;
    }
    case 57: setText(Bits(args[0].text)); return 1;
    case 71: {
      const int64_t style = Trunc64(n(1));
      // A negative style converts the text digit by digit; the others spell out the truncated
      // number, so 12.7 with style 0 gives 拾二 and the number 12.
      if (style < 0) {
        setText(KansujiDigits(t));
        return 1;
      }
      const int64_t v = Trunc64(n(0));
      setText(Kansuji(v, style));
      out.number = static_cast<double>(v);
      return 1;
    }
    case 301: out.number = MakeDateTime(Part16(n(0)), Part16(n(1)), Part16(n(2)), 0, 0, 0); return 1;
    // A fraction of a day without range checks: 6 hours is 0.25, and 25 hours runs past 1.
    case 302: out.number = (Trunc64(n(0)) * 3600.0 + Trunc64(n(1)) * 60.0 + Trunc64(n(2))) / 86400.0; return 1;
    case 303:
      out.number = MakeDateTime(Part16(n(0)), Part16(n(1)), Part16(n(2)), Part16(n(3)), Part16(n(4)), Part16(n(5)));
      return 1;
    // A serial of 0 gives 0 rather than a part of some date, here and in the cases up to 310.
    case 304: out.number = n(0) == 0 ? 0 : DateTimeYear(n(0)); return 1;
    case 305: out.number = n(0) == 0 ? 0 : DateTimeMonth(n(0)); return 1;
    case 306: out.number = n(0) == 0 ? 0 : DateTimeDay(n(0)); return 1;
    case 307: out.number = n(0) == 0 ? 0 : DateTimeHour(n(0)); return 1;
    case 308: out.number = n(0) == 0 ? 0 : DateTimeMinute(n(0)); return 1;
    case 309: out.number = n(0) == 0 ? 0 : DateTimeSecond(n(0)); return 1;
    case 310: out.number = n(0) == 0 ? 0 : DateTimeWeekday(n(0)); return 1;
    case 313: {
      const int weekday = n(0) == 0 ? 0 : DateTimeWeekday(n(0));
      setText(CalcWeekdayName(weekday));
      out.number = weekday;
      return 1;
    }
    case 311: {
      const int64_t amount = Trunc64(n(1));
      // Clamped so that a huge amount saturates instead of wrapping when narrowed.
      out.number = DateTimeAdd(n(0), static_cast<int32_t>(std::clamp<int64_t>(amount, INT32_MIN, INT32_MAX)),
                               CalcRound32(n(2)));
      return 1;
    }
    case 312: out.number = DateDiff(n(0), n(1), CalcRound32(n(2))); return 1;
    default: return 0;
  }
}
