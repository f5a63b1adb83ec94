// The undo store on its own: steps stay consistent with their entries as
// entries are pushed, joined, trimmed at the depth and performed.
#include <gtest/gtest.h>

#include <vector>

#include "db/KvtDbUndoStore.h"

namespace {

// The record number serves as a tag, so the tests can tell which entries survived and in what
// order.
KvtDbUndoRecord Entry(int record) {
  KvtDbUndoRecord e;
  e.nRecord = record;
  return e;
}

}  // namespace

TEST(KvtDbUndoStore, StepsFollowPushesJoinsAndTheDepth) {
  struct Case {
    const char* name;
    int depth;
    std::vector<int> flags;  // one push each
    std::vector<int> records;  // the undo list afterwards
    // Each number is the index in the undo list where a step starts. The depth counts steps, not
    // entries. In the last case the steps start at 0, 2 and 3; depth 2 drops the first step with
    // entries 1 and 2, and the remaining starts move down by two to 0 and 1.
    std::vector<int> steps;
  };
  const Case cases[] = {
      {"each push a step", 5, {0, 0, 0}, {1, 2, 3}, {0, 1, 2}},
      {"joined pushes share a step", 5, {0, kDbSetJoinStep, 0}, {1, 2, 3}, {0, 2}},
      {"the oldest step goes beyond the depth", 2, {0, 0, 0}, {2, 3}, {0, 1}},
      {"a trimmed step takes its joined entries", 2, {0, kDbSetJoinStep, 0, 0}, {3, 4}, {0, 1}},
  };
  for (const Case& c : cases) {
    KvtDbUndoStore store;
    store.SetDepth(c.depth);
    for (size_t i = 0; i < c.flags.size(); ++i) store.Push(Entry(static_cast<int>(i) + 1), c.flags[i]);
    std::vector<int> records;
    for (const KvtDbUndoRecord& e : store.UndoList()) records.push_back(e.nRecord);
    EXPECT_EQ(records, c.records) << c.name;
    EXPECT_EQ(store.UndoSteps(), c.steps) << c.name;
  }
}

TEST(KvtDbUndoStore, PerformingAStepOpensOneOnTheOtherList) {
  KvtDbUndoStore store;
  store.Push(Entry(1), 0);
  store.Push(Entry(2), 0);
  store.Push(Entry(3), kDbSetJoinStep);
  // Entries 2 and 3 form the last step, which starts at index 1. The argument false asks for the
  // undo list, true for the redo list.
  ASSERT_EQ(store.LastStepStart(false), 1);
  // The step is opened first because the pushes below all join; they need a step on the redo list
  // to belong to.
  store.OpenInverseStep(false);
  // Stops at the start of the performed step, so entry 1 stays. Entries are taken from the end,
  // which is why -3 comes first on the redo list.
  while (store.Count(false) > 1) {
    store.Push(Entry(-store.Last(false).nRecord), 1 | kDbSetJoinStep | kDbSetKeepRedo);
    store.PopLast(false);
  }
  EXPECT_EQ(store.UndoSteps(), std::vector<int>{0});
  EXPECT_EQ(store.RedoSteps(), std::vector<int>{0});
  ASSERT_EQ(store.RedoList().size(), 2u);
  EXPECT_EQ(store.RedoList()[0].nRecord, -3);
  EXPECT_EQ(store.LastStepStart(true), 0);
  // A new change (not a redo) empties the redo list.
  store.Push(Entry(4), 0);
  EXPECT_TRUE(store.RedoList().empty());
  EXPECT_EQ(store.LastStepStart(true), -1);
}

TEST(KvtDbUndoStore, DroppingAnEntryDropsOnlyAStepItStarted) {
  KvtDbUndoStore store;
  store.Push(Entry(1), 0);
  store.Push(Entry(2), kDbSetJoinStep);
  // Entry 2 had joined, so the step started by entry 1 remains until that entry is dropped too.
  store.DropLast();
  EXPECT_EQ(store.UndoSteps(), std::vector<int>{0});
  store.DropLast();
  EXPECT_TRUE(store.UndoSteps().empty());
}
