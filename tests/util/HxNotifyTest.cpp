/*
 * Installs a callback whose result reveals what it was given, then checks which notices reach it
 * as the level changes. A return of 0 stands for "not delivered". The callback and the host level
 * are process-wide, so HookScope sets both for a test and resets them afterwards. The recorded
 * codes have no lock; worker threads are joined before the main thread sends another notice.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "util/HxNotify.h"

namespace {
std::vector<UINT_PTR> g_codes;
INT_PTR Record(UINT_PTR kind, UINT_PTR, UINT_PTR, UINT_PTR code, UINT_PTR, UINT_PTR) {
  g_codes.push_back(code);
  // Packs both values into one number: 1041 is kind 10 with code 41, and 232 is kind 2 with code
  // 32.
  return static_cast<INT_PTR>(kind * 100 + code);
}
struct HookScope {
  HookScope() {
    g_codes.clear();
    NotifySetCallback(Record);
    NotifySetLevel(1);
  }
  // Resets to fixed values, not to the earlier ones, so two of these scopes must not be nested.
  ~HookScope() {
    NotifySetCallback(nullptr);
    NotifySetLevel(1);
  }
};
}  // namespace

TEST(HxNotify, NoCallbackDeliversNothing) {
  NotifySetCallback(nullptr);
  EXPECT_EQ(NotifyHook(1, 2, 3, 1, 0, 0), 0);
  EXPECT_EQ(NotifyAlways(1, 2, 3, 1, 0, 0), 0);
}

TEST(HxNotify, LevelDecidesWhichCodesPass) {
  HookScope hook;
  EXPECT_EQ(NotifyHook(1, 5, 5, 1, 0, 0), 101);
  // A code passes when it is at most the level: 1 at level 1 does, 2 does not.
  EXPECT_EQ(NotifyHook(1, 5, 5, 2, 0, 0), 0);
  NotifySetLevel(0);
  EXPECT_EQ(NotifyHook(1, 5, 5, 1, 0, 0), 0);
  EXPECT_EQ(NotifyAlways(1, 5, 5, 1, 0, 0), 101);
  struct {
    INT_PTR (*fn)(unsigned, unsigned, uint64_t, uint64_t);
    int needed;
    INT_PTR result;
  } cases[] = {{NotifyCode41, 41, 1041}, {NotifyCode32, 32, 232}};
  for (auto& c : cases) {
    NotifySetLevel(c.needed);
    EXPECT_EQ(c.fn(1, 2, 0, 0), c.result);
    // One below the needed level must silence the same call, which pins the threshold exactly.
    NotifySetLevel(c.needed - 1);
    EXPECT_EQ(c.fn(1, 2, 0, 0), 0);
  }
}

TEST(HxNotify, IsActiveForNeedsTheCodeBelowTheLevel) {
  HookScope hook;
  // Level 1 does not make code 1 active here, though NotifyHook delivers it: this comparison is
  // strict.
  EXPECT_FALSE(NotifyIsActiveFor(1));
  EXPECT_TRUE(NotifyIsActive());
  EXPECT_EQ(NotifyHook(0, 1, 0, 1, 0, 0), 1);
}

TEST(HxNotify, PushPopPairsRestoreAndLevelsArePerThread) {
  HookScope hook;
  NotifyPushLevel(0);
  NotifyPushLevel(5);
  NotifyPopLevel();
  NotifyPopLevel();
  EXPECT_EQ(NotifyGetLevel(), 1);
  // One pop more than there were pushes leaves the level alone.
  NotifyPopLevel();
  EXPECT_EQ(NotifyGetLevel(), 1);
  NotifyLevelGuard quiet(0);
  int other = -1;
  std::thread([&] { other = NotifyGetLevel(); }).join();
  EXPECT_EQ(other, 1);
  EXPECT_EQ(NotifyGetLevel(), 0);
}

// The level a host sets holds for the notices of every thread; what a load
// pushes on one thread changes nothing for another.
TEST(HxNotify, HostLevelHoldsOnEveryThreadAndPushesOnlyOnTheirOwn) {
  HookScope hook;
  NotifySetLevel(41);
  INT_PTR fromWorker = -1;
  int workerLevel = -1;
  std::thread([&] {
    fromWorker = NotifyCode41(1, 2, 0, 0);
    workerLevel = NotifyGetLevel();
  }).join();
  EXPECT_EQ(fromWorker, 1041);
  EXPECT_EQ(workerLevel, 41);
  {
    NotifyLevelGuard quiet(0);
    EXPECT_EQ(NotifyCode41(1, 2, 0, 0), 0);
    // Returns the pushed 0 it replaces and changes that entry alone: the worker below still gets
    // its notice at 41, and 41 is back once the guard ends.
    EXPECT_EQ(NotifySetLevel(3), 0);  // inside a load: the load's own level
    EXPECT_EQ(NotifyGetLevel(), 3);
    std::thread([&] { fromWorker = NotifyCode41(1, 2, 0, 0); }).join();
    EXPECT_EQ(fromWorker, 1041);
  }
  EXPECT_EQ(NotifyGetLevel(), 41);
}
