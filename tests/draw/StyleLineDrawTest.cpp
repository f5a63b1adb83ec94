#include "draw/StyleLineDraw.h"

#include <gtest/gtest.h>

#include <vector>

#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/gdi/GdiTestCanvas.h"
#include "style/StyleRecords.h"
#include "style/VPatStyle.h"

namespace {

_ARCPEN UserPen(std::vector<float> dashes) {
  _ARCPEN pen;
  pen.Style = kPenUserStyle;
  pen.Color = RGB(0, 0, 0);
  pen.DashCount = static_cast<uint8_t>(dashes.size());
  for (size_t i = 0; i < dashes.size(); ++i) pen.DashStyle[i] = dashes[i];
  return pen;
}

std::vector<int> Pattern(const _ARCPEN& pen, int length, double* scale = nullptr) {
  const POINT pts[2] = {{0, 0}, {length, 0}};
  int style[16];
  const int n = UserStylePattern(pen, pts, 2, 96, style, scale);
  return std::vector<int>(style, style + n);
}

TEST(StyleLineDraw, FitUserDashes) {
  const double d[2] = {11, 4};
  struct Case { double total; int k; int residual; std::vector<int> style; } cases[] = {
      {100, 0, 2, {10, 4}},
      {100, 1, 1, {12, 4, 13, 4}},
      {100, 2, 0, {12, 4, 13, 4, 13, 4}},
      // Rounded sum 51 against 50: the last entry gives one back.
      {100, 3, -2, {9, 3, 10, 3, 10, 3, 10, 2}},
      {15, 0, -1, {}},
      {14, 0, -1, {}},
  };
  for (const auto& c : cases) {
    int style[16] = {};
    int n = 0;
    EXPECT_EQ(FitUserDashes(c.total, d, 2, c.k, style, &n), c.residual) << c.total << " k " << c.k;
    if (c.residual != -1) {
      EXPECT_EQ(std::vector<int>(style, style + n), c.style) << c.total << " k " << c.k;
    }
  }
  // An entry that rounds to 0 while its item is above 0 becomes 1.
  const double tiny[2] = {0.2, 10};
  int style[16];
  int n = 0;
  FitUserDashes(41, tiny, 2, 0, style, &n);
  EXPECT_EQ(style[0], 1);
}

TEST(StyleLineDraw, UserStylePatternChoosesTheBestRepeat) {
  // 3, 1 mm at 96 dpi: 11.34 and 3.78 px; the three-copy fit leaves nothing over.
  double scale = 0;
  EXPECT_EQ(Pattern(UserPen({3, 1}), 100, &scale), (std::vector<int>{12, 4, 13, 4, 13, 4}));
  // The int sum of the dashes is 14 (11.34 truncated, then 15.12 truncated).
  EXPECT_DOUBLE_EQ(scale, (100.0 / 7) / 14);
}

TEST(StyleLineDraw, RepeatsLongerThanTheLineAreNotChosen) {
  // 28 px: one copy fits with residual 2; two copies (30.2 px) do not fit
  // and must not win with their -1.
  EXPECT_EQ(Pattern(UserPen({3, 1}), 28), (std::vector<int>{10, 4}));
}

TEST(StyleLineDraw, UserStylePatternPlainCases) {
  // No dashes, not a user style, under half a pattern, half to one pattern.
  EXPECT_TRUE(Pattern(UserPen({}), 100).empty());
  _ARCPEN solid = UserPen({3, 1});
  solid.Style = kPenSolid;
  EXPECT_TRUE(Pattern(solid, 100).empty());
  EXPECT_TRUE(Pattern(UserPen({3, 1}), 6).empty());
  EXPECT_TRUE(Pattern(UserPen({3, 1}), 10).empty());
  // Zero entries past the stop stay in the pattern: 3, 2, 0, 0 (m = 4).
  const std::vector<int> p = Pattern(UserPen({3, 2, 0, 0, 0, 0}), 200);
  ASSERT_FALSE(p.empty());
  ASSERT_EQ(p.size() % 4, 0u);
  for (size_t i = 0; i < p.size(); i += 4) {
    EXPECT_GT(p[i], 0);
    EXPECT_GT(p[i + 1], 0);
    EXPECT_EQ(p[i + 2], 0);
    EXPECT_EQ(p[i + 3], 0);
  }
}

TEST(StyleLineDraw, UserStyleLineDrawsTheFittedDashes) {
  GdiTestCanvas canvas(110, 10);
  const _ARCPEN pen = UserPen({3, 1});
  const POINT pts[2] = {{0, 5}, {100, 5}};
  EXPECT_TRUE(DrawUserStyleLine(*MakePaintCanvas(nullptr, canvas.dc), &pen, pts, 2, 96));
  // Pattern 12, 4, 13, 4, 13, 4: dashes in the middle of 0..12 and 16..29, gaps about 14 and 31.
  EXPECT_EQ(canvas.At(6, 5), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(14, 5), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(22, 5), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(31, 5), RGB(255, 255, 255));
  // The current pen is back in the device context.
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), GetStockObject(BLACK_PEN));

  // Too short for the pattern: the plain pen line (a thin user pen GDI refuses
  // draws with the pen in the device context, solid black).
  GdiTestCanvas shortCanvas(20, 10);
  const POINT shortPts[2] = {{0, 5}, {10, 5}};
  DrawUserStyleLine(*MakePaintCanvas(nullptr, shortCanvas.dc), &pen, shortPts, 2, 96);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(shortCanvas.At(x, 5), RGB(0, 0, 0)) << x;
}

TEST(StyleLineDraw, PenPolylineSelectsAndRestores) {
  GdiTestCanvas canvas(20, 20);
  _ARCPEN pen;
  pen.Color = RGB(255, 0, 0);
  pen.Width = 1.0f;
  const POINT pts[2] = {{2, 10}, {18, 10}};
  DrawPenPolyline(*MakePaintCanvas(nullptr, canvas.dc), &pen, pts, 2, 96);
  EXPECT_EQ(canvas.At(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(10, 9), RGB(255, 0, 0));  // 4 px wide
  EXPECT_EQ(canvas.At(10, 5), RGB(255, 255, 255));
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
}

TEST(StyleLineDraw, ScalePen) {
  _ARCPEN pen = UserPen({3, 1});
  pen.Width = 0.5f;
  ScalePen(&pen, 0.0);
  EXPECT_FLOAT_EQ(pen.Width, 0.5f);
  EXPECT_FLOAT_EQ(pen.DashStyle[0], 3.0f);
  _ARCPEN copy;
  ScalePenCopy(&pen, 2.0, &copy);
  EXPECT_FLOAT_EQ(copy.Width, 1.0f);
  EXPECT_FLOAT_EQ(copy.DashStyle[0], 6.0f);
  EXPECT_FLOAT_EQ(copy.DashStyle[1], 2.0f);
  EXPECT_FLOAT_EQ(pen.Width, 0.5f);
  // Without dashes only the width grows.
  _ARCPEN plain;
  plain.Width = 0.3f;
  plain.DashStyle[0] = 4.0f;
  ScalePen(&plain, 2.0);
  EXPECT_FLOAT_EQ(plain.Width, 0.6f);
  EXPECT_FLOAT_EQ(plain.DashStyle[0], 4.0f);

  _VPATPEN part{};
  part.Width = 0.25f;
  part.Color = 0x123456;
  part.DashCount = 2;
  part.DashStyle[0] = 1.0f;
  _ARCPEN expanded;
  PenFromPartStyle(&part, 4.0, &expanded);
  EXPECT_FLOAT_EQ(expanded.Width, 1.0f);
  EXPECT_FLOAT_EQ(expanded.DashStyle[0], 4.0f);
  EXPECT_EQ(expanded.Color, 0x123456u);
}

TEST(StyleLineDraw, VectorPatternPresence) {
  std::vector<uint8_t> symbol(56, 0);
  symbol[0] = 56;
  std::vector<uint8_t> notSymbol = symbol;
  notSymbol[0] = 40;
  struct Case { const std::vector<uint8_t>* block; int size; int flags; bool has; } cases[] = {
      {&symbol, 56, kVpatAttached, true},   {&notSymbol, 56, kVpatAttached, false},
      {&symbol, 0, kVpatAttached, false},   {&symbol, 56, 0, false},
      {nullptr, 56, kVpatAttached, false},
  };
  for (const auto& c : cases) {
    _ARCPEN pen;
    if (c.block) pen.VSymbol = StyleBlock::FromBytes(c.block->data(), c.block->size());
    pen.VSymbolSize = c.size;
    pen.VpatFlags = c.flags;
    EXPECT_EQ(ArcPenHasVectorPattern(&pen), c.has);
  }
  EXPECT_FALSE(ArcPenHasVectorPattern(nullptr));
}

}  // namespace

namespace {

TEST(StyleLineDrawGdip, TheLineSwitchChoosesThePath) {
  _ARCPEN pen;
  pen.Color = RGB(0, 0, 0);
  pen.Width = 0.5f;
  const POINT pts[2] = {{2, 10}, {38, 10}};
  for (int lines : {0, 1}) {
    GdipSwitches on(lines, 1);
    HxGdiTestSurface gdip(40, 20);
    GdiTestCanvas gdi(40, 20);
    DrawPenPolyline(*MakePaintCanvas(gdip.g, gdi.dc), &pen, pts, 2, 96);
    EXPECT_EQ(gdip.Dark(20, 10), lines == 1);
    EXPECT_EQ(gdi.At(20, 10) == RGB(0, 0, 0), lines == 0);
  }
}

TEST(StyleLineDrawGdip, UserDashesThroughGdip) {
  GdipSwitches on(1, 1);
  HxGdiTestSurface gdip(110, 10);
  GdiTestCanvas gdi(110, 10);
  const _ARCPEN pen = UserPen({3, 1});
  const POINT pts[2] = {{0, 5}, {100, 5}};
  DrawUserStyleLine(*MakePaintCanvas(gdip.g, gdi.dc), &pen, pts, 2, 96);
  // One copy 12, 4 scaled by 100 / 7 / 14 per unit: dashes near 0..12.2 and 16.3..28.6.
  EXPECT_TRUE(gdip.Dark(6, 5));
  EXPECT_FALSE(gdip.Dark(14, 5));
  EXPECT_TRUE(gdip.Dark(22, 5));
  EXPECT_FALSE(gdip.Dark(30, 5));
  EXPECT_EQ(gdi.Count(RGB(255, 255, 255)), 1100);
}

}  // namespace
