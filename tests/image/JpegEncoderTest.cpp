// The encoder: its files are read by libjpeg, its quality tables are
// libjpeg's, and for the same settings its coefficients are libjpeg's.
#include "image/JpegCodec.h"
#include "image/JpegEncoder.h"
#include "image/JpegTables.h"
#include "image/RasterIo.h"

#include "ImageTestUtil.h"
#include "JpegOracle.h"
#include "JpegPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

using imgtest::Image;

namespace {

std::vector<uint8_t> EncodeDesc(RASTERDESC* d, int quality, int mode, const JpegSaveSettings* s = nullptr) {
  void* block = nullptr;
  const int rc = SaveJpegDescToMemoryEx(&block, d, quality, mode, s);
  EXPECT_EQ(rc, 0);
  return rc == 0 ? imgtest::TakeBlock(block) : std::vector<uint8_t>{};
}

// Image from interleaved RGB (or grey) samples.
void Fill(Image& img, const std::vector<uint8_t>& s, int channels) {
  const int w = img.d.lpHeader->biWidth, h = img.d.lpHeader->biHeight;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &s[(static_cast<size_t>(y) * w + x) * channels];
      if (channels == 1) {
        img.Row(y)[x] = p[0];
      } else {
        img.Row(y)[3 * x] = p[2];
        img.Row(y)[3 * x + 1] = p[1];
        img.Row(y)[3 * x + 2] = p[0];
      }
    }
}

struct Segment {
  int marker;
  std::vector<uint8_t> body;
};
std::vector<Segment> Segments(const std::vector<uint8_t>& j) {
  std::vector<Segment> out;
  size_t i = 2;
  while (i + 4 <= j.size() && j[i] == 0xFF) {
    const int m = j[i + 1];
    if (m == 0xD9) break;
    const size_t len = (j[i + 2] << 8) | j[i + 3];
    out.push_back({m, std::vector<uint8_t>(j.begin() + static_cast<long>(i + 4), j.begin() + static_cast<long>(i + 2 + len))});
    i += 2 + len;
    if (m == 0xDA) {  // skip entropy data to the next marker
      while (i + 1 < j.size() && !(j[i] == 0xFF && j[i + 1] != 0 && (j[i + 1] < 0xD0 || j[i + 1] > 0xD7))) ++i;
    }
  }
  return out;
}

// Our coefficients of the colour and grey samples against libjpeg's, at
// each quality and mode, on every code path.
void ExpectLibjpegCoefficients(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& grey, int w, int h,
                               std::initializer_list<int> qualities, std::initializer_list<int> modes) {
  Image colour(w, h, 24), mono(w, h, 8);
  Fill(colour, rgb, 3);
  Fill(mono, grey, 1);
  for (int q : qualities) {
    for (int mode : modes) {
      for (bool isGrey : {false, true}) {
        SCOPED_TRACE(testing::Message() << "q " << q << " mode " << mode << " grey " << isGrey);
        jpegtest::EncodeOptions o;
        o.quality = q;
        o.space = isGrey ? jpegtest::Space::Grey : jpegtest::Space::YCbCr;
        const auto ref = jpegtest::Encode(isGrey ? grey : rgb, w, h, o);
        std::vector<std::vector<int16_t>> a;
        std::vector<int> aw, ah;
        ASSERT_TRUE(jpegtest::ReadCoefficients(ref, &a, &aw, &ah));
        jpegtest::OnEveryPath([&](JpegPath) {
          const auto ours = EncodeDesc(isGrey ? &mono.d : &colour.d, q, mode);
          std::vector<std::vector<int16_t>> b;
          std::vector<int> bw, bh;
          ASSERT_TRUE(jpegtest::ReadCoefficients(ours, &b, &bw, &bh));
          ASSERT_EQ(a.size(), b.size());
          for (size_t c = 0; c < a.size(); ++c) EXPECT_EQ(a[c], b[c]) << "component " << c;
        });
      }
    }
  }
}

// The 64-bit FNV-1a of a whole stream.
uint64_t StreamDigest(const std::vector<uint8_t>& bytes) {
  uint64_t digest = 14695981039346656037ull;
  for (uint8_t b : bytes) digest = (digest ^ b) * 1099511628211ull;
  return digest;
}

}  // namespace

TEST(JpegEncoder, QualityTablesAreLibjpegs) {
  Image img(16, 16, 24);
  imgtest::FillPattern24(img);
  for (int q : {5, 10, 25, 50, 75, 90, 100}) {
    SCOPED_TRACE(q);
    const auto jpg = EncodeDesc(&img.d, q, 0);
    std::vector<std::vector<uint16_t>> tables;
    ASSERT_TRUE(jpegtest::ReadQuantTables(jpg, &tables));
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0], jpegtest::QualityTable(q, 0));
    EXPECT_EQ(tables[1], jpegtest::QualityTable(q, 1));
  }
}

TEST(JpegEncoder, QualityScalingEdges) {
  uint16_t d[64];
  EXPECT_EQ(JpegQualityTable(50, kJpegBaseLuma, d), 0);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(d[i], 8 * kJpegBaseLuma[i]);
  JpegQualityTable(100, kJpegBaseChroma, d);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(d[i], 8);
  uint16_t a[64], b[64];
  JpegQualityTable(1, kJpegBaseLuma, a);
  for (int q : {0, -5}) {
    JpegQualityTable(q, kJpegBaseLuma, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  }
  JpegQualityTable(101, kJpegBaseLuma, b);
  JpegQualityTable(100, kJpegBaseLuma, a);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  EXPECT_EQ(JpegQualityTable(5, kJpegBaseLuma, a), 1);
  EXPECT_EQ(JpegQualityTable(5, kJpegBaseChroma, a), 1);
  JpegQualityTable(1, kJpegBaseLuma, a);
  EXPECT_EQ(a[63], 32767);  // 8 x 4950 clamped
}

TEST(JpegEncoder, LowQualityWritesSixteenBitTablesAndSof1) {
  Image img(16, 16, 24);
  imgtest::FillPattern24(img);
  const auto segs = Segments(EncodeDesc(&img.d, 5, 0));
  int dqt = 0;
  bool sof1 = false;
  for (const auto& s : segs) {
    if (s.marker == 0xDB) {
      EXPECT_EQ(s.body.size(), 129u);
      EXPECT_EQ(s.body[0] >> 4, 1);
      ++dqt;
    }
    sof1 |= s.marker == 0xC1;
  }
  EXPECT_EQ(dqt, 2);
  EXPECT_TRUE(sof1);
}

TEST(JpegEncoder, CoefficientsEqualLibjpegsForTheSameSettings) {
  const int w = 64, h = 48;
  ExpectLibjpegCoefficients(jpegtest::Pattern(w, h, 3), jpegtest::Pattern(w, h, 1), w, h, {30, 75, 95}, {0, 1, 2});
}

// Flat blocks take the transform of the first flat block of their value:
// tiles of one colour (every grey level twice, colours whose chroma blocks
// are flat too) beside tiles of detail keep libjpeg's coefficients.
TEST(JpegEncoder, FlatTilesKeepLibjpegsCoefficients) {
  const int w = 256, h = 96;
  const auto detail = jpegtest::Pattern(w, h, 3);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3), grey(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int tile = (y / 16) * (w / 16) + x / 16;
      const size_t i = static_cast<size_t>(y) * w + x;
      const bool busy = tile % 7 == 3;
      const int level = (tile * 5) % 256;
      const uint8_t colour[3] = {static_cast<uint8_t>(level), static_cast<uint8_t>((level * 3) % 256),
                                 static_cast<uint8_t>(255 - level)};
      for (int c = 0; c < 3; ++c) rgb[3 * i + c] = busy ? detail[3 * i + c] : colour[c];
      grey[i] = busy ? detail[3 * i] : static_cast<uint8_t>((x / 8 + (y / 8) * (w / 8)) / 2 % 256);
    }
  ExpectLibjpegCoefficients(rgb, grey, w, h, {20, 75, 100}, {0, 1});
}

TEST(JpegEncoder, EveryModeIsReadByLibjpegAndByUs) {
  for (int bits : {8, 24}) {
    for (int mode : {0, 1, 2, 3, 16, 17}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, mode " << mode);
      Image img(37, 21, bits);
      if (bits == 8) imgtest::FillPattern8(img);
      else imgtest::FillPattern24(img);
      if (bits == 8) RasterSetGreyPalette(&img.d);
      const auto jpg = EncodeDesc(&img.d, 80, mode);
      int w, h, comps;
      std::vector<uint8_t> raw;
      ASSERT_TRUE(jpegtest::DecodeRaw(jpg, &w, &h, &comps, &raw));
      EXPECT_EQ(w, 37);
      EXPECT_EQ(h, 21);
      EXPECT_EQ(comps, bits == 8 ? 1 : 3);
      RASTERDESC back{};
      ASSERT_EQ(LoadJpegFromMemory(jpg.data(), jpg.size(), &back, nullptr), 0);
      // Close to the source: mean error of a few levels.
      long sum = 0;
      for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37 * bits / 8; ++x) sum += std::abs(RasterRow(&back, y)[x] - img.Row(y)[x]);
      EXPECT_LT(sum / (21 * 37 * bits / 8), 12);
      RasterFreeImage(&back);
    }
  }
}

TEST(JpegEncoder, ModeWordGivesTheLastMode) {
  Image img(8, 8, 24);
  imgtest::FillPattern24(img);
  const std::pair<int, int> table[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {16, 0}, {17, 1}, {18, 2}};
  for (auto [mode, want] : table) {
    EncodeDesc(&img.d, 75, mode);
    EXPECT_EQ(GetJpegLastMode(), want) << mode;
  }
}

TEST(JpegEncoder, GreyBaselineHasOneTableOfEachKind) {
  Image img(20, 20, 8);
  imgtest::FillPattern8(img);
  RasterSetGreyPalette(&img.d);
  int dqt = 0, dht = 0, comps = 0;
  std::vector<int> dhtIds;
  for (const auto& s : Segments(EncodeDesc(&img.d, 75, 0))) {
    dqt += s.marker == 0xDB;
    if (s.marker == 0xC4) dhtIds.push_back(s.body[0]);
    if (s.marker == 0xC0) comps = s.body[5];
  }
  EXPECT_EQ(dqt, 1);
  EXPECT_EQ(dhtIds, (std::vector<int>{0x00, 0x10}));
  EXPECT_EQ(comps, 1);
  (void)dht;
}

TEST(JpegEncoder, ProgressiveScriptsHaveTenAndSixScans) {
  struct Want {
    int bits;
    std::vector<std::vector<int>> scans;  // count, ids..., Ss, Se, AhAl
  };
  const Want wants[] = {
      {24,
       {{3, 1, 2, 3, 0, 0, 0x01}, {1, 1, 1, 5, 0x02}, {1, 3, 1, 63, 0x01}, {1, 2, 1, 63, 0x01}, {1, 1, 6, 63, 0x02},
        {1, 1, 1, 63, 0x21}, {3, 1, 2, 3, 0, 0, 0x10}, {1, 3, 1, 63, 0x10}, {1, 2, 1, 63, 0x10}, {1, 1, 1, 63, 0x10}}},
      {8,
       {{1, 1, 0, 0, 0x01}, {1, 1, 1, 5, 0x02}, {1, 1, 6, 63, 0x02}, {1, 1, 1, 63, 0x21}, {1, 1, 0, 0, 0x10},
        {1, 1, 1, 63, 0x10}}}};
  for (const Want& want : wants) {
    Image img(40, 30, want.bits);
    if (want.bits == 8) {
      imgtest::FillPattern8(img);
      RasterSetGreyPalette(&img.d);
    } else {
      imgtest::FillPattern24(img);
    }
    std::vector<std::vector<int>> got;
    bool tableBeforeEachFirstScan = true;
    int dhtSinceScan = 0;
    for (const auto& s : Segments(EncodeDesc(&img.d, 75, 1))) {
      if (s.marker == 0xC4) ++dhtSinceScan;
      if (s.marker != 0xDA) continue;
      std::vector<int> v{s.body[0]};
      for (int i = 0; i < s.body[0]; ++i) v.push_back(s.body[1 + 2 * i]);
      const size_t n = s.body.size();
      v.insert(v.end(), {s.body[n - 3], s.body[n - 2], s.body[n - 1]});
      // Every scan but a DC refinement brings its own tables.
      const bool dcRefine = s.body[n - 3] == 0 && (s.body[n - 1] >> 4) != 0;
      if (!dcRefine && dhtSinceScan == 0) tableBeforeEachFirstScan = false;
      dhtSinceScan = 0;
      got.push_back(v);
    }
    EXPECT_EQ(got, want.scans);
    EXPECT_TRUE(tableBeforeEachFirstScan);
  }
}

TEST(JpegEncoder, EdgesArePaddedByRepetition) {
  // 17 x 9: column 16 is flat, so the luminance block that holds it and the
  // padding has no AC energy.
  Image img(17, 9, 24);
  imgtest::FillPattern24(img);
  for (int y = 0; y < 9; ++y) std::memset(img.Row(y) + 16 * 3, 200, 3);
  const auto jpg = EncodeDesc(&img.d, 90, 2);
  std::vector<std::vector<int16_t>> coef;
  std::vector<int> bw, bh;
  ASSERT_TRUE(jpegtest::ReadCoefficients(jpg, &coef, &bw, &bh));
  ASSERT_EQ(bw[0], 3);  // libjpeg counts the luminance blocks the image touches
  const int16_t* blk = &coef[0][(0 * bw[0] + 2) * 64];
  for (int i = 1; i < 64; ++i) EXPECT_EQ(blk[i], 0) << i;
}

TEST(JpegEncoder, EobRunIsFlushedAt32767) {
  // A flat 2048 x 1024 grey image: the first AC scan is one long EOB run of
  // 32,768 blocks, flushed as 32,767 (symbol 0xE0) and then 1 (symbol 0x00).
  Image img(2048, 1024, 8);
  RasterSetGreyPalette(&img.d);
  for (int y = 0; y < 1024; ++y) std::memset(img.Row(y), 90, 2048);
  const auto segs = Segments(EncodeDesc(&img.d, 75, 1));
  std::vector<uint8_t> acSymbols;
  for (size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].marker == 0xDA && segs[i].body[segs[i].body.size() - 3] == 1) {
      const auto& dht = segs[i - 1].body;
      ASSERT_EQ(segs[i - 1].marker, 0xC4);
      int n = 0;
      for (int l = 1; l <= 16; ++l) n += dht[l];
      acSymbols.assign(dht.begin() + 17, dht.begin() + 17 + n);
      break;
    }
  }
  std::sort(acSymbols.begin(), acSymbols.end());
  EXPECT_EQ(acSymbols, (std::vector<uint8_t>{0x00, 0xE0}));
}

TEST(JpegEncoder, TooWideImageGives73BeforeWriting) {
  Image img(65536, 1, 8);
  const std::u16string path = imgtest::TempPath("wide.jpg");
  EXPECT_EQ(SaveJpegDescToFile(path.c_str(), &img.d, 75), JPEG_ETOOLARGE);
  EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(path)));
}

TEST(JpegEncoder, OneByOneDibIsACompleteStream) {
  Image img(1, 1, 24);
  img.Row(0)[0] = 10;
  void* block = nullptr;
  ASSERT_EQ(SaveJpegToMemory(&block, img.Dib(), 75, 0, nullptr), 0);
  const size_t size = RasterGlobalSize(block);
  const auto bytes = imgtest::TakeBlock(block);
  EXPECT_EQ(bytes.size(), size);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
  int w, h, c;
  std::vector<uint8_t> raw;
  EXPECT_TRUE(jpegtest::DecodeRaw(bytes, &w, &h, &c, &raw));
}

// The DIB writer announces the height, then reports the first pixel row of
// every MCU row (16 high in colour); a row answered non-zero is acknowledged
// with (-99, 0) and the encode goes on.
TEST(JpegEncoder, ProgressReportsEveryMcuRow) {
  static std::vector<std::pair<int, int>> calls;
  calls.clear();
  Image img(20, 40, 24);
  imgtest::FillPattern24(img);
  void* block = nullptr;
  ASSERT_EQ(SaveJpegToMemory(&block, img.Dib(), 75, 0,
                             [](int a, int b) {
                               calls.emplace_back(a, b);
                               return a == 16 ? 1 : 0;
                             }),
            0);
  const auto bytes = imgtest::TakeBlock(block);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
  const std::vector<std::pair<int, int>> want = {{-1, 40}, {0, 40}, {16, 40}, {-99, 0}, {32, 40}};
  EXPECT_EQ(calls, want);
}

// Bytes the caller owns carry the same stream as the global block; a refused
// picture leaves them empty.
TEST(JpegEncoder, OwnedBytesHoldTheSameStreamAsTheBlock) {
  Image img(37, 21, 24);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37 * 3; ++x) img.Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
  for (const int mode : {0, 1}) {
    void* block = nullptr;
    ASSERT_EQ(SaveJpegToMemory(&block, img.Dib(), 85, mode, nullptr), 0);
    const auto expected = imgtest::TakeBlock(block);
    std::vector<uint8_t> bytes{1, 2, 3};
    ASSERT_EQ(SaveJpegToBytes(bytes, img.Dib(), 85, mode, nullptr), 0);
    EXPECT_EQ(bytes, expected) << mode;
    int w, h, c;
    std::vector<uint8_t> raw;
    EXPECT_TRUE(jpegtest::DecodeRaw(bytes, &w, &h, &c, &raw));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
  }
  Image deep(4, 4, 16);
  std::vector<uint8_t> bytes{1};
  EXPECT_NE(SaveJpegToBytes(bytes, deep.Dib(), 75, 0, nullptr), 0);
  EXPECT_TRUE(bytes.empty());
}

TEST(JpegEncoder, SixteenBitImagesAreRefused) {
  Image img(4, 4, 16);
  void* block = nullptr;
  EXPECT_EQ(SaveJpegDescToMemory(&block, &img.d, 75), RASTER_EDEPTH);
  EXPECT_EQ(block, nullptr);
}

TEST(JpegEncoder, FailedFileWriteLeavesNoFile) {
  Image img(8, 8, 24);
  EXPECT_EQ(SaveJpegDescToFile(u"/nonexistent-dir/x.jpg", &img.d, 75), RASTER_ECREATE);
}

// From the first quantisation table to the end, our stream is libjpeg's for
// the same settings, byte for byte, in every coding mode and on every code
// path: the same tables, the same scans and the same entropy-coded bits.
// Pictures of detail, of flat map areas with thin lines, and of long flat
// runs (long EOB runs and many correction bits) in colour and grey.
TEST(JpegEncoder, StreamsFromTheTablesOnAreLibjpegs) {
  struct Picture {
    const char* name;
    int w, h;
    std::vector<uint8_t> rgb;
  };
  std::vector<Picture> pictures;
  pictures.push_back({"detail", 80, 64, jpegtest::Pattern(80, 64, 3)});
  {
    Picture map{"map", 320, 192, std::vector<uint8_t>(320 * 192 * 3)};
    for (int y = 0; y < map.h; ++y)
      for (int x = 0; x < map.w; ++x) {
        uint8_t* p = &map.rgb[(static_cast<size_t>(y) * map.w + x) * 3];
        const int zone = ((x / 90) + (y / 70)) % 3;
        const uint8_t land[3][3] = {{245, 240, 230}, {200, 230, 200}, {180, 215, 250}};
        std::memcpy(p, land[zone], 3);
        if ((x + 2 * y) % 97 < 3 || (3 * x - y + 4096) % 151 < 2) p[0] = 230, p[1] = 120, p[2] = 60;
        if (x % 40 < 14 && y % 36 > 14 && y % 36 < 22 && (x * 7 + y * 3) % 5 < 2) p[0] = p[1] = p[2] = 30;
      }
    pictures.push_back(std::move(map));
  }
  {
    Picture runs{"runs", 1024, 96, std::vector<uint8_t>(1024 * 96 * 3, 128)};
    const auto noise = jpegtest::Pattern(1024, 96, 3, 11);
    for (size_t i = 0; i < runs.rgb.size(); ++i)
      if ((i / 3) % 1024 > 1000 || (i / 3) / 1024 == 50) runs.rgb[i] = noise[i];
    pictures.push_back(std::move(runs));
  }
  for (const Picture& pic : pictures) {
    std::vector<uint8_t> grey(static_cast<size_t>(pic.w) * pic.h);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = pic.rgb[3 * i + 1];
    Image colour(pic.w, pic.h, 24), mono(pic.w, pic.h, 8);
    Fill(colour, pic.rgb, 3);
    Fill(mono, grey, 1);
    RasterSetGreyPalette(&mono.d);
    for (int q : {50, 75, 90}) {
      for (int mode : {0, 1, 2}) {
        for (bool isGrey : {false, true}) {
          SCOPED_TRACE(testing::Message() << pic.name << " q " << q << " mode " << mode << " grey " << isGrey);
          jpegtest::EncodeOptions o;
          o.quality = q;
          o.space = isGrey ? jpegtest::Space::Grey : jpegtest::Space::YCbCr;
          o.h = o.v = isGrey ? 1 : 2;
          o.progressive = mode == 1;
          o.optimize = mode != 0;
          const auto ref = jpegtest::Encode(isGrey ? grey : pic.rgb, pic.w, pic.h, o);
          auto fromTables = [](const std::vector<uint8_t>& j) {
            for (size_t i = 2; i + 1 < j.size(); ++i)
              if (j[i] == 0xFF && j[i + 1] == 0xDB) return std::vector<uint8_t>(j.begin() + static_cast<long>(i), j.end());
            return std::vector<uint8_t>{};
          };
          const auto a = fromTables(ref);
          ASSERT_FALSE(a.empty());
          jpegtest::OnEveryPath([&](JpegPath) {
            const auto b = fromTables(EncodeDesc(isGrey ? &mono.d : &colour.d, q, mode));
            EXPECT_EQ(a.size(), b.size());
            EXPECT_TRUE(a == b);
          });
        }
      }
    }
  }
}

// Pictures whose size is not a whole number of MCUs: the blocks past the
// edges (padded by repetition) are ours, not libjpeg's, so the streams are
// held to the digests of the encoder's output as it was measured against
// libjpeg's coefficients (64-bit FNV-1a of the whole file), on every path.
TEST(JpegEncoder, EdgeStreamsAreUnchanged) {
  struct Case {
    int w, h, bits, quality, mode;
    uint64_t digest;
  };
  const Case cases[] = {
      {37, 21, 24, 75, 0, 0xc49f8324cc6a9203ull},
      {37, 21, 24, 90, 1, 0x882e78680ab66702ull},
      {37, 21, 24, 90, 2, 0x2cf0d4e80a7d130cull},
      {37, 21, 8, 75, 0, 0xa5132df6ed9212d6ull},
      {37, 21, 8, 90, 1, 0xc16a1005c4132cafull},
      {37, 21, 8, 90, 2, 0x87560e730417310ull},
      {250, 131, 24, 75, 0, 0x6d9c7f049051e74eull},
      {250, 131, 24, 90, 1, 0x5cd04c89b31af34aull},
      {250, 131, 24, 90, 2, 0x7b0ccf16052f47a1ull},
      {250, 131, 8, 75, 1, 0xb873ff7ed0941a0bull},
      {1001, 77, 24, 90, 1, 0x5b83ce5cb62c173dull},
      {1001, 77, 24, 40, 1, 0x1a595530c782b865ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " " << c.bits << " bits q " << c.quality << " mode "
                                    << c.mode);
    Image img(c.w, c.h, c.bits);
    if (c.bits == 8) {
      imgtest::FillPattern8(img, 3);
      RasterSetGreyPalette(&img.d);
    } else {
      imgtest::FillPattern24(img, 3);
      // Flat areas beside the detail, as in map pictures.
      for (int y = c.h / 3; y < c.h; ++y) std::memset(img.Row(y), 200, static_cast<size_t>(c.w / 2) * 3);
    }
    jpegtest::OnEveryPath([&](JpegPath) {
      const uint64_t digest = StreamDigest(EncodeDesc(&img.d, c.quality, c.mode));
      EXPECT_EQ(digest, c.digest) << "0x" << std::hex << digest;
    });
  }
}

// The magnitudes of the progressive scans: every code path the processor has
// gives |v| >> al and its non-zero mask, for blocks of random values, of the
// extremes of 16 bits and of sparse values, at every shift.
TEST(JpegEncoder, MagnitudesAgreeOnEveryPath) {
  uint32_t s = 12345;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    int16_t blk[64];
    for (int k = 0; k < 64; ++k) {
      const uint32_t r = next();
      blk[k] = round % 3 == 0   ? static_cast<int16_t>(r >> 16)
               : round % 3 == 1 ? static_cast<int16_t>((r >> 24) % 7 == 0 ? static_cast<int>(r >> 16) % 64 - 32 : 0)
                                : static_cast<int16_t>((r & 1) ? -32768 : 32767);
    }
    const int al = round % 14;
    for (JpegPath path : jpegtest::Paths()) {
      SCOPED_TRACE(testing::Message() << "round " << round << " path " << path);
      uint16_t absv[64];
      const uint64_t mask = JpegMagnitudesOn(path, blk, al, absv);
      for (int k = 0; k < 64; ++k) {
        const int want = std::abs(static_cast<int>(blk[k])) >> al;
        ASSERT_EQ(absv[k], want) << k;
        ASSERT_EQ((mask >> k) & 1, want != 0 ? 1u : 0u) << k;
      }
    }
  }
}

// Whole streams, headers and entropy-coded data, held to the digests of the
// encoder's output before its block writer and transforms were made faster:
// generated pictures (detail with edges that are not whole MCUs, flat map
// areas with thin lines and small labels) and two pictures of the world
// sample (countries with labels; the grid, marks and scale bar), in colour
// and grey, at three qualities, in every coding mode, on every code path the
// processor has (each path gives the same bytes).
TEST(JpegEncoder, WholeStreamsAreUnchanged) {
  struct Picture {
    const char* name;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
  };
  std::vector<Picture> pictures;
  pictures.push_back({"detail", 250, 131, jpegtest::Pattern(250, 131, 3, 5)});
  {
    Picture map{"map", 512, 384, std::vector<uint8_t>(512 * 384 * 3)};
    for (int y = 0; y < map.h; ++y)
      for (int x = 0; x < map.w; ++x) {
        uint8_t* p = &map.rgb[(static_cast<size_t>(y) * map.w + x) * 3];
        const int zone = ((x / 160) + (y / 120)) % 4;
        const uint8_t land[4][3] = {{245, 240, 230}, {200, 230, 200}, {180, 215, 250}, {245, 240, 230}};
        std::memcpy(p, land[zone], 3);
        if ((x + 2 * y) % 97 < 4 || (3 * x - y + 4096) % 151 < 3) p[0] = 230, p[1] = 120, p[2] = 60;
        if (x % 64 < 20 && y % 48 > 20 && y % 48 < 30 && (x * 7 + y * 3) % 5 < 2) p[0] = p[1] = p[2] = 30;
      }
    pictures.push_back(std::move(map));
  }
  for (const char* file : {"world-map-labels.png", "world-map-furniture.png"}) {
    Picture world{file, 0, 0, {}};
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(imgtest::LibpngDecodeRgba(imgtest::ReadFixture(file), &world.w, &world.h, &rgba)) << file;
    world.rgb.resize(static_cast<size_t>(world.w) * world.h * 3);
    for (size_t i = 0; i < world.rgb.size() / 3; ++i) std::memcpy(&world.rgb[3 * i], &rgba[4 * i], 3);
    pictures.push_back(std::move(world));
  }
  // Per picture: quality 50, 75, 90; colour then grey; modes 0, 1, 2.
  const uint64_t want[][18] = {
      {0xd30ded7b10a40312ull, 0x1c7de5cdd673970dull, 0xa0929641783ca379ull, 0x4f03e3d81beea116ull,
       0xdbb2789dcd3df378ull, 0xe77f23830f88ac71ull, 0x359fab415f744b77ull, 0x498331bd5f6a1ec1ull,
       0x57a8e30a23f768baull, 0x7b0eba2c66a2865full, 0xdd8865a819a6cf5bull, 0x1a260752f9399b36ull,
       0x635d7d317bb2769eull, 0x056f87a56fb2f4b2ull, 0x48bb12b92c21bfa1ull, 0xd80429dcd7728894ull,
       0x495b7c9951951c4eull, 0x93dfcb96e2d3f5b6ull},
      {0x4a7c255c84acde6eull, 0x5bfa872ddf4b1919ull, 0x3a1d461254eed30bull, 0x73eedddb218ae6f2ull,
       0xb5dd706057e1e145ull, 0xbccb27de7ec2936eull, 0xe5ebe1706b083beaull, 0x5a6f6cc3372dc99bull,
       0xf6475dde8ca43b26ull, 0x9234354217905e76ull, 0xc5ed3432b11338d4ull, 0x3609c07af00647f5ull,
       0x4c6a2c472eefe73dull, 0x599dbd876a04c0f1ull, 0x15fa31f570dc14c6ull, 0x650bb571340dc91cull,
       0x5234db2c5e659397ull, 0xa7d2a976ccb4dc3cull},
      {0x518b4763588cdc8dull, 0x3828fe8d26f252edull, 0x5364e53c91284cfcull, 0xd568afa83938f071ull,
       0xea45bacf03835928ull, 0xa0519830ac1ec9a2ull, 0x5278e23462581a33ull, 0x0baa2dae694fb13full,
       0x9b5fedca7d7d37f4ull, 0x5811cd27569a9c42ull, 0x7be6854f12ab9efaull, 0x0c0f0a13de86f337ull,
       0x26e7e1eafd0887cbull, 0xaaea657ab729104eull, 0xb2f606b0eb2a4eceull, 0x4f794bb8f0ad9a8bull,
       0xbf49dd842c9c4a99ull, 0xbbd3de02c30b053dull},
      {0x300e0f0c258d31a3ull, 0x452abd05ecd92e49ull, 0x807d9efeafd32bebull, 0xda518a92b3d4b315ull,
       0x7f86bf5b630a44d8ull, 0xc2d8776199764582ull, 0x84cf9f766d1ac07eull, 0xbd31c153509cbe06ull,
       0x52fa0c801305a182ull, 0xd86ba2f266c1bc19ull, 0xf092e056b29c80a0ull, 0xc798ec67243a4828ull,
       0x8aefb5def6697932ull, 0xdee31b0622b3bfe2ull, 0xef7a8db87e93cde7ull, 0xe2f5784cbb0e02e4ull,
       0x9c67a70b32eec023ull, 0x3b9a46c215b9d31bull},
  };
  std::string table;
  for (size_t n = 0; n < pictures.size(); ++n) {
    const Picture& pic = pictures[n];
    std::vector<uint8_t> grey(static_cast<size_t>(pic.w) * pic.h);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = pic.rgb[3 * i + 1];
    Image colour(pic.w, pic.h, 24), mono(pic.w, pic.h, 8);
    Fill(colour, pic.rgb, 3);
    Fill(mono, grey, 1);
    RasterSetGreyPalette(&mono.d);
    table += "      {";
    int i = 0;
    for (int q : {50, 75, 90}) {
      for (bool isGrey : {false, true}) {
        for (int mode : {0, 1, 2}) {
          SCOPED_TRACE(testing::Message() << pic.name << " q " << q << " mode " << mode << " grey " << isGrey);
          jpegtest::OnEveryPath([&](JpegPath path) {
            const uint64_t digest = StreamDigest(EncodeDesc(isGrey ? &mono.d : &colour.d, q, mode));
            if (path == JpegBestPath()) {
              char text[32];
              std::snprintf(text, sizeof text, "%s0x%016llxull", i ? ", " : "", static_cast<unsigned long long>(digest));
              table += text;
            }
            if (n < std::size(want)) EXPECT_EQ(digest, want[n][i]);
          });
          ++i;
        }
      }
    }
    table += "},\n";
  }
  EXPECT_EQ(std::size(want), pictures.size());
  if (HasFailure()) std::fprintf(stderr, "digests now (%s):\n%s", jpegtest::PathName(JpegBestPath()), table.c_str());
}
