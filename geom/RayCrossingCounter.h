// Counts how often a ray crosses a chain of segments (after GEOS's
// RayCrossingCounter): the ray from an origin in direction (dx, dy) crosses
// a segment strictly between its ends and strictly ahead of the origin. A ray
// that runs into a segment's end would count the vertex twice or not at all,
// so the origin is stepped aside by 0.1 * (dy, -dx) for the rest of the
// chain and the segment is asked again. Segments parallel to the ray never
// count. Feed segments in chain order: the step applies to all that follow.
#pragma once

#include <cstddef>

#include "geom/Orientation.h"

class RayCrossingCounter {
public:
  RayCrossingCounter(double x, double y, double dx, double dy) : m_x(x), m_y(y), m_dx(dx), m_dy(dy) {}

  // The segment from (ex, ey) to (fx, fy).
  void CountSegment(double ex, double ey, double fx, double fy) {
    const double sx = fx - ex, sy = fy - ey;
    const double h = m_dx * sy - m_dy * sx;
    if (h == 0.0) return;
    double s = (m_dx * (m_y - ey) - m_dy * (m_x - ex)) / h;  // along the segment
    double t = (sx * (m_y - ey) - sy * (m_x - ex)) / h;      // along the ray
    if (t > 0.0 && (s == 0.0 || s == 1.0)) {
      m_x += 0.1 * m_dy;
      m_y -= 0.1 * m_dx;
      s = (m_dx * (m_y - ey) - m_dy * (m_x - ex)) / h;
      t = (sx * (m_y - ey) - sy * (m_x - ex)) / h;
    }
    if (s > 0.0 && s < 1.0 && t > 0.0) ++m_crossings;
  }
  template <class Point>
  void CountSegment(const Point& e, const Point& f) {
    CountSegment(e.x, e.y, f.x, f.y);
  }
  // Each segment between consecutive points of a chain (anything with .x and .y).
  template <class Point>
  void CountChain(const Point* points, size_t count) {
    for (size_t i = 0; i + 1 < count; ++i) CountSegment(points[i], points[i + 1]);
  }

  int Crossings() const { return m_crossings; }
  // Where the origin stands now (it moves when the ray met a segment's end).
  double OriginX() const { return m_x; }

private:
  double m_x, m_y;
  double m_dx, m_dy;
  int m_crossings = 0;
};

// The crossings of the ray with the chain points[0..count).
template <class Point>
int RayCrossings(double x, double y, double dx, double dy, const Point* points, size_t count) {
  RayCrossingCounter counter(x, y, dx, dy);
  counter.CountChain(points, count);
  return counter.Crossings();
}

// Where a point lies against a ring whose sides are given one by one, in any
// order, exactly. The ray from p toward +x (or, asked for, toward +y) counts
// the sides it crosses; whether it crosses one is the sign of Orient2d. A
// side rising across the ray's line holds its start and not its end, a
// falling one its end and not its start, so a ray through a vertex counts
// it once or twice as the ring passes or turns there. A side through p is
// not counted: OnBoundary() tells, and the count is then that of a point
// moved off p along the ray by less than any other side lies.
class RingLocator {
public:
  enum class Ray { kRight, kUp };
  explicit RingLocator(const _FPOINT& p, Ray ray = Ray::kRight) : m_up(ray == Ray::kUp), m_p(Turned(p.x, p.y)) {}

  template <class Point>
  void Side(const Point& from, const Point& to) {
    // The upward ray is the rightward one in the plane turned a quarter
    // clockwise ((x, y) -> (y, -x)): exact, and turning keeps orientation.
    const _FPOINT a = Turned(from.x, from.y), b = Turned(to.x, to.y), &p = m_p;
    if (a.x < p.x && b.x < p.x) return;
    if ((p.x == b.x && p.y == b.y) || (p.x == a.x && p.y == a.y)) {
      m_on = true;
      return;
    }
    if (a.y == p.y && b.y == p.y) {
      if ((a.x <= p.x && p.x <= b.x) || (b.x <= p.x && p.x <= a.x)) m_on = true;
      return;
    }
    if ((a.y > p.y && b.y <= p.y) || (b.y > p.y && a.y <= p.y)) {
      int side = OrientationSign(a, b, p);
      if (side == 0) {
        m_on = true;
        return;
      }
      if (b.y < a.y) side = -side;
      if (side > 0) ++m_crossings;
    }
  }

  bool OnBoundary() const { return m_on; }
  // The parity of the sides crossed, those through p left out.
  bool OddCrossings() const { return (m_crossings & 1) != 0; }
  // 1 inside, 0 on the boundary, -1 outside.
  int Location() const { return m_on ? 0 : OddCrossings() ? 1 : -1; }

private:
  _FPOINT Turned(double x, double y) const { return m_up ? _FPOINT(y, -x) : _FPOINT(x, y); }

  bool m_up;
  _FPOINT m_p;
  bool m_on = false;
  int m_crossings = 0;
};

// Where p lies against a closed ring (its last point repeats its first),
// exactly: 1 inside, 0 on the boundary, -1 outside (RingLocator's rule).
// Point is anything with .x and .y.
template <class Point>
int LocatePointInRing(const _FPOINT& p, const Point* ring, size_t count) {
  RingLocator at(p);
  for (size_t i = 0; i + 1 < count && !at.OnBoundary(); ++i) at.Side(ring[i], ring[i + 1]);
  return at.Location();
}
