// A writer that asks for the lock while readers keep overlapping gets it
// before readers that come after it: counted in readers let in after the
// writer queued, never in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "util/HxSharedMutex.h"

namespace {

// Readers let in after the writer queued: those already on their way in when
// it queued (at most one a reader thread) and no more. Without the writer's
// turn a stream of overlapping readers goes on for ever, so the readers stop
// by themselves after this many and the count shows it.
constexpr int kGiveUpAfter = 2000;

struct Round {
  int readers;
  int writers;  // writers that queue one after the other
};

// Readers admitted after `round.writers` writers queued one after the other,
// the most for any one writer.
int MostReadersAdmittedAfterAWriterQueued(const Round round) {
  HxSharedMutex lock;
  std::atomic<bool> queued{false}, stop{false};
  std::atomic<int> inside{0}, admittedAfterQueue{0}, overlaps{0};
  int most = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < round.readers; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        std::shared_lock<HxSharedMutex> hold(lock);
        if (inside.fetch_add(1) > 0) ++overlaps;
        if (queued.load() && admittedAfterQueue.fetch_add(1) + 1 >= kGiveUpAfter) stop = true;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        inside.fetch_sub(1);
      }
    });
  }
  // The readers overlap before any writer asks.
  while (overlaps.load() < round.readers * 4) std::this_thread::yield();
  for (int w = 0; w < round.writers; ++w) {
    admittedAfterQueue = 0;
    queued = true;
    {
      std::unique_lock<HxSharedMutex> hold(lock);
      queued = false;
      EXPECT_EQ(inside.load(), 0);
    }
    most = std::max(most, admittedAfterQueue.load());
    if (stop.load()) break;
    // The readers overlap again before the next writer asks.
    const int before = overlaps.load();
    while (overlaps.load() < before + round.readers * 2) std::this_thread::yield();
  }
  stop = true;
  for (std::thread& r : readers) r.join();
  return most;
}

}  // namespace

TEST(HxSharedMutexWriter, GetsTheLockBeforeReadersThatComeAfterIt) {
  for (const Round round : {Round{2, 3}, Round{4, 3}, Round{8, 3}, Round{16, 2}})
    EXPECT_LE(MostReadersAdmittedAfterAWriterQueued(round), round.readers) << round.readers << " readers";
}
