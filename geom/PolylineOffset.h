// Shifting a polyline sideways: each segment moves along its normal by
// (a*uy, -b*ux) for unit direction (ux, uy) (the right-hand side for y
// upwards when a, b > 0), neighbours are joined again and the knots an
// inward shift ties into the line are cut out. The stepwise forms shift in
// several equal passes, each smaller than about half the mean segment length.
#pragma once

#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

enum : unsigned {
  OFFSET_KEEP_SHORT = 1,      // short-segment threshold D/5 instead of D/2
  OFFSET_NO_LOOPS = 2,        // no loop removal
  OFFSET_EXTEND_ENDS = 4,     // open lines: extend both ends by the shift
  OFFSET_NO_REVERSE_LOOPS = 8,  // closed lines: no second loop removal in reverse
};

// Most passes one stepwise shift makes; a larger shift uses larger steps.
constexpr int kMaxOffsetPasses = 1000;

// Number of points written, 0 on failure (output untouched).
int ShiftPolylineInSteps(const _FPOINT* pts, int n, double a, double b, std::vector<_FPOINT>& out, int flags);
int ShiftIntPolylineInSteps(const _LPOINT* pts, int n, double a, double b, std::vector<_LPOINT>& out,
                            int flags);
int ShiftLPolylineInSteps(const POINT* pts, int n, double a, double b, std::vector<POINT>& out, int flags);

// One pass. Removes short segments from points itself; 0 on failure.
int OffsetPolyline(std::vector<_FPOINT>& points, double a, double b, std::vector<_FPOINT>& out, unsigned flags);

// Crossing of the lines P1-P2 and Q1-Q2 (not the segments): t along P from
// P1, u along Q from Q2. 0 for shared ends or |m| < 1e-10.
int OffsetLineIntersect(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& q1, const _FPOINT& q2, _FPOINT& out,
                        double* t = nullptr, double* u = nullptr);
// (to - from) / length, (0, 0) when the length is not positive.
_FPOINT UnitVectorTo(const _FPOINT& from, const _FPOINT& to);

// The segment whose line the points lie nearest to (sum of normal distances
// over its length); 0 for fewer than 3 points.
int DominantDirection(const std::vector<_FPOINT>& points, int& index, _FPOINT& direction);
// Distance from P to the line AB along the normal v; 1e30 when they do not meet.
double DistanceAlongNormal(const _FPOINT& v, const _FPOINT& a, const _FPOINT& b, const _FPOINT& p);
// Makes segments within tol of the direction (or of its normal) exactly
// parallel (perpendicular) to it; direction null uses DominantDirection.
int RectifyPolyline(const std::vector<_FPOINT>& src, const _FPOINT* direction, double angleTol,
                    std::vector<_FPOINT>& out);
