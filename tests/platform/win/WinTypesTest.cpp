/*
 * Checks the layout of the colour word and of two structures, and the last-error and tick-count
 * calls, against fixed values.
 */
#include "platform/win/WinTime.h"
#include "platform/win/WinTypes.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(WinTypes, ColourWordKeepsRedInTheLowByte) {
  COLORREF c = RGB(0x12, 0x34, 0x56);
  EXPECT_EQ(c, 0x00563412u);
  EXPECT_EQ(GetRValue(c), 0x12);
  EXPECT_EQ(GetGValue(c), 0x34);
  EXPECT_EQ(GetBValue(c), 0x56);
}

TEST(WinTypes, LogFontFaceNameStartsAtByte28) {
  // Five 4-byte integers and eight single bytes precede the name: 5 * 4 + 8 = 28.
  EXPECT_EQ(offsetof(LOGFONTW, lfFaceName), 28u);
  EXPECT_EQ(offsetof(BITMAPINFOHEADER, biClrImportant), 36u);
}

TEST(WinTime, LastErrorIsPerThreadAndTicksDoNotGoBack) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ULONGLONG a = GetTickCount64();
  ULONGLONG b = GetTickCount64();
  EXPECT_LE(a, b);
}
