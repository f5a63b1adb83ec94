#include "ImageTestUtil.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <random>

using imgtest::Image;

namespace {

struct Decoded {
  RASTERDESC d{};
  uint32_t trans = 0;
  int rc = 0;
  ~Decoded() { RasterFreeImage(&d); }
};

void Decode(const std::vector<uint8_t>& png, Decoded* out) {
  out->rc = LoadPngFromMemory(png.data(), png.size(), &out->d, &out->trans, nullptr);
}

// Sample k of a packed PNG row.
int Sample(const std::vector<uint8_t>& row, int k, int depth) {
  if (depth == 16) return (row[2 * k] << 8) | row[2 * k + 1];
  if (depth == 8) return row[k];
  const int bit = k * depth;
  return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
}

// The DIB pixel at (x, y) as one number: bytes little-endian, or the index/bit.
uint32_t DibPixel(const RASTERDESC& d, int x, int y) {
  const BYTE* r = RasterRow(&d, y);
  switch (d.lpHeader->biBitCount) {
    case 1: return (r[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (x & 1) ? r[x / 2] & 15 : r[x / 2] >> 4;
    case 8: return r[x];
    case 24: return r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16);
    default: return r[4 * x] | (r[4 * x + 1] << 8) | (r[4 * x + 2] << 16) | (uint32_t(r[4 * x + 3]) << 24);
  }
}

uint32_t Bgra(int r, int g, int b, int a) {
  if (a < 16) r = g = b = 254;
  return uint32_t(b) | (g << 8) | (r << 16) | (uint32_t(a) << 24);
}

// What the reader must make of sample values of pixel x of a PNG row.
uint32_t Expected(int type, int depth, const std::vector<uint8_t>& row, int x) {
  const int hi = depth == 16 ? 8 : 0;
  auto s = [&](int i) { return Sample(row, x * (type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1) + i, depth) >> hi; };
  switch (type) {
    case 0: return depth == 2 ? s(0) * 85 : s(0);
    case 3: return s(0);
    case 2: return uint32_t(s(2)) | (s(1) << 8) | (s(0) << 16);
    case 4: return depth == 8 ? uint32_t(s(0)) | (s(0) << 8) | (s(0) << 16) | (uint32_t(s(1)) << 24) : s(0);
    default: return Bgra(s(0), s(1), s(2), s(3));
  }
}

struct Combo {
  int type, depth, dibBits;
};
const Combo kAll[] = {{0, 1, 1},  {0, 2, 8},  {0, 4, 4},  {0, 8, 8},  {0, 16, 8}, {2, 8, 24}, {2, 16, 24}, {3, 1, 1},
                      {3, 2, 8},  {3, 4, 4},  {3, 8, 8},  {4, 8, 32}, {4, 16, 8}, {6, 8, 32}, {6, 16, 32}};

std::vector<std::vector<uint8_t>> RandomRows(int w, int h, int type, int depth, std::mt19937& rng) {
  const int spp = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  const int rowBytes = (w * spp * depth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(rowBytes));
  for (auto& r : rows)
    for (auto& b : r) b = static_cast<uint8_t>(rng());
  if (type == 6 || type == 4) {  // some alphas below 16 to show the alpha rule
    for (auto& r : rows)
      if (depth == 8) r[spp - 1] = 10;
  }
  return rows;
}

}  // namespace

TEST(PngReader, EveryCombinationWrittenByLibpngDecodesToTheSamePixels) {
  std::mt19937 rng(5);
  for (const Combo& c : kAll) {
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " depth " << c.depth << " interlace " << interlace);
      const int w = 13, h = 11;
      auto rows = RandomRows(w, h, c.type, c.depth, rng);
      std::vector<uint8_t> plte;
      if (c.type == 3)
        for (int i = 0; i < (1 << c.depth) * 3; ++i) plte.push_back(static_cast<uint8_t>(i * 7));
      const auto png = imgtest::LibpngEncode(w, h, c.type, c.depth, interlace, rows, plte);
      ASSERT_FALSE(png.empty());
      Decoded out;
      Decode(png, &out);
      ASSERT_EQ(out.rc, 0) << GetPngError();
      ASSERT_EQ(out.d.lpHeader->biBitCount, c.dibBits);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(DibPixel(out.d, x, y), Expected(c.type, c.depth, rows[y], x)) << x << "," << y;
      if (c.type == 3) {
        EXPECT_EQ(out.d.nColors, 1 << c.depth);
        EXPECT_EQ(out.d.lpPalette[1].rgbRed, 21);
        EXPECT_EQ(out.d.lpPalette[1].rgbBlue, 35);
      }
    }
  }
}

TEST(PngReader, EveryFilterOfLibpngDecodesToTheSamePixels) {
  std::mt19937 rng(11);
  const Combo byteCombos[] = {{0, 8, 8}, {0, 16, 8}, {2, 8, 24}, {2, 16, 24}, {4, 8, 32}, {4, 16, 8}, {6, 8, 32}, {6, 16, 32}};
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
  for (const Combo& c : byteCombos)
    for (int filter : filters)
      for (bool interlace : {false, true}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " depth " << c.depth << " filter " << filter);
        const int w = 37, h = 9;
        auto rows = RandomRows(w, h, c.type, c.depth, rng);
        // Gentle slopes with a little noise: the predictors all come into play.
        for (int y = 0; y < h; ++y)
          for (size_t i = 0; i < rows[y].size(); ++i)
            if ((y + int(i) / 16) % 3) rows[y][i] = uint8_t(3 * y + int(i) / 4 + int(rng() % 4));
        const auto png = imgtest::LibpngEncode(w, h, c.type, c.depth, interlace, rows, {}, {}, filter);
        ASSERT_FALSE(png.empty());
        Decoded out;
        Decode(png, &out);
        ASSERT_EQ(out.rc, 0) << GetPngError();
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(DibPixel(out.d, x, y), Expected(c.type, c.depth, rows[y], x)) << x << "," << y;
      }
}

TEST(PngReader, GreyRampsAndPaletteCounts) {
  std::vector<std::vector<uint8_t>> rows = {{0x1B}};  // 2-bit samples 0, 1, 2, 3
  Decoded g2;
  Decode(imgtest::LibpngEncode(4, 1, 0, 2, false, rows), &g2);
  ASSERT_EQ(g2.rc, 0);
  EXPECT_EQ(DibPixel(g2.d, 3, 0), 255u);
  EXPECT_EQ(g2.d.nColors, 256);
  EXPECT_EQ(g2.d.nFlags, 1u);

  Decoded g4;
  Decode(imgtest::LibpngEncode(2, 1, 0, 4, false, {{0x3C}}), &g4);
  ASSERT_EQ(g4.rc, 0);
  EXPECT_EQ(g4.d.lpHeader->biBitCount, 4);
  EXPECT_EQ(RasterRow(&g4.d, 0)[0], 0x3C);
  EXPECT_EQ(g4.d.nColors, 16);
  EXPECT_EQ(g4.d.lpPalette[15].rgbRed, 240);
  EXPECT_EQ(g4.d.nFlags, 1u);

  std::vector<uint8_t> plte(30, 50);
  std::vector<uint8_t> trns = {255, 255, 255, 9, 200, 200, 200, 9};
  Decoded p;
  Decode(imgtest::LibpngEncode(2, 1, 3, 8, false, {{1, 2}}, plte, trns), &p);
  ASSERT_EQ(p.rc, 0);
  EXPECT_EQ(p.d.nColors, 10);
  EXPECT_EQ(p.trans, 0x80000003u);
  EXPECT_EQ(p.d.nFlags, 0u);

  Decoded rgb;
  Decode(imgtest::LibpngEncode(1, 1, 2, 16, false, {{1, 2, 3, 4, 5, 6}}, {}, {1, 2, 3, 4, 5, 6}), &rgb);
  ASSERT_EQ(rgb.rc, 0);
  EXPECT_EQ(rgb.trans, 0x80000000u + 2 * 65536 + 4 * 256 + 6);

  Decoded ga;
  Decode(imgtest::LibpngEncode(1, 1, 4, 8, false, {{77, 5}}), &ga);
  ASSERT_EQ(ga.rc, 0);
  EXPECT_EQ(ga.d.lpHeader->biBitCount, 32);
  EXPECT_EQ(ga.d.lpPalette, nullptr);
  EXPECT_EQ(ga.d.nColors, 0);
  EXPECT_EQ(DibPixel(ga.d, 0, 0), 0x054D4D4Du);  // no alpha rule for grey and alpha
}

TEST(PngReader, AlphaRuleAt16) {
  Decoded a;
  Decode(imgtest::LibpngEncode(2, 1, 6, 8, false, {{1, 2, 3, 10, 1, 2, 3, 16}}), &a);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(DibPixel(a.d, 0, 0), 0x0AFEFEFEu);
  EXPECT_EQ(DibPixel(a.d, 1, 0), 0x10010203u);
}

TEST(PngReader, RoundTripsOurOwnEncoderAtEveryDepth) {
  for (int bits : {1, 4, 8, 24, 32}) {
    for (int option : {2, 3, 0}) {
      SCOPED_TRACE(testing::Message() << bits << " bits option " << option);
      Image img(19, 9, bits);
      std::mt19937 rng(bits);
      for (int y = 0; y < 9; ++y)
        for (uint32_t i = 0; i < img.d.nRowBytes; ++i) img.Row(y)[i] = static_cast<BYTE>(rng());
      if (bits == 32) {
        for (int y = 0; y < 9; ++y)
          for (int x = 0; x < 19; ++x) img.Row(y)[4 * x + 3] = 255;
      }
      if (bits == 8) img.d.lpPalette[7].rgbRed = 1;  // palette, not grey
      RASTERDESC src;
      RasterDescFromDib(img.Dib(), &src);
      std::vector<uint8_t> png;
      ASSERT_EQ(SavePngToBytes(png, img.Dib(), option, 0, nullptr), 0);
      Decoded out;
      Decode(png, &out);
      ASSERT_EQ(out.rc, 0);
      ASSERT_EQ(out.d.lpHeader->biBitCount, bits);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 19; ++x) ASSERT_EQ(DibPixel(out.d, x, y), DibPixel(src, x, y)) << x << "," << y;
      if (bits == 8) {
        EXPECT_EQ(out.d.lpPalette[7].rgbRed, 1);
      }
    }
  }
}

namespace {
std::vector<uint8_t> SmallPng() {
  std::vector<std::vector<uint8_t>> rows(20, std::vector<uint8_t>(60));
  for (int y = 0; y < 20; ++y)
    for (int i = 0; i < 60; ++i) rows[y][i] = static_cast<uint8_t>(y * 31 + i * 7);
  return imgtest::LibpngEncode(20, 20, 2, 8, false, rows);
}
void FixCrc(std::vector<uint8_t>& png, size_t chunkPos) {
  const uint32_t len = (png[chunkPos] << 24) | (png[chunkPos + 1] << 16) | (png[chunkPos + 2] << 8) | png[chunkPos + 3];
  const uLong crc = crc32(0, &png[chunkPos + 4], len + 4);
  for (int i = 0; i < 4; ++i) png[chunkPos + 8 + len + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}
std::vector<uint8_t> WithChunk(std::vector<uint8_t> png, const char* type, std::vector<uint8_t> data) {
  std::vector<uint8_t> c = {0, 0, 0, static_cast<uint8_t>(data.size())};
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  c.resize(c.size() + 4);
  png.insert(png.begin() + 33, c.begin(), c.end());  // right after IHDR
  FixCrc(png, 33);
  return png;
}
}  // namespace

TEST(PngReader, CorruptFilesGiveTheirDetailCodes) {
  const auto good = SmallPng();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int detail;
  };
  std::vector<Case> cases;
  auto sig = good;
  sig[7] ^= 1;
  cases.push_back({"signature", sig, -110});
  cases.push_back({"unknown critical", WithChunk(good, "XxXx", {1, 2}), -100});
  auto text = WithChunk(good, "tEXt", {'a', 0, 'b'});
  text[33 + 8 + 3] ^= 0xFF;
  cases.push_back({"tEXt crc", text, -111});
  auto cut = good;
  cut.resize(good.size() / 2);
  cases.push_back({"cut in IDAT", cut, -113});
  auto noEnd = good;
  noEnd.resize(good.size() - 12);
  cases.push_back({"no IEND", noEnd, -113});
  auto depth = good;
  depth[24] = 3;
  FixCrc(depth, 8);
  cases.push_back({"depth 3", depth, -103});
  auto combo = good;
  combo[25] = 3;
  combo[24] = 16;
  FixCrc(combo, 8);
  cases.push_back({"palette 16", combo, -105});
  auto zero = good;
  zero[16] = zero[17] = zero[18] = zero[19] = 0;
  FixCrc(zero, 8);
  cases.push_back({"width 0", zero, -109});
  for (const Case& c : cases) {
    Decoded out;
    Decode(c.bytes, &out);
    EXPECT_EQ(out.rc, -63) << c.name;
    EXPECT_EQ(GetPngError(), c.detail) << c.name;
  }
  Decoded ok;
  Decode(WithChunk(good, "zzZz", {1, 2, 3}), &ok);
  EXPECT_EQ(ok.rc, 0) << "ancillary unknown chunk is skipped";
}

TEST(PngReader, CorruptDeflateDataGivesAnInflateError) {
  auto png = SmallPng();
  // Damage the compressed bytes and re-seal the chunk so the CRC still holds.
  const size_t idat = 33;
  ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
  for (int i = 0; i < 6; ++i) png[idat + 10 + i] = 0xFF;
  FixCrc(png, idat);
  Decoded out;
  Decode(png, &out);
  EXPECT_EQ(out.rc, -63);
  EXPECT_TRUE(GetPngError() == -115 || GetPngError() == -112) << GetPngError();
}

TEST(PngReader, UnknownFilterByteCountsAsNone) {
  // One row, filter 7, raw samples: written by hand.
  std::vector<uint8_t> raw = {7, 10, 20, 30};
  std::vector<uint8_t> z(64);
  uLongf zn = z.size();
  ASSERT_EQ(compress(z.data(), &zn, raw.data(), raw.size()), Z_OK);
  z.resize(zn);
  std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    const size_t at = png.size();
    png.insert(png.end(), {0, 0, 0, static_cast<uint8_t>(data.size())});
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    png.resize(png.size() + 4);
    FixCrc(png, at);
  };
  chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  chunk("IDAT", z);
  chunk("IEND", {});
  Decoded out;
  Decode(png, &out);
  ASSERT_EQ(out.rc, 0);
  EXPECT_EQ(DibPixel(out.d, 0, 0), 0x0A141Eu);
}

TEST(PngReader, FilesResolutionAndMissingFiles) {
  Image img(3, 3, 24);
  const std::u16string path = imgtest::TempPath("r.png");
  SetPngResolution(5000, 6000, 1);
  ASSERT_EQ(SavePngToFile(path.c_str(), img.Dib(), nullptr, 2, 0), 0);
  int x = 0, y = 0, unit = 0;
  EXPECT_EQ(GetPngResolution(path.c_str(), &x, &y, &unit), 0);
  EXPECT_EQ(x, 5000);
  EXPECT_EQ(y, 6000);
  EXPECT_EQ(unit, 1);
  ASSERT_EQ(SavePngToFile(path.c_str(), img.Dib(), nullptr, 2, 0x40000000u), 0);
  EXPECT_EQ(GetPngResolution(path.c_str(), &x, &y, &unit), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(unit, 0);
  RASTERDESC d;
  EXPECT_EQ(LoadPngFromFile(path.c_str(), &d, nullptr, nullptr), 0);
  RasterFreeImage(&d);
  const std::u16string missing = imgtest::TempPath("none.png");
  EXPECT_EQ(LoadPngFromFile(missing.c_str(), &d, nullptr, nullptr), -4);
}
