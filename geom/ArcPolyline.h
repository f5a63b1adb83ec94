// Circular arcs, circles and ellipses as polylines, and the circle through
// three points. Angles are radians, counter-clockwise for y upwards. Every
// operation empties its output first.
//
// Direction request (by reference): -1 keeps the generated (counter-
// clockwise) order, 1 always reverses; any other value orders the points
// from the start over the middle to the end point and reports 1 when that
// needed a reversal (clockwise), -1 otherwise.
#pragma once

#include <vector>

#include "util/HxRecords.h"

int ArcToPolyline(const _FPOINT& centre, double radius, int segments, double start, double end,
                  std::vector<_FPOINT>& out);
// 3 and the points unchanged when collinear.
int ArcPolyline3P(const _FPOINT& s, const _FPOINT& m, const _FPOINT& e, int segments, std::vector<_FPOINT>& out,
                  int& direction);
// 1 with centre (x, y) and radius; 0 when collinear (|g| < 1e-10, absolute).
int CircleCentre3P(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, _FPOINT& centre, double& radius);
int CirclePolylineFrom(const _FPOINT& centre, double radius, const _FPOINT& start, int reverse, int segments,
                       std::vector<_FPOINT>& out);
int CirclePolyline(const _FPOINT& centre, double radius, int reverse, int segments, std::vector<_FPOINT>& out);
// 0 with an empty output when collinear.
int CirclePolylineThrough3P(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, int segments,
                            std::vector<_FPOINT>& out, int& direction);

// Ellipses: centre C, first-axis point A (length and direction of the first
// semi-axis), second-axis point B (only its distance is used).
int EllipsePolylineByAxes(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& start,
                          int reverse, int segments, std::vector<_FPOINT>& out);
int EllipseArcPolyline(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& start,
                       const _FPOINT& end, const _FPOINT& middle, int segments, std::vector<_FPOINT>& out,
                       int& direction);
int EllipseSweepPolyline(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, int segments, double t0,
                         double t1, std::vector<_FPOINT>& out);
// Parametric angle in [0, 2pi) of the ellipse point on the ray from C through P.
double EllipseParamAngle(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& p);
// From the direction of Q to that of P, counter-clockwise or clockwise.
int ArcBetweenPoints(const _FPOINT& centre, double radius, const _FPOINT& p, const _FPOINT& q, int clockwise,
                     int segments, std::vector<_FPOINT>& out);

// Caps explicit segment counts that come from data.
constexpr int kMaxArcSegments = 100000;
