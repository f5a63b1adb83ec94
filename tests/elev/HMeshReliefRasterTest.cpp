// The raster routines of the relief renderers: span fills of 32, 24 and 1
// bits with their clipping, the terrace-edge overlay (direction factors,
// step colours, quantising, refused sizes), the centred crop and the
// gradient.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "elev/HMeshRelief.h"

namespace {

struct RasterDibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};
using RasterDib = std::unique_ptr<BITMAPINFOHEADER, RasterDibFree>;

// The pixel as a colour (red in the low byte) with the fourth byte on top.
uint32_t Pixel(const BITMAPINFOHEADER* dib, int x, int memoryRow) {
  const int bytes = dib->biBitCount / 8;
  const uint8_t* p = HMeshDibBits(dib) + HMeshDibStride(dib->biWidth, dib->biBitCount) * memoryRow + x * bytes;
  return p[2] | p[1] << 8 | p[0] << 16 | (bytes == 4 ? static_cast<uint32_t>(p[3]) << 24 : 0u);
}

}  // namespace

TEST(HMeshReliefRaster, SpanFillsClipToTheBitmap) {
  RasterDib dib(HMeshNewDib(10, 3, 32, 0));
  const int stride = static_cast<int>(HMeshDibStride(10, 32));
  FillSpan32(HMeshDibBits(dib.get()), stride, 10, 3, -5, 3, 0, 0x11, 0x22, 0x33, 0x44);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(dib.get(), x, 0), x <= 3 ? 0x44332211u : 0u) << x;
  FillSpan32(HMeshDibBits(dib.get()), stride, 10, 3, 0, 9, 3, 1, 1, 1, 1);
  FillSpan32(HMeshDibBits(dib.get()), stride, 10, 3, 10, 12, 1, 1, 1, 1, 1);
  FillSpan32(HMeshDibBits(dib.get()), stride, 10, 3, -4, -1, 1, 1, 1, 1, 1);
  for (int y = 1; y < 3; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(dib.get(), x, y), 0u) << "row = height, or a span off the side";

  RasterDib rgb(HMeshNewDib(5, 2, 24, 0));
  FillSpan24(HMeshDibBits(rgb.get()), static_cast<int>(HMeshDibStride(5, 24)), 5, 2, 3, 99, 1, 0xAA, 0xBB, 0xCC);
  EXPECT_EQ(Pixel(rgb.get(), 2, 1), 0u);
  EXPECT_EQ(Pixel(rgb.get(), 3, 1), 0xCCBBAAu);
  EXPECT_EQ(Pixel(rgb.get(), 4, 1), 0xCCBBAAu);
  EXPECT_EQ(Pixel(rgb.get(), 4, 0), 0u);

  std::vector<uint8_t> bits(8, 0);
  FillSpan1(bits.data(), 4, 20, 2, 6, 9, 0);
  EXPECT_EQ(bits[0], 0x03);
  EXPECT_EQ(bits[1], 0xC0);
  FillSpan1(bits.data(), 4, 20, 2, 18, 40, 1);
  EXPECT_EQ(bits[4 + 2], 0x30) << "columns 18 and 19 only";
  FillSpan1(bits.data(), 4, 20, 2, 0, 3, 2);
  EXPECT_EQ(bits[4], 0);
}

TEST(HMeshReliefRaster, HorizontalAndVerticalSpans) {
  RasterDib dib(HMeshNewDib(4, 4, 24, 0));
  uint8_t* bits = HMeshDibBits(dib.get());
  const int stride = static_cast<int>(HMeshDibStride(4, 24));
  DrawVSpan(bits, stride, 4, 4, 2, -3, 1, 0x0000FF, 3);
  DrawVSpan(bits, stride, 4, 4, 4, 0, 3, 0x00FF00, 3);
  DrawHSpan(bits, stride, 4, 4, 1, 2, 3, 0xFF0000, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t want = x == 2 && y <= 1 ? 0x0000FFu : y == 3 && (x == 1 || x == 2) ? 0xFF0000u : 0u;
      EXPECT_EQ(Pixel(dib.get(), x, y), want) << x << "," << y;
    }
}

namespace {

// Edge pixels of DrawTerraceEdges on a 4 x 3 grid (cells 3 x 2) fitted to a
// 32-bit picture of 20 x 10 (fx = 10, fy = 10): the counts of first- and
// second-colour pixels.
struct EdgeCount {
  int first = 0, second = 0;
};
EdgeCount Terrace(std::vector<double> heights, double angle, int interval = 1) {
  constexpr COLORREF kFirst = 0x0000FF, kSecond = 0x00FF00;
  RasterDib dib(HMeshNewDib(20, 10, 32, 0));
  std::vector<uint8_t> valid(heights.size(), 1);
  DrawTerraceEdges(interval, 4, 3, 20, 10, heights.data(), valid.data(), angle, kFirst, kSecond, dib.get(), 1, 1, 0,
                   0, _FRECT());
  EdgeCount n;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint32_t p = Pixel(dib.get(), x, y) & 0xFFFFFF;
      n.first += p == kFirst, n.second += p == kSecond;
    }
  return n;
}

}  // namespace

TEST(HMeshReliefRaster, TerraceEdgesFollowTheLightDirection) {
  // Column 2 one unit above column 1: cell (1, 1) has a step up to its east,
  // drawn at pixel column 9 (the border cells' edges fall off the picture).
  const std::vector<double> east = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
  // sx = 1 at 200 degrees: a step up, second colour; sx = -1 at 100: first colour.
  EXPECT_EQ(Terrace(east, 200).second, 10);
  EXPECT_EQ(Terrace(east, 200).first, 0);
  EXPECT_GT(Terrace(east, 100).first, 0);
  EXPECT_EQ(Terrace(east, 100).second, 0);
  // Within 5 degrees of 0 or 180: no column edges at all.
  EXPECT_EQ(Terrace(east, 3).first + Terrace(east, 3).second, 0);
  EXPECT_EQ(Terrace(east, 177.5).first + Terrace(east, 177.5).second, 0);
  // Row 1 above row 0: row edges on pixel row 0, none within 5 degrees of 90
  // or 270; -90 is 270.
  const std::vector<double> north = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(Terrace(north, 10).second, 20);
  EXPECT_GT(Terrace(north, 10).second, 0);
  EXPECT_EQ(Terrace(north, 92).first + Terrace(north, 92).second, 0);
  EXPECT_EQ(Terrace(north, -90).first + Terrace(north, -90).second, 0);
  EXPECT_GT(Terrace(north, 200).first, 0) << "sy = -1 from 90 to 270";
  EXPECT_EQ(Terrace(north, 0, 0).first + Terrace(north, 0, 0).second, 0) << "interval 0 draws nothing";
}

TEST(HMeshReliefRaster, TerraceEdgesQuantiseNegativeIntervalsAndRefuseEmptyScales) {
  std::vector<double> h = {19.9, 20.0, 5, 7};
  std::vector<uint8_t> valid = {1, 1, 0, 1};
  RasterDib dib(HMeshNewDib(4, 4, 24, 0));
  DrawTerraceEdges(-10, 2, 2, 4, 4, h.data(), valid.data(), 200, 0xFF, 0xFF00, dib.get(), 0, 0, 0, 0,
                   _FRECT(0, 0, 2, 2));
  EXPECT_DOUBLE_EQ(h[0], 10);
  EXPECT_DOUBLE_EQ(h[1], 20);
  EXPECT_DOUBLE_EQ(h[2], 5) << "an unusable sample keeps its height";
  EXPECT_DOUBLE_EQ(h[3], 0);
  // nx = 2 with the fit flag, and an empty window without it: no scale, nothing drawn.
  std::vector<double> step = {0, 10, 0, 10};
  std::vector<uint8_t> all(4, 1);
  RasterDib empty(HMeshNewDib(4, 4, 24, 0));
  DrawTerraceEdges(1, 2, 2, 4, 4, step.data(), all.data(), 200, 0xFF, 0xFF00, empty.get(), 1, 1, 0, 0, _FRECT());
  DrawTerraceEdges(1, 2, 2, 4, 4, step.data(), all.data(), 200, 0xFF, 0xFF00, empty.get(), 0, 0, 0, 0,
                   _FRECT(1, 1, 1, 3));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(empty.get(), x, y), 0u);
}

TEST(HMeshReliefRaster, CropAroundTheCentre) {
  RasterDib dib(HMeshNewDib(7, 5, 24, 0));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      FillSpan24(HMeshDibBits(dib.get()), static_cast<int>(HMeshDibStride(7, 24)), 7, 5, x, x, y,
                 static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0);
  ASSERT_EQ(CropDibCentre(dib.get(), 3, 2), 1);
  EXPECT_EQ(dib->biWidth, 3);
  EXPECT_EQ(dib->biHeight, 2);
  EXPECT_EQ(dib->biSizeImage, HMeshDibStride(3, 24) * 2);
  // Columns from (7 - 3) / 2 = 2, rows from (5 - 2) / 2 = 1.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(dib.get(), x, y), static_cast<uint32_t>((x + 2) | (y + 1) << 8));
  EXPECT_EQ(CropDibCentre(dib.get(), 4, 2), 0) << "wider than the bitmap";
  EXPECT_EQ(CropDibCentre(nullptr, 1, 1), 0);
}

TEST(HMeshReliefRaster, GradientRoundedAndTruncated) {
  RasterDib dib(HMeshNewDib(2, 3, 24, 0));
  HMeshPaintGradient(dib.get(), 0x0000FF, 0x000000, true);
  EXPECT_EQ(Pixel(dib.get(), 1, 1) & 0xFF, 128u);
  EXPECT_EQ(Pixel(dib.get(), 0, 0), 0u);
  EXPECT_EQ(Pixel(dib.get(), 0, 2), 0xFFu);
  HMeshPaintGradient(dib.get(), 0x0000FF, 0x000000, false);
  EXPECT_EQ(Pixel(dib.get(), 1, 1) & 0xFF, 127u);
  RasterDib one(HMeshNewDib(2, 1, 24, 0));
  HMeshPaintGradient(one.get(), 0x0000FF, 0x102030, true);
  EXPECT_EQ(Pixel(one.get(), 0, 0), 0x102030u) << "one row: the bottom colour";
}
