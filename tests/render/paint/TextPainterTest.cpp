#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstring>
#include <string>

#include "PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/GdiCanvas.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "platform/text/TextGdi.h"
#include "render/paint/TextPainter.h"
#include "draw/StyleDrawFixtures.h"
#include "style/RenderParams.h"

namespace {

LOGFONTW Font(LONG height, const char16_t* face = u"Arial", BYTE italic = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = 400;
  lf.lfItalic = italic;
  std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
  return lf;
}

// A picture with a black font selected.
struct TextPicture : PaintPicture {
  HFONT font;
  LOGFONTW lf;
  GdiCanvas canvas{dc};
  explicit TextPicture(int w = 200, int h = 200, LOGFONTW f = Font(-20)) : PaintPicture(w, h), lf(f) {
    font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
  }
  ~TextPicture() {
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
  int Width(const std::u16string& s) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, s.data(), int(s.size()), &sz);
    return sz.cx;
  }
  int Dark(RECT r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += (Pixel(x, y) & 0xFF) < 128;
    return n;
  }
  int Dark() { return Dark({0, 0, 200, 200}); }
};

// A picture whose painter draws smoothed through a drawing object on it.
struct SmoothPicture : TextPicture {
  HxGdiGraphics* g;
  std::unique_ptr<PaintCanvas> smooth;
  TextPainter tp;
  explicit SmoothPicture(int w = 200, int h = 200, LOGFONTW f = Font(-20)) : TextPicture(w, h, f) {
    g = HxGdiContext::Get()->CreateGraphics(dc);
    smooth = MakePaintCanvas(g, dc);
    tp.SetDpi(96);
  }
  ~SmoothPicture() {
    smooth.reset();
    delete g;
  }
  void Draw(POINT at, const std::u16string& text, const TextLabelArgs& a = {}) {
    tp.DrawText(*smooth, at, text, lf, a, TextBoxArgs{}, 1);
    g->Flush();
  }
};

_TEXTBOXSTYLE Box(int leaders, float x0, float y0, uint32_t style = 0) {
  _TEXTBOXSTYLE b{};
  b.nSize = sizeof(b);
  b.nLeader = leaders;
  b.fLeaderX[0] = x0;
  b.fLeaderY[0] = y0;
  b.nLeaderStyle = style;
  b.fLeaderWidth = 0.5f;
  return b;
}

TEST(TextPainter, ColourAndRangeHelpers) {
  EXPECT_EQ(ContrastColor(RGB(0, 0, 0)), RGB(127, 127, 127));
  EXPECT_EQ(ContrastColor(RGB(255, 255, 255)), RGB(126, 126, 126));
  EXPECT_EQ(ContrastColor(RGB(200, 100, 50)), RGB(71, 227, 177));
  EXPECT_EQ(MakeArgb(0x180, 1, 2, 0x103), 0x80010203u);
  struct {
    int a1, a2, b1, b2;
    bool overlap;
  } ranges[] = {{0, 10, 5, 20, true},  {0, 10, 10, 20, true}, {0, 10, 11, 20, false},
                {5, 6, 0, 10, true},   {0, 10, -5, -1, false}, {0, 10, -5, 0, true}};
  for (auto& r : ranges) EXPECT_EQ(RangesOverlap(r.a1, r.a2, r.b1, r.b2), r.overlap) << r.a1 << " " << r.b1;
  double x = 10, y = 0;
  RotateOffset(x, y, 1, 0);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 10);
}

TEST(TextPainter, FreshObjectAndEffects) {
  TextPainter tp;
  EXPECT_EQ(tp.nDpi, 76);
  EXPECT_EQ(tp.nPass, 0);
  EXPECT_TRUE(tp.Labels().empty());
  TextPicture pic;
  tp.DrawAlignedTexts(pic.canvas, 1);
  EXPECT_EQ(pic.Dark(), 0);
  // Shadow depth and edge width for a 20-pixel line.
  EXPECT_EQ(tp.ShadowDepth(20, 0x10000000), 0);
  EXPECT_EQ(tp.ShadowDepth(20, 0x03000000), 2);
  EXPECT_EQ(tp.ShadowDepth(50, 0x07000000), 8);
  EXPECT_EQ(tp.EdgeWidth(20), 1);
  EXPECT_EQ(tp.EdgeWidth(100), 3);
  EXPECT_EQ(tp.ShadowRamp(4, 4), RGB(192, 192, 192));
  EXPECT_EQ(tp.ShadowRamp(1, 4), RGB(96, 96, 96));
}

TEST(TextPainter, StringsAreDroppedByReset) {
  TextPainter tp;
  const int a = tp.AddText(u"first"), b = tp.AddText(u"second");
  EXPECT_EQ(tp.GetText(a), u"first");
  EXPECT_EQ(tp.GetText(b), u"second");
  EXPECT_EQ(tp.GetText(-1), u"");
  EXPECT_EQ(tp.GetText(1000), u"");
  tp.Reset();
  EXPECT_EQ(tp.GetText(b), u"");
}

TEST(TextPainter, FixedPitchAndSpacingWidths) {
  EXPECT_DOUBLE_EQ(TextFixedPitchWidth(u"AB", 2, 10, 2), 9);
  EXPECT_DOUBLE_EQ(TextFixedPitchWidth(u"\u3042\u3044", 2, 10, 2), 18);
  EXPECT_DOUBLE_EQ(TextFixedPitchWidth(u"", 0, 10, 2), 0);
  EXPECT_DOUBLE_EQ(TextFixedPitchWidth(u"\U00020000A", 3, 10, 2), 14);  // a pair counts as full-width
  EXPECT_DOUBLE_EQ(TextSpacingWidth(u"AB\u3042", 3, 4), 4);
}

TEST(TextPainter, TwoCentredLinesStartHalfALineUp) {
  TextPicture pic;
  TextPainter tp;
  tp.bHeightCalc = 0;
  TextLabelArgs a;
  a.nLabelAlign = 5;
  POINT q[4];
  tp.PlaceText(pic.canvas, {100, 100}, u"Ab\nAbcd", pic.lf, a, 0, q);
  const int w = pic.Width(u"Abcd");
  // Height 20 x (1.1 + 1) = 42, the block centred: top 100 - 21.
  EXPECT_EQ(q[1].y, 79);
  EXPECT_EQ(q[0].y, 121);
  EXPECT_EQ(q[1].x, 100 - w / 2);
  EXPECT_EQ(q[2].x, 100 - w / 2 + w);
  // The first line is drawn 11 pixels above the anchor line and centred on x.
  tp.PlaceText(pic.canvas, {100, 100}, u"Ab\nAbcd", pic.lf, a, 1, nullptr);
  const int w1 = pic.Width(u"Ab");
  EXPECT_EQ(pic.Dark({0, 0, 200, 100 - 11 - 10 - 2}), 0);
  EXPECT_EQ(pic.Dark({0, 0, 100 - w1 / 2 - 1, 100}), 0);
  EXPECT_GT(pic.Dark({100 - w1 / 2, 100 - 21, 100 + w1 / 2 + 1, 100 - 1}), 0);
}

TEST(TextPainter, AlignmentTable) {
  TextPicture pic;
  TextPainter tp;
  tp.bHeightCalc = 0;
  const int w = pic.Width(u"Map");
  struct {
    int align, left, top;
  } cases[] = {{0, 50, 50}, {1, 50 - w / 2, 50}, {2, 50 - w, 50},       {4, 50, 40},      {5, 50 - w / 2, 40},
               {6, 50 - w, 40}, {8, 50, 30},      {10, 50 - w, 30},    {3, 50 - w / 2, 50}, {12, 50, 40}};
  for (auto& c : cases) {
    TextLabelArgs a;
    a.nLabelAlign = c.align;
    POINT q[4];
    tp.PlaceText(pic.canvas, {50, 50}, u"Map", pic.lf, a, 0, q);
    EXPECT_EQ(q[1].x, c.left) << c.align;
    EXPECT_EQ(q[1].y, c.top) << c.align;
    EXPECT_EQ(q[3].x - q[0].x, w) << c.align;
  }
}

TEST(TextPainter, TurnedTextMeasuresATurnedBox) {
  TextPicture pic;
  TextPainter tp;
  tp.bHeightCalc = 0;
  TextLabelArgs a;
  a.dAngle = 90;
  POINT q[4];
  tp.PlaceText(pic.canvas, {100, 100}, u"Map", pic.lf, a, 0, q);
  const int w = pic.Width(u"Map");
  // The text runs up the device; its height lies to the right of the anchor.
  EXPECT_EQ(q[1].x, 100);
  EXPECT_EQ(q[1].y, 100);
  EXPECT_NEAR(q[2].x, 100, 1);
  EXPECT_NEAR(q[2].y, 100 - w, 1);
  EXPECT_NEAR(q[0].x, 120, 1);
  EXPECT_NEAR(q[0].y, 100, 1);
  // Italic widens on the right (along the text) only.
  TextPicture ital(200, 200, Font(-20, u"Arial", 1));
  a.dAngle = 0;
  POINT p[4], r[4];
  tp.PlaceText(pic.canvas, {10, 10}, u"Map", pic.lf, a, 0, p);
  tp.PlaceText(pic.canvas, {10, 10}, u"Map", ital.lf, a, 0, r);
  EXPECT_EQ(r[1].x, p[1].x);
  EXPECT_EQ(r[2].x, p[2].x + 5);
}

TEST(TextPainter, CarriageReturnHidesTheRestOfItsLine) {
  TextPainter tp;
  TextLabelArgs a;
  TextPicture one, two, three;
  tp.PlaceText(one.canvas, {20, 20}, u"A\r\nB", one.lf, a, 1, nullptr);
  tp.PlaceText(two.canvas, {20, 20}, u"A\rX\nB", two.lf, a, 1, nullptr);
  tp.PlaceText(three.canvas, {20, 20}, u"A\nB", three.lf, a, 1, nullptr);
  int differ = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) differ += one.Pixel(x, y) != two.Pixel(x, y) || one.Pixel(x, y) != three.Pixel(x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(one.Dark(), 0);
}

TEST(TextPainter, LongTextsAreCut) {
  TextPicture pic;
  TextPainter tp;
  TextLabelArgs a;
  POINT full[4], cut[4];
  tp.PlaceText(pic.canvas, {0, 0}, std::u16string(5000, u'i'), pic.lf, a, 0, full);
  tp.PlaceText(pic.canvas, {0, 0}, std::u16string(4095, u'i'), pic.lf, a, 0, cut);
  EXPECT_EQ(full[2].x, cut[2].x);
  // More than 1000 lines: the list stops there.
  POINT many[4], thousand[4];
  std::u16string lines;
  for (int i = 0; i < 1500; ++i) lines += u"a\n";
  tp.PlaceText(pic.canvas, {0, 0}, lines, pic.lf, a, 0, many);
  tp.PlaceText(pic.canvas, {0, 0}, lines.substr(0, 1999), pic.lf, a, 0, thousand);
  EXPECT_EQ(many[0].y, thousand[0].y);
}

TEST(TextPainter, BoxWithoutLeaderCollectsAtTheAnchor) {
  TextPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  _TEXTBOXSTYLE box = Box(0, 0, 0);
  box.fMargin = 1;
  TextLabelArgs a;
  TextBoxArgs b{&box, nullptr, 1, 0, 1, 0};
  tp.DrawText(pic.canvas, {50, 60}, u"Label", pic.lf, a, b, 0);
  EXPECT_EQ(pic.Dark(), 0);
  ASSERT_EQ(tp.Labels().size(), 1u);
  const _TEXTLABEL& l = tp.Labels()[0];
  EXPECT_EQ(l.nShift, 0);
  EXPECT_EQ(l.rcBound.left, 50);
  EXPECT_EQ(l.rcBound.top, 60);
  EXPECT_EQ(l.rcBound.right, 50 + pic.Width(u"Label"));
  EXPECT_EQ(tp.GetText(l.nTextPos), u"Label");
  // Drawn now: the text lands on the anchor.
  tp.DrawText(pic.canvas, {50, 60}, u"Label", pic.lf, a, b, 1);
  EXPECT_GT(pic.Dark({50, 60, 50 + pic.Width(u"Label"), 85}), 0);
  EXPECT_EQ(pic.Dark({0, 0, 200, 58}), 0);
}

TEST(TextPainter, NullPenLeaderMovesTheTextButDrawsNoLine) {
  TextPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  tp.bHeightCalc = 0;
  _TEXTBOXSTYLE box = Box(1, 0, 12.7f, PS_NULL);  // half an inch up: 48 pixels
  TextLabelArgs a;
  a.nLabelAlign = 9;
  TextBoxArgs b{&box, nullptr, 1, 0, 1, 0};
  tp.DrawText(pic.canvas, {100, 150}, u"Up", pic.lf, a, b, 0);
  ASSERT_EQ(tp.Labels().size(), 1u);
  EXPECT_EQ(tp.Labels()[0].rcBound.bottom, 102);
  EXPECT_EQ(tp.Labels()[0].ptAnchor.y, 150);
  tp.DrawText(pic.canvas, {100, 150}, u"Up", pic.lf, a, b, 1);
  EXPECT_GT(pic.Dark({80, 80, 120, 102}), 0);
  EXPECT_EQ(pic.Dark({0, 104, 200, 200}), 0);  // no line down to the anchor
  // The same box with a solid pen draws the leader.
  box.nLeaderStyle = PS_SOLID;
  TextPicture drawn;
  tp.DrawText(drawn.canvas, {100, 150}, u"Up", drawn.lf, a, b, 1);
  EXPECT_GT(drawn.Dark({95, 120, 106, 140}), 0);
  EXPECT_EQ(tp.aLeader[1].x, 100);
  EXPECT_EQ(tp.aLeader[1].y, 150);
}

TEST(TextPainter, LeaderEndsAndClampedCounts) {
  TextPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  TextLabelArgs a;
  a.nLabelAlign = 9;
  // A gap longer than the last segment: the last point stays on the one before.
  _TEXTBOXSTYLE box = Box(1, 0, 5.08f);  // 19 pixels (0.2 in at 96 dpi)
  box.fGap = 50;
  TextBoxArgs b{&box, nullptr, 1, 0, 1, 0};
  tp.DrawText(pic.canvas, {100, 150}, u"G", pic.lf, a, b, 1);
  EXPECT_EQ(tp.aLeader[1].x, tp.aLeader[0].x);
  EXPECT_EQ(tp.aLeader[1].y, tp.aLeader[0].y);
  // A short gap: the leader stops that far from the anchor.
  box.fGap = 2.54f;  // 9.6 -> 9 pixels
  box.fLeaderY[0] = 25.4f;
  tp.DrawText(pic.canvas, {100, 150}, u"G", pic.lf, a, b, 1);
  EXPECT_NEAR(tp.aLeader[1].x, 100, 1);
  EXPECT_NEAR(tp.aLeader[1].y, 141, 1);
  // Seven leader points asked for: four are drawn, nothing read past the record.
  box.fGap = 0;
  box.nLeader = 7;
  for (int i = 1; i < 4; ++i) box.fLeaderX[i] = 2.54f * i, box.fLeaderY[i] = 5;
  POINT guard{-7, -7};
  tp.aLeader[5] = guard;
  tp.DrawText(pic.canvas, {100, 150}, u"G", pic.lf, a, b, 1);
  EXPECT_EQ(tp.aLeader[4].x, 100);
  EXPECT_EQ(tp.aLeader[4].y, 150);
  EXPECT_EQ(tp.aLeader[3].x, 100 + 29);
  EXPECT_EQ(tp.aLeader[5].x, guard.x);
}

// Leader offsets, gaps, widths and arrow sizes a text box style stores
// (1e30 mm, or no number) are held before they become pixels: the label is
// drawn and every leader point stays within a few times the device range.
TEST(TextPainter, HugeStoredLeaderSizesAreHeldBeforeTheyBecomePixels) {
  for (float v : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    TextPicture pic;
    TextPainter tp;
    tp.SetDpi(96);
    TextLabelArgs a;
    a.nLabelAlign = 9;
    _TEXTBOXSTYLE box = Box(3, v, v, PS_SOLID);
    for (int i = 1; i < 3; ++i) box.fLeaderX[i] = v, box.fLeaderY[i] = -v;
    box.fGap = v;
    box.fLeaderWidth = v;
    box.nArrow = 2;
    box.fArrowSize = v;
    TextBoxArgs b{&box, nullptr, 1, 0, 1, 0};
    tp.DrawText(pic.canvas, {100, 150}, u"G", pic.lf, a, b, 1);
    for (int i = 0; i <= 3; ++i) {
      EXPECT_LE(std::abs(static_cast<double>(tp.aLeader[i].x)), 4 * kHxMaxDevicePixels) << v << " " << i;
      EXPECT_LE(std::abs(static_cast<double>(tp.aLeader[i].y)), 4 * kHxMaxDevicePixels) << v << " " << i;
    }
  }
}

TEST(TextPainter, LeaderArrowAtTheAnchor) {
  TextPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  HxGdiContext::Get()->LineDraw = 0;
  TextLabelArgs a;
  a.nLabelAlign = 9;
  _TEXTBOXSTYLE box = Box(1, 0, 12.7f);
  box.crLeader = RGB(255, 0, 0);
  box.nArrow = 2;
  box.bArrowAtAnchor = 1;
  box.fArrowSize = 2.54f;  // 9.6 pixels
  TextBoxArgs b{&box, nullptr, 1, 0, 1, 0};
  tp.DrawText(pic.canvas, {100, 150}, u"A", pic.lf, a, b, 1);
  // The head's base is wider than the leader: red pixels beside the line near the anchor.
  int beside = 0;
  for (int y = 140; y < 151; ++y) beside += pic.Pixel(97, y) == RGB(255, 0, 0) || pic.Pixel(103, y) == RGB(255, 0, 0);
  EXPECT_GT(beside, 0);
  HxGdiContext::Get()->LineDraw = 1;
}

TEST(TextPainter, ClipDropsLabelsReachingOutside) {
  TextPicture pic;
  TextPainter tp;
  TextLabelArgs a;
  TextBoxArgs none;
  tp.SetClipRect({0, 0, 60, 60});
  tp.DrawText(pic.canvas, {50, 50}, u"Outside", pic.lf, a, none, 0);
  tp.DrawText(pic.canvas, {50, 50}, u"Outside", pic.lf, a, none, 1);
  EXPECT_TRUE(tp.Labels().empty());
  EXPECT_EQ(pic.Dark(), 0);
  tp.ClearClip();
  tp.DrawText(pic.canvas, {50, 50}, u"Outside", pic.lf, a, none, 0);
  EXPECT_EQ(tp.Labels().size(), 1u);
}

TEST(TextPainter, PassesSplitLeadersFromTexts) {
  TextPainter tp;
  tp.SetDpi(96);
  TextLabelArgs a;
  a.nLabelAlign = 9;
  _TEXTBOXSTYLE box = Box(1, 0, 12.7f);
  TextBoxArgs b{&box, nullptr, 1, 0, 1, 0};
  TextBoxArgs none;
  {
    TextPicture pic;
    tp.nPass = 1;
    tp.DrawText(pic.canvas, {50, 150}, u"Plain", pic.lf, a, none, 1);
    EXPECT_EQ(pic.Dark(), 0);
    tp.DrawText(pic.canvas, {100, 150}, u"Box", pic.lf, a, b, 1);
    EXPECT_GT(pic.Dark({95, 120, 106, 140}), 0);   // leader
    EXPECT_EQ(pic.Dark({60, 70, 140, 100}), 0);    // no text
  }
  {
    TextPicture pic;
    tp.nPass = 2;
    tp.DrawText(pic.canvas, {100, 150}, u"Box", pic.lf, a, b, 1);
    EXPECT_EQ(pic.Dark({95, 120, 106, 140}), 0);
    EXPECT_GT(pic.Dark({60, 70, 140, 103}), 0);
  }
  tp.nPass = 0;
}

_TEXTLABEL Label(RECT r, BYTE fixed = 0) {
  _TEXTLABEL l;
  l.rcBound = r;
  l.ptAnchor = {r.left, r.top};
  l.bFixed = fixed;
  return l;
}

TEST(TextPainter, OverlappingLabelsMoveApart) {
  TextPainter tp;
  tp.AddLabel(Label({10, 40, 70, 70}));
  tp.AddLabel(Label({10, 40, 70, 70}));
  tp.SortLabels();
  EXPECT_EQ(tp.MoveApart(1), 1);
  // Above the first with a third of its height between.
  EXPECT_EQ(tp.Labels()[1].rcBound.bottom, 30);
  EXPECT_EQ(tp.Labels()[1].rcBound.top, 0);
  EXPECT_EQ(tp.Labels()[1].nShift, -40);
  EXPECT_EQ(tp.Labels()[1].ptAnchor.y, 0);
  EXPECT_EQ(tp.MoveApart(1), 0);
  // A label lower than the group moves below it.
  TextPainter below;
  below.AddLabel(Label({0, 10, 50, 40}));
  below.AddLabel(Label({0, 30, 50, 60}));
  EXPECT_EQ(below.MoveApart(1), 1);
  EXPECT_EQ(below.Labels()[1].rcBound.top, 50);
  // Sorting puts the lowest first.
  below.SortLabels();
  EXPECT_EQ(below.Labels()[0].rcBound.top, 50);
}

TEST(TextPainter, AlignedDrawingKeepsFixedLabelsAndRestoresState) {
  TextPicture pic;
  TextPainter tp;
  TextLabelArgs a;
  TextBoxArgs fixed;
  fixed.bFixed = 1;
  TextBoxArgs loose;
  tp.DrawText(pic.canvas, {40, 100}, u"Fixed", pic.lf, a, fixed, 0);
  tp.DrawText(pic.canvas, {40, 100}, u"Moved", pic.lf, a, loose, 0);
  ASSERT_EQ(tp.Labels().size(), 2u);
  EXPECT_EQ(tp.Labels()[0].bFixed, 1);
  tp.SetClipRect({0, 0, 200, 200});
  tp.ClearClip();
  tp.DrawAlignedTexts(pic.canvas, 1);
  EXPECT_EQ(tp.nPass, 0);
  EXPECT_EQ(tp.bClipValid, 0);
  for (const _TEXTLABEL& l : tp.Labels()) {
    if (l.bFixed) EXPECT_EQ(l.ptAnchor.y, 100);
    else EXPECT_LT(l.ptAnchor.y, 100);
  }
  // Both texts were drawn, one above the other.
  EXPECT_GT(pic.Dark({40, 100, 120, 124}), 0);
  EXPECT_GT(pic.Dark({40, 60, 120, 92}), 0);
}

TEST(TextPainter, AlignedLeaderStillEndsAtTheElement) {
  TextPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  TextLabelArgs a;
  a.nLabelAlign = 9;
  _TEXTBOXSTYLE box = Box(1, 0, 12.7f);
  TextBoxArgs b{&box, nullptr, 1, 0, 1, 0};
  tp.DrawText(pic.canvas, {100, 150}, u"One", pic.lf, a, b, 0);
  tp.DrawText(pic.canvas, {100, 150}, u"Two", pic.lf, a, b, 0);
  tp.DrawAlignedTexts(pic.canvas, 1);
  int shifted = 0;
  for (const _TEXTLABEL& l : tp.Labels()) shifted += l.nShift != 0;
  EXPECT_EQ(shifted, 1);
  EXPECT_EQ(tp.aLeader[1].y, 150);  // the last leader drawn ends at the anchor
  EXPECT_FLOAT_EQ(box.fLeaderY[0], 12.7f);
}

TEST(TextPainter, OffscreenScale) {
  // 96 dpi, no lower bound set: 32 points are 42 pixels; a 14-pixel font is drawn 3 times larger.
  TextOffscreenSize o = TextOffscreenMeasure(96, Font(-14), SIZE{40, 16}, 0, 0);
  EXPECT_DOUBLE_EQ(o.k, 3);
  EXPECT_EQ(o.bh, (16 + 4) * 3 + 32);
  EXPECT_EQ(o.bw, (40 + 10) * 3 + 32);
  EXPECT_DOUBLE_EQ(TextOffscreenMeasure(96, Font(-60), SIZE{40, 16}, 0, 0).k, 1);
  LOGFONTW narrow = Font(-14);
  narrow.lfWidth = 3;
  TextOffscreenSize n = TextOffscreenMeasure(96, narrow, SIZE{40, 16}, 1, 2);
  EXPECT_DOUBLE_EQ(n.r, 2.0 * 9 / 42);
}

TEST(TextPainter, SmoothedRouteDrawsTheTextAndItsEdge) {
  SmoothPicture pic;
  ASSERT_NE(pic.g, nullptr);
  TextLabelArgs a;
  a.nEffect = static_cast<int>(0x80000000u | RGB(255, 0, 0));  // red edge
  pic.Draw({20, 20}, u"Edge", a);
  int red = 0;
  for (int y = 10; y < 60; ++y)
    for (int x = 10; x < 120; ++x) {
      const COLORREF c = pic.Pixel(x, y);
      red += GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80;
    }
  EXPECT_GT(red, 0);
  EXPECT_GT(pic.Dark({20, 20, 120, 50}), 0);
}


// The darkest red channel in the picture.
int Darkest(PaintPicture& pic, int w, int h) {
  int d = 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d = std::min<int>(d, GetRValue(pic.Pixel(x, y)));
  return d;
}

TEST(TextPainter, ShadowLayersRunFromDarkToLight) {
  TextPicture pic;
  TextPainter tp;
  TextLabelArgs a;
  a.nEffect = 0x02000000;  // depth digit 2: 2 pixels for a 20-pixel line
  TextBoxArgs none;
  tp.DrawText(pic.canvas, {20, 20}, u"Shadow", pic.lf, a, none, 1);
  int light = 0, middle = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const COLORREF c = pic.Pixel(x, y);
      light += c == RGB(192, 192, 192);
      middle += c == RGB(128, 128, 128);
    }
  EXPECT_GT(light, 0);
  EXPECT_GT(middle, 0);
  EXPECT_LT(Darkest(pic, 200, 100), 40);  // the text itself on top
}

TEST(TextPainter, SmoothedOpacityZeroMeansOpaque) {
  int darkest[2];
  const int alphas[2] = {0, 128};
  for (int i = 0; i < 2; ++i) {
    SmoothPicture pic(200, 60, Font(-28));
    ASSERT_NE(pic.g, nullptr);
    TextLabelArgs a;
    a.nAlpha = alphas[i];
    pic.Draw({10, 10}, u"HHH", a);
    darkest[i] = Darkest(pic, 200, 60);
  }
  EXPECT_LT(darkest[0], 40);
  EXPECT_GT(darkest[1], 90);
  EXPECT_LT(darkest[1], 170);
}

TEST(TextPainter, SmoothedWhiteTextIsNotKeyedOut) {
  SmoothPicture pic(200, 60, Font(-28));
  ASSERT_NE(pic.g, nullptr);
  PatBlt(pic.dc, 0, 0, 200, 60, BLACKNESS);
  SetTextColor(pic.dc, RGB(255, 255, 255));
  pic.Draw({10, 10}, u"HHH");
  int white = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) white += GetRValue(pic.Pixel(x, y)) > 230;
  EXPECT_GT(white, 20);
}


TEST(TextPainter, HugeSmoothedPiecesFallBackToTheDevice) {
  // 4095 wide letters at three times their size would need a bitmap of hundreds of megabytes.
  SmoothPicture pic(300, 40, Font(-14));
  ASSERT_NE(pic.g, nullptr);
  pic.Draw({2, 2}, std::u16string(5000, u'W'));
  EXPECT_GT(pic.Dark({0, 0, 300, 40}), 0);
}

}  // namespace

namespace {

TEST(TextPainter, LeaderThroughTheDrawingObject) {
  HxGdiContext::Get()->LineDraw = 1;
  SmoothPicture pic;
  ASSERT_NE(pic.g, nullptr);
  TextLabelArgs a;
  a.nLabelAlign = 9;
  _TEXTBOXSTYLE box = Box(1, 0, 12.7f);
  box.crLeader = RGB(0, 0, 255);
  box.nArrow = 39;  // a filled circle at the text end
  box.fArrowSize = 2.54f;
  pic.tp.DrawText(*pic.smooth, {100, 150}, u"Up", pic.lf, a, TextBoxArgs{&box, nullptr, 1, 0, 1, 0}, 1);
  pic.g->Flush();
  int blue = 0;
  for (int y = 115; y < 145; ++y)
    for (int x = 95; x < 106; ++x) blue += pic.Pixel(x, y) == RGB(0, 0, 255);
  EXPECT_GT(blue, 0);
  // The circle sits on the leader's text end, wider than the line.
  int wide = 0;
  for (int x = 90; x < 111; ++x) wide += pic.Pixel(x, pic.tp.aLeader[0].y + 1) == RGB(0, 0, 255);
  EXPECT_GT(wide, 4);
  EXPECT_EQ(pic.tp.aLeader[1].y, 150);
}

}  // namespace

namespace {

TEST(TextPainter, SmoothedVerticalPiecesLeaveNoKeyColour) {
  struct {
    const char16_t* text;
    int tateHan, tateItalic;
    BYTE italic;
  } cases[] = {{u"12\u5730", 1, 0, 0},                  // half-width digits turned a further quarter
               {u"\uFF08\u30A2\u30FC\uFF09", 0, 1, 1},  // italic with upright parentheses
               {u"\u5730\u56F3", 0, 1, 1}};
  for (auto& c : cases) {
    SmoothPicture pic(120, 120, Font(-18, u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", c.italic));
    ASSERT_NE(pic.g, nullptr);
    pic.lf.lfEscapement = pic.lf.lfOrientation = 2700;
    pic.tp.bTateHan = c.tateHan;
    pic.tp.bTateItalic = c.tateItalic;
    TextLabelArgs a;
    a.dAngle = 270;
    a.bCharLayout = c.tateHan;
    a.dPitch = 2;
    pic.Draw({60, 10}, c.text, a);
    int key = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) key += pic.Pixel(x, y) == RGB(254, 254, 254);
    EXPECT_LT(key, 40) << c.tateItalic;  // glyph edges only, not the bitmap's background
    EXPECT_GT(pic.Dark({0, 0, 120, 120}), 0) << c.tateItalic;
  }
}

}  // namespace

namespace {

TEST(TextPainter, AlignedLeadersGoUnderEveryText) {
  HxGdiContext::Get()->LineDraw = 0;
  TextPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  TextBoxArgs none;
  // Sorted first (lowest), so a single pass would draw its text before the other's leader.
  tp.DrawText(pic.canvas, {60, 40}, u"MMMM", pic.lf, TextLabelArgs{}, none, 0);
  _TEXTBOXSTYLE box = Box(1, 0, 25.4f * 85 / 96);  // text 85 pixels above its point
  box.crLeader = RGB(255, 0, 0);
  box.fLeaderWidth = 1.0f;  // 4 pixels
  TextLabelArgs a;
  a.nLabelAlign = 9;
  tp.DrawText(pic.canvas, {80, 90}, u"Top", pic.lf, a, TextBoxArgs{&box, nullptr, 1, 0, 1, 0}, 0);
  tp.DrawAlignedTexts(pic.canvas, 1);
  int black = 0, red = 0;
  const int cx = tp.aLeader[0].x;  // the leader covers cx - 2 to cx + 1
  for (int y = 44; y < 58; ++y)
    for (int x = cx - 2; x <= cx + 1; ++x) {
      black += pic.Pixel(x, y) == RGB(0, 0, 0);
      red += pic.Pixel(x, y) == RGB(255, 0, 0);
    }
  EXPECT_GT(black, 0);  // the lower text lies on the leader
  EXPECT_GT(red, 0);
  HxGdiContext::Get()->LineDraw = 1;
}

}  // namespace

namespace {

// An arrow code that is no built-in arrow names an arrow entry of the render
// parameters: its vector symbol stands at the leader's end, in the leader's
// colour unless the entries keep their own.
TEST(TextPainter, LeaderArrowCodesNamingArrowEntries) {
  const struct {
    const char* name;
    int code;
    int orgColor;
    COLORREF beside;  // the colour beside the line at the anchor end, or white
  } cases[] = {{"entry in the leader's colour", 200, 0, RGB(0, 0, 255)},
               {"entry in its own colour", 200, 1, RGB(255, 0, 0)},
               {"code without an entry", 201, 0, RGB(255, 255, 255)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextPicture pic;
    TextPainter tp;
    tp.SetDpi(96);
    HxGdiContext::Get()->LineDraw = 0;
    ArcArrowOrgColor = c.orgColor;
    // A red square, 2 x 2 units, turned by its own rotation (which the leader undoes).
    VSymbolBuilder sb = TestSymbol(0, 0, 2, 2, 45.0f);
    AddTestPolygon(sb, TestPartBrush(RGB(255, 0, 0)), {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    _PNTPAT entry = TestSymbolEntry(sb, 2, 1);
    entry.Range0 = entry.Range1 = 200;
    RenderParams rp;
    rp.AddArcArrows(&entry, 1, 0);
    TextLabelArgs a;
    a.nLabelAlign = 9;
    _TEXTBOXSTYLE box = Box(1, 0, 12.7f);
    box.crLeader = RGB(0, 0, 255);
    box.nArrow = static_cast<BYTE>(c.code);
    box.bArrowAtAnchor = 1;
    box.fArrowSize = 2.54f;  // 9.6 pixels
    tp.DrawText(pic.canvas, {100, 150}, u"A", pic.lf, a, TextBoxArgs{&box, &rp, 1, 0, 1, 0}, 1);
    // The leader is 2 pixels wide: columns 95 and 105 lie beside it, within the square.
    int beside = 0, other = 0;
    for (int y = 130; y < 151; ++y)
      for (int x : {95, 105}) {
        const COLORREF p = pic.Pixel(x, y);
        if (p == c.beside) ++beside;
        else if (p != RGB(255, 255, 255)) ++other;
      }
    if (c.beside == RGB(255, 255, 255)) {
      EXPECT_EQ(other, 0);
    } else {
      EXPECT_GT(beside, 4);
      EXPECT_EQ(other, 0);
    }
    // Unturned, the square's sides run along the leader: no ink at the diagonal's reach.
    if (c.code == 200) {
      EXPECT_EQ(pic.Pixel(93, 140), RGB(255, 255, 255));
      EXPECT_EQ(pic.Pixel(107, 140), RGB(255, 255, 255));
    }
    HxGdiContext::Get()->LineDraw = 1;
    ArcArrowOrgColor = 0;
  }
}

}  // namespace

namespace {

// On the device route a vertical face with TateHan draws a half-width digit
// in the face without its at sign, turned a quarter turn more than the
// column, a quarter and a half of the line height across it.
TEST(TextPainter, TurnedHalfWidthDigitUsesTheHorizontalFace) {
  LOGFONTW column = Font(-20, u"@Arial");
  column.lfEscapement = column.lfOrientation = 2700;
  TextPicture got(200, 200, column);
  TextPainter tp;
  tp.bHeightCalc = 0;
  tp.bTateHan = 1;
  TextLabelArgs a;
  a.dAngle = 270;
  a.bCharLayout = 1;
  tp.PlaceText(got.canvas, {100, 40}, u"1", got.lf, a, 1, nullptr);
  ASSERT_GT(got.Dark(), 0);

  LOGFONTW upright = Font(-20, u"Arial");
  upright.lfEscapement = upright.lfOrientation = (2700 + 900) % 3600;
  TextPicture want(200, 200, upright);
  TextOutW(want.dc, 100 - 10 - 5, 40, reinterpret_cast<const WCHAR*>(u"1"), 1);
  int differ = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) differ += got.Pixel(x, y) != want.Pixel(x, y);
  EXPECT_EQ(differ, 0);
}

}  // namespace

namespace {

// A half-width digit of a vertical face whose own orientation is 0 is turned
// a quarter on the smoothed route; the drawing object is put back afterwards,
// so what is drawn next is not turned.
TEST(TextPainter, SmoothedTurnedDigitPutsTheDrawingObjectBack) {
  SmoothPicture pic(200, 200, Font(-20, u"@Arial"));
  ASSERT_NE(pic.g, nullptr);
  pic.tp.bTateHan = 1;
  TextLabelArgs a;
  a.bCharLayout = 1;
  pic.Draw({100, 100}, u"1", a);
  ASSERT_GT(pic.Dark(), 0);
  Gdiplus::SolidBrush* red = HxGdiCreateSolidBrush(0xFFFF0000u);
  ASSERT_NE(red, nullptr);
  pic.g->FillRectFWith(red, 150, 20, 20, 10);
  pic.g->Flush();
  HxGdiDeleteBrush(red);
  EXPECT_EQ(pic.Pixel(160, 25), RGB(255, 0, 0));
}

}  // namespace

namespace {

// Over an opaque background the smoothed route first writes one blank a
// character: an ideographic space for a full-width one (a surrogate pair is
// one character), a space for a half-width one.
TEST(TextPainter, SmoothedOpaqueBackgroundHasOneBlankACharacter) {
  struct Case {
    std::u16string text, blanks;
  } cases[] = {{u"\U00020B9F", u"\u3000"}, {u"A\u5730", u" \u3000"}};
  for (const Case& c : cases) {
    SmoothPicture pic(200, 60, Font(-20));
    ASSERT_NE(pic.g, nullptr);
    SetBkMode(pic.dc, OPAQUE);
    SetBkColor(pic.dc, RGB(255, 0, 0));
    SetTextColor(pic.dc, RGB(0, 0, 255));
    pic.Draw({10, 10}, c.text);
    const int want = pic.Width(c.blanks);
    ASSERT_GT(want, 0);
    int red = 0;
    for (int x = 0; x < 200; ++x) red += pic.Pixel(x, 11) == RGB(255, 0, 0);
    EXPECT_EQ(red, want) << c.blanks.size();
  }
}

}  // namespace
