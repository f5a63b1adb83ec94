/*
 * Checks who may use the clipboard and who owns the memory blocks put on it. A block passes from
 * the caller to the clipboard, directly or through a data source's cache, and the holder frees it
 * when another takes its place. The tests share one clipboard, so each closes it again before it
 * ends.
 */
#include "platform/clip/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

TEST(Clipboard, OneThreadHoldsItOpen) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  BOOL otherOpened = TRUE;
  // The join comes before otherOpened is read, so the other thread has finished writing it.
  std::thread([&] { otherOpened = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(otherOpened);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
}

TEST(Clipboard, DataIsOwnedAndReplaced) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(EmptyClipboard());
  HGLOBAL a = GlobalAlloc(GMEM_DDESHARE, 4);
  std::memcpy(GlobalLock(a), "abc", 4);
  GlobalUnlock(a);
  EXPECT_EQ(SetClipboardData(CF_TEXT, a), a);
  HGLOBAL b = GlobalAlloc(GMEM_DDESHARE, 2);
  SetClipboardData(CF_TEXT, b);
  // Only the handle is examined here: after the replacement the memory of a must not be locked or
  // freed again.
  EXPECT_EQ(GlobalFlags(a), GMEM_INVALID_HANDLE);  // the replaced block was freed
  EXPECT_EQ(GetClipboardData(CF_TEXT), b);
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(CloseClipboard());
  HGLOBAL c = GlobalAlloc(0, 1);
  EXPECT_EQ(SetClipboardData(CF_TEXT, c), nullptr);  // not open: the caller keeps the block
  GlobalFree(c);
}

#include "platform/clip/ClipDataSource.h"

TEST(ClipDataSource, CachedBlocksMoveToTheClipboard) {
  COleDataSource source;
  HGLOBAL a = GlobalAlloc(0, 2), b = GlobalAlloc(0, 3);
  source.CacheGlobalData(CF_TEXT, a);
  source.CacheGlobalData(CF_TEXT, b);  // replaces and frees a
  EXPECT_EQ(GlobalFlags(a), GMEM_INVALID_HANDLE);
  EXPECT_EQ(source.GetCachedData(CF_TEXT), b);
  ASSERT_TRUE(source.SetClipboard());
  // SetClipboard hands the block over, so the source must forget it, or two owners would free b.
  EXPECT_EQ(source.GetCachedData(CF_TEXT), nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(GetClipboardData(CF_TEXT), b);
  EmptyClipboard();
  CloseClipboard();
}
