// Labels drawn by the text painter compared with reviewed images in
// tests/data/render/paint.
#include <gtest/gtest.h>

#include <filesystem>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "platform/text/TextTestFont.h"
#include "render/paint/TextPainter.h"
#include "util/GoldenImage.h"
#include "util/HxWideText.h"
#include "support/TestDataPath.h"

namespace {

struct LabelSurface {
  HDC dc;
  HBITMAP bm;
  std::unique_ptr<PaintCanvas> canvas;
  LabelSurface(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bm = GdiBitmap::Create(w, h, 32, false, true);
    for (int y = 0; y < h; ++y) bm->FillSpan(y, 0, w, 0xFFFFFF);
    SelectObject(dc, bm);
    SetBkMode(dc, TRANSPARENT);
    canvas = MakePaintCanvas(nullptr, dc);
  }
  ~LabelSurface() {
    canvas.reset();
    DeleteDC(dc);
    DeleteObject(bm);
  }
  // Draws one label with its font selected (made with the label's escapement).
  void Label(TextPainter& tp, POINT at, const char16_t* text, const LOGFONTW& lf, const TextLabelArgs& a,
             const TextBoxArgs& box = {}) {
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    tp.DrawText(*canvas, at, text, lf, a, box, 1);
    SelectObject(dc, old);
    DeleteObject(f);
  }
  // Labels are smoothed on the drawing object from here on (null: GDI).
  void UseGraphics(HxGdiGraphics* graphics) { canvas = MakePaintCanvas(graphics, dc); }
  void Check(const char* name) {
    cairo_surface_t* s = bm->LockSurface();
    CheckGoldenSurface(s, GoldenPath("render/paint", name));
    bm->UnlockSurface(s);
  }
};

// A label box of the frame kind 2 in a colour filled with fill, its one
// leader to the offset (x, y) mm in the same colour and width, an arrow at the
// anchor.
_TEXTBOXSTYLE LeaderBox(COLORREF colour, float width, COLORREF fill, float x, float y, float margin, int arrow) {
  _TEXTBOXSTYLE box{};
  box.nSize = sizeof(box);
  box.nFrameKind = 2;
  box.crFrame = colour;
  box.fFrameWidth = width;
  box.crFrameFill = fill;
  box.nLeader = 1;
  box.fLeaderX[0] = x;
  box.fLeaderY[0] = y;
  box.crLeader = colour;
  box.fLeaderWidth = width;
  box.fMargin = margin;
  box.nArrow = arrow;
  box.bArrowAtAnchor = 1;
  return box;
}

TEST(TextPainterGolden, BoxedTurnedAndVerticalLabels) {
  HxGdiContext::Get()->LineDraw = 0;
  LabelSurface s(240, 160);
  TextPainter tp;
  tp.SetDpi(96);
  // A label 10 mm above its point in a pale box, joined by a leader with an
  // arrow at the point.
  _TEXTBOXSTYLE box = LeaderBox(RGB(0, 0, 160), 0.3f, RGB(255, 255, 200), 5, 10, 0.5f, 2);
  box.fArrowSize = 2.5f;
  TextLabelArgs boxed;
  boxed.nLabelAlign = 9;
  SetTextColor(s.dc, RGB(0, 0, 0));
  s.Label(tp, {40, 140}, u"Station", TextTestFont(u"Arial", -14), boxed, {&box, nullptr, 1, 0, 1, 0});
  // Turned by 30 degrees, centred, with a light edge.
  TextLabelArgs turned;
  turned.dAngle = 30;
  turned.nLabelAlign = 5;
  turned.nEffect = static_cast<int>(0x80000000u | RGB(255, 220, 120));
  SetTextColor(s.dc, RGB(160, 0, 0));
  s.Label(tp, {130, 60}, u"River\nValley", TextTestFont(u"Arial", -16, 0, 300), turned);
  // Vertical writing down from the top right, with a shadow.
  TextLabelArgs vertical;
  vertical.dAngle = 270;
  vertical.nEffect = 0x02000000;
  SetTextColor(s.dc, RGB(0, 90, 0));
  s.Label(tp, {225, 8}, u"\u5730\u56F3GIS", TextTestFont(u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", -18, 0, 2700, SHIFTJIS_CHARSET), vertical);
  s.Check("text-labels.png");
  HxGdiContext::Get()->LineDraw = 1;
}

// An HTML label: a bold red run, a two-row table with a frame and a shaded
// cell, and the fixture's 4 x 2 picture enlarged with a drop shadow; turned
// by 20 degrees on the second anchor. Drawn with and without a smoothing
// drawing object: HTML labels go through the device context either way.
TEST(TextPainterGolden, HtmlLabelWithRunsTableAndPicture) {
  const std::u16string text =
      u"<b><font color=red>Kumano</font></b> river<br>"
      u"<table border=1 bordercolor=#404040><tr><td bgcolor=#ffe0a0>Length</td><td align=right>183 km</td></tr>"
      u"<tr><td>Basin</td><td align=right>2360 km²</td></tr></table>"
      u"<img src=four-by-two.png width=600% height=600% style=s> <i>gauge</i>";
  for (bool smooth : {false, true}) {
    HxGdiContext::Get()->LineDraw = 0;
    LabelSurface s(240, 200);
    TextPainter tp;
    tp.SetDpi(96);
    tp.SetHtmlPictureFolders({HxU16FromUtf8(KvtTestDataPath("draw/html").string())});
    HxGdiGraphics* g = smooth ? HxGdiContext::Get()->CreateGraphics(s.dc) : nullptr;
    s.UseGraphics(g);
    TextLabelArgs html;
    html.bHtml = 1;
    SetTextColor(s.dc, RGB(0, 0, 0));
    s.Label(tp, {8, 8}, text.c_str(), TextTestFont(u"Arial", -14), html);
    html.dAngle = 20;
    html.nLabelAlign = 5;
    s.Label(tp, {150, 170}, u"<b>Nachi</b> <font color=blue size=10>falls</font>", TextTestFont(u"Arial", -14), html);
    if (g) g->Flush();
    s.UseGraphics(nullptr);
    delete g;
    s.Check("html-label.png");
    HxGdiContext::Get()->LineDraw = 1;
  }
}


// Labels smoothed through a drawing object: a piece with a shadow and an
// edge, a turned translucent one, one on an opaque background, vertical
// writing whole, by characters with half-width ones turned and in italics
// with upright parentheses, a boxed label whose leader and arrow draw on the
// drawing object, and two labels collected and drawn moved apart.
TEST(TextPainterGolden, SmoothedPiecesLeadersAndTheAlignedPass) {
  HxGdiContext& settings = *HxGdiContext::Get();
  const int lineDraw = settings.LineDraw, antiAlias = settings.AntiAliasFont;
  settings.LineDraw = 1;
  settings.AntiAliasFont = 1;
  LabelSurface s(320, 240);
  HxGdiGraphics* g = settings.CreateGraphics(s.dc);
  ASSERT_NE(g, nullptr);
  TextPainter tp;
  tp.SetDpi(96);
  s.UseGraphics(g);
  const LOGFONTW arial = TextTestFont(u"Arial", -14);
  TextLabelArgs effects;
  effects.nEffect = static_cast<int>(0x80000000u | 0x03000000u | RGB(255, 230, 140));
  SetTextColor(s.dc, RGB(0, 0, 120));
  s.Label(tp, {8, 8}, u"Shadowed", arial, effects);
  TextLabelArgs turned;
  turned.dAngle = 25;
  turned.nAlpha = 140;
  turned.nLabelAlign = 5;
  SetTextColor(s.dc, RGB(150, 0, 0));
  s.Label(tp, {70, 80}, u"Turned", TextTestFont(u"Arial", -18, 0, 250), turned);
  SetBkMode(s.dc, OPAQUE);
  SetBkColor(s.dc, RGB(200, 230, 255));
  SetTextColor(s.dc, RGB(0, 0, 0));
  s.Label(tp, {8, 110}, u"Opaque", arial, TextLabelArgs{});
  SetBkMode(s.dc, TRANSPARENT);
  const LOGFONTW gothic =
      TextTestFont(u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", -16, 0, 2700, SHIFTJIS_CHARSET);
  TextLabelArgs vertical;
  vertical.dAngle = 270;
  vertical.nEffect = 0x01000000;
  SetTextColor(s.dc, RGB(0, 100, 0));
  s.Label(tp, {300, 6}, u"\u5730\u56F3GIS", gothic, vertical);
  tp.bTateHan = 1;
  TextLabelArgs byChar = vertical;
  byChar.nEffect = 0;
  byChar.bCharLayout = 1;
  byChar.dPitch = 2;
  s.Label(tp, {275, 6}, u"\u6CB3AB\u5DDD", gothic, byChar);
  tp.bTateHan = 0;
  tp.bTateItalic = 1;
  LOGFONTW italic = gothic;
  italic.lfItalic = 1;
  TextLabelArgs slanted = vertical;
  slanted.nEffect = static_cast<int>(0x80000000u | RGB(255, 255, 255));
  s.Label(tp, {250, 6}, u"\u5C71\uFF08\u5CB3\uFF09", italic, slanted);
  tp.bTateItalic = 0;
  _TEXTBOXSTYLE box = LeaderBox(RGB(120, 0, 120), 0.5f, RGB(250, 235, 255), 12, 8, 0.6f, 1);
  box.fFrameWidth = 0.4f;
  box.nLeader = 2;
  box.fLeaderX[1] = 6;
  box.fLeaderY[1] = 9;
  box.nLeaderStyle = PS_DASH;
  box.fArrowSize = 3;
  box.fGap = 0.5f;
  TextLabelArgs boxed;
  boxed.nLabelAlign = 9;
  SetTextColor(s.dc, RGB(0, 0, 0));
  s.Label(tp, {30, 220}, u"Pier", arial, boxed, {&box, nullptr, 1, 0, 1, 0});
  // Collected, then drawn moved apart in their own fonts and colours.
  HFONT f = CreateFontIndirectW(&arial);
  HGDIOBJ old = SelectObject(s.dc, f);
  SetTextColor(s.dc, RGB(0, 0, 200));
  tp.DrawText(*s.canvas, {150, 170}, u"Upper", arial, TextLabelArgs{}, {&box, nullptr, 1, 0, 1, 0}, 0);
  SetTextColor(s.dc, RGB(200, 0, 0));
  tp.DrawText(*s.canvas, {155, 172}, u"Lower", arial, TextLabelArgs{}, TextBoxArgs{}, 0);
  tp.DrawAlignedTexts(*s.canvas, 1);
  SelectObject(s.dc, old);
  DeleteObject(f);
  g->Flush();
  s.UseGraphics(nullptr);
  delete g;
  s.Check("text-smoothed-labels.png");
  settings.LineDraw = lineDraw;
  settings.AntiAliasFont = antiAlias;
}

}  // namespace
