/*
 * Four threads each draw 1000 serials into a vector of their own, so the pushes need no lock;
 * merged into a set, one repeat would leave fewer than 4000.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "server/ServerSessionSerial.h"

TEST(ServerSessionSerial, DistinctAndNeverZeroAcrossThreads) {
  std::vector<std::vector<uint32_t>> drawn(4);
  std::vector<std::thread> threads;
  for (auto& out : drawn)
    threads.emplace_back([&out] {
      for (int i = 0; i < 1000; ++i) out.push_back(ServerNextSessionSerial());
    });
  for (std::thread& t : threads) t.join();
  std::set<uint32_t> all;
  for (const auto& out : drawn) all.insert(out.begin(), out.end());
  EXPECT_EQ(all.size(), 4000u);
  EXPECT_EQ(all.count(0), 0u);
}
