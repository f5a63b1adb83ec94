// KvtWTiff judged by libtiff and GDAL: files libtiff writes read with the
// same pixels, files we write read back by libtiff (and listed by tiffinfo)
// with the same pixels and tags, GeoTIFF frames as gdalinfo sees them,
// windowed reads of pyramids, and damaged files.
#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "image/KvtWTiff.h"
#include "image/KvtWTiffRows.h"
#include "image/LibTiffGeo.h"
#include "image/LibTiffMessages.h"
#include "util/HxConf.h"

#include "ImageTestUtil.h"
#include "coord/ToolRunner.h"
#include "WTiffFixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace wttest;

namespace {

// Writes small TIFFs with the fixture helpers, loads them through KvtWTiff or LoadTiffImage, and
// compares pixels, palettes and tags with what libtiff reports. The write tests go the other way
// and hand the finished file to libtiff and its command-line tools. Two parameter tables drive the
// broad checks, while the single tests pin down rules such as palette ramps, byte order or paper
// size. Images hold their rows bottom-up but the expected colours run top-down, so the tests go
// through WtColour or start from the last stored row. A written file is closed before it is opened
// again by name.
std::vector<uint16_t> WtGreyMap(int bits, bool wide) {
  const int n = 1 << bits;
  // The map is laid out as TIFF stores it: n reds, then n greens, then n blues, not triples.
  std::vector<uint16_t> map(3 * n);
  for (int i = 0; i < n; ++i) {
    // 37 is odd, so the 256 reds of an 8-bit map all differ and a wrong index shows up. Entry 1 is
    // red 37, green 218, blue 1.
    const uint16_t v = static_cast<uint16_t>((i * 37) & 0xFF);
    // Multiplying by 257 repeats the byte in both halves of the 16-bit value, so 255 becomes 65535
    // and 37 becomes 9509, which is 0x2525.
    map[i] = wide ? v * 257 : v;
    map[n + i] = wide ? static_cast<uint16_t>((255 - v) * 257) : static_cast<uint16_t>(255 - v);
    map[2 * n + i] = wide ? static_cast<uint16_t>(i * 257 % 65536) : static_cast<uint16_t>(i & 0xFF);
  }
  return map;
}

// ---- Reading what libtiff wrote ----------------------------------------------------

struct WtReadCase {
  // Goes into both the temporary file name and the test name, so it has to be unique and made of
  // letters, digits and underscores.
  const char* name;
  std::function<void(WtSpec&)> set;
};

class KvtWTiffReadsLibtiff : public ::testing::TestWithParam<WtReadCase> {};

TEST_P(KvtWTiffReadsLibtiff, SameColoursAsLibtiff) {
  WtSpec s;
  GetParam().set(s);
  const std::u16string path = imgtest::TempPath(std::string("wtread_") + GetParam().name + ".tif");
  ASSERT_TRUE(WtWrite(path, s, WtSamples(s, 3)));
  const std::vector<uint32_t> expected = WtLibtiffColours(path);
  // The loops below index expected by y * w + x, so a wrong size has to stop the test here.
  ASSERT_EQ(size_t(s.w) * s.h, expected.size());
  KvtImage img;
  ASSERT_EQ(1, LoadTiffImage(path, &img, nullptr, 0, nullptr));
  ASSERT_EQ(int(s.w), img.GetWidth());
  // Counts the wrong pixels but reports just the first three: && raises the counter for mismatches
  // alone, and ++differ < 4 cuts the output.
  int differ = 0;
  for (uint32_t y = 0; y < s.h; ++y)
    for (uint32_t x = 0; x < s.w; ++x)
      if (WtColour(img, x, y) != expected[y * s.w + x] && ++differ < 4)
        ADD_FAILURE() << x << "," << y << " " << std::hex << WtColour(img, x, y) << " vs " << expected[y * s.w + x];
  EXPECT_EQ(0, differ);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KvtWTiffReadsLibtiff,
    ::testing::Values(
        WtReadCase{"grey8", [](WtSpec&) {}},
        WtReadCase{"grey8_bigendian_lzw_predictor",
                   [](WtSpec& s) { s.bigEndian = true; s.compression = COMPRESSION_LZW; s.predictor = 2; }},
        WtReadCase{"bilevel_miniswhite_g4",
                   [](WtSpec& s) { s.bps = 1; s.photometric = PHOTOMETRIC_MINISWHITE; s.compression = COMPRESSION_CCITTFAX4; }},
        WtReadCase{"bilevel_g3_2d",
                   [](WtSpec& s) { s.bps = 1; s.photometric = PHOTOMETRIC_MINISWHITE; s.compression = COMPRESSION_CCITTFAX3; }},
        WtReadCase{"grey4_packbits", [](WtSpec& s) { s.bps = 4; s.compression = COMPRESSION_PACKBITS; }},
        WtReadCase{"palette8_wide_map",
                   [](WtSpec& s) { s.photometric = PHOTOMETRIC_PALETTE; s.colormap = WtGreyMap(8, true); }},
        WtReadCase{"palette4_tiled",
                   [](WtSpec& s) { s.bps = 4; s.photometric = PHOTOMETRIC_PALETTE; s.colormap = WtGreyMap(4, true);
                                   // 40 x 20 pixels in tiles of 16 make a grid of 3 x 2. The last
                                   // column uses 8 pixels and the second row 4, so the reader has
                                   // to cut off the overhang.
                                   s.w = 40; s.h = 20; s.tile = 16; }},
        WtReadCase{"rgb_lzw", [](WtSpec& s) { s.spp = 3; s.photometric = PHOTOMETRIC_RGB; s.compression = COMPRESSION_LZW; }},
        WtReadCase{"rgb_planar", [](WtSpec& s) { s.spp = 3; s.photometric = PHOTOMETRIC_RGB; s.planar = PLANARCONFIG_SEPARATE; }},
        WtReadCase{"rgb_tiled_overhang",
                   [](WtSpec& s) { s.spp = 3; s.photometric = PHOTOMETRIC_RGB; s.w = 37; s.h = 21; s.tile = 16; }},
        WtReadCase{"rgb_planar_tiled",
                   [](WtSpec& s) { s.spp = 3; s.photometric = PHOTOMETRIC_RGB; s.planar = PLANARCONFIG_SEPARATE;
                                   // Separate planes give each colour its own set of tiles: 37 x
                                   // 21 pixels take 3 x 2 tiles per plane, 18 in all.
                                   s.w = 37; s.h = 21; s.tile = 16; s.compression = COMPRESSION_DEFLATE; }},
        WtReadCase{"rgb_jpeg",
                   [](WtSpec& s) { s.spp = 3; s.photometric = PHOTOMETRIC_YCBCR; s.compression = COMPRESSION_JPEG;
                                   s.w = 32; s.h = 16; s.rowsPerStrip = 16; }},
        WtReadCase{"rgba", [](WtSpec& s) { s.spp = 4; s.photometric = PHOTOMETRIC_RGB; }}),
    [](const ::testing::TestParamInfo<WtReadCase>& info) { return std::string(info.param.name); });

TEST(KvtWTiffRead, PalettesAndSampleLayouts) {
  // 1-bit MinIsWhite: entry 0 white, bits unchanged.
  WtSpec bilevel;
  bilevel.bps = 1;
  bilevel.photometric = PHOTOMETRIC_MINISWHITE;
  const std::u16string p1 = imgtest::TempPath("wt_bilevel.tif");
  const std::vector<uint8_t> bits1 = WtSamples(bilevel, 5);
  ASSERT_TRUE(WtWrite(p1, bilevel, bits1));
  KvtImage a;
  ASSERT_EQ(1, LoadTiffImage(p1, &a, nullptr, 0, nullptr));
  EXPECT_EQ(1, a.GetBitCount());
  EXPECT_EQ(255, a.GetPalette()[0].rgbRed);
  EXPECT_EQ(0, a.GetPalette()[1].rgbRed);
  // DIB rows are stored bottom-up, so the picture's top row, the first one in the file, is stored
  // row h - 1.
  const BYTE* top = KvtImage::GetBits(&a) + size_t(bilevel.h - 1) * KvtImage::GetRowBytes(&a);
  EXPECT_EQ(0, std::memcmp(top, bits1.data(), 3));

  // 4-bit MinIsBlack: ramp 0, 17, ...; 7 bits: an 8-bit image with 0, 2, ..., 254.
  for (const int bps : {4, 7}) {
    WtSpec s;
    s.bps = static_cast<uint16_t>(bps);
    const std::u16string p = imgtest::TempPath("wt_ramp" + std::to_string(bps) + ".tif");
    ASSERT_TRUE(WtWrite(p, s, WtSamples(s, 6)));
    KvtImage img;
    ASSERT_EQ(1, LoadTiffImage(p, &img, nullptr, 0, nullptr));
    EXPECT_EQ(bps == 4 ? 4 : 8, img.GetBitCount());
    // The 4-bit ramp steps by 255 / 15 = 17, and a 7-bit value is doubled. The last entries are
    // therefore 17 * 15 = 255 and 2 * 127 = 254.
    const int step = bps == 4 ? 17 : 2;
    EXPECT_EQ(step, img.GetPalette()[1].rgbGreen) << bps;
    EXPECT_EQ(step * ((1 << bps) - 1), img.GetPalette()[(1 << bps) - 1].rgbBlue) << bps;
    // The 7-bit samples one byte each.
    if (bps == 7) {
      const std::vector<uint8_t> src = WtSamples(s, 6);
      const BYTE* row = KvtImage::GetBits(&img) + size_t(s.h - 1) * KvtImage::GetRowBytes(&img);
      // The first 7-bit sample fills the top seven bits of the first source byte, so shifting
      // right by one gives its index: 0xB5 becomes 0x5A.
      EXPECT_EQ(src[0] >> 1, row[0]);
    }
  }

  // Colour maps of 8-bit values keep their low bytes; one wide value switches to high bytes.
  for (const bool wide : {false, true}) {
    WtSpec s;
    s.photometric = PHOTOMETRIC_PALETTE;
    s.colormap = WtGreyMap(8, wide);
    const std::u16string p = imgtest::TempPath(std::string("wt_map") + (wide ? "16" : "8") + ".tif");
    ASSERT_TRUE(WtWrite(p, s, WtSamples(s, 7)));
    KvtImage img;
    ASSERT_EQ(1, LoadTiffImage(p, &img, nullptr, 0, nullptr));
    // Entry 1 has to come out the same from both maps. In the narrow one its red is 37 with a zero
    // high byte, so taking high bytes there would give 0.
    EXPECT_EQ(37, img.GetPalette()[1].rgbRed) << wide;
    EXPECT_EQ(218, img.GetPalette()[1].rgbGreen) << wide;
  }

  // 16-bit grey unchanged; 48-bit RGB as 16-bit blue, green, red; CMYK bytes 2, 1, 0, 3 and flagged.
  struct Deep {
    uint16_t bps, spp, photometric;
    int depth;
    std::vector<int> order;  // source byte for each image byte of the first pixel
  };
  // In the 48-bit case the source holds red, green and blue in bytes 0-1, 2-3 and 4-5. The image
  // wants blue first, hence 4, 5, 2, 3, 0, 1: the samples change places, but the two bytes inside
  // a sample do not.
  const Deep deep[] = {{16, 1, PHOTOMETRIC_MINISBLACK, 16, {0, 1}},
                       {16, 3, PHOTOMETRIC_RGB, 48, {4, 5, 2, 3, 0, 1}},
                       {8, 4, PHOTOMETRIC_SEPARATED, 32, {2, 1, 0, 3}}};
  for (const Deep& d : deep) {
    WtSpec s;
    s.bps = d.bps;
    s.spp = d.spp;
    s.photometric = d.photometric;
    const std::u16string p = imgtest::TempPath("wt_deep" + std::to_string(d.depth) + ".tif");
    const std::vector<uint8_t> src = WtSamples(s, 8);
    ASSERT_TRUE(WtWrite(p, s, src));
    KvtImage img;
    ASSERT_EQ(1, LoadTiffImage(p, &img, nullptr, 0, nullptr));
    ASSERT_EQ(d.depth, img.GetBitCount());
    const BYTE* row = KvtImage::GetBits(&img) + size_t(s.h - 1) * KvtImage::GetRowBytes(&img);
    for (size_t i = 0; i < d.order.size(); ++i) EXPECT_EQ(src[d.order[i]], row[i]) << d.depth << " byte " << i;
    // RGBA and CMYK images both have 32 bits a pixel, so this flag is what tells them apart.
    EXPECT_EQ(d.photometric == PHOTOMETRIC_SEPARATED ? 1 : 0, KvtImage::IsCmyk(&img));
  }
}

TEST(KvtWTiffRead, LevelsPaperFrameAndDamagedTile) {
  WtSpec s;
  s.w = 64;
  s.h = 32;
  const std::u16string p = imgtest::TempPath("wt_levels.tif");
  ASSERT_TRUE(WtWrite(p, s, WtSamples(s, 9), 3));
  {
    // The resolution is patched into the first directory afterwards. The handle is closed inside
    // this block, so the change is on disk before KvtWTiff opens the file.
    TIFF* t = TIFFOpen(WtNarrow(p).c_str(), "r+");
    ASSERT_NE(nullptr, t);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFRewriteDirectory(t);
    TIFFClose(t);
  }
  KvtWTiff tiff;
  ASSERT_EQ(3, tiff.OpenRead(p));
  // OpenRead has listed three levels but must leave the handle on the first directory:
  // GetResolution and GetDibHeader below are expected to describe that one.
  EXPECT_EQ(0, TIFFCurrentDirectory(tiff.Handle()));
  ASSERT_EQ(3u, tiff.Levels().size());
  // Levels() is indexed from 0 whereas ReadImage counts from 1, so Levels()[1] and level 2 of
  // ReadImage are the same 32-pixel level.
  EXPECT_EQ(32u, tiff.Levels()[1].width);
  EXPECT_EQ(200, tiff.GetResolution());
  BITMAPINFOHEADER head{};
  EXPECT_TRUE(tiff.GetDibHeader(&head));
  EXPECT_EQ(64, head.biWidth);
  KvtImage second;
  ASSERT_EQ(1, tiff.ReadImage(second, 2, nullptr, nullptr));
  EXPECT_EQ(32, second.GetWidth());
  KvtImage none;
  // A level number past the last gives 0 and leaves the reader usable, as the read of level 1 that
  // follows shows.
  EXPECT_EQ(0, tiff.ReadImage(none, 5, nullptr, nullptr));
  KvtImage first;
  ASSERT_EQ(1, tiff.ReadImage(first, 1, nullptr, nullptr));
  // No GeoTIFF and no world file: paper of w / dpi * 25.4 millimetres.
  EXPECT_EQ(1, first.IsPaper());
  // 64 pixels at 200 per inch are 0.32 inch, or 8.128 millimetres.
  EXPECT_NEAR(64 / 200.0 * 25.4, first.Info().PaperSize.x, 1e-9);
  EXPECT_EQ(imgtest::ToPath(p).stem().u16string(), first.GetTitle());

  // A tile that does not decode comes out white.
  WtSpec t;
  t.w = 32;
  t.h = 16;
  t.tile = 16;
  t.compression = COMPRESSION_LZW;
  const std::u16string pt = imgtest::TempPath("wt_badtile.tif");
  ASSERT_TRUE(WtWrite(pt, t, std::vector<uint8_t>(32 * 16, 0x10)));
  {
    TIFF* h = TIFFOpen(WtNarrow(pt).c_str(), "r");
    uint64_t* offsets = nullptr;
    ASSERT_TRUE(TIFFGetField(h, TIFFTAG_TILEOFFSETS, &offsets));
    // The array belongs to the libtiff handle, so the offset is copied out before TIFFClose.
    const uint64_t second = offsets[1];
    TIFFClose(h);
    std::vector<uint8_t> bytes = imgtest::ReadFileBytes(imgtest::ToPath(pt));
    // Codes beyond the string table from the first one on.
    bytes[second] = 0xFF;
    bytes[second + 1] = 0xFF;
    imgtest::WriteFileBytes(imgtest::ToPath(pt), bytes);
  }
  KvtImage tiled;
  ClearLibTiffMessages();
  // One bad tile does not fail the load. The result is still 1, and the damage shows as white from
  // column 16 on and as a message.
  ASSERT_EQ(1, LoadTiffImage(pt, &tiled, nullptr, 0, nullptr));
  EXPECT_EQ(0x10u, WtColour(tiled, 3, 3) & 0xFF);
  EXPECT_EQ(0xFFFFFFu, WtColour(tiled, 20, 3));
  const std::u16string messages = GetLibTiffMessages();
  EXPECT_FALSE(messages.empty());
}

// ---- Writing read back by libtiff ---------------------------------------------------

struct WtWriteCase {
  const char* name;
  int bits;
  // Goes to SetTiffCompress. By the table below, -1 leaves the choice to the writer: CCITT G4 for
  // 1 bit, none for 16 and LZW for 24.
  int compressWord;
  int cmyk;
  uint16_t compression, photometric, predictor;
};

class KvtWTiffWrites : public ::testing::TestWithParam<WtWriteCase> {};

// Fills the image from a seeded generator, so a failure repeats with the same bytes. The ASSERT
// inside leaves just this helper, not the calling test.
void WtFillImage(KvtImage& img, int w, int h, int bits, uint32_t seed) {
  ASSERT_EQ(1, KvtImage::Create(&img, w, h, bits, 0, nullptr, 0));
  std::mt19937 rng(seed);
  BYTE* px = KvtImage::GetBits(&img);
  // Covers whole stored rows, padding included, so a later comparison has to mask the bits behind
  // the last pixel.
  const size_t n = size_t(KvtImage::GetRowBytes(&img)) * h;
  for (size_t i = 0; i < n; ++i) px[i] = static_cast<BYTE>(rng());
  // RGBQUAD runs blue, green, red, and the casts wrap at 256: entry 100 gets blue 300 - 256 = 44.
  // The two entries of a 1-bit image are (0, 255, 0) and (3, 254, 7), neither black nor white, so
  // the bilevel cases expect a palette file.
  if (bits <= 8)
    for (int i = 0; i < img.GetColorCount(); ++i)
      img.GetPalette()[i] = RGBQUAD{static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
  // The CMYK case has 32 bits too, so its fourth byte also becomes 255.
  if (bits == 32 && seed != 0)
    for (size_t i = 3; i < n; i += 4) px[i] = 255;  // opaque, as libtiff's RGBA reader needs to agree
}

TEST_P(KvtWTiffWrites, LibtiffReadsTheSamePixelsAndTags) {
  const WtWriteCase c = GetParam();
  KvtImage img;
  // 33 pixels end in the middle of a byte at 1 and 4 bits, so the row tails get tested too.
  WtFillImage(img, 33, 17, c.bits, 11);
  img.SetTiffCompress(c.compressWord);
  KvtImage::SetCmyk(&img, c.cmyk);
  KvtImage::SetResolution(&img, 150);
  const std::u16string p = imgtest::TempPath(std::string("wtwrite_") + c.name + ".tif");
  KvtWTiff out;
  ASSERT_EQ(1, out.OpenWrite(p, 0));
  ASSERT_EQ(1, out.WriteImage(&img, 0, 0, 0));
  ASSERT_EQ(1, out.Close());

  TIFF* t = TIFFOpen(WtNarrow(p).c_str(), "r");
  ASSERT_NE(nullptr, t);
  uint16_t compression = 0, photometric = 0, predictor = 1;
  float xres = 0;
  TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  // libtiff knows the predictor tag just with codecs that use one. For the other compressions the
  // variable keeps its starting value 1, which is what the table lists.
  if (compression == COMPRESSION_LZW) TIFFGetField(t, TIFFTAG_PREDICTOR, &predictor);
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
  TIFFClose(t);
  EXPECT_EQ(c.compression, compression);
  EXPECT_EQ(c.photometric, photometric);
  EXPECT_EQ(c.predictor, predictor);
  EXPECT_FLOAT_EQ(150.0f, xres);

  // Our reader gives the image's bytes back.
  KvtImage back;
  ASSERT_EQ(1, LoadTiffImage(p, &back, nullptr, 0, nullptr));
  ASSERT_EQ(c.bits, back.GetBitCount());
  // JPEG does not give back the exact bytes, so its case is left out here and in the colour
  // comparison.
  if (c.compression != COMPRESSION_JPEG) {
    // Every pixel's bits (the padding of a row's last byte is not pixels).
    const size_t stride = size_t(KvtImage::GetRowBytes(&img));
    const size_t bits = size_t(33) * c.bits;
    for (int y = 0; y < 17; ++y) {
      const BYTE* a = KvtImage::GetBits(&img) + y * stride;
      const BYTE* b = KvtImage::GetBits(&back) + y * stride;
      ASSERT_EQ(0, std::memcmp(a, b, bits / 8)) << y;
      if (bits % 8) {
        // Keeps the top bits % 8 bits. 33 one-bit pixels leave 1, giving the mask 0x80; 33
        // four-bit pixels are 132 bits and leave 4, giving 0xF0.
        const BYTE mask = static_cast<BYTE>(0xFF00 >> (bits % 8));
        ASSERT_EQ(a[bits / 8] & mask, b[bits / 8] & mask) << y;
      }
    }
  }
  // libtiff's colours agree with ours (palette, grey and RGB files).
  if (c.bits != 16 && c.bits != 48 && !c.cmyk && c.compression != COMPRESSION_JPEG) {
    // libtiff's packed colours have 8 bits a channel, so the 16- and 48-bit images rest on the
    // byte comparison above.
    const std::vector<uint32_t> colours = WtLibtiffColours(p);
    ASSERT_EQ(size_t(33 * 17), colours.size());
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 33; ++x) ASSERT_EQ(WtColour(img, x, y), colours[y * 33 + x]) << x << "," << y;
  }
  if (ToolAvailable("tiffinfo")) {
    bool ran = false;
    const std::string info = RunTool({"tiffinfo", WtNarrow(p)}, "", ran);
    EXPECT_NE(std::string::npos, info.find("Image Width: 33 Image Length: 17")) << info;
    EXPECT_NE(std::string::npos, info.find("Resolution: 150, 150 pixels/inch")) << info;
  }
}

// Read together, the rows give the writer's rules. Compression words 0, 1, 2 and 6 mean none, LZW,
// PackBits and JPEG, and LZW takes predictor 2 from 8 bits a pixel up but 1 at 4 bits.
INSTANTIATE_TEST_SUITE_P(
    Depths, KvtWTiffWrites,
    ::testing::Values(
        WtWriteCase{"bilevel_default", 1, -1, 0, COMPRESSION_CCITTFAX4, PHOTOMETRIC_PALETTE, 1},
        WtWriteCase{"bilevel_packbits", 1, 2, 0, COMPRESSION_PACKBITS, PHOTOMETRIC_PALETTE, 1},
        WtWriteCase{"palette4_lzw", 4, 1, 0, COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 1},
        WtWriteCase{"palette8_lzw", 8, 1, 0, COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 2},
        WtWriteCase{"palette8_none", 8, 0, 0, COMPRESSION_NONE, PHOTOMETRIC_PALETTE, 1},
        WtWriteCase{"grey16", 16, -1, 0, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 1},
        WtWriteCase{"rgb24_lzw", 24, -1, 0, COMPRESSION_LZW, PHOTOMETRIC_RGB, 2},
        WtWriteCase{"rgb24_jpeg", 24, 6, 0, COMPRESSION_JPEG, PHOTOMETRIC_RGB, 1},
        WtWriteCase{"rgba32", 32, 2, 0, COMPRESSION_PACKBITS, PHOTOMETRIC_RGB, 1},
        WtWriteCase{"cmyk32", 32, 1, 1, COMPRESSION_LZW, PHOTOMETRIC_SEPARATED, 2},
        WtWriteCase{"rgb48", 48, 1, 0, COMPRESSION_LZW, PHOTOMETRIC_RGB, 2}),
    [](const ::testing::TestParamInfo<WtWriteCase>& info) { return std::string(info.param.name); });

// A 1-bit image needs no colour map when its two colours are white and black, as their order picks
// the photometric tag. The pair with red in it has to be stored as a palette.
TEST(KvtWTiffWrite, BilevelPhotometricPagesAndBigTiff) {
  struct Pair {
    RGBQUAD a, b;
    uint16_t photometric;
  };
  const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0}, red{0, 0, 255, 0};
  const Pair pairs[] = {{white, black, PHOTOMETRIC_MINISWHITE}, {black, white, PHOTOMETRIC_MINISBLACK},
                        {red, white, PHOTOMETRIC_PALETTE}};
  for (const Pair& pair : pairs) {
    KvtImage img;
    WtFillImage(img, 16, 4, 1, 2);
    img.GetPalette()[0] = pair.a;
    img.GetPalette()[1] = pair.b;
    const std::u16string p = imgtest::TempPath("wt_bw.tif");
    KvtWTiff out;
    // The 4 asks for BigTIFF, which both the libtiff handle and the image read back confirm.
    ASSERT_EQ(1, out.OpenWrite(p, 4));
    ASSERT_EQ(1, out.WriteImage(&img, 2, 5, 0));
    ASSERT_EQ(1, out.Close());
    TIFF* t = TIFFOpen(WtNarrow(p).c_str(), "r");
    ASSERT_NE(nullptr, t);
    EXPECT_TRUE(TIFFIsBigTIFF(t));
    uint16_t photometric = 0, page = 0, pages = 0;
    uint32_t subfile = 0;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(t, TIFFTAG_PAGENUMBER, &page, &pages);
    TIFFGetField(t, TIFFTAG_SUBFILETYPE, &subfile);
    uint16_t *mapRed = nullptr, *mapGreen = nullptr, *mapBlue = nullptr;
    // The result is 1 just when the tag is present, so this also shows that the black-and-white
    // files have no map. The pointers are libtiff's and end with TIFFClose.
    const bool hasMap = TIFFGetField(t, TIFFTAG_COLORMAP, &mapRed, &mapGreen, &mapBlue) == 1;
    EXPECT_EQ(pair.photometric == PHOTOMETRIC_PALETTE, hasMap);
    if (hasMap) {
      EXPECT_EQ(65535, mapRed[0]);
      EXPECT_EQ(0, mapGreen[0]);
      EXPECT_EQ(65535, mapBlue[1]);
    }
    EXPECT_EQ(pair.photometric, photometric);
    EXPECT_EQ(2, page);
    EXPECT_EQ(5, pages);
    EXPECT_EQ(uint32_t(FILETYPE_PAGE), subfile);
    TIFFClose(t);
    KvtImage back;
    ASSERT_EQ(1, LoadTiffImage(p, &back, nullptr, 0, nullptr));
    EXPECT_EQ(1, back.IsBigTiff());
    // 8 bytes are the two RGBQUAD entries. For the black-and-white files the reader has to rebuild
    // them from the photometric tag.
    EXPECT_EQ(0, std::memcmp(back.GetPalette(), img.GetPalette(), 8));
  }
  // A file that cannot be written leaves nothing behind.
  KvtWTiff none;
  EXPECT_EQ(0, none.OpenWrite(imgtest::TempPath("no_such_folder/x.tif"), 0));
}

// A JPEG page takes the picture's quality and strips of whole 8-row bands.
TEST(KvtWTiffWrite, JpegPagesTakeTheQualityAndRowsOfEight) {
  toff_t sizes[2] = {0, 0};
  const int qualities[2] = {10, 95};
  for (int i = 0; i < 2; ++i) {
    KvtImage img;
    // 61 rows are not a multiple of 8, so a strip as tall as the picture would fail the row check
    // with 61 % 8 = 5.
    WtFillImage(img, 64, 61, 24, 3);
    img.SetTiffCompress(6);
    img.SetJpegQuality(qualities[i]);
    const std::u16string p = imgtest::TempPath("wt_jpeg_q" + std::to_string(qualities[i]) + ".tif");
    KvtWTiff out;
    ASSERT_EQ(1, out.OpenWrite(p, 0));
    ASSERT_EQ(1, out.WriteImage(&img, 0, 0, 0));
    ASSERT_EQ(1, out.Close());
    TIFF* t = TIFFOpen(WtNarrow(p).c_str(), "r");
    ASSERT_NE(nullptr, t);
    uint32_t rows = 0;
    ASSERT_EQ(1, TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rows));
    EXPECT_EQ(0u, rows % 8) << rows;
    // Adds up the compressed strips without headers or tags. Both rounds use the same noise, so
    // quality is what makes the sums differ.
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) sizes[i] += TIFFRawStripSize(t, s);
    TIFFClose(t);
  }
  EXPECT_LT(sizes[0], sizes[1]);
}

// An 8-bit image of 16 colours writes the full 256-entry colour map with its
// colours scaled to 16 bits and the entries past them zero.
TEST(KvtWTiffWrite, SixteenColourPaletteFillsTheRestOfTheMapWithZero) {
  ASSERT_TRUE(ToolAvailable("tiffinfo")) << "libtiff-tools (scripts/install-deps.sh) is needed";
  RGBQUAD pal[16];
  for (int i = 0; i < 16; ++i)
    pal[i] = RGBQUAD{static_cast<BYTE>(i * 16), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 5 + 1), 0};
  // A packed DIB of 16 x 2 pixels whose palette has 16 entries; pixel x is index x.
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + sizeof pal + 2 * 16));
  ASSERT_NE(nullptr, dib);
  dib->biSize = sizeof(BITMAPINFOHEADER);
  dib->biWidth = 16;
  dib->biHeight = 2;
  dib->biPlanes = 1;
  dib->biBitCount = 8;
  // A row of 16 one-byte pixels is already a multiple of 4 and needs no padding, so 2 rows are 32
  // bytes.
  dib->biSizeImage = 2 * 16;
  dib->biClrUsed = 16;
  std::memcpy(dib + 1, pal, sizeof pal);
  KvtImage img;
  // SetDib returns a block to be freed here, while dib itself lives on in img and is not freed by
  // the test.
  std::free(KvtImage::SetDib(&img, dib));
  // The count has to come from biClrUsed; the depth alone would give 256.
  ASSERT_EQ(16, img.GetColorCount());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) KvtImage::GetBits(&img)[y * KvtImage::GetRowBytes(&img) + x] = static_cast<BYTE>(x);
  const std::u16string p = imgtest::TempPath("wt_pal16.tif");
  KvtWTiff out;
  ASSERT_EQ(1, out.OpenWrite(p, 0));
  ASSERT_EQ(1, out.WriteImage(&img, 0, 0, 0));
  ASSERT_EQ(1, out.Close());

  bool ran = false;
  const std::string info = RunTool({"tiffinfo", "-c", WtNarrow(p)}, "", ran);
  ASSERT_TRUE(ran) << info;
  EXPECT_NE(std::string::npos, info.find("Photometric Interpretation: palette color")) << info;
  // tiffinfo -c lists the map as "index: red green blue" in 16-bit values.
  std::vector<std::array<long, 3>> map(256, {-1, -1, -1});
  size_t at = info.find("Color Map:");
  ASSERT_NE(std::string::npos, at) << info;
  std::istringstream lines(info.substr(at));
  std::string line;
  int listed = 0;
  while (std::getline(lines, line)) {
    int i = -1;
    long r = -1, g = -1, b = -1;
    // All four numbers have to parse and the index has to be in range before it is used, so the
    // heading and other lines are passed over.
    if (std::sscanf(line.c_str(), " %d: %ld %ld %ld", &i, &r, &g, &b) == 4 && i >= 0 && i < 256) {
      map[static_cast<size_t>(i)] = {r, g, b};
      ++listed;
    }
  }
  ASSERT_EQ(256, listed) << info;
  struct Expect {
    int index;
    long red, green, blue;
  };
  // The expected values are c * 65535 / 255, which is c * 257. Entry 1 has red 1 * 5 + 1 = 6, so
  // 1542, green 254, so 65278, and blue 16, so 4112.
  const Expect cases[] = {
      {0, 1L * 65535 / 255, 255L * 65535 / 255, 0},
      {1, 6L * 65535 / 255, 254L * 65535 / 255, 16L * 65535 / 255},
      {15, 76L * 65535 / 255, 240L * 65535 / 255, 240L * 65535 / 255},
      {16, 0, 0, 0},
      {17, 0, 0, 0},
      {128, 0, 0, 0},
      {255, 0, 0, 0},
  };
  for (const Expect& e : cases) {
    EXPECT_EQ(e.red, map[static_cast<size_t>(e.index)][0]) << e.index;
    EXPECT_EQ(e.green, map[static_cast<size_t>(e.index)][1]) << e.index;
    EXPECT_EQ(e.blue, map[static_cast<size_t>(e.index)][2]) << e.index;
  }
  for (int i = 16; i < 256; ++i)
    EXPECT_TRUE(map[static_cast<size_t>(i)] == (std::array<long, 3>{0, 0, 0})) << i;
  // tiffdump sees the map as one tag of 3 x 256 values.
  const std::string dump = RunTool({"tiffdump", WtNarrow(p)}, "", ran);
  ASSERT_TRUE(ran) << dump;
  EXPECT_NE(std::string::npos, dump.find("Colormap (320) SHORT (3) 768")) << dump;
}

}  // namespace

namespace {

// The world file places the centre of the top left pixel, but the bounds are outer edges. With
// half-unit pixels the left is 100.25 - 0.25 = 100 and the top 199.75 + 0.25 = 200; 200 columns
// and 400 rows of 0.5 then put the right edge at 200 and the bottom at 0.
TEST(KvtWTiffRead, WorldFileGivesTheFrameWithoutGeoTiff) {
  WtSpec s;
  s.w = 200;
  s.h = 400;
  s.rowsPerStrip = 400;
  const std::u16string p = imgtest::TempPath("wt_world.tif");
  ASSERT_TRUE(WtWrite(p, s, std::vector<uint8_t>(200 * 400, 7)));
  std::filesystem::path world = imgtest::ToPath(p);
  world.replace_extension(".tfw");
  const std::string text = "0.5\r\n0\r\n0\r\n-0.5\r\n100.25\r\n199.75\r\n";
  imgtest::WriteFileBytes(world, std::vector<uint8_t>(text.begin(), text.end()));
  KvtWTiff tiff;
  ASSERT_EQ(1, tiff.OpenRead(p));
  EXPECT_EQ(1, tiff.GetType());
  KvtImage img;
  ASSERT_EQ(1, tiff.ReadImage(img, 1, nullptr, nullptr));
  EXPECT_EQ(1, img.GetType());
  _FRECT b;
  img.GetBounds(b);
  EXPECT_DOUBLE_EQ(100, b.x1);
  EXPECT_DOUBLE_EQ(0, b.y1);
  EXPECT_DOUBLE_EQ(200, b.x2);
  EXPECT_DOUBLE_EQ(200, b.y2);
  // Left behind, the world file could frame a later picture written under the same name.
  std::filesystem::remove(world);
}

}  // namespace
