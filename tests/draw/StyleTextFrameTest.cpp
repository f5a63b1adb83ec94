#include "draw/StyleTextFrame.h"

#include <gtest/gtest.h>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/gdi/GdiTestCanvas.h"
#include "style/RenderParams.h"
#include "util/HxResource.h"

#include <cmath>
#include <numbers>
#include <cstring>
#include <vector>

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

// Text box 20 (keys 20..20): a 10 x 10 mm blue square about its centre.
void AddSquareTextBox(RenderParams& params) {
  VSymbolBuilder b = TestSymbol(-5, -5, 5, 5);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 255)), {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}});
  _PNTPAT box = TestSymbolEntry(b);
  box.Range0 = box.Range1 = 20;
  params.AddTextBoxes(&box, 1, 1);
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

// A stored line width or gap that is not a number or lies beyond any sheet
// counts as none: the plain underline is drawn, thin, without its second line.
TEST(StyleTextFrame, WidthsAndGapsBeyondAnySheetCountAsNone) {
  for (const float bad : {std::nanf(""), 1e30f, -INFINITY}) {
    TextFrameStyle s = Style(6);
    s.Gap = bad;
    s.LineWidth = bad;
    TextFrame frame;
    frame.SetStyle(&s, nullptr);
    GdiTestCanvas canvas(100, 80);
    frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
    EXPECT_EQ(canvas.At(50, 50), RGB(0, 0, 0)) << bad;
    EXPECT_GT(canvas.Count(RGB(255, 255, 255)), 100 * 80 - 100) << bad;
  }
}

TEST(StyleTextFrame, DoubledCircleRadius) {
  TextFrame frame;
  const TextFrameStyle s = Style(8);
  frame.SetStyle(&s, nullptr);
  frame.SetMode(1);
  GdiTestCanvas canvas(100, 100);
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  HRGN region = GdiAreaRegion(frame.TakeArea());
  ASSERT_NE(region, nullptr);
  // r = |c2 - c0| / 2 + 1 = 23.36; outer (int)(23 + 5.67 + 0.5) = 29 about (50, 40).
  RECT box;
  GetRgnBox(region, &box);
  EXPECT_EQ(box.left, 50 - 29);
  EXPECT_EQ(box.top, 40 - 29);
  EXPECT_EQ(GdiAreaRegion(frame.TakeArea()), nullptr);
  DeleteObject(region);
}

TEST(StyleTextFrame, RegionMode) {
  TextFrame frame;
  GdiTestCanvas canvas(100, 100);
  TextFrameStyle underline = Style(1);
  frame.SetStyle(&underline, nullptr);
  frame.SetMode(1);
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  EXPECT_EQ(GdiAreaRegion(frame.TakeArea()), nullptr);

  TextFrameStyle box = Style(7);
  frame.SetStyle(&box, nullptr);
  // Twice without taking: the first region is let go (the leak checker watches).
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  frame.Draw(*MakePaintCanvas(nullptr, canvas.dc), kCorners, 96);
  HRGN region = GdiAreaRegion(frame.TakeArea());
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
  RenderParams params;
  AddSquareTextBox(params);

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
  HRGN region = GdiAreaRegion(frame.TakeArea());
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

TEST(StyleTextFrame, BuiltinKindsAndRectangles) {
  std::vector<int> kinds{99};
  ListBuiltinFrameKinds(kinds);
  EXPECT_EQ(kinds, (std::vector<int>{99, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  for (int kind : {2, 3, 5, 9}) {
    SCOPED_TRACE(kind);
    TextFrame frame;
    const TextFrameStyle s = Style(kind, RGB(0, 200, 0));
    frame.SetStyle(&s, nullptr);
    GdiTestCanvas byCorners(100, 80), byRect(100, 80);
    frame.Draw(*MakePaintCanvas(nullptr, byCorners.dc), kCorners, 96);
    frame.DrawInRect(*MakePaintCanvas(nullptr, byRect.dc), RECT{30, 30, 70, 50}, 96);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_EQ(byRect.At(x, y), byCorners.At(x, y)) << x << "," << y;
    EXPECT_GT(byRect.Count(RGB(0, 200, 0)), 100);
  }
}

// The leader from the text centre leaves the circle where the 64-gon of the
// frame's radius lies: on a corner of the polygon at the circle's radius,
// between corners no nearer than its inner radius r cos(pi / 64).
TEST(StyleTextFrame, LeaderCutAtTheCircleFrame) {
  // Text 40 x 20 at (100, 100): centre (120, 110), r = |c2 - c0| / 2 + 1 = 23.36.
  const POINT text[4] = {{100, 100}, {140, 100}, {140, 120}, {100, 120}};
  struct Case {
    int kind;
    std::vector<POINT> leader;
    int cut;
    std::vector<POINT> expected;  // empty: check the distance instead
  } cases[] = {
      {3, {{120, 110}, {200, 110}}, 1, {{143, 110}, {200, 110}}},
      {8, {{120, 110}, {200, 110}}, 1, {{149, 110}, {200, 110}}},  // (int)(23 + 5.67 + 0.5)
      {3, {{120, 110}, {130, 112}, {120, 190}, {60, 190}}, 1, {}},  // leaves on its second segment
      {3, {{120, 110}, {121, 111}}, 0, {{120, 110}, {121, 111}}},   // stays inside
      {3, {{10, 10}, {10, 200}}, 0, {{10, 10}, {10, 200}}},         // passes by
      {2, {{120, 110}, {200, 110}}, 0, {{120, 110}, {200, 110}}},   // not a circle
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TextFrame frame;
    const TextFrameStyle s = Style(c.kind);
    frame.SetStyle(&s, nullptr);
    std::vector<POINT> leader = c.leader;
    EXPECT_EQ(frame.ClipLeaderToCircle(text, leader, 96), c.cut);
    if (!c.expected.empty()) {
      ASSERT_EQ(leader.size(), c.expected.size());
      for (size_t i = 0; i < leader.size(); ++i) {
        EXPECT_EQ(leader[i].x, c.expected[i].x) << i;
        EXPECT_EQ(leader[i].y, c.expected[i].y) << i;
      }
      continue;
    }
    ASSERT_EQ(leader.size(), 3u);
    EXPECT_EQ(leader[1].x, 120);
    EXPECT_EQ(leader[1].y, 190);
    const double d = std::hypot(leader[0].x - 120.0, leader[0].y - 110.0);
    EXPECT_GE(d, 23 * std::cos(std::numbers::pi / 64) - 1);
    EXPECT_LE(d, 23 + 1);
    EXPECT_GT(leader[0].y, 110);  // on the second segment, below the centre
  }
}

TEST(StyleTextFrame, SamplesInsideTheirBox) {
  // A circle sample in 100 x 40 at 96 dpi: inset (int)(1.13 + 2.5) = 3, so the
  // square of side 34 centred in (3, 3)-(97, 37).
  TextFrame frame;
  TextFrameStyle s = Style(3);
  s.Gap = 4.0f;
  frame.SetStyle(&s, nullptr);
  GdiTestCanvas canvas(100, 40);
  frame.DrawSample(*MakePaintCanvas(nullptr, canvas.dc), RECT{0, 0, 100, 40}, 96);
  int drawn = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if (canvas.At(x, y) == RGB(0, 0, 0)) {
        ++drawn;
        // The circle about the square's corners: radius 34 / sqrt 2 + 1 = 25.
        EXPECT_NEAR(std::hypot(x - 50.0, y - 20.0), 25, 1.5) << x << "," << y;
      }
  EXPECT_GT(drawn, 50);

  // Doubled at half the resolution: the second line 1.5 mm at 48 dpi = 2 px
  // out, whatever the frame's own gap; the gap stays the frame's afterwards.
  TextFrameStyle boxes = Style(7);
  boxes.Gap = 4.0f;
  frame.SetStyle(&boxes, nullptr);
  GdiTestCanvas doubled(100, 40);
  frame.DrawSample(*MakePaintCanvas(nullptr, doubled.dc), RECT{0, 0, 100, 40}, 96);
  EXPECT_EQ(doubled.At(50, 3), RGB(0, 0, 0));
  EXPECT_EQ(doubled.At(50, 1), RGB(0, 0, 0));
  EXPECT_EQ(doubled.At(50, 0), RGB(255, 255, 255));
  GdiTestCanvas again(100, 80);
  frame.Draw(*MakePaintCanvas(nullptr, again.dc), kCorners, 96);
  EXPECT_EQ(again.At(50, 30 - 15), RGB(0, 0, 0));  // (int)(4 / 25.4 * 96) = 15

  // A symbol frame takes the middle half of the inset box.
  RenderParams params;
  AddSquareTextBox(params);
  TextFrameStyle symbol = Style(20, -1, 0xFFFFFFFFu);
  symbol.Gap = 0;
  frame.SetStyle(&symbol, &params);
  GdiTestCanvas sample(100, 40);
  frame.DrawSample(*MakePaintCanvas(nullptr, sample.dc), RECT{0, 0, 100, 40}, 96);
  // Inset (3, 3)-(97, 37); the middle half (26, 11)-(74, 29).
  EXPECT_EQ(sample.At(50, 20), RGB(0, 0, 255));
  EXPECT_EQ(sample.At(28, 13), RGB(0, 0, 255));
  EXPECT_EQ(sample.At(20, 20), RGB(255, 255, 255));
  EXPECT_EQ(sample.At(50, 6), RGB(255, 255, 255));
}

TEST(StyleTextFrame, PreviewPictureOnlyWhereTheResourcesHoldIt) {
  GdiTestCanvas canvas(80, 40);
  HxResModuleList none;
  EXPECT_EQ(DrawFramePreviewBitmap(*MakePaintCanvas(nullptr, canvas.dc), RECT{0, 0, 80, 40}, none), 0);
  EXPECT_EQ(DrawFramePreviewBitmap(*MakePaintCanvas(nullptr, canvas.dc), RECT{0, 0, 80, 40}), 0);
  EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 3200);

  // A 2 x 2 red picture under 9008 fills the middle half, (20, 10)-(60, 30).
  std::vector<BYTE> dib(40 + 2 * 4 * 2, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40, h.biWidth = 2, h.biHeight = 2, h.biPlanes = 1, h.biBitCount = 32;
  std::memcpy(dib.data(), &h, sizeof h);
  for (int i = 0; i < 4; ++i) dib[40 + 4 * i + 2] = 0xFF;  // blue, green, red, 0
  const HxResourceEntry entry{HxMakeIntResource(9008), HxMakeIntResource(HxRtBitmap), dib.data(), dib.size()};
  const HxResModule module{&entry, 1};
  HxResModuleList resources;
  resources.Add(&module);
  EXPECT_EQ(DrawFramePreviewBitmap(*MakePaintCanvas(nullptr, canvas.dc), RECT{0, 0, 80, 40}, resources), 1);
  EXPECT_EQ(canvas.At(20, 10), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(59, 29), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(19, 10), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(60, 29), RGB(255, 255, 255));
  EXPECT_EQ(canvas.Count(RGB(255, 0, 0)), 40 * 20);
}

}  // namespace
