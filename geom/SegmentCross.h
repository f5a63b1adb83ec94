// Whether and where segments and lines meet, contact of a segment with a
// ring, and projection of points onto lines. Every test of the family works
// from the same cross-product terms (SegmentCrossTerms); they differ in their
// named rules for ends, ties and parallels, which their callers' outputs
// depend on.
#pragma once

#include <algorithm>
#include <vector>

#include "util/HxRecords.h"

// How two closed segments meet, decided by the exact signs of Orient2d.
enum class SegmentMeeting {
  kApart,
  // One point inside both segments, at no end of either.
  kCrossing,
  // Exactly one common point, an end of at least one segment.
  kTouching,
  // Collinear with a common part of positive length.
  kOverlapping,
};

struct SegmentIntersection {
  SegmentMeeting meeting = SegmentMeeting::kApart;
  // kCrossing and kTouching: the common point (an end point exactly when
  // touching). kOverlapping: the common part from p to q, p the nearer to
  // the first segment's start.
  _FPOINT p, q;
};

// The meeting of the closed segments AB and CD. A segment whose ends are
// equal is the point. Which kind of meeting is exact; a crossing point is
// computed about the middle of the segments' common box, so that its error
// is relative to the segments' extent rather than to the coordinates'
// magnitude, and kept within both segments' boxes.
SegmentIntersection IntersectSegments(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d);

// The cross-product terms of segments AB and CD, with e = B - A, f = D - C
// and g = D - A: den = e x f, and where den is not 0 the lines meet at
// A + s e = D - t f with s = sNum / den, t = tNum / den.
struct SegmentCrossTerms {
  double den, sNum, tNum;
};
inline SegmentCrossTerms CrossTerms(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                                    double dy) {
  const double ex = bx - ax, ey = by - ay, fx = dx - cx, fy = dy - cy, gx = dx - ax, gy = dy - ay;
  return {ex * fy - ey * fx, gx * fy - gy * fx, ex * gy - ey * gx};
}
inline SegmentCrossTerms CrossTerms(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  return CrossTerms(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
}

// Exact comparisons for ClassifySegmentCross; a caller with a tolerance
// passes its own type with the same three members.
struct ExactCompare {
  bool Less(double u, double v) const { return u < v; }
  bool Greater(double u, double v) const { return u > v; }
  bool Equal(double u, double v) const { return u == v; }
};

// Rules of ClassifySegmentCross that its callers differ in.
enum SegmentCrossRule : unsigned {
  // A on C or D: apart, unless the segments are the same (then -1 at the
  // middle of AB).
  kSegmentSharedStartApart = 1,
  // Collinear segments meeting end to end write the meeting end.
  kSegmentCollinearTouchPoint = 2,
};

// 0 apart, 1 meeting at an end point, -1 crossing inside both or
// overlapping (collinear: at the start of the overlap), with the comparisons
// of cmp and the given rules; the meeting point goes to at when given.
template <class Compare>
int ClassifySegmentCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, const Compare& cmp,
                         unsigned rules, _FPOINT* at) {
  auto same = [&](const _FPOINT& p, const _FPOINT& q) { return cmp.Equal(p.x, q.x) && cmp.Equal(p.y, q.y); };
  auto put = [&](const _FPOINT& p) {
    if (at) *at = p;
  };
  if (same(a, b) || same(c, d)) return 0;
  const double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
  const double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
  if ((cmp.Less(c.x, minX) && cmp.Less(d.x, minX)) || (cmp.Greater(c.x, maxX) && cmp.Greater(d.x, maxX)) ||
      (cmp.Less(c.y, minY) && cmp.Less(d.y, minY)) || (cmp.Greater(c.y, maxY) && cmp.Greater(d.y, maxY)))
    return 0;
  if ((rules & kSegmentSharedStartApart) && (same(a, c) || same(a, d))) {
    if ((same(a, c) && same(b, d)) || (same(a, d) && same(b, c))) {
      put(_FPOINT((a.x + b.x) / 2, (a.y + b.y) / 2));
      return -1;
    }
    return 0;
  }
  const SegmentCrossTerms k = CrossTerms(a, b, c, d);
  const double ex = b.x - a.x, ey = b.y - a.y;
  if (!cmp.Equal(k.den, 0.0)) {
    const double s = k.sNum / k.den, t = k.tNum / k.den;
    if (cmp.Less(s, 0.0) || cmp.Greater(s, 1.0) || cmp.Less(t, 0.0) || cmp.Greater(t, 1.0)) return 0;
    put(_FPOINT(a.x + s * ex, a.y + s * ey));
    if (cmp.Equal(s, 0.0) || cmp.Equal(s, 1.0)) return 1;
    return cmp.Equal(t, 0.0) || cmp.Equal(t, 1.0) ? 1 : -1;
  }
  if (!cmp.Equal(k.sNum, 0.0) || !cmp.Equal(k.tNum, 0.0)) return 0;
  // Collinear: C and D as positions along AB, by x unless AB is vertical.
  double u, v;
  if (!cmp.Equal(ex, 0.0)) {
    u = (c.x - a.x) / ex;
    v = (d.x - a.x) / ex;
  } else {
    u = (c.y - a.y) / ey;
    v = (d.y - a.y) / ey;
  }
  if (u > v) std::swap(u, v);
  if (cmp.Equal(u, 1.0) || cmp.Equal(v, 0.0)) {
    if (rules & kSegmentCollinearTouchPoint) put(cmp.Equal(u, 1.0) ? b : a);
    return 1;
  }
  if (cmp.Greater(v, 1.0) || cmp.Less(u, 0.0)) return 0;
  if (cmp.Less(u, 1.0) && cmp.Greater(v, 0.0)) {
    put(_FPOINT(a.x + u * ex, a.y + u * ey));
    return -1;
  }
  return 0;
}

// ClassifySegmentCross with exact comparisons and both rules; the meeting
// point is written to out (when given) unless 0.
int SegmentCrossPoint(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                      _FPOINT* out = nullptr);
// As SegmentCrossPoint; the point is appended only for -1.
int AppendSegmentCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                       std::vector<_FPOINT>* out);
// s on AB (0 at A) and t on CD (0 at D); 0 when degenerate, apart by
// boxes, or parallel and not collinear.
int SegmentCrossParams(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                       double& s, double& t);

// Crossing point of two closed segments given as coordinate pairs: 1 with
// the crossing in out, blended as (1 - s) a1 + s a2; 0 for degenerate,
// parallel, collinear or separate segments, and when a1 or a2 equals b1 (out
// untouched).
int SegmentsCrossAt(const double a1[2], const double a2[2], const double b1[2], const double b2[2], double out[2]);
// Where the lines through p0 p1 and p2 p3 meet, blended as (1 - s) p0 + s p1
// (z 0); 0 when either pair is one point or the lines' angle has a sine
// below kLinesParallelSine (out untouched).
constexpr double kLinesParallelSine = 1e-7;
int LinesCrossAt(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, _FPOINT& out);

// Contact of segment (a, b) with a ring: 0 none, 1 only end meeting end,
// -1 any other contact (tolerance 1e-13 on parameters).
int SegmentCrossesRing(const _FPOINT& a, const _FPOINT& b, const std::vector<_FPOINT>& ring);
int SegmentCrossesRingArray(const _FPOINT& a, const _FPOINT& b, const _FPOINT* ring, int count);
int SegmentCrossesLRing(const _FPOINT& a, const _FPOINT& b, const std::vector<_LPOINT>& ring);

// (|dx|, |dy|, 0) from the box's centre to the nearest point of AB; that
// point (z interpolated) goes to out when given.
_FPOINT SegmentNearestToRectCentre(const _FPOINT& a, const _FPOINT& b, const _FRECT& box,
                                   _FPOINT* out = nullptr);
// The same with y offsets scaled by r (metres per unit along y over x):
// the offset goes to pOut and is returned, the nearest point to pNear.
_FPOINT SegmentNearestToRectCentreScaled(_FPOINT* pOut, const _FPOINT& a, const _FPOINT& b, const _FRECT& box,
                                         double r, _FPOINT* pNear);
// sqrt(dx2 + dy2 r^2): the distance of an offset with y scaled by r.
double ScaledDistance(double dx2, double dy2, double r);
// Foot of P on the line AB (not clamped), z from B; B when A = B.
_FPOINT ProjectPointOnLine(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p);
_LPOINT ProjectLPointOnLine(const _LPOINT& a, const _LPOINT& b, const _LPOINT& p);
// Q + (R - foot of Q on AB) in x and y, z 0.
_FPOINT ShiftByFootOffset(const _FPOINT& a, const _FPOINT& b, const _FPOINT& q, const _FPOINT& r);
