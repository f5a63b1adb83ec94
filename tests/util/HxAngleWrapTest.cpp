/*
 * Checks how angles are brought back into range: a signed remainder, longitude folded to plus or
 * minus 180, and latitude reflected at the poles.
 */
#include "util/HxAngleWrap.h"

#include <gtest/gtest.h>

// A period of 0 returns the angle unchanged; 725.5 loses two turns and leaves 5.5.
TEST(AngleWrap, WrapSymmetricKeepsTheSignOfTheAngle) {
  struct Case { double a, b, r; };
  const Case cases[] = {
    {370, 360, 10}, {-370, 360, -10}, {360, 360, 0}, {100, 360, 100},
    {-100, 360, -100}, {5, 0, 5}, {725.5, 360, 5.5},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapSymmetric(c.a, c.b), c.r) << c.a;
}

// Both 180 and -180 are kept, so 540 and -540 end on different signs.
TEST(AngleWrap, LongitudeFoldsIntoPlusMinus180) {
  struct Case { double in, out; };
  const Case cases[] = {
    {190, -170}, {-190, 170}, {540, 180}, {-540, -180}, {180, 180}, {-180, -180}, {720, 0}, {139.5, 139.5}, {359, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeLongitude(c.in), c.out) << c.in;
}

// Past a pole the value turns back: 200 becomes 180 - 200 = -20, and 280 is the same as -80.
TEST(AngleWrap, LatitudeReflectsPastThePoles) {
  struct Case { double in, out; };
  const Case cases[] = {
    {100, 80}, {-100, -80}, {280, -80}, {-280, 80}, {90, 90}, {-90, -90},
    {180, 0}, {200, -20}, {450, 90}, {35.5, 35.5}, {95, 85}, {-270, 90},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeLatitude(c.in), c.out) << c.in;
}
