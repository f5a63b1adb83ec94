/*
 * Checks the PCX and TGA codecs from both sides: files built byte by byte go through the loaders,
 * and images built in memory go through the savers, whose bytes are inspected or loaded back. The
 * helpers write a header at fixed offsets and the tests append pixel data, so each expected pixel
 * can be traced to a literal. Files pass through the test's temporary paths, and loaded pictures
 * sit in a holder that frees them when its scope ends. Return codes are compared exactly: 0 is
 * success and each kind of refusal has its own negative number.
 */
#include "ImageTestUtil.h"
#include "image/PcxCodec.h"
#include "image/TgaCodec.h"
#include "../coord/ToolRunner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

using imgtest::Image;

namespace {

// Builds the 128-byte header alone; the caller appends the line data. Sizes go into low bytes
// only, so w and h may be at most 256 and bpl at most 255. The 48 palette bytes count up from 1,
// which makes entry 1 the colour 4, 5, 6 and lets a test tell this palette from another.
std::vector<uint8_t> PcxHeader(int version, int bits, int planes, int w, int h, int bpl) {
  std::vector<uint8_t> hd(128, 0);
  hd[0] = 10;
  hd[1] = static_cast<uint8_t>(version);
  hd[2] = 1;
  hd[3] = static_cast<uint8_t>(bits);
  hd[8] = static_cast<uint8_t>(w - 1);
  hd[10] = static_cast<uint8_t>(h - 1);
  hd[12] = 72;
  hd[14] = 96;
  hd[65] = static_cast<uint8_t>(planes);
  hd[66] = static_cast<uint8_t>(bpl);
  for (int i = 0; i < 48; ++i) hd[16 + i] = static_cast<uint8_t>(i + 1);
  return hd;
}

// Frees the picture on every way out, including the early return of a failed ASSERT. The
// descriptor starts zeroed, so the destructor has defined contents to work on when a load was
// refused.
struct Desc {
  RASTERDESC d{};
  ~Desc() { RasterFreeImage(&d); }
};

}  // namespace

// Each plane gives one bit of the index, plane 0 the lowest: pixel 7 is set only in plane 1, hence
// 1 << 1 = 2. The four data bytes are below 0xC0, so they stand for themselves and are not run
// counts.
TEST(PcxCodec, PlanarSixteenColoursUseTheHeaderOrTheDefaultPalette) {
  for (int version : {0, 5}) {
    auto f = PcxHeader(version, 1, 4, 8, 1, 1);
    // Planes 0..3 of one line: pixel 0 has bits from all planes (index 15), pixel 7 only plane 1 (index 2).
    f.insert(f.end(), {0x80, 0x81, 0x80, 0x80});
    const std::u16string path = imgtest::TempPath("planar.pcx");
    imgtest::WriteFileBytes(imgtest::ToPath(path), f);
    Desc img;
    int res = 0;
    ASSERT_EQ(LoadPcxFromFile(path.c_str(), &img.d, &res, nullptr), 0);
    EXPECT_EQ(res, 72);
    EXPECT_EQ(img.d.lpHeader->biBitCount, 8);
    EXPECT_EQ(RasterRow(&img.d, 0)[0], 15);
    EXPECT_EQ(RasterRow(&img.d, 0)[7], 2);
    EXPECT_EQ(img.d.nColors, 16);
    if (version == 0) {
      EXPECT_EQ(img.d.lpPalette[1].rgbBlue, 168);
    } else {
      // Entry 1 starts at header byte 16 + 3 = 19, which the helper filled with 4. With version 0
      // the same header bytes are passed over for the default palette.
      EXPECT_EQ(img.d.lpPalette[1].rgbRed, 4);
    }
  }
}

// A 256-colour palette takes 769 bytes at the file's end: the marker 12 and 256 times 3 colour
// bytes. Here the byte in the marker's place is 9, so the 16 header colours are used although the
// length would fit.
TEST(PcxCodec, TwoFiftySixColoursFallBackToTheHeaderWithoutTheMarker) {
  auto f = PcxHeader(5, 8, 1, 2, 1, 2);
  f.insert(f.end(), {0xC2, 7});  // a run of 2 sevens
  std::vector<uint8_t> tail(769, 9);
  f.insert(f.end(), tail.begin(), tail.end());  // no 12 in front
  const std::u16string path = imgtest::TempPath("p256.pcx");
  imgtest::WriteFileBytes(imgtest::ToPath(path), f);
  Desc img;
  ASSERT_EQ(LoadPcxFromFile(path.c_str(), &img.d, nullptr, nullptr), 0);
  EXPECT_EQ(img.d.nColors, 16);
  EXPECT_EQ(RasterRow(&img.d, 0)[1], 7);
}

TEST(PcxCodec, RunCrossingALineEndGoesOnInTheNextLine) {
  auto f = PcxHeader(3, 8, 1, 2, 2, 2);
  // 0xC3 is a run because its top two bits are set, and its low six bits give the count 3. The 6
  // has neither bit set and is a single pixel.
  f.insert(f.end(), {0xC3, 5, 6});  // three 5s: two on row 0, one starting row 1
  const std::u16string path = imgtest::TempPath("cross.pcx");
  imgtest::WriteFileBytes(imgtest::ToPath(path), f);
  Desc img;
  ASSERT_EQ(LoadPcxFromFile(path.c_str(), &img.d, nullptr, nullptr), 0);
  EXPECT_EQ(RasterRow(&img.d, 1)[0], 5);
  EXPECT_EQ(RasterRow(&img.d, 1)[1], 6);
}

TEST(PcxCodec, RefusedAndShortFiles) {
  const std::u16string path = imgtest::TempPath("bad.pcx");
  // Two bytes cannot hold the 128-byte header. Each case below rewrites the same path and loads
  // into a fresh holder, so no result depends on the case before.
  imgtest::WriteFileBytes(imgtest::ToPath(path), {10, 5});
  Desc a;
  EXPECT_EQ(LoadPcxFromFile(path.c_str(), &a.d, nullptr, nullptr), -16);
  imgtest::WriteFileBytes(imgtest::ToPath(path), PcxHeader(5, 8, 2, 4, 4, 4));
  Desc b;
  EXPECT_EQ(LoadPcxFromFile(path.c_str(), &b.d, nullptr, nullptr), -16);  // 8 bits x 2 planes
  imgtest::WriteFileBytes(imgtest::ToPath(path), PcxHeader(5, 2, 1, 4, 4, 2));
  Desc b2;
  EXPECT_EQ(LoadPcxFromFile(path.c_str(), &b2.d, nullptr, nullptr), -26);  // the 2-bit image fails its check
  imgtest::WriteFileBytes(imgtest::ToPath(path), PcxHeader(5, 8, 1, 40, 4, 2));  // lines too short
  Desc c;
  EXPECT_EQ(LoadPcxFromFile(path.c_str(), &c.d, nullptr, nullptr), -16);
  imgtest::WriteFileBytes(imgtest::ToPath(path), PcxHeader(5, 8, 3, 4, 4, 4));  // 24-bit, data missing
  Desc e;
  EXPECT_EQ(LoadPcxFromFile(path.c_str(), &e.d, nullptr, nullptr), 0);
  EXPECT_EQ(e.d.lpHeader->biBitCount, 24);
}

TEST(PcxCodec, WrittenFilesLoadBack) {
  // The fixed seed makes a failure repeatable. The random bytes also fill the unused end of each
  // row, which the comparison leaves out by stopping at x = 4.
  std::mt19937 rng(9);
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    Image img(5, 6, bits);
    for (int y = 0; y < 6; ++y)
      for (uint32_t i = 0; i < img.d.nRowBytes; ++i) img.Row(y)[i] = static_cast<BYTE>(rng());
    const std::u16string path = imgtest::TempPath("rt.pcx");
    ASSERT_EQ(SavePcxToFile(path.c_str(), img.Dib(), nullptr, nullptr), 0);
    const auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
    EXPECT_EQ(bytes[12] | (bytes[13] << 8), 640);
    EXPECT_EQ(bytes[14] | (bytes[15] << 8), 480);
    // Line lengths are rounded up to an even number: 5 pixels need 5 bytes at 8 bits, 3 at 4 bits
    // and 1 at 1 bit, giving 6, 4 and 2.
    EXPECT_EQ(bytes[66], bits == 8 ? 6 : bits == 4 ? 4 : 2);
    if (bits == 8) {
      EXPECT_EQ(bytes[bytes.size() - 769], 12);
    }
    Desc back;
    ASSERT_EQ(LoadPcxFromFile(path.c_str(), &back.d, nullptr, nullptr), 0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 5; ++x) {
        const BYTE* s = img.Row(y);
        const BYTE* t = RasterRow(&back.d, y);
        // Four-bit sources hold two pixels a byte, the left one in the high half: 0xA3 is 10, then
        // 3. They come back with one byte per pixel, so only the 1-bit case unpacks what was
        // loaded.
        const int want = bits == 1 ? (s[0] >> (7 - x)) & 1 : bits == 4 ? ((x & 1) ? s[x / 2] & 15 : s[x / 2] >> 4) : s[x];
        const int got = bits == 1 ? (t[0] >> (7 - x)) & 1 : t[x];
        // When entry 1 is the darker colour the saver stores the bits inverted, so raw bits would
        // not match the source.
        if (bits == 1 && img.d.lpPalette[1].rgbRed < img.d.lpPalette[0].rgbRed) continue;
        ASSERT_EQ(got, want) << x << "," << y;
      }
  }
}

TEST(PcxCodec, TwoHundredColoursWriteThePaletteBlockWithZerosBehind) {
  // A packed DIB whose colour table holds 200 entries.
  std::vector<uint8_t> dib(40 + 800 + 4 * 2, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biClrUsed = 200;
  std::memcpy(dib.data(), &h, 40);
  // A colour table entry is ordered blue, green, red, hence the 2. Entry i gets red i + 1, so the
  // last one, 199, holds 200.
  for (int i = 0; i < 200; ++i) dib[40 + 4 * i + 2] = static_cast<uint8_t>(i + 1);  // red
  const std::u16string path = imgtest::TempPath("p200.pcx");
  ASSERT_EQ(SavePcxToFile(path.c_str(), reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), nullptr, nullptr), 0);
  const auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
  const size_t tail = bytes.size() - 769;
  EXPECT_EQ(bytes[tail], 12);
  EXPECT_EQ(bytes[tail + 1 + 3 * 199], 200);
  // Entry 200 is the first one the colour table lacks; its place in the block must still exist and
  // be zero.
  EXPECT_EQ(bytes[tail + 1 + 3 * 200], 0);
}

TEST(PcxCodec, OneBitImagesStoreTheLighterColourAsOne) {
  Image img(8, 1, 1);
  // The left four pixels use entry 1, black, and the right four entry 0, white. With white stored
  // as 1, 0xF0 becomes 0x0F, the first byte behind the header.
  img.Row(0)[0] = 0xF0;
  img.d.lpPalette[0] = RGBQUAD{255, 255, 255, 0};
  img.d.lpPalette[1] = RGBQUAD{0, 0, 0, 0};
  const std::u16string path = imgtest::TempPath("inv.pcx");
  ASSERT_EQ(SavePcxToFile(path.c_str(), img.Dib(), nullptr, nullptr), 0);
  auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
  EXPECT_EQ(bytes[128], 0x0F);
  Image rgb(2, 2, 24);
  const std::u16string none = imgtest::TempPath("none.pcx");
  EXPECT_EQ(SavePcxToFile(none.c_str(), rgb.Dib(), nullptr, nullptr), -26);
  // The refusal must also leave no file behind.
  EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(none)));
}

TEST(TgaCodec, TwentyFourBitRoundTripAndFileSize) {
  for (int rle : {0, 1}) {
    Image img(17, 9, 24);
    imgtest::FillPattern24(img);
    const std::u16string path = imgtest::TempPath("rt.tga");
    ASSERT_EQ(SaveTgaToFile(path.c_str(), img.Dib(), nullptr, rle), 0);
    const auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
    if (!rle) {
      // Pixels start at byte 64, and a 26-byte footer ends the file: 64 + 459 + 26 = 549.
      // Run-length output varies with the picture, so its size is not checked.
      EXPECT_EQ(bytes.size(), 64u + 3 * 17 * 9 + 26);
    }
    EXPECT_EQ(std::string(bytes.begin() + 18, bytes.begin() + 30), "Mardel Image");
    // The signature's 16 letters are followed by two closing bytes, which the range leaves out.
    EXPECT_EQ(std::string(bytes.end() - 18, bytes.end() - 2), "TRUEVISION-XFILE");
    Desc back;
    ASSERT_EQ(LoadTgaFromFile(path.c_str(), &back.d, nullptr), 0);
    // 51 is 17 pixels of 3 bytes; padding behind them is not compared.
    for (int y = 0; y < 9; ++y) ASSERT_EQ(std::memcmp(RasterRow(&back.d, y), img.Row(y), 51), 0) << y;
  }
}

TEST(TgaCodec, RunLengthPacketsJoinAPairBetweenSingles) {
  Image img(7, 1, 24);
  const BYTE px[7] = {1, 1, 1, 2, 3, 3, 4};
  for (int x = 0; x < 7; ++x) img.Row(0)[3 * x] = px[x];
  const std::u16string path = imgtest::TempPath("rle.tga");
  ASSERT_EQ(SaveTgaToFile(path.c_str(), img.Dib(), nullptr, 1), 0);
  const auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
  // 130 is 128 + 2, a run of 3 pixels. The 3 announces 4 literal pixels, 2, 3, 3 and 4, so the
  // pair of 3s gets no packet of its own.
  const std::vector<uint8_t> want = {130, 1, 0, 0, 3, 2, 0, 0, 3, 0, 0, 3, 0, 0, 4, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.begin() + 64 + want.size()), want);
}

namespace {
// Lays out header, colour map and pixels, with no text or footer. mapLength counts entries, not
// bytes, and must agree with map, since the pixels are found behind it; 300 is split into 44 and
// 1. w and h have one byte each, so they stay below 256.
std::vector<uint8_t> TgaFile(int type, int depth, int w, int h, int descriptor, const std::vector<uint8_t>& pixels,
                             int mapLength = 0, int mapBits = 0, const std::vector<uint8_t>& map = {}) {
  std::vector<uint8_t> f(18, 0);
  f[1] = mapLength ? 1 : 0;
  f[2] = static_cast<uint8_t>(type);
  f[5] = static_cast<uint8_t>(mapLength);
  f[6] = static_cast<uint8_t>(mapLength >> 8);
  f[7] = static_cast<uint8_t>(mapBits);
  f[12] = static_cast<uint8_t>(w);
  f[14] = static_cast<uint8_t>(h);
  f[16] = static_cast<uint8_t>(depth);
  f[17] = static_cast<uint8_t>(descriptor);
  f.insert(f.end(), map.begin(), map.end());
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}
int LoadTga(const std::vector<uint8_t>& bytes, Desc* out) {
  const std::u16string path = imgtest::TempPath("in.tga");
  imgtest::WriteFileBytes(imgtest::ToPath(path), bytes);
  return LoadTgaFromFile(path.c_str(), &out->d, nullptr);
}
}  // namespace

TEST(TgaCodec, OriginsDepthsAndColourMaps) {
  Desc bottom, top;
  // With descriptor 0 the first stored row is the bottom one; 0x20 puts the top row first. The two
  // files store their rows in opposite order and so give the same picture.
  ASSERT_EQ(LoadTga(TgaFile(2, 24, 1, 2, 0, {1, 1, 1, 2, 2, 2}), &bottom), 0);
  ASSERT_EQ(LoadTga(TgaFile(2, 24, 1, 2, 0x20, {2, 2, 2, 1, 1, 1}), &top), 0);
  EXPECT_EQ(RasterRow(&bottom.d, 0)[0], 2);
  EXPECT_EQ(RasterRow(&top.d, 0)[0], 2);
  EXPECT_EQ(RasterRow(&top.d, 1)[0], 1);

  Desc fifteen;
  ASSERT_EQ(LoadTga(TgaFile(2, 16, 1, 1, 0, {0xFF, 0x7F}), &fifteen), 0);
  // 0x7FFF holds 31 in each five-bit colour, and 31 * 8 = 248: the value is shifted up and does
  // not reach 255.
  EXPECT_EQ(RasterRow(&fifteen.d, 0)[0], 248);
  EXPECT_EQ(RasterRow(&fifteen.d, 0)[2], 248);

  std::vector<uint8_t> map;
  for (int i = 0; i < 300; ++i) map.insert(map.end(), {uint8_t(i), 0, 0});
  Desc mapped;
  ASSERT_EQ(LoadTga(TgaFile(1, 8, 1, 1, 0, {5}, 300, 24, map), &mapped), 0);
  // The 300 entries are cut to the 256 an 8-bit index can reach, yet all 900 map bytes lie before
  // the pixel.
  EXPECT_EQ(mapped.d.nColors, 256);
  EXPECT_EQ(mapped.d.lpPalette[5].rgbBlue, 5);

  Desc grey;
  ASSERT_EQ(LoadTga(TgaFile(3, 8, 1, 1, 0, {9}), &grey), 0);
  EXPECT_EQ(grey.d.nColors, 256);
  EXPECT_EQ(grey.d.nFlags, 1u);

  Desc rle;
  ASSERT_EQ(LoadTga(TgaFile(10, 24, 3, 1, 0, {0x82, 4, 5, 6}), &rle), 0);
  // 0x82 repeats one pixel 3 times; byte 6 is the blue of the third.
  EXPECT_EQ(RasterRow(&rle.d, 0)[6], 4);
}

TEST(TgaCodec, RefusedFiles) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int rc;
  };
  // Only the 16-bit grey file gets -26; the others, down to a file shorter than its header, get
  // -25.
  const Case cases[] = {
      {"grey 16", TgaFile(3, 16, 1, 1, 0, {0, 0}), -26},
      {"interleaved", TgaFile(2, 24, 1, 1, 0x40, {0, 0, 0}), -25},
      {"type 0", TgaFile(0, 24, 1, 1, 0, {0, 0, 0}), -25},
      {"depth 12", TgaFile(2, 12, 1, 1, 0, {0, 0, 0}), -25},
      {"short", {1, 2}, -25},
  };
  for (const Case& c : cases) {
    Desc d;
    EXPECT_EQ(LoadTga(c.bytes, &d), c.rc) << c.name;
  }
  Image eight(2, 2, 8);
  const std::u16string path = imgtest::TempPath("x.tga");
  EXPECT_EQ(SaveTgaToFile(path.c_str(), eight.Dib(), nullptr, 0), -26);
  Image rgb(2, 2, 24);
  // The folder "nope" is not created here, so the save fails on opening its file, with a code
  // unlike that for a wrong depth.
  const std::u16string missing = (imgtest::TempDir() / "nope" / "x.tga").u16string();
  EXPECT_EQ(SaveTgaToFile(missing.c_str(), rgb.Dib(), nullptr, 0), -10);
}

// GDAL reads the TGA files the writer makes, plain and run-length encoded,
// as the pixels they were made from.
TEST(TgaCodec, GdalReadsTheWrittenFiles) {
  if (!ToolAvailable("gdal_translate")) FAIL() << "gdal-bin is needed";
  const std::filesystem::path dir = imgtest::TempDir();
  for (int rle : {0, 1}) {
    SCOPED_TRACE(rle);
    const int w = 23, h = 11;
    Image img(w, h, 24);
    imgtest::FillPattern24(img);
    const std::filesystem::path tga = dir / ("gdal" + std::to_string(rle) + ".tga");
    ASSERT_EQ(SaveTgaToFile(tga.u16string().c_str(), img.Dib(), nullptr, rle), 0);
    int gw = 0, gh = 0;
    std::vector<uint8_t> rgba;
    const std::string failed = imgtest::GdalReadRgba(tga, &gw, &gh, &rgba);
    ASSERT_EQ(failed, "");
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const BYTE* s = img.Row(y) + 3 * x;
        // GDAL's rows follow each other without padding, so pixel (2, 1) is at (23 + 2) * 4 = 100.
        // They hold red first and the source blue first, hence the crossed indexes below.
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        ASSERT_EQ(p[0], s[2]) << x << "," << y;
        ASSERT_EQ(p[1], s[1]) << x << "," << y;
        ASSERT_EQ(p[2], s[0]) << x << "," << y;
      }
  }
}
