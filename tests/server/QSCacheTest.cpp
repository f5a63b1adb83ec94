/*
 * Checks QSCache's item locks on a hand-driven clock: a test sets g_qsNow, which the entry reads
 * through SetClock. LockItem answers 1 when the lock is granted and 0 when refused; UnlockItem
 * tells in the same way whether a record was there. Age matters to LockItem alone, since
 * IsItemLocked still reports a lock 600 past its start.
 */
#include <gtest/gtest.h>

#include "server/QSCache.h"

namespace {
int64_t g_qsNow = 0;
int64_t QsTestClock() { return g_qsNow; }
}  // namespace

TEST(QSCacheItemLock, RelockWithinAndAfterTheLockTime) {
  struct Case {
    int64_t after;
    int expected;
  };
  // The limit is inclusive: after a lock at 1000, a relock at 1180 is refused and one at 1181
  // granted.
  const Case cases[] = {{0, 0}, {100, 0}, {180, 0}, {181, 1}, {600, 1}};
  for (const Case& c : cases) {
    QSCache entry;
    entry.SetClock(&QsTestClock);
    g_qsNow = 1000;
    ASSERT_EQ(entry.LockItem(42), 1);
    g_qsNow = 1000 + c.after;
    EXPECT_EQ(entry.LockItem(42), c.expected) << c.after;
    // One record remains either way: the refused lock changed nothing, the
    // new one replaced the old, so one unlock clears the key.
    EXPECT_EQ(entry.UnlockItem(42), 1) << c.after;
    EXPECT_EQ(entry.IsItemLocked(42), 0) << c.after;
  }
}

TEST(QSCacheItemLock, ExpiredLockStillCountsAsLocked) {
  QSCache entry;
  entry.SetClock(&QsTestClock);
  g_qsNow = 5000;
  ASSERT_EQ(entry.LockItem(7), 1);
  g_qsNow += 600;
  EXPECT_EQ(entry.IsItemLocked(7), 1);
  EXPECT_EQ(entry.IsItemLocked(8), 0);
}

TEST(QSCacheItemLock, UnlockTwice) {
  QSCache entry;
  ASSERT_EQ(entry.LockItem(-3), 1);
  EXPECT_EQ(entry.UnlockItem(-3), 1);
  EXPECT_EQ(entry.UnlockItem(-3), 0);
}

TEST(QSCacheItemLock, KeysAreIndependent) {
  QSCache entry;
  entry.SetClock(&QsTestClock);
  g_qsNow = 10;
  EXPECT_EQ(entry.LockItem(1), 1);
  EXPECT_EQ(entry.LockItem(2), 1);
  EXPECT_EQ(entry.LockItem(1), 0);
  EXPECT_EQ(entry.UnlockItem(2), 1);
  EXPECT_EQ(entry.IsItemLocked(1), 1);
}
