// A high-resolution counter and whole quarter hours between two times.
// Times of the second kind are OLE automation dates: days since 1899-12-30
// as a double, the fraction being the time of day (also for dates before
// 1899-12-30, where -1.25 is 1899-12-29 06:00).
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

// Counter ticks (nanoseconds of a monotonic clock; never 0 in practice).
int64_t HxPerfCounter();
int64_t HxPerfElapsed(int64_t start);
// Counter ticks per second.
int64_t HxPerfFrequency();

// Seconds since 1899-12-30 00:00 of an OLE date; the reverse.
double HxOleDateToSeconds(double date);
double HxOleDateFromSeconds(double seconds);
// An OLE date of a FILETIME (100 ns units since 1601-01-01).
double HxOleDateFromFileTime(const FILETIME& ft);

// The time from b to a in whole seconds (halves away from zero), divided by
// 900 and truncated toward zero.
int64_t HxQuarterHoursBetween(double a, double b);
int64_t HxFileTimeQuarterHours(const FILETIME& a, const FILETIME& b);
