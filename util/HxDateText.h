// Date-and-time texts: time stamps of layers and date fields as local-time
// text, and the user's long date and time formats.
#pragma once

#include "platform/win/WinTypes.h"

#include <ctime>
#include <string>

time_t HxTimeNow();

// "%4d/%2d/%2d %2d:%02d:%02d" of the local time (now for 0): 2024/ 1/ 5  9:05:07.
std::u16string HxDateTimeText(time_t t = 0);

// Reads year/month/day hour:minute:second (any of "/ :\;,." between fields);
// missing fields come from the current local time, years up to 100 are taken
// as 2000 + y below 40 and 1900 + y otherwise. Returns 1 with the time in
// result, or 0 with the reason in error: E_FAIL for a field out of range
// (year 1900..9999, month 1..12, day 1..31, hour 0..23, minute and second
// 0..59), E_INVALIDARG when the C library cannot make it a local time. Days
// past the end of a month roll into the next month. Null or empty text: now.
int HxParseDateTime(const char16_t* text, time_t& result, HRESULT* error = nullptr);

// The date of an OLE date (days since 1899-12-30) in the user's long date
// format, and its time in the user's time format (the locale environment's).
std::u16string HxLongDateText(double oleDate);
std::u16string HxTimeText(double oleDate);
// The picture of the user's long date format ("y" year, "M" month, "d" day,
// quoted literals), at most 256 characters.
std::u16string HxLongDatePicture();
// The user's calendar type as the Windows calendar identifiers number them
// (1 Gregorian, 3 Japanese era, 4 Taiwan, 6 Hijri, 7 Thai Buddhist, 8 Hebrew,
// 23 Umm al-Qura), from the locale of dates and times (LC_ALL, LC_TIME, LANG;
// a "@calendar=..." modifier chooses another calendar than the locale's
// own); 0 when it cannot be told.
int HxCalendarType();
// The same for a locale name ("ja_JP.UTF-8", "ja_JP@calendar=japanese").
int HxCalendarTypeOf(const char* locale);
