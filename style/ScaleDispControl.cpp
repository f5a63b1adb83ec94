#include "style/ScaleDispControl.h"

#include <cmath>

namespace {

// Denominators are compared as a user reads them: whole numbers from 10 up,
// tenths from 1 to 10 (halves away from zero), smaller ones as they are.
double Rounded(double x) {
  if (x >= 10.0) return std::floor(x + 0.5);
  if (x >= 1.0) return std::floor(x * 10.0 + 0.5) / 10.0;
  return x;
}

constexpr double kSlack = 0.000001;

}  // namespace

int ScaleDispControl::Check(double denominator, int requireBit1) const {
  if (Ctrl == 0 || !(denominator > 0.0)) return 1;
  if (requireBit1 && !(Ctrl & 2)) return 0;
  double x = Rounded(denominator);
  bool aboveMax = MaxDenomi <= 0.0f || x >= MaxDenomi - kSlack;
  bool belowMin = MinDenomi <= 0.0f || x <= MinDenomi + kSlack;
  return aboveMax && belowMin ? 1 : 0;
}

int ScaleDispControl::InRange(double s) const {
  if (Ctrl == 0 || s <= 0.0) return 1;
  const double min = MinDenomi;
  const double max = MaxDenomi;
  if (max <= 0.0) return min <= 0.0 || min >= s + 0.001 ? 1 : 0;
  if (min <= 0.0) return s - 0.001 >= max ? 1 : 0;
  return max <= s && s <= min ? 1 : 0;
}

void ScaleDispControl::SetRange(float a, float b) {
  a = std::fabs(a);
  b = std::fabs(b);
  if (a != 0.0f && b != 0.0f) {
    MinDenomi = std::fmax(a, b);
    MaxDenomi = std::fmin(a, b);
  } else {
    MinDenomi = a;
    MaxDenomi = b;
  }
}
