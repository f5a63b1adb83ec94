/*
 * Checks blits by what lands in the target: position and clipping, raster operations, scaling and
 * mirroring, alpha, masks, transforms, and drawing from DIB memory. The shared source picture has
 * four distinct colours over a black row, so a target pixel's colour tells which source column or
 * row it came from. Targets start out white, and the expectations use that to show which pixels a
 * call left alone.
 */
#include <gtest/gtest.h>

#include <limits>

#include "GdiTestCanvas.h"

namespace {

// Source picture: a 4x2 row of red, green, blue, white over a row of black.
void PaintSource(GdiTestCanvas& s) {
  const COLORREF top[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  for (int x = 0; x < 4; ++x) {
    SetPixelV(s.dc, x, 0, top[x]);
    SetPixelV(s.dc, x, 1, RGB(0, 0, 0));
  }
}

}  // namespace

TEST(GdiBlit, BitBltCopiesAndClipsToTheTarget) {
  GdiTestCanvas src(4, 2), dst(5, 3, 32, false);
  PaintSource(src);
  // Columns 2 to 5 are asked for but the target ends at column 4, so the fourth source column is
  // clipped while column 4 still gets the third, blue.
  ASSERT_TRUE(BitBlt(dst.dc, 2, 1, 4, 2, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.At(2, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(4, 1), RGB(0, 0, 255));
  EXPECT_EQ(dst.At(3, 2), RGB(0, 0, 0));
  EXPECT_EQ(dst.At(1, 1), RGB(255, 255, 255));
}

TEST(GdiBlit, RasterOperationsCombineSourcePatternAndDestination) {
  struct Case {
    DWORD rop;
    COLORREF expected;  // at a destination of (0x0F, 0xF0, 0x33) from a source of (0xFF, 0x00, 0x0F)
  } cases[] = {
      {SRCCOPY, RGB(0xFF, 0x00, 0x0F)},     {SRCAND, RGB(0x0F, 0x00, 0x03)},
      {SRCPAINT, RGB(0xFF, 0xF0, 0x3F)},    {SRCINVERT, RGB(0xF0, 0xF0, 0x3C)},
      {NOTSRCCOPY, RGB(0x00, 0xFF, 0xF0)},  {DSTINVERT, RGB(0xF0, 0x0F, 0xCC)},
      {SRCERASE, RGB(0xF0, 0x00, 0x0C)},    {PATCOPY, RGB(0x80, 0x80, 0x80)},
      {PATINVERT, RGB(0x8F, 0x70, 0xB3)},   {BLACKNESS, RGB(0, 0, 0)},
      {WHITENESS, RGB(255, 255, 255)},      {MERGECOPY, RGB(0x80, 0x00, 0x00)},
  };
  for (const auto& c : cases) {
    GdiTestCanvas src(1, 1), dst(1, 1);
    SetPixelV(src.dc, 0, 0, RGB(0xFF, 0x00, 0x0F));
    SetPixelV(dst.dc, 0, 0, RGB(0x0F, 0xF0, 0x33));
    HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
    SelectObject(dst.dc, grey);
    // Each channel is combined bitwise on its own. SRCERASE is source and not destination: 0xFF &
    // ~0x0F = 0xF0 in red, 0x0F & ~0x33 = 0x0C in blue. MERGECOPY is source and pattern, so the
    // grey brush leaves 0x80, 0 and 0.
    BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop);
    EXPECT_EQ(dst.At(0, 0), c.expected) << std::hex << c.rop;
    // The grey brush has to be out of the context before it is deleted.
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(grey);
  }
}

TEST(GdiBlit, StretchBltNearestAndHalftone) {
  GdiTestCanvas src(4, 2), dst(8, 4);
  PaintSource(src);
  StretchBlt(dst.dc, 0, 0, 8, 4, src.dc, 0, 0, 4, 2, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(2, 0), RGB(0, 255, 0));
  EXPECT_EQ(dst.At(7, 3), RGB(0, 0, 0));
  // Shrinking by two in halftone mode averages each 2x2 block.
  GdiTestCanvas small(2, 1);
  SetStretchBltMode(small.dc, HALFTONE);
  StretchBlt(small.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY);
  // The left block is red, green and two blacks: 255 / 4 = 63.75, rounded to 64. The right one has
  // full blue in two pixels, the blue and the white: 510 / 4 = 127.5, rounded to 128.
  EXPECT_EQ(small.At(0, 0), RGB(64, 64, 0));
  EXPECT_EQ(small.At(1, 0), RGB(64, 64, 128));
}

TEST(GdiBlit, NegativeWidthMirrors) {
  GdiTestCanvas src(4, 2), dst(4, 1);
  PaintSource(src);
  // With a negative width the blit runs leftwards from column 3, that column included, so columns
  // 3 down to 0 take source columns 0 to 3.
  StretchBlt(dst.dc, 3, 0, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(dst.At(1, 0), RGB(0, 0, 255));
  EXPECT_EQ(dst.At(3, 0), RGB(255, 0, 0));
}

TEST(GdiBlit, AlphaBlendOfWhiteOverBlackAtHalf) {
  GdiTestCanvas src(2, 2), dst(2, 2);
  PatBlt(dst.dc, 0, 0, 2, 2, BLACKNESS);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, bf));
  const BYTE r = GetRValue(dst.At(1, 1));
  EXPECT_TRUE(r == 127 || r == 128) << int(r);
  EXPECT_EQ(GetRValue(dst.At(0, 0)), GetBValue(dst.At(0, 0)));
  // A source rectangle outside the source is refused.
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 1, 0, 2, 2, bf));
}

TEST(GdiBlit, PerPixelAlphaUsesPremultipliedSource) {
  GdiTestCanvas src(1, 1, 32), dst(1, 1);
  static_cast<uint32_t*>(src.bits)[0] = 0x80800000;  // half-transparent red, premultiplied
  PatBlt(dst.dc, 0, 0, 1, 1, WHITENESS);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // The result is source plus destination times (255 - alpha) / 255, here with alpha 0x80 = 128:
  // red 128 + 127 = 255, green and blue 0 + 127. Multiplying the source by its alpha once more
  // would give a smaller red.
  AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, bf);
  EXPECT_EQ(dst.At(0, 0), RGB(255, 127, 127));
}

TEST(GdiBlit, TransparentBltSkipsTheKeyColour) {
  GdiTestCanvas src(4, 2), dst(4, 2);
  PaintSource(src);
  PatBlt(dst.dc, 0, 0, 4, 2, BLACKNESS);
  SetPixelV(dst.dc, 1, 0, RGB(9, 9, 9));
  TransparentBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 4, 2, RGB(0, 255, 0));
  EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(1, 0), RGB(9, 9, 9));
  EXPECT_EQ(dst.At(3, 0), RGB(255, 255, 255));
}

TEST(GdiBlit, MaskBuiltFromAKeyColourCopiesOnlyTheOtherPixels) {
  // The keyed copy: colour to monochrome with the key as background colour,
  // inverted, then used as the mask of a copy that keeps the destination.
  GdiTestCanvas src(4, 2), dst(4, 2);
  PaintSource(src);
  PatBlt(dst.dc, 0, 0, 4, 2, BLACKNESS);
  SetPixelV(dst.dc, 2, 0, RGB(7, 7, 7));
  HDC maskDc = CreateCompatibleDC(src.dc);
  HBITMAP mask = CreateBitmap(4, 2, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(maskDc, mask);
  SetBkColor(src.dc, RGB(0, 0, 255));  // key: blue
  // Going to monochrome, pixels equal to the source context's background colour turn white and the
  // rest black, so white marks the key here. The inversion below makes white mean copy.
  BitBlt(maskDc, 0, 0, 4, 2, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(maskDc, 2, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(maskDc, 0, 0), RGB(0, 0, 0));
  BitBlt(maskDc, 0, 0, 4, 2, maskDc, 0, 0, DSTINVERT);
  SelectObject(maskDc, old);
  // For mask bits of 1 the low part, 0xCC0020, is SRCCOPY; for bits of 0 the top byte, 0xAA, is
  // the operation that keeps the destination. The blue pixel has mask 0 after the inversion, so
  // (2, 0) stays (7, 7, 7).
  MaskBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, mask, 0, 0, 0xAACC0020);
  EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(2, 0), RGB(7, 7, 7));
  EXPECT_EQ(dst.At(3, 0), RGB(255, 255, 255));
  DeleteObject(mask);
  DeleteDC(maskDc);
}

TEST(GdiBlit, MonochromeSourceTakesTextAndBackgroundColours) {
  // The top bit is the leftmost pixel, so the row holds 1 then 0: a 1 takes the target's
  // background colour and a 0 its text colour.
  const BYTE bits[2] = {0x80, 0x00};
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, bits);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, mono);
  GdiTestCanvas dst(2, 1);
  SetTextColor(dst.dc, RGB(255, 0, 0));
  SetBkColor(dst.dc, RGB(0, 255, 0));
  BitBlt(dst.dc, 0, 0, 2, 1, m, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(dst.At(1, 0), RGB(255, 0, 0));
  DeleteDC(m);
  DeleteObject(mono);
}

TEST(GdiBlit, WorldTransformAppliesToTheBlit) {
  GdiTestCanvas src(4, 2), dst(6, 6);
  PaintSource(src);
  SetGraphicsMode(dst.dc, GM_ADVANCED);
  // A quarter turn: x goes down, y goes left, then moved into view.
  const XFORM turn{0, 1, -1, 0, 4, 1};
  // This gives x' = 4 - y and y' = x + 1, so source pixel (0, 0) spans x' 3 to 4 and y' 1 to 2,
  // which is device pixel (3, 1). World transforms need GM_ADVANCED, so the mode is set first.
  SetWorldTransform(dst.dc, &turn);
  BitBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, SRCCOPY);
  ModifyWorldTransform(dst.dc, nullptr, MWT_IDENTITY);
  // Source (x, y) lands on device (4 - y - 1, 1 + x).
  EXPECT_EQ(dst.At(3, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(3, 2), RGB(0, 255, 0));
  EXPECT_EQ(dst.At(3, 4), RGB(255, 255, 255));
  EXPECT_EQ(dst.At(2, 1), RGB(0, 0, 0));
  EXPECT_EQ(dst.At(4, 1), RGB(255, 255, 255));
  EXPECT_EQ(dst.Count(RGB(0, 0, 0)), 4);
}

// A world transform that is not a number (or that overflows to infinity)
// places nothing: the blit is refused and the target keeps its pixels.
TEST(GdiBlit, NonFiniteTransformsAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const XFORM cases[] = {{nan, 0, 0, 1, 0, 0}, {1, nan, nan, 1, 0, 0}, {1, 0, 0, 1, nan, 0},
                         {1, 0, 0, 1, 0, inf}, {inf, 0, 0, 1, 0, 0}};
  for (const XFORM& xf : cases) {
    SCOPED_TRACE(testing::Message() << xf.eM11 << " " << xf.eM12 << " " << xf.eM21 << " " << xf.eM22 << " " << xf.eDx
                                    << " " << xf.eDy);
    GdiTestCanvas src(4, 2), dst(6, 6);
    PaintSource(src);
    SetGraphicsMode(dst.dc, GM_ADVANCED);
    if (!SetWorldTransform(dst.dc, &xf)) continue;  // refused already: nothing reaches the blitter
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 6, 6, src.dc, 0, 0, 4, 2, SRCCOPY));
    ModifyWorldTransform(dst.dc, nullptr, MWT_IDENTITY);
    EXPECT_EQ(dst.Count(RGB(255, 255, 255)), 36);
  }
}

TEST(GdiBlit, PlgBltMapsOntoAParallelogram) {
  GdiTestCanvas src(4, 2), dst(8, 8);
  PaintSource(src);
  const POINT p[3] = {{0, 0}, {8, 0}, {0, 4}};  // twice as large
  // The three points are where the top-left, top-right and bottom-left corners go; the fourth
  // follows as (8, 4). Device (5, 3) then comes from source (2, 1) in the black row, and (5, 5)
  // lies below the figure.
  ASSERT_TRUE(PlgBlt(dst.dc, p, src.dc, 0, 0, 4, 2, nullptr, 0, 0));
  EXPECT_EQ(dst.At(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(5, 1), RGB(0, 0, 255));
  EXPECT_EQ(dst.At(5, 3), RGB(0, 0, 0));
  EXPECT_EQ(dst.At(5, 5), RGB(255, 255, 255));
}

TEST(GdiBlit, StretchDibitsCountsSourceRowsFromTheBottom) {
  // A bottom-up 1x4 DIB whose stored rows are 10, 20, 30, 40 (grey levels).
  struct {
    BITMAPINFOHEADER h;
    BYTE rows[4][4];
  } dib{};
  dib.h = BITMAPINFOHEADER{40, 1, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // The single pixel takes 3 bytes; the fourth pads the row to 4, as the DIB layout asks.
  for (int r = 0; r < 4; ++r) std::memset(dib.rows[r], 10 * (r + 1), 3);
  GdiTestCanvas dst(1, 2);
  // Source y 1, two rows: stored rows 1 and 2 (20 and 30), 30 on top.
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 1, 2, 0, 1, 1, 2, dib.rows, reinterpret_cast<BITMAPINFO*>(&dib.h),
                          DIB_RGB_COLORS, SRCCOPY),
            2);
  EXPECT_EQ(dst.At(0, 0), RGB(30, 30, 30));
  EXPECT_EQ(dst.At(0, 1), RGB(20, 20, 20));
  BITMAPINFOHEADER bad = dib.h;
  bad.biBitCount = 7;
  EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 1, 2, 0, 0, 1, 2, dib.rows, reinterpret_cast<BITMAPINFO*>(&bad),
                          DIB_RGB_COLORS, SRCCOPY),
            0);
}

TEST(GdiBlit, OverlappingBlitWithinOnePictureMovesItAsAWhole) {
  GdiTestCanvas c(1, 4);
  SetPixelV(c.dc, 0, 0, RGB(0, 0, 0));
  SetPixelV(c.dc, 0, 1, RGB(255, 0, 0));
  // Moves rows 0 to 2 down by one over themselves. A copy made in place from the top row on would
  // read row 1 after it was overwritten and spread black down to row 3.
  BitBlt(c.dc, 0, 1, 1, 3, c.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.At(0, 1), RGB(0, 0, 0));
  EXPECT_EQ(c.At(0, 2), RGB(255, 0, 0));
  EXPECT_EQ(c.At(0, 3), RGB(255, 255, 255));
}

TEST(GdiBlit, SetDibitsToDeviceDrawsABandOfRows) {
  // A bottom-up 1x4 DIB: stored rows 10, 20, 30, 40 from the bottom.
  struct {
    BITMAPINFOHEADER h;
    BYTE rows[4][4];
  } dib{};
  dib.h = BITMAPINFOHEADER{40, 1, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  for (int r = 0; r < 4; ++r) std::memset(dib.rows[r], 10 * (r + 1), 3);
  GdiTestCanvas dst(2, 4);
  EXPECT_EQ(SetDIBitsToDevice(dst.dc, 1, 0, 1, 4, 0, 0, 0, 4, dib.rows, reinterpret_cast<BITMAPINFO*>(&dib.h),
                              DIB_RGB_COLORS),
            4);
  EXPECT_EQ(dst.At(1, 0), RGB(40, 40, 40));
  EXPECT_EQ(dst.At(1, 3), RGB(10, 10, 10));
  EXPECT_EQ(dst.At(0, 0), RGB(255, 255, 255));
}

TEST(GdiBlit, CopyFromPartlyOutsideTheSourceLeavesThoseTargetPixels) {
  GdiTestCanvas src(4, 2), dst(4, 2);
  PaintSource(src);
  // Target (x, y) reads source (x + 2, y - 1), so target row 0 and columns 2 and 3 have no source
  // pixel.
  BitBlt(dst.dc, 0, 0, 4, 2, src.dc, 2, -1, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), RGB(255, 255, 255));  // source row -1 does not exist
  EXPECT_EQ(dst.At(0, 1), RGB(0, 0, 255));
  EXPECT_EQ(dst.At(1, 1), RGB(255, 255, 255));
  EXPECT_EQ(dst.At(2, 1), RGB(255, 255, 255));  // source column 4 does not exist
}

TEST(GdiBlit, OneColourPatBltFillsTheClipRegionAtEveryDepth) {
  // Two clip boxes; a black fill over most of the picture, a mirrored white
  // one (negative width) back over its first row, then a solid brush.
  const std::vector<std::string> expected = {
      "..##..",
      "##.###",
      "##.o##",
      "...o##",
  };
  for (int bpp : {16, 24, 32}) {
    GdiTestCanvas c(6, 4, bpp);
    HRGN a = CreateRectRgn(0, 1, 2, 3), b = CreateRectRgn(2, 0, 6, 4);
    CombineRgn(a, a, b, RGN_OR);
    SelectClipRgn(c.dc, a);
    HRGN hole = CreateRectRgn(2, 1, 3, 4);
    ExtSelectClipRgn(c.dc, hole, RGN_DIFF);
    // The clip is both boxes less column 2 of rows 1 to 3, so that column stays white below row 0,
    // and columns 0 and 1 stay white in rows 0 and 3.
    ASSERT_TRUE(PatBlt(c.dc, 0, 0, 6, 4, BLACKNESS));
    ASSERT_TRUE(PatBlt(c.dc, 5, 0, -2, 1, WHITENESS));  // mirrored: columns 4 and 5
    SelectClipRgn(c.dc, nullptr);
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    HGDIOBJ old = SelectObject(c.dc, green);
    ASSERT_TRUE(PatBlt(c.dc, 3, 2, 1, 2, PATCOPY));
    SelectObject(c.dc, old);
    DeleteObject(green);
    DeleteObject(hole);
    DeleteObject(b);
    DeleteObject(a);
    EXPECT_EQ(c.Rows(), expected) << bpp;
  }
}
