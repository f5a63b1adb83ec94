// The selection on its own: records follow insertions and removals, and a
// selection that names a record outside the table is dropped whole.
#include <gtest/gtest.h>

#include <vector>

#include "db/KvtDbSelection.h"

TEST(KvtDbSelection, RecordsFollowInsertedAndRemovedRecords) {
  struct Case {
    const char* name;
    bool insert;
    int position, count;
    std::vector<int> after;
  };
  const Case cases[] = {
      {"insert before all", true, 1, 2, {4, 6, 9}},
      {"insert between", true, 5, 1, {2, 4, 8}},
      {"remove a selected record", false, 4, 1, {2, 6}},
      {"remove a run across two", false, 2, 3, {4}},
      {"remove after all", false, 10, 5, {2, 4, 7}},
  };
  for (const Case& c : cases) {
    KvtDbSelection s;
    // Set sorts and removes duplicates, so each case starts from {2, 4, 7}. Removing three records
    // from 2 on takes out 2 and 4 and moves 7 down to 4.
    s.Set({7, 2, 4, 2});
    const int changes = s.GetChangeCount();
    if (c.insert) s.RecordsInserted(c.position, c.count);
    else s.RecordsRemoved(c.position, c.count);
    EXPECT_EQ(s.Records(), c.after) << c.name;
    // Renumbering is not a change of the selection, so the change count stays as it was.
    EXPECT_EQ(s.GetChangeCount(), changes) << c.name;
  }
}

TEST(KvtDbSelection, ValidateSortsAndDropsASelectionOutsideTheTable) {
  struct Case {
    std::vector<int> records;
    int count;
    std::vector<int> after;
  };
  // Records count from 1, so 0 is as much outside as 6 is in a table of 5. One such record also
  // discards the valid ones beside it.
  const Case cases[] = {
      {{3, 1, 3}, 5, {1, 3}},
      {{3, 6}, 5, {}},
      {{0, 2}, 5, {}},
  };
  for (const Case& c : cases) {
    KvtDbSelection s;
    s.Replace(c.records);
    s.Validate(c.count);
    EXPECT_EQ(s.Records(), c.after);
  }
}

TEST(KvtDbSelection, ChangesCountAndLookupsStayInTheTable) {
  KvtDbSelection s;
  s.Add(5, 0);
  s.Add(3, 1);
  // Record 0 is refused, and the refusal is not counted: two additions leave a count of 2.
  EXPECT_EQ(s.Add(0, 1), 0);
  EXPECT_EQ(s.Records(), (std::vector<int>{3, 5}));
  EXPECT_EQ(s.GetChangeCount(), 2);
  int position = -1;
  EXPECT_EQ(s.Find(5, &position, 5), 1);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(s.Contains(5, 4), 0);  // beyond the record count
  int record = 0;
  // The record at position 1 is 5, beyond the 4 records given. The answer is 0, yet the record
  // number is still written out.
  EXPECT_EQ(s.GetRecord(1, &record, 4), 0);
  EXPECT_EQ(record, 5);
}
