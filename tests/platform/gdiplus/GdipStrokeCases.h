// Random strokes for the graphics object's stroke tests: pictures of 24 and
// 32 bits, views turned, scaled and moved, clips, and pens of every kind the
// drawers make (hairlines to wide, dashes, caps, joins, translucent), along
// polylines whose vertices often lie closer than a pixel, some far outside
// the picture. A case is drawn from its number alone.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipTestSurface.h"

namespace stroke_cases {

using namespace Gdiplus;

// Integers and reals from the generator's raw output, the same everywhere.
class Dice {
 public:
  explicit Dice(uint32_t seed) : m_rng(seed) {}
  int Int(int lo, int hi) { return lo + int(m_rng() % uint32_t(hi - lo + 1)); }
  double Real(double lo, double hi) { return lo + (hi - lo) * (m_rng() >> 8) / double(1 << 24); }
  bool Chance(int percent) { return Int(0, 99) < percent; }

 private:
  std::mt19937 m_rng;
};

struct Polyline {
  std::vector<PointF> pts;
  bool closed = false;
  bool integers = false;
};

struct Stroke {
  std::unique_ptr<Pen> pen;
  std::vector<Polyline> figures;
  bool curves = false;  // an ellipse and a Bezier join the figures
};

struct Case {
  int width = 0, height = 0, bpp = 32;
  uint32_t fill = 0xFFFFFF;
  bool smooth = true;
  bool halfOffset = false;
  Matrix view;
  bool clip = false;
  Rect clipRect;  // device pixels, set before the view
  std::vector<Stroke> strokes;
};

inline std::unique_ptr<Pen> MakePen(Dice& d) {
  static const float kWidths[] = {0.0f, 0.3f, 1.0f, 1.0f, 1.0f, 1.5f, 2.0f, 2.7f, 4.0f, 6.5f, 13.0f};
  const Color c(BYTE(d.Chance(70) ? 255 : d.Int(20, 254)), BYTE(d.Int(0, 255)), BYTE(d.Int(0, 255)),
                BYTE(d.Int(0, 255)));
  auto pen = std::make_unique<Pen>(c, kWidths[d.Int(0, 10)]);
  if (d.Chance(30)) {
    const int style = d.Int(1, 5);
    if (style == 5) {
      float dash[6];
      const int n = 2 * d.Int(1, 3);
      for (int i = 0; i < n; ++i) dash[i] = float(d.Real(0.2, 6));
      pen->SetDashPattern(dash, n);
    } else {
      pen->SetDashStyle(DashStyle(style));
    }
    if (d.Chance(30)) pen->SetDashOffset(float(d.Real(0, 4)));
    if (d.Chance(30)) pen->SetDashCap(DashCapRound);
  }
  static const LineCap kCaps[] = {LineCapFlat, LineCapSquare, LineCapRound, LineCapTriangle, LineCapRoundAnchor};
  if (d.Chance(40)) pen->SetStartCap(kCaps[d.Int(0, 4)]);
  if (d.Chance(40)) pen->SetEndCap(kCaps[d.Int(0, 4)]);
  static const LineJoin kJoins[] = {LineJoinMiter, LineJoinBevel, LineJoinRound, LineJoinMiterClipped};
  pen->SetLineJoin(kJoins[d.Int(0, 3)]);
  if (d.Chance(30)) pen->SetMiterLimit(float(d.Real(0.5, 12)));
  return pen;
}

// A walk of small steps (many closer than a pixel, some repeated points),
// now and then a long jump; far: it wanders well outside the picture.
inline Polyline MakePolyline(Dice& d, const Case& c, bool far) {
  Polyline p;
  p.integers = d.Chance(50);
  const int n = d.Int(2, d.Chance(20) ? 400 : 90);
  const double reach = far ? d.Real(2000, 200000) : 0;
  double x = d.Real(-20, c.width + 20) + (far && d.Chance(50) ? reach : 0);
  double y = d.Real(-20, c.height + 20) - (far && d.Chance(50) ? reach : 0);
  const double step = d.Chance(60) ? d.Real(0.05, 1.2) : d.Real(1, 25);
  for (int i = 0; i < n; ++i) {
    if (p.integers) p.pts.emplace_back(REAL(std::lround(x)), REAL(std::lround(y)));
    else p.pts.emplace_back(REAL(x), REAL(y));
    if (d.Chance(5)) continue;  // the same point again
    if (d.Chance(4)) {
      x += d.Real(-60, 60) + (far ? d.Real(-reach, reach) : 0);
      y += d.Real(-60, 60) + (far ? d.Real(-reach, reach) : 0);
    } else {
      x += d.Real(-step, step);
      y += d.Real(-step, step);
    }
  }
  p.closed = d.Chance(30);
  return p;
}

inline Case MakeCase(uint32_t number) {
  Dice d(number * 2654435761u + 17);
  Case c;
  c.width = d.Int(8, 160);
  c.height = d.Int(8, 120);
  c.bpp = d.Chance(50) ? 24 : 32;
  c.fill = d.Chance(70) ? 0xFFFFFF : uint32_t(d.Int(0, 0xFFFFFF));
  c.smooth = d.Chance(85);
  c.halfOffset = d.Chance(10);
  switch (d.Int(0, 9)) {
    case 0: case 1: c.view.Translate(REAL(d.Real(-30, 30)), REAL(d.Real(-30, 30))); break;
    case 2: c.view.Scale(REAL(d.Real(0.3, 3)), REAL(d.Real(0.3, 3))); break;
    case 3: {
      const REAL s = REAL(d.Real(0.25, 4));
      c.view.Translate(REAL(d.Real(-20, 20)), REAL(d.Real(-20, 20)));
      c.view.Scale(s, d.Chance(30) ? -s : s);
      break;
    }
    case 4: c.view.RotateAt(REAL(d.Real(-180, 180)), PointF(REAL(c.width / 2), REAL(c.height / 2))); break;
    default: break;
  }
  if (d.Chance(25)) {
    c.clip = true;
    c.clipRect = Rect(d.Int(-5, c.width / 2), d.Int(-5, c.height / 2), d.Int(2, c.width), d.Int(2, c.height));
  }
  const int strokes = d.Int(1, 3);
  for (int s = 0; s < strokes; ++s) {
    Stroke k;
    k.pen = MakePen(d);
    const bool far = d.Chance(12);
    const int figures = d.Chance(80) ? 1 : d.Int(2, 4);
    for (int f = 0; f < figures; ++f) k.figures.push_back(MakePolyline(d, c, far));
    k.curves = d.Chance(5);
    c.strokes.push_back(std::move(k));
  }
  return c;
}

// The case's picture with draw(g) done on a graphics object set as the
// case says (smoothing, pixel offset, clip, view).
template <class Draw>
std::unique_ptr<GdipTestSurface> DrawOnCase(const Case& c, Draw draw) {
  auto s = std::make_unique<GdipTestSurface>(c.width, c.height, c.fill, c.bpp);
  Graphics g(s->dc);
  g.SetSmoothingMode(c.smooth ? SmoothingModeAntiAlias : SmoothingModeNone);
  if (c.halfOffset) g.SetPixelOffsetMode(PixelOffsetModeHalf);
  if (c.clip) g.SetClip(c.clipRect);
  g.SetTransform(&c.view);
  draw(g);
  return s;
}

// The figure's points as integers (they are whole already when it says so).
inline std::vector<Point> IntegerPoints(const Polyline& f) {
  std::vector<Point> ints;
  for (const PointF& p : f.pts) ints.emplace_back(INT(std::lround(p.X)), INT(std::lround(p.Y)));
  return ints;
}

// The case's picture: every stroke drawn through the graphics object, by
// the call a drawer makes for its figures.
inline std::unique_ptr<GdipTestSurface> DrawCase(const Case& c) {
  return DrawOnCase(c, [&](Graphics& g) {
    for (const Stroke& k : c.strokes) {
      if (k.curves || k.figures.size() > 1) {
        GraphicsPath path;
        for (const Polyline& f : k.figures) {
          path.StartFigure();
          path.AddLines(f.pts.data(), INT(f.pts.size()));
          if (f.closed) path.CloseFigure();
        }
        if (k.curves) {
          path.AddEllipse(REAL(c.width / 4), REAL(c.height / 4), REAL(c.width / 2), REAL(c.height / 3));
          path.AddBezier(PointF(0, 0), PointF(REAL(c.width), 0), PointF(0, REAL(c.height)),
                         PointF(REAL(c.width), REAL(c.height)));
        }
        g.DrawPath(k.pen.get(), &path);
        continue;
      }
      const Polyline& f = k.figures[0];
      if (f.closed && f.pts.size() >= 3) {
        g.DrawPolygon(k.pen.get(), f.pts.data(), INT(f.pts.size()));
      } else if (f.integers) {
        const std::vector<Point> ints = IntegerPoints(f);
        g.DrawLines(k.pen.get(), ints.data(), INT(ints.size()));
      } else {
        g.DrawLines(k.pen.get(), f.pts.data(), INT(f.pts.size()));
      }
    }
  });
}

inline uint64_t Digest(const GdipTestSurface& s, int w, int h) {
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      hash ^= s.At(x, y);
      hash *= 1099511628211ull;
    }
  return hash;
}

}  // namespace stroke_cases
