// The own TIFF codec judged by libtiff both ways, the directory reader's and
// the writer's numbers, and hostile files.
#include "coord/CoordInfo.h"
#include "image/RasterLoad.h"
#include "image/TiffCodec.h"
#include "image/TiffDirectory.h"
#include "image/TiffFax.h"
#include "util/HxConf.h"
#include "util/HxG4Tables.h"

#include "ImageTestUtil.h"
#include "WTiffFixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using imgtest::Image;

namespace {

std::string Narrow(const std::u16string& p) { return imgtest::ToPath(p).string(); }

// A decoded image, freed however the test ends.
struct TiffLoaded {
  // Zeroed at construction so the destructor has a defined descriptor to hand to RasterFree even
  // when an assertion leaves the test before anything was loaded.
  RASTERDESC d{};
  ~TiffLoaded() { RasterFree(&d); }
};

// Colours of every pixel as libtiff's RGBA reader sees them (top row first, 0xAABBGGRR).
bool TiffRgbaByLibtiff(const std::u16string& path, int* w, int* h, std::vector<uint32_t>* out, int dir = 0) {
  TIFF* t = TIFFOpen(Narrow(path).c_str(), "r");
  if (!t) return false;
  // libtiff counts directories from 0, while the codec's own page argument counts from 1, so page
  // i + 1 there is dir i here. A failed switch is remembered in ok instead of returned, because
  // the handle still has to be closed below.
  bool ok = TIFFSetDirectory(t, static_cast<tdir_t>(dir)) != 0;
  uint32_t tw = 0, th = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
  *w = static_cast<int>(tw);
  *h = static_cast<int>(th);
  out->assign(size_t(tw) * th, 0);
  // The top-left orientation makes row 0 of the buffer the top row, so callers can index it as y *
  // w + x whatever row order the file has.
  ok = ok && TIFFReadRGBAImageOriented(t, tw, th, out->data(), ORIENTATION_TOPLEFT, 0) != 0;
  TIFFClose(t);
  return ok;
}

// The colour of pixel (x, y) of our image as 0xAABBGGRR without alpha.
uint32_t OurColour(const RASTERDESC& d, int x, int y) {
  // Up to 8 bits the pixel is an index into the palette, above that the row holds the colour
  // itself. The result keeps red in the low byte to match libtiff's layout, whereas RGBQUAD and
  // the 24 and 32-bit rows have blue first.
  const int bits = RasterBits(&d);
  const BYTE* row = RasterRow(&d, y);
  auto pal = [&](int i) {
    const RGBQUAD q = d.lpPalette[i];
    return uint32_t(q.rgbRed) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbBlue) << 16;
  };
  switch (bits) {
    // The leftmost pixel is the highest bit. Pixel 10 is in byte 1 and is shifted down by 7 - 2 =
    // 5.
    case 1: return pal((row[x / 8] >> (7 - x % 8)) & 1);
    // Even pixels use the high half of the byte and odd ones the low half: pixel 3 is the low four
    // bits of byte 1.
    case 4: return pal((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8: return pal(row[x]);
    case 16: {
      // Samples of 16 bits lie low byte first, so the second byte is the significant one. It alone
      // takes part in the comparison with libtiff's 8-bit colours; a difference in the low byte
      // would not show here.
      const uint32_t g = row[2 * x + 1];
      return g | g << 8 | g << 16;
    }
    case 24: return uint32_t(row[3 * x + 2]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x]) << 16;
    default: return uint32_t(row[4 * x + 2]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x]) << 16;
  }
}

// Fills the pixel bytes of each row from a fixed seed, so a failing case gives the same picture on
// every run. Unused bits of the last byte are filled too: 61 pixels of 1 bit take (61 + 7) / 8 = 8
// bytes, of which the last holds 5 pixels and 3 stray bits. Alignment bytes behind the row are
// left alone.
void FillNoise(Image& img, uint32_t seed) {
  std::mt19937 rng(seed);
  const int bits = RasterBits(&img.d);
  for (int y = 0; y < img.d.lpHeader->biHeight; ++y) {
    BYTE* row = img.Row(y);
    const int w = img.d.lpHeader->biWidth;
    const size_t n = size_t((int64_t(w) * bits + 7) / 8);
    for (size_t i = 0; i < n; ++i) {
      // Runs of equal bytes as well as noise, so every coder has work of both kinds.
      row[i] = (i / 7 + y / 3) % 3 == 0 ? static_cast<BYTE>(rng()) : static_cast<BYTE>((i / 5) * 37 + y);
    }
  }
}

// Gives the first entries random colours. The grey flag has to go as well, otherwise the
// descriptor would still call its palette a grey ramp. Braces evaluate from left to right, so a
// seed fixes each blue, green and red.
void SetPalette(Image& img, int colours, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < colours; ++i) {
    img.d.lpPalette[i] = RGBQUAD{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), 0};
  }
  img.d.nColors = colours;
  img.d.nFlags &= ~RASTER_FLAG_GREY;
}

struct WriteCase {
  int bits;
  // The compression choice given to the writer. PhotometricAndColourMap below shows how it ends up
  // in the file: 0 gives Compression 1, 2 gives 32773 and 4 gives 2.
  int index;
  int palette;  // 0 grey ramp, 1 random colours, 2 white/black
};

// libtiff's colours of a written file are those of the image.
void ExpectLibtiffColours(const std::u16string& path, const Image& img, int width, int height) {
  // A failed ASSERT in a helper leaves the helper but not the test that called it. Callers
  // therefore ask HasFatalFailure() afterwards before they go on.
  int w = 0, h = 0;
  std::vector<uint32_t> rgba;
  ASSERT_TRUE(TiffRgbaByLibtiff(path, &w, &h, &rgba));
  ASSERT_EQ(width, w);
  ASSERT_EQ(height, h);
  // The mask drops libtiff's alpha, which OurColour leaves at zero.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(OurColour(img.d, x, y), rgba[size_t(y) * w + x] & 0xFFFFFF) << x << "," << y;
}

class TiffWriterOracle : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TiffWriterOracle, LibtiffReadsTheSameColours) {
  const WriteCase c = GetParam();
  // An odd width makes each packed depth end inside a byte or need alignment: 61 pixels leave 5
  // bits used in the last byte at 1 bit, half a byte at 4 bits, and 183 bytes a row at 24 bits,
  // which a DIB pads to 184.
  Image img(61, 37, c.bits);
  FillNoise(img, 7);
  if (c.bits <= 8 && c.palette == 1) SetPalette(img, 1 << c.bits, 3);
  // White as entry 0 is the reverse of the grey ramp, so a set bit now means black. The writer has
  // to turn this into the right photometric or the right bits, and a mistake shows as an inverted
  // picture.
  if (c.bits == 1 && c.palette == 2) {
    img.d.lpPalette[0] = RGBQUAD{255, 255, 255, 0};
    img.d.lpPalette[1] = RGBQUAD{0, 0, 0, 0};
    img.d.nFlags &= ~RASTER_FLAG_GREY;
  }
  // All three numbers go into the name so that no two cases share a file.
  const std::u16string path = imgtest::TempPath("tiffw_" + std::to_string(c.bits) + "_" + std::to_string(c.index) +
                                                "_" + std::to_string(c.palette) + ".tif");
  ASSERT_EQ(0, SaveTiffToFile(path.c_str(), img.Dib(), nullptr, c.index, 200, -1, nullptr, 0, nullptr, nullptr));
  const int w = 61, h = 37;
  ExpectLibtiffColours(path, img, w, h);
  if (HasFatalFailure()) return;
  // And our own reader brings back the same colours.
  TiffLoaded loaded;
  RASTERDESC& back = loaded.d;
  // Starts at a value that no case expects, so an index the loader failed to set would be noticed.
  int index = -1;
  ASSERT_EQ(0, LoadTiffFromFileChecked(path.c_str(), &back, nullptr, &index, nullptr, -1, nullptr));
  // Indexes above 2 count for 1-bit images alone; at other depths the writer falls back to an
  // uncompressed file. WriteCase{8, 5, 0} must therefore read back as index 0, while WriteCase{1,
  // 5, 0} must read back as 5.
  const int expectIndex = c.index > 2 && c.bits != 1 ? 0 : c.index;
  EXPECT_EQ(expectIndex, index);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(OurColour(img.d, x, y), OurColour(back, x, y)) << x << "," << y;
}

// Sixteen bits comes with index 0 alone, since index 1 is refused at that depth, as
// UnsupportedCombinations checks. The 1-bit cases run through grey, inverted and coloured
// palettes, because there the palette decides how the bits are stored.
INSTANTIATE_TEST_SUITE_P(
    Depths, TiffWriterOracle,
    ::testing::Values(WriteCase{1, 0, 0}, WriteCase{1, 1, 0}, WriteCase{1, 2, 0}, WriteCase{1, 3, 0},
                      WriteCase{1, 5, 0}, WriteCase{1, 0, 2}, WriteCase{1, 2, 2}, WriteCase{1, 3, 2},
                      WriteCase{1, 5, 2}, WriteCase{1, 1, 1}, WriteCase{4, 0, 1}, WriteCase{4, 1, 1},
                      WriteCase{4, 2, 1}, WriteCase{8, 0, 0}, WriteCase{8, 1, 1}, WriteCase{8, 2, 1},
                      WriteCase{8, 5, 0}, WriteCase{16, 0, 0}, WriteCase{24, 0, 0}, WriteCase{24, 1, 0},
                      WriteCase{24, 2, 0}, WriteCase{32, 0, 0}, WriteCase{32, 2, 0}));

// ---- libtiff writes, we read -------------------------------------------------

struct LibtiffCase {
  const char* name;
  // The b is libtiff's own flag for byte order and has nothing to do with the binary flag of
  // fopen.
  const char* mode;  // "w" little-endian, "wb" big-endian
  int bits;          // per sample
  int samples;
  int compression;
  int photometric;
  int tiled;         // tile size, 0 for strips
  // 1 keeps the samples of a pixel together, 2 stores each sample as a plane of its own.
  int planar;
  // 1 is no prediction and leaves the tag out of the file, 2 is horizontal differencing.
  int predictor;
  // Group3Options bits: 1 selects two-dimensional coding and 4 adds fill bits before the
  // end-of-line codes, so 5 asks for both.
  uint32_t t4Options;
};

// Sample bytes of the source picture (top row first, file order).
std::vector<uint8_t> LibtiffSource(const LibtiffCase& c, int w, int h) {
  // Rows are rounded up to whole bytes without further padding: 75 pixels take 10 bytes at 1 bit
  // and 225 bytes at three 8-bit samples. The writer and the comparing test compute the same
  // figure and must stay in step with this one.
  const size_t rowBytes = size_t((int64_t(w) * c.bits * c.samples + 7) / 8);
  std::vector<uint8_t> px(rowBytes * h);
  std::mt19937 rng(11);
  for (int y = 0; y < h; ++y)
    for (size_t i = 0; i < rowBytes; ++i)
      px[y * rowBytes + i] = (i / 9 + y / 4) % 2 ? static_cast<BYTE>(rng()) : static_cast<BYTE>(i * 3 + y);
  // Overwrites the noise with 16 x 16 squares in which the three samples of a pixel are equal.
  // Pixel (20, 35) lies in square 1 across and 2 down and gets 1 * 40 + 2 * 70 = 180.
  if (c.compression == COMPRESSION_JPEG) {
    // Flat blocks survive JPEG nearly unchanged.
    for (int y = 0; y < h; ++y)
      for (size_t i = 0; i < rowBytes; ++i) px[y * rowBytes + i] = static_cast<uint8_t>(((i / 3 / 16) * 40 + (y / 16) * 70) & 0xFF);
  }
  return px;
}

// Writes px as a one-page file in the layout the case asks for. The result is false if the file
// can't be opened or a write fails; after the first failure the short-circuit in ok skips the
// remaining writes, but the handle is still closed.
bool WriteWithLibtiff(const std::u16string& path, const LibtiffCase& c, int w, int h, const std::vector<uint8_t>& px) {
  TIFF* t = TIFFOpen(Narrow(path).c_str(), c.mode);
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
  // Has to come before the predictor, Group 3 and JPEG fields below, because libtiff knows those
  // tags only once the codec they belong to has been chosen.
  TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, c.planar);
  if (c.predictor > 1) TIFFSetField(t, TIFFTAG_PREDICTOR, c.predictor);
  if (c.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, c.t4Options);
  if (c.compression == COMPRESSION_JPEG) {
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
    // Lets libtiff accept RGB rows and convert them to YCbCr itself. Without it the caller would
    // have to supply YCbCr data.
    if (c.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  const size_t rowBytes = size_t((int64_t(w) * c.bits * c.samples + 7) / 8);
  bool ok = true;
  if (c.tiled) {
    // Both tile sizes must be set before TIFFTileSize is asked for the buffer size, since it is
    // worked out from these tags.
    TIFFSetField(t, TIFFTAG_TILEWIDTH, c.tiled);
    TIFFSetField(t, TIFFTAG_TILELENGTH, c.tiled);
    const int pixelBits = c.bits * c.samples;
    // Exact without rounding, as TIFF tile sides are multiples of 16: a 1-bit tile 32 wide has
    // rows of 4 bytes.
    const size_t tileRow = size_t(c.tiled) * pixelBits / 8;
    std::vector<uint8_t> tile(TIFFTileSize(t));
    for (int ty = 0; ty < h; ty += c.tiled)
      for (int tx = 0; tx < w; tx += c.tiled) {
        // The copy below can only set bits, so the previous tile must be wiped first. It also
        // leaves zeros in the part of an edge tile outside the picture: with 32-pixel tiles and a
        // width of 75, the third tile has just 11 real columns.
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = 0; y < c.tiled && ty + y < h; ++y)
          for (int x = 0; x < c.tiled && tx + x < w; ++x)
            for (int b = 0; b < pixelBits; ++b) {
              // Copying bit by bit lets one loop serve every sample size. For a 1-bit picture in
              // 32-pixel tiles, pixel 33 is x = 1 of the second tile: it is read from bit 33, in
              // byte 4 of the row, and written to bit 1, mask 0x40 of tile byte 0.
              const size_t from = size_t(tx + x) * pixelBits + b, to = size_t(x) * pixelBits + b;
              if ((px[(ty + y) * rowBytes + from / 8] >> (7 - from % 8)) & 1)
                tile[y * tileRow + to / 8] |= static_cast<uint8_t>(0x80 >> (to % 8));
            }
        ok = ok && TIFFWriteTile(t, tile.data(), tx, ty, 0, 0) >= 0;
      }
  } else {
    // JPEG strips need a height that is a multiple of the coding block, which is 16 rows with
    // subsampled colour. The others use 7 so that the last strip falls short: 45 rows make six
    // strips of 7 and one of 3.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, c.compression == COMPRESSION_JPEG ? 16 : 7);
    if (c.planar == PLANARCONFIG_SEPARATE) {
      std::vector<uint8_t> plane(w);
      // Planes are written one after the other, each from its first row to its last. The buffer
      // holds one byte a pixel, so this branch serves 8-bit samples.
      for (int s = 0; s < c.samples; ++s)
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) plane[x] = px[y * rowBytes + size_t(x) * c.samples + s];
          ok = ok && TIFFWriteScanline(t, plane.data(), y, static_cast<uint16_t>(s)) >= 0;
        }
    } else {
      std::vector<uint8_t> row(rowBytes);
      for (int y = 0; y < h; ++y) {
        // libtiff may swap bytes or apply the predictor inside the buffer it is given. It gets a
        // copy so that px stays as it was for the comparison after loading.
        std::memcpy(row.data(), &px[y * rowBytes], rowBytes);
        ok = ok && TIFFWriteScanline(t, row.data(), y, 0) >= 0;
      }
    }
  }
  TIFFClose(t);
  return ok;
}

class TiffReaderOracle : public ::testing::TestWithParam<LibtiffCase> {};

TEST_P(TiffReaderOracle, ReadsWhatLibtiffWrote) {
  const LibtiffCase c = GetParam();
  // Neither side is a multiple of a tile size or of the strip height, so partial tiles and a short
  // last strip occur. At 1 bit a row also ends after 3 bits of its last byte.
  const int w = 75, h = 45;
  const std::vector<uint8_t> px = LibtiffSource(c, w, h);
  const std::u16string path = imgtest::TempPath(std::string("tiffr_") + c.name + ".tif");
  ASSERT_TRUE(WriteWithLibtiff(path, c, w, h, px));
  TiffLoaded loaded;
  RASTERDESC& d = loaded.d;
  if (c.compression == COMPRESSION_JPEG && c.photometric == PHOTOMETRIC_YCBCR) {
    // YCbCr pages are left to libtiff (the image loader's fall-back).
    EXPECT_EQ(kTiffETryOther, LoadTiffFromFileChecked(path.c_str(), &d, nullptr, nullptr, nullptr, -1, nullptr));
    return;
  }
  ASSERT_EQ(0, LoadTiffFromFileChecked(path.c_str(), &d, nullptr, nullptr, nullptr, -1, nullptr));
  ASSERT_EQ(w, RasterRegionWidth(&d));
  ASSERT_EQ(h, RasterRegionHeight(&d));
  const size_t rowBytes = size_t((int64_t(w) * c.bits * c.samples + 7) / 8);
  const int pb = c.bits * c.samples / 8;
  const int tolerance = c.compression == COMPRESSION_JPEG ? 12 : 0;
  for (int y = 0; y < h; ++y) {
    const BYTE* row = RasterRow(&d, y);
    const uint8_t* src = &px[y * rowBytes];
    if (c.bits == 1) {
      // White-is-zero pages load with set bits white under a grey ramp.
      const bool flip = c.photometric == PHOTOMETRIC_MINISWHITE && c.compression != COMPRESSION_LZW;
      for (int x = 0; x < w; ++x) {
        // In a white-is-zero source a set bit is black, but the loaded page has set bits white, so
        // the expected bit is the opposite one: source 1 becomes 0.
        const int want = ((src[x / 8] >> (7 - x % 8)) & 1) ^ (flip ? 1 : 0);
        const int got = (row[x / 8] >> (7 - x % 8)) & 1;
        ASSERT_EQ(want, got) << c.name << " " << x << "," << y;
      }
      continue;
    }
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < pb; ++k) {
        // Three and four 8-bit samples arrive blue first.
        int from = k;
        if (c.bits == 8 && c.samples >= 3 && (k == 0 || k == 2)) from = 2 - k;
        // For three samples k = 0, 1, 2 is compared with source bytes 2, 1, 0. The fourth sample
        // of an RGBA pixel and the two bytes of a 16-bit grey keep their places.
        const int want = src[size_t(x) * pb + from], got = row[size_t(x) * pb + k];
        ASSERT_LE(std::abs(want - got), tolerance) << c.name << " " << x << "," << y << " byte " << k;
      }
  }
}

// Each row varies byte order, compression, sample layout or the strip and tile arrangement. The
// 256-pixel tile is larger than the whole 75 x 45 picture. The function at the end names each test
// after its case, so the names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffReaderOracle,
    ::testing::Values(
        LibtiffCase{"grey8_le", "w", 8, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 0, 1, 1, 0},
        LibtiffCase{"grey8_be", "wb", 8, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 0, 1, 1, 0},
        LibtiffCase{"grey8_lzw_pred", "w", 8, 1, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0, 1, 2, 0},
        LibtiffCase{"rgb_lzw_pred_be", "wb", 8, 3, COMPRESSION_LZW, PHOTOMETRIC_RGB, 0, 1, 2, 0},
        LibtiffCase{"rgb_packbits", "w", 8, 3, COMPRESSION_PACKBITS, PHOTOMETRIC_RGB, 0, 1, 1, 0},
        LibtiffCase{"rgba_raw", "w", 8, 4, COMPRESSION_NONE, PHOTOMETRIC_RGB, 0, 1, 1, 0},
        LibtiffCase{"rgb_planar", "w", 8, 3, COMPRESSION_NONE, PHOTOMETRIC_RGB, 0, 2, 1, 0},
        LibtiffCase{"rgb_tiled", "w", 8, 3, COMPRESSION_NONE, PHOTOMETRIC_RGB, 16, 1, 1, 0},
        LibtiffCase{"rgb_tiled_lzw_be", "wb", 8, 3, COMPRESSION_LZW, PHOTOMETRIC_RGB, 32, 1, 2, 0},
        LibtiffCase{"grey_tile_overhang", "w", 8, 1, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 256, 1, 1, 0},
        LibtiffCase{"grey16_le", "w", 16, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 0, 1, 1, 0},
        LibtiffCase{"grey16_lzw", "w", 16, 1, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0, 1, 1, 0},
        LibtiffCase{"grey16_lzw_pred", "w", 16, 1, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0, 1, 2, 0},
        LibtiffCase{"grey16_packbits", "w", 16, 1, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 0, 1, 1, 0},
        LibtiffCase{"bw_raw", "w", 1, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, 0, 1, 1, 0},
        LibtiffCase{"bw_packbits_be", "wb", 1, 1, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 0, 1, 1, 0},
        LibtiffCase{"bw_g3_1d", "w", 1, 1, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 0, 1, 1, 0},
        LibtiffCase{"bw_g3_1d_fill", "w", 1, 1, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 0, 1, 1, 4},
        LibtiffCase{"bw_g3_2d", "w", 1, 1, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 0, 1, 1, 1},
        LibtiffCase{"bw_g3_2d_fill", "wb", 1, 1, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 0, 1, 1, 5},
        LibtiffCase{"bw_g4", "w", 1, 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 0, 1, 1, 0},
        LibtiffCase{"bw_g4_blackiszero", "w", 1, 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 0, 1, 1, 0},
        LibtiffCase{"bw_g4_tiled", "w", 1, 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 32, 1, 1, 0},
        LibtiffCase{"rgb_jpeg", "w", 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 0, 1, 1, 0},
        LibtiffCase{"rgb_jpeg_tiled", "wb", 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 32, 1, 1, 0}),
    [](const ::testing::TestParamInfo<LibtiffCase>& info) { return std::string(info.param.name); });

// ---- Hand-made directories ----------------------------------------------------

// Builds a one-directory TIFF of the given entries (values inline or in a data
// area after the directory), in either byte order.
class TiffBuilder {
public:
  explicit TiffBuilder(bool big) : m_big(big) {}
  struct E {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint32_t> values;  // SHORT/LONG values; RATIONAL as pairs
  };
  // Queues an entry; entries go to the file in the order they were added. A count of 0 means the
  // real number of values, with two numbers for each RATIONAL, so {3000, 10} counts as 1. Any
  // other count is written as given, which lets a test announce more values than exist.
  void Add(uint16_t tag, uint16_t type, std::vector<uint32_t> values, uint32_t count = 0) {
    // The move is safe as the last initializer: braces evaluate from left to right, so the size
    // has been read by then.
    m_entries.push_back(E{tag, type, count ? count : static_cast<uint32_t>(type == 5 ? values.size() / 2 : values.size()),
                          std::move(values)});
  }
  // Lays the file out as an 8-byte header, the directory, the values too long for their entry, and
  // a zeroed pixel area. Offsets are absolute, so the directory size has to be known first: seven
  // entries take 2 + 84 + 4 = 90 bytes and the values start at 98.
  std::vector<uint8_t> Build(uint32_t pixelBytes = 64) {
    std::vector<uint8_t> f;
    f.push_back(m_big ? 'M' : 'I');
    f.push_back(m_big ? 'M' : 'I');
    Put16(f, 42);
    Put32(f, 8);
    const size_t dirSize = 2 + 12 * m_entries.size() + 4;
    std::vector<uint8_t> data;
    const uint32_t dataAt = static_cast<uint32_t>(8 + dirSize);
    Put16(f, static_cast<uint32_t>(m_entries.size()));
    for (const E& e : m_entries) {
      Put16(f, e.tag);
      Put16(f, e.type);
      Put32(f, e.count);
      // Sizes are known for LONG and RATIONAL; every other type is treated as two bytes a value.
      const int size = e.type == 4 ? 4 : e.type == 5 ? 8 : 2;
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i < e.values.size(); ++i) {
        if (e.type == 5 || e.type == 4)
          Put32(bytes, e.values[i]);
        else
          Put16(bytes, e.values[i]);
      }
      // TIFF keeps values of up to four bytes in the entry itself, left-aligned, and longer ones
      // behind an offset. The announced count decides, not the values at hand: a LONG with count
      // 0x40000000 gets an offset to an area that holds its single real value.
      if (size_t(size) * e.count <= 4 && e.type != 5) {
        bytes.resize(4, 0);
        f.insert(f.end(), bytes.begin(), bytes.end());
      } else {
        Put32(f, dataAt + static_cast<uint32_t>(data.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
      }
    }
    // A next-directory offset of 0 ends the page chain.
    Put32(f, 0);
    f.insert(f.end(), data.begin(), data.end());
    m_pixelsAt = static_cast<uint32_t>(f.size());
    f.resize(f.size() + pixelBytes, 0);
    return f;
  }
  // Zero until Build has run; afterwards the offset at which that file's pixel area starts.
  uint32_t PixelsAt() const { return m_pixelsAt; }

private:
  void Put16(std::vector<uint8_t>& v, uint32_t x) {
    if (m_big) {
      v.push_back(static_cast<uint8_t>(x >> 8));
      v.push_back(static_cast<uint8_t>(x));
    } else {
      v.push_back(static_cast<uint8_t>(x));
      v.push_back(static_cast<uint8_t>(x >> 8));
    }
  }
  // Built from two 16-bit halves, which must themselves go out in the file's order: 0x01020304
  // becomes 01 02 03 04 in a big-endian file and 04 03 02 01 in a little-endian one.
  void Put32(std::vector<uint8_t>& v, uint32_t x) {
    if (m_big) {
      Put16(v, x >> 16);
      Put16(v, x & 0xFFFF);
    } else {
      Put16(v, x & 0xFFFF);
      Put16(v, x >> 16);
    }
  }
  bool m_big;
  std::vector<E> m_entries;
  uint32_t m_pixelsAt = 0;
};

// Parses the directory of one page from memory into state and info. The reader exists only during
// the call, so state->file is null again on return. A caller that wants to read strips or a colour
// map afterwards must attach a reader of its own.
int ReadDirOf(const std::vector<uint8_t>& bytes, TiffState* state, TiffImageInfo* info, int page = -1) {
  MemStreamReader* reader = new MemStreamReader(bytes.data(), bytes.size());
  state->file = reader;
  state->fileSize = static_cast<int64_t>(bytes.size());
  const int rc = TiffSeekPageIn(state, info, page);
  delete reader;
  state->file = nullptr;
  return rc;
}

TEST(TiffDirectoryTest, DirectoryNumbers) {
  for (const bool big : {false, true}) {
    TiffBuilder b(big);
    b.Add(256, 3, {321});
    // Taller than the reader goes: the page is accepted, but its height is expected back as
    // 262140.
    b.Add(257, 4, {300000});
    b.Add(258, 3, {16, 16, 16});
    b.Add(277, 3, {3});
    b.Add(282, 5, {3000, 10});
    // A denominator of 0 must not be divided by; the numerator 77 is then taken as it stands. The
    // entry before it is an ordinary one, 3000 / 10 = 300.
    b.Add(283, 5, {77, 0});
    // One value too many: 256 colours need 3 * 256 = 768. The colour map call below must return 0
    // for it.
    b.Add(320, 3, std::vector<uint32_t>(769, 0));
    const std::vector<uint8_t> file = b.Build();
    TiffState s;
    TiffImageInfo info;
    ASSERT_EQ(0, ReadDirOf(file, &s, &info)) << big;
    EXPECT_EQ(321, info.width);
    EXPECT_EQ(262140, info.height);
    EXPECT_EQ(16, s.pixelBits);
    EXPECT_EQ(8, info.pixelSize);
    EXPECT_EQ(300u, s.xResolution);
    EXPECT_EQ(77u, s.yResolution);
    RGBQUAD palette[256];
    // Photometric 3 with one sample describes a palette picture, the kind that a colour map
    // belongs to. The directory itself described three samples.
    info.photometric = 3;
    info.samples = 1;
    MemStreamReader reader(file.data(), file.size());
    s.file = &reader;
    EXPECT_EQ(0, ReadTiffColorMapIn(&s, info, palette, 256));
    TiffImageInfo again;
    // Pages count from 1, and -1 stands for the first. In a file with one directory both 2 and 0
    // are therefore missing pages, while 1 is found.
    EXPECT_EQ(kTiffENoPage, ReadDirOf(file, &s, &again, 2));
    EXPECT_EQ(kTiffENoPage, ReadDirOf(file, &s, &again, 0));
    EXPECT_EQ(0, ReadDirOf(file, &s, &again, 1));
  }
}

TEST(TiffDirectoryTest, RgbaBitsAndCcittPhotometric) {
  TiffBuilder b(false);
  b.Add(258, 3, {8, 8, 8, 8});
  b.Add(259, 3, {4});
  b.Add(277, 3, {4});
  TiffState s;
  TiffImageInfo info;
  ASSERT_EQ(0, ReadDirOf(b.Build(), &s, &info));
  EXPECT_EQ(32, s.pixelBits);
  EXPECT_EQ(8, info.pixelSize);
  // The directory has no photometric entry. For CCITT compression the reader is expected to settle
  // on 0, white is zero.
  EXPECT_EQ(0, info.photometric);
}

// Byte counts are believed only for several strips whose first count fits the
// file; a lone strip, or a first count beyond the file, runs from each offset
// to the next one (the last to the end of the file).
TEST(TiffDirectoryTest, StripByteCountsBeyondTheFileAreDerived) {
  struct Case {
    const char* name;
    std::vector<uint32_t> offsets, counts;
    bool derived;
  } cases[] = {
      {"one strip", {10}, {0x7FFFFFF0}, true},
      {"first count beyond the file", {10, 20}, {0x7FFFFFF0, 4}, true},
      {"counts that fit", {10, 20}, {3, 4}, false},
  };
  for (const Case& c : cases) {
    TiffBuilder b(false);
    b.Add(256, 3, {4});
    b.Add(257, 3, {2});
    b.Add(273, 4, c.offsets);
    b.Add(279, 4, c.counts);
    const std::vector<uint8_t> file = b.Build();
    MemStreamReader reader(file.data(), file.size());
    TiffState s;
    // The reader is attached by hand instead of through ReadDirOf, because TiffLoadStripTable
    // still needs it after the directory has been read.
    s.file = &reader;
    s.fileSize = static_cast<int64_t>(file.size());
    TiffImageInfo info;
    ASSERT_EQ(0, TiffSeekPageIn(&s, &info, -1)) << c.name;
    ASSERT_EQ(0, TiffLoadStripTable(&s)) << c.name;
    std::vector<uint32_t> want = c.counts;
    // With one strip at 10 the file is 126 bytes long, so the strip is expected to have 116. With
    // strips at 10 and 20 it is 142 bytes, which gives 20 - 10 = 10 and 142 - 20 = 122.
    if (c.derived)
      for (size_t i = 0; i < c.offsets.size(); ++i)
        want[i] = (i + 1 < c.offsets.size() ? c.offsets[i + 1] : static_cast<uint32_t>(file.size())) - c.offsets[i];
    EXPECT_EQ(s.stripCounts, want) << c.name;
  }
}

// Hostile files: each refused with a code (or read within bounds), never a crash.
TEST(TiffDirectoryTest, HostileFilesAreRefused) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  cases.push_back({"short header", {'I', 'I', 42, 0}});
  cases.push_back({"bad order", {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}});
  cases.push_back({"bigtiff", {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}});
  cases.push_back({"ifd past end", {'I', 'I', 42, 0, 0xF0, 0, 0, 0, 0, 0}});
  cases.push_back({"entry count past end", {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0, 0}});
  // A directory pointing at itself.
  std::vector<uint8_t> loop = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0, 1, 3, 0, 1, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0};
  // Its single entry is a width of 4, and the next-directory offset after it is 8, the directory's
  // own place. A reader that followed it without a check would go round for ever.
  cases.push_back({"loop", loop});
  for (const auto& [name, bytes] : cases) {
    MemStreamReader reader(bytes.data(), bytes.size());
    RASTERDESC d{};
    // Asks for page 2 so that the reader has to follow the link to the next directory. The looping
    // file must come out as a format error and not as a missing page.
    const int rc = LoadTiffFromStream(&reader, &d, nullptr, nullptr, nullptr, 2, nullptr, true);
    EXPECT_EQ(kTiffEFormat, rc) << name;
    RasterFree(&d);
    int pages = 0;
    MemStreamReader again(bytes.data(), bytes.size());
    EXPECT_NE(0, TiffCountPagesIn(&again, &pages)) << name;
  }
}

// 201 bytes of PackBits strips once decoded 65,535 rows (48 s and 1.2 GB).
TEST(TiffDirectoryTest, PackBitsStripsClaimingRowsTheyCannotHoldAreRefused) {
  const std::vector<uint8_t> claim = imgtest::ReadFixture("packbits-65535-rows.tif");
  // Guards against a fixture that could not be read: an empty file might be refused as well, and
  // the test would pass without having tried the real one.
  ASSERT_FALSE(claim.empty());
  for (bool checked : {false, true}) {
    MemStreamReader reader(claim.data(), claim.size());
    RASTERDESC d{};
    EXPECT_EQ(LoadTiffFromStream(&reader, &d, nullptr, nullptr, nullptr, -1, nullptr, checked), kTiffEFormat);
    // The refusal must come without a picture left behind in the descriptor.
    EXPECT_EQ(d.lpHeader, nullptr);
    RasterFree(&d);
  }
}

TEST(TiffDirectoryTest, HostileStripsAndSizes) {
  struct Case {
    const char* name;
    std::function<void(TiffBuilder&)> fill;
    int expect;  // 0: any code, the image bounded
  };
  const std::vector<Case> cases = {
      // The file cannot hold the rows it claims: refused before any picture is made.
      {"huge", [](TiffBuilder& b) { b.Add(256, 4, {0x7FFFFFFF}); b.Add(257, 4, {0x7FFFFFFF}); b.Add(273, 4, {8}); },
       kTiffEFormat},
      {"strip count past end",
       [](TiffBuilder& b) { b.Add(256, 3, {8}); b.Add(257, 3, {8}); b.Add(273, 4, {8}, 0x40000000); }, kTiffEFormat},
      {"byte counts beyond the file",
       [](TiffBuilder& b) {
         // The rows need 16 * 4 = 64 bytes. As a lone strip's length is derived from the file, the
         // absurd byte count need not matter, so no particular code is demanded.
         b.Add(256, 3, {16}); b.Add(257, 3, {4}); b.Add(258, 3, {8}); b.Add(273, 4, {10});
         b.Add(279, 4, {0x7FFFFFF0});
       }, 0},
      {"offset beyond the file",
       [](TiffBuilder& b) { b.Add(256, 3, {16}); b.Add(257, 3, {4}); b.Add(258, 3, {8}); b.Add(273, 4, {1u << 30}); },
       kTiffEFormat},
      {"tile larger than the picture",
       [](TiffBuilder& b) {
         // A tile of 2^20 by 2^20 bytes would be 2^40 bytes for a picture of 256 pixels.
         b.Add(256, 3, {16}); b.Add(257, 3, {16}); b.Add(258, 3, {8}); b.Add(322, 4, {1u << 20});
         b.Add(323, 4, {1u << 20}); b.Add(324, 4, {8});
       }, kTiffEFormat},
      {"bits per sample count 5", [](TiffBuilder& b) { b.Add(258, 3, {8, 8, 8, 8, 8}); }, kTiffEFormat},
      // Compressed strips claiming more rows than their bytes can decode to.
      {"packbits rows past the data",
       [](TiffBuilder& b) {
         // PackBits turns two bytes into at most 128, so the claimed 1000 bytes could give 64,000,
         // or 1000 rows of 64 pixels, against the 65,535 announced.
         b.Add(256, 3, {64}); b.Add(257, 3, {65535}); b.Add(258, 3, {8}); b.Add(259, 3, {32773});
         b.Add(273, 4, {8}); b.Add(279, 4, {1000});
       }, kTiffEFormat},
      {"lzw rows past the data",
       [](TiffBuilder& b) {
         // LZW codes have at least 9 bits, so 1000 bytes hold at most 888 of them. Each can stand
         // for at most one byte more than the code before it, which stays below 400,000 bytes in
         // total. The picture claims 4096 * 4096 = 16,777,216.
         b.Add(256, 3, {4096}); b.Add(257, 3, {4096}); b.Add(258, 3, {8}); b.Add(259, 3, {5});
         b.Add(273, 4, {8}); b.Add(279, 4, {1000});
       }, kTiffEFormat},
      {"width as ascii", [](TiffBuilder& b) { b.Add(256, 2, {1}); }, kTiffEFormat},
  };
  for (const Case& c : cases) {
    TiffBuilder b(false);
    c.fill(b);
    const std::vector<uint8_t> bytes = b.Build();
    MemStreamReader reader(bytes.data(), bytes.size());
    RASTERDESC d{};
    const int rc = LoadTiffFromStream(&reader, &d, nullptr, nullptr, nullptr, -1, nullptr, true);
    if (c.expect != 0) EXPECT_EQ(c.expect, rc) << c.name;
    RasterFree(&d);
  }
}

// A fax page whose coded bytes cannot reach its rows (every row takes at least
// one bit in T.4 and T.6, one byte in Modified Huffman) is refused before it
// is decoded: a few bytes once claimed a G4 page of 54,290 x 65,535 pixels.
TEST(TiffDirectoryTest, FaxPageLargerThanItsCodedDataIsRefused) {
  for (const uint32_t compression : {2u, 3u, 4u}) {
    TiffBuilder b(false);
    b.Add(256, 4, {54290});
    b.Add(257, 4, {65535});
    b.Add(259, 3, {compression});
    b.Add(262, 3, {0});
    b.Add(273, 4, {0});  // patched below
    b.Add(278, 4, {65535});
    b.Add(279, 4, {40});
    // Forty coded bytes are 320 bits, so even at one bit a row they cannot reach 65,535 rows.
    // Decoded in full, the page would take 6787 bytes a row, about 445 million in all.
    std::vector<uint8_t> bytes = b.Build(40);
    // Strip offset: the pixel area after the directory.
    const uint32_t at = b.PixelsAt();
    // In T.6 a single 1 bit is the code V0, which completes a white row under a white one. The
    // data is thus valid for as far as it goes, and the refusal has to come from its length.
    std::fill(bytes.begin() + at, bytes.end(), 0xFF);
    // Walks the 12-byte entries that follow the entry count. Bytes 0x11 0x01 are tag 273 in
    // little-endian order, and the value field lies 8 bytes into the entry. The offset could not
    // be passed to Add, since PixelsAt is known only once Build has laid out the file.
    for (size_t i = 8 + 2; i + 12 <= at; i += 12)
      if (bytes[i] == 0x11 && bytes[i + 1] == 0x01) std::memcpy(&bytes[i + 8], &at, 4);
    MemStreamReader reader(bytes.data(), bytes.size());
    RASTERDESC d{};
    EXPECT_EQ(kTiffEFormat, LoadTiffFromStream(&reader, &d, nullptr, nullptr, nullptr, -1, nullptr, true))
        << compression;
    RasterFree(&d);
  }
  // A valid page of the same kind still reads: 64 white rows in a few bytes.
  Image img(2000, 64, 1);
  // Set bits are white under the grey ramp. In T.6 such rows cost one bit each, 8 bytes for all
  // 64, so the size check must not demand more than that.
  for (int y = 0; y < 64; ++y) std::memset(img.Row(y), 0xFF, DibRowBytes(2000));
  const std::u16string p = imgtest::TempPath("tiff_g4_white.tif");
  ASSERT_EQ(0, SaveTiffToFile(p.c_str(), img.Dib(), nullptr, TIFF_INDEX_T6, 300, -1, nullptr, 0, nullptr, nullptr));
  TiffLoaded loaded;
  ASSERT_EQ(0, LoadTiffFromFile(p.c_str(), &loaded.d, nullptr, nullptr, nullptr, -1, nullptr));
  EXPECT_EQ(64, RasterRegionHeight(&loaded.d));
}

// ---- Fax coding ----------------------------------------------------------------

std::string BitsOf(const std::vector<uint8_t>& bytes) {
  // Highest bit first, the order in which fax codes are packed: 0x0F becomes 00001111.
  std::string s;
  for (uint8_t b : bytes)
    for (int i = 7; i >= 0; --i) s += ((b >> i) & 1) ? '1' : '0';
  return s;
}

// The code sits right-aligned in its number, so the length is needed to bring back the leading
// zeros, which are part of a fax code.
std::string CodeBits(const HxFaxCode& c) {
  std::string s;
  for (int i = c.length - 1; i >= 0; --i) s += ((c.code >> i) & 1) ? '1' : '0';
  return s;
}

TEST(TiffFaxTest, LongWhiteRowUsesExtendedMakeUp) {
  std::vector<uint8_t> row(3000 / 8, 0xFF);
  std::vector<uint8_t> out;
  FaxEncodeRows(row.data(), row.size(), 3000, 1, 2, &out);
  // A run of 3000 is split as 2560 + 384 + 56. Make-up codes follow the 64 terminating codes in
  // the table, at 63 + run / 64: 2560 is entry 63 + 40 = 103, 384 is entry 63 + 6, and 56 is a
  // terminating code at its own index.
  const std::string want = CodeBits(kHxFaxWhite[103]) + CodeBits(kHxFaxWhite[63 + 6]) + CodeBits(kHxFaxWhite[56]);
  EXPECT_EQ(want, BitsOf(out).substr(0, want.size()));
  // What remains after the codes may only be zero bits that fill the last byte.
  EXPECT_EQ(std::string(BitsOf(out).size() - want.size(), '0'), BitsOf(out).substr(want.size()));
}

TEST(TiffFaxTest, RowStartingBlackBeginsWithWhiteZero) {
  // Clear bits are black here: four black pixels, then twelve white. A coded row starts with a
  // white run by rule, so a white run of length 0 has to come first. The three codes take 8, 3 and
  // 6 bits.
  std::vector<uint8_t> row = {0x0F, 0xFF};
  std::vector<uint8_t> out;
  FaxEncodeRows(row.data(), row.size(), 16, 1, 2, &out);
  EXPECT_EQ(CodeBits(kHxFaxWhite[0]) + CodeBits(kHxFaxBlack[4]) + CodeBits(kHxFaxWhite[12]),
            BitsOf(out).substr(0, 8 + 3 + 6));
}

TEST(TiffFaxTest, EqualRowsInT6AreVerticalZeroOnly) {
  std::vector<uint8_t> rows = {0xF0, 0x0F, 0xF0, 0x0F};
  std::vector<uint8_t> one, two;
  // Coding the first row alone and then both rows isolates what the second one adds. The first
  // row's bits are everything before the end-of-block mark.
  FaxEncodeRows(rows.data(), 2, 16, 1, 4, &one);
  FaxEncodeRows(rows.data(), 2, 16, 2, 4, &two);
  const std::string eofb = "000000000001000000000001";
  const std::string a = BitsOf(one), b = BitsOf(two);
  const size_t firstRow = a.find(eofb);
  ASSERT_NE(std::string::npos, firstRow);
  // Changes at 4, 12 and the row end: three V0 codes.
  EXPECT_EQ(a.substr(0, firstRow) + "111" + eofb, b.substr(0, firstRow + 3 + eofb.size()));
  std::vector<uint8_t> back(4);
  // The round trip also shows that the decoder rebuilds the second row from the first, as its
  // three codes carry no run lengths.
  ASSERT_EQ(0, FaxDecodeRows(two.data(), two.size(), 4, 0, 16, 2, back.data(), 2));
  EXPECT_EQ(rows, back);
}

// ---- Writer numbers -----------------------------------------------------------

struct DirOfFile {
  TiffState s;
  TiffImageInfo info;
  int rc;
  // Reads the written file's directory and, if that worked, its strip table. rc has to be 0 before
  // the numbers mean anything. The bytes and the reader are local, so the file pointer is cleared
  // before they go out of scope.
  DirOfFile(const std::u16string& path, int page = -1) {
    const std::vector<uint8_t> bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
    rc = ReadDirOf(bytes, &s, &info, page);
    if (rc == 0) {
      MemStreamReader reader(bytes.data(), bytes.size());
      s.file = &reader;
      TiffLoadStripTable(&s);
      s.file = nullptr;
    }
  }
};

TEST(TiffWriterTest, StripGeometry) {
  Image big(1000, 1000, 24);
  const std::u16string p1 = imgtest::TempPath("tiffw_strips.tif");
  // A resolution of 40000 is out of range for the writer and is expected back as 300.
  ASSERT_EQ(0, SaveTiffToFile(p1.c_str(), big.Dib(), nullptr, 0, 40000, -1, nullptr, 0, nullptr, u"ab"));
  DirOfFile d1(p1);
  ASSERT_EQ(0, d1.rc);
  // A strip aims at 16,384 bytes. Rows of 1000 * 3 = 3000 bytes fit five times, and 1000 rows then
  // make 200 strips.
  EXPECT_EQ(5u, d1.s.rowsPerStrip);
  EXPECT_EQ(200u, d1.s.stripCount);
  EXPECT_EQ(300u, d1.s.xResolution);
  EXPECT_EQ(u"ab", d1.s.pageName);
  TIFF* t = TIFFOpen(Narrow(p1).c_str(), "r");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(200u, TIFFNumberOfStrips(t));
  TIFFClose(t);
  // The PageName entry's count.
  const std::vector<uint8_t> bytes = imgtest::ReadFileBytes(imgtest::ToPath(p1));
  // Looks at the raw bytes: the directory is taken to start right after the 8-byte header, in
  // little-endian order. Its entries are 12 bytes each, with the tag in bytes 0 and 1 and the
  // count from byte 4.
  const int entries = bytes[8] | bytes[9] << 8;
  bool found = false;
  for (int i = 0; i < entries; ++i) {
    const uint8_t* e = &bytes[10 + 12 * i];
    if ((e[0] | e[1] << 8) == 285) {
      found = true;
      EXPECT_EQ(5, e[4]);
    }
  }
  EXPECT_TRUE(found);

  Image small(100, 100, 8);
  const std::u16string p2 = imgtest::TempPath("tiffw_onestrip.tif");
  ASSERT_EQ(0, SaveTiffToFile(p2.c_str(), small.Dib(), nullptr, 0, 96, -1, nullptr, 0, nullptr, nullptr));
  DirOfFile d2(p2);
  EXPECT_EQ(1u, d2.s.stripCount);
  // 16,384 / 100 would allow 163 rows, but the value is held to the picture's height.
  EXPECT_EQ(100u, d2.s.rowsPerStrip);
  EXPECT_FALSE(d2.s.hasPageNumber);  // page -1: no PageNumber entry

  // Rows wider than a strip's 16,384 bytes: one row a strip.
  Image wide(6000, 3, 24);
  const std::u16string p3 = imgtest::TempPath("tiffw_widerows.tif");
  ASSERT_EQ(0, SaveTiffToFile(p3.c_str(), wide.Dib(), nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr));
  DirOfFile d3(p3);
  ASSERT_EQ(0, d3.rc);
  EXPECT_EQ(96u, d2.s.xResolution);
  EXPECT_EQ(300u, d3.s.xResolution);  // no resolution given: 300, not 0
  EXPECT_EQ(1u, d3.s.rowsPerStrip);
  EXPECT_EQ(3u, d3.s.stripCount);
  EXPECT_TRUE(d3.s.hasPageNumber);  // page 0 of a new file: (0, 1)
  EXPECT_EQ(0u, d3.s.pageNumber);
}

TEST(TiffWriterTest, PhotometricAndColourMap) {
  struct Case {
    int bits, index, colours;
    RGBQUAD c0, c1;
    int photometric, compression;
    // Three values a colour, so 9 colours make 27; 0 means that the file has no colour map.
    uint32_t mapValues;
  };
  // RGBQUAD is in the order blue, green, red, which is why red has its 255 in third place.
  const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0}, red{0, 0, 255, 0};
  const Case cases[] = {
      {1, 0, 2, white, black, 0, 1, 0},   {1, 0, 2, black, white, 3, 1, 6}, {1, 2, 2, red, white, 3, 32773, 6},
      {1, 4, 2, black, white, 0, 2, 0},   {4, 0, 9, red, white, 3, 1, 27},  {8, 5, 256, red, white, 3, 1, 768},
  };
  for (const Case& c : cases) {
    Image img(20, 10, c.bits);
    img.d.lpPalette[0] = c.c0;
    img.d.lpPalette[1] = c.c1;
    img.d.nColors = c.colours;
    // Without the grey flag the palette's colours decide. Entry 0 white with entry 1 black is
    // written as white-is-zero without a map, the reverse order needs a map at index 0, and the
    // fax page of index 4 has no map in either case.
    img.d.nFlags &= ~RASTER_FLAG_GREY;
    const std::u16string p = imgtest::TempPath("tiffw_photo.tif");
    // Saved through the descriptor and not the bare DIB, so that the nColors and nFlags just set
    // reach the writer.
    ASSERT_EQ(0, SaveTiffDesc(p.c_str(), &img.d, nullptr, c.index, 72, -1, nullptr, 0, nullptr, nullptr));
    DirOfFile d(p);
    ASSERT_EQ(0, d.rc);
    EXPECT_EQ(c.photometric, d.info.photometric) << c.bits << "/" << c.index;
    EXPECT_EQ(c.compression, d.info.compression) << c.bits << "/" << c.index;
    EXPECT_EQ(c.mapValues, d.s.colorMapCount) << c.bits << "/" << c.index;
    // The first page's colour map, as the page reader gives it for page -1 and page 1.
    RGBQUAD first[256] = {}, paged[256] = {};
    const int n = ReadTiffColorMapFirst(p.c_str(), first);
    EXPECT_EQ(n, ReadTiffColorMap(p.c_str(), paged, 1)) << c.bits << "/" << c.index;
    EXPECT_EQ(n, static_cast<int>(c.mapValues / 3)) << c.bits << "/" << c.index;
    if (n > 1) {
      // The whole arrays can be compared because both were zeroed: entries beyond the file's
      // colours stay equal.
      EXPECT_EQ(std::memcmp(first, paged, sizeof first), 0);
      EXPECT_EQ(first[0].rgbRed, c.c0.rgbRed);
      EXPECT_EQ(first[1].rgbBlue, c.c1.rgbBlue);
    }
  }
}

TEST(TiffWriterTest, AppendedPagesArePatched) {
  Image a(30, 20, 8), b(40, 10, 24), c(16, 16, 1);
  FillNoise(a, 1);
  FillNoise(b, 2);
  FillNoise(c, 3);
  const std::u16string p = imgtest::TempPath("tiffw_pages.tif");
  // Page 0 has to start a new file; pages left by an earlier run would upset the counts below.
  std::filesystem::remove(imgtest::ToPath(p));
  ASSERT_EQ(0, SaveTiffToFile(p.c_str(), a.Dib(), nullptr, 1, 72, 0, nullptr, 0, nullptr, nullptr));
  ASSERT_EQ(0, SaveTiffToFile(p.c_str(), b.Dib(), nullptr, 2, 72, 1, nullptr, 0, nullptr, nullptr));
  ASSERT_EQ(0, SaveTiffToFile(p.c_str(), c.Dib(), nullptr, 5, 72, 2, nullptr, 0, nullptr, nullptr));
  int pages = 0;
  ASSERT_EQ(0, GetTiffPageCount(p.c_str(), &pages));
  EXPECT_EQ(3, pages);
  TIFF* t = TIFFOpen(Narrow(p).c_str(), "r");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(3, TIFFNumberOfDirectories(t));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(TIFFSetDirectory(t, static_cast<tdir_t>(i)));
    // TIFF wants directories to begin on an even offset, so an appended page may need a padding
    // byte before it.
    EXPECT_EQ(0u, TIFFCurrentDirOffset(t) % 2);
    uint16_t page = 0, total = 0;
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_PAGENUMBER, &page, &total));
    EXPECT_EQ(i, page);
    // Each save knew only the pages so far. A total of 3 on the first page shows that appending
    // went back and updated the earlier directories.
    EXPECT_EQ(3, total);
  }
  TIFFClose(t);
  const Image* imgs[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    int w = 0, h = 0;
    std::vector<uint32_t> rgba;
    ASSERT_TRUE(TiffRgbaByLibtiff(p, &w, &h, &rgba, i));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(OurColour(imgs[i]->d, x, y), rgba[size_t(y) * w + x] & 0xFFFFFF);
    RASTERDESC back{};
    ASSERT_EQ(0, LoadTiffFromFile(p.c_str(), &back, nullptr, nullptr, nullptr, i + 1, nullptr));
    EXPECT_EQ(w, RasterRegionWidth(&back));
    RasterFree(&back);
  }
}

// Fax pages of several strips: each strip is coded from a white reference
// line of its own, as libtiff reads them.
TEST(TiffWriterTest, FaxStripsStartTheirOwnReferenceLine) {
  Image img(4096, 40, 1);  // rows of 512 bytes: 32 rows a strip
  // 32 rows of 512 bytes fill a strip, so the 40 rows split into strips of 32 and 8. Row 32 is the
  // one at risk: coded against row 31 it would decode wrongly, since a decoder starts each strip
  // from a white line.
  FillNoise(img, 9);
  for (int index : {TIFF_INDEX_MH, TIFF_INDEX_T4, TIFF_INDEX_T6}) {
    SCOPED_TRACE(index);
    const std::u16string path = imgtest::TempPath("tiff_fax_strips_" + std::to_string(index) + ".tif");
    ASSERT_EQ(0, SaveTiffToFile(path.c_str(), img.Dib(), nullptr, index, 200, -1, nullptr, 0, nullptr, nullptr));
    TIFF* t = TIFFOpen(Narrow(path).c_str(), "r");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(2u, TIFFNumberOfStrips(t));
    TIFFClose(t);
    const int w = 4096, h = 40;
    ExpectLibtiffColours(path, img, w, h);
    if (HasFatalFailure()) return;
    TiffLoaded loaded;
    ASSERT_EQ(0, LoadTiffFromFileChecked(path.c_str(), &loaded.d, nullptr, nullptr, nullptr, -1, nullptr));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(OurColour(img.d, x, y), OurColour(loaded.d, x, y)) << x << "," << y;
  }
}

TEST(TiffWriterTest, BigEndianFileIsNotAppendedTo) {
  LibtiffCase c{"be", "wb", 8, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 0, 1, 1, 0};
  const std::u16string p = imgtest::TempPath("tiffw_be_append.tif");
  ASSERT_TRUE(WriteWithLibtiff(p, c, 10, 10, LibtiffSource(c, 10, 10)));
  // Kept from before the attempt, so the test can show that the refusal leaves every byte of the
  // existing file in place.
  const std::vector<uint8_t> before = imgtest::ReadFileBytes(imgtest::ToPath(p));
  Image img(5, 5, 8);
  EXPECT_EQ(RASTER_EVARIANT, SaveTiffToFile(p.c_str(), img.Dib(), nullptr, 0, 72, 1, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(before, imgtest::ReadFileBytes(imgtest::ToPath(p)));
}

TEST(TiffWriterTest, UnsupportedCombinations) {
  Image img(5, 5, 16);
  const std::u16string p = imgtest::TempPath("tiffw_bad.tif");
  EXPECT_EQ(RASTER_EVARIANT, SaveTiffToFile(p.c_str(), img.Dib(), nullptr, 1, 72, -1, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(RASTER_EVARIANT, SaveTiffToFile(p.c_str(), img.Dib(), nullptr, 6, 72, -1, nullptr, 0, nullptr, nullptr));
}

// ---- Loader details -----------------------------------------------------------

TEST(TiffLoadTest, JpegStripsAreLeftToAnotherDecoder) {
  LibtiffCase c{"jpeg", "w", 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_RGB, 0, 1, 1, 0};
  const std::u16string p = imgtest::TempPath("tiffr_jpeg998.tif");
  ASSERT_TRUE(WriteWithLibtiff(p, c, 32, 32, LibtiffSource(c, 32, 32)));
  RASTERDESC d{};
  EXPECT_EQ(kTiffETryOther, LoadTiffFromFile(p.c_str(), &d, nullptr, nullptr, nullptr, -1, nullptr));
  // The descriptor stays empty, so whichever decoder is tried next does not find a half-made
  // picture in it.
  EXPECT_EQ(nullptr, d.lpHeader);
}

// LZW pages with a predictor other than none or horizontal differencing are
// refused at every depth: read as they are, their pixels would be wrong.
TEST(TiffLoadTest, PredictorThreeIsRefused) {
  for (int bits : {1, 8, 16}) {
    SCOPED_TRACE(bits);
    LibtiffCase c{"pred3", "w", bits, 1, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0, 1, 1, 0};
    const std::u16string p = imgtest::TempPath("tiffr_pred3_" + std::to_string(bits) + ".tif");
    ASSERT_TRUE(WriteWithLibtiff(p, c, 16, 16, LibtiffSource(c, 16, 16)));
    // Patch the Predictor in place: libtiff will not write 3 on integers.
    std::vector<uint8_t> bytes = imgtest::ReadFileBytes(imgtest::ToPath(p));
    TiffState s;
    TiffImageInfo info;
    ASSERT_EQ(0, ReadDirOf(bytes, &s, &info));
    // The directory's place is read from the header, because libtiff may put it behind the pixel
    // data.
    const uint32_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
    const int entries = bytes[ifd] | bytes[ifd + 1] << 8;
    std::vector<uint8_t> patched(bytes.begin(), bytes.begin() + ifd + 2 + 12 * entries);
    // Add Predictor 3 by turning the last entry (a tag after 317 is not needed) into it.
    uint8_t* last = &patched[ifd + 2 + 12 * (entries - 1)];
    const int lastTag = last[0] | last[1] << 8;
    // The entry about to be lost must come after tag 278, so the tags up to there, such as the
    // size, the strip offsets and the rows per strip, survive.
    ASSERT_GT(lastTag, 278);
    ASSERT_TRUE(lastTag != 339 && lastTag != 338 && lastTag != 317) << lastTag;
    last[0] = 317 & 0xFF;
    last[1] = 317 >> 8;
    last[2] = 3;
    last[3] = 0;
    last[4] = 1;
    last[5] = last[6] = last[7] = 0;
    last[8] = 3;
    last[9] = last[10] = last[11] = 0;
    // The rest of the file follows unchanged. An entry was replaced and none inserted, so the
    // length is the same and every offset in the file still holds.
    patched.insert(patched.end(), bytes.begin() + ifd + 2 + 12 * entries, bytes.end());
    MemStreamReader reader(patched.data(), patched.size());
    RASTERDESC d{};
    const int rc = LoadTiffFromStream(&reader, &d, nullptr, nullptr, nullptr, -1, nullptr, false);
    RasterFree(&d);
    EXPECT_EQ(RASTER_EVARIANT, rc);
  }
}

TEST(TiffLoadTest, IntoDescReadsTheCommonColumns) {
  Image src(10, 4, 8);
  FillNoise(src, 5);
  const std::u16string p = imgtest::TempPath("tiffr_into.tif");
  ASSERT_EQ(0, SaveTiffToFile(p.c_str(), src.Dib(), nullptr, 0, 72, -1, nullptr, 0, nullptr, nullptr));
  Image narrow(8, 4, 8), wide(12, 4, 8);
  // A marker in all of the wider target, to show whether the loader touches columns that the file
  // does not have. Column 10 is the first of these and must still be 0xAB afterwards.
  std::memset(wide.d.lpBits, 0xAB, size_t(wide.d.nRowBytes) * 4);
  ASSERT_EQ(0, LoadTiffIntoDesc(p.c_str(), &narrow.d, -1));
  ASSERT_EQ(0, LoadTiffIntoDesc(p.c_str(), &wide.d, -1));
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(0, std::memcmp(src.Row(y), narrow.Row(y), 8));
    EXPECT_EQ(0, std::memcmp(src.Row(y), wide.Row(y), 10));
    EXPECT_EQ(0xAB, wide.Row(y)[10]);
  }
}

// A bounded run of random mutations over written files: no crash, no hang.
TEST(TiffLoadTest, MutatedFilesNeverCrash) {
  std::vector<std::vector<uint8_t>> seeds;
  // One small file for each of four compressions, with a page number and a page name so that those
  // entries get damaged too. They share one path, so each is read back before the next save
  // replaces it.
  for (int index : {0, 1, 2, 5}) {
    Image img(40, 24, index == 5 ? 1 : 8);
    FillNoise(img, static_cast<uint32_t>(index));
    const std::u16string p = imgtest::TempPath("tiffm_seed.tif");
    ASSERT_EQ(0, SaveTiffToFile(p.c_str(), img.Dib(), nullptr, index, 72, 0, nullptr, 0, nullptr, u"x"));
    seeds.push_back(imgtest::ReadFileBytes(imgtest::ToPath(p)));
  }
  std::mt19937 rng(99);
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> bytes = seeds[round % seeds.size()];
    const int edits = 1 + rng() % 8;
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % bytes.size();
      // A third of the edits write 0xFF, which pushes counts, sizes and offsets to extremes more
      // often than plain random bytes would.
      bytes[at] = rng() % 3 == 0 ? 0xFF : static_cast<uint8_t>(rng());
    }
    // About a quarter of the files are also cut off at a random length, which can be 0.
    if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
    MemStreamReader reader(bytes.data(), bytes.size());
    RASTERDESC d{};
    // The return code is left unchecked, since a mutated file may still be readable. Surviving the
    // call and the RasterFree after it is the whole test.
    LoadTiffFromStream(&reader, &d, nullptr, nullptr, nullptr, -1, nullptr, round % 2 == 0);
    RasterFree(&d);
  }
}

}  // namespace

// ---- GeoTIFF ---------------------------------------------------------------------

namespace {

// Runs a command line and returns its standard output; the error output is dropped and the exit
// code is not looked at. A command that can't start gives an empty string, so callers notice a
// failure when the text they search for is missing.
std::string RunGdal(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

struct GeoCase {
  const char* name;
  int coordType;  // 1 plane/UTM, 2 degrees
  int datum;      // 0 Tokyo, 1 JGD2000, 2 JGD2011
  int zone;       // plane zone, or 0 for UTM
  int utmZone;
  // Nonzero writes the projection as parameters instead of a code, and the projected type then
  // becomes 32767, user-defined.
  int planeParams;
  double x1, y1, x2, y2;
  int epsg;       // 3072 (32767 for the parameters); also 2048 for degree frames
  int base;       // the base geographic system GDAL reads for a projected code
};

class TiffGeoWriter : public ::testing::TestWithParam<GeoCase> {};

TEST_P(TiffGeoWriter, GdalAndOurReaderAgree) {
  const GeoCase c = GetParam();
  CoordInfo frame;
  wttest::WtSetFrame(frame, c.coordType, c.datum, c.zone, c.utmZone, c.x1, c.y1, c.x2, c.y2);
  Image img(200, 100, 8);
  FillNoise(img, 4);
  const std::u16string p = imgtest::TempPath(std::string("tiffgeo_") + c.name + ".tif");
  ASSERT_EQ(0, SaveTiffToFile(p.c_str(), img.Dib(), nullptr, 1, 72, -1, &frame, c.planeParams, nullptr, nullptr));
  // Our own reader.
  RASTERDESC d{};
  GeoRefInfo geo;
  ASSERT_EQ(0, LoadTiffFromFile(p.c_str(), &d, nullptr, nullptr, nullptr, -1, &geo));
  RasterFree(&d);
  EXPECT_EQ(2500, geo.scaleDenominator);
  EXPECT_EQ(1, geo.hasTiePoint);
  EXPECT_DOUBLE_EQ(c.x1, geo.modelPoint.x);
  // The tie point is the upper left corner, hence the smaller x with the larger y. In the metric
  // cases the frame is 1000 wide, so 200 pixels give a pixel scale of 5.
  EXPECT_DOUBLE_EQ(c.y2, geo.modelPoint.y);
  EXPECT_DOUBLE_EQ((c.x2 - c.x1) / 200, geo.pixelScale.x);
  EXPECT_EQ(c.epsg, geo.projectedCsType);
  if (c.planeParams) {
    EXPECT_DOUBLE_EQ(0.9999, geo.scaleAtNatOrigin);
    EXPECT_GT(geo.natOriginLon, 100.0);
  } else {
    // Projected codes imply their base: GeographicTypeGeoKey only for degree frames.
    EXPECT_EQ(c.coordType == 2 ? c.epsg : 0, geo.geographicType);
    EXPECT_EQ(0, geo.geodeticDatum);
  }
  // GDAL's reading of the same file.
  ASSERT_EQ(std::system("command -v gdalinfo >/dev/null 2>&1"), 0) << "gdalinfo is needed (scripts/install-deps.sh)";
  const std::string info = RunGdal("gdalinfo " + Narrow(p));
  char corner[128];
  std::snprintf(corner, sizeof corner, "%.3f", c.x1);
  const size_t upperLeft = info.find("Upper Left");
  ASSERT_NE(std::string::npos, upperLeft) << info;
  // Three decimals are enough for both kinds of frame, since the search also matches the start of
  // a number printed with more digits. It begins at the upper left corner's entry to pass over
  // earlier numbers.
  EXPECT_NE(std::string::npos, info.find(corner, upperLeft)) << info;
  std::snprintf(corner, sizeof corner, "%.3f", c.y2);
  EXPECT_NE(std::string::npos, info.find(corner, upperLeft)) << info;
  const wttest::WtGdalCrs crs = wttest::WtReadGdalCrs(p);
  // A projection given by its parameters has no code for GDAL to report, so 0 is expected there.
  EXPECT_EQ(c.planeParams ? 0 : c.epsg, crs.code) << crs.wkt;
  EXPECT_EQ(c.base, crs.baseCode) << crs.wkt;
  EXPECT_FALSE(crs.unknownUnit) << crs.wkt;
}

// Zone 60 is expected under a WGS 84 code, 32660 with base 4326, although its datum is JGD2000
// like that of zone 54, which gets 3100. The degree cases have no projected system, so their base
// is 0.
INSTANTIATE_TEST_SUITE_P(
    Frames, TiffGeoWriter,
    ::testing::Values(GeoCase{"zone9_jgd2000", 1, 1, 9, 0, 0, -10000, -40000, -9000, -39500, 2451, 4612},
                      GeoCase{"zone9_params", 1, 1, 9, 0, 1, -10000, -40000, -9000, -39500, 32767, 0},
                      GeoCase{"utm54_jgd", 1, 1, 0, 54, 0, 380000, 3950000, 381000, 3950500, 3100, 4612},
                      GeoCase{"utm54_tokyo", 1, 0, 0, 54, 0, 380000, 3950000, 381000, 3950500, 3095, 4301},
                      GeoCase{"utm60", 1, 1, 0, 60, 0, 380000, 3950000, 381000, 3950500, 32660, 4326},
                      GeoCase{"deg_jgd2000", 2, 1, 0, 0, 0, 139.5, 35.5, 139.7, 35.6, 4612, 0},
                      GeoCase{"deg_jgd2011", 2, 2, 0, 0, 0, 139.5, 35.5, 139.7, 35.6, 6668, 0}),
    [](const ::testing::TestParamInfo<GeoCase>& info) { return std::string(info.param.name); });

// The writer's other two forms: a rotated frame goes as one transformation
// (no pixel scale, no tie point), and JGD zones with the setting JGD of
// section GeoTiff at 0 as the Tokyo zone. tiffdump and GDAL read the files.
TEST(TiffGeoWriterForms, RotatedFrameAndTokyoCodesForJgd) {
  ASSERT_EQ(0, std::system("command -v tiffdump >/dev/null 2>&1")) << "tiffdump (libtiff-tools) is needed";
  ASSERT_EQ(0, std::system("command -v gdalinfo >/dev/null 2>&1")) << "gdalinfo is needed";
  Image img(40, 20, 8);
  FillNoise(img, 6);
  CoordInfo rotated;
  // 40 by 20 units for an image of 40 by 20 pixels makes each pixel one unit, so the rotation
  // terms checked below are plain sines and cosines.
  wttest::WtSetFrame(rotated, 1, 1, 9, 0, -10000, -40000, -9960, -39980);
  const double a = 30 * M_PI / 180, c = std::cos(a), sn = std::sin(a);
  auto turn = [&](double x, double y) { return _FPOINT(-10000 + x * c - y * sn, -40000 + x * sn + y * c); };
  // The corners run from lower left over upper left and upper right to lower right, turned by 30
  // degrees about the lower left one.
  const _FPOINT q[4] = {turn(0, 0), turn(0, 20), turn(40, 20), turn(40, 0)};
  ASSERT_EQ(1, rotated.SetCorners(q));
  const std::u16string turned = imgtest::TempPath("tiffgeo_rotated.tif");
  ASSERT_EQ(0, SaveTiffToFile(turned.c_str(), img.Dib(), nullptr, 1, 72, -1, &rotated, 0, nullptr, nullptr));
  const std::string dump = RunGdal("tiffdump " + Narrow(turned));
  // 34264 is the transformation tag, 33550 the pixel scale and 33922 the tie point. Only the first
  // may appear for a rotated frame.
  EXPECT_NE(std::string::npos, dump.find("34264")) << dump;
  EXPECT_EQ(std::string::npos, dump.find("33550")) << dump;
  EXPECT_EQ(std::string::npos, dump.find("33922")) << dump;
  // GDAL's geotransform carries the turn: the upper left corner and the rotation terms.
  const std::string info = RunGdal("gdalinfo -json " + Narrow(turned));
  const size_t at = info.find("\"geoTransform\"");
  ASSERT_NE(std::string::npos, at) << info;
  double gt[6] = {};
  ASSERT_EQ(6, std::sscanf(info.c_str() + info.find('[', at), "[ %lf , %lf , %lf , %lf , %lf , %lf", &gt[0], &gt[1],
                           &gt[2], &gt[3], &gt[4], &gt[5]))
      << info;
  EXPECT_NEAR(turn(0, 20).x, gt[0], 1e-6);
  EXPECT_NEAR(turn(0, 20).y, gt[3], 1e-6);
  EXPECT_NEAR(c, gt[1], 1e-9);
  EXPECT_NEAR(sn, gt[4], 1e-9);
  // A step of one row goes down, by (0, -1) before the turn. Rotated, that is (sin, -cos), while a
  // step of one column is (cos, sin).
  EXPECT_NEAR(sn, gt[2], 1e-9);
  EXPECT_NEAR(-c, gt[5], 1e-9);

  CoordInfo zone;
  wttest::WtSetFrame(zone, 1, 1, 9, 0, -10000, -40000, -9000, -39500);
  const std::u16string ini = imgtest::TempPath("tiffgeo_jgd0.ini");
  imgtest::WriteFileBytes(imgtest::ToPath(ini), {'[', 'G', 'e', 'o', 'T', 'i', 'f', 'f', ']', '\n', 'J', 'G', 'D', '=', '0', '\n'});
  const std::u16string tokyo = imgtest::TempPath("tiffgeo_jgd0.tif");
  HxConfSetTarget(ini.c_str());
  const int rc = SaveTiffToFile(tokyo.c_str(), img.Dib(), nullptr, 1, 72, -1, &zone, 0, nullptr, nullptr);
  // The configuration target is shared by the whole process. It is put back before rc is asserted,
  // so that a failed save cannot leave the Tokyo setting on for later tests.
  HxConfSetTarget(u"@None");
  ASSERT_EQ(0, rc);
  RASTERDESC d{};
  GeoRefInfo geo;
  ASSERT_EQ(0, LoadTiffFromFile(tokyo.c_str(), &d, nullptr, nullptr, nullptr, -1, &geo));
  RasterFree(&d);
  // 30169 is plane zone IX on the Tokyo datum; the same zone is written as 2451 in the case
  // zone9_jgd2000 above.
  EXPECT_EQ(30169, geo.projectedCsType);
  const wttest::WtGdalCrs crs = wttest::WtReadGdalCrs(tokyo);
  EXPECT_EQ(30169, crs.code) << crs.wkt;
  EXPECT_EQ(4301, crs.baseCode) << crs.wkt;
}

TEST(TiffGeoReader, KeyDirectoryLongerThanItsTagAndMissingOrigin) {
  TiffBuilder b(false);
  b.Add(256, 3, {4});
  b.Add(257, 3, {4});
  b.Add(258, 3, {8});
  b.Add(273, 4, {8});
  // The header announces 9 keys; the tag holds two (1024 and 3072).
  b.Add(34735, 3, {1, 1, 0, 9, 1024, 0, 1, 1, 3072, 0, 1, 32767});
  // An empty parameter tag, present with a count of 0.
  b.Add(34736, 12, {}, 0);
  const std::vector<uint8_t> plain = b.Build();
  TiffState s;
  TiffImageInfo info;
  ASSERT_EQ(0, ReadDirOf(plain, &s, &info));
  // Both keys that are really there have to be found, and the reader has to stop at the end of the
  // tag's 12 values: 4 for the header and 4 for each key.
  EXPECT_EQ(1, s.geo.modelType);
  EXPECT_EQ(32767, s.geo.projectedCsType);
}

}  // namespace

namespace {

TEST(TiffLoadTest, CmykInfoAndLoadByExtension) {
  Image img(12, 6, 32);
  FillNoise(img, 8);
  const std::u16string p = imgtest::TempPath("tiffr_cmyk.tif");
  ASSERT_EQ(0, SaveTiffToFile(p.c_str(), img.Dib(), nullptr, kTiffCmykFlag | TIFF_INDEX_PACKBITS, 150, -1, nullptr, 0,
                              nullptr, nullptr));
  BITMAPINFOHEADER h{};
  int dpi = 0, flags = 0;
  ASSERT_EQ(0, GetTiffInfo(p.c_str(), &h, &dpi, -1, nullptr, &flags));
  EXPECT_EQ(12, h.biWidth);
  EXPECT_EQ(6, h.biHeight);
  EXPECT_EQ(32, h.biBitCount);
  EXPECT_EQ(150, dpi);
  // The CMYK mark is reported apart from the size and depth here, whereas the loader below returns
  // it combined with the compression index.
  EXPECT_EQ(kTiffCmykFlag, flags);
  TiffLoaded loaded;
  int index = 0;
  ASSERT_EQ(0, LoadTiffFromFile(p.c_str(), &loaded.d, nullptr, &index, nullptr, -1, nullptr));
  EXPECT_EQ(kTiffCmykFlag | TIFF_INDEX_PACKBITS, index);
  // Compares the raw 12 * 4 = 48 bytes of each row, so the four channels must come back in the
  // same order and unconverted.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(0, std::memcmp(img.Row(y), RasterRow(&loaded.d, y), 48));
  BITMAPINFOHEADER* dib = LoadImageByExtension(p.c_str());
  ASSERT_NE(nullptr, dib);
  EXPECT_EQ(12, dib->biWidth);
  // The caller owns the returned DIB and releases it with free.
  std::free(dib);
}

}  // namespace
