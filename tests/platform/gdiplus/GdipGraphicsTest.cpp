#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipTestSurface.h"

using namespace Gdiplus;

namespace {

TEST(GdipGraphics, OnePixelLineAtIntegerYTouchesOneRow) {
  for (SmoothingMode mode : {SmoothingModeNone, SmoothingModeAntiAlias}) {
    GdipTestSurface s(40, 20);
    Graphics g(s.dc);
    g.SetSmoothingMode(mode);
    Pen pen(Color(255, 0, 0, 0), 1);
    ASSERT_EQ(g.DrawLine(&pen, 5, 10, 30, 10), Ok);
    for (int y = 0; y < 20; ++y) {
      const bool inked = s.At(15, y) != 0xFFFFFF;
      EXPECT_EQ(inked, y == 10) << "row " << y << " mode " << mode;
    }
    EXPECT_EQ(s.At(15, 10), 0u);
  }
}

TEST(GdipGraphics, AliasedRectangleFillCoversItsPixels) {
  GdipTestSurface s(20, 20);
  Graphics g(s.dc);
  SolidBrush b(Color(255, 0, 0, 255));
  ASSERT_EQ(g.FillRectangle(&b, 2, 3, 5, 4), Ok);
  int n = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (s.At(x, y) == 0x0000FF) {
        ++n;
        EXPECT_TRUE(x >= 2 && x < 7 && y >= 3 && y < 7) << x << "," << y;
      }
  EXPECT_EQ(n, 20);
}

TEST(GdipGraphics, DashLengthsAreInPenWidths) {
  struct Case { DashStyle style; std::vector<int> runs; };
  const Case cases[] = {
      {DashStyleDash, {6, 2}},
      {DashStyleDot, {2, 2}},
      {DashStyleDashDot, {6, 2, 2, 2}},
      {DashStyleDashDotDot, {6, 2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    GdipTestSurface s(100, 20);
    Graphics g(s.dc);
    Pen pen(Color(255, 0, 0, 0), 2);
    pen.SetDashStyle(c.style);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    ASSERT_EQ(g.DrawLine(&pen, 0, 10, 100, 10), Ok);
    // Runs of ink and gap along the middle of the line.
    std::vector<int> runs;
    bool ink = s.At(0, 10) != 0xFFFFFF;
    int len = 0;
    for (int x = 0; x < 100; ++x) {
      const bool now = s.At(x, 10) != 0xFFFFFF;
      if (now != ink) {
        runs.push_back(len);
        len = 0;
        ink = now;
      }
      ++len;
    }
    ASSERT_GE(runs.size(), c.runs.size());
    for (size_t i = 0; i < c.runs.size(); ++i) EXPECT_EQ(runs[i], c.runs[i]) << "style " << c.style << " run " << i;
  }
}

TEST(GdipGraphics, CustomDashArrayScalesWithTheWidth) {
  GdipTestSurface s(100, 20);
  Graphics g(s.dc);
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  Pen pen(Color(255, 0, 0, 0), 4);
  const REAL dashes[] = {2, 1};
  ASSERT_EQ(pen.SetDashPattern(dashes, 2), Ok);
  ASSERT_EQ(g.DrawLine(&pen, 0, 10, 100, 10), Ok);
  EXPECT_NE(s.At(7, 10), 0xFFFFFFu);
  EXPECT_EQ(s.At(9, 10), 0xFFFFFFu);
  EXPECT_NE(s.At(12, 10), 0xFFFFFFu);
  const REAL bad[] = {2, 0};
  EXPECT_EQ(pen.SetDashPattern(bad, 2), InvalidParameter);
}

TEST(GdipGraphics, TriangleCapsReachHalfAWidthBeyondTheEnd) {
  GdipTestSurface s(60, 40);
  Graphics g(s.dc);
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  Pen pen(Color(255, 0, 0, 0), 10);
  pen.SetEndCap(LineCapTriangle);
  ASSERT_EQ(g.DrawLine(&pen, 10, 20, 40, 20), Ok);
  EXPECT_EQ(s.At(42, 20), 0u);       // inside the triangle
  EXPECT_EQ(s.At(42, 16), 0xFFFFFFu);  // beside its apex
  EXPECT_EQ(s.At(46, 20), 0xFFFFFFu);  // past the apex
}

TEST(GdipGraphics, LinearGradientEndColoursFollowTheAngle) {
  struct Case { REAL angle; int x0, y0, x1, y1; };
  // The start colour at the corner furthest back along the angle, the end colour furthest forward.
  const Case cases[] = {{0, 0, 50, 99, 50}, {90, 50, 0, 50, 99}, {45, 0, 0, 99, 99}};
  for (const Case& c : cases) {
    GdipTestSurface s(100, 100);
    Graphics g(s.dc);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    LinearGradientBrush b(Rect(0, 0, 100, 100), Color(255, 255, 0, 0), Color(255, 0, 0, 255), c.angle);
    ASSERT_EQ(g.FillRectangle(&b, 0, 0, 100, 100), Ok);
    EXPECT_GE(s.R(c.x0, c.y0), 245) << c.angle;
    EXPECT_LE(s.B(c.x0, c.y0), 10) << c.angle;
    EXPECT_GE(s.B(c.x1, c.y1), 245) << c.angle;
    EXPECT_LE(s.R(c.x1, c.y1), 10) << c.angle;
  }
}

TEST(GdipGraphics, GammaCorrectedGradientIsLighterInTheMiddle) {
  GdipTestSurface a(100, 4), b(100, 4);
  for (bool gamma : {false, true}) {
    GdipTestSurface& s = gamma ? b : a;
    Graphics g(s.dc);
    LinearGradientBrush br(Rect(0, 0, 100, 4), Color(255, 0, 0, 0), Color(255, 255, 255, 255), REAL(0));
    br.SetGammaCorrection(gamma);
    g.FillRectangle(&br, 0, 0, 100, 4);
  }
  EXPECT_NEAR(a.R(50, 2), 128, 6);
  EXPECT_GT(b.R(50, 2), a.R(50, 2) + 30);
}

TEST(GdipGraphics, PresetBlendColoursSitAtTheirPositions) {
  GdipTestSurface s(100, 4);
  Graphics g(s.dc);
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  LinearGradientBrush br(PointF(0, 0), PointF(100, 0), Color(255, 0, 0, 0), Color(255, 0, 0, 0));
  const Color colors[] = {Color(255, 255, 0, 0), Color(255, 0, 255, 0), Color(255, 0, 0, 255)};
  const REAL pos[] = {0, 0.5f, 1};
  ASSERT_EQ(br.SetInterpolationColors(colors, pos, 3), Ok);
  g.FillRectangle(&br, 0, 0, 100, 4);
  EXPECT_GE(s.G(50, 2), 240);
  EXPECT_GE(s.R(0, 2), 240);
  EXPECT_GE(s.B(99, 2), 240);
}

TEST(GdipGraphics, PathGradientCentreAndEdgeColours) {
  GdipTestSurface s(120, 120);
  Graphics g(s.dc);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  const PointF tri[3] = {PointF(10, 110), PointF(110, 110), PointF(60, 10)};
  PathGradientBrush br(tri, 3);
  br.SetCenterColor(Color(255, 255, 0, 0));
  INT n = 1;
  const Color blue(255, 0, 0, 255);
  ASSERT_EQ(br.SetSurroundColors(&blue, &n), Ok);
  PointF c;
  br.GetCenterPoint(&c);
  EXPECT_NEAR(c.X, 60, 1e-3);
  EXPECT_NEAR(c.Y, 230.0 / 3, 1e-3);
  ASSERT_EQ(g.FillPolygon(&br, tri, 3), Ok);
  // The centroid takes the centre colour, the edges' midpoints the surround colour.
  EXPECT_GE(s.R(60, 76), 240);
  EXPECT_LE(s.B(60, 76), 15);
  EXPECT_GE(s.B(60, 109), 225);
  EXPECT_LE(s.R(60, 109), 30);
  EXPECT_GE(s.B(36, 61), 200);
  EXPECT_GE(s.B(84, 61), 200);
  // Nothing outside the boundary.
  EXPECT_EQ(s.At(5, 5), 0xFFFFFFu);
}

TEST(GdipGraphics, PathGradientWrapModeDecidesWhatLiesOutsideThePath) {
  // A red-centred, blue-edged triangle in the box (0,0)-(40,40), its centroid
  // at (20, 26.7); the brush fills a larger rectangle.
  const PointF tri[3] = {PointF(0, 40), PointF(40, 40), PointF(20, 0)};
  struct Case {
    WrapMode wrap;
    int x, y;
    bool red;  // the centre colour lands at (x, y)
  } cases[] = {
      {WrapModeClamp, 60, 27, false},     {WrapModeTile, 60, 27, true},       {WrapModeTile, 20, 67, true},
      {WrapModeTileFlipY, 20, 53, true},  {WrapModeTileFlipY, 20, 67, false}, {WrapModeTileFlipX, 60, 27, true},
      {WrapModeTileFlipXY, 60, 53, true}, {WrapModeTileFlipXY, 20, 67, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.wrap));
    GdipTestSurface s(100, 100);
    Graphics g(s.dc);
    PathGradientBrush br(tri, 3, c.wrap);
    EXPECT_EQ(br.GetWrapMode(), c.wrap);
    br.SetCenterColor(Color(255, 255, 0, 0));
    INT n = 1;
    const Color blue(255, 0, 0, 255);
    ASSERT_EQ(br.SetSurroundColors(&blue, &n), Ok);
    ASSERT_EQ(g.FillRectangle(&br, 0, 0, 100, 100), Ok);
    EXPECT_EQ(s.R(c.x, c.y) >= 200 && s.G(c.x, c.y) <= 40, c.red) << s.At(c.x, c.y);
    // The corner of the box outside the triangle: untouched when clamped.
    if (c.wrap == WrapModeClamp) {
      EXPECT_EQ(s.At(50, 2), 0xFFFFFFu);
    }
  }
}

TEST(GdipGraphics, DashedStrokeWhollyOffThePictureDrawsNothingAndOneReachingInDraws) {
  // Dashed circles 60,000 px wide: one whose reach stays off the picture
  // paints nothing, one centred 20,000 px off it reaches in and paints all.
  struct Case {
    REAL x, y;
    bool bPaints;
  } cases[] = {{-32768, 268403000.0f, false}, {-268468000.0f, -268468000.0f, false}, {-20000 - 100, 0, true}};
  for (const Case& c : cases) {
    GdipTestSurface s(32, 32);
    Graphics g(s.dc);
    Pen pen(Color(255, 0, 0, 0), 60000);
    pen.SetDashStyle(DashStyleDot);
    ASSERT_EQ(g.DrawEllipse(&pen, c.x, c.y, 200, 200), Ok);
    EXPECT_EQ(s.At(16, 16) != 0xFFFFFFu, c.bPaints) << c.x << "," << c.y;
  }
}

TEST(GdipGraphics, AVeryWidePenKeepsItsEdgeWithinAFewPixels) {
  // An arc of radius 30,000 under a 20,000-px pen: its inner edge, radius
  // 20,000, crosses the picture at y = 16, however coarsely so wide a pen is
  // flattened.
  GdipTestSurface s(32, 32);
  Graphics g(s.dc);
  Pen pen(Color(255, 0, 0, 0), 20000);
  ASSERT_EQ(g.DrawArc(&pen, 16 - 30000, -19984 - 30000, 60000, 60000, 60, 60), Ok);
  EXPECT_EQ(s.At(16, 10), 0xFFFFFFu);
  EXPECT_EQ(s.At(16, 22), 0u);
  EXPECT_EQ(s.At(2, 28), 0u);
}

TEST(GdipGraphics, EveryHatchStyleMatchesItsTable) {
  for (int st = HatchStyleMin; st <= HatchStyleMax; ++st) {
    GdipTestSurface s(16, 16);
    Graphics g(s.dc);
    HatchBrush b(HatchStyle(st), Color(255, 0, 0, 0), Color(255, 255, 255, 0));
    ASSERT_EQ(g.FillRectangle(&b, 0, 0, 16, 16), Ok);
    const uint8_t* rows = HatchBrush::Rows(HatchStyle(st));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool fore = rows[y % 8] & (0x80 >> (x % 8));
        ASSERT_EQ(s.At(x, y), fore ? 0x000000u : 0xFFFF00u) << "style " << st << " at " << x << "," << y;
      }
  }
}

TEST(GdipGraphics, PercentHatchesGrowDarker) {
  int last = -1;
  for (int st = HatchStyle05Percent; st <= HatchStyle90Percent; ++st) {
    const uint8_t* rows = HatchBrush::Rows(HatchStyle(st));
    int bits = 0;
    for (int i = 0; i < 8; ++i) bits += __builtin_popcount(rows[i]);
    EXPECT_GT(bits, last) << st;
    last = bits;
  }
}

TEST(GdipGraphics, TextureColourKeyBecomesTransparent) {
  Bitmap tile(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) tile.SetPixel(x, y, (x + y) % 2 ? Color(255, 255, 0, 255) : Color(255, 0, 128, 0));
  ImageAttributes attr;
  attr.SetColorKey(Color(255, 255, 0, 255), Color(255, 255, 0, 255));
  TextureBrush br(&tile, RectF(0, 0, 4, 4), &attr);
  ASSERT_EQ(br.GetLastStatus(), Ok);
  GdipTestSurface s(8, 8, 0xFFFFFF);
  Graphics g(s.dc);
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  ASSERT_EQ(g.FillRectangle(&br, 0, 0, 8, 8), Ok);
  EXPECT_EQ(s.At(0, 0), 0x008000u);
  EXPECT_EQ(s.At(1, 0), 0xFFFFFFu);  // the key colour shows the background
  EXPECT_EQ(s.At(5, 4), 0xFFFFFFu);
}

TEST(GdipGraphics, ColourMatrixScalesAlphaAndRemapClears) {
  Bitmap img(2, 1);
  img.SetPixel(0, 0, Color(255, 0, 0, 0));
  img.SetPixel(1, 0, Color(255, 255, 0, 0));
  ImageAttributes attr;
  ColorMatrix m{};
  for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
  m.m[3][3] = 0.5f;
  attr.SetColorMatrix(&m, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
  ColorMap map{Color(255, 255, 0, 0), Color(0)};
  attr.SetRemapTable(1, &map, ColorAdjustTypeBitmap);
  GdipTestSurface s(2, 1);
  Graphics g(s.dc);
  ASSERT_EQ(g.DrawImage(&img, Rect(0, 0, 2, 1), 0, 0, 2, 1, UnitPixel, &attr), Ok);
  EXPECT_NEAR(s.R(0, 0), 128, 2);  // black at half opacity over white
  EXPECT_EQ(s.At(1, 0), 0xFFFFFFu);  // red remapped to transparent
}

TEST(GdipGraphics, ClipsCombine) {
  GdipTestSurface s(40, 10);
  Graphics g(s.dc);
  g.SetClip(Rect(0, 0, 20, 10));
  g.SetClip(Rect(10, 0, 20, 10), CombineModeXor);
  SolidBrush b(Color(255, 0, 0, 0));
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  g.FillRectangle(&b, 0, 0, 40, 10);
  EXPECT_EQ(s.At(5, 5), 0u);
  EXPECT_EQ(s.At(15, 5), 0xFFFFFFu);
  EXPECT_EQ(s.At(25, 5), 0u);
  EXPECT_EQ(s.At(35, 5), 0xFFFFFFu);
  g.ResetClip();
  g.SetClip(Rect(0, 0, 10, 10));
  g.SetClip(Rect(30, 0, 10, 10), CombineModeUnion);
  g.Clear(Color(255, 255, 0, 0));
  EXPECT_EQ(s.At(5, 5), 0xFF0000u);
  EXPECT_EQ(s.At(35, 5), 0xFF0000u);
  EXPECT_EQ(s.At(15, 5), 0xFFFFFFu);
}

TEST(GdipGraphics, DrawsOnA24BitPictureWithinTheShape) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = GdiBitmap::Create(64, 32, 24, true, true);
  for (int y = 0; y < 32; ++y) bm->FillSpan(y, 0, 64, bm->Encode(0x00FF00));
  SelectObject(dc, bm);
  {
    Graphics g(dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    SolidBrush b(Color(255, 0, 0, 255));
    ASSERT_EQ(g.FillEllipse(&b, 10, 5, 20, 20), Ok);
    Pen pen(Color(255, 255, 0, 0), 3);
    ASSERT_EQ(g.DrawLine(&pen, 40, 16, 60, 16), Ok);
  }
  EXPECT_EQ(bm->Decode(bm->GetPixel(20, 15)), 0x0000FFu);
  EXPECT_EQ(bm->Decode(bm->GetPixel(50, 16)), 0xFF0000u);
  EXPECT_EQ(bm->Decode(bm->GetPixel(2, 2)), 0x00FF00u);
  EXPECT_EQ(bm->Decode(bm->GetPixel(50, 25)), 0x00FF00u);
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST(GdipGraphics, DeviceContextClipApplies) {
  GdipTestSurface s(20, 10);
  IntersectClipRect(s.dc, 0, 0, 10, 10);
  Graphics g(s.dc);
  g.Clear(Color(255, 0, 0, 0));
  EXPECT_EQ(s.At(5, 5), 0u);
  EXPECT_EQ(s.At(15, 5), 0xFFFFFFu);
}

TEST(GdipGraphics, RotateAboutAPointTurnsTheDrawing) {
  GdipTestSurface s(40, 40);
  Graphics g(s.dc);
  Matrix m;
  m.RotateAt(90, PointF(20, 20));
  g.SetTransform(&m);
  SolidBrush b(Color(255, 0, 0, 0));
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  g.FillRectangle(&b, 20, 18, 15, 4);  // to the right of the centre, turned to below it
  EXPECT_EQ(s.At(20, 30), 0u);
  EXPECT_EQ(s.At(30, 20), 0xFFFFFFu);
}

TEST(GdipBitmap, PixelsRotateFlipAndClone) {
  Bitmap b(3, 2);
  b.SetPixel(0, 0, Color(255, 1, 2, 3));
  b.SetPixel(2, 1, Color(128, 200, 100, 50));
  Color c;
  ASSERT_EQ(b.GetPixel(2, 1, &c), Ok);
  EXPECT_EQ(c.GetA(), 128);
  EXPECT_NEAR(c.GetR(), 200, 1);
  EXPECT_EQ(b.GetPixel(3, 0, &c), InvalidParameter);
  ASSERT_EQ(b.RotateFlip(Rotate90FlipNone), Ok);
  EXPECT_EQ(b.GetWidth(), 2u);
  EXPECT_EQ(b.GetHeight(), 3u);
  b.GetPixel(1, 0, &c);  // the top-left pixel turns to the top-right
  EXPECT_EQ(c.GetValue(), Color(255, 1, 2, 3).GetValue());
  ASSERT_EQ(b.RotateFlip(Rotate270FlipNone), Ok);
  ASSERT_EQ(b.RotateFlip(RotateNoneFlipY), Ok);
  b.GetPixel(0, 1, &c);
  EXPECT_EQ(c.GetValue(), Color(255, 1, 2, 3).GetValue());
  std::unique_ptr<Bitmap> part(b.Clone(Rect(0, 1, 2, 1), PixelFormat32bppARGB));
  ASSERT_TRUE(part);
  part->GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), Color(255, 1, 2, 3).GetValue());
  EXPECT_EQ(b.Clone(Rect(2, 0, 2, 1), PixelFormat32bppARGB), nullptr);
}

TEST(GdipBitmap, FromPaletteDib) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD pal[2];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = 8;
  info.h.biHeight = 2;
  info.h.biPlanes = 1;
  info.h.biBitCount = 1;
  info.h.biClrUsed = 2;
  info.pal[1] = RGBQUAD{255, 0, 0, 0};  // blue
  const BYTE bits[8] = {0x80, 0, 0, 0, 0x01, 0, 0, 0};  // bottom row first
  Bitmap b(reinterpret_cast<const BITMAPINFO*>(&info), bits);
  ASSERT_EQ(b.GetLastStatus(), Ok);
  EXPECT_EQ(b.GetPixelFormat(), PixelFormat1bppIndexed);
  Color c;
  b.GetPixel(7, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFF0000FFu);
  b.GetPixel(0, 1, &c);
  EXPECT_EQ(c.GetValue(), 0xFF0000FFu);
  b.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFF000000u);
}

TEST(GdipGraphics, VerticalStringRunsDownInColumnsFromRightToLeft) {
  Font font(u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", 20, FontStyleRegular, UnitPixel);
  ASSERT_TRUE(font.IsAvailable());
  const std::u16string text = u"\u5730\u56F3\u60C5\u5831";  // four CJK characters
  StringFormat vert(StringFormatFlagsDirectionVertical);
  auto inkBox = [](GdipTestSurface& s, int w, int h, int box[4]) {
    box[0] = w, box[1] = h, box[2] = -1, box[3] = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (s.At(x, y) != 0xFFFFFFu) {
          box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
          box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
        }
  };
  SolidBrush black(Color(255, 0, 0, 0));
  {
    GdipTestSurface s(120, 120);
    Graphics g(s.dc);
    RectF m;
    ASSERT_EQ(g.MeasureString(text.data(), INT(text.size()), &font, RectF(10, 10, 0, 0), &vert, &m), Ok);
    EXPECT_GT(m.Height, 2 * m.Width);
    ASSERT_EQ(g.DrawString(text.data(), INT(text.size()), &font, PointF(10, 10), &vert, &black), Ok);
    int box[4];
    inkBox(s, 120, 120, box);
    ASSERT_GE(box[2], box[0]);
    const int w = box[2] - box[0] + 1, h = box[3] - box[1] + 1;
    EXPECT_GT(h, 2 * w) << w << " x " << h;
    EXPECT_GE(box[0], 9);
    EXPECT_GE(box[1], 9);
  }
  {
    // Wrapped after two characters: the first two in the column at the
    // rectangle's right edge, the rest in a second column to its left.
    GdipTestSurface s(120, 120);
    Graphics g(s.dc);
    const RectF layout(0, 0, 100, 45);
    ASSERT_EQ(g.DrawString(text.data(), 2, &font, layout, &vert, &black), Ok);
    int right[4];
    inkBox(s, 120, 120, right);
    GdipTestSurface t(120, 120);
    Graphics g2(t.dc);
    ASSERT_EQ(g2.DrawString(text.data(), INT(text.size()), &font, layout, &vert, &black), Ok);
    int both[4];
    inkBox(t, 120, 120, both);
    EXPECT_LT(both[0] + 10, right[0]);  // a second column to the left
    EXPECT_NEAR(both[2], right[2], 2);
    EXPECT_GE(right[2], 90);
  }
}

TEST(GdipGraphics, DrawsOnABitmap) {
  Bitmap b(10, 10);
  Graphics g(&b);
  g.Clear(Color(0, 0, 0, 0));
  SolidBrush br(Color(128, 255, 0, 0));
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  ASSERT_EQ(g.FillRectangle(&br, 0, 0, 5, 10), Ok);
  Color c;
  b.GetPixel(2, 2, &c);
  EXPECT_EQ(c.GetA(), 128);
  EXPECT_GE(c.GetR(), 250);
  b.GetPixel(7, 2, &c);
  EXPECT_EQ(c.GetA(), 0);
}

TEST(GdipGraphics, BadArgumentsGiveInvalidParameter) {
  GdipTestSurface s(10, 10);
  Graphics g(s.dc);
  SolidBrush b(Color(255, 0, 0, 0));
  const Point two[2] = {Point(0, 0), Point(5, 5)};
  EXPECT_EQ(g.FillPolygon(&b, two, 2), InvalidParameter);
  EXPECT_EQ(g.FillPolygon(nullptr, two, 2), InvalidParameter);
  EXPECT_EQ(g.DrawLine(nullptr, 0, 0, 5, 5), InvalidParameter);
  EXPECT_EQ(g.FillEllipse(&b, 0, 0, 0, 5), InvalidParameter);
  Matrix singular(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(g.SetTransform(&singular), InvalidParameter);
  EXPECT_EQ(Graphics(static_cast<HDC>(nullptr)).GetLastStatus(), InvalidParameter);
}

}  // namespace

TEST(GdipGraphics, DefaultFormatPadsASixthOfTheEmOnBothSides) {
  Font font(u"Arial", 30, FontStyleRegular, UnitPixel);
  ASSERT_TRUE(font.IsAvailable());
  const std::u16string text = u"Map";
  GdipTestSurface s(40, 40);
  Graphics g(s.dc);
  RectF plain, typo;
  ASSERT_EQ(g.MeasureString(text.data(), INT(text.size()), &font, PointF(10, 10), &plain), Ok);
  ASSERT_EQ(g.MeasureString(text.data(), INT(text.size()), &font, RectF(10, 10, 0, 0),
                            StringFormat::GenericTypographic(), &typo), Ok);
  // The em of a 30-pixel font is 30 pixels: 5 pixels each side.
  EXPECT_NEAR(plain.Width - typo.Width, 10.0, 0.01);
  EXPECT_NEAR(plain.X, 10.0, 0.01);
  EXPECT_NEAR(typo.X, 10.0, 0.01);
  // Right-aligned in a 200-pixel box, the padded box ends at the right edge.
  StringFormat far;
  far.SetAlignment(StringAlignmentFar);
  RectF boxed;
  ASSERT_EQ(g.MeasureString(text.data(), INT(text.size()), &font, RectF(0, 0, 200, 50), &far, &boxed), Ok);
  EXPECT_NEAR(boxed.X + boxed.Width, 200.0, 0.01);
  EXPECT_NEAR(boxed.Width, plain.Width, 0.01);
}

TEST(GdipGraphics, DrawingOnABitmapOverCallerMemoryReachesThatMemory) {
  {
    // 32-bit ARGB, bottom-up (negative stride) as DIB memory is laid out.
    std::vector<uint32_t> mem(4 * 3, 0);
    mem[1] = 0x03640000u;  // alpha 3: premultiplied, its red would come back as 85
    BYTE* last = reinterpret_cast<BYTE*>(mem.data() + 4 * 2);
    Bitmap bmp(4, 3, -16, PixelFormat32bppARGB, last);
    ASSERT_EQ(bmp.GetLastStatus(), Ok);
    {
      Graphics g(&bmp);
      SolidBrush red(Color(128, 255, 0, 0));
      ASSERT_EQ(g.FillRectangle(&red, 0, 0, 2, 1), Ok);
      EXPECT_EQ(mem[8], 0u);  // not before the graphics object lets go
    }
    EXPECT_EQ(mem[8] >> 24, 128u);            // the top row is the last in memory
    EXPECT_EQ((mem[8] >> 16) & 0xFF, 255u);   // stored without premultiplication
    EXPECT_EQ(mem[10], 0u);
    EXPECT_EQ(mem[0], 0u);
    EXPECT_EQ(mem[1], 0x03640000u);
    ASSERT_EQ(bmp.SetPixel(3, 2, Color(255, 0, 0, 255)), Ok);
    EXPECT_EQ(mem[3], 0xFF0000FFu);
  }
  {
    std::vector<BYTE> mem(8 * 2, 0x11);  // stride 8 for 2 pixels of 3 bytes
    Bitmap bmp(2, 2, 8, PixelFormat24bppRGB, mem.data());
    Graphics g(&bmp);
    SolidBrush blue(Color(255, 0, 0, 255));
    ASSERT_EQ(g.FillRectangle(&blue, 1, 1, 1, 1), Ok);
    g.Flush();
    EXPECT_EQ(mem[8 + 3], 255);  // blue byte of pixel (1, 1)
    EXPECT_EQ(mem[8 + 5], 0);
    EXPECT_EQ(mem[0], 0x11);
    EXPECT_EQ(mem[6], 0x11);  // row padding untouched
  }
}

namespace {

// One row of a dashed line (dashes 3, 1 of a 2-px pen: a period of 8 px)
// from x0 to 60 at y = 8, aliased: '#' where it inks.
std::string DashedRowFrom(REAL x0) {
  GdipTestSurface s(48, 16);
  Graphics g(s.dc);
  Pen pen(Color(255, 0, 0, 0), 2);
  pen.SetDashStyle(DashStyleDash);
  g.DrawLine(&pen, x0, REAL(8), REAL(60), REAL(8));
  std::string row;
  for (int x = 0; x < 48; ++x) row += s.At(x, 8) == 0xFFFFFF ? '.' : '#';
  return row;
}

}  // namespace

// A dashed figure reaching millions of pixels away is stroked near the
// picture only, with its dashes where the whole figure puts them: a line
// starting ten million pixels away (a whole number of periods) inks as one
// starting just off the picture.
TEST(GdipGraphics, FarReachingDashedLinesKeepTheirDashPhase) {
  const std::string near = DashedRowFrom(-80);
  EXPECT_NE(near.find("######.."), std::string::npos) << near;
  EXPECT_EQ(DashedRowFrom(-8000000), near);
  EXPECT_EQ(DashedRowFrom(-4000000), near);
}

// A circle far larger than the picture under a pen wider than it: drawn as
// the band within half the pen width of the circle, cut to the picture.
TEST(GdipGraphics, WidePenOnAHugeCircleDrawsItsBand) {
  struct Case {
    REAL cx, cy, r, width;
    int x;
    bool inked;
  };
  const Case cases[] = {
      // Centre far left, radius 1000, pen 2080: the band's outer edge at x = 10.
      {-2030, 24, 1000, 2080, 4, true},
      {-2030, 24, 1000, 2080, 16, false},
      // Radius 5000 centred on the picture, pen 600: the deep inside shows.
      {24, 24, 5000, 600, 24, false},
      // Radius 4710 under a 600-px pen: the band's inner edge at x = 14.
      {-4396, 24, 4710, 600, 8, false},
      {-4396, 24, 4710, 600, 20, true},
      // A pen over 65,536 px wide covers everything.
      {24, 24, 30000, 1.0e9f, 24, true},
  };
  for (const Case& c : cases) {
    GdipTestSurface s(48, 48);
    Graphics g(s.dc);
    Pen pen(Color(255, 0, 0, 0), c.width);
    ASSERT_EQ(g.DrawEllipse(&pen, c.cx - c.r, c.cy - c.r, 2 * c.r, 2 * c.r), Ok);
    EXPECT_EQ(s.At(c.x, 24) == 0, c.inked) << c.cx << " " << c.r << " " << c.width << " at " << c.x;
  }
}

namespace {

// A 20-px mitred spike whose corner lies 25 px left of the picture: in
// along y = 24 from `x0`, back out at 30 degrees. Only the miter's tip can
// reach the picture. Answers the inked pixels row by row.
std::vector<std::string> MiterSpikeRows(REAL x0) {
  GdipTestSurface s(48, 48);
  Graphics g(s.dc);
  Pen pen(Color(255, 0, 0, 0), 20);
  pen.SetLineJoin(LineJoinMiter);
  pen.SetMiterLimit(10);
  const PointF pts[3] = {PointF(x0, 24), PointF(-25, 24),
                         PointF(REAL(-25 - 200 * std::cos(M_PI / 6)), REAL(24 + 200 * std::sin(M_PI / 6)))};
  GraphicsPath path;
  path.AddLines(pts, 3);
  EXPECT_EQ(g.DrawPath(&pen, &path), Ok);
  std::vector<std::string> rows;
  for (int y = 0; y < 48; ++y) {
    std::string row;
    for (int x = 0; x < 48; ++x) row += s.At(x, y) == 0xFFFFFF ? '.' : '#';
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// A far-reaching path is cut to the picture grown by what its joins really
// reach: a sharp miter reaches nearly four half widths, and still shows
// when the path it ends starts a hundred thousand pixels away.
TEST(GdipGraphics, FarReachingPathsKeepTheMitersThatReachThePicture) {
  const std::vector<std::string> near = MiterSpikeRows(-200);
  size_t inked = 0;
  for (const std::string& r : near) inked += std::count(r.begin(), r.end(), '#');
  EXPECT_GT(inked, 0u);
  EXPECT_EQ(MiterSpikeRows(-100000), near);
}

namespace {

// The points of a path, figure by figure, with each figure's closing.
std::vector<std::pair<std::vector<std::pair<REAL, REAL>>, bool>> FiguresOf(const GraphicsPath& path) {
  std::vector<std::pair<std::vector<std::pair<REAL, REAL>>, bool>> out;
  path.ForEachFigure([&](const PointF* p, size_t n, bool closed) {
    out.emplace_back();
    for (size_t i = 0; i < n; ++i) out.back().first.emplace_back(p[i].X, p[i].Y);
    out.back().second = closed;
  });
  return out;
}

}  // namespace

// A path is polylines alone (the road the fills and strokes take without
// cairo's path) until a Bezier enters it by any of the calls that make one,
// and again after Reset; a figure of one point is none.
TEST(GdipGraphics, PathsArePolylinesUntilACurveEntersThem) {
  const PointF zigzag[3] = {PointF(1, 2), PointF(5, 6), PointF(9, 1)};
  GraphicsPath curved;
  curved.AddBezier(PointF(0, 0), PointF(3, 9), PointF(6, -9), PointF(9, 0));
  GraphicsPath straight;
  straight.AddLines(zigzag, 3);
  struct Case {
    const char* name;
    void (*build)(GraphicsPath&, const PointF*, const GraphicsPath&, const GraphicsPath&);
    bool polylines;
  };
  const Case cases[] = {
      {"empty", [](GraphicsPath&, const PointF*, const GraphicsPath&, const GraphicsPath&) {}, true},
      {"lines", [](GraphicsPath& p, const PointF* z, const GraphicsPath&, const GraphicsPath&) { p.AddLines(z, 3); },
       true},
      {"one point", [](GraphicsPath& p, const PointF* z, const GraphicsPath&, const GraphicsPath&) { p.AddLines(z, 1); },
       false},
      {"rectangle and polygon",
       [](GraphicsPath& p, const PointF* z, const GraphicsPath&, const GraphicsPath&) {
         p.AddRectangle(RectF(1, 1, 4, 3));
         p.AddPolygon(z, 3);
       },
       true},
      {"lines then a Bezier",
       [](GraphicsPath& p, const PointF* z, const GraphicsPath&, const GraphicsPath&) {
         p.AddLines(z, 3);
         p.AddBezier(z[2], PointF(10, 10), PointF(12, 0), PointF(14, 3));
         p.AddLines(z, 3);
       },
       false},
      {"arc", [](GraphicsPath& p, const PointF*, const GraphicsPath&, const GraphicsPath&) { p.AddArc(0, 0, 8, 6, 30, 90); },
       false},
      {"ellipse", [](GraphicsPath& p, const PointF*, const GraphicsPath&, const GraphicsPath&) { p.AddEllipse(0, 0, 8, 6); },
       false},
      {"pie", [](GraphicsPath& p, const PointF*, const GraphicsPath&, const GraphicsPath&) { p.AddPie(0, 0, 8, 6, 0, 45); },
       false},
      {"a curved path added",
       [](GraphicsPath& p, const PointF* z, const GraphicsPath& c, const GraphicsPath&) {
         p.AddLines(z, 3);
         p.AddPath(&c, TRUE);
       },
       false},
      {"a straight path added",
       [](GraphicsPath& p, const PointF* z, const GraphicsPath&, const GraphicsPath& s) {
         p.AddLines(z, 3);
         p.AddPath(&s, TRUE);
         p.AddPath(&s, FALSE);
       },
       true},
      {"lines after a Reset",
       [](GraphicsPath& p, const PointF* z, const GraphicsPath& c, const GraphicsPath&) {
         p.AddPath(&c, FALSE);
         p.Reset();
         p.AddLines(z, 3);
       },
       true},
  };
  for (const Case& c : cases) {
    GraphicsPath path;
    c.build(path, zigzag, curved, straight);
    EXPECT_EQ(path.IsPolylines(), c.polylines) << c.name;
    std::unique_ptr<GraphicsPath> copy(path.Clone());
    EXPECT_EQ(copy->IsPolylines(), c.polylines) << c.name << ", cloned";
  }
}

// Lines of whole points give the figures the same points as reals give:
// a figure opened or joined (a line from the open figure's end), in any
// run of calls, far coordinates rounded to the nearest real alike.
TEST(GdipGraphics, WholePointLinesGiveTheFiguresOfRealPointLines) {
  std::mt19937 rng(104);
  std::uniform_int_distribution<int> count(1, 9), calls(1, 5), near(-500, 500);
  std::uniform_int_distribution<int> far(-2000000000, 2000000000), pick(0, 5);
  for (int i = 0; i < 500; ++i) {
    GraphicsPath whole, real;
    for (int k = calls(rng); k > 0; --k) {
      std::vector<Point> pts(static_cast<size_t>(count(rng)));
      for (Point& p : pts) p = pick(rng) == 0 ? Point(far(rng), far(rng)) : Point(near(rng), near(rng));
      std::vector<PointF> reals;
      for (const Point& p : pts) reals.emplace_back(REAL(p.X), REAL(p.Y));
      const int how = pick(rng);
      if (how == 1) whole.StartFigure(), real.StartFigure();
      ASSERT_EQ(whole.AddLines(pts.data(), INT(pts.size())), Ok);
      ASSERT_EQ(real.AddLines(reals.data(), INT(reals.size())), Ok);
      if (how == 2) whole.CloseFigure(), real.CloseFigure();
    }
    ASSERT_EQ(FiguresOf(whole), FiguresOf(real)) << "case " << i;
    ASSERT_EQ(whole.IsPolylines(), real.IsPolylines()) << "case " << i;
    ASSERT_EQ(whole.GetPointCount(), real.GetPointCount()) << "case " << i;
  }
  GraphicsPath none;
  EXPECT_EQ(none.AddLines(static_cast<const Point*>(nullptr), 3), InvalidParameter);
  EXPECT_EQ(none.AddLines(static_cast<const PointF*>(nullptr), 3), InvalidParameter);
  EXPECT_TRUE(none.IsEmpty());
}
