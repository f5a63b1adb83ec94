/*
 * Saves packed DIBs as PNG or TIFF through the picture hooks, loads them back, and checks that
 * bad, damaged or oversized input is refused. MakeDib builds the sources; Palette, BottomUpPixels
 * and BitColours reduce a DIB to a form that can be compared whatever its row order or bit
 * polarity. LibTiffColours and ReadTags look at a written TIFF through libtiff itself, so an error
 * made alike in saving and loading would still show. The files live in a test folder, and the last
 * two tests also depend on a settings scope for the side cap.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/PeakMemory.h"
#include "support/PngBomb.h"
#include "util/HxTestDir.h"
#include "util/HxTestSettings.h"
#include "image/RasterPictureHooks.h"
#include "platform/win/WinTypes.h"

namespace {

// A packed bottom-up DIB (top-down with a negative height) whose pixel bytes
// count up from `seed`, so that every row differs.
std::vector<uint8_t> MakeDib(int w, int h, int bits, std::vector<RGBQUAD> palette = {}, int seed = 1) {
  // Without a palette, indexed depths get an even grey ramp from 0 to 255: two entries at 1 bit,
  // steps of 17 at 4 bits.
  if (bits <= 8 && palette.empty())
    for (int i = 0; i < (1 << bits); ++i)
      palette.push_back(RGBQUAD{static_cast<BYTE>(i * 255 / ((1 << bits) - 1)),
                                static_cast<BYTE>(i * 255 / ((1 << bits) - 1)),
                                static_cast<BYTE>(i * 255 / ((1 << bits) - 1)), 0});
  const int rows = h < 0 ? -h : h;
  const size_t stride = static_cast<size_t>((w * bits + 31) / 32 * 4);
  std::vector<uint8_t> dib(40 + palette.size() * 4 + stride * rows, 0);
  BITMAPINFOHEADER head{};
  head.biSize = 40;
  head.biWidth = w;
  // The signed height goes into the header, while the buffer size uses the positive row count.
  head.biHeight = h;
  head.biPlanes = 1;
  head.biBitCount = static_cast<WORD>(bits);
  head.biClrUsed = static_cast<DWORD>(palette.size());
  std::memcpy(dib.data(), &head, 40);
  if (!palette.empty()) std::memcpy(dib.data() + 40, palette.data(), palette.size() * 4);
  uint8_t* pixels = dib.data() + 40 + palette.size() * 4;
  // Bytes that hold pixels, without the row padding, which stays zero. A 13-pixel 1-bit row uses 2
  // of its 4 bytes, and the second is masked with 0xF8 to keep its five real pixels.
  const size_t used = static_cast<size_t>((w * bits + 7) / 8);
  for (int y = 0; y < rows; ++y)
    for (size_t x = 0; x < used; ++x) {
      uint8_t v = static_cast<uint8_t>(seed + y * 37 + x * 11);
      // Bits past the last pixel of a row are not part of the picture.
      if (x + 1 == used && (w * bits) % 8) v &= static_cast<uint8_t>(0xFF << (8 - (w * bits) % 8));
      pixels[y * stride + x] = v;
    }
  return dib;
}

// The picture as bottom-up rows, whatever the DIB's row order.
std::vector<uint8_t> BottomUpPixels(const std::vector<uint8_t>& dib) {
  BITMAPINFOHEADER head;
  // The header is copied out of the byte vector, not accessed through a cast pointer.
  std::memcpy(&head, dib.data(), 40);
  const int rows = head.biHeight < 0 ? -head.biHeight : head.biHeight;
  const size_t stride = static_cast<size_t>((head.biWidth * head.biBitCount + 31) / 32 * 4);
  const uint8_t* pixels = dib.data() + 40 + head.biClrUsed * 4;
  std::vector<uint8_t> out;
  for (int y = 0; y < rows; ++y) {
    // For a top-down DIB the order is reversed: with eight rows, output row 0 is stored row 7.
    const int source = head.biHeight < 0 ? rows - 1 - y : y;
    out.insert(out.end(), pixels + source * stride, pixels + (source + 1) * stride);
  }
  return out;
}

std::vector<uint8_t> Palette(const std::vector<uint8_t>& dib) {
  BITMAPINFOHEADER head;
  std::memcpy(&head, dib.data(), 40);
  return std::vector<uint8_t>(dib.begin() + 40, dib.begin() + 40 + head.biClrUsed * 4);
}

// The colour of every pixel of a 1-bit DIB, rows bottom-up: a black-on-white
// picture may come back with its table and its bits both inverted, which
// shows the same picture.
std::vector<uint32_t> BitColours(const std::vector<uint8_t>& dib) {
  BITMAPINFOHEADER head;
  std::memcpy(&head, dib.data(), 40);
  const std::vector<uint8_t> table = Palette(dib);
  const std::vector<uint8_t> rows = BottomUpPixels(dib);
  const size_t stride = static_cast<size_t>((head.biWidth + 31) / 32 * 4);
  std::vector<uint32_t> out;
  for (size_t y = 0; y * stride < rows.size(); ++y)
    for (int x = 0; x < head.biWidth; ++x) {
      const int bit = (rows[y * stride + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
      uint32_t colour = 0;
      // Three bytes are copied and the reserved one is left out, so tables that differ only there
      // compare equal.
      std::memcpy(&colour, table.data() + bit * 4, 3);
      out.push_back(colour);
    }
  return out;
}

// The file's pixels as libtiff reads them, rows bottom-up, as 0x00RRGGBB.
std::vector<uint32_t> LibTiffColours(const std::string& path) {
  std::vector<uint32_t> out;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return out;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  // The bottom-left orientation makes libtiff deliver the lowest row first, as BottomUpPixels
  // does. If opening or decoding fails the result stays empty and cannot match a real picture.
  if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_BOTLEFT, 0))
    for (uint32_t p : raster) out.push_back((TIFFGetR(p) << 16) | (TIFFGetG(p) << 8) | TIFFGetB(p));
  TIFFClose(tif);
  return out;
}

struct TiffTags {
  uint16_t compression = 0;
  uint16_t photometric = 0;
};

TiffTags ReadTags(const std::string& path) {
  // Both tags start at 0, and that is what a file that will not open returns.
  TiffTags tags;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return tags;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &tags.compression);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &tags.photometric);
  TIFFClose(tif);
  return tags;
}

}  // namespace

TEST(RasterPictureHooks, PicturesRoundTripInTheirFileForms) {
  const RGBQUAD black{0, 0, 0, 0}, white{255, 255, 255, 0};
  // RGBQUAD lists blue, green, red, so red has just its third value set and yellow its second and
  // third.
  const RGBQUAD red{0, 0, 255, 0}, yellow{0, 255, 255, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> dib;
    // The extension decides the file form, and one name has it in capitals.
    const char* file;
    uint16_t photometric;  // TIFF only
  } cases[] = {
      {"8-bit grey", MakeDib(7, 5, 8), "grey.png", 0},
      {"24-bit", MakeDib(9, 4, 24), "colour.png", 0},
      {"1-bit black on white", MakeDib(13, 6, 1, {black, white}), "bw.tif", PHOTOMETRIC_MINISBLACK},
      {"1-bit white on black", MakeDib(40, 3, 1, {white, black}), "wb.TIF", PHOTOMETRIC_MINISWHITE},
      {"1-bit in colours", MakeDib(70, 9, 1, {red, yellow}), "ry.tiff", PHOTOMETRIC_PALETTE},
      {"1-bit top-down", MakeDib(17, -8, 1, {black, white}), "td.tif", PHOTOMETRIC_MINISBLACK},
  };
  HxTestDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = dir.WPath(c.file);
    ASSERT_TRUE(RasterSavePicture(c.dib.data(), c.dib.size(), path));
    if (c.photometric) {
      const TiffTags tags = ReadTags(dir.Path(c.file));
      EXPECT_EQ(tags.compression, COMPRESSION_CCITTFAX4);
      EXPECT_EQ(tags.photometric, c.photometric);
      // BitColours gives 0x00RRGGBB from the table's blue, green, red bytes.
      EXPECT_EQ(LibTiffColours(dir.Path(c.file)), BitColours(c.dib));
    }
    std::vector<uint8_t> back;
    ASSERT_TRUE(RasterLoadPicture(path, back));
    ASSERT_GE(back.size(), 40u);
    BITMAPINFOHEADER want, got;
    std::memcpy(&want, c.dib.data(), 40);
    std::memcpy(&got, back.data(), 40);
    EXPECT_EQ(got.biWidth, want.biWidth);
    // Pictures come back bottom-up, so the case with height -8 returns with 8.
    EXPECT_EQ(got.biHeight, std::abs(want.biHeight));
    EXPECT_EQ(got.biBitCount, want.biBitCount);
    if (want.biBitCount == 1) {
      EXPECT_EQ(BitColours(back), BitColours(c.dib));
    } else {
      // Deeper pictures must match byte for byte, palette and padding included, since MakeDib
      // leaves the padding at zero.
      EXPECT_EQ(Palette(back), Palette(c.dib));
      EXPECT_EQ(BottomUpPixels(back), BottomUpPixels(c.dib));
    }
  }
}

TEST(RasterPictureHooks, BadPicturesAreRefusedWithoutLeavingFiles) {
  HxTestDir dir;
  // The block is 40 + 8 + 8 * 4 = 80 bytes, so the cases below offer 79, 40 and 39 of them.
  const std::vector<uint8_t> dib = MakeDib(8, 8, 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* file;
  } cases[] = {
      {"rows cut short", std::vector<uint8_t>(dib.begin(), dib.end() - 1), "short.tif"},
      {"header only", std::vector<uint8_t>(dib.begin(), dib.begin() + 40), "head.png"},
      {"no header", std::vector<uint8_t>(dib.begin(), dib.begin() + 39), "none.png"},
      {"8 bits as TIFF", MakeDib(4, 4, 8), "grey.tif"},
      {"no such folder", dib, "missing/pic.tif"},
      {"no such folder", MakeDib(4, 4, 24), "missing/pic.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(RasterSavePicture(c.bytes.data(), c.bytes.size(), dir.WPath(c.file)));
    // A refused save must not leave an empty or half-written file behind.
    EXPECT_FALSE(dir.Exists(c.file));
  }
  std::vector<uint8_t> huge = dib;
  // The height is at offset 8 of the header. At four bytes a row, 2^30 rows make 2^32 bytes, which
  // would wrap to 0 in 32-bit arithmetic and appear to fit the block.
  const LONG height = 1 << 30;
  std::memcpy(huge.data() + 8, &height, sizeof height);
  EXPECT_FALSE(RasterSavePicture(huge.data(), huge.size(), dir.WPath("huge.png")));
  EXPECT_FALSE(RasterSavePicture(nullptr, 100, dir.WPath("null.png")));

  std::vector<uint8_t> out;
  dir.Write("junk.tif", "II*\0junkjunkjunk");
  // The eight signature bytes are those of a real PNG, so the load has to fail on what follows
  // them.
  dir.Write("junk.png", "\x89PNG\r\n\x1a\nrest");
  EXPECT_FALSE(RasterLoadPicture(dir.WPath("junk.tif"), out));
  EXPECT_FALSE(RasterLoadPicture(dir.WPath("junk.png"), out));
  EXPECT_FALSE(RasterLoadPicture(dir.WPath("absent.tif"), out));
  EXPECT_FALSE(RasterLoadPicture(u"", out));
  // One vector serves all the failed loads, so none of them may leave bytes in it.
  EXPECT_TRUE(out.empty());
}

TEST(RasterPictureHooks, DamagedTiffPicturesLoadOrFailCleanly) {
  HxTestDir dir;
  const std::vector<uint8_t> dib = MakeDib(64, 32, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}});
  ASSERT_TRUE(RasterSavePicture(dib.data(), dib.size(), dir.WPath("good.tif")));
  const std::string good = dir.Read("good.tif");
  std::vector<uint8_t> out;
  // Half a file is a certain failure, unlike the random damage below, where either answer is
  // accepted.
  dir.Write("cut.tif", good.substr(0, good.size() / 2));
  EXPECT_FALSE(RasterLoadPicture(dir.WPath("cut.tif"), out));
  // Bounded random damage: every outcome is a clean answer.
  uint32_t s = 12345;
  for (int round = 0; round < 100; ++round) {
    std::string bad = good;
    for (int k = 0; k < 3; ++k) {
      s = s * 1664525u + 1013904223u;
      // Flips a single bit: the upper bits of s choose the byte, bits 4 to 6 the bit within it.
      bad[(s >> 8) % bad.size()] ^= static_cast<char>(1u << ((s >> 4) & 7));
    }
    dir.Write("bad.tif", bad);
    out.clear();
    if (RasterLoadPicture(dir.WPath("bad.tif"), out)) {
      // The smallest 1-bit result is a 40-byte header and two colours of four bytes.
      ASSERT_GE(out.size(), 48u);
      BITMAPINFOHEADER head;
      std::memcpy(&head, out.data(), sizeof head);
      // Damage may alter the dimensions, so the expected size comes from the returned header.
      // Undamaged, it would be 48 + 8 * 32 = 304 bytes.
      EXPECT_EQ(out.size(), 48u + static_cast<size_t>((head.biWidth + 31) / 32 * 4) * head.biHeight);
    }
  }
}

// A legend's, a pattern's or a label's picture larger than "SvApp"
// "StylePictureMaxSide" on a side is refused from its header, before its
// pixels are made: a file of a few hundred kilobytes may say it is 30000 x
// 30000.
TEST(RasterPictureHooks, APictureOverTheSideCapIsRefusedFromItsHeader) {
  HxTestSettingsScope settings;
  const HxTestDir& dir = settings.Dir();
  const std::vector<uint8_t> small = MakeDib(64, 48, 24);
  ASSERT_TRUE(RasterSavePicture(small.data(), small.size(), dir.WPath("small.png")));
  dir.Write("bomb.png", testpng::GreyBomb(30000, 30000));
  dir.Write("wide.png", testpng::GreyBomb(9000, 16));
  const struct {
    const char* file;
    int cap;  // 0: the default
    // The cap is inclusive and applies to the longer side: 64 x 48 passes at 64 and fails at 63.
    // One long side is enough for refusal, as 9000 x 16 shows under the default.
    bool loads;
  } cases[] = {{"small.png", 0, true}, {"small.png", 64, true}, {"small.png", 63, false},
               {"bomb.png", 0, false}, {"wide.png", 0, false},  {"wide.png", 9000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " cap " + std::to_string(c.cap));
    // Written for every case, so that the cap of the previous one does not carry over.
    HxConfWriteInt(u"SvApp", u"StylePictureMaxSide", c.cap);
    std::vector<uint8_t> out;
    EXPECT_EQ(RasterLoadPicture(dir.WPath(c.file), out), c.loads);
    EXPECT_EQ(out.empty(), !c.loads);
  }
}

// Eight such pictures loaded at once (a legend of eight entries drawn by
// eight pages) raise the process's peak by far less than one of them decoded.
TEST(RasterPictureHooks, EightOversizedPicturesAtOnceStayWithinTheBudget) {
  HxTestSettingsScope settings;
  const HxTestDir& dir = settings.Dir();
  dir.Write("bomb.png", testpng::GreyBomb(9000, 9000));  // 81 MB of pixels
  const std::u16string path = dir.WPath("bomb.png");
  const testproc::PeakGrowth peak = testproc::PeakGrowthOf(
      [&] {
        std::atomic<int> loaded{0}, ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
          threads.emplace_back([&] {
            // The threads wait for one another so that the eight loads overlap; run in turn, they
            // would not add up in the peak.
            ++ready;
            while (ready < 8) std::this_thread::yield();
            // Each thread loads into its own vector, and the two counters they share are atomic.
            std::vector<uint8_t> out;
            if (RasterLoadPicture(path, out)) ++loaded;
          });
        for (std::thread& t : threads) t.join();
        return loaded == 0;
      },
      [&] {
        // The second piece of work asks for a file that this test does not write, so the loader is
        // entered with no picture to decode.
        std::vector<uint8_t> out;
        RasterLoadPicture(dir.WPath("none.png"), out);
      });
  // Without a completed run the answer and the byte count below would mean nothing, so this one
  // ends the test.
  ASSERT_TRUE(peak.ran);
  EXPECT_TRUE(peak.answer) << "no oversized picture is decoded";
  // The bound is 41,943,040 bytes, about half of the 81,000,000 that one decoded picture takes, so
  // even a single decode would break it.
  EXPECT_LT(peak.bytes, int64_t{40} << 20) << "peak rise " << (peak.bytes >> 20) << " MiB";
}
