// Overlap tests between symbol items: segments crossing with a rounding
// tolerance and an excluded point, point-to-segment distance, point in
// polygon, and the pairwise tests of polylines, circle groups and polygons.
// Coordinates are rounded to multiples of `unit` (one map unit, or 1 mm on
// the sheet when that is smaller, as in a frame in degrees).
#pragma once

#include "geom/Outcode.h"
#include "render/sym/SymItems.h"

int RectsApart(const _FRECT& a, const _FRECT& b);
int RoundedOutcode(const _FPOINT& p, const _FRECT& box, double unit = 1.0);
int SegmentsCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, const _FPOINT* ex,
                  double unit = 1.0);
int ExtendedSegmentsCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, const _FPOINT* ex,
                          double e1, double e2, double unit = 1.0);
double PointSegmentDistance(double px, double py, double x1, double y1, double x2, double y2, double* ox, double* oy,
                            int clamp);
int IsPointInside(const _FPOINT& p, const _FPOINT* pts, int n);

int OverlapsArcArc(const _SYMARC& a, const _SYMARC& b, double f, const _FPOINT* ex, double unit);
int OverlapsArcPnt(const _SYMARC& a, const _SYMPNT& p, double f);
int OverlapsArcPol(const _SYMARC& a, const _SYMPOL& p, const _FPOINT* ex, double unit);
int OverlapsPntPnt(const _SYMPNT& a, const _SYMPNT& b, double f);
int OverlapsPntPol(const _SYMPNT& a, const _SYMPOL& p);
int OverlapsPolPol(const _SYMPOL& a, const _SYMPOL& b, const _FPOINT* ex, double unit);
