/*
 * Checks date formatting and parsing, the safe string copy and the calendar lookup. The date tests
 * share a fixture that moves the whole process to Tokyo time and puts the old zone back, so one
 * time value can be compared as text and as fields. The calendar test changes the locale variables
 * in the same way and restores them itself.
 */
#include "util/HxDateText.h"
#include "util/HxSafeCopy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Runs the date tests in a fixed zone so that local time is predictable.
class HxDateTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The value is copied before setenv, which may invalidate the pointer from getenv. had_ keeps
    // an unset variable apart from an empty one, so TearDown can restore either.
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "Asia/Tokyo", 1);
    // localtime_r need not reread TZ by itself, so tzset must follow each change.
    tzset();
  }
  void TearDown() override {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static struct tm Local(time_t t) {
    struct tm lt {};
    localtime_r(&t, &lt);
    return lt;
  }
  std::string saved_;
  bool had_ = false;
};

}  // namespace

TEST_F(HxDateTextTest, TextPadsWithBlanksAndZeros) {
  // 2024-01-05 09:05:07 in Tokyo (UTC+9) is 00:05:07 UTC.
  EXPECT_EQ(HxDateTimeText(1704413107), u"2024/ 1/ 5  9:05:07");
  // Zero stands for the current time, so just the length is fixed: 10 for the date, 1 blank and 8
  // for the time, thanks to the padding.
  EXPECT_EQ(HxDateTimeText(0).size(), 19u);  // now
}

TEST_F(HxDateTextTest, ParseFullAndRolledDates) {
  time_t t = 0;
  // February 2024 has 29 days, so day 30 rolls over to March 1 instead of failing.
  ASSERT_EQ(HxParseDateTime(u"2024/02/30 12:00:00", t), 1);
  struct tm lt = Local(t);
  EXPECT_EQ(lt.tm_year + 1900, 2024);
  EXPECT_EQ(lt.tm_mon + 1, 3);
  EXPECT_EQ(lt.tm_mday, 1);
  EXPECT_EQ(lt.tm_hour, 12);

  // Mixed separators are accepted, and the result is the same moment that the formatting test
  // prints.
  ASSERT_EQ(HxParseDateTime(u"2024.1.5;9,5\\7", t), 1);
  EXPECT_EQ(t, 1704413107);
}

TEST_F(HxDateTextTest, TwoDigitYearsAndMissingFields) {
  const struct {
    const char16_t* text;
    // Years below 40 count from 2000 and those from 40 on count from 1900, so 39 gives 2039, 40
    // gives 1940 and 100 gives 2000.
    int year;
  } cases[] = {{u"39/1/1", 2039}, {u"40/1/1", 1940}, {u"100/1/1", 2000}, {u"24/1/5", 2024}};
  for (const auto& c : cases) {
    time_t t = 0;
    ASSERT_EQ(HxParseDateTime(c.text, t), 1);
    EXPECT_EQ(Local(t).tm_year + 1900, c.year);
  }
  time_t t = 0;
  ASSERT_EQ(HxParseDateTime(u"24/1/5", t), 1);
  struct tm lt = Local(t);
  EXPECT_EQ(lt.tm_mon + 1, 1);
  EXPECT_EQ(lt.tm_mday, 5);
}

TEST_F(HxDateTextTest, BadFieldsGiveErrorsNotExceptions) {
  // Each row puts one field out of range. Day 32 fails, while February 30 passes above, because
  // the day is checked against 31 and not against the month's length.
  const char16_t* bad[] = {u"1899/1/1", u"2024/13/1", u"2024/0/1", u"2024/1/32", u"2024/1/1 24:00",
                           u"2024/1/1 1:60", u"2024/1/1 1:1:60", u"99999/1/1", u"-1/1/1"};
  for (const char16_t* text : bad) {
    // The preset 123 shows that a failed parse leaves the output untouched.
    time_t t = 123;
    HRESULT hr = S_OK;
    EXPECT_EQ(HxParseDateTime(text, t, &hr), 0);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(t, 123);
  }
  time_t t = 0;
  // Null text is not an error: it succeeds and yields a positive time.
  EXPECT_EQ(HxParseDateTime(nullptr, t), 1);
  EXPECT_GT(t, 0);
}

TEST_F(HxDateTextTest, LongDateAndTimeOfAnOleDate) {
  // 45296.378553 is 2024-01-05 09:05:07; the texts hold the year and the minutes.
  double ole = 45296.0 + (9 * 3600 + 5 * 60 + 7) / 86400.0;
  EXPECT_NE(HxLongDateText(ole).find(u"2024"), std::u16string::npos);
  EXPECT_NE(HxTimeText(ole).find(u"05"), std::u16string::npos);
  EXPECT_EQ(HxCalendarType(), 1);
}

TEST_F(HxDateTextTest, LongDatePictureNamesYearMonthAndDay) {
  std::u16string picture = HxLongDatePicture();
  EXPECT_NE(picture.find(u'y'), std::u16string::npos);
  EXPECT_NE(picture.find(u'd'), std::u16string::npos);
  EXPECT_LE(picture.size(), 256u);
}

TEST(HxSafeCopy, Table) {
  char16_t dst[8] = u"xyz";
  EXPECT_EQ(HxSafeCopy(dst, u"abcdef", 4), 1);
  EXPECT_EQ(std::u16string(dst), u"abc");
  // dst already holds "abc" from the cut copy, so this answers 0: the result tells whether dst
  // changed, not whether the text fitted. The rows therefore depend on their order.
  EXPECT_EQ(HxSafeCopy(dst, u"abc", 8), 0);
  EXPECT_EQ(HxSafeCopy(dst, u"", 8), 1);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(HxSafeCopy(dst, nullptr, 8), 0);
  EXPECT_EQ(HxSafeCopy(dst, u"a", 0), 0);
  char16_t one[2] = u"q";
  // With a capacity of 1 there is room for the terminator alone.
  EXPECT_EQ(HxSafeCopy(one, u"abc", 1), 1);
  EXPECT_EQ(one[0], 0);
  // A surrogate pair is not cut in half.
  char16_t small[3] = u"";
  EXPECT_EQ(HxSafeCopy(small, u"a\U0001F600", 3), 1);
  EXPECT_EQ(std::u16string(small), u"a");
}

TEST(HxCalendarType, FollowsTheLocaleOfDatesAndTimes) {
  struct Case {
    const char* locale;
    // An @calendar keyword decides first, then the region, as th_TH gives 7 without one. A
    // modifier such as @euro has no effect.
    int calendar;
  } cases[] = {
      {"C", 1},
      {"ja_JP.UTF-8", 1},
      {"ja_JP.UTF-8@calendar=japanese", 3},
      {"zh_TW@calendar=roc", 4},
      {"th_TH.UTF-8", 7},
      {"he_IL@calendar=hebrew", 8},
      {"ar_SA@calendar=islamic-civil", 6},
      {"de_DE@euro", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(HxCalendarTypeOf(c.locale), c.calendar) << c.locale;
  EXPECT_EQ(HxCalendarTypeOf(nullptr), 0);

  // LC_ALL over LC_TIME over LANG.
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  } saved[] = {{"LC_ALL", "", false}, {"LC_TIME", "", false}, {"LANG", "", false}};
  for (Saved& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v, s.had = true;
  // A value inherited from the environment would outrank the two set next. The variables are then
  // changed so that each check exposes the next rule of precedence.
  unsetenv("LC_ALL");
  setenv("LC_TIME", "th_TH.UTF-8", 1);
  setenv("LANG", "ja_JP.UTF-8@calendar=japanese", 1);
  EXPECT_EQ(HxCalendarType(), 7);
  unsetenv("LC_TIME");
  EXPECT_EQ(HxCalendarType(), 3);
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(HxCalendarType(), 1);
  // The checks above use EXPECT, not ASSERT, so this restore runs even after a failure.
  for (const Saved& s : saved)
    if (s.had)
      setenv(s.name, s.value.c_str(), 1);
    else
      unsetenv(s.name);
}
