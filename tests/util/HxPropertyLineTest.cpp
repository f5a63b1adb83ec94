/*
 * Checks the helpers that keep settings as "key=value" lines in one text: reading with a default,
 * replacing, removing. Keys are passed with their equals sign.
 */
#include "util/HxPropertyLine.h"

#include <gtest/gtest.h>

TEST(HxPropertyLine, ValuesRunToTheLineEnd) {
  std::u16string text = u"a=1\r\nname=Roads and rivers\r\nx=2.5";
  EXPECT_EQ(HxTextGetString(u"name=", text), u"Roads and rivers");
  EXPECT_EQ(HxTextGetInt(u"a=", text, -1), 1);
  EXPECT_EQ(HxTextGetDouble(u"x=", text, 0), 2.5);
  EXPECT_EQ(HxTextGetInt(u"missing=", text, 7), 7);
  EXPECT_EQ(HxTextGetString(u"missing=", text, u"def"), u"def");
  EXPECT_EQ(HxTextGetString(u"missing=", text), u"");
  EXPECT_EQ(HxTextGetInt(u"name=", text, 7), 0);  // not a number: the C library's 0
}

TEST(HxPropertyLine, KeyAtTheEndOfTheTextHasNoValue) {
  std::u16string text = u"a=1\r\nk=";
  char16_t buf[16] = u"old";
  EXPECT_EQ(HxTextFindValue(u"k=", text, buf), 0);
  // A key with nothing behind it counts as missing, so the default is returned and not 0.
  EXPECT_EQ(HxTextGetInt(u"k=", text, 5), 5);
}

TEST(HxPropertyLine, LineStartsWinOverMatchesInsideOtherKeys) {
  std::u16string text = u"kk=2\r\nk=1\r\n";
  // "k=" first occurs inside "kk=2", but the match at a line start is preferred.
  EXPECT_EQ(HxTextGetInt(u"k=", text, 0), 1);
  // Without a line of its own the key is still found inside another line.
  EXPECT_EQ(HxTextGetInt(u"k=", std::u16string(u"kk=2\r\n"), 0), 2);
}

TEST(HxPropertyLine, SettersReplaceEveryLineAndLeaveOtherKeysAlone) {
  std::u16string text = u"kk=2\r\nk=1\r\nz=0\r\nk=3\r\n";
  HxTextSetInt(u"k=", 9, text);
  // Both old lines for k are removed and one new line is added at the end, so a changed key loses
  // its place.
  EXPECT_EQ(text, u"kk=2\r\nz=0\r\nk=9\r\n");
  HxTextSetString(u"z=", nullptr, text);
  EXPECT_EQ(text, u"kk=2\r\nk=9\r\n");
  HxTextSetString(u"n=", u"v", text);
  EXPECT_EQ(HxTextGetString(u"n=", text), u"v");
}

TEST(HxPropertyLine, RemoveTakesTheLineEndRun) {
  std::u16string text = u"a=1\r\n\r\nb=2";
  EXPECT_EQ(HxTextRemoveKey(u"a=", text), 1);
  // The blank line goes too, because the whole run of line ends behind the value is removed.
  EXPECT_EQ(text, u"b=2");
  EXPECT_EQ(HxTextRemoveKey(u"a=", text), 0);
  EXPECT_EQ(HxTextRemoveKey(u"b=", text), 1);
  EXPECT_EQ(text, u"");
}

TEST(HxPropertyLine, LongValueIsCutToTheDestination) {
  std::u16string text = u"k=" + std::u16string(100, u'x');
  char16_t buf[10];
  // Cutting is not reported: the result is 1 although only 9 units and the terminator fit.
  EXPECT_EQ(HxTextFindValue(u"k=", text, buf, 10), 1);
  EXPECT_EQ(std::u16string(buf), std::u16string(9, u'x'));
}
