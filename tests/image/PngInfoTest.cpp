#include "ImageTestUtil.h"
#include "image/PngCodec.h"
#include "util/HxEncoding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace {

// Inserts a chunk (with its CRC) right after IHDR.
std::vector<uint8_t> Insert(std::vector<uint8_t> png, const char* type, const std::string& data, bool badCrc = false) {
  std::vector<uint8_t> c;
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(n >> (24 - 8 * i)));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  uLong crc = crc32(0, c.data() + 4, n + 4);
  if (badCrc) crc ^= 1;
  for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
  png.insert(png.begin() + 33, c.begin(), c.end());
  return png;
}

std::vector<uint8_t> PalettePng() {
  std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>{0, 1, 2, 3, 9});
  std::vector<uint8_t> plte;
  for (int i = 0; i < 10; ++i) plte.insert(plte.end(), {uint8_t(10 * i), uint8_t(10 * i + 1), uint8_t(10 * i + 2)});
  const std::vector<uint8_t> trns = {255, 200, 90, 40, 255, 255, 255, 40};
  return imgtest::LibpngEncode(5, 3, 3, 8, false, rows, plte, trns);
}

std::vector<uint8_t> Rgb16Png() {
  std::vector<std::vector<uint8_t>> rows(2, std::vector<uint8_t>(4 * 6, 7));
  const std::vector<uint8_t> trns = {1, 2, 3, 4, 5, 6};  // 258, 772, 1286
  return imgtest::LibpngEncode(4, 2, 2, 16, true, rows, {}, trns);
}

}  // namespace

TEST(PngInfo, PaletteFileRecordAndPaletteAgreeOverEverySource) {
  const std::vector<uint8_t> png = Insert(PalettePng(), "pHYs", std::string("\0\0\x0b\xb8\0\0\x0f\xa0\x01", 9));
  const std::u16string path = imgtest::TempPath("info-palette.png");
  imgtest::WriteFileBytes(imgtest::ToPath(path), png);

  PNGINFO mem{}, wide{}, narrow{};
  ASSERT_EQ(GetPngInfoMemory(png.data(), png.size(), &mem), 0);
  EXPECT_EQ(mem.width, 5);
  EXPECT_EQ(mem.height, 3);
  EXPECT_EQ(mem.bitDepth, 8);
  EXPECT_EQ(mem.dibBits, 8);
  EXPECT_EQ(mem.colourType, 3);
  EXPECT_EQ(mem.interlace, 0);
  EXPECT_EQ(mem.combination, 10);
  EXPECT_EQ(mem.samples, 1);
  EXPECT_EQ(mem.bitsPerPixel, 8);
  EXPECT_EQ(mem.rowBytes, 5);
  EXPECT_EQ(mem.trnsSeen, 1);
  EXPECT_EQ(mem.trns[0], 3);  // first of the two smallest alphas (3 and 7)
  EXPECT_EQ(mem.trnsLength, 1);
  EXPECT_EQ(mem.physX, 3000u);
  EXPECT_EQ(mem.physY, 4000u);
  EXPECT_EQ(mem.physUnit, 1u);

  ASSERT_EQ(GetPngInfo(path.c_str(), &wide), 0);
  const std::string narrowPath = HxToString(path.c_str(), 65001);
  ASSERT_EQ(GetPngInfoA(narrowPath.c_str(), &narrow), 0);
  EXPECT_EQ(std::memcmp(&mem, &wide, sizeof(mem)), 0);
  EXPECT_EQ(std::memcmp(&mem, &narrow, sizeof(mem)), 0);

  RGBQUAD pal[256];
  for (auto* get : {+[](const std::u16string& p, const std::vector<uint8_t>&, RGBQUAD* q) {
                      return GetPngPalette(p.c_str(), q);
                    },
                    +[](const std::u16string& p, const std::vector<uint8_t>&, RGBQUAD* q) {
                      return GetPngPaletteA(HxToString(p.c_str(), 65001).c_str(), q);
                    },
                    +[](const std::u16string&, const std::vector<uint8_t>& b, RGBQUAD* q) {
                      return GetPngPaletteMemory(b.data(), b.size(), q);
                    }}) {
    std::memset(pal, 0xEE, sizeof(pal));
    ASSERT_EQ(get(path, png, pal), 10);
    EXPECT_EQ(pal[4].rgbRed, 40);
    EXPECT_EQ(pal[4].rgbGreen, 41);
    EXPECT_EQ(pal[4].rgbBlue, 42);
    EXPECT_EQ(pal[4].rgbReserved, 0);
    EXPECT_EQ(pal[10].rgbRed, 0xEE);  // entries past the PLTE are untouched
  }
}

TEST(PngInfo, SixteenBitRgbRecord) {
  const std::vector<uint8_t> png = Rgb16Png();
  PNGINFO info{};
  ASSERT_EQ(GetPngInfoMemory(png.data(), png.size(), &info), 0);
  EXPECT_EQ(info.combination, 6);
  EXPECT_EQ(info.dibBits, 24);
  EXPECT_EQ(info.interlace, 1);
  EXPECT_EQ(info.samples, 3);
  EXPECT_EQ(info.bitsPerPixel, 48);
  EXPECT_EQ(info.rowBytes, 24);
  EXPECT_EQ(info.trnsLength, 6);
  uint16_t v[3];
  std::memcpy(v, info.trns, sizeof(v));
  EXPECT_EQ(v[0], 258);
  EXPECT_EQ(v[1], 772);
  EXPECT_EQ(v[2], 1286);
  RGBQUAD pal[256];
  EXPECT_EQ(GetPngPaletteMemory(png.data(), png.size(), pal), 0);
}

TEST(PngInfo, BadSourcesGiveTheirCodes) {
  PNGINFO info{};
  RGBQUAD pal[256];
  const std::u16string missing = imgtest::TempPath("info-none.png");
  EXPECT_EQ(GetPngInfo(missing.c_str(), &info), -4);
  EXPECT_EQ(GetPngInfoA(HxToString(missing.c_str(), 65001).c_str(), &info), -4);
  EXPECT_EQ(GetPngInfoA(nullptr, &info), -4);
  EXPECT_EQ(GetPngPalette(missing.c_str(), pal), -4);
  EXPECT_EQ(GetPngInfoMemory(nullptr, 10, &info), -4);

  std::vector<uint8_t> png = PalettePng();
  png[7] ^= 0xFF;
  EXPECT_EQ(GetPngInfoMemory(png.data(), png.size(), &info), -63);
  EXPECT_EQ(GetPngError(), -110);
  png = PalettePng();
  png.resize(40);
  EXPECT_EQ(GetPngPaletteMemory(png.data(), png.size(), pal), -63);
  EXPECT_EQ(GetPngError(), -113);
}

TEST(PngText, FindsTheTextOfItsKeyword) {
  const std::string longText(300, 'x');
  std::vector<uint8_t> png = Insert(PalettePng(), "tEXt", std::string("Title\0Map of the river", 22));
  png = Insert(png, "tEXt", std::string("Comment\0", 8) + longText);
  png = Insert(png, "tEXt", std::string("Title\0Second", 12));  // comes first in the file

  char buf[400];
  EXPECT_EQ(GetPngTextMemory(png.data(), png.size(), "Title", nullptr, 0), 7);
  EXPECT_EQ(GetPngTextMemory(png.data(), png.size(), "Title", buf, sizeof(buf)), 7);
  EXPECT_STREQ(buf, "Second");
  EXPECT_EQ(GetPngTextMemory(png.data(), png.size(), "Comment", buf, sizeof(buf)), 301);
  EXPECT_EQ(std::string(buf), longText);
  EXPECT_EQ(GetPngTextMemory(png.data(), png.size(), "Comment", buf, 4), 301);
  EXPECT_STREQ(buf, "xxx");

  struct Miss {
    const char* keyword;
  } misses[] = {{"Tit"}, {"Titles"}, {"title"}, {"Author"}, {nullptr}};
  for (const Miss& m : misses) {
    std::strcpy(buf, "old");
    EXPECT_EQ(GetPngTextMemory(png.data(), png.size(), m.keyword, buf, sizeof(buf)), 0) << (m.keyword ? m.keyword : "null");
    EXPECT_STREQ(buf, "");
  }

  const std::u16string path = imgtest::TempPath("text.png");
  imgtest::WriteFileBytes(imgtest::ToPath(path), png);
  EXPECT_EQ(GetPngText(path.c_str(), "Title", buf, sizeof(buf)), 7);
  EXPECT_STREQ(buf, "Second");
  const std::u16string missing = imgtest::TempPath("text-none.png");
  EXPECT_EQ(GetPngText(missing.c_str(), "Title", buf, sizeof(buf)), -4);
}

TEST(PngText, EmptyTextAndCorruptChunks) {
  std::vector<uint8_t> png = Insert(PalettePng(), "tEXt", std::string("Empty\0", 6));
  char buf[8] = "old";
  EXPECT_EQ(GetPngTextMemory(png.data(), png.size(), "Empty", buf, sizeof(buf)), 1);
  EXPECT_STREQ(buf, "");

  png = Insert(PalettePng(), "tEXt", std::string("Title\0abc", 9), true);
  EXPECT_EQ(GetPngTextMemory(png.data(), png.size(), "Title", buf, sizeof(buf)), -63);
  EXPECT_EQ(GetPngError(), -111);
  // A keyword with no terminating zero matches nothing.
  png = Insert(PalettePng(), "tEXt", "Title");
  EXPECT_EQ(GetPngTextMemory(png.data(), png.size(), "Title", buf, sizeof(buf)), 0);
}
