// Drawings compared with reviewed images in tests/data/gdiplus (set
// KVT_UPDATE_GOLDEN=1 to write them afresh, then look at them before committing).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipTestSurface.h"
#include "platform/text/TextGdi.h"
#include "platform/text/TextTestFont.h"
#include "util/GoldenImage.h"

using namespace Gdiplus;

namespace {

// The surface is held locked for the whole comparison, and the same pointer must go back to
// UnlockSurface.
void CheckGolden(const GdipTestSurface& s, const char* name) {
  cairo_surface_t* mine = s.bm->LockSurface();
  CheckGoldenSurface(mine, GoldenPath("gdiplus", name));
  s.bm->UnlockSurface(mine);
}

// esc counts tenths of a degree, counter-clockwise: 450 is 45 degrees, 2700 points straight down.
LOGFONTW MakeLogFont(const char16_t* face, LONG height, LONG esc) {
  return TextTestFont(face, height, 0, esc, SHIFTJIS_CHARSET);
}

TEST(GdipGolden, AntialiasedPolygonFillsWithEveryBrushKind) {
  GdipTestSurface s(250, 60);
  Graphics g(s.dc);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  Bitmap tile(6, 6);
  // A checkerboard of 3 x 3 squares: (0, 0) and (3, 3) are blue, (3, 0) and (0, 3) magenta. The
  // colour key below has equal low and high ends, so exactly that magenta drops out of the
  // texture.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) tile.SetPixel(x, y, (x / 3 + y / 3) % 2 ? Color(255, 255, 0, 255) : Color(255, 0, 90, 200));
  ImageAttributes key;
  key.SetColorKey(Color(255, 255, 0, 255), Color(255, 255, 0, 255));
  SolidBrush solid(Color(200, 30, 120, 40));
  HatchBrush hatch(HatchStyleDiagonalCross, Color(255, 180, 0, 0), Color(255, 255, 240, 200));
  TextureBrush texture(&tile, RectF(0, 0, 6, 6), &key);
  LinearGradientBrush linear(Rect(150, 5, 45, 50), Color(255, 255, 200, 0), Color(255, 0, 60, 160), REAL(45));
  linear.SetGammaCorrection(TRUE);
  const Brush* brushes[] = {&solid, &hatch, &texture, &linear};
  for (int i = 0; i < 4; ++i) {
    const REAL x = REAL(5 + 50 * i);
    // The points follow one stroke that crosses itself, winding the middle twice. Brushes 0 and 2
    // fill by alternate, 1 and 3 by winding; the pixels checked below, x = 27 and 77, are x + 22
    // for the first two stars.
    const PointF star[5] = {PointF(x + 22, 4), PointF(x + 36, 55), PointF(x, 22), PointF(x + 44, 22), PointF(x + 8, 55)};
    ASSERT_EQ(g.FillPolygon(brushes[i], star, 5, i % 2 ? FillModeWinding : FillModeAlternate), Ok);
  }
  // Alternate leaves the star's middle open, winding fills it.
  EXPECT_EQ(s.At(27, 32), 0xFFFFFFu);
  EXPECT_NE(s.At(77, 32), 0xFFFFFFu);
  GraphicsPath ellipse;
  ellipse.AddEllipse(205, 5, 40, 50);
  PathGradientBrush path(&ellipse);
  path.SetCenterColor(Color(255, 255, 255, 255));
  // One colour is enough for the whole boundary; the count is passed by pointer because the call
  // can write it back.
  INT n = 1;
  const Color rim(255, 0, 100, 0);
  path.SetSurroundColors(&rim, &n);
  ASSERT_EQ(g.FillPath(&path, &ellipse), Ok);
  Pen outline(Color(255, 0, 0, 0), 1.5f);
  outline.SetDashStyle(DashStyleDash);
  ASSERT_EQ(g.DrawEllipse(&outline, 205, 5, 40, 50), Ok);
  CheckGolden(s, "brush-fills.png");
}

TEST(GdipGolden, RotatedText) {
  GdipTestSurface s(160, 120);
  Graphics g(s.dc);
  g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
  Matrix m;
  // With y growing downwards a positive angle turns clockwise, so -30 makes the text climb to the
  // right.
  m.RotateAt(-30, PointF(20, 100));
  g.SetTransform(&m);
  Font font(u"Arial", 14, FontStyleBold, UnitPixel);
  SolidBrush ink(Color(255, 20, 40, 160));
  ASSERT_EQ(g.DrawString(u"Map label", -1, &font, PointF(20, 85), &ink), Ok);
  // The same through GDI with an escapement of 45 degrees.
  LOGFONTW lf = MakeLogFont(u"Times New Roman", -16, 450);
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(s.dc, f);
  SetBkMode(s.dc, TRANSPARENT);
  SetTextColor(s.dc, RGB(160, 0, 0));
  ASSERT_TRUE(TextOutW(s.dc, 60, 110, u"GDI text", 8));
  SelectObject(s.dc, old);
  DeleteObject(f);
  CheckGolden(s, "rotated-text.png");
}

TEST(GdipGolden, VerticalText) {
  GdipTestSurface s(60, 220);
  // The @ prefix asks for the face's vertical form, whose CJK glyphs lie on their side; the
  // 270-degree escapement sets them upright, one below the other.
  LOGFONTW lf = MakeLogFont(u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", -20, 2700);
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(s.dc, f);
  SetBkMode(s.dc, TRANSPARENT);
  const std::u16string text = u"\u5730\u56F3GIS\u30C7\u30FC\u30BF12";
  ASSERT_TRUE(TextOutW(s.dc, 40, 5, text.data(), int(text.size())));
  // The extent is measured along the baseline as if unrotated, so cx is compared with the height
  // of the ink. It has to be read while the font is still selected.
  SIZE sz{};
  GetTextExtentPoint32W(s.dc, text.data(), int(text.size()), &sz);
  SelectObject(s.dc, old);
  DeleteObject(f);
  // Running downwards from (40, 5): tall and one cell wide, left of x = 40.
  int l = 60, r = 0, t = 220, b = 0;
  for (int y = 0; y < 220; ++y)
    for (int x = 0; x < 60; ++x)
      if (s.At(x, y) != 0xFFFFFF) {
        l = std::min(l, x); r = std::max(r, x); t = std::min(t, y); b = std::max(b, y);
      }
  EXPECT_NEAR(b - t, sz.cx, 8);
  EXPECT_GE(t, 4);
  EXPECT_LE(r, 41);
  // One 20-pixel cell plus 2 pixels of slack.
  EXPECT_GE(l, 40 - 22);
  CheckGolden(s, "vertical-text.png");
}

}  // namespace
