// Auto-number fields: new records take the largest number plus one, and the
// renumbering pass replaces zeros and repeats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "db/KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "platform/com/OleDecimal.h"
#include "db/edit/KvtDbRecords.h"

namespace {

// Adds a field whose AutoNumber is set before the table gets it, so that it is an auto-number
// field from its insertion on. The table is handed the pointer and nothing here deletes it. The
// returned index is that of the last field, which is right because InsertField is called without a
// position and appends.
int AddAuto(KvtDb& table, int type) {
  KvtDbField* f = new KvtDbField(type);
  f->AutoNumber = 1;
  table.InsertField(f);
  return table.GetFieldCount() - 1;
}

}  // namespace

TEST(KvtDbAutoNumber, NewRecordTakesLargestPlusOne) {
  KvtDb table;
  const int f = AddAuto(table, kFtInteger);
  table.AddRecords(1, -1);
  EXPECT_EQ(table.GetInt(f, 1), 1);  // an empty table's first record
  table.AddRecords(2, -1);
  table.SetInt(f, 1, 3);
  // The largest number sits in the middle record, so the 8 expected below shows that all records
  // are searched and not just the last one.
  table.SetInt(f, 2, 7);
  table.SetInt(f, 3, 5);
  table.AddRecords(1, -1);
  EXPECT_EQ(table.GetInt(f, 4), 8);
}

TEST(KvtDbAutoNumber, RealTakesTheTruncatedLargestPlusOne) {
  KvtDb table;
  const int f = AddAuto(table, kFtReal);
  table.AddRecords(2, -1);
  // 2.9 is cut to 2 before one is added, which gives 3.0 and not 3.9; the negative value plays no
  // part.
  table.SetDouble(f, 1, 2.9);
  table.SetDouble(f, 2, -1.5);
  table.AddRecords(1, -1);
  EXPECT_EQ(table.GetDouble(f, 3), 3.0);
}

TEST(KvtDbAutoNumber, RenumberingReplacesZerosAndRepeats) {
  // The column includes row 0 and a spare row after the records, so four records need six
  // elements. The largest value is 4: the 0 becomes 5, the second 4 becomes 6, and the first 4 and
  // the 2 stay.
  int32_t column[] = {0, 4, 0, 4, 2, 0};
  KvtDb::RenumberIntColumn(column, 4);
  EXPECT_EQ(std::vector<int32_t>(column + 1, column + 5), std::vector<int32_t>({4, 5, 6, 2}));
  // With nothing but zeros the numbering starts at 1.
  int64_t zeros[] = {0, 0, 0, 0, 0};
  KvtDb::RenumberInt64Column(zeros, 3);
  EXPECT_EQ(std::vector<int64_t>(zeros + 1, zeros + 4), std::vector<int64_t>({1, 2, 3}));
  // Unlike a new record's number, the renumbering pass does not cut the largest value: 1.5 leads
  // to 2.5 for the repeat and 3.5 for the zero.
  double reals[] = {0, 1.5, 1.5, 0, 0};
  KvtDb::RenumberRealColumn(reals, 3);
  EXPECT_EQ(std::vector<double>(reals + 1, reals + 4), std::vector<double>({1.5, 2.5, 3.5}));
}

TEST(KvtDbAutoNumber, DecimalColumnsRenumberOnlyZeros) {
  KvtDb table;
  const int f = AddAuto(table, kFtDecimal);
  table.AddRecords(3, -1);
  table.SetText(f, 1, u"10");
  table.SetText(f, 2, u"0");
  table.SetText(f, 3, u"0");
  table.RenumberAutoFields();
  EXPECT_EQ(table.GetTextString(f, 2), u"11");
  EXPECT_EQ(table.GetTextString(f, 3), u"12");
  // A repeat without a zero: the second 5 must survive the pass, although an integer column would
  // replace it.
  table.SetText(f, 1, u"5");
  table.SetText(f, 2, u"5");
  table.RenumberAutoFields();
  EXPECT_EQ(table.GetTextString(f, 2), u"5");
}

TEST(KvtDbAutoNumber, TableRenumberingUsesTheColumns) {
  KvtDb table;
  const int f = AddAuto(table, kFtInteger64);
  table.AddRecords(4, -1);
  // Overwrites the numbers given on adding with 4, 0, 4, 2, the same values as in the direct
  // column test.
  for (int r = 1; r <= 4; ++r) table.SetInt64(f, r, r == 1 ? 4 : r == 3 ? 4 : r == 4 ? 2 : 0);
  table.RenumberAutoFields();
  EXPECT_EQ(table.GetInt64(f, 1), 4);
  EXPECT_EQ(table.GetInt64(f, 2), 5);
  EXPECT_EQ(table.GetInt64(f, 3), 6);
  EXPECT_EQ(table.GetInt64(f, 4), 2);
}

TEST(KvtDbAutoNumber, InsertedRecordsNumberAboveTheMovedOnes) {
  KvtDb table;
  const int f = AddAuto(table, kFtInteger);
  table.AddRecords(3, -1);  // 1, 2, 3
  // The new records come first but are numbered after the largest existing number, 3, while the
  // moved ones keep theirs.
  ASSERT_EQ(InsertRecords(table, 1, 2, -1), 1);
  std::vector<int> numbers;
  for (int r = 1; r <= 5; ++r) numbers.push_back(table.GetInt(f, r));
  EXPECT_EQ(numbers, std::vector<int>({4, 5, 1, 2, 3}));
}

TEST(KvtDbAutoNumber, ManyRecordsAreNumberedInOrder) {
  KvtDb table;
  const int f = AddAuto(table, kFtInteger);
  table.AddRecords(2, -1);
  table.SetInt(f, 1, 40);
  // The auto-number field is not copied from the template. Record 3 gets 41 and record 20002, the
  // last of 20000 new ones, gets 40 + 20000 = 20040.
  table.AddRecords(20000, 1);  // copies of record 1, numbered after 40
  EXPECT_EQ(table.GetInt(f, 3), 41);
  EXPECT_EQ(table.GetInt(f, 20002), 20040);
}

// A column that already holds the largest integer goes on from the smallest
// one, as 32- and 64-bit arithmetic wraps, instead of overflowing.
TEST(KvtDbAutoNumber, LargestIntegersWrapAround) {
  KvtDb table;
  const int i32 = AddAuto(table, kFtInteger);
  const int i64 = AddAuto(table, kFtInteger64);
  table.AddRecords(1, -1);
  table.SetInt(i32, 1, std::numeric_limits<int32_t>::max());
  table.SetInt64(i64, 1, std::numeric_limits<int64_t>::max());
  table.AddRecords(1, -1);
  EXPECT_EQ(table.GetInt(i32, 2), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(table.GetInt64(i64, 2), std::numeric_limits<int64_t>::min());

  // The stored maximum stays, and the two zeros after it continue at the minimum and the minimum
  // plus one.
  int32_t column[] = {0, std::numeric_limits<int32_t>::max(), 0, 0, 0};
  KvtDb::RenumberIntColumn(column, 3);
  EXPECT_EQ(std::vector<int32_t>(column + 1, column + 4),
            std::vector<int32_t>({std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::min() + 1}));
  // Here the maximum stands after the zero, so it must be found before any record is renumbered.
  int64_t wide[] = {0, 0, std::numeric_limits<int64_t>::max(), 0};
  KvtDb::RenumberInt64Column(wide, 2);
  EXPECT_EQ(wide[1], std::numeric_limits<int64_t>::min());
}

// A Real cell that holds no number (NaN) is passed over: it neither sets the
// largest value nor counts as 0 or as a repeat, and it stays as it is.
TEST(KvtDbAutoNumber, RealCellsThatHoldNoNumberArePassedOver) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> column;  // rows 0 .. n + 1
    std::vector<double> records;  // records 1 .. n after the pass
  } cases[] = {
      {"a NaN record keeps its cell and hides no repeat", {0, nan, 3, 3, 0}, {nan, 3, 4}},
      {"a NaN in row 0 is no largest value", {nan, 0, 0, 0}, {1, 2}},
      {"zeros above a NaN", {0, 2, nan, 0, 0}, {2, nan, 3}},
  };
  for (Case& c : cases) {
    // Row 0 and the row after the last record are not counted, hence size minus 2.
    const int n = static_cast<int>(c.column.size()) - 2;
    KvtDb::RenumberRealColumn(c.column.data(), n);
    for (int r = 1; r <= n; ++r) {
      const double got = c.column[static_cast<size_t>(r)], want = c.records[static_cast<size_t>(r - 1)];
      // NaN is unequal to itself, so EXPECT_EQ could not confirm a cell that should stay NaN.
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << c.name << " record " << r;
      else
        EXPECT_EQ(got, want) << c.name << " record " << r;
    }
  }
  KvtDb table;
  const int f = AddAuto(table, kFtReal);
  table.AddRecords(1, -1);
  // Row 0 is no record, but a NaN there must not disturb the search for the largest value when a
  // record is added.
  table.SetDouble(f, 0, nan);
  table.SetDouble(f, 1, 2.0);
  table.AddRecords(1, -1);
  EXPECT_EQ(table.GetDouble(f, 2), 3.0);
}
