// Counts how often a ray crosses a chain of segments (after GEOS's
// RayCrossingCounter): the ray from an origin in direction (dx, dy) crosses
// a segment strictly between its ends and strictly ahead of the origin. A ray
// that runs into a segment's end would count the vertex twice or not at all,
// so the origin is stepped aside by 0.1 * (dy, -dx) for the rest of the
// chain and the segment is asked again. Segments parallel to the ray never
// count. Feed segments in chain order: the step applies to all that follow.
#pragma once

#include <cstddef>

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
