// The text, date and numeral functions of calculations, each through a
// compiled expression on a small table.
#include <gtest/gtest.h>

#include <string>

#include "../KvtCalcTestTable.h"
#include "db/KvtDbDate.h"

using namespace calctest;

// Every row is a one-line case: its expression is evaluated on a new CalcTable through Eval, and
// the result's kind, number and text are held against the row. Results carry number and text side
// by side, so a text such as '123' must also answer 123, and a calculated number must also show
// its text. Expected texts with a bar come from expressions that join '|' to the end, which makes
// an empty result visible as a text holding the bar alone.
TEST(KvtCalcText, FunctionTable) {
  struct Row {
    const char16_t* def;
    // Checked for every row, even where number and text are both left out.
    int kind;
    double number;         // NAN: not checked
    const char16_t* text;  // null: not checked
  } rows[] = {
      {u"left('日本語', 2)", kText, 0, u"日本"},
      {u"left('a\U0001F600b', 2)", kText, 0, u"a\U0001F600"},
      {u"right('a\U0001F600b', 2)", kText, 0, u"\U0001F600b"},
      {u"len('a\U0001F600')", kText, 3, u"3"},
      {u"left('123456', 3)", kText, 123, u"123"},
      {u"left('abc', 0) & '|'", kText, NAN, u"|"},
      {u"mid('abcdef', 1, 2)", kText, 0, u"bc"},
      {u"mid('abc', 5, 2) & '|'", kText, NAN, u"|"},
      {u"find('abab', 'ab', 2)", kText, 2, u"2"},
      {u"find('aaa', 'aa', 2)", kText, 1, u"1"},
      {u"find('abc', 'x', 1)", kText, -1, u"-1"},
      {u"find('\U0001F600ab', 'ab', 1)", kText, 1, u"1"},
      {u"findr('abab', 'ab', 1)", kText, 2, u"2"},
      {u"findr('abab', 'ab', 3)", kText, -1, u"-1"},
      {u"Rept('ab', 2)", kText, NAN, u"ababab"},
      {u"Repeat('ab', 2)", kText, NAN, u"abab"},
      {u"Repeat('ab', 0) & '|'", kText, NAN, u"|"},
      {u"Repeat('', 1e18) & Rept('', 1e30) & '|'", kText, NAN, u"|"},
      {u"ToRoman(1987)", kText, 1987, u"\uFF2D\uFF23\uFF2D\uFF2C\u2169\u2169\u2169\u2166"},
      {u"ToRoman(4000)", kText, 4000, u"4000"},
      {u"ToKansuji(123, 0)", kText, 123, u"百二拾三"},
      {u"ToKansuji(123, 1)", kText, 123, u"壱百弐拾参"},
      {u"ToKansuji(10, 0)", kText, 10, u"拾"},
      // A zero in the place of 万 or 億 keeps the unit while its group holds a digit.
      {u"ToKansuji(200000, 0)", kText, 200000, u"二拾万"},
      {u"ToKansuji(200000, 1)", kText, 200000, u"弐拾万"},
      {u"ToKansuji(10000000, 0)", kText, 10000000, u"千万"},
      {u"ToKansuji(120000000, 0)", kText, 120000000, u"億二千万"},
      {u"ToKansuji(300000005, 0)", kText, 300000005, u"三億五"},
      {u"ToKansuji(1020000, 0)", kText, 1020000, u"百二万"},
      {u"ToKansuji(0, 0) & '|'", kText, NAN, u"|"},
      {u"ToKansuji(3.5, 0-1)", kText, 3.5, u"三・五"},
      {u"BIT('A5')", kText, NAN, u"0000 0000 0000 0000 0000 0000 1010 0101 "},
      {u"currency(1234567.891, 2)", kText, NAN, u"1,234,567.89"},
      {u"currency(-1234, 0)", kText, NAN, u"-1,234"},
      {u"hex(255)", kText, NAN, u"FF"},
      {u"chr(65)", kText, NAN, u"A"},
      {u"asc('A')", kText, 65, u"65"},
      {u"asc('\U0001F600')", kText, (0xD83D * 256) | 0xDE00, nullptr},
      {u"comp('a', 'b') + compi('ABC', 'abc')*10 + comp('b', 'a')*100", kText, 99, nullptr},
      {u"ucase('abC1') & lcase('XyZ')", kText, NAN, u"ABC1xyz"},
      {u"TrimLeft('\u3000 a ') & '|' & TrimRight(' a \u3000') & '|'", kText, NAN, u"a | a|"},
      {u"Replace('a-b-c', '-', '+') & Replace('abc', '', 'x')", kText, NAN, u"a+b+cabc"},
      {u"TokenReplace(',,a,;b;', ',;', '/')", kText, NAN, u"a/b"},
      {u"NumToZen('a1') & NumToHan('２b')", kText, NAN, u"a１2b"},
      {u"ftostr(3.14159, 2)", kText, 3.14, u"3.14"},
      {u"ftostrfix(2.5, 3)", kText, 2.5, u"2.500"},
      // Decimal counts are taken as 0 to 340.
      {u"ftostrfix(2.6, 0-2)", kText, 3, u"3"},
      {u"len(ftostrfix(1, 340)) & ' ' & len(ftostrfix(1, 341))", kText, NAN, u"342 342"},
      {u"currency(1234.6, 0-1)", kText, NAN, u"1,235"},
      {u"date(2024, 2, 30)", kNum, 2958466, nullptr},
      {u"date(2024, 0, 0) - date(2024, 1, 1)", kNum, 0, u"0"},
      {u"datetimeadd(date(2024, 1, 31), 1, 1) - date(2024, 2, 29)", kNum, 0, u"0"},
      {u"datetimediff(date(2024, 3, 1), date(2024, 1, 1), 2)", kNum, 60, u"60"},
      {u"datetimediff(date(2024, 1, 1), date(2024, 3, 1), 2)", kNum, -60, u"-60"},
      {u"datetimediff(date(2020, 6, 1), date(2024, 5, 31), 0)", kNum, -3, u"-3"},
      {u"datetimediff(datetime(2024, 1, 1, 12, 0, 0), date(2024, 1, 1), 3)", kNum, 12, u"12"},
      {u"weekday(date(2024, 1, 7))", kNum, 1, u"1"},
      {u"weekday(0)", kNum, 0, u"0"},
      {u"year(date(2024, 5, 6))*10000 + month(date(2024, 5, 6))*100 + day(date(2024, 5, 6))", kNum, 20240506,
       nullptr},
      {u"hour(datetime(2024, 1, 1, 13, 14, 15))*10000 + minute(time(13, 14, 15))*100 + second(time(13, 14, 15))",
       kNum, 131415, nullptr},
      {u"time(12, 0, 0)", kNum, 0.5, u"0.5"},
      {u"decadd('0.1', '0.2')", kText, 0.3, u"0.3"},
      {u"decdiv('1', '0') & '|'", kText, NAN, u"|"},
      {u"decmul('1.5', 'x') & '|'", kText, NAN, u"|"},
      {u"UrlEncode('a b/~-')", kText, NAN, u"a%20b%2F%7E-"},
      // Both bytes of a double-byte character are escaped, a trail byte that reads as a letter too.
      {u"UrlEncode('アa')", kText, NAN, u"%83%41a"},
      {u"mbslen('aあ')", kText, 3, u"3"},
      {u"ToZen('A1ｱｶﾞ')", kText, NAN, u"Ａ１アガ"},
      {u"ToHan('Ａ１アガあー')", kText, NAN, u"A1ｱｶﾞｱ-"},
      {u"ToHan2('Ａガあ')", kText, NAN, u"Aｶﾞあ"},
      {u"comp2('ABC', 'ａｂｃ') + comp2('abc', 'abd')*10", kText, 10, u"10"},
      {u"eq($Date, floor($Date)) + lt($Time, 1)*10 + ge($Time, 0)*100", kNum, 111, u"111"},
  };
  // Positions in find and findr start at 0 and count a surrogate pair as one character, while len
  // counts UTF-16 units and gives 3 for 'a' plus a pair. The third argument picks the occurrence,
  // and overlapping ones count: find('aaa', 'aa', 2) is 1. Rept adds copies to the first one,
  // Repeat gives the total, so a count of 2 makes "ababab" and "abab". The comp row adds -1, 0 *
  // 10 and 1 * 100 to reach 99.
  for (const Row& row : rows) {
    // A new table for each row keeps one expression from influencing the next.
    CalcTable c;
    const Result r = Eval(c, row.def, kB);
    const std::u16string def(row.def);
    // Each UTF-16 unit is narrowed to one char for the failure message, so only the ASCII part of
    // an expression stays readable there.
    const std::string what(def.begin(), def.end());
    EXPECT_EQ(r.kind, row.kind) << what;
    // A NAN expectation has to be skipped, because a comparison with NaN fails whatever the result
    // is.
    if (!std::isnan(row.number)) {
      // The tolerance is for values such as 0.3 and 3.14, which binary doubles hold only
      // approximately.
      EXPECT_NEAR(r.number, row.number, 1e-9) << what;
    }
    // A null pointer must not reach the u16string constructor below.
    if (row.text) {
      EXPECT_EQ(r.text, std::u16string(row.text)) << what;
    }
  }
}

TEST(KvtCalcText, WeekdayNames) {
  CalcTable c;
  // 7 January 2024 is a Sunday, and days count from Sunday as 1, so the result carries the number
  // 1 beside the name.
  const Result sunday = Eval(c, u"weekdaystr(date(2024, 1, 7))", kB);
  EXPECT_EQ(sunday.kind, kText);
  EXPECT_EQ(sunday.number, 1);
  // Either language of the name passes.
  EXPECT_TRUE(sunday.text == u"日曜" || sunday.text == u"Sun");
  // Day 0 has no name, so only the joined bar is left.
  const Result none = Eval(c, u"weekdaystr(0) & '|'", kB);
  EXPECT_EQ(none.text, u"|");
}

TEST(KvtCalcText, RepeatStopsBelowTheValueLength) {
  CalcTable c;
  // 100000 copies of three units ask for 300000 units, more than a value holds.
  const Result r = Eval(c, u"Repeat('abc', 100000)", kB);
  ASSERT_EQ(r.kind, kText);
  // The text ends exactly two units below the capacity, so the limit counts units and the test
  // follows KvtCalcTextCapacity() if that changes.
  EXPECT_EQ(r.text.size(), static_cast<size_t>(KvtCalcTextCapacity() - 2));
}
