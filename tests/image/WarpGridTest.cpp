// The grid warp: an identity and a shift copy pixels exactly, a curved map
// is interpolated within the tolerance, and pixels without a source are
// counted, masked and filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/WarpGrid.h"

#include "../coord/ToolRunner.h"
#include "ImageTestUtil.h"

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

// Web Mercator to degrees near the south pole, the curve steepest in the
// last row of cells (the pole side is the bottom): gdalwarp with exact
// transforms and nearest pixels says which source pixel each output pixel
// takes; ours takes the same or one within half an output pixel (the grid's
// tolerance is a quarter of one), for output heights from less than one row of
// cells to several, at the row counts' edges too.
TEST(WarpGrid, AgreesWithGdalwarpDownToTheLastRowOfCells) {
  if (!ToolAvailable("gdalwarp") || !ToolAvailable("gdal_translate")) GTEST_FAIL() << "gdal-bin is not installed";
  const int sw = 200, sh = 250;  // source columns and rows, each below 256: red and green name them
  const double lon1 = 0, lon2 = 40, lat1 = -85, lat2 = -55;
  constexpr double kR = 6378137.0;
  const auto mercY = [&](double lat) { return kR * std::log(std::tan(std::numbers::pi / 4 + lat * std::numbers::pi / 360)); };
  const double x1 = kR * lon1 * std::numbers::pi / 180, x2 = kR * lon2 * std::numbers::pi / 180;
  const double top = mercY(lat2), bottom = mercY(lat1);
  std::string ppm = "P6 " + std::to_string(sw) + " " + std::to_string(sh) + " 255\n";
  auto source = std::make_unique<KvtImage>();
  ASSERT_TRUE(KvtImage::Create(source.get(), sw, sh, 24, 0, nullptr, 0));
  for (int r = 0; r < sh; ++r)
    for (int c = 0; c < sw; ++c) {
      BYTE* p = DibTopDownRow(KvtImage::GetBits(source.get()), KvtImage::GetDib(source.get()), r) + 3 * c;
      p[2] = static_cast<BYTE>(c), p[1] = static_cast<BYTE>(r), p[0] = 7;
      ppm += static_cast<char>(c);
      ppm += static_cast<char>(r);
      ppm += static_cast<char>(7);
    }
  const std::filesystem::path dir = imgtest::TempDir();
  imgtest::WriteFileBytes(dir / "merc.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()));
  bool ok = false;
  RunTool({"gdal_translate", "-q", "-a_srs", "EPSG:3857", "-a_ullr", std::to_string(x1), std::to_string(top),
           std::to_string(x2), std::to_string(bottom), (dir / "merc.ppm").string(), (dir / "merc.tif").string()},
          "", ok);
  ASSERT_TRUE(ok);
  const int w = 90;
  for (const int h : {20, 63, 64, 65, 100, 127, 128, 129, 200, 320}) {
    SCOPED_TRACE("output height " + std::to_string(h));
    const std::filesystem::path raw = dir / ("deg" + std::to_string(h) + ".raw");
    RunTool({"gdalwarp", "-q", "-overwrite", "-t_srs", "EPSG:4326", "-te", std::to_string(lon1), std::to_string(lat1),
             std::to_string(lon2), std::to_string(lat2), "-ts", std::to_string(w), std::to_string(h), "-r", "near",
             "-et", "0", "-of", "ENVI", (dir / "merc.tif").string(), raw.string()},
            "", ok);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> gdal = imgtest::ReadFileBytes(raw);
    ASSERT_EQ(gdal.size(), size_t(3) * w * h);  // band-sequential, rows from the top
    WarpGrid grid;
    ASSERT_TRUE(grid.Build(w, h, [&](double x, double y, double& sx, double& sy) {
      const double lon = lon1 + x / w * (lon2 - lon1), lat = lat2 - y / h * (lat2 - lat1);
      sx = (lon - lon1) / (lon2 - lon1) * sw;
      sy = (top - mercY(lat)) / (top - bottom) * sh;
      return true;
    }));
    int outside = 0;
    std::unique_ptr<KvtImage> out = WarpImageByGrid(*source, grid, RGB(0, 0, 0), outside);
    ASSERT_NE(out, nullptr);
    int far = 0, lastFar = -1;
    for (int y = 0; y < h; ++y) {
      // Source rows across this output row: the tolerance is told in output pixels.
      const double rows = (mercY(lat2 - y * (lat2 - lat1) / h) - mercY(lat2 - (y + 1) * (lat2 - lat1) / h)) /
                          (top - bottom) * sh;
      const double allowed = 1 + 0.5 * std::max(1.0, rows);
      for (int x = 0; x < w; ++x) {
        const BYTE* p = Pixel(*out, x, y);
        const size_t at = size_t(y) * w + x;
        const int dc = std::abs(p[2] - gdal[at]), dr = std::abs(p[1] - gdal[size_t(w) * h + at]);
        if (dc > 1 || dr > allowed) ++far, lastFar = y;
      }
    }
    EXPECT_EQ(far, 0) << "pixels off by more than half an output pixel, the last in row " << lastFar << " (grid step "
                      << grid.Step() << ")";
  }
}

}  // namespace
