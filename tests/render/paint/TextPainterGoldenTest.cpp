// Labels drawn by the text painter compared with reviewed images in
// tests/data/render/paint.
#include <gtest/gtest.h>

#include <filesystem>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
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
  LabelSurface(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bm = GdiBitmap::Create(w, h, 32, false, true);
    for (int y = 0; y < h; ++y) bm->FillSpan(y, 0, w, 0xFFFFFF);
    SelectObject(dc, bm);
    SetBkMode(dc, TRANSPARENT);
  }
  ~LabelSurface() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
  // Draws one label with its font selected (made with the label's escapement).
  void Label(TextPainter& tp, POINT at, const char16_t* text, const LOGFONTW& lf, const TextLabelArgs& a,
             const TextBoxArgs& box = {}) {
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    tp.DrawText(dc, at, text, lf, a, box, 1);
    SelectObject(dc, old);
    DeleteObject(f);
  }
  void Check(const char* name) {
    cairo_surface_t* s = bm->LockSurface();
    CheckGoldenSurface(s, GoldenPath("render/paint", name));
    bm->UnlockSurface(s);
  }
};

TEST(TextPainterGolden, BoxedTurnedAndVerticalLabels) {
  HxGdiContext::Get()->LineDraw = 0;
  LabelSurface s(240, 160);
  TextPainter tp;
  tp.SetDpi(96);
  // A label 10 mm above its point in a pale box, joined by a leader with an
  // arrow at the point.
  _TEXTBOXSTYLE box{};
  box.nSize = sizeof(box);
  box.nFrameKind = 2;
  box.crFrame = RGB(0, 0, 160);
  box.fFrameWidth = 0.3f;
  box.crFrameFill = RGB(255, 255, 200);
  box.nLeader = 1;
  box.fLeaderX[0] = 5;
  box.fLeaderY[0] = 10;
  box.crLeader = RGB(0, 0, 160);
  box.fLeaderWidth = 0.3f;
  box.fMargin = 0.5f;
  box.nArrow = 2;
  box.bArrowAtAnchor = 1;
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
    tp.SetGraphics(g);
    TextLabelArgs html;
    html.bHtml = 1;
    SetTextColor(s.dc, RGB(0, 0, 0));
    s.Label(tp, {8, 8}, text.c_str(), TextTestFont(u"Arial", -14), html);
    html.dAngle = 20;
    html.nLabelAlign = 5;
    s.Label(tp, {150, 170}, u"<b>Nachi</b> <font color=blue size=10>falls</font>", TextTestFont(u"Arial", -14), html);
    if (g) g->Flush();
    delete g;
    s.Check("html-label.png");
    HxGdiContext::Get()->LineDraw = 1;
  }
}

}  // namespace
