/*
 * Checks the state a device context holds and the descriptions its objects give back: stock
 * objects, fonts, pens, the world transform and the clip under a coverage blend. Most tests need
 * no picture and use a bare memory context; the last reads pixels from a canvas. Objects made here
 * are selected out before they are deleted.
 */
#include <gtest/gtest.h>

#include "GdiTestCanvas.h"
#include "platform/gdi/GdiDraw.h"

TEST(GdiDc, StockObjectsAreSelectedAtFirstAndSurviveDeletion) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), OBJ_BRUSH);
  // Deleting a stock object reports success but leaves it usable, as the type query that follows
  // shows.
  EXPECT_TRUE(DeleteObject(GetStockObject(NULL_PEN)));
  EXPECT_EQ(GetObjectType(GetStockObject(NULL_PEN)), OBJ_PEN);
  EXPECT_EQ(GetStockObject(99), nullptr);
  HGDIOBJ first = SelectObject(dc, GetStockObject(NULL_PEN));
  EXPECT_EQ(first, GetStockObject(BLACK_PEN));
  DeleteDC(dc);
}

TEST(GdiDc, DefaultGuiFontDescribesItself) {
  LOGFONTW lf{};
  ASSERT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf), static_cast<int>(sizeof lf));
  // A negative lfHeight gives the character height rather than the cell height.
  EXPECT_LT(lf.lfHeight, 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(lf.lfFaceName)), u"MS UI Gothic");
  HFONT f = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, f);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), f);
  // Puts a stock font back so that f is no longer selected when it is deleted.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  DeleteDC(dc);
}

TEST(GdiDc, PenAndBrushDescriptions) {
  HPEN p = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
  LOGPEN lp;
  ASSERT_EQ(GetObject(p, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, PS_DASH);
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  DeleteObject(p);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  const DWORD dashes[2] = {4, 2};
  HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, &lb, 2, dashes);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(GetObjectType(ext), OBJ_EXTPEN);
  // With a null buffer GetObject returns the size needed. EXTLOGPEN ends in a variable number of
  // dash entries, so its sizeof would not do for two.
  const int need = GetObject(ext, 0, nullptr);
  std::vector<BYTE> buf(static_cast<size_t>(need));
  ASSERT_EQ(GetObject(ext, need, buf.data()), need);
  const auto* elp = reinterpret_cast<const EXTLOGPEN*>(buf.data());
  EXPECT_EQ(elp->elpNumEntries, 2u);
  EXPECT_EQ(elp->elpStyleEntry[1], 2u);
  DeleteObject(ext);
  // Bad pens: a cosmetic pen wider than 1, a user style without entries.
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &lb, 0, nullptr), nullptr);
  // CreatePen has no parameter for dash lengths, so a user style cannot be described through it.
  EXPECT_EQ(CreatePen(PS_USERSTYLE, 1, 0), nullptr);
}

TEST(GdiDc, TransformNeedsTheAdvancedMode) {
  HDC dc = CreateCompatibleDC(nullptr);
  const XFORM xf{2, 0, 0, 2, 5, 5};
  // A new context starts in GM_COMPATIBLE, where a world transform is refused.
  EXPECT_FALSE(SetWorldTransform(dc, &xf));
  SetGraphicsMode(dc, GM_ADVANCED);
  EXPECT_TRUE(SetWorldTransform(dc, &xf));
  POINT p{1, 1};
  LPtoDP(dc, &p, 1);
  // Scale 2 and offset 5 take 1 to 1 * 2 + 5 = 7; the way back gives (7 - 5) / 2 = 1.
  EXPECT_EQ(p.x, 7);
  DPtoLP(dc, &p, 1);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0);  // refused while transformed
  // An all-zero matrix has determinant 0 and cannot be inverted, so DPtoLP would have no answer.
  const XFORM flat{0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(SetWorldTransform(dc, &flat));
  DeleteDC(dc);
}

TEST(GdiDc, CoverageBlendsTheColourThroughTheClip) {
  GdiTestCanvas c(3, 1);
  PatBlt(c.dc, 0, 0, 3, 1, BLACKNESS);
  IntersectClipRect(c.dc, 0, 0, 2, 1);
  // White over black at coverage 128 gives 255 * 128 / 255 = 128. The third entry is full
  // coverage, so its pixel stays black purely because the clip ends at x = 2.
  const uint8_t mask[3] = {255, 128, 255};
  GdiBlendCoverage(*c.dc, mask, 3, 0, 0, 3, 1, RGB(255, 255, 255));
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(c.At(1, 0), RGB(128, 128, 128));
  EXPECT_EQ(c.At(2, 0), RGB(0, 0, 0));
}
