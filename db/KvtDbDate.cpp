/*
 * Converts OLE date values to calendar fields and back by way of a whole day number counted from
 * 0000-01-01, and does date arithmetic on them. SplitDateTime is the gate for reading: the
 * single-field functions, the conversion to platform time and the year and month arithmetic go
 * through it and share its validity test and its rounding. MakeDateTime is the way back and
 * reports a bad field as kDateTimeInvalid. Days and smaller units skip the calendar and are
 * computed on linear seconds.
 */
#include "db/KvtDbDate.h"

#include "util/HxDateText.h"
#include "util/HxTiming.h"

#include <cmath>

namespace {

// Day number of 1899-12-30 counted from 0000-01-01.
constexpr int64_t kDayZero = 693959;
constexpr double kHalfSecond = 1.0 / 172800.0;

// Days before each month in a common year. The 13th entry lets DaysInMonth subtract for December
// too: 365 - 334 = 31.
constexpr int kMonthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

constexpr bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days from 0000-01-01 to the first day of `year` (year 0 is a leap year).
constexpr int64_t DaysBeforeYear(int64_t year) {
  // The rounded-up divisions count the leap years before `year`, year 0 included: year 1 gives 365
  // + 1 - 1 + 1 = 366. Needs a year of 0 or more.
  return year * 365 + (year + 3) / 4 - (year + 99) / 100 + (year + 399) / 400;
}

int DaysInMonth(int64_t year, int month) {
  int days = kMonthStart[month] - kMonthStart[month - 1];
  return month == 2 && IsLeapYear(year) ? days + 1 : days;
}

// Year, day of year, month and day of a day number counted from 0000-01-01.
void SplitDayNumber(int64_t dayNumber, DateTimeParts& parts) {
  // 400 years have 146097 days, so this estimate is close and the two loops only correct it near
  // year borders.
  int64_t year = dayNumber * 400 / 146097;
  while (DaysBeforeYear(year + 1) <= dayNumber) ++year;
  while (DaysBeforeYear(year) > dayNumber) --year;
  int yearDay = static_cast<int>(dayNumber - DaysBeforeYear(year)) + 1;
  bool leap = IsLeapYear(year);
  int month = 1;
  while (month < 12) {
    // The last day of the year that still belongs to `month`. Day 60 stays in February in a leap
    // year (59 + 1) and becomes 29 February; in a common year it passes 59 and becomes 1 March.
    int nextStart = kMonthStart[month] + (leap && month >= 2 ? 1 : 0);
    if (yearDay <= nextStart) break;
    ++month;
  }
  int monthStart = kMonthStart[month - 1] + (leap && month > 2 ? 1 : 0);
  parts.year = static_cast<int32_t>(year);
  parts.yearDay = yearDay;
  parts.month = month;
  parts.day = yearDay - monthStart;
}

// Seconds on one straight time line, so that arithmetic works the same on
// both sides of day 0 (plain arithmetic on -1.25 would move 06:00 backwards).
double LinearSeconds(double value) { return HxOleDateToSeconds(value); }

DateTimeParts PartsOfTm(const struct tm& tm) {
  DateTimeParts parts;
  parts.second = tm.tm_sec;
  parts.minute = tm.tm_min;
  parts.hour = tm.tm_hour;
  parts.day = tm.tm_mday;
  parts.month = tm.tm_mon + 1;
  parts.year = tm.tm_year + 1900;
  parts.weekday = tm.tm_wday + 1;
  parts.yearDay = tm.tm_yday + 1;
  parts.daylight = tm.tm_isdst;
  return parts;
}

}  // namespace

bool IsValidDateTime(double value) {
  // NaN fails both comparisons.
  return value >= kDateTimeFirst && value <= kDateTimeLast && value != 0.0;
}

bool SplitDateTime(double value, DateTimeParts& parts) {
  if (!IsValidDateTime(value)) return false;
  // The half second is added away from zero because the fraction of a negative value counts
  // forward too. -1.25 gives the whole part -1 and a magnitude fraction of 0.25, which is 21600
  // seconds or 06:00 on 1899-12-29.
  double r = value > 0 ? value + kHalfSecond : value - kHalfSecond;
  int64_t dayNumber = static_cast<int64_t>(std::trunc(r)) + kDayZero;
  double magnitude = std::fabs(r);
  int seconds = static_cast<int>((magnitude - std::floor(magnitude)) * 86400.0);
  DateTimeParts out;
  // Day 1 (0000-01-02) is a Sunday; the remainder is kept positive so that
  // day 0 is a Saturday.
  out.weekday = static_cast<int32_t>(((dayNumber - 1) % 7 + 7) % 7 + 1);
  SplitDayNumber(dayNumber, out);
  out.hour = seconds / 3600;
  out.minute = seconds / 60 % 60;
  out.second = seconds % 60;
  parts = out;
  return true;
}

double MakeTime(uint16_t hour, uint16_t minute, uint16_t second) {
  return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

double MakeDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
  if (month == 0) month = 1;
  if (year > 9999 || month > 12) return kDateTimeInvalid;
  bool leap = IsLeapYear(year);
  if (day == 0) day = 1;
  if (day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) return kDateTimeInvalid;
  // The divisions count the leap day of `year` itself, so it is taken off again for January and
  // February. 2000-01-01 gives 730486, less 1, less 693959 = 36526.
  int64_t n = int64_t{year} * 365 + year / 4 - year / 100 + year / 400 + kMonthStart[month - 1] + day;
  if (leap && month <= 2) --n;
  n -= kDayZero;
  double t = MakeTime(hour, minute, second);
  // Before day 0 the time is subtracted so that the fraction still counts forward: day -1 at 06:00
  // is -1.25.
  return n >= 0 ? static_cast<double>(n) + t : static_cast<double>(n) - t;
}

double PartsToDateTime(const DateTimeParts& p) {
  // Checked before the casts, which would otherwise wrap 65537 to a valid 1.
  for (int32_t field : {p.year, p.month, p.day, p.hour, p.minute, p.second})
    if (field < 0 || field > 0xFFFF) return kDateTimeInvalid;
  return MakeDateTime(static_cast<uint16_t>(p.year), static_cast<uint16_t>(p.month), static_cast<uint16_t>(p.day),
                      static_cast<uint16_t>(p.hour), static_cast<uint16_t>(p.minute),
                      static_cast<uint16_t>(p.second));
}

DateTimeParts LocalNowParts() {
  time_t now = HxTimeNow();
  struct tm tm {};
  localtime_r(&now, &tm);
  return PartsOfTm(tm);
}

double TimeTToDateTime(time_t t) {
  struct tm tm {};
  if (!localtime_r(&t, &tm)) return kDateTimeInvalid;
  return PartsToDateTime(PartsOfTm(tm));
}

bool DateTimeToTimeT(double value, time_t& t) {
  DateTimeParts parts;
  if (!SplitDateTime(value, parts)) return false;
  struct tm tm {};
  tm.tm_year = parts.year - 1900;
  tm.tm_mon = parts.month - 1;
  tm.tm_mday = parts.day;
  tm.tm_hour = parts.hour;
  tm.tm_min = parts.minute;
  tm.tm_sec = parts.second;
  // Lets mktime decide whether daylight time applies, as a stored value does not carry it.
  tm.tm_isdst = -1;
  tm.tm_wday = -1;  // mktime sets it on success; -1 is also a valid time
  time_t result = mktime(&tm);
  if (tm.tm_wday < 0) return false;
  t = result;
  return true;
}

// 0 stands for failure but is also a valid platform time; DateTimeToTimeT tells the two apart.
time_t DateTimeToCTime(double value) {
  time_t t = 0;
  return DateTimeToTimeT(value, t) ? t : 0;
}

namespace {
template <int32_t DateTimeParts::*Field>
int FieldOf(double value) {
  DateTimeParts parts;
  return SplitDateTime(value, parts) ? parts.*Field : 0;
}
}  // namespace

int DateTimeYear(double value) { return FieldOf<&DateTimeParts::year>(value); }
int DateTimeMonth(double value) { return FieldOf<&DateTimeParts::month>(value); }
int DateTimeDay(double value) { return FieldOf<&DateTimeParts::day>(value); }
int DateTimeHour(double value) { return FieldOf<&DateTimeParts::hour>(value); }
int DateTimeMinute(double value) { return FieldOf<&DateTimeParts::minute>(value); }
int DateTimeSecond(double value) { return FieldOf<&DateTimeParts::second>(value); }
int DateTimeWeekday(double value) { return FieldOf<&DateTimeParts::weekday>(value); }

namespace {

// Indexed by DateTimeUnit. Years and months have no fixed length; their 0 must never reach the
// division in DateTimeDiff.
constexpr double kUnitSeconds[6] = {0, 0, 86400.0, 3600.0, 60.0, 1.0};

double AddMonths(const DateTimeParts& start, int32_t amount) {
  DateTimeParts p = start;
  int64_t year = int64_t{p.year} + amount / 12;
  // Division and remainder both round toward zero, so the remainder keeps the sign of amount.
  // January 2020 less 13 months gives year 2019 and month 0, which the loops turn into December
  // 2018.
  int month = p.month + amount % 12;
  while (month > 12) month -= 12, ++year;
  while (month <= 0) month += 12, --year;
  if (year < 0 || year > 9999) return kDateTimeInvalid;
  p.year = static_cast<int32_t>(year);
  p.month = month;
  int last = DaysInMonth(year, month);
  if (p.day > last) p.day = last;
  return PartsToDateTime(p);
}

}  // namespace

double DateTimeAdd(double value, int32_t amount, int unit) {
  if (unit < kDateUnitYears || unit > kDateUnitSeconds) return 0.0;
  if (unit <= kDateUnitMonths) {
    DateTimeParts p;
    if (!SplitDateTime(value, p)) return 0.0;
    if (unit == kDateUnitMonths) return AddMonths(p, amount);
    int64_t year = int64_t{p.year} + amount;
    if (year < 0 || year > 9999) return kDateTimeInvalid;
    p.year = static_cast<int32_t>(year);
    return PartsToDateTime(p);
  }
  return HxOleDateFromSeconds(LinearSeconds(value) + amount * kUnitSeconds[unit]);
}

double DateTimeDiff(double a, double b, int unit) {
  if (unit < kDateUnitYears || unit > kDateUnitSeconds) return 0.0;
  bool bLater = b > a;
  double sign = bLater ? -1.0 : 1.0;
  if (unit >= kDateUnitDays) {
    // Whole seconds first: a stored 08:00 is a hair below a third of a day.
    double span = LinearSeconds(a) - LinearSeconds(b);
    // llround needs a result that fits its integer type, and NaN or infinity has none.
    if (!std::isfinite(span) || std::fabs(span) > 9.0e18) return 0.0;
    int64_t k = std::llround(span) / static_cast<int64_t>(kUnitSeconds[unit]);
    return sign * static_cast<double>(k);
  }
  DateTimeParts early, late;
  if (!SplitDateTime(bLater ? a : b, early) || !SplitDateTime(bLater ? b : a, late)) return 0.0;
  int n;
  if (unit == kDateUnitYears) {
    n = late.year - early.year;
    bool reached = late.month > early.month || (late.month == early.month && late.day >= early.day);
    if (!reached) --n;
  } else {
    n = 12 * (late.year - early.year) + late.month - early.month;
    // A started month does not count: 31 January to 28 February is 0 months, although AddMonths
    // takes the first to the second.
    if (n > 0 && late.day < early.day) --n;
  }
  return sign * n;
}
