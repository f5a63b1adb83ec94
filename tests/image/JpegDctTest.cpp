// Every code path of the 8 x 8 transforms gives the same numbers: the 32-bit
// lanes against the 64-bit inverse transform, the AVX2 path (where the
// processor has it) against the portable one.
#include "image/JpegDct.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
  for (JpegPath path : {JPEG_PATH_PORTABLE, JPEG_PATH_AVX2}) {
    if (!JpegPathAvailable(path)) continue;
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
  for (JpegPath path : {JPEG_PATH_PORTABLE, JPEG_PATH_AVX2}) {
    if (!JpegPathAvailable(path)) continue;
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
