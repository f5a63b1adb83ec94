// Local times made inside a scope (the zone read once) are those of the C
// library's mktime, in zones with and without daylight saving time, at the
// changes of the offset too.
#include "util/HxLocalTime.h"
#include "util/HxDateText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

class HxLocalTimeTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    m_saved = tz ? tz : "";
    m_had = tz != nullptr;
  }
  void TearDown() override {
    if (m_had) setenv("TZ", m_saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static time_t LibraryTime(int y, int mo, int d, int h, int mi, int s) {
    struct tm want {};
    want.tm_year = y - 1900;
    want.tm_mon = mo - 1;
    want.tm_mday = d;
    want.tm_hour = h;
    want.tm_min = mi;
    want.tm_sec = s;
    want.tm_isdst = -1;
    return mktime(&want);
  }
  std::string m_saved;
  bool m_had = false;
};

}  // namespace

TEST_F(HxLocalTimeTest, ScopedTimesAreThoseOfMktimeInEveryZone) {
  struct Fields {
    int y, mo, d, h, mi, s;
  };
  // Changes of the offset: spring gaps, autumn overlaps, half-hour zones.
  const Fields edges[] = {{2021, 3, 14, 2, 30, 0},  {2021, 11, 7, 1, 30, 0}, {2021, 3, 28, 1, 30, 0},
                          {2021, 10, 31, 1, 30, 0}, {2021, 4, 4, 1, 45, 0},  {2021, 10, 3, 2, 15, 0},
                          {1969, 12, 31, 23, 59, 59}, {1970, 1, 1, 8, 59, 59}, {2000, 2, 31, 12, 0, 0},
                          {1900, 1, 1, 0, 0, 0},    {9999, 12, 31, 23, 59, 59}};
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York", "Europe/London", "Australia/Lord_Howe"}) {
    setenv("TZ", zone, 1);
    tzset();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> year(1950, 2040), month(1, 12), day(1, 31), hour(0, 23), sixty(0, 59);
    HxLocalTimeScope scope;
    for (const Fields& f : edges)
      EXPECT_EQ(HxLocalToTime(f.y, f.mo, f.d, f.h, f.mi, f.s), LibraryTime(f.y, f.mo, f.d, f.h, f.mi, f.s))
          << zone << " " << f.y << "-" << f.mo << "-" << f.d << " " << f.h << ":" << f.mi;
    // Runs of nearby times (as a layer's records carry) and scattered ones.
    for (int i = 0; i < 5000; ++i) {
      const int y = year(rng), mo = month(rng), d = day(rng), h = hour(rng), mi = sixty(rng), s = sixty(rng);
      for (int step : {0, 1, 3600}) {
        const int sec = s + step % 60, minute = mi, hr = (h + step / 3600) % 24;
        const time_t want = LibraryTime(y, mo, d, hr, minute, sec);
        ASSERT_EQ(HxLocalToTime(y, mo, d, hr, minute, sec), want) << zone << " " << y << "-" << mo << "-" << d << " " << hr;
      }
    }
  }
}

TEST_F(HxLocalTimeTest, AZoneChangedBetweenScopesIsReadAgain) {
  setenv("TZ", "UTC", 1);
  tzset();
  {
    HxLocalTimeScope scope;
    EXPECT_EQ(HxLocalToTime(2024, 1, 1, 0, 0, 0), 1704067200);
  }
  setenv("TZ", "Asia/Tokyo", 1);  // no tzset: the next scope reads the zone
  {
    HxLocalTimeScope scope;
    EXPECT_EQ(HxLocalToTime(2024, 1, 1, 0, 0, 0), 1704067200 - 9 * 3600);
  }
  // Outside a scope it is mktime itself.
  setenv("TZ", "UTC", 1);
  EXPECT_EQ(HxLocalToTime(2024, 1, 1, 0, 0, 0), 1704067200);
}

TEST_F(HxLocalTimeTest, PlainDateTextsReadAsTheTokenizerReadsThem) {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  // A trailing letter sends a text through the tokenizer without changing
  // its fields (_wtoi stops at the letter): both must give one time.
  // Every text names all six fields, so that none comes from the clock.
  const char16_t* texts[] = {u"2024/ 1/ 5  9:05:07",       u"24.12.31 23:59:59",     u"1999\\2\\31;1,2,3,4",
                             u"  2024//1::5 6 7 8",         u"2024/1/5 9:05:0000000007", u"2024/1/5 9:5:7 8 9 10",
                             u"0/0/0/0/0/0",                u"2024/13/1 0 0 0",       u"12345/1/1 0 0 0"};
  for (const char16_t* text : texts) {
    const std::u16string general = std::u16string(text) + u"x";
    time_t plain = 0, tokenized = 0;
    HRESULT e1 = 0, e2 = 0;
    const int r1 = HxParseDateTime(text, plain, &e1), r2 = HxParseDateTime(general.c_str(), tokenized, &e2);
    EXPECT_EQ(r1, r2) << std::string(general.begin(), general.end());
    EXPECT_EQ(e1, e2) << std::string(general.begin(), general.end());
    if (r1 && r2) EXPECT_EQ(plain, tokenized) << std::string(general.begin(), general.end());
  }
  time_t t = 0;
  ASSERT_EQ(HxParseDateTime(u"2024/ 1/ 5  9:05:07", t), 1);
  EXPECT_EQ(t, 1704413107);
}
