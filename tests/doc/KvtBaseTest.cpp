#include "doc/KvtBase.h"

#include <gtest/gtest.h>

TEST(KvtBase, NewDocumentIsUntitledVisibleAndClean) {
  KvtBase doc;
  EXPECT_TRUE(doc.IsUntitled());
  EXPECT_TRUE(doc.IsVisible());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetFormatVersion(), 700);
  EXPECT_EQ(doc.GetId(), 0);
}
