// Every code path of the 8 x 8 transforms gives the same numbers: the 32-bit
// lanes against the 64-bit inverse transform, the AVX2 path (where the
// processor has it) against the portable one.
#include "image/JpegDct.h"

#include "JpegPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>

namespace {

// Coefficient blocks of every kind the decoder meets: flat, sparse, dense,
// values of real pictures and values no encoder writes (which overflow 32 bits).
struct Block {
  int16_t coef[64];
  uint16_t quant[64];
};

std::vector<Block> Blocks() {
  std::mt19937 rng(99);
  std::vector<Block> out;
  for (int kind = 0; kind < 6; ++kind) {
    for (int n = 0; n < 400; ++n) {
      Block b{};
      const int maxQ = kind == 5 ? 65535 : kind == 4 ? 255 : 100;
      for (auto& q : b.quant) q = static_cast<uint16_t>(1 + rng() % maxQ);
      const int range = kind == 0 ? 0 : kind == 1 ? 8 : kind == 2 ? 64 : 32768;
      b.coef[0] = static_cast<int16_t>(static_cast<int>(rng() % 2048) - 1024);
      for (int i = 1; i < 64; ++i) {
        if (range == 0 || (kind == 1 && rng() % 8)) continue;
        b.coef[i] = static_cast<int16_t>(static_cast<int>(rng() % (2 * range)) - range);
      }
      out.push_back(b);
    }
  }
  return out;
}

TEST(JpegDct, InversePathsGiveTheSamplesOfTheWideTransform) {
  for (JpegPath path : jpegtest::Paths()) {
    int mismatches = 0;
    for (const Block& b : Blocks()) {
      uint8_t want[8 * 10], got[8 * 10];
      std::memset(want, 7, sizeof want);
      std::memset(got, 7, sizeof got);
      JpegIdctWide(b.coef, b.quant, want, 10);
      JpegIdctOn(path, b.coef, b.quant, got, 10);
      mismatches += std::memcmp(want, got, sizeof want) != 0;
    }
    EXPECT_EQ(mismatches, 0) << "path " << path;
  }
}

TEST(JpegDct, ForwardPathsAgree) {
  if (!JpegPathAvailable(JPEG_PATH_AVX2)) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 rng(5);
  for (int n = 0; n < 2000; ++n) {
    uint8_t px[8 * 12];
    for (auto& p : px) p = static_cast<uint8_t>(n % 3 == 0 ? (rng() & 1) * 255 : rng());
    int32_t a[64], b[64];
    JpegFdctOn(JPEG_PATH_PORTABLE, px, 12, a);
    JpegFdctOn(JPEG_PATH_AVX2, px, 12, b);
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << n;
  }
}

// The quantiser's lanes against the division it stands for, with the mask of
// non-zero results; transform outputs of real samples and larger values.
TEST(JpegDct, QuantisePathsDivideAndRoundHalfAwayFromZero) {
  std::mt19937 rng(11);
  for (JpegPath path : jpegtest::Paths()) {
    for (int n = 0; n < 3000; ++n) {
      uint16_t div[64];
      for (auto& d : div) d = static_cast<uint16_t>(8 + rng() % (n % 2 ? 2040 : 32760));
      JpegQuantiser q;
      JpegQuantiserInit(&q, div);
      int32_t dct[64];
      const int range = n % 3 == 0 ? 70000 : 16400;
      for (auto& c : dct) c = rng() % 4 == 0 ? 0 : static_cast<int32_t>(rng() % (2 * range)) - range;
      int16_t out[64];
      const uint64_t mask = JpegQuantiseOn(path, q, dct, out);
      for (int i = 0; i < 64; ++i) {
        const int a = std::abs(dct[i]);
        const int want = (a + div[i] / 2) / div[i];
        ASSERT_EQ(out[i], static_cast<int16_t>(dct[i] < 0 ? -want : want)) << "path " << path << " n " << n;
        ASSERT_EQ((mask >> i) & 1, out[i] != 0 ? 1u : 0u);
      }
    }
  }
}

TEST(JpegDct, ForwardThenInverseGivesTheFlatBlockBack) {
  uint8_t px[64], back[64];
  std::memset(px, 200, sizeof px);
  int32_t f[64];
  JpegFdct(px, 8, f);
  EXPECT_EQ(f[0], 8 * 8 * 72);
  int16_t coef[64] = {};
  uint16_t quant[64];
  for (auto& q : quant) q = 1;
  coef[0] = static_cast<int16_t>(f[0] / 8);
  JpegIdct(coef, quant, back, 8);
  for (uint8_t v : back) EXPECT_EQ(v, 200);
}

}  // namespace

namespace {

// Blocks of 0 and 255 along the sign pattern of each pair of basis functions
// (and its opposite): the largest results the forward transform can give,
// where the sums of its 16-bit lanes come closest to overflowing.
TEST(JpegDct, ForwardPathsAgreeOnTheExtremeBlocks) {
  if (!JpegPathAvailable(JPEG_PATH_AVX2)) GTEST_SKIP() << "no AVX2 here";
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      for (int sign : {1, -1}) {
        uint8_t px[64];
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) {
            const double b = std::cos((2 * x + 1) * u * std::numbers::pi / 16) * std::cos((2 * y + 1) * v * std::numbers::pi / 16);
            px[y * 8 + x] = sign * b >= 0 ? 255 : 0;
          }
        int32_t a[64], b[64];
        JpegFdctOn(JPEG_PATH_PORTABLE, px, 8, a);
        JpegFdctOn(JPEG_PATH_AVX2, px, 8, b);
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << u << " " << v << " " << sign;
      }
    }
  }
}

// Dequantised values at the edge of what the 16-bit lanes take (16,383) and
// just beyond, alone and in full blocks: every path gives the samples of the
// wide transform.
TEST(JpegDct, InversePathsAgreeAtTheEdgeOfSixteenBits) {
  std::mt19937 rng(17);
  uint16_t quant[64];
  for (auto& q : quant) q = 1;
  for (int n = 0; n < 4000; ++n) {
    int16_t coef[64] = {};
    const int edge = n % 2 ? 16383 : 16384;
    const int count = n % 5 == 0 ? 64 : 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) {
      const int at = count == 64 ? k : static_cast<int>(rng() % 64);
      const int mag = rng() % 3 == 0 ? edge : static_cast<int>(rng() % (edge + 1));
      coef[at] = static_cast<int16_t>(rng() % 2 ? mag : -mag);
    }
    uint8_t want[64], got[64];
    JpegIdctWide(coef, quant, want, 8);
    for (JpegPath path : jpegtest::Paths()) {
      JpegIdctOn(path, coef, quant, got, 8);
      ASSERT_EQ(std::memcmp(want, got, sizeof want), 0) << "path " << path << " n " << n;
    }
  }
}

// Every divisor, with values on both sides of the points where the rounded
// quotient steps up.
TEST(JpegDct, QuantisePathsAgreeAtEveryRoundingStep) {
  if (!JpegPathAvailable(JPEG_PATH_AVX2)) GTEST_SKIP() << "no AVX2 here";
  for (int d = 8; d < 32768; ++d) {
    uint16_t div[64];
    for (auto& x : div) x = static_cast<uint16_t>(d);
    JpegQuantiser q;
    JpegQuantiserInit(&q, div);
    int32_t dct[64];
    const int steps = 16384 / d + 1;
    for (int i = 0; i < 64; ++i) {
      const int k = 1 + (i / 4) % steps;  // |c| + d / 2 = k d, one below, and either sign
      const int c = std::min(16384, k * d - d / 2 - (i & 1));
      dct[i] = i & 2 ? -c : c;
    }
    int16_t a[64], b[64];
    const uint64_t ma = JpegQuantiseOn(JPEG_PATH_PORTABLE, q, dct, a);
    const uint64_t mb = JpegQuantiseOn(JPEG_PATH_AVX2, q, dct, b);
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "divisor " << d;
    ASSERT_EQ(ma, mb) << "divisor " << d;
  }
}

}  // namespace

// A block of DC alone is written as one value: the same samples as the wide
// transform for every DC and a spread of quantisers up to 16 bits.
TEST(JpegDct, DcOnlyBlocksGiveTheSamplesOfTheWideTransform) {
  int mismatches = 0;
  for (int q : {1, 2, 3, 8, 16, 99, 255, 1000, 4096, 32767, 65535}) {
    for (int dc = -32768; dc <= 32767; dc += (dc > -2100 && dc < 2100) ? 1 : 97) {
      int16_t coef[64] = {};
      uint16_t quant[64];
      for (auto& v : quant) v = static_cast<uint16_t>(q);
      coef[0] = static_cast<int16_t>(dc);
      uint8_t want[8 * 10], got[8 * 10];
      std::memset(want, 7, sizeof want);
      std::memset(got, 7, sizeof got);
      JpegIdctWide(coef, quant, want, 10);
      JpegIdctDc(coef[0], quant[0], got, 10);
      mismatches += std::memcmp(want, got, sizeof want) != 0;
    }
  }
  EXPECT_EQ(mismatches, 0);
}
