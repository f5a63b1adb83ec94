/*
 * Reduces segments and triangles to circles or boxes and tests these against tree cells and one
 * another. Tests of a circle against a cell use the square around it and the tree's fixed
 * tolerance, so they are coarse filters: a circle can pass near a cell's corner without reaching
 * it. Distances and boxes use x and y only.
 */
#include "geom/QuadTreeShapes.h"

#include <algorithm>
#include <cmath>

#include "geom/QuadTreeBase.h"

double Distance2D(const _FPOINT& a, const _FPOINT& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Each axis is tested alone, so with tol 1 the points (0, 0) and (1, 1) match although they are
// 1.41 apart.
int PointsWithin(const _FPOINT& a, const _FPOINT& b, double tol) {
  return (tol >= std::fabs(a.x - b.x) && tol >= std::fabs(a.y - b.y)) ? 1 : 0;
}

QuadCircle SegmentCircle(const _FPOINT& a, const _FPOINT& b) {
  QuadCircle c;
  c.centre = _FPOINT((a.x + b.x) / 2, (a.y + b.y) / 2, 0);
  c.radius = Distance2D(a, c.centre);
  return c;
}

QuadCircle TriangleBoxCircle(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  double x1 = std::min({a.x, b.x, c.x}), y1 = std::min({a.y, b.y, c.y});
  double x2 = std::max({a.x, b.x, c.x}), y2 = std::max({a.y, b.y, c.y});
  QuadCircle q;
  q.centre = _FPOINT((x1 + x2) / 2, (y1 + y2) / 2, 0);
  q.radius = Distance2D(_FPOINT(x1, y1), q.centre);
  return q;
}

QuadCircle TriangleCentroidCircle(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  QuadCircle q;
  q.centre = _FPOINT((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, 0);
  // The farthest corner sets the radius, so the circle holds the whole triangle.
  q.radius = std::max({Distance2D(a, q.centre), Distance2D(b, q.centre), Distance2D(c, q.centre)});
  return q;
}

int CircleTouchesBox(const QuadCircle& circle, const _FRECT& box) {
  if (circle.radius == 0.0) return PointOutcodeEps(circle.centre, box) == 0 ? 1 : 0;
  return RectOutcodeEps(circle.Square(), box) == 0 ? 1 : 0;
}

int CircleTouchesBox(double x, double y, double radius, const _FRECT& box) {
  return RectOutcodeEps(_FRECT(x - radius, y - radius, x + radius, y + radius), box) == 0 ? 1 : 0;
}

// Circles that just touch do not overlap, nor do two of radius 0 at the same point.
int CirclesOverlap(const QuadCircle& c1, const QuadCircle& c2) {
  return Distance2D(c1.centre, c2.centre) < c1.radius + c2.radius ? 1 : 0;
}

int SquareInCell(const _FRECT& box, const _FPOINT& c, double r) {
  // Strict on all four sides: a square sharing an edge with the box is not fully inside and falls
  // to the touch test.
  if (box.x1 < c.x - r && box.x2 > c.x + r && box.y1 < c.y - r && box.y2 > c.y + r) return 2;
  return RectOutcodeEps(_FRECT(c.x - r, c.y - r, c.x + r, c.y + r), box) == 0 ? 1 : 0;
}

_FRECT BoxOfPoints(const _FPOINT& a, const _FPOINT& b) {
  return _FRECT(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

int PointOnSegment(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p) {
  // Equal slopes alone would accept the whole line through a and b; the box limits p to the
  // segment.
  if (PointOutcodeEps(p, BoxOfPoints(a, b)) != 0) return 0;
  double d = std::fabs((b.y - a.y) / (b.x - a.x) - (p.y - a.y) / (p.x - a.x));
  return d <= 1e-10 ? 1 : 0;  // NaN (vertical segment) compares false
}

_FRECT BoundsOfPoints(const _FPOINT* pts, int n) {
  // Starting from the first point instead of zeros keeps the origin out of the box.
  _FRECT b(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
  for (int i = 1; i < n; ++i) {
    b.x1 = std::min(b.x1, pts[i].x), b.y1 = std::min(b.y1, pts[i].y);
    b.x2 = std::max(b.x2, pts[i].x), b.y2 = std::max(b.y2, pts[i].y);
  }
  return b;
}
