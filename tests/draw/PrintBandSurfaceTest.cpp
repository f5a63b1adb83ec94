#include "draw/PrintBandSurface.h"

#include <gtest/gtest.h>

#include "draw/HxGdiTestSurface.h"
#include "platform/gdi/Gdi.h"

// A page of 24 x 20 drawn in bands of 6 lines (the last one shorter) and
// put on a device at twice its size: the same as the page drawn whole, a
// hatch going on across the bands' seams, and every band white at its start.
TEST(PrintBandSurface, BandsMakeThePageDrawnWhole) {
  const int w = 24, h = 20;
  auto drawPage = [](HDC dc, int offset) {
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 160));
    const RECT all{0, offset, 24, 20 + offset};
    FillRect(dc, &all, hatch);
    DeleteObject(hatch);
    const RECT square{5, 9 + offset, 11, 15 + offset};
    FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  };
  HxGdiTestSurface whole(2 * w, 2 * h), banded(2 * w, 2 * h);
  std::unique_ptr<PrintBandSurface> page = PrintBandSurface::Make(w, h);
  ASSERT_TRUE(page);
  page->Start(0);
  drawPage(page->Dc(), 0);
  page->Finish();
  page->PutOnDevice(whole.dc, 0, h, 2);

  std::unique_ptr<PrintBandSurface> band = PrintBandSurface::Make(w, 6);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->Width(), w);
  EXPECT_EQ(band->Lines(), 6);
  for (int y = 0; y < h; y += band->Lines()) {
    band->Start(y);
    drawPage(band->Dc(), -y);
    band->Finish();
    band->PutOnDevice(banded.dc, y, std::min(band->Lines(), h - y), 2);
  }
  EXPECT_EQ(whole.At(2 * 7, 2 * 11), 0u);  // the square, at twice its place
  EXPECT_EQ(whole.At(2 * 7 + 1, 2 * 11 + 1), 0u);
  EXPECT_EQ(whole.CountApart(banded), 0);
  // A band starts white whatever the band before left.
  HxGdiTestSurface blank(2 * w, 12);
  band->Start(0);
  band->Finish();
  band->PutOnDevice(blank.dc, 0, 6, 2);
  EXPECT_EQ(blank.CountInked(), 0);
}

TEST(PrintBandSurface, ABandThatCannotBeHadIsNone) {
  EXPECT_FALSE(PrintBandSurface::Make(0, 8));
  EXPECT_FALSE(PrintBandSurface::Make(8, 0));
  EXPECT_FALSE(PrintBandSurface::CanMake(-1, 8));
  EXPECT_TRUE(PrintBandSurface::CanMake(8, 8));
}
