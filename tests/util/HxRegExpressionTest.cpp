/*
 * Sets a pattern on an object, searches a text with it and reads the position of the match back
 * from the same object. The mode given at construction decides whether the match found is
 * accepted, and the position stays readable when it is not.
 */
#include "util/HxRegExpression.h"

#include <gtest/gtest.h>

TEST(HxRegExpression, ModesJudgeTheFirstMatch) {
  struct Case { int mode; const char16_t* pattern; const char16_t* text; int match; int start; int length; };
  // In the second row "cd" is found at 2 and rejected by mode 1, yet 2 and 2 are still reported.
  // Positions count UTF-16 units.
  const Case cases[] = {
    {0, u"cd", u"abcd", 1, 2, 2},
    {1, u"cd", u"abcd", 0, 2, 2},
    {1, u"ab", u"abcd", 1, 0, 2},
    {2, u"ab", u"abcd", 0, 0, 2},      // first match ends before the text's end
    {2, u"a.*", u"abcd", 1, 0, 4},
    {2, u"a|ab", u"ab", 0, 0, 1},      // the first match decides, not the longest
    {0, u"x", u"abcd", 0, 0, 0},
    {0, u"a*", u"", 0, 0, 0},          // an empty text is not searched
    {0, u"\\d{3}-\\d{4}", u"〒160-0022", 1, 1, 8},
    {0, u"[ぁ-ん]+", u"東京たわー", 1, 2, 2},
  };
  for (const Case& c : cases) {
    HxRegExpression re(c.mode);
    ASSERT_EQ(re.SetPattern(c.pattern), 1);
    EXPECT_EQ(re.IsMatch(c.text), c.match) << c.mode;
    EXPECT_EQ(re.GetMatchStart(), c.start);
    EXPECT_EQ(re.GetMatchLength(), c.length);
  }
}

TEST(HxRegExpression, BadPatternKeepsThePreviousOne) {
  HxRegExpression re;
  EXPECT_EQ(re.IsMatch(u"abc"), 0);  // no pattern yet
  EXPECT_EQ(re.SetPattern(u"b"), 1);
  EXPECT_EQ(re.SetPattern(u"(b"), 0);
  EXPECT_EQ(re.IsMatch(u"abc"), 1);  // still "b"
  EXPECT_EQ(re.IsMatch(u"xyz"), 0);
  EXPECT_EQ(re.SetPattern(nullptr), 1);  // the empty pattern
  EXPECT_EQ(re.SetPattern(u"b"), 1);
  EXPECT_EQ(re.IsMatch(u"abc"), 1);
  EXPECT_EQ(re.IsMatch(static_cast<const char16_t*>(nullptr)), 0);
}

TEST(HxRegExpression, RunawayPatternGivesNoMatchInsteadOfHanging) {
  HxRegExpression re(2);
  ASSERT_EQ(re.SetPattern(u"(a+)+$"), 1);
  // Nested repeats can split forty letters in 2^39 ways before the final b defeats the match.
  std::u16string text(40, u'a');
  text += u'b';
  EXPECT_EQ(re.Match(text, 0), 0);
}
