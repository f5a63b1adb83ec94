/*
 * Runs lists of search conditions over small in-memory tables and checks the outcome as record
 * flags, as a selection and as a set of key texts. The tests make conditions with RunTable::Key
 * and put them into a DbSearchCore, which then searches the table or tables passed to it. A
 * condition's AndOr value joins it to the next active condition: 1 is OR, 0 is AND. The marking
 * calls change the table's own selection, so the tests reset it before a check that depends on it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/search/DbSearchCore.h"
#include "db/search/KvtDbSearch.h"
#include "util/HxProgress.h"

namespace {

// Records 1..6 whose integer field holds their number, and a text key "k"
// holding "K<number>".
struct RunTable {
  KvtDb t;
  int n = -1, k = -1;
  RunTable() {
    n = AddNamed(t, kFtInteger, u"n");
    k = AddNamed(t, kFtString, u"k");
    t.SetRecordCount(6);
    for (int r = 1; r <= 6; ++r) {
      t.SetInt(n, r, r);
      // The text is built from a single digit character, so this fits record numbers up to 9;
      // record 3 gets "K3".
      t.SetText(k, r, (u"K" + std::u16string(1, static_cast<char16_t>(u'0' + r))).c_str());
    }
  }
  // The condition tests field n. With active 0 the entry stays in the list but takes no part in
  // the search.
  DbSearchKey Key(KvtDbMatch mode, const char16_t* key, int andOr, int active = 1) const {
    DbSearchKey c;
    c.KeyCheck = active;
    c.Field = n;
    c.Mode = KvtDbMatchCode(mode);
    c.Key = key;
    c.AndOr = andOr;
    return c;
  }
};

// assign replaces whatever a new core's list holds, so its length is exactly the number of keys
// given. The merging test relies on that.
std::unique_ptr<DbSearchCore> Conditions(std::initializer_list<DbSearchKey> keys) {
  auto core = std::make_unique<DbSearchCore>();
  core->Keys().assign(keys);
  return core;
}

}  // namespace

// In the second case record 1 proves the order: (>=2 AND <=4) OR =1 gives 1 to 4, while >=2 AND
// (<=4 OR =1) would give only 2 to 4. In the third, the OR of the first key reaches past the
// inactive entry to the last key.
TEST(DbSearchRun, ConditionsJoinLeftToRight) {
  RunTable rt;
  struct Case {
    const char* name;
    std::vector<DbSearchKey> keys;
    std::vector<int> hits;
  } cases[] = {
      {"A OR B", {rt.Key(KvtDbMatch::NumberEqual, u"2", 1), rt.Key(KvtDbMatch::NumberEqual, u"5", 0)}, {2, 5}},
      {"(A AND B) OR C",
       {rt.Key(KvtDbMatch::NumberAtLeast, u"2", 0), rt.Key(KvtDbMatch::NumberAtMost, u"4", 1),
        rt.Key(KvtDbMatch::NumberEqual, u"1", 0)},
       {1, 2, 3, 4}},
      {"an inactive entry between",
       {rt.Key(KvtDbMatch::NumberEqual, u"2", 1), rt.Key(KvtDbMatch::NumberEqual, u"3", 0, 0),
        rt.Key(KvtDbMatch::NumberEqual, u"5", 0)},
       {2, 5}},
      {"A AND B", {rt.Key(KvtDbMatch::NumberAtLeast, u"2", 0), rt.Key(KvtDbMatch::NumberEqual, u"9", 0)}, {}},
  };
  for (const Case& c : cases) {
    DbSearchCore core;
    core.Keys() = c.keys;
    // Flags are indexed by record number, so six records need seven slots and slot 0 is unused.
    std::vector<uint8_t> flags(7), work(7);
    // The 1 reports that the search ran, not how many records it found: the last case has no hits
    // and still expects 1.
    ASSERT_EQ(core.SearchFlags(rt.t, flags.data(), work.data()), 1);
    std::vector<int> hits;
    for (int r = 1; r <= 6; ++r)
      if (flags[r]) hits.push_back(r);
    EXPECT_EQ(hits, c.hits) << c.name;
    rt.t.ClearSelection();
    core.ClearMark = 1;
    EXPECT_EQ(core.SearchAndMark(rt.t), static_cast<int>(c.hits.size())) << c.name;
    EXPECT_EQ(rt.t.Selection(), c.hits) << c.name;
  }
}

TEST(DbSearchRun, SelectionSwitches) {
  RunTable rt;
  auto core = Conditions({rt.Key(KvtDbMatch::NumberEqual, u"3", 1), rt.Key(KvtDbMatch::NumberEqual, u"5", 0)});
  // Neither switch: the hits join the selection.
  rt.t.SetSelection({2, 5});
  // The count covers both hits, 3 and 5, although 5 was selected already.
  EXPECT_EQ(core->SearchAndMark(rt.t), 2);
  EXPECT_EQ(rt.t.Selection(), (std::vector<int>{2, 3, 5}));
  // MarkedOnly: only selected records are candidates.
  rt.t.SetSelection({5, 6});
  core->MarkedOnly = 1;
  EXPECT_EQ(core->SearchAndMark(rt.t), 1);
  // Record 6 was a candidate but no hit, so it leaves the selection even though ClearMark is off.
  EXPECT_EQ(rt.t.Selection(), (std::vector<int>{5}));
  rt.t.ClearSelection();
  EXPECT_EQ(core->SearchAndMark(rt.t), 0);
  EXPECT_TRUE(rt.t.Selection().empty());
  // ClearMark without a hit empties the selection; without ClearMark it stays.
  core->MarkedOnly = 0;
  auto none = Conditions({rt.Key(KvtDbMatch::NumberEqual, u"9", 0)});
  rt.t.SetSelection({1});
  EXPECT_EQ(none->SearchAndMark(rt.t), 0);
  EXPECT_EQ(rt.t.Selection(), (std::vector<int>{1}));
  none->ClearMark = 1;
  EXPECT_EQ(none->SearchAndMark(rt.t), 0);
  EXPECT_TRUE(rt.t.Selection().empty());
}

TEST(DbSearchRun, AcrossTablesByKeyTexts) {
  RunTable a, b;
  DbSearchKey c1 = a.Key(KvtDbMatch::NumberAtMost, u"3", 0);
  DbSearchKey c2 = b.Key(KvtDbMatch::NumberAtLeast, u"2", 1);
  c2.DbID = 1;
  DbSearchKey skipped = a.Key(KvtDbMatch::NumberEqual, u"1", 0);
  // Only two tables are passed, so 7 names neither and the entry is skipped. If it counted, its
  // AND would join to the last condition and leave no result.
  skipped.DbID = 7;
  DbSearchKey c3 = a.Key(KvtDbMatch::NumberEqual, u"6", 0);
  auto core = Conditions({c1, c2, skipped, c3});
  std::set<std::u16string> result;
  // (K1..K3 AND K2..K6) OR K6.
  EXPECT_EQ(core->SearchTables({&a.t, &b.t}, u"k", result, nullptr), 3);
  EXPECT_EQ(result, (std::set<std::u16string>{u"K2", u"K3", u"K6"}));
  struct StopAtOnce : HxProgress {
    // A nonzero return from Step ends the run, and the count is 0 instead of 3.
    int Step(int, int) override { return 1; }
  } at;
  result.clear();
  EXPECT_EQ(core->SearchTables({&a.t, &b.t}, u"k", result, &at), 0);
}

TEST(DbSearchRun, MergingConditionLists) {
  RunTable rt;
  auto mine = Conditions({rt.Key(KvtDbMatch::NumberEqual, u"1", 0), rt.Key(KvtDbMatch::NumberEqual, u"2", 0, 0),
                                  rt.Key(KvtDbMatch::NumberEqual, u"3", 0, 0)});
  auto other = Conditions({rt.Key(KvtDbMatch::NumberEqual, u"4", 1)});
  // The result is the number of active conditions after merging, one from each list. Inactive
  // entries are not kept in the merge, so key 4 takes the place of key 2.
  EXPECT_EQ(mine->AppendKeys(*other), 2);
  EXPECT_EQ(mine->Keys()[0].Key, u"1");
  // This was 0 before the call; the appended condition is joined with OR.
  EXPECT_EQ(mine->Keys()[0].AndOr, 1);
  EXPECT_EQ(mine->Keys()[1].Key, u"4");
  EXPECT_EQ(mine->Keys()[2].Key, u"3");  // beyond the merged list: as it was
  auto front = Conditions({rt.Key(KvtDbMatch::NumberEqual, u"1", 0), rt.Key(KvtDbMatch::NumberEqual, u"2", 0)});
  // The count is 1 + 2 = 3 although the list has room for two, so the last condition, key 2, drops
  // off the end.
  EXPECT_EQ(front->PrependKeys(*other), 3);
  EXPECT_EQ(front->Keys().size(), 2u);  // the list's own length holds
  EXPECT_EQ(front->Keys()[0].Key, u"4");
  EXPECT_EQ(front->Keys()[1].Key, u"1");
}
