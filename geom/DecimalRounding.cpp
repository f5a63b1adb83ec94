/*
 * Rounds by scaling with a power of ten, rounding to a whole number and dividing back. Floor and
 * ceiling first send the scaled value through a decimal round trip, or a one-step change of its
 * bit pattern where that fails, to keep binary noise from pushing it past a whole number.
 */
#include "geom/DecimalRounding.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "util/HxNudgeDouble.h"
#include "platform/com/OleDecimal.h"

static_assert(sizeof(double) == sizeof(uint64_t), "the 48-bit steps reinterpret the IEEE pattern");

namespace {

constexpr uint64_t kLow48 = 0xFFFFFFFFFFFFull;

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

double FromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Through the automation decimal type and back; false when either step fails.
bool DecimalRoundTrip(double x, double& out) {
  DECIMAL d;
  return SUCCEEDED(VarDecFromR8(x, &d)) && SUCCEEDED(VarR8FromDec(&d, &out));
}

double Pow10(int n) { return std::pow(10.0, n); }

}  // namespace

double IncrementMantissa(double x) {
  uint64_t b = Bits(x);
  // Adding 1 to all ones would carry into the bits above the 48.
  if ((b & kLow48) == kLow48) return x;
  return FromBits((b & ~kLow48) | ((b & kLow48) + 1));
}

double NudgeUp(double x) {
  double r;
  return DecimalRoundTrip(x, r) ? r : IncrementMantissa(x);
}

double NudgeDown(double x) {
  double r;
  if (DecimalRoundTrip(x, r)) return r;
  uint64_t b = Bits(x);
  if ((b & kLow48) == 0) return x;
  return FromBits((b & ~kLow48) | ((b & kLow48) - 1));
}

double RoundDigits(double x, int n) {
  double s = Pow10(n);
  double v = x * s;
  // The cast below truncates towards zero, so the half takes v's sign: -2.5 becomes -3.0 and stays
  // -3.
  double r = v >= 0 ? v + 0.5 : v - 0.5;
  // To a signed 64-bit integer; values beyond its range (and NaN) stay as they are.
  if (r > -9.2e18 && r < 9.2e18) r = static_cast<double>(static_cast<int64_t>(r));
  else r = v;
  return NudgeDouble(r / s);
}

double FloorDigits(double x, int n) {
  double s = Pow10(n);
  // 0.29 * 100 gives 28.999999999999996; the round trip makes it 29 before the floor, which would
  // otherwise give 28.
  return NudgeDouble(std::floor(NudgeUp(x * s)) / s);
}

double CeilDigits(double x, int n) {
  double s = Pow10(n);
  return NudgeDouble(std::ceil(NudgeDown(x * s)) / s);
}

double FloorNudged(double x) {
  if (x == 0) return 0;
  double y = NudgeDouble(x);
  // When the nudge gives NaN, x itself is floored.
  if (std::isnan(y)) y = x;
  return std::floor(y);
}
