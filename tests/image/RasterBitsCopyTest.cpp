#include "ImageTestUtil.h"
#include "image/RasterBits.h"
#include "image/RasterCopy.h"

#include <gtest/gtest.h>

#include <cstring>

using imgtest::Image;

TEST(PackBits, EncoderPacketChoices) {
  struct Case {
    std::vector<uint8_t> in, out;
  };
  const Case cases[] = {
      {{65, 65, 66}, {255, 65, 0, 66}},
      {{65, 66, 66, 65}, {3, 65, 66, 66, 65}},
      {{1, 2, 3}, {2, 1, 2, 3}},
      {{7, 7, 7, 7, 1}, {253, 7, 0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(64);
    out.resize(PackBitsEncode(out.data(), c.in.data(), static_cast<int>(c.in.size())));
    EXPECT_EQ(out, c.out);
    std::vector<uint8_t> back(c.in.size());
    EXPECT_EQ(PackBitsDecode(back.data(), out.data(), static_cast<int>(back.size()), static_cast<int>(out.size())),
              static_cast<int>(out.size()));
    EXPECT_EQ(back, c.in);
  }
  std::vector<uint8_t> run(300, 9), out(400);
  out.resize(PackBitsEncode(out.data(), run.data(), 300));
  EXPECT_EQ(out, (std::vector<uint8_t>{130, 9, 130, 9, 211, 9}));
}

TEST(PackBits, DecoderSkipsHeader128AndStopsAtTheSourceEnd) {
  const uint8_t src[] = {128, 1, 5, 6};
  uint8_t out[4] = {};
  EXPECT_EQ(PackBitsDecode(out, src, 2, 4), 4);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 6);
  const uint8_t cut[] = {5, 1, 2};  // a literal of 6 with 2 bytes present
  uint8_t big[8] = {};
  EXPECT_EQ(PackBitsDecode(big, cut, 6, 3), 3);
}

TEST(BitRows, InsertKeepsTheBitsAroundTheRun) {
  uint8_t row[2] = {0x00, 0x00};
  const uint8_t bits[1] = {0xE0};
  BitRowInsert(row, bits, 6, 3);
  EXPECT_EQ(row[0], 0x03);
  EXPECT_EQ(row[1], 0x80);
  uint8_t ones[2] = {0xFF, 0xFF};
  const uint8_t zero[1] = {0};
  BitRowInsert(ones, zero, 6, 3);
  EXPECT_EQ(ones[0], 0xFC);
  EXPECT_EQ(ones[1], 0x7F);
  uint8_t buf[2] = {0xFF, 0xFF};
  const uint8_t src[2] = {0x0F, 0xF0};
  BitRowExtract(buf, src, 4, 6);
  EXPECT_EQ(buf[0], 0xFC);
  uint8_t set[2] = {};
  BitRunSet(10, set, 20, 16);
  EXPECT_EQ(set[0], 0);
  EXPECT_EQ(set[1], 0x3F);
  uint8_t clear[2] = {0xFF, 0xFF};
  BitRowClear(clear, 3, 7);
  EXPECT_EQ(clear[0], 0xE0);
  EXPECT_EQ(clear[1], 0x3F);
}

TEST(RasterCopy, OverlappingRowsOfOneImage) {
  Image img(4, 20, 8);
  for (int y = 0; y < 20; ++y) std::memset(img.Row(y), y, 4);
  RASTERDESC src = img.d, dst = img.d;
  RasterSetRegion(&src, 0, 0, 3, 9);
  RasterSetRegion(&dst, 0, 5, 3, 14);
  ASSERT_EQ(RasterCopyPixels(&src, &dst), 0);
  for (int y = 5; y < 15; ++y) EXPECT_EQ(img.Row(y)[2], y - 5);
  // and the other way
  for (int y = 0; y < 20; ++y) std::memset(img.Row(y), y, 4);
  ASSERT_EQ(RasterCopyPixels(&dst, &src), 0);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(img.Row(y)[2], y + 5);
}

TEST(RasterCopy, FourBitRegionsMoveNibblesOnly) {
  Image a(8, 1, 4), b(8, 1, 4);
  std::memcpy(a.Row(0), "\x01\x23\x45\x67", 4);
  std::memset(b.Row(0), 0xFF, 4);
  RASTERDESC s = a.d, d = b.d;
  RasterSetRegion(&s, 3, 0, 5, 0);
  RasterSetRegion(&d, 3, 0, 5, 0);
  ASSERT_EQ(RasterCopyPixels(&s, &d), 0);
  EXPECT_EQ(std::vector<uint8_t>(b.Row(0), b.Row(0) + 4), (std::vector<uint8_t>{0xFF, 0xF3, 0x45, 0xFF}));
  Image c(8, 1, 8);
  EXPECT_EQ(RasterCopyPixels(&a.d, &c.d), -26);
}

TEST(RasterCopy, PaletteCopyAndExpansion) {
  Image big(2, 2, 8), small(2, 2, 4);
  big.d.lpPalette[3] = RGBQUAD{1, 2, 3, 0};
  big.d.nFlags = 0;
  RasterCopyPalette(&big.d, &small.d);
  EXPECT_EQ(small.d.nColors, 16);
  EXPECT_EQ(small.d.lpPalette[3].rgbRed, 3);
  EXPECT_EQ(small.d.nFlags, 0u);
  BYTE buf[3] = {3};
  PaletteExpandRow(buf, 1, big.d.lpPalette);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[1], 2);
  EXPECT_EQ(buf[2], 3);
  Image rgb(2, 2, 24);
  big.Row(1)[1] = 3;
  ASSERT_EQ(RasterPaletteTo24(&big.d, &rgb.d), 0);
  EXPECT_EQ(rgb.Row(1)[5], 3);
  EXPECT_EQ(RasterPaletteTo24(&rgb.d, &big.d), -26);
  // An index beyond a palette of two colours is black, whatever lies behind it.
  big.d.lpPalette[200] = RGBQUAD{9, 9, 9, 0};
  big.d.lpHeader->biClrUsed = 2;
  big.Row(0)[0] = 200;
  ASSERT_EQ(RasterPaletteTo24(&big.d, &rgb.d), 0);
  EXPECT_EQ(std::vector<uint8_t>(rgb.Row(0), rgb.Row(0) + 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(RasterCopy, RegionsOverlapOnlyWhereTheirColumnsAndStoredRowsMeet) {
  Image img(20, 20, 8), other(20, 20, 8), narrow(10, 20, 8);
  struct Case {
    const RASTERDESC* a;
    int ax1, ay1, ax2, ay2;
    const RASTERDESC* b;
    int bx1, by1, bx2, by2;
    int overlap;
  } cases[] = {
      {&img.d, 0, 0, 9, 9, &img.d, 5, 5, 14, 14, 1},       // one pixel block, shared corner area
      {&img.d, 0, 0, 9, 9, &img.d, 10, 0, 19, 9, 0},       // side by side
      {&img.d, 10, 0, 19, 9, &img.d, 0, 0, 9, 9, 0},       // the same, in the other order
      {&img.d, 0, 0, 9, 4, &img.d, 0, 5, 9, 9, 0},         // rows apart
      {&img.d, 0, 0, 9, 5, &img.d, 0, 5, 9, 9, 1},         // one shared row
      {&img.d, 0, 0, 19, 19, &other.d, 0, 0, 19, 19, 0},   // another image
      {&img.d, 0, 0, 9, 9, &narrow.d, 0, 0, 9, 9, 0},      // other row lengths
  };
  for (const Case& c : cases) {
    RASTERDESC a = *c.a, b = *c.b;
    RasterSetRegion(&a, c.ax1, c.ay1, c.ax2, c.ay2);
    RasterSetRegion(&b, c.bx1, c.by1, c.bx2, c.by2);
    EXPECT_EQ(RasterRegionsOverlap(&a, &b), c.overlap) << c.ax1 << "," << c.ay1 << " / " << c.bx1 << "," << c.by1;
  }
}
