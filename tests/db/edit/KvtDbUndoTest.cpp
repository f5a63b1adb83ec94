// Change marks and time stamps of changed records, and the undo store with
// its steps, depth, redo list and field entries.
#include <gtest/gtest.h>

#include "db/KvtDbFakeOwner.h"
#include "db/KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbChangeMarks.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbUndo.h"

namespace {

// A table of `n` records with Integer field 0 and String field 1.
void Small(KvtDb& table, int n, int depth = 50) {
  // The depth is set before the first change, so it already holds for whatever the test records
  // later.
  table.SetUndoDepth(depth);
  AddNamed(table, kFtInteger, u"I");
  AddNamed(table, kFtString, u"Name");
  // Records are numbered from 1, so the cells of a table made with n = 3 are addressed as records
  // 1, 2 and 3.
  table.AddRecords(n, -1);
  // Building the table must not count as a change, so row status starts clear and later checks see
  // only what the test itself did.
  table.ClearStatus();
}

}  // namespace

// Three changes without kDbSetJoinStep make three steps, one more than the depth allows. The step
// of record 1 is dropped with its entry, and the step starts, which are indexes into the undo
// list, are renumbered to 0 and 1. The entry now at index 0 therefore belongs to record 2.
TEST(KvtDbUndo, DepthTwoKeepsTwoSteps) {
  KvtDb table;
  Small(table, 3, 2);
  for (int r = 1; r <= 3; ++r) table.SetText(0, r, u"5", kDbSetUndo);
  EXPECT_EQ(table.GetUndoSteps(), std::vector<int>({0, 1}));
  EXPECT_EQ(table.GetUndoList().size(), 2u);
  EXPECT_EQ(table.GetUndoList()[0].nRecord, 2);
}

// With depth 0 a setter that asks for recording must leave neither an entry nor a step start
// behind.
TEST(KvtDbUndo, DepthZeroKeepsNothing) {
  KvtDb table;
  Small(table, 1, 0);
  table.SetText(0, 1, u"5", kDbSetUndo);
  EXPECT_TRUE(table.GetUndoList().empty());
  EXPECT_TRUE(table.GetUndoSteps().empty());
}

TEST(KvtDbUndo, UndoOfAStepOfThreeRestoresNewestFirst) {
  KvtDb table;
  Small(table, 3);
  // These two writes lack kDbSetUndo, so they are the state to return to and add no entries.
  table.SetText(0, 1, u"1");
  table.SetText(1, 2, u"old");
  // This write opens the step; the next two carry kDbSetJoinStep and extend it, so one call of
  // Undo takes back all three cells.
  table.SetText(0, 1, u"10", kDbSetUndo);
  table.SetText(1, 2, u"new", kDbSetUndo | kDbSetJoinStep);
  table.SetText(0, 3, u"30", kDbSetUndo | kDbSetJoinStep);
  int record = 0, field = 0;
  std::vector<std::u16string> texts;
  ASSERT_EQ(Undo(table, 1, &record, &field, &texts), 1);
  EXPECT_EQ(record, 1);  // the oldest entry comes last
  EXPECT_EQ(field, 0);
  // The texts are the values after restoring, in the order of restoring: record 3 goes back to its
  // initial 0, then record 2 to "old", then record 1 to "1".
  EXPECT_EQ(texts, std::vector<std::u16string>({u"0", u"old", u"1"}));
  EXPECT_EQ(table.GetInt(0, 1), 1);
  EXPECT_EQ(table.GetTextString(1, 2), u"old");
  EXPECT_EQ(table.GetInt(0, 3), 0);
  EXPECT_TRUE(table.GetUndoList().empty());
  EXPECT_EQ(table.GetRedoList().size(), 3u);
  // All three entries move over as one step, so the redo side has a single step start, at index 0.
  EXPECT_EQ(table.GetRedoSteps(), std::vector<int>({0}));
  ASSERT_EQ(Redo(table, 1, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(table.GetInt(0, 1), 10);
  EXPECT_EQ(table.GetTextString(1, 2), u"new");
  EXPECT_EQ(table.GetInt(0, 3), 30);
  // Redo refills the undo list as it goes, so the same step could be undone once more.
  EXPECT_EQ(table.GetUndoList().size(), 3u);
}

TEST(KvtDbUndo, NewChangeEmptiesTheRedoList) {
  KvtDb table;
  Small(table, 2);
  table.SetText(0, 1, u"1", kDbSetUndo);
  Undo(table, 1, nullptr, nullptr, nullptr);
  EXPECT_FALSE(table.GetRedoList().empty());
  // kDbSetKeepRedo lets an entry be added without losing what can be redone; the ordinary recorded
  // change below has no such flag and empties the redo list.
  PushUndo(table, 0, 2, kDbSetKeepRedo);
  EXPECT_FALSE(table.GetRedoList().empty());
  table.SetText(0, 2, u"2", kDbSetUndo);
  EXPECT_TRUE(table.GetRedoList().empty());
}

// An empty old value is still a value: undo has to write the empty text back over "filled" and not
// take it for an entry with nothing to restore.
TEST(KvtDbUndo, EmptyStringCellsCanBeUndone) {
  KvtDb table;
  Small(table, 1);
  table.SetText(1, 1, u"filled", kDbSetUndo);
  Undo(table, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(table.GetTextString(1, 1), u"");
}

TEST(KvtDbUndo, DescriptionsOfColumnAndFieldEntries) {
  KvtDb table;
  Small(table, 2);
  table.SetInt(0, 1, 4);
  // In place of a record number the third argument can be a marker. kUndoColumn makes one entry
  // for the whole column, described as the field name followed by ALL.
  PushUndo(table, 1, kUndoColumn, 0);
  std::vector<std::u16string> texts;
  ASSERT_EQ(DescribeUndo(table, &texts), 1);
  EXPECT_EQ(texts, std::vector<std::u16string>({u"Name ALL"}));
  PushUndo(table, 0, kUndoFieldRemoved, 0);
  texts.clear();
  DescribeUndo(table, &texts);
  // Only the newest step matters here, the removal entry pushed last, whose description ends in
  // DEL.
  EXPECT_EQ(texts.back(), u"I DEL");
  EXPECT_EQ(table.GetUndoList().size(), 2u);  // describing keeps the entries
}

TEST(KvtDbUndo, RemovedFieldComesBackWithItsColumn) {
  KvtDb table;
  Small(table, 2);
  table.SetInt(0, 1, 4);
  table.SetInt(0, 2, 8);
  table.SetText(1, 2, u"b");
  // The entry has to be pushed while field 0 still exists, because its name and its column of
  // values can no longer be read once _DeleteField has run.
  PushUndo(table, 0, kUndoFieldRemoved, 0);
  _DeleteField(table, 0);
  ASSERT_EQ(table.GetFieldCount(), 1);
  ASSERT_EQ(Undo(table, 1, nullptr, nullptr, nullptr), 1);
  // The field returns at its old index 0, which moves the String field from 0 back to 1; the
  // checks below read both columns by their former numbers.
  ASSERT_EQ(table.GetFieldCount(), 2);
  EXPECT_EQ(std::u16string(table.GetFieldName(0)), u"I");
  EXPECT_EQ(table.GetInt(0, 2), 8);
  EXPECT_EQ(table.GetTextString(1, 2), u"b");
  ASSERT_EQ(Redo(table, 1, nullptr, nullptr, nullptr), 1);  // removes it again
  EXPECT_EQ(table.GetFieldCount(), 1);
}

TEST(KvtDbUndo, NothingToUndoClearsTheStore) {
  KvtDb table;
  Small(table, 1);
  // Joining needs a step to join. With none open the entry is stored without a step start, so Undo
  // finds no step, returns 0 and drops the stray entry.
  PushUndo(table, 0, 1, kDbSetJoinStep);  // an entry without a step
  EXPECT_EQ(Undo(table, 1, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(table.GetUndoList().empty());
  EXPECT_EQ(DescribeRedo(table, nullptr), 0);
}

TEST(KvtDbUndo, EntriesOfAChangedTypeAreSkipped) {
  KvtDb table;
  Small(table, 1);
  table.SetText(0, 1, u"3", kDbSetUndo);
  KvtDbField def(*table.GetField(0));
  def.Init(kFtReal);
  // The recorded entry holds an Integer cell, but the field is Real from here on. Undo reports a
  // row of asterisks for it and leaves the converted 3.0 in place.
  table.ChangeField(0, &def, nullptr);
  std::vector<std::u16string> texts;
  Undo(table, 1, nullptr, nullptr, &texts);
  EXPECT_EQ(texts, std::vector<std::u16string>({u"*******"}));
  EXPECT_EQ(table.GetDouble(0, 1), 3.0);
}

TEST(KvtDbMarks, ChangesMarkRowsAndTheTable) {
  KvtDb table;
  Small(table, 2);
  // Adding fields and records may have marked the table, so the marks are cleared to make the
  // count of 1 below come from one SetInt.
  table.ClearModified();
  table.SetInt(0, 2, 1);
  EXPECT_TRUE(table.IsModified());
  EXPECT_EQ(table.GetStatus(2), 1);
  EXPECT_EQ(table.GetChangeCount(), 1);
  table.SetInt(0, 0, 1);  // row 0: the table, but no status byte
  EXPECT_EQ(table.GetStatus(0), 0);
}

TEST(KvtDbMarks, SuppressedMarksStillWrite) {
  KvtDbFakeOwner layer;
  KvtDb table;
  table.SetLayer(&layer, 3);
  Small(table, 2);
  table.ClearModified();
  // Stamps left by the set-up are dropped, so an empty list at the end speaks for the suppressed
  // write alone.
  layer.stamped.clear();
  // Suppression holds back the modified flag, the row status and the call to the layer, but not
  // the value itself.
  SuppressChangeMarks(table, 1);
  table.SetInt(0, 1, 7);
  EXPECT_EQ(table.GetInt(0, 1), 7);
  EXPECT_FALSE(table.IsModified());
  EXPECT_TRUE(layer.stamped.empty());
  EXPECT_EQ(table.GetStatus(1), 0);
}

TEST(KvtDbMarks, ElementAndRecordTimeStamps) {
  KvtDbFakeOwner layer;
  layer.tracking = 1;
  KvtDb polygons, arcs;
  polygons.SetLayer(&layer, 3);
  arcs.SetLayer(&layer, 1);
  // Both tables get the same fields and differ only in the kind given to SetLayer, 3 against 1, so
  // differences below come from that number.
  for (KvtDb* t : {&polygons, &arcs}) {
    AddNamed(*t, kFtInteger, u"I");
    AddNamed(*t, kFtDateTime, u"@TimeStamp@");
    t->AddRecords(1, -1);
  }
  layer.stamped.clear();
  polygons.SetInt(0, 1, 5);
  EXPECT_GT(polygons.GetDouble(1, 1), 40000.0);
  // Each pair is the kind and the record. Kind 3 stamps its own row field and reports one element.
  EXPECT_EQ(layer.stamped, (std::vector<std::pair<int, int>>{{3, 1}}));
  layer.stamped.clear();
  arcs.SetInt(0, 1, 5);
  EXPECT_EQ(arcs.GetDouble(1, 1), 0.0);
  // Kind 1 leaves the row's time field at 0.0 and reports the record twice, first under 1 and then
  // under 11.
  EXPECT_EQ(layer.stamped, (std::vector<std::pair<int, int>>{{1, 1}, {11, 1}}));
}

TEST(KvtDbMarks, EveryTableStampsWithNoTimeStampDbExZero) {
  // The settings are in place before the tables exist, so every write below is made under them.
  KvtDbSettingsScope scope("[KvtSystem]\nNoTimeStampDbEx=0\nNoTimeStampDb=1\n");
  KvtDbFakeOwner layer;
  KvtDb points;
  points.SetLayer(&layer, 4);
  AddNamed(points, kFtInteger, u"I");
  AddNamed(points, kFtString, u"@TIMESTAMP@");  // not 8 bytes: left alone
  points.AddRecords(1, -1);
  layer.stamped.clear();
  points.SetInt(0, 1, 1);
  EXPECT_EQ(points.GetTextString(1, 1), u"");
  EXPECT_TRUE(layer.stamped.empty());  // NoTimeStampDb set and not tracking
  KvtDb nodes;
  nodes.SetLayer(&layer, 2);
  AddNamed(nodes, kFtInteger, u"I");
  AddNamed(nodes, kFtDateTime, u"@TimeStamp@");
  nodes.AddRecords(1, -1);
  nodes.SetInt(0, 1, 1);
  // The same settings with a real date and time field: a table of kind 2 now stamps its row,
  // although the layer is not tracking.
  EXPECT_GT(nodes.GetDouble(1, 1), 40000.0);
}

TEST(KvtDbUndo, RecordingSwitchedOffKeepsSettersFromRecording) {
  KvtDb table;
  Small(table, 1);
  EXPECT_EQ(table.EnableUndo(0), 1);
  table.SetText(0, 1, u"4", kDbSetUndo);
  EXPECT_TRUE(table.GetUndoList().empty());
  // While recording is off no step can be opened either, which the 0 tells the caller.
  EXPECT_EQ(BeginUndoStep(table), 0);
  table.EnableUndo(1);
  table.SetText(0, 1, u"5", kDbSetUndo);
  // Only the change to 5 is recorded; the earlier change to 4 is not caught up on when recording
  // is switched on again.
  EXPECT_EQ(table.GetUndoList().size(), 1u);
}

TEST(KvtDbMarks, ACopiedRowIsMarkedOnceAsItsCellsWouldMarkIt) {
  KvtDbFakeOwner layer;
  layer.tracking = 1;
  KvtDb source, target;
  target.SetLayer(&layer, 3);
  for (KvtDb* t : {&source, &target}) {
    AddNamed(*t, kFtInteger, u"I");
    AddNamed(*t, kFtString, u"Name");
    AddNamed(*t, kFtDateTime, u"@TimeStamp@");
    t->AddRecords(2, -1);
  }
  // Only row 1 of the source is filled. Row 2 keeps its initial values, which gives the copy below
  // a row without differences.
  source.SetInt(0, 1, 5);
  source.SetText(1, 1, u"Kobe");
  target.ClearModified();
  layer.stamped.clear();
  // A row that already holds the source's values is not marked.
  ASSERT_EQ(target.CopyRecord(2, 2, &source), 1);
  EXPECT_FALSE(target.IsModified());
  EXPECT_TRUE(layer.stamped.empty());
  EXPECT_EQ(target.GetStatus(2), 0);
  // Two cells change: the table, the row and its element are marked, once.
  ASSERT_EQ(target.CopyRecord(1, 1, &source), 1);
  EXPECT_EQ(target.GetInt(0, 1), 5);
  EXPECT_EQ(target.GetTextString(1, 1), u"Kobe");
  EXPECT_TRUE(target.IsModified());
  EXPECT_EQ(target.GetStatus(1), 1);
  // Two cells differ but the row counts as one change, and the layer likewise gets one pair rather
  // than one per cell.
  EXPECT_EQ(target.GetChangeCount(), 1);
  EXPECT_GT(target.GetDouble(2, 1), 40000.0);
  EXPECT_EQ(layer.stamped, (std::vector<std::pair<int, int>>{{3, 1}}));
  // Marks the caller suppressed stay suppressed.
  target.ClearModified();
  layer.stamped.clear();
  // Row 2 must differ now, or the copy would have nothing to write and the missing marks would
  // prove nothing.
  source.SetInt(0, 2, 9);
  SuppressChangeMarks(target, 1);
  ASSERT_EQ(target.CopyRecord(2, 2, &source), 1);
  // Lifting the suppression does not make up for the marks held back, so the table still counts as
  // unmodified afterwards.
  SuppressChangeMarks(target, 0);
  EXPECT_EQ(target.GetInt(0, 2), 9);
  EXPECT_FALSE(target.IsModified());
  EXPECT_TRUE(layer.stamped.empty());
  EXPECT_EQ(target.GetStatus(2), 0);
}
