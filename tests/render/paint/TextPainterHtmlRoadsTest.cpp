// HTML labels held to the byte on both roads to pixels (render/identity/
// html-labels.txt): runs in several faces, sizes, colours and background
// modes, rules and table frames of every line style, translucent and
// gradient and texture fills, background pictures, inline pictures with
// their effects and with shadows that read the pixels under them, and the
// label effects, each drawn level and turned, through GDI alone and with a
// GDI+ drawing object on the same device (lines, fills and smoothed fonts
// on), over a striped ground so that what lets the ground through shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "platform/text/TextTestFont.h"
#include "render/paint/TextPainter.h"
#include "util/HxWideText.h"
#include "util/PictureDigest.h"
#include "support/TestDataPath.h"

namespace {

struct HtmlCase {
  const char* name;
  const char16_t* face;
  LONG height;
  COLORREF text;
  int backMode;  // the device's background mode when the label is drawn
  COLORREF back;
  int effect;    // the label effect word (0: none)
  const char16_t* markup;
};

const HtmlCase kCases[] = {
    {"runs", u"Arial", -14, RGB(0, 0, 0), TRANSPARENT, 0, 0,
     u"<font face=\"Times New Roman\" size=5 color=#a00000>Serif</font> <font face=Courier>mono</font><br>"
     u"<b>bold</b> <i>italic</i> <u>under</u> <s>struck</s> <font style=o>over</font> <font style=bo>both</font><br>"
     u"<big>big</big> <small>small</small> x<sub>2</sub> y<sup>3</sup> <code>code</code>"},
    {"gothic", u"IPAGothic", -16, RGB(0, 70, 140), TRANSPARENT, 0, 0,
     u"<h2>\u718A\u91CE\u5DDD</h2><font color=green>\u6CB3\u53E3</font><t>183 km<br><span class=cpp-comment>note</span>"},
    {"back-modes", u"DejaVu Sans", -13, RGB(20, 20, 20), OPAQUE, RGB(200, 230, 255), 0,
     u"device <font bkgnd=yellow color=navy>yellow</font> <font bkgnd=transparent>clear</font> "
     u"<font bkgnd=#ff8080>rose</font>"},
    {"rules", u"Arial", -12, RGB(0, 0, 0), TRANSPARENT, 0, 0,
     u"above<hr size=3 color=red>between<hr width=50% color=blue><hr size=1>"
     u"<table border=2 borderstyle=dashed bordercolor=blue><tr><td>dashed</td>"
     u"<td><table border=1 borderstyle=dotted bordercolor=#008000><tr><td>dotted</td></tr></table></td></tr>"
     u"<tr><td><table border=3 borderstyle=double bordercolorlight=red bordercolordark=#400000><tr><td>double</td>"
     u"</tr></table></td><td style=\"border-style:solid; border-width:2; border-color:purple\">solid</td></tr></table>"},
    {"translucent", u"Arial", -13, RGB(0, 0, 0), TRANSPARENT, 0, 0,
     u"<table bgcolor=#80ff0000 cellpadding=4><tr><td bgcolor=#4000c000>green 40</td><td>red 80</td></tr>"
     u"<tr><td bgcolor=#ff0000ff><font color=white>blue ff</font></td><td bgcolor=#0000ffff>cyan 00</td></tr>"
     u"</table>"},
    {"gradients", u"Arial", -12, RGB(0, 0, 0), TRANSPARENT, 0, 0,
     u"<table cellpadding=3><tr><td bgeffect=hgradient bgcolor=red bgendcolor=blue>h</td>"
     u"<td bgeffect=vcgradient bgcolor=yellow bgendcolor=green>vc</td>"
     u"<td bgeffect=3hgradient bgcolor=white bgmidcolor=orange bgendcolor=black>3h</td></tr>"
     u"<tr><td bgeffect=noise bgcolor=#c0c0c0 bgmidcolor=#808080 bgendcolor=#404040>noise</td>"
     u"<td bgeffect=hardbump bgcolor=#a0c0ff bgmidcolor=#6080c0 bgendcolor=#203060>bump</td>"
     u"<td bgeffect=metal bgcolor=#e0e0e0 bgmidcolor=#a0a0a0 bgendcolor=#606060>metal</td></tr></table>"},
    {"pictures", u"Arial", -12, RGB(0, 0, 0), TRANSPARENT, 0, 0,
     u"<img src=four-by-two.png width=500% height=500% style=s> "
     u"<img src=four-by-two.png width=300% height=300% style=g> "
     u"<img src=four-by-two.png width=300% height=300% style=ds> "
     u"<img src=four-by-two.png width=300% height=300% style=l mask=#ff0000><br>"
     u"<table background=file:four-by-two.png cellpadding=6><tr><td>tiled</td></tr></table>"},
    {"effects", u"Arial", -16, RGB(0, 0, 120), TRANSPARENT, 0,
     static_cast<int>(0x80000000u | 0x02000000u | RGB(255, 240, 160)), u"<b>Edge</b> and <i>shadow</i><br>two lines"},
};

struct HtmlRoad {
  const char* name;
  bool gdip;
};
constexpr HtmlRoad kRoads[] = {{"gdi", false}, {"gdip", true}};

// A picture with a striped ground: grey bars every 8 pixels on white.
struct StripedPicture : PaintPicture {
  StripedPicture(int w, int h) : PaintPicture(w, h) {
    const RECT all{0, 0, w, h};
    HBRUSH white = CreateSolidBrush(0xFFFFFF), grey = CreateSolidBrush(RGB(200, 200, 200));
    FillRect(dc, &all, white);
    for (int x = 0; x < w; x += 16) {
      const RECT bar{x, 0, x + 8, h};
      FillRect(dc, &bar, grey);
    }
    DeleteObject(white);
    DeleteObject(grey);
  }
};

// The label of a case drawn at an angle on a road: with its font selected,
// the device's text colour and background mode set as the case asks.
void DrawCase(const HtmlCase& c, const HtmlRoad& road, double angle, PaintPicture& picture) {
  HxGdiContext& settings = *HxGdiContext::Get();
  const int lines = settings.LineDraw, fills = settings.PolFill, smooth = settings.AntiAliasFont;
  settings.LineDraw = settings.PolFill = settings.AntiAliasFont = road.gdip ? 1 : 0;
  std::unique_ptr<HxGdiGraphics> graphics(road.gdip ? settings.CreateGraphics(picture.dc) : nullptr);
  ASSERT_EQ(graphics != nullptr, road.gdip);
  std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(graphics.get(), picture.dc);
  TextPainter tp;
  tp.SetDpi(96);
  tp.SetHtmlPictureFolders({HxU16FromUtf8(KvtTestDataPath("draw/html").string())});
  const LOGFONTW lf = TextTestFont(c.face, c.height);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(picture.dc, font);
  SetTextColor(picture.dc, c.text);
  SetBkMode(picture.dc, c.backMode);
  SetBkColor(picture.dc, c.back);
  TextLabelArgs args;
  args.bHtml = 1;
  args.dAngle = angle;
  args.nLabelAlign = angle == 0 ? 0 : 5;
  args.nEffect = c.effect;
  const POINT at = angle == 0 ? POINT{6, 6} : POINT{130, 110};
  tp.DrawText(*canvas, at, c.markup, lf, args, TextBoxArgs{}, 1);
  if (graphics) graphics->Flush();
  canvas.reset();
  graphics.reset();
  SelectObject(picture.dc, old);
  DeleteObject(font);
  SetBkMode(picture.dc, TRANSPARENT);
  settings.LineDraw = lines, settings.PolFill = fills, settings.AntiAliasFont = smooth;
}

}  // namespace

TEST(TextPainterHtmlRoads, EveryCaseOnBothRoadsLevelAndTurned) {
  PictureDigestTable table("html-labels");
  for (const HtmlCase& c : kCases)
    for (const HtmlRoad& road : kRoads)
      for (double angle : {0.0, 25.0}) {
        StripedPicture picture(260, 220);
        DrawCase(c, road, angle, picture);
        cairo_surface_t* surface = picture.bm->LockSurface();
        table.Check(std::string(c.name) + "-" + road.name + "-" + std::to_string(static_cast<int>(angle)), surface);
        picture.bm->UnlockSurface(surface);
      }
  table.ExpectAllSeen();
}
