// Texts drawn and measured character by character: lines, box, shadow.
#include <cmath>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "shape/EShapeText.h"

#include <gtest/gtest.h>

namespace {

struct Canvas {
  Canvas(int w, int h) : w(w), h(h) {
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    dc = CreateCompatibleDC(nullptr);
    bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    LOGFONTW lf{};
    lf.lfHeight = -50;
    font = CreateFontIndirectW(&lf);
    oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
  ~Canvas() {
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += GetPixel(dc, x, y) == c;
    return n;
  }
  int w, h;
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  HFONT font;
  HGDIOBJ oldFont;
};

TEST(EShapeTextLines, AtMost255LinesAndTheirBox) {
  Canvas canvas(10, 10);
  std::u16string text;
  for (int i = 0; i < 300; ++i) text += u"a\n";
  _FPOINT k[4];
  EShapeDrawTextLines(canvas.dc, 100, 200, text, 10, 0, 0, 0, 0, 0, 0, 0, k);
  // H = g (1.1 (n - 1) + 1) with n = 255.
  EXPECT_NEAR(k[0].y - k[1].y, 10 * (1.1 * 254 + 1), 1e-9);
  EXPECT_EQ(k[1].x, 100);
  EXPECT_EQ(k[1].y, 200);
  EXPECT_GT(k[2].x, k[1].x);
  // The last line holds the rest of the text, its line feeds and all: the
  // box is as wide as the 46 letters of that line, not as one letter.
  SIZE one{};
  GetTextExtentPoint32W(canvas.dc, reinterpret_cast<const WCHAR*>(u"a"), 1, &one);
  ASSERT_GT(one.cx, 0);
  EXPECT_GE(k[2].x - k[1].x, 46.0 * one.cx);
  // Middle alignment moves the anchor up by half the total height.
  EShapeDrawTextLines(canvas.dc, 100, 200, u"a\nb\nc", 10, 0, 0, 0, 4, 0, 0, 0, k);
  EXPECT_EQ(k[1].y, 200 - static_cast<int>(10 + 11.0 * 2) / 2);
  // Turned by 90 degrees, the box runs up the screen.
  EShapeDrawTextLines(canvas.dc, 100, 200, u"abc", 10, 0, 0, 90, 0, 0, 0, 0, k);
  EXPECT_NEAR(k[2].x, 100, 1e-9);
  EXPECT_LT(k[2].y, 200);
}

// The topmost row the text inks on the canvas, -1 when none.
int TopInk(const Canvas& canvas) {
  for (int y = 0; y < canvas.h; ++y)
    for (int x = 0; x < canvas.w; ++x)
      if (GetPixel(canvas.dc, x, y) != RGB(255, 255, 255)) return y;
  return -1;
}

// Three lines centred vertically start one line pitch (HxRound(-1.1 g))
// above the position, and each is lifted by half its height besides; a halo
// inks its colour around the letters and the text colour comes back.
TEST(EShapeTextLines, CentredLinesStartAboveThePositionAndAHaloInksAround) {
  int top[2] = {-1, -1};
  for (const int align : {0, 4}) {
    Canvas canvas(120, 200);
    SetTextColor(canvas.dc, 0);
    EShapeDrawTextLines(canvas.dc, 40, 80, u"W\nW\nW", 20, 0, 0, 0, align, 0, 0, 1, nullptr);
    top[align ? 1 : 0] = TopInk(canvas);
  }
  ASSERT_GE(top[0], 0);
  ASSERT_GE(top[1], 0);
  EXPECT_EQ(top[1] - top[0], -22 - 10);

  Canvas canvas(120, 120);
  SetTextColor(canvas.dc, 0);
  EShapeDrawTextLines(canvas.dc, 20, 20, u"W", 50, 0, 0, 0, 0, 0xFF0000FFu, 0, 1, nullptr);
  EXPECT_GT(canvas.Count(RGB(255, 0, 0)), 0);
  EXPECT_GT(canvas.Count(RGB(0, 0, 0)), 0);
  EXPECT_EQ(GetTextColor(canvas.dc), 0u);
  // Without the switch byte there is no halo.
  Canvas plain(120, 120);
  SetTextColor(plain.dc, 0);
  EShapeDrawTextLines(plain.dc, 20, 20, u"W", 50, 0, 0, 0, 0, 0x000000FFu, 0, 1, nullptr);
  EXPECT_EQ(plain.Count(RGB(255, 0, 0)), 0);
}

TEST(EShapeTextLines, ShadowInTwoGreys) {
  Canvas canvas(120, 120);
  SetTextColor(canvas.dc, 0);
  EShapeDrawTextLines(canvas.dc, 20, 20, u"WW", 50, 0, 0, 0, 0, 0, 1.0, 1, nullptr);
  // D = trunc(50 x 1 x 0.02 + 1.5) = 2: greys 64 + 128 i / 2 for i = 2, 1.
  EXPECT_GT(canvas.Count(RGB(192, 192, 192)), 0);
  EXPECT_GT(canvas.Count(RGB(128, 128, 128)), 0);
  EXPECT_GT(canvas.Count(RGB(0, 0, 0)), 0);
  EXPECT_EQ(GetTextColor(canvas.dc), 0u);
}

}  // namespace
