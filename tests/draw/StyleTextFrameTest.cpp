#include "draw/StyleTextFrame.h"

#include <gtest/gtest.h>

#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/gdi/GdiTestCanvas.h"
#include "style/RenderParams.h"

namespace {

TextFrameStyle Style(int kind, int fill = -1, uint32_t line = kPenSolid) {
  TextFrameStyle s{};
  s.Size = sizeof s;
  s.Kind = kind;
  s.LineStyle = line;
  s.LineColor = RGB(0, 0, 0);
  s.LineWidth = 0;
  s.FillColor = fill;
  s.Gap = 1.5f;
  return s;
}

// A text rectangle 40 x 20 at (30, 30).
const POINT kCorners[4] = {{30, 30}, {70, 30}, {70, 50}, {30, 50}};

TEST(StyleTextFrame, SetStyle) {
  TextFrame frame;
  TextFrameStyle s = Style(2, 0x00FF00, 0xFFFFFFFFu);
  frame.SetStyle(&s, nullptr);
  EXPECT_EQ(frame.Kind(), 2);
  EXPECT_EQ(frame.Pen().Style, static_cast<uint32_t>(kPenNull));
  // A record of another size changes nothing.
  TextFrameStyle other = Style(5);
  other.Size = 100;
  frame.SetStyle(&other, nullptr);
  EXPECT_EQ(frame.Kind(), 2);
  EXPECT_TRUE(IsBuiltinFrameKind(0));
  EXPECT_TRUE(IsBuiltinFrameKind(10));
  EXPECT_FALSE(IsBuiltinFrameKind(11));
}

TEST(StyleTextFrame, DoubledUnderlineFivePixelsBelow) {
  TextFrame frame;
  const TextFrameStyle s = Style(6);
  frame.SetStyle(&s, nullptr);
  GdiTestCanvas canvas(100, 80);
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  EXPECT_EQ(canvas.At(50, 50), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(50, 55), RGB(0, 0, 0));  // (int)(1.5 / 25.4 * 96) = 5
  EXPECT_EQ(canvas.At(50, 52), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(50, 30), RGB(255, 255, 255));
}

TEST(StyleTextFrame, DoubledCircleRadius) {
  TextFrame frame;
  const TextFrameStyle s = Style(8);
  frame.SetStyle(&s, nullptr);
  frame.SetMode(1);
  GdiTestCanvas canvas(100, 100);
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  HRGN region = frame.TakeRegion();
  ASSERT_NE(region, nullptr);
  // r = |c2 - c0| / 2 + 1 = 23.36; outer (int)(23 + 5.67 + 0.5) = 29 about (50, 40).
  RECT box;
  GetRgnBox(region, &box);
  EXPECT_EQ(box.left, 50 - 29);
  EXPECT_EQ(box.top, 40 - 29);
  EXPECT_EQ(frame.TakeRegion(), nullptr);
  DeleteObject(region);
}

TEST(StyleTextFrame, RegionMode) {
  TextFrame frame;
  GdiTestCanvas canvas(100, 100);
  TextFrameStyle underline = Style(1);
  frame.SetStyle(&underline, nullptr);
  frame.SetMode(1);
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  EXPECT_EQ(frame.TakeRegion(), nullptr);

  TextFrameStyle box = Style(7);
  frame.SetStyle(&box, nullptr);
  // Twice without taking: the first region is let go (the leak checker watches).
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  HRGN region = frame.TakeRegion();
  ASSERT_NE(region, nullptr);
  RECT r;
  GetRgnBox(region, &r);
  EXPECT_LE(r.left, 30 - 4);  // the outer box only
  EXPECT_GE(r.right, 70 + 4);
  EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 10000);
  DeleteObject(region);

  // A region still held when the frame goes is deleted with it.
  TextFrame held;
  held.SetStyle(&box, nullptr);
  held.SetMode(1);
  held.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
}

TEST(StyleTextFrame, FillAndLineChoices) {
  struct Case { int fill; uint32_t line; bool inside, border; } cases[] = {
      {-1, kPenSolid, false, true}, {RGB(0, 255, 0), 0xFFFFFFFFu, true, false}, {RGB(0, 255, 0), kPenSolid, true, true}};
  for (const auto& c : cases) {
    TextFrame frame;
    const TextFrameStyle s = Style(2, c.fill, c.line);
    frame.SetStyle(&s, nullptr);
    GdiTestCanvas canvas(100, 80);
    frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
    EXPECT_EQ(canvas.At(50, 40) == RGB(0, 255, 0), c.inside) << c.fill;
    EXPECT_EQ(canvas.At(50, 30) == RGB(0, 0, 0), c.border) << c.fill;
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  }
}

TEST(StyleTextFrame, ShapesThroughGdiAndGdip) {
  for (int kind : {2, 3, 4, 5, 7, 8, 9, 10}) {
    TextFrame frame;
    const TextFrameStyle s = Style(kind);
    frame.SetStyle(&s, nullptr);
    GdiTestCanvas gdi(100, 80);
    frame.Draw(*MakePaintCanvas(nullptr, gdi.dc), kCorners, 96);
    EXPECT_GT(gdi.Count(RGB(0, 0, 0)), 60) << kind;
    EXPECT_EQ(gdi.At(50, 40), RGB(255, 255, 255)) << kind;

    HxGdiTestSurface gdip(100, 80);
    GdiTestCanvas unused(100, 80);
    frame.Draw(*MakePaintCanvas(gdip.g, unused.dc), kCorners, 96);
    EXPECT_GT(gdip.CountDark(), 60) << kind;
    EXPECT_FALSE(gdip.Dark(50, 40)) << kind;
    EXPECT_EQ(unused.Count(RGB(255, 255, 255)), 8000) << kind;
  }
}

TEST(StyleTextFrame, SymbolFrames) {
  // Text box 20 (keys 20..20): a 10 x 10 mm square outline about its centre.
  VSymbolBuilder b = TestSymbol(-5, -5, 5, 5);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 255)), {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}});
  _PNTPAT box = TestSymbolEntry(b);
  box.Range0 = box.Range1 = 20;
  RenderParams params;
  params.AddTextBoxes(&box, 1, 1);

  TextFrame frame;
  TextFrameStyle s = Style(20, -1, 0xFFFFFFFFu);
  s.Gap = 0;  // no outline copy
  frame.SetStyle(&s, &params);
  GdiTestCanvas canvas(100, 80);
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  // Stretched over the 40 x 20 text.
  EXPECT_EQ(canvas.At(32, 32), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(68, 48), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(50, 25), RGB(255, 255, 255));

  // Square: both sides take the larger one.
  s.Square = 1;
  frame.SetStyle(&s, &params);
  GdiTestCanvas square(100, 80);
  frame.Draw(*MakePaintCanvas(nullptr, square.dc), kCorners, 96);
  EXPECT_EQ(square.At(50, 25), RGB(0, 0, 255));

  // The fill override replaces the symbol's colour; region mode gives its area.
  s.FillColor = RGB(255, 0, 0);
  frame.SetStyle(&s, &params);
  GdiTestCanvas filled(100, 80);
  frame.Draw(*MakePaintCanvas(nullptr, filled.dc), kCorners, 96);
  EXPECT_EQ(filled.At(50, 40), RGB(255, 0, 0));
  frame.SetMode(1);
  frame.Draw(*MakePaintCanvas(nullptr, filled.dc), kCorners, 96);
  HRGN region = frame.TakeRegion();
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(PtInRegion(region, 50, 25));
  DeleteObject(region);

  // The gap draws an outline copy 1.5 mm (5 px) out.
  s.Gap = 1.5f;
  s.FillColor = -1;
  s.Square = 0;
  frame.SetStyle(&s, &params);
  frame.SetMode(0);
  GdiTestCanvas outlined(100, 80);
  frame.Draw(*MakePaintCanvas(nullptr, outlined.dc), kCorners, 96);
  EXPECT_EQ(outlined.At(27, 40), RGB(0, 0, 255));
  EXPECT_EQ(outlined.At(22, 40), RGB(255, 255, 255));

  // An unknown key draws nothing.
  TextFrameStyle unknown = Style(99);
  frame.SetStyle(&unknown, &params);
  frame.SetMode(0);
  GdiTestCanvas none(100, 80);
  frame.Draw(*MakePaintCanvas(nullptr, none.dc), kCorners, 96);
  EXPECT_EQ(none.Count(RGB(255, 255, 255)), 8000);
}

}  // namespace
