/*
 * Checks character widths for East Asian text: full or half width for one character, columns for a
 * string, and its length in code page 932 bytes.
 */
#include "util/HxCharWidth.h"

#include <gtest/gtest.h>

TEST(HxCharWidth, FullWidthFollowsEastAsianWidthWithAmbiguousAsFull) {
  struct Case { char16_t c; int full; };
  const Case cases[] = {
    {u'A', 0}, {u' ', 0}, {u'~', 0}, {0x0009, 0},
    {u'ｱ', 0}, {u'ﾞ', 0}, {0xFFE8, 0},               // half-width forms
    {u'あ', 1}, {u'ア', 1}, {u'漢', 1}, {u'Ａ', 1}, {0x3000, 1}, {u'￥', 1},
    {u'α', 1}, {u'Я', 1}, {u'○', 1}, {u'①', 1}, {u'※', 1},  // ambiguous
    {u'é', 1},                                       // Latin-1 letters are ambiguous too
    {0x0107, 0}, {0x05D0, 0},                        // neutral: Latin extended, Hebrew
    {0xD842, 1},                                     // half of a pair (𠮷)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HxIsFullWidthChar(c.c), c.full) << std::hex << static_cast<int>(c.c);
    // The two tests must be exact opposites, so no character is both or neither.
    EXPECT_EQ(HxIsHalfWidthChar(c.c), 1 - c.full);
  }
}

TEST(HxCharWidth, DisplayWidthCountsColumns) {
  EXPECT_EQ(HxDisplayWidth(u""), 0);
  EXPECT_EQ(HxDisplayWidth(u"ab"), 2);
  // Two wide characters take four columns; the half-width kana, its separate voicing mark and the
  // digit take one each.
  EXPECT_EQ(HxDisplayWidth(u"東京ｶﾞ1"), 7);
  // Half a pair counts as full width by itself, yet the pair together takes two columns, not four.
  EXPECT_EQ(HxDisplayWidth(u"\U00020BB7"), 2);  // 𠮷: one wide character
}

TEST(HxCharWidth, NarrowLengthCountsCodePage932Bytes) {
  // Two bytes for each kanji, one for the half-width kana and one for the letter.
  EXPECT_EQ(HxNarrowLength(u"東京ｶa"), 6);
  EXPECT_EQ(HxNarrowLength(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(HxNarrowLength(u""), 0);
  EXPECT_EQ(HxTextLength(u"東京"), 2);
  EXPECT_EQ(HxTextLength(nullptr), 0);
}
