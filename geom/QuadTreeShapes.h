// Circles, boxes and tests shared by the concrete quad trees.
#pragma once

#include "util/HxRecords.h"

struct QuadCircle {
  _FPOINT centre;
  double radius = 0.0;
  _FRECT Square() const {
    return _FRECT(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
  }
};

double Distance2D(const _FPOINT& a, const _FPOINT& b);
int PointsWithin(const _FPOINT& a, const _FPOINT& b, double tol);
QuadCircle SegmentCircle(const _FPOINT& a, const _FPOINT& b);
QuadCircle TriangleBoxCircle(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);
QuadCircle TriangleCentroidCircle(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);
int CircleTouchesBox(const QuadCircle& circle, const _FRECT& box);
// The bare (x, y, radius) form: the square test alone, also for radius 0.
int CircleTouchesBox(double x, double y, double radius, const _FRECT& box);
int CirclesOverlap(const QuadCircle& c1, const QuadCircle& c2);
// 2 strictly inside, 1 touching within 1e-10, 0 apart.
int SquareInCell(const _FRECT& box, const _FPOINT& centre, double r);
// A vertical segment gives 0 (its slope is not finite).
int PointOnSegment(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p);
_FRECT BoxOfPoints(const _FPOINT& a, const _FPOINT& b);
// The box of n >= 1 points.
_FRECT BoundsOfPoints(const _FPOINT* pts, int n);
