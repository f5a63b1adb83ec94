#include "ImageTestUtil.h"
#include "image/PngCodec.h"
#include "image/PngGlobalBlock.h"
#include "image/RasterIo.h"
#include "platform/win/WinGlobal.h"
#include "util/HxSideWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <zlib.h>

#include <sys/resource.h>

using imgtest::DibRgba;
using imgtest::FixturePicture;
using imgtest::Image;
using imgtest::MixedPicture;
using imgtest::PlainRows;
using imgtest::PngChunks;

namespace {

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

std::vector<uint8_t> Encode(const Image& img, int option, uint32_t trans = 0, const PngResolution* res = nullptr) {
  std::vector<uint8_t> png;
  EXPECT_EQ(SavePngToBytes(png, img.Dib(), option, trans, nullptr, res), 0);
  return png;
}

std::vector<std::string> Types(const std::vector<uint8_t>& png) {
  std::vector<std::string> t;
  for (const auto& c : PngChunks(png)) t.push_back(c.type);
  return t;
}

// Our 24-bit picture, as libpng sees it, equals the DIB pixel for pixel.
void ExpectSamePixels24(const Image& img, const std::vector<uint8_t>& png) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(imgtest::LibpngDecodeRgba(png, &w, &h, &rgba));
  ASSERT_EQ(w, img.Dib()->biWidth);
  ASSERT_EQ(h, img.Dib()->biHeight);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const BYTE* p = img.Row(y) + 3 * x;
      const uint8_t* q = &rgba[4 * (static_cast<size_t>(y) * w + x)];
      ASSERT_EQ(q[0], p[2]) << x << "," << y;
      ASSERT_EQ(q[1], p[1]);
      ASSERT_EQ(q[2], p[0]);
      ASSERT_EQ(q[3], 255);
    }
}

}  // namespace

TEST(PngWriter, RgbPictureHasTheChunkOrderAndFullIdats) {
  Image img(256, 256, 24);
  imgtest::FillPattern24(img);
  const auto png = Encode(img, 2);
  const auto chunks = PngChunks(png);
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[0].data[8], 8);   // depth
  EXPECT_EQ(chunks[0].data[9], 2);   // RGB
  EXPECT_EQ(chunks[0].data[12], 0);  // no interlace
  EXPECT_EQ(chunks[1].type, "pHYs");
  const std::vector<uint8_t> phys = {0, 0, 0x2E, 0x24, 0, 0, 0x2E, 0x24, 1};
  EXPECT_EQ(chunks[1].data, phys);
  for (size_t i = 2; i + 2 < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].type, "IDAT");
    EXPECT_EQ(chunks[i].data.size(), 8192u);
  }
  EXPECT_EQ(chunks.back().type, "IEND");
  for (uint8_t f : imgtest::PngFilterBytes(png, 256 * 3, 256)) ASSERT_EQ(f, 0);
  ExpectSamePixels24(img, png);
}

TEST(PngWriter, EveryOptionDecodesToTheSamePixelsWithLibpng) {
  Image img(37, 23, 24);
  imgtest::FillPattern24(img, 7);
  for (int option : {0, 1, 2, 3, 4, 6, 8, 10, 12}) {
    SCOPED_TRACE(option);
    const auto png = Encode(img, option);
    EXPECT_EQ(PngChunks(png)[0].data[12], option & 1);
    ExpectSamePixels24(img, png);
  }
}

TEST(PngWriter, AdaptiveFilterChoosesPerRowButPaletteImagesUseNone) {
  Image img(64, 16, 24);
  imgtest::FillPattern24(img, 3);
  auto filters = imgtest::PngFilterBytes(Encode(img, 0), 64 * 3, 16);
  ASSERT_EQ(filters.size(), 16u);
  bool someFiltered = false;
  for (uint8_t f : filters) someFiltered |= f != 0;
  EXPECT_TRUE(someFiltered);
  for (uint8_t f : imgtest::PngFilterBytes(Encode(img, 10), 64 * 3, 16)) EXPECT_EQ(f, 4);

  Image pal(64, 16, 8);
  imgtest::FillPattern8(pal);
  pal.d.lpPalette[3] = RGBQUAD{1, 2, 3, 0};  // no longer a grey ramp
  RASTERDESC d;
  RasterDescFromDib(pal.Dib(), &d);
  ASSERT_EQ(d.nFlags, 0u);
  for (uint8_t f : imgtest::PngFilterBytes(Encode(pal, 0), 64, 16)) EXPECT_EQ(f, 0);
}

TEST(PngWriter, OneByOneInterlacedWritesOnlyTheFirstPass) {
  Image img(1, 1, 24);
  img.Row(0)[0] = 9;
  const auto png = Encode(img, 3);
  ExpectSamePixels24(img, png);
  std::vector<uint8_t> z;
  for (const auto& c : PngChunks(png))
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  std::vector<uint8_t> raw(64);
  uLongf n = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &n, z.data(), z.size()), Z_OK);
  EXPECT_EQ(n, 4u);  // filter byte and one pixel
}

TEST(PngWriter, TransparencyChunks) {
  Image rgb(4, 4, 24);
  auto chunks = PngChunks(Encode(rgb, 2, 0x80FF00FFu));
  ASSERT_EQ(chunks[1].type, "tRNS");
  EXPECT_EQ(chunks[1].data, (std::vector<uint8_t>{0, 255, 0, 0, 0, 255}));

  Image pal(4, 4, 8);
  pal.d.lpPalette[0].rgbRed = 9;
  chunks = PngChunks(Encode(pal, 2, 0x80000005u));
  ASSERT_EQ(chunks[1].type, "PLTE");
  EXPECT_EQ(chunks[1].data.size(), 768u);
  ASSERT_EQ(chunks[2].type, "tRNS");
  EXPECT_EQ(chunks[2].data, (std::vector<uint8_t>{255, 255, 255, 255, 255, 0}));
  EXPECT_EQ(Types(Encode(pal, 2, 0x80000100u)), (std::vector<std::string>{"IHDR", "PLTE", "pHYs", "IDAT", "IEND"}));

  Image rgba(4, 4, 32);
  EXPECT_EQ(Types(Encode(rgba, 2, 0x80000001u)), (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
  EXPECT_EQ(Types(Encode(rgb, 2, 0x40000000u)), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  Image grey(4, 4, 8);  // the default ramp marks it grey
  chunks = PngChunks(Encode(grey, 2, 0x80001234u));
  EXPECT_EQ(chunks[0].data[9], 0);
  ASSERT_EQ(chunks[1].type, "tRNS");
  EXPECT_EQ(chunks[1].data, (std::vector<uint8_t>{0x12, 0x34}));
}

TEST(PngWriter, ResolutionSetOnTheThreadServesOneSuccessfulWrite) {
  Image img(2, 2, 24);
  SetPngResolution(3780, 3780, 1);
  EXPECT_EQ(PngChunks(Encode(img, 2))[1].data[3], 0xC4);  // 3780 = 0x0EC4
  EXPECT_EQ(PngChunks(Encode(img, 2))[1].data[3], 0x24);  // back to 11812
  SetPngResolution(100, 200, 5);
  auto phys = PngChunks(Encode(img, 2))[1].data;
  EXPECT_EQ(phys[3], 100);
  EXPECT_EQ(phys[7], 200);
  EXPECT_EQ(phys[8], 1);  // unit 5 keeps the unit
  PngResolution given{2835, 2835, 0};
  phys = PngChunks(Encode(img, 2, 0, &given))[1].data;
  EXPECT_EQ(phys[8], 0);
  EXPECT_EQ(phys[3], 0x13);
}

TEST(PngWriter, UnwritableDepthsAndBadDescriptors) {
  Image sixteen(4, 4, 16);
  std::vector<uint8_t> bytes{9};
  EXPECT_EQ(SavePngToBytes(bytes, sixteen.Dib(), 2, 0, nullptr), -63);
  EXPECT_EQ(GetPngError(), -105);
  EXPECT_TRUE(bytes.empty());
  Image deep(4, 4, 64);
  EXPECT_EQ(SavePngToBytes(bytes, deep.Dib(), 2, 0, nullptr), -26);
  Image packed(4, 4, 24);
  packed.d.lpHeader->biCompression = 1;
  EXPECT_EQ(SavePngToBytes(bytes, packed.Dib(), 2, 0, nullptr), -12);
  EXPECT_EQ(SavePngToBytes(bytes, nullptr, 2, 0, nullptr), -42);
  EXPECT_TRUE(bytes.empty());
}

// Bytes already in the caller's vector are replaced, for every filter and
// interlace.
TEST(PngWriter, OwnedBytesAreReplaced) {
  Image img(29, 17, 24);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 29 * 3; ++x) img.Row(y)[x] = static_cast<uint8_t>(x * 5 + y * 11);
  for (const int option : {0, 1, 2, 3, 10}) {
    std::vector<uint8_t> bytes{9, 9};
    ASSERT_EQ(SavePngToBytes(bytes, img.Dib(), option, 0, nullptr), 0);
    EXPECT_EQ(bytes, Encode(img, option)) << option;
    ExpectSamePixels24(img, bytes);
  }
}

TEST(PngWriter, FileTargets) {
  Image img(5, 3, 4);
  img.Row(0)[0] = 0x1F;
  const std::u16string path = imgtest::TempPath("w.png");
  ASSERT_EQ(SavePngToFile(path.c_str(), img.Dib(), nullptr, 3, 0), 0);
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(imgtest::LibpngDecodeRgba(imgtest::ReadFileBytes(imgtest::ToPath(path)), &w, &h, &rgba));
  EXPECT_EQ(rgba[4], 240);  // pixel 1 of the top row: index 15 of the default ramp
  const std::u16string missing = (imgtest::TempDir() / "no-such-folder" / "x.png").u16string();
  EXPECT_EQ(SavePngToFile(missing.c_str(), img.Dib(), nullptr, 3, 0), -10);
  Image sixteen(4, 4, 16);
  const std::u16string bad = imgtest::TempPath("bad.png");
  EXPECT_EQ(SavePngToFile(bad.c_str(), sixteen.Dib(), nullptr, 2, 0), -63);
  EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(bad)));
}

TEST(PngWriter, ExactMultipleOf8192EndsWithAFullIdatAndNoEmptyOne) {
  // Search small noise pictures for one whose stream is a multiple of 8192 bytes;
  // with incompressible data the size moves a few bytes per extra column.
  for (int w = 8100; w < 8300; ++w) {
    Image img(w, 1, 8);
    uint32_t s = 12345;
    for (int x = 0; x < w; ++x) img.Row(0)[x] = static_cast<BYTE>((s = s * 1103515245u + 12345u) >> 24);
    const auto chunks = PngChunks(Encode(img, 2, 0x40000000u));
    size_t total = 0, last = 0;
    for (const auto& c : chunks)
      if (c.type == "IDAT") total += c.data.size(), last = c.data.size();
    if (total % 8192 != 0) continue;
    EXPECT_EQ(last, 8192u);
    return;
  }
  GTEST_SKIP() << "no width gave an exact multiple";
}

TEST(PngWriter, ParallelEncodesKeepTheirOwnResolution) {
  Image img(50, 50, 24);
  imgtest::FillPattern24(img);
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 20; ++k) {
        SetPngResolution(1000 + t, 1000 + t, 1);
        std::vector<uint8_t> bytes;
        if (SavePngToBytes(bytes, img.Dib(), 3, 0, nullptr) != 0) return;
        if (Be32(PngChunks(bytes)[1].data.data()) != uint32_t(1000 + t)) return;
      }
      ok[t] = 1;
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 1);
}

namespace {

// The zlib stream of the IDAT chunks inflated: the filter bytes and the
// filtered rows, whatever the compressor made of them.
std::vector<uint8_t> FilteredRows(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> packed;
  for (const auto& c : PngChunks(png))
    if (c.type == "IDAT") packed.insert(packed.end(), c.data.begin(), c.data.end());
  std::vector<uint8_t> rows(size_t(1) << 22);
  uLongf size = static_cast<uLongf>(rows.size());
  if (uncompress(rows.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return {};
  rows.resize(size);
  return rows;
}

}  // namespace

// The filter choice of every option on pictures of each writable kind, held
// to the digests of the rows the writer filtered before (64-bit FNV-1a of the
// inflated image data): the adaptive choice of least cost, the fixed
// filters and the Adam7 passes stay as they were, and libpng reads the
// same pixels back.
TEST(PngWriter, FilteredRowsAreUnchanged) {
  Image detail(97, 41, 24), rgba(53, 29, 32), grey(61, 33, 8), map(300, 120, 24);
  imgtest::FillPattern24(detail, 5);
  imgtest::FillPattern8(grey, 9);
  RasterSetGreyPalette(&grey.d);
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 53 * 4; ++x) rgba.Row(y)[x] = static_cast<BYTE>((x * 7 + y * 13 + (x * y) % 11) & 0xFF);
  // Flat areas, thin lines and small dark marks: what map pictures hold.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 300; ++x) {
      BYTE* p = map.Row(y) + 3 * x;
      const int area = ((x / 47) * 7 + (y / 31) * 3) % 4;
      static const BYTE colours[4][3] = {{230, 240, 220}, {200, 225, 250}, {240, 240, 240}, {210, 235, 200}};
      std::memcpy(p, colours[area], 3);
      if ((x + 2 * y) % 73 < 2 || (3 * x - y + 4000) % 91 < 2) p[0] = 60, p[1] = 60, p[2] = 200;
      if ((x * 31 + y * 17) % 197 == 0) p[0] = p[1] = p[2] = 20;
    }
  struct Case {
    const Image* img;
    int option;
    uint64_t digest;
  };
  const Case cases[] = {
      {&detail, 0, 0x6e4ffba2b1fe5244ull},
      {&detail, 1, 0x5b2900e157893e0bull},
      {&detail, 3, 0x112589e9e1dd7228ull},
      {&detail, 4, 0xdf8cdefed5fa797eull},
      {&detail, 6, 0x8e575dd52c63364bull},
      {&detail, 8, 0xa1d85f67a7ccde1dull},
      {&detail, 10, 0xe940385c7cdd4771ull},
      {&rgba, 0, 0x2cfaaaf1e1c7df54ull},
      {&rgba, 1, 0x77eb0a521935f876ull},
      {&rgba, 10, 0x64188adf56470187ull},
      {&grey, 0, 0xaec25682179916f8ull},
      {&grey, 9, 0xca9f30346be25189ull},
      {&map, 0, 0xce56312f07fd7c0dull},
      {&map, 1, 0x24182d3f2bf514d1ull},
      {&map, 3, 0xc84599f683d116fcull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.img->Dib()->biWidth << " x " << c.img->Dib()->biHeight << " "
                                    << c.img->Dib()->biBitCount << " bits, option " << c.option);
    const auto png = Encode(*c.img, c.option);
    const auto rows = FilteredRows(png);
    ASSERT_FALSE(rows.empty());
    uint64_t digest = 14695981039346656037ull;
    for (uint8_t b : rows) digest = (digest ^ b) * 1099511628211ull;
    EXPECT_EQ(digest, c.digest) << "0x" << std::hex << digest;
    if (c.img->Dib()->biBitCount == 24) ExpectSamePixels24(*c.img, png);
  }
}

namespace {

// The adaptive filtering of one row written out plainly: every filter's
// bytes, the sum of the raw bytes for None and of min(v, 256 - v) for the
// others, the least sum winning and ties going to the lower type.
std::vector<uint8_t> PlainAdaptiveRow(const std::vector<uint8_t>& cur, const std::vector<uint8_t>& prior, int bpp) {
  const int n = static_cast<int>(cur.size());
  std::vector<uint8_t> best;
  uint64_t bestCost = UINT64_MAX;
  for (int type = 0; type <= 4; ++type) {
    std::vector<uint8_t> row{static_cast<uint8_t>(type)};
    uint64_t cost = 0;
    for (int i = 0; i < n; ++i) {
      const int x = cur[i], b = prior[i], a = i >= bpp ? cur[i - bpp] : 0, c = i >= bpp ? prior[i - bpp] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const int predicted[5] = {0, a, b, (a + b) / 2, paeth};
      const uint8_t v = static_cast<uint8_t>(x - predicted[type]);
      row.push_back(v);
      cost += type == 0 ? v : std::min<int>(v, 256 - v);
    }
    if (cost < bestCost) bestCost = cost, best = row;
  }
  return best;
}

}  // namespace

// Generated pictures of every depth the filters apply to, at widths around
// the writer's sixteen-byte steps, with flat runs, noise, repeated rows, rows
// of zeros and edges of extreme values: the adaptive rows are those of the
// plain choice.
TEST(PngWriter, AdaptiveRowsAreThoseOfThePlainChoice) {
  std::mt19937 rng(99);
  for (int bits : {8, 24, 32}) {
    for (int width : {1, 2, 5, 6, 15, 16, 17, 21, 33, 64, 101, 250}) {
      const int height = 9, bpp = bits / 8;
      Image img(width, height, bits);
      if (bits == 8) RasterSetGreyPalette(&img.d);
      for (int y = 0; y < height; ++y) {
        BYTE* row = img.Row(y);
        const int kind = static_cast<int>(rng() % 5);
        for (int x = 0; x < width * bpp; ++x) {
          if (kind == 0) row[x] = static_cast<BYTE>(rng());                          // noise
          else if (kind == 4) row[x] = 0;                                            // black (or the zeros before the top row)
          else if (kind == 1) row[x] = static_cast<BYTE>((x / (3 * bpp)) % 2 ? 255 : 0);  // hard edges
          else if (kind == 2 && y > 0) row[x] = img.Row(y - 1)[x];                  // the row above again
          else row[x] = static_cast<BYTE>(200 + (x / 7) % 3 + (rng() % 16 == 0 ? 40 : 0));  // flat, with marks
        }
      }
      SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " wide");
      std::vector<uint8_t> expected;
      std::vector<uint8_t> prior(static_cast<size_t>(width * bpp), 0);
      for (int y = 0; y < height; ++y) {
        // PNG samples: red, green, blue (and alpha) from the DIB's blue, green, red.
        std::vector<uint8_t> cur(static_cast<size_t>(width * bpp));
        for (int x = 0; x < width; ++x)
          for (int k = 0; k < bpp; ++k) cur[x * bpp + k] = img.Row(y)[x * bpp + (bpp >= 3 && k < 3 ? 2 - k : k)];
        const auto row = PlainAdaptiveRow(cur, prior, bpp);
        expected.insert(expected.end(), row.begin(), row.end());
        prior = cur;
      }
      EXPECT_EQ(FilteredRows(Encode(img, 0)), expected);
    }
  }
}

namespace {

// A picture encoded from inside another's progress call, as a page may do.
const Image* g_pngNestedIn = nullptr;
std::vector<uint8_t> g_pngNestedOut;
int EncodeNestedPngOnce(int, int) {
  if (g_pngNestedIn && g_pngNestedOut.empty()) g_pngNestedOut = Encode(*g_pngNestedIn, 0);
  return 0;
}

}  // namespace

// The writer keeps its large buffers between pictures; a picture encoded
// while another is still being written (inside its progress call, and on
// many threads at once) has buffers of its own, and both come out whole.
TEST(PngWriter, PicturesWrittenDuringAnotherKeepTheirOwnBuffers) {
  Image outer(211, 97, 24), inner(150, 61, 24);
  imgtest::FillPattern24(outer, 21);
  imgtest::FillPattern24(inner, 22);
  const auto alone = Encode(outer, 0);
  g_pngNestedIn = &inner;
  g_pngNestedOut.clear();
  std::vector<uint8_t> nested;
  ASSERT_EQ(SavePngToBytes(nested, outer.Dib(), 0, 0, EncodeNestedPngOnce), 0);
  g_pngNestedIn = nullptr;
  ASSERT_FALSE(g_pngNestedOut.empty());
  EXPECT_EQ(nested, alone);
  ExpectSamePixels24(outer, nested);
  ExpectSamePixels24(inner, g_pngNestedOut);

  std::vector<std::thread> threads;
  std::vector<int> same(6, 0);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      const Image& mine = t % 2 ? inner : outer;
      const auto first = Encode(mine, 1);
      bool ok = true;
      for (int k = 0; k < 10 && ok; ++k) ok = Encode(mine, 1) == first;
      same[t] = ok && FilteredRows(first) == FilteredRows(Encode(mine, 1));
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 6; ++t) EXPECT_EQ(same[t], 1) << t;
}

namespace {

std::vector<uint8_t> IdatStream(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> z;
  for (const auto& c : PngChunks(png))
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  return z;
}

}  // namespace

// Map pictures, noise, one flat colour, pictures one pixel wide or high and
// every writable depth, at every option (each filter, interlaced or not):
// libpng reads back the pixels of the DIB.
TEST(PngWriter, PicturesOfEveryShapeDecodeToTheirPixels) {
  std::mt19937 rng(2026);
  std::vector<std::unique_ptr<Image>> pictures;
  pictures.push_back(FixturePicture("map-rail-1024x512.png"));
  ASSERT_TRUE(pictures.back());
  // Noise of each depth, from one pixel to long single rows and columns.
  const int noise[][3] = {{61, 47, 24}, {1, 300, 24}, {300, 1, 24}, {1, 1, 24}, {7, 5, 24}, {33, 17, 32},
                          {29, 13, 8},  {31, 9, 4},   {45, 11, 1},  {300, 1, 1}};
  for (const auto& [w, h, bits] : noise) {
    auto img = std::make_unique<Image>(w, h, bits);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < (w * bits + 7) / 8; ++x) img->Row(y)[x] = static_cast<BYTE>(rng());
    pictures.push_back(std::move(img));
  }
  auto flat = std::make_unique<Image>(64, 40, 24);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) flat->Row(y)[3 * x] = 200, flat->Row(y)[3 * x + 1] = 220, flat->Row(y)[3 * x + 2] = 240;
  pictures.push_back(std::move(flat));
  auto grey = std::make_unique<Image>(37, 21, 8);
  imgtest::FillPattern8(*grey, 4);
  RasterSetGreyPalette(&grey->d);
  pictures.push_back(std::move(grey));
  for (const auto& img : pictures) {
    const std::vector<uint8_t> want = DibRgba(*img);
    for (int option : {0, 1, 2, 3, 4, 5, 6, 8, 10, 12}) {
      SCOPED_TRACE(testing::Message() << img->Dib()->biWidth << " x " << img->Dib()->biHeight << ", "
                                      << img->Dib()->biBitCount << " bits, option " << option);
      const auto png = Encode(*img, option);
      int w = 0, h = 0;
      std::vector<uint8_t> rgba;
      ASSERT_TRUE(imgtest::LibpngDecodeRgba(png, &w, &h, &rgba));
      EXPECT_EQ(PngChunks(png)[0].data[12], option & 1);
      ASSERT_EQ(w, img->Dib()->biWidth);
      ASSERT_EQ(h, img->Dib()->biHeight);
      EXPECT_TRUE(rgba == want);
    }
  }
}

// The zlib header names deflate with a 32 KiB window and the default level
// (0x78 0x9C), on filtered and unfiltered rows alike, and the stream's
// Adler-32 holds.
TEST(PngWriter, ZlibHeaderIsThatOfTheDefaultLevel) {
  Image rgb(90, 70, 24), pal(90, 70, 8);
  imgtest::FillPattern24(rgb, 11);
  imgtest::FillPattern8(pal, 12);
  for (const Image* img : {&rgb, &pal})
    for (int option : {0, 2, 3, 10}) {
      SCOPED_TRACE(testing::Message() << img->Dib()->biBitCount << " bits, option " << option);
      const auto z = IdatStream(Encode(*img, option));
      ASSERT_GE(z.size(), 6u);
      EXPECT_EQ(z[0], 0x78);
      EXPECT_EQ(z[1], 0x9C);
      std::vector<uint8_t> rows(size_t(1) << 20);
      uLongf n = static_cast<uLongf>(rows.size());
      EXPECT_EQ(uncompress(rows.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
    }
}

namespace {

std::vector<std::pair<int, int>> g_pngProgress;
int RecordPngProgress(int done, int total) {
  if (done == -1) return 1;  // every row whose counter is odd
  g_pngProgress.emplace_back(done, total);
  return 0;
}

}  // namespace

// The progress calls of an interlaced picture go pass by pass, the rows of
// each from the top, as many as seven passes over the picture's rows make.
TEST(PngWriter, ProgressGoesPassByPass) {
  Image img(13, 11, 24);
  imgtest::FillPattern24(img, 8);
  for (int option : {3, 2}) {
    SCOPED_TRACE(option);
    const int passes = option & 1 ? 7 : 1;
    g_pngProgress.clear();
    std::vector<uint8_t> png;
    ASSERT_EQ(SavePngToBytes(png, img.Dib(), option, 0, RecordPngProgress), 0);
    ExpectSamePixels24(img, png);
    std::vector<std::pair<int, int>> want;
    for (int p = 0; p < passes; ++p)
      for (int i = 1; i < 11; i += 2) want.emplace_back(i + 11 * p, 11 * passes);
    EXPECT_EQ(g_pngProgress, want);
  }
}

// A picture whose rows are gathered whole (here 75 MiB of them) leaves its
// rows and stream blocks for the next picture, whichever thread encodes it:
// the next takes them rather than fresh ones, and its bytes are the same.
// Releasing gives them all back.
TEST(PngWriter, AWholePictureLeavesItsBlocksForTheNextOnAnyThread) {
  ReleasePngKeptBuffers();
  ASSERT_EQ(PngKeptBytes(), 0u);
  const int side = 5120;
  Image img(side, side, 24);
  for (int y = 0; y < side; ++y) {
    BYTE* row = img.Row(y);
    for (int x = 0; x < side; ++x) row[3 * x + (x / 64 + y / 64) % 3] = static_cast<BYTE>(x * 7 + y);
  }
  const size_t rows = size_t(side) * (3 * side + 1);
  ASSERT_GT(rows, size_t(72) << 20);
  ASSERT_LE(rows, kPngWholeRowsLimit);
  const auto first = Encode(img, 2);
  const size_t kept = PngKeptBytes();
  EXPECT_GE(kept, 2 * rows);
  std::vector<uint8_t> second;
  std::thread([&] { second = Encode(img, 2); }).join();
  EXPECT_EQ(PngKeptBytes(), kept);
  EXPECT_EQ(second, first);
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(imgtest::LibpngDecodeRgba(first, &w, &h, &rgba));
  ASSERT_EQ(w, side);
  ASSERT_EQ(h, side);
  size_t differ = 0;
  for (int y = 0; y < side; ++y) {
    const BYTE* p = img.Row(y);
    const uint8_t* q = &rgba[4 * size_t(y) * side];
    for (int x = 0; x < side; ++x, p += 3, q += 4) differ += q[0] != p[2] || q[1] != p[1] || q[2] != p[0] || q[3] != 255;
  }
  EXPECT_EQ(differ, 0u);
  ReleasePngKeptBuffers();
  EXPECT_EQ(PngKeptBytes(), 0u);
}

TEST(PngWriter, CanvasWordsWriteTheFileOfTheirTwentyFourBitPicture) {
  // Canvas words (the fourth byte arbitrary) in rows of odd strides, written
  // straight: the file is byte for byte the one of the 24-bit DIB of the same
  // colours, at every option, also where the words may be spent, and libpng
  // reads the colours back.
  std::mt19937 random(7);
  for (int width = 1; width <= 33; ++width)
    for (int height : {1, 2, 5, 9, 17})
      for (int spare : {0, 4, 12}) {
        const size_t stride = size_t(width) * 4 + spare;
        std::vector<uint8_t> words(stride * height);
        for (auto& b : words) b = static_cast<uint8_t>(random());
        Image img(width, height, 24);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) std::memcpy(img.Row(y) + 3 * x, &words[stride * y + 4 * x], 3);
        for (int option : {0, 1, 2, 3, 6, 9, 11}) {
          std::vector<uint8_t> straight;
          ASSERT_EQ(SavePngXrgbToBytes(straight, words.data(), width, height, stride, option), 0);
          std::vector<uint8_t> taken;
          ASSERT_EQ(SavePngToBytes(taken, img.Dib(), option, 0, nullptr), 0);
          ASSERT_EQ(straight, taken) << width << "x" << height << " stride " << stride << " option " << option;
          // Words the encoder may write over once read give the same file.
          std::vector<uint8_t> spent = words;
          std::vector<uint8_t> spending;
          ASSERT_EQ(SavePngXrgbToBytesSpending(spending, spent.data(), width, height, stride, option), 0);
          ASSERT_EQ(spending, straight) << width << "x" << height << " stride " << stride << " option " << option;
        }
        std::vector<uint8_t> png;
        ASSERT_EQ(SavePngXrgbToBytes(png, words.data(), width, height, stride, 1), 0);
        ExpectSamePixels24(img, png);
      }
  std::vector<uint8_t> out{1};
  const uint32_t word = 0;
  EXPECT_NE(SavePngXrgbToBytes(out, nullptr, 1, 1, 4, 0), 0);
  EXPECT_NE(SavePngXrgbToBytes(out, &word, 1, 0, 4, 0), 0);
  EXPECT_NE(SavePngXrgbToBytes(out, &word, 2, 1, 4, 0), 0);  // rows shorter than their pixels
  EXPECT_TRUE(out.empty());
}

namespace {

// The rows a zlib stream holds, and whether it is one whole stream with no
// byte after its end.
bool InflateWhole(const std::vector<uint8_t>& z, std::vector<uint8_t>* rows) {
  return imgtest::ZlibInflateWhole(z, 15, rows);
}

// Pictures encoded where work is shared with helper threads (a server) and
// where it is not.
class PngPieces : public testing::Test {
protected:
  void SetUp() override { HxStartSideWork(); }
  void TearDown() override { HxEnableSideWork(false); }
  static std::vector<uint8_t> EncodeAlone(const Image& img, int option) {
    HxEnableSideWork(false);
    auto png = Encode(img, option);
    HxEnableSideWork(true);
    return png;
  }
};

}  // namespace

// Pictures large enough to be deflated in pieces: the IDATs hold one zlib
// stream that ends with its last byte and holds the picture's rows, libpng
// reads it back to the pixels of the picture, the same picture gives the
// same bytes each time, and the one stream of a process without helpers
// holds the same rows.
TEST_F(PngPieces, PiecedStreamsHoldTheRowsOfOneStream) {
  std::vector<std::unique_ptr<Image>> pictures;
  pictures.push_back(FixturePicture("map-rail-1024x512.png"));
  ASSERT_TRUE(pictures.back());
  // Sizes about the least that is split, noise that is stored rather than
  // compressed, one flat colour, and grey and colour rows of many shapes.
  pictures.push_back(MixedPicture(512, 256, 24, 1));
  pictures.push_back(MixedPicture(512, 257, 24, 2));
  pictures.push_back(MixedPicture(700, 300, 24, 3));
  pictures.push_back(MixedPicture(1500, 700, 8, 4));
  pictures.push_back(MixedPicture(1600, 600, 32, 5));  // the most pieces
  auto noise = std::make_unique<Image>(800, 400, 24);
  std::mt19937 rng(7);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 2400; ++x) noise->Row(y)[x] = static_cast<BYTE>(rng());
  pictures.push_back(std::move(noise));
  auto flat = std::make_unique<Image>(2048, 300, 24);
  for (int y = 0; y < 300; ++y) std::memset(flat->Row(y), 0xA7, 3 * 2048);
  pictures.push_back(std::move(flat));
  for (const auto& img : pictures) {
    const std::vector<uint8_t> want = DibRgba(*img);
    for (int option : {2, 3, 0}) {
      SCOPED_TRACE(testing::Message() << img->Dib()->biWidth << " x " << img->Dib()->biHeight << ", "
                                      << img->Dib()->biBitCount << " bits, option " << option);
      const auto png = Encode(*img, option);
      std::vector<uint8_t> rows;
      ASSERT_TRUE(InflateWhole(IdatStream(png), &rows));
      if (option == 2 && img->Dib()->biBitCount != 32) EXPECT_TRUE(rows == PlainRows(*img));
      // Without helpers the rows go into one stream of other bytes.
      const auto alonePng = EncodeAlone(*img, option);
      std::vector<uint8_t> alone;
      ASSERT_TRUE(InflateWhole(IdatStream(alonePng), &alone));
      EXPECT_TRUE(alone == rows);
      EXPECT_FALSE(alonePng == png);
      int w = 0, h = 0;
      std::vector<uint8_t> rgba;
      ASSERT_TRUE(imgtest::LibpngDecodeRgba(png, &w, &h, &rgba));
      EXPECT_TRUE(rgba == want);
      EXPECT_TRUE(Encode(*img, option) == png);
    }
  }
}

// Many random pictures from the least size that is split to a few pieces'
// worth: zlib reads each stream back whole to the picture's rows.
TEST_F(PngPieces, RandomPicturesReadBackWhole) {
  std::mt19937 rng(2027);
  for (int i = 0; i < 60; ++i) {
    const int bits = (i % 3 == 0) ? 8 : 24;
    const int w = 200 + static_cast<int>(rng() % 900);
    const int rowBytes = (w * bits + 7) / 8 + 1;
    const int h = (393216 + static_cast<int>(rng() % 700000)) / rowBytes + 1;
    const auto img = MixedPicture(w, h, bits, static_cast<uint32_t>(rng()));
    SCOPED_TRACE(testing::Message() << "picture " << i << ": " << w << " x " << h << " x " << bits);
    const auto png = Encode(*img, 2);
    std::vector<uint8_t> rows;
    ASSERT_TRUE(InflateWhole(IdatStream(png), &rows));
    ASSERT_TRUE(rows == PlainRows(*img));
  }
}

// Pictures encoded on many threads at once, helpers busy with each other's
// pieces or not: every one has the bytes of the picture encoded alone.
TEST_F(PngPieces, PicturesEncodedSideBySideKeepTheirBytes) {
  const auto img = MixedPicture(1024, 512, 24, 11);
  const auto want = Encode(*img, 3);
  std::vector<std::thread> threads;
  std::atomic<int> same{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 4; ++k)
        if (Encode(*img, 3) == want) ++same;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(same.load(), 32);
}

// A global block holds exactly the bytes of the owned form, and libpng reads
// it; a descriptor's region is written as a picture of its own size.
TEST(PngWriter, GlobalBlocksHoldThePngOfThePictureOrItsRegion) {
  Image img(6, 4, 24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      BYTE* p = img.Row(y) + 3 * x;
      p[0] = static_cast<BYTE>(10 * x), p[1] = static_cast<BYTE>(40 * y), p[2] = 200;
    }
  std::vector<uint8_t> owned;
  ASSERT_EQ(SavePngToBytes(owned, img.Dib(), 2, 0, nullptr), 0);
  void* block = reinterpret_cast<void*>(1);
  ASSERT_EQ(SavePngToMemory(&block, img.Dib(), 2, 0, nullptr), 0);
  ASSERT_NE(block, nullptr);
  const size_t size = GlobalSize(static_cast<HGLOBAL>(block));
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(static_cast<HGLOBAL>(block)));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), owned);
  GlobalUnlock(static_cast<HGLOBAL>(block));
  GlobalFree(static_cast<HGLOBAL>(block));

  // The region (1, 1)-(4, 2): 4 x 2 pixels starting at column 1 of row 1.
  RASTERDESC region = img.d;
  region.nLeft = 1, region.nTop = 1, region.nRight = 4, region.nBottom = 2;
  ASSERT_EQ(SavePngDescToMemory(&block, &region, 3, 0), 0);
  const auto* part = static_cast<const uint8_t*>(GlobalLock(static_cast<HGLOBAL>(block)));
  const std::vector<uint8_t> png(part, part + GlobalSize(static_cast<HGLOBAL>(block)));
  GlobalUnlock(static_cast<HGLOBAL>(block));
  GlobalFree(static_cast<HGLOBAL>(block));
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(imgtest::LibpngDecodeRgba(png, &w, &h, &rgba));
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 2);
  EXPECT_EQ(rgba[0], 200);      // red of (1, 1)
  EXPECT_EQ(rgba[1], 40);       // green: row 1
  EXPECT_EQ(rgba[2], 10);       // blue: column 1
  EXPECT_EQ(rgba[4 * 7 + 2], 40);  // (4, 2)
  EXPECT_EQ(rgba[4 * 7 + 1], 80);

  // A picture that cannot be written leaves no block; a bad descriptor leaves the pointer alone.
  Image sixteen(4, 4, 16);
  block = reinterpret_cast<void*>(1);
  EXPECT_EQ(SavePngToMemory(&block, sixteen.Dib(), 2, 0, nullptr), -63);
  EXPECT_EQ(block, nullptr);
  block = reinterpret_cast<void*>(1);
  EXPECT_NE(SavePngToMemory(&block, nullptr, 2, 0, nullptr), 0);
  EXPECT_EQ(block, reinterpret_cast<void*>(1));
}

// The memory entry with the writer's own flag word and colour writes the
// bytes the transparency word of the same meaning gives, and libpng reads the
// colour named transparent.
TEST(PngWriter, TheFlagWordEntryWritesWhatTheTransparencyWordSays) {
  Image img(4, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      BYTE* p = img.Row(y) + 3 * x;
      p[0] = static_cast<BYTE>(x == 1 ? 255 : 10), p[1] = 0, p[2] = static_cast<BYTE>(x == 1 ? 255 : 20);
    }
  const uint32_t magenta = 0xFF00FF;
  const struct {
    const char* name;
    uint32_t flags;
    const uint32_t* colour;
    uint32_t transparency;
  } cases[] = {{"tRNS of the colour", PNG_FLAG_TRNS, &magenta, 0x80FF00FFu},
               {"no pHYs", PNG_FLAG_NO_PHYS, nullptr, 0x40000000u},
               {"tRNS without a colour", PNG_FLAG_TRNS, nullptr, 0},
               {"other bits ignored", 0x2, &magenta, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RASTERDESC d = img.d;
    std::vector<uint8_t> want, got;
    ASSERT_EQ(SavePngDescToBytes(want, &d, 2, c.transparency), 0);
    ASSERT_EQ(SavePngDescFlagsToBytes(got, &d, 2, c.flags, c.colour), 0);
    EXPECT_EQ(got, want);
    void* block = nullptr;
    ASSERT_EQ(SavePngDescFlagsToMemory(&block, &d, 2, c.flags, c.colour), 0);
    ASSERT_NE(block, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(static_cast<HGLOBAL>(block)));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + GlobalSize(static_cast<HGLOBAL>(block))), want);
    GlobalUnlock(static_cast<HGLOBAL>(block));
    GlobalFree(static_cast<HGLOBAL>(block));
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(imgtest::LibpngDecodeRgba(got, &w, &h, &rgba));
    const bool keyed = c.flags == PNG_FLAG_TRNS && c.colour;
    EXPECT_EQ(rgba[4 * 1 + 3], keyed ? 0 : 255);  // (1, 0) is magenta
    EXPECT_EQ(rgba[4 * 0 + 3], 255);
  }
}

// A file that cannot grow while its IDAT chunks are written (the file size
// limit of a child process stands for a full disk) gives -3 and is removed.
namespace {
[[noreturn]] void WritePngUnderAFileLimit(const std::u16string& path, const BITMAPINFOHEADER* dib) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 16384;  // room for the header chunks and one IDAT
  setrlimit(RLIMIT_FSIZE, &limit);
  const int rc = SavePngToFile(path.c_str(), dib, nullptr, 2, 0);
  std::_Exit(rc == -3 && !std::filesystem::exists(imgtest::ToPath(path)) ? 0 : 10 + (rc < 0 ? -rc : rc));
}
}  // namespace

TEST(PngWriter, AFileThatCannotGrowDuringIdatGivesMinusThreeAndIsRemoved) {
  Image noisy(400, 400, 24);
  std::mt19937 random(7);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 1200; ++x) noisy.Row(y)[x] = static_cast<BYTE>(random());
  const std::u16string path = imgtest::TempPath("full.png");
  EXPECT_EXIT(WritePngUnderAFileLimit(path, noisy.Dib()), testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(path)));
}
