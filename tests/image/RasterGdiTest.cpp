/*
 * Checks the bridge between raster descriptors and GDI: palettes in both directions, region
 * rectangles, showing on a window, and a descriptor laid over an existing packed DIB. Tests start
 * from an Image and change its descriptor in place, so a count or region changed by one call is
 * what the next one sees. Palette handles created here are deleted by the test that made them.
 */
#include "ImageTestUtil.h"
#include "image/RasterGdi.h"
#include "platform/gdi/GdiPalette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using imgtest::Image;

TEST(RasterGdi, PaletteOfTheDescriptorEntries) {
  Image img(4, 4, 8);
  img.d.nFlags = 0;
  // RGBQUAD lists blue first, so entry 3 is blue 3, green 13, red 23. The 7 in the reserved byte
  // must not turn up in peFlags.
  for (int i = 0; i < 5; ++i) img.d.lpPalette[i] = RGBQUAD{BYTE(i), BYTE(10 + i), BYTE(20 + i), 7};
  img.d.nColors = 5;
  HPALETTE pal = nullptr;
  ASSERT_EQ(RasterCreatePalette(&img.d, &pal), 0);
  ASSERT_NE(pal, nullptr);
  ASSERT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 5u);
  PALETTEENTRY e[5];
  ASSERT_EQ(GetPaletteEntries(pal, 0, 5, e), 5u);
  EXPECT_EQ(e[3].peRed, 23);
  EXPECT_EQ(e[3].peGreen, 13);
  EXPECT_EQ(e[3].peBlue, 3);
  EXPECT_EQ(e[3].peFlags, 0);
  DeleteObject(pal);
}

TEST(RasterGdi, DescriptorWithoutEntriesGetsTheGreyRampAndTrueColourNoPalette) {
  Image grey(2, 2, 8);
  // With a count of 0 the call makes the grey ramp itself and writes 256 back into the descriptor.
  grey.d.nColors = 0;
  HPALETTE pal = nullptr;
  ASSERT_EQ(RasterCreatePalette(&grey.d, &pal), 0);
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(grey.d.nColors, 256);
  std::vector<PALETTEENTRY> e(256);
  ASSERT_EQ(GetPaletteEntries(pal, 0, 256, e.data()), 256u);
  EXPECT_EQ(e[200].peRed, 200);
  EXPECT_EQ(e[200].peBlue, 200);
  DeleteObject(pal);

  Image rgb(2, 2, 24);
  // Any non-null value will do here: it shows that success without a palette still sets the handle
  // to null.
  pal = reinterpret_cast<HPALETTE>(&rgb);
  EXPECT_EQ(RasterCreatePalette(&rgb.d, &pal), 0);
  EXPECT_EQ(pal, nullptr);
  RASTERDESC bad{};
  EXPECT_NE(RasterCreatePalette(&bad, &pal), 0);
  EXPECT_EQ(pal, nullptr);
}

TEST(RasterGdi, PaletteFromHandleStopsAtTheImageDepth) {
  // LOGPALETTE ends in an array that runs past its declared size, so the buffer adds room for the
  // entries.
  std::vector<BYTE> rec(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(rec.data());
  log->palVersion = 0x300;
  log->palNumEntries = 40;
  for (int i = 0; i < 40; ++i) log->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(2 * i), BYTE(3 * i), 0};
  HPALETTE pal = CreatePalette(log);
  ASSERT_NE(pal, nullptr);

  Image eight(2, 2, 8);
  EXPECT_EQ(RasterPaletteFromHandle(pal, &eight.d), 40);
  EXPECT_EQ(eight.d.nColors, 40);
  EXPECT_EQ(eight.d.lpPalette[39].rgbRed, 39);
  EXPECT_EQ(eight.d.lpPalette[39].rgbGreen, 78);
  EXPECT_EQ(eight.d.lpPalette[39].rgbBlue, 117);

  // One bit addresses two colours, so 2 of the 40 entries are taken; entry 1 has blue 3 * 1.
  Image one(9, 2, 1);
  EXPECT_EQ(RasterPaletteFromHandle(pal, &one.d), 2);
  EXPECT_EQ(one.d.nColors, 2);
  EXPECT_EQ(one.d.lpPalette[1].rgbBlue, 3);

  Image rgb(2, 2, 24);
  EXPECT_EQ(RasterPaletteFromHandle(pal, &rgb.d), 0);
  EXPECT_EQ(RasterPaletteFromHandle(nullptr, &eight.d), 0);
  DeleteObject(pal);
}

TEST(RasterGdi, NoWindowToShowOn) {
  Image img(3, 3, 24);
  EXPECT_EQ(RasterShowOnWindow(nullptr, &img.d, 0, 0), -4);
  EXPECT_EQ(RasterShowOnWindowEx(nullptr, &img.d, 0, 0, 3, 3), -4);
  RASTERDESC bad{};
  // A bad descriptor is reported before the missing window, with the code that the check itself
  // gives.
  EXPECT_EQ(RasterShowOnWindow(nullptr, &bad, 0, 0), RasterCheckDescAny(&bad));
}

TEST(RasterGdi, RegionToRectangleAndBack) {
  Image img(10, 10, 8);
  RasterSetRegion(&img.d, 1, 2, 7, 8);
  RECT r{};
  RasterDescToRect(&img.d, &r);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 7);
  EXPECT_EQ(r.bottom, 8);
  const RECT other{3, 4, 5, 6};
  // Both forms are copied edge for edge: right and bottom stay inclusive and gain no extra 1.
  RasterRectToDesc(&other, &img.d);
  EXPECT_EQ(img.d.nLeft, 3);
  EXPECT_EQ(img.d.nTop, 4);
  EXPECT_EQ(img.d.nRight, 5);
  EXPECT_EQ(img.d.nBottom, 6);
}

TEST(RasterGdi, DescriptorOverAPackedDibInPlace) {
  Image grey(5, 3, 8);  // a grey ramp, 256 entries
  BITMAPINFOHEADER* dib = grey.d.lpHeader;
  RASTERDESC d;
  ASSERT_EQ(RasterDescOverDib(dib, &d), 0);
  // Equal pointers prove that nothing was copied: the descriptor refers to the caller's block,
  // which must outlive it.
  EXPECT_EQ(d.lpBits, grey.d.lpBits);
  EXPECT_EQ(d.lpPalette, grey.d.lpPalette);
  EXPECT_EQ(d.nRowBytes, 8u);
  EXPECT_EQ(d.nRight, 4);
  EXPECT_EQ(d.nBottom, 2);
  EXPECT_EQ(d.nFlags, 0u);  // no grey flag even over a grey ramp
  EXPECT_EQ(RasterCheckDesc(&d), 0);

  Image rgb(2, 2, 24);
  ASSERT_EQ(RasterDescOverDib(rgb.d.lpHeader, &d), 0);
  EXPECT_EQ(d.lpPalette, nullptr);
  EXPECT_EQ(d.lpBits, rgb.d.lpBits);

  struct Case {
    WORD bits;
    DWORD compression;
    // The last case is wrong in both respects and gives -26, so the depth is judged before the
    // compression.
    int rc;
  } cases[] = {{4, BI_RGB, -26}, {8, BI_RLE8, -12}, {4, BI_RLE8, -26}};
  for (const Case& c : cases) {
    BITMAPINFOHEADER h = *rgb.d.lpHeader;
    h.biBitCount = c.bits;
    h.biCompression = c.compression;
    h.biClrUsed = 0;
    EXPECT_EQ(RasterDescOverDib(&h, &d), c.rc) << c.bits << " " << c.compression;
  }
  EXPECT_EQ(RasterDescOverDib(nullptr, &d), -1);
}
