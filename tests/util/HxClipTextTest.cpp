#include "util/HxClipText.h"

#include "platform/clip/ClipDataSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

TEST(HxClipText, WideTextRoundTrip) {
  ASSERT_EQ(HxSetClipboardText(u"表\tA\r\n1\t2"), 1);
  std::u16string text;
  ASSERT_EQ(HxGetClipboardText(text), 1);
  EXPECT_EQ(text, u"表\tA\r\n1\t2");
  EXPECT_EQ(HxSetClipboardText(nullptr), 0);
}

TEST(HxClipText, NarrowTextIsReadInTheSystemCodePage) {
  // "表" in code page 932 is 95 5C.
  EXPECT_EQ(HxSetClipboardTextA("\x95\x5C" "abc"), 1);
  std::u16string text;
  ASSERT_EQ(HxGetClipboardText(text), 1);
  EXPECT_EQ(text, u"表abc");
  EXPECT_EQ(HxSetClipboardTextA(nullptr), 0);
}

TEST(HxClipText, ClipboardWithoutTextGivesZero) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, GlobalAlloc(0, 16));
  CloseClipboard();
  std::u16string text = u"kept";
  EXPECT_EQ(HxGetClipboardText(text), 0);
  EXPECT_EQ(text, u"kept");
}

TEST(HxClipText, BusyClipboardRefusesText) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  int result = -1;
  std::thread([&] { result = HxSetClipboardText(u"x"); }).join();
  EXPECT_EQ(result, 0);
  CloseClipboard();
}

TEST(HxClipText, OfferedTextCarriesBothForms) {
  COleDataSource source;
  ASSERT_EQ(HxOfferText(&source, u"表x"), 1);
  HGLOBAL wide = source.GetCachedData(CF_UNICODETEXT);
  HGLOBAL narrow = source.GetCachedData(CF_TEXT);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(GlobalSize(wide), 6u);  // two units and the terminator
  EXPECT_EQ(GlobalFlags(wide) & GMEM_DDESHARE, GMEM_DDESHARE);
  EXPECT_EQ(std::strcmp(static_cast<const char*>(GlobalLock(narrow)), "\x95\x5Cx"), 0);
  GlobalUnlock(narrow);
  EXPECT_EQ(HxOfferText(nullptr, u"x"), 0);
  EXPECT_EQ(HxOfferText(&source, nullptr), 0);

  ASSERT_TRUE(source.SetClipboard());
  std::u16string text;
  ASSERT_EQ(HxGetClipboardText(text), 1);
  EXPECT_EQ(text, u"表x");
}
