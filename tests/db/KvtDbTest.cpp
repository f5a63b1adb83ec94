// The attribute table as a document: registry, identity, title, settings read
// at construction, properties and the access rules through owner layers.
#include <gtest/gtest.h>

#include "db/KvtDb.h"
#include "KvtDbFakeOwner.h"

TEST(KvtDb, NewTableIsEmptyAndRegistered) {
  KvtDb table;
  EXPECT_EQ(table.GetFieldCount(), 0);
  EXPECT_EQ(table.GetRecordCount(), 0);
  EXPECT_EQ(table.GetCapacity(), 1);
  EXPECT_EQ(KvtDb::FindById(table.GetId()), &table);
  EXPECT_EQ(KvtDb::IsRegistered(&table), 1);
  EXPECT_EQ(KvtDb::IsRegistered(nullptr), 0);
  EXPECT_EQ(table.GetOptionValue(), 100);
  EXPECT_EQ(table.GetUndoDepth(), 50);
}

TEST(KvtDb, DestroyedTableLeavesRegistry) {
  int id = 0;
  {
    KvtDb table;
    id = table.GetId();
  }
  EXPECT_EQ(KvtDb::FindById(id), nullptr);
}
