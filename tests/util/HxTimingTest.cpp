/*
 * Checks date arithmetic on OLE dates and file times, and that generated ids do not repeat. OLE
 * dates are days as a double, so offsets in seconds are scaled by the length of a day first.
 */
#include "util/HxTiming.h"
#include "util/HxUid.h"

#include <gtest/gtest.h>

#include <set>

namespace {
constexpr double kSecond = 1.0 / 86400.0;
}

TEST(HxTiming, QuarterHoursBetweenTruncatesTowardZero) {
  const double base = 45000.25;  // 2023-03-15 06:00
  const struct {
    double seconds;
    // The span is rounded to whole seconds before it is divided by 900: 1799.5 becomes 1800 and
    // gives 2, while 1799.4 becomes 1799 and gives 1.
    int64_t quarters;
  } cases[] = {{0, 0}, {899, 0}, {900, 1}, {1799.4, 1}, {1799.5, 2}, {-899, 0}, {-900, -1}, {-2700, -3}};
  for (const auto& c : cases)
    EXPECT_EQ(HxQuarterHoursBetween(base + c.seconds * kSecond, base), c.quarters) << c.seconds;
}

TEST(HxTiming, OleDatesBeforeTheEpochCountTimeForward) {
  // Before the epoch the fraction still counts forward from midnight: -1.25 is day -1 plus 6
  // hours, or -64800 seconds.
  EXPECT_DOUBLE_EQ(HxOleDateToSeconds(-1.25), -86400.0 + 21600.0);
  EXPECT_DOUBLE_EQ(HxOleDateFromSeconds(-86400.0 + 21600.0), -1.25);
  EXPECT_DOUBLE_EQ(HxOleDateFromSeconds(86400.0 * 2.5), 2.5);
  // 12 hours across the epoch: from 1899-12-29 18:00 (-1.75) to 1899-12-30 06:00 (0.25).
  EXPECT_EQ(HxQuarterHoursBetween(0.25, -1.75), 48);
}

TEST(HxTiming, FileTimesConvertToOleDates) {
  // 1899-12-30 00:00 UTC is 109205 days after 1601-01-01.
  uint64_t ticks = 109205ull * 86400ull * 10000000ull;
  FILETIME epoch{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  EXPECT_DOUBLE_EQ(HxOleDateFromFileTime(epoch), 0.0);
  uint64_t later = ticks + 3600ull * 10000000ull;
  FILETIME hour{static_cast<DWORD>(later), static_cast<DWORD>(later >> 32)};
  EXPECT_EQ(HxFileTimeQuarterHours(hour, epoch), 4);
}

TEST(HxTiming, NonFiniteSpanGivesZero) {
  // A span of about 2e300 days has no int64_t count, so the answer is 0.
  EXPECT_EQ(HxQuarterHoursBetween(1e300, -1e300), 0);
}

TEST(HxUid, SuccessiveValuesDiffer) {
  std::set<int64_t> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(HxNewUid());
  EXPECT_EQ(seen.size(), 1000u);
  int64_t start = HxPerfCounter();
  EXPECT_GE(HxPerfElapsed(start), 0);
}
