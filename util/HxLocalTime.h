// Local wall-clock times to time_t for readers that convert many of them:
// mktime reads the time-zone file again at every call, so a document read
// opens an HxLocalTimeScope, which reads the zone once, and conversions
// inside it reuse the offset of the zone around the last time converted.
#pragma once

#include <ctime>

class HxLocalTimeScope {
public:
  HxLocalTimeScope();
  ~HxLocalTimeScope();
  HxLocalTimeScope(const HxLocalTimeScope&) = delete;
  HxLocalTimeScope& operator=(const HxLocalTimeScope&) = delete;
};

// The time mktime gives for these fields with tm_isdst -1 (month 1..12; a day
// past the month's end rolls over), -1 when it gives none. Outside a scope it
// is mktime itself.
time_t HxLocalToTime(int year, int month, int day, int hour, int minute, int second);

// localtime_r of t; 0 when it gives none. Inside a scope the fields of the
// last time asked for are kept and given again for the same time (a reader
// asks for the present time at every date it reads).
int HxLocalFields(time_t t, struct tm& out);
