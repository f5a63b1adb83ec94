/*
 * Chooses a round length for a ground resolution, lays out a bar with its labels and draws it on a
 * canvas. Draw runs the whole path: FitLength picks unit, step and count through CalcLength, the
 * rectangle is adjusted to the result, and DrawBar measures with LayoutBar before it paints
 * ground, figure and texts. The valid flag ties the steps together: it starts at 0, CalcLength
 * sets or clears it, and the drawing methods do nothing while it is 0. All positions are device
 * pixels, while steps are in metres until LayoutBar turns them into label units.
 */
#include "draw/HxScaleBar.h"

#include <cstring>
#include <string>

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/ScaleBarPattern.h"
#include "util/HxConf.h"

namespace {

constexpr const char16_t* kSection = u"ScaleBar";
constexpr double kPenWidthPerDpi = 0.011811023622047244;  // the 0.3 mm pen: 0.3 / 25.4 inch

LOGFONTW BuiltInFont() {
  LOGFONTW f{};
  f.lfHeight = -15;
  f.lfWeight = FW_NORMAL;
  f.lfCharSet = 128;  // SHIFTJIS_CHARSET
  f.lfOutPrecision = 3;
  f.lfClipPrecision = 2;
  f.lfQuality = 1;
  f.lfPitchAndFamily = 49;
  const char16_t face[] = u"Arial";
  // The copied size includes the terminating zero, so the face name ends properly.
  std::memcpy(f.lfFaceName, face, sizeof face);
  return f;
}

// Digits and a minus sign are ASCII, so widening char by char gives valid UTF-16.
std::u16string Decimal(int value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

// The letters R, G and B count as separators too, which is how the "RGB(" prefix drops out without
// a parser of its own.
bool IsColourSeparator(char16_t c) {
  for (const char16_t* p = u"RGB(),;:/ \t\r\n"; *p; ++p)
    if (*p == c) return true;
  return false;
}

// The decimal value at the start of a token as the run-time's conversion reads it (0 when none).
long TokenValue(const std::u16string& token) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == u'-' || token[i] == u'+')) negative = token[i++] == u'-';
  long value = 0;
  for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i)
    value = (value * 10 + (token[i] - u'0')) & 0x7FFFFFFF;
  return negative ? -value : value;
}

}  // namespace

HxScaleBar::HxScaleBar() : m_font(BuiltInFont()) {
  HLen = HxConfGetInt(kSection, u"HLen", 200);
  TP = HxConfGetInt(kSection, u"TP", 0);
  Mode = HxConfGetInt(kSection, u"Mode", 0);
  NDIGIT = HxConfGetInt(kSection, u"NDIGIT", 0);
  MaxScf = HxConfGetDouble(kSection, u"MaxScf", 1.2);
  BkColor = HxConfGetColor(kSection, u"BkColor", 0xFFFFFFFFu);
  m_crText = ParseColor(HxConfGetString(kSection, u"TextColor", u""));
  m_crLine = ParseColor(HxConfGetString(kSection, u"LineColor", u""));
}

// Runs of separators are skipped, so empty fields don't count as numbers, and reading stops after
// the third. "255,128,0" gives 0x000080FF; 300 keeps its low byte, 44, and -1 becomes 255.
COLORREF HxScaleBar::ParseColor(const std::u16string& text) {
  long parts[3] = {0, 0, 0};
  int found = 0;
  size_t i = 0;
  while (i < text.size() && found < 3) {
    while (i < text.size() && IsColourSeparator(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsColourSeparator(text[i])) ++i;
    if (i > start) parts[found++] = TokenValue(text.substr(start, i - start));
  }
  return static_cast<COLORREF>((parts[0] & 0xFF) | (parts[1] & 0xFF) << 8 | (parts[2] & 0xFF) << 16);
}

// On failure the outputs stay untouched and the flag is cleared. FitLength then refuses at its
// first test until SetValid or a direct successful call here sets the flag again.
void HxScaleBar::CalcLength(double length, int* unitClass, double* step, int* count) {
  int t = 0, n = 0;
  double q = 0.0;
  // From 1 m on a fixed count replaces the rule's count and its switch to ten
  // segments; the compact style's rule is the one without that switch.
  const bool fixed = NDIGIT > 0 && length >= 1.0;
  if (!ChooseScaleBarLength(fixed ? 2 : 0, length, &t, &q, &n)) {
    m_nValid = 0;
    return;
  }
  // The step from the rule is kept and just the count changes, so the bar may come out longer than
  // the length asked for; FitLength deals with that.
  if (fixed) n = NDIGIT;
  *unitClass = t;
  *step = q;
  *count = n;
  m_nValid = 1;
}

bool HxScaleBar::FitLength(int width, double g, int dpi, int* t, double* q, int* n, int* length) {
  if (!m_nValid) return false;
  CalcLength(width * g, t, q, n);
  // Written as a negation so that a NaN resolution is refused along with zero and negative ones
  // before the division.
  if (!m_nValid || !(g > 0.0)) return false;
  const int margin = 16 * dpi / 96;
  *length = static_cast<int>(*n * *q / g + margin);
  // A fixed count can overshoot the rectangle. With width 200, 1 m per pixel, 96 dpi and 10 steps
  // of 50 m the length is 516, a ratio of 2.58, so the next try asks for 200 / 2.58, about 77.5 m.
  // It ends at MaxScf, when a try changes nothing, or after 100 rounds, so the ratio is a goal and
  // no guarantee.
  if (NDIGIT > 0 && width > 0) {
    for (int i = 0; i < 100; ++i) {
      const double ratio = static_cast<double>(*length) / width;
      if (ratio <= MaxScf) break;
      CalcLength(width * g / ratio, t, q, n);
      if (!m_nValid) return false;
      const int again = static_cast<int>(*n * *q / g + margin);
      if (again == *length) break;
      *length = again;
    }
  }
  return true;
}

void HxScaleBar::Draw(PaintCanvas& canvas, RECT& rect, double metresPerPixel, int dpi, const CanvasPaint* ground) {
  if (!m_nValid || !canvas.HasDevice()) return;
  const int width = rect.right - rect.left;
  int t = 0, n = 0, length = 0;
  double q = 0.0;
  if (!FitLength(width, metresPerPixel, dpi, &t, &q, &n, &length)) return;
  // A positive d narrows and a negative one widens: with d = -16 each side moves out by 8. An odd
  // d leaves one pixel over, as both halves are truncated.
  const int d = width - length;
  rect.left += d / 2;
  rect.right -= d / 2;
  DrawBar(canvas, rect, t, q, n, metresPerPixel, dpi, ground);
}

LOGFONTW HxScaleBar::BarFont(int dpi) const {
  LOGFONTW font = m_font;
  // Twice LayoutBar's half height, so text and bar grow together: -10 at 96 dpi, -14 at 144. The
  // negative sign asks for character height, not cell height.
  font.lfHeight = -2 * (5 * dpi / 96);
  return font;
}

// The canvas must already have BarFont selected, or the measured widths won't fit the texts drawn
// later.
HxScaleBarLayout HxScaleBar::LayoutBar(PaintCanvas& measure, const RECT& r, int t, double q, int n, double g, int dpi) const {
  HxScaleBarLayout out;
  const int h = 5 * dpi / 96;
  out.halfHeight = h;
  // Rounded to whole pixels: 1 at 96 dpi, 4 at 300.
  out.penWidth = static_cast<int>(dpi * kPenWidthPerDpi + 0.5);
  const double v = t == kScaleBarMm ? q * 1000.0 : t == kScaleBarKm ? q / 1000.0 : q;
  const std::u16string total = Decimal(static_cast<int>(n * v));
  const std::u16string unit = t == kScaleBarMm ? u"mm" : t == kScaleBarM ? u"m" : u"km";
  const SIZE totalSize = measure.SelectedFontExtent(total), unitSize = measure.SelectedFontExtent(unit),
             zeroSize = measure.SelectedFontExtent(u"0");
  const int tw = totalSize.cx, th = totalSize.cy, uw = unitSize.cx, zw = zeroSize.cx, zh = zeroSize.cy;

  int x0 = r.left + h;
  int x1 = static_cast<int>(x0 + q * n / g + 0.5);
  // With r from 0 to 200, h = 5, a 100 pixel bar and a 12 pixel unit, x0 and x1 start at 5 and
  // 105; the shift is 61 - 100 = -39, which gives 44 and 144, and the unit's width ends at 156.
  const int shift = (x0 + x1 + uw) / 2 - (r.left + r.right) / 2;  // bar and unit centred in r
  x0 -= shift;
  x1 -= shift;
  // Moved down by half the text height because the labels stand above the bar; this centres both
  // together.
  const int yc = (r.bottom + r.top + th) / 2;
  out.x0 = x0, out.x1 = x1, out.yc = yc;
  out.box = RECT{x0 - zw, yc - th - h - zh / 2, x1 + zw / 2 + uw + 4 * dpi / 96, yc + h + zh / 2};
  // Inner labels need half a segment to be wider than the total's text, the reserve that keeps
  // neighbours apart.
  out.allTicks = (q / g) / 2 > tw;

  const int xe = static_cast<int>(x0 + q * n / g + 0.5);
  const int textY = yc - th - h;
  // The number ends half a zero's width past the bar's end, so its last digit sits over the end
  // tick; the unit follows 2 pixels on.
  out.labels.push_back({xe + zw / 2, textY, CanvasTextAnchor::kRight, total});
  out.labels.push_back({xe + zw / 2 + 2, textY, CanvasTextAnchor::kLeft, unit});
  out.labels.push_back({x0 - zw / 2, textY, CanvasTextAnchor::kLeft, Decimal(0)});
  if (out.allTicks) {
    for (int i = 1; i < n; ++i) {
      // Ten segments get just the middle label, as 0 and the total are already in the list.
      if (n == 10 && i != 5) continue;
      const std::u16string label = Decimal(static_cast<int>(i * v + 0.5));
      const SIZE s = measure.SelectedFontExtent(label);
      out.labels.push_back({static_cast<int>(x0 + q * i / g + 0.5) - s.cx / 2, yc - s.cy - h, CanvasTextAnchor::kLeft, label});
    }
  }
  return out;
}

void HxScaleBar::DrawBar(PaintCanvas& canvas, const RECT& r, int t, double q, int n, double g, int dpi,
                         const CanvasPaint* ground) {
  if (!m_nValid || !canvas.HasDevice() || !(g > 0.0) || n < 1) return;
  // The bar is drawn aliased whatever the canvas.
  PaintCanvas& gdi = canvas.Aliased();
  const LOGFONTW font = BarFont(dpi);
  HxScaleBarLayout l;
  {
    const PaintTextFont measured(gdi, font);
    l = LayoutBar(gdi, r, t, q, n, g, dpi);
  }
  // A ground paint covers the box around bar and texts, while BkColor fills the whole rectangle
  // and is used just when no ground is given.
  if (ground) {
    gdi.PatternFillRect(l.box, *ground);
  } else if (TP == 0 && BkColor != 0xFFFFFFFFu) {
    gdi.FillPath(CanvasPath::Rect(r), PaintCanvas::SolidPaint(BkColor, 255));
  }

  PlainStyle pen;
  pen.penWidth = l.penWidth;
  pen.pen = m_crLine;
  ScaleBarCanvasFigure figure(gdi, pen);
  DrawScaleBarFigure(Mode, l.x0, l.yc, figure, n, q, g, l.halfHeight, l.allTicks);

  for (const auto& label : l.labels) gdi.DrawAlignedTextRun(FaceOf(font), m_crText, CanvasTextAnchor{label.from}, label.x, label.y, label.text);
}
