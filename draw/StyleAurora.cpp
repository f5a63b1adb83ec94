#include "draw/StyleAurora.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "geom/Angle.h"
#include "geom/PolygonArea.h"
#include "geom/PolylineOffset.h"
#include "geom/Simplify.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBrush.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The GDI+ side of the bands: each returns true when the graphics object drew.
Gdiplus::ARGB Argb(BYTE alpha, COLORREF color) {
  return (static_cast<Gdiplus::ARGB>(alpha) << 24) | (GetRValue(color) << 16) | (GetGValue(color) << 8) |
         GetBValue(color);
}
bool FillBandGdip(HxGdiGraphics* graphics, const std::vector<POINT>& band, BYTE alpha, COLORREF color) {
  Gdiplus::SolidBrush* brush = HxGdiCreateSolidBrush(Argb(alpha, color));
  const int drawn = brush && graphics->FillPolygonWith(brush, band.data(), static_cast<int>(band.size()),
                                                       Gdiplus::FillModeAlternate);
  HxGdiDeleteBrush(brush);
  return drawn != 0;
}
bool ThinLineGdip(HxGdiGraphics* graphics, const POINT* points, int count, COLORREF color) {
  Gdiplus::Pen* pen = HxGdiCreatePen(Argb(255, color), 1.0f, 0);
  const int drawn = pen && graphics->DrawPolyline(pen, points, count);
  HxGdiDeletePen(pen);
  return drawn != 0;
}
bool EllipseOutlineGdip(HxGdiGraphics* graphics, int x, int y, int cx, int cy, COLORREF color) {
  Gdiplus::Pen* pen = HxGdiCreatePen(Argb(255, color), 1.0f, 0);
  const int drawn = pen && graphics->DrawEllipseWith(pen, x, y, cx, cy);
  HxGdiDeletePen(pen);
  return drawn != 0;
}
// Smoothing mode none for the bands; returns the mode to put back.
int BeginBandsGdip(HxGdiGraphics* graphics) {
  const int mode = graphics->GetSmoothingMode();
  graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
  return mode;
}
void EndBandsGdip(HxGdiGraphics* graphics, int mode) { graphics->SetSmoothingMode(mode); }

// GdiplusFlag bit value 2: smoothing off for the whole entry call.
class EntrySmoothing {
 public:
  EntrySmoothing(HxGdiGraphics* graphics, int flag) : m_graphics(flag & 2 ? graphics : nullptr) {
    if (m_graphics) m_mode = BeginBandsGdip(m_graphics);
  }
  ~EntrySmoothing() {
    if (m_graphics) EndBandsGdip(m_graphics, m_mode);
  }

 private:
  HxGdiGraphics* m_graphics;
  int m_mode = 0;
};

// The colour ramp of the bands.
struct AuroraRamp {
  COLORREF c1, c2;
  int a1, a2;
  bool gamma;

  AuroraRamp(COLORREF color1, COLORREF color2, int alpha1, int alpha2, int g)
      : c1(color1), c2(color2), a1(alpha1), a2(alpha2), gamma(g != 0) {
    if (a1 == 0 && a2 == 0) a1 = a2 = 255;
  }
  static int Mix(int u, int v, double t) { return static_cast<int>(u * (1 - t) + v * t); }
  void At(int i, int w, COLORREF* color, BYTE* alpha) const {
    double t = static_cast<double>(i) / w;
    if (gamma) t = std::sqrt(t);
    *color = RGB(static_cast<BYTE>(Mix(GetRValue(c1), GetRValue(c2), t)),
                 static_cast<BYTE>(Mix(GetGValue(c1), GetGValue(c2), t)),
                 static_cast<BYTE>(Mix(GetBValue(c1), GetBValue(c2), t)));
    *alpha = static_cast<BYTE>(Mix(a1, a2, t));
  }
};

void FillBand(HxGdiGraphics* graphics, HDC dc, const std::vector<POINT>& band, COLORREF color, BYTE alpha) {
  if (band.size() < 3) return;
  if (graphics && FillBandGdip(graphics, band, alpha, color)) return;
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ old = SelectObject(dc, brush);
  Polygon(dc, band.data(), static_cast<int>(band.size()));
  SelectObject(dc, old);
  DeleteObject(brush);
}

void EllipseOutline(HxGdiGraphics* graphics, HDC dc, int x, int y, int cx, int cy, COLORREF color) {
  if (graphics && EllipseOutlineGdip(graphics, x, y, cx, cy, color)) return;
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, x, y, x + cx, y + cy);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

std::vector<POINT> RoundPoints(const std::vector<_FPOINT>& pts) {
  std::vector<POINT> out(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) out[i] = POINT{HxRound(pts[i].x), HxRound(pts[i].y)};
  return out;
}

// Saves the pen and fill mode and selects the null pen, alternate filling.
class BandState {
 public:
  BandState(HxGdiGraphics* graphics, HDC dc) : m_graphics(graphics), m_dc(dc) {
    m_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    m_fill = SetPolyFillMode(dc, ALTERNATE);
  }
  void Smooth() {
    if (m_graphics && m_mode < 0) m_mode = BeginBandsGdip(m_graphics);
  }
  void Unsmooth() {
    if (m_mode >= 0) EndBandsGdip(m_graphics, m_mode);
    m_mode = -1;
  }
  ~BandState() {
    Unsmooth();
    SelectObject(m_dc, m_pen);
    SetPolyFillMode(m_dc, m_fill);
  }

 private:
  HxGdiGraphics* m_graphics;
  HDC m_dc;
  HGDIOBJ m_pen;
  int m_fill;
  int m_mode = -1;
};

int EntryWidth(HDC dc, float mm, int width) {
  if (width != 0) return width;
  return static_cast<int>(mm / 25.4 * GetDeviceCaps(dc, LOGPIXELSX));
}

// One or two bands by the side flag.
template <class Draw>
void BySide(int side, int width, Draw draw) {
  const int w = std::abs(width);
  switch (side) {
    case 0: draw(width); break;
    case 1: draw(-w); break;
    case 2: draw(w), draw(-w); break;
    default: break;
  }
}

}  // namespace

int AuroraStep(int width, int baseStep) { return width / baseStep > 256 ? width / 256 : baseStep; }

void CosSinTable(double table[722]) {
  for (int j = 0; j < 360; ++j) {
    table[j] = std::cos(j * kDegree);
    table[361 + j] = std::sin(j * kDegree);
  }
  table[360] = table[0];
  table[721] = table[361];
}

int EllipsePolygon(const double table[722], int x, int y, int cx, int cy, std::vector<POINT>& out) {
  out.clear();
  const double hx = cx / 2.0, hy = cy / 2.0;
  if (hx <= 1 || hy <= 1) return 0;
  for (int j = 0; j <= 360; ++j) {
    const POINT p{HxRound(x + hx + hx * table[j]), HxRound(y + hy + hy * table[361 + j])};
    if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
  }
  return static_cast<int>(out.size()) - 1;
}

void DrawThinPolyline(HxGdiGraphics* graphics, HDC dc, const POINT* points, int count, COLORREF color) {
  if (!points || count < 1) return;
  if (graphics && ThinLineGdip(graphics, points, count, color)) return;
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, points, count);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawAuroraBand(HxGdiGraphics* graphics, HDC dc, const POINT* points, int count, int width, COLORREF color1,
                    COLORREF color2, int alpha1, int alpha2, int gamma) {
  if (!points || count < 1) return;
  const int w = std::abs(width);
  if (w <= 1) {
    DrawThinPolyline(graphics, dc, points, count, color1);
    return;
  }
  const int step = AuroraStep(w, 2);
  const AuroraRamp ramp(color1, color2, alpha1, alpha2, gamma);
  BandState state(graphics, dc);
  state.Smooth();
  const int sign = width > 0 ? 1 : -1;

  std::vector<_FPOINT> src(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) src[static_cast<size_t>(i)] = _FPOINT(points[i].x, points[i].y);
  std::vector<_FPOINT> line;
  SimplifyPolylineDPToList(src.data(), count, 0.5, line);
  if (line.size() <= 1 || (line.size() == 2 && line[0] == line[1])) return;

  const bool closed = points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
  if (closed) {
    line.pop_back();
    if (line.size() < 3) return;
    // Start the ring at a vertex where it runs on smoothly.
    for (int turn = 0; turn < 10; ++turn) {
      if (VectorCosine(line.back(), line[0], line[0], line[1]) > 0.3) break;
      std::rotate(line.begin(), line.begin() + 1, line.end());
    }
    line.push_back(line[0]);
  }
  const int flags = OFFSET_KEEP_SHORT | (closed ? static_cast<int>(OFFSET_NO_LOOPS) : 0);
  const int n = static_cast<int>(line.size());
  if (sign < 0) {
    std::vector<_FPOINT> moved;
    if (ShiftPolylineInSteps(line.data(), n, -1, -1, moved, flags) > 0) line = moved;
  }
  auto thin = [&] {
    state.Unsmooth();
    DrawThinPolyline(graphics, dc, points, count, color1);
  };
  double lastArea = 0;
  if (closed) {
    lastArea = FPolygonSignedArea(line);
    if (std::fabs(lastArea) <= 4) return thin();
  }
  std::vector<_FPOINT> start = line;
  std::vector<_FPOINT> next;
  for (int i = 0; i <= w; i += step) {
    next.clear();
    const double d = -static_cast<double>(step + i) * sign;
    const int got = ShiftPolylineInSteps(line.data(), static_cast<int>(line.size()), d, d, next, flags);
    if (got <= 0 || static_cast<int>(next.size()) < 2 || (closed && next.size() <= 3)) {
      if (i == 0) thin();
      break;
    }
    if (closed) {
      const double area = FPolygonSignedArea(start);
      if (!(area * lastArea > 0)) {
        if (i == 0) thin();
        break;
      }
      lastArea = area;
    }
    std::vector<_FPOINT> band = start;
    band.insert(band.end(), next.rbegin(), next.rend());
    band.push_back(band[0]);
    if (FPolygonSignedArea(band) < 0) std::reverse(band.begin(), band.end());
    start.swap(next);
    COLORREF color;
    BYTE alpha;
    ramp.At(i, w, &color, &alpha);
    FillBand(graphics, dc, RoundPoints(band), color, alpha);
  }
}

void DrawAuroraEllipse(HxGdiGraphics* graphics, HDC dc, int x, int y, int cx, int cy, int width, COLORREF color1,
                       COLORREF color2, int alpha1, int alpha2, int gamma) {
  const int w = std::abs(width);
  if (w <= 1 || cx <= 3 || cy <= 3) return EllipseOutline(graphics, dc, x, y, cx, cy, color1);
  const int step = AuroraStep(w, graphics ? 2 : 3);
  const AuroraRamp ramp(color1, color2, alpha1, alpha2, gamma);
  const int sign = width > 0 ? 1 : -1;
  double table[722];
  CosSinTable(table);
  std::vector<POINT> outer, inner;
  BandState state(graphics, dc);
  if (EllipsePolygon(table, x, y, cx, cy, outer) + 1 <= 3) {
    EllipseOutline(graphics, dc, x, y, cx, cy, color1);
    return;
  }
  state.Smooth();
  for (int i = 0; i <= w; i += step) {
    const int v = (step + i) * sign + (sign < 0 ? 1 : 0);
    if (EllipsePolygon(table, x + v, y + v, cx - 2 * v, cy - 2 * v, inner) + 1 <= 3) {
      if (i == 0) {
        state.Unsmooth();
        EllipseOutline(graphics, dc, x, y, cx, cy, color1);
      }
      break;
    }
    std::vector<POINT> band = outer;
    band.insert(band.end(), inner.rbegin(), inner.rend());
    outer.swap(inner);
    COLORREF color;
    BYTE alpha;
    ramp.At(i, w, &color, &alpha);
    FillBand(graphics, dc, band, color, alpha);
  }
}

void DrawAuroraLine(HxGdiGraphics* graphics, HDC dc, const _ARCPEN* pen, const POINT* points, int count,
                    int width) {
  if (!pen) return;
  const int w = EntryWidth(dc, pen->Width, width);
  EntrySmoothing smoothing(graphics, pen->GdiplusFlag);
  BySide(pen->AuroraFlag, w, [&](int signedWidth) {
    DrawAuroraBand(graphics, dc, points, count, signedWidth, pen->Color, pen->Color2, pen->Alpha, pen->Alpha2,
                   pen->Gamma);
  });
}

void DrawBrushAuroraAlong(HxGdiGraphics* graphics, HDC dc, const _POLBRUSH* brush, const POINT* points, int count,
                          int width) {
  if (!brush) return;
  const int w = EntryWidth(dc, brush->AuroraWidth, width);
  EntrySmoothing smoothing(graphics, brush->GdiplusFlag);
  BySide(brush->AuroraFlag, w, [&](int signedWidth) {
    DrawAuroraBand(graphics, dc, points, count, signedWidth, brush->Color, brush->ColorTP, brush->Alpha,
                   brush->Alpha2, brush->Gamma);
  });
}

void DrawBrushAuroraEllipse(HxGdiGraphics* graphics, HDC dc, const _POLBRUSH* brush, int x, int y, int cx, int cy,
                            int width) {
  if (!brush) return;
  const int w = EntryWidth(dc, brush->AuroraWidth, width);
  EntrySmoothing smoothing(graphics, brush->GdiplusFlag);
  BySide(brush->AuroraFlag, w, [&](int signedWidth) {
    DrawAuroraEllipse(graphics, dc, x, y, cx, cy, signedWidth, brush->Color, brush->ColorTP, brush->Alpha,
                      brush->Alpha2, brush->Gamma);
  });
}
