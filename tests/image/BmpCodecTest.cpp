/*
 * Builds small BMP files in memory, loads them through the codec and checks pixels, palettes and
 * return codes; other tests run the writer and read its output back. Input is made by MakeBmp and
 * handed to a Loaded object, which keeps the descriptor and return code and frees the image when
 * it goes out of scope. Pixels are then read through RasterRow, where row 0 is the top of the
 * picture although the stored rows run bottom-up. The writer is checked against this reader and
 * also against GDAL, so that an error shared by reader and writer still shows.
 */
#include "ImageTestUtil.h"
#include "image/BmpCodec.h"
#include "image/RasterIo.h"
#include "../coord/ToolRunner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using imgtest::Image;

namespace {

// A BMP file: headers, palette (4-byte entries), then the given pixel bytes.
std::vector<uint8_t> MakeBmp(int w, int h, int bits, uint32_t compression, const std::vector<RGBQUAD>& palette,
                             const std::vector<uint8_t>& pixels, const std::vector<uint32_t>& masks = {}) {
  // Room for the 14-byte file header and the 40-byte info header. Both are copied in last, because
  // the offsets and sizes they hold are known only once the rest has been appended.
  std::vector<uint8_t> out(54);
  BITMAPINFOHEADER ih{};
  ih.biSize = 40;
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biPlanes = 1;
  ih.biBitCount = static_cast<WORD>(bits);
  ih.biCompression = compression;
  ih.biClrUsed = static_cast<DWORD>(palette.size());
  // Masks go directly after the 40-byte header and before the palette; biSize stays 40 and does
  // not count them.
  for (uint32_t m : masks) out.insert(out.end(), reinterpret_cast<uint8_t*>(&m), reinterpret_cast<uint8_t*>(&m) + 4);
  for (const RGBQUAD& q : palette) out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  // Taken before the pixels are appended, so it is the pixel offset: 54 + 16 x 4 = 118 for a
  // 16-colour file without masks.
  fh.bfOffBits = static_cast<DWORD>(out.size());
  out.insert(out.end(), pixels.begin(), pixels.end());
  fh.bfSize = static_cast<DWORD>(out.size());
  std::memcpy(out.data(), &fh, 14);
  std::memcpy(out.data() + 14, &ih, 40);
  return out;
}

// Holds one load attempt. The descriptor starts zeroed and is freed whatever rc says, so a test
// can leave early on a failed ASSERT. The bytes are mostly a temporary that is gone after the
// constructor, so the pixels read later must not depend on them.
struct Loaded {
  RASTERDESC d{};
  int rc = 0;
  explicit Loaded(const std::vector<uint8_t>& bytes) { rc = LoadBmpMemory(bytes.data(), bytes.size(), &d); }
  ~Loaded() { RasterFreeImage(&d); }
};

}  // namespace

TEST(BmpCodec, FourBitFileLoadsAsEightBitWithItsPalette) {
  std::vector<RGBQUAD> pal(16);
  // RGBQUAD lists blue, green, red, so entry 5 is blue 5, green 10, red 15.
  for (int i = 0; i < 16; ++i) pal[i] = RGBQUAD{BYTE(i), BYTE(2 * i), BYTE(3 * i), 0};
  // 3 x 2 pixels, rows bottom-up, 4 bytes per row.
  Loaded bmp(MakeBmp(3, 2, 4, BI_RGB, pal, {0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0}));
  ASSERT_EQ(bmp.rc, 0);
  EXPECT_EQ(bmp.d.lpHeader->biBitCount, 8);
  EXPECT_EQ(bmp.d.nColors, 16);
  // Row 0 is the second stored row, AB C0, whose high nibble comes first: indices A, B, C. Row 1
  // is 12 30, giving 1, 2, 3. Each index now fills a whole byte.
  const BYTE* top = RasterRow(&bmp.d, 0);
  EXPECT_EQ(top[0], 0xA);
  EXPECT_EQ(top[2], 0xC);
  EXPECT_EQ(RasterRow(&bmp.d, 1)[1], 2);
  EXPECT_EQ(bmp.d.lpPalette[5].rgbRed, 15);
}

TEST(BmpCodec, BitFieldsAreWidenedByRepeatingTheirTopBits) {
  // 5-6-5: red 31, green 33 (100001b), blue 1.
  const uint16_t px = static_cast<uint16_t>((31 << 11) | (33 << 5) | 1);
  // The pixel is 0xFC21, stored low byte first, with two bytes of padding to fill the 4-byte row.
  Loaded bmp(MakeBmp(1, 1, 16, BI_BITFIELDS, {}, {uint8_t(px), uint8_t(px >> 8), 0, 0}, {0xF800, 0x07E0, 0x001F}));
  ASSERT_EQ(bmp.rc, 0);
  EXPECT_EQ(bmp.d.lpHeader->biBitCount, 24);
  const BYTE* p = RasterRow(&bmp.d, 0);
  EXPECT_EQ(p[2], 255);
  // Six bits become eight by shifting left 2 and refilling from the top: 132 | 2 = 134.
  EXPECT_EQ(p[1], (33 << 2) | (33 >> 4));
  EXPECT_EQ(p[0], 8);  // 1 -> 00001000 | 0
  // Masks of 2 and 12 bits, where the plain formula would shift by a negative count.
  Loaded odd(MakeBmp(1, 1, 16, BI_BITFIELDS, {}, {0xFF, 0xFF, 0, 0}, {0xC000, 0x3FFC, 0x0003}));
  ASSERT_EQ(odd.rc, 0);
  // Each field has all its bits set, so each channel must come out full: the 2-bit value 3 has to
  // be repeated four times, while the 12-bit green has to lose its low four bits.
  EXPECT_EQ(RasterRow(&odd.d, 0)[2], 255);
  EXPECT_EQ(RasterRow(&odd.d, 0)[1], 255);
  EXPECT_EQ(RasterRow(&odd.d, 0)[0], 255);
}

TEST(BmpCodec, ThirtyTwoBitFieldsTakeTheTopEightBits) {
  // BI_RGB brings no masks, so the default layout applies: blue, green, red from the low byte up.
  // The fourth byte, 0x40, belongs to no channel.
  Loaded bmp(MakeBmp(1, 1, 32, BI_RGB, {}, {0x10, 0x20, 0x30, 0x40}));
  ASSERT_EQ(bmp.rc, 0);
  const BYTE* p = RasterRow(&bmp.d, 0);
  EXPECT_EQ(p[0], 0x10);
  EXPECT_EQ(p[1], 0x20);
  EXPECT_EQ(p[2], 0x30);
}

TEST(BmpCodec, Rle8EndOfBitmapLeavesLaterRowsZero) {
  std::vector<RGBQUAD> pal(256);
  // Bottom row: run of 4 x 7; end of bitmap. The two upper rows stay 0.
  Loaded bmp(MakeBmp(4, 3, 8, BI_RLE8, pal, {4, 7, 0, 0, 0, 1}));
  ASSERT_EQ(bmp.rc, 0);
  // The run 4,7 fills the first decoded row, which is the bottom one and so row 2. The pair 0,0
  // ends that row and 0,1 ends the bitmap before rows 1 and 0 get any data.
  EXPECT_EQ(RasterRow(&bmp.d, 2)[3], 7);
  EXPECT_EQ(RasterRow(&bmp.d, 1)[0], 0);
  EXPECT_EQ(RasterRow(&bmp.d, 0)[0], 0);
  // Absolute mode: 0,3 announces three literal bytes 1 2 3, and a 0 pads them to an even count. A
  // decoder that missed the pad byte would misread the run 1,9 that supplies the fourth pixel.
  Loaded abs(MakeBmp(4, 1, 8, BI_RLE8, pal, {0, 3, 1, 2, 3, 0, 1, 9, 0, 1}));
  ASSERT_EQ(abs.rc, 0);
  EXPECT_EQ(RasterRow(&abs.d, 0)[2], 3);
  EXPECT_EQ(RasterRow(&abs.d, 0)[3], 9);
  // In RLE4 the two nibbles of the value byte alternate, so three pixels of 0x12 give 1, 2, 1.
  Loaded four(MakeBmp(4, 1, 4, BI_RLE4, std::vector<RGBQUAD>(16), {3, 0x12, 0, 1}));
  ASSERT_EQ(four.rc, 0);
  EXPECT_EQ(RasterRow(&four.d, 0)[0], 1);
  EXPECT_EQ(RasterRow(&four.d, 0)[1], 2);
  EXPECT_EQ(RasterRow(&four.d, 0)[2], 1);
}

TEST(BmpCodec, RefusedFiles) {
  std::vector<RGBQUAD> pal(256);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int rc;
  };
  auto shortFile = MakeBmp(1, 1, 24, BI_RGB, {}, {});
  // Cuts into the info header, which ends at byte 54.
  shortFile.resize(50);
  auto notBm = MakeBmp(1, 1, 24, BI_RGB, {}, {1, 2, 3, 0});
  notBm[1] = 'A';
  // The codes separate three kinds of refusal: -27 for bytes that are not a complete BMP, -9 for a
  // variant or RLE stream that is not accepted, -14 for dimensions that are too large. The last
  // case would need 180000 x 60000 = 10.8 billion pixel bytes, more than 32 bits can count.
  const Case cases[] = {
      {"delta escape", MakeBmp(4, 2, 8, BI_RLE8, pal, {0, 2, 1, 1, 0, 1}), -9},
      {"run past the row", MakeBmp(4, 1, 8, BI_RLE8, pal, {9, 1, 0, 1}), -9},
      {"absolute past the row", MakeBmp(4, 1, 8, BI_RLE8, pal, {0, 5, 1, 2, 3, 4, 5, 0}), -9},
      {"short file", shortFile, -27},
      {"not BM", notBm, -27},
      {"2 bits", MakeBmp(1, 1, 2, BI_RGB, {}, {0, 0, 0, 0}), -9},
      {"8-bit bitfields", MakeBmp(1, 1, 8, BI_BITFIELDS, {}, {0, 0, 0, 0}), -9},
      {"huge", MakeBmp(60000, 60000, 24, BI_RGB, {}, {}), -14},
  };
  for (const Case& c : cases) {
    Loaded bmp(c.bytes);
    EXPECT_EQ(bmp.rc, c.rc) << c.name;
  }
}

// A bit count and a compression are looked up as a pair: pairs the format
// does not have are refused, also those whose sum bits x 4 + compression
// equals a pair it has (0 bits with compression 5 once read 1-bit rows from a
// buffer sized for 0 bits).
TEST(BmpCodec, PairsTheFormatDoesNotHaveAreRefused) {
  struct Pair {
    int bits;
    uint32_t compression;
  };
  // 4 x 2 pixels need at most 32 bytes at 32 bits, so 64 bytes rule out missing pixel data as the
  // reason for a refusal.
  const std::vector<uint8_t> pixels(64, 0x5A);
  // Examples of colliding sums: 3 x 4 + 6 = 18 is also 4 bits with RLE4 (4 x 4 + 2), and 7 x 4 + 5
  // = 33 is 8 bits with RLE8. The last two pairs combine a real depth with the RLE kind of the
  // other depth.
  for (const Pair& p : {Pair{0, 4}, Pair{0, 5}, Pair{0, 7}, Pair{2, 8}, Pair{3, 6}, Pair{1, 28}, Pair{7, 5},
                        Pair{15, 4}, Pair{16, 1}, Pair{23, 4}, Pair{31, 4}, Pair{32, 2}, Pair{4, 1}, Pair{8, 2}}) {
    Loaded bmp(MakeBmp(4, 2, p.bits, p.compression, std::vector<RGBQUAD>(2), pixels));
    EXPECT_EQ(bmp.rc, RASTER_EVARIANT) << p.bits << " bits, compression " << p.compression;
  }
  Loaded found(imgtest::ReadFixture("bits0-compression5.bmp"));
  EXPECT_EQ(found.rc, RASTER_EVARIANT);
}

TEST(BmpCodec, SavedFilesLoadBackAtEveryDepth) {
  std::mt19937 rng(3);
  for (int bits : {1, 4, 8, 24}) {
    for (int rle : {0, 1}) {
      // RLE is tried at 8 bits only; the writer refuses it at 24 bits, as SavingARegionAndFiles
      // checks.
      if (rle && bits != 8) continue;
      SCOPED_TRACE(testing::Message() << bits << " bits rle " << rle);
      Image img(13, 7, bits);
      // Fills whole rows, padding included, though only the 13 pixels are compared later. For RLE
      // the values are limited to 0..3, so that equal neighbours, and with them real runs, turn up
      // among the literals.
      for (int y = 0; y < 7; ++y)
        for (uint32_t i = 0; i < img.d.nRowBytes; ++i) img.Row(y)[i] = static_cast<BYTE>(rng() % (rle ? 4 : 256));
      void* block = nullptr;
      ASSERT_EQ(SaveBmpMemory(&block, &img.d, rle), 0);
      const auto bytes = imgtest::TakeBlock(block);
      BITMAPFILEHEADER fh;
      std::memcpy(&fh, bytes.data(), 14);
      // The fields lie at offsets 2 and 10 of the 14-byte header. They are copied to locals
      // because the gtest macros take their arguments by reference, which packed fields do not
      // suit.
      const size_t size = fh.bfSize, offBits = fh.bfOffBits;
      EXPECT_EQ(size, bytes.size());
      // The full palette for the depth is expected: offsets 62, 118 and 1078 for 1, 4 and 8 bits,
      // and 54 for 24 bits, which has none.
      EXPECT_EQ(offBits, 54u + 4u * (bits <= 8 ? 1u << bits : 0u));
      Loaded back(bytes);
      ASSERT_EQ(back.rc, 0);
      const int outBits = bits == 4 ? 8 : bits;
      ASSERT_EQ(back.d.lpHeader->biBitCount, outBits);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
          const BYTE* s = img.Row(y);
          const BYTE* t = RasterRow(&back.d, y);
          // At 1 bit the leftmost pixel is the top bit: x = 9 is byte 1 shifted right by 6. At 4
          // bits an even x is the high nibble, and the loaded side already has one byte per pixel.
          if (bits == 1) ASSERT_EQ((s[x / 8] >> (7 - x % 8)) & 1, (t[x / 8] >> (7 - x % 8)) & 1);
          else if (bits == 4) ASSERT_EQ((x & 1) ? s[x / 2] & 15 : s[x / 2] >> 4, t[x]);
          else if (bits == 8) ASSERT_EQ(s[x], t[x]);
          else ASSERT_EQ(std::memcmp(s + 3 * x, t + 3 * x, 3), 0);
        }
    }
  }
}

TEST(BmpCodec, SavingARegionAndFiles) {
  Image img(10, 10, 24);
  imgtest::FillPattern24(img);
  // Copies the descriptor only; the region still refers to the pixels that img owns, so it is not
  // freed on its own.
  RASTERDESC region = img.d;
  // Left, top, right, bottom, with both ends included: 5 - 2 + 1 = 4 columns and 8 - 3 + 1 = 6
  // rows.
  RasterSetRegion(&region, 2, 3, 5, 8);
  const std::u16string path = imgtest::TempPath("region.bmp");
  ASSERT_EQ(SaveBmpFile(path.c_str(), &region, 0), 0);
  BITMAPINFOHEADER h;
  ASSERT_EQ(ReadBmpInfo(path.c_str(), &h), 0);
  const int w = h.biWidth, hh = h.biHeight;
  EXPECT_EQ(w, 4);
  EXPECT_EQ(hh, 6);
  RASTERDESC d;
  ASSERT_EQ(LoadBmpFile(path.c_str(), &d), 0);
  // Row 0 of the file is row 3 of the source, starting at column 2: 2 x 3 = 6 bytes in, 4 x 3 = 12
  // bytes long.
  EXPECT_EQ(std::memcmp(RasterRow(&d, 0), img.Row(3) + 6, 12), 0);
  RasterFreeImage(&d);
  EXPECT_EQ(SaveBmpFile(path.c_str(), &img.d, 1), -9);
  // The folder does not exist, so writing fails with -10 and reading with -4.
  const std::u16string missing = (imgtest::TempDir() / "nope" / "x.bmp").u16string();
  EXPECT_EQ(SaveBmpFile(missing.c_str(), &img.d, 0), -10);
  EXPECT_EQ(LoadBmpFile(missing.c_str(), &d), -4);
}

TEST(BmpCodec, SetMasksTakesBitFieldsOrTheDefaults) {
  const uint32_t given[3] = {0xF800, 0x7E0, 0x1F};  // 5-6-5
  // The given masks count only with BI_BITFIELDS at 16 or 32 bits. Otherwise 16 bits falls back to
  // 5-5-5 and 32 bits to 8-8-8, also when no mask bytes are passed, as the fifth row shows for 16
  // bits. Depths without masks get zeros.
  struct Case {
    int bits;
    DWORD compression;
    bool withBytes;
    uint32_t r, g, b;
  } cases[] = {
      {16, BI_BITFIELDS, true, 0xF800, 0x7E0, 0x1F},
      {32, BI_BITFIELDS, true, 0xF800, 0x7E0, 0x1F},
      {16, BI_RGB, true, 0x7C00, 0x3E0, 0x1F},
      {32, BI_RGB, true, 0xFF0000, 0xFF00, 0xFF},
      {16, BI_BITFIELDS, false, 0x7C00, 0x3E0, 0x1F},
      {24, BI_BITFIELDS, true, 0, 0, 0},
      {8, BI_RGB, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biBitCount = static_cast<WORD>(c.bits);
    h.biCompression = c.compression;
    // Starts with values no case expects, so an output left unwritten is noticed, also where zeros
    // are wanted.
    uint32_t masks[3] = {1, 2, 3};
    BmpSetMasks(&h, c.withBytes ? given : nullptr, masks);
    EXPECT_EQ(masks[0], c.r) << c.bits << " " << c.compression;
    EXPECT_EQ(masks[1], c.g) << c.bits << " " << c.compression;
    EXPECT_EQ(masks[2], c.b) << c.bits << " " << c.compression;
  }
}

// GDAL reads the files the writer makes (1, 4, 8 bits, RLE8 and 24 bits) as
// the pixels and palette colours they were made from.
TEST(BmpCodec, GdalReadsTheWrittenFiles) {
  // Fails instead of skipping, so a machine without the tool cannot report this check as passed.
  if (!ToolAvailable("gdal_translate")) FAIL() << "gdal-bin is needed";
  std::mt19937 rng(11);
  const std::filesystem::path dir = imgtest::TempDir();
  for (int bits : {1, 4, 8, 24}) {
    for (int rle : {0, 1}) {
      if (rle && bits != 8) continue;
      SCOPED_TRACE(testing::Message() << bits << " bits rle " << rle);
      const int w = 21, h = 9;
      Image img(w, h, bits);
      if (bits <= 8) {
        img.d.nColors = 1 << bits;
        // Green is 255 - i and so differs for each index: a wrongly read index always gives a
        // wrong colour. The blue and red products wrap at 256.
        for (int i = 0; i < img.d.nColors; ++i)
          img.d.lpPalette[i] = RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3 + 1), 0};
      }
      for (int y = 0; y < h; ++y)
        for (uint32_t i = 0; i < img.d.nRowBytes; ++i) img.Row(y)[i] = static_cast<BYTE>(rng() % (rle ? 5 : 256));
      void* block = nullptr;
      ASSERT_EQ(SaveBmpMemory(&block, &img.d, rle), 0);
      const std::filesystem::path bmp = dir / ("gdal" + std::to_string(bits) + "r" + std::to_string(rle) + ".bmp");
      imgtest::WriteFileBytes(bmp, imgtest::TakeBlock(block));
      int gw = 0, gh = 0;
      std::vector<uint8_t> rgba;
      const std::string failed = imgtest::GdalReadRgba(bmp, &gw, &gh, &rgba);
      ASSERT_EQ(failed, "");
      ASSERT_EQ(gw, w);
      ASSERT_EQ(gh, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const BYTE* s = img.Row(y);
          BYTE b, g, r;
          if (bits == 24) {
            b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
          } else {
            // Turns the packed source pixel into its palette index, which is needed because GDAL
            // returns colours and not indices.
            const int index = bits == 1 ? (s[x / 8] >> (7 - x % 8)) & 1
                              : bits == 4 ? ((x & 1) ? s[x / 2] & 15 : s[x / 2] >> 4)
                                          : s[x];
            const RGBQUAD& q = img.d.lpPalette[index];
            b = q.rgbBlue, g = q.rgbGreen, r = q.rgbRed;
          }
          // The result has four bytes per pixel, top row first and without row padding: pixel (2,
          // 1) starts at (21 + 2) x 4 = 92. Alpha is not compared.
          const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
          ASSERT_EQ(p[0], r) << x << "," << y;
          ASSERT_EQ(p[1], g) << x << "," << y;
          ASSERT_EQ(p[2], b) << x << "," << y;
        }
    }
  }
}
