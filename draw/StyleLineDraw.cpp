/*
 * Draws polylines with a pen entry and fits user dashes to the length of the line.
 * DrawUserStyleLine asks UserStylePattern for a fitted pattern; that function tries several copy
 * counts through FitUserDashes and keeps the one with the smallest residual. A result of 0 entries
 * sends the line to DrawPenPolyline instead. The remaining functions measure, scale, convert or
 * test pen entries, and ScalePen does the scaling for both functions that fill a separate target.
 */
#include "draw/StyleLineDraw.h"

#include <cmath>
#include <cstdlib>

#include "draw/PaintCanvas.h"
#include "draw/StylePenStroke.h"
#include "style/StyleRecords.h"
#include "style/VPatStyle.h"
#include "util/HxRecords.h"

namespace {

double PolylineLength(const POINT* points, int count) {
  double total = 0.0;
  for (int i = 1; i < count; ++i)
    total += std::hypot(static_cast<double>(points[i].x) - points[i - 1].x,
                        static_cast<double>(points[i].y) - points[i - 1].y);
  return total;
}

}  // namespace

BOOL DrawPenPolyline(PaintCanvas& canvas, const _ARCPEN* pen, const POINT* points, int count, int dpi) {
  if (!pen || !points || count < 1) return TRUE;
  const CanvasStroke stroke = ArcPenStroke(*pen, dpi, CanvasStroke::kWithLineSwitch, pen->Alpha > 0);
  canvas.DrawPath(CanvasPath::Polyline(points, count), nullptr, &stroke);
  return TRUE;
}

// Works in three steps: find how often the copies repeat along the line, stretch the dashes to
// that repeat length, then round to whole pixels. For 100 px with dashes 6 and 3, k = 2 gives 27
// px, 4 repeats of 25 px, the entries 6 3 5 3 5 3 and residual 0.
int FitUserDashes(double total, const double* dashes, int m, int k, int style[16], int* styleCount) {
  const int n = m * (k + 1);
  if (m <= 0 || k < 0 || n > 16) return -1;
  double items[16];
  double p = 0.0;
  for (int j = 0; j < n; ++j) {
    items[j] = dashes[j % m];
    p += items[j];
  }
  if (total <= p) return -1;
  const int l = HxRound(total);
  const int r = HxRound(l / p);
  // A line that rounds to zero pixels gives no repeat; leaving here avoids the division by zero
  // below.
  if (r <= 0) return -1;
  const double u = static_cast<double>(l) / r;
  double carry = 0.0;
  auto put = [&](int j, double value) {
    style[j] = HxRound(value);
    if (style[j] == 0 && items[j] > 0) {
      style[j] = 1;
      carry = 0.0;
    } else {
      carry = value - style[j];
    }
  };
  // Entries are filled in pairs, so n must be even or the last one stays unset; UserStylePattern
  // passes an even m.
  for (int j = 0; j + 1 < n; j += 2) {
    put(j, items[j] * u / p + carry);
    put(j + 1, items[j + 1] * u / p);
  }
  int sum = 0;
  for (int j = 0; j < n; ++j) sum += style[j];
  const int d = HxRound(u) - sum;
  for (int j = 0; j < n && (j < d || j < -d); ++j) {
    int& e = style[n - 1 - j];
    if (d > 0) {
      ++e;
    } else if (e > 0) {
      --e;  // an entry never goes below 0
    }
  }
  if (styleCount) *styleCount = n;
  return static_cast<int>(total - static_cast<double>(sum) * r);
}

int UserStylePattern(const _ARCPEN& pen, const POINT* points, int count, int dpi, int style[16], double* scale,
                     int* patternCount) {
  if (pen.DashCount == 0 || (pen.Style & kPenStyleMask) != kPenUserStyle || !points || count < 2) return 0;
  const int d = dpi > 0 ? dpi : 96;
  const double total = PolylineLength(points, count);
  const int l = HxRound(total);
  const double f = (pen.DashByWidth & 1) && !(pen.Width > 0) ? pen.Width : 1.0;
  double dashes[kMaxDashCount] = {};
  int sum = 0;
  int i = 0;
  while (i < pen.DashCount && i < kMaxDashCount) {
    if (pen.DashStyle[i] > 0) {
      dashes[i] = pen.DashStyle[i] * f / 25.4 * d;
      if (!(dashes[i] > 0)) dashes[i] = 1.0;
    }
    // The sum is cut to whole pixels after each entry: 2.6 and 2.6 add up to 4.
    sum = static_cast<int>(sum + dashes[i]);
    const int h = i / 2;
    if (!(pen.DashStyle[h] > 0) && (h + 1 >= kMaxDashCount || !(pen.DashStyle[h + 1] > 0))) break;
    ++i;
  }
  const int m = i & ~1;
  if (m == 0 || sum <= 0) return 0;
  const int q = HxRound(static_cast<double>(l) / sum);
  if (q <= 0) return 0;
  // The repeat count with the smallest residual; counts whose copies do not
  // fit the line are passed over.
  int best = -1;
  int bestResidual = 0;
  // Tries as many copies as 16 entries can hold; on a tie the smaller count stays. For 6 and 3 on
  // 100 px the first residuals are 1, -2 and 0, so k = 2 wins.
  for (int k = 0; k < 16 / m; ++k) {
    int scratch[16];
    const int residual = FitUserDashes(total, dashes, m, k, scratch, nullptr);
    if (residual == -1) continue;
    if (best < 0 || std::abs(residual) < bestResidual) {
      best = k;
      bestResidual = std::abs(residual);
    }
  }
  // A line between half and one pattern long fits no copy: the plain line.
  if (best < 0) return 0;
  int n = 0;
  if (FitUserDashes(total, dashes, m, best, style, &n) == -1) return 0;
  // With 100 px and a sum of 9, q is 11 and the scale is 100 / 11 / 9, about 1.01.
  if (scale) *scale = (static_cast<double>(l) / q) / sum;
  if (patternCount) *patternCount = m;
  return n;
}

BOOL DrawUserStyleLine(PaintCanvas& canvas, const _ARCPEN* pen, const POINT* points, int count, int dpi) {
  if (!pen) return TRUE;
  int style[16];
  double scale = 1.0;
  int m = 0;
  const int n = UserStylePattern(*pen, points, count, dpi, style, &scale, &m);
  if (n == 0) return DrawPenPolyline(canvas, pen, points, count, dpi);
  const CanvasStroke stroke = ArcPenFittedStroke(*pen, dpi, style, n, m, scale);
  canvas.DrawPath(CanvasPath::Polyline(points, count), nullptr, &stroke);
  return TRUE;
}

double ArcPenGdipDashWidth(const _ARCPEN& pen, int dpi) {
  // Pens without width and thin pens measure as one pixel: 0.1 mm at 96 dpi gives 0.48 and so 1.0.
  if (!(pen.Width > 0)) return 1.0;
  const double w = pen.Width / 25.4 * (dpi > 0 ? dpi : 96) + 0.1;
  return w >= 1.0 ? w : 1.0;
}

// Changes the entry in place, so calling it twice scales twice; ScalePenCopy works on a copy
// instead.
_ARCPEN* ScalePen(_ARCPEN* pen, double factor) {
  if (!pen || factor == 0.0) return pen;
  pen->Width = static_cast<float>(pen->Width * factor);
  if (pen->DashCount)
    for (float& dash : pen->DashStyle) dash = static_cast<float>(dash * factor);
  return pen;
}

_ARCPEN* ScalePenCopy(const _ARCPEN* source, double factor, _ARCPEN* target) {
  if (!source || !target) return target;
  *target = *source;
  return ScalePen(target, factor);
}

_ARCPEN* PenFromPartStyle(const _VPATPEN* part, double factor, _ARCPEN* target) {
  if (!part || !target) return target;
  VPatPenToArcPen(*part, *target);
  return ScalePen(target, factor);
}

bool ArcPenHasVectorPattern(const _ARCPEN* pen) {
  // The symbol is tested for presence before IsVSymbol is called on it.
  return pen && pen->VSymbolSize > 0 && (pen->VpatFlags & kVpatAttached) && pen->VSymbol &&
         pen->VSymbol.IsVSymbol();
}
