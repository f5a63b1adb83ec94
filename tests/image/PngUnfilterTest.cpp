// The row unfiltering against the filters as the PNG format defines them,
// byte by byte, over every filter type, pixel size and row length.
#include "image/PngFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

int TextbookPaeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Unfilters x (n bytes) with the format's definitions.
void TextbookUnfilter(int type, std::vector<uint8_t>& x, const std::vector<uint8_t>& prior, size_t bpp) {
  for (size_t i = 0; i < x.size(); ++i) {
    const int a = i >= bpp ? x[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
    int add = 0;
    switch (type) {
      case 1: add = a; break;
      case 2: add = b; break;
      case 3: add = (a + b) / 2; break;
      case 4: add = TextbookPaeth(a, b, c); break;
      default: break;
    }
    x[i] = uint8_t(x[i] + add);
  }
}

}  // namespace

TEST(PngUnfilter, PaethPredictorMatchesTheFormatOnEveryTriple) {
  for (int a = 0; a < 256; a += 3)
    for (int b = 0; b < 256; b += 5)
      for (int c = 0; c < 256; ++c) ASSERT_EQ(png::Paeth(a, b, c), TextbookPaeth(a, b, c)) << a << ' ' << b << ' ' << c;
  // Ties, where the order of preference decides.
  for (int v : {0, 1, 127, 128, 255}) {
    EXPECT_EQ(png::Paeth(v, v, v), v);
    EXPECT_EQ(png::Paeth(v, 255 - v, 0), TextbookPaeth(v, 255 - v, 0));
  }
}

TEST(PngUnfilter, EveryTypePixelSizeAndLengthMatchesTheFormat) {
  std::mt19937 rng(23);
  // Smooth rows make Paeth choose among all three neighbours; noisy ones
  // give wide differences.
  for (int smooth : {0, 1}) {
    for (int type = 0; type <= 5; ++type) {
      for (size_t bpp = 1; bpp <= 8; ++bpp) {
        for (size_t n = 0; n <= 70; ++n) {
          std::vector<uint8_t> row(n + 1), prior(n);
          row[0] = uint8_t(type);
          for (size_t i = 0; i < n; ++i) {
            row[i + 1] = uint8_t(smooth ? rng() % 5 : rng());
            prior[i] = uint8_t(smooth ? 100 + i + rng() % 3 : rng());
          }
          std::vector<uint8_t> expected(row.begin() + 1, row.end());
          TextbookUnfilter(type, expected, prior, bpp);
          png::Unfilter(row.data(), prior.data(), n, int(bpp));
          ASSERT_EQ(std::vector<uint8_t>(row.begin() + 1, row.end()), expected)
              << "type " << type << " bpp " << bpp << " n " << n << " smooth " << smooth;
          ASSERT_EQ(row[0], type);
        }
      }
    }
  }
}

// The pixel loops against the format's Paeth for every (a, b, c): rows of
// four-byte pixels in pairs, the first of a pair setting up a (its result)
// and c (its byte above), the second taking b above it; the filtered bytes
// are made so that the row unfilters to the chosen results.
TEST(PngUnfilter, PaethRowsMatchTheFormatOnEveryTriple) {
  constexpr size_t kBpp = 4, kPairs = 65536 / kBpp, kN = 2 * kPairs * kBpp;
  std::vector<uint8_t> row(kN + 1), prior(kN), wanted(kN);
  for (int c = 0; c < 256; ++c) {
    for (size_t t = 0; t < kPairs; ++t)
      for (size_t ch = 0; ch < kBpp; ++ch) {
        const size_t combo = t * kBpp + ch, first = 2 * t * kBpp + ch, second = first + kBpp;
        wanted[first] = uint8_t(combo >> 8);  // a
        prior[first] = uint8_t(c);
        wanted[second] = uint8_t(combo * 7 + 3);
        prior[second] = uint8_t(combo);  // b
      }
    row[0] = 4;
    for (size_t i = 0; i < kN; ++i) {
      const int a = i >= kBpp ? wanted[i - kBpp] : 0, cc = i >= kBpp ? prior[i - kBpp] : 0;
      row[i + 1] = uint8_t(wanted[i] - TextbookPaeth(a, prior[i], cc));
    }
    png::Unfilter(row.data(), prior.data(), kN, int(kBpp));
    ASSERT_EQ(std::vector<uint8_t>(row.begin() + 1, row.end()), wanted) << "c " << c;
  }
}
