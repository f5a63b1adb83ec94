/*
 * Lets callers that hold their points in HxArray use geometry routines written for std::vector or
 * for a pointer and a count. Input arrays are either copied into temporary vectors or read in
 * place through their data pointer. Output lists are gathered in a temporary vector that then
 * replaces the contents of the caller's array, for some functions only when the routine returns
 * nonzero; one function instead appends a single point. The routine's result is passed back
 * unchanged, and no state is kept between calls.
 */
#include "geom/GeomArrays.h"

#include <algorithm>
#include <vector>

#include "geom/ArcPolyline.h"
#include "geom/Bounds.h"
#include "geom/ClipPolygon.h"
#include "geom/ConvexHull.h"
#include "geom/FitParam.h"
#include "geom/OrientedBox.h"
#include "geom/PointInPolygon.h"
#include "geom/PolygonArea.h"
#include "geom/PolylineOffset.h"
#include "geom/PolylineVsPolygon.h"
#include "geom/QuadCornerMap.h"
#include "geom/SegmentCross.h"
#include "geom/Spline.h"

namespace {

// Copies an array into a vector. The argument type also picks the overload: wrapped in V(), a call
// goes to the std::vector form of the same name, whereas passing the HxArray itself would make the
// wrapper call itself without end.
template <class T>
std::vector<T> V(const HxArray<T>& a) {
  // An empty array gives two equal pointers and so an empty vector.
  return std::vector<T>(a.GetData(), a.GetData() + a.GetSize());
}

// Replaces the whole contents of a; an empty v leaves it with size 0.
template <class T>
void Put(HxArray<T>& a, const std::vector<T>& v) {
  // The size has to be set before the copy, because std::copy writes through the data pointer and
  // does not grow the array.
  a.SetSize(static_cast<typename HxArray<T>::INDEX>(v.size()));
  std::copy(v.begin(), v.end(), a.GetData());
}

// Runs fn into a vector and copies the result into out.
template <class T, class Fn>
int Into(HxArray<T>& out, Fn fn) {
  // fn fills this vector and out is not resized until fn has returned, so fn may still read from
  // out's own storage. That lets a caller pass one array as both source and result.
  std::vector<T> v;
  int r = fn(v);
  // Runs whatever r is: after a failure out holds what fn left in v, which is nothing if it added
  // no elements.
  Put(out, v);
  return r;
}

// As Into, leaving out untouched when fn fails.
template <class T, class Fn>
int IntoOnSuccess(HxArray<T>& out, Fn fn) {
  std::vector<T> v;
  int r = fn(v);
  // Every nonzero r counts as success, negative values included.
  if (r) Put(out, v);
  return r;
}

}  // namespace

int ClassifyPointInPolygon(const _FPOINT& p, const HxArray<_FPOINT>& ring) { return ClassifyPointInPolygon(p, V(ring)); }
int ClassifyLPointInPolygon(const _LPOINT& p, const HxArray<_LPOINT>& ring) {
  return ClassifyLPointInPolygon(p, V(ring));
}
int RayCrossingParity(const _FPOINT& o, double a, double b, const HxArray<_FPOINT>& pts) {
  // Reads the points in place. The pointer form has a name of its own, so no V() is needed to
  // steer the call.
  return RayCrossingParityArray(o, a, b, pts.GetData(), static_cast<int>(pts.GetSize()));
}
int WindingContains(const _FPOINT& p, const HxArray<_FPOINT>& ring) { return WindingContains(p, V(ring)); }
int PointInPolygon(const _FPOINT& p, const HxArray<_FPOINT>& ring) { return PointInPolygon(p, V(ring)); }
int SegmentCrossesRing(const _FPOINT& a, const _FPOINT& b, const HxArray<_FPOINT>& ring) {
  return SegmentCrossesRing(a, b, V(ring));
}
int SegmentCrossesLRing(const _FPOINT& a, const _FPOINT& b, const HxArray<_LPOINT>& ring) {
  return SegmentCrossesLRing(a, b, V(ring));
}
int AppendSegmentCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, HxArray<_FPOINT>* out) {
  _FPOINT p;
  int r = SegmentCrossPoint(a, b, c, d, &p);
  // Only the result -1 adds p. A null out skips the adding but not the test, and the result is
  // returned either way.
  if (r == -1 && out) out->Add(p);
  return r;
}
int PolylineVsPolygonParts(const HxArray<_FPOINT>& line, const HxArray<_FPOINT>& polygon, const HxArray<int>& ends,
                           int mode, int boundary) {
  return PolylineVsPolygonParts(V(line), V(polygon), V(ends), mode, boundary);
}
int PolylineVsPolygon(const HxArray<_FPOINT>& line, const HxArray<_FPOINT>& polygon, int mode, int boundary) {
  return PolylineVsPolygon(V(line), V(polygon), mode, boundary);
}
int GetPartPoints(const HxArray<_FPOINT>& points, const HxArray<int>& ends, int k, HxArray<_FPOINT>& out) {
  // The inputs are converted inside the lambda, before out is written, so out may be the same
  // array as points.
  return Into(out, [&](std::vector<_FPOINT>& v) { return GetPartPoints(V(points), V(ends), k, v); });
}
double FPolygonSignedArea(const HxArray<_FPOINT>& ring) {
  return PolygonAreaArray(ring.GetData(), static_cast<int>(ring.GetSize()));
}
// Takes no absolute value, so a negative area reaches the caller as it is.
double PolygonArea(const HxArray<_FPOINT>& ring) { return FPolygonSignedArea(ring); }

int GetPointsBounds(const HxArray<_FPOINT>& points, _FRECT& box) { return GetPointsBounds(V(points), box); }
int GetLPointsBounds(const HxArray<_LPOINT>& points, RECT& rect) { return GetLPointsBounds(V(points), rect); }
int GetIntPointsBounds(const HxArray<POINT>& points, RECT& rect) { return GetIntPointsBounds(V(points), rect); }

int ClipPolygonToRect(const _FPOINT* points, int count, const _FRECT& box, HxArray<_FPOINT>& out) {
  // v is a std::vector, so the inner call resolves to the vector overload; handing on out would
  // come back to this function.
  return Into(out, [&](std::vector<_FPOINT>& v) { return ClipPolygonToRect(points, count, box, v); });
}
int ClipPointsToRect(const HxArray<_FPOINT>& in, const _FRECT& box, HxArray<_FPOINT>& out) {
  // in is read through a raw pointer, yet it may be the same array as out, since the pointer form
  // clips into a temporary first.
  return ClipPolygonToRect(in.GetData(), static_cast<int>(in.GetSize()), box, out);
}
int ClipLPolygonToRect(const _LPOINT* points, int count, const _FRECT& box, HxArray<_LPOINT>& out) {
  return Into(out, [&](std::vector<_LPOINT>& v) { return ClipLPolygonToRect(points, count, box, v); });
}
int ClipLPolygonToIntRect(const _LPOINT* points, int count, const RECT& rect, HxArray<_LPOINT>& out) {
  return Into(out, [&](std::vector<_LPOINT>& v) { return ClipLPolygonToIntRect(points, count, rect, v); });
}
int ClipLPointsToIntRect(const HxArray<_LPOINT>& in, const RECT& rect, HxArray<_LPOINT>& out) {
  return ClipLPolygonToIntRect(in.GetData(), static_cast<int>(in.GetSize()), rect, out);
}

int ArcToPolyline(const _FPOINT& c, double r, int n, double s, double e, HxArray<_FPOINT>& out) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return ArcToPolyline(c, r, n, s, e, v); });
}
int ArcPolyline3P(const _FPOINT& s, const _FPOINT& m, const _FPOINT& e, int n, HxArray<_FPOINT>& out, int& dir) {
  // Unlike the points, dir is not buffered: the inner routine gets the caller's own variable, so
  // what it writes there is seen whatever the result.
  return Into(out, [&](std::vector<_FPOINT>& v) { return ArcPolyline3P(s, m, e, n, v, dir); });
}
int CirclePolylineFrom(const _FPOINT& c, double r, const _FPOINT& s, int rev, int n, HxArray<_FPOINT>& out) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return CirclePolylineFrom(c, r, s, rev, n, v); });
}
int CirclePolyline(const _FPOINT& c, double r, int rev, int n, HxArray<_FPOINT>& out) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return CirclePolyline(c, r, rev, n, v); });
}
int CirclePolylineThrough3P(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, int n, HxArray<_FPOINT>& out,
                            int& dir) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return CirclePolylineThrough3P(p0, p1, p2, n, v, dir); });
}
int EllipsePolylineByAxes(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& s, int rev, int n,
                          HxArray<_FPOINT>& out) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return EllipsePolylineByAxes(c, a, b, s, rev, n, v); });
}
int EllipseArcPolyline(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, const _FPOINT& s, const _FPOINT& e,
                       const _FPOINT& m, int n, HxArray<_FPOINT>& out, int& dir) {
  // Six arguments share the type _FPOINT, so the compiler cannot catch two that are swapped; the
  // order has to match the vector form.
  return Into(out, [&](std::vector<_FPOINT>& v) { return EllipseArcPolyline(c, a, b, s, e, m, n, v, dir); });
}
int EllipseSweepPolyline(const _FPOINT& c, const _FPOINT& a, const _FPOINT& b, int n, double t0, double t1,
                         HxArray<_FPOINT>& out) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return EllipseSweepPolyline(c, a, b, n, t0, t1, v); });
}
int ArcBetweenPoints(const _FPOINT& c, double r, const _FPOINT& p, const _FPOINT& q, int cw, int n,
                     HxArray<_FPOINT>& out) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return ArcBetweenPoints(c, r, p, q, cw, n, v); });
}

int ShiftPolylineInSteps(const _FPOINT* pts, int n, double a, double b, HxArray<_FPOINT>& out, int flags) {
  // On a result of 0 the caller keeps its previous points, whereas the arc functions above replace
  // theirs in every case.
  return IntoOnSuccess(out, [&](std::vector<_FPOINT>& v) { return ShiftPolylineInSteps(pts, n, a, b, v, flags); });
}
int ShiftIntPolylineInSteps(const _LPOINT* pts, int n, double a, double b, HxArray<_LPOINT>& out, int flags) {
  return IntoOnSuccess(out, [&](std::vector<_LPOINT>& v) { return ShiftIntPolylineInSteps(pts, n, a, b, v, flags); });
}
int ShiftLPolylineInSteps(const POINT* pts, int n, double a, double b, HxArray<POINT>& out, int flags) {
  return IntoOnSuccess(out, [&](std::vector<POINT>& v) { return ShiftLPolylineInSteps(pts, n, a, b, v, flags); });
}

int SplinePolyline(const _FPOINT* pts, int n, HxArray<_FPOINT>& out, double tol, int steps) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return SplinePolyline(pts, n, v, tol, steps); });
}
int SplinePolylineArray(const HxArray<_FPOINT>& src, HxArray<_FPOINT>& out, double tol, int steps) {
  // Passes on the array's own storage. If src and out are one array the pointer stays good during
  // the computation, because out is resized only afterwards.
  return SplinePolyline(src.GetData(), static_cast<int>(src.GetSize()), out, tol, steps);
}
int ResamplePolyline(const HxArray<_FPOINT>& src, HxArray<_FPOINT>& out, double tol, int steps, unsigned flags) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return ResamplePolyline(V(src), v, tol, steps, flags); });
}
int SamplePolylineByParam(const HxArray<_FPOINT>& src, HxArray<_FPOINT>& out, double step) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return SamplePolylineByParam(V(src), v, step); });
}

int FitSimilarity(const HxArray<_FPOINT>& src, const HxArray<_FPOINT>& dst, FitParam& out,
                  HxArray<_FPOINT>* residuals, unsigned flags) {
  // The caller's current residuals go in as the starting contents, so if the fit leaves res alone,
  // three residuals on entry are the same three on return.
  std::vector<_FPOINT> res = residuals ? V(*residuals) : std::vector<_FPOINT>();
  // Without residuals the fit gets a null pointer rather than an empty vector.
  int r = FitSimilarity(V(src), V(dst), out, residuals ? &res : nullptr, flags);
  // Written back whatever r is; r alone tells the caller whether the fit succeeded.
  if (residuals) Put(*residuals, res);
  return r;
}
int FitAffine(const HxArray<_FPOINT>& src, const HxArray<_FPOINT>& dst, FitParam& out, HxArray<_FPOINT>* residuals,
              unsigned flags) {
  // The residuals are handled as in FitSimilarity: seeded from the caller, then copied back after
  // the fit.
  std::vector<_FPOINT> res = residuals ? V(*residuals) : std::vector<_FPOINT>();
  int r = FitAffine(V(src), V(dst), out, residuals ? &res : nullptr, flags);
  if (residuals) Put(*residuals, res);
  return r;
}
int ConvexHull(const HxArray<_FPOINT>& in, HxArray<_FPOINT>& out, int sortByAngle) {
  return Into(out, [&](std::vector<_FPOINT>& v) { return ConvexHull(V(in), v, sortByAngle); });
}
int IsConvex(const HxArray<_FPOINT>& points) {
  return IsConvexPoints(points.GetData(), static_cast<int>(points.GetSize()));
}
int AlignedInnerRect(const HxArray<_FPOINT>& corners, double dx, double dy, _FPOINT out[4]) {
  return AlignedInnerRect(V(corners), dx, dy, out);
}

int OrientedBounds(const HxArray<_FPOINT>& points, double a, double b, _FPOINT c[4]) {
  // Despite its [4], c is a plain pointer, and the corners go straight to the caller's storage
  // with no temporary between.
  return OrientedBounds(V(points), a, b, c);
}
int OrientedBoundsL(const HxArray<_LPOINT>& points, double a, double b, _LPOINT c[4]) {
  return OrientedBoundsL(V(points), a, b, c);
}
int OrientedInnerBox(const HxArray<_FPOINT>& polygon, double a, double b, _FPOINT c[4]) {
  return OrientedInnerBox(V(polygon), a, b, c);
}
int OrientedInnerBoxL(const HxArray<_LPOINT>& polygon, double a, double b, _LPOINT c[4]) {
  return OrientedInnerBoxL(V(polygon), a, b, c);
}
int SmoothPolyline(const _FPOINT* points, int count, HxArray<_FPOINT>& out, int m, int flags) {
  // Since a 0 leaves out alone, smoothing an array onto itself keeps the old points when the
  // routine refuses the input.
  return IntoOnSuccess(out, [&](std::vector<_FPOINT>& v) { return SmoothPolyline(points, count, v, m, flags); });
}
int SmoothValues(const double* values, int count, HxArray<double>& out, int m, int flags) {
  return IntoOnSuccess(out, [&](std::vector<double>& v) { return SmoothValues(values, count, v, m, flags); });
}
