/*
 * Pins the text matching rules by running fixed inputs through the comparison, search and
 * match-mode functions and checking the exact code, pointer or offset that comes back. The answers
 * have different shapes: comparing two texts gives 1 for less, 2 for equal and 3 for greater, the
 * text searches give a pointer into the searched text or null, and the byte searches give a byte
 * offset or -1. Many tests are tables walked by one loop, so a new case is a new row. The byte
 * search is also checked against std::string::find on random strings.
 */
#include "util/HxTextMatch.h"

#include "util/HxRegExpression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

TEST(HxTextMatch, DashesAndSets) {
  for (char16_t c : {char16_t(0x2015), char16_t(0x2010), char16_t(0xFF0D), char16_t(0x30FC)}) EXPECT_EQ(HxIsDashLike(c), 1);
  EXPECT_EQ(HxIsDashLike(u'-'), 0);
  EXPECT_EQ(HxCharInSet(u'b', u"abc"), 1);
  EXPECT_EQ(HxCharInSet(u'd', u"abc"), 0);
  // The terminator of the set is not a member, so 0 is not found where a wcschr-style search would
  // find it.
  EXPECT_EQ(HxCharInSet(0, u"abc"), 0);
  EXPECT_EQ(HxCharInSet(u'a', nullptr), 0);
}

TEST(HxTextMatch, CompareTextFlags) {
  struct Case { const char16_t* a; const char16_t* b; int flags; int result; };
  // The flags are bits and combine: 1 ignores case, 2 accents, 4 symbols and spaces, 8 hiragana
  // against katakana, 16 half against full width, and 32 selects string sort. The last row needs
  // 1, 8 and 16 together to come out equal.
  const Case cases[] = {
    {u"abc", u"abc", 0, 2},
    {u"abc", u"abd", 0, 1},
    {u"b", u"a", 0, 3},
    {u"Ａ", u"A", 16, 2},
    {u"Ａ", u"A", 0, 3},
    {u"ｶﾞｽ", u"ガス", 16, 2},
    {u"abc", u"ABC", 1, 2},
    {u"abc", u"ABC", 0, 1},
    {u"かな", u"カナ", 8, 2},
    {u"かな", u"カナ", 0, 1},
    {u"café", u"cafe", 2, 2},
    {u"café", u"cafe", 0, 3},
    {u"a-b c", u"abc", 4, 2},
    {u"a b", u"ab", 0, 1},
    {u"\u2015abc", u"\u30FCabc", 0, 2},  // both begin with a dash: both skipped
    {u"co-op", u"coop", 0, 1},            // word sort: the hyphen only breaks the tie
    {u"co-op", u"cop", 0, 1},
    {u"coop", u"co-p", 0, 1},
    {u"co-op", u"coop", 32, 1},           // string sort: the hyphen is a symbol
    {u"ＴＯＫＹＯ　ﾀﾜｰ", u"tokyo たわー", 1 | 8 | 16, 2},
  };
  for (const Case& c : cases) {
    std::u16string a(c.a), b(c.b);
    EXPECT_EQ(HxCompareText(c.a, c.b, c.flags), c.result)
        << std::string(a.begin(), a.end()) << " | " << c.flags;
  }
  // With a null argument the answer follows the sign convention instead. A 1 here means the first
  // is greater, while a 1 between two texts means it is less.
  EXPECT_EQ(HxCompareText(nullptr, nullptr, 0), 0);
  EXPECT_EQ(HxCompareText(nullptr, u"a", 0), -1);
  EXPECT_EQ(HxCompareText(u"a", nullptr, 0), 1);
}

TEST(HxTextMatch, FindNoCaseReturnsAPointerIntoTheText) {
  const char16_t* text = u"Tokyo TOWER";
  EXPECT_EQ(HxFindNoCase(text, u"tower"), text + 6);
  EXPECT_EQ(HxFindNoCase(text, u"towers"), nullptr);
  // An empty pattern is not found, unlike wcsstr, which would return the start of the text.
  EXPECT_EQ(HxFindNoCase(text, u""), nullptr);
  EXPECT_EQ(HxFindNoCase(text, nullptr), nullptr);
  // A match never starts inside a surrogate pair.
  const char16_t pair[] = {0xD83D, 0xDE00, 0xDE00, 0};
  const char16_t low[] = {0xDE00, 0};
  // Index 1 is the low half of a pair and is passed over; the lone low unit at index 2 is the
  // first valid match.
  EXPECT_EQ(HxFindNoCase(pair, low), pair + 2);
}

TEST(HxTextMatch, MatchText) {
  const char16_t* text = u"Shinjuku";
  const char16_t* empty = u"";
  // An empty pattern matches an empty text only. With the last argument 1 case counts: "JUKU" then
  // misses the "juku" that it finds at index 4 without it.
  EXPECT_EQ(HxMatchText(empty, u"", 0, 0), empty);
  EXPECT_EQ(HxMatchText(text, u"", 0, 0), nullptr);
  EXPECT_EQ(HxMatchText(text, u"shinjuku", 1, 0), text);
  EXPECT_EQ(HxMatchText(text, u"shinjuku", 1, 1), nullptr);
  EXPECT_EQ(HxMatchText(text, u"JUKU", 0, 0), text + 4);
  EXPECT_EQ(HxMatchText(text, u"JUKU", 0, 1), nullptr);
  EXPECT_EQ(HxMatchText(text, u"juku", 0, 1), text + 4);
}

TEST(HxTextMatch, MatchModesWithoutRegex) {
  struct Case { const char16_t* pattern; const char16_t* text; int mode; int match; };
  // Mode 0 looks anywhere and mode 1 at the start, both ignoring case, while mode 2 respects case.
  // Modes 3 and 4 also equate half-width and full-width kana, so a plain unit-by-unit comparison
  // cannot serve: ｶﾞｽ is three units and ガス is two. An unknown mode such as 5 matches nothing,
  // even equal texts.
  const Case cases[] = {
    {u"ab", u"xABy", 0, 1},
    {u"ab", u"ABC", 1, 1},
    {u"ab", u"CAB", 1, 0},
    {u"abc", u"abc", 2, 1},
    {u"abc", u"ABC", 2, 0},
    {u"ｶﾞｽ", u"ガス", 3, 1},
    {u"トウキョウ", u"ﾄｳｷｮｳﾀﾜｰ", 4, 1},
    {u"トウキョウ", u"ﾄｳｷｮｳﾀﾜｰ", 0, 0},
    {u"a", u"a", 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HxMatchMode(nullptr, c.pattern, c.text, c.mode), c.match) << c.mode;
}

TEST(HxTextMatch, MatchModesWithRegex) {
  // With an expression given, the pattern argument may be null. Mode 0 accepts a match anywhere,
  // mode 1 needs it at the start ("abbc" fails because the match begins at 1), and mode 2 needs it
  // to cover the text ("bbcd" leaves a d over).
  HxRegExpression* re = HxRegexNew(u"b+c");
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(HxMatchMode(re, nullptr, u"abbc", 0), 1);
  EXPECT_EQ(HxMatchMode(re, nullptr, u"abbc", 1), 0);
  EXPECT_EQ(HxMatchMode(re, nullptr, u"bbcd", 1), 1);
  EXPECT_EQ(HxMatchMode(re, nullptr, u"bbcd", 2), 0);
  EXPECT_EQ(HxMatchMode(re, nullptr, u"bbc", 2), 1);
  EXPECT_EQ(HxMatchMode(re, nullptr, u"BBC", 0), 0);  // case-sensitive
  EXPECT_EQ(HxRegexSet(re, u"(unclosed"), 0);
  EXPECT_EQ(HxMatchMode(re, nullptr, u"bbc", 2), 1);  // old pattern kept
  EXPECT_EQ(HxRegexSet(re, u"^東京"), 1);
  EXPECT_EQ(HxMatchMode(re, nullptr, u"東京都", 0), 1);
  HxRegexFree(re);
  HxRegexFree(nullptr);
  // A pattern that does not compile gives null, so there is nothing to free.
  EXPECT_EQ(HxRegexNew(u"[a-"), nullptr);
}

namespace {

int NaiveFind(const std::string& data, const std::string& pattern) {
  const size_t at = data.find(pattern);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Lengths are passed explicitly so that zero bytes count as data. An empty pattern passes length
// 0, is then measured up to its terminator, and still has no bytes to find.
int Find(const std::string& data, const std::string& pattern) {
  return HxFindBytes(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()),
                     reinterpret_cast<const uint8_t*>(pattern.data()), static_cast<int>(pattern.size()));
}

}  // namespace

TEST(HxTextMatch, BoyerMooreCases) {
  struct Case { std::string data, pattern; int at; };
  const Case cases[] = {
    {"", "a", -1},
    {"abc", "ab", 0},
    {"xxabc", "abc", 2},
    {"here is a simple example", "example", 17},
    {"ababcabab", "abab", 0},
    {"aabaabaab", "baab", 2},
    {"abcabdabcabcabd", "abcabd", 0},
    {"ab", "abc", -1},
    {"abc", "", -1},
    {std::string("a\0b\0c", 5), std::string("b\0c", 3), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.data, c.pattern), c.at) << c.data << " / " << c.pattern;
  // A terminated pattern when its length is 0 or less.
  const uint8_t data[] = {'x', 'y', 'z'};
  EXPECT_EQ(HxFindBytes(data, 3, reinterpret_cast<const uint8_t*>("yz"), 0), 1);
}

TEST(HxTextMatch, BoyerMooreAgreesWithANaiveSearch) {
  // The fixed seed makes a failing round repeatable. Three letters and patterns of one to five
  // make matches, near misses and overlaps frequent, and data of 0 to 39 bytes includes texts
  // shorter than the pattern.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string data(rng() % 40, 'a'), pattern(1 + rng() % 5, 'a');
    for (char& ch : data) ch = static_cast<char>('a' + rng() % 3);
    for (char& ch : pattern) ch = static_cast<char>('a' + rng() % 3);
    ASSERT_EQ(Find(data, pattern), NaiveFind(data, pattern)) << data << " / " << pattern;
  }
}

TEST(HxTextMatch, WideBytesSearchOnlyAtUnitBoundaries) {
  // The result is in bytes, not units: タワー starts at unit 2, which is byte 4.
  EXPECT_EQ(HxFindBytesW(u"東京タワー", u"タワー"), 4);
  EXPECT_EQ(HxFindBytesW(u"abc", u"d"), -1);
  // U+3042 U+3044 is 42 30 44 30: U+4430 would match at byte 1.
  EXPECT_EQ(HxFindBytesW(u"\u3042\u3044", u"\u4430"), -1);
  EXPECT_EQ(HxFindBytesW(u"\u3042\u3044\u4430", u"\u4430"), 4);
  EXPECT_EQ(HxFindBytesW(nullptr, u"a"), -1);
}
