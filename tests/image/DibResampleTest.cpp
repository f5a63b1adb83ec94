#include "image/DibResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../coord/ToolRunner.h"
#include "ImageTestUtil.h"

namespace {

// A packed DIB on the C heap (freed with the object): width x height at the
// depth, every byte `fill`.
struct Dib {
  Dib(int w, int h, int bits, BYTE fill = 0) {
    const size_t stride = static_cast<size_t>(((w * bits + 31) / 32) * 4);
    head = static_cast<BITMAPINFOHEADER*>(std::calloc(1, 40 + stride * h));
    head->biSize = 40;
    head->biWidth = w;
    head->biHeight = h;
    head->biPlanes = 1;
    head->biBitCount = static_cast<WORD>(bits);
    head->biSizeImage = static_cast<DWORD>(stride * h);
    std::memset(Bits(), fill, stride * h);
  }
  explicit Dib(BITMAPINFOHEADER* taken) : head(taken) {}
  ~Dib() { std::free(head); }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  BYTE* Bits() const { return reinterpret_cast<BYTE*>(head) + 40 + 4 * head->biClrUsed; }
  size_t Stride() const { return static_cast<size_t>(((head->biWidth * head->biBitCount + 31) / 32) * 4); }
  // The pixel of column x and stored row s (from the bottom).
  BYTE* Stored(int x, int s) const { return Bits() + Stride() * s + x * head->biBitCount / 8; }
  // The pixel of column x and row y from the top.
  BYTE* Top(int x, int y) const { return Stored(x, head->biHeight - 1 - y); }
  BITMAPINFOHEADER* head;
};

void Put(const Dib& d, int x, int s, BYTE b, BYTE g, BYTE r, BYTE a = 255) {
  BYTE* p = d.Stored(x, s);
  p[0] = b, p[1] = g, p[2] = r;
  if (d.head->biBitCount == 32) p[3] = a;
}

}  // namespace

TEST(DibResample, TwoPixelsToThreeSampleAtThirds) {
  Dib src(2, 1, 24);
  Put(src, 0, 0, 0, 30, 90);
  Put(src, 1, 0, 255, 60, 0);
  Dib out(ResampleDibBilinear(3, 1, 0, 0, 2, 1, src.head, nullptr));
  ASSERT_NE(out.head, nullptr);
  EXPECT_EQ(out.head->biWidth, 3);
  EXPECT_EQ(out.head->biHeight, 1);
  const BYTE* p = out.Stored(0, 0);
  // x = 0, 2/3, 4/3 (the last clamped to the second pixel).
  const int want[3][3] = {{0, 30, 90}, {170, 50, 30}, {255, 60, 0}};
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[3 * j + k], want[j][k]) << j << "," << k;
}

TEST(DibResample, WindowPastTheRightEdgeFillsOnlyItsShare) {
  Dib src(4, 2, 32, 10);
  // A window of 8 from column 2 holds 2 source columns: 4 of 16 output columns.
  Dib out(ResampleDibBilinear(16, 2, 2, 0, 8, 2, src.head, nullptr));
  ASSERT_NE(out.head, nullptr);
  for (int x = 0; x < 16; ++x) {
    const BYTE* p = out.Stored(x, 1);
    EXPECT_EQ(p[0], x < 4 ? 10 : 0xFF) << x;
    EXPECT_EQ(p[3], x < 4 ? 10 : 0xFF) << x;  // alpha copied from the nearest-below corner
  }
}

TEST(DibResample, RefusedArguments) {
  Dib src(4, 4, 24);
  EXPECT_EQ(ResampleDibBilinear(0, 4, 0, 0, 4, 4, src.head, nullptr), nullptr);
  EXPECT_EQ(ResampleDibBilinear(4, 4, 0, 0, 0, 4, src.head, nullptr), nullptr);
  EXPECT_EQ(ResampleDibBilinear(4, 4, 4, 0, 4, 4, src.head, nullptr), nullptr);  // window right of the source
  EXPECT_EQ(ResampleDibBilinear(4, 4, 0, 0, 4, 4, nullptr, nullptr), nullptr);
  EXPECT_EQ(ResampleDibBilinear(100000, 100000, 0, 0, 4, 4, src.head, nullptr), nullptr);  // above 1 GiB
}

// gdalwarp's bilinear kernel, with the target grid placed so that its pixel
// centres fall on our sample positions, judges an upsampled window.
TEST(DibResample, MatchesGdalwarpBilinear) {
  if (!ToolAvailable("gdalwarp") || !ToolAvailable("gdal_translate")) GTEST_FAIL() << "gdal-bin is not installed";
  const int w = 7, h = 5, nw = 17, nh = 11, x0 = 1, y0 = 1, ww = 5, wh = 4;
  Dib src(w, h, 24);
  std::string ppm = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
  for (int r = 0; r < h; ++r)      // from the top
    for (int c = 0; c < w; ++c) {  // red, green, blue in the file
      const BYTE red = static_cast<BYTE>((c * 37 + r * 91) % 256);
      const BYTE green = static_cast<BYTE>((c * c * 13 + r * 7) % 256);
      const BYTE blue = static_cast<BYTE>((255 - c * 29) ^ (r * 17));
      Put(src, c, h - 1 - r, blue, green, red);
      ppm += static_cast<char>(red);
      ppm += static_cast<char>(green);
      ppm += static_cast<char>(blue);
    }
  const std::filesystem::path dir = imgtest::TempDir();
  imgtest::WriteFileBytes(dir / "resample.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()));
  bool ok = false;
  // Stored row s has its centre at y = s + 0.5, column c at x = c + 0.5.
  RunTool({"gdal_translate", "-q", "-a_ullr", "0", std::to_string(h), std::to_string(w), "0",
           (dir / "resample.ppm").string(), (dir / "resample.tif").string()},
          "", ok);
  ASSERT_TRUE(ok);
  const double rx = double(ww) / nw, ry = double(wh) / nh;
  const double xmin = x0 + 0.5 - 0.5 * rx, ymin = y0 + 0.5 - 0.5 * ry;
  std::filesystem::remove(dir / "resample.raw");
  RunTool({"gdalwarp", "-q", "-overwrite", "-te", std::to_string(xmin), std::to_string(ymin),
           std::to_string(xmin + nw * rx), std::to_string(ymin + nh * ry), "-ts", std::to_string(nw),
           std::to_string(nh), "-r", "bilinear", "-of", "ENVI", (dir / "resample.tif").string(),
           (dir / "resample.raw").string()},
          "", ok);
  ASSERT_TRUE(ok);
  const std::vector<uint8_t> gdal = imgtest::ReadFileBytes(dir / "resample.raw");
  ASSERT_EQ(gdal.size(), size_t(3) * nw * nh);  // band-sequential red, green, blue, rows from the top
  Dib out(ResampleDibBilinear(nw, nh, x0, y0, ww, wh, src.head, nullptr));
  ASSERT_NE(out.head, nullptr);
  int compared = 0;
  for (int i = 0; i < nh; ++i) {
    if (y0 + ry * i > h - 1) continue;  // past the last row centre GDAL does not clamp as we do
    for (int j = 0; j < nw; ++j) {
      if (j * rx + x0 > w - 1) continue;
      const BYTE* p = out.Stored(j, i);
      const size_t at = size_t(nh - 1 - i) * nw + j;
      for (int band = 0; band < 3; ++band)
        EXPECT_NEAR(p[2 - band], gdal[size_t(band) * nw * nh + at], 1) << i << "," << j << " band " << band;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

TEST(DibBlend, NormalOpaqueCopiesAndTheTransparentColourKeeps) {
  Dib target(3, 2, 24, 40), source(3, 2, 32, 0);
  for (int x = 0; x < 3; ++x)
    for (int s = 0; s < 2; ++s) Put(source, x, s, BYTE(10 + x), BYTE(20 + s), 30, 255);
  Put(source, 1, 1, 0x33, 0x22, 0x11, 255);  // top row, middle: the key colour RGB(0x11, 0x22, 0x33)
  ASSERT_EQ(BlendDib(target.head, nullptr, 0, 0, 3, 2, source.head, nullptr, 0, 0, 0x80332211u, 255, 0), 1);
  EXPECT_EQ(target.Top(0, 0)[0], 10);
  EXPECT_EQ(target.Top(2, 1)[1], 20);
  EXPECT_EQ(target.Top(1, 0)[0], 40);  // keyed: the target stays
  EXPECT_EQ(target.Top(1, 0)[2], 40);
  // Half opacity over 40: (40 x 128 + 210 x 127) / 255.
  Dib t2(1, 1, 24, 40), s2(1, 1, 24, 210);
  ASSERT_EQ(BlendDib(t2.head, nullptr, 0, 0, 1, 1, s2.head, nullptr, 0, 0, 0, 127, 0), 1);
  EXPECT_EQ(t2.Top(0, 0)[0], (40 * 128 + 210 * 127) / 255);
}

TEST(DibBlend, MultiplyWhiteKeepsBlackDarkens) {
  Dib target(2, 1, 24, 0);
  Put(target, 0, 0, 100, 150, 200);
  Put(target, 1, 0, 100, 150, 200);
  Dib source(2, 1, 24, 0);
  Put(source, 0, 0, 255, 255, 255);
  Put(source, 1, 0, 0, 0, 0);
  ASSERT_EQ(BlendDib(target.head, nullptr, 0, 0, 2, 1, source.head, nullptr, 0, 0, 0, 255, 1), 1);
  EXPECT_EQ(target.Top(0, 0)[0], 100);
  EXPECT_EQ(target.Top(0, 0)[2], 200);
  EXPECT_EQ(target.Top(1, 0)[0], 0);
  EXPECT_EQ(target.Top(1, 0)[2], 0);
}

TEST(DibBlend, BothArgbComposeTheAlpha) {
  Dib target(1, 1, 32), source(1, 1, 32);
  Put(target, 0, 0, 0, 0, 0, 0);          // fully transparent target
  Put(source, 0, 0, 200, 100, 50, 128);   // half-covering source
  ASSERT_EQ(BlendDib(target.head, nullptr, 0, 0, 1, 1, source.head, nullptr, 0, 0, 0, 255, 0), 1);
  const BYTE* p = target.Top(0, 0);
  EXPECT_EQ(p[3], 128);
  EXPECT_EQ(p[0], 200) << "a source over a clear target keeps its colour";
  EXPECT_EQ(p[1], 100);
  EXPECT_EQ(p[2], 50);
  // Over a half-covering black target: coverage 128 + 127 x 128 / 255 = 191,
  // blue 200 x 128 / 191; over an opaque target the plain blend.
  const struct {
    int at, t, want, alpha;
  } cases[] = {{128, 0, 134, 191}, {255, 100, 150, 255}};
  for (const auto& c : cases) {
    Put(target, 0, 0, c.t, c.t, c.t, c.at);
    Put(source, 0, 0, 200, 100, 50, 128);
    ASSERT_EQ(BlendDib(target.head, nullptr, 0, 0, 1, 1, source.head, nullptr, 0, 0, 0, 255, 0), 1);
    EXPECT_EQ(p[0], c.want) << c.at;
    EXPECT_EQ(p[3], c.alpha) << c.at;
  }
  Put(source, 0, 0, 1, 2, 3, 0);  // alpha 0: skipped
  ASSERT_EQ(BlendDib(target.head, nullptr, 0, 0, 1, 1, source.head, nullptr, 0, 0, 0, 255, 0), 1);
  EXPECT_EQ(p[3], 255);
}

TEST(DibBlend, WindowsOffEitherBitmapAndRefusals) {
  Dib target(2, 2, 24, 5), source(2, 2, 24, 9), grey(2, 2, 8, 0);
  // Negative positions skip; rows and columns past either bitmap stop: only
  // source (1, 1) reaches target (0, 0).
  Put(source, 1, 0, 7, 7, 7);
  ASSERT_EQ(BlendDib(target.head, nullptr, -1, -1, 4, 4, source.head, nullptr, 0, 0, 0, 255, 0), 1);
  EXPECT_EQ(target.Top(0, 0)[0], 7);
  EXPECT_EQ(target.Top(1, 0)[0], 5);
  EXPECT_EQ(target.Top(0, 1)[0], 5);
  EXPECT_EQ(target.Top(1, 1)[0], 5);
  EXPECT_EQ(BlendDib(target.head, nullptr, 0, 0, 0, 1, source.head, nullptr, 0, 0, 0, 255, 0), 0);
  EXPECT_EQ(BlendDib(grey.head, nullptr, 0, 0, 1, 1, source.head, nullptr, 0, 0, 0, 255, 0), 0);
  EXPECT_EQ(BlendDib(nullptr, nullptr, 0, 0, 1, 1, source.head, nullptr, 0, 0, 0, 255, 0), 0);
}

TEST(DibResample, ByteFormulasClampAndBlend) {
  EXPECT_EQ(BilinearByte(0.3, 0.7, 300, 300, 300, 300), 255);
  EXPECT_EQ(BilinearByte(0.3, 0.7, -3, -3, -3, -3), 0);
  EXPECT_EQ(BilinearByte(0.5, 0, 10, 21, 0, 0), 16) << "15.5 rounds away from zero";
  EXPECT_EQ(BilinearByte(0, 0.25, 0, 0, 100, 0), 25);
  EXPECT_EQ(ScaleDown255(255u * 300), 255);
  EXPECT_EQ(ScaleDown255(254), 0);
  // Multiply: white leaves the target, black darkens it by the opacity.
  EXPECT_EQ(MultiplyBlend(200, 255, 255), 200);
  EXPECT_EQ(MultiplyBlend(200, 0, 255), 0);
  EXPECT_EQ(MultiplyBlend(200, 0, 0), 200);
  EXPECT_EQ(MultiplyBlend(200, 0, 128), 99);
  // Normal: opacity 255 copies the source, 0 keeps the target.
  EXPECT_EQ(AlphaBlend(10, 240, 255), 240);
  EXPECT_EQ(AlphaBlend(10, 240, 0), 10);
  EXPECT_EQ(AlphaBlend(0, 255, 128), 128);
}
