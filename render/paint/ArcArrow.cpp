/*
 * Turns a line's end segment and a shape code into small polygons, lines and circle boxes in
 * device coordinates, and hands them to a canvas. The constructor splits the code and colour into
 * fields, Shapes computes the geometry from them without drawing, and Draw passes what Shapes
 * returns to the canvas in the same order. P2 is the tip and P1 serves for direction. Both
 * triangle heads come from MakeWings, half circles from HalfTurn and the wavy stroke from
 * CurveThrough. Combined codes are built from the simple heads 1 to 7, so changing one of those
 * changes the combinations too.
 */
#include "render/paint/ArcArrow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/Angle.h"
#include "util/HxRecords.h"

namespace {

// Kept ascending, as Codes promises. The gaps (8 to 10, 15 to 20, 29, 30) matter: Shapes rejects
// them here and then tests upper bounds only. A new code needs a branch in Shapes, and callers of
// CopyCodes need room for it.
constexpr int kArrowCodes[33] = {0,  1,  2,  3,  4,  5,  6,  7,  11, 12, 13, 14, 21, 22, 23, 24, 25,
                                 26, 27, 28, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};

// Standard (20 degree, four-digit) and narrow (tangent 1/6) heads.
constexpr double kStdCos = 0.9396, kStdSin = 0.342;
// 6 and 1 divided by the square root of 37, so half the head's width is a sixth of its depth.
constexpr double kNarrowCos = 0.9863939238321437, kNarrowSin = 0.1643989873053573;

// Truncated; a point made of a zero-length segment (not a number) or far off gives a bounded value.
int Trunc(double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e9, 1e9)) : 0; }

struct Segment {
  double x1, y1, x2, y2, size;
};

// Tip t, wing ends a and b, and their midpoint m on the line, all in whole pixels; sx and sy stay
// unrounded for the bar and the dot.
struct Wings {
  POINT t, a, b, m;
  double sx, sy;  // half spread across the line
};

// Turns the segment's direction by plus and minus the head's angle and steps back from the tip by
// about size. For (0,0) to (100,0), size 10 and the standard angle, the steps are (9.40, 3.42) and
// (9.40, -3.42), giving a near (90.6, -3.4), b near (90.6, 3.4) and a half spread of (0, -3.42).
Wings MakeWings(const Segment& s, double c, double sn) {
  const double dx = Trunc(s.x2 - s.x1), dy = Trunc(s.y2 - s.y1);
  // The 1 under the root prevents a division by zero; a segment shorter than a pixel in both axes
  // truncates to no direction, and its wings fall on the tip.
  const double k = s.size / std::sqrt(dx * dx + dy * dy + 1);
  const double wpx = k * (dx * c - dy * sn), wpy = k * (dx * sn + dy * c);
  const double wmx = k * (dx * c + dy * sn), wmy = k * (-dx * sn + dy * c);
  Wings w;
  // The tip is truncated while the wing ends are rounded, so a tip at 99.6 lies at 99.
  w.t = {Trunc(s.x2), Trunc(s.y2)};
  w.a = {HxDevicePixels(s.x2 - wpx), HxDevicePixels(s.y2 - wpy)};
  w.b = {HxDevicePixels(s.x2 - wmx), HxDevicePixels(s.y2 - wmy)};
  w.m = {(w.a.x + w.b.x) / 2, (w.a.y + w.b.y) / 2};
  w.sx = (wmx - wpx) / 2;
  w.sy = (wmy - wpy) / 2;
  return w;
}

// Half turn around (cx, cy) from a0 to a1, one segment per degree, rounded, repeats dropped.
std::vector<POINT> HalfTurn(double cx, double cy, double r, double a0, double a1) {
  // The small subtraction keeps floating-point noise from adding a segment: a half turn gives 180,
  // not 181.
  const int n = std::max(16, static_cast<int>(std::ceil(std::fabs(a1 - a0) * 180 / std::numbers::pi - 1e-9)));
  std::vector<POINT> out;
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    const POINT p{HxDevicePixels(cx + r * std::cos(a)), HxDevicePixels(cy + r * std::sin(a))};
    if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
  }
  return out;
}

// Catmull-Rom curve through the points, 16 points per span, rounded.
std::vector<POINT> CurveThrough(const double (*c)[2], int n) {
  // At the first and last span the missing neighbour is replaced by the end point itself. Fewer
  // than two points give an empty result.
  std::vector<POINT> out;
  for (int i = 0; i + 1 < n; ++i) {
    const double* p0 = c[std::max(0, i - 1)];
    const double* p1 = c[i];
    const double* p2 = c[i + 1];
    const double* p3 = c[std::min(n - 1, i + 2)];
    // Later spans start at 1 because the span before already wrote their shared point; five points
    // give 65 in all.
    for (int j = (i == 0 ? 0 : 1); j <= 16; ++j) {
      const double t = j / 16.0, t2 = t * t, t3 = t2 * t;
      double v[2];
      for (int d = 0; d < 2; ++d)
        v[d] = 0.5 * (2 * p1[d] + (-p0[d] + p2[d]) * t + (2 * p0[d] - 5 * p1[d] + 4 * p2[d] - p3[d]) * t2 +
                      (-p0[d] + 3 * p1[d] - 3 * p2[d] + p3[d]) * t3);
      out.push_back({HxDevicePixels(v[0]), HxDevicePixels(v[1])});
    }
  }
  return out;
}

ArcArrow::Shape Poly(ArcArrow::Shape::Kind kind, std::initializer_list<POINT> pts) {
  ArcArrow::Shape s;
  s.kind = kind;
  s.points.assign(pts);
  return s;
}

// Circle shapes: the GDI box (left, top, right + 1, bottom + 1) and the drawing object's size.
ArcArrow::Shape Circle(ArcArrow::Shape::Kind kind, POINT c, int r) {
  return Poly(kind, {{c.x - r, c.y - r}, {c.x + r + 1, c.y + r + 1}, {2 * r, 2 * r}});
}

}  // namespace

// The remainder is taken here only, so 139 draws as 39. Colour 0x80FF0000 splits into alpha 128
// and colour 0xFF0000.
ArcArrow::ArcArrow(int type, unsigned int colour, double width)
    : m_type(type % 100),
      m_alpha(static_cast<int>(colour >> 24)),
      m_colour(colour & 0xFFFFFF),
      m_width(HxDevicePixels(width)),
      m_widthRaw(width) {}

// Tests the code without the modulo: 139 is refused here although the constructor would take it as
// 39, and 0 is accepted although it draws nothing.
int ArcArrow::IsValidType(int code) {
  return std::find(std::begin(kArrowCodes), std::end(kArrowCodes), code) != std::end(kArrowCodes) ? 1 : 0;
}

const int* ArcArrow::Codes(int* count) {
  if (count) *count = static_cast<int>(std::size(kArrowCodes));
  return kArrowCodes;
}

// With a null out it only answers the number, so a caller can ask for the size first.
int ArcArrow::CopyCodes(int* out) {
  if (out) std::copy(std::begin(kArrowCodes), std::end(kArrowCodes), out);
  return static_cast<int>(std::size(kArrowCodes));
}

std::vector<ArcArrow::Shape> ArcArrow::Shapes(double size, double x1, double y1, double x2, double y2,
                                              double shift) const {
  std::vector<Shape> out;
  if (shift != 0) {
    const double len = std::hypot(x2 - x1, y2 - y1);
    if (len > 0) {
      // Both ends move by the same whole pixels, which keeps direction and length. With shift 5, a
      // tip at (100,0) of a horizontal line goes to (95,0); at 45 degrees each axis moves 3, not
      // 3.54.
      const int hx = Trunc((x1 - x2) / len * shift), hy = Trunc((y1 - y2) / len * shift);
      x1 += hx, x2 += hx, y1 += hy, y2 += hy;
    }
  }
  const int type = m_type;
  if (type < 1 || type > 43 || !IsValidType(type)) return out;
  const Segment seg{x1, y1, x2, y2, size};
  // This variable shares its name with the namespace; std:: below still works because lookup
  // before :: ignores variables.
  const Wings std = MakeWings(seg, kStdCos, kStdSin);
  const Wings narrow = MakeWings(seg, kNarrowCos, kNarrowSin);
  const double phi = VectorAngle(x2 - x1, y2 - y1);
  const double len = std::hypot(x2 - x1, y2 - y1);
  const double ux = len > 0 ? (x2 - x1) / len : 0, uy = len > 0 ? (y2 - y1) / len : 0;

  auto head = [&](int code) {
    const Wings& w = std;
    switch (code) {
      case 1: out.push_back(Poly(Shape::kTwoLines, {w.t, w.a, w.t, w.b})); break;
      case 2: out.push_back(Poly(Shape::kFilled, {w.t, w.a, w.b, w.t})); break;
      // Codes 3 and 4 are the two halves of head 2, split along the line at m.
      case 3: out.push_back(Poly(Shape::kFilled, {w.t, w.a, w.m, w.t})); break;
      case 4: out.push_back(Poly(Shape::kFilled, {w.t, w.m, w.b, w.t})); break;
      // A bar centred on the tip, as long as the head's spread and at least 2 units thick. With
      // tip (100,0), size 10 and width 1 it spans x 99 to 101 and y -3.42 to 3.42.
      case 5: {
        const double tau = m_width > 2 ? m_width : 2;
        const double k = tau / std::sqrt(len * len + 1);
        const double tx = k * (x2 - x1) / 2, ty = k * (y2 - y1) / 2;
        const POINT c1{HxDevicePixels(x2 - w.sx - tx), HxDevicePixels(y2 - w.sy - ty)};
        out.push_back(Poly(Shape::kFilled, {c1,
                                            {HxDevicePixels(x2 + w.sx - tx), HxDevicePixels(y2 + w.sy - ty)},
                                            {HxDevicePixels(x2 + w.sx + tx), HxDevicePixels(y2 + w.sy + ty)},
                                            {HxDevicePixels(x2 - w.sx + tx), HxDevicePixels(y2 - w.sy + ty)},
                                            c1}));
        break;
      }
      case 6: {
        const double r = 0.6 * std::hypot(w.sx, w.sy);
        out.push_back(Poly(Shape::kDot, {{HxDevicePixels(x2 - r), HxDevicePixels(y2 - r)},
                                         {HxDevicePixels(x2 + r + 1), HxDevicePixels(y2 + r + 1)},
                                         {HxDevicePixels(2 * r), HxDevicePixels(2 * r)}}));
        break;
      }
      // A half disc bulging past the tip, its flat side across the line: from (100,-5) through
      // (105,0) to (100,5) for size 10.
      case 7: {
        Shape s;
        s.kind = Shape::kFilled;
        s.points = HalfTurn(x2, y2, size / 2, phi + 1.5 * std::numbers::pi, phi + 2.5 * std::numbers::pi);
        out.push_back(std::move(s));
        break;
      }
    }
  };
  // The front edge is centred on the tip and the body reaches back along the line: corners
  // (100,-5), (100,5), (90,5), (90,-5) for size 10.
  auto square = [&](Shape::Kind kind) {
    if (len <= 0) return;  // no direction
    const double nx = uy, ny = -ux, h = size / 2;
    const double q1x = x2 + h * nx, q1y = y2 + h * ny, q2x = x2 - h * nx, q2y = y2 - h * ny;
    const POINT q1{Trunc(q1x), Trunc(q1y)};
    out.push_back(Poly(kind, {q1,
                              {Trunc(q2x), Trunc(q2y)},
                              {Trunc(q2x - size * ux), Trunc(q2y - size * uy)},
                              {Trunc(q1x - size * ux), Trunc(q1y - size * uy)},
                              q1}));
  };
  const POINT t = std.t;
  const int rc = HxDevicePixels(size / 2);
  // Combined codes draw head 1 to 4 first and the addition after it: 12 is head 2 with the bar, 22
  // with the dot, 26 with the half disc.
  if (type <= 7) head(type);
  else if (type <= 14) head(type - 10), head(5);
  else if (type <= 24) head(type - 20), head(6);
  else if (type <= 28) head(type - 24), head(7);
  else switch (type) {
      case 31:
      case 32: {
        // Both arcs touch the tip at their middle. For 31 the centre lies half a size behind it,
        // so the arc opens backwards; for 32 it lies beyond, so it opens forwards.
        const double sgn = type == 31 ? -1 : 1, a0 = type == 31 ? 1.5 * std::numbers::pi : 2.5 * std::numbers::pi;
        Shape s;
        s.kind = Shape::kLine;
        s.points = HalfTurn(x2 + sgn * size / 2 * std::cos(phi), y2 + sgn * size / 2 * std::sin(phi), size / 2,
                            phi + a0, phi + a0 + std::numbers::pi);
        out.push_back(std::move(s));
        break;
      }
      case 33: out.push_back(Poly(Shape::kWhite, {t, narrow.a, narrow.b, t})); break;
      case 34: square(Shape::kWhite); break;
      case 35: out.push_back(Circle(Shape::kWhiteCircle, t, rc)); break;
      case 36: out.push_back(Circle(Shape::kCircleOutline, t, rc)); break;
      case 37: square(Shape::kFilled); break;
      case 38: out.push_back(Poly(Shape::kFilled, {t, narrow.a, narrow.b, t})); break;
      case 39: out.push_back(Circle(Shape::kFilledCircle, t, rc)); break;
      case 40:
      case 42: {
        if (len <= 0) break;
        // Equal steps along and across the line make a stroke at 45 degrees through the tip, about
        // size long each way: (107,-7) to (93,7) for size 10.
        const double vx = ux * size * 0.7, vy = uy * size * 0.7, nx = vy, ny = -vx;
        if (type == 42) {
          out.push_back(Poly(Shape::kLine, {{Trunc(x2 + vx + nx), Trunc(y2 + vy + ny)},
                                            {Trunc(x2 - vx - nx), Trunc(y2 - vy - ny)}}));
          break;
        }
        // The inner points lean towards the across direction, which bends the same stroke into an
        // S through the tip.
        const double c[5][2] = {{x2 + vx + nx, y2 + vy + ny},
                                {x2 + 0.15 * vx + 0.85 * nx, y2 + 0.15 * vy + 0.85 * ny},
                                {x2, y2},
                                {x2 - 0.15 * vx - 0.85 * nx, y2 - 0.15 * vy - 0.85 * ny},
                                {x2 - vx - nx, y2 - vy - ny}};
        Shape s;
        s.kind = Shape::kLine;
        s.points = CurveThrough(c, 5);
        out.push_back(std::move(s));
        break;
      }
      case 41: out.push_back(Poly(Shape::kTwoLines, {t, narrow.a, t, narrow.b})); break;
      case 43: out.push_back(Poly(Shape::kLine, {t, narrow.a, narrow.b, t})); break;
    }
  return out;
}

void ArcArrow::Draw(PaintCanvas& canvas, double size, double x1, double y1, double x2, double y2, int /*position*/,
                    double shift) {
  // A code without shapes leaves the canvas untouched.
  for (const Shape& s : Shapes(size, x1, y1, x2, y2, shift))
    canvas.DrawMarkShape(s.kind, s.points.data(), static_cast<int>(s.points.size()), m_colour, m_alpha, m_width);
}
