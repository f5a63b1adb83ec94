// Numbers of the calculation language: their text form, their canonical
// reduction and the rounding that never leaves the integer range.
#include "db/calc/KvtCalc.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/HxNumber.h"

// Turns doubles into text, into a canonical double and into integers. Formatting uses exponent
// notation above 1e15 or below 1e-10 in size; canonicalizing prints the number and reads it back,
// which drops digits past the printed ones; rounding saturates, and CalcRound32 narrows what
// HxRound64 gives.
std::u16string CalcFormatNumber(double x) {
  if (x == 0) return u"0";
  const double a = std::fabs(x);
  if (a > 1e15 || a < 1e-10) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%20.15e", x);
    return std::u16string(buffer, buffer + std::strlen(buffer));
  }
  return HxFormatNumber(x, 15);
}

double CalcCanonicalNumber(double x) {
  const double a = std::fabs(x);
  char buffer[512];
  if (a > 1e15 || (a > 1e-100 && a < 1e-10)) {
    std::snprintf(buffer, sizeof buffer, "%20.15e", x);
  } else {
    // Sixteen decimals turn anything up to 1e-100 in size into 0.
    std::snprintf(buffer, sizeof buffer, "%.16f", x);
  }
  return std::strtod(buffer, nullptr);
}

int64_t HxRound64(double x) {
  if (std::isnan(x)) return 0;
  // Saturates before the cast, which is undefined for a double of 2^63 or more.
  if (x >= 9223372036854775807.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
  const double r = std::trunc(x >= 0 ? x + 0.5 : x - 0.5);
  if (r >= 9223372036854775807.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(r);
}

int32_t CalcRound32(double x) {
  const int64_t r = HxRound64(x);
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}
