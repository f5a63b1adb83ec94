/*
 * Pins NudgeDouble on three groups of input: fractions rounded to fifteen digits, zero and whole
 * numbers that come back unchanged, and values that the decimal type cannot hold.
 */
#include "util/HxNudgeDouble.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

TEST(NudgeDouble, RoundsThroughFifteenSignificantDigits) {
  EXPECT_EQ(NudgeDouble(0.1 + 0.2), 0.3);
  EXPECT_EQ(NudgeDouble(1.0000000000000002), 1.0);
  EXPECT_EQ(NudgeDouble(123456789012.345), 123456789012.345);
  // The product is the double -2.0999999999999996; fifteen digits bring it back to -2.1.
  EXPECT_EQ(NudgeDouble(-0.7 * 3), -2.1);
  EXPECT_EQ(NudgeDouble(3e9 + 0.0), 3e9);          // whole but beyond 32 bits: via the decimal
  EXPECT_EQ(NudgeDouble(1e-30), 0.0);               // below the decimal's 28 places
}

TEST(NudgeDouble, ZeroAndWholeNumbersStay) {
  // Tests the sign bit because -0.0 compares equal to 0.0.
  EXPECT_FALSE(std::signbit(NudgeDouble(-0.0)));
  EXPECT_EQ(NudgeDouble(5.0), 5.0);
  // This and the next value are the two ends of the 32-bit range.
  EXPECT_EQ(NudgeDouble(-2147483648.0), -2147483648.0);
  EXPECT_EQ(NudgeDouble(2147483647.0), 2147483647.0);
}

TEST(NudgeDouble, OutsideTheDecimalRangeTakesTheNextDoubleAwayFromZero) {
  EXPECT_EQ(NudgeDouble(1e30), std::nextafter(1e30, INFINITY));
  EXPECT_EQ(NudgeDouble(-1e30), std::nextafter(-1e30, -INFINITY));
  EXPECT_EQ(NudgeDouble(DBL_MAX), DBL_MAX);  // low 48 bits all ones: unchanged, stays finite
  EXPECT_EQ(NudgeDouble(INFINITY), INFINITY);
  EXPECT_TRUE(std::isnan(NudgeDouble(std::numeric_limits<double>::quiet_NaN())));
}
