/*
 * Checks colour conversions on single values and the fills and equalisation that work on whole
 * DIBs. Colour components run from 0 to 1, hue included, while a COLORREF keeps red in its low
 * byte and the DIB pixels keep blue first. The DIB functions change the image in place and return
 * 1, or return 0 for input they do not take.
 */
#include "image/DibColour.h"
#include "image/KvtImage.h"
#include "image/RasterDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST(DibColour, HsvOfColourReferences) {
  struct Case {
    COLORREF colour;
    double h, s, v;
  };
  // Hue is a fraction of the circle: red 0, yellow 1/6, green 1/3, blue 2/3. Grey has no hue and
  // gets 0 for both hue and saturation.
  const Case cases[] = {{0x0000FF, 0, 1, 1}, {0xFF0000, 2.0 / 3, 1, 1}, {0x808080, 0, 0, 128.0 / 255},
                        {0x00FF00, 1.0 / 3, 1, 1}, {0x00FFFF, 1.0 / 6, 1, 1}};
  for (const Case& c : cases) {
    double hsv[3];
    // The function returns its output array, so a call can be used inside an expression.
    EXPECT_EQ(ColorToHsv(hsv, c.colour), hsv);
    EXPECT_NEAR(hsv[0], c.h, 1e-12) << std::hex << c.colour;
    EXPECT_NEAR(hsv[1], c.s, 1e-12);
    EXPECT_NEAR(hsv[2], c.v, 1e-12);
  }
}

TEST(DibColour, HsvToBytesAndUnitToByte) {
  struct Case {
    double hsv[3];
    double gamma;
    BYTE r, g, b;
  };
  // Gamma is an exponent on the result: 0.5 squared is 0.25, which becomes 64. Hue 1 wraps round
  // to red, the same as hue 0.
  const Case cases[] = {{{0.5, 1, 1}, 1, 0, 255, 255}, {{0, 0, 0.5}, 2, 64, 64, 64}, {{1, 1, 1}, 1, 255, 0, 0}};
  for (const Case& c : cases) {
    BYTE r = 1, g = 1, b = 1;
    EXPECT_EQ(HsvToBytes(c.hsv, &r, &g, &b, c.gamma), 1);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
  BYTE only = 0;
  const double red[3] = {0, 1, 1};
  // Channels that are not wanted may be passed as null.
  EXPECT_EQ(HsvToBytes(red, &only, nullptr, nullptr, 1), 1);
  EXPECT_EQ(only, 255);
  struct Unit {
    double x;
    BYTE byte;
  };
  // Input outside 0..1 is clamped: 1.5 gives 255 and -3 gives 0.
  for (const Unit& u : {Unit{0.001, 0}, Unit{0.999, 255}, Unit{1.5, 255}, Unit{0.25, 64}, Unit{-3, 0}})
    EXPECT_EQ(UnitToByte(u.x), u.byte) << u.x;
}

TEST(DibColour, EqualizeDibByCarryBuckets) {
  // 16 x 16 of 7 on 8 bits: bucket 2, level 128 everywhere.
  KvtImage grey;
  ASSERT_EQ(KvtImage::CreateEx(&grey, 16, 16, 8, 0, nullptr, 1, 0x00070707), 1);
  ASSERT_EQ(EqualizeDib(KvtImage::GetDib(&grey)), 1);
  // A row of 16 bytes needs no padding, so the 256 pixels can be read as one block.
  for (int i = 0; i < 16 * 16; ++i) ASSERT_EQ(KvtImage::GetBits(&grey)[i], 128);
  // 24 bits: each channel on its own.
  KvtImage rgb;
  ASSERT_EQ(KvtImage::CreateEx(&rgb, 16, 16, 24, 0, nullptr, 1, RGB(7, 7, 7)), 1);
  ASSERT_EQ(EqualizeDib(KvtImage::GetDib(&rgb)), 1);
  EXPECT_EQ(KvtImage::GetBits(&rgb)[0], 128);
  // Depths and headers it does not handle stay as they are.
  for (int bits : {32, 4}) {
    KvtImage other;
    ASSERT_EQ(KvtImage::CreateEx(&other, 16, 16, bits, 0, nullptr, 1, 0x00070707), 1);
    // Keeps header and pixels together, so the comparison also notices a changed header field.
    std::vector<BYTE> before(reinterpret_cast<BYTE*>(KvtImage::GetDib(&other)),
                             reinterpret_cast<BYTE*>(KvtImage::GetDib(&other)) + other.GetDibSize());
    EXPECT_EQ(EqualizeDib(KvtImage::GetDib(&other)), 0);
    EXPECT_EQ(std::memcmp(before.data(), KvtImage::GetDib(&other), before.size()), 0);
  }
  KvtImage odd;
  ASSERT_EQ(KvtImage::CreateEx(&odd, 16, 16, 8, 0, nullptr, 1, 0x00070707), 1);
  // Only the stated header size is altered to provoke the refusal. It goes back to its true value
  // before the pixels are read.
  KvtImage::GetDib(&odd)->biSize = 124;
  EXPECT_EQ(EqualizeDib(KvtImage::GetDib(&odd)), 0);
  KvtImage::GetDib(&odd)->biSize = 40;
  EXPECT_EQ(KvtImage::GetBits(&odd)[0], 7);
  EXPECT_EQ(EqualizeDib(nullptr), 0);
}

TEST(DibColour, BlendsGreyAndCmykOfColours) {
  double cmyk[4];
  ColourToCmyk(RGB(255, 0, 0), 1.0, cmyk);
  // The order is cyan, magenta, yellow, black; pure red needs full magenta and yellow and no
  // black.
  EXPECT_EQ(cmyk[0], 0);
  EXPECT_EQ(cmyk[1], 1);
  EXPECT_EQ(cmyk[3], 0);
  EXPECT_EQ(CmykToColour(cmyk, 1.0), RGB(255, 0, 0));
  // Full black gives RGB 0 whatever the other inks are.
  const double black[4] = {0.3, 0.2, 0.1, 1.0};
  EXPECT_EQ(CmykToColour(black, 1.0), RGB(0, 0, 0));
  ColourToCmyk(RGB(128, 128, 128), 2.0, cmyk);  // (128/255)^2 grey: black 1 - 0.252
  EXPECT_NEAR(cmyk[3], 1 - std::pow(128 / 255.0, 2), 1e-12);
  EXPECT_EQ(GreyOfColour(RGB(100, 200, 50)), RGB(153, 153, 153));  // (3000 + 11800 + 550) / 100
  struct Hue {
    double from, to, t;
    bool throughRed;
    double want;
  };
  // With throughRed the hue takes the way across the 0/1 seam. From 0.2 to 0.6 that way is 0.6
  // long, so halfway is 0.2 - 0.3 = -0.1, wrapped to 0.9. From 0.9 to 0.1 it is 0.2 long, and a
  // quarter of it gives 0.95; without the seam it is 0.9 - 0.2 = 0.7.
  for (const Hue& c : {Hue{0.2, 0.6, 0.5, false, 0.4}, Hue{0.2, 0.6, 0.5, true, 0.9}, Hue{0.9, 0.1, 0.25, true, 0.95},
                       Hue{0.9, 0.1, 0.25, false, 0.7}}) {
    const double a[3] = {c.from, 0, 0}, b[3] = {c.to, 1, 1};
    double out[3];
    BlendHsv(a, b, c.t, c.throughRed, out);
    EXPECT_NEAR(out[0], c.want, 1e-12) << c.from << " " << c.to << " " << c.throughRed;
    EXPECT_NEAR(out[1], c.t, 1e-12);
  }
  const double x[3] = {0.7, 0.2, 0.5}, y[3] = {0.6, 0.1, 0.5};
  double sum[3];
  AddUnitsClamped(x, y, 3, sum);
  // 0.7 + 0.6 = 1.3 is cut to 1; sums below 1 pass unchanged.
  EXPECT_EQ(sum[0], 1.0);
  EXPECT_NEAR(sum[1], 0.3, 1e-12);
}

TEST(DibColour, GradientAndFourCornerFills) {
  KvtImage img;
  ASSERT_EQ(KvtImage::CreateEx(&img, 5, 3, 24, 0, nullptr, 1, 0), 1);
  BITMAPINFOHEADER* dib = KvtImage::GetDib(&img);
  const BYTE* bits = KvtImage::GetBits(&img);
  const uint32_t stride = DibRowBytes(5 * 24);
  // Takes the row as stored, so 0 is the bottom, and turns the blue, green, red bytes back into a
  // COLORREF.
  auto at = [&](int x, int storedRow) {
    const BYTE* p = bits + storedRow * stride + 3 * x;
    return RGB(p[2], p[1], p[0]);
  };
  // Red to blue through the hues: the middle column is hue 1/3, green.
  ASSERT_EQ(FillDibGradient(dib, RGB(255, 0, 0), RGB(0, 0, 255)), 1);
  // The colour changes only from left to right, so all three rows must be equal.
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(at(0, row), RGB(255, 0, 0));
    EXPECT_EQ(at(2, row), RGB(0, 255, 0));
    EXPECT_EQ(at(4, row), RGB(0, 0, 255));
  }
  const COLORREF corners[4] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  struct Case {
    int type;
    COLORREF topLeft, topRight, bottomLeft, bottomRight;
  };
  // Types 1 to 3 must hit the four given colours exactly at the corners. Type 12 gives halves of
  // them, and its bottom right holds the red half and the blue half together, not the white passed
  // as fourth colour.
  for (const Case& c : {Case{3, corners[0], corners[1], corners[2], corners[3]},
                        Case{2, corners[0], corners[1], corners[2], corners[3]},
                        Case{1, corners[0], corners[1], corners[2], corners[3]},
                        Case{12, corners[0], RGB(128, 0, 0), RGB(0, 0, 128), RGB(128, 0, 128)}}) {
    ASSERT_EQ(FillDibFourCorners(dib, corners, c.type), 1) << c.type;
    EXPECT_EQ(at(0, 2), c.topLeft) << c.type;  // stored bottom-up: row 2 is the top
    EXPECT_EQ(at(4, 2), c.topRight) << c.type;
    EXPECT_EQ(at(0, 0), c.bottomLeft) << c.type;
    EXPECT_EQ(at(4, 0), c.bottomRight) << c.type;
  }
  // The CMYK sum from a white first corner: across adds red's magenta and yellow, down adds blue's cyan and magenta.
  const COLORREF fromWhite[4] = {RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0)};
  ASSERT_EQ(FillDibFourCorners(dib, fromWhite, 11), 1);
  EXPECT_EQ(at(0, 2), RGB(255, 255, 255));
  // Added together, the inks cover cyan, magenta and yellow fully, which is black; the green
  // passed as fourth colour does not show.
  EXPECT_EQ(at(4, 0), RGB(0, 0, 0));
  // A type that is not known is refused, and so are 8-bit images by both fills below.
  EXPECT_EQ(FillDibFourCorners(dib, corners, 4), 0);
  KvtImage grey;
  ASSERT_EQ(KvtImage::CreateEx(&grey, 4, 4, 8, 0, nullptr, 1, 0), 1);
  EXPECT_EQ(FillDibGradient(KvtImage::GetDib(&grey), 0, 0xFFFFFF), 0);
  EXPECT_EQ(FillDibFourCorners(KvtImage::GetDib(&grey), corners, 3), 0);
}
