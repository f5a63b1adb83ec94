#include "util/HxLocalTime.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr int64_t kDay = 86400;

// What one thread knows of the time zone inside its scopes: the zone's offset
// is `offset` at every time of [from, to].
struct ZoneWindow {
  int depth = 0;
  bool known = false;
  time_t from = 0, to = 0;
  long offset = 0;
};
thread_local ZoneWindow t_zone;

// The fields of the last time HxLocalFields gave inside the thread's scope.
struct LastFields {
  bool valid = false;
  time_t t = 0;
  struct tm fields {};
};
thread_local LastFields t_lastFields;

// Days from 1970-01-01 to the first of the month (proleptic Gregorian calendar).
int64_t DaysToMonth(int64_t year, int month) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The C library's zone state is shared by the process: its zone is read
// again only when TZ changed (without TZ, tzset re-reads the zone file on
// every call), and mktime, which reads it, is called under the same lock.
std::mutex g_zoneLock;
std::optional<std::string> g_zoneSeen;

void RefreshZone() {
  const std::lock_guard<std::mutex> lock(g_zoneLock);
  const char* tz = std::getenv("TZ");
  std::optional<std::string> now = tz ? std::optional<std::string>(tz) : std::nullopt;
  static bool read = false;
  if (read && now == g_zoneSeen) return;
  tzset();
  g_zoneSeen = std::move(now);
  read = true;
}

time_t LibraryMakeTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm want {};
  want.tm_year = year - 1900;
  want.tm_mon = month - 1;
  want.tm_mday = day;
  want.tm_hour = hour;
  want.tm_min = minute;
  want.tm_sec = second;
  want.tm_isdst = -1;
  RefreshZone();
  const std::lock_guard<std::mutex> lock(g_zoneLock);
  return mktime(&want);
}

long OffsetAt(time_t t, bool& ok) {
  struct tm local {};
  const std::lock_guard<std::mutex> lock(g_zoneLock);
  ok = localtime_r(&t, &local) != nullptr;
  return ok ? local.tm_gmtoff : 0;
}

}  // namespace

HxLocalTimeScope::HxLocalTimeScope() {
  if (t_zone.depth++ == 0) {
    RefreshZone();  // localtime_r keeps the zone read here
    t_zone.known = false;
    t_lastFields.valid = false;
  }
}

HxLocalTimeScope::~HxLocalTimeScope() { --t_zone.depth; }

time_t HxLocalToTime(int year, int month, int day, int hour, int minute, int second) {
  if (t_zone.depth == 0 || month < 1 || month > 12)
    return LibraryMakeTime(year, month, day, hour, minute, second);
  const int64_t wall = (DaysToMonth(year, month) + day - 1) * kDay + int64_t{hour} * 3600 + minute * 60 + second;
  if (t_zone.known) {
    const time_t t = static_cast<time_t>(wall - t_zone.offset);
    if (t >= t_zone.from && t <= t_zone.to) return t;
  }
  // A time with the same offset a day before and after lies in no change of
  // the offset: its wall time is unambiguous and mktime answers wall - offset.
  bool ok = false;
  const long offset = OffsetAt(static_cast<time_t>(wall), ok);
  const time_t t = static_cast<time_t>(wall - offset);
  bool ok1 = false, ok2 = false, ok3 = false;
  if (ok && OffsetAt(t, ok1) == offset && OffsetAt(t - kDay, ok2) == offset && OffsetAt(t + kDay, ok3) == offset &&
      ok1 && ok2 && ok3) {
    t_zone = ZoneWindow{t_zone.depth, true, t - kDay, t + kDay, offset};
    return t;
  }
  return LibraryMakeTime(year, month, day, hour, minute, second);
}

int HxLocalFields(time_t t, struct tm& out) {
  if (t_zone.depth > 0 && t_lastFields.valid && t_lastFields.t == t) {
    out = t_lastFields.fields;
    return 1;
  }
  if (!localtime_r(&t, &out)) return 0;
  if (t_zone.depth > 0) t_lastFields = LastFields{true, t, out};
  return 1;
}
