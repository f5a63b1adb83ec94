// Records of a table: capacity growth, adding, inserting, deleting and
// packing records with their selection, row copies and field maps.
#include <gtest/gtest.h>

#include "db/KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/search/KvtDbCompare.h"
#include "doc/KvtKeyList.h"
#include "db/edit/KvtDbRecords.h"

namespace {

// A table with an Integer field "N" holding 1 .. n in records 1 .. n.
void Numbered(KvtDb& table, int n) {
  // The field comes first, so the records added next have a cell for it, which the loop then
  // fills; callers may rely on it being field 0 of an empty table.
  AddNamed(table, kFtInteger, u"N");
  table.AddRecords(n, -1);
  for (int r = 1; r <= n; ++r) table.SetInt(0, r, r);
}

// Reads records 1 to the record count, so row 0 and leftover values in rows past the count do not
// show up in the result.
std::vector<int> Column(KvtDb& table, int field) {
  std::vector<int> v;
  for (int r = 1; r <= table.GetRecordCount(); ++r) v.push_back(table.GetInt(field, r));
  return v;
}

}  // namespace

TEST(KvtDbRecords, ReserveGrowsByRowPlusCapacityPlus257) {
  KvtDb table;
  AddNamed(table, kFtInteger, u"N");
  // Three records need rows 0 to 3. Growth from capacity 0 gives 3 + 1 + 257 = 261, the row being
  // the count plus one.
  ASSERT_EQ(table.SetRecordCount(3), 1);
  const int capacity = table.GetCapacity();
  EXPECT_EQ(capacity, 3 + 1 + 257);
  // The argument is a row, and one spare row must remain after it. With a capacity of 261, row 259
  // still fits and nothing grows.
  EXPECT_EQ(table.Reserve(capacity - 2), 1);
  EXPECT_EQ(table.GetCapacity(), capacity);
  // Row 260 leaves no spare row, so the capacity becomes 260 + 261 + 257 = 778.
  EXPECT_EQ(table.Reserve(capacity - 1), 1);
  EXPECT_EQ(table.GetCapacity(), capacity - 1 + capacity + 257);
  // A negative count is refused.
  EXPECT_EQ(table.SetRecordCount(-1), 0);
}

TEST(KvtDbRecords, GrowthZeroesRowsAfterTheRecords) {
  KvtDb table;
  Numbered(table, 5);
  DeleteRecords(table, 4, 2);  // rows 4 and 5 keep their old values for now
  // Asking for more than the capacity forces growth, which clears what lies past record 3; without
  // that the old 4 and 5 would come back when the rows are used again.
  table.Reserve(table.GetCapacity() + 10);
  EXPECT_EQ(table.GetInt(0, 4), 0);
  EXPECT_EQ(table.GetInt(0, 5), 0);
}

TEST(KvtDbRecords, AddRecordsWithoutTemplateClearsAndNumbers) {
  KvtDb table;
  Numbered(table, 3);
  KvtDbField* auto_ = new KvtDbField(kFtInteger);
  auto_->AutoNumber = 1;
  table.InsertField(auto_);  // numbers 1, 2, 3
  // Puts the largest number in a record other than the last, so the added records must become 11
  // and 12.
  table.SetInt(1, 2, 10);
  ASSERT_EQ(table.AddRecords(2, -1), 1);
  EXPECT_EQ(table.GetRecordCount(), 5);
  // Template -1 means no template: the plain field is cleared and does not repeat record 3.
  EXPECT_EQ(table.GetInt(0, 4), 0);
  EXPECT_EQ(table.GetInt(1, 4), 11);
  EXPECT_EQ(table.GetInt(1, 5), 12);
  // Adding no records is answered with 0, not taken as a success.
  EXPECT_EQ(table.AddRecords(0, -1), 0);
}

TEST(KvtDbRecords, AddRecordsCopiesTheTemplate) {
  KvtDb table;
  Numbered(table, 2);
  AddNamed(table, kFtString, u"S");
  table.SetText(1, 2, u"copy me");
  // The second argument is the record to copy, so both the integer and the string of record 2 turn
  // up in record 3.
  table.AddRecords(1, 2);
  EXPECT_EQ(table.GetInt(0, 3), 2);
  EXPECT_EQ(table.GetTextString(1, 3), u"copy me");
}

TEST(KvtDbRecords, DeleteRecordsLimitsTheCountAndAdjustsTheSelection) {
  KvtDb table;
  Numbered(table, 3);
  table.SetSelection({1, 2, 3});
  // Five records are asked for from record 2 but only two exist there, so the count is cut to 2
  // and the call still succeeds.
  ASSERT_EQ(DeleteRecords(table, 2, 5), 1);
  EXPECT_EQ(table.GetRecordCount(), 1);
  EXPECT_EQ(table.Selection(), std::vector<int>({1}));
  // Only record 1 is left, so a start at 5 is past the end; a count of 0 below is refused as well.
  EXPECT_EQ(DeleteRecords(table, 5, 1), 0);
  EXPECT_EQ(DeleteRecords(table, 1, 0), 0);
}

TEST(KvtDbRecords, DeleteRecordsShiftsLaterRecordsAndSelection) {
  KvtDb table;
  Numbered(table, 6);
  table.SetSelection({1, 3, 6});
  // Records 2 and 3 go. Selected record 1 stays, selected record 3 drops out with its record, and
  // record 6 moves down two places, so the selection must become 1 and 4.
  DeleteRecords(table, 2, 2);
  EXPECT_EQ(Column(table, 0), std::vector<int>({1, 4, 5, 6}));
  EXPECT_EQ(table.Selection(), std::vector<int>({1, 4}));
}

TEST(KvtDbRecords, DeleteSelectedPacksTheTable) {
  KvtDb table;
  Numbered(table, 5);
  AddNamed(table, kFtString, u"S");
  for (int r = 1; r <= 5; ++r) table.SetText(1, r, HxU16FromAscii("s" + std::to_string(r)).c_str());
  table.SetSelection({2, 4});
  // Packing moves the strings along with the integers, so record 2 must hold 3 and "s3" together
  // afterwards.
  ASSERT_EQ(DeleteSelected(table), 1);
  EXPECT_EQ(Column(table, 0), std::vector<int>({1, 3, 5}));
  EXPECT_EQ(table.GetTextString(1, 2), u"s3");
  EXPECT_EQ(table.GetTextString(1, 3), u"s5");
  // Nothing that was selected still exists, which is why the second call has nothing to do and
  // answers 0.
  EXPECT_EQ(table.GetSelectedCount(), 0);
  EXPECT_EQ(DeleteSelected(table), 0);
}

TEST(KvtDbRecords, BlobsSurviveDeletingAndAddingRecords) {
  KvtDb table;
  AddNamed(table, kFtBlob, u"B");
  table.AddRecords(3, -1);
  const uint8_t one[] = {1, 2, 3}, two[] = {4, 5, 6};
  table.SetBlobBytes(0, 2, one, 3);
  table.SetBlobBytes(0, 3, two, 3);
  DeleteRecords(table, 2, 1);  // record 2 now holds {4,5,6}; row 3 still names the same blob
  table.AddRecords(1, 2);     // the new record 3 copies record 2
  // Writing to the new record must not change record 2. If the leftover reference in row 3 were
  // reused as it was, both records would share one blob and this write would show up in record 2.
  table.SetBlobBytes(0, 3, one, 3);
  KvtDbBlobView view;
  ASSERT_EQ(table.GetBlob(0, 2, &view, 1), 1);
  ASSERT_EQ(view.nLength, 3);
  // The first byte tells the two blobs apart: 4 belongs to record 2's own data, 1 to what was just
  // written to record 3.
  EXPECT_EQ(view.pData[0], 4);
}

TEST(KvtDbRecords, InsertRecordsMovesLaterRecordsAndSelection) {
  KvtDb table;
  Numbered(table, 3);
  table.SetSelection({1, 2, 3});
  // Two cleared records go in before record 2. The old records 2 and 3 become 4 and 5, and the
  // selection follows the records and not their positions.
  ASSERT_EQ(InsertRecords(table, 2, 2, -1), 1);
  EXPECT_EQ(Column(table, 0), std::vector<int>({1, 0, 0, 2, 3}));
  EXPECT_EQ(table.Selection(), std::vector<int>({1, 4, 5}));
  InsertRecords(table, 99, 1, 1);  // beyond the end: appended from the template
  EXPECT_EQ(Column(table, 0).back(), 1);
}

TEST(KvtDbRecords, MoveRecordsReorders) {
  KvtDb table;
  Numbered(table, 5);
  // The arguments are the target position, the first record and the count: records 4 and 5 move in
  // front of record 1, and the three others keep their order behind them.
  ASSERT_EQ(MoveRecords(table, 1, 4, 2), 1);
  EXPECT_EQ(Column(table, 0), std::vector<int>({4, 5, 1, 2, 3}));
  // Moving a record to where it already is answers 0.
  EXPECT_EQ(MoveRecords(table, 2, 2, 1), 0);
}

TEST(KvtDbRecords, KeepRecordsKeepsFlaggedOnesAndRenumbersTheSelection) {
  KvtDb table;
  Numbered(table, 3);
  // Record 3 becomes record 2 once the unflagged record 2 is gone, and the selection has to be
  // renumbered with it.
  table.AddSelected(3, 0);
  const uint8_t keep[] = {0, 1, 0, 1};  // keep[0] is not read
  ASSERT_EQ(table.KeepRecords(keep, 3), 1);
  EXPECT_EQ(Column(table, 0), std::vector<int>({1, 3}));
  EXPECT_EQ(table.Selection(), std::vector<int>({2}));

  // Records beyond n go too.
  KvtDb five;
  Numbered(five, 5);
  // The flags end at record 2 and n says so; records 3 to 5 have no flag to read and are dropped.
  const uint8_t first[] = {0, 1, 1};
  ASSERT_EQ(five.KeepRecords(first, 2), 1);
  EXPECT_EQ(Column(five, 0), std::vector<int>({1, 2}));
}

// Packing moves each kept record whole: an empty (null) cell stays empty on
// its record's new number and a value is not hidden by another record's flag.
TEST(KvtDbRecords, PackingMovesTheNullFlagsWithTheirRecords) {
  struct Case {
    const char* what;
    std::vector<int> removed;
    // The texts expected in the remaining records, in order; an empty one stands for a null cell.
    std::vector<std::u16string> texts;
  };
  const Case cases[] = {
      {"first", {1}, {u"5", u"", u"9"}},
      {"second", {2}, {u"", u"", u"9"}},
      {"first and third", {1, 3}, {u"5", u"9"}},
  };
  for (const Case& c : cases) {
    // Both ways of packing run through the same cases and must give the same result.
    for (int keepForm = 0; keepForm < 2; ++keepForm) {
      SCOPED_TRACE(testing::Message() << c.what << (keepForm ? " by KeepRecords" : " by DeleteSelected"));
      KvtDb table;
      KvtDbField* f = new KvtDbField(kFtInteger);
      // Without Nullable the empty texts set below would not be kept as null cells.
      f->Nullable = 1;
      table.InsertField(f);
      table.AddRecords(4, -1);
      const char16_t* values[] = {u"", u"5", u"", u"9"};
      for (int r = 1; r <= 4; ++r) ASSERT_EQ(table.SetText(0, r, values[r - 1], 0), 1);
      if (keepForm) {
        uint8_t keep[5] = {0, 1, 1, 1, 1};
        // Flags are indexed by record number, so entry 0 is a placeholder.
        for (int r : c.removed) keep[r] = 0;
        ASSERT_EQ(table.KeepRecords(keep, 4), 1);
      } else {
        for (int r : c.removed) table.AddSelected(r, 1);
        ASSERT_EQ(DeleteSelected(table), 1);
      }
      std::vector<std::u16string> texts;
      // A null cell reads as an empty text. If the flags stayed behind when record 1 is removed,
      // its flag would hide the 5 that moves into its place.
      for (int r = 1; r <= table.GetRecordCount(); ++r) texts.push_back(table.GetTextString(0, r));
      EXPECT_EQ(texts, c.texts);
    }
  }
}

TEST(KvtDbRecords, SelectionOperations) {
  KvtDb table;
  Numbered(table, 5);
  const int before = table.GetSelectionChangeCount();
  // Record 0 cannot be selected, and the refused call must not count as a change of the selection.
  EXPECT_EQ(table.AddSelected(0, 1), 0);
  EXPECT_EQ(table.GetSelectionChangeCount(), before);
  table.AddSelected(4, 0);
  table.AddSelected(2, 0);
  // Record 4 is added again and after a larger-to-smaller order, yet the list has to come out
  // ascending and without repeats.
  table.AddSelected(4, 1);
  EXPECT_EQ(table.Selection(), std::vector<int>({2, 4}));
  EXPECT_EQ(table.IsSelected(4), 1);
  int pos = -1;
  EXPECT_EQ(table.FindSelected(4, &pos), 1);
  // Positions in the selection start at 0, so record 4 is at 1 behind record 2.
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(table.RemoveSelected(3), 0);
  EXPECT_EQ(table.RemoveSelected(2), 1);
  // Selecting a record past the end is accepted. Position 1 of {4, 9} then holds 9, and it is the
  // lookup that refuses it.
  table.AddSelected(9, 1);
  int record = 0;
  EXPECT_EQ(table.GetSelectedRecord(1, &record), 0);  // 9 exceeds the record count
  // This call empties the selection.
  table.Refresh(0x10000000);
  EXPECT_EQ(table.GetSelectedCount(), 0);
}

TEST(KvtDbRecords, SelectChangedTakesMarkedRecords) {
  KvtDb table;
  Numbered(table, 4);
  // Filling the table has marked the records, so the marks are removed first to leave only records
  // 3 and 1 as changed.
  table.ClearStatus();
  table.SetInt(0, 3, 30);
  table.SetInt(0, 1, 10);
  table.SetSelection({2});
  // With 1 the changed records join the selected record 2. The answer 2 is the number of changed
  // records, not the size of the selection, which is 3.
  EXPECT_EQ(table.SelectChanged(1), 2);
  EXPECT_EQ(table.Selection(), std::vector<int>({1, 2, 3}));
  // With 0 the changed records replace the selection, so record 2 drops out.
  EXPECT_EQ(table.SelectChanged(0), 2);
  EXPECT_EQ(table.Selection(), std::vector<int>({1, 3}));
}

TEST(KvtDbRecords, HasDataByType) {
  KvtDb table;
  AddNamed(table, kFtString, u"S");
  AddNamed(table, kFtDateTime, u"D");
  table.AddRecords(2, -1);
  // The argument is a record, and a freshly added one counts as empty although its date cell holds
  // some stored value.
  EXPECT_EQ(table.HasData(1), 0);
  // 3e7 lies far past the last date that can be represented, so it does not count as data.
  table.SetDouble(1, 1, 3e7);  // not a date
  EXPECT_EQ(table.HasData(1), 0);
  table.SetDouble(1, 1, 45000.5);
  EXPECT_EQ(table.HasData(1), 1);
  table.SetText(0, 2, u"x");
  EXPECT_EQ(table.HasData(2), 1);
  // Rows go down to -16; -17 is out of range and answers 0.
  EXPECT_EQ(table.HasData(-17), 0);
}

TEST(KvtDbRecords, BuildFieldMapMatchesNamesAndStorage) {
  KvtDb source, target;
  AddNamed(source, kFtString, u"name");
  AddNamed(source, kFtInteger, u"Code");
  AddNamed(target, kFtString, u"Name");
  AddNamed(target, kFtString, u"Code");
  AddNamed(target, kFtReal, u"Other");
  std::vector<int> map;
  // The map has one entry for each target field: the source field's number counted from 1,
  // negative if the storage differs, or 0 without a match. "Name" finds "name" in spite of the
  // case and gives 1, "Code" is a string against an integer and gives -2, and "Other" gives 0.
  ASSERT_EQ(target.BuildFieldMap(&source, map), 1);
  EXPECT_EQ(map, std::vector<int>({1, -2, 0}));
  source.AddRecords(1, -1);
  source.SetText(0, 1, u"Kobe");
  source.SetInt(1, 1, 12);
  target.AddRecords(1, -1);
  // Entry -2 still copies, but by way of text, which turns the integer 12 into "12".
  ASSERT_EQ(target.CopyRecordMapped(1, 1, &source, map), 1);
  EXPECT_EQ(target.GetTextString(0, 1), u"Kobe");
  EXPECT_EQ(target.GetTextString(1, 1), u"12");
}

TEST(KvtDbRecords, CopyRecordExStampsTheDateField) {
  KvtDb table;
  AddNamed(table, kFtString, u"Survey");
  AddNamed(table, kFtString, u"Checked");
  table.AddRecords(2, -1);
  table.SetText(0, 1, u"done");
  table.SetKeyListPart(KvtPartPtr<KvtKeyList>(new KvtKeyList, [](KvtKeyList* p) { delete p; }));
  // The key is built from the field name "Survey" and names the field that takes the time stamp.
  table.GetKeyListPart()->SetKey(u"@Survey@Date@", u"Checked");
  // With 0 as the last argument the row is copied without a stamp, so "Checked" stays empty as in
  // record 1.
  table.CopyRecordEx(2, 1, 0);
  EXPECT_EQ(table.GetTextString(1, 2), u"");
  table.CopyRecordEx(2, 1, 2);
  EXPECT_EQ(table.GetTextString(0, 2), u"done");
  // The stamp is the current time, so only its length can be checked.
  EXPECT_EQ(table.GetTextString(1, 2).size(), 19u);  // yyyy/mm/dd hh:mm:ss
}

TEST(KvtDbRecords, RowsOutsideTheRangeAreRefused) {
  // Valid rows run from -16 to the capacity minus 1. Both ends are tried, and CopyRecordEx is
  // tried with a source row just below the range.
  KvtDb table;
  Numbered(table, 2);
  EXPECT_EQ(table.ClearRecord(-17), 0);
  EXPECT_EQ(table.ClearRecord(table.GetCapacity()), 0);
  EXPECT_EQ(table.ClearRecord(-16), 1);
  EXPECT_EQ(table.InitRecord(table.GetCapacity(), 1, 0), 0);
  EXPECT_EQ(table.CopyRecordEx(1, -17, 0), 0);
}

TEST(KvtDbRecords, CompareRecords) {
  KvtDb table;
  AddNamed(table, kFtInteger, u"A");
  AddNamed(table, kFtString, u"B");
  table.AddRecords(3, -1);
  table.SetInt(0, 1, 1);
  table.SetInt(0, 2, 1);
  table.SetText(1, 1, u"b");
  table.SetText(1, 2, u"a");
  table.SetInt(0, 3, 0);
  // The integers tie at 1, so the strings decide: "b" comes after "a", which gives 1.
  EXPECT_EQ(table.CompareRecords(1, 2), 1);
  EXPECT_EQ(table.CompareRecords(3, 1), -1);
  EXPECT_EQ(table.CompareRecords(1, 1), 0);
  // Only the integer field is compared, and it ties.
  EXPECT_EQ(table.CompareRecordsByFields(1, 2, {0}), 0);
  // The entry -1 names no field and is passed over, leaving "a" against "b".
  EXPECT_EQ(table.CompareRecordsByFields(2, 1, {-1, 1}), -1);
}

// Against another table: field by field, by position or through a field map.
TEST(KvtDbRecords, CompareRecordsWithAnotherTableAndThroughAMap) {
  KvtDb mine, other;
  AddNamed(mine, kFtInteger, u"N");
  AddNamed(mine, kFtString, u"S");
  AddNamed(other, kFtInteger, u"N");
  // The extra field shifts "S" to third place, so comparing by position and comparing through a
  // map give different answers.
  AddNamed(other, kFtReal, u"R");
  AddNamed(other, kFtString, u"S");
  mine.AddRecords(1, -1);
  other.AddRecords(2, -1);
  mine.SetInt(0, 1, 5);
  mine.SetText(1, 1, u"b");
  other.SetInt(0, 1, 5);
  other.SetText(2, 1, u"a");
  other.SetInt(0, 2, 9);
  // The second fields are of other base types: -1 once the first ones tie.
  EXPECT_EQ(mine.CompareRecordsWith(1, 1, &other), -1);
  EXPECT_EQ(mine.CompareRecordsWith(1, 2, &other), -1);  // 5 below 9
  struct Case {
    const char* name;
    // Entry i gives the other table's field, counted from 1, for field i of this table.
    std::vector<int> map;
    int b;
    // -1, 0 and 1 give the order, and -2 says that no comparison was possible, as with a 4-byte
    // integer against an 8-byte real.
    int result;
  } cases[] = {
      {"mapped by name", {1, 3}, 1, 1},          // 5 = 5, then "b" after "a"
      {"unmapped fields are skipped", {1, 0}, 1, 0},
      {"a negative entry answers -1", {1, -3}, 1, -1},
      {"a short map compares what it maps", {1}, 2, -1},
      {"values of another size are not compared", {2, 3}, 1, -2},
      {"a row outside the other table", {1, 3}, other.GetCapacity(), -2},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareRecordsMapped(mine, 1, c.b, &other, c.map), c.result) << c.name;
}

// A row copy between tables leaves each cell as CopyRawValue of that field
// leaves it: plain cells of one size, texts between string pools, and the
// pairs it refuses (other sizes, a pool against plain cells); a second copy
// changes nothing and marks nothing.
TEST(KvtDbRecords, CopyRecordCopiesEachCellAsCopyRawValueDoes) {
  // Field types of the source and of the target; the text is what the source cell is given.
  struct Case {
    int from, to;
    const char16_t* text;
  };
  const Case cases[] = {
      {kFtInteger, kFtInteger, u"7"},      {kFtReal, kFtReal, u"2.5"},       {kFtBool, kFtBool, u"1"},
      {kFtInteger64, kFtInteger64, u"-9"}, {kFtString, kFtString, u"Kobe"},  {kFtNumeric, kFtNumeric, u"12.5"},
      {kFtString, kFtString, u""},         {kFtDateTime, kFtDateTime, u"2020/05/01 10:20:30"},
      {kFtInteger, kFtReal, u"3"},         {kFtReal, kFtInteger, u"4.5"},    {kFtString, kFtInteger, u"8"},
      {kFtInteger, kFtString, u"9"},       {kFtNumeric, kFtString, u"1.25"}, {kFtColor, kFtInteger, u"5"},
  };
  KvtDb source, target, expected;
  for (const Case& c : cases) {
    // The names run FA, FB and so on. The field count is read before the field is added, so field
    // i belongs to cases[i] in all three tables.
    const std::u16string name = u"F" + std::u16string(1, static_cast<char16_t>(u'A' + source.GetFieldCount()));
    AddNamed(source, c.from, name.c_str());
    AddNamed(target, c.to, name.c_str());
    AddNamed(expected, c.to, name.c_str());
  }
  for (KvtDb* t : {&source, &target, &expected}) t->AddRecords(2, -1);
  for (int i = 0; i < source.GetFieldCount(); ++i) {
    source.SetText(i, 1, cases[i].text);
    // Row 2 of the target holds something else first, so that the copy changes it.
    target.SetText(i, 2, u"6");
    // The expected table starts from the same "6", so a cell that a copy refuses keeps equal
    // contents in both tables.
    expected.SetText(i, 2, u"6");
  }
  ASSERT_EQ(target.CopyRecord(2, 1, &source), 1);
  for (int i = 0; i < source.GetFieldCount(); ++i) {
    // Builds the expectation cell by cell, which is then compared with the row copied in one go,
    // both in text and in null state.
    CopyRawValue(expected, i, 2, source, i, 1);
    SCOPED_TRACE(testing::Message() << "field " << i << " (" << cases[i].from << " to " << cases[i].to << ")");
    EXPECT_EQ(target.GetTextString(i, 2), expected.GetTextString(i, 2));
    EXPECT_EQ(target.GetField(i)->IsNull(2), expected.GetField(i)->IsNull(2));
  }
  EXPECT_TRUE(target.IsModified());
  // Clears the mark left by the first copy. The second finds every cell as it would leave it, so
  // it must succeed without setting the mark again.
  target.SetModified(FALSE);
  ASSERT_EQ(target.CopyRecord(2, 1, &source), 1);
  EXPECT_FALSE(target.IsModified());
}
