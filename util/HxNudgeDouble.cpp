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

}  // namespace

double NudgeDouble(double x) {
  if (x == 0) return 0.0;
  if (x >= -2147483648.0 && x <= 2147483647.0 && x == static_cast<double>(static_cast<int32_t>(x))) {
    return x;
  }
  DECIMAL d;
  double r;
  if (SUCCEEDED(VarDecFromR8(x, &d)) && SUCCEEDED(VarR8FromDec(&d, &r))) return r;
  return BumpBits(x);
}
