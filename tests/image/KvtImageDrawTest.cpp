// KvtImage onto a device context: opaque, colour-keyed and through the mask.
#include <gtest/gtest.h>

#include <cstdlib>

#include "image/DibBlend.h"
#include "image/KvtImage.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiShapes.h"

namespace {

// A memory device context over a 32-bit section filled with one colour.
struct DrawTarget {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP section = nullptr;
  HGDIOBJ old = nullptr;
  DrawTarget(int w, int h, COLORREF fill) {
    BITMAPINFO info{};
    void* bits = nullptr;
    section = CreateDibSectionBits(dc, w, h, 32, &info, &bits);
    old = SelectObject(dc, section);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPixel(dc, x, y, fill);
  }
  ~DrawTarget() {
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
};

constexpr COLORREF kDrawGreen = RGB(0, 200, 0);

// 4 x 2: left half white, right half black (24 bits).
void MakeHalves(KvtImage& img) {
  ASSERT_EQ(KvtImage::CreateEx(&img, 4, 2, 24, 0, nullptr, 1, 0xFFFFFF), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x) img.SetPixel(x, y, 0);
}

}  // namespace

TEST(KvtImageDraw, ColourWordsChooseOpaqueOrTransparent) {
  KvtImage img;
  MakeHalves(img);
  struct Case {
    unsigned word;
    COLORREF left, right;
  };
  for (const Case& c : {Case{0xFFFFFFFFu, RGB(255, 255, 255), 0}, Case{0x1000000u, RGB(255, 255, 255), 0},
                        Case{0xFFFFFFu, kDrawGreen, 0}, Case{0u, RGB(255, 255, 255), kDrawGreen}}) {
    DrawTarget t(8, 4, kDrawGreen);
    ASSERT_EQ(img.Draw(t.dc, 0, 0, 8, 4, c.word), 1) << std::hex << c.word;
    EXPECT_EQ(t.At(1, 1), c.left) << std::hex << c.word;
    EXPECT_EQ(t.At(6, 3), c.right) << std::hex << c.word;
  }
  KvtImage empty;
  DrawTarget t(2, 2, kDrawGreen);
  EXPECT_EQ(empty.Draw(t.dc, 0, 0, 2, 2, 0xFFFFFFFFu), 0);
  EXPECT_EQ(img.Draw(nullptr, 0, 0, 2, 2, 0xFFFFFFFFu), 0);
}

TEST(KvtImageDraw, DrawPartGoesThroughTheMask) {
  KvtImage img;
  MakeHalves(img);
  // Without a mask, mode -2 draws opaque.
  {
    DrawTarget t(4, 2, kDrawGreen);
    ASSERT_EQ(img.DrawPart(t.dc, 0, 0, 3, 1, 0, 0, 3, 1, -2), 1);
    EXPECT_EQ(t.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(t.At(3, 1), 0u);
  }
  BYTE* mask = static_cast<BYTE*>(std::calloc(4, 1));
  mask[0] = 0x90;  // row 0: pixels 0 and 3
  mask[2] = 0x60;  // row 1: pixels 1 and 2
  KvtImage::SetMask(&img, mask);
  DrawTarget t(4, 2, kDrawGreen);
  ASSERT_EQ(img.DrawPart(t.dc, 0, 0, 3, 1, 0, 0, 3, 1, -2), 1);
  EXPECT_EQ(t.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(t.At(1, 0), kDrawGreen);
  EXPECT_EQ(t.At(3, 0), 0u);
  EXPECT_EQ(t.At(0, 1), kDrawGreen);
  EXPECT_EQ(t.At(2, 1), 0u);
  // A source part: the right column stretched over the target, black left out.
  DrawTarget k(4, 2, kDrawGreen);
  ASSERT_EQ(img.DrawPart(k.dc, 0, 0, 3, 1, 1, 0, 2, 1, 0), 1);
  EXPECT_EQ(k.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(k.At(3, 1), kDrawGreen);
}

TEST(KvtImageDraw, DrawPartOfNothingOrOntoNothing) {
  KvtImage img;
  MakeHalves(img);
  // A destination with x2 < x1 has no width: nothing is drawn, in any mode.
  for (int mode : {-1, -2, 0}) {
    DrawTarget t(4, 2, kDrawGreen);
    EXPECT_EQ(img.DrawPart(t.dc, 3, 0, 1, 1, 0, 0, 3, 1, mode), 1) << mode;
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 2; ++y) EXPECT_EQ(t.At(x, y), kDrawGreen) << mode << " " << x << "," << y;
  }
  KvtImage empty;
  DrawTarget t(2, 2, kDrawGreen);
  EXPECT_EQ(empty.DrawPart(t.dc, 0, 0, 1, 1, 0, 0, 1, 1, -1), 0);
  EXPECT_EQ(img.DrawPart(nullptr, 0, 0, 1, 1, 0, 0, 1, 1, -1), 0);
  EXPECT_EQ(t.At(0, 0), kDrawGreen);
}
