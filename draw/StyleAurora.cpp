/*
 * Paints a colour ramp as a run of thin filled strips, each lying between two successive offsets
 * of a polyline or an ellipse. The entry functions settle the width, switch smoothing off if the
 * entry asks for it, and call the band function once or twice according to the side flag. The band
 * functions keep the far edge of one strip as the near edge of the next and take each strip's
 * colour from the ramp. Where not even a first strip can be made, they mostly fall back to a thin
 * outline in the first colour. Canvas state is changed through scope objects that put it back on
 * every way out.
 */
#include "draw/StyleAurora.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "draw/PaintCanvas.h"
#include "geom/Angle.h"
#include "geom/PolygonArea.h"
#include "geom/PolylineOffset.h"
#include "geom/Simplify.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdiplus/GdipTypes.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// GdiplusFlag bit value 2: smoothing off for the whole entry call.
class EntrySmoothing {
 public:
  EntrySmoothing(PaintCanvas& canvas, int flag) : m_canvas(canvas), m_on(flag & 2) {
    if (m_on) {
      // The returned mode is kept as the one to put back when the entry call ends.
      m_mode = canvas.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    }
  }
  ~EntrySmoothing() {
    if (m_on) m_canvas.SetSmoothingMode(m_mode);
  }

 private:
  PaintCanvas& m_canvas;
  bool m_on;
  int m_mode = 0;
};

// The colour ramp of the bands.
struct AuroraRamp {
  COLORREF c1, c2;
  int a1, a2;
  bool gamma;

  AuroraRamp(COLORREF color1, COLORREF color2, int alpha1, int alpha2, int g)
      : c1(color1), c2(color2), a1(alpha1), a2(alpha2), gamma(g != 0) {
    // Two zero opacities mean opaque; a single zero is kept, so a band can fade in or out.
    if (a1 == 0 && a2 == 0) a1 = a2 = 255;
  }
  static int Mix(int u, int v, double t) { return static_cast<int>(u * (1 - t) + v * t); }
  void At(int i, int w, COLORREF* color, BYTE* alpha) const {
    double t = static_cast<double>(i) / w;
    // The square root brings the second colour in sooner: a quarter of the way across, t goes from
    // 0.25 to 0.5.
    if (gamma) t = std::sqrt(t);
    *color = RGB(static_cast<BYTE>(Mix(GetRValue(c1), GetRValue(c2), t)),
                 static_cast<BYTE>(Mix(GetGValue(c1), GetGValue(c2), t)),
                 static_cast<BYTE>(Mix(GetBValue(c1), GetBValue(c2), t)));
    *alpha = static_cast<BYTE>(Mix(a1, a2, t));
  }
};

void FillBand(PaintCanvas& canvas, const std::vector<POINT>& band, COLORREF color, BYTE alpha) {
  if (band.size() < 3) return;
  canvas.FillPath(CanvasPath::Ring(band.data(), static_cast<int>(band.size())), PaintCanvas::SolidPaint(color, alpha));
}

std::vector<POINT> RoundPoints(const std::vector<_FPOINT>& pts) {
  std::vector<POINT> out(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) out[i] = POINT{HxRound(pts[i].x), HxRound(pts[i].y)};
  return out;
}

// The bands' device state (the null pen, alternate filling) while it
// lives; Smooth turns the canvas' smoothing off until Unsmooth.
class BandState {
 public:
  explicit BandState(PaintCanvas& canvas) : m_canvas(canvas), m_figures(canvas, PaintCanvas::StyleFigures::kAuroraBands) {}
  void Smooth() {
    // A mode of 0 or more is a saved one, and a second call must not overwrite it with the
    // smoothing-off mode.
    if (m_mode >= 0) return;
    m_mode = m_canvas.SetSmoothingMode(Gdiplus::SmoothingModeNone);
  }
  void Unsmooth() {
    if (m_mode >= 0) m_canvas.SetSmoothingMode(m_mode);
    m_mode = -1;
  }
  // Runs before m_figures is destroyed, so smoothing comes back first and the figure state after
  // it.
  ~BandState() { Unsmooth(); }

 private:
  PaintCanvas& m_canvas;
  PaintCanvas::StyleFiguresScope m_figures;
  int m_mode = -1;
};

int EntryWidth(const PaintCanvas& canvas, float mm, int width) {
  // A caller's width wins and keeps its sign; only 0 takes the entry's millimetres, where 3 mm at
  // 96 dpi is 11.34 pixels before the conversion to whole pixels.
  if (width != 0) return width;
  return HxDevicePixelsTrunc(mm / 25.4 * canvas.Dpi());  // a stored width is held first
}
// One or two bands by the side flag.
template <class Draw>
void BySide(int side, int width, Draw draw) {
  const int w = std::abs(width);
  switch (side) {
    // Side 0 follows the sign of the width, while 1 and 2 use its size alone: a width of -5 draws
    // -5 for side 0, -5 for side 1, and 5 then -5 for side 2. Other flags draw nothing.
    case 0: draw(width); break;
    case 1: draw(-w); break;
    case 2: draw(w), draw(-w); break;
    default: break;
  }
}

}  // namespace

// The divisions are whole: width 1000 with base 2 gives 500 steps, too many, so the step becomes
// 3; width 512 gives exactly 256 and keeps 2. baseStep must not be 0.
int AuroraStep(int width, int baseStep) { return width / baseStep > 256 ? width / 256 : baseStep; }

void CosSinTable(double table[722]) {
  for (int j = 0; j < 360; ++j) {
    table[j] = std::cos(j * kDegree);
    table[361 + j] = std::sin(j * kDegree);
  }
  // Copied rather than computed, so that a polygon ends on exactly the point it began with.
  table[360] = table[0];
  table[721] = table[361];
}

int EllipsePolygon(const double table[722], int x, int y, int cx, int cy, std::vector<POINT>& out) {
  out.clear();
  const double hx = cx / 2.0, hy = cy / 2.0;
  if (hx <= 1 || hy <= 1) return 0;
  for (int j = 0; j <= 360; ++j) {
    const POINT p{HxRound(x + hx + hx * table[j]), HxRound(y + hy + hy * table[361 + j])};
    // Only neighbours are compared, so the closing point stays and the returned index equals the
    // number of sides.
    if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
  }
  return static_cast<int>(out.size()) - 1;
}

void DrawThinPolyline(PaintCanvas& canvas, const POINT* points, int count, COLORREF color) {
  if (!points || count < 1) return;
  canvas.StrokeSolidPolyline(points, count, color);
}

void DrawAuroraBand(PaintCanvas& canvas, const POINT* points, int count, int width, COLORREF color1, COLORREF color2,
                    int alpha1, int alpha2, int gamma) {
  if (!points || count < 1) return;
  const int w = std::abs(width);
  if (w <= 1) {
    DrawThinPolyline(canvas, points, count, color1);
    return;
  }
  const int step = AuroraStep(w, 2);
  const AuroraRamp ramp(color1, color2, alpha1, alpha2, gamma);
  BandState state(canvas);
  state.Smooth();
  const int sign = width > 0 ? 1 : -1;

  std::vector<_FPOINT> src(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) src[static_cast<size_t>(i)] = _FPOINT(points[i].x, points[i].y);
  std::vector<_FPOINT> line;
  SimplifyPolylineDPToList(src.data(), count, 0.5, line);
  // A line that shrinks to a single place draws nothing, not even the thin line.
  if (line.size() <= 1 || (line.size() == 2 && line[0] == line[1])) return;

  auto thin = [&] {
    // The thin line is drawn in the caller's smoothing mode, so the strips' mode has to go first.
    state.Unsmooth();
    DrawThinPolyline(canvas, points, count, color1);
  };
  const bool closed = points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
  if (closed) {
    // The repeated end vertex must go before the ring is rotated; it is put back once the start is
    // settled.
    line.pop_back();
    // A ring out and back along one segment has no area: the thin line.
    if (line.size() < 3) return thin();
    // Start the ring at a vertex where it runs on smoothly.
    for (int turn = 0; turn < 10; ++turn) {
      // A cosine above 0.3 is a turn of less than about 73 degrees. A rectangle has no such
      // corner, so the ten turns run out and the start stays where they leave it.
      if (VectorCosine(line.back(), line[0], line[0], line[1]) > 0.3) break;
      std::rotate(line.begin(), line.begin() + 1, line.end());
    }
    line.push_back(line[0]);
  }
  const int flags = OFFSET_KEEP_SHORT | (closed ? static_cast<int>(OFFSET_NO_LOOPS) : 0);
  const int n = static_cast<int>(line.size());
  if (sign < 0) {
    std::vector<_FPOINT> moved;
    // A negative width starts one pixel over on the positive side; if the shift gives nothing, the
    // line is used as it is.
    if (ShiftPolylineInSteps(line.data(), n, -1, -1, moved, flags) > 0) line = moved;
  }
  double lastArea = 0;
  if (closed) {
    lastArea = FPolygonSignedArea(line);
    if (std::fabs(lastArea) <= 4) return thin();
  }
  std::vector<_FPOINT> start = line;
  std::vector<_FPOINT> next;
  // Each pass offsets the same line, not the last edge, so errors don't pile up. With w 10 and
  // step 2, i runs from 0 to 10: six strips with far edges at 2, 4 and so on to 12.
  for (int i = 0; i <= w; i += step) {
    next.clear();
    const double d = -static_cast<double>(step + i) * sign;
    const int got = ShiftPolylineInSteps(line.data(), static_cast<int>(line.size()), d, d, next, flags);
    if (got <= 0 || static_cast<int>(next.size()) < 2 || (closed && next.size() <= 3)) {
      // Strips already painted stay; only a band that fails at its first step becomes the thin
      // line.
      if (i == 0) thin();
      break;
    }
    if (closed) {
      const double area = FPolygonSignedArea(start);
      // A change of sign means the ring has shrunk through itself and turned inside out; zero or
      // NaN ends the band as well.
      if (!(area * lastArea > 0)) {
        if (i == 0) thin();
        break;
      }
      lastArea = area;
    }
    // One edge forward and the other backward make a single outline; in a ring the two edges join
    // at the start vertex.
    std::vector<_FPOINT> band = start;
    band.insert(band.end(), next.rbegin(), next.rend());
    band.push_back(band[0]);
    if (FPolygonSignedArea(band) < 0) std::reverse(band.begin(), band.end());
    // Neighbouring strips thus round the same points and meet without a gap. The swap has to
    // follow the building of band, which needs both edges.
    start.swap(next);
    COLORREF color;
    BYTE alpha;
    ramp.At(i, w, &color, &alpha);
    FillBand(canvas, RoundPoints(band), color, alpha);
  }
}

void DrawAuroraEllipse(PaintCanvas& canvas, int x, int y, int cx, int cy, int width, COLORREF color1, COLORREF color2,
                       int alpha1, int alpha2, int gamma) {
  const int w = std::abs(width);
  if (w <= 1 || cx <= 3 || cy <= 3) return canvas.StrokeSolidEllipse(x, y, cx, cy, color1);
  const int step = AuroraStep(w, canvas.EllipseBandStep());
  const AuroraRamp ramp(color1, color2, alpha1, alpha2, gamma);
  const int sign = width > 0 ? 1 : -1;
  double table[722];
  CosSinTable(table);
  std::vector<POINT> outer, inner;
  BandState state(canvas);
  if (EllipsePolygon(table, x, y, cx, cy, outer) + 1 <= 3) {
    canvas.StrokeSolidEllipse(x, y, cx, cy, color1);
    return;
  }
  state.Smooth();
  for (int i = 0; i <= w; i += step) {
    // Positive widths move the box in by v on each side: 2, 4, 6 for step 2. Negative ones grow it
    // by one pixel less: v is -1, -3, -5.
    const int v = (step + i) * sign + (sign < 0 ? 1 : 0);
    if (EllipsePolygon(table, x + v, y + v, cx - 2 * v, cy - 2 * v, inner) + 1 <= 3) {
      if (i == 0) {
        state.Unsmooth();
        canvas.StrokeSolidEllipse(x, y, cx, cy, color1);
      }
      break;
    }
    std::vector<POINT> band = outer;
    band.insert(band.end(), inner.rbegin(), inner.rend());
    outer.swap(inner);
    COLORREF color;
    BYTE alpha;
    ramp.At(i, w, &color, &alpha);
    FillBand(canvas, band, color, alpha);
  }
}

void DrawAuroraLine(PaintCanvas& canvas, const _ARCPEN* pen, const POINT* points, int count, int width) {
  if (!pen) return;
  const int w = EntryWidth(canvas, pen->Width, width);
  // Lives across both sides. BandState saves and restores the mode set here, so a thin line drawn
  // in place of a band is unsmoothed too.
  EntrySmoothing smoothing(canvas, pen->GdiplusFlag);
  BySide(pen->AuroraFlag, w, [&](int signedWidth) {
    DrawAuroraBand(canvas, points, count, signedWidth, pen->Color, pen->Color2, pen->Alpha, pen->Alpha2, pen->Gamma);
  });
}

void DrawBrushAuroraAlong(PaintCanvas& canvas, const _POLBRUSH* brush, const POINT* points, int count, int width) {
  if (!brush) return;
  const int w = EntryWidth(canvas, brush->AuroraWidth, width);
  EntrySmoothing smoothing(canvas, brush->GdiplusFlag);
  BySide(brush->AuroraFlag, w, [&](int signedWidth) {
    DrawAuroraBand(canvas, points, count, signedWidth, brush->Color, brush->ColorTP, brush->Alpha, brush->Alpha2,
                   brush->Gamma);
  });
}

void DrawBrushAuroraEllipse(PaintCanvas& canvas, const _POLBRUSH* brush, int x, int y, int cx, int cy, int width) {
  if (!brush) return;
  const int w = EntryWidth(canvas, brush->AuroraWidth, width);
  EntrySmoothing smoothing(canvas, brush->GdiplusFlag);
  BySide(brush->AuroraFlag, w, [&](int signedWidth) {
    DrawAuroraEllipse(canvas, x, y, cx, cy, signedWidth, brush->Color, brush->ColorTP, brush->Alpha, brush->Alpha2,
                      brush->Gamma);
  });
}
