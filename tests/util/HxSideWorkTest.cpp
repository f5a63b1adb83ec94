#include "util/HxSideWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class SideWork : public testing::Test {
protected:
  void TearDown() override { HxEnableSideWork(false); }
};

// Runs `count` pieces; answers how often each ran and the threads they ran on.
std::vector<int> RunCounted(int count, std::set<std::thread::id>* threads = nullptr) {
  std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
  std::mutex lock;
  auto piece = [&](int i) {
    runs[static_cast<size_t>(i)].fetch_add(1);
    if (threads) {
      std::lock_guard<std::mutex> hold(lock);
      threads->insert(std::this_thread::get_id());
    }
    // Long enough that helpers woken for the job find pieces left.
    volatile unsigned spin = 0;
    for (int k = 0; k < 20000; ++k) spin = spin + static_cast<unsigned>(k);
  };
  HxRunSideWork(count, piece);
  std::vector<int> out;
  for (auto& r : runs) out.push_back(r.load());
  return out;
}

}  // namespace

// Until a process enables it, every piece runs on the calling thread, in order.
TEST_F(SideWork, WorkNotEnabledRunsOnTheCaller) {
  HxEnableSideWork(false);
  std::vector<int> order;
  auto piece = [&](int i) { order.push_back(i); };
  HxRunSideWork(5, piece);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  std::set<std::thread::id> threads;
  EXPECT_EQ(RunCounted(40, &threads), std::vector<int>(40, 1));
  EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
}

// Enabled, each piece of a call runs exactly once, no call returns before
// its pieces are done, and calls from many threads at once share the
// helpers; with helpers free, some pieces run on them.
TEST_F(SideWork, EveryPieceRunsOnceWhoeverRunsIt) {
  HxStartSideWork();
  ASSERT_TRUE(HxSideWorkEnabled());
  for (int count : {0, 1, 2, 3, 16, 100}) EXPECT_EQ(RunCounted(count), std::vector<int>(count, 1)) << count;
  if (HxSideHelpers() > 0) {
    bool helped = false;
    for (int k = 0; k < 50 && !helped; ++k) {
      std::set<std::thread::id> threads;
      RunCounted(64, &threads);
      helped = threads.size() > 1;
    }
    EXPECT_TRUE(helped);
  }
  std::atomic<int> good{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t)
    callers.emplace_back([&, t] {
      for (int k = 0; k < 30; ++k)
        if (RunCounted(1 + (t * 7 + k) % 23) == std::vector<int>(1 + (t * 7 + k) % 23, 1)) ++good;
    });
  for (auto& c : callers) c.join();
  EXPECT_EQ(good.load(), 240);
}
