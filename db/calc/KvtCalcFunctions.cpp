// The numeric, logical and comparison functions of calculations and the
// dispatch of every function code to its family.
#include <cmath>

#include "db/calc/KvtCalcValue.h"
#include "geom/DecimalRounding.h"
#include "util/HxAngleWrap.h"
#include "util/HxNudgeDouble.h"

namespace {

// One full turn in radians, the period the sine, cosine and tangent cases wrap their angle by
// before calling the library function.
constexpr double kTwoPi = 2 * M_PI;

// An angle whose remainder modulo M_PI is exactly the double M_PI / 2 answers 0 instead of the
// huge value std::tan gives there. The comparison is exact, so angles merely close to it still go
// to std::tan.
double Tangent(double a) {
  const double r = WrapSymmetric(a, kTwoPi);
  return std::fmod(r, M_PI) == M_PI / 2 ? 0.0 : std::tan(r);
}

// Floors the magnitude and puts the sign back, so negatives go toward zero: -2.7 becomes -2, where
// a plain floor would give -3.
double Truncate(double a) { return a >= 0 ? FloorNudged(a) : -FloorNudged(-a); }

double RoundX(double a, double digits) {
  // The added 0.1 keeps the scale whole when pow lands a hair below a power of ten. With a = 2.346
  // and digits = 2, s is 100, v is 234.6, and the rounded 235 gives 2.35.
  const double s = std::floor(std::pow(10.0, digits) + 0.1);
  const double v = NudgeDouble(NudgeDouble(a) * s);
  return static_cast<double>(HxRound64(v)) / s;
}

// Keeps the low eight bits, so values outside 0..255 wrap rather than clamp: 300 becomes 44 and -1
// becomes 255.
int Channel(double v) { return static_cast<int>(HxRound64(v) & 0xFF); }

// Ink v and black k are fractions of 1. For v = 0.5 and k = 0.2 the combined ink is 0.5 * 0.8 +
// 0.2 = 0.6, leaving 0.4 * 255 = 102 of light.
int CmykChannel(double v, double k) { return Channel((1 - std::min(1.0, v * (1 - k) + k)) * 255); }

bool True(double v) { return v != 0; }

// 1 with *result set when the code is a numeric function; -1 when it is not
// one; 0 when the evaluation fails.
int NumericFunction(int code, const CalcValue* args, double* result) {
  const double a = args[0].number;
  // Read on demand, so the functions of one argument never touch args[1].
  const auto b = [&] { return args[1].number; };
  double& r = *result;
  switch (code) {
    case 1: r = std::fabs(a); break;
    case 2: r = std::ceil(a); break;
    case 3: r = FloorNudged(a); break;
    case 4: r = CalcRound32(a); break;
    case 51: r = Truncate(a); break;
    case 47: r = RoundX(a, b()); break;
    case 79: r = RoundDigits(a, CalcRound32(b())); break;
    case 80: r = FloorDigits(a, CalcRound32(b())); break;
    case 81: r = CeilDigits(a, CalcRound32(b())); break;
    // Logarithms of zero and negative numbers answer 0 and still count as success, as does the
    // square root in case 16.
    case 5: r = a <= 0 ? 0 : std::log(a); break;
    case 6: r = a <= 0 ? 0 : std::log10(a); break;
    case 7: r = std::exp(a); break;
    case 8: r = std::sin(WrapSymmetric(a, kTwoPi)); break;
    case 9: r = std::cos(WrapSymmetric(a, kTwoPi)); break;
    case 10: r = Tangent(a); break;
    case 11: r = std::sin(WrapSymmetric(a * M_PI / 180, kTwoPi)); break;
    case 12: r = std::cos(WrapSymmetric(a * M_PI / 180, kTwoPi)); break;
    case 13: r = Tangent(a * M_PI / 180); break;
    case 14: r = std::atan(a); break;
    case 15: r = std::atan(a) * 180 / M_PI; break;
    case 43: r = std::asin(a); break;
    case 44: r = std::asin(a) * 180 / M_PI; break;
    case 45: r = std::acos(a); break;
    case 46: r = std::acos(a) * 180 / M_PI; break;
    case 49: r = a / 180 * M_PI; break;
    case 50: r = a * 180 / M_PI; break;
    case 16: r = a > 0 ? std::sqrt(a) : 0; break;
    case 48: r = std::pow(a, b()); break;
    case 17: r = b() > a ? b() : a; break;
    case 18: r = b() < a ? b() : a; break;
    case 23: r = a == 0 ? 0 : a > 0 ? 1 : -1; break;
    case 25:
      // A zero divisor is the one numeric case that fails the evaluation. Otherwise the remainder
      // takes the sign of the dividend: -7 and 3 give -1.
      if (b() == 0) return 0;
      r = std::fmod(a, b());
      break;
    // The first argument lands in the lowest byte: 1, 2, 3 give 1 + 512 + 196608 = 197121.
    case 24: r = Channel(a) | Channel(b()) << 8 | Channel(args[2].number) << 16; break;
    case 29: {
      const double k = args[3].number;
      r = CmykChannel(a, k) | CmykChannel(b(), k) << 8 | CmykChannel(args[2].number, k) << 16;
      break;
    }
    case 100: r = CalcCanonicalNumber(a) == CalcCanonicalNumber(b()); break;
    case 101: r = CalcCanonicalNumber(a) < CalcCanonicalNumber(b()); break;
    case 102: r = CalcCanonicalNumber(a) <= CalcCanonicalNumber(b()); break;
    case 103: r = CalcCanonicalNumber(a) > CalcCanonicalNumber(b()); break;
    case 104: r = CalcCanonicalNumber(a) >= CalcCanonicalNumber(b()); break;
    case 105: r = !(CalcCanonicalNumber(a) == CalcCanonicalNumber(b())); break;
    case 106: r = True(a) && True(b()); break;
    case 107: r = True(a) || True(b()); break;
    case 108: r = True(a) != True(b()); break;
    case 112: r = True(a) == True(b()); break;
    // Implication: false only when the first argument is true and the second is false.
    case 113: r = !True(a) || True(b()); break;
    case 109: r = !True(a); break;
    // The bitwise cases work on rounded 64-bit integers and return a double, which is exact for
    // magnitudes up to 2^53.
    case 116: r = static_cast<double>(HxRound64(a) & HxRound64(b())); break;
    case 117: r = static_cast<double>(HxRound64(a) | HxRound64(b())); break;
    case 118: r = static_cast<double>(HxRound64(a) ^ HxRound64(b())); break;
    case 122: r = static_cast<double>(~(HxRound64(a) ^ HxRound64(b()))); break;
    case 123: r = static_cast<double>(~HxRound64(a) | HxRound64(b())); break;
    case 119: r = static_cast<double>(~HxRound64(a)); break;
    default: return -1;
  }
  return 1;
}

}  // namespace

// The answer replaces args[0]. Each family returns a negative number for a code it does not own,
// which passes the code on to the next one; zero or more ends the search. The text family comes
// last, so its answer is also the one for a code nobody owns.
int KvtCalcApplyFunction(const KvtCalcContext& context, int code, CalcValue* args) {
  if (code == 250) {  // cond: all three evaluated, the chosen one copied
    // A condition within 1e-12 of zero counts as false here, while the logical functions test for
    // exact zero.
    const CalcValue& chosen = std::fabs(args[0].number) > 1e-12 ? args[1] : args[2];
    args[0].number = chosen.number;
    CalcSetText(args[0], chosen.text, context.capacity);
    return 1;
  }
  double result = 0;
  const int numeric = NumericFunction(code, args, &result);
  if (numeric >= 0) {
    // Only the number is replaced and the text stays as it was; a failed evaluation leaves the
    // number 0.
    args[0].number = result;
    return numeric;
  }
  if (const int linked = KvtCalcLinkFunction(context, code, args); linked >= 0) return linked;
  if (const int file = KvtCalcFileFunction(context, code, args); file >= 0) return file;
  return KvtCalcTextFunction(context, code, args);
}
