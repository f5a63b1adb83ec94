// The record search as an operation on a table: a small table made here, the
// match modes by name, no services installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/search/DbSearchCore.h"
#include "db/search/KvtDbSearch.h"

namespace {

// Records 1-5: name and population.
struct Towns {
  KvtDb t;
  int name = -1;
  int people = -1;
  Towns() {
    t.AddFieldNamed(kFtString, u"name", 0, 16);
    t.AddFieldNamed(kFtInteger, u"people", 0, 16);
    // These indexes follow from the order of the two calls above on an empty table; a field added
    // before them would shift both.
    name = 0;
    people = 1;
    const char16_t* names[] = {u"Osaka", u"Otaru", u"Kobe", u"Nara", u"Osaka-ko"};
    const int counts[] = {2700, 110, 1500, 350, 2700};
    t.SetRecordCount(5);
    for (int r = 1; r <= 5; ++r) {
      // Records count from 1 and the arrays from 0, hence r - 1.
      t.SetText(name, r, names[r - 1]);
      t.SetInt(people, r, counts[r - 1]);
    }
  }
};

// The -1 passed on means no reference field, so records are compared with the key. As hits starts
// empty, the returned count must equal its size; a failure result of -1 would therefore also fail
// the check here.
std::vector<int> Search(KvtDb& t, int field, int code, const char16_t* key, const uint8_t* mask = nullptr) {
  std::vector<int> hits;
  const int n = KvtDbSearchRecords(t, field, code, key, -1, mask, hits, 0);
  EXPECT_EQ(n, static_cast<int>(hits.size()));
  return hits;
}

}  // namespace

TEST(KvtDbSearchOperation, NamedModesOnTextAndNumberFields) {
  Towns towns;
  using M = KvtDbMatch;
  struct Case {
    const char* what;
    bool onName;
    // Passing true to KvtDbMatchCode asks for the text numbering on a field that is not text: "27"
    // as a beginning then finds 2700 in records 1 and 5.
    int code;
    // Keys are texts for number fields too; the search reads the number from them.
    const char16_t* key;
    std::vector<int> hits;
  } cases[] = {
      {"text equal", true, KvtDbMatchCode(M::TextEqual), u"Osaka", {1}},
      {"text begins with", true, KvtDbMatchCode(M::TextBeginsWith), u"Os", {1, 5}},
      {"text ends with", true, KvtDbMatchCode(M::TextEndsWith), u"a", {1, 4}},
      {"text contains", true, KvtDbMatchCode(M::TextContains), u"ar", {2, 4}},
      {"text does not contain", true, KvtDbMatchCode(M::TextNotContains), u"O", {3, 4}},
      {"text differs", true, KvtDbMatchCode(M::NotEqual), u"Osaka", {2, 3, 4, 5}},
      {"text less", true, KvtDbMatchCode(M::Less), u"Nara", {3}},
      {"regex whole", true, KvtDbMatchCode(M::RegexWhole), u"O.a.a", {1}},
      {"loose equal", true, KvtDbMatchCode(M::LooseEqual), u"ＯＳＡＫＡ", {1}},
      {"number greater", false, KvtDbMatchCode(M::NumberGreater), u"1500", {1, 5}},
      {"number at least", false, KvtDbMatchCode(M::NumberAtLeast), u"1500", {1, 3, 5}},
      {"number equal", false, KvtDbMatchCode(M::NumberEqual), u"2700", {1, 5}},
      {"number at most", false, KvtDbMatchCode(M::NumberAtMost), u"350", {2, 4}},
      {"number less", false, KvtDbMatchCode(M::NumberLess), u"350", {2}},
      {"order mode greater", false, KvtDbMatchCode(M::Greater), u"1500", {1, 5}},
      {"order mode equal", false, KvtDbMatchCode(M::Equal), u"110", {2}},
      {"text numbering: equal", false, KvtDbMatchCode(M::TextEqual, true), u"350", {4}},
      {"text numbering: begins with", false, KvtDbMatchCode(M::TextBeginsWith, true), u"27", {1, 5}},
      {"text-only mode on a number", false, KvtDbMatchCode(M::KanaContains), u"1", {}},
  };
  // Text order is case-sensitive by code unit, so only Kobe sorts before Nara. The loose mode
  // matches the full-width capitals with Osaka but still compares the whole text, which leaves out
  // Osaka-ko. A kana mode on a number field gives an empty result, not a failure.
  for (const Case& c : cases)
    EXPECT_EQ(Search(towns.t, c.onName ? towns.name : towns.people, c.code, c.key), c.hits) << c.what;
}

TEST(KvtDbSearchOperation, CandidatesLimitAndTheMemberForwards) {
  Towns towns;
  // The mask is indexed by record number with slot 0 unused, so records 1, 3 and 4 are candidates.
  // Of the names beginning with O, in records 1, 2 and 5, only record 1 remains.
  const uint8_t mask[] = {0, 1, 0, 1, 1, 0};
  EXPECT_EQ(Search(towns.t, towns.name, KvtDbMatchCode(KvtDbMatch::TextBeginsWith), u"O", mask), std::vector<int>{1});
  std::vector<int> viaMember;
  EXPECT_EQ(towns.t.SearchRecords(towns.name, KvtDbMatchCode(KvtDbMatch::TextBeginsWith), u"O", -1, nullptr,
                                  viaMember, 0),
            3);
  EXPECT_EQ(viaMember, (std::vector<int>{1, 2, 5}));
  std::vector<int> none;
  // With neither a key nor a reference field there is nothing to compare with, and the result is
  // -1, distinct from 0 for no hits.
  EXPECT_EQ(KvtDbSearchRecords(towns.t, towns.name, 0, nullptr, -1, nullptr, none, 0), -1);  // no key, no reference
}

TEST(KvtDbSearchOperation, EveryTableHasItsOwnSearchOptions) {
  KvtDb a, b;
  ASSERT_NE(a.GetSearchOptions(), nullptr);
  ASSERT_NE(b.GetSearchOptions(), nullptr);
  EXPECT_NE(a.GetSearchOptions(), b.GetSearchOptions());
  // Writing through one table's options and reading the other's shows that the contents are
  // separate, not just the pointers.
  a.GetSearchOptions()->Title = u"towns";
  EXPECT_EQ(b.GetSearchOptions()->Title, u"");
  EXPECT_EQ(std::u16string(DbSearchCore::ModeName(kDbMatchLast)), u"文字列包含2");
  // One past the last mode gives an empty text rather than a null pointer, which could not be
  // turned into a string here.
  EXPECT_EQ(std::u16string(DbSearchCore::ModeName(kDbMatchLast + 1)), u"");
}
