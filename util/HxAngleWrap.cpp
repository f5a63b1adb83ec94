/*
 * Whole turns come off first, so a single shift or reflection then reaches the principal range.
 */
#include "util/HxAngleWrap.h"

#include <cmath>

double WrapSymmetric(double a, double b) {
  if (b == 0) return a;
  if (a <= -b) return -std::fmod(std::fabs(a), b);
  if (a >= b) return std::fmod(a, b);
  return a;
}

double NormalizeLongitude(double degrees) {
  double a = WrapSymmetric(degrees, 360);
  // Exactly 180 stays 180; 190 becomes -170.
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}

double NormalizeLatitude(double degrees) {
  const double a = WrapSymmetric(degrees, 360);
  if (a > 270) return a - 360;
  // 200 mirrors to -20; 300 has already become -60 above.
  if (a > 90) return 180 - a;
  if (a < -270) return a + 360;
  if (a < -90) return -180 - a;
  return a;
}
