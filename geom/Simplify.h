// Thinning polylines within a tolerance. All three write into a caller's
// buffer of at least count points, which may be the source itself.
//  - SimplifyPolyline: one forward pass keeping input vertices while a
//    direction cone from the last kept vertex reaches every later point.
//  - ReducePolyline: runs that fit into a strip of twice the tolerance
//    become the centre line of the narrowest such strip (new vertices).
//  - SimplifyPolylineDP: Douglas-Peucker, keeping input vertices.
#pragma once

#include <vector>

#include "util/HxRecords.h"

// Count in dst; 0 when count < 2; -1 when working memory cannot be had.
int SimplifyPolyline(const _FPOINT* src, int count, double tol, _FPOINT* dst);
// Count in dst (at least 2), 0 when fewer remain; -1 without memory.
int ReducePolyline(const _FPOINT* src, int count, double tol, _FPOINT* dst);
int SimplifyPolylineDP(const _FPOINT* src, int count, double tol, _FPOINT* dst);
int SimplifyPolylineDPToList(const _FPOINT* src, int count, double tol, std::vector<_FPOINT>& list);

// Directions from O under which the circle of radius tol about O + (dx, dy)
// is seen: 1 with [lo, hi] (wrapping through 0 when hi <= lo), 0 for
// tol < 1e-13 (lo = hi = direction), -1 inside the circle (full turn).
int ToleranceCone(double dx, double dy, double& lo, double& hi, double tol);
double SegmentDistanceSq(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p);
inline double PointDistanceSq(const _FPOINT& a, const _FPOINT& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}
