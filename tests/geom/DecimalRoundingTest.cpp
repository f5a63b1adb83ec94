/*
 * Checks decimal rounding, mantissa stepping and angle differences with exact equality, so an
 * error in the last bit fails.
 */
#include "geom/DecimalRounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geom/Angle.h"

TEST(DecimalRounding, TheRoundingSet) {
  // In doubles 0.29 * 100 is 28.999999999999996, so a bare floor would give 0.28.
  EXPECT_EQ(FloorDigits(0.29, 2), 0.29);
  EXPECT_EQ(CeilDigits(0.07, 2), 0.07);
  EXPECT_EQ(RoundDigits(2.345, 2), 2.35);
  EXPECT_EQ(RoundDigits(1.005, 2), 1.0);  // 100.49999999999999 is not nudged first
  EXPECT_EQ(RoundDigits(-2.5, 0), -3.0);
  EXPECT_EQ(FloorDigits(1234, -2), 1200.0);
  EXPECT_EQ(CeilDigits(1201, -2), 1300.0);
  EXPECT_EQ(FloorNudged(0), 0.0);
  EXPECT_EQ(FloorNudged(2.9999999999999996), 3.0);
}

TEST(DecimalRounding, MantissaStepStaysInItsField) {
  double x = 1.0;
  EXPECT_GT(IncrementMantissa(x), 1.0);
  EXPECT_EQ(IncrementMantissa(x), std::nextafter(1.0, 2.0));
  // Exponent of 1.0 with the low 48 mantissa bits all ones: the step returns it unchanged instead
  // of carrying into bit 48.
  uint64_t bits = 0x3FF0FFFFFFFFFFFFull;
  double full;
  std::memcpy(&full, &bits, sizeof full);
  EXPECT_EQ(IncrementMantissa(full), full);
}

TEST(DecimalRounding, AngleDifferenceTakesTheShortWay) {
  EXPECT_EQ(AngleDifferenceDeg(10, 350), 20);
  EXPECT_EQ(AngleDifferenceDeg(350, 10), 20);
  EXPECT_EQ(AngleDifferenceDeg(90, 0), 90);
  // The raw difference is 340, over half a turn, so 360 - 340 = 20.
  EXPECT_EQ(AngleDifferenceDeg(-170, 170), 20);
}
