// Dates and times of printed pages and credit texts, in the formats of the
// settings (section "Print": "LongDateFormat", "TimeFormat"), never the
// host's locale. A format is a picture in the Windows manner: "yyyy" "yy"
// the year, "M" "MM" "MMM" "MMMM" the month, "d" "dd" the day, "ddd" "dddd"
// the weekday, "H" "HH" "h" "hh" the hour (24 or 12), "m" "mm", "s" "ss",
// "t" "tt" AM/PM, text in single quotes as it stands ('' is a quote).
#pragma once

#include <string>

struct PageDateFields {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  int weekday = 6;  // 0 Sunday
};

// The local time now (the TZ of the environment).
PageDateFields PageLocalNow();
// The wall-clock fields of an OLE date (days since 1899-12-30).
PageDateFields PageFieldsOfOleDate(double oleDate);

std::u16string FormatDatePicture(const std::u16string& picture, const PageDateFields& fields);

// The formats of the settings, Japanese by default.
constexpr const char16_t* kPageLongDateDefault = u"yyyy'\u5E74'M'\u6708'd'\u65E5'";
constexpr const char16_t* kPageTimeDefault = u"H:mm:ss";
std::u16string PageLongDateText(const PageDateFields& fields);
std::u16string PageTimeText(const PageDateFields& fields);
