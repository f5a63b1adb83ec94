/*
 * Fills small canvases through brushes and a hatched pen, then reads single pixels back to pin
 * down where a pattern is anchored and which colours it takes. Expected pixels follow from device
 * coordinates modulo the pattern size, so several fills start away from the origin to show that
 * the tile does not move with the rectangle. Background mode and the two context colours are set
 * before drawing because hatches and monochrome patterns depend on them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GdiTestCanvas.h"

// The hatch rows, bit 7 being the leftmost pixel of the 8x8 cell.
TEST(GdiBrush, HatchesFollowTheirBitsFromTheDeviceOrigin) {
  const uint8_t table[6][8] = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
  };
  // The six HS_ styles run from 0 to 5 without a gap, so hs also picks the table row.
  for (int hs = HS_HORIZONTAL; hs <= HS_DIAGCROSS; ++hs) {
    GdiTestCanvas c(20, 20);
    HBRUSH br = CreateHatchBrush(hs, RGB(0, 0, 0));
    SetBkMode(c.dc, TRANSPARENT);
    // A fill that starts off the cell grid still lines up with the device origin.
    RECT r{3, 5, 19, 18};
    FillRect(c.dc, &r, br);
    for (int y = 5; y < 18; ++y)
      for (int x = 3; x < 19; ++x) {
        // At (3, 11) the row is 11 % 8 = 3 and the shift is 7 - 3 = 4; for HS_FDIAGONAL that tests
        // 0x10 in 0x10, so the pixel is black.
        const bool on = (table[hs][y % 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(c.At(x, y), on ? RGB(0, 0, 0) : RGB(255, 255, 255)) << hs << " at " << x << "," << y;
      }
    DeleteObject(br);
  }
}

TEST(GdiBrush, OpaqueHatchPaintsTheBackgroundColour) {
  GdiTestCanvas c(8, 8);
  HBRUSH br = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 255));
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(255, 255, 0));
  RECT r{0, 0, 8, 8};
  FillRect(c.dc, &r, br);
  EXPECT_EQ(c.At(0, 3), RGB(0, 0, 255));
  EXPECT_EQ(c.At(1, 3), RGB(255, 255, 0));
  DeleteObject(br);
  // Style 6 is one past HS_DIAGCROSS and must give no brush.
  EXPECT_EQ(CreateHatchBrush(6, 0), nullptr);
}

TEST(GdiBrush, DibPatternTilesFromTheDeviceOrigin) {
  // A 2x2 pattern, 24 bits, bottom-up: the stored first row is the bottom one.
  struct {
    BITMAPINFOHEADER h;
    BYTE rows[2][8];
  } dib{};
  // A positive height means bottom-up. At 24 bits there is no colour table, so the rows follow the
  // 40-byte header directly, 6 bytes of pixels padded to 8 and stored blue, green, red.
  dib.h = BITMAPINFOHEADER{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const BYTE bottom[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, green
  const BYTE top[8] = {255, 0, 0, 0, 0, 0, 0, 0};       // blue, black
  std::memcpy(dib.rows[0], bottom, 8);
  std::memcpy(dib.rows[1], top, 8);
  HBRUSH br = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
  ASSERT_NE(br, nullptr);
  GdiTestCanvas c(5, 5);
  RECT r{1, 1, 5, 5};
  FillRect(c.dc, &r, br);
  EXPECT_EQ(c.At(2, 2), RGB(0, 0, 255));
  EXPECT_EQ(c.At(3, 2), RGB(0, 0, 0));
  EXPECT_EQ(c.At(2, 3), RGB(255, 0, 0));
  // The fill's first pixel has odd x and y, so it shows the pattern's bottom right, green.
  // Anchored to the rectangle's corner, it would be blue.
  EXPECT_EQ(c.At(1, 1), RGB(0, 255, 0));
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
  DeleteObject(br);
}

TEST(GdiBrush, MonochromePatternTakesTextAndBackgroundColours) {
  const BYTE bits[4] = {0x80, 0x00, 0x40, 0x00};  // rows of a 2x2 device bitmap, padded to 16 bits
  HBITMAP mono = CreateBitmap(2, 2, 1, 1, bits);
  HBRUSH br = CreatePatternBrush(mono);
  // The bitmap goes before the fill, so the brush must work without it.
  DeleteObject(mono);
  GdiTestCanvas c(2, 2);
  SetTextColor(c.dc, RGB(255, 0, 0));
  SetBkColor(c.dc, RGB(0, 0, 255));
  RECT r{0, 0, 2, 2};
  FillRect(c.dc, &r, br);
  // Set bits take the background colour and clear bits the text colour: 0x80 sets the left pixel
  // of the top row, 0x40 the right one of the bottom row.
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 255));
  DeleteObject(br);
}

TEST(GdiBrush, HatchedGeometricPenStrokesWithItsHatch) {
  GdiTestCanvas c(16, 16);
  LOGBRUSH lb{BS_HATCHED, RGB(0, 0, 0), HS_HORIZONTAL};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 16, &lb, 0, nullptr);
  ASSERT_NE(pen, nullptr);
  SelectObject(c.dc, pen);
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 8, nullptr);
  LineTo(c.dc, 16, 8);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  // Centred on y = 8, the 16-pixel stroke covers rows 0 to 15. The horizontal hatch inks rows
  // where y % 8 is 7, hence 7 and 15, while row 8 stays white.
  EXPECT_EQ(c.At(5, 7), RGB(0, 0, 0));
  EXPECT_EQ(c.At(5, 15), RGB(0, 0, 0));
  EXPECT_EQ(c.At(5, 8), RGB(255, 255, 255));
}
