// Windowed reads of TIFF pyramids at a scale, the depth reduction of deep
// DIBs, and damaged files through the libtiff-based reader.
#include "image/KvtImage.h"
#include "image/KvtWTiff.h"
#include "image/KvtWTiffRows.h"
#include "image/LibTiffMessages.h"
#include "image/RasterDesc.h"

#include "ImageTestUtil.h"
#include "WTiffFixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace wttest;

namespace {

// Reads parts of TIFF files through ReadWindow and checks the returned DIBs for size, depth and
// pixels, then feeds damaged files to the reader, and writes tiled pyramids and reads them back. A
// window comes back as a malloc block that the test owns, so DibPtr frees it, and WinBits finds
// the pixels behind its palette. Several pictures are built so that a value tells where it came
// from: a constant per level, or a ramp over the columns. Tiled writing runs in the order
// OpenWriteTiled, PutImage, WriteTiledLevels, Close, and after that the file is opened again by
// name.
struct DibFree {
  void operator()(BITMAPINFOHEADER* d) const { std::free(d); }
};
using DibPtr = std::unique_ptr<BITMAPINFOHEADER, DibFree>;

// A packed DIB is a header, biClrUsed palette entries of 4 bytes and then the pixels. The count
// has to be stated: a palette with biClrUsed 0 would be taken for pixels. The result points at the
// bottom row.
const BYTE* WinBits(const BITMAPINFOHEADER* d) {
  return reinterpret_cast<const BYTE*>(d + 1) + 4ull * d->biClrUsed;
}

// A grey pyramid whose level i is filled with 10 * (i + 1).
std::u16string WinPyramid(const char* name, const std::vector<std::pair<uint32_t, uint32_t>>& sizes, uint32_t tile) {
  const std::u16string p = imgtest::TempPath(name);
  TIFF* t = TIFFOpen(WtNarrow(p).c_str(), "w");
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto [w, h] = sizes[i];
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Gives 10, 20, 30 and so on, so a single output pixel names its level. From the 26th level on
    // the byte would wrap.
    const uint8_t value = static_cast<uint8_t>(10 * (i + 1));
    if (tile) {
      TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
      TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
      std::vector<uint8_t> block(size_t(tile) * tile, value);
      for (uint32_t y = 0; y < h; y += tile)
        for (uint32_t x = 0; x < w; x += tile) TIFFWriteTile(t, block.data(), x, y, 0, 0);
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
      std::vector<uint8_t> row(w, value);
      for (uint32_t y = 0; y < h; ++y) TIFFWriteScanline(t, row.data(), y, 0);
    }
    // Ends the level. The next directory starts without tags, which is why the loop sets the full
    // list again.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return p;
}

TEST(KvtWTiffWindow, LevelChoiceAndOutputSize) {
  const std::u16string p = WinPyramid("win_levels.tif", {{8000, 16}, {4000, 8}, {2000, 4}, {1000, 2}}, 0);
  KvtWTiff tiff;
  ASSERT_EQ(4, tiff.OpenRead(p));
  const RECT all{0, 0, 8000, 16};
  struct Case {
    double scale;
    int width, value;
  };
  // 0.25: the ratio 0.25 is within 0.375, level index 2; 0.05: no ratio
  // within 0.075, the last level; 1: always the first.
  for (const Case c : {Case{0.25, 2000, 30}, Case{0.05, 400, 40}, Case{1.0, 8000, 10}, Case{0.5, 4000, 20}}) {
    // The limit is 1.5 times the scale, and the levels have ratios 1, 0.5, 0.25 and 0.125. Scale
    // 0.5 allows up to 0.75 and takes the second level; 0.05 allows 0.075, which even 0.125
    // misses.
    DibPtr dib(tiff.ReadWindow(&all, c.scale));
    ASSERT_NE(nullptr, dib) << c.scale;
    // The width follows the window and the scale, not the level: at 0.05 it is 8000 * 0.05 = 400,
    // picked out of a level 1000 wide.
    EXPECT_EQ(c.width, dib->biWidth) << c.scale;
    EXPECT_EQ(8, dib->biBitCount);
    EXPECT_EQ(c.value, WinBits(dib.get())[0]) << c.scale;
  }
}

TEST(KvtWTiffWindow, RegionSizeAndSampling) {
  // Level 0 a horizontal ramp, tiled; level 1 half of it.
  const std::u16string p = imgtest::TempPath("win_ramp.tif");
  {
    WtSpec s;
    s.w = 1000;
    s.h = 1000;
    s.tile = 256;
    std::vector<uint8_t> px(size_t(s.w) * s.h);
    // Rows are alike and four neighbouring columns share a value, so a pixel shows its column: 100
    // gives 25, and 999 gives 249, which still fits a byte.
    for (uint32_t y = 0; y < s.h; ++y)
      for (uint32_t x = 0; x < s.w; ++x) px[y * s.w + x] = static_cast<uint8_t>(x / 4);
    ASSERT_TRUE(WtWrite(p, s, px, 2));
  }
  KvtWTiff tiff;
  ASSERT_EQ(2, tiff.OpenRead(p));
  EXPECT_EQ(1, tiff.IsTiled());
  const RECT window{0, 0, 1000, 1000};
  DibPtr half(tiff.ReadWindow(&window, 0.5));
  ASSERT_NE(nullptr, half);
  EXPECT_EQ(500, half->biWidth);
  EXPECT_EQ(500, half->biHeight);
  // Scale 2 asks more pixels than the region has: the region's size.
  const RECT part{100, 200, 164, 232};
  // At scale 2 the window would be 128 x 64, but the reader does not enlarge, so 64 x 32 comes
  // back.
  DibPtr big(tiff.ReadWindow(&part, 2.0));
  ASSERT_NE(nullptr, big);
  EXPECT_EQ(64, big->biWidth);
  EXPECT_EQ(32, big->biHeight);
  // Nearest columns: output column j is source column 100 + j.
  const BYTE* top = WinBits(big.get()) + size_t(31) * DibRowBytes(64 * 8);
  // top is the last stored row, 31 of 32, as DIB rows run bottom-up. Steps of 9 hit the ramp at
  // different offsets: column 109 gives 27.
  for (int j = 0; j < 64; j += 9) EXPECT_EQ((100 + j) / 4, top[j]) << j;
  // Sampled at 0.25 of a window in the middle of the first level.
  const RECT mid{400, 400, 800, 600};
  // 400 x 200 pixels at 0.25 give 100 x 50. The smaller level of this file is half size, so the
  // rest has to come from sampling.
  DibPtr quarter(tiff.ReadWindow(&mid, 0.25));
  ASSERT_NE(nullptr, quarter);
  EXPECT_EQ(100, quarter->biWidth);
  EXPECT_EQ(50, quarter->biHeight);
  // Wrong arguments.
  EXPECT_EQ(nullptr, tiff.ReadRegion(tiff.Handle(), &part, 0, 10));
  // 65 is one more than the 64 columns of the window. Like a zero width and a null handle, it is
  // refused with a null pointer.
  EXPECT_EQ(nullptr, tiff.ReadRegion(tiff.Handle(), &part, 65, 10));
  EXPECT_EQ(nullptr, tiff.ReadRegion(nullptr, &part, 10, 10));
}

TEST(KvtWTiffWindow, BilevelTilesAndSixteenBitSamples) {
  WtSpec s;
  s.w = 64;
  s.h = 48;
  s.bps = 1;
  s.tile = 16;
  s.photometric = PHOTOMETRIC_MINISWHITE;
  s.compression = COMPRESSION_CCITTFAX4;
  const std::u16string p = imgtest::TempPath("win_bilevel.tif");
  ASSERT_TRUE(WtWrite(p, s, WtSamples(s, 4)));
  KvtWTiff tiff;
  ASSERT_EQ(1, tiff.OpenRead(p));
  KvtImage whole;
  ASSERT_EQ(1, tiff.ReadImage(whole, 1, nullptr, nullptr));
  const RECT window{0, 0, 64, 48};
  DibPtr dib(tiff.ReadWindow(&window, 1.0));
  ASSERT_NE(nullptr, dib);
  EXPECT_EQ(1, dib->biBitCount);
  // WinBits relies on this count, so it is asserted before the pixels are compared.
  ASSERT_EQ(2u, dib->biClrUsed);
  EXPECT_EQ(0, std::memcmp(dib.get() + 1, whole.GetPalette(), 8));
  // The same pixels as the whole read.
  EXPECT_EQ(0, std::memcmp(WinBits(dib.get()), KvtImage::GetBits(&whole), DibRowBytes(64) * 48));

  // 16-bit grey and 48-bit colour give 8 bits per sample.
  for (const uint16_t spp : {uint16_t(1), uint16_t(3)}) {
    WtSpec d;
    d.bps = 16;
    d.spp = spp;
    d.photometric = spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    const std::u16string q = imgtest::TempPath("win_deep" + std::to_string(spp) + ".tif");
    const std::vector<uint8_t> src = WtSamples(d, 5);
    ASSERT_TRUE(WtWrite(q, d, src));
    KvtWTiff deep;
    ASSERT_EQ(1, deep.OpenRead(q));
    const RECT all{0, 0, int(d.w), int(d.h)};
    DibPtr out(deep.ReadWindow(&all, 1.0));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(8 * spp, out->biBitCount);
    const BYTE* row = WinBits(out.get()) + size_t(d.h - 1) * DibRowBytes(uint64_t(d.w) * 8 * spp);
    // High bytes of the first pixel's samples, blue first for colour.
    if (spp == 1) {
      EXPECT_EQ(src[1], row[0]);
    } else {
      // Red, green and blue occupy bytes 0-1, 2-3 and 4-5, low byte first, so their high bytes are
      // 1, 3 and 5, and blue comes from 5.
      EXPECT_EQ(src[5], row[0]);
      EXPECT_EQ(src[3], row[1]);
      EXPECT_EQ(src[1], row[2]);
    }
  }
}

TEST(KvtWTiffReduce, DeepDibsBecomeEightBitsPerSample) {
  // 16-bit grey: high bytes, or stretched by the largest sample.
  for (const int stretch : {0, 1}) {
    KvtImage img;
    ASSERT_EQ(1, KvtImage::Create(&img, 2, 1, 16, 0, nullptr, 0));
    // These are 4660 and 32768. Without stretching, the high bytes 18 and 128 remain; with it, the
    // larger becomes 255 and the smaller 4660 * 255 / 32768 = 36.
    uint16_t samples[2] = {0x1234, 0x8000};
    std::memcpy(KvtImage::GetBits(&img), samples, 4);
    // The block leaves the image and becomes the test's to free. TiffReduceDibDepth takes the
    // address of the pointer and can put another block there, so pixels are looked up again after
    // the call.
    BITMAPINFOHEADER* dib = KvtImage::DetachDib(&img);
    ASSERT_EQ(1, TiffReduceDibDepth(&dib, stretch));
    EXPECT_EQ(8, dib->biBitCount);
    EXPECT_EQ(256u, dib->biClrUsed);
    const BYTE* px = WinBits(dib);
    EXPECT_EQ(stretch ? 0x1234 * 255 / 0x8000 : 0x12, px[0]);
    EXPECT_EQ(stretch ? 255 : 0x80, px[1]);
    std::free(dib);
  }
  // 48 bits: the three samples' high bytes in reverse order, 24 bits.
  KvtImage img;
  ASSERT_EQ(1, KvtImage::Create(&img, 1, 1, 48, 0, nullptr, 0));
  const uint16_t px48[3] = {0x1100, 0x2200, 0x3300};
  std::memcpy(KvtImage::GetBits(&img), px48, 6);
  BITMAPINFOHEADER* dib = KvtImage::DetachDib(&img);
  // The return value tells the cases apart: 1 for 16-bit grey, 2 for 48 bits and 0 when there is
  // no DIB.
  ASSERT_EQ(2, TiffReduceDibDepth(&dib, 0));
  EXPECT_EQ(24, dib->biBitCount);
  EXPECT_EQ(0x33, WinBits(dib)[0]);
  EXPECT_EQ(0x11, WinBits(dib)[2]);
  std::free(dib);
  BITMAPINFOHEADER* none = nullptr;
  EXPECT_EQ(0, TiffReduceDibDepth(&none, 0));
}

// ---- Damaged files ------------------------------------------------------------------

// A little-endian one-directory TIFF of (tag, type, count, value) entries, values inline.
std::vector<uint8_t> WinRawTiff(const std::vector<std::array<uint32_t, 4>>& entries, size_t pad = 64) {
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  put16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    put16(e[0]);
    put16(e[1]);
    put32(e[2]);
    if (e[1] == 3 && e[2] == 1) {
      put16(e[3]);
      put16(0);
    } else {
      put32(e[3]);
    }
  }
  // A next offset of 0 ends the chain of directories. Five entries make 8 + 2 + 5 * 12 + 4 = 74
  // bytes before the padding. A strip that starts at offset 8 therefore runs through the directory
  // first and then into the padding.
  put32(0);
  f.resize(f.size() + pad, 0x55);
  return f;
}

// Opens and reads everything a caller could; true when it ended in time.
bool WinReadAll(const std::vector<uint8_t>& bytes, const char* name) {
  const std::u16string p = imgtest::TempPath(name);
  imgtest::WriteFileBytes(imgtest::ToPath(p), bytes);
  const auto start = std::chrono::steady_clock::now();
  KvtWTiff tiff;
  const int levels = tiff.OpenRead(p);
  for (int i = 1; i <= levels && i <= 3; ++i) {
    const KvtWTiff::Level& l = tiff.Levels()[i - 1];
    // Skips levels above 64 * 2^20 pixels. The product is taken in 64 bits, since 0x7FFFFFFF
    // squared would wrap in 32.
    if (uint64_t(l.width) * l.height > (64u << 20)) continue;
    KvtImage img;
    tiff.ReadImage(img, i, nullptr, nullptr);
  }
  if (levels > 0) {
    const RECT window{0, 0, 300, 300};
    // The window may reach past a small picture, and free accepts a null result.
    std::free(tiff.ReadWindow(&window, 0.5));
  }
  // The time is looked at after the reads, so this catches slow files; a call that did not return
  // would hang the test instead.
  return std::chrono::steady_clock::now() - start < std::chrono::seconds(20);
}

TEST(KvtWTiffHostile, DamagedFilesAreRefusedOrReadWithinBounds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // The number of levels OpenRead should return; with -1 both a refusal and a success are
    // accepted.
    int levels;  // -1: any
  };
  // The fourth entry is used again by index after the loop, so new cases belong behind it. The
  // first number of an entry is the TIFF tag: 256 and 257 are width and height, 273 and 279 the
  // strip offsets and byte counts, 322 to 325 the size, offsets and byte counts of tiles.
  const std::vector<Case> cases = {
      {"truncated header", {'I', 'I', 42, 0, 8, 0}, 0},
      {"garbage", std::vector<uint8_t>(100, 0x37), 0},
      {"entry count past the end", {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0x7F, 1, 1}, -1},
      {"huge", WinRawTiff({{256, 4, 1, 0x7FFFFFFF}, {257, 4, 1, 0x7FFFFFFF}, {258, 3, 1, 8}, {273, 4, 1, 8},
                           {279, 4, 1, 0x7FFFFFF0}}), -1},
      {"strip counts beyond the file",
       WinRawTiff({{256, 3, 1, 64}, {257, 3, 1, 64}, {258, 3, 1, 8}, {259, 3, 1, 5}, {273, 4, 1, 8},
                   {279, 4, 1, 0x7FFFFFF0}}), 1},
      {"tile of the wrong size",
       WinRawTiff({{256, 3, 1, 40}, {257, 3, 1, 40}, {258, 3, 1, 8}, {277, 3, 1, 3}, {322, 3, 1, 17},
                   {323, 3, 1, 16}, {324, 4, 1, 8}, {325, 4, 1, 20}}), -1},
      {"palette with four-bit triples",
       WinRawTiff({{256, 3, 1, 16}, {257, 3, 1, 16}, {258, 3, 1, 4}, {262, 3, 1, 3}, {277, 3, 1, 3},
                   {273, 4, 1, 8}, {279, 4, 1, 400}}), -1},
  };
  for (const Case& c : cases) {
    // This file is still open in tiff while WinReadAll writes and reads a copy, which is why the
    // copy has another name.
    const std::u16string p = imgtest::TempPath("win_hostile.tif");
    imgtest::WriteFileBytes(imgtest::ToPath(p), c.bytes);
    KvtWTiff tiff;
    ClearLibTiffMessages();
    const int levels = tiff.OpenRead(p);
    if (c.levels >= 0) EXPECT_EQ(c.levels, levels) << c.name;
    // A refusal has to leave a message. The messages were cleared for this case, so an older one
    // cannot satisfy the check.
    if (levels == 0) EXPECT_FALSE(GetLibTiffMessages().empty()) << c.name;
    EXPECT_TRUE(WinReadAll(c.bytes, "win_hostile2.tif")) << c.name;
  }
  // A huge picture is refused with the program's message.
  const std::u16string p = imgtest::TempPath("win_huge.tif");
  imgtest::WriteFileBytes(imgtest::ToPath(p), cases[3].bytes);
  KvtWTiff tiff;
  if (tiff.OpenRead(p) > 0) {
    ClearLibTiffMessages();
    KvtImage img;
    EXPECT_EQ(0, tiff.ReadImage(img, 1, nullptr, nullptr));
    EXPECT_NE(std::u16string::npos, GetLibTiffMessages().find(u"メモリ不足"));
  }
}

TEST(KvtWTiffHostile, LoopingDirectoryChainEnds) {
  // Directory 1 points back at directory 0.
  std::vector<uint8_t> f = WinRawTiff({{256, 3, 1, 4}, {257, 3, 1, 4}, {258, 3, 1, 8}, {273, 4, 1, 8},
                                       {279, 4, 1, 16}});
  const uint32_t next = 8;
  // The link to the next directory follows a header of 8 bytes, a count of 2 and five entries of
  // 12, so it sits at byte 70. Putting 8 there makes the directory its own successor, and OpenRead
  // has to stop after counting it once.
  std::memcpy(&f[8 + 2 + 5 * 12], &next, 4);
  const std::u16string p = imgtest::TempPath("win_loop.tif");
  imgtest::WriteFileBytes(imgtest::ToPath(p), f);
  KvtWTiff tiff;
  EXPECT_EQ(1, tiff.OpenRead(p));
}

TEST(KvtWTiffHostile, RandomMutationsNeverCrash) {
  std::vector<std::vector<uint8_t>> seeds;
  const std::pair<const char*, std::function<void(WtSpec&)>> kinds[] = {
      {"lzw", [](WtSpec& s) { s.compression = COMPRESSION_LZW; s.predictor = 2; }},
      {"tiled", [](WtSpec& s) { s.spp = 3; s.photometric = PHOTOMETRIC_RGB; s.tile = 16; s.w = 40; s.h = 20; }},
      {"g4", [](WtSpec& s) { s.bps = 1; s.compression = COMPRESSION_CCITTFAX4; s.photometric = PHOTOMETRIC_MINISWHITE; }},
      {"jpeg", [](WtSpec& s) { s.spp = 3; s.photometric = PHOTOMETRIC_YCBCR; s.compression = COMPRESSION_JPEG;
                               s.w = 32; s.h = 16; s.rowsPerStrip = 16; }},
  };
  for (const auto& [name, set] : kinds) {
    WtSpec s;
    set(s);
    const std::u16string p = imgtest::TempPath(std::string("win_seed_") + name + ".tif");
    ASSERT_TRUE(WtWrite(p, s, WtSamples(s, 2), 2));
    seeds.push_back(imgtest::ReadFileBytes(imgtest::ToPath(p)));
  }
  // The fixed seed repeats the same changes from run to run, so the round printed on a failure is
  // enough to find the file again.
  std::mt19937 rng(77);
  for (int round = 0; round < 160; ++round) {
    std::vector<uint8_t> bytes = seeds[round % seeds.size()];
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    // Cuts every seventh file to a random length, which can be 0. As 7 and 4 share no factor, the
    // cuts reach all four seeds in turn.
    if (round % 7 == 0) bytes.resize(rng() % bytes.size());
    ASSERT_TRUE(WinReadAll(bytes, "win_mutated.tif")) << round;
  }
}

}  // namespace

// ---- Tiled pyramids ------------------------------------------------------------------

namespace {

TEST(KvtWTiffTiled, LevelsPagesAndLibtiffReadsThem) {
  const std::u16string p = imgtest::TempPath("tiled_pyramid.tif");
  KvtWTiff out;
  _COORDINFO frame{};
  ASSERT_EQ(1, out.OpenWriteTiled(p, nullptr, 3000, 2000, 24, 0, nullptr, -1, 0));
  (void)frame;
  // A red block at the lower left of level 0; white pixels of a block are transparent.
  KvtImage block;
  ASSERT_EQ(1, KvtImage::Create(&block, 300, 200, 24, 0, nullptr, 0));
  BYTE* px = KvtImage::GetBits(&block);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      BYTE* q = px + size_t(y) * KvtImage::GetRowBytes(&block) + 3 * x;
      // The right half is white, which a block put with flags 0 passes over, so just columns 0 to
      // 149 are painted.
      const bool white = x >= 150;
      q[0] = white ? 255 : 0;
      q[1] = white ? 255 : 0;
      q[2] = 255;
    }
  ASSERT_EQ(1, out.PutImage(KvtImage::GetDib(&block), 0, 0, 0));
  EXPECT_EQ(0, out.PutImage(KvtImage::GetDib(&block), 0, 0, 12));
  // Comes after the last block and before Close. The smaller levels, where the checks also expect
  // red, are made from what level 0 holds by then.
  ASSERT_EQ(1, out.WriteTiledLevels(nullptr, nullptr, nullptr));
  ASSERT_EQ(1, out.Close());

  TIFF* t = TIFFOpen(WtNarrow(p).c_str(), "r");
  ASSERT_NE(nullptr, t);
  const uint32_t sizes[3][2] = {{3000, 2000}, {1500, 1000}, {750, 500}};
  for (int level = 0; level < 3; ++level) {
    ASSERT_TRUE(TIFFSetDirectory(t, static_cast<tdir_t>(level)));
    uint32_t w = 0, h = 0, tw = 0;
    uint16_t page = 0, pages = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_PAGENUMBER, &page, &pages);
    EXPECT_EQ(sizes[level][0], w);
    EXPECT_EQ(sizes[level][1], h);
    EXPECT_EQ(256u, tw);
    EXPECT_EQ(level + 1, page);
    EXPECT_EQ(3, pages);
  }
  EXPECT_FALSE(TIFFReadDirectory(t));
  TIFFClose(t);
  // libtiff's colours: red where the block was, white elsewhere, at every level.
  for (int level = 0; level < 3; ++level) {
    const std::vector<uint32_t> colours = WtLibtiffColours(p, level);
    const uint32_t w = sizes[level][0], h = sizes[level][1];
    ASSERT_EQ(size_t(w) * h, colours.size());
    const uint32_t scale = 1u << level;
    // The block sits at the lower left, so rows are counted up from h - 1. At level 2 the scale is
    // 4, and pixel (10, 10) becomes column 2 of row 500 - 1 - 2 = 497. Column 200 becomes 50, past
    // the red edge at about 37.
    EXPECT_EQ(0x0000FFu, colours[size_t(h - 1 - 10 / scale) * w + 10 / scale]) << level;
    EXPECT_EQ(0xFFFFFFu, colours[size_t(h - 1 - 10 / scale) * w + 200 / scale]) << level;
    EXPECT_EQ(0xFFFFFFu, colours[0]) << level;
  }
}

TEST(KvtWTiffTiled, PaletteGainsWhiteAndAlphaBlendsHalfway) {
  // A palette without white and with room gets white, which is the fill.
  const RGBQUAD palette[2] = {{0, 0, 255, 0}, {0, 255, 0, 0}};
  const std::u16string p = imgtest::TempPath("tiled_palette.tif");
  {
    KvtWTiff out;
    ASSERT_EQ(1, out.OpenWriteTiled(p, nullptr, 300, 300, 8, 2, palette, -1, 1u << 4));
    KvtImage block;
    ASSERT_EQ(1, KvtImage::Create(&block, 8, 8, 8, 2, palette, 0));
    std::memset(KvtImage::GetBits(&block), 1, KvtImage::GetRowBytes(&block) * 8);
    ASSERT_EQ(1, out.PutImage(KvtImage::GetDib(&block), 0, 0, 0));
    ASSERT_EQ(1, out.WriteTiledLevels(nullptr, nullptr, nullptr));
    ASSERT_EQ(1, out.Close());
  }
  KvtImage back;
  ASSERT_EQ(1, LoadTiffImage(p, &back, nullptr, 0, nullptr));
  ASSERT_EQ(8, back.GetBitCount());
  // The 8 x 8 block covers rows 292 to 299 of 300, so row 296 is inside it; (100, 100) was not
  // painted and shows the fill.
  EXPECT_EQ(0x00FF00u, WtColour(back, 3, 296));
  EXPECT_EQ(0xFFFFFFu, WtColour(back, 100, 100));
  const RGBQUAD white = back.GetPalette()[2];
  // The sum reaches 765 just when all three channels are 255, so one comparison covers them.
  EXPECT_EQ(255, white.rgbRed + white.rgbGreen + white.rgbBlue - 510);

  // 32 bits: alpha 128 over a stored opaque pixel gives alpha 255 and the halfway colour.
  const std::u16string q = imgtest::TempPath("tiled_alpha.tif");
  KvtWTiff out;
  ASSERT_EQ(1, out.OpenWriteTiled(q, nullptr, 300, 300, 32, 0, nullptr, 0, 2 | (1u << 4)));
  KvtImage base, over;
  ASSERT_EQ(1, KvtImage::Create(&base, 4, 4, 32, 0, nullptr, 0));
  ASSERT_EQ(1, KvtImage::Create(&over, 4, 4, 32, 0, nullptr, 0));
  for (int i = 0; i < 16; ++i) {
    BYTE* b = KvtImage::GetBits(&base) + 4 * i;
    BYTE* o = KvtImage::GetBits(&over) + 4 * i;
    // Opaque red 200 lies under blue 200 at alpha 128. Blue comes to 200 * 128 / 255 = 100.4 and
    // red to 200 * 127 / 255 = 99.6, hence the tolerance of 1 below.
    b[0] = 0, b[1] = 0, b[2] = 200, b[3] = 255;
    o[0] = 200, o[1] = 0, o[2] = 0, o[3] = 128;
  }
  ASSERT_EQ(1, out.PutImage(KvtImage::GetDib(&base), 0, 0, 0));
  ASSERT_EQ(1, out.PutImage(KvtImage::GetDib(&over), 0, 0, 0));
  ASSERT_EQ(1, out.WriteTiledLevels(nullptr, nullptr, nullptr));
  ASSERT_EQ(1, out.Close());
  KvtImage blended;
  ASSERT_EQ(1, LoadTiffImage(q, &blended, nullptr, 0, nullptr));
  ASSERT_EQ(32, blended.GetBitCount());
  const BYTE* row = KvtImage::GetBits(&blended);  // bottom row first
  EXPECT_EQ(255, row[3]);
  EXPECT_NEAR(100, row[0], 1);
  EXPECT_NEAR(99, row[2], 1);
}

}  // namespace

namespace {

// The colour of pixel (x, y), top-down, of a packed DIB of 4, 8 or 24 bits as 0x00BBGGRR.
uint32_t DibColour(const BITMAPINFOHEADER* d, int x, int y) {
  const int bits = d->biBitCount;
  // y counts from the top while rows are stored from the bottom, so the row is mirrored. This
  // takes biHeight as positive.
  const BYTE* row = WinBits(d) + size_t(d->biHeight - 1 - y) * DibRowBytes(uint64_t(d->biWidth) * bits);
  auto rgb = [](const BYTE* bgr) { return uint32_t(bgr[2]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[0]) << 16; };
  if (bits == 24) return rgb(row + 3 * x);
  // At 4 bits two pixels share a byte: x = 4 is the high half of byte 2 and x = 5 the low half.
  const int index = bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : row[x];
  return rgb(reinterpret_cast<const BYTE*>(d + 1) + 4 * index);
}

}  // namespace

// Windows of 4-bit pictures, stripped and tiled, starting on odd and even
// columns, give libtiff's colours pixel for pixel (the high nibble is the
// left pixel).
TEST(KvtWTiffWindow, FourBitWindowsMatchLibtiff) {
  for (uint32_t tile : {0u, 16u}) {
    WtSpec s;
    s.bps = 4;
    s.w = 37;
    s.h = 21;
    s.tile = tile;
    const std::u16string p = imgtest::TempPath(tile ? "win_grey4_tiled.tif" : "win_grey4.tif");
    ASSERT_TRUE(WtWrite(p, s, WtSamples(s, 7)));
    const std::vector<uint32_t> expected = WtLibtiffColours(p);
    ASSERT_EQ(size_t(s.w) * s.h, expected.size());
    KvtWTiff tiff;
    ASSERT_LE(1, tiff.OpenRead(p));
    // Columns 3 and 4 start in the low and the high half of a byte. The second window also crosses
    // the tile edges at 16 in both directions, and the third is a single row of 17 pixels.
    for (const RECT& window : {RECT{0, 0, 37, 21}, RECT{3, 2, 30, 19}, RECT{4, 5, 21, 6}}) {
      DibPtr dib(tiff.ReadWindow(&window, 1.0));
      ASSERT_NE(nullptr, dib);
      ASSERT_EQ(window.right - window.left, dib->biWidth);
      ASSERT_EQ(window.bottom - window.top, dib->biHeight);
      int differ = 0;
      for (int y = 0; y < dib->biHeight; ++y)
        for (int x = 0; x < dib->biWidth; ++x) {
          const uint32_t want = expected[size_t(window.top + y) * s.w + size_t(window.left + x)] & 0xFFFFFF;
          if (DibColour(dib.get(), x, y) != want && ++differ < 4)
            ADD_FAILURE() << "tile " << tile << " window at " << window.left << "," << window.top << ": pixel " << x
                          << "," << y << std::hex << " " << DibColour(dib.get(), x, y) << " vs " << want;
        }
      EXPECT_EQ(0, differ);
    }
  }
}

// With flags bit 1 the white pixels of a block are painted, not passed over.
TEST(KvtWTiffTiled, FlagBitOnePaintsWhitePixels) {
  auto block = [](KvtImage& img, BYTE b, BYTE g, BYTE r) {
    ASSERT_EQ(1, KvtImage::Create(&img, 40, 30, 24, 0, nullptr, 0));
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        BYTE* q = KvtImage::GetBits(&img) + size_t(y) * KvtImage::GetRowBytes(&img) + 3 * x;
        q[0] = b, q[1] = g, q[2] = r;
      }
  };
  KvtImage red, white;
  block(red, 0, 0, 255);
  block(white, 255, 255, 255);
  for (unsigned flags : {0u, 2u}) {
    const std::u16string p = imgtest::TempPath("tiled_white" + std::to_string(flags) + ".tif");
    KvtWTiff out;
    ASSERT_EQ(1, out.OpenWriteTiled(p, nullptr, 300, 200, 24, 0, nullptr, -1, flags));
    ASSERT_EQ(1, out.PutImage(KvtImage::GetDib(&red), 0, 0, 0));
    // White goes over the same place as red, so the final colour shows whether it was painted:
    // with flags 0 red remains, with flags 2 white replaces it.
    ASSERT_EQ(1, out.PutImage(KvtImage::GetDib(&white), 0, 0, 0));
    ASSERT_EQ(1, out.WriteTiledLevels(nullptr, nullptr, nullptr));
    ASSERT_EQ(1, out.Close());
    const std::vector<uint32_t> colours = WtLibtiffColours(p, 0);
    ASSERT_EQ(size_t(300) * 200, colours.size());
    // libtiff's rows run from the bottom: the block's pixel (10, 10).
    EXPECT_EQ(flags ? 0xFFFFFFu : 0x0000FFu, colours[size_t(200 - 1 - 10) * 300 + 10]) << flags;
  }
}
