/*
 * Sets up a text painter from the configuration, stores the texts of collected labels and derives
 * their edge and shadow sizes. Settings are read once in the constructor, so a later change
 * reaches only painters built afterwards. Texts lie end to end in one buffer and are found again
 * by the position AddText returned; Reset empties buffer and labels together, which ends the use
 * of those positions.
 */
#include "render/paint/TextPainter.h"

#include <cstdlib>

#include "render/paint/TextPainterFrame.h"
#include "util/HxConf.h"
#include "util/HxRecords.h"

std::atomic<int> ArcArrowOrgColor{0};

// For example (0, 200, 255) gives (127, 71, 126).
COLORREF ContrastColor(COLORREF color) {
  const int r = (GetRValue(color) + 127) % 256, g = (GetGValue(color) + 127) % 256,
            b = (GetBValue(color) + 127) % 256;
  return RGB(r, g, b);
}

uint32_t MakeArgb(int alpha, int r, int g, int b) {
  return static_cast<uint32_t>(alpha & 0xFF) << 24 | static_cast<uint32_t>(r & 0xFF) << 16 |
         static_cast<uint32_t>(g & 0xFF) << 8 | static_cast<uint32_t>(b & 0xFF);
}

void RotateOffset(double& x, double& y, double sine, double cosine) {
  // Both results are computed before x is overwritten, since y needs the old x.
  const double nx = x * cosine - y * sine, ny = x * sine + y * cosine;
  x = nx;
  y = ny;
}

bool RangesOverlap(int a1, int a2, int b1, int b2) {
  // The last test catches a range lying wholly inside the other, such as [3, 4] in [1, 9], where
  // neither end of b falls within a.
  return (b1 >= a1 && b1 <= a2) || (b2 >= a1 && b2 <= a2) || (a1 >= b1 && a2 <= b2);
}

int TextRound(double v) { return HxDevicePixels(v); }

TextPainter::TextPainter() : frame(std::make_unique<TextPainterFrame>()) {
  dShadowFactor = HxConfGetDouble(u"TextPaint", u"ShadowFactor", 1) * 0.02;
  dEdgeFactor = HxConfGetDouble(u"TextPaint", u"EdgeFactor", 1);
  shadowLook.shadowAlpha = static_cast<BYTE>(HxConfGetInt(u"TextPaint", u"ShadowAlpha", 60));
  const char16_t* dark[3] = {u"ShadowColorDarkR", u"ShadowColorDarkG", u"ShadowColorDarkB"};
  const char16_t* light[3] = {u"ShadowColorLightR", u"ShadowColorLightG", u"ShadowColorLightB"};
  for (int i = 0; i < 3; ++i) {
    shadowLook.shadowDark[i] = static_cast<BYTE>(HxConfGetInt(u"TextPaint", dark[i], 64));
    shadowLook.shadowLight[i] = static_cast<BYTE>(HxConfGetInt(u"TextPaint", light[i], 192));
  }
  strHtmlCss = HxConfGetString(u"TextPaint", u"HtmlCss", u"");
  bClipLine = HxConfGetInt(u"TextPaint", u"ClipLine", 1);
  bHeightCalc = HxConfGetInt(u"TextPaint", u"HeightCalc", 1);
  bTateHan = HxConfGetInt(u"SystemEnvMgr", u"TateHan", 0);
  bTateItalic = HxConfGetInt(u"SystemEnvMgr", u"TateItalic", 0);
  // This one is shared by all painters, so the latest one constructed sets it for the others too.
  ArcArrowOrgColor = HxConfGetInt(u"SystemEnvMgr", u"ArcArrowOrgColor", 0);
}

TextPainter::~TextPainter() = default;

void TextPainter::Reset() {
  pStrings.clear();
  pStrings.shrink_to_fit();
  aLabels.clear();
}

int TextPainter::AddText(const std::u16string& text) {
  // "AB" and then "C" get positions 0 and 3, as the closing zero takes a unit.
  const int pos = static_cast<int>(pStrings.size());
  pStrings.append(text.c_str());  // up to the first zero unit
  pStrings.push_back(0);
  return pos;
}

std::u16string TextPainter::GetText(int pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= pStrings.size()) return {};
  return std::u16string(pStrings.c_str() + pos);
}

PaintCanvas::TextEffects TextPainter::Effects(int edge, int shadow, COLORREF crEffect) const {
  // Works on a copy, so one piece's widths and edge colour do not carry over to the next.
  PaintCanvas::TextEffects e = shadowLook;
  e.edge = edge;
  e.shadow = shadow;
  e.edgeColour = crEffect;
  return e;
}

COLORREF TextPainter::ShadowRamp(int n, int d) const { return shadowLook.ShadowRamp(n, d); }

int TextPainter::EdgeWidth(int height) const {
  // The added 1 keeps an edge at least one wide: with factor 1, height 40 gives 1 and height 50
  // gives 2.
  return static_cast<int>(height * std::abs(dEdgeFactor) / 50 + 1);
}

int TextPainter::ShadowDepth(int height, int effect) const {
  const int digit = (effect >> 24) & 7;
  if (!digit) return 0;
  // Rounds and adds one, so a non-zero digit shows even on small text: height 40, digit 3 and
  // factor 0.02 give 2.4 + 1.5, cut to 3.
  return static_cast<int>(height * digit * dShadowFactor + 1.5);
}
