// Graphics paths: figures of lines and Bezier curves with a fill mode, the
// shape every draw and fill of the graphics object goes through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdiplus/GdipMatrix.h"

typedef struct _cairo cairo_t;

namespace Gdiplus {

// A coordinate as cairo keeps it in a path: 24.8 fixed point, rounded to
// the nearest (ties to even) and wrapped past 2^23 as cairo's conversion does.
inline int32_t GdipCairoFixed(double d) {
  union {
    double d;
    uint64_t bits;
  } u;
  u.d = d + 26388279066624.0;  // 1.5 * 2^44: the fixed value lands in the low 32 bits
  return static_cast<int32_t>(static_cast<uint32_t>(u.bits));
}

inline double GdipCairoFixedToDouble(int32_t f) { return f / 256.0; }

// The bounds of the points each(f) gives f(x, y), as cairo keeps them in its
// fixed point (a path's bounds when its figures are all polylines).
template <class Each>
RectF GdipFixedPointBounds(Each each) {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  each([&](REAL px, REAL py) {
    const REAL x = REAL(GdipCairoFixedToDouble(GdipCairoFixed(px)));
    const REAL y = REAL(GdipCairoFixedToDouble(GdipCairoFixed(py)));
    if (!any) {
      x0 = x1 = x, y0 = y1 = y, any = true;
      return;
    }
    x0 = std::min<double>(x0, x), x1 = std::max<double>(x1, x);
    y0 = std::min<double>(y0, y), y1 = std::max<double>(y1, y);
  });
  return any ? RectF(REAL(x0), REAL(y0), REAL(x1 - x0), REAL(y1 - y0)) : RectF();
}

}  // namespace Gdiplus

namespace Gdiplus {

class GraphicsPath {
 public:
  explicit GraphicsPath(FillMode mode = FillModeAlternate) : m_fillMode(mode) {}
  GraphicsPath* Clone() const { return new GraphicsPath(*this); }

  FillMode GetFillMode() const { return m_fillMode; }
  Status SetFillMode(FillMode mode) { m_fillMode = mode; return Ok; }
  Status Reset();
  Status StartFigure();
  Status CloseFigure();
  Status CloseAllFigures();

  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddLine(INT x1, INT y1, INT x2, INT y2) { return AddLine(REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
  Status AddLines(const PointF* pts, INT count);
  Status AddLines(const Point* pts, INT count);
  Status AddPolygon(const PointF* pts, INT count);
  Status AddPolygon(const Point* pts, INT count);
  Status AddRectangle(const RectF& r);
  Status AddRectangle(const Rect& r) { return AddRectangle(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height))); }
  Status AddEllipse(REAL x, REAL y, REAL w, REAL h);
  Status AddEllipse(const Rect& r) { return AddEllipse(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)); }
  // Angles in degrees, clockwise from the x axis, as GDI+ gives them.
  Status AddArc(REAL x, REAL y, REAL w, REAL h, REAL startAngle, REAL sweepAngle);
  Status AddArc(const Rect& r, REAL start, REAL sweep) {
    return AddArc(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height), start, sweep);
  }
  Status AddPie(REAL x, REAL y, REAL w, REAL h, REAL startAngle, REAL sweepAngle);
  Status AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4);
  Status AddPath(const GraphicsPath* other, BOOL connect);
  Status Transform(const Matrix* m);
  Status GetBounds(RectF* bounds) const;
  // True when every figure is a polyline of two or more points: cairo then
  // keeps the points themselves (in its fixed point), none flattened.
  bool IsPolylines() const;
  // Calls f(x, y) for every point of every figure, in order.
  template <class F>
  void ForEachPoint(F f) const {
    for (const Figure& fig : m_figures)
      for (const PointF& p : fig.pts) f(p.X, p.Y);
  }
  // Calls f(points, count, closed) for every figure, in order.
  template <class F>
  void ForEachFigure(F f) const {
    for (const Figure& fig : m_figures) f(fig.pts.data(), fig.pts.size(), fig.closed);
  }
  INT GetPointCount() const;
  bool IsEmpty() const { return m_figures.empty(); }

  // Puts the path on a cairo context (in the context's user space).
  void Emit(cairo_t* cr) const;
  // The figures flattened to polygons (tolerance in pixels).
  std::vector<std::vector<PointF>> Flatten(double tolerance = 0.25) const;

 private:
  struct Figure {
    std::vector<PointF> pts;    // the first point, then line ends or Bezier triples
    std::vector<bool> curve;    // per point after the first: part of a Bezier
    bool closed = false;
  };
  Figure& Open(const PointF& start);
  void ArcTo(Figure& f, double cx, double cy, double rx, double ry, double a0, double sweep);
  FillMode m_fillMode;
  std::vector<Figure> m_figures;
  bool m_newFigure = true;
  bool m_anyCurve = false;  // some figure holds a Bezier
};

}  // namespace Gdiplus
