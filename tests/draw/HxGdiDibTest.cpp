/*
 * Checks the DIB routines on images built in memory and reads the resulting pixels back. Sizing
 * and splitting decisions are tested as plain number tables, while the drawing paths go through a
 * test surface whose pixels read as 0xRRGGBB. Crop, scale, load and capture hand back a header
 * block that the test owns and must release with std::free. DIB rows are stored bottom row first,
 * so the pixel helper and the raw byte offsets turn rows counted from the top into stored ones.
 * The loader test also swaps the GDI+ file loader, which makes the order of its steps matter.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "HxGdiTestDib.h"
#include "HxGdiTestSurface.h"
#include "draw/HxGdiDib.h"
#include "draw/HxGdiObjects.h"
#include "image/RasterLoad.h"
#include "platform/gdiplus/GdipFlat.h"
#include "support/ScopedImageFileLoader.h"
#include "util/HxTestDir.h"
#include "util/HxWideText.h"

namespace G = Gdiplus;

namespace {

// The blocks held here are released with std::free, so the default deleter of unique_ptr, which
// calls delete, would not fit them.
struct DibFree {
  void operator()(BITMAPINFOHEADER* p) const { std::free(p); }
};
using DibPtr = std::unique_ptr<BITMAPINFOHEADER, DibFree>;

// Row y counts from the top, so the pixel lies in stored row biHeight - 1 - y. Rows are padded: 5
// pixels at 24 bits fill 15 bytes but take up 16. The bytes B, G, R come back as 0xRRGGBB. The
// column step is biBitCount / 8 bytes, which suits 24 and 32 bits; at 1 or 4 bits it would be 0.
uint32_t Pixel24(const BITMAPINFOHEADER* dib, int x, int y) {
  const uint32_t row = HxGdiDibRowBytes(uint64_t(dib->biWidth) * dib->biBitCount);
  const uint8_t* p = HxGdiDibPixels(dib) + row * uint32_t(dib->biHeight - 1 - y) + size_t(x) * (dib->biBitCount / 8);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// A 1-bit DIB, black (index 0) on the left half, white on the right.
HxGdiTestDib HalfBlack(int w, int h) {
  HxGdiTestDib d(w, h, 1, 2);
  // The leftmost pixel is the top bit of its byte, so x = 5 sets 0x80 >> 5 = 0x04 in byte 0. A row
  // of 8 pixels ends up as 0x0F, a row of 16 as 0x00 0xFF.
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x) d.Row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
  return d;
}

}  // namespace

TEST(HxGdiDib, PreReductionSizes) {
  const struct {
    int sw, sh, tw, th, mode, ok, W, H;
  } cases[] = {
      {100, 100, 20, 20, 7, 1, 61, 61},  // r = 5 >= 4: f = 0.6
      {100, 100, 20, 20, 3, 1, 41, 41},  // k = 2: f = 0.4
      {350, 350, 100, 100, 7, 0, 0, 0},  // 3.5 times: drawn directly
      {300, 300, 100, 100, 3, 1, 201, 201},
      {100, 50, 100, 5, 7, 1, 31, 16},   // the larger of the two ratios
      {10, 10, 0, 0, 7, 1, 1, 1},        // nothing on the device
  };
  for (const auto& c : cases) {
    int W = 0, H = 0;
    EXPECT_EQ(HxGdiPreReduceSize(c.sw, c.sh, c.tw, c.th, c.mode, &W, &H), c.ok) << c.sw << " mode " << c.mode;
    if (c.ok) {
      EXPECT_EQ(W, c.W);
      EXPECT_EQ(H, c.H);
    }
  }
}

// Either a side above 2000 or the copyFirst flag leads to a copy, but in these cases only when the
// window is smaller than the DIB. In the 3000x100 case the width alone is large enough, and the
// window leaves out just 10 columns.
TEST(HxGdiDib, WindowsOfLargeDibsAreCopiedFirst) {
  const struct {
    int w, h, sx, sy, sw, sh, copyFirst, copies;
  } cases[] = {
      {3000, 3000, 0, 0, 3000, 3000, 1, 0},  // the whole DIB is drawn directly
      {3000, 3000, 0, 0, 1000, 1000, 0, 1},  // a window of a large DIB is cut out first
      {3000, 100, 10, 0, 2990, 100, 0, 1},
      {1000, 1000, 0, 0, 500, 500, 0, 0},
      {1000, 1000, 0, 0, 500, 500, 1, 1},
      {2000, 2000, 5, 5, 100, 100, 0, 0},  // 2000 is not above 2000
      {1000, 1000, 1, 0, 1000, 1000, 0, 0},  // shifted, but not smaller
  };
  for (const auto& c : cases)
    EXPECT_EQ(HxGdiStretchCopiesFirst(c.w, c.h, c.sx, c.sy, c.sw, c.sh, c.copyFirst), c.copies)
        << c.w << "x" << c.h << " window " << c.sx << "," << c.sy << " " << c.sw << "x" << c.sh;
}

// The limit of one band lies between 7000 * 6391 = 44,737,000 and 7000 * 6392 = 44,744,000 pixels.
// A million squared is 10^12, which an unsigned 32-bit product would wrap to 3,567,587,328, giving
// about 80 bands instead of 22352.
TEST(HxGdiDib, BandCountsUseSixtyFourBitProducts) {
  const struct {
    int w, h, bands;
  } cases[] = {{8000, 6000, 2}, {1000, 1000, 1}, {1000000, 1000000, 22352}, {7000, 6391, 1}, {7000, 6392, 2}};
  for (const auto& c : cases) {
    // The bit count stays 0, so the expected counts depend on width and height alone.
    BITMAPINFOHEADER h{};
    h.biWidth = c.w;
    h.biHeight = c.h;
    EXPECT_EQ(HxGdiDibBandCount(&h), c.bands) << c.w << "x" << c.h;
  }
}

TEST(HxGdiDib, LargeDibsAreDrawnInBands) {
  HxGdiTestDib big(8000, 6000, 24);
  for (int y = 0; y < 6000; ++y) {
    uint8_t* r = big.Row(y);
    const uint8_t b = y < 3000 ? 0 : 255, red = y < 3000 ? 255 : 0;
    for (int x = 0; x < 8000; ++x) {
      r[3 * x] = b;
      r[3 * x + 2] = red;
    }
  }
  // Two bands put a seam inside the picture; with a single band the checks below would pass
  // without covering the split.
  ASSERT_EQ(HxGdiDibBandCount(big.Header()), 2);
  HxGdiTestSurface s(80, 60);
  EXPECT_EQ(HxGdiDrawDibBands(s.g->GetGraphics(), big.Header(), 0, 0, 80, 60, 0, 0, 8000, 6000, 0, 0, 0), 1);
  // The picture shrinks 100 to 1, so the colour change at source row 3000 falls on surface row 30.
  // Rows 29 to 31 are not checked, because the reduction may mix red and blue there.
  for (int y : {0, 10, 25, 28}) EXPECT_EQ(s.At(40, y), 0xFF0000u) << y;
  for (int y : {32, 45, 59}) EXPECT_EQ(s.At(40, y), 0x0000FFu) << y;
}

TEST(HxGdiDib, EnlargedWindowsAreCutOut) {
  HxGdiTestDib d(20, 20, 24);
  d.Fill(0x00FF00);
  for (int y = 5; y < 10; ++y)
    for (int x = 5; x < 10; ++x) d.Set(x, y, 0xFF0000);  // top-left quarter of the window
  HxGdiTestSurface s(40, 40);
  s.g->SetInterpolationMode(G::InterpolationModeNearestNeighbor);
  // The 10x10 window at (5, 5) is enlarged four times. Surface pixel (5, 5) comes from source 5 +
  // 5 / 4 = 6, inside the red block, and (30, 30) from 5 + 30 / 4 = 12, which is green. Nearest
  // neighbour keeps the two colours unmixed.
  EXPECT_EQ(s.g->StretchDib(d.Header(), 0, 0, 40, 40, 5, 5, 10, 10, 0, 0, 0), 1);
  EXPECT_EQ(s.At(5, 5), 0xFF0000u);
  EXPECT_EQ(s.At(30, 30), 0x00FF00u);
  EXPECT_EQ(s.At(30, 5), 0x00FF00u);
}

TEST(HxGdiDib, OneBitDibsTakeTheForegroundAndLoseTheirWhite) {
  HxGdiTestDib d = HalfBlack(8, 8);
  {
    HxGdiTestSurface s(8, 8, 0x00FF00);
    // RGB() keeps red in the low byte while the surface reads red in the high one, so this also
    // checks that the foreground's channels are not swapped.
    EXPECT_EQ(s.g->StretchDib(d.Header(), 0, 0, 8, 8, 0, 0, 8, 8, 0, 0xFF000000u, RGB(255, 0, 0)), 1);
    EXPECT_EQ(s.At(1, 4), 0xFF0000u);
    EXPECT_EQ(s.At(6, 4), 0x00FF00u);
  }
  {
    HxGdiTestSurface s(8, 8, 0x00FF00);
    // With 0 in place of 0xFF000000 the white half is painted instead of being left out; the
    // foreground still replaces black.
    EXPECT_EQ(s.g->StretchDib(d.Header(), 0, 0, 8, 8, 0, 0, 8, 8, 0, 0, RGB(255, 0, 0)), 1);
    EXPECT_EQ(s.At(1, 4), 0xFF0000u);
    EXPECT_EQ(s.At(6, 4), 0xFFFFFFu);
  }
  {
    // Shrunk in a high-quality mode: reduced on white, white keyed out.
    HxGdiTestDib wide = HalfBlack(64, 64);
    // A new surface is in mode 7, and 64 to 16 is a ratio of 4, enough for the reduction in
    // advance. The checked columns 2 and 13 keep clear of the edge at column 8, where the colours
    // may blend.
    HxGdiTestSurface s(16, 16, 0x00FF00);
    EXPECT_EQ(s.g->StretchDib(wide.Header(), 0, 0, 16, 16, 0, 0, 64, 64, 0, 0xFF000000u, RGB(0, 0, 255)), 1);
    EXPECT_EQ(s.At(2, 8), 0x0000FFu);
    EXPECT_EQ(s.At(13, 8), 0x00FF00u);
  }
}

TEST(HxGdiDib, KeyColourAndOpacity) {
  HxGdiTestDib d(4, 4, 24);
  d.Fill(0x0000FF);
  d.Set(0, 0, 0xFF00FF);
  HxGdiTestSurface s(4, 4, 0x00FF00);
  s.g->SetInterpolationMode(G::InterpolationModeNearestNeighbor);
  // The low 24 bits of the key are the magenta of pixel (0, 0), so that pixel leaves the green
  // surface visible. Magenta reads the same in either channel order.
  EXPECT_EQ(s.g->StretchDib(d.Header(), 0, 0, 4, 4, 0, 0, 4, 4, 0, 0x01FF00FFu, 0), 1);
  EXPECT_EQ(s.At(0, 0), 0x00FF00u);
  EXPECT_EQ(s.At(2, 2), 0x0000FFu);
  HxGdiTestSurface t(4, 4, 0x000000);
  EXPECT_EQ(t.g->StretchDibWhole(d.Header(), 0, 0, 4, 4, 128), 1);
  // Blue 255 at opacity 128 over black gives 255 * 128 / 255 = 128; the tolerance leaves room for
  // rounding.
  EXPECT_NEAR(int(t.At(2, 2) & 0xFF), 128, 2);
}

TEST(HxGdiDib, ScalePastTheRightEdgeLeavesWhite) {
  HxGdiTestDib d(10, 10, 24);
  d.Fill(0xFF0000);
  // The window covers source columns 5 to 14, but the DIB ends at 9. At twice the size, the five
  // existing columns fill output columns 0 to 9 and the rest has no source.
  DibPtr s(HxGdiDibScale(20, 10, 5, 0, 10, 10, d.Header()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->biWidth, 20);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel24(s.get(), x, 3), 0xFF0000u) << x;
  for (int x = 10; x < 20; ++x) EXPECT_EQ(Pixel24(s.get(), x, 3), 0xFFFFFFu) << x;
  EXPECT_EQ(HxGdiDibScale(20, 10, 10, 0, 10, 10, d.Header()), nullptr);  // nothing of the window inside
  // 40000 pixels at 24 bits make rows of 120,000 bytes, 4.8 billion bytes in all. A 32-bit product
  // would wrap to 505,032,704 and slip under the limit, so the size has to be worked out in 64
  // bits.
  EXPECT_EQ(HxGdiDibScale(40000, 40000, 0, 0, 10, 10, d.Header()), nullptr);  // above 1 GiB
}

TEST(HxGdiDib, ScaleAndCropKeepSubBytePixels) {
  HxGdiTestDib one = HalfBlack(16, 4);
  // Column 6 is not on a byte boundary, so the crop has to shift bits rather than copy whole
  // bytes.
  DibPtr c(HxGdiDibCrop(one.Header(), 6, 1, 4, 2));
  ASSERT_TRUE(c);
  const uint8_t* row = HxGdiDibPixels(c.get());
  EXPECT_EQ(row[0] >> 4, 0x3);  // columns 6, 7 black, 8, 9 white
  DibPtr s(HxGdiDibScale(8, 2, 0, 0, 16, 4, one.Header()));
  ASSERT_TRUE(s);
  EXPECT_EQ(HxGdiDibPixels(s.get())[0], 0x0F);
  // A window reaching past the right edge: the uncovered columns stay white
  // (index 1), as the columns outside the source do, not cleared to black.
  DibPtr past(HxGdiDibScale(8, 2, 8, 0, 16, 4, one.Header()));
  ASSERT_TRUE(past);
  EXPECT_EQ(HxGdiDibPixels(past.get())[0], 0xFF);
  HxGdiTestDib four(4, 2, 4, 16);
  // The high nibble is the left pixel, so the row holds 1, 2, 3, 4. Cropping two pixels from
  // column 1 must join halves of two bytes into 0x23.
  four.Row(0)[0] = 0x12;
  four.Row(0)[1] = 0x34;
  DibPtr c4(HxGdiDibCrop(four.Header(), 1, 0, 2, 1));
  ASSERT_TRUE(c4);
  EXPECT_EQ(HxGdiDibPixels(c4.get())[0], 0x23);
  // A window partly left of the source: the columns outside stay 0.
  DibPtr c5(HxGdiDibCrop(four.Header(), -2, 0, 4, 1));
  ASSERT_TRUE(c5);
  EXPECT_EQ(HxGdiDibPixels(c5.get())[0], 0x00);
  EXPECT_EQ(HxGdiDibPixels(c5.get())[1], 0x12);
}

TEST(HxGdiDib, BadHeadersDrawNothing) {
  HxGdiTestDib good(8, 8, 8, 256);
  // The true block size goes along with each call, so a header that claims more rows than the
  // block holds can be refused.
  const size_t n = good.bytes.size();
  struct Case {
    const char* what;
    void (*mutate)(BITMAPINFOHEADER*);
  };
  const Case cases[] = {
      {"size 12", [](BITMAPINFOHEADER* h) { h->biSize = 12; }},
      {"size 124", [](BITMAPINFOHEADER* h) { h->biSize = 124; }},
      {"planes 2", [](BITMAPINFOHEADER* h) { h->biPlanes = 2; }},
      {"bits 2", [](BITMAPINFOHEADER* h) { h->biBitCount = 2; }},
      {"bits 64", [](BITMAPINFOHEADER* h) { h->biBitCount = 64; }},
      {"rle", [](BITMAPINFOHEADER* h) { h->biCompression = 1; }},
      {"bitfields", [](BITMAPINFOHEADER* h) { h->biCompression = 3; }},
      {"width 0", [](BITMAPINFOHEADER* h) { h->biWidth = 0; }},
      {"width -8", [](BITMAPINFOHEADER* h) { h->biWidth = -8; }},
      {"width 1000001", [](BITMAPINFOHEADER* h) { h->biWidth = 1000001; }},
      {"top-down", [](BITMAPINFOHEADER* h) { h->biHeight = -8; }},
      {"colours 257", [](BITMAPINFOHEADER* h) { h->biClrUsed = 257; }},
      {"no colour count", [](BITMAPINFOHEADER* h) { h->biClrUsed = 0; }},
      {"rows past the block", [](BITMAPINFOHEADER* h) { h->biHeight = 9; }},
      {"width x bits overflow", [](BITMAPINFOHEADER* h) { h->biWidth = 1000000; h->biBitCount = 32; }},
  };
  HxGdiTestSurface s(8, 8);
  // The unchanged header must draw with the very same arguments; otherwise the zeros below could
  // come from something other than the mutation.
  ASSERT_EQ(s.g->StretchDib(good.Header(), 0, 0, 8, 8, 0, 0, 8, 8, 0, 0, 0, n), 1);
  for (const Case& c : cases) {
    HxGdiTestDib bad = good;
    c.mutate(bad.Header());
    EXPECT_EQ(s.g->StretchDib(bad.Header(), 0, 0, 8, 8, 0, 0, 8, 8, 0, 0, 0, n), 0) << c.what;
  }
  HxGdiTestDib oneBit(8, 8, 1, 2);
  // One bit can index two colours, so a table of three is refused.
  oneBit.Header()->biClrUsed = 3;
  EXPECT_EQ(s.g->StretchDib(oneBit.Header(), 0, 0, 8, 8, 0, 0, 8, 8, 0, 0, 0, oneBit.bytes.size()), 0);
}

TEST(HxGdiDib, MutatedHeadersNeverReadPastTheirBlock) {
  // The fixed seed repeats the same mutations from run to run. With 3000 rounds over six depths,
  // each depth gets 500.
  std::mt19937 rng(25);
  HxGdiTestSurface s(16, 16);
  const int depths[][2] = {{1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
  for (int round = 0; round < 3000; ++round) {
    const auto& d = depths[round % 6];
    // A width of 9 leaves padding at the row ends in most depths, and at 1 bit it spills one pixel
    // into a second byte.
    HxGdiTestDib dib(9, 7, d[0], d[1]);
    uint8_t* h = dib.bytes.data();
    const int changes = 1 + int(rng() % 3);
    for (int k = 0; k < changes; ++k) {
      const int at = int(rng() % 40);
      // About a quarter of the changes replace a whole byte; the others flip one bit, which keeps
      // the header close to valid and so reaches deeper checks. Only the 40 header bytes are
      // touched, so the block's real size stays as it was.
      h[at] = (rng() % 4 == 0) ? uint8_t(rng()) : uint8_t(h[at] ^ (1u << (rng() % 8)));
    }
    const int usable = HxGdiDibUsable(dib.Header(), dib.bytes.size());
    const int r = s.g->StretchDib(dib.Header(), 0, 0, 16, 16, int(rng() % 5) - 2, int(rng() % 5) - 2, 1 + int(rng() % 12),
                                  1 + int(rng() % 12), int(rng() % 256), rng(), rng(), dib.bytes.size());
    // Only one direction is checked: a usable DIB may still draw nothing, for example when the
    // random window misses it. The texture brush takes no window, so there both directions must
    // agree.
    if (!usable) EXPECT_EQ(r, 0);
    G::Brush* texture = HxGdiCreateTextureBrush(dib.Header(), 0xFFFFFFFFu, int(rng() % 256), dib.bytes.size());
    EXPECT_EQ(texture != nullptr, usable != 0);
    HxGdiDeleteBrush(texture);
    // Crop and scale are given no block size, so they may be called only after the header has been
    // found usable. Their results are simply freed, null included; what counts is that they read
    // inside the block.
    if (usable) {
      std::free(HxGdiDibCrop(dib.Header(), int(rng() % 7) - 3, int(rng() % 7) - 3, 1 + int(rng() % 12), 5));
      std::free(HxGdiDibScale(1 + int(rng() % 20), 3, int(rng() % 7) - 3, -1, 1 + int(rng() % 12), 6, dib.Header()));
    }
  }
}

TEST(HxGdiDib, InterpolationModesOfTwoObjectsDoNotMix) {
  HxGdiTestDib d(100, 100, 24);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) d.Set(x, y, ((x / 3 + y / 7) % 2) ? 0xFFFFFF : 0x203040);
  auto draw = [&](HxGdiTestSurface& s) { s.g->StretchDib(d.Header(), 0, 0, 20, 20, 0, 0, 100, 100, 0, 0, 0); };
  auto pixels = [](HxGdiTestSurface& s) {
    std::vector<uint32_t> v;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) v.push_back(s.At(x, y));
    return v;
  };
  // Each mode is first drawn on a surface of its own as the reference. The second pair is then
  // drawn one after the other, so a mode kept in shared state would show up as a difference from
  // its reference.
  HxGdiTestSurface aloneHigh(20, 20), aloneLow(20, 20);
  aloneLow.g->SetInterpolationMode(G::InterpolationModeBilinear);
  draw(aloneHigh);
  draw(aloneLow);
  HxGdiTestSurface high(20, 20), low(20, 20);
  low.g->SetInterpolationMode(G::InterpolationModeBilinear);
  draw(low);
  draw(high);
  EXPECT_EQ(pixels(high), pixels(aloneHigh));
  EXPECT_EQ(pixels(low), pixels(aloneLow));
  // Without this the two equalities would prove nothing, as both modes might give the same
  // picture.
  EXPECT_NE(pixels(high), pixels(low));
}

namespace {

// PNG files written by libpng.
void WritePng(const std::string& path, int w, int h, int colorType, const std::vector<uint8_t>& rows,
              const std::vector<png_color>& palette = {}) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_write_info(png, info);
  // The rows are packed without padding and start with the top one, so their total size must be a
  // multiple of h.
  const size_t stride = rows.size() / size_t(h);
  for (int y = 0; y < h; ++y) png_write_row(png, rows.data() + stride * size_t(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// A GDI+ image loader over our codecs that keeps the alpha of 32-bit files.
G::GpStatus LoadWithAlpha(const WCHAR* path, G::GpImage** image) {
  BITMAPINFOHEADER* dib = LoadImageByExtension(path);
  if (!dib) return G::UnknownImageFormat;
  G::GpBitmap* bitmap = nullptr;
  if (dib->biBitCount == 32) {
    // The top row of a bottom-up DIB is stored last. The bitmap therefore starts at that row and
    // steps backwards: for 2x2 it starts at byte 8 with a stride of -8.
    const int row = dib->biWidth * 4;
    G::Bitmap over(dib->biWidth, dib->biHeight, -row, G::PixelFormat32bppARGB,
                   const_cast<BYTE*>(HxGdiDibPixels(dib)) + size_t(row) * size_t(dib->biHeight - 1));
    // The wrapper draws on the DIB's own memory, so the clone has to be made before the DIB is
    // freed and is what the caller receives.
    bitmap = over.Clone(0, 0, dib->biWidth, dib->biHeight, G::PixelFormat32bppARGB);
  } else {
    G::GdipCreateBitmapFromGdiDib(reinterpret_cast<const BITMAPINFO*>(dib), const_cast<BYTE*>(HxGdiDibPixels(dib)),
                                  &bitmap);
  }
  std::free(dib);
  *image = bitmap;
  return bitmap ? G::Ok : G::OutOfMemory;
}

}  // namespace

TEST(HxGdiDib, LoadImageGivesTheFileDepthAndATrueColourDib) {
  HxTestDir dir;
  const std::vector<png_color> pal = {{255, 0, 0}, {0, 0, 255}, {10, 200, 30}};
  WritePng(dir.Path("pal.png"), 3, 2, PNG_COLOR_TYPE_PALETTE, {0, 1, 2, 2, 1, 0}, pal);
  std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255};
  WritePng(dir.Path("rgba.png"), 2, 2, PNG_COLOR_TYPE_RGB_ALPHA, rgba);
  dir.Write("picture.emf", std::string(64, '\0'));

  // The image library's loader that start-up set, then a loader that keeps the alpha.
  ScopedImageFileLoader ownLoader(G::GdipGetImageFileLoader());
  for (int loader = 0; loader < 2; ++loader) {
    if (loader == 1) G::GdipSetImageFileLoader(&LoadWithAlpha);
    BITMAPINFOHEADER* raw = nullptr;
    // The return value is the depth of the file, 8, while the DIB handed back is already expanded
    // to 24 bits.
    ASSERT_EQ(HxGdiLoadImage(dir.WPath("pal.png").c_str(), &raw), 8);
    DibPtr dib(raw);
    ASSERT_EQ(dib->biBitCount, 24);
    for (int i = 0; i < 6; ++i) {
      const png_color& c = pal[(std::vector<int>{0, 1, 2, 2, 1, 0})[size_t(i)]];
      EXPECT_EQ(Pixel24(dib.get(), i % 3, i / 3), uint32_t(c.blue) | uint32_t(c.green) << 8 | uint32_t(c.red) << 16);
    }
    // A non-null junk value shows that a failed load really writes null to the output instead of
    // leaving it alone.
    raw = reinterpret_cast<BITMAPINFOHEADER*>(1);
    EXPECT_EQ(HxGdiLoadImage(dir.WPath("picture.emf").c_str(), &raw), 0);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(HxGdiLoadImage(dir.WPath("missing.png").c_str(), &raw), 0);
  }
  BITMAPINFOHEADER* raw = nullptr;
  // The last pass of the loop left LoadWithAlpha set, and the alpha values checked below depend on
  // it.
  ASSERT_EQ(HxGdiLoadImage(dir.WPath("rgba.png").c_str(), &raw), 32);
  DibPtr dib(raw);
  ASSERT_EQ(dib->biBitCount, 32);
  // Top row: opaque red, then half-opaque green.
  const uint8_t* top = HxGdiDibPixels(dib.get()) + 8;
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(top[3], 255);
  EXPECT_EQ(top[5], 255);
  EXPECT_EQ(top[7], 128);
}

TEST(HxGdiDib, MemoryContextBitmapsDrawAtOneToOne) {
  HDC src = CreateCompatibleDC(nullptr);
  HBITMAP bm = GdiBitmap::Create(8, 8, 32, false, true);
  for (int y = 0; y < 8; ++y) bm->FillSpan(y, 0, 8, y < 4 ? 0xFF0000 : 0x0000FF);
  SelectObject(src, bm);
  HxGdiTestSurface s(8, 8);
  s.g->SetInterpolationMode(G::InterpolationModeNearestNeighbor);
  // Surface (2, 2) takes source (0, 2), so surface row y shows source row y and the colour change
  // stays at row 4. Pixel (0, 0) lies outside the 4x4 target and keeps the white background.
  HxGdiDrawDcBitmap(s.g, 2, 2, 4, 4, src, 0, 2, 0);
  EXPECT_EQ(s.At(3, 2), 0xFF0000u);  // source row 2
  EXPECT_EQ(s.At(3, 5), 0x0000FFu);  // source row 5
  EXPECT_EQ(s.At(0, 0), 0xFFFFFFu);
  // The context keeps its own bitmap.
  EXPECT_EQ(SelectObject(src, bm), bm);
  // The context goes first, because GDI does not delete a bitmap that is still selected into one.
  DeleteDC(src);
  DeleteObject(bm);
}

TEST(HxGdiDib, GdiBitmapsBecomeTrueColourDibs) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = GdiBitmap::Create(5, 3, 32, false, true);
  for (int y = 0; y < 3; ++y) bm->FillSpan(y, 0, 5, y == 0 ? 0x102030 : 0xA0B0C0);
  DibPtr dib(HxGdiDibFromBitmap(bm));
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->biWidth, 5);
  EXPECT_EQ(dib->biHeight, 3);
  EXPECT_EQ(dib->biClrUsed, 0u);
  EXPECT_EQ(Pixel24(dib.get(), 4, 0), 0x102030u);
  EXPECT_EQ(Pixel24(dib.get(), 1, 2), 0xA0B0C0u);
  EXPECT_EQ(HxGdiDibFromBitmap(nullptr), nullptr);
  // A palette bitmap is captured as true colour: the DIB has no room for a colour table.
  HBITMAP pal = GdiBitmap::Create(5, 3, 8, false, true);
  DibPtr eight(HxGdiDibFromBitmap(pal));
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->biBitCount, 24);
  EXPECT_EQ(eight->biClrUsed, 0u);
  // Five pixels at 24 bits are 15 bytes, padded to 16, for three rows.
  EXPECT_EQ(eight->biSizeImage, 16u * 3);
  DeleteObject(pal);
  DeleteDC(dc);
  DeleteObject(bm);
}
