#include "image/DibColour.h"
#include "image/KvtImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(DibColour, HsvOfColourReferences) {
  struct Case {
    COLORREF colour;
    double h, s, v;
  };
  const Case cases[] = {{0x0000FF, 0, 1, 1}, {0xFF0000, 2.0 / 3, 1, 1}, {0x808080, 0, 0, 128.0 / 255},
                        {0x00FF00, 1.0 / 3, 1, 1}, {0x00FFFF, 1.0 / 6, 1, 1}};
  for (const Case& c : cases) {
    double hsv[3];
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
  EXPECT_EQ(HsvToBytes(red, &only, nullptr, nullptr, 1), 1);
  EXPECT_EQ(only, 255);
  struct Unit {
    double x;
    BYTE byte;
  };
  for (const Unit& u : {Unit{0.001, 0}, Unit{0.999, 255}, Unit{1.5, 255}, Unit{0.25, 64}, Unit{-3, 0}})
    EXPECT_EQ(UnitToByte(u.x), u.byte) << u.x;
}

TEST(DibColour, EqualizeDibByCarryBuckets) {
  // 16 x 16 of 7 on 8 bits: bucket 2, level 128 everywhere.
  KvtImage grey;
  ASSERT_EQ(KvtImage::CreateEx(&grey, 16, 16, 8, 0, nullptr, 1, 0x00070707), 1);
  ASSERT_EQ(EqualizeDib(KvtImage::GetDib(&grey)), 1);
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
    std::vector<BYTE> before(reinterpret_cast<BYTE*>(KvtImage::GetDib(&other)),
                             reinterpret_cast<BYTE*>(KvtImage::GetDib(&other)) + other.GetDibSize());
    EXPECT_EQ(EqualizeDib(KvtImage::GetDib(&other)), 0);
    EXPECT_EQ(std::memcmp(before.data(), KvtImage::GetDib(&other), before.size()), 0);
  }
  KvtImage odd;
  ASSERT_EQ(KvtImage::CreateEx(&odd, 16, 16, 8, 0, nullptr, 1, 0x00070707), 1);
  KvtImage::GetDib(&odd)->biSize = 124;
  EXPECT_EQ(EqualizeDib(KvtImage::GetDib(&odd)), 0);
  KvtImage::GetDib(&odd)->biSize = 40;
  EXPECT_EQ(KvtImage::GetBits(&odd)[0], 7);
  EXPECT_EQ(EqualizeDib(nullptr), 0);
}
