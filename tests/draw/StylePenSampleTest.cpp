/*
 * Draws pen samples into small rectangles and probes single pixels on the middle row to see where
 * the line starts and stops, for a plain pen and for one with a vector pattern.
 */
#include "draw/StylePenSample.h"

#include <gtest/gtest.h>

#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/gdi/GdiTestCanvas.h"

namespace {

TEST(StylePenSample, PlainPenAcrossTheMiddle) {
  _ARCPEN pen;
  pen.Color = RGB(255, 0, 0);
  GdiTestCanvas gdi(60, 20);
  DrawArcPenSampleNoGdip(gdi.dc, &pen, RECT{0, 0, 60, 20});
  EXPECT_EQ(gdi.At(8, 10), RGB(255, 0, 0));
  EXPECT_EQ(gdi.At(51, 10), RGB(255, 0, 0));
  // The line stops short of the rectangle: 8 and 51 are painted, 5 and 53 are not.
  EXPECT_EQ(gdi.At(53, 10), RGB(255, 255, 255));
  EXPECT_EQ(gdi.At(5, 10), RGB(255, 255, 255));

  HxGdiTestSurface gdip(60, 20);
  GdiTestCanvas unused(60, 20);
  pen.Color = RGB(0, 0, 0);
  DrawArcPenSample(*MakePaintCanvas(gdip.g, unused.dc), &pen, RECT{0, 0, 60, 20});
  EXPECT_TRUE(gdip.Dark(30, 10));
  // All 60 * 20 pixels stay white, so with a graphics object nothing reaches the device context.
  EXPECT_EQ(unused.Count(RGB(255, 255, 255)), 1200);
}

TEST(StylePenSample, VectorPatternFromTwelvePixelsIn) {
  VSymbolBuilder b = TestSymbol(0, 0, 2, 2);
  // The square fills the whole pattern box, so neighbouring copies join into a solid bar and any
  // probe along it is black.
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
  _ARCPEN pen;
  pen.VSymbol = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
  pen.VSymbolSize = static_cast<int32_t>(b.Bytes().size());
  pen.VpatFlags = kVpatAttached | kVpatCapFlat;
  GdiTestCanvas gdi(100, 40);
  DrawArcPenSampleNoGdip(gdi.dc, &pen, RECT{0, 0, 100, 40});
  EXPECT_EQ(gdi.At(50, 20), RGB(0, 0, 0));
  EXPECT_EQ(gdi.At(10, 20), RGB(255, 255, 255));
  EXPECT_EQ(gdi.At(90, 20), RGB(255, 255, 255));
}

}  // namespace
