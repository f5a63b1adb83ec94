// HTML labels of the text painter: a style sheet made from the label's font
// and colour (and the HtmlCss setting), one drawer for the call, measured and
// then drawn turned by the label angle with the alignment point on the anchor.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "draw/PaintCanvas.h"
#include "draw/html/HtmlCanvasSurface.h"
#include "draw/html/HtmlDrawer.h"
#include "render/paint/TextPainter.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

// Two decimals are always written, so 12 gives "12.00".
std::u16string Points(double p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", p);
  return HxU16FromAscii(buf);
}

}  // namespace

// Turns the font height from device pixels into points and derives the heading sizes from it. A
// height of 16 at 96 dpi is 12 points, which makes h1 16.8 and h6 7.8. A resolution of 0 or less
// counts as 96.
std::u16string TextPainter::HtmlStyleSheet(const LOGFONTW& lf, int dpi, COLORREF text, const std::u16string& css) {
  const double P = std::abs(static_cast<double>(lf.lfHeight)) * 72 / (dpi > 0 ? dpi : 96);
  char hex[8];
  // COLORREF holds red in its lowest byte while HTML writes red first, so the bytes are printed
  // from low to high: 0x0000FF becomes ff0000. The buffer needs seven characters with the ending
  // zero.
  std::snprintf(hex, sizeof hex, "%02x%02x%02x", text & 0xFF, (text >> 8) & 0xFF, (text >> 16) & 0xFF);
  const std::u16string color = u"#" + HxU16FromAscii(hex);
  const std::u16string face = html::FaceName(lf);
  // A null weight leaves the property out, as for body.
  auto rule = [&](const char16_t* selector, double points, const char16_t* weight) {
    std::u16string r = selector;
    r += u" {font-size: " + Points(points) + u"pt; color:" + color + u"; font-family:\"" + face + u"\"";
    if (weight) r += std::u16string(u"; font-weight:") + weight;
    return r + u"}\r\n";
  };
  std::u16string sheet = rule(u"body", P, nullptr) + rule(u"p", P, u"bold") + rule(u"h1", P * 14 / 10, u"bold") +
                         rule(u"h2", P * 13 / 10, u"bold") + rule(u"h3", P * 12 / 10, u"bold") +
                         rule(u"h4", P * 10 / 10, u"normal") + rule(u"h5", P * 9 / 10, u"normal") +
                         rule(u"h6", P * 6.5 / 10, u"normal");
  sheet += u"pre {font-size: " + Points(P * 9 / 10) + u"pt; font-family:\"" + face + u"\";}\r\n";
  sheet += u"code {color:#990000; font-family:\"" + face + u"\"}\r\n";
  // The label's own css goes last, so by the usual CSS order its rules win over equal ones before
  // it.
  return sheet + html::kSheetCommonRules + css;
}

// With bDraw the text is drawn and quad stays untouched; without it nothing is drawn and quad, if
// given, receives the corners. Both ways lay the text out once to get its size.
void TextPainter::PlaceHtmlText(PaintCanvas& canvas, POINT ptAnchor, const std::u16string& text, const LOGFONTW& lf,
                                double dAngle, int nLabelAlign, int bDraw, POINT quad[4]) {
  html::CPPHtmlDrawer drawer;
  drawer.m_nDpi = nDpi;
  drawer.m_lfBase = lf;
  drawer.LoadStyleSheet(std::u16string_view(HtmlStyleSheet(lf, nDpi, canvas.TextColour(), strHtmlCss)));
  drawer.m_fLineFactor = HxConfGetDouble(u"SystemEnvMgr", u"HtmlHeightLineFactor", 1);
  drawer.m_Style.nBackMode = canvas.BackgroundMode() == OPAQUE ? html::kBackOpaque : html::kBackTransparent;
  html::HtmlFileImageLoader pictures(htmlPictureFolders);
  if (!htmlPictureFolders.empty()) drawer.m_pImageLoader = &pictures;
  // Sizes a label can show: fonts and pictures up to four times the picture's height.
  const int pictureHeight = canvas.DevicePictureHeight();
  // The limits are only ever lowered: a picture height of 500 caps both at 2000 or at the smaller
  // value they already have. An unknown height of 0 leaves them alone.
  if (pictureHeight > 0) {
    drawer.m_Limits.maxPictureSide = std::min(drawer.m_Limits.maxPictureSide, 4 * pictureHeight);
    drawer.m_Limits.maxFontSize = std::min(drawer.m_Limits.maxFontSize, 4 * pictureHeight);
  }

  // One surface for both passes: the fonts of the measure pass serve the draw pass.
  html::HtmlCanvasSurface surface(canvas, lf);
  const SIZE size = drawer.Layout(surface, text, RECT{0, 0, 0, 0}, html::kLayoutMeasure | html::kLayoutBaseFont);
  int w = size.cx;
  const int h = size.cy;
  // Turned text gets 5 percent and two pixels of spare width, so 200 becomes 212. The draw pass
  // lays the text out again in this width.
  if (dAngle != 0) w = static_cast<int>(w * 1.05) + 2;
  const int flags = nLabelAlign & 0xF;
  // The alignment point inside the text box: bit 1 centres and bit 2 takes the right side, bit 4
  // the middle and bit 8 the bottom. Bits 1 and 4 win if both of a pair are set.
  const int a = (flags & 1) ? w / 2 : (flags & 2) ? w : 0;
  const int b = (flags & 4) ? h / 2 : (flags & 8) ? h : 0;
  const double theta = dAngle * std::numbers::pi / 180;
  const double c = dAngle == 0 ? 1 : std::cos(theta), s = dAngle == 0 ? 0 : std::sin(theta);
  // The origin is chosen so that the turned point (a, b) falls on the anchor. At 90 degrees with a
  // = 50 and b = 10 the origin lies 10 left of and 50 below the anchor.
  const double tx = ptAnchor.x - (a * c + b * s), ty = ptAnchor.y - (b * c - a * s);

  if (bDraw) {
    if (dAngle != 0) {
      // This matrix is the same mapping as place below, so the measured corners match what is
      // drawn. The rectangle of the layout then starts at 0, 0 in the turned system.
      const CanvasTransform turn{static_cast<float>(c), static_cast<float>(-s), static_cast<float>(s),
                       static_cast<float>(c), static_cast<float>(tx), static_cast<float>(ty)};
      canvas.PushTransform(turn);
      drawer.Layout(surface, text, RECT{0, 0, w, h}, html::kLayoutBaseFont);
      canvas.PopTransform();
    } else {
      const RECT r{ptAnchor.x - a, ptAnchor.y - b, ptAnchor.x - a + w, ptAnchor.y - b + h};
      drawer.Layout(surface, text, r, html::kLayoutBaseFont);
    }
    return;
  }
  if (!quad) return;
  auto place = [&](double u, double v) {
    return POINT{static_cast<LONG>(std::lround(u * c + v * s + tx)), static_cast<LONG>(std::lround(-u * s + v * c + ty))};
  };
  // The order is bottom-left, top-left, top-right, bottom-right, as PlaceText also gives it.
  quad[0] = place(0, h);
  quad[1] = place(0, 0);
  quad[2] = place(w, 0);
  quad[3] = place(w, h);
}
