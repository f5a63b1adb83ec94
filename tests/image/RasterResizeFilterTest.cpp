/*
 * Checks resampling and the 3 x 3 filters on images small enough to work out by hand, or against a
 * second route to the same result. Tests fill a source through Row, hand over the descriptors held
 * in d, and check the return code before the pixels. Mode 0 of RasterResize repeats pixels; mode 1
 * blends them, except on one-bit images. Where source and target share memory, the reference
 * result is made from untouched pixels.
 */
#include "ImageTestUtil.h"
#include "image/RasterFilter.h"
#include "image/RasterResize.h"

#include <gtest/gtest.h>

#include <cstring>

using imgtest::Image;

TEST(Resize, SelectionMaskAndNearestEnlargement) {
  const std::vector<bool> mask = RasterSelectionMask(5, 2);
  // Two of five positions are marked, 0 and floor(5 / 2) = 2. The enlargement below changes source
  // pixel at those same places, giving runs of two and three.
  EXPECT_EQ(mask, (std::vector<bool>{true, false, true, false, false}));
  Image src(2, 1, 8), dst(5, 1, 8);
  src.Row(0)[0] = 10;
  src.Row(0)[1] = 20;
  ASSERT_EQ(RasterResize(&src.d, &dst.d, 0, nullptr), 0);
  EXPECT_EQ(std::vector<int>(dst.Row(0), dst.Row(0) + 5), (std::vector<int>{10, 10, 20, 20, 20}));
  // Shrinking picks positions 0 and 2 again, so enlarging and reducing returns the original
  // pixels.
  Image back(2, 1, 8);
  ASSERT_EQ(RasterResizeNearest(&dst.d, &back.d), 0);
  EXPECT_EQ(back.Row(0)[0], 10);
  EXPECT_EQ(back.Row(0)[1], 20);
}

TEST(Resize, NearestOnOneBitRowsAndColumns) {
  Image src(3, 2, 1), dst(6, 4, 1);
  src.Row(0)[0] = 0xA0;  // 1 0 1
  src.Row(1)[0] = 0x40;  // 0 1 0
  ASSERT_EQ(RasterResize(&src.d, &dst.d, 1, nullptr), 0);
  // Six pixels fill the top six bits and the mask drops the unused two. 1 0 1 doubles to 110011,
  // which is 0xCC; 0 1 0 doubles to 001100, which is 0x30.
  EXPECT_EQ(dst.Row(0)[0] & 0xFC, 0xCC);
  EXPECT_EQ(dst.Row(1)[0] & 0xFC, 0xCC);
  EXPECT_EQ(dst.Row(2)[0] & 0xFC, 0x30);
}

TEST(Resize, BilinearStartsOnTheFirstPixelAndRepeatsTheEdge) {
  Image src(3, 3, 24), dst(7, 7, 24);
  // Each pixel is 40x + 10y, so the right end of the top row is 80 and the bottom of the left
  // column 20.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) std::memset(src.Row(y) + 3 * x, 40 * x + 10 * y, 3);
  ASSERT_EQ(RasterResize(&src.d, &dst.d, 1, nullptr), 0);
  EXPECT_EQ(dst.Row(0)[0], 0);
  EXPECT_EQ(dst.Row(0)[3 * 6], 80);  // right edge repeats the last column
  EXPECT_EQ(dst.Row(6)[0], 20);
  for (int x = 1; x < 7; ++x) EXPECT_GE(dst.Row(0)[3 * x], dst.Row(0)[3 * (x - 1)]);
}

TEST(Resize, HalvingAveragesTwoByTwoBlocks) {
  Image src(4, 2, 8), dst(2, 1, 8);
  const BYTE top[4] = {0, 10, 100, 110}, bottom[4] = {20, 30, 120, 130};
  std::memcpy(src.Row(0), top, 4);
  std::memcpy(src.Row(1), bottom, 4);
  ASSERT_EQ(RasterResize(&src.d, &dst.d, 1, nullptr), 0);
  // (0 + 10 + 20 + 30) / 4 = 15, and the right block gives 460 / 4 = 115.
  EXPECT_EQ(dst.Row(0)[0], 15);
  EXPECT_EQ(dst.Row(0)[1], 115);
}

TEST(Resize, OverlappingRegionsMatchASeparateTarget) {
  Image a(20, 20, 24), b(20, 20, 24);
  imgtest::FillPattern24(a);
  // The copy has to come before the overlapping resize, which overwrites part of its own source in
  // a.
  std::memcpy(b.d.lpBits, a.d.lpBits, a.d.nRowBytes * 20);
  Image separate(12, 12, 24);
  RASTERDESC s = a.d, d = a.d;
  RasterSetRegion(&s, 0, 0, 9, 9);
  // Corners are inclusive, so 4 to 15 is twelve pixels and shares 4 to 9 with the source region.
  RasterSetRegion(&d, 4, 4, 15, 15);
  RASTERDESC bs = b.d;
  RasterSetRegion(&bs, 0, 0, 9, 9);
  ASSERT_EQ(RasterResize(&bs, &separate.d, 1, nullptr), 0);
  ASSERT_EQ(RasterResize(&s, &d, 1, nullptr), 0);
  // The target starts at column 4, 12 bytes in, and is 12 pixels or 36 bytes wide.
  for (int y = 0; y < 12; ++y) ASSERT_EQ(std::memcmp(a.Row(4 + y) + 12, separate.Row(y), 36), 0) << y;
  Image eight(4, 4, 8);
  // Source and target must have the same depth; 24 onto 8 bits is refused.
  EXPECT_EQ(RasterResize(&a.d, &eight.d, 1, nullptr), -26);
}

TEST(Resize, PaletteColourImagesStayOnTheirPalette) {
  Image src(8, 8, 8), dst(16, 16, 8);
  src.d.nFlags = 0;
  for (int i = 0; i < 4; ++i) src.d.lpPalette[i] = RGBQUAD{BYTE(i * 80), BYTE(255 - i * 80), 0, 0};
  src.d.nColors = 4;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.Row(y)[x] = static_cast<BYTE>((x / 2 + y / 4) % 4);
  ASSERT_EQ(RasterResize(&src.d, &dst.d, 1, nullptr), 0);
  EXPECT_EQ(dst.d.nColors, 4);
  // Only four entries are in use, so blended pixels must end as one of those indexes.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_LT(dst.Row(y)[x], 4);
}

TEST(Filter, UniformImagesAndEdges) {
  Image img(6, 5, 24), out(6, 5, 24);
  std::memset(img.d.lpBits, 77, img.d.nRowBytes * 5);
  for (auto fn : {RasterSmooth, RasterSharpen, RasterMedian, RasterSharpenHorizontal}) {
    ASSERT_EQ(fn(&img.d, &out.d), 0);
    // Compares the 18 pixel bytes of a row and leaves out its padding.
    for (int y = 0; y < 5; ++y) ASSERT_EQ(std::memcmp(out.Row(y), img.Row(y), 18), 0);
  }
  ASSERT_EQ(RasterEdges(&img.d, &out.d), 0);
  EXPECT_EQ(out.Row(2)[3 * 2], 0);
  EXPECT_EQ(out.Row(0)[3 * 2], 77);  // the first row keeps the source
  EXPECT_EQ(out.Row(2)[0], 77);      // and the first pixel of each row
  Image twoRows(5, 2, 8), dst(5, 2, 8);
  twoRows.Row(1)[2] = 9;
  // Two rows have no inner row to filter, so the call succeeds and copies the source; a width of
  // two is refused below with -1.
  ASSERT_EQ(RasterSmooth(&twoRows.d, &dst.d), 0);
  EXPECT_EQ(dst.Row(1)[2], 9);
  Image narrow(2, 5, 8);
  EXPECT_EQ(RasterSmooth(&narrow.d, &narrow.d), -1);
}

TEST(Filter, MedianConvolutionAndInPlace) {
  Image img(3, 3, 8), out(3, 3, 8);
  const BYTE v[9] = {0, 0, 0, 0, 255, 255, 255, 255, 255};
  for (int i = 0; i < 9; ++i) img.Row(i / 3)[i % 3] = v[i];
  ASSERT_EQ(RasterMedian(&img.d, &out.d), 0);
  // Five of the nine values are 255, so the fifth in order is 255. Clearing the centre makes five
  // zeros and turns the median to 0.
  EXPECT_EQ(out.Row(1)[1], 255);
  img.Row(1)[1] = 0;
  ASSERT_EQ(RasterMedian(&img.d, &out.d), 0);
  EXPECT_EQ(out.Row(1)[1], 0);

  Image pic(9, 7, 24), a(9, 7, 24), b(9, 7, 24);
  imgtest::FillPattern24(pic);
  // Nine weights, then the divisor: a plain average, which must equal RasterSmooth byte for byte.
  const int ones[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 9};
  ASSERT_EQ(RasterSmooth(&pic.d, &a.d), 0);
  ASSERT_EQ(RasterConvolve(ones, &pic.d, &b.d), 0);
  EXPECT_EQ(std::memcmp(a.d.lpBits, b.d.lpBits, a.d.nRowBytes * 7), 0);
  const int zero[10] = {};
  // The tenth entry is the divisor, and zero there is refused.
  EXPECT_EQ(RasterConvolve(zero, &pic.d, &b.d), -5);
  ASSERT_EQ(RasterSharpen(&pic.d, &a.d), 0);
  // The separate result is made first, because sharpening in place destroys the source. A filter
  // reading neighbours it had already changed would differ from it.
  ASSERT_EQ(RasterSharpen(&pic.d, &pic.d), 0);
  EXPECT_EQ(std::memcmp(a.d.lpBits, pic.d.lpBits, a.d.nRowBytes * 7), 0);
}

TEST(Resize, ReductionBlocksFollowTheRatio) {
  // Alternating 0 and 100: a block of two averages to 50 wherever it starts;
  // one pixel or three would give 0, 100, 33 or 67.
  struct Case {
    // A step is the ratio times 32,768, fraction dropped: 1.6 * 32,768 = 52,428.8. All three
    // ratios must lead to blocks two pixels wide.
    int from, to;  // steps 40,960 (1.25 taken upwards), 52,428 (1.6 to the nearest), 78,643 (2.4 to the nearest)
  } cases[] = {{10, 8}, {16, 10}, {24, 10}};
  for (const Case& c : cases) {
    // Two rows onto one: both directions reduced, so the box resampler runs.
    Image src(c.from, 2, 8), dst(c.to, 1, 8);
    // Both rows are alike, so averaging downwards changes nothing and only the block width shows.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < c.from; ++x) src.Row(y)[x] = static_cast<BYTE>(x % 2 ? 100 : 0);
    ASSERT_EQ(RasterResize(&src.d, &dst.d, 1, nullptr), 0);
    for (int x = 0; x < c.to; ++x) EXPECT_EQ(dst.Row(0)[x], 50) << c.from << " -> " << c.to << " at " << x;
  }
}
