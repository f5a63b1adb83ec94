// Japanese era names of date-time texts: the modern eras with their one-letter
// short names, and the historical table from 和銅 (708) on that long date forms
// of early years and typed era names use.
#pragma once

#include <string>
#include <string_view>

// The era of a date for display. From 1861 on the modern era whose first year
// is not later than the year (令和 from 2019-05-01 exactly), by its short or
// long name; before that, long names come from the historical table (an era
// that begins in a year is shown from the next year) and short forms show no
// era. No era: an empty name and the Gregorian year.
void EraOfDate(int year, int month, int day, bool longName, std::u16string& name, int& eraYear);

// The number to add to the first number of a typed date that begins with an
// era: a modern era's letter (either case) or long name, else the newest
// historical era whose whole name begins the text and is shorter than it (so
// 天明 is never taken for 天保). The era's first year - 1, or 0 when none.
int EraYearOffset(std::u16string_view text);
