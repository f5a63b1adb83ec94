#include "util/HxTiming.h"

#include <chrono>
#include <cmath>

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Days from 1601-01-01 (FILETIME's epoch) to 1899-12-30 (the OLE epoch).
constexpr double kFileTimeEpochDays = 109205.0;

}  // namespace

int64_t HxPerfCounter() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t HxPerfElapsed(int64_t start) { return HxPerfCounter() - start; }

int64_t HxPerfFrequency() { return 1000000000; }

double HxOleDateToSeconds(double date) {
  double days = std::trunc(date);
  double fraction = std::fabs(date - days);
  return days * kSecondsPerDay + fraction * kSecondsPerDay;
}

double HxOleDateFromSeconds(double seconds) {
  double days = std::floor(seconds / kSecondsPerDay);
  double fraction = (seconds - days * kSecondsPerDay) / kSecondsPerDay;
  // Before the epoch the whole days count down and the time of day stays positive.
  return days >= 0 ? days + fraction : days - fraction;
}

double HxOleDateFromFileTime(const FILETIME& ft) {
  uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  double seconds = static_cast<double>(ticks / 10000000u) + static_cast<double>(ticks % 10000000u) / 1e7;
  return HxOleDateFromSeconds(seconds - kFileTimeEpochDays * kSecondsPerDay);
}

int64_t HxQuarterHoursBetween(double a, double b) {
  double span = HxOleDateToSeconds(a) - HxOleDateToSeconds(b);
  if (!std::isfinite(span) || std::fabs(span) > 9.0e18) return 0;
  return std::llround(span) / 900;
}

int64_t HxFileTimeQuarterHours(const FILETIME& a, const FILETIME& b) {
  return HxQuarterHoursBetween(HxOleDateFromFileTime(a), HxOleDateFromFileTime(b));
}
