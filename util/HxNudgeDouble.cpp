#include "util/HxNudgeDouble.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/com/OleDecimal.h"

namespace {

// The value with its bit pattern raised by one: the next double away from zero.
double BumpBits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  if ((bits & 0xFFFFFFFFFFFFull) == 0xFFFFFFFFFFFFull) return x;
  ++bits;
  double r;
  std::memcpy(&r, &bits, sizeof r);
  return std::isnan(r) ? x : r;
}

bool IsWhole32(double x) {
  return x >= -2147483648.0 && x <= 2147483647.0 && x == static_cast<double>(static_cast<int32_t>(x));
}

// The decimal type's round trip of the common magnitudes without the decimal
// type: its 15 significant digits (those of "%.14e") as an integer over a
// power of ten of at most 22, which the decimal type and this division both
// hold exactly, so the correctly rounded quotient is the decimal type's
// double. False for the values left to the decimal type.
bool DecimalRoundTrip(double x, HxShortestDigits& digits, double* out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (!HxFifteenDigitsOf(x, digits)) return false;
  const int scale = digits.count - 1 - digits.exponent;
  if (scale < 0 || scale > 22) return false;
  uint64_t mant = 0;
  for (int i = 0; i < digits.count; ++i) mant = mant * 10 + static_cast<uint64_t>(digits.digits[i] - '0');
  const double v = static_cast<double>(mant) / kPow10[scale];
  *out = std::signbit(x) ? -v : v;
  return true;
}

double DecimalTypeRoundTrip(double x) {
  DECIMAL d;
  double r;
  if (SUCCEEDED(VarDecFromR8(x, &d)) && SUCCEEDED(VarR8FromDec(&d, &r))) return r;
  return BumpBits(x);
}

}  // namespace

double NudgeDouble(double x) {
  if (x == 0) return 0.0;
  if (IsWhole32(x)) return x;
  HxShortestDigits digits;
  double r;
  if (DecimalRoundTrip(x, digits, &r)) return r;
  return DecimalTypeRoundTrip(x);
}

double NudgeDoubleDigits(double x, HxShortestDigits* digits) {
  digits->count = 0;
  if (x == 0) return 0.0;
  if (IsWhole32(x)) return x;
  double r;
  if (DecimalRoundTrip(x, *digits, &r)) return r;
  digits->count = 0;
  return DecimalTypeRoundTrip(x);
}
