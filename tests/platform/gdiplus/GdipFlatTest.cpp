#include <gtest/gtest.h>

#include "platform/gdiplus/GdipFlat.h"
#include "platform/gdiplus/GdipTestSurface.h"

using namespace Gdiplus;

namespace {

TEST(GdipFlat, DibDrawnThroughTheFlatCallsLandsOnTheContext) {
  uintptr_t token = 0;
  GdiplusStartupInput in;
  in.SuppressBackgroundThread = TRUE;
  GdiplusStartupOutput out;
  ASSERT_EQ(GdiplusStartup(&token, &in, &out), Ok);
  EXPECT_NE(token, 0u);
  // A 2 x 2 24-bit DIB, bottom-up: blue row below, red row on top.
  BITMAPINFOHEADER h{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const BYTE bits[16] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  GpBitmap* bm = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromGdiDib(reinterpret_cast<const BITMAPINFO*>(&h), const_cast<BYTE*>(bits), &bm), Ok);
  ASSERT_EQ(GdipImageRotateFlip(bm, RotateNoneFlipY), Ok);
  GdipTestSurface s(4, 4);
  GpGraphics* g = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(s.dc, &g), Ok);
  EXPECT_EQ(GdipSetInterpolationMode(g, InterpolationModeNearestNeighbor), Ok);
  EXPECT_EQ(GdipDrawImageRectRectI(g, bm, 0, 0, 4, 4, 0, 0, 2, 2, UnitPixel, nullptr, nullptr, nullptr), Ok);
  EXPECT_EQ(s.At(0, 0), 0x0000FFu);  // flipped: blue on top now
  EXPECT_EQ(s.At(3, 3), 0xFF0000u);
  EXPECT_EQ(GdipDrawImageRectRectI(g, bm, 0, 0, 4, 4, 0, 0, 2, 2, UnitPoint, nullptr, nullptr, nullptr),
            InvalidParameter);
  GdipDeleteGraphics(g);
  GdipDisposeImage(bm);
  GdiplusShutdown(token);
  EXPECT_EQ(GdipCreateFromHDC(nullptr, &g), InvalidParameter);
}

}  // namespace
