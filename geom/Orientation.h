// The orientation of three points, exact for every pair of finite doubles
// whose products do not overflow: a floating-point estimate, and where its
// error bound does not settle the sign, Shewchuk's adaptive expansion
// arithmetic ("Adaptive Precision Floating-Point Arithmetic and Fast Robust
// Geometric Predicates", 1997) until it does. Every decision of the geometry
// kernel on which side of a line a point lies is taken here.
#pragma once

#include "util/HxRecords.h"

// Twice the signed area of the triangle a, b, c: > 0 when c lies left of
// the directed line a->b (a, b, c counter-clockwise with y up), < 0 right,
// 0 exactly when the three points are collinear. The sign is exact; the
// magnitude is an approximation.
double Orient2d(double ax, double ay, double bx, double by, double cx, double cy);

inline double Orient2d(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  return Orient2d(a.x, a.y, b.x, b.y, c.x, c.y);
}

// The sign of Orient2d: 1 left (counter-clockwise), -1 right, 0 collinear.
inline int OrientationSign(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) {
  const double o = Orient2d(a, b, c);
  return o > 0 ? 1 : (o < 0 ? -1 : 0);
}
