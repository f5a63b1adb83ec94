#include "util/HxSideWork.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>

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

namespace {

// The cores this thread may run on.
int AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// In a process of its own (the helpers are sized once a process): the
// helpers `threads` allow (0: no limit set) once the process may run on
// the first `cores` of its cores, then whether a limit after the start
// left them as they were.
void SizeInFreshProcess(int cores, int threads, int expected) {
  cpu_set_t set, keep;
  CPU_ZERO(&keep);
  if (sched_getaffinity(0, sizeof keep, &keep) != 0) _exit(3);
  CPU_ZERO(&set);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
    if (CPU_ISSET(cpu, &keep)) CPU_SET(cpu, &set), ++taken;
  if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(3);
  if (threads > 0 && !HxLimitSideHelpers(threads)) _exit(4);
  if (HxSideHelpers() != expected) _exit(5);
  HxStartSideWork();
  if (HxLimitSideHelpers(1) || HxSideHelpers() != expected) _exit(6);
  _exit(0);
}

}  // namespace

// The helpers are one less than the cores the process may run on (not the
// machine's), and than a server's page threads where those are fewer; a
// limit set after the helpers started changes nothing.
TEST(SideWorkHelpers, SizedByTheCoresAllowedAndTheThreadsDrawing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int cores = AllowedCores();
  ASSERT_GE(cores, 1);
  const int two = std::min(cores, 2);
  struct Case {
    int cores, threads, expected;
  } cases[] = {
      {1, 0, 0},                                   // one core: no helper
      {two, 0, two - 1},                           // the affinity mask, not the machine
      {cores, 1, 0},                               // one page thread draws alone
      {cores, 3, std::min(cores, 3) - 1},          // fewer page threads than cores
      {two, 8, two - 1},                           // more page threads than cores
      {cores, 0, std::min(cores - 1, kHxSideHelpers)},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(SizeInFreshProcess(c.cores, c.threads, c.expected), testing::ExitedWithCode(0), "")
        << c.cores << " cores, " << c.threads << " threads";
}
