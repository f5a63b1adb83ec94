// Date-time values of attribute fields: OLE automation dates (days since
// 1899-12-30 as a double, the fraction the time of day; before day 0 the
// whole part counts down and the fraction still counts forward, so -1.25 is
// 1899-12-29 06:00) on the proleptic Gregorian calendar, with year 0.
// Conversions to and from calendar fields and date arithmetic; the text
// forms are in db/KvtDbDateText.h. Every function keeps no state.
#pragma once

#include <cstdint>
#include <ctime>

// The valid range: 0000-01-01 to 9999-12-31 00:00:00, 0 excepted.
constexpr double kDateTimeFirst = -693959.0;
constexpr double kDateTimeLast = 2958465.0;
// No date (0.0), the result of a failed conversion, and the stored value that
// is shown as the current local date and time.
constexpr double kDateTimeNone = 0.0;
constexpr double kDateTimeInvalid = 2958466.0;
constexpr double kDateTimeNow = 2958467.0;

// Calendar fields in the order of the C library's broken-down time, with
// this system's own conventions: full year, month 1-12, weekday 1 (Sunday)
// to 7, day of year 1-366; the daylight flag is not used.
struct DateTimeParts {
  int32_t second = 0;
  int32_t minute = 0;
  int32_t hour = 0;
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;
  int32_t weekday = 0;
  int32_t yearDay = 0;
  int32_t daylight = 0;
};
static_assert(sizeof(DateTimeParts) == 36);

// Date arithmetic units.
enum DateTimeUnit : int {
  kDateUnitYears = 0,
  kDateUnitMonths = 1,
  kDateUnitDays = 2,
  kDateUnitHours = 3,
  kDateUnitMinutes = 4,
  kDateUnitSeconds = 5,
};

bool IsValidDateTime(double value);
// The fields of a valid value, snapped to the nearest second; false (parts
// untouched) for a value that is not valid.
bool SplitDateTime(double value, DateTimeParts& parts);
// The value of a calendar date and time, or kDateTimeInvalid. A month or day
// of 0 counts as 1.
double MakeDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second);
// The time of day as a fraction of a day, unchecked.
double MakeTime(uint16_t hour, uint16_t minute, uint16_t second);
// MakeDateTime of the six date and time fields (kDateTimeInvalid for a field
// outside 0..65535).
double PartsToDateTime(const DateTimeParts& parts);

// The local date and time of a platform time, and back by the local-time
// rules (false for a value that is not valid).
double TimeTToDateTime(time_t t);
bool DateTimeToTimeT(double value, time_t& t);
time_t DateTimeToCTime(double value);
// The current local date and time as calendar fields.
DateTimeParts LocalNowParts();

// One field of SplitDateTime, or 0 for a value that is not valid.
int DateTimeYear(double value);
int DateTimeMonth(double value);
int DateTimeDay(double value);
int DateTimeHour(double value);
int DateTimeMinute(double value);
int DateTimeSecond(double value);
int DateTimeWeekday(double value);

// Moves a value by a signed amount of a unit. Years and months keep the time
// of day; a month move cuts the day to the new month's length, a year move
// does not (29 February into a common year gives kDateTimeInvalid). 0.0 for
// an unknown unit or, for years and months, a value that is not valid.
double DateTimeAdd(double value, int32_t amount, int unit);
// Whole units between a and b: signed (a - b) for years and months, its
// magnitude for days to seconds. 0.0 as for DateTimeAdd.
double DateTimeDiff(double a, double b, int unit);
