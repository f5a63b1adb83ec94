/*
 * Turns circles, ellipses and arcs of them into lists of points. The callers work out start and
 * end angles, with ChooseSweep picking the range when a middle point decides it; ArcToPolyline or
 * EllipseSweepPolyline then steps through that range. Ranges built here ascend, so points come out
 * counterclockwise (y up) and are reversed afterwards where the other sense is wanted. The
 * functions that fill a list clear it first and return its number of points.
 */
#include "geom/ArcPolyline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "geom/Angle.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Automatic count: one segment per degree of sweep, 16..1440.
int AutoSegments(int requested, double sweep) {
  // Rounds to the nearest whole degree: a sweep of pi/2 gives 90.
  double d = std::trunc(360.0 * std::fabs(sweep) / kTwoPi + 0.5);
  int degrees = d < 1440.0 ? static_cast<int>(d) : 1440;  // also when the sweep is not a number
  // The size of the request, in a wider type: the most negative int has no int of its size.
  const long long asked = std::llabs(static_cast<long long>(requested));
  // A request can raise the count of degrees but not lower it: over a quarter turn, -200 gives 200
  // and 5 gives 90.
  int n = static_cast<int>(std::min<long long>(std::max<long long>(asked, degrees), 1440));
  return std::clamp(n, 16, 1440);
}

// A range with from below to; reversed means that the path from start to end runs down it, from to
// back to from.
struct Sweep {
  double from, to;
  bool reversed;
};

// Chooses the arc from ts over tm to te (angles in [0, 2pi)).
Sweep ChooseSweep(double ts, double tm, double te) {
  // Equal start and end angles mean a full turn, wherever tm lies.
  if (te == ts) return Sweep{ts, ts + kTwoPi, false};
  if (te > ts) {
    if (ts <= tm && tm <= te) return Sweep{ts, te, false};
    // tm is outside the direct range, so the arc passes through angle 0. With ts = 1, te = 2 and
    // tm = 4 the range is -4.28 to 1, which holds tm as -2.28.
    return Sweep{te - kTwoPi, ts, true};
  }
  if (te <= tm && tm <= ts) return Sweep{te, ts, true};
  return Sweep{ts - kTwoPi, te, false};
}

// direction is both request and answer: -1 keeps the counterclockwise order, 1 forces clockwise,
// and another value, such as 0, follows the caller's points and is overwritten with the sense
// found. Reusing the variable for a second arc therefore forces the first arc's sense on it.
void ApplyDirection(std::vector<_FPOINT>& out, bool reversed, int& direction) {
  if (direction == -1) return;
  if (direction == 1) {
    std::reverse(out.begin(), out.end());
    return;
  }
  if (reversed) {
    std::reverse(out.begin(), out.end());
    direction = 1;
  } else {
    direction = -1;
  }
}

double AngleAbout(const _FPOINT& c, const _FPOINT& p) { return Atan2Positive(p.x - c.x, p.y - c.y); }

struct EllipseAxes {
  double a, b, theta;
};

// b gives only a length: the second axis is taken at right angles to the first, whatever direction
// b lies in.
EllipseAxes AxesOf(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b) {
  return EllipseAxes{std::hypot(a.x - c.x, a.y - c.y), std::hypot(b.x - c.x, b.y - c.y), AngleAbout(c, a)};
}

}  // namespace

int ArcToPolyline(const _FPOINT& centre, double radius, int segments, double start, double end,
                  std::vector<_FPOINT>& out) {
  out.clear();
  // Requests from 8 up are taken as they are, up to the cap; lower ones, negative included, go to
  // the automatic count.
  int n = segments >= 8 ? std::min(segments, kMaxArcSegments) : AutoSegments(segments, end - start);
  double step = (end - start) / n;
  for (int i = 0; i <= n; ++i) {
    double angle = start + step * i;
    _FPOINT p(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), 0.0);
    // Repeated points are dropped, so the list can be shorter than n + 1; a zero radius leaves one
    // point.
    if (i > 0 && p == out.back()) continue;
    out.push_back(p);
  }
  return static_cast<int>(out.size());
}

int CircleCentre3P(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, _FPOINT& centre, double& radius) {
  double a = p0.x, b = p0.y, c = p1.x, d = p1.y, e = p2.x, f = p2.y;
  // Twice the signed area of the triangle, and the determinant of the two bisector equations
  // solved below. Near zero the points are in line or coincide, and centre and radius stay unset.
  // For (0, 0), (2, 0), (0, 2) it is 4 and the centre is (1, 1).
  double g = (c - a) * (f - b) - (e - a) * (d - b);
  if (std::fabs(g) < 1e-10) return 0;
  double h = c * c + d * d - a * a - b * b;
  double l = e * e + f * f - a * a - b * b;
  centre.x = (h * (f - b) - l * (d - b)) / g / 2;
  centre.y = (l * (c - a) - h * (e - a)) / g / 2;
  radius = std::hypot(a - centre.x, b - centre.y);
  return 1;
}

int ArcPolyline3P(const _FPOINT& s, const _FPOINT& m, const _FPOINT& e, int segments, std::vector<_FPOINT>& out,
                  int& direction) {
  out.clear();
  _FPOINT c;
  double r;
  if (!CircleCentre3P(s, m, e, c, r)) {
    // Without a circle the three points themselves are the line, and direction is left as it came.
    out = {s, m, e};
    return 3;
  }
  Sweep sw = ChooseSweep(AngleAbout(c, s), AngleAbout(c, m), AngleAbout(c, e));
  int count = ArcToPolyline(c, r, segments, sw.from, sw.to, out);
  ApplyDirection(out, sw.reversed, direction);
  return count;
}

int CirclePolylineThrough3P(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, int segments,
                            std::vector<_FPOINT>& out, int& direction) {
  out.clear();
  _FPOINT c;
  double r;
  if (!CircleCentre3P(p0, p1, p2, c, r)) return 0;
  double ts = AngleAbout(c, p0);
  // Used only for its sense; the ring itself is a full turn that begins and ends at p0.
  Sweep sw = ChooseSweep(ts, AngleAbout(c, p1), AngleAbout(c, p2));
  int count = ArcToPolyline(c, r, segments, ts, ts + kTwoPi, out);
  ApplyDirection(out, sw.reversed, direction);
  return count;
}

int CirclePolylineFrom(const _FPOINT& centre, double radius, const _FPOINT& start, int reverse, int segments,
                       std::vector<_FPOINT>& out) {
  // start gives only the direction and need not lie on the circle; at the centre itself it gives
  // 3pi/2.
  double a = VectorAngle(start.x - centre.x, start.y - centre.y);
  int count = ArcToPolyline(centre, radius, segments, a, a + kTwoPi, out);
  if (reverse) std::reverse(out.begin(), out.end());
  return count;
}

int CirclePolyline(const _FPOINT& centre, double radius, int reverse, int segments, std::vector<_FPOINT>& out) {
  return CirclePolylineFrom(centre, radius, _FPOINT(centre.x + radius, centre.y), reverse, segments, out);
}

int EllipseSweepPolyline(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, int segments, double t0,
                         double t1, std::vector<_FPOINT>& out) {
  EllipseAxes ax = AxesOf(c, a, b);
  // Unlike ArcToPolyline, the size of a negative request is ignored here.
  int n = segments < 8 ? AutoSegments(0, t1 - t0) : std::min(segments, kMaxArcSegments);
  double step = (t1 - t0) / n;
  double ct = std::cos(ax.theta), st = std::sin(ax.theta);
  out.clear();
  out.reserve(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    double t = t0 + step * i;
    double u = ax.a * std::cos(t), v = ax.b * std::sin(t);
    // c is read until the last point, so it must not be an element of out. No point is dropped:
    // the list holds n + 1.
    out.emplace_back(u * ct - v * st + c.x, u * st + v * ct + c.y, c.z);
  }
  return static_cast<int>(out.size());
}

double EllipseParamAngle(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& p) {
  EllipseAxes ax = AxesOf(c, a, b);
  double dx = p.x - c.x, dy = p.y - c.y;
  double ct = std::cos(ax.theta), st = std::sin(ax.theta);
  double u = dx * ct + dy * st, v = -dx * st + dy * ct;
  // The same angle as atan2(v / b, u / a), but without dividing by an axis that may be zero. It is
  // the ellipse's parameter, not the direction seen from the centre.
  return Atan2Positive(u * ax.b, v * ax.a);
}

int EllipsePolylineByAxes(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& start,
                          int reverse, int segments, std::vector<_FPOINT>& out) {
  double t0 = EllipseParamAngle(c, a, b, start);
  int count = EllipseSweepPolyline(c, a, b, segments, t0, t0 + kTwoPi, out);
  if (reverse) std::reverse(out.begin(), out.end());
  return count;
}

int EllipseArcPolyline(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& start,
                       const _FPOINT& end, const _FPOINT& middle, int segments, std::vector<_FPOINT>& out,
                       int& direction) {
  Sweep sw = ChooseSweep(EllipseParamAngle(c, a, b, start), EllipseParamAngle(c, a, b, middle),
                         EllipseParamAngle(c, a, b, end));
  int count = EllipseSweepPolyline(c, a, b, segments, sw.from, sw.to, out);
  ApplyDirection(out, sw.reversed, direction);
  return count;
}

int ArcBetweenPoints(const _FPOINT& centre, double radius, const _FPOINT& p, const _FPOINT& q, int clockwise,
                     int segments, std::vector<_FPOINT>& out) {
  double c = AngleAbout(centre, p), d = AngleAbout(centre, q);
  out.clear();
  // A NaN angle would otherwise yield a line of NaN points.
  if (!std::isfinite(c) || !std::isfinite(d)) return 0;
  int count;
  if (std::fabs(c - d) < 1e-20) {
    count = ArcToPolyline(centre, radius, segments, c, c + kTwoPi, out);
    if (clockwise) std::reverse(out.begin(), out.end());
  } else if (clockwise) {
    if (c > d)
      while (!(d > c + 1e-10)) d += kTwoPi;
    // Both branches give a line from q to p; clockwise chooses the way round. With p at 0 and q at
    // pi/2, this one gives the quarter turn, reversed to start at q, and the other raises c to 2pi
    // and gives the remaining three quarters.
    count = ArcToPolyline(centre, radius, segments, c, d, out);
    std::reverse(out.begin(), out.end());
  } else {
    if (c < d)
      while (!(c > d + 1e-10)) c += kTwoPi;
    count = ArcToPolyline(centre, radius, segments, d, c, out);
  }
  return count;
}
