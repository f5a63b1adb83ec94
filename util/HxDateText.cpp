/*
 * Writes time stamps and OLE dates as text, reads date texts back, and tells the calendar in use.
 * Time stamps go through local time fields; OLE dates, the date pattern and the calendar go
 * through ICU handles that live for one call. Reading starts from the current local time, lets
 * ReadDateFields overwrite the fields the text supplies, checks the ranges and only then converts.
 * An ICU failure ends in an empty text or 0.
 */
#include "util/HxDateText.h"

#include "util/HxLocalTime.h"
#include "util/HxNumberChars.h"
#include "util/HxTiming.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

namespace {

// Seconds from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochSeconds = 25569.0 * 86400.0;

struct DateFormatCloser {
  void operator()(UDateFormat* f) const { udat_close(f); }
};
using DateFormat = std::unique_ptr<UDateFormat, DateFormatCloser>;

// A text ICU writes into a buffer: `write` (buffer, capacity, status) gives
// the length the whole text needs.
template <class Write>
std::u16string IcuText(Write write) {
  std::u16string out(64, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = write(out.data(), static_cast<int32_t>(out.size()), &status);
  // On overflow n is the full length, so the second try gets exactly that room; the missing
  // terminator is only a warning to ICU.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n), u'\0');
    // ICU functions return at once when handed a failed status, so it has to be cleared before the
    // retry.
    status = U_ZERO_ERROR;
    n = write(out.data(), n, &status);
  }
  if (U_FAILURE(status) || n < 0) return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

// OLE date 25569.5 lies 43,200 seconds past the Unix epoch, so ICU gets 43,200,000 milliseconds,
// which is noon of 1970-01-01.
std::u16string FormatOle(double oleDate, bool date) {
  UDate when = (HxOleDateToSeconds(oleDate) - kUnixEpochSeconds) * 1000.0;
  // An OLE date is a wall-clock time: format it without a zone shift.
  UErrorCode status = U_ZERO_ERROR;
  // The time style comes before the date style in this call, and UDAT_NONE leaves that half out.
  const DateFormat fmt(date ? udat_open(UDAT_NONE, UDAT_LONG, nullptr, u"GMT", -1, nullptr, 0, &status)
                            : udat_open(UDAT_MEDIUM, UDAT_NONE, nullptr, u"GMT", -1, nullptr, 0, &status));
  if (!fmt || U_FAILURE(status)) return {};
  return IcuText([&](char16_t* buffer, int32_t capacity, UErrorCode* error) {
    return udat_format(fmt.get(), when, buffer, capacity, nullptr, error);
  });
}

constexpr char16_t kDateSeparators[] = u"/ :\\;,.";

// The first six fields of a date text, each read like _wtoi (0 without digits).
// A text of digits and separators only (the form the writers use) is read in
// place; any other goes through the tokenizer.
void ReadDateFields(const char16_t* text, long fields[6]) {
  // Nine digits stay below 2,147,483,647, so the sum fits even a 32-bit long.
  constexpr int kMaxDigits = 9;  // a field of more goes the general way
  long values[6];
  int count = 0, digits = 0;
  bool plain = true;
  for (const char16_t* p = text; *p && plain; ++p) {
    if (*p >= u'0' && *p <= u'9') {
      if (digits == 0 && count < 6) values[count] = 0;
      if (++digits > kMaxDigits) plain = false;
      else if (count < 6) values[count] = values[count] * 10 + (*p - u'0');
    } else if (std::char_traits<char16_t>::find(kDateSeparators, std::size(kDateSeparators) - 1, *p)) {
      // A run of separators ends a field only once, and a leading one makes no empty field.
      if (digits) ++count;
      digits = 0;
    } else {
      plain = false;
    }
  }
  if (plain) {
    if (digits) ++count;
    // Fields the text lacks keep the caller's values: 2024/1/5 9:05 sets five and leaves the
    // seconds.
    for (int i = 0; i < count && i < 6; ++i) fields[i] = values[i];
    return;
  }
  std::vector<std::u16string> tokens;
  HxTokensToVector(text, kDateSeparators, tokens);
  // In 2024/Jan/5 the month reads as 0, which HxParseDateTime then refuses as out of range.
  for (size_t i = 0; i < tokens.size() && i < 6; ++i) fields[i] = HxToInt(tokens[i]);
}

}  // namespace

time_t HxTimeNow() { return time(nullptr); }

std::u16string HxDateTimeText(time_t t) {
  if (t == 0) t = HxTimeNow();
  struct tm lt {};
  if (!localtime_r(&t, &lt)) return {};
  // "%4d/%2d/%2d %2d:%02d:%02d"
  const struct {
    int value, width;
    bool zero;
    char after;
  } fields[] = {{lt.tm_year + 1900, 4, false, '/'}, {lt.tm_mon + 1, 2, false, '/'}, {lt.tm_mday, 2, false, ' '},
                {lt.tm_hour, 2, false, ':'},       {lt.tm_min, 2, true, ':'},      {lt.tm_sec, 2, true, 0}};
  char buf[96];
  size_t n = 0;
  for (const auto& f : fields) {
    HxNumberSpec spec;
    spec.width = f.width;
    spec.zero = f.zero;
    char scratch[kHxNumberDigitsCapacity];
    HxNumberPieces pieces;
    // Widened first, so that negating the smallest int cannot overflow.
    const long long v = f.value;
    HxIntegerPieces(pieces, scratch, spec, static_cast<unsigned long long>(v < 0 ? -v : v), v < 0);
    n += HxWritePieces(buf + n, pieces);
    if (f.after) buf[n++] = f.after;
  }
  return std::u16string(buf, buf + n);
}

// The result is written only on success. Fields fill from the year on, so 12/31 means year 2012
// and month 31 and fails with E_FAIL.
int HxParseDateTime(const char16_t* text, time_t& result, HRESULT* error) {
  if (error) *error = S_OK;
  time_t now = HxTimeNow();
  if (!text || !*text) {
    result = now;
    return 1;
  }
  struct tm lt {};
  HxLocalFields(now, lt);
  long fields[6] = {lt.tm_year + 1900L, lt.tm_mon + 1L, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec};
  ReadDateFields(text, fields);
  long& year = fields[0];
  // 39 becomes 2039, 40 becomes 1940 and 100 becomes 2000. This has to precede the range check,
  // whose lowest year is 1900.
  if (year >= 0 && year <= 100) year += year < 40 ? 2000 : 1900;

  const long low[6] = {1900, 1, 1, 0, 0, 0}, high[6] = {9999, 12, 31, 23, 59, 59};
  for (int i = 0; i < 6; ++i) {
    if (fields[i] < low[i] || fields[i] > high[i]) {
      if (error) *error = E_FAIL;
      return 0;
    }
  }
  time_t t = HxLocalToTime(static_cast<int>(year), static_cast<int>(fields[1]), static_cast<int>(fields[2]),
                           static_cast<int>(fields[3]), static_cast<int>(fields[4]), static_cast<int>(fields[5]));
  if (t == static_cast<time_t>(-1)) {
    if (error) *error = E_INVALIDARG;
    return 0;
  }
  result = t;
  return 1;
}

std::u16string HxLongDateText(double oleDate) { return FormatOle(oleDate, true); }

std::u16string HxTimeText(double oleDate) { return FormatOle(oleDate, false); }

std::u16string HxLongDatePicture() {
  UErrorCode status = U_ZERO_ERROR;
  const DateFormat fmt(udat_open(UDAT_NONE, UDAT_LONG, nullptr, nullptr, -1, nullptr, 0, &status));
  if (!fmt || U_FAILURE(status)) return {};
  // The pattern of a pattern-based format (any other has none).
  std::u16string out = IcuText([&](char16_t* buffer, int32_t capacity, UErrorCode* error) {
    // Passing false asks for the unlocalized pattern letters, so y, M and d mean the same in every
    // locale.
    return udat_toPattern(fmt.get(), false, buffer, capacity, error);
  });
  if (out.size() > 256) out.resize(256);
  return out;
}

int HxCalendarTypeOf(const char* locale) {
  if (!locale) return 0;
  std::string name(locale);
  const size_t at = name.find('@');
  // Only a calendar keyword of the modifier matters ("@euro" and the like do not).
  const std::string modifier = at != std::string::npos && name.find("calendar=", at) != std::string::npos
                                   ? name.substr(at)
                                   : std::string();
  // Cuts at the codeset or the modifier, whichever comes first; with neither, npos keeps the whole
  // name. For ja_JP.UTF-8@calendar=japanese this leaves ja_JP, and with the modifier put back the
  // result is 3.
  name = name.substr(0, std::min(name.find('.'), at));
  // These names stand for the plain C locale, whose calendar is Gregorian, so they give 1.
  if (name.empty() || name == "C" || name == "POSIX") name = "en_US_POSIX";
  UErrorCode status = U_ZERO_ERROR;
  struct CalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
  };
  // UCAL_DEFAULT lets the locale or the modifier decide, where UCAL_GREGORIAN would override both.
  const std::unique_ptr<UCalendar, CalendarCloser> calendar(
      ucal_open(nullptr, -1, (name + modifier).c_str(), UCAL_DEFAULT, &status));
  if (U_FAILURE(status) || !calendar) return 0;
  // The calendar identifiers of the Windows national-language services.
  static const struct {
    const char* icu;
    int id;
  } kCalendars[] = {{"gregorian", 1},  {"japanese", 3}, {"roc", 4},     {"islamic", 6},
                    {"islamic-civil", 6}, {"buddhist", 7}, {"hebrew", 8}, {"islamic-umalqura", 23}};
  const char* named = ucal_getType(calendar.get(), &status);
  if (U_FAILURE(status) || !named) return 0;
  const std::string type = named;
  for (const auto& c : kCalendars)
    if (type == c.icu) return c.id;
  return 0;
}

int HxCalendarType() {
  // The locale of dates and times, as the C library takes it.
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to an empty text counts as unset, and the search goes on to the next.
    if (value && *value) return HxCalendarTypeOf(value);
  }
  return HxCalendarTypeOf("C");
}
