// The number texts written without the C library against the C library's own:
// HxFormatNumber over a million values against the snprintf-and-decimal-type
// way it was written before, and the formatter's number conversions against
// snprintf over a table of flags, widths, precisions and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/com/OleDecimal.h"
#include "util/HxFormat.h"
#include "util/HxNudgeDouble.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"

namespace {

// ---- the former way, kept as the reference (the C library through HxSnprintfC) ----

// The decimal round trip through the automation decimal type.
double ReferenceNudge(double x) {
  // True for -0.0 as well, so the sign of a zero is dropped here.
  if (x == 0) return 0.0;
  // The range test must stay in front: casting a double outside the 32-bit range to int32_t is
  // undefined.
  if (x >= -2147483648.0 && x <= 2147483647.0 && x == static_cast<double>(static_cast<int32_t>(x))) return x;
  DECIMAL d;
  double r;
  // The conversion to DECIMAL rounds to fifteen significant digits, which turns
  // 0.30000000000000004 into 0.3. It fails for magnitudes too large for the type, and those go on
  // to the bit step below.
  if (SUCCEEDED(VarDecFromR8(x, &d)) && SUCCEEDED(VarR8FromDec(&d, &r))) return r;
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // Keeps the step below from carrying out of the low 48 bits. DBL_MAX is such a value, and one
  // step more would make it infinite.
  if ((bits & 0xFFFFFFFFFFFFull) == 0xFFFFFFFFFFFFull) return x;
  // The sign is the top bit, so adding one to the pattern moves positive and negative values alike
  // to the next double away from zero.
  ++bits;
  std::memcpy(&r, &bits, sizeof r);
  // The pattern after infinity is a NaN, so infinity is handed back as it came.
  return std::isnan(r) ? x : r;
}

std::string ReferenceFixed(double x, int decimals) {
  // Large enough for the widest use here: a sign, 309 integer digits, the point and 69 decimals.
  char buf[512];
  HxSnprintfC(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}

std::string ReferenceFormatNumber(double x, int decimals) {
  x = ReferenceNudge(x);
  const double a = std::fabs(x);
  // Magnitudes of 1e-100 and less are left out of the exponent form; they go through the fixed
  // form and end as "0". NaN fails these comparisons and takes the fixed form too.
  if (a > 1e15 || (a > 1e-100 && a < 1e-10)) {
    char buf[64];
    // A finite value fills at least 21 characters, so the width of 20 shows only as blanks before
    // an infinity.
    HxSnprintfC(buf, sizeof buf, "%20.15e", x);
    return buf;
  }
  const int wanted = decimals > 0 ? std::min(decimals, 15) : 0;
  // Measured on the rounded text and with the minus: 9.9996 counts as "10", length 2, and
  // -123456789012.345 counts 13, which leaves 2 of the fifteen places for decimals.
  const int integerLength = static_cast<int>(ReferenceFixed(x, 0).size());
  const int k = integerLength + wanted > 15 ? std::max(15 - integerLength, 0) : wanted;
  std::string text = ReferenceFixed(x, k);
  // Without decimals there is no point to stop at, and trimming would turn "100" into "1".
  if (k > 0) {
    while (text.size() > 1) {
      const char last = text.back();
      if (last == '0') {
        text.pop_back();
      } else {
        // Reached after the zeros are gone: "2.000" has become "2." and loses its point, while
        // "1234.5" ends in a digit and stays.
        if (last == '.') text.pop_back();
        break;
      }
    }
  }
  // Catches what rounded away to zero, such as "-0", which must not keep its minus.
  if (std::strtod(text.c_str(), nullptr) == 0) return "0";
  return text;
}

// ---- values ---------------------------------------------------------------------------

// A mix of what files carry: coordinates and measures at every magnitude,
// short decimals, exact halves (printf's ties), whole numbers beyond 32 bits,
// arbitrary bit patterns, and the borders of the exponent form.
double NumberTableValue(std::mt19937_64& rng, int kind) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double sign = (rng() & 1) ? -1.0 : 1.0;
  switch (kind) {
    // Magnitudes from 1e-17 to 1e17, spread evenly over the powers of ten.
    case 0: return sign * std::pow(10.0, unit(rng) * 34 - 17);
    case 1: return sign * static_cast<double>(rng() % 100000000) / std::pow(10.0, static_cast<double>(rng() % 9));
    // A half divided by a power of two is exact in a double, so a cut right before its final 5 is
    // a true tie.
    case 2: return sign * (static_cast<double>(rng() % 1000000) + 0.5) / std::pow(2.0, static_cast<double>(rng() % 12));
    case 3: return sign * static_cast<double>(rng() % 4000000000000000ull);
    case 4: {
      double x;
      uint64_t bits = rng();
      std::memcpy(&x, &bits, sizeof x);
      // Random bits can also spell an infinity or a NaN; those are replaced, as they have tests of
      // their own.
      return std::isfinite(x) ? x : 1.0;
    }
    case 5: {
      static const double kBorders[] = {1e15, 1e-10, 1e-100, 999999999999999.5, 0.1, 2147483647.5, 4.9e-324};
      const double b = kBorders[rng() % (sizeof kBorders / sizeof kBorders[0])];
      // Moves the border by at most 5 parts in 1e15, which lands on both sides of it.
      return sign * b * (1 + (unit(rng) - 0.5) * 1e-14);
    }
    default: return sign * (unit(rng) * 360 - 180);
  }
}

TEST(HxNumberTextTable, FormatNumberGivesTheFormerTextForAMillionValues) {
  std::mt19937_64 rng(20261218);
  int differences = 0;
  for (int i = 0; i < 1000000; ++i) {
    const double x = NumberTableValue(rng, i % 7);
    // Runs from -2 to 17, past both ends of the 0 to 15 that the writer honors.
    const int decimals = static_cast<int>(rng() % 20) - 2;
    const std::string expected = ReferenceFormatNumber(x, decimals);
    const std::string got = HxUtf8FromU16(HxFormatNumber(x, decimals));
    // The counter rises only on a difference, and reports stop after ten; the final check still
    // sees the total.
    if (got != expected && ++differences <= 10) {
      // Hexadecimal form names the double exactly, so a failing value can be reproduced.
      ADD_FAILURE() << "x=" << std::hexfloat << x << " decimals=" << decimals << ": " << got << " instead of "
                    << expected;
    }
  }
  EXPECT_EQ(differences, 0);
}

// Sixteen-digit decimals ending in 5 (ties of the fifteen-digit rounding)
// and the doubles next to them, at every scale the fast digits take.
TEST(HxNumberTextTable, FifteenDigitTiesGiveTheFormerText) {
  std::mt19937_64 rng(5);
  int differences = 0;
  for (int i = 0; i < 200000; ++i) {
    // A fifteen-digit whole number times ten plus 5 has sixteen digits; dividing by up to 1e29
    // gives the scales.
    const double tie = (static_cast<double>(100000000000000ull + rng() % 900000000000000ull) * 10 + 5) /
                       std::pow(10.0, static_cast<double>(rng() % 30));
    // A third of the values are the tie itself, a third the double just below it and a third the
    // one just above.
    const double x = i % 3 == 0 ? tie : std::nextafter(tie, i % 3 == 1 ? 0.0 : 1e300);
    const int decimals = static_cast<int>(rng() % 20) - 2;
    const double nudged = NudgeDouble(x), expectedNudged = ReferenceNudge(x);
    const std::string expected = ReferenceFormatNumber(x, decimals);
    const std::string got = HxUtf8FromU16(HxFormatNumber(x, decimals));
    // Also compares the nudged doubles bit by bit, since a text with few decimals could hide a
    // wrong last digit.
    if ((got != expected || std::memcmp(&nudged, &expectedNudged, sizeof nudged) != 0) && ++differences <= 10) {
      ADD_FAILURE() << "x=" << std::hexfloat << x << " decimals=" << decimals << ": " << got << " instead of "
                    << expected;
    }
  }
  EXPECT_EQ(differences, 0);
}

// Values whose decimals round up through a run of nines (9.9996 to two
// decimals is "10"), halves and near-halves of the last decimal kept, and
// small values that round to zero, at every count of decimals.
TEST(HxNumberTextTable, CarriesHalvesAndZerosGiveTheFormerText) {
  std::mt19937_64 rng(13);
  int differences = 0;
  for (int i = 0; i < 200000; ++i) {
    const double sign = (rng() & 1) ? -1.0 : 1.0;
    const int j = 1 + static_cast<int>(rng() % 14);
    const double unitOfJ = std::pow(10.0, -j);
    double x;
    switch (i % 3) {
      // With j = 4 and a whole part of 10, taking off 4 units gives 9.9996, which carries to "10"
      // at two decimals.
      case 0: x = static_cast<double>(rng() % 100000) + 1 - unitOfJ * (1 + static_cast<double>(rng() % 9)); break;
      // The offset is 0.499, 0.5 or 0.501 of the last decimal: just under, on and just over the
      // half.
      case 1: x = static_cast<double>(rng() % 1000) + unitOfJ * (0.5 + (static_cast<double>(rng() % 3) - 1) * 1e-3); break;
      // From 0.3 to 0.7 of one unit, so rounding to j decimals gives either zero or one unit.
      default: x = unitOfJ * (0.3 + static_cast<double>(rng() % 5) * 0.1); break;
    }
    x *= sign;
    const int decimals = static_cast<int>(rng() % 18);
    const std::string expected = ReferenceFormatNumber(x, decimals);
    const std::string got = HxUtf8FromU16(HxFormatNumber(x, decimals));
    if (got != expected && ++differences <= 10) {
      ADD_FAILURE() << "x=" << std::hexfloat << x << " decimals=" << decimals << ": " << got << " instead of "
                    << expected;
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(HxNumberTextTable, NudgeGivesTheDecimalRoundTrip) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const double x = NumberTableValue(rng, i % 7);
    const double expected = ReferenceNudge(x);
    const double got = NudgeDouble(x);
    // Compares bytes, so a zero with the wrong sign is a difference too.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << std::hexfloat << x;
  }
}

TEST(HxNumberTextTable, FixedAndExponentFormsOfTheNumberWriters) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const double x = NumberTableValue(rng, i % 7);
    // Up to 69 decimals, because HxFormatDecimals writes as many as asked and does not share the
    // fifteen-place limit of HxFormatNumber.
    const unsigned decimals = static_cast<unsigned>(rng() % 70);
    EXPECT_EQ(HxUtf8FromU16(HxFormatDecimals(x, decimals)), ReferenceFixed(ReferenceNudge(x), static_cast<int>(decimals)))
        << std::hexfloat << x;
  }
}

// ---- the formatter's conversions --------------------------------------------------------

std::string SpecText(const char* flags, int width, int prec, const char* length, char conv) {
  std::string f = "%";
  f += flags;
  // A negative width or precision means that part is left out: flags "-+", 8, 3, "ll" and 'd' give
  // "%-+8.3lld".
  if (width >= 0) f += std::to_string(width);
  if (prec >= 0) f += "." + std::to_string(prec);
  f += length;
  f += conv;
  return f;
}

TEST(HxNumberTextTable, ConversionsMatchSnprintf) {
  static const char* const kFlags[] = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#", "+ #0"};
  std::mt19937_64 rng(3);
  char expected[1024];
  for (int i = 0; i < 60000; ++i) {
    const char* flags = kFlags[rng() % (sizeof kFlags / sizeof kFlags[0])];
    // From -1, meaning none, to 28. A width of 0 puts a "0" after the flags, which the format
    // reads as the zero flag.
    const int width = static_cast<int>(rng() % 30) - 1;
    const int prec = static_cast<int>(rng() % 24) - 1;
    const int which = static_cast<int>(rng() % 3);
    if (which == 2) {
      static const char kConvs[] = "eEfFgG";
      const char conv = kConvs[rng() % 6];
      double x = NumberTableValue(rng, static_cast<int>(rng() % 7));
      // Zeros of both signs are mixed in, since the other draws would rarely give one.
      if (rng() % 50 == 0) x = (rng() & 1) ? -0.0 : 0.0;
      const std::string spec = SpecText(flags, width, prec, "", conv);
      HxSnprintfC(expected, sizeof expected, spec.c_str(), x);
      ASSERT_EQ(HxFormatA(HxRuntimeFormatA(spec), x), expected) << spec << " " << std::hexfloat << x;
      ASSERT_EQ(HxUtf8FromU16(HxFormat(HxRuntimeFormat(HxU16FromAscii(spec)), x)), expected) << spec;
    } else if (which == 1) {
      static const char kConvs[] = "diuxXo";
      const char conv = kConvs[rng() % 6];
      // The random shift spreads the values over all sizes from 64 bits down to a few, and keeps
      // the sign.
      const int64_t v = static_cast<int64_t>(rng()) >> (rng() % 64);
      const std::string spec = SpecText(flags, width, prec, "ll", conv);
      HxSnprintfC(expected, sizeof expected, spec.c_str(), static_cast<long long>(v));
      ASSERT_EQ(HxFormatA(HxRuntimeFormatA(spec), static_cast<long long>(v)), expected) << spec << " " << v;
    } else {
      static const char kConvs[] = "diuxXo";
      const char conv = kConvs[rng() % 6];
      // Zero is forced in one of eight draws because it has rules of its own: precision 0 prints
      // no digits, and "#" adds no "0x".
      const int v = (rng() % 8 == 0) ? 0 : static_cast<int>(static_cast<int32_t>(rng()) >> (rng() % 32));
      const std::string spec = SpecText(flags, width, prec, "", conv);
      HxSnprintfC(expected, sizeof expected, spec.c_str(), v);
      ASSERT_EQ(HxFormatA(HxRuntimeFormatA(spec), v), expected) << spec << " " << v;
      ASSERT_EQ(HxUtf8FromU16(HxFormat(HxRuntimeFormat(HxU16FromAscii(spec)), v)), expected) << spec;
    }
  }
}

TEST(HxNumberTextTable, EdgeConversions) {
  struct Case {
    const char* format;
    double x;
    const char* text;
  } cases[] = {
      {"%.0f", 0.5, "0"},      {"%.0f", 1.5, "2"},         {"%.0f", 2.5, "2"},        {"%.2f", 0.125, "0.12"},
      {"%.0f", -0.4, "-0"},    {"%08.3f", -1.5, "-001.500"}, {"%+.1e", 0.0, "+0.0e+00"}, {"%g", 100000.0, "100000"},
      {"%g", 1e6, "1e+06"},    {"%.0g", 123.0, "1e+02"},   {"%G", 1e-5, "1E-05"},     {"%f", 1e300, nullptr},
      {"%5.1f", INFINITY, "  inf"}, {"%f", -NAN, "-nan"},  {"%#.0f", 3.0, "3."},      {"%#g", 1.0, "1.00000"},
  };
  char expected[512];
  for (const Case& c : cases) {
    HxSnprintfC(expected, sizeof expected, c.format, c.x);
    // Where a text is given, the C library's own answer is checked against it first, so the
    // reference is pinned too; 1e300 has null because its text would be very long. The ties go to
    // even: 0.5 gives "0", 1.5 and 2.5 both give "2".
    if (c.text) {
      EXPECT_STREQ(expected, c.text) << c.format;
    }
    EXPECT_EQ(HxFormatA(HxRuntimeFormatA(c.format), c.x), expected) << c.format;
  }
  // In turn: 8 in octal with its leading 0, a zero that "#" keeps despite precision 0, a zero
  // without "0x", nothing at all, three digits within a width of five, and 42 filled up to six on
  // the right.
  EXPECT_EQ(HxFormatA("%#o|%#.0o|%#x|%.0d|%5.3d|%-6u|", 8, 0, 0, 0, -7, 42u), "010|0|0|| -007|42    |");
  EXPECT_EQ(HxFormatA("%lld|%llu|%llX", static_cast<long long>(INT64_MIN), static_cast<unsigned long long>(UINT64_MAX),
                      0xABCDEFull),
            "-9223372036854775808|18446744073709551615|ABCDEF");
}

}  // namespace
