/*
 * Turns a ground length into a round bar of equal segments and draws such a bar as lines and
 * blocks. ChooseScaleBarLength works from the first digit and the digit count of the rounded
 * length, and gives the step and count in the form DrawScaleBarFigure takes. The figure knows
 * nothing of canvases: it hands pixel coordinates to a sink, and ScaleBarCanvasFigure is the sink
 * that paints them.
 */
#include "draw/ScaleBarPattern.h"
#include "draw/PlainFigures.h"

#include <cstdio>


namespace {

// The segment count for the first digit of a length (styles other than 2).
int CountForDigit(int d) {
  static const int kCounts[10] = {1, 1, 2, 3, 4, 5, 5, 10, 10, 10};
  return kCounts[d];
}

// The compact style's count: at most six segments.
int CompactCountForDigit(int d) {
  static const int kCounts[10] = {1, 1, 2, 4, 4, 5, 5, 6, 6, 6};
  return kCounts[d];
}

// The first digit of round(value) and the number of digits after it.
void LeadingDigit(double value, int* digit, int* rest) {
  // The largest double prints as 309 digits, so the buffer holds it. A value of 347.6 prints as
  // 348: digit 3, rest 2.
  char text[400];
  const int len = std::snprintf(text, sizeof text, "%.0f", value);
  *digit = len > 0 ? text[0] - '0' : 0;
  // Text such as inf doesn't start with a digit; 0 keeps the index inside the ten-entry count
  // tables.
  if (*digit < 0 || *digit > 9) *digit = 0;
  *rest = len > 1 ? len - 1 : 0;
}

double PowerOfTen(double base, int times) {
  for (int i = 0; i < times; ++i) base *= 10.0;
  return base;
}

// Each tick is measured from the bar's left end, so rounding doesn't add up along the bar: x 10,
// step 100, i 3 and 2.5 units per pixel give 130.
int TickX(int x, double step, int i, double unitsPerPixel) {
  return static_cast<int>(x + step * i / unitsPerPixel + 0.5);
}

void Tick(ScaleBarFigureSink& dc, int x, int top, int bottom) { dc.Line(x, top, x, bottom); }

void SubTicks(ScaleBarFigureSink& dc, int x, int y, double step, double unitsPerPixel, int halfHeight) {
  const int top = y - halfHeight, bottom = y + halfHeight;
  for (int m = 1; m <= 5; ++m) {
    // Tenths of the first segment only, up to its middle, where the fifth tick gets the full
    // height.
    const int xm = static_cast<int>(x + step * m / unitsPerPixel * 0.1 + 0.5);
    Tick(dc, xm, m == 5 ? top : y - static_cast<int>(halfHeight * 0.75 + 0.5), bottom);
  }
}

}  // namespace

BOOL ChooseScaleBarLength(int style, double length, int* unitClass, double* step, int* count) {
  // Written as a negation so that NaN is refused too.
  if (!(length >= 0.001)) return FALSE;
  int t = length < 1.0 ? kScaleBarMm : length < 1000.0 ? kScaleBarM : kScaleBarKm;
  int digit = 0, rest = 0;
  double q = 0.0;
  int n = 0;
  if (t == kScaleBarMm) {
    LeadingDigit(length * 1000.0, &digit, &rest);
    n = CountForDigit(digit);
    q = PowerOfTen(0.001, rest);
  } else {
    LeadingDigit(length, &digit, &rest);
    q = PowerOfTen(1.0, rest);
    if (style == 2) {
      n = CompactCountForDigit(digit);
    } else {
      n = CountForDigit(digit);
      // A lone segment of 10 or more is split: 15000 gives digit 1 and step 10000, then ten
      // segments of 1000.
      if (n == 1 && q >= 10.0) {
        const bool thousand = q == 1000.0;
        n = 10;
        q /= 10.0;
        if (thousand) t = kScaleBarM;  // 1000 m: ten segments of 100 m labelled in metres
      }
    }
  }
  *unitClass = t;
  *step = q;
  *count = n;
  return TRUE;
}

void ScaleBarCanvasFigure::Line(int x1, int y1, int x2, int y2) {
  const POINT ends[2] = {{x1, y1}, {x2, y2}};
  PlainLines(m_canvas, m_pen, ends, 1);
}

void ScaleBarCanvasFigure::Block(int left, int top, int right, int bottom, bool black) {
  PlainStyle style = m_pen;
  style.filled = true;
  style.fill = black ? 0 : 0xFFFFFF;
  PlainRect(m_canvas, style, RECT{left, top, right, bottom});
}

void DrawScaleBarFigure(int style, int x, int y, ScaleBarFigureSink& dc, int count, double step,
                        double unitsPerPixel, int halfHeight, BOOL allTicks) {
  if (count < 1 || !(unitsPerPixel > 0.0)) return;
  const int top = y - halfHeight, bottom = y + halfHeight;
  const int tens = style / 10;
  const int xn = TickX(x, step, count, unitsPerPixel);
  const bool subTicks = tens == 1 && (count == 1 || count == 2);
  switch (style % 10) {
    case 2:
      for (int i = 0; i <= count; ++i) Tick(dc, TickX(x, step, i, unitsPerPixel), top, bottom);
      // The sink leaves out the end point, so one pixel more is needed to reach the last tick's
      // column.
      dc.Line(x, y, xn + 1, y);
      break;
    case 0:
      for (int i = 0; i <= count; ++i) {
        // Ten segments show ticks 0 to 5 and 10, leaving the second half open.
        if (tens == 1 && count == 10 && i >= 6 && i <= 9) continue;
        Tick(dc, TickX(x, step, i, unitsPerPixel), top, bottom);
      }
      if (subTicks) SubTicks(dc, x, y, step, unitsPerPixel, halfHeight);
      dc.Line(x, y, xn + 1, y);
      dc.Line(x, bottom, xn + 1, bottom);
      break;
    default: {
      Tick(dc, x, top, bottom);
      int previous = x;
      for (int i = 1; i <= count; ++i) {
        const int xi = TickX(x, step, i, unitsPerPixel);
        dc.Block(previous, y, xi, bottom, i % 2 != 0);
        // The last tick is drawn whatever allTicks says; with ten segments only the middle one is
        // added.
        if (i == count || (allTicks && (count != 10 || i == 5))) Tick(dc, xi, top, bottom);
        previous = xi;
      }
      if (subTicks) SubTicks(dc, x, y, step, unitsPerPixel, halfHeight);
      break;
    }
  }
}
