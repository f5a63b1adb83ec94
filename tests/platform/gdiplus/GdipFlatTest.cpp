/*
 * Exercises the flat Gdip calls from creation to release, checking the status each returns and
 * reading drawn pixels back from a test surface. Handles come back through out pointers and are
 * passed on to the next call: a bitmap or font is made first, then a graphics object on the
 * surface's device context, then the two meet in a draw call. Image files take another road,
 * through a loader function that has to be installed beforehand. Bad arguments are tried beside
 * the good ones.
 */
#include <gtest/gtest.h>

#include "platform/gdiplus/GdipFlat.h"
#include "platform/gdiplus/GdipTestSurface.h"
#include "support/ScopedImageFileLoader.h"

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
  // Pixels are stored blue, green, red; each row's 6 bytes are padded to a multiple of four, so a
  // row takes 8 bytes and the picture 16.
  const BYTE bits[16] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  GpBitmap* bm = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromGdiDib(reinterpret_cast<const BITMAPINFO*>(&h), const_cast<BYTE*>(bits), &bm), Ok);
  ASSERT_EQ(GdipImageRotateFlip(bm, RotateNoneFlipY), Ok);
  GdipTestSurface s(4, 4);
  GpGraphics* g = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(s.dc, &g), Ok);
  // Nearest neighbour turns each source pixel into a plain 2 x 2 block, which lets the corners be
  // compared with exact colours.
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

TEST(GdipFlat, FontFromTheContextDrawsTheString) {
  GdipTestSurface s(120, 40);
  LOGFONTW lf{};
  // A negative height asks for the em size, not the cell height, so the font made from the context
  // should measure about 24.
  lf.lfHeight = -24;
  HFONT hf = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(s.dc, hf);
  GpFont* font = nullptr;
  ASSERT_EQ(GdipCreateFontFromDC(s.dc, &font), Ok);
  ASSERT_NE(font, nullptr);
  EXPECT_NEAR(font->GetSize(), 24, 0.5);
  GpGraphics* g = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(s.dc, &g), Ok);
  SolidBrush black(Color(255, 0, 0, 0));
  const RectF box(0, 0, 120, 40);
  const std::u16string text = u"HH";
  ASSERT_EQ(GdipDrawString(g, text.data(), INT(text.size()), font, &box, nullptr, &black), Ok);
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) ink += s.At(x, y) != 0xFFFFFFu;
  EXPECT_GT(ink, 20);
  EXPECT_EQ(GdipDrawString(g, text.data(), INT(text.size()), font, nullptr, nullptr, &black), InvalidParameter);
  EXPECT_EQ(GdipDeleteFont(font), Ok);
  GpFont* none = nullptr;
  EXPECT_EQ(GdipCreateFontFromDC(nullptr, &none), InvalidParameter);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GdipDeleteFont(nullptr), InvalidParameter);
  EXPECT_EQ(GdipDeleteGraphics(g), Ok);
  // GDI objects must be deselected before they are deleted, so the old font goes back first.
  SelectObject(s.dc, old);
  DeleteObject(hf);
}

// Knows a single name and leaves *image alone for others. The bitmap comes from new and passes to
// the caller, who releases it with GdipDisposeImage.
GpStatus LoadTwoByTwo(const WCHAR* path, GpImage** image) {
  if (std::u16string_view(path) != u"map.png") return FileNotFound;
  *image = new Bitmap(2, 2);
  return Ok;
}

TEST(GdipFlat, ImageFilesLoadThroughTheInstalledLoader) {
  // A program without a loader, then with the test's own.
  ScopedImageFileLoader none(nullptr);
  GpImage* image = nullptr;
  EXPECT_EQ(GdipLoadImageFromFile(u"map.png", &image), NotImplemented);
  EXPECT_EQ(image, nullptr);
  GdipSetImageFileLoader(&LoadTwoByTwo);
  // The null path has to be turned down before the loader runs, since LoadTwoByTwo builds a string
  // view from it at once.
  EXPECT_EQ(GdipLoadImageFromFile(nullptr, &image), InvalidParameter);
  EXPECT_EQ(GdipLoadImageFromFile(u"", &image), InvalidParameter);
  EXPECT_EQ(GdipLoadImageFromFile(u"none.png", &image), FileNotFound);
  EXPECT_EQ(image, nullptr);
  ASSERT_EQ(GdipLoadImageFromFile(u"map.png", &image), Ok);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 2u);
  EXPECT_EQ(GdipDisposeImage(image), Ok);
}

}  // namespace
