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
  // Middle alignment moves the anchor up by half the total height.
  EShapeDrawTextLines(canvas.dc, 100, 200, u"a\nb\nc", 10, 0, 0, 0, 4, 0, 0, 0, k);
  EXPECT_EQ(k[1].y, 200 - static_cast<int>(10 + 11.0 * 2) / 2);
  // Turned by 90 degrees, the box runs up the screen.
  EShapeDrawTextLines(canvas.dc, 100, 200, u"abc", 10, 0, 0, 90, 0, 0, 0, 0, k);
  EXPECT_NEAR(k[2].x, 100, 1e-9);
  EXPECT_LT(k[2].y, 200);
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
