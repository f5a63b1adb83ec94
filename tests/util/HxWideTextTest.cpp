/*
 * Pins the wide-text helpers to exact results: conversion between UTF-8 and UTF-16, comparison and
 * search without case, trimming, and number parsing. Several helpers come in an ASCII-only form
 * and a wider one, and the tests use accented or full-width letters to keep the two apart. The
 * parsers report through an optional argument how many units they used, which is checked beside
 * the value. Doubles are compared with strtod itself.
 */
#include "util/HxWideText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

TEST(HxWideText, Utf8RoundTripJoinsSurrogatePairs) {
  // One character for each UTF-8 length: a takes one byte, é two, あ three, and the surrogate pair
  // four as a single character.
  const std::u16string text = u"a\u00E9\u3042\U0001F600z";
  const std::string utf8 = HxUtf8FromU16(text);
  EXPECT_EQ(utf8, "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z");
  EXPECT_EQ(HxU16FromUtf8(utf8), text);
}

TEST(HxWideText, BadUtf8BecomesReplacementCharacters) {
  struct Case { std::string in; std::u16string out; };
  // A sequence cut short but valid so far becomes one replacement, as with E3 81. Where the second
  // byte can never follow the first, each byte becomes its own: ED A0 BD gives three.
  const Case cases[] = {
    {"\xFF", u"\uFFFD"},
    {"a\xC3", u"a\uFFFD"},                  // cut off at the end
    {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong
    {"\xED\xA0\xBD", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
    {"\xE3\x81", u"\uFFFD"},                 // truncated three-byte sequence
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(HxU16FromUtf8(c.in), c.out);
}

TEST(HxWideText, LoneSurrogateEncodesAsReplacement) {
  EXPECT_EQ(HxUtf8FromU16(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");
  // The literal is split because a is a hex digit and would be read as part of the escape.
  EXPECT_EQ(HxUtf8FromU16(std::u16string{char16_t(0xDE00), u'a'}), "\xEF\xBF\xBD" "a");
}

TEST(HxWideText, AsciiHelpers) {
  EXPECT_EQ(HxU16FromAscii("Kvt7App"), u"Kvt7App");
  EXPECT_EQ(HxAsciiFromU16(u"a\u3042b"), "a?b");
  EXPECT_EQ(HxWcsLen(nullptr), 0u);
  EXPECT_EQ(HxWcsLen(u"abc"), 3u);
  EXPECT_TRUE(HxView(nullptr).empty());
}

TEST(HxWideText, NoCaseCompareFoldsOnlyAsciiInTheSimpleForm) {
  EXPECT_EQ(HxCompareNoCase(u"ABC", u"abc"), 0);
  EXPECT_LT(HxCompareNoCase(u"abc", u"ABD"), 0);
  // A text that is a prefix of the other comes first.
  EXPECT_LT(HxCompareNoCase(u"ab", u"ABC"), 0);
  EXPECT_GT(HxCompareNoCase(u"b", u"A"), 0);
  // Folding to lower case puts '_' (0x5F) before letters.
  EXPECT_LT(HxCompareNoCase(u"_", u"A"), 0);
  // The plain form leaves É and é different; the Simple form below folds them, and full-width
  // letters too.
  EXPECT_NE(HxCompareNoCase(u"\u00C9", u"\u00E9"), 0);
  EXPECT_EQ(HxCompareNoCaseSimple(u"\u00C9T\u00C9", u"\u00E9t\u00E9"), 0);
  EXPECT_EQ(HxCompareNoCaseSimple(u"\uFF21", u"\uFF41"), 0);  // full-width A / a
  EXPECT_TRUE(HxEqualsNoCase(u"Layer", u"LAYER"));
  EXPECT_FALSE(HxEqualsNoCase(u"Layer", u"LAYERS"));
}

TEST(HxWideText, FindNoCase) {
  // (With util/HxTextMatch.h in sight too, two pointers would pick its pointer form.)
  EXPECT_EQ(HxFindNoCase(std::u16string_view(u"C:\\Maps\\Tokyo.KVT"), u".kvt"), 13u);
  // The search starts at 1, so the match at 0 is passed over and the one at 3 is found.
  EXPECT_EQ(HxFindNoCase(u"abcABC", u"abc", 1), 3u);
  EXPECT_EQ(HxFindNoCase(std::u16string_view(u"abc"), u"abcd"), std::u16string_view::npos);
  // An empty pattern is found at the start position itself, but a start beyond the end of the text
  // finds nothing.
  EXPECT_EQ(HxFindNoCase(u"abc", u"", 2), 2u);
  EXPECT_EQ(HxFindNoCase(u"abc", u"a", 4), std::u16string_view::npos);
}

TEST(HxWideText, PrefixSuffixAndReplace) {
  EXPECT_TRUE(HxStartsWith(u"http://x", u"http:"));
  EXPECT_FALSE(HxStartsWith(u"htt", u"http:"));
  EXPECT_TRUE(HxStartsWithNoCase(u"HTTP://x", u"http:"));
  EXPECT_TRUE(HxEndsWith(u"a.kvt", u".kvt"));
  EXPECT_TRUE(HxEndsWithNoCase(u"a.KVT", u".kvt"));
  EXPECT_FALSE(HxEndsWithNoCase(u"kvt", u".kvt"));
  std::u16string s = u"a--b--c";
  EXPECT_EQ(HxReplaceAll(s, u"--", u"-"), 2);
  EXPECT_EQ(s, u"a-b-c");
  // An empty pattern would match everywhere, so it replaces nothing.
  EXPECT_EQ(HxReplaceAll(s, u"", u"x"), 0);
}

TEST(HxWideText, CaseMapping) {
  std::u16string s = u"Ab\u00E9\uFF41";
  // Only ASCII letters change here; é and the full-width letter wait for HxMakeUpper.
  HxMakeUpperAscii(s);
  EXPECT_EQ(s, u"AB\u00E9\uFF41");
  HxMakeUpper(s);
  EXPECT_EQ(s, u"AB\u00C9\uFF21");
  HxMakeLower(s);
  EXPECT_EQ(s, u"ab\u00E9\uFF41");
}

TEST(HxWideText, Trim) {
  EXPECT_EQ(HxTrimView(u" \t a b \r\n"), u"a b");
  EXPECT_EQ(HxTrimLeftView(u"  a "), u"a ");
  EXPECT_EQ(HxTrimRightView(u"  a "), u"  a");
  EXPECT_EQ(HxTrimView(u"   "), u"");
  EXPECT_EQ(HxTrimView(u"\u3000a\u3000"), u"\u3000a\u3000");  // C-locale white space only
  EXPECT_EQ(HxTrimView(u"\"q\"", u"\""), u"q");
  EXPECT_EQ(HxTrimView(u"xxx", u"x"), u"");
  std::u16string s = u"  name\t";
  HxTrim(s);
  EXPECT_EQ(s, u"name");
  // U+3000 counts as a space here although trimming leaves it in place, so the two must not be
  // taken as interchangeable.
  EXPECT_TRUE(HxIsSpaceWide(0x3000));
  EXPECT_FALSE(HxIsSpaceWide(u'a'));
}

TEST(HxWideText, BackslashNBecomesALineFeed) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"one\\ntwo", u"one\ntwo"},
      {u"end\\", u"end\\"},
      {u"\\n\\n", u"\n\n"},
      {u"a\\b", u"a\\b"},
      {u"", u""},
  };
  for (Case& c : cases) {
    std::u16string s = c.in;
    EXPECT_EQ(HxUnescapeNewlines(s), c.out);
    // The second overload works on a terminated buffer, so the same cases run through both. A
    // backslash at the very end has nothing after it and stays as it is.
    std::u16string buffer = c.in;
    buffer.push_back(0);
    EXPECT_EQ(std::u16string(HxUnescapeNewlines(buffer.data())), c.out);
  }
}

TEST(HxWideText, IntegerParsingFollowsStrtol) {
  struct Case { const char16_t* text; int base; long long value; size_t used; };
  // The used count covers leading spaces and the sign: "  -17xyz" uses 5. "0x" with no hex digit
  // after it is just the number 0, using 1 unit. Base 0 picks the base from the prefix, so 017 is
  // octal, 8 + 7 = 15. A base of 1 is invalid and uses nothing.
  const Case cases[] = {
    {u"42", 10, 42, 2},
    {u"  -17xyz", 10, -17, 5},
    {u"+8", 10, 8, 2},
    {u"0-3", 10, 0, 1},
    {u"5-3", 10, 5, 1},
    {u"-", 10, 0, 0},
    {u"abc", 10, 0, 0},
    {u"", 10, 0, 0},
    {u"0x1F", 16, 31, 4},
    {u"1f", 16, 31, 2},
    {u"0x", 16, 0, 1},
    {u"0x1F", 0, 31, 4},
    {u"017", 0, 15, 3},
    {u"0xg", 0, 0, 1},
    {u"101", 2, 5, 3},
    {u"12", 1, 0, 0},
    {u"\uFF11", 10, 0, 0},  // full-width digits are not digits here
  };
  for (const Case& c : cases) {
    // Starts at 99 so that a count left unset is noticed.
    size_t used = 99;
    EXPECT_EQ(HxStrToI64(c.text, &used, c.base), c.value) << static_cast<int>(c.text[0]);
    EXPECT_EQ(used, c.used);
  }
}

TEST(HxWideText, IntegerParsingSaturates) {
  // The limits are those of 32 bits even where the platform's long is wider.
  EXPECT_EQ(HxStrToL(u"2147483647"), 2147483647);
  EXPECT_EQ(HxStrToL(u"2147483648"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(HxStrToL(u"-2147483648"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(HxStrToL(u"-2147483649"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(HxStrToI64(u"9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(HxStrToI64(u"99999999999999999999999"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(HxStrToI64(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(HxStrToI64(u"-99999999999999999999999"), std::numeric_limits<int64_t>::min());
  // As with strtoul, a minus sign negates the value within the type, so -1 wraps to the maximum.
  // The next case reaches the same number by saturating.
  EXPECT_EQ(HxStrToUL(u"-1"), 0xFFFFFFFFu);
  EXPECT_EQ(HxStrToUL(u"4294967296"), 0xFFFFFFFFu);
  EXPECT_EQ(HxStrToUL(u"FFFFFFFF", nullptr, 16), 0xFFFFFFFFu);
  EXPECT_EQ(HxStrToUI64(u"18446744073709551615"), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(HxStrToUI64(u"18446744073709551616"), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(HxToInt(u" 12abc"), 12);
}

TEST(HxWideText, DoubleParsingMatchesStrtodInTheCLocale) {
  const char16_t* texts[] = {u"0.1", u"-2.5e-3", u"1e308", u"1e400", u"  .5", u"3.", u"1e", u"1e+", u"0x1p3",
                             u"inf", u"-Infinity", u"123456789012.345", u"4.9e-324", u"1,5"};
  for (const char16_t* t : texts) {
    const std::string narrow = HxAsciiFromU16(t);
    char* end = nullptr;
    // strtod follows the process locale, so this comparison relies on the C locale, where "1,5"
    // stops at the comma. The texts are ASCII, so the byte offset of end equals a count of units.
    const double expected = std::strtod(narrow.c_str(), &end);
    size_t used = 0;
    EXPECT_EQ(HxStrToD(t, &used), expected) << narrow;
    EXPECT_EQ(used, static_cast<size_t>(end - narrow.c_str())) << narrow;
  }
  size_t used = 7;
  // NaN is unequal even to itself, so it cannot go in the table above.
  EXPECT_TRUE(std::isnan(HxStrToD(u"nan", &used)));
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(HxStrToD(u"x1", &used), 0.0);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(HxStrToD(u"2.5\u3042"), 2.5);
  // 302 characters, to show that a long number is not cut at some fixed length.
  EXPECT_EQ(HxToDouble(std::u16string(300, u'1') + u".5"), std::strtod((std::string(300, '1') + ".5").c_str(), nullptr));
}
