/*
 * Checks the GIF reader and writer against giflib in both directions: files saved here are decoded
 * by giflib, and files giflib writes are loaded here, with pixels compared index by index. Where
 * giflib cannot make the wanted input, a finished file is read back as bytes, patched at known
 * offsets and written again. Those offsets rest on the GIF layout: a 6-byte signature, a 7-byte
 * screen descriptor, then a global colour table of 3 bytes per entry, so blocks start at 13 plus
 * the table size. The version and comment set through SetGifVersion outlive the call, so the test
 * that changes them also puts them back.
 */
#include "ImageTestUtil.h"
#include "image/GifCodec.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

using imgtest::Image;

namespace {

// The first image of a file as giflib decodes it. A transparent value of -1 means that no colour
// is named, and rgb holds three bytes per entry, red first.
struct GiflibImage {
  int w = 0, h = 0, interlace = 0, transparent = -1;
  std::vector<uint8_t> pixels;  // top row first, one index per pixel
  std::vector<uint8_t> rgb;     // colour table in effect
};

// DGifSlurp decodes the whole file and puts interlaced rows back in picture order, so pixels
// compare row by row whatever the interlace flag. False means the file did not open, did not
// decode or held no image.
bool GiflibRead(const std::u16string& path, GiflibImage* out) {
  int err = 0;
  GifFileType* gif = DGifOpenFileName(imgtest::ToPath(path).c_str(), &err);
  if (!gif) return false;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    DGifCloseFile(gif, &err);
    return false;
  }
  const SavedImage& im = gif->SavedImages[0];
  out->w = im.ImageDesc.Width;
  out->h = im.ImageDesc.Height;
  out->interlace = im.ImageDesc.Interlace;
  out->pixels.assign(im.RasterBits, im.RasterBits + out->w * out->h);
  // A table local to the image takes precedence over the global one; with neither, rgb stays
  // empty.
  const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
  for (int i = 0; map && i < map->ColorCount; ++i)
    out->rgb.insert(out->rgb.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  GraphicsControlBlock gcb;
  // Without a control extension this call fails and transparent keeps its -1.
  if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) out->transparent = gcb.TransparentColor;
  // Closing frees the raster and the tables, so what is needed has been copied out by now.
  DGifCloseFile(gif, &err);
  return true;
}

// giflib writes a GIF of the given rows (top row first) and colour table.
void GiflibWrite(const std::u16string& path, int w, int h, const std::vector<uint8_t>& pixels, int tableBits,
                 bool interlace, int transparent = -1, bool withTable = true, int images = 1) {
  int err = 0;
  GifFileType* gif = EGifOpenFileName(imgtest::ToPath(path).c_str(), false, &err);
  ASSERT_NE(gif, nullptr);
  ColorMapObject* map = nullptr;
  if (withTable) {
    map = GifMakeMapObject(1 << tableBits, nullptr);
    // Three different factors let a test tell the channels apart: entry 1 is red 3, green 5, blue
    // 7, and entry 5 is 15, 25, 35.
    for (int i = 0; i < (1 << tableBits); ++i) map->Colors[i] = {uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7)};
  }
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, tableBits, 0, map);
  for (int n = 0; n < images; ++n) {
    if (transparent >= 0) {
      GraphicsControlBlock gcb{0, false, 0, transparent};
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, w, h, interlace, nullptr);
    std::vector<uint8_t> line(w);
    // EGifPutLine stores rows in the order it is given them, so interlacing has to be done here.
    // With 19 rows the passes send 0, 8, 16, then 4, 12, then 2, 6, 10, 14, 18, then the odd rows.
    for (int pass = 0, s = 0; pass < (interlace ? 4 : 1); ++pass) {
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int y = interlace ? start[pass] : 0; y < h; y += interlace ? step[pass] : 1, ++s) {
        // Adding the image number makes later images differ from the first (index 3 becomes 4 in
        // the second), and the mask keeps the sum inside the table.
        for (int x = 0; x < w; ++x) line[x] = static_cast<uint8_t>(pixels[y * w + x] + n) & ((1 << tableBits) - 1);
        EGifPutLine(gif, line.data(), w);
      }
    }
  }
  EGifCloseFile(gif, &err);
  if (map) GifFreeMapObject(map);
}

// Reads one palette index from a packed row, y counted from the top. The leftmost pixel sits in
// the highest bits: at 1 bit, x = 10 is bit 5 of byte 1; at 4 bits, an even x is the high half of
// its byte.
int Index(const RASTERDESC& d, int x, int y) {
  const BYTE* r = RasterRow(&d, y);
  if (d.lpHeader->biBitCount == 1) return (r[x / 8] >> (7 - x % 8)) & 1;
  if (d.lpHeader->biBitCount == 4) return (x & 1) ? r[x / 2] & 15 : r[x / 2] >> 4;
  return r[x];
}

}  // namespace

TEST(GifCodec, OurFilesDecodeWithGiflibAtEveryDepth) {
  std::mt19937 rng(11);
  for (int bits : {1, 4, 8}) {
    for (int flags : {0, GIF_INTERLACE}) {
      SCOPED_TRACE(testing::Message() << bits << " bits flags " << flags);
      // A width of 37 fills no whole number of bytes at 1 or 4 bits: at 1 bit a row needs five
      // bytes with three bits spare. The fill below randomises the spare bits too, so they must
      // not reach the decoded picture.
      Image img(37, 29, bits);
      for (int y = 0; y < 29; ++y)
        for (uint32_t i = 0; i < img.d.nRowBytes; ++i) img.Row(y)[i] = static_cast<BYTE>(rng() % (bits == 8 ? 64 : 256));
      img.d.lpPalette[1] = RGBQUAD{10, 20, 30, 0};
      const std::u16string path = imgtest::TempPath("ours.gif");
      ASSERT_EQ(SaveGifToFile(path.c_str(), img.Dib(), nullptr, flags, 0), 0);
      GiflibImage g;
      ASSERT_TRUE(GiflibRead(path, &g));
      EXPECT_EQ(g.interlace, flags & 1);
      // Three bytes for each of 2^bits entries: 6, 48 or 768.
      ASSERT_EQ(g.rgb.size(), 3u << bits);
      // RGBQUAD lists blue first and the file red first, so {10, 20, 30} comes back as 30, 20, 10
      // from byte 3 on.
      EXPECT_EQ(g.rgb[3], 30);
      EXPECT_EQ(g.rgb[5], 10);
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(g.pixels[y * 37 + x], Index(img.d, x, y)) << x << "," << y;
      const auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    }
  }
}

// GIF codes end at 12 bits, which gives 4096 table entries. 60,000 random pixels hold few repeated
// strings, so the table fills many times over and the encoder has to start it afresh each time;
// both giflib and our own reader must follow.
TEST(GifCodec, LongNoisyImageRestartsTheTableAndStaysReadable) {
  Image img(300, 200, 8);
  std::mt19937 rng(2);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) img.Row(y)[x] = static_cast<BYTE>(rng());
  const std::u16string path = imgtest::TempPath("long.gif");
  ASSERT_EQ(SaveGifToFile(path.c_str(), img.Dib(), nullptr, 0, 0), 0);
  GiflibImage g;
  ASSERT_TRUE(GiflibRead(path, &g));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(g.pixels[y * 300 + x], img.Row(y)[x]);
  RASTERDESC d;
  ASSERT_EQ(LoadGifFromFile(path.c_str(), &d, nullptr, nullptr), 0);
  for (int y = 0; y < 200; ++y) ASSERT_EQ(std::memcmp(RasterRow(&d, y), img.Row(y), 300), 0);
  RasterFreeImage(&d);
}

TEST(GifCodec, GiflibFilesLoadWithTheirTablesAndRows) {
  std::mt19937 rng(4);
  for (int tableBits : {1, 2, 4, 8}) {
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << tableBits << " table bits interlace " << interlace);
      const int w = 23, h = 19;
      std::vector<uint8_t> px(w * h);
      for (auto& p : px) p = static_cast<uint8_t>(rng() % (1 << tableBits));
      const std::u16string path = imgtest::TempPath("theirs.gif");
      GiflibWrite(path, w, h, px, tableBits, interlace);
      RASTERDESC d;
      ASSERT_EQ(LoadGifFromFile(path.c_str(), &d, nullptr, nullptr), 0);
      // A two-entry table loads as a 1-bit picture, larger ones as 8-bit, even where 2 or 4 bits
      // would do.
      EXPECT_EQ(d.lpHeader->biBitCount, tableBits == 1 ? 1 : 8);
      if (tableBits > 1) {
        EXPECT_EQ(d.nColors, 1 << tableBits);
      }
      EXPECT_EQ(d.lpPalette[1].rgbBlue, 7);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(Index(d, x, y), px[y * w + x]) << x << "," << y;
      RasterFreeImage(&d);
    }
  }
}

TEST(GifCodec, TransparencyAnimationAndMissingTables) {
  std::vector<uint8_t> px(16, 3);
  const std::u16string path = imgtest::TempPath("t.gif");
  GiflibWrite(path, 4, 4, px, 4, false, 5, true, 2);
  RASTERDESC d;
  COLORREF t = 0;
  ASSERT_EQ(LoadGifFromFile(path.c_str(), &d, nullptr, &t), 0);
  EXPECT_EQ(t, RGB(15, 25, 35));
  EXPECT_EQ(Index(d, 0, 0), 3);  // the first image only
  RasterFreeImage(&d);

  // A control extension whose transparency flag is clear names no colour,
  // whatever its index byte; the image's left and top offsets are not used.
  {
    auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
    size_t gce = 0;
    // Finds the graphic control extension by its introducer, label and block size. From there,
    // byte 3 holds the flags, byte 6 the transparent index, byte 7 the terminator, and byte 8
    // starts the image descriptor.
    for (size_t i = 0; i + 8 < bytes.size() && !gce; ++i)
      if (bytes[i] == 0x21 && bytes[i + 1] == 0xF9 && bytes[i + 2] == 0x04) gce = i;
    ASSERT_NE(gce, 0u);
    ASSERT_EQ(bytes[gce + 6], 5);
    ASSERT_EQ(bytes[gce + 8], ',');
    // Clears the transparency flag, the lowest bit, while index 5 stays in place, so a reader
    // going by the index alone would still report a colour.
    bytes[gce + 3] &= 0xFE;
    bytes[gce + 9] = 3;   // left
    bytes[gce + 11] = 2;  // top
    imgtest::WriteFileBytes(imgtest::ToPath(path), bytes);
    t = 0;
    ASSERT_EQ(LoadGifFromFile(path.c_str(), &d, nullptr, &t), 0);
    EXPECT_EQ(t, 0xFFFFFFFFu);
    EXPECT_EQ(RasterRegionWidth(&d), 4);
    EXPECT_EQ(Index(d, 0, 0), 3);
    GifInfo info;
    ASSERT_EQ(GetGifInfo(path.c_str(), &info), 0);
    EXPECT_EQ(info.transparentIndex, -1);
    RasterFreeImage(&d);
  }

  // No table at all: our own file with its global table taken out.
  Image img(4, 4, 8);
  ASSERT_EQ(SaveGifToFile(path.c_str(), img.Dib(), nullptr, 0, 0), 0);
  auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
  // The top bit of byte 10 announces the global table. Flag and 768 table bytes must go together,
  // or the blocks after the header would be read from the wrong place.
  bytes[10] &= 0x7F;
  bytes.erase(bytes.begin() + 13, bytes.begin() + 13 + 768);
  imgtest::WriteFileBytes(imgtest::ToPath(path), bytes);
  ASSERT_EQ(LoadGifFromFile(path.c_str(), &d, nullptr, &t), 0);
  EXPECT_EQ(t, 0xFFFFFFFFu);
  EXPECT_EQ(d.nFlags, 1u);  // grey ramp
  EXPECT_EQ(d.lpPalette[200].rgbRed, 200);
  RasterFreeImage(&d);
}

TEST(GifCodec, WriterHeaderBytes) {
  Image img(4, 2, 8);
  const std::u16string path = imgtest::TempPath("h.gif");
  // An 8-bit picture has indices 0 to 255, so 256 is refused.
  EXPECT_EQ(SaveGifToFile(path.c_str(), img.Dib(), nullptr, GIF_TRANSPARENT, 256), -5);
  ASSERT_EQ(SaveGifToFile(path.c_str(), img.Dib(), nullptr, GIF_TRANSPARENT, 5), 0);
  auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  const std::vector<uint8_t> gce = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x05, 0x00, ','};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13 + 768, bytes.begin() + 13 + 768 + 9), gce);

  Image four(4, 2, 4);
  ASSERT_EQ(SaveGifToFile(path.c_str(), four.Dib(), nullptr, 0, 0), 0);
  bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
  EXPECT_EQ(bytes[10], 0xF3);  // 16-entry table
  EXPECT_EQ(bytes[13 + 48 + 10], 4);  // minimum code size

  Image one(4, 2, 1);
  ASSERT_EQ(SaveGifToFile(path.c_str(), one.Dib(), nullptr, 0, 0), 0);
  bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
  // The low three bits give the table size as 2^(n+1): 0 here means two entries, as 3 meant
  // sixteen above.
  EXPECT_EQ(bytes[10], 0xF0);
  // The byte follows 6 table bytes and the 10-byte image descriptor. GIF allows no minimum code
  // size below 2, even for 1-bit pixels.
  EXPECT_EQ(bytes[13 + 6 + 10], 2);

  Image rgb(4, 2, 24);
  const std::u16string none = imgtest::TempPath("none.gif");
  EXPECT_EQ(SaveGifToFile(none.c_str(), rgb.Dib(), nullptr, 0, 0), -26);
  EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(none)));
}

TEST(GifCodec, CommentsAndJunkBetweenBlocks) {
  Image img(3, 3, 8);
  const std::u16string path = imgtest::TempPath("c.gif");
  SetGifVersion(89, "made here");
  ASSERT_EQ(SaveGifToFile(path.c_str(), img.Dib(), nullptr, 0, 0), 0);
  char buf[64];
  EXPECT_EQ(GetGifComment(path.c_str(), buf, sizeof(buf)), 9);
  EXPECT_STREQ(buf, "made here");
  // With no buffer the call still returns the comment's length.
  EXPECT_EQ(GetGifComment(path.c_str(), nullptr, 0), 9);
  ASSERT_EQ(SaveGifToFile(path.c_str(), img.Dib(), nullptr, 0, 0), 0);  // the comment went with the last file
  EXPECT_EQ(GetGifComment(path.c_str(), buf, sizeof(buf)), 0);
  SetGifVersion(87, nullptr);

  auto bytes = imgtest::ReadFileBytes(imgtest::ToPath(path));
  // 0x55 starts no GIF block, so the scan has to step over these bytes until it meets the image
  // descriptor.
  bytes.insert(bytes.begin() + 13 + 768, 300, 0x55);  // junk before the image descriptor
  imgtest::WriteFileBytes(imgtest::ToPath(path), bytes);
  GifInfo info;
  ASSERT_EQ(GetGifInfo(path.c_str(), &info), 0);
  EXPECT_EQ(info.width, 3);
  RASTERDESC d;
  EXPECT_EQ(LoadGifFromFile(path.c_str(), &d, nullptr, nullptr), 0);
  RasterFreeImage(&d);

  // Of two comments before the image the scan keeps the last one it met.
  const uint8_t comments[] = {'!', 0xFE, 3, 'o', 'n', 'e', 0, '!', 0xFE, 3, 't', 'w', 'o', 0};
  bytes.insert(bytes.begin() + 13 + 768, std::begin(comments), std::end(comments));
  imgtest::WriteFileBytes(imgtest::ToPath(path), bytes);
  EXPECT_EQ(GetGifComment(path.c_str(), buf, sizeof(buf)), 3);
  EXPECT_STREQ(buf, "two");
}

TEST(GifCodec, BrokenFiles) {
  const std::u16string path = imgtest::TempPath("b.gif");
  imgtest::WriteFileBytes(imgtest::ToPath(path), {'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
  RASTERDESC d;
  // The same bad signature gives -4 from the loader and -17 from GetGifInfo.
  EXPECT_EQ(LoadGifFromFile(path.c_str(), &d, nullptr, nullptr), -4);
  GifInfo info;
  EXPECT_EQ(GetGifInfo(path.c_str(), &info), -17);
  imgtest::WriteFileBytes(imgtest::ToPath(path), {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});
  EXPECT_EQ(GetGifInfo(path.c_str(), &info), -17);  // no image descriptor
  // An image whose code stream names a code beyond the table.
  imgtest::WriteFileBytes(imgtest::ToPath(path), {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255,
                                                  255, ',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x3F, 0x00, 0, ';'});
  // With a minimum code size of 2, codes start 3 bits wide, 4 is clear, 5 is end and 6 is the
  // first free one. The low three bits of 0x3F give 7, which nothing has defined.
  EXPECT_EQ(LoadGifFromFile(path.c_str(), &d, nullptr, nullptr), -17);
  RasterFreeImage(&d);
}

// The file's sizes are 16-bit: 65,535 pixels a side is written (and giflib
// reads it back at that size), 65,536 is refused with no file left.
TEST(GifCodec, RegionsWiderOrHigherThan65535AreRefused) {
  const struct {
    int w, h, rc;
  } cases[] = {{65535, 1, 0}, {65536, 1, -1}, {1, 65535, 0}, {1, 65536, -1}};
  for (const auto& c : cases) {
    Image img(c.w, c.h, 8);
    const std::u16string path = imgtest::TempPath("size.gif");
    // The cases share one file name, so the file of an accepted size must go first, or the check
    // that a refused save leaves nothing would find it.
    std::filesystem::remove(imgtest::ToPath(path));
    EXPECT_EQ(SaveGifToFile(path.c_str(), img.Dib(), nullptr, 0, 0), c.rc) << c.w << " x " << c.h;
    GiflibImage read;
    if (c.rc == 0) {
      ASSERT_TRUE(GiflibRead(path, &read)) << c.w << " x " << c.h;
      EXPECT_EQ(read.w, c.w);
      EXPECT_EQ(read.h, c.h);
    } else {
      EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(path))) << c.w << " x " << c.h;
    }
  }
}
