#include "coord/AddressDictText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Digits(std::u16string_view in, int size = 64) {
  std::vector<char16_t> out(static_cast<size_t>(size) + 1, u'?');
  const int n = KanjiDigitsToNumerals(in.data(), static_cast<int>(in.size()), out.data(), size);
  EXPECT_EQ(out[static_cast<size_t>(n)], 0);
  return std::u16string(out.data(), static_cast<size_t>(n));
}

std::u16string Address(const std::u16string& in, int size = 64) {
  std::vector<char16_t> out(static_cast<size_t>(size), u'?');
  const int n = NormalizeAddress(in.c_str(), out.data(), size);
  return std::u16string(out.data(), static_cast<size_t>(n));
}

}  // namespace

TEST(AddressDictText, kanjiNumberReadsLeadingNumerals) {
  const struct {
    std::u16string text;
    int value;
  } cases[] = {{u"二十三", 23}, {u"十五", 15}, {u"三十", 30}, {u"二〇", 20}, {u"１２", 12},
               {u"12", 12},     {u"百", 0},    {u"三丁目", 3}, {u"", 0}};
  for (const auto& c : cases) EXPECT_EQ(KanjiNumber(c.text.c_str()), c.value);
  EXPECT_EQ(KanjiNumber(nullptr), 0);
  EXPECT_GE(KanjiNumber(u"99999999999999999999"), 0);  // no overflow
}

TEST(AddressDictText, kanjiDigitsBecomeFullWidthDigits) {
  const struct {
    std::u16string in, out;
  } cases[] = {{u"二十三", u"２３"}, {u"二十", u"２０"}, {u"十", u"１０"},     {u"十五", u"１５"},
               {u"一〇", u"１〇"},   {u"三丁目", u"３丁目"}, {u"十日町", u"１０日町"}, {u"", u""}};
  for (const auto& c : cases) EXPECT_EQ(Digits(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(AddressDictText, kanjiDigitsStopFourShortOfTheBuffer) {
  EXPECT_EQ(Digits(u"一二三四五六七", 8), u"１２３４");
  EXPECT_EQ(Digits(u"十", 5), u"１");  // the second digit no longer fits
  EXPECT_EQ(Digits(u"一二", 4), u"");
  EXPECT_EQ(KanjiDigitsToNumerals(u"一", 1, nullptr, 10), 0);
}

TEST(AddressDictText, normalizeAddressUniformsWidthDashesAndCommas) {
  EXPECT_EQ(Address(u"  ,東京都千代田区1-2，3、4  "), u"東京都千代田区１－２３４");
  EXPECT_EQ(Address(u"一‐二ー三"), u"一―二―三");
  EXPECT_EQ(Address(u"ABCDEFGH", 6), u"ＡＢＣＤ");
  EXPECT_EQ(Address(u" \u3000 "), u"");
}

TEST(AddressDictText, normalizeForMatchTable) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"大字霞が関", u"霞関"},          // prefix skipped, connective hiragana between kanji dropped
      {u"霞ヶ関", u"霞関"},              // small ヶ dropped
      {u"霞ケ関", u"霞関"},              // connective katakana between kanji dropped
      {u"ケ原", u"ケ原"},                // not between two characters: kept
      {u"すすきの", u"ススキノ"},        // hiragana made katakana; の after hiragana kept
      {u"二十三番地", u"２３番地"},      // numerals converted first
      {u"桜之町", u"桜町"},              // 之 between characters dropped
      {u"之町", u"之町"},                // 之 at the start kept
      {u"キャンプ", u"キンプ"},          // small ャ dropped
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeForMatch(c.in), c.out);
}

TEST(AddressDictText, normalizeForMatchMapAndLimit) {
  char16_t out[16];
  int map[16];
  const std::u16string in = u"大字霞が関二十";
  const int n = NormalizeForMatch(in.c_str(), out, 16, map);
  ASSERT_EQ(std::u16string(out, static_cast<size_t>(n)), u"霞関２０");
  // Positions in the text after numeral conversion: 大字霞が関２０.
  EXPECT_EQ(map[0], 2);
  EXPECT_EQ(map[1], 4);
  EXPECT_EQ(map[2], 5);
  EXPECT_EQ(map[3], 6);
  char16_t small[4];
  EXPECT_EQ(NormalizeForMatch(u"あいうえお", small, 4, nullptr), 2);
  EXPECT_EQ(std::u16string(small), u"アイ");
  const std::u16string huge(5000, u'十');
  char16_t big[128];
  EXPECT_LE(NormalizeForMatch(huge.c_str(), big, 128, nullptr), 126);
}

TEST(AddressDictText, matchTownNameTable) {
  const struct {
    std::u16string text, name;
    int covered;
  } cases[] = {
      {u"霞関１丁目", u"霞関", 2},
      {u"霞関", u"霞関", 2},
      {u"丸ノ内１", u"丸内", 2},   // an unmatched ノ in the text is allowed
      {u"丸内１", u"丸ノ内", 2},   // ノ of the name may be left out
      {u"桜１", u"字桜", 1},       // 字 of the name may be left out
      {u"桜梅松町", u"桜町", 0},   // more than one text character unmatched
      {u"桜", u"桜町", 0},         // text shorter than the name
      {u"梅町", u"桜町", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchTownName(c.text, c.name), c.covered);
}
