/*
 * Checks the decimal arithmetic of Automation: conversions to and from numbers and text, the
 * operations, rounding, comparison and the errors for values that do not fit. Operands are mostly
 * read from text by Dec, and results are turned back into text and compared as strings, so that no
 * floating-point error blurs them. A case therefore relies on VarDecFromStr and VarBstrFromDec as
 * well as on the function under test; when many tests fail at once, look at these two first.
 */
#include "platform/com/OleDecimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The text holds only digits, a sign and a point, so narrowing it unit by unit loses nothing.
// EXPECT is used because ASSERT cannot stand in a function that returns a value.
std::string Bstr(const DECIMAL& d) {
  std::u16string s;
  EXPECT_EQ(VarBstrFromDec(&d, 0, 0, &s), S_OK);
  return std::string(s.begin(), s.end());
}

// The value with every decimal of its scale ("1.00" for 100 at scale 2).
std::string Text(const DECIMAL& d) {
  // VarBstrFromDec drops zeros at the end, which would hide the scale. They are put back up to
  // d.scale: 100 at scale 2 comes as "1", gets a point, then two zeros.
  std::string s = Bstr(d);
  const size_t point = s.find('.');
  size_t decimals = point == std::string::npos ? 0 : s.size() - point - 1;
  if (decimals < d.scale && point == std::string::npos) s += '.';
  for (; decimals < d.scale; ++decimals) s += '0';
  return s;
}

// Text that cannot be read is recorded as a failure, but the test goes on with whatever d holds.
DECIMAL Dec(const char16_t* text) {
  DECIMAL d{};
  EXPECT_EQ(VarDecFromStr(text, 0, 0, &d), S_OK) << std::string(text, text + std::char_traits<char16_t>::length(text));
  return d;
}

const char16_t* kMax = u"79228162514264337593543950335";  // 2^96 - 1

using BinaryOp = HRESULT (*)(const DECIMAL*, const DECIMAL*, DECIMAL*);

// One row of an operation table; result is compared only when hr is S_OK.
struct OpCase {
  BinaryOp op;
  const char16_t* a;
  const char16_t* b;
  HRESULT hr;
  const char* result;
};

// A wrong HRESULT ends the table at that row, because ASSERT returns from this function; a wrong
// value is recorded and the next row still runs.
void RunTable(const OpCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const OpCase& c = cases[i];
    const DECIMAL a = Dec(c.a), b = Dec(c.b);
    DECIMAL r{};
    ASSERT_EQ(c.op(&a, &b, &r), c.hr) << "case " << i;
    if (c.hr == S_OK) {
      EXPECT_EQ(Text(r), c.result) << "case " << i;
    }
  }
}

}  // namespace

TEST(OleDecimal, LayoutIsTheAutomationTypes) {
  DECIMAL d{};
  d.scale = 3;
  d.sign = DECIMAL_NEG;
  d.Lo32 = 1;
  d.Mid32 = 2;
  unsigned char bytes[16];
  // The raw bytes are examined because other code may rely on the layout: scale in byte 2, sign in
  // byte 3. Read as one little-endian number these give 0x8003, and Lo64 has Mid32 as its upper
  // half.
  std::memcpy(bytes, &d, 16);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[3], 0x80);
  EXPECT_EQ(d.Lo64, 0x0000000200000001ull);
  EXPECT_EQ(d.signscale, 0x8003);
}

TEST(OleDecimal, FromDoubleKeepsFifteenSignificantDigits) {
  struct Case { double v; const char* text; int scale; };
  const Case cases[] = {
    {0.1 + 0.2, "0.3", 1},
    {1.0 / 3.0, "0.333333333333333", 15},
    {123456789.123456789, "123456789.123457", 6},
    {-2.5, "-2.5", 1},
    {100.0, "100", 0},
    {1e20, "100000000000000000000", 0},
    {1152921504606846976.0, "1152921504606850000", 0},  // 2^60
    {1e-30, "0", 0},
    {5e-11, "0.00000000005", 11},
    {0.0, "0", 0},
    {-0.0, "0", 0},
  };
  // A double is cut to fifteen digits before it becomes a decimal: 0.1 + 0.2 is slightly above 0.3
  // as a double, yet gives exactly 0.3 at scale 1. For 2^60 the digits after the fifteenth become
  // zeros. A value too small for 28 decimals, such as 1e-30, gives 0 and no error.
  for (const Case& c : cases) {
    DECIMAL d{};
    ASSERT_EQ(VarDecFromR8(c.v, &d), S_OK) << c.text;
    EXPECT_EQ(Text(d), c.text);
    EXPECT_EQ(d.scale, c.scale) << c.text;
  }
  DECIMAL d{};
  // A float must keep fewer digits than a double: with fifteen, 0.1f would come out as
  // 0.100000001490116.
  EXPECT_EQ(VarDecFromR4(0.1f, &d), S_OK);
  EXPECT_EQ(Text(d), "0.1");
}

TEST(OleDecimal, FromDoubleOutOfRangeOverflows) {
  DECIMAL d{};
  // The limit is about 7.9e28, so 1e29 is too large with either sign. NaN and infinity give the
  // same error.
  EXPECT_EQ(VarDecFromR8(1e29, &d), DISP_E_OVERFLOW);
  EXPECT_EQ(VarDecFromR8(-1e29, &d), DISP_E_OVERFLOW);
  EXPECT_EQ(VarDecFromR8(std::numeric_limits<double>::quiet_NaN(), &d), DISP_E_OVERFLOW);
  EXPECT_EQ(VarDecFromR8(std::numeric_limits<double>::infinity(), &d), DISP_E_OVERFLOW);
}

TEST(OleDecimal, ToDoubleIsTheNearestDouble) {
  struct Case { const char16_t* text; double v; };
  const Case cases[] = {
    {u"0.3", 0.3},
    {u"-1234.5678", -1234.5678},
    {u"0.0000000000000000000000000001", 1e-28},
    {kMax, 79228162514264337593543950335.0},
    {u"123456789012.345", 123456789012.345},
    {u"9007199254740993", 9007199254740992.0},  // 2^53 + 1: ties to even
  };
  for (const Case& c : cases) {
    const DECIMAL d = Dec(c.text);
    double v = 0;
    ASSERT_EQ(VarR8FromDec(&d, &v), S_OK);
    // The comparison is exact, so a result off by the last bit fails.
    EXPECT_EQ(v, c.v);
  }
}

TEST(OleDecimal, FromIntegersAndOtherTypes) {
  DECIMAL d{};
  // The magnitude 2^63 does not fit in a signed 64-bit integer, so the sign cannot be removed by
  // negating the value as int64_t.
  EXPECT_EQ(VarDecFromI8(std::numeric_limits<int64_t>::min(), &d), S_OK);
  EXPECT_EQ(Text(d), "-9223372036854775808");
  EXPECT_EQ(VarDecFromUI8(std::numeric_limits<uint64_t>::max(), &d), S_OK);
  EXPECT_EQ(Text(d), "18446744073709551615");
  EXPECT_EQ(VarDecFromI1(-128, &d), S_OK);
  EXPECT_EQ(Text(d), "-128");
  EXPECT_EQ(VarDecFromUI1(255, &d), S_OK);
  EXPECT_EQ(Text(d), "255");
  EXPECT_EQ(VarDecFromI2(-32768, &d), S_OK);
  EXPECT_EQ(Text(d), "-32768");
  // VARIANT_TRUE is -1 as a number, not 1.
  EXPECT_EQ(VarDecFromBool(VARIANT_TRUE, &d), S_OK);
  EXPECT_EQ(Text(d), "-1");
  EXPECT_EQ(VarDecFromBool(VARIANT_FALSE, &d), S_OK);
  EXPECT_EQ(Text(d), "0");
  CY cy;
  // A CY counts ten-thousandths, so -12345 stands for -1.2345.
  cy.int64 = -12345;
  EXPECT_EQ(VarDecFromCy(cy, &d), S_OK);
  EXPECT_EQ(Text(d), "-1.2345");
  // A date is a double counting days, and its fraction, here a quarter of a day, is kept.
  EXPECT_EQ(VarDecFromDate(45000.25, &d), S_OK);
  EXPECT_EQ(Text(d), "45000.25");
  EXPECT_EQ(VarDecFromDisp(nullptr, 0, &d), E_INVALIDARG);
}

TEST(OleDecimal, FromText) {
  struct Case { const char16_t* text; HRESULT hr; const char* result; };
  const Case cases[] = {
    {u"  -1,234.5600 ", S_OK, "-1234.5600"},
    {u"+.5", S_OK, "0.5"},
    {u"1e3", S_OK, "1000"},
    {u"1.5E-3", S_OK, "0.0015"},
    {u"0.33333333333333333333333333333333", S_OK, "0.3333333333333333333333333333"},
    {u"0.00000000000000000000000000005", S_OK, "0.0000000000000000000000000000"},  // tie: to even
    {u"0.000000000000000000000000000051", S_OK, "0.0000000000000000000000000001"},
    {u"79228162514264337593543950335", S_OK, "79228162514264337593543950335"},
    {u"79228162514264337593543950336", DISP_E_OVERFLOW, ""},
    {u"1e30", DISP_E_OVERFLOW, ""},
    {u"abc", DISP_E_TYPEMISMATCH, ""},
    {u"", DISP_E_TYPEMISMATCH, ""},
    {u"12x", DISP_E_TYPEMISMATCH, ""},
    {u"1e", DISP_E_TYPEMISMATCH, ""},
    {u"-", DISP_E_TYPEMISMATCH, ""},
  };
  // Commas group digits, and written zeros at the end count towards the scale. Decimals past the
  // 28th are rounded half to even: 5e-29 is exactly half of the last place and gives 0, while
  // 5.1e-29 gives 1e-28. Text that stops too early, like "1e" or "-", is a type mismatch, not a
  // zero.
  for (const Case& c : cases) {
    DECIMAL d{};
    ASSERT_EQ(VarDecFromStr(c.text, 0, 0, &d), c.hr) << c.result;
    if (c.hr == S_OK) {
      EXPECT_EQ(Text(d), c.result);
    }
  }
  DECIMAL d{};
  EXPECT_EQ(VarDecFromStr(nullptr, 0, 0, &d), E_INVALIDARG);
}

TEST(OleDecimal, AddAndSubtract) {
  // The sum takes the larger scale as long as its digits fit in 96 bits. Ten with 28 decimals
  // would need the integer 10^29, so one decimal is given up: 5e-28 is then a tie and goes to 0,
  // and 15e-28 goes to 2e-27. Next to kMax no decimal fits at all: adding 0.4 changes nothing,
  // while 0.5 rounds up past the limit.
  const OpCase cases[] = {
    {VarDecAdd, u"0.1", u"0.2", S_OK, "0.3"},
    {VarDecAdd, u"1.10", u"2.205", S_OK, "3.305"},
    {VarDecAdd, u"-5", u"5", S_OK, "0"},
    {VarDecAdd, u"-1.5", u"0.25", S_OK, "-1.25"},
    {VarDecSub, u"1", u"1.5", S_OK, "-0.5"},
    {VarDecSub, u"-1", u"-1", S_OK, "0"},
    {VarDecAdd, kMax, u"1", DISP_E_OVERFLOW, ""},
    {VarDecAdd, kMax, u"0.4", S_OK, "79228162514264337593543950335"},
    {VarDecAdd, kMax, u"0.5", DISP_E_OVERFLOW, ""},  // ...335.5 rounds to even: up
    {VarDecAdd, u"1", u"0.0000000000000000000000000001", S_OK, "1.0000000000000000000000000001"},
    // 29 digits do not fit with the 28th decimal: rounded half to even.
    {VarDecAdd, u"10", u"0.0000000000000000000000000005", S_OK, "10.000000000000000000000000000"},
    {VarDecAdd, u"10", u"0.0000000000000000000000000015", S_OK, "10.000000000000000000000000002"},
  };
  RunTable(cases, std::size(cases));
}

TEST(OleDecimal, MultiplyAndDivide) {
  // A product has the scales of both factors added, so 1.0 times 1.0 is 1.00, and anything past 28
  // decimals is rounded: 1e-32 becomes zero with 28 decimals. A quotient gets only the decimals it
  // needs, 0.25 for 1 / 4, and runs to 28 when it does not end. Dividing kMax by 0.1 overflows
  // because the result is ten times larger.
  const OpCase cases[] = {
    {VarDecMul, u"1.5", u"1.5", S_OK, "2.25"},
    {VarDecMul, u"1.0", u"1.0", S_OK, "1.00"},
    {VarDecMul, u"-3", u"0.5", S_OK, "-1.5"},
    {VarDecMul, u"0.0000000000000001", u"0.0000000000000001", S_OK, "0.0000000000000000000000000000"},
    {VarDecMul, kMax, u"2", DISP_E_OVERFLOW, ""},
    {VarDecMul, kMax, u"0.5", S_OK, "39614081257132168796771975168"},  // ...167.5 to even
    {VarDecDiv, u"1", u"3", S_OK, "0.3333333333333333333333333333"},
    {VarDecDiv, u"2", u"3", S_OK, "0.6666666666666666666666666667"},
    {VarDecDiv, u"10", u"3", S_OK, "3.3333333333333333333333333333"},
    {VarDecDiv, u"1", u"4", S_OK, "0.25"},
    {VarDecDiv, u"10", u"2", S_OK, "5"},
    {VarDecDiv, u"1.00", u"1", S_OK, "1.00"},
    {VarDecDiv, u"1", u"0.5", S_OK, "2"},
    {VarDecDiv, u"-7", u"2", S_OK, "-3.5"},
    {VarDecDiv, u"1", u"0", DISP_E_DIVBYZERO, ""},
    {VarDecDiv, kMax, u"0.1", DISP_E_OVERFLOW, ""},
  };
  RunTable(cases, std::size(cases));
}

TEST(OleDecimal, RoundFixAndInt) {
  struct Case { const char16_t* in; int decimals; const char* round; const char* fix; const char* floor; };
  const Case cases[] = {
    {u"2.5", 0, "2", "2", "2"},
    {u"3.5", 0, "4", "3", "3"},
    {u"-2.5", 0, "-2", "-2", "-3"},
    {u"2.5000001", 0, "3", "2", "2"},
    {u"-2.7", 0, "-3", "-2", "-3"},
    {u"-2.0", 0, "-2", "-2", "-2"},
    {u"-0.5", 0, "0", "0", "-1"},
    {u"2.55", 1, "2.6", "2", "2"},
    {u"2.45", 1, "2.4", "2", "2"},
    {u"1.23", 5, "1.23", "1", "1"},
  };
  // The three differ most on negative values: -2.5 rounds to -2, the even neighbour, Fix cuts it
  // towards zero to -2, and Int goes down to -3. Only Round takes a number of decimals; asking for
  // more than the value has leaves it as it is. A result of zero shows no minus sign.
  for (const Case& c : cases) {
    const DECIMAL d = Dec(c.in);
    DECIMAL r{};
    ASSERT_EQ(VarDecRound(&d, c.decimals, &r), S_OK);
    EXPECT_EQ(Text(r), c.round) << c.round;
    ASSERT_EQ(VarDecFix(&d, &r), S_OK);
    EXPECT_EQ(Text(r), c.fix) << c.fix;
    ASSERT_EQ(VarDecInt(&d, &r), S_OK);
    EXPECT_EQ(Text(r), c.floor) << c.floor;
  }
  const DECIMAL d = Dec(u"1.5");
  DECIMAL r{};
  EXPECT_EQ(VarDecRound(&d, -1, &r), E_INVALIDARG);
  EXPECT_EQ(VarDecAbs(&d, &r), S_OK);
  EXPECT_EQ(VarDecNeg(&d, &r), S_OK);
  EXPECT_EQ(Text(r), "-1.5");
  // Operand and result are the same object here, so the function must not clear the result before
  // it has read the operand.
  EXPECT_EQ(VarDecAbs(&r, &r), S_OK);
  EXPECT_EQ(Text(r), "1.5");
}

TEST(OleDecimal, Compare) {
  struct Case { const char16_t* a; const char16_t* b; HRESULT cmp; };
  const Case cases[] = {
    {u"1.0", u"1", VARCMP_EQ},      {u"-0", u"0", VARCMP_EQ},   {u"-1", u"0.5", VARCMP_LT},
    {u"2", u"1.99", VARCMP_GT},     {u"-2", u"-1.99", VARCMP_LT}, {kMax, u"0.0000000000000000000000000001", VARCMP_GT},
  };
  // Values are compared, not their stored form, so 1.0 equals 1 and -0 equals 0. Bringing kMax to
  // the 28 decimals of its partner takes far more than 96 bits, yet the comparison must not fail.
  for (const Case& c : cases) {
    const DECIMAL a = Dec(c.a), b = Dec(c.b);
    EXPECT_EQ(VarDecCmp(&a, &b), c.cmp);
  }
  const DECIMAL three = Dec(u"0.3");
  // The double is first cut to fifteen digits, as in VarDecFromR8, so 0.1 + 0.2 equals 0.3 here.
  EXPECT_EQ(VarDecCmpR8(&three, 0.1 + 0.2), VARCMP_EQ);
  EXPECT_EQ(VarDecCmpR8(&three, 0.31), VARCMP_LT);
  // 1e300 has no decimal form; its sign alone settles the order instead of an overflow error.
  EXPECT_EQ(VarDecCmpR8(&three, 1e300), VARCMP_LT);
  EXPECT_EQ(VarDecCmpR8(&three, -1e300), VARCMP_GT);
}

TEST(OleDecimal, ToIntegersRoundHalfToEvenAndCheckRange) {
  struct Case { const char16_t* in; HRESULT hr; LONG v; };
  const Case cases[] = {
    {u"2.5", S_OK, 2}, {u"3.5", S_OK, 4}, {u"-1.5", S_OK, -2},
    {u"2147483647.4", S_OK, 2147483647}, {u"2147483647.5", DISP_E_OVERFLOW, 0},
    {u"-2147483648.5", S_OK, -2147483647 - 1}, {u"-2147483649", DISP_E_OVERFLOW, 0},
  };
  // The range is checked after rounding. 2147483647.4 rounds down and fits, .5 goes to the even
  // 2147483648 and does not, while -2147483648.5 goes to the even -2147483648, which is the
  // smallest LONG.
  for (const Case& c : cases) {
    const DECIMAL d = Dec(c.in);
    LONG v = 0;
    ASSERT_EQ(VarI4FromDec(&d, &v), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(v, c.v);
    }
  }
  const DECIMAL big = Dec(u"-9223372036854775808");
  LONGLONG v = 0;
  EXPECT_EQ(VarI8FromDec(&big, &v), S_OK);
  EXPECT_EQ(v, std::numeric_limits<int64_t>::min());
  // The same digits without the minus sign are one above the largest 64-bit value.
  const DECIMAL tooBig = Dec(u"9223372036854775808");
  EXPECT_EQ(VarI8FromDec(&tooBig, &v), DISP_E_OVERFLOW);
}

TEST(OleDecimal, ScaleBeyondTwentyEightIsRefused) {
  DECIMAL d = Dec(u"1");
  // Set by hand, because Dec rounds text to 28 decimals and cannot produce such a value.
  d.scale = 29;
  DECIMAL r{};
  EXPECT_EQ(VarDecAdd(&d, &d, &r), E_INVALIDARG);
  double v;
  EXPECT_EQ(VarR8FromDec(&d, &v), E_INVALIDARG);
}

TEST(OleDecimal, TextHasNoTrailingZeroDecimals) {
  // Bstr is used directly since Text would put the dropped zeros back. Zeros before the point, as
  // in 120, must stay.
  EXPECT_EQ(Bstr(Dec(u"1.50")), "1.5");
  EXPECT_EQ(Bstr(Dec(u"-2.000")), "-2");
  EXPECT_EQ(Bstr(Dec(u"0.0000000000000000000000000000")), "0");
  EXPECT_EQ(Bstr(Dec(u"-0.05")), "-0.05");
  EXPECT_EQ(Bstr(Dec(u"120")), "120");
}
