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

// Four digits of v (below 10000) into out.
void FourDigits(char* out, uint32_t v) {
  const uint32_t high = v / 100, low = v % 100;
  out[0] = static_cast<char>('0' + high / 10);
  out[1] = static_cast<char>('0' + high % 10);
  out[2] = static_cast<char>('0' + low / 10);
  out[3] = static_cast<char>('0' + low % 10);
}

// The 15 digits of v (below 1e15) into out, in independent groups of four.
void FifteenDigits(char* out, uint64_t v) {
  const uint32_t top = static_cast<uint32_t>(v / 100000000), bottom = static_cast<uint32_t>(v % 100000000);
  char first[4];
  FourDigits(first, top / 10000);
  std::memcpy(out, first + 1, 3);
  FourDigits(out + 3, top % 10000);
  FourDigits(out + 7, bottom / 10000);
  FourDigits(out + 11, bottom % 10000);
}

// The same round trip where the 15 digits come straight from the exact
// product of |x| and a power of ten (its error term through fma) instead of
// the shortest digits: the correctly rounded 15 digits that "%.14e" gives,
// and so what both DecimalRoundTrip and the decimal type make of x, for
// 15-digit scales 0..22. An exact tie is left to them. False for the values
// left to DecimalRoundTrip. The digits come as an integer of 15 digits and
// the power of ten that divides it.
bool FastDecimalScaled(double x, uint64_t* mantOut, int* scaleOut, double* out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double a = std::fabs(x);
  if (!(a >= 1e-8 && a < 1e14)) return false;
  // The power of ten of the first digit, from the binary exponent (at most one high).
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int binary = static_cast<int>(bits >> 52) - 1023;  // normal: a >= 1e-8
  // floor(binary * log10(2)) for the binary exponents here, plus one.
  int e = ((binary * 78913) >> 18) + 1;
  for (int attempt = 0; attempt < 2; ++attempt, --e) {
    const int scale = 14 - e;
    if (scale < 0 || scale > 22) return false;
    const double p = kPow10[scale];
    const double hi = a * p;
    if (hi < 1e14) continue;
    const double lo = std::fma(a, p, -hi);
    const double whole = static_cast<double>(static_cast<uint64_t>(hi));
    // hi - whole - 0.5 is exact (hi < 1e15 has an ulp of at most 1/8), and
    // the rounded sum with the error term keeps the sign of the exact one.
    const double beyondHalf = ((hi - whole) - 0.5) + lo;
    if (beyondHalf == 0) return false;
    const uint64_t mant = static_cast<uint64_t>(whole) + (beyondHalf > 0 ? 1 : 0);
    if (mant < 100000000000000ull || mant >= 1000000000000000ull) return false;
    // Trailing zeros that reach past the point (scale + 1 of them or more)
    // leave a negative scale; a mantissa below 1e15 has at most 14.
    if (scale < 14 && mant % kHxPow10[scale + 1] == 0) return false;
    *mantOut = mant;
    *scaleOut = scale;
    const double v = static_cast<double>(mant) / p;
    *out = std::signbit(x) ? -v : v;
    return true;
  }
  return false;
}

// FastDecimalScaled with the digits as text (trailing zeros left out) when
// digits is not null.
bool FastDecimalRoundTrip(double x, HxShortestDigits* digits, double* out) {
  uint64_t mant;
  int scale;
  if (!FastDecimalScaled(x, &mant, &scale, out)) return false;
  if (digits) {
    FifteenDigits(digits->digits, mant);
    int count = 15;
    while (digits->digits[count - 1] == '0') --count;
    digits->count = count;
    digits->exponent = 14 - scale;
  }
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
  if (FastDecimalRoundTrip(x, nullptr, &r) || DecimalRoundTrip(x, digits, &r)) return r;
  return DecimalTypeRoundTrip(x);
}

double NudgeDoubleDigits(double x, HxShortestDigits* digits) {
  digits->count = 0;
  if (x == 0) return 0.0;
  if (IsWhole32(x)) return x;
  double r;
  if (FastDecimalRoundTrip(x, digits, &r) || DecimalRoundTrip(x, *digits, &r)) return r;
  digits->count = 0;
  return DecimalTypeRoundTrip(x);
}

bool NudgeDoubleScaled(double x, uint64_t* mant, int* scale, double* out) {
  if (x == 0 || IsWhole32(x)) return false;
  return FastDecimalScaled(x, mant, scale, out);
}
