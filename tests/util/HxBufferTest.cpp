/*
 * Covers a buffer object that owns one block, and helpers for Win32 global memory handles. The
 * buffer tests follow its size in bytes and what happens to old contents; the handle test takes
 * one block through locking, copying and freeing.
 */
#include "util/HxBuffer.h"
#include "util/HxBufferGlobal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(HxBuffer, AllocZeroKeepsTheOldBlock) {
  HxBuffer b;
  void* p = b.Alloc(16, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(b.Alloc(0), nullptr);
  EXPECT_EQ(b.GetData(), p);
  EXPECT_EQ(b.GetSize(), 16u);
}

TEST(HxBuffer, ReallocZeroesTheAddedBytes) {
  HxBuffer b;
  auto* p = static_cast<unsigned char*>(b.Alloc(10));
  std::memset(p, 0xAB, 10);
  // The second argument asks for zeroed growth; the ten old bytes must survive.
  auto* q = static_cast<unsigned char*>(b.Realloc(20, 1));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(b.GetSize(), 20u);
  EXPECT_EQ(q[9], 0xAB);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(q[i], 0) << i;
}

TEST(HxBuffer, SetTextCopiesWithTerminator) {
  HxBuffer b;
  EXPECT_EQ(std::u16string(b.SetText(u"abc")), u"abc");
  // The size is in bytes with the terminator: four units of two bytes. Null text is stored as an
  // empty string.
  EXPECT_EQ(b.GetSize(), 8u);
  EXPECT_EQ(std::u16string(b.SetText(nullptr)), u"");
  EXPECT_EQ(b.GetSize(), 2u);
}

TEST(HxBuffer, OverflowingArrayIsRefused) {
  HxBuffer b;
  // The product does not fit in size_t; unchecked, it would wrap round and yield a block far
  // smaller than asked for.
  EXPECT_EQ(b.AllocArray(static_cast<size_t>(-1) / 2, 4), nullptr);
  EXPECT_EQ(HxAllocArray(static_cast<size_t>(-1) / 2, 4, 0), nullptr);
  void* p = HxAllocArray(3, 4, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<int*>(p)[2], 0);
  std::free(p);
}

TEST(HxGlobal, ValidDupAndFreeOfLockedBlocks) {
  EXPECT_EQ(HxGlobalValid(nullptr), 0);
  int notABlock = 0;
  EXPECT_EQ(HxGlobalValid(&notABlock), 0);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_EQ(HxGlobalValid(h), 1);
  std::memcpy(GlobalLock(h), "abcd", 4);
  // The second lock raises the count to 2, so HxGlobalFree below has to release a block that is
  // still locked.
  GlobalLock(h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);

  HGLOBAL d = HxGlobalDup(h);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GlobalSize(d), 4u);
  EXPECT_EQ(std::memcmp(GlobalLock(d), "abcd", 4), 0);
  HGLOBAL empty = GlobalAlloc(0, 0);
  EXPECT_EQ(HxGlobalValid(empty), 0);
  EXPECT_EQ(HxGlobalDup(empty), nullptr);
  EXPECT_EQ(GlobalFree(empty), nullptr);

  HxGlobalFree(h);
  EXPECT_EQ(HxGlobalValid(h), 0);
  // HxGlobalFreeAll is given the data pointer, not the handle, and must find the handle from it.
  // Null and an address that is no block are passed over.
  void* data = GlobalLock(d);
  HxGlobalFreeAll(data);
  EXPECT_EQ(HxGlobalValid(d), 0);
  HxGlobalFreeAll(nullptr);
  HxGlobalFreeAll(&notABlock);
}
