/*
 * Checks alpha blending between bitmaps, the creation of DIB sections and the conversion of 32-bit
 * DIBs to 24 bits. The blend tests draw between two Bits records and read the result through At,
 * which counts rows from the top while the storage runs bottom-up. Expected values follow the
 * integer arithmetic of the blend, where a shift by 8 stands in for a division by 255, so full
 * opacity lands slightly below the source colour.
 */
#include "image/DibBlend.h"
#include "image/KvtImage.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A bottom-up bitmap record over a vector of pixels.
struct Bits {
  std::vector<BYTE> bytes;
  BITMAP bm{};
  Bits(int w, int h, int bpp, BYTE fill) {
    // Rounds the row up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, so 16 bytes.
    const int stride = ((w * bpp + 31) / 32) * 4;
    bytes.assign(static_cast<size_t>(stride) * h, fill);
    bm.bmWidth = w;
    bm.bmHeight = h;
    bm.bmWidthBytes = stride;
    bm.bmBitsPixel = static_cast<WORD>(bpp);
    bm.bmPlanes = 1;
    // Points into the vector, so bytes must not be resized afterwards.
    bm.bmBits = bytes.data();
  }
  // The top row is stored last: with height 3, row 1 begins one stride in and row 0 two strides
  // in. Meant for depths of whole bytes.
  BYTE* At(int x, int topRow) { return bytes.data() + (bm.bmHeight - 1 - topRow) * bm.bmWidthBytes + x * bm.bmBitsPixel / 8; }
};

}  // namespace

TEST(DibBlend, BlendArgbBitsPixelRule) {
  // An alphaByte other than 0 and 255 scales the source alpha first, and the scaled value then
  // weighs the colour. In the last case 200 x 100 >> 8 = 78 is the alpha, and 255 x 78 >> 8 = 77
  // the colour.
  struct Case {
    BYTE srcAlpha;
    int alphaByte;
    int dstBpp;
    BYTE colour;     // blue after blending white over black
    BYTE dstAlpha;   // 32-bit destinations (from 0)
  };
  const Case cases[] = {
      {255, 128, 32, (255 * 127) >> 8, 127},  // b = 128 * 255 >> 8 = 127
      {255, 255, 32, 254, 255},               // unscaled: 0 + (255 * 255 >> 8)
      {255, 0, 24, 254, 0},                   // alpha byte 0 leaves b unscaled too
      {0, 128, 32, 0, 0},                     // alpha 0 keeps the destination
      {0, 255, 24, 0, 0},
      {100, 200, 32, (255 * ((200 * 100) >> 8)) >> 8, (200 * 100) >> 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.srcAlpha) << " " << c.alphaByte << " " << c.dstBpp);
    Bits src(4, 3, 32, 255);
    // The constructor filled all four bytes with 255; only alpha is replaced, so the source stays
    // plain white and is not premultiplied.
    for (int r = 0; r < 3; ++r)
      for (int x = 0; x < 4; ++x) src.At(x, r)[3] = c.srcAlpha;
    Bits dst(4, 3, c.dstBpp, 0);
    ASSERT_EQ(BlendArgbBits(&dst.bm, 0, 0, 4, 3, &src.bm, 0, 0, c.alphaByte), 1);
    EXPECT_EQ(dst.At(2, 1)[0], c.colour);
    EXPECT_EQ(dst.At(2, 1)[2], c.colour);
    if (c.dstBpp == 32) EXPECT_EQ(dst.At(2, 1)[3], c.dstAlpha);
  }
}

TEST(DibBlend, BlendArgbBitsClips) {
  // Destination x -10, width 100: 90 columns from source x + 10.
  Bits src(200, 2, 32, 0);
  for (int x = 0; x < 200; ++x) {
    src.At(x, 0)[0] = static_cast<BYTE>(x);
    src.At(x, 0)[3] = 255;
  }
  Bits dst(300, 2, 24, 7);
  ASSERT_EQ(BlendArgbBits(&dst.bm, -10, 0, 100, 1, &src.bm, 5, 0, 255), 1);
  // Ten columns are cut off on the left, so column 0 shows source column 5 + 10 = 15: (8 x 255 >>
  // 8) + 7 = 14. Column 89 shows source column 104.
  EXPECT_EQ(dst.At(0, 0)[0], ((15 - 7) * 255 >> 8) + 7);
  EXPECT_EQ(dst.At(89, 0)[0], ((104 - 7) * 255 >> 8) + 7);
  // The first column past the clipped width, and below it the row outside the height of 1, keep
  // the fill value 7.
  EXPECT_EQ(dst.At(90, 0)[0], 7);
  EXPECT_EQ(dst.At(0, 1)[0], 7);
  // Nothing overlapping.
  EXPECT_EQ(BlendArgbBits(&dst.bm, 300, 0, 10, 1, &src.bm, 0, 0, 255), 0);
  // The source start 200 is just past its last column; in the next call the target ends exactly at
  // column 0. Both leave nothing to draw and return 0.
  EXPECT_EQ(BlendArgbBits(&dst.bm, 0, 0, 10, 1, &src.bm, 200, 0, 255), 0);
  EXPECT_EQ(BlendArgbBits(&dst.bm, -10, 0, 10, 1, &src.bm, 0, 0, 255), 0);
  // A source without an alpha byte is refused in the same way.
  Bits wrong(4, 4, 24, 0);
  EXPECT_EQ(BlendArgbBits(&dst.bm, 0, 0, 4, 4, &wrong.bm, 0, 0, 255), 0);
}

TEST(DibBlend, CreateDibSectionBitsDepthRule) {
  HDC dc = CreateCompatibleDC(nullptr);
  struct Case {
    int asked, made;
  };
  // In these cases 1 bit stays 1, 8 and 16 are raised to 24, and 25 goes up to 32.
  for (const Case& c : {Case{16, 24}, Case{25, 32}, Case{1, 1}, Case{24, 24}, Case{8, 24}}) {
    BITMAPINFO info{};
    void* bits = nullptr;
    HBITMAP section = CreateDibSectionBits(dc, 10, 7, c.asked, &info, &bits);
    ASSERT_NE(section, nullptr) << c.asked;
    EXPECT_EQ(info.bmiHeader.biBitCount, c.made);
    EXPECT_EQ(info.bmiHeader.biSize, 40u);
    EXPECT_EQ(info.bmiHeader.biHeight, 7);
    EXPECT_NE(bits, nullptr);
    BITMAP bm{};
    ASSERT_NE(GetObject(section, sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmBitsPixel, c.made);
    DeleteObject(section);
  }
  DeleteDC(dc);
}

TEST(DibBlend, CopyDibAs24DropsTheFourthByte) {
  KvtImage img;
  ASSERT_EQ(KvtImage::CreateEx(&img, 5, 2, 32, 0, nullptr, 1, 0x80336699), 1);
  BITMAPINFOHEADER* copy = CopyDibAs24(KvtImage::GetDib(&img));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->biBitCount, 24);
  // 5 pixels take 15 bytes, padded to 16, for 2 rows.
  EXPECT_EQ(copy->biSizeImage, 16u * 2);
  const BYTE* p = reinterpret_cast<BYTE*>(copy + 1);
  // The fill colour has red in its low byte, so 0x80336699 is stored as blue 33, green 66, red 99.
  // The top byte 0x80 has no place in the copy.
  EXPECT_EQ(p[3 * 4 + 0], 0x33);
  EXPECT_EQ(p[3 * 4 + 1], 0x66);
  EXPECT_EQ(p[3 * 4 + 2], 0x99);
  // The copy belongs to the caller and is released with std::free.
  std::free(copy);
  KvtImage pal;
  ASSERT_EQ(KvtImage::Create(&pal, 5, 2, 8, 0, nullptr, 0), 1);
  // Palette images are not converted; the result is null.
  EXPECT_EQ(CopyDibAs24(KvtImage::GetDib(&pal)), nullptr);
}

// A source with a larger header (a V5 header of 124 bytes): the copy has the
// 40-byte header its pixels follow.
TEST(DibBlend, CopyDibAs24OfALargerHeaderSaysItsOwnSize) {
  const int w = 3, h = 2, head = 124, row = 4 * w;
  std::vector<BYTE> block(head + row * h, 0);
  auto* dib = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
  dib->biSize = head;
  dib->biWidth = w;
  dib->biHeight = h;
  dib->biPlanes = 1;
  dib->biBitCount = 32;
  for (int i = 0; i < w * h; ++i) {
    BYTE* p = block.data() + head + 4 * i;
    // Each pixel gets its own values, so a shifted or swapped pixel shows, and 0xEE marks the byte
    // that must vanish.
    p[0] = static_cast<BYTE>(10 + i), p[1] = static_cast<BYTE>(20 + i), p[2] = static_cast<BYTE>(30 + i), p[3] = 0xEE;
  }
  std::unique_ptr<BITMAPINFOHEADER, void (*)(void*)> copy(CopyDibAs24(dib), std::free);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->biSize, 40u);
  // Finds the pixels by the size the copy itself states; had 124 been carried over, this would
  // point past the 40-byte header into or beyond the pixels.
  const BYTE* p = reinterpret_cast<const BYTE*>(copy.get()) + copy->biSize;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int i = r * w + c;
      const BYTE* q = p + r * 12 + 3 * c;  // 9 bytes a row, padded to 12
      EXPECT_EQ(q[0], 10 + i);
      EXPECT_EQ(q[1], 20 + i);
      EXPECT_EQ(q[2], 30 + i);
    }
}
