// UTF-8 and wide text at the platform's edges.
#include <gtest/gtest.h>

#include "platform/win/WinUtf8.h"

namespace {

TEST(WinUtf8, RoundTripAndBadBytes) {
  const std::u16string text = u"a\u00E9\u65E5\U0001F600";
  EXPECT_EQ(WinU16FromUtf8(WinUtf8FromU16(text)), text);
  EXPECT_EQ(WinU16FromUtf8("\xC0\xAF" "x"), u"\uFFFD\uFFFDx");  // overlong
  EXPECT_EQ(WinU16FromUtf8("\xE6\x97"), u"\uFFFD\uFFFD");      // cut short
  EXPECT_EQ(WinU16FromUtf8("\xED\xA0\xBD\xED\xB8\x80"), u"\xD83D\xDE00");  // CESU-8 pair
  EXPECT_EQ(WinUtf8FromU16(u"\xD800x"), "\xEF\xBF\xBDx");
}

}  // namespace
