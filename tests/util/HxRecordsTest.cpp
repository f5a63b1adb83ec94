/*
 * Pins down the value rules of small geometry and colour records: how doubles become 32-bit
 * integers, how points compare, and what construction leaves in the fields that are not given. The
 * conversions between point records near the end are expected to round each coordinate just as the
 * scalar function does, so a change in rounding shows up in both places. Each test builds its own
 * values, so no order links them.
 */
#include "util/HxRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(HxRecords, HxRoundRoundsHalvesAwayFromZero) {
  struct Case { double in; int32_t out; };
  // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it in double arithmetic
  // gives exactly 1.0, so the table expects 1 where std::round would give 0.
  const Case cases[] = {
      {0.5, 1}, {-0.5, -1}, {2.5, 3}, {-2.5, -3}, {1.4999, 1}, {-1.4999, -1},
      {-0.0, 0}, {0.0, 0}, {0.49999999999999994, 1}, {-0.49999999999999994, -1},
      {2147483646.4, 2147483646}, {-2147483647.6, -2147483648},
  };
  for (const Case& c : cases) EXPECT_EQ(HxRound(c.in), c.out) << c.in;
}

TEST(HxRecords, HxRoundOfNanIsZeroAndOutOfRangeSaturates) {
  EXPECT_EQ(HxRound(std::numeric_limits<double>::quiet_NaN()), 0);
  // This would round to 2147483648, one past INT32_MAX. Casting such a double to int32_t is
  // undefined in C++, so the range has to be settled before the cast.
  EXPECT_EQ(HxRound(2147483647.5), INT32_MAX);
  EXPECT_EQ(HxRound(1e300), INT32_MAX);
  EXPECT_EQ(HxRound(std::numeric_limits<double>::infinity()), INT32_MAX);
  EXPECT_EQ(HxRound(-2147483648.5), INT32_MIN);
  EXPECT_EQ(HxRound(-1e300), INT32_MIN);
}

TEST(HxRecords, HxRoundPointRoundsAllThree) {
  _LPOINT p;
  HxRoundPoint(p, _FPOINT(1.5, -1.5, 2.4));
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, -2);
  EXPECT_EQ(p.z, 2);
}

TEST(HxRecords, ColorRefToArgbPacksAndDefaultsAlphaToOpaque) {
  COLORREF c = RGB(0x33, 0x22, 0x11);
  EXPECT_EQ(HxColorRefToArgb(c, 0), 0xFF332211u);
  EXPECT_EQ(HxColorRefToArgb(c, 0x80), 0x80332211u);
  // The top byte of the COLORREF, here 0xAB, must not leak into alpha, which comes from the second
  // argument alone.
  EXPECT_EQ(HxColorRefToArgb(c | 0xAB000000u, 0), 0xFF332211u);
}

TEST(HxRecords, PointEqualityIgnoresZ) {
  EXPECT_TRUE(_FPOINT(1, 2, 3) == _FPOINT(1, 2, 99));
  EXPECT_FALSE(_FPOINT(1, 2, 3) == _FPOINT(1, 2.000000001, 3));
  double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(_FPOINT(nan, 0) == _FPOINT(nan, 0));
}

TEST(HxRecords, PointNearIsInclusive) {
  EXPECT_EQ(HxPointNear(_FPOINT(0, 0), _FPOINT(0.5, -0.5), 0.5), 1);
  EXPECT_EQ(HxPointNear(_FPOINT(0, 0), _FPOINT(0.5, -0.5), 0.0), 0);
  EXPECT_EQ(HxPointNear(_FPOINT(1, 2, 5), _FPOINT(1, 2, 9), 0.0), 1);
  EXPECT_EQ(HxPointNear3D(_FPOINT(1, 2, 5), _FPOINT(1, 2, 5), 0.0), 1);
  EXPECT_EQ(HxPointNear3D(_FPOINT(1, 2, 5), _FPOINT(1, 2, 9), 1.0), 0);
  double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(HxPointNear(_FPOINT(nan, 0), _FPOINT(nan, 0), 1e9), 0);
}

TEST(HxRecords, RectSizesAreSigned) {
  _FRECT r(5, 5, 1, 1);
  EXPECT_EQ(r.Width(), -4);
  EXPECT_EQ(r.Height(), -4);
}

TEST(HxRecords, RotRectFromBox) {
  HxRotRect rr(_FRECT(0, 0, 4, 2));
  EXPECT_EQ(rr.cx, 2);
  EXPECT_EQ(rr.cy, 1);
  EXPECT_EQ(rr.width, 4);
  EXPECT_EQ(rr.height, 2);
  EXPECT_EQ(rr.angle, 0);
}

TEST(HxRecords, DefaultsAreZeroAndGrownArraysHoldZeroPoints) {
  std::vector<_FPOINT> pts(3);
  for (const _FPOINT& p : pts) {
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 0);
  }
  _LRECT lr;
  // The OR of the four fields is zero only when each one is zero.
  EXPECT_EQ(lr.x1 | lr.y1 | lr.x2 | lr.y2, 0);
  _LPOINT lp(3, 4);
  EXPECT_EQ(lp.z, 0);
  HxRotRect rr(1, 2, 3, 4);
  EXPECT_EQ(rr.angle, 0);
}

TEST(HxRecords, ConversionsBetweenPointRecords) {
  _LPOINT l(_FPOINT(2.5, -2.5, 0.49999999999999994));
  EXPECT_EQ(l.x, 3);
  EXPECT_EQ(l.y, -3);
  EXPECT_EQ(l.z, 1);
  _FPOINT f(_LPOINT(7, -8, 9));
  EXPECT_EQ(f.x, 7);
  EXPECT_EQ(f.z, 9);
  EXPECT_TRUE(_LPOINT(1, 2, 3) == _LPOINT(1, 2, 4));
  EXPECT_TRUE(_LPOINT(1, 2) != _LPOINT(1, 3));
}
