/*
 * Checks conversion between half-width and full-width text, first one character at a time, then
 * over whole strings, where a sound mark joins its kana going wide and splits off again going
 * narrow. The expected values assume narrow code page 932; the one test that sets another puts the
 * saved page back, so that later tests still find it.
 */
#include "util/HxKana.h"

#include "util/HxCodePage.h"

#include <gtest/gtest.h>

TEST(HxKana, HalfToFullWidthChar) {
  struct Case { char16_t in, out; };
  const Case cases[] = {
    {u' ', 0x3000}, {u'A', u'Ａ'}, {u'z', u'ｚ'}, {u'0', u'０'}, {u'!', u'！'},
    {u'"', 0x201D}, {u'\'', 0x2019}, {u'`', 0x2018}, {u'\\', 0xFFE5}, {u'~', 0xFFE3},
    {u'ｶ', u'カ'}, {u'ﾜ', u'ワ'}, {u'ｰ', u'ー'}, {u'｡', u'。'}, {u'ｦ', u'ヲ'}, {u'ｯ', u'ッ'}, {u'ﾝ', u'ン'},
    {u'ﾞ', 0x309B}, {u'ﾟ', 0x309C},
    {u'カ', u'カ'}, {u'漢', u'漢'}, {0x0009, 0x0009},
    {u'é', u'é'},  // not in code page 932: left alone
  };
  for (const Case& c : cases) EXPECT_EQ(HxToFullWidthChar(c.in), c.out) << std::hex << static_cast<int>(c.in);
}

TEST(HxKana, FullToHalfWidthChar) {
  // A nonzero hira lets hiragana convert too: が stays with 0 and gives ｶ with 1. One character out
  // leaves no room for a sound mark, so ガ loses it.
  struct Case { char16_t in; int hira; char16_t out; };
  const Case cases[] = {
    {0x30FC, 0, u'-'}, {0x2015, 0, u'-'}, {0x2010, 0, u'-'},
    {0x3000, 0, u' '}, {u'Ａ', 0, u'A'}, {u'９', 0, u'9'}, {0x201D, 0, u'"'}, {0xFFE5, 0, u'\\'}, {0xFFE3, 0, u'~'},
    {u'カ', 0, u'ｶ'}, {u'ガ', 0, u'ｶ'}, {u'パ', 0, u'ﾊ'}, {u'ヴ', 0, u'ｳ'},
    {u'ヮ', 0, u'ﾜ'}, {u'ヵ', 0, u'ｶ'}, {u'ヶ', 0, u'ｹ'}, {u'ヰ', 0, u'ｲ'}, {u'ヱ', 0, u'ｴ'},
    {u'。', 0, u'｡'}, {u'・', 0, u'･'}, {0x309B, 0, u'ﾞ'},
    {u'が', 0, u'が'}, {u'が', 1, u'ｶ'}, {u'ん', 1, u'ﾝ'}, {u'ぁ', 1, u'ｧ'},
    {u'漢', 1, u'漢'}, {u'A', 0, u'A'}, {u'ｶ', 0, u'ｶ'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HxToHalfWidthChar(c.in, c.hira), c.out) << std::hex << static_cast<int>(c.in);
}

TEST(HxKana, HalfToFullKanaFoldsSoundMarks) {
  EXPECT_EQ(HxHalfToFullKana(u"ｶﾞ"), u"ガ");
  EXPECT_EQ(HxHalfToFullKana(u"ﾊﾟ"), u"パ");
  // A pair with no joined form keeps its mark as a character of its own, so two come out.
  EXPECT_EQ(HxHalfToFullKana(u"ｳﾞ"), u"ウ\u309B");  // the tables hold no ヴ
  EXPECT_EQ(HxHalfToFullKana(u"ｻﾟ"), u"サ\u309C");
  EXPECT_EQ(HxHalfToFullKana(u"ﾞｶ"), u"\u309Bカ");
  EXPECT_EQ(HxHalfToFullKana(u"は\u309C"), u"ぱ");  // a full-width mark folds too
  EXPECT_EQ(HxHalfToFullKana(u"ﾄｳｷｮｳ Tower"), u"トウキョウ\u3000Ｔｏｗｅｒ");
  char16_t buf[8];
  EXPECT_EQ(std::u16string(HxHalfToFullKana(u"ﾊﾞｽ", buf)), u"バス");
  EXPECT_EQ(std::u16string(HxHalfToFullKana(nullptr, buf)), u"");
}

TEST(HxKana, FullToHalfKanaSplitsSoundMarks) {
  EXPECT_EQ(HxFullToHalfKana(u"ガ", 0), u"ｶﾞ");
  EXPECT_EQ(HxFullToHalfKana(u"が", 0), u"が");
  EXPECT_EQ(HxFullToHalfKana(u"が", 1), u"ｶﾞ");
  // Unlike ガ, ヴ drops its mark here as well, so converting back gives ウ.
  EXPECT_EQ(HxFullToHalfKana(u"ヴ", 0), u"ｳ");
  EXPECT_EQ(HxFullToHalfKana(u"パン", 0), u"ﾊﾟﾝ");
  EXPECT_EQ(HxFullToHalfKana(u"ｶA東", 0), u"ｶA東");
  // The return value counts the characters put in out, which needs room for two: ぽ gives ﾎ and ﾟ.
  char16_t out[2];
  EXPECT_EQ(HxToHalfWidthKana(u'ぽ', 1, out), 2);
  EXPECT_EQ(out[1], u'ﾟ');
  EXPECT_EQ(HxToHalfWidthKana(u'漢', 1, out), 1);
  char16_t buf[16];
  EXPECT_EQ(std::u16string(HxFullToHalfKana(u"ゲーム", buf, 0)), u"ｹﾞ-ﾑ");
}

TEST(HxKana, Digits) {
  EXPECT_EQ(HxToFullWidthDigits(u"A12"), u"A１２");
  EXPECT_EQ(HxToHalfWidthDigits(u"１２Ａｂ"), u"12Ａｂ");
  char16_t buf[8];
  EXPECT_EQ(std::u16string(HxToHalfWidthDigits(u"第３", buf)), u"第3");
  EXPECT_EQ(std::u16string(HxToFullWidthDigits(u"", buf)), u"");
}

TEST(HxKana, OtherNarrowCodePagesLeaveCharactersAlone) {
  const uint32_t saved = HxGetNarrowCodePage();
  HxSetNarrowCodePage(1252);
  EXPECT_EQ(HxToFullWidthChar(u'A'), u'A');
  EXPECT_EQ(HxToHalfWidthChar(u'Ａ', 1), u'Ａ');
  // The long vowel mark still turns into a hyphen under 1252, while the letters stay as they are.
  EXPECT_EQ(HxToHalfWidthChar(0x30FC, 1), u'-');
  HxSetNarrowCodePage(saved);
}

TEST(HxKana, FoldWidthForComparisons) {
  // Letters and spaces go narrow but kana go wide, so either spelling compares equal.
  EXPECT_EQ(HxFoldWidth(u"Ａ\u3000ｶﾞｷﾞ"), u"A ガギ");
}
