/*
 * Checks sorting and reordering of table records. A small table is filled with values and its
 * original record numbers, SortRecords or PermuteRecords rearranges it, and the columns are read
 * back. The "row" column shows which record went where, and so whether records with equal keys
 * kept their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/search/KvtDbSort.h"

namespace {

// A free table with an integer field "n", a text field "t" and an integer
// "row" holding each record's original number.
struct SortTable {
  KvtDb t;
  int n, text, row;
  // The longer list decides the record count, and cells past the end of the shorter one are left
  // unset. Records count from 1 and the lists from 0, hence the r - 1.
  SortTable(const std::vector<int>& values, const std::vector<const char16_t*>& texts = {}) {
    n = AddNamed(t, kFtInteger, u"n");
    text = AddNamed(t, kFtString, u"t");
    row = AddNamed(t, kFtInteger, u"row");
    const int count = static_cast<int>(std::max(values.size(), texts.size()));
    t.SetRecordCount(count);
    for (int r = 1; r <= count; ++r) {
      if (r <= static_cast<int>(values.size())) t.SetInt(n, r, values[r - 1]);
      if (r <= static_cast<int>(texts.size())) t.SetText(text, r, texts[r - 1]);
      t.SetInt(row, r, r);
    }
  }
  std::vector<int> Column(int f) {
    std::vector<int> out;
    for (int r = 1; r <= t.GetRecordCount(); ++r) out.push_back(t.GetInt(f, r));
    return out;
  }
};

}  // namespace

TEST(KvtDbSort, IntegersSortStablyBothWays) {
  SortTable s({3, 1, 2, 1, 3});
  const int keys[1] = {s.n};
  int desc[1] = {0};
  ASSERT_EQ(KvtDb::SortRecords(&s.t, keys, desc, 1), 1);
  EXPECT_EQ(s.Column(s.n), (std::vector<int>{1, 1, 2, 3, 3}));
  EXPECT_EQ(s.Column(s.row), (std::vector<int>{2, 4, 3, 1, 5}));
  SortTable d({3, 1, 2, 1, 3});
  // Descending order is not the ascending result reversed. The two records with 3 stay in the
  // order 1, 5, where a plain reversal would give 5, 1.
  desc[0] = 1;
  ASSERT_EQ(KvtDb::SortRecords(&d.t, keys, desc, 1), 1);
  EXPECT_EQ(d.Column(d.n), (std::vector<int>{3, 3, 2, 1, 1}));
  EXPECT_EQ(d.Column(d.row), (std::vector<int>{1, 5, 3, 2, 4}));
}

// A value that is not a number sorts after every number, and two of them
// keep their old order.
TEST(KvtDbSort, NotANumberSortsLast) {
  // The zeros only create four records; the key is the real field added next. The values 2 and 1
  // sort to the front as records 4 and 2, followed by the others in their old order, 1 and 3.
  SortTable s({0, 0, 0, 0});
  const int real = AddNamed(s.t, kFtReal, u"x");
  const double values[4] = {std::nan(""), 2, std::nan(""), 1};
  for (int r = 1; r <= 4; ++r) s.t.SetDouble(real, r, values[r - 1]);
  const int keys[1] = {real};
  const int desc[1] = {0};
  ASSERT_EQ(KvtDb::SortRecords(&s.t, keys, desc, 1), 1);
  EXPECT_EQ(s.Column(s.row), (std::vector<int>{4, 2, 1, 3}));
}

TEST(KvtDbSort, OnlyTheFirstTwentyKeysTakePart) {
  // Key 1 to 20 name the constant field "row2"; key 21 would order by n.
  SortTable s({5, 4, 3});
  const int same = AddNamed(s.t, kFtInteger, u"same");
  std::vector<int> keys(25, same), desc(25, 0);
  // Index 20 is the twenty-first key, so it is ignored. The twenty keys before it are equal in all
  // records, and the order stays.
  keys[20] = s.n;
  ASSERT_EQ(KvtDb::SortRecords(&s.t, keys.data(), desc.data(), 25), 1);
  EXPECT_EQ(s.Column(s.n), (std::vector<int>{5, 4, 3}));
  // Index 19 is the twentieth key and still counts, so now the records are ordered by n.
  keys[19] = s.n;
  ASSERT_EQ(KvtDb::SortRecords(&s.t, keys.data(), desc.data(), 25), 1);
  EXPECT_EQ(s.Column(s.n), (std::vector<int>{3, 4, 5}));
}

TEST(KvtDbSort, TextsFollowTheCollationNotTheCodeUnits) {
  SortTable s({}, {u"b", u"B", u"a", u"\u00e1", u"A"});
  const int keys[1] = {s.text};
  const int desc[1] = {0};
  ASSERT_EQ(KvtDb::SortRecords(&s.t, keys, desc, 1), 1);
  std::vector<std::u16string> got;
  for (int r = 1; r <= 5; ++r) got.push_back(s.t.GetTextString(s.text, r));
  // Root collation, tertiary: lower case before upper case of a letter,
  // accents after the plain letter; code units would put "A" and "B" first.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"a", u"A", u"\u00e1", u"b", u"B"}));
  // After the sort record 1 holds "a" and record 4 holds "b", so the comparison is negative.
  EXPECT_LT(CompareRecordsOnField(s.t, 1, 4, s.text), 0);
  EXPECT_EQ(CompareRecordsOnField(s.t, 2, 2, s.text), 0);
}

TEST(KvtDbSort, AFieldThatDoesNotExistKeepsTheOrder) {
  SortTable s({2, 1});
  // Field 99 does not exist. Records compare as equal on it, so the stable sort succeeds and moves
  // nothing.
  const int keys[1] = {99};
  const int desc[1] = {0};
  ASSERT_EQ(KvtDb::SortRecords(&s.t, keys, desc, 1), 1);
  EXPECT_EQ(s.Column(s.n), (std::vector<int>{2, 1}));
  EXPECT_EQ(CompareRecordsOnField(s.t, 1, 2, 99), 0);
}

TEST(KvtDbSort, PermuteMovesValuesAndSelection) {
  SortTable s({10, 20, 30}, {u"x", u"y", u"z"});
  s.t.SetSelection({3});
  // Each entry names the old record that moves to that place: place 1 takes record 3, place 2
  // takes record 1, and place 3 takes record 2. The selected record 3 is followed to its new place
  // 1.
  const int order[3] = {3, 1, 2};
  ASSERT_EQ(KvtDb::PermuteRecords(&s.t, 1, 3, order), 1);
  EXPECT_EQ(s.Column(s.n), (std::vector<int>{30, 10, 20}));
  EXPECT_EQ(s.t.GetTextString(s.text, 1), u"z");
  EXPECT_EQ(s.t.GetTextString(s.text, 3), u"y");
  EXPECT_EQ(s.t.Selection(), (std::vector<int>{1}));
}

TEST(KvtDbSort, PermuteRefusesABadRangeOrRow) {
  SortTable s({10, 20, 30});
  const int order[3] = {3, 1, 2};
  // The first two entries are valid and only the last is far outside. The values checked below
  // must be unchanged, so the whole list has to be tested before any record moves.
  const int wild[3] = {3, 1, 1 << 30};
  const int capacity = s.t.GetInfo(3);
  // The refused ranges are one that ends before it starts, one that starts below zero and one that
  // ends at the capacity itself.
  EXPECT_EQ(KvtDb::PermuteRecords(&s.t, 2, 1, order), 0);
  EXPECT_EQ(KvtDb::PermuteRecords(&s.t, -1, 1, order), 0);
  EXPECT_EQ(KvtDb::PermuteRecords(&s.t, capacity - 1, capacity, order), 0);
  EXPECT_EQ(KvtDb::PermuteRecords(&s.t, 1, 3, wild), 0);
  EXPECT_EQ(s.Column(s.n), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(PermuteRecordsChecked(s.t, 1, 3, order), 1);
  EXPECT_EQ(s.Column(s.n), (std::vector<int>{30, 10, 20}));
}
