// The memory-bounded child runner the reader tests use: a child within its
// budget finishes with its answer, one that grows past it does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "HxChildLimit.h"

namespace {

// Touches `bytes` of fresh memory in pieces; 1 when all of it was had.
int TouchMemory(size_t bytes) {
  std::vector<char*> pieces;
  constexpr size_t kPiece = 16u << 20;
  for (size_t done = 0; done < bytes; done += kPiece) {
    char* p = static_cast<char*>(std::malloc(kPiece));
    if (!p) break;
    std::memset(p, 1, kPiece);
    pieces.push_back(p);
  }
  const int all = pieces.size() * kPiece >= bytes ? 1 : 0;
  for (char* p : pieces) std::free(p);
  return all;
}

TEST(HxChildLimit, ChildWithinItsBudgetFinishesWithItsAnswer) {
  const HxChildOutcome small = HxRunWithMemoryBudget([] { return 41 + TouchMemory(32u << 20); }, 128ull << 20);
  ASSERT_TRUE(small.finished) << small.how;
  EXPECT_EQ(small.answer, 42);
}

TEST(HxChildLimit, ChildGrowingPastItsBudgetDoesNotFinishWell) {
  // Either the allocation fails (answer 0) or the allocator aborts the child.
  const HxChildOutcome big = HxRunWithMemoryBudget([] { return TouchMemory(512u << 20); }, 64ull << 20);
  EXPECT_FALSE(big.finished && big.answer == 1) << big.how;
}

TEST(HxChildLimit, CrashingChildIsReported) {
  const HxChildOutcome crashed = HxRunWithMemoryBudget([]() -> int { std::abort(); });
  EXPECT_FALSE(crashed.finished);
  EXPECT_FALSE(crashed.how.empty());
}

}  // namespace
