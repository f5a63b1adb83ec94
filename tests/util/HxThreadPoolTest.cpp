/*
 * Follows a job through a worker pool: Run returns a non-zero handle, or 0 when no worker is free,
 * GetState is polled until the job is done, and Release gives the worker back. Jobs report through
 * two shared atomics, one holding them until a test opens it and one counting those that finished,
 * so a test resets what it uses before starting jobs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "util/HxThreadPool.h"

namespace {
std::atomic<int> g_gate{0};
std::atomic<int> g_ran{0};
void WaitForGate(UINT_PTR) {
  while (!g_gate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++g_ran;
}
void Count(UINT_PTR) { ++g_ran; }
template <typename F>
bool WaitUntil(F f) {
  // Gives up after at least five seconds, so a stuck pool fails the test instead of hanging it.
  for (int i = 0; i < 5000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
}  // namespace

TEST(HxThreadPool, GrowsButNeverShrinks) {
  HxWorkerPool* p = HxWorkerPoolGet(4);
  EXPECT_EQ(p->Grow(2), 4);
  EXPECT_EQ(HxWorkerPoolGet(6)->CountAtLeast(0), 6);
  HxWorkerPoolDestroy();
}

TEST(HxThreadPool, FullPoolRefusesAndReleaseCycles) {
  HxWorkerPool pool;
  pool.Grow(4);
  g_gate = 0;
  g_ran = 0;
  std::set<HxWorkerHandle> handles;
  for (int i = 0; i < 4; ++i) handles.insert(pool.Run(WaitForGate, static_cast<UINT_PTR>(i)));
  EXPECT_EQ(handles.size(), 4u);
  EXPECT_EQ(handles.count(0), 0u);
  EXPECT_EQ(pool.Run(WaitForGate, 9), 0u);
  HxWorkerHandle h = *handles.begin();
  int s = pool.GetState(h);
  // Either state is right, depending on whether the worker has picked the job up yet. Release
  // refuses with -1 until the job is done.
  EXPECT_TRUE(s == 1 || s == 2);
  EXPECT_EQ(pool.Release(h), -1);
  g_gate = 1;
  ASSERT_TRUE(WaitUntil([&] { return pool.CountAtLeast(3) == 4; }));
  UINT_PTR arg = 99;
  int busy = 0;
  EXPECT_TRUE(pool.FindDone(&arg, &busy));
  EXPECT_LT(arg, 4u);
  EXPECT_EQ(pool.Release(h), 1);
  EXPECT_EQ(pool.GetState(h), 0);
  EXPECT_EQ(pool.GetState(12345), -1);
}

TEST(HxThreadPool, JobHandedOverRightAfterTheLastOneStillRuns) {
  HxWorkerPool pool;
  pool.Grow(1);
  g_ran = 0;
  for (int i = 0; i < 200; ++i) {
    HxWorkerHandle h;
    // Run may refuse while the single worker is still becoming free, so it is retried until it
    // gives a handle.
    ASSERT_TRUE(WaitUntil([&] { return (h = pool.Run(Count, 0)) != 0; }));
    ASSERT_TRUE(WaitUntil([&] { return pool.GetState(h) == 3; }));
    pool.Release(h);
  }
  EXPECT_EQ(g_ran.load(), 200);
}

TEST(HxThreadPool, DestroyWaitsForRunningJobs) {
  g_gate = 0;
  g_ran = 0;
  {
    HxWorkerPool pool;
    pool.Grow(2);
    HxWorkerHandle h = pool.Run(WaitForGate, 0);
    ASSERT_TRUE(WaitUntil([&] { return pool.GetState(h) == 2; }));
    std::thread opener([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      g_gate = 1;
    });
    // Detached because a join here would open the gate before the pool's destructor runs. The
    // destructor must itself wait about 30 ms for the job, or the count below would be 0.
    opener.detach();
  }
  EXPECT_EQ(g_ran.load(), 1);
}
