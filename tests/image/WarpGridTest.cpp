// The grid warp: an identity and a shift copy pixels exactly, a curved map
// is interpolated within the tolerance, and pixels without a source are
// counted, masked and filled.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/WarpGrid.h"

namespace {

std::unique_ptr<KvtImage> Noise(int w, int h) {
  auto image = std::make_unique<KvtImage>();
  EXPECT_TRUE(KvtImage::Create(image.get(), w, h, 24, 0, nullptr, 0));
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(image.get());
  BYTE* bits = KvtImage::GetBits(image.get());
  unsigned seed = 12345;
  for (int y = 0; y < h; ++y) {
    BYTE* row = DibTopDownRow(bits, dib, y);
    for (int x = 0; x < 3 * w; ++x) row[x] = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 16);
  }
  return image;
}

const BYTE* Pixel(const KvtImage& image, int x, int y) {
  return DibTopDownRow(KvtImage::GetBits(&image), KvtImage::GetDib(&image), y) + 3 * x;
}

TEST(WarpGrid, IdentityAndShiftCopyExactly) {
  auto source = Noise(130, 70);
  for (int shift : {0, 3}) {
    WarpGrid grid;
    ASSERT_TRUE(grid.Build(120, 60, [&](double x, double y, double& sx, double& sy) {
      sx = x + shift, sy = y + shift;
      return true;
    }));
    EXPECT_EQ(grid.Step(), 64);
    int outside = -1;
    std::unique_ptr<KvtImage> out = WarpImageByGrid(*source, grid, 0, outside);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetWidth(), 120);
    ASSERT_EQ(KvtImage::GetHeight(out.get()), 60);
    EXPECT_EQ(outside, 0);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 120; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(Pixel(*out, x, y)[c], Pixel(*source, x + shift, y + shift)[c]) << x << "," << y;
  }
}

TEST(WarpGrid, ACurvedMapIsFollowedWithinTheTolerance) {
  // Web Mercator rows against degree rows over 40..70 N, 600 pixels high.
  const auto map = [](double x, double y, double& sx, double& sy) {
    const double lat = (70 - y * 30.0 / 600) * std::numbers::pi / 180;
    const double top = std::log(std::tan(std::numbers::pi / 4 + 70 * std::numbers::pi / 360)), bottom = std::log(std::tan(std::numbers::pi / 4 + 40 * std::numbers::pi / 360));
    sx = x;
    sy = (top - std::log(std::tan(std::numbers::pi / 4 + lat / 2))) / (top - bottom) * 600;
    return true;
  };
  WarpGrid grid;
  ASSERT_TRUE(grid.Build(300, 600, map));
  EXPECT_LT(grid.Step(), 64);
  double worst = 0;
  for (double y = 0.5; y < 600; y += 1)
    for (double x = 0.5; x < 300; x += 7) {
      double ex, ey, ix, iy;
      map(x, y, ex, ey);
      ASSERT_TRUE(grid.At(x, y, ix, iy));
      worst = std::max(worst, std::hypot(ix - ex, iy - ey));
    }
  EXPECT_LE(worst, 0.25);
}

TEST(WarpGrid, PixelsWithoutASourceAreMaskedAndFilled) {
  auto source = Noise(50, 50);
  WarpGrid grid;
  // The right half of the output falls beyond the source.
  ASSERT_TRUE(grid.Build(100, 50, [](double x, double y, double& sx, double& sy) {
    sx = x, sy = y;
    return true;
  }));
  int outside = 0;
  std::vector<unsigned char> mask;
  std::unique_ptr<KvtImage> out = WarpImageByGrid(*source, grid, RGB(1, 2, 3), outside, &mask);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(outside, 50 * 50);
  ASSERT_EQ(mask.size(), 100u * 50u);
  EXPECT_EQ(mask[10], 0);
  EXPECT_EQ(mask[60], 1);
  const BYTE* p = Pixel(*out, 75, 20);
  EXPECT_EQ(p[2], 1);  // red
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[0], 3);
}

}  // namespace
