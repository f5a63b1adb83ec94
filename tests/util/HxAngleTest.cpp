/*
 * Pins down the text forms of angles (degrees, minutes and seconds, or degrees and decimal
 * minutes) and the parsers that read them back. The first tests use fixed tables, where carries,
 * ties, sign letters and separators are easy to see. The last two run a large set of generated
 * angles and compare two routes to the same result: the direct formatter against the field
 * splitter, and the read-back shortcut against really parsing the text. The code under test works
 * in char16_t, so most results pass through a narrowing helper before they are compared.
 */
#include "util/HxAngle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Narrows to ASCII so that gtest can print and compare the text. The expected texts are all ASCII,
// so a stray wide character turns into "?" and shows up as a mismatch.
std::string A(const std::u16string& s) {
  std::string r;
  for (char16_t c : s) r.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return r;
}

}  // namespace

TEST(HxFormatDms, SecondsFormTable) {
  struct Case { double v; int decimals; const char* text; };
  const Case cases[] = {
    {0, 3, "0:00:00.000"},
    {10.5, 0, "10:30:00"},
    {-0.5, 1, "-0:30:00.0"},
    {35.99999999999, 0, "36:00:00"},          // seconds carry into minutes and degrees
    {-139.7583333, 1, "-139:45:30.0"},
    {139.758402777, 3, "139:45:30.250"},
    {(60 + 59.9999) / 3600, 0, "0:02:00"},    // 59.9999 seconds print as 60: carry
    {0.99999833, 0, "1:00:00"},               // and a minutes carry into the degrees
    {35.5, -2, "35:30:00"},                   // negative decimals count as 0
    {1 / 256.0, 3, "0:00:14.062"},            // 14.0625 seconds: a tie rounds to even
    {3 / 256.0, 3, "0:00:42.188"},            // 42.1875 seconds
  };
  // Worked case: -139.7583333 has 45.499998 minutes, which leaves 29.99988 seconds; one decimal
  // rounds that to 30.0, and the sign stands only before the degrees.
  for (const Case& c : cases) EXPECT_EQ(A(HxDmsText(c.v, c.decimals)), c.text) << c.v;
}

// 0.7584 degrees is 45.504 minutes, so three decimals are exact, while zero decimals give 46 and
// drop the decimal point.
TEST(HxFormatDm, DecimalMinutesForm) {
  EXPECT_EQ(A(HxDmText(139.7584, 3)), "139:45.504");
  EXPECT_EQ(A(HxDmText(139.7584, 0)), "139:46");      // fraction rounds up to a whole minute
  EXPECT_EQ(A(HxDmText(-35.25, 2)), "-35:15.00");
  EXPECT_EQ(A(HxDmText(10.99999999, 2)), "11:00.00");  // minute carry into the degrees
  EXPECT_EQ(A(HxDmText(0, 1)), "0:00.0");
}

// Longitude wraps, so 190 becomes -170 and prints as W170; latitude reflects at the pole, so 100
// becomes 80 and stays N. Zero takes the positive letter.
TEST(HxFormatDms, HemisphereLettersAfterFolding) {
  EXPECT_EQ(A(HxLonDmsText(190, 0)), "W170:00:00");
  EXPECT_EQ(A(HxLatDmsText(100, 0)), "N80:00:00");
  EXPECT_EQ(A(HxLonDmsText(-139.5, 0)), "W139:30:00");
  EXPECT_EQ(A(HxLatDmsText(-35.25, 1)), "S35:15:00.0");
  EXPECT_EQ(A(HxLonDmsText(0, 0)), "E0:00:00");
}

TEST(HxFormatDms, PairsInTheirOrder) {
  const _FPOINT p(139.5, -35.25);
  EXPECT_EQ(A(HxFormatLonLat(p, 0)), "E139:30:00 S35:15:00");
  EXPECT_EQ(A(HxFormatLatLonDm(p, 0)), "S35:15 E139:30");
  EXPECT_EQ(A(HxFormatLatLonDm(p, 3)), "S35:15.000 E139:30.000");
}

// The capacity counts the terminator: of "139:30:00" only five characters fit in six units.
TEST(HxFormatDms, CallerBufferIsCutToItsCapacity) {
  char16_t buf[6];
  EXPECT_EQ(HxFormatDms(139.5, 0, buf, 6), buf);
  EXPECT_EQ(A(buf), "139:3");
}

TEST(HxFormatDms, OwnBuffersArePerThread) {
  const char16_t* mine = HxFormatDms(10.5, 0);
  std::u16string other;
  // The result is copied into a string inside the thread, because the buffer behind the returned
  // pointer belongs to that thread. The join comes before the checks, so a shared buffer would
  // already have been overwritten when mine is read.
  std::thread t([&] { other = HxFormatDms(20.25, 0); });
  t.join();
  EXPECT_EQ(A(mine), "10:30:00");
  EXPECT_EQ(A(other), "20:15:00");
}

// NaN prints as zero, and a value beyond the int range stops at 2147483647 degrees with empty
// minutes and seconds.
TEST(HxFormatDms, NonFiniteAnglesStayPrintable) {
  EXPECT_EQ(A(HxDmsText(std::nan(""), 0)), "0:00:00");
  EXPECT_EQ(A(HxDmsText(1e300, 0)), "2147483647:00:00");
}

TEST(HxSplitDms, ThreeFieldsWithTheSignOnTheDegrees) {
  CStringArray f;
  HxSplitDms(-139.7583333, 1, f);
  ASSERT_EQ(f.GetSize(), 3);
  EXPECT_EQ(A(f[0]), "-139");
  EXPECT_EQ(A(f[1]), "45");
  EXPECT_EQ(A(f[2]), "30.0");
  // The same array is passed again, so the new fields must replace the old three instead of
  // following them. 5.016666666666667 is 5 degrees and 1 minute, and the minutes are padded to two
  // digits.
  HxSplitDms(5.016666666666667, 0, f);
  EXPECT_EQ(A(f[0]), "5");
  EXPECT_EQ(A(f[1]), "01");
  EXPECT_EQ(A(f[2]), "00");
}

TEST(HxParseDegrees, SeparatorsAndSignLetters) {
  const double v = 35 + 40 / 60.0 + 10.5 / 3600;
  struct Case { const char16_t* text; double v; };
  const Case cases[] = {
    {u"35:40:10.5", v},
    {u"35.40.10.5", v},
    {u"35\uFF1A40\uFF1A10.5", v},
    {u"35\u30FB40\uFF1B10.5", v},
    {u"35 40 10.5", v},
    {u"N35:40:10.5", v},
    {u"+35:40:10.5", v},
    {u"S35:40:10.5", -v},
    {u"-35:40:10.5", -v},
    {u"W139:45:30", -(139 + 45 / 60.0 + 30 / 3600.0)},
    {u"35", 35},
    {u"35:30", 35.5},
    {u"35:4010", 35 + 40 / 60.0 + 10 / 3600.0},  // compact minutes and seconds
    {u"", 0},
    {u"abc", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(HxParseDegrees(c.text), c.v) << A(c.text);
  // Null reads as zero, just like empty text and text without a number.
  EXPECT_EQ(HxParseDegrees(nullptr), 0);
}

TEST(HxParseDegrees, RoundTripOfTheFormatter) {
  for (double d : {0.0, 12.345678, -139.7583333, 89.999999, 179.5}) {
    // The tolerance is half a unit of the last printed decimal: three decimals of a second can
    // lose up to 0.0005 seconds, which is divided by 3600 to give degrees.
    EXPECT_NEAR(HxParseDegrees(HxDmsText(d, 3).c_str()), d, 0.0005 / 3600) << d;
    EXPECT_NEAR(HxParseDm(HxDmText(d, 6).c_str()), d, 0.000001 / 60) << d;
  }
}

TEST(HxParseDm, DegreesAndDecimalMinutes) {
  EXPECT_DOUBLE_EQ(HxParseDm(u"139:45.504"), 139 + 45.504 / 60);
  EXPECT_DOUBLE_EQ(HxParseDm(u"S35:15"), -35.25);
  EXPECT_DOUBLE_EQ(HxParseDm(u"35"), 35);
  EXPECT_EQ(HxParseDm(u""), 0);
}

// The first value is the longitude and goes to x. A missing second value leaves y at 0, and z is 0
// in every case.
TEST(HxParseLonLat, PairsLongitudeFirst) {
  const double lon = 139 + 45 / 60.0 + 30 / 3600.0;
  const double lat = 35 + 40 / 60.0 + 10 / 3600.0;
  struct Case { const char16_t* text; double x, y; };
  const Case cases[] = {
    {u"E139:45:30 N35:40:10", lon, lat},
    {u"W139:45:30 S35:40:10", -lon, -lat},
    {u"139:45:30 35:40:10", lon, lat},
    {u"-139:45:30 -35:40:10", -lon, -lat},  // "-" negates either value
    {u"  E139:45:30   N35:40:10  ", lon, lat},
    {u"E139:45:30", lon, 0},
    {u"", 0, 0},
  };
  for (const Case& c : cases) {
    const _FPOINT p = HxParseLonLat(c.text);
    EXPECT_DOUBLE_EQ(p.x, c.x) << A(c.text);
    EXPECT_DOUBLE_EQ(p.y, c.y) << A(c.text);
    EXPECT_EQ(p.z, 0);
  }
}

TEST(HxParseLatLonDm, RolesFollowTheLetters) {
  struct Case { const char16_t* text; double x, y; };
  const Case cases[] = {
    {u"N35:15.000 E139:30.000", 139.5, 35.25},
    {u"S35:15 W139:30", -139.5, -35.25},
    {u"35:15 139:30", 139.5, 35.25},           // unmarked: latitude first
    {u"E139:30 N35:15", 139.5, 35.25},         // letters decide the roles
    {u"-139:30 -35:15", -139.5, -35.25},       // "-" first is a longitude, second a latitude
  };
  for (const Case& c : cases) {
    const _FPOINT p = HxParseLatLonDm(c.text);
    EXPECT_DOUBLE_EQ(p.x, c.x) << A(c.text);
    EXPECT_DOUBLE_EQ(p.y, c.y) << A(c.text);
  }
  // -35.25 and 139.5 are whole minutes (15 and 30), so the trip through text loses nothing and the
  // result can be compared without a rounding allowance.
  const _FPOINT back = HxParseLatLonDm(HxFormatLatLonDm(_FPOINT(139.5, -35.25), 3));
  EXPECT_DOUBLE_EQ(back.x, 139.5);
  EXPECT_DOUBLE_EQ(back.y, -35.25);
}

TEST(HxParseLonLat, LongTextIsCutNotOverrun) {
  // 5000 nines read in full would exceed the range of a double and give infinity, so a finite x
  // shows that the text was cut first. Without a separator there is no second value, hence y is 0.
  std::u16string text(5000, u'9');
  const _FPOINT p = HxParseLonLat(text.c_str());
  EXPECT_TRUE(std::isfinite(p.x));
  EXPECT_EQ(p.y, 0);
}

namespace {

// Angles that reach the corners of the seconds form: random ones of every
// size, dyadic ones whose seconds are exact ties of the decimal rounding,
// ones next to the 60-seconds carry, and the non-finite and extreme ones.
std::vector<double> DmsSampleAngles() {
  std::vector<double> v = {0.0, -0.0, 1e-300, -1e-300, 5e-324, 1e-20, -1e-20, 1e9, -1e9, 2147483646.5,
                           2147483647.0, 3e9, -3e9, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")};
  // The fixed seed gives the same angles on each run, so a failure can be repeated.
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> wide(-400, 400);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 12000; ++i) v.push_back(wide(random));
  // Exponents run from -60 to 19, which covers angles far below one printed unit up to several
  // hundred thousand degrees.
  for (int i = 0; i < 2000; ++i) v.push_back(std::ldexp(unit(random), static_cast<int>(random() % 80) - 60));
  // Steps of 1/4096 degree are exact in binary. 16/4096, for example, is 14.0625 seconds, an exact
  // tie at three decimals.
  for (int n = -4096; n <= 4096; ++n) v.push_back(n / 4096.0);
  for (int i = 0; i < 1000; ++i) v.push_back(static_cast<double>(random() % (360 << 12)) / (1 << 12));
  for (int deg = 0; deg < 360; deg += 7) {
    for (double seconds : {59.5, 59.95, 59.995, 59.9995, 59.99995}) {
      // Each seconds value sits where rounding turns it into 60 at one number of decimals: 59.5 at
      // none, 59.95 at one, up to 59.99995 at four. With 59 minutes in front, the carry runs on
      // into the degrees.
      double x = deg + 59 / 60.0 + seconds / 3600;
      // Steps back eight doubles and then walks sixteen upward, so the samples lie on both sides
      // of the carry point, in both signs.
      for (int k = 0; k < 8; ++k) x = std::nextafter(x, 0.0);
      for (int k = 0; k < 16; ++k, x = std::nextafter(x, 1e9)) {
        v.push_back(x);
        v.push_back(-x);
      }
    }
  }
  return v;
}

// Comparing bits is stricter than ==: it tells 0.0 from -0.0 and lets a NaN equal itself.
uint64_t DmsBits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

}  // namespace

TEST(HxFormatDms, WritesTheFieldsAsThePrintfFormatterDoes) {
  CStringArray fields;
  for (double v : DmsSampleAngles()) {
    for (int decimals : {0, 1, 3, 6, 17, 60}) {
      HxSplitDms(v, decimals, fields);  // "%s%d", "%02d" and "%0*.*f" through HxFormat
      const std::u16string expected = fields[0] + u":" + fields[1] + u":" + fields[2];
      // ASSERT stops at the first mismatch, since one fault could otherwise print thousands of
      // lines. The 17 and 60 decimals ask for more digits than a double carries, so the digit
      // generation itself must agree.
      ASSERT_EQ(A(HxDmsText(v, decimals)), A(expected)) << v << " " << decimals;
    }
  }
}

TEST(HxDmsReadBack, GivesWhatTheParserReadsFromTheText) {
  for (double v : DmsSampleAngles()) {
    for (int decimals : {0, 1, 2, 3, 4, 9, 14, 15, 20}) {
      const double parsed = HxParseDegrees(HxDmsText(v, decimals).c_str());
      // The shortcut must return the very double that the parser gets from the printed text,
      // rounding included, so that either route can stand in for the other.
      ASSERT_EQ(DmsBits(HxDmsReadBack(v, decimals)), DmsBits(parsed))
          << v << " " << decimals << " " << A(HxDmsText(v, decimals));
    }
  }
}
