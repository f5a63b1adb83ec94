// The reduction through the GDI+ layer beside the store's own 2 x 2
// reduction: level 1 of a built store (the mean of four pixels for 24 bits,
// the mean of four palette colours for a smoothed palette image) against
// level 0 of the same store reduced by the drawing layer. On smooth pictures
// the bicubic inside stays within two steps of the mean (its rounding and
// the mean's truncation); the nearest-neighbour rim is one of the four
// pixels, within the picture's change over one pixel (one step) of the mean.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/KvtWImage.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"
#include "util/WImageTestStore.h"

namespace {

constexpr int kW = 256, kH = 256;

uint32_t Stride(int w, int bits) { return uint32_t((int64_t(w) * bits + 31) / 32 * 4); }

// Rows from the top of a whole level, at the level's depth.
std::vector<uint8_t> LevelRows(KvtWImage& store, int level, int& w, int& h, int& bits) {
  int rect[4] = {0, 0, store.GetWidth() - 1, store.GetHeight() - 1};
  BITMAPINFOHEADER* dib = store.GetRegion(rect, 1.0, kWImageLevelGiven | level, 0);
  std::vector<uint8_t> rows;
  if (!dib) return rows;
  w = dib->biWidth, h = dib->biHeight, bits = dib->biBitCount;
  const uint32_t stride = Stride(w, bits);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * dib->biClrUsed;
  rows.resize(size_t(stride) * h);
  for (int y = 0; y < h; ++y) std::memcpy(rows.data() + size_t(stride) * y, p + size_t(stride) * (h - 1 - y), stride);
  return rows;
}

}  // namespace

TEST(WImageReduceGdi, MatchesTheStoresOwnReductionOnSmoothPictures) {
  struct Case {
    int bits;
    int inside, rim;  // largest channel difference allowed
  } cases[] = {{24, 2, 1}, {8, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::u16string path = HxMakeTempFile(u"wimage-gdi-", u".wnai");
    std::vector<RGBQUAD> palette;
    for (int i = 0; i < 255; ++i) palette.push_back(RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0});
    {
      KvtWImage s;
      s.SetTileSize(128, 128);
      ASSERT_EQ(s.Create(path, WImagePlaneFrame(kW, kH), kW, kH, c.bits, c.bits == 8 ? 255 : 0,
                         c.bits == 8 ? palette.data() : nullptr, 0, c.bits == 8 ? 1 | 2 : 2, nullptr, nullptr),
                1);
      const int tiles = 2;
      std::vector<uint8_t> tile(size_t(Stride(128, c.bits)) * 128);
      for (int r = 0; r < tiles; ++r)
        for (int col = 0; col < tiles; ++col) {
          for (int j = 0; j < 128; ++j)
            for (int i = 0; i < 128; ++i) {
              const int x = col * 128 + i, y = r * 128 + j;
              uint8_t* p = tile.data() + size_t(Stride(128, c.bits)) * j + (c.bits / 8) * i;
              // Changes by at most one step a pixel (palette entries change by one a step too).
              if (c.bits == 8) {
                p[0] = uint8_t(std::min(254, (x + y) / 2));
              } else {
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t((x + y) / 2);
              }
            }
          ASSERT_EQ(s.WriteTile(r * tiles + col, tile.data()), 1);
        }
      ASSERT_EQ(s.BuildPyramid(nullptr), 1);
      ASSERT_EQ(s.FinishWrite(), 1);
      int w0 = 0, h0 = 0, b0 = 0, w1 = 0, h1 = 0, b1 = 0;
      const std::vector<uint8_t> level0 = LevelRows(s, 0, w0, h0, b0);
      const std::vector<uint8_t> level1 = LevelRows(s, 1, w1, h1, b1);
      ASSERT_EQ(b0, c.bits);
      ASSERT_EQ(b1, 24);
      ASSERT_EQ(w1, kW / 2);
      std::vector<uint8_t> mine(size_t(Stride(w1, 24)) * h1, 0);
      ASSERT_EQ(s.ReduceWithGdi(level0.data(), w0, h0, b0, 2, mine.data()), 1);
      int inside = 0, rim = 0;
      for (int y = 0; y < h1; ++y)
        for (int x = 0; x < w1; ++x)
          for (int k = 0; k < 3; ++k) {
            const size_t at = size_t(Stride(w1, 24)) * y + 3 * x + k;
            const int d = std::abs(int(mine[at]) - int(level1[at]));
            const bool edge = x < 2 || y < 2 || x >= w1 - 2 || y >= h1 - 2;
            (edge ? rim : inside) = std::max(edge ? rim : inside, d);
          }
      EXPECT_LE(inside, c.inside);
      EXPECT_LE(rim, c.rim);
    }
    std::remove(HxUtf8FromU16(path).c_str());
  }
}

TEST(WImageReduceGdi, RefusesDepthsBelowEightAndEmptyResults) {
  KvtWImage s;
  std::vector<uint8_t> block(64 * 64 * 4, 0x55), out(64 * 64 * 3, 0);
  EXPECT_EQ(s.ReduceWithGdi(block.data(), 64, 64, 4, 2, out.data()), 0);
  EXPECT_EQ(s.ReduceWithGdi(block.data(), 64, 64, 1, 2, out.data()), 0);
  EXPECT_EQ(s.ReduceWithGdi(block.data(), 1, 1, 24, 2, out.data()), 0);
  EXPECT_EQ(s.ReduceWithGdi(nullptr, 64, 64, 24, 2, out.data()), 0);
  // 32 bits by 4: a grey block stays grey.
  ASSERT_EQ(s.ReduceWithGdi(block.data(), 64, 64, 32, 4, out.data()), 1);
  for (int i = 0; i < 16 * 16 * 3; ++i) ASSERT_EQ(out[size_t(i)], 0x55) << i;
}
