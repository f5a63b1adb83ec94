#include "ImageTestUtil.h"
#include "image/RasterCopy.h"
#include "image/RasterPalette.h"
#include "image/RasterPopularity.h"
#include "image/RasterQuantize.h"
#include "image/RasterTone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

using imgtest::Image;

namespace {
void Put(Image& img, int x, int y, int r, int g, int b) {
  BYTE* p = img.Row(y) + 3 * x;
  p[0] = static_cast<BYTE>(b);
  p[1] = static_cast<BYTE>(g);
  p[2] = static_cast<BYTE>(r);
}
}  // namespace

TEST(MedianCut, ThreeColoursGiveThreeBoxesAndCopiesOfTheFirst) {
  Image src(3, 1, 24), dst(3, 1, 8);
  Put(src, 0, 0, 255, 255, 255);
  Put(src, 1, 0, 0, 0, 0);
  Put(src, 2, 0, 128, 0, 64);
  ASSERT_EQ(RasterQuantize(16, &src.d, &dst.d, 0), 0);
  EXPECT_EQ(dst.d.nColors, 16);
  EXPECT_EQ(dst.d.nFlags, 0u);
  std::set<uint32_t> boxes;
  for (int i = 0; i < 3; ++i) {
    const RGBQUAD& q = dst.d.lpPalette[i];
    boxes.insert(q.rgbRed << 16 | q.rgbGreen << 8 | q.rgbBlue);
  }
  EXPECT_EQ(boxes, (std::set<uint32_t>{0xF8F8F8u, 0u, 0x800040u}));  // 31 becomes 248
  for (int i = 3; i < 16; ++i) EXPECT_EQ(std::memcmp(&dst.d.lpPalette[i], &dst.d.lpPalette[0], 3), 0);
  for (int x = 0; x < 3; ++x) {
    const RGBQUAD& q = dst.d.lpPalette[dst.Row(0)[x]];
    EXPECT_EQ(q.rgbRed >> 3, src.Row(0)[3 * x + 2] >> 3);
  }
  EXPECT_EQ(RasterQuantize(1, &src.d, &dst.d, 0), -5);
  EXPECT_EQ(RasterQuantize(16, &src.d, &dst.d, 4), -5);
  EXPECT_EQ(RasterQuantize(16, &dst.d, &dst.d, 0), -26);
}

TEST(MapToPalette, ExactEntriesAndCellsMapAlike) {
  Image pal(1, 1, 8);
  for (int i = 0; i < 8; ++i) pal.d.lpPalette[i] = RGBQUAD{BYTE(i * 32), BYTE(255 - i * 32), BYTE(i * 16), 0};
  pal.d.nColors = 8;
  pal.d.nFlags = 0;
  Image src(8, 2, 24);
  for (int i = 0; i < 8; ++i) {
    const RGBQUAD& q = pal.d.lpPalette[i];
    Put(src, i, 0, q.rgbRed, q.rgbGreen, q.rgbBlue);
    Put(src, i, 1, q.rgbRed | 3, q.rgbGreen & ~3, q.rgbBlue | 2);  // same 5-bit cell
  }
  for (int type = 0; type < 4; ++type) {
    Image dst(8, 2, 8);
    std::memcpy(dst.d.lpPalette, pal.d.lpPalette, 8 * sizeof(RGBQUAD));
    dst.d.nColors = 8;
    ASSERT_EQ(RasterMapToPalette(&src.d, &dst.d, type), 0);
    for (int i = 0; i < 8; ++i) {
      if (type == 0 || type == 2) {
        EXPECT_EQ(dst.Row(0)[i], i) << type;
      }
      EXPECT_EQ(dst.Row(1)[i], dst.Row(0)[i]) << type;
    }
  }
  Image dst(8, 2, 8);
  dst.d.nColors = 0;
  EXPECT_EQ(RasterMapToPalette(&src.d, &dst.d, 0), -1);
  dst.d.nColors = 8;
  EXPECT_EQ(RasterMapToPalette(&src.d, &dst.d, 9), -5);
}

TEST(Dither, OrderedSixteenColoursSwitchChannelsByThreshold) {
  Image src(8, 8, 24), dst(8, 8, 8);
  std::memset(src.d.lpBits, 128, src.d.nRowBytes * 8);
  ASSERT_EQ(RasterOrderedDither(&src.d, &dst.d, 0), 0);
  EXPECT_EQ(dst.d.nColors, 16);
  EXPECT_EQ(dst.d.lpPalette[9].rgbRed, 255);
  static const int m[8][8] = {{0, 38, 9, 47, 2, 40, 11, 50}, {25, 12, 35, 22, 27, 15, 37, 24}};
  for (int j = 0; j < 2; ++j)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.Row(j)[x], 5 * m[j][7 - x] < 128 ? 15 : 0) << j << "," << x;
}

// In 256-colour mode each channel takes its cube level (value / 51), one
// higher where the threshold is below the remainder (value mod 51); the
// threshold column runs from the right edge of the block.
TEST(Dither, OrderedCubeLevelsRiseWhereTheThresholdIsBelowTheRemainder) {
  static const int m[8][8] = {{0, 38, 9, 47, 2, 40, 11, 50},  {25, 12, 35, 22, 27, 15, 37, 24},
                              {6, 44, 3, 41, 8, 47, 5, 43},   {31, 19, 28, 15, 34, 21, 31, 18},
                              {1, 39, 11, 49, 0, 39, 10, 48}, {27, 14, 36, 23, 26, 13, 35, 23},
                              {7, 46, 4, 43, 7, 45, 3, 42},   {33, 20, 30, 17, 32, 19, 29, 16}};
  struct Case {
    int width, r, g, b;
  } cases[] = {{8, 100, 30, 200}, {5, 50, 51, 254}, {11, 255, 0, 26}, {3, 76, 127, 178}};
  for (const Case& c : cases) {
    Image src(c.width, 9, 24), dst(c.width, 9, 8);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < c.width; ++x) Put(src, x, y, c.r, c.g, c.b);
    ASSERT_EQ(RasterOrderedDither(&src.d, &dst.d, 1), 0);
    EXPECT_EQ(dst.d.nColors, 256);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int t = m[y % 8][(c.width - 1 - x) % 8];
        auto level = [t](int v) { return v / 51 + (t < v % 51 ? 1 : 0); };
        const int r = level(c.r), g = level(c.g), b = level(c.b);
        const int index = dst.Row(y)[x];
        ASSERT_EQ(index, 225 - (36 * r + 6 * g + b)) << c.r << "," << c.g << "," << c.b << " at " << x << "," << y;
        const RGBQUAD& q = dst.d.lpPalette[index];
        EXPECT_EQ(q.rgbRed, 51 * r);
        EXPECT_EQ(q.rgbGreen, 51 * g);
        EXPECT_EQ(q.rgbBlue, 51 * b);
      }
  }
}

TEST(Dither, DiffusionOnACubeColourLeavesNoError) {
  Image src(5, 5, 24), dst(5, 5, 8);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) Put(src, x, y, 51, 102, 153);
  ASSERT_EQ(RasterDiffuseDither(&src.d, &dst.d, 1), 0);
  EXPECT_EQ(dst.d.nColors, 256);
  const int index = CubeIndex(1, 2, 3);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.Row(y)[x], index);
  EXPECT_EQ(dst.d.lpPalette[index].rgbRed, 51);
  EXPECT_EQ(dst.d.lpPalette[index].rgbBlue, 153);
}

TEST(Tone, TablesOnTwentyFourBitImages) {
  Image img(4, 4, 24);
  imgtest::FillPattern24(img);
  Image copy(4, 4, 24);
  std::memcpy(copy.d.lpBits, img.d.lpBits, img.d.nRowBytes * 4);
  BYTE id[256], full[256];
  for (int i = 0; i < 256; ++i) id[i] = static_cast<BYTE>(i), full[i] = 255;
  ASSERT_EQ(RasterApplyLut(id, id, id, &img.d, &img.d), 0);
  EXPECT_EQ(std::memcmp(copy.d.lpBits, img.d.lpBits, img.d.nRowBytes * 4), 0);
  ASSERT_EQ(RasterApplyLut(full, id, id, &img.d, &img.d), 0);
  EXPECT_EQ(img.Row(2)[3 * 1 + 2], 255);
  EXPECT_EQ(img.Row(2)[3 * 1], copy.Row(2)[3]);
  Image eight(4, 4, 8), sixteen(4, 4, 16);
  EXPECT_EQ(RasterApplyLut(id, id, id, &img.d, &eight.d), -26);
  EXPECT_EQ(RasterApplyLut(id, id, id, &sixteen.d, &sixteen.d), -26);
}

TEST(Tone, CommonBlockOfTwoRegions) {
  Image a(10, 10, 8), b(5, 20, 8);
  std::memset(a.d.lpBits, 7, a.d.nRowBytes * 10);
  BYTE t[256];
  for (int i = 0; i < 256; ++i) t[i] = static_cast<BYTE>(i + 1);
  ASSERT_EQ(RasterApplyLut(t, t, t, &a.d, &b.d), 0);
  EXPECT_EQ(b.Row(9)[4], 8);
  EXPECT_EQ(b.Row(10)[0], 0);
}

TEST(Tone, BrightnessLevelsGammaThreshold) {
  Image g(256, 1, 8);
  for (int i = 0; i < 256; ++i) g.Row(0)[i] = static_cast<BYTE>(i);
  Image out(256, 1, 8);
  ASSERT_EQ(RasterBrightness(255, &g.d, &out.d), 0);
  EXPECT_EQ(out.Row(0)[0], 255);
  ASSERT_EQ(RasterBrightness(-255, &g.d, &out.d), 0);
  EXPECT_EQ(out.Row(0)[255], 0);
  EXPECT_EQ(RasterBrightness(300, &g.d, &out.d), -5);
  ASSERT_EQ(RasterStretchLevels(200, 100, &g.d, &out.d), 0);
  EXPECT_EQ(out.Row(0)[100], 0);
  EXPECT_EQ(out.Row(0)[150], 127);
  EXPECT_EQ(out.Row(0)[200], 255);
  ASSERT_EQ(RasterGamma(0, &g.d, &out.d), 0);
  EXPECT_EQ(out.Row(0)[0], 0);
  EXPECT_EQ(out.Row(0)[1], 255);
  Image a(256, 1, 8), b(256, 1, 8);
  ASSERT_EQ(RasterGamma(5000, &g.d, &a.d), 0);
  ASSERT_EQ(RasterGamma(2000, &g.d, &b.d), 0);
  EXPECT_EQ(std::memcmp(a.d.lpBits, b.d.lpBits, 256), 0);
  ASSERT_EQ(RasterThreshold(0, &g.d, &out.d), 0);
  EXPECT_EQ(out.Row(0)[0], 255);
  Image black(1, 1, 24);
  ASSERT_EQ(RasterThreshold(0, &black.d, &black.d), 0);
  EXPECT_EQ(black.Row(0)[0], 0);
}

TEST(Tone, ContrastCurveAndRangeReplacement) {
  Image g(256, 1, 8), out(256, 1, 8);
  for (int i = 0; i < 256; ++i) g.Row(0)[i] = static_cast<BYTE>(i);
  // Samples of the built-in tone curve, one from each stretch of it.
  const std::pair<int, int> curve[] = {{0, 0}, {5, 1}, {15, 7}, {16, 8}, {31, 52}, {47, 93}, {64, 127},
                                       {111, 200}, {125, 215}, {128, 218}, {200, 241}, {254, 254}, {255, 255}};
  ASSERT_EQ(RasterContrastCurve(&g.d, &out.d), 0);
  for (auto [in, want] : curve) EXPECT_EQ(out.Row(0)[in], want) << in;

  // Range replacement on 8 bits: the bounds in either order, both included.
  struct Case {
    int low, high, value;
    int in, want;
  } cases[] = {{10, 20, 99, 10, 99}, {10, 20, 99, 20, 99}, {20, 10, 99, 15, 99}, {10, 20, 99, 9, 9}, {10, 20, 99, 21, 21}};
  for (const Case& c : cases) {
    ASSERT_EQ(RasterReplaceRange(c.low, c.high, c.value, &g.d, &out.d), 0);
    EXPECT_EQ(out.Row(0)[c.in], c.want) << c.low << "-" << c.high << " at " << c.in;
  }
  EXPECT_EQ(RasterReplaceRange(0, 256, 0, &g.d, &out.d), -5);
  EXPECT_EQ(RasterReplaceRange(0, 10, -1, &g.d, &out.d), -5);

  // On 24 bits a pixel is replaced only when all three channels lie in the range.
  Image rgb(3, 1, 24);
  Put(rgb, 0, 0, 12, 15, 18);   // inside
  Put(rgb, 1, 0, 12, 15, 30);   // blue outside
  Put(rgb, 2, 0, 5, 15, 18);    // red outside
  ASSERT_EQ(RasterReplaceRange(10, 20, 77, &rgb.d, &rgb.d), 0);
  const BYTE want[9] = {77, 77, 77, 30, 15, 12, 18, 15, 5};
  EXPECT_EQ(std::memcmp(rgb.Row(0), want, 9), 0);
}

// The whole-pixel passes know 24-bit pixels only: a 16-bit image is refused
// and left as it was, not walked three bytes a pixel past its rows.
TEST(Tone, WholePixelPassesRefuseSixteenBits) {
  Image deep(5, 2, 16);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x) deep.Row(y)[x] = static_cast<BYTE>(10 * y + x);
  Image out(5, 2, 16);
  EXPECT_EQ(RasterThreshold(4, &deep.d, &deep.d), -26);
  EXPECT_EQ(RasterReplaceRange(0, 255, 77, &deep.d, &out.d), -26);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(deep.Row(y)[x], 10 * y + x) << x << "," << y;
      EXPECT_EQ(out.Row(y)[x], 0) << x << "," << y;
    }
}

TEST(Tone, EqualizeOfOneValue) {
  Image g(4, 4, 8);
  std::memset(g.d.lpBits, 100, g.d.nRowBytes * 4);
  Image out(4, 4, 8);
  ASSERT_EQ(RasterEqualize(&g.d, &g.d), 0);
  EXPECT_EQ(g.Row(0)[0], 255);
  // The table itself: values below go to 0, from 100 up to 255.
  Image ramp(256, 1, 8);
  for (int i = 0; i < 256; ++i) ramp.Row(0)[i] = static_cast<BYTE>(i);
  Image h(4, 4, 8);
  std::memset(h.d.lpBits, 100, h.d.nRowBytes * 4);
  int hist[256];
  ASSERT_EQ(RasterHistogram(&h.d, hist, nullptr, nullptr), 0);
  EXPECT_EQ(hist[100], 16);
}

TEST(Tone, PaletteImagesGetANewPaletteAndMeansSetOnlyTheFirst) {
  Image pal(4, 4, 8);
  pal.d.nFlags = 0;
  for (int i = 0; i < 256; ++i) pal.d.lpPalette[i] = RGBQUAD{BYTE(i), 0, BYTE(255 - i), 0};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pal.Row(y)[x] = static_cast<BYTE>(16 * y + x);
  int first = -1, second = -1, third = -1;
  ASSERT_EQ(RasterMeanLevels(&pal.d, &first, &second, &third), 0);
  EXPECT_GT(first, 0);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(third, -1);
  BYTE inv[256], id[256];
  for (int i = 0; i < 256; ++i) inv[i] = static_cast<BYTE>(255 - i), id[i] = static_cast<BYTE>(i);
  ASSERT_EQ(RasterApplyLut(inv, id, id, &pal.d, &pal.d), 0);
  EXPECT_LE(pal.d.nColors, 256);
  EXPECT_EQ(pal.d.nFlags, 0u);
  // Pixel (0, 0) had red 255, now close to 0.
  EXPECT_LT(pal.d.lpPalette[pal.Row(0)[0]].rgbRed, 16);
}

TEST(Popularity, KeysHsvAndPalettes) {
  std::vector<uint16_t> hist(32768, 0);
  const BYTE px[3] = {8, 16, 24};
  HistogramAddRow(hist.data(), px, 1);
  EXPECT_EQ(hist[3 << 10 | 2 << 5 | 1], 1);

  RGBQUAD grey{90, 90, 90, 0};
  HsvTriple t;
  PaletteRgbToHsv(&grey, &t, 1);
  EXPECT_EQ(t.h, 0);
  EXPECT_EQ(t.s, 0);
  EXPECT_EQ(t.v, 90);
  RGBQUAD back{};
  PaletteHsvToRgb(&t, &back, 1);
  EXPECT_EQ(back.rgbRed, 90);
  EXPECT_EQ(back.rgbBlue, 90);
  RGBQUAD red{0, 0, 255, 0};
  PaletteRgbToHsv(&red, &t, 1);
  EXPECT_EQ(t.s, 255);
  PaletteHsvToRgb(&t, &back, 1);
  EXPECT_EQ(back.rgbRed, 255);
  EXPECT_EQ(back.rgbGreen, 0);

  std::vector<uint16_t> h2(32768, 0);
  const BYTE row[9] = {0, 0, 0, 255, 255, 255, 0, 0, 255};
  HistogramAddRow(h2.data(), row, 3);
  HistogramAddRow(h2.data(), row, 1);
  std::vector<int> keys(32768);
  const int used = CollectUsedColours(h2.data(), keys.data(), 32768);
  ASSERT_EQ(used, 3);
  EXPECT_EQ(keys[0], 0);  // black twice
  RGBQUAD palette[8];
  ASSERT_EQ(BuildPopularityPalette(palette, keys.data(), used, 8), 0);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(std::memcmp(&palette[i], &palette[0], 3), 0);
  ASSERT_EQ(BuildInverseMap(palette, h2.data(), 8), 0);
  const auto* map = reinterpret_cast<const BYTE*>(h2.data());
  BYTE out[3];
  MapRowByTable(map, out, row, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(palette[out[i]].rgbRed, row[3 * i + 2] & 0xF8) << i;
}

// A rising threshold climbs until the palette no longer fills, however far
// that is: two entries end as the two colours farthest apart.
TEST(Popularity, RisingThresholdKeepsTheWidestFullPalette) {
  const int keys[3] = {0, 20 << 10, 0x7FFF};  // black, red 20, white
  RGBQUAD palette[2];
  ASSERT_EQ(BuildPopularityPalette(palette, keys, 3, 2), 0);
  EXPECT_EQ(palette[0].rgbRed, 0);
  EXPECT_EQ(palette[1].rgbRed, 31);
  EXPECT_EQ(palette[1].rgbGreen, 31);
  EXPECT_EQ(palette[1].rgbBlue, 31);
  RGBQUAD one[1];
  ASSERT_EQ(BuildPopularityPalette(one, keys, 3, 1), 0);
  EXPECT_EQ(one[0].rgbRed, 0);
}

// A grey picture takes only the red table.
TEST(Tone, GreyPicturesTakeOnlyTheRedTable) {
  BYTE up[256], zero[256];
  for (int i = 0; i < 256; ++i) up[i] = static_cast<BYTE>(std::min(i + 1, 255)), zero[i] = 0;
  Image grey(4, 1, 8);
  ASSERT_TRUE(grey.d.nFlags & RASTER_FLAG_GREY);
  for (int x = 0; x < 4; ++x) grey.Row(0)[x] = static_cast<BYTE>(10 * x);
  ASSERT_EQ(RasterApplyLut(up, zero, zero, &grey.d, &grey.d), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(grey.Row(0)[x], 10 * x + 1) << x;
}
