// The decoder against libjpeg: for streams libjpeg writes, our pixels equal
// libjpeg's islow samples put through the codec's colour conversion, on
// every code path the processor has.
#include "image/JpegCodec.h"
#include "image/JpegTables.h"

#include "ImageTestUtil.h"
#include "JpegOracle.h"
#include "JpegPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using jpegtest::EncodeOptions;
using jpegtest::Space;

namespace {

struct Decoded {
  RASTERDESC d{};
  int rc = 0;
  ~Decoded() { RasterFreeImage(&d); }
};

int Decode(const std::vector<uint8_t>& jpg, Decoded* out) {
  out->rc = LoadJpegFromMemory(jpg.data(), jpg.size(), &out->d, nullptr);
  return out->rc;
}

// The codec's conversion of one pixel of raw component samples to B, G, R.
void Convert(const uint8_t* s, int comps, int adobe, uint8_t bgr[3]) {
  const JpegColourTables& t = JpegColour();
  int r, g, b;
  if (comps == 1) {
    bgr[0] = s[0];
    return;
  }
  if (adobe == 0) {
    r = s[0], g = s[1], b = s[2];
  } else if (comps == 3 || adobe == 2) {
    const int rt = s[0] + t.crToRed[s[2]];
    const int gt = s[0] + ((t.cbToGreen[s[1]] + t.crToGreen[s[2]]) >> 16);
    const int bt = s[0] + t.cbToBlue[s[1]];
    if (comps == 3) {
      r = std::clamp(rt, 0, 255), g = std::clamp(gt, 0, 255), b = std::clamp(bt, 0, 255);
    } else {
      r = std::clamp(s[3] - rt, 0, 255), g = std::clamp(s[3] - gt, 0, 255), b = std::clamp(s[3] - bt, 0, 255);
    }
  } else {
    const int k = 75 * s[3] / 100;
    r = std::min(255, 255 - s[0] + k), g = std::min(255, 255 - s[1] + k), b = std::min(255, 255 - s[2] + k);
  }
  bgr[0] = static_cast<uint8_t>(b);
  bgr[1] = static_cast<uint8_t>(g);
  bgr[2] = static_cast<uint8_t>(r);
}

// Count of pixels where our decode differs from libjpeg's raw samples converted.
int Mismatches(const std::vector<uint8_t>& jpg, int adobe, const Decoded& ours) {
  int w, h, comps;
  std::vector<uint8_t> raw;
  if (!jpegtest::DecodeRaw(jpg, &w, &h, &comps, &raw)) return -1;
  if (RasterRegionWidth(&ours.d) != w || RasterRegionHeight(&ours.d) != h) return -2;
  const int bpp = comps == 1 ? 1 : 3;
  int bad = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = RasterRow(&ours.d, y);
    for (int x = 0; x < w; ++x) {
      uint8_t want[3];
      Convert(&raw[(static_cast<size_t>(y) * w + x) * comps], comps, adobe, want);
      if (std::memcmp(want, row + x * bpp, static_cast<size_t>(bpp)) != 0) ++bad;
    }
  }
  return bad;
}

struct Case {
  const char* name;
  EncodeOptions o;
  int w, h;
  int adobe;  // transform the stream carries (-1 none)
};

Case Make(const char* name, Space s, int hs, int vs, int w, int h, int adobe) {
  Case c{name, {}, w, h, adobe};
  c.o.space = s;
  c.o.h = hs;
  c.o.v = vs;
  return c;
}

std::vector<Case> Cases() {
  std::vector<Case> v;
  v.push_back(Make("grey", Space::Grey, 1, 1, 37, 29, -1));
  v.push_back(Make("ycc444", Space::YCbCr, 1, 1, 33, 17, -1));
  v.push_back(Make("ycc422", Space::YCbCr, 2, 1, 35, 19, -1));
  v.push_back(Make("ycc420", Space::YCbCr, 2, 2, 17, 17, -1));
  v.push_back(Make("ycc411", Space::YCbCr, 4, 1, 45, 13, -1));
  v.push_back(Make("ycc42_10blocks", Space::YCbCr, 4, 2, 40, 21, -1));
  // MCUs 24 pixels wide: five columns over 100 pixels, the last one 4 pixels in.
  v.push_back(Make("ycc311_100wide", Space::YCbCr, 3, 1, 100, 9, -1));
  // Enough blocks for long end-of-band runs and many refined values.
  v.push_back(Make("ycc420Large", Space::YCbCr, 2, 2, 161, 97, -1));
  v.push_back(Make("rgbAdobe0", Space::Rgb, 1, 1, 21, 14, 0));
  v.push_back(Make("cmykAdobe0", Space::Cmyk, 1, 1, 23, 11, 0));
  v.push_back(Make("ycckAdobe2", Space::Ycck, 1, 1, 26, 18, 2));
  Case noAdobe = Make("cmykNoAdobe", Space::Cmyk, 1, 1, 19, 10, -1);
  noAdobe.o.adobe = false;
  v.push_back(noAdobe);
  const size_t base = v.size();
  for (size_t i = 0; i < base; ++i) {
    Case p = v[i];
    p.o.progressive = true;
    v.push_back(p);
  }
  Case r1 = Make("restart1", Space::YCbCr, 2, 2, 50, 40, -1);
  r1.o.restart = 1;
  v.push_back(r1);
  Case r3 = r1;
  r3.o.restart = 3;
  r3.o.progressive = true;
  v.push_back(r3);
  Case g3 = Make("greyRestart", Space::Grey, 1, 1, 41, 9, -1);
  g3.o.restart = 2;
  v.push_back(g3);
  Case sep = Make("separateScans", Space::YCbCr, 2, 2, 45, 30, -1);
  sep.o.separateScans = true;
  v.push_back(sep);
  Case opt = Make("optimized", Space::YCbCr, 2, 2, 30, 30, -1);
  opt.o.optimize = true;
  opt.o.quality = 95;
  v.push_back(opt);
  Case q10 = Make("quality10", Space::YCbCr, 2, 1, 30, 30, -1);
  q10.o.quality = 10;
  v.push_back(q10);
  return v;
}

int Channels(Space s) { return s == Space::Grey ? 1 : (s == Space::Cmyk || s == Space::Ycck) ? 4 : 3; }

}  // namespace

TEST(JpegDecoder, PixelsEqualLibjpegSamplesThroughTheColourTables) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(std::string(c.name) + (c.o.progressive ? " progressive" : ""));
    const auto jpg = jpegtest::Encode(jpegtest::Pattern(c.w, c.h, Channels(c.o.space)), c.w, c.h, c.o);
    ASSERT_FALSE(jpg.empty());
    jpegtest::OnEveryPath([&](JpegPath) {
      Decoded ours;
      ASSERT_EQ(Decode(jpg, &ours), 0) << GetJpegLastError();
      EXPECT_EQ(RasterBits(&ours.d), c.o.space == Space::Grey ? 8 : 24);
      EXPECT_EQ(Mismatches(jpg, c.adobe, ours), 0);
      EXPECT_EQ(GetJpegLastMode(), c.o.progressive ? 1 : 0);
    });
  }
}

// Map pictures of the world sample (countries with labels; the grid, marks
// and scale bar) as our encoder writes them, baseline, with optimal tables
// and progressive: long flat runs, blocks of DC alone and thin lines.
TEST(JpegDecoder, OurMapStreamsGiveLibjpegSamples) {
  for (const char* file : {"world-map-labels.png", "world-map-furniture.png"}) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(imgtest::LibpngDecodeRgba(imgtest::ReadFixture(file), &w, &h, &rgba)) << file;
    imgtest::Image img(w, h, 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) img.Row(y)[3 * x + c] = rgba[(static_cast<size_t>(y) * w + x) * 4 + 2 - c];
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << file << " mode " << mode);
      void* block = nullptr;
      ASSERT_EQ(SaveJpegDescToMemoryEx(&block, &img.d, 90, mode), 0);
      const auto jpg = imgtest::TakeBlock(block);
      jpegtest::OnEveryPath([&](JpegPath) {
        Decoded ours;
        ASSERT_EQ(Decode(jpg, &ours), 0);
        EXPECT_EQ(Mismatches(jpg, -1, ours), 0);
      });
    }
  }
}

TEST(JpegDecoder, YCbCrStaysWithinOneLevelOfLibjpegRgb) {
  EncodeOptions o;
  const auto jpg = jpegtest::Encode(jpegtest::Pattern(48, 32, 3), 48, 32, o);
  Decoded ours;
  ASSERT_EQ(Decode(jpg, &ours), 0);
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(jpegtest::DecodeRgb(jpg, &rgb));
  int worst = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(RasterRow(&ours.d, y)[x * 3 + 2 - c] - rgb[(y * 48 + x) * 3 + c]));
  EXPECT_LE(worst, 1);
}

TEST(JpegDecoder, GreyGivesEightBitsWithGreyRamp) {
  EncodeOptions o;
  o.space = Space::Grey;
  const auto jpg = jpegtest::Encode(jpegtest::Pattern(9, 9, 1), 9, 9, o);
  Decoded ours;
  ASSERT_EQ(Decode(jpg, &ours), 0);
  ASSERT_EQ(ours.d.nColors, 256);
  EXPECT_EQ(ours.d.lpPalette[200].rgbRed, 200);
  EXPECT_TRUE(ours.d.nFlags & RASTER_FLAG_GREY);
}

TEST(JpegDecoder, RestartIntervalOneDecodesLikeNoRestarts) {
  EncodeOptions o;
  const auto pixels = jpegtest::Pattern(40, 24, 3);
  const auto plain = jpegtest::Encode(pixels, 40, 24, o);
  o.restart = 1;
  const auto restarts = jpegtest::Encode(pixels, 40, 24, o);
  ASSERT_NE(plain, restarts);
  jpegtest::OnEveryPath([&](JpegPath) {
    Decoded a, b;
    ASSERT_EQ(Decode(plain, &a), 0);
    ASSERT_EQ(Decode(restarts, &b), 0);
    for (int y = 0; y < 24; ++y) EXPECT_EQ(std::memcmp(RasterRow(&a.d, y), RasterRow(&b.d, y), 40 * 3), 0);
  });
}

TEST(JpegDecoder, ProgressiveCutAfterThreeScansBuildsWhatArrived) {
  EncodeOptions o;
  o.progressive = true;
  const auto jpg = jpegtest::Encode(jpegtest::Pattern(40, 32, 3), 40, 32, o);
  // Cut right before the fourth SOS.
  size_t cut = 0;
  int sos = 0;
  for (size_t i = 0; i + 1 < jpg.size(); ++i) {
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA && ++sos == 4) {
      cut = i;
      break;
    }
  }
  ASSERT_GT(cut, 0u);
  // Back over the DHT segments that come before it.
  std::vector<uint8_t> part(jpg.begin(), jpg.begin() + static_cast<long>(cut));
  jpegtest::OnEveryPath([&](JpegPath) {
    Decoded ours;
    ASSERT_EQ(Decode(part, &ours), 0);
    EXPECT_EQ(GetJpegLastError(), JPEG_D_EOD);
    EXPECT_EQ(Mismatches(part, -1, ours), 0);
  });
}

TEST(JpegDecoder, TruncatedBaselineGives62With101) {
  EncodeOptions o;
  const auto jpg = jpegtest::Encode(jpegtest::Pattern(64, 64, 3), 64, 64, o);
  std::vector<uint8_t> part(jpg.begin(), jpg.begin() + static_cast<long>(jpg.size() / 2));
  Decoded ours;
  EXPECT_EQ(Decode(part, &ours), JPEG_EDECODE);
  EXPECT_EQ(GetJpegLastError(), JPEG_D_EOD);
  EXPECT_NE(ours.d.lpHeader, nullptr);  // the rows written so far stay
}

// Every block takes at least one bit of coded data: a frame claiming more
// blocks than the stream has bits is refused before anything is allocated
// (197 bytes once claimed a 17490 x 18760 progressive picture).
TEST(JpegDecoder, FrameLargerThanItsDataIsRefusedAs62With101) {
  const std::vector<uint8_t> claim = imgtest::ReadFixture("progressive-huge-claim.jpg");
  ASSERT_FALSE(claim.empty());
  Decoded ours;
  EXPECT_EQ(Decode(claim, &ours), JPEG_EDECODE);
  EXPECT_EQ(GetJpegLastError(), JPEG_D_EOD);
  EXPECT_EQ(ours.d.lpHeader, nullptr);

  // The thinnest real streams (one flat grey, a few bits a block) still decode.
  for (bool progressive : {false, true}) {
    EncodeOptions o;
    o.space = Space::Grey;
    o.progressive = progressive;
    o.optimize = true;
    const auto flat = jpegtest::Encode(std::vector<uint8_t>(1024 * 768, 128), 1024, 768, o);
    ASSERT_LT(flat.size() * 8, 1024u * 768 / 64 * 4) << "not a thin stream";
    jpegtest::OnEveryPath([&](JpegPath) {
      Decoded d;
      ASSERT_EQ(Decode(flat, &d), 0) << progressive;
      EXPECT_EQ(RasterRow(&d.d, 767)[1023], 128);
    });
  }
}

TEST(JpegDecoder, UnmatchedHuffmanCodeGives62With105) {
  EncodeOptions o;
  o.space = Space::Grey;
  auto jpg = jpegtest::Encode(jpegtest::Pattern(64, 64, 1), 64, 64, o);
  // Entropy data of all one bits: no standard DC luminance code is 9 ones.
  size_t sos = 0;
  for (size_t i = 0; i + 1 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) sos = i;
  const size_t data = sos + 2 + ((jpg[sos + 2] << 8) | jpg[sos + 3]);
  for (size_t i = data; i < data + 40; i += 2) {
    jpg[i] = 0xFF;
    jpg[i + 1] = 0x00;
  }
  Decoded ours;
  EXPECT_EQ(Decode(jpg, &ours), JPEG_EDECODE);
  EXPECT_EQ(GetJpegLastError(), JPEG_D_HUFFCODE);
}

TEST(JpegDecoder, YcckBlackZeroIsWhite) {
  // Y = 0, Cb = Cr = 128, K = 255.
  const uint8_t s[4] = {0, 128, 128, 255};
  uint8_t bgr[3];
  Convert(s, 4, 2, bgr);
  EXPECT_EQ(bgr[0], 255);
  EXPECT_EQ(bgr[1], 255);
  EXPECT_EQ(bgr[2], 255);
}

TEST(JpegDecoder, ColourTablesTruncateTowardZero) {
  const JpegColourTables& t = JpegColour();
  EXPECT_EQ(t.crToRed[127], 0);    // x = -1
  EXPECT_EQ(t.crToRed[0], -178);   // x = -128
  EXPECT_EQ(t.crToRed[255], 178);  // x = 127
  EXPECT_EQ(t.range[256 - 1], 0);
  EXPECT_EQ(t.range[256 + 300], 255);
  EXPECT_EQ(t.range[384 + (-200 & 1023)], 0);
  EXPECT_EQ(t.range[384 + (100 & 1023)], 228);
}

TEST(JpegDecoder, MimimalDcTableFillsHalfTheLookahead) {
  JpegHuffTable t;
  t.bits[1] = 1;
  t.vals[0] = 5;
  ASSERT_TRUE(JpegBuildHuffTable(&t));
  for (int i = 0; i < 128; ++i) ASSERT_EQ(t.lookLen[i], 1);
  EXPECT_EQ(t.lookLen[128], 0);
}

TEST(JpegDecoder, ModeOneGivesTheImageOfModeZero) {
  EncodeOptions o;
  const auto jpg = jpegtest::Encode(jpegtest::Pattern(31, 23, 3), 31, 23, o);
  Decoded a, b;
  ASSERT_EQ(JpegDecode(nullptr, jpg.data(), jpg.size(), &a.d, 0, nullptr), 0);
  ASSERT_EQ(JpegDecode(nullptr, jpg.data(), jpg.size(), &b.d, 1, nullptr), 0);
  for (int y = 0; y < 23; ++y) EXPECT_EQ(std::memcmp(RasterRow(&a.d, y), RasterRow(&b.d, y), 31 * 3), 0);
}

TEST(JpegDecoder, ProgressReportsEveryMcuRow) {
  static std::vector<std::pair<int, int>> calls;
  calls.clear();
  EncodeOptions o;
  const auto jpg = jpegtest::Encode(jpegtest::Pattern(20, 40, 3), 20, 40, o);
  Decoded ours;
  ASSERT_EQ(LoadJpegFromMemory(jpg.data(), jpg.size(), &ours.d, [](int a, int b) {
              calls.emplace_back(a, b);
              return a == 16 ? 1 : 0;
            }),
            0);
  const std::vector<std::pair<int, int>> want = {{-1, 40}, {0, 40}, {16, 40}, {-99, 0}, {32, 40}};
  EXPECT_EQ(calls, want);
}

namespace {

// Positions of the RSTn markers of a stream.
std::vector<size_t> RestartMarkers(const std::vector<uint8_t>& jpg) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 1 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] >= 0xD0 && jpg[i + 1] <= 0xD7) at.push_back(i);
  return at;
}

}  // namespace

// Damaged entropy data: the bit reader takes the bytes of a scan up to the
// next marker and supplies zeros there (it never takes a marker's bytes as
// data), so a damaged stream decodes what it can or says it could not, and
// never reads past its bytes (the buffers below are exactly the stream).
TEST(JpegDecoder, MissingRestartMarkerKeepsTheRowsBeforeIt) {
  jpegtest::OnEveryPath([&](JpegPath) {
    EncodeOptions o;
    o.h = o.v = 1;  // 8 x 8 MCUs: 5 a row
    o.restart = 1;
    const auto pixels = jpegtest::Pattern(40, 24, 3);
    const auto jpg = jpegtest::Encode(pixels, 40, 24, o);
    const std::vector<size_t> rst = RestartMarkers(jpg);
    ASSERT_EQ(rst.size(), 14u);  // between the 15 MCUs
    Decoded whole;
    ASSERT_EQ(Decode(jpg, &whole), 0);
    // The marker after the seventh MCU (in the second MCU row) taken out.
    std::vector<uint8_t> damaged(jpg);
    damaged.erase(damaged.begin() + static_cast<long>(rst[6]), damaged.begin() + static_cast<long>(rst[6]) + 2);
    Decoded ours;
    const int rc = Decode(damaged, &ours);
    EXPECT_TRUE(rc == 0 || rc == JPEG_EDECODE) << rc;
    ASSERT_NE(ours.d.lpHeader, nullptr);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(RasterRow(&ours.d, y), RasterRow(&whole.d, y), 40 * 3), 0) << y;
  });
}

TEST(JpegDecoder, StreamsCutAnywhereInTheScanDecodeOrFail) {
  jpegtest::OnEveryPath([&](JpegPath) {
    EncodeOptions o;
    o.restart = 2;
    const auto jpg = jpegtest::Encode(jpegtest::Pattern(48, 32, 3), 48, 32, o);
    size_t sos = 0;
    for (size_t i = 0; i + 1 < jpg.size(); ++i)
      if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) sos = i;
    ASSERT_GT(sos, 0u);
    for (size_t cut = sos + 14; cut < jpg.size(); cut += 5) {
      const std::vector<uint8_t> part(jpg.begin(), jpg.begin() + static_cast<long>(cut));
      Decoded ours;
      const int rc = Decode(part, &ours);
      EXPECT_TRUE(rc == 0 || rc == JPEG_EDECODE) << cut << ": " << rc;
      if (rc == JPEG_EDECODE) EXPECT_EQ(GetJpegLastError(), JPEG_D_EOD) << cut;
    }
    // The same for a progressive stream cut inside any of its scans.
    EncodeOptions p;
    p.progressive = true;
    p.quality = 90;
    const auto prog = jpegtest::Encode(jpegtest::Pattern(64, 48, 3), 64, 48, p);
    size_t firstScan = 0;
    for (size_t i = 0; i + 1 < prog.size() && firstScan == 0; ++i)
      if (prog[i] == 0xFF && prog[i + 1] == 0xDA) firstScan = i;
    ASSERT_GT(firstScan, 0u);
    for (size_t cut = firstScan + 14; cut < prog.size(); cut += 7) {
      const std::vector<uint8_t> part(prog.begin(), prog.begin() + static_cast<long>(cut));
      Decoded ours;
      const int rc = Decode(part, &ours);
      EXPECT_TRUE(rc == 0 || rc == JPEG_EDECODE) << cut << ": " << rc;
      if (rc == JPEG_EDECODE) EXPECT_EQ(GetJpegLastError(), JPEG_D_EOD) << cut;
    }
    // A stray marker in the entropy data ends that interval's bits, not the image.
    std::vector<uint8_t> stray(jpg);
    const std::vector<size_t> rst = RestartMarkers(jpg);
    ASSERT_FALSE(rst.empty());
    stray[rst[0] - 2] = 0xFF;
    stray[rst[0] - 1] = 0xC8;
    Decoded ours;
    const int rc = Decode(stray, &ours);
    EXPECT_TRUE(rc == 0 || rc == JPEG_EDECODE) << rc;
  });
}

// The coefficient stores kept between pictures: a progressive picture of
// detail leaves its store behind; the smaller, flat picture decoded next
// takes it and must find it cleared (libjpeg's pixels, as after a release),
// and the picture of detail again decodes as it did. A release gives every
// kept byte back.
TEST(JpegDecoder, KeptStoresAreClearedForTheNextPicture) {
  EncodeOptions o;
  o.space = Space::YCbCr;
  o.h = o.v = 2;
  o.progressive = true;
  const auto busy = jpegtest::Encode(jpegtest::Pattern(160, 120, 3, 3), 160, 120, o);
  const auto flat = jpegtest::Encode(std::vector<uint8_t>(96 * 64 * 3, 90), 96, 64, o);
  ASSERT_FALSE(busy.empty());
  ASSERT_FALSE(flat.empty());
  jpegtest::OnEveryPath([&](JpegPath) {
    ReleaseJpegKeptStores();
    EXPECT_EQ(JpegKeptBytes(), 0u);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      {
        Decoded ours;
        ASSERT_EQ(Decode(busy, &ours), 0);
        EXPECT_EQ(Mismatches(busy, -1, ours), 0);
      }
      EXPECT_GT(JpegKeptBytes(), 0u);
      Decoded ours;
      ASSERT_EQ(Decode(flat, &ours), 0);
      EXPECT_EQ(Mismatches(flat, -1, ours), 0);
    }
    ReleaseJpegKeptStores();
    EXPECT_EQ(JpegKeptBytes(), 0u);
  });
}
