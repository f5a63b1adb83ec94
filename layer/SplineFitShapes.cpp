// Shape records made from control points, brought into their layout and
// turned into polylines: circles (10, 11), circular arcs (12, 13), ellipses
// and elliptic arcs (20, 21), and the free curves (1 to 3).
#include <cmath>
#include <numbers>
#include <vector>

#include "geom/Angle.h"
#include "geom/ArcPolyline.h"
#include "geom/Spline.h"
#include "layer/SplineFitMap.h"

namespace {

// Only x and y count; z takes no part in the radii measured here.
double Dist(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// p moved along its ray from c to the distance r (p itself when it is c).
_FPOINT AtRadius(const _FPOINT& c, const _FPOINT& p, double r) {
  const double d = Dist(c, p);
  // Without this test a point on the centre would divide by zero; it has no ray to move along, so
  // it stays put.
  if (!(d > 0)) return p;
  // With c (0, 0), p (3, 4) and r 10, d is 5 and the result is (6, 8); z is kept from p.
  return _FPOINT(c.x + (p.x - c.x) * r / d, c.y + (p.y - c.y) * r / d, p.z);
}

// The list holds copies of the points, so a caller may pass references into f.points itself.
void Set(SplineFit& f, int type, std::initializer_list<_FPOINT> pts) {
  f.type = type;
  f.points.assign(pts);
}

}  // namespace

void SplineFit::MakeCircle(const _FPOINT& centre, const _FPOINT& on, int reversedFlag) {
  Set(*this, 10, {centre, on});
  reversed = reversedFlag != 0;
}
void SplineFit::MakeCircle3P(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, int reversedFlag) {
  Set(*this, 11, {a, b, c});
  reversed = reversedFlag != 0;
}
// The sense of the arc comes from the point `on`, so `reversed` keeps whatever value it had.
void SplineFit::MakeArcCentre(const _FPOINT& centre, const _FPOINT& start, const _FPOINT& end, const _FPOINT& on) {
  Set(*this, 12, {centre, start, end, on});
}
void SplineFit::MakeArc3P(const _FPOINT& start, const _FPOINT& between, const _FPOINT& end, int reversedFlag) {
  Set(*this, 13, {start, between, end});
  reversed = reversedFlag != 0;
}
void SplineFit::MakeEllipse(const _FPOINT& centre, const _FPOINT& axis1, const _FPOINT& axis2, const _FPOINT& start,
                            int reversedFlag) {
  Set(*this, 20, {centre, axis1, axis2, start});
  reversed = reversedFlag != 0;
}
void SplineFit::MakeEllipseArc(const _FPOINT& centre, const _FPOINT& axis1, const _FPOINT& axis2,
                               const _FPOINT& start, const _FPOINT& end, const _FPOINT& on) {
  Set(*this, 21, {centre, axis1, axis2, start, end, on});
}

int AngleOutsideSweep(double a, double b, double c) {
  // The ends count as outside in both branches. For a = 1, c = 3, b = 2 gives 0 and b = 3 gives 1.
  // For a = 5, c = 1 the sweep runs on through zero, so b = 6 gives 0 and b = 4 gives 1.
  if (a < c) return b > a && b < c ? 0 : 1;
  return c <= b && b <= a ? 1 : 0;
}

BOOL SplineFit::Normalize() {
  if (!IsValid()) return FALSE;
  if (type == 12) {
    // The start point sets the radius and does not move; the end and the point between are pulled
    // to it along their rays.
    const double r = Dist(points[0], points[1]);
    points[2] = AtRadius(points[0], points[2], r);
    points[3] = AtRadius(points[0], points[3], r);
  } else if (type == 20 || type == 21) {
    // Mode 1 does not read its point argument, so points[1] is only a filler.
    AdjustAxes(1, points[1]);
  }
  return TRUE;
}

BOOL SplineFit::AdjustAxes(int mode, const _FPOINT& p) {
  if (mode < 0 || mode > 2 || points.empty()) return FALSE;
  const _FPOINT c = points[0];
  if (mode == 0) {
    // The centre stays at c, so a second call with the same p shifts the other points again.
    for (size_t i = 1; i < points.size(); ++i) {
      points[i].x += p.x - c.x;
      points[i].y += p.y - c.y;
    }
    return TRUE;
  }
  if (points.size() < 3) return FALSE;
  const double b = Dist(c, points[1]), e = Dist(c, points[2]);
  // Both lengths are divisors below, so an axis of no length leaves the record unchanged.
  if (!(b > 0) || !(e > 0)) return FALSE;
  const double f = Atan2Positive(points[1].x - c.x, points[1].y - c.y);
  const double g = Atan2Positive(points[2].x - c.x, points[2].y - c.y);
  const double s = g - f >= std::numbers::pi ? 1 : -1;
  if (mode == 1) {
    // A quarter turn of the first axis, scaled by e / b to keep the second one's length: centre
    // (0, 0), axes (2, 0) and (3, 4) give s = -1 and move the second to (0, 5).
    points[2].x = c.x + s * (e / b) * (points[1].y - c.y);
    points[2].y = c.y + s * (e / b) * -(points[1].x - c.x);
  } else {
    const _FPOINT q = points[2];
    points[1].x = c.x + s * (b / e) * -(q.y - c.y);
    points[1].y = c.y + s * (b / e) * (q.x - c.x);
  }
  // Points 3 on go onto the ellipse at their own parametric angle; its
  // rotation is the first axis's direction before the move (mode 2 turns
  // that axis, and the ellipse keeps the old rotation, as written).
  const double cr = std::cos(f), sr = std::sin(f);
  for (size_t i = 3; i < points.size(); ++i) {
    const double dx = points[i].x - c.x, dy = points[i].y - c.y;
    const double u = dx * cr + dy * sr, v = -dx * sr + dy * cr;
    // Dividing by the half axes turns the ellipse into a unit circle. With b = 4, e = 2 and no
    // rotation, the offset (4, 2) gives t = 45 degrees and lands near (2.83, 1.41).
    const double t = std::atan2(v / e, u / b);
    const double x = b * std::cos(t), y = e * std::sin(t);
    points[i].x = c.x + x * cr - y * sr;
    points[i].y = c.y + x * sr + y * cr;
  }
  return TRUE;
}

BOOL SplineFit::EqualizeRadii(int k) {
  // The loop touches index 3, hence at least four points; any after that are left alone.
  if (k < 0 || k >= GetCount() || GetCount() < 4) return FALSE;
  const double r = Dist(points[0], points[static_cast<size_t>(k)]);
  for (size_t i = 1; i <= 3; ++i) points[i] = AtRadius(points[0], points[i], r);
  return TRUE;
}

int SplineFit::GetCurve(HxArray<_FPOINT>& out, double spacing, int segments, int options) const {
  out.RemoveAll();
  std::vector<_FPOINT> line;
  const int rev = reversed ? 1 : 0;
  const std::vector<_FPOINT>& p = points;
  if (!IsValid()) return 0;
  int dir = 0;
  switch (type) {
    case 1:
    case 3: ResamplePolyline(p, line, spacing, segments, static_cast<unsigned>(options)); break;
    // Free curves of type 2 use a fixed parameter step; spacing, segments and options have no
    // effect on them.
    case 2: SamplePolylineByParam(p, line, 0.1); break;
    case 10: CirclePolylineFrom(p[0], Dist(p[0], p[1]), p[1], rev, segments, line); break;
    case 11: {
      _FPOINT centre;
      double r = 0;
      // When no centre is found the line stays empty and the result is 0.
      if (CircleCentre3P(p[0], p[1], p[2], centre, r)) CirclePolylineFrom(centre, r, p[0], rev, segments, line);
      break;
    }
    // The point between the ends is stored last in type 12, so it is passed out of storage order;
    // type 13 already has it in the middle.
    case 12: ArcPolyline3P(p[1], p[3], p[2], segments, line, dir); break;
    case 13: ArcPolyline3P(p[0], p[1], p[2], segments, line, dir); break;
    case 20: EllipsePolylineByAxes(p[0], p[1], p[2], p[3], rev, segments, line); break;
    case 21: EllipseArcPolyline(p[0], p[1], p[2], p[3], p[4], p[5], segments, line, dir); break;
    default: return 0;
  }
  for (const _FPOINT& q : line) out.Add(q);
  return out.GetSize();
}

int SplineFitMap::GetCurve(int arc, HxArray<_FPOINT>& out, double spacing, int segments, int options) const {
  // Emptied here as well, so an arc without a record does not leave earlier points in `out`.
  out.RemoveAll();
  // No time stamp is compared, so a stale record still yields its curve.
  const SplineFit* fit = Lookup(arc);
  return fit ? fit->GetCurve(out, spacing, segments, options) : 0;
}
