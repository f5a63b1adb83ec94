/*
 * Answers how segments and lines meet, and projects points onto lines. IntersectSegments decides
 * from orientation signs alone and computes coordinates only once the kind of meeting is known.
 * Most of the other crossing tests share a pattern: reject by boxes, take the cross-product terms,
 * then divide for the parameters or handle the parallel case. They treat ends and ties
 * differently, so one can't stand in for another. The projection functions build on
 * ProjectPointOnLine, except the nearest-point pair, which clamps to the segment.
 */
#include "geom/SegmentCross.h"

#include <algorithm>
#include <cmath>

#include "geom/LineCross.h"
#include "geom/Orientation.h"
#include "geom/PointInPolygon.h"

namespace {

// Used for ring contact only; the other parameter tests in this file compare exactly.
constexpr double kParamTol = 1e-13;

inline bool SameXY(const _FPOINT& p, const _FPOINT& q) { return p.x == q.x && p.y == q.y; }

// Both C and D strictly beyond one side of AB's box.
bool BoxesApart(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  // The comparisons are strict, so boxes that share just a border go on to the full test and end
  // contacts aren't lost.
  double minx = std::min(a.x, b.x), maxx = std::max(a.x, b.x);
  double miny = std::min(a.y, b.y), maxy = std::max(a.y, b.y);
  return (c.x < minx && d.x < minx) || (c.x > maxx && d.x > maxx) ||
         (c.y < miny && d.y < miny) || (c.y > maxy && d.y > maxy);
}

// Position of p along AB, by x unless AB is vertical.
inline double AlongSegment(const _FPOINT& a, double ex, double ey, const _FPOINT& p) {
  // The segment must have some length, or both divisors are 0; callers reject equal ends first.
  return ex != 0.0 ? (p.x - a.x) / ex : (p.y - a.y) / ey;
}


// Lexicographic order by x, then y: the order of collinear points along
// their line (or its reverse).
inline bool LexLess(const _FPOINT& p, const _FPOINT& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }

// The crossing point of AB and CD, known to cross properly.
_FPOINT CrossingPoint(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  // The common part of both boxes, which holds the crossing: x ranges 0 to 10 and 4 to 20 leave 4
  // to 10. The final clamp relies on it to undo rounding past an end.
  const double x0 = std::max(std::min(a.x, b.x), std::min(c.x, d.x));
  const double x1 = std::min(std::max(a.x, b.x), std::max(c.x, d.x));
  const double y0 = std::max(std::min(a.y, b.y), std::min(c.y, d.y));
  const double y1 = std::min(std::max(a.y, b.y), std::max(c.y, d.y));
  using Wide = long double;
  // Moving the origin to the middle of that part keeps the products small, so large coordinates
  // don't cancel away the digits that matter.
  const Wide mx = (Wide(x0) + x1) / 2, my = (Wide(y0) + y1) / 2;
  const Wide ax = a.x - mx, ay = a.y - my, bx = b.x - mx, by = b.y - my;
  const Wide cx = c.x - mx, cy = c.y - my, dx = d.x - mx, dy = d.y - my;
  const Wide ex = bx - ax, ey = by - ay, fx = dx - cx, fy = dy - cy;
  const Wide den = ex * fy - ey * fx;
  const Wide s = ((cx - ax) * fy - (cy - ay) * fx) / den;
  const double px = static_cast<double>(ax + s * ex + mx), py = static_cast<double>(ay + s * ey + my);
  return _FPOINT(std::clamp(px, x0, x1), std::clamp(py, y0, y1));
}

}  // namespace

SegmentIntersection IntersectSegments(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  SegmentIntersection r;
  if (BoxesApart(a, b, c, d)) return r;
  const int pc = OrientationSign(a, b, c), pd = OrientationSign(a, b, d);
  // Both ends of CD lie strictly on one side of line AB. A product of 0 must go on, as an end on
  // the line may be a touch.
  if (pc * pd > 0) return r;
  const int qa = OrientationSign(c, d, a), qb = OrientationSign(c, d, b);
  if (qa * qb > 0) return r;
  // A segment of equal ends arrives here too when it lies on the other one: its own two signs are
  // 0, and so are those of its two equal ends.
  if (pc == 0 && pd == 0 && qa == 0 && qb == 0) {
    // Collinear (or a point): the common part of the two spans along the line.
    const bool reversed = LexLess(b, a);
    const _FPOINT& lo1 = reversed ? b : a;
    const _FPOINT& hi1 = reversed ? a : b;
    const _FPOINT& lo2 = LexLess(d, c) ? d : c;
    const _FPOINT& hi2 = LexLess(d, c) ? c : d;
    // The later of the two starts and the earlier of the two ends: spans 0 to 10 and 4 to 20 share
    // 4 to 10. If the end comes before the start, there is a gap.
    const _FPOINT from = LexLess(lo1, lo2) ? lo2 : lo1;
    const _FPOINT to = LexLess(hi1, hi2) ? hi1 : hi2;
    if (LexLess(to, from)) return r;
    // The spans were sorted, so a reversed AB needs the ends swapped back to keep p the nearer to
    // A.
    r.p = reversed ? to : from;
    r.q = reversed ? from : to;
    r.meeting = from == to ? SegmentMeeting::kTouching : SegmentMeeting::kOverlapping;
    return r;
  }
  if (pc == 0 || pd == 0 || qa == 0 || qb == 0) {
    r.meeting = SegmentMeeting::kTouching;
    // A zero sign names the end lying on the other line, and the opposite pair of signs has shown
    // it to be within the segment. For A (0,0), B (10,0), C (4,0), D (4,5), pc is 0 while qa and
    // qb differ, so the point is C.
    if (a == c || a == d) r.p = a;
    else if (b == c || b == d) r.p = b;
    else if (pc == 0) r.p = c;
    else if (pd == 0) r.p = d;
    else if (qa == 0) r.p = a;
    else r.p = b;
    r.q = r.p;
    return r;
  }
  r.meeting = SegmentMeeting::kCrossing;
  r.p = r.q = CrossingPoint(a, b, c, d);
  return r;
}

int SegmentCrossPoint(const _FPOINT& A, const _FPOINT& B, const _FPOINT& C, const _FPOINT& D,
                      _FPOINT* out) {
  // The shared-start rule makes the result depend on the direction of AB: for segments at an
  // angle, A on C gives 0 but B on C gives 1.
  return ClassifySegmentCross(A, B, C, D, ExactCompare(), kSegmentSharedStartApart | kSegmentCollinearTouchPoint,
                              out);
}

int AppendSegmentCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                       std::vector<_FPOINT>* out) {
  _FPOINT p;
  int r = SegmentCrossPoint(a, b, c, d, &p);
  // A touch is returned as 1 but its point is dropped.
  if (r == -1 && out) out->push_back(p);
  return r;
}

int SegmentCrossParams(const _FPOINT& A, const _FPOINT& B, const _FPOINT& C, const _FPOINT& D,
                       double& s, double& t) {
  if (SameXY(A, B) || SameXY(C, D)) return 0;
  if (BoxesApart(A, B, C, D)) return 0;
  const double ex = B.x - A.x, ey = B.y - A.y;
  const SegmentCrossTerms k = CrossTerms(A, B, C, D);
  if (k.den != 0.0) {
    // Neither value is limited to 0..1, so a result of 1 doesn't mean that the segments meet. A
    // (0,0), B (4,4), C (3,0), D (5,1) gives s = -0.75 and t = 4, the lines meeting at (-3,-3).
    s = k.sNum / k.den;
    t = k.tNum / k.den;
    return 1;
  }
  if (k.sNum != 0.0 || k.tNum != 0.0) return 0;
  // For collinear segments s and t are instead the positions of C and D along AB: with AB from 0
  // to 10, C at 5 and D at 20 give 0.5 and 2.
  s = AlongSegment(A, ex, ey, C);
  t = AlongSegment(A, ex, ey, D);
  return 1;
}

int SegmentsCrossAt(const double a1[2], const double a2[2], const double b1[2], const double b2[2], double out[2]) {
  if (a1[0] == a2[0] && a1[1] == a2[1]) return 0;
  if (b1[0] == b2[0] && b1[1] == b2[1]) return 0;
  double minx = std::min(a1[0], a2[0]), maxx = std::max(a1[0], a2[0]);
  double miny = std::min(a1[1], a2[1]), maxy = std::max(a1[1], a2[1]);
  if ((minx > b1[0] && minx > b2[0]) || (maxx < b1[0] && maxx < b2[0]) || (miny > b1[1] && miny > b2[1]) ||
      (maxy < b1[1] && maxy < b2[1]))
    return 0;
  // An end of a on b1 is dropped, while one on b2 is still reported if the segments aren't
  // parallel. Along a chain of b segments such a corner therefore counts once, with the segment
  // that ends there.
  if ((a1[0] == b1[0] && a1[1] == b1[1]) || (a2[0] == b1[0] && a2[1] == b1[1])) return 0;
  const SegmentCrossTerms k = CrossTerms(a1[0], a1[1], a2[0], a2[1], b1[0], b1[1], b2[0], b2[1]);
  if (k.den == 0.0) return 0;
  const double s = k.sNum / k.den;
  const double t = k.tNum / k.den;
  if (s < 0 || s > 1 || t < 0 || t > 1) return 0;
  // Blending returns a1 exactly for s = 0 and a2 exactly for s = 1, which adding s times the
  // difference might miss by rounding.
  out[0] = (1 - s) * a1[0] + s * a2[0];
  out[1] = (1 - s) * a1[1] + s * a2[1];
  return 1;
}

int LinesCrossAt(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, _FPOINT& out) {
  double s = 0, t = 0;
  // s isn't checked against 0..1, since whole lines are crossed and the point may lie beyond
  // either pair.
  if (!LineIntersectionParams(p0, p1, p2, p3, s, t, kLinesParallelSine)) return 0;
  out = _FPOINT((1 - s) * p0.x + s * p1.x, (1 - s) * p0.y + s * p1.y, 0);
  return 1;
}

// The ring is read as given, without a closing edge: the caller must repeat the first point at the
// end, as SegmentCrossesRing does through ClosedRingCopy.
int SegmentCrossesRingArray(const _FPOINT& a, const _FPOINT& b, const _FPOINT* R, int n) {
  if (SameXY(a, b)) return 0;
  double dx = b.x - a.x, dy = b.y - a.y;
  double sminx = std::min(a.x, b.x), smaxx = std::max(a.x, b.x);
  double sminy = std::min(a.y, b.y), smaxy = std::max(a.y, b.y);
  auto nearEnd = [](double v) { return std::fabs(v) <= kParamTol || std::fabs(v - 1.0) <= kParamTol; };
  int result = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const _FPOINT& P = R[i];
    const _FPOINT& Q = R[i + 1];
    if (SameXY(P, Q)) continue;
    if (std::max(P.x, Q.x) < sminx || std::min(P.x, Q.x) > smaxx ||
        std::max(P.y, Q.y) < sminy || std::min(P.y, Q.y) > smaxy)
      continue;
    const SegmentCrossTerms k = CrossTerms(a, b, P, Q);
    if (k.den != 0.0) {
      const double s = k.sNum / k.den;
      const double q = k.tNum / k.den;
      if (s < 0.0 || s > 1.0 || q < 0.0 || q > 1.0) continue;
      // Both parameters must be at an end for a 1, so an end resting on the middle of an edge is
      // already -1. q runs from Q back to P, which doesn't matter to a test that treats 0 and 1
      // alike.
      if (!nearEnd(s) || !nearEnd(q)) return -1;
      result = 1;
      continue;
    }
    if (k.sNum != 0.0 || k.tNum != 0.0) continue;
    double pp = AlongSegment(a, dx, dy, P), pq = AlongSegment(a, dx, dy, Q);
    double lo = std::min(pp, pq), hi = std::max(pp, pq);
    if (hi < 1.0 && lo > 0.0) return -1;
    if (std::fabs(hi - 1.0) <= kParamTol && std::fabs(lo) <= kParamTol) result = 1;
  }
  return result;
}

int SegmentCrossesRing(const _FPOINT& a, const _FPOINT& b, const std::vector<_FPOINT>& ring) {
  std::vector<_FPOINT> c = ClosedRingCopy(ring.data(), static_cast<int>(ring.size()));
  return SegmentCrossesRingArray(a, b, c.data(), static_cast<int>(c.size()));
}

int SegmentCrossesLRing(const _FPOINT& a, const _FPOINT& b, const std::vector<_LPOINT>& ring) {
  std::vector<_FPOINT> pts;
  pts.reserve(ring.size());
  for (const _LPOINT& q : ring) pts.emplace_back(q.x, q.y, q.z);
  return SegmentCrossesRing(a, b, pts);
}

_FPOINT SegmentNearestToRectCentreScaled(_FPOINT* pOut, const _FPOINT& A, const _FPOINT& B, const _FRECT& box,
                                         double r, _FPOINT* pNear) {
  double cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
  _FPOINT N = A;
  if (!SameXY(A, B)) {
    double ex = B.x - A.x, ey = (B.y - A.y) * r;
    // Both y factors carry r, so the foot is the nearest in scaled space. For A (0,0), B (10,0),
    // centre (4,3) and r = 1, h is 0.4 and the offset (0,3).
    double h = (ex * (cx - A.x) + ey * (cy - A.y) * r) / (ex * ex + ey * ey);
    h = std::clamp(h, 0.0, 1.0);
    N = _FPOINT((1 - h) * A.x + h * B.x, (1 - h) * A.y + h * B.y, (1 - h) * A.z + h * B.z);
  }
  if (pNear) *pNear = N;
  // The y offset is left unscaled; r has only influenced the choice of the point.
  const _FPOINT offset(std::fabs(N.x - cx), std::fabs(N.y - cy), 0.0);
  if (pOut) *pOut = offset;
  return offset;
}

// Takes squared offsets: 9 and 16 with r = 1 give 5.
double ScaledDistance(double dx2, double dy2, double r) { return std::sqrt(dx2 + dy2 * r * r); }

_FPOINT SegmentNearestToRectCentre(const _FPOINT& A, const _FPOINT& B, const _FRECT& box, _FPOINT* out) {
  return SegmentNearestToRectCentreScaled(nullptr, A, B, box, 1.0, out);
}

_FPOINT ProjectPointOnLine(const _FPOINT& A, const _FPOINT& B, const _FPOINT& P) {
  // Equal ends would make the divisor below 0.
  if (SameXY(A, B)) return B;
  double ex = B.x - A.x, ey = B.y - A.y;
  double e = (ex * (P.x - A.x) + ey * (P.y - A.y)) / (ex * ex + ey * ey);
  return _FPOINT(A.x + e * ex, A.y + e * ey, B.z);
}

_LPOINT ProjectLPointOnLine(const _LPOINT& a, const _LPOINT& b, const _LPOINT& p) {
  _FPOINT f = ProjectPointOnLine(_FPOINT(a.x, a.y, a.z), _FPOINT(b.x, b.y, b.z), _FPOINT(p.x, p.y, p.z));
  // Each coordinate is rounded by itself, so the result may lie slightly off the line.
  return _LPOINT(HxRound(f.x), HxRound(f.y), b.z);
}

_FPOINT ShiftByFootOffset(const _FPOINT& a, const _FPOINT& b, const _FPOINT& q, const _FPOINT& r) {
  _FPOINT foot = ProjectPointOnLine(a, b, q);
  // Moves q by the step from its foot to r, which keeps its offset from the line: on the line y =
  // 0, q (3,2) has foot (3,0), and r (7,1) gives (7,3).
  return _FPOINT(q.x + (r.x - foot.x), q.y + (r.y - foot.y), 0.0);
}
