// The row colour conversions on every code path against the per-pixel
// equations: every Cb, Cr pair for the decoder, all tails of a group of eight.
#include "image/JpegColourRow.h"
#include "image/JpegTables.h"

#include "JpegPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The row conversion of interleaved B, G, R on every path against
// libjpeg's per-pixel equations.
void ExpectLibjpegYccOnEveryPath(const std::vector<uint8_t>& bgr) {
  const int n = static_cast<int>(bgr.size() / 3);
  for (JpegPath path : jpegtest::Paths()) {
    std::vector<uint8_t> y(n), cb(n), cr(n);
    JpegBgrToYccRow(path, bgr.data(), n, y.data(), cb.data(), cr.data());
    for (int i = 0; i < n; ++i) {
      const int b = bgr[3 * i], g = bgr[3 * i + 1], r = bgr[3 * i + 2];
      ASSERT_EQ(y[i], (19595 * r + 38470 * g + 7471 * b + 32768) >> 16) << i;
      ASSERT_EQ(cb[i], (32768 * b - 21709 * g - 11059 * r + 8421375) >> 16) << i;
      ASSERT_EQ(cr[i], (32768 * r - 27439 * g - 5329 * b + 8421375) >> 16) << i;
    }
  }
}

TEST(JpegColourRow, YccRowEqualsTheTablesForEveryChromaPair) {
  const JpegColourTables& t = JpegColour();
  const int n = 65536 + 5;  // a tail beyond the groups of eight
  std::vector<uint8_t> y(n), cb(n), cr(n), want(3 * n);
  for (int i = 0; i < n; ++i) {
    y[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
    cb[i] = static_cast<uint8_t>(i & 255);
    cr[i] = static_cast<uint8_t>(i >> 8);
    const int r = y[i] + t.crToRed[cr[i]];
    const int g = y[i] + ((t.cbToGreen[cb[i]] + t.crToGreen[cr[i]]) >> 16);
    const int b = y[i] + t.cbToBlue[cb[i]];
    want[3 * i] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    want[3 * i + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
    want[3 * i + 2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
  }
  for (JpegPath path : jpegtest::Paths()) {
    for (int len : {n, 1, 7, 8, 9, 23}) {
      std::vector<uint8_t> got(3 * len + 3, 0xAB);
      JpegYccToBgrRow(path, y.data(), cb.data(), cr.data(), len, got.data());
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + 3 * len, want.begin())) << "path " << path << " len " << len;
      EXPECT_EQ(got[3 * len], 0xAB) << "wrote past the row";
    }
  }
}

TEST(JpegColourRow, HalfWidthChromaGivesThePixelsOfReplicatedChroma) {
  const JpegColourTables& t = JpegColour();
  const int nc = 65536 + 3;  // every Cb, Cr pair and a tail
  const int n = 2 * nc - 1;  // an odd row: the last chroma sample covers one pixel
  std::vector<uint8_t> cb(nc), cr(nc), y(n);
  for (int i = 0; i < nc; ++i) {
    cb[i] = static_cast<uint8_t>(i & 255);
    cr[i] = static_cast<uint8_t>(i >> 8);
  }
  for (int x = 0; x < n; ++x) y[x] = static_cast<uint8_t>(x * 53 + (x >> 9));
  for (JpegPath path : jpegtest::Paths()) {
    std::vector<int32_t> red(nc), green(nc), blue(nc);
    JpegChromaOffsets(path, cb.data(), cr.data(), nc, red.data(), green.data(), blue.data());
    for (int i = 0; i < nc; ++i) {
      ASSERT_EQ(red[i], t.crToRed[cr[i]]) << i;
      ASSERT_EQ(green[i], (t.cbToGreen[cb[i]] + t.crToGreen[cr[i]]) >> 16) << i;
      ASSERT_EQ(blue[i], t.cbToBlue[cb[i]]) << i;
    }
    std::vector<uint8_t> got(3 * n), want(3 * n);
    JpegYPlusHalfOffsetsRow(path, y.data(), red.data(), green.data(), blue.data(), n, got.data());
    std::vector<uint8_t> wideCb(n), wideCr(n);
    for (int x = 0; x < n; ++x) wideCb[x] = cb[x / 2], wideCr[x] = cr[x / 2];
    JpegYccToBgrRow(path, y.data(), wideCb.data(), wideCr.data(), n, want.data());
    EXPECT_EQ(got, want) << "path " << path;
  }
}

TEST(JpegColourRow, BgrRowGivesLibjpegsYcc) {
  std::mt19937 rng(3);
  const int n = 1003;
  std::vector<uint8_t> bgr(3 * n);
  for (auto& v : bgr) v = static_cast<uint8_t>(rng() % 3 == 0 ? (rng() & 1) * 255 : rng());
  ExpectLibjpegYccOnEveryPath(bgr);
}

// Runs of one colour (which the lanes take sixteen pixels at a time) of
// every length and start, colours that come back after others, and runs that
// differ in their last byte only.
TEST(JpegColourRow, BgrRowOfFlatRunsGivesLibjpegsYcc) {
  std::mt19937 rng(5);
  std::vector<uint8_t> bgr;
  const uint8_t colours[4][3] = {{10, 200, 30}, {255, 255, 255}, {0, 0, 0}, {10, 200, 31}};
  while (bgr.size() < 3 * 4000) {
    const int run = 1 + static_cast<int>(rng() % 60);
    const uint8_t* c = colours[rng() % 4];
    for (int i = 0; i < run; ++i) bgr.insert(bgr.end(), c, c + 3);
    if (rng() % 5 == 0) bgr.back() ^= 1;
  }
  ExpectLibjpegYccOnEveryPath(bgr);
}

TEST(JpegColourRow, DownsampleAveragesTwoByTwoWithAlternatingBias) {
  std::mt19937 rng(4);
  const int n = 77;
  std::vector<uint8_t> r0(2 * n), r1(2 * n);
  for (auto& v : r0) v = static_cast<uint8_t>(rng());
  for (auto& v : r1) v = static_cast<uint8_t>(rng());
  for (JpegPath path : jpegtest::Paths()) {
    std::vector<uint8_t> out(n);
    JpegDownsampleRow(path, r0.data(), r1.data(), n, out.data());
    for (int x = 0; x < n; ++x)
      ASSERT_EQ(out[x], (r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 1 + (x & 1)) >> 2) << x;
  }
  // 1 + 1 + 2 + 2 = 6: bias 1 gives 7 / 4 = 1, bias 2 gives 8 / 4 = 2.
  const uint8_t a[4] = {1, 1, 1, 1}, b[4] = {2, 2, 2, 2};
  uint8_t two[2];
  JpegDownsampleRow(JpegBestPath(), a, b, 2, two);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 2);
}

}  // namespace
