/*
 * Checks a pool that cuts small blocks out of larger chunks: how much each block uses, its
 * alignment, when a request bypasses the chunk, and growing.
 */
#include "util/HxBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(HxBlockPool, SmallChunkSizeIsRaised) {
  HxBlockPool pool(1000);
  EXPECT_EQ(pool.ChunkSize(), 16384u);
}

TEST(HxBlockPool, LargeRequestsGetABlockOfTheirOwn) {
  HxBlockPool pool(1000);
  void* big = pool.Alloc(8192);
  ASSERT_NE(big, nullptr);
  // The large block does not count as used space in the chunk. One byte less goes into it: 8191 +
  // 8 = 8199, rounded up to 8200.
  EXPECT_EQ(pool.Used(), 0u);
  void* small = pool.Alloc(8191);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(pool.Used(), 8200u);
}

TEST(HxBlockPool, SmallBlocksTakeHeaderPlusLengthAlignedTo8) {
  HxBlockPool pool;
  void* a = pool.Alloc(10);
  void* b = pool.Alloc(10);
  EXPECT_EQ(pool.Used(), 48u);  // 10 + 8 header, rounded to 24 each
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
}

TEST(HxBlockPool, FullChunkMovesToANewOne) {
  HxBlockPool pool;
  for (int i = 0; i < 1000; ++i) {
    auto* p = static_cast<double*>(pool.AllocZero(sizeof(double) * 3));
    ASSERT_NE(p, nullptr);
    p[2] = i;  // aligned doubles: the sanitizer would catch a misaligned store
  }
  EXPECT_LT(pool.Used(), pool.ChunkSize());
}

// Shrinking returns the same block. Growing to 20 has to move, since a request for 10 leaves room
// for 16 (24 less the header), and the bytes from 10 on must read as zero.
TEST(HxBlockPool, GrowKeepsOrCopiesAndZeroes) {
  HxBlockPool pool;
  auto* p = static_cast<unsigned char*>(pool.Alloc(10));
  std::memset(p, 7, 10);
  EXPECT_EQ(pool.Grow(p, 5), p);
  auto* q = static_cast<unsigned char*>(pool.Grow(p, 20));
  ASSERT_NE(q, p);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(q[i], 7);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(q[i], 0);
}
