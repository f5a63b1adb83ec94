// Angle parsers: the seconds form, the decimal-minutes form and their pairs.
#include <algorithm>
#include <string>

#include "util/HxAngle.h"
#include "util/HxWideText.h"

namespace {

// Separators of the seconds form: point, semicolon, colon, comma, asterisk,
// slash, blank, full-width colon and semicolon, katakana middle dot.
constexpr char16_t kDmsSeparators[] = u".;:,*/* \uFF1A\uFF1B\u30FB";
constexpr char16_t kDmSeparators[] = u".;:,*/* ";

// The C library's token splitter with the cursor kept by the caller: runs of
// separators count as one; null when no token is left.
char16_t* NextToken(char16_t* start, char16_t*& cursor, std::u16string_view separators) {
  char16_t* p = start ? start : cursor;
  if (!p) return nullptr;
  while (*p && separators.find(*p) != std::u16string_view::npos) ++p;
  if (!*p) {
    cursor = p;
    return nullptr;
  }
  char16_t* token = p;
  while (*p && separators.find(*p) == std::u16string_view::npos) ++p;
  if (*p) *p++ = 0;
  cursor = p;
  return token;
}

// A writable copy of at most `limit` - 1 units of a text.
std::u16string WorkCopy(const char16_t* text, size_t limit) {
  return std::u16string(HxView(text).substr(0, limit - 1));
}

// The sign letters of one angle: "-", "S", "W" negate; "+", "N", "E" are skipped.
const char16_t* SkipSign(const char16_t* text, bool& negative) {
  negative = false;
  if (*text == u'-' || *text == u'S' || *text == u'W') {
    negative = true;
    return text + 1;
  }
  if (*text == u'+' || *text == u'N' || *text == u'E') return text + 1;
  return text;
}

constexpr size_t kAngleBuffer = 200;
constexpr size_t kPairBuffer = 1000;

// The start shared by the one-angle parsers: the sign letter, a working copy
// and its whole-degrees field (null when the text has none).
const char16_t* DegreesField(const char16_t* text, std::u16string_view separators, bool& negative,
                             std::u16string& work, char16_t*& cursor) {
  if (!text) return nullptr;
  work = WorkCopy(SkipSign(text, negative), kAngleBuffer);
  return NextToken(work.data(), cursor, separators);
}

}  // namespace

double HxParseDegrees(const char16_t* text) {
  bool negative = false;
  std::u16string work;
  char16_t* cursor = nullptr;
  const char16_t* degreesText = DegreesField(text, kDmsSeparators, negative, work, cursor);
  if (!degreesText) return 0;
  double minutes = 0, seconds = 0;
  const char16_t* minutesText = NextToken(nullptr, cursor, kDmsSeparators);
  const char16_t* secondsText = NextToken(nullptr, cursor, u" ");
  if (minutesText) {
    const std::u16string_view field(minutesText);
    minutes = HxToInt(field.substr(0, 2));
    // A compact minutes-and-seconds field: the seconds follow the two minute digits.
    if (field.size() > 2 && !secondsText) seconds = HxToDouble(field.substr(2));
  }
  if (secondsText) seconds = HxToDouble(HxView(secondsText));
  return HxDegreesFromDms(negative, HxToInt(HxView(degreesText)), minutes, seconds);
}

double HxDegreesFromDms(bool negative, int degrees, double minutes, double seconds) {
  const double value = (seconds + 60 * minutes + 3600.0 * degrees) / 3600;
  return negative ? -value : value;
}

double HxParseDm(const char16_t* text) {
  bool negative = false;
  std::u16string work;
  char16_t* cursor = nullptr;
  const char16_t* degreesText = DegreesField(text, kDmSeparators, negative, work, cursor);
  if (!degreesText) return 0;
  const char16_t* minutesText = NextToken(nullptr, cursor, u" ");
  const double minutes = minutesText ? HxToDouble(HxView(minutesText)) : 0;
  const double value = HxToInt(HxView(degreesText)) + minutes / 60;
  return negative ? -value : value;
}

namespace {

// A value after its letter when it starts with one of `letters`; negated for
// one of `negating`. Otherwise the whole token (its own sign rules apply).
double ReadMarked(const char16_t* token, std::u16string_view letters, std::u16string_view negating,
                  double (*read)(const char16_t*)) {
  if (letters.find(*token) == std::u16string_view::npos) return read(token);
  const double v = read(token + 1);
  return negating.find(*token) != std::u16string_view::npos ? -v : v;
}

}  // namespace

_FPOINT HxParseLonLat(const char16_t* text) {
  _FPOINT p(0, 0, 0);
  if (!text) return p;
  std::u16string work = WorkCopy(text, kPairBuffer);
  char16_t* cursor = nullptr;
  if (const char16_t* lon = NextToken(work.data(), cursor, u" ")) {
    p.x = ReadMarked(lon, u"EW-", u"W-", HxParseDegrees);
  }
  if (const char16_t* lat = NextToken(nullptr, cursor, u" ")) {
    p.y = ReadMarked(lat, u"SN-", u"S-", HxParseDegrees);
  }
  return p;
}

_FPOINT HxParseLatLonDm(const char16_t* text) {
  _FPOINT p(0, 0, 0);
  if (!text) return p;
  std::u16string work = WorkCopy(text, kPairBuffer);
  char16_t* cursor = nullptr;
  if (const char16_t* first = NextToken(work.data(), cursor, u" ")) {
    if (std::u16string_view(u"EW-").find(*first) != std::u16string_view::npos) {
      p.x = ReadMarked(first, u"EW-", u"W-", HxParseDm);
    } else {
      p.y = ReadMarked(first, u"SN", u"S", HxParseDm);
    }
  }
  if (const char16_t* second = NextToken(nullptr, cursor, u" ")) {
    if (std::u16string_view(u"SN-").find(*second) != std::u16string_view::npos) {
      p.y = ReadMarked(second, u"SN-", u"S-", HxParseDm);
    } else {
      p.x = ReadMarked(second, u"EW", u"W", HxParseDm);
    }
  }
  return p;
}
