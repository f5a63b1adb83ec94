// Plain copies between bitmaps of one stored form (24 bits, 32 bits of the
// standard masks) move whole rows: colours as the row reader and writer give
// them, the fourth byte of 32-bit pixels zero, overlapping copies within one
// bitmap as if through a separate row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "GdiTestCanvas.h"

TEST(GdiBlitRowCopy, SameFormCopiesKeepColoursAndClearTheFourthByte) {
  for (int bpp : {24, 32}) {
    SCOPED_TRACE(bpp);
    GdiTestCanvas from(5, 2, bpp), to(5, 2, bpp);
    for (int x = 0; x < 5; ++x) SetPixel(from.dc, x, 0, RGB(10 * x, 200 - x, 3 * x + 1));
    if (bpp == 32) std::memset(static_cast<uint8_t*>(from.bits) + 3, 0x7F, 1);  // an alpha byte in the source
    ASSERT_TRUE(BitBlt(to.dc, 1, 1, 3, 1, from.dc, 2, 0, SRCCOPY));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(to.At(1 + x, 1), RGB(10 * (x + 2), 200 - (x + 2), 3 * (x + 2) + 1));
    EXPECT_EQ(to.At(0, 1), RGB(255, 255, 255));
    EXPECT_EQ(to.At(4, 1), RGB(255, 255, 255));
    if (bpp == 32) {
      ASSERT_TRUE(BitBlt(to.dc, 0, 0, 5, 2, from.dc, 0, 0, SRCCOPY));
      // The first stored pixel (bottom-up: the lower row's first) had the alpha byte.
      EXPECT_EQ(static_cast<uint8_t*>(to.bits)[3], 0);
      EXPECT_EQ(to.At(0, 1), RGB(255, 255, 255));
    }
  }
}

TEST(GdiBlitRowCopy, OverlappingCopiesWithinOneBitmapShiftTheRow) {
  for (int bpp : {24, 32}) {
    SCOPED_TRACE(bpp);
    GdiTestCanvas c(6, 1, bpp);
    for (int x = 0; x < 6; ++x) SetPixel(c.dc, x, 0, RGB(x, 0, 0));
    ASSERT_TRUE(BitBlt(c.dc, 1, 0, 4, 1, c.dc, 0, 0, SRCCOPY));
    const int expected[6] = {0, 0, 1, 2, 3, 5};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(GetRValue(c.At(x, 0)), expected[x]) << x;
    ASSERT_TRUE(BitBlt(c.dc, 0, 0, 4, 1, c.dc, 2, 0, SRCCOPY));
    const int back[6] = {1, 2, 3, 5, 3, 5};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(GetRValue(c.At(x, 0)), back[x]) << x;
  }
}
