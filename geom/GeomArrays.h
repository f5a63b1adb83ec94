// The forms of the geometry operations that take the engine's HxArray
// (the growable array of the utility library); each forwards to the form on
// std::vector or on a pointer and a count.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

// A forward declaration is enough here because FitParam is only passed by reference; code that
// creates one needs geom/FitParam.h.
struct FitParam;

// Copies the ring on every call. To test many points against one ring, convert it once and call
// the std::vector form.
int ClassifyPointInPolygon(const _FPOINT& p, const HxArray<_FPOINT>& ring);
int ClassifyLPointInPolygon(const _LPOINT& p, const HxArray<_LPOINT>& ring);
// Reads the points in place, so repeated calls cost no copying.
int RayCrossingParity(const _FPOINT& origin, double a, double b, const HxArray<_FPOINT>& points);
int WindingContains(const _FPOINT& p, const HxArray<_FPOINT>& ring);
int PointInPolygon(const _FPOINT& p, const HxArray<_FPOINT>& ring);
int SegmentCrossesRing(const _FPOINT& a, const _FPOINT& b, const HxArray<_FPOINT>& ring);
int SegmentCrossesLRing(const _FPOINT& a, const _FPOINT& b, const HxArray<_LPOINT>& ring);
// Appends to out instead of replacing it, and only when the result is -1, so several calls can
// collect their crossings in one array. out may be null to get just the result.
int AppendSegmentCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                       HxArray<_FPOINT>* out);
int PolylineVsPolygonParts(const HxArray<_FPOINT>& line, const HxArray<_FPOINT>& polygon,
                           const HxArray<int>& ends, int mode, int boundary);
int PolylineVsPolygon(const HxArray<_FPOINT>& line, const HxArray<_FPOINT>& polygon, int mode, int boundary);
// Replaces out, whatever the result.
int GetPartPoints(const HxArray<_FPOINT>& points, const HxArray<int>& ends, int k, HxArray<_FPOINT>& out);
double FPolygonSignedArea(const HxArray<_FPOINT>& ring);
// Returns the same signed value as FPolygonSignedArea.
double PolygonArea(const HxArray<_FPOINT>& ring);

int GetPointsBounds(const HxArray<_FPOINT>& points, _FRECT& box);
int GetLPointsBounds(const HxArray<_LPOINT>& points, RECT& rect);
int GetIntPointsBounds(const HxArray<POINT>& points, RECT& rect);

// The caller must make sure that points really holds count elements. They may lie in out's own
// storage.
int ClipPolygonToRect(const _FPOINT* points, int count, const _FRECT& box, HxArray<_FPOINT>& out);
int ClipPointsToRect(const HxArray<_FPOINT>& in, const _FRECT& box, HxArray<_FPOINT>& out);
int ClipLPolygonToRect(const _LPOINT* points, int count, const _FRECT& box, HxArray<_LPOINT>& out);
int ClipLPolygonToIntRect(const _LPOINT* points, int count, const RECT& rect, HxArray<_LPOINT>& out);
int ClipLPointsToIntRect(const HxArray<_LPOINT>& in, const RECT& rect, HxArray<_LPOINT>& out);

int ArcToPolyline(const _FPOINT& centre, double radius, int segments, double start, double end,
                  HxArray<_FPOINT>& out);
// segments comes before the two outputs; direction is passed by reference and cannot be left out.
int ArcPolyline3P(const _FPOINT& s, const _FPOINT& m, const _FPOINT& e, int segments, HxArray<_FPOINT>& out,
                  int& direction);
int CirclePolylineFrom(const _FPOINT& centre, double radius, const _FPOINT& start, int reverse, int segments,
                       HxArray<_FPOINT>& out);
// reverse and segments are both int, so swapping them still compiles. CirclePolylineFrom takes the
// same arguments with a start point ahead of these two.
int CirclePolyline(const _FPOINT& centre, double radius, int reverse, int segments, HxArray<_FPOINT>& out);
int CirclePolylineThrough3P(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, int segments,
                            HxArray<_FPOINT>& out, int& direction);
int EllipsePolylineByAxes(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& start, int reverse,
                          int segments, HxArray<_FPOINT>& out);
int EllipseArcPolyline(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& start,
                       const _FPOINT& end, const _FPOINT& middle, int segments, HxArray<_FPOINT>& out,
                       int& direction);
int EllipseSweepPolyline(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, int segments, double t0, double t1,
                         HxArray<_FPOINT>& out);
// Here too clockwise and segments are neighbouring ints, with clockwise first.
int ArcBetweenPoints(const _FPOINT& centre, double radius, const _FPOINT& p, const _FPOINT& q, int clockwise,
                     int segments, HxArray<_FPOINT>& out);

// A result of 0 means out was left as it was, so its old contents must not be taken for a new
// polyline. The two forms below behave alike.
int ShiftPolylineInSteps(const _FPOINT* pts, int n, double a, double b, HxArray<_FPOINT>& out, int flags);
int ShiftIntPolylineInSteps(const _LPOINT* pts, int n, double a, double b, HxArray<_LPOINT>& out, int flags);
int ShiftLPolylineInSteps(const POINT* pts, int n, double a, double b, HxArray<POINT>& out, int flags);

// out is replaced even when the result is 0, so a caller that needs its old points must keep a
// copy.
int SplinePolyline(const _FPOINT* pts, int n, HxArray<_FPOINT>& out, double tol, int steps);
int SplinePolylineArray(const HxArray<_FPOINT>& src, HxArray<_FPOINT>& out, double tol, int steps);
int ResamplePolyline(const HxArray<_FPOINT>& src, HxArray<_FPOINT>& out, double tol, int steps, unsigned flags);
int SamplePolylineByParam(const HxArray<_FPOINT>& src, HxArray<_FPOINT>& out, double step);

// residuals may be null. Otherwise its contents on entry are handed to the fit, and it is written
// back even when the result is 0.
int FitSimilarity(const HxArray<_FPOINT>& src, const HxArray<_FPOINT>& dst, FitParam& out,
                  HxArray<_FPOINT>* residuals, unsigned flags);
int FitAffine(const HxArray<_FPOINT>& src, const HxArray<_FPOINT>& dst, FitParam& out, HxArray<_FPOINT>* residuals,
              unsigned flags);
// in and out may be the same array.
int ConvexHull(const HxArray<_FPOINT>& in, HxArray<_FPOINT>& out, int sortByAngle);
int IsConvex(const HxArray<_FPOINT>& points);
// out must have room for four points; the compiler does not check the size of the array passed.
int AlignedInnerRect(const HxArray<_FPOINT>& corners, double dx, double dy, _FPOINT out[4]);

int OrientedBounds(const HxArray<_FPOINT>& points, double a, double b, _FPOINT corners[4]);
int OrientedBoundsL(const HxArray<_LPOINT>& points, double a, double b, _LPOINT corners[4]);
int OrientedInnerBox(const HxArray<_FPOINT>& polygon, double a, double b, _FPOINT corners[4]);
int OrientedInnerBoxL(const HxArray<_LPOINT>& polygon, double a, double b, _LPOINT corners[4]);
// out keeps its contents when the result is 0, as with the Shift functions. halfWidth and flags
// are both int, so mind their order.
int SmoothPolyline(const _FPOINT* points, int count, HxArray<_FPOINT>& out, int halfWidth, int flags);
int SmoothValues(const double* values, int count, HxArray<double>& out, int halfWidth, int flags);
