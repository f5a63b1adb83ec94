#include "draw/StyleSymbolDraw.h"

#include <gtest/gtest.h>

#include <cstring>

#include "draw/GdiCanvas.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "draw/StyleOutline.h"
#include "platform/gdi/GdiTestCanvas.h"

namespace {

// An 8-bit DIB of w x h pixels of palette index `fill`, with the given colour table.
_PNTPAT BitmapEntry(int w, int h, std::vector<uint32_t> table, uint8_t fill, double spotX, double spotY) {
  return TestBitmapEntry(TestPackedDib(w, h, 8, table, fill), spotX, spotY);
}

TEST(StyleSymbolDraw, BitmapBoxes) {
  _PNTPAT entry = BitmapEntry(16, 16, {0x000000}, 0, 8, 8);
  struct Case { float factor; double scale; bool drawn; std::vector<int> box; } cases[] = {
      {0.0f, 1.0, true, {92, 42, 16, 16}}, {0.5f, 1.0, true, {96, 46, 8, 8}}, {0.0f, 0.1, false, {}}};
  for (const auto& c : cases) {
    entry.Factor = c.factor;
    int box[4];
    ASSERT_EQ(PntPatBitmapBox(&entry, 100, 50, c.scale, 1.0, box), c.drawn) << c.factor;
    if (c.drawn) {
      EXPECT_EQ(std::vector<int>(box, box + 4), c.box) << c.factor;
    }
  }
  // A 3 x 3 bitmap at scale 0.5: box 1 x 1, nothing drawn.
  const _PNTPAT small = BitmapEntry(3, 3, {0x000000}, 0, 0, 0);
  int box[4];
  EXPECT_FALSE(PntPatBitmapBox(&small, 10, 10, 0.5, 1.0, box));
  GdiTestCanvas canvas(20, 20);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, canvas.dc), &small, 10, 10, 0.5, 96, 0, 1.0, kNoRecolor, 0);
  EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 400);
}

TEST(StyleSymbolDraw, BadDibHeadersDrawNothing) {
  _PNTPAT entry = BitmapEntry(4, 4, {0x000000}, 0, 0, 0);
  struct Case { size_t offset; uint32_t value; int bytes; } cases[] = {
      {12, 2, 2},             // planes
      {14, 7, 2},             // bits per pixel
      {16, 1, 4},             // compression
      {32, 300, 4},           // colours beyond 8 bits
      {4, 2000000, 4},        // width
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> dib(entry.Image.Data(), entry.Image.Data() + entry.Image.Size());
    std::memcpy(dib.data() + c.offset, &c.value, static_cast<size_t>(c.bytes));
    _PNTPAT bad = entry;
    bad.Image = StyleBlock::FromBytes(dib.data(), dib.size());
    GdiTestCanvas canvas(10, 10);
    DrawPntPatSymbol(*MakePaintCanvas(nullptr, canvas.dc), &bad, 2, 2, 1.0, 96, 0, 1.0, kNoRecolor, 0);
    EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 100) << c.offset;
  }
}

TEST(StyleSymbolDraw, TintTable) {
  uint32_t colours[3] = {0xFFFFFF, 0x808080, 0x000000};
  TintColours(colours, 3, RGB(255, 0, 0), 0, 0);
  EXPECT_EQ(colours[0], 0xFFFFFFu);
  EXPECT_EQ(colours[1], 0xFD0000u);  // 128 * 255 / 129 = 253
  EXPECT_EQ(colours[2], 0x000000u);
  // Only black takes part: M = 0, it becomes the replacement.
  uint32_t dark[2] = {0xFFFFFF, 0x000000};
  TintColours(dark, 2, RGB(0, 0, 255), 0, 0);
  EXPECT_EQ(dark[1], 0x0000FFu);
  // With a transparent colour its grey is kept too.
  uint32_t keptGrey[2] = {0x646464, 0x323232};
  TintColours(keptGrey, 2, RGB(255, 255, 255), 1, RGB(100, 100, 100));
  EXPECT_EQ(keptGrey[0], 0x646464u);
  EXPECT_EQ(keptGrey[1], 0xFAFAFAu);  // M = 50: 50 * 255 / 51
}

TEST(StyleSymbolDraw, BitmapDrawnRecolouredAndTransparent) {
  // Grey 128 in a white frame: drawn red when recoloured.
  _PNTPAT entry = BitmapEntry(4, 4, {0xFFFFFF, 0x808080}, 1, 0, 0);
  entry.RecolorFlags = 1;
  GdiTestCanvas canvas(10, 10);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, canvas.dc), &entry, 2, 2, 1.0, 96, 0, 1.0, RGB(255, 0, 0), 0);
  EXPECT_EQ(canvas.At(3, 3), RGB(253, 0, 0));
  EXPECT_EQ(canvas.At(7, 7), RGB(255, 255, 255));
  // The entry's own DIB is unchanged: without recolouring it is grey.
  GdiTestCanvas plain(10, 10);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, plain.dc), &entry, 2, 2, 1.0, 96, 0, 1.0, kNoRecolor, 0);
  EXPECT_EQ(plain.At(3, 3), RGB(128, 128, 128));

  // Transparent colour: only mode 1 keys it out on this path.
  for (int mode : {1, 2}) {
    _PNTPAT keyed = BitmapEntry(4, 4, {0x0000FF}, 0, 0, 0);
    keyed.tpMode = mode;
    keyed.ColorTP = RGB(0, 0, 255);
    GdiTestCanvas c(10, 10);
    PatBlt(c.dc, 0, 0, 10, 10, BLACKNESS);
    DrawPntPatSymbol(*MakePaintCanvas(nullptr, c.dc), &keyed, 2, 2, 1.0, 96, 0, 1.0, kNoRecolor, 0);
    EXPECT_EQ(c.At(3, 3), mode == 1 ? RGB(0, 0, 0) : RGB(0, 0, 255)) << mode;
  }

  // Half opacity over black.
  _PNTPAT half = BitmapEntry(4, 4, {0xFFFFFF}, 0, 0, 0);
  half.Alpha = 128;
  GdiTestCanvas c(10, 10);
  PatBlt(c.dc, 0, 0, 10, 10, BLACKNESS);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, c.dc), &half, 2, 2, 1.0, 96, 0, 1.0, kNoRecolor, 0);
  EXPECT_NEAR(GetRValue(c.At(3, 3)), 128, 2);
}

// Bitmaps without a colour table are tinted pixel by pixel, 5-5-5 pixels too:
// grey becomes the replacement's red as a palette copy's grey would.
TEST(StyleSymbolDraw, DeepBitmapsAreRecolouredToo) {
  for (int bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    std::vector<uint8_t> dib = TestPackedDib(4, 4, bits, {}, 0x80);
    if (bits == 16)
      for (size_t at = 40; at + 1 < dib.size(); at += 2) dib[at] = 0x10, dib[at + 1] = 0x42;  // grey 16 of 31
    _PNTPAT entry = TestBitmapEntry(dib, 0, 0);
    entry.RecolorFlags = 1;
    GdiTestCanvas plain(10, 10);
    DrawPntPatSymbol(*MakePaintCanvas(nullptr, plain.dc), &entry, 2, 2, 1.0, 96, 0, 1.0, kNoRecolor, 0);
    EXPECT_NEAR(GetRValue(plain.At(3, 3)), 130, 3);
    EXPECT_NEAR(GetGValue(plain.At(3, 3)), 130, 3);
    GdiTestCanvas canvas(10, 10);
    DrawPntPatSymbol(*MakePaintCanvas(nullptr, canvas.dc), &entry, 2, 2, 1.0, 96, 0, 1.0, RGB(255, 0, 0), 0);
    EXPECT_GE(GetRValue(canvas.At(3, 3)), 248);
    EXPECT_EQ(GetGValue(canvas.At(3, 3)), 0);
    EXPECT_EQ(GetBValue(canvas.At(3, 3)), 0);
  }
}

TEST(StyleSymbolDraw, KnockOutRestoresTheDeviceContext) {
  _PNTPAT entry = BitmapEntry(6, 6, {0x000000}, 0, 0, 0);
  GdiTestCanvas canvas(10, 10);
  PatBlt(canvas.dc, 0, 0, 10, 10, BLACKNESS);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(canvas.dc, red);
  HGDIOBJ pen = GetCurrentObject(canvas.dc, OBJ_PEN);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, canvas.dc), &entry, 2, 2, 1.0, 96, 1, 1.0, kNoRecolor, 0);
  EXPECT_EQ(canvas.At(4, 4), RGB(255, 255, 255));
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), red);
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), pen);
  SelectObject(canvas.dc, old);
  DeleteObject(red);
}

// A knocked-out bitmap symbol is its box in white, ending a pixel before
// the box's right and bottom edges as a pen-less rectangle does, aliased on
// either road.
TEST(StyleSymbolDraw, AKnockedOutBitmapIsItsBoxInWhite) {
  const _PNTPAT entry = BitmapEntry(6, 4, {0x000000}, 0, 0, 0);
  for (const bool antiAliased : {false, true}) {
    SCOPED_TRACE(antiAliased);
    HxGdiTestSurface s(20, 20, 0x000000);
    DrawPntPatSymbol(*MakePaintCanvas(antiAliased ? s.g : nullptr, s.dc), &entry, 3, 5, 1.0, 96, 1, 1.0, kNoRecolor,
                     0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = x >= 3 && x < 8 && y >= 5 && y < 8;
        ASSERT_EQ(s.At(x, y), inside ? 0xFFFFFFu : 0u) << x << "," << y;
      }
  }
}

TEST(StyleSymbolDraw, VectorSymbolTurnsByItsRotation) {
  // 25.4 dpi: 1 px per mm. A part from (0, 0) to (10, 0) turned by 90 degrees runs upwards.
  VSymbolBuilder b = TestSymbol(0, 0, 10, 1, 90.0f);
  AddTestLine(b, TestPartPen(RGB(0, 0, 0)), {{0, 0}, {10, 0}});
  const _PNTPAT entry = TestSymbolEntry(b);
  GdiTestCanvas canvas(30, 30);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, canvas.dc), &entry, 15, 20, 1.0, 254 / 10, 0, 1.0, kNoRecolor, 0);
  EXPECT_EQ(canvas.At(15, 15), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(15, 25), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(20, 20), RGB(255, 255, 255));
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
}

TEST(StyleSymbolDraw, VectorPartsAndRecolouring) {
  // A black square polygon, a white circle polygon inside it and a grey line across.
  VSymbolBuilder b = TestSymbol(0, 0, 20, 20);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}});
  AddTestPolygon(b, TestPartBrush(RGB(255, 255, 255)), {{10, 10}, {14, 10}}, true);
  AddTestLine(b, TestPartPen(RGB(100, 100, 100)), {{0, 18}, {20, 18}});
  _PNTPAT entry = TestSymbolEntry(b, 10, 10);
  entry.RecolorFlags = 1;
  GdiTestCanvas canvas(40, 40);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, canvas.dc), &entry, 20, 20, 1.0, 25, 0, 1.0, RGB(0, 0, 255), 0);
  // About 1 px per mm: the square from (10, 10) to (30, 30).
  EXPECT_EQ(canvas.At(12, 25), RGB(0, 0, 255));   // black became the replacement
  EXPECT_EQ(canvas.At(20, 20), RGB(255, 255, 255));  // the white circle stays white
  EXPECT_EQ(canvas.At(25, 12), RGB(0, 0, 255));   // the line too
  EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));

  // Knock-out: the whole symbol white.
  GdiTestCanvas knock(40, 40);
  PatBlt(knock.dc, 0, 0, 40, 40, BLACKNESS);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, knock.dc), &entry, 20, 20, 1.0, 25, 1, 1.0, kNoRecolor, 0);
  EXPECT_EQ(knock.At(12, 25), RGB(255, 255, 255));
  EXPECT_EQ(knock.At(5, 5), RGB(0, 0, 0));
}

TEST(StyleSymbolDraw, VectorWithWidthHeightAndOverrides) {
  VSymbolBuilder b = TestSymbol(0, 0, 10, 10);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  AddTestLine(b, TestPartPen(RGB(0, 0, 0), kPenNull), {{0, 5}, {10, 5}});
  const _PNTPAT entry = TestSymbolEntry(b, 5, 5);
  _POLBRUSH green;
  green.Color = RGB(0, 255, 0);
  GdiTestCanvas canvas(60, 60);
  // 20 x 40 mm at 25.4 dpi: 20 x 40 px about (30, 30).
  DrawPntPatVector(*MakePaintCanvas(nullptr, canvas.dc), &entry, {30, 30}, 20, 0, nullptr, &green, 254 / 10, 40, 0, 1.0);
  EXPECT_EQ(canvas.At(22, 12), RGB(0, 255, 0));
  EXPECT_EQ(canvas.At(38, 48), RGB(0, 255, 0));
  EXPECT_EQ(canvas.At(17, 30), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(30, 5), RGB(255, 255, 255));

  // Factor2 draws through the width/height path (20 x 10 mm) and ignores scale.
  _PNTPAT stretched = entry;
  stretched.Factor = 2.0f;
  stretched.Factor2 = 1.0f;
  GdiTestCanvas c2(60, 60);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, c2.dc), &stretched, 30, 30, 5.0, 254 / 10, 0, 1.0, kNoRecolor, 0);
  EXPECT_EQ(c2.At(22, 30), RGB(0, 0, 0));
  EXPECT_EQ(c2.At(38, 33), RGB(0, 0, 0));
  EXPECT_EQ(c2.At(30, 22), RGB(255, 255, 255));
  EXPECT_EQ(c2.At(17, 30), RGB(255, 255, 255));
}

TEST(StyleSymbolDraw, OutlineDrawsAnOffsetCopy) {
  VSymbolBuilder b = TestSymbol(-1, -1, 1, 1);
  AddTestLine(b, TestPartPen(RGB(0, 0, 0)), {{0, 0}, {0.8, 0}}, true);
  const _PNTPAT entry = TestSymbolEntry(b);
  GdiTestCanvas canvas(40, 40);
  // 10 px per mm: radius 8 px, outline 0.35 mm: a second circle 3 px inside.
  DrawPntPatVector(*MakePaintCanvas(nullptr, canvas.dc), &entry, {20, 20}, 0, 0, nullptr, nullptr, 254, 0, 0.35, 1.0);
  auto black = [&](int x0, int x1) {
    for (int x = x0; x <= x1; ++x)
      if (canvas.At(x, 20) == RGB(0, 0, 0)) return true;
    return false;
  };
  EXPECT_TRUE(black(28, 29));
  EXPECT_TRUE(black(25, 26));
  EXPECT_FALSE(black(19, 23));
}

TEST(StyleSymbolDraw, TruncatedSymbolDrawsNothing) {
  VSymbolBuilder b = TestSymbol(0, 0, 10, 10);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  _PNTPAT entry = TestSymbolEntry(b);
  entry.Image = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size() - 24);
  GdiTestCanvas canvas(30, 30);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, canvas.dc), &entry, 10, 20, 1.0, 25, 0, 1.0, kNoRecolor, 0);
  DrawPntPatVector(*MakePaintCanvas(nullptr, canvas.dc), &entry, {10, 20}, 0, 0, nullptr, nullptr, 25, 0, 0, 1.0);
  EXPECT_EQ(canvas.Count(RGB(255, 255, 255)), 900);
}

}  // namespace

#include "draw/HxGdiTestSurface.h"

namespace {

// A 1-bit 8 x 8 DIB: black left half, white right half.
_PNTPAT OneBitEntry() {
  std::vector<uint8_t> dib = TestPackedDib(8, 8, 1, {0x000000, 0xFFFFFF}, 0);
  for (int y = 0; y < 8; ++y) dib[48 + static_cast<size_t>(y) * 4] = 0x0F;
  return TestBitmapEntry(dib);
}

TEST(StyleSymbolDrawGdip, BitmapsThroughTheGraphics) {
  // tpMode 2 keys the colour out on this path.
  _PNTPAT keyed = BitmapEntry(4, 4, {0x0000FF}, 0, 0, 0);
  keyed.tpMode = 2;
  keyed.ColorTP = RGB(0, 0, 255);
  HxGdiTestSurface gdip(10, 10, 0x000000);
  GdiTestCanvas unused(10, 10);
  DrawPntPatSymbol(*MakePaintCanvas(gdip.g, unused.dc), &keyed, 2, 2, 1.0, 96, 0, 1.0, kNoRecolor, 0);
  EXPECT_EQ(gdip.At(3, 3), 0x000000u);
  _PNTPAT plain = keyed;
  plain.tpMode = 0;
  DrawPntPatSymbol(*MakePaintCanvas(gdip.g, unused.dc), &plain, 2, 2, 1.0, 96, 0, 1.0, kNoRecolor, 0);
  EXPECT_EQ(gdip.At(3, 3), 0x0000FFu);
  EXPECT_EQ(unused.Count(RGB(255, 255, 255)), 100);

  // A recoloured 1-bit bitmap: its black becomes the replacement.
  _PNTPAT mono = OneBitEntry();
  mono.RecolorFlags = 1;
  HxGdiTestSurface red(20, 20);
  DrawPntPatSymbol(*MakePaintCanvas(red.g, unused.dc), &mono, 2, 2, 1.0, 96, 0, 1.0, RGB(255, 0, 0), 0);
  EXPECT_EQ(red.At(3, 5), 0xFF0000u);
  EXPECT_EQ(red.At(8, 5), 0xFFFFFFu);
  // The same through GDI.
  GdiTestCanvas gdi(20, 20);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, gdi.dc), &mono, 2, 2, 1.0, 96, 0, 1.0, RGB(255, 0, 0), 0);
  EXPECT_EQ(gdi.At(3, 5), RGB(255, 0, 0));
  EXPECT_EQ(gdi.At(8, 5), RGB(255, 255, 255));
}

TEST(StyleSymbolDrawGdip, BitmapAngleTurnsOnlyOnTheGdipPath) {
  // 8 x 2 black bar anchored at its left end; 90 degrees turns it upwards.
  _PNTPAT bar = BitmapEntry(8, 2, {0x000000}, 0, 0, 1);
  HxGdiTestSurface gdip(20, 20);
  DrawPntPatSymbol(*MakePaintCanvas(gdip.g, gdip.dc), &bar, 10, 10, 1.0, 96, 0, 1.0, kNoRecolor, 90);
  EXPECT_TRUE(gdip.Dark(10, 5));
  EXPECT_FALSE(gdip.Dark(15, 10));
  GdiTestCanvas gdi(20, 20);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, gdi.dc), &bar, 10, 10, 1.0, 96, 0, 1.0, kNoRecolor, 90);
  EXPECT_EQ(gdi.At(15, 9), RGB(0, 0, 0));
  EXPECT_EQ(gdi.At(10, 5), RGB(255, 255, 255));
}

TEST(StyleSymbolDrawGdip, VectorPartsFollowTheSwitches) {
  VSymbolBuilder b = TestSymbol(0, 0, 20, 20);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}});
  AddTestLine(b, TestPartPen(RGB(0, 0, 0)), {{0, 25}, {20, 25}});
  const _PNTPAT entry = TestSymbolEntry(b, 10, 10);
  struct Case { int lines, fills; } cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (const auto& c : cases) {
    GdipSwitches on(c.lines, c.fills);
    HxGdiTestSurface gdip(40, 40);
    GdiTestCanvas gdi(40, 40);
    DrawPntPatSymbol(*MakePaintCanvas(gdip.g, gdi.dc), &entry, 20, 20, 1.0, 254 / 10, 0, 1.0, kNoRecolor, 0);
    EXPECT_EQ(gdip.Dark(20, 20), c.fills == 1) << c.lines << c.fills;
    EXPECT_EQ(gdi.At(20, 20) == RGB(0, 0, 0), c.fills == 0) << c.lines << c.fills;
    EXPECT_EQ(gdip.Dark(20, 5), c.lines == 1) << c.lines << c.fills;
    EXPECT_EQ(gdi.At(20, 5) == RGB(0, 0, 0), c.lines == 0) << c.lines << c.fills;
  }
  // The knock-out silhouette always goes through GDI.
  GdipSwitches on(1, 1);
  HxGdiTestSurface gdip(40, 40);
  GdiTestCanvas gdi(40, 40);
  PatBlt(gdi.dc, 0, 0, 40, 40, BLACKNESS);
  DrawPntPatSymbol(*MakePaintCanvas(gdip.g, gdi.dc), &entry, 20, 20, 1.0, 254 / 10, 1, 1.0, kNoRecolor, 0);
  EXPECT_EQ(gdi.At(20, 20), RGB(255, 255, 255));
  EXPECT_EQ(gdip.CountDark(), 0);
}

TEST(StyleSymbolDrawGdip, VectorWithOutlineThroughGdip) {
  VSymbolBuilder b = TestSymbol(-1, -1, 1, 1);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 0}, {0.8, 0}}, true);
  const _PNTPAT entry = TestSymbolEntry(b);
  HxGdiTestSurface gdip(40, 40);
  // 10 px per mm: a disc of radius 8 px and its copy 3 px smaller.
  DrawPntPatVector(*MakePaintCanvas(gdip.g, gdip.dc), &entry, {20, 20}, 0, 0, nullptr, nullptr, 254, 0, 0.35, 1.0);
  EXPECT_TRUE(gdip.Dark(20, 20));
  EXPECT_TRUE(gdip.Dark(27, 20));
  EXPECT_FALSE(gdip.Dark(31, 20));
  // A brush override recolours every part but white ones.
  _POLBRUSH red;
  red.Color = RGB(255, 0, 0);
  HxGdiTestSurface over(40, 40);
  DrawPntPatVector(*MakePaintCanvas(over.g, over.dc), &entry, {20, 20}, 0, 0, nullptr, &red, 254, 0, 0, 1.0);
  EXPECT_EQ(over.At(20, 20), 0xFF0000u);
}

}  // namespace

namespace {

TEST(StyleSymbolDraw, HugeSymbolNumbersStayInRange) {
  // Coordinates and a circle radius far past any device: drawn clamped, no overflow.
  VSymbolBuilder b = TestSymbol(-1, -1, 1, 1);
  AddTestLine(b, TestPartPen(RGB(0, 0, 0)), {{0, 0}, {1e12, 0}}, true);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{-1e15, 0}, {1e15, 0}, {0, 1e300}});
  const _PNTPAT entry = TestSymbolEntry(b);
  GdiTestCanvas canvas(20, 20);
  DrawPntPatSymbol(*MakePaintCanvas(nullptr, canvas.dc), &entry, 10, 10, 1.0, 96, 0, 1.0, kNoRecolor, 0);
  DrawPntPatVector(*MakePaintCanvas(nullptr, canvas.dc), &entry, {10, 10}, 0, 0.5, nullptr, nullptr, 96, 0, 1.0, 1.0);
  HRGN region = GdiAreaRegion(PntPatSymbolArea(&entry, {10, 10}, 0, 0, 96, 0, 1.0));
  DeleteObject(region);
  _PNTPAT far = BitmapEntry(4, 4, {0x000000}, 0, 1e300, -1e300);
  int box[4];
  PntPatBitmapBox(&far, 10, 10, 1.0, 1.0, box);
  EXPECT_EQ(box[0], -268435456);
  EXPECT_EQ(box[1], 268435456);
}

}  // namespace
