// The chart fields of a table for a display set, with their references.
#include <gtest/gtest.h>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"

// DispKeyF decides for set 0 and DispKeyB for set 1. Set 0 therefore yields fields 0 and 2, set 1
// fields 2 and 3; field 1 has both flags but is no chart.
TEST(KvtDbChartFields, ChartFieldsOfTheSetInFieldOrder) {
  KvtDb table;
  const struct { int type; int current, others; } fields[] = {
      {kFtChart, 1, 0}, {kFtInteger, 1, 1}, {kFtChart, 1, 1}, {kFtChart, 0, 1}, {kFtChart, 0, 0}};
  for (const auto& f : fields) {
    ASSERT_TRUE(table.AddFieldNamed(f.type, u"F", 0, 8));
    KvtDbField* made = table.GetField(table.GetFieldCount() - 1);
    made->DispKeyF = static_cast<BYTE>(f.current);
    made->DispKeyB = static_cast<BYTE>(f.others);
  }
  // Both vectors start with leftovers, so the call has to replace their contents, and a table
  // without fields has to empty them. Without a list for the indexes the result is 0.
  std::vector<int> found{99};
  std::vector<_DBFIELD_DATA> refs(3);
  EXPECT_EQ(table.GetChartFields(0, &found, &refs), 2);
  EXPECT_EQ(found, (std::vector<int>{0, 2}));
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].nField, 0);
  EXPECT_EQ(refs[1].nField, 2);
  EXPECT_EQ(refs[1].pDb, &table);
  EXPECT_EQ(table.GetChartFields(1, &found, &refs), 2);
  EXPECT_EQ(found, (std::vector<int>{2, 3}));
  EXPECT_EQ(table.GetChartFields(1, nullptr, &refs), 0);
  KvtDb empty;
  EXPECT_EQ(empty.GetChartFields(0, &found, &refs), 0);
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(refs.empty());
}
