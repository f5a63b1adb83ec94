#include "doc/KvtBase.h"

#include <gtest/gtest.h>

#include "util/HxFile.h"
#include "util/HxTestDir.h"

namespace {

class KvtBaseLock : public ::testing::Test {
protected:
  void SetUp() override {
    dir.Write("map.kvt", "data");
    path = dir.WPath("map.kvt");
  }

  // Whether another opener may read (or write) the file now.
  bool CanOpen(unsigned mode) {
    HxFile file;
    return file.Open(path.c_str(), CFile::typeBinary | mode | CFile::shareDenyNone);
  }

  HxTestDir dir;
  std::u16string path;
};

TEST_F(KvtBaseLock, RefusesBadModesAndUntitledDocuments) {
  KvtBase untitled;
  EXPECT_FALSE(untitled.LockFile(KvtLockShared));
  EXPECT_FALSE(untitled.LockFile(KvtLockNone));
  KvtBase doc;
  doc.SetPathName(path);
  EXPECT_FALSE(doc.LockFile(3));
  EXPECT_FALSE(doc.LockFile(-1));
  EXPECT_EQ(doc.GetLockMode(TRUE), KvtLockNone);
}

TEST_F(KvtBaseLock, MissingFileCountsAsLockedWithoutAMode) {
  KvtBase doc;
  doc.SetPathName(dir.WPath("missing.kvt"));
  EXPECT_TRUE(doc.LockFile(KvtLockShared));
  EXPECT_EQ(doc.GetLockMode(TRUE), KvtLockNone);
}

TEST_F(KvtBaseLock, SharedLockLetsOthersReadButNotWrite) {
  KvtBase doc;
  doc.SetPathName(path);
  ASSERT_TRUE(doc.LockFile(KvtLockShared));
  EXPECT_EQ(doc.GetLockMode(FALSE), KvtLockShared);
  EXPECT_TRUE(CanOpen(CFile::modeRead));
  EXPECT_FALSE(CanOpen(CFile::modeReadWrite));
  doc.UnlockFile();
  EXPECT_EQ(doc.GetLockMode(TRUE), KvtLockNone);
  EXPECT_TRUE(CanOpen(CFile::modeReadWrite));
}

TEST_F(KvtBaseLock, ExclusiveLockKeepsOthersFromReading) {
  KvtBase doc;
  doc.SetPathName(path);
  ASSERT_TRUE(doc.LockFile(KvtLockExclusive));
  EXPECT_FALSE(CanOpen(CFile::modeRead));
  doc.SetPathName(u"");  // untitled again: the lock goes
  EXPECT_TRUE(CanOpen(CFile::modeRead));
}

TEST_F(KvtBaseLock, FileInUseGivesZeroAndRemembersTheMode) {
  KvtBase holder, other;
  holder.SetPathName(path);
  other.SetPathName(path);
  ASSERT_TRUE(holder.LockFile(KvtLockShared));
  EXPECT_FALSE(other.LockFile(KvtLockShared));
  EXPECT_EQ(other.GetLockMode(FALSE), KvtLockNone);
  EXPECT_EQ(other.GetLockMode(TRUE), KvtLockShared);
  holder.SetUntitled(TRUE);
  EXPECT_TRUE(other.LockFile(KvtLockExclusive));
  EXPECT_EQ(other.GetLockMode(FALSE), KvtLockExclusive);
}

TEST_F(KvtBaseLock, ModeValueIsOnlyAValue) {
  KvtBase doc;
  doc.SetPathName(path);
  doc.SetLockModeValue(KvtLockExclusive);
  EXPECT_EQ(doc.GetLockModeValue(), KvtLockExclusive);
  EXPECT_EQ(doc.GetLockMode(FALSE), KvtLockNone);
  EXPECT_TRUE(CanOpen(CFile::modeReadWrite));
}

}  // namespace
