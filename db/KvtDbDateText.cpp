/*
 * Builds display text from date values and reads typed dates back. For display a value is split
 * into calendar fields, the two type bytes into a date code, a time code and their separators, and
 * each part is formatted on its own, with era forms asking EraOfDate for name and year. Code 15
 * leaves the layout to the user's locale functions. Reading does not look at the display form:
 * TextToDateTime collects the numbers in their order, adds an era's offset to the first and lets
 * MakeDateTime check the result.
 */
#include "db/KvtDbDateText.h"

#include "db/KvtDbEra.h"
#include "util/HxDateText.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

#include <iterator>

namespace {

constexpr int kDateLocale = 15;
constexpr int kDateNone = 14;

char16_t DateSeparator(int code) { return code == 1 ? u'-' : code == 2 ? u'.' : u'/'; }
char16_t TimeSeparator(int code) { return code == 1 ? u'-' : code == 2 ? u'.' : u':'; }

// Date form in the high four bits, time form in the low four: 0x53 is date form 5 with time form
// 3. The order fixes the positions that callers exchange, so inserting an entry shifts the later
// ones.
constexpr uint8_t kFormatCodes[] = {
    0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0,  // dates alone
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06,                                            // times alone
    0x11, 0x12, 0x15, 0x21, 0x22, 0x25, 0x31, 0x32, 0x35, 0x41, 0x42, 0x45,        // numeric dates and times
    0x53, 0x54, 0x56, 0x63, 0x64, 0x66, 0x73, 0x74, 0x76,                          // 年月日 with 時分秒
};
static_assert(std::size(kFormatCodes) == 40);

// Where EraOfDate finds no era it leaves the name empty and the year as it was, so the text shows
// the plain Gregorian year. 2019-05-01 is R1年5月1日 in form 6 and 令和1年5月1日 in form 7.
std::u16string EraDateText(int code, char16_t sep, const DateTimeParts& p) {
  bool longName = code == 7 || code == 10 || code == 13;
  std::u16string era;
  int year = 0;
  EraOfDate(p.year, p.month, p.day, longName, era, year);
  const char16_t* name = era.c_str();
  switch (code) {
    case 4: return HxFormat(u"%s%d%c%d%c%d", name, year, sep, p.month, sep, p.day);
    case 6:
    case 7: return HxFormat(u"%s%d年%d月%d日", name, year, p.month, p.day);
    case 9:
    case 10: return HxFormat(u"%s%d年%d月", name, year, p.month);
    default: return HxFormat(u"%s%d年", name, year);  // 12, 13
  }
}

// The caller must keep the code within 1 to 13; any other would fall into the era branch.
std::u16string DateText(int code, char16_t sep, const DateTimeParts& p) {
  switch (code) {
    case 1: return HxFormat(u"%d%c%d%c%d", p.year, sep, p.month, sep, p.day);
    case 2: return HxFormat(u"%d%c%d%c%d", p.day, sep, p.month, sep, p.year);
    case 3: return HxFormat(u"%d%c%d%c%d", p.month, sep, p.day, sep, p.year);
    case 5: return HxFormat(u"%d年%d月%d日", p.year, p.month, p.day);
    case 8: return HxFormat(u"%d%c%d", p.year, sep, p.month);
    case 11: return HxFormat(u"%d", p.year);
    default: return EraDateText(code, sep, p);  // 4, 6, 7, 9, 10, 12, 13
  }
}

// %2d pads the hour with a blank, so 9:05 takes five characters like 10:05.
std::u16string TimeText(int code, char16_t sep, const DateTimeParts& p) {
  switch (code) {
    case 1: return HxFormat(u"%2d%c%02d", p.hour, sep, p.minute);
    case 2: return HxFormat(u"%2d%c%02d%c%02d", p.hour, sep, p.minute, sep, p.second);
    case 3: return HxFormat(u"%2d時%02d分", p.hour, p.minute);
    case 4: return HxFormat(u"%2d時%02d分%02d秒", p.hour, p.minute, p.second);
    case 5: return HxFormat(u"%2d", p.hour);
    default: return HxFormat(u"%2d時", p.hour);  // 6
  }
}

// The time of day of the fields alone, for the locale's time format.
double TimeOfParts(const DateTimeParts& p) {
  auto unit = [](int32_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); };
  return MakeTime(unit(p.hour), unit(p.minute), unit(p.second));
}

}  // namespace

bool FormatDateParts(int dateCode, int separatorCode, const DateTimeParts& parts, std::u16string& text) {
  if (dateCode == kDateLocale) {
    DateTimeParts day = parts;
    day.hour = day.minute = day.second = 0;
    double value = PartsToDateTime(day);
    // 1899-12-30 at midnight has the value 0.0, which IsValidDateTime rejects as no date; here it
    // comes from given fields and is let through.
    if (!IsValidDateTime(value) && value != 0.0) return false;
    text = HxLongDateText(value);
    return true;
  }
  if (dateCode < 1 || dateCode >= kDateNone) return false;
  text = DateText(dateCode, DateSeparator(separatorCode), parts);
  return true;
}

bool FormatTimeParts(int timeCode, int separatorCode, const DateTimeParts& parts, std::u16string& text) {
  if (timeCode == kDateLocale) {
    text = HxTimeText(TimeOfParts(parts));
    return true;
  }
  if (timeCode < 1 || timeCode > 6) return false;
  text = TimeText(timeCode, TimeSeparator(separatorCode), parts);
  return true;
}

// The date part replaces text, the time part is appended. With date code 0 or 14 text keeps what
// the caller passed, so pass it in empty, as DateTimeToText does.
bool FormatDateTimeParts(uint8_t dateTimeType, uint8_t dateTimeTypeEx, const DateTimeParts& parts,
                         std::u16string& text) {
  int dateCode = dateTimeType >> 4, timeCode = dateTimeType & 0x0F;
  bool wrote = false;
  if (dateCode != 0) wrote = FormatDateParts(dateCode, dateTimeTypeEx >> 4, parts, text);
  if (timeCode != 0) {
    std::u16string time;
    if (FormatTimeParts(timeCode, dateTimeTypeEx & 0x0F, parts, time)) {
      if (!text.empty() && !time.empty()) text += u' ';
      text += time;
      wrote = true;
    }
  }
  return wrote;
}

std::u16string DateTimeToText(uint8_t dateTimeType, uint8_t dateTimeTypeEx, double value) {
  DateTimeParts parts;
  // Tested first because kDateTimeNow lies above kDateTimeLast and SplitDateTime would reject it.
  if (value == kDateTimeNow)
    parts = LocalNowParts();
  else if (!SplitDateTime(value, parts))
    return {};
  std::u16string text;
  FormatDateTimeParts(dateTimeType, dateTimeTypeEx, parts, text);
  return text;
}

namespace {

using PartsFormatter = bool (*)(int, int, const DateTimeParts&, std::u16string&);

// Code 15 formats the value itself in the user's format; the others its fields.
bool FormatValue(int code, int separatorCode, double value, std::u16string& text,
                 std::u16string (*localeText)(double), PartsFormatter formatParts) {
  // This path hands on the value unrounded, while the one below rounds to the second. Both refuse
  // 0.0 and kDateTimeNow.
  if (code == kDateLocale) {
    if (!IsValidDateTime(value)) return false;
    text = localeText(value);
    return true;
  }
  DateTimeParts parts;
  return SplitDateTime(value, parts) && formatParts(code, separatorCode, parts, text);
}

}  // namespace

bool FormatDateValue(int dateCode, int separatorCode, double value, std::u16string& text) {
  return FormatValue(dateCode, separatorCode, value, text, HxLongDateText, FormatDateParts);
}

bool FormatTimeValue(int timeCode, int separatorCode, double value, std::u16string& text) {
  return FormatValue(timeCode, separatorCode, value, text, HxTimeText, FormatTimeParts);
}

namespace {

// Unread places stay 0, which MakeDateTime takes as 1 for month and day: 2024 alone is 2024-01-01.
struct ScannedNumbers {
  int64_t n[6] = {};
  int count = 0;
  bool timeMark = false;
};

// Up to six runs of ASCII digits (and 元 of 元年 as 1); everything else
// separates them. A ":" or the time separator (when it is not also the date
// separator) marks a time.
ScannedNumbers ScanNumbers(std::u16string_view text, char16_t dateSep, char16_t timeSep) {
  constexpr int64_t kCap = 1000000000;  // no field gets near it; stops overflow
  ScannedNumbers s;
  size_t i = 0;
  while (i < text.size() && s.count < 6) {
    char16_t c = text[i];
    if (c == u'元' && i + 1 < text.size() && text[i + 1] == u'年') {  // 元年: the first year of an era
      s.n[s.count++] = 1;
      i += 2;
      continue;
    }
    if (!HxIsDigit(c)) {
      if (c == u':' || (c == timeSep && timeSep != dateSep)) s.timeMark = true;
      ++i;
      continue;
    }
    int64_t value = 0;
    // Runs to the end of the digits even past the cap, so that the tail does not become a number
    // of its own; TextToDateTime later refuses the capped value as above 9999.
    for (; i < text.size() && HxIsDigit(text[i]); ++i)
      if (value < kCap) value = value * 10 + (text[i] - u'0');
    s.n[s.count++] = value;
  }
  return s;
}

}  // namespace

double TextToDateTime(std::u16string_view text, uint8_t dateTimeTypeEx) {
  if (text.empty()) return kDateTimeInvalid;
  ScannedNumbers s = ScanNumbers(text, DateSeparator(dateTimeTypeEx >> 4), TimeSeparator(dateTimeTypeEx & 0x0F));
  // An era applies only where the first number is a year, so a text that is just a time is left
  // out. R6/3/5 gives 6 + 2018 = 2024.
  if (s.count > 0 && (!s.timeMark || s.count > 4) && text.size() > 1) s.n[0] += EraYearOffset(text);
  bool any = false;
  for (int64_t v : s.n) any = any || v != 0;
  if (!any) return kDateTimeNone;

  if (s.count <= 3 && s.timeMark) {  // a time of today
    DateTimeParts today = LocalNowParts();
    // The time moves up before the next line overwrites its places: 9:30 becomes today's date with
    // n[3] = 9 and n[4] = 30.
    s.n[3] = s.n[0], s.n[4] = s.n[1], s.n[5] = s.n[2];
    s.n[0] = today.year, s.n[1] = today.month, s.n[2] = today.day;
  } else if (s.count <= 3) {  // a date at midnight
    s.n[3] = s.n[4] = s.n[5] = 0;
  }
  // A field out of range makes the text malformed; it is not wrapped into
  // range (month 13 is no January).
  for (int64_t v : s.n)
    if (v > 9999) return kDateTimeInvalid;
  // The values are now 0 to 9999, so the casts lose nothing; MakeDateTime checks the month, day
  // and time limits.
  return MakeDateTime(static_cast<uint16_t>(s.n[0]), static_cast<uint16_t>(s.n[1]), static_cast<uint16_t>(s.n[2]),
                      static_cast<uint16_t>(s.n[3]), static_cast<uint16_t>(s.n[4]), static_cast<uint16_t>(s.n[5]));
}

// Only form 1 follows the separator code. Forms that show just the year, or year and month, still
// give a picture with all three parts.
std::u16string DateFormatPicture(uint8_t dateTimeType, uint8_t dateTimeTypeEx) {
  switch (dateTimeType >> 4) {
    case 1: {
      char16_t sep = DateSeparator(dateTimeTypeEx >> 4);
      return HxFormat(u"yyyy%cMM%cdd", sep, sep);
    }
    case 2: return u"dd/MM/yyyy";
    case 3: return u"MM/dd/yyyy";
    case 4: return u"gg/MM/dd";
    case 5:
    case 8:
    case 11: return u"yyyy年MM月dd日";
    case 6:
    case 7:
    case 9:
    case 10:
    case 12:
    case 13: return u"gg年MM月dd日";
    default: return HxLongDatePicture();  // 0, 14, 15
  }
}

int GetDateTimeFormatCount() { return static_cast<int>(std::size(kFormatCodes)); }

// 0 is not in the table, so it cannot be mistaken for an offered code.
uint8_t GetDateTimeFormatCode(int position) {
  return position < 0 || position >= GetDateTimeFormatCount() ? 0 : kFormatCodes[position];
}

int FindDateTimeFormatCode(uint8_t code) {
  for (int i = 0; i < GetDateTimeFormatCount(); ++i)
    if (kFormatCodes[i] == code) return i;
  return -1;
}
