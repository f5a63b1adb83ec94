/*
 * Checks the number writers and the tolerant readers against tables of fixed cases, then compares
 * HxParseNumber with the general reader HxStrToD on random texts. The tables hold the edge rules:
 * where the exponent form starts, how a minus uses up room, what ends a scan, and what null or an
 * empty text gives.
 */
#include "util/HxNumber.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "util/HxWideText.h"

namespace {

// Narrows unit by unit, which is right for ASCII alone; the texts passed to it here are digits,
// signs and plain letters.
std::string A(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

// The integer part, with its minus, and the decimals share fifteen places; the point is not
// counted. So 123456789012.345 keeps three decimals, while its negative uses 13 places and keeps
// two. Magnitudes above 1e15 take the exponent form, but 1e15 itself does not. Results that round
// to zero lose their minus.
TEST(HxFormatNumber, ShortestTextWithinFifteenCharacters) {
  struct Case { double x; int decimals; const char* text; };
  const Case cases[] = {
    {0.0, 3, "0"},
    {-0.0, 3, "0"},
    {1e-200, 3, "0"},
    {-1e-200, 3, "0"},
    {-0.0004, 3, "0"},
    {0.0004, 3, "0"},
    {0.0004, 4, "0.0004"},
    {2e-10, 15, "0.0000000002"},
    {5e-11, 15, "5.000000000000000e-11"},
    {1e15, 3, "1000000000000000"},
    {2e15, 3, "2.000000000000000e+15"},
    {-2e15, 3, "-2.000000000000000e+15"},
    {1234.5678, 2, "1234.57"},
    {1234.5, 3, "1234.5"},
    {2.0, 5, "2"},
    {123456789012.345, 6, "123456789012.345"},
    {-123456789012.345, 6, "-123456789012.35"},
    {0.1 + 0.2, 15, "0.3"},
    {1234.5678, 0, "1235"},
    {1234.5678, -2, "1235"},
    {-7.25, 1, "-7.2"},   // the C library's tie rule on the double 7.25
    {100.0, 2, "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(A(HxFormatNumber(c.x, c.decimals)), c.text) << c.x << " " << c.decimals;
}

TEST(HxFormatNumber, NanAndInfinitiesGoToTheCLibrary) {
  EXPECT_EQ(A(HxFormatNumber(std::numeric_limits<double>::infinity(), 2)), "                 inf");
  // The minus takes one of the padding blanks, so both infinities have the same length. NaN has no
  // padding.
  EXPECT_EQ(A(HxFormatNumber(-std::numeric_limits<double>::infinity(), 2)), "                -inf");
  EXPECT_EQ(A(HxFormatNumber(std::numeric_limits<double>::quiet_NaN(), 2)), "nan");
}

TEST(HxFormatDecimals, ExactDecimalsAfterNudging) {
  EXPECT_EQ(A(HxFormatDecimals(0.1 + 0.2, 17)), "0.29999999999999999");  // the double nearest 0.3, not 0.30000000000000004
  EXPECT_EQ(A(HxFormatDecimals(1.5, 3)), "1.500");
  EXPECT_EQ(A(HxFormatDecimals(-2.0, 0)), "-2");
}

// The minus is not a digit of a group, so -123 gets no comma. A tiny value such as 1e-11 stays in
// fixed form here, unlike in HxFormatNumber, while 2e15 still goes to the exponent form without
// groups.
TEST(HxFormatFixed, GroupsOfThreeIntegerDigits) {
  struct Case { double x; int decimals; const char* text; };
  const Case cases[] = {
    {1234567.891, 2, "1,234,567.89"},
    {999, 0, "999"},
    {-12345, 0, "-12,345"},
    {-123, 0, "-123"},
    {-1234567.5, 1, "-1,234,567.5"},
    {1e-11, 2, "0.00"},
    {1.5, 3, "1.500"},
    {123456, 0, "123,456"},
    {1000, -1, "1,000"},
    {2e15, 2, "2.000000000000000e+15"},
  };
  for (const Case& c : cases) EXPECT_EQ(A(HxFormatFixedText(c.x, c.decimals)), c.text) << c.x;
}

TEST(HxFormatFixed, SmallBufferIsCutAndTerminated) {
  // Room for five characters and the terminator: "1,234,567" is cut after "1,234".
  char16_t buf[6];
  EXPECT_EQ(HxFormatFixed(buf, 1234567.0, 0, 6), buf);
  EXPECT_EQ(std::u16string(buf), u"1,234");
}

TEST(HxFormatFixed, HugeDecimalCountsAreBounded) {
  const std::u16string s = HxFormatDecimals(1.0, 4000000000u);
  // The 2 counts the "1" and the point; the decimals stop at the bound.
  EXPECT_EQ(s.size(), 2 + kHxMaxFormatDecimals);
}

// Commas are skipped as group marks. A denominator that is zero or negative is ignored, so "3/0"
// and "3/-2" both give the numerator 3.
TEST(HxParseNumber, GroupsAndFractions) {
  struct Case { const char16_t* text; double v; };
  const Case cases[] = {
    {u"1,234.5", 1234.5}, {u"3/4", 0.75}, {u"3/0", 3}, {u"3/-2", 3}, {u"", 0}, {u"abc", 0},
    {u"  -2.5e3", -2500}, {u"1,000,000", 1e6},
  };
  for (const Case& c : cases) EXPECT_EQ(HxParseNumber(c.text), c.v);
  EXPECT_EQ(HxParseNumber(nullptr), 0);
}

TEST(HxParseFraction, PacksDenominatorHighAndNumeratorLow) {
  const int64_t f = HxParseFraction(u"1/-100");
  // The minus of the denominator moves to the numerator. The low half is then all ones, and must
  // not spill into the high half, which still has to read 100.
  EXPECT_EQ(static_cast<int32_t>(f & 0xFFFFFFFF), -1);
  EXPECT_EQ(static_cast<int32_t>(f >> 32), 100);
  const int64_t g = HxParseFraction(u"//3//4");
  EXPECT_EQ(static_cast<int32_t>(g & 0xFFFFFFFF), 3);
  EXPECT_EQ(static_cast<int32_t>(g >> 32), 4);
  EXPECT_EQ(HxParseFraction(u"12"), 0);
  EXPECT_EQ(HxParseFraction(u"12/"), 0);
  EXPECT_EQ(HxParseFraction(nullptr), 0);
}

// Anything before the first digit is skipped, and a minus on the way counts. A value that is still
// 0 does not end the scan, so "0-3" gives -3; once it is nonzero the next foreign character does,
// so "5-3" gives 5.
TEST(HxParseInt, TolerantScanTable) {
  struct Case { const char16_t* text; int32_t v; };
  const Case cases[] = {
    {u"--5", -5}, {u"0-3", -3}, {u"5-3", 5}, {u"12abc34", 12}, {u"abc12", 12},
    {u"  42 ", 42}, {u"", 0}, {u"x", 0}, {u"-0", 0}, {u"4294967296", 0},  // wraps in 32 bits
  };
  for (const Case& c : cases) {
    const std::u16string w(c.text);
    EXPECT_EQ(HxParseIntW(c.text, static_cast<int>(w.size())), c.v) << A(w);
    const std::string n = A(w);
    EXPECT_EQ(HxParseIntA(n.c_str(), static_cast<int>(n.size())), c.v) << n;
  }
  // The count limits the scan, not the terminator: three characters give 123.
  EXPECT_EQ(HxParseIntW(u"12345", 3), 123);
  EXPECT_EQ(HxParseInt64W(u"9000000000", 10), 9000000000LL);
  EXPECT_EQ(HxParseInt64A("-9000000000", 11), -9000000000LL);
  EXPECT_EQ(HxParseIntW(nullptr, 5), 0);
  EXPECT_EQ(HxParseIntW(u"5", -1), 0);
}

TEST(HxParseHex, HexadecimalScans) {
  EXPECT_EQ(HxHexToIntW(u"0x1A"), 26u);  // the "0" is a digit, the "x" skipped
  EXPECT_EQ(HxHexToIntW(u"ff"), 255u);
  EXPECT_EQ(HxHexToIntW(u"FFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(HxHexToIntA("1a2B"), 0x1A2Bu);
  EXPECT_EQ(HxParseHexW(u"ABCDEF", 2), 0xABu);
  EXPECT_EQ(HxParseHex64A("123456789abcdef0", 16), 0x123456789ABCDEF0ull);
  // The digits are read as 16 and then negated in 64 bits.
  EXPECT_EQ(HxHexToInt64W(u"-10"), static_cast<uint64_t>(-16));
  EXPECT_EQ(HxHexToIntW(nullptr), 0u);
}

// After a "#" the text runs red, green, blue, while a color value holds red in its lowest byte, so
// "#102030" reads as 0x302010. Without the "#" the digits are the value itself. A fourth, highest
// byte such as 0x80 stays in place both ways.
TEST(HxColorText, HashFormsExchangeRedAndBlue) {
  EXPECT_EQ(HxParseColorText(u"#102030"), 0x302010u);
  EXPECT_EQ(HxParseColorText(u"102030"), 0x102030u);
  EXPECT_EQ(HxParseColorText(u"#80102030"), 0x80302010u);
  EXPECT_EQ(HxParseColorText(u""), 0u);
  EXPECT_EQ(HxParseColorText(nullptr), 0u);
  EXPECT_EQ(A(HxColorHexText(RGB(0x10, 0x20, 0x30))), "#102030");
  EXPECT_EQ(A(HxColorHexText(RGB(0x10, 0x20, 0x30) | 0x80000000u)), "#80102030");
  EXPECT_EQ(A(HxColorHexText(RGB(0xAB, 0xCD, 0xEF))), "#abcdef");
  EXPECT_EQ(HxParseColorText(HxColorHexText(0x7F123456u).c_str()), 0x7F123456u);
}

TEST(HxFieldText, TrailingBlanksAndIdeographicSpacesGo) {
  const char field[] = {'A', 'B', 'C', ' ', ' ', '\x81', '\x40'};
  char dest[8];
  EXPECT_STREQ(HxFieldTextA(field, 7, dest), "ABC");
  // A double-byte space between letters stays; only the run at the end goes.
  const char inner[] = {'A', '\x81', '\x40', 'B', ' '};
  // The literal is split because "\x40B" would be read as one longer hexadecimal escape.
  EXPECT_STREQ(HxFieldTextA(inner, 5, dest), "A\x81\x40" "B");
  char16_t wdest[8];
  const char16_t wfield[] = {u'地', u' ', u'\u3000', u' '};
  EXPECT_EQ(std::u16string(HxFieldTextW(wfield, 4, wdest)), u"地");
  EXPECT_EQ(std::u16string(HxFieldTextW(wfield, 0, wdest)), u"");
}

TEST(HxFieldText, FieldsAsDoubles) {
  // Five characters cover " 12.5", so the letters behind them are outside the field.
  EXPECT_EQ(HxFieldToDoubleA(" 12.5xyz", 5), 12.5);
  EXPECT_EQ(HxFieldToDoubleA("  -3.25  ", 9), -3.25);
  EXPECT_EQ(HxFieldToDoubleW(u"  7.75", 6), 7.75);
  EXPECT_EQ(HxFieldToDoubleW(u"123", 2), 12);
  EXPECT_EQ(HxFieldToDoubleA(nullptr, 4), 0);
}

// Plain decimal texts take a shorter way than strtod: 400,000 of every
// shape (short and long, 17 significant digits and more, halfway cases,
// signs, leading zeros) and the texts the short way turns down give the same
// bits as the general reading.
TEST(HxParseNumber, PlainDecimalsReadAsTheGeneralPathReadsThem) {
  std::mt19937_64 random(20261218);
  auto digits = [&](int n) {
    std::u16string d;
    for (int i = 0; i < n; ++i) d.push_back(static_cast<char16_t>(u'0' + random() % 10));
    return d;
  };
  auto same = [](const std::u16string& text) {
    const double fast = HxParseNumber(text.c_str()), general = HxStrToD(text);
    // Compares bits, so -0 differs from 0 and a NaN can match itself, neither of which == would
    // give.
    return std::bit_cast<uint64_t>(fast) == std::bit_cast<uint64_t>(general);
  };
  int mismatches = 0;
  for (int i = 0; i < 400000 && mismatches < 10; ++i) {
    std::u16string text = random() % 4 == 0 ? u"-" : u"";
    // Up to 20 digits on either side of the point, so many texts carry more digits than a double
    // can hold.
    text += digits(1 + static_cast<int>(random() % 20));
    if (random() % 3 != 0) text += u"." + digits(1 + static_cast<int>(random() % 20));
    if (!same(text)) {
      ++mismatches;
      ADD_FAILURE() << std::string(text.begin(), text.end());
    }
  }
  // 9007199254740993 is 2^53 + 1, exactly halfway between two doubles. The later entries are
  // shapes that are not plain decimals, such as signs with blanks, exponents, hexadecimal, two
  // points and names.
  const char16_t* edges[] = {u"0", u"-0", u"00012.50", u"9007199254740993", u"0.1", u"2.2250738585072011e-308",
                             u"179769313486231570000000000000000000000", u"0.000000000000000000000000000001",
                             u"5.", u".5", u"+5", u" 5", u"5 ", u"1e3", u"0x10", u"-", u"1.2.3", u"inf", u"nan"};
  for (const char16_t* e : edges) EXPECT_TRUE(same(e)) << std::string(e, e + std::char_traits<char16_t>::length(e));
}
