/*
 * Decides whether placed arcs, points and polygons overlap, with one function for each pairing of
 * kinds. The pair functions walk points and segments, mostly drop distant pairs by a cheap box
 * test, and return 1 at the first hit. The exact answer then comes from a crossing test, a
 * distance or a point-in-polygon test. Crossing tests take an optional point ex at which a meeting
 * doesn't count, and a unit u to which coordinates are rounded before comparison.
 */
#include "render/sym/SymOverlap.h"

#include <algorithm>
#include <cmath>

#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"

// Two opposite corners sharing an outcode bit lie beyond the same side of b, so the whole box
// does. If a spans b, its corners have opposite bits and the AND is 0.
int RectsApart(const _FRECT& a, const _FRECT& b) {
  return (PointOutcodeXY(a.x1, a.y1, b) & PointOutcodeXY(a.x2, a.y2, b)) ? 1 : 0;
}

// Point and box are rounded to the same unit, so an intersection that floating-point error puts
// just past an edge still counts as on it. 0 means inside or on the border.
int RoundedOutcode(const _FPOINT& p, const _FRECT& b, double u) {
  const double x = RoundToUnit(p.x, u), y = RoundToUnit(p.y, u);
  const double x1 = RoundToUnit(b.x1, u), y1 = RoundToUnit(b.y1, u), x2 = RoundToUnit(b.x2, u),
               y2 = RoundToUnit(b.y2, u);
  int code = 0;
  if (y > y2) code |= 8;
  if (y < y1) code |= 4;
  if (x > x2) code |= 2;
  if (x < x1) code |= 1;
  return code;
}

namespace {

// Near means under 0.01 on both axes, a square rather than a circle. With no ex, no point is near.
int NotNearPoint(const _FPOINT& p, const _FPOINT* ex) {
  return ex && std::fabs(p.x - ex->x) < 0.01 && std::fabs(p.y - ex->y) < 0.01 ? 0 : 1;
}

}  // namespace

int SegmentsCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, const _FPOINT* ex,
                  double u) {
  _FPOINT p;
  if (!LineIntersection(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &p)) return 0;
  if (!NotNearPoint(p, ex)) return 0;
  // The intersection is sought on the lines through the ends, so it must also fall in both
  // segments' boxes; for a point already on the line, that puts it on the segment.
  if (RoundedOutcode(p, SegmentBox(a, b), u) || RoundedOutcode(p, SegmentBox(c, d), u)) return 0;
  return 1;
}

int ExtendedSegmentsCross(const _FPOINT& a0, const _FPOINT& b0, const _FPOINT& c0, const _FPOINT& d0,
                          const _FPOINT* ex, double e1, double e2, double u) {
  _FPOINT a = a0, b = b0, c = c0, d = d0;
  auto lengthen = [&](_FPOINT& s, _FPOINT& e, double len) {
    const double t = std::atan2(e.y - s.y, e.x - s.x);
    const double cx = std::cos(t) * len, cy = std::sin(t) * len;
    // Both ends are judged before either moves. An end at ex stays put, so a joint shared there
    // isn't pushed past ex into a crossing. A segment of no length has angle 0 and is lengthened
    // along x.
    const bool moveS = NotNearPoint(s, ex), moveE = NotNearPoint(e, ex);
    if (moveS) {
      s.x -= cx;
      s.y -= cy;
    }
    if (moveE) {
      e.x += cx;
      e.y += cy;
    }
  };
  lengthen(a, b, e1);
  lengthen(c, d, e2);
  return SegmentsCross(a, b, c, d, ex, u);
}

double PointSegmentDistance(double px, double py, double x1, double y1, double x2, double y2, double* ox, double* oy,
                            int clamp) {
  double fx, fy, dist;
  // Vertical and horizontal lines are handled apart; the vertical case would divide by zero in the
  // slope.
  if (x1 == x2) {
    dist = std::fabs(x1 - px);
    fx = x1;
    fy = py;
  } else if (y1 == y2) {
    dist = std::fabs(y1 - py);
    fx = px;
    fy = y1;
  } else {
    const double m = (y2 - y1) / (x2 - x1);
    // v is the y offset from the foot of the perpendicular to the point. For (0,2) and the line
    // (0,0) to (2,2), m = 1 and v = 1, so the foot is (1,1).
    const double v = -(m * px - py - m * x1 + y1) / (m * m + 1);
    fx = px + m * v;
    fy = py - v;
    const double s = (fx - px) * (fx - px) + (fy - py) * (fy - py);
    // A short distance stays squared: a kept quirk that only makes near parts nearer.
    dist = s > 0.1 ? std::sqrt(s) : s;
  }
  // The foot lies beyond the segment, so the nearer end replaces it; at equal distances the second
  // end is taken. This also covers a segment of no length, which went through the vertical case.
  if (clamp == 1 && (fx < std::min(x1, x2) || fx > std::max(x1, x2) || fy < std::min(y1, y2) || fy > std::max(y1, y2))) {
    const double s1 = (x1 - px) * (x1 - px) + (y1 - py) * (y1 - py);
    const double s2 = (x2 - px) * (x2 - px) + (y2 - py) * (y2 - py);
    if (s2 > s1) {
      fx = x1;
      fy = y1;
      dist = std::sqrt(s1);
    } else {
      fx = x2;
      fy = y2;
      dist = std::sqrt(s2);
    }
  }
  if (ox) *ox = fx;
  if (oy) *oy = fy;
  return dist;
}

int IsPointInside(const _FPOINT& p, const _FPOINT* pts, int n) {
  // On a vertex: outside; a vertical side on p's x hands the answer to the
  // ray count of the whole ring.
  constexpr UpwardRayRules kRules{0, true, false, true};
  return n > 0 ? UpwardRayWalk(p, pts, static_cast<size_t>(n), kRules) : 0;
}

namespace {

_FRECT ReachBox(const _SYMPNT& g, double f) {
  _FRECT r;
  // The default box is harmless to the caller, whose loop over the same empty points never runs.
  if (g.points.empty()) return r;
  const double m = g.fWidth * f;
  r = {g.points[0].x, g.points[0].y, g.points[0].x, g.points[0].y};
  for (const _FPOINT& p : g.points) {
    r.x1 = std::min(r.x1, p.x);
    r.y1 = std::min(r.y1, p.y);
    r.x2 = std::max(r.x2, p.x);
    r.y2 = std::max(r.y2, p.y);
  }
  r.x1 -= m;
  r.y1 -= m;
  r.x2 += m;
  r.y2 += m;
  return r;
}

}  // namespace

int OverlapsArcArc(const _SYMARC& a, const _SYMARC& b, double, const _FPOINT* ex, double u) {
  for (int i = 0; i + 1 < a.Count(); ++i) {
    const _FRECT ra = SegmentBox(a.points[static_cast<size_t>(i)], a.points[static_cast<size_t>(i + 1)]);
    for (int j = 0; j + 1 < b.Count(); ++j) {
      const _FPOINT& c = b.points[static_cast<size_t>(j)];
      const _FPOINT& d = b.points[static_cast<size_t>(j + 1)];
      if (RectsApart(ra, SegmentBox(c, d))) continue;
      // Each segment is lengthened by its own arc's width, so line ends that stop just short of
      // the other line can still meet it.
      if (ExtendedSegmentsCross(a.points[static_cast<size_t>(i)], a.points[static_cast<size_t>(i + 1)], c, d, ex,
                                a.fWidth, b.fWidth, u))
        return 1;
    }
  }
  return 0;
}

int OverlapsArcPnt(const _SYMARC& a, const _SYMPNT& p, double f) {
  const _FRECT reach = ReachBox(p, f);
  for (const _FPOINT& c : p.points)
    for (int j = 0; j + 1 < a.Count(); ++j) {
      const _FPOINT& s = a.points[static_cast<size_t>(j)];
      const _FPOINT& e = a.points[static_cast<size_t>(j + 1)];
      if (RectsApart(SegmentBox(s, e), reach)) continue;
      // Clamping measures to the segment rather than to its endless line. The comparison is
      // strict: with fWidth 2 and f 0.5, a distance of exactly 1 is no overlap.
      if (PointSegmentDistance(c.x, c.y, s.x, s.y, e.x, e.y, nullptr, nullptr, 1) < f * p.fWidth) return 1;
    }
  return 0;
}

int OverlapsArcPol(const _SYMARC& a, const _SYMPOL& p, const _FPOINT* ex, double u) {
  const int n = static_cast<int>(p.points.size());
  // The vertex test finds an arc lying wholly inside, which crosses no edge; the edge test below
  // finds one that passes through with its vertices outside. ex affects only the edge test.
  for (const _FPOINT& v : a.points)
    if (IsPointInside(v, p.points.data(), n)) return 1;
  for (int j = 0; j + 1 < a.Count(); ++j) {
    const _FPOINT& s = a.points[static_cast<size_t>(j)];
    const _FPOINT& e = a.points[static_cast<size_t>(j + 1)];
    // No edge is added from the last point to the first, so the closing side is tested only when
    // the ring repeats its first point.
    for (int k = 0; k + 1 < n; ++k) {
      const _FPOINT& c = p.points[static_cast<size_t>(k)];
      const _FPOINT& d = p.points[static_cast<size_t>(k + 1)];
      if (RectsApart(SegmentBox(s, e), SegmentBox(c, d))) continue;
      if (ExtendedSegmentsCross(s, e, c, d, ex, a.fWidth, 0, u)) return 1;
    }
  }
  return 0;
}

int OverlapsPntPnt(const _SYMPNT& a, const _SYMPNT& b, double f) {
  // Widths 2 and 3 with f 0.5 give a reach of 2.5; centres exactly that far apart don't overlap.
  const double reach = (a.fWidth + b.fWidth) * f;
  for (const _FPOINT& p : a.points)
    for (const _FPOINT& q : b.points)
      if (PlaneDistance(p, q) < reach) return 1;
  return 0;
}

// Only the points themselves are tested; their width plays no part.
int OverlapsPntPol(const _SYMPNT& a, const _SYMPOL& p) {
  for (const _FPOINT& c : a.points)
    if (IsPointInside(c, p.points.data(), static_cast<int>(p.points.size()))) return 1;
  return 0;
}

int OverlapsPolPol(const _SYMPOL& a, const _SYMPOL& b, const _FPOINT* ex, double u) {
  const int n = static_cast<int>(b.points.size());
  for (const _FPOINT& v : a.points)
    if (IsPointInside(v, b.points.data(), n)) return 1;
  for (size_t i = 0; i + 1 < a.points.size(); ++i)
    for (int k = 0; k + 1 < n; ++k) {
      const _FPOINT& c = b.points[static_cast<size_t>(k)];
      const _FPOINT& d = b.points[static_cast<size_t>(k + 1)];
      if (RectsApart(SegmentBox(a.points[i], a.points[i + 1]), SegmentBox(c, d))) continue;
      // Polygon edges have no width to add, so they are compared at their true length.
      if (SegmentsCross(a.points[i], a.points[i + 1], c, d, ex, u)) return 1;
    }
  return 0;
}
