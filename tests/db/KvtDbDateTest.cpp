/*
 * Checks dates kept as one double: whole days counted from 1899-12-30, with the time of day as the
 * fraction. Tables of cases go through splitting, making, showing, parsing, adding and
 * subtracting, and many results are turned back into ISO text so that a failure reads as a date.
 * The value 0.0 means no date and kDateTimeInvalid a refused one; the ISO helper shows both as
 * "none", so tests that must tell them apart compare the number. The fixture fixes the time zone
 * around each test, and checks that depend on today run inside a retry for when midnight passes.
 */
#include "db/KvtDbDate.h"
#include "db/KvtDbDateText.h"
#include "util/HxWideText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// "YYYY-MM-DD hh:mm:ss", or "none" when the value does not split.
std::string Iso(double value) {
  DateTimeParts p;
  if (!SplitDateTime(value, p)) return "none";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

// Takes plain ints to keep the tables readable. The casts wrap a negative field, for example -1 to
// 65535, so a negative year has to be tested through DateTimeParts instead.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return MakeDateTime(static_cast<uint16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
                      static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s));
}

std::string Utf8(const std::u16string& s) { return HxUtf8FromU16(s); }

// Local time is read in a fixed zone.
class KvtDbDateTest : public ::testing::Test {
protected:
  // The old zone is copied into saved_ before setenv runs, because the pointer from getenv may not
  // survive a change of the environment. Tokyo is nine hours ahead of UTC and has no summer time,
  // so the expected values hold in any season.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_ = tz != nullptr;
    if (had_) saved_ = tz;
    setenv("TZ", "Asia/Tokyo", 1);
    // The C library may go on using the zone it read earlier until tzset makes it look at TZ
    // again.
    tzset();
  }
  void TearDown() override {
    // had_ keeps an unset TZ apart from an empty one, so later tests in the same process find the
    // environment as it was.
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // "YYYY-MM-DD" of today, read until the date stays the same around `read`.
  template <class F>
  static void WithToday(F read) {
    // A round is the last one when the day is the same before and after it, or when `read` returns
    // true because it finished its checks. If a round starts on the 4th, ends on the 5th and gave
    // up, the next one starts afresh with the 5th as today.
    for (int attempt = 0; attempt < 3; ++attempt) {
      DateTimeParts before = LocalNowParts();
      bool done = read(before);
      DateTimeParts after = LocalNowParts();
      if (before.day == after.day || done) return;
    }
  }
  std::string saved_;
  bool had_ = false;
};

}  // namespace

TEST_F(KvtDbDateTest, ValuesSplitIntoCalendarFields) {
  // The fraction counts forward from midnight on negative days too: -1.25 is day -1, 1899-12-29,
  // plus a quarter of a day, so 06:00. The upper limit is midnight at the start of 9999-12-31,
  // which is why 2958465.5 is refused.
  const struct {
    double value;
    const char* iso;
    // Counts from 1 for Sunday to 7 for Saturday. 0 marks a value that does not split, and the
    // validity check below relies on that.
    int weekday;
  } cases[] = {
      {2.0, "1900-01-01 00:00:00", 2},  // a Monday
      {1.0, "1899-12-31 00:00:00", 1},
      {-1.25, "1899-12-29 06:00:00", 6},
      {-693959.0, "0000-01-01 00:00:00", 7},  // the first valid day, a Saturday
      {2958465.0, "9999-12-31 00:00:00", 6},
      {2.0 - 0.4 / 86400.0, "1900-01-01 00:00:00", 2},  // 0.4 s before midnight rounds up
      {41978.4375, "2014-12-05 10:30:00", 6},
      {60.0, "1900-02-28 00:00:00", 4},
      {61.0, "1900-03-01 00:00:00", 5},  // 1900 is a common year
      {36585.0, "2000-02-29 00:00:00", 3},
      {-657434.0, "0100-01-01 00:00:00", 6},
      {-657375.0, "0100-03-01 00:00:00", 2},  // 100 is a common year
      {-693900.0, "0000-02-29 00:00:00", 3},  // year 0 is a leap year
      {0.0, "none", 0},
      {2958465.5, "none", 0},
      {-693959.5, "none", 0},
      {kDateTimeInvalid, "none", 0},
      {std::numeric_limits<double>::quiet_NaN(), "none", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Iso(c.value), c.iso);
    EXPECT_EQ(DateTimeWeekday(c.value), c.weekday);
    EXPECT_EQ(IsValidDateTime(c.value), c.weekday != 0);
  }
  DateTimeParts p;
  // yearDay counts from 1, so the last day of a leap year is 366.
  ASSERT_TRUE(SplitDateTime(At(2016, 12, 31, 23, 59, 58), p));
  EXPECT_EQ(p.yearDay, 366);
  // The fraction 0.4375 times 24 is 10.5, hence 10:30.
  EXPECT_EQ(DateTimeYear(41978.4375), 2014);
  EXPECT_EQ(DateTimeMonth(41978.4375), 12);
  EXPECT_EQ(DateTimeDay(41978.4375), 5);
  EXPECT_EQ(DateTimeHour(41978.4375), 10);
  EXPECT_EQ(DateTimeMinute(41978.4375), 30);
  EXPECT_EQ(DateTimeSecond(41978.4375), 0);
  // The single-field getters cannot report a failure: 0.0 gives year 0, but so does the valid day
  // -693959. A caller that must know has to ask IsValidDateTime.
  EXPECT_EQ(DateTimeYear(0.0), 0);
}

TEST_F(KvtDbDateTest, EveryDaySplitsBackToItsValue) {
  // Whole numbers of this size are exact in a double, so adding 1.0 does not drift and the values
  // can be compared with plain equality.
  for (double day = kDateTimeFirst; day <= kDateTimeLast; day += 1.0) {
    // 0.0 would fall on 1899-12-30, but it is reserved for "no date" and does not split.
    if (day == 0.0) continue;
    DateTimeParts p;
    ASSERT_TRUE(SplitDateTime(day, p));
    ASSERT_EQ(PartsToDateTime(p), day) << Iso(day);
  }
}

// A month or day of 0 is taken as 1, so 2014, 0, 0 becomes 1 January. Fields that are too large
// are refused, not carried over: 31 April does not turn into 1 May, nor hour 24 into the next day.
TEST_F(KvtDbDateTest, MakeDateTimeChecksTheCalendar) {
  const struct {
    int y, mo, d, h;
    const char* iso;
  } cases[] = {
      {2014, 0, 0, 0, "2014-01-01 00:00:00"},  {2015, 2, 29, 0, "none"}, {2016, 2, 29, 0, "2016-02-29 00:00:00"},
      {2014, 12, 5, 24, "none"},               {2014, 13, 1, 0, "none"}, {10000, 1, 1, 0, "none"},
      {2014, 4, 31, 0, "none"},                {0, 1, 1, 0, "0000-01-01 00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso(At(c.y, c.mo, c.d, c.h)), c.iso) << c.y << "-" << c.mo << "-" << c.d;
  EXPECT_EQ(At(2015, 2, 29), kDateTimeInvalid);
  // Before day 0 the time is subtracted from the whole day: 1899-12-29 is -1 and 06:00 is 0.25,
  // which makes -1.25.
  EXPECT_DOUBLE_EQ(At(1899, 12, 29, 6), -1.25);
  EXPECT_DOUBLE_EQ(MakeTime(25, 0, 0), 25.0 / 24.0);  // unchecked
  DateTimeParts bad;
  bad.year = -1, bad.month = 1, bad.day = 1;
  EXPECT_EQ(PartsToDateTime(bad), kDateTimeInvalid);
}

// The type byte holds two codes, the date form in its high four bits and the time form in its low
// four, and typeEx holds the two separators the same way. With 0x12 for both, the date uses "-"
// and the time ".". One space joins the halves and the hour is padded to two places, so two spaces
// stand before the 9.
TEST_F(KvtDbDateTest, DisplayTexts) {
  const double dec5 = At(2014, 12, 5, 9, 5, 7);
  // A year this early separates the two era styles: the letter style falls back to the western
  // year, while the full name still works, with 1850 as year 3 of 嘉永.
  const double mar4 = At(1850, 3, 4);
  const struct {
    uint8_t type, typeEx;
    double value;
    // A form code that has no text, or a value without a date, gives an empty string.
    const char* text;
  } cases[] = {
      {0x10, 0, dec5, "2014/12/5"},
      {0x20, 0, dec5, "5/12/2014"},
      {0x30, 0, dec5, "12/5/2014"},
      {0x40, 0, dec5, "H26/12/5"},
      {0x50, 0, dec5, "2014年12月5日"},
      {0x60, 0, dec5, "H26年12月5日"},
      {0x70, 0, dec5, "平成26年12月5日"},
      {0x80, 0, dec5, "2014/12"},
      {0x90, 0, dec5, "H26年12月"},
      {0xA0, 0, dec5, "平成26年12月"},
      {0xB0, 0, dec5, "2014"},
      {0xC0, 0, dec5, "H26年"},
      {0xD0, 0, dec5, "平成26年"},
      {0x10, 0x10, dec5, "2014-12-5"},
      {0x10, 0x20, dec5, "2014.12.5"},
      {0x10, 0x30, dec5, "2014/12/5"},
      {0x01, 0, dec5, " 9:05"},
      {0x02, 0, dec5, " 9:05:07"},
      {0x02, 0x01, dec5, " 9-05-07"},
      {0x02, 0x02, dec5, " 9.05.07"},
      {0x03, 0, dec5, " 9時05分"},
      {0x04, 0, dec5, " 9時05分07秒"},
      {0x05, 0, dec5, " 9"},
      {0x06, 0, dec5, " 9時"},
      {0x12, 0x12, dec5, "2014-12-5  9.05.07"},
      {0x75, 0, At(1989, 1, 5, 6, 30), "平成1年1月5日  6"},  // the whole of 1989 is 平成
      {0x70, 0, At(1926, 1, 1), "昭和1年1月1日"},
      {0x40, 0, mar4, "1850/3/4"},  // no short era before 1861
      {0x70, 0, mar4, "嘉永3年3月4日"},
      {0x70, 0, At(1854, 1, 1), "嘉永7年1月1日"},  // an era is shown from the year after it began
      {0x70, 0, At(1860, 6, 1), "安政7年6月1日"},
      {0x70, 0, At(1861, 6, 1), "文久1年6月1日"},
      {0x70, 0, At(708, 5, 1), "708年5月1日"},
      {0x70, 0, At(709, 5, 1), "和銅2年5月1日"},
      {0x70, 0, At(2019, 4, 30), "平成31年4月30日"},
      {0x70, 0, At(2019, 5, 1), "令和1年5月1日"},
      {0x60, 0, At(2019, 5, 1), "R1年5月1日"},
      {0x70, 0, At(2020, 1, 1), "令和2年1月1日"},
      {0xD0, 0, At(2026, 12, 17), "令和8年"},
      {0xE0, 0, dec5, ""},
      {0x07, 0, dec5, ""},
      {0x00, 0, dec5, ""},
      {0x10, 0, 0.0, ""},
      {0x10, 0, kDateTimeInvalid, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(DateTimeToText(c.type, c.typeEx, c.value)), c.text) << std::hex << int{c.type};
}

// These functions take the bare form number, 1 where DateTimeToText takes 0x10. On failure they
// return false and leave the output as it was, so a caller can put a default there first.
TEST_F(KvtDbDateTest, PartFormattersLeaveTextAloneWhenTheyHaveNothing) {
  DateTimeParts p;
  ASSERT_TRUE(SplitDateTime(At(2014, 12, 5), p));
  std::u16string text = u"kept";
  EXPECT_FALSE(FormatDateParts(14, 0, p, text));
  EXPECT_FALSE(FormatDateParts(0, 0, p, text));
  EXPECT_FALSE(FormatTimeParts(7, 0, p, text));
  EXPECT_FALSE(FormatDateValue(1, 0, 0.0, text));
  EXPECT_EQ(text, u"kept");
  EXPECT_TRUE(FormatDateValue(1, 0, At(2014, 12, 5), text));
  EXPECT_EQ(text, u"2014/12/5");
  // The locale forms come from the user's formats; they name the year.
  EXPECT_TRUE(FormatDateValue(15, 0, At(2014, 12, 5), text));
  // The wording depends on the user's settings, so only a piece that has to appear is looked for.
  EXPECT_NE(text.find(u"2014"), std::u16string::npos);
  EXPECT_TRUE(FormatTimeValue(15, 0, At(2014, 12, 5, 9, 5, 7), text));
  EXPECT_NE(text.find(u"05"), std::u16string::npos);
  EXPECT_NE(DateTimeToText(0xF0, 0, At(2014, 12, 5)).find(u"2014"), std::u16string::npos);
}

TEST_F(KvtDbDateTest, NowValueShowsTheCurrentLocalDate) {
  WithToday([](const DateTimeParts& today) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d/%d", today.year, today.month, today.day);
    std::u16string text = DateTimeToText(0x10, 0, kDateTimeNow);
    // The day is read again after the conversion and before the comparison. Had midnight passed in
    // between, the text could show the new day while buf holds the old one.
    if (LocalNowParts().day != today.day) return false;
    EXPECT_EQ(Utf8(text), buf);
    return true;
  });
}

// Parts that are missing become 1, so "2014" is 1 January. An era year is added to the year before
// the era began: H26 is 1988 + 26 = 2014. Full-width digits are no digits here, so "２０１４/1/2"
// leaves the numbers 1 and 2, read as year 1, month 2.
TEST_F(KvtDbDateTest, TextsParseToValues) {
  const struct {
    const char16_t* text;
    uint8_t typeEx;
    const char* iso;
  } cases[] = {
      {u"abc", 0, "none"},  // no number: no date (0.0)
      {u"2014/12/5", 0, "2014-12-05 00:00:00"},
      {u"2014", 0, "2014-01-01 00:00:00"},
      {u"2014/12/5 10:30", 0, "2014-12-05 10:30:00"},
      {u"2014-12-05T10:30:15", 0, "2014-12-05 10:30:15"},
      {u"H26.12.5", 0, "2014-12-05 00:00:00"},
      {u"h26.12.5", 0, "2014-12-05 00:00:00"},
      {u"平成26年12月5日", 0, "2014-12-05 00:00:00"},
      {u"S64/1/7", 0, "1989-01-07 00:00:00"},
      {u"M45.7.29", 0, "1912-07-29 00:00:00"},
      {u"天保3年4月1日", 0, "1832-04-01 00:00:00"},
      {u"天明3年", 0, "1783-01-01 00:00:00"},  // the whole name: 天明 is not 天保
      {u"天平勝宝2年", 0, "0750-01-01 00:00:00"},
      {u"令和2年1月1日", 0, "2020-01-01 00:00:00"},
      {u"R1.5.1", 0, "2019-05-01 00:00:00"},
      {u"令和元年5月1日", 0, "2019-05-01 00:00:00"},  // 元年 is the first year
      {u"平成元年1月8日", 0, "1989-01-08 00:00:00"},
      {u"H26/12/5 10:30", 0, "2014-12-05 10:30:00"},  // five numbers: the era still counts
      {u"10-5", 0x11, "0010-05-01 00:00:00"},         // a shared separator marks no time
      {u"２０１４/1/2", 0, "0001-02-01 00:00:00"},     // full-width digits separate
      {u"2015/2/29", 0, "none"},
      {u"2014/13/40", 0, "none"},  // refused, not wrapped to 2014-01-08
      {u"2014/12/32", 0, "none"},
      {u"2014/12/5 24:00", 0, "none"},
      {u"2014/12/5 10:60", 0, "none"},
      {u"12014/1/1", 0, "none"},
      {u"99999999999999999999/1/1", 0, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso(TextToDateTime(c.text, c.typeEx)), c.iso) << Utf8(c.text);
  // The table shows "none" for both outcomes, so they are told apart here: empty text and
  // impossible dates give kDateTimeInvalid, while text without a number, or with zeros alone,
  // gives 0.0.
  EXPECT_EQ(TextToDateTime(u"", 0), kDateTimeInvalid);
  EXPECT_EQ(TextToDateTime(u"abc", 0), 0.0);
  EXPECT_EQ(TextToDateTime(u"0/0/0", 0), 0.0);
  EXPECT_EQ(TextToDateTime(u"2014/13/40", 0), kDateTimeInvalid);
}

TEST_F(KvtDbDateTest, TimesAloneAreToday) {
  WithToday([](const DateTimeParts& today) {
    const struct {
      const char16_t* text;
      uint8_t typeEx;
      // With typeEx 0x01 the "-" separates times but not dates, so "10-5" is 10:05. With 0x11 it
      // serves both, and TextsParseToValues expects a date from the same text.
      int hour, minute;
    } cases[] = {{u"10:30", 0, 10, 30}, {u"10-5", 0x01, 10, 5}, {u"23:59", 0, 23, 59}};
    for (const auto& c : cases) {
      double value = TextToDateTime(c.text, c.typeEx);
      if (LocalNowParts().day != today.day) return false;
      EXPECT_EQ(value, At(today.year, today.month, today.day, c.hour, c.minute)) << Utf8(c.text);
    }
    // Needs no look at the clock, since hour 25 is refused whatever day it is.
    EXPECT_EQ(TextToDateTime(u"25:00", 0), kDateTimeInvalid);
    return true;
  });
}

// Adding months cuts the day to the length of the target month: 31 January 2024 plus one month is
// 29 February. Adding years does not, so 29 February 2024 plus one year is refused. The time of
// day is kept, as in the step of -13 months.
TEST_F(KvtDbDateTest, AddMovesByUnits) {
  const struct {
    double from;
    int amount, unit;
    const char* iso;
  } cases[] = {
      {At(2024, 1, 31), 1, kDateUnitMonths, "2024-02-29 00:00:00"},
      {At(2023, 1, 31), 1, kDateUnitMonths, "2023-02-28 00:00:00"},
      {At(2024, 1, 15, 8, 30), -13, kDateUnitMonths, "2022-12-15 08:30:00"},
      {At(2024, 11, 30), 14, kDateUnitMonths, "2026-01-30 00:00:00"},
      {At(2024, 2, 29), 1, kDateUnitYears, "none"},  // the day is not cut for years
      {At(2024, 2, 29), 4, kDateUnitYears, "2028-02-29 00:00:00"},
      {At(9999, 1, 1), 1, kDateUnitYears, "none"},
      {At(1, 1, 1), -2, kDateUnitYears, "none"},
      {At(2014, 12, 5), 30, kDateUnitDays, "2015-01-04 00:00:00"},
      {At(2014, 12, 5, 22), 3, kDateUnitHours, "2014-12-06 01:00:00"},
      {At(2014, 12, 5), -1, kDateUnitMinutes, "2014-12-04 23:59:00"},
      {At(2014, 12, 5), 86399, kDateUnitSeconds, "2014-12-05 23:59:59"},
      {-1.25, 1, kDateUnitHours, "1899-12-29 07:00:00"},  // time runs forward before day 0 too
      {-0.75, 24, kDateUnitHours, "1899-12-31 18:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso(DateTimeAdd(c.from, c.amount, c.unit)), c.iso) << Iso(c.from);
  // An unknown unit gives 0.0, and so does a start without a date, even when that start was
  // kDateTimeInvalid.
  EXPECT_EQ(DateTimeAdd(At(2014, 12, 5), 1, 6), 0.0);
  EXPECT_EQ(DateTimeAdd(0.0, 1, kDateUnitMonths), 0.0);
  EXPECT_EQ(DateTimeAdd(kDateTimeInvalid, 1, kDateUnitYears), 0.0);
}

// Years and months count completed units and carry a sign: 2010-12-06 to 2014-12-05 is one day
// short of four years, so 3, or -3 the other way round. Days come without a sign. A missing date
// or an unknown unit gives 0.
TEST_F(KvtDbDateTest, DiffCountsWholeUnits) {
  const struct {
    double a, b;
    int unit;
    double result;
  } cases[] = {
      {At(2014, 12, 5), At(2010, 12, 6), kDateUnitYears, 3},
      {At(2010, 12, 6), At(2014, 12, 5), kDateUnitYears, -3},
      {At(2014, 12, 6), At(2010, 12, 6), kDateUnitYears, 4},
      {At(2014, 12, 5), At(2014, 10, 6), kDateUnitMonths, 1},
      {At(2014, 10, 6), At(2014, 12, 5), kDateUnitMonths, -1},
      {At(2015, 1, 6), At(2014, 12, 6), kDateUnitMonths, 1},
      {At(2014, 12, 5), At(2014, 12, 10), kDateUnitDays, 5},  // a magnitude, not -5
      {At(2014, 12, 10), At(2014, 12, 5), kDateUnitDays, 5},
      {At(2014, 12, 5, 8), At(2014, 12, 5), kDateUnitHours, 8},  // 08:00 is a hair below 1/3 day
      {At(2014, 12, 5, 8, 20), At(2014, 12, 5), kDateUnitMinutes, 500},
      {At(2014, 12, 5, 0, 0, 7), At(2014, 12, 5), kDateUnitSeconds, 7},
      {0.25, -1.75, kDateUnitHours, 12},  // across day 0
      {At(2014, 12, 5), 0.0, kDateUnitYears, 0},
      {At(2014, 12, 5), At(2014, 12, 1), 9, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeDiff(c.a, c.b, c.unit), c.result) << Iso(c.a) << " " << Iso(c.b);
}

TEST_F(KvtDbDateTest, PlatformTimesAreLocal) {
  // 2024-01-05 09:05:07 in Tokyo is 00:05:07 UTC.
  EXPECT_EQ(Iso(TimeTToDateTime(1704413107)), "2024-01-05 09:05:07");
  time_t t = 0;
  ASSERT_TRUE(DateTimeToTimeT(At(2024, 1, 5, 9, 5, 7), t));
  EXPECT_EQ(t, 1704413107);
  // The epoch is midnight UTC, which is 09:00 in Tokyo.
  EXPECT_EQ(DateTimeToCTime(At(1970, 1, 1, 9)), 0);
  EXPECT_EQ(DateTimeToCTime(At(1970, 1, 1, 8, 59, 59)), -1);  // a real time, not a failure
  EXPECT_FALSE(DateTimeToTimeT(0.0, t));
  // 0 is also the answer for the epoch itself, so code that must notice a failure needs
  // DateTimeToTimeT and its bool.
  EXPECT_EQ(DateTimeToCTime(kDateTimeInvalid), 0);
}

TEST_F(KvtDbDateTest, OfferedFormatCodesAndPictures) {
  EXPECT_EQ(GetDateTimeFormatCount(), 40);
  EXPECT_EQ(GetDateTimeFormatCode(0), 0x10);
  EXPECT_EQ(GetDateTimeFormatCode(13), 0x01);
  EXPECT_EQ(GetDateTimeFormatCode(39), 0x76);
  // Indexes run from 0 to 39. Outside them the code is 0, which the search below in turn reports
  // as not offered.
  EXPECT_EQ(GetDateTimeFormatCode(40), 0);
  EXPECT_EQ(GetDateTimeFormatCode(-1), 0);
  EXPECT_EQ(FindDateTimeFormatCode(0x45), 30);
  EXPECT_EQ(FindDateTimeFormatCode(0xE0), -1);
  EXPECT_EQ(FindDateTimeFormatCode(0x00), -1);

  // A picture covers the date half alone: the time form in 0x12 leaves no trace in it.
  const struct {
    uint8_t type, typeEx;
    const char16_t* picture;
  } cases[] = {
      {0x10, 0x00, u"yyyy/MM/dd"}, {0x12, 0x10, u"yyyy-MM-dd"},  {0x10, 0x20, u"yyyy.MM.dd"},
      {0x20, 0x10, u"dd/MM/yyyy"}, {0x30, 0x00, u"MM/dd/yyyy"},  {0x40, 0x10, u"gg/MM/dd"},
      {0x80, 0x00, u"yyyy年MM月dd日"}, {0xD0, 0x00, u"gg年MM月dd日"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateFormatPicture(c.type, c.typeEx), c.picture) << std::hex << int{c.type};
  EXPECT_FALSE(DateFormatPicture(0xF0, 0).empty());  // the user's long date picture
}
