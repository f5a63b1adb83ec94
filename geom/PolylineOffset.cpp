/*
 * Moves a polyline sideways segment by segment and rejoins the neighbours, and straightens
 * polylines towards a main direction. ShiftPolylineInSteps first offers a closed ring to
 * ShiftClosedRing and otherwise runs OffsetPolyline several times, each pass reading the result of
 * the one before. A pass drops short segments, shifts the rest, joins them, cuts out loops and
 * then copies heights, in that order. The integer forms convert to doubles and call the same code.
 * RectifyPolyline stands apart and shares only the small geometry helpers.
 */
#include "geom/PolylineOffset.h"

#include "geom/OffsetRing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct OffsetSegment {
  _FPOINT start, end;
};

inline double Dist(const _FPOINT& p, const _FPOINT& q) { return std::hypot(q.x - p.x, q.y - p.y); }
inline bool SameXY(const _FPOINT& p, const _FPOINT& q) { return p.x == q.x && p.y == q.y; }
inline double Dot(const _FPOINT& u, const _FPOINT& v) { return u.x * v.x + u.y * v.y; }

// Removes points closer than T to their predecessor, walking backwards; the last point stays.
void RemoveShortSegments(std::vector<_FPOINT>& p, double T) {
  for (long k = static_cast<long>(p.size()) - 1; k >= 1;) {
    if (Dist(p[k - 1], p[k]) < T) {
      // At the end of the line the predecessor goes instead, so a closed line still ends where it
      // began. Two points closer than T shrink to one, which leaves ShiftSegments nothing to
      // shift.
      if (k == static_cast<long>(p.size()) - 1) {
        p.erase(p.begin() + (k - 1));
        k -= 2;
      } else {
        p.erase(p.begin() + k);
        k -= 1;
      }
    } else {
      k -= 1;
    }
  }
}

struct ShiftedSegments {
  std::vector<OffsetSegment> segs;
  bool firstShort = false;
  bool lastShort = false;
};

ShiftedSegments ShiftSegments(const std::vector<_FPOINT>& P, double a, double b, double D, bool closed,
                              unsigned flags) {
  ShiftedSegments r;
  const long n = static_cast<long>(P.size());
  // A closed line repeats its first point, so the pair from last to first has length 0 and is
  // passed over, and i = n takes the first segment again. A square stored as 5 points gives 5
  // segments; the join of the fourth with the repeated first supplies the closing corner.
  const long last = closed ? n : n - 2;
  r.segs.reserve(static_cast<size_t>(n) + 2);
  _FPOINT firstU, lastU;
  for (long i = 0; i <= last; ++i) {
    const _FPOINT& A = P[i % n];
    const _FPOINT& B = P[(i + 1) % n];
    double len = Dist(A, B);
    if (len <= 0.0) continue;
    // A middle segment shorter than D is left out and its neighbours are joined directly. An end
    // segment stays, but its flag makes JoinSegments drop its outer point if enough points remain.
    if (!(flags & OFFSET_KEEP_SHORT) && len < D) {
      if (i == 0) r.firstShort = true;
      else if (i < n - 2) continue;
      else r.lastShort = true;
    }
    _FPOINT u = UnitVectorTo(A, B);
    _FPOINT shift(a * u.y, -b * u.x);
    if (r.segs.empty()) firstU = u;
    lastU = u;
    r.segs.push_back(OffsetSegment{_FPOINT(A.x + shift.x, A.y + shift.y), _FPOINT(B.x + shift.x, B.y + shift.y)});
  }
  if ((flags & OFFSET_EXTEND_ENDS) && !closed && !r.segs.empty()) {
    r.segs.front().start.x -= std::fabs(a) * firstU.x;
    r.segs.front().start.y -= std::fabs(b) * firstU.y;
    r.segs.back().end.x += std::fabs(a) * lastU.x;
    r.segs.back().end.y += std::fabs(b) * lastU.y;
  }
  return r;
}

// Joins neighbouring shifted segments: mitres, cut outer corners, skipped knots.
std::vector<_FPOINT> JoinSegments(std::vector<OffsetSegment>& segs, double J, bool firstShort, bool lastShort) {
  std::vector<_FPOINT> list;
  bool skip = false;
  // segs must not be empty; OffsetPolyline returns earlier in that case. Each round writes only
  // prev.start, as corrected by the join before, because the next start takes the place of
  // prev.end.
  OffsetSegment cur = segs[0];
  for (size_t idx = 1; idx < segs.size(); ++idx) {
    OffsetSegment prev = cur;
    cur = segs[idx];
    if (!skip) list.push_back(prev.start);
    skip = false;
    _FPOINT X;
    if (!OffsetLineIntersect(prev.start, prev.end, cur.start, cur.end, X)) continue;
    // J is |a + b|, so 2d when a = b = d. For neighbours that shared a vertex the crossing lies d
    // * tan(turn / 2) from both ends: a right angle gives d and is mitred, a turn beyond about 127
    // degrees exceeds 2d.
    if (Dist(prev.end, X) > J || Dist(cur.start, X) > J) {
      _FPOINT dir = UnitVectorTo(prev.start, prev.end);
      // The crossing lies ahead of prev, at an outer corner. Its tip is cut off by two points,
      // each J from its segment's end towards the crossing.
      if (Dot(UnitVectorTo(prev.end, X), dir) > 0) {
        _FPOINT e = UnitVectorTo(prev.end, X);
        list.emplace_back(prev.end.x + J * e.x, prev.end.y + J * e.y);
        _FPOINT s = UnitVectorTo(cur.start, X);
        cur.start.x += J * s.x;
        cur.start.y += J * s.y;
      } else if (Dot(UnitVectorTo(prev.start, X), dir) > 0) {
        cur.start = X;
      } else {
        // The crossing lies behind prev.start, so the shift has used up prev. The start of cur is
        // not written, but its line still takes part in the next join.
        skip = true;
      }
    } else {
      cur.start = X;
    }
  }
  if (!skip) list.push_back(cur.start);
  if (list.empty()) return list;
  if (!(lastShort && list.size() > 1)) list.push_back(cur.end);
  if (firstShort && list.size() > 2) list.erase(list.begin());
  return list;
}

void RemoveRepeatedNeighbours(std::vector<_FPOINT>& list) {
  for (size_t i = 0; i + 1 < list.size();) {
    if (SameXY(list[i], list[i + 1])) list.erase(list.begin() + static_cast<long>(i));
    else ++i;
  }
}

// Cuts out loops: a segment crossing one at most 9 segments ahead.
void RemoveLoops(std::vector<_FPOINT>& out) {
  // Crossings at the very ends do not count, so touching segments form no loop. The same bounds
  // serve u, which runs from the far end, because they lie equally far from 0 and 1.
  const double lo = 1e-10, hi = 0.9999999999;
  bool changed = true;
  while (changed) {
    changed = false;
    long s = static_cast<long>(out.size());
    for (long k = 0; k <= s - 3 && !changed; ++k) {
      for (long l = k + 1; l < std::min(s - 3, k + 10); ++l) {
        _FPOINT X;
        double t, u;
        if (OffsetLineIntersect(out[k], out[k + 1], out[l], out[l + 1], X, &t, &u) && t > lo && t < hi &&
            u > lo && u < hi) {
          // With k = 2 and l = 5, point 3 moves to the crossing, points 4 and 5 go and point 6
          // follows. The indexes are then stale, so the search restarts; it ends because each cut
          // removes at least one point.
          out[k + 1].x = X.x;
          out[k + 1].y = X.y;
          out.erase(out.begin() + (k + 2), out.begin() + (l + 1));
          changed = true;
          break;
        }
      }
    }
  }
}

}  // namespace

_FPOINT UnitVectorTo(const _FPOINT& from, const _FPOINT& to) {
  double dx = to.x - from.x, dy = to.y - from.y;
  double len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0)) return _FPOINT(0, 0);
  return _FPOINT(dx / len, dy / len);
}

int OffsetLineIntersect(const _FPOINT& P1, const _FPOINT& P2, const _FPOINT& Q1, const _FPOINT& Q2, _FPOINT& out,
                        double* t, double* u) {
  // Refusing shared ends keeps adjacent segments from counting as a loop in RemoveLoops, and lets
  // JoinSegments leave a corner that already fits.
  if (SameXY(P2, Q1) || SameXY(P1, Q2) || SameXY(P2, Q2) || SameXY(P1, Q1)) return 0;
  double m = (P2.x - P1.x) * (Q2.y - Q1.y) - (P2.y - P1.y) * (Q2.x - Q1.x);
  if (std::fabs(m) < 1e-10) return 0;
  // For P from (0, 0) to (10, 0) and Q from (4, -5) to (4, 5), m is 100, t is 0.4, u is 0.5 and
  // the crossing is (4, 0). Neither ratio is limited to 0..1, and out.z is not set.
  double tt = ((Q2.y - Q1.y) * (Q2.x - P1.x) - (Q2.x - Q1.x) * (Q2.y - P1.y)) / m;
  out.x = (1 - tt) * P1.x + tt * P2.x;
  out.y = (1 - tt) * P1.y + tt * P2.y;
  if (t) *t = tt;
  if (u) *u = ((P2.x - P1.x) * (Q2.y - P1.y) - (P2.y - P1.y) * (Q2.x - P1.x)) / m;
  return 1;
}

int OffsetPolyline(std::vector<_FPOINT>& P, double a, double b, std::vector<_FPOINT>& out, unsigned flags) {
  if (a == 0.0 || b == 0.0 || P.size() < 2) return 0;
  const double D = std::sqrt(a * a + b * b);
  const bool closed = SameXY(P.front(), P.back());
  RemoveShortSegments(P, (flags & OFFSET_KEEP_SHORT) ? D / 5 : D / 2);
  const long n = static_cast<long>(P.size());
  ShiftedSegments shifted = ShiftSegments(P, a, b, D, closed, flags);
  if (shifted.segs.empty()) return 0;
  std::vector<_FPOINT> list = JoinSegments(shifted.segs, std::fabs(a + b), shifted.firstShort, shifted.lastShort);
  if (list.empty()) return 0;
  RemoveRepeatedNeighbours(list);
  if (!(flags & OFFSET_NO_LOOPS)) {
    RemoveLoops(list);
    if (closed && !(flags & OFFSET_NO_REVERSE_LOOPS)) {
      std::reverse(list.begin(), list.end());
      RemoveLoops(list);
      std::reverse(list.begin(), list.end());
    }
  }
  const long s = static_cast<long>(list.size());
  if (s > 1) {
    // Heights go by position in the list, not by distance: with n = 5 and s = 3 the points take z
    // from source points 0, 2 and 4.
    for (long j = 0; j < s; ++j) list[j].z = P[std::min(n - 1, j * (n - 1) / (s - 1))].z;
  } else {
    list[0].z = P[0].z;
  }
  if (closed) {
    // When the first side is not short, the list ends with the far end of its repeated copy.
    // Without that point the last one is the corner between last and first side, and copying it to
    // the front closes the ring.
    list.pop_back();
    if (list.size() > 1) list.front() = list.back();
  }
  out = list;
  return static_cast<int>(out.size());
}

int ShiftPolylineInSteps(const _FPOINT* pts, int n, double a, double b, std::vector<_FPOINT>& out, int flags) {
  if (a == 0.0 || b == 0.0) return 0;
  std::vector<_FPOINT> ring;
  if (n >= 4 && SameXY(pts[0], pts[n - 1]) && (a > 0) == (b > 0) &&
      ShiftClosedRing(std::vector<_FPOINT>(pts, pts + n), a, b, ring)) {
    // A closed ring: the region its shift leaves, in one step, whatever the
    // distance; nothing when the shift eats it.
    if (ring.size() < 4) return 0;
    const size_t s = ring.size();
    for (size_t j = 0; j < s; ++j) ring[j].z = pts[std::min<size_t>(n - 1, j * (n - 1) / (s - 1))].z;
    out = std::move(ring);
    return static_cast<int>(out.size());
  }
  double total = 0.0;
  for (int i = 0; i + 1 < n; ++i) total += Dist(pts[i], pts[i + 1]);
  std::vector<_FPOINT> work(pts, pts + std::max(n, 0));
  double mean = n > 1 ? total / (n - 1) : 0.0;
  if (mean > 0.0) {
    double D = std::sqrt(a * a + b * b);
    double p = D / mean * 2;
    // A mean length of 10 with a = b = 30 gives D = 42.4, p = 8.49 and 9 passes of 4.7 each, under
    // half the mean. The comparison comes before the rounding so that a huge p is never turned
    // into an int.
    int passes = (p < kMaxOffsetPasses ? HxRound(p) : kMaxOffsetPasses) + 1;
    std::vector<_FPOINT> next;
    for (int i = 0; i < passes; ++i) {
      if (OffsetPolyline(work, a / passes, b / passes, next, static_cast<unsigned>(flags)) <= 1) return 0;
      work.swap(next);
    }
  }
  out = work;
  return static_cast<int>(out.size());
}

namespace {

// Coordinates are rounded once, after the last pass, so the steps add up no rounding errors. out
// is cleared only after the shift has succeeded.
template <typename P, typename Round>
int ShiftConverted(const P* pts, int n, double a, double b, std::vector<P>& out, int flags, Round round) {
  std::vector<_FPOINT> in, shifted;
  in.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) in.push_back(round.ToF(pts[i]));
  if (ShiftPolylineInSteps(in.data(), n, a, b, shifted, flags) == 0) return 0;
  out.clear();
  for (const _FPOINT& p : shifted) out.push_back(round.FromF(p));
  return static_cast<int>(out.size());
}

struct LPointRounding {
  _FPOINT ToF(const _LPOINT& p) const { return _FPOINT(p.x, p.y, p.z); }
  _LPOINT FromF(const _FPOINT& p) const { return _LPOINT(HxRound(p.x), HxRound(p.y), HxRound(p.z)); }
};
struct PointRounding {
  _FPOINT ToF(const POINT& p) const { return _FPOINT(p.x, p.y, 0.0); }
  POINT FromF(const _FPOINT& p) const { return POINT{HxRound(p.x), HxRound(p.y)}; }
};

}  // namespace

int ShiftIntPolylineInSteps(const _LPOINT* pts, int n, double a, double b, std::vector<_LPOINT>& out, int flags) {
  return ShiftConverted(pts, n, a, b, out, flags, LPointRounding{});
}

int ShiftLPolylineInSteps(const POINT* pts, int n, double a, double b, std::vector<POINT>& out, int flags) {
  return ShiftConverted(pts, n, a, b, out, flags, PointRounding{});
}

// Crosses the line through p along v with the line a-b. Because OffsetLineIntersect refuses shared
// ends, a p equal to a or b also gives 1e30, which is why DominantDirection leaves out points with
// a zero cross product.
double DistanceAlongNormal(const _FPOINT& v, const _FPOINT& a, const _FPOINT& b, const _FPOINT& p) {
  _FPOINT X;
  if (!OffsetLineIntersect(a, b, p, _FPOINT(p.x + v.x, p.y + v.y), X)) return 1e30;
  return Dist(X, p);
}

int DominantDirection(const std::vector<_FPOINT>& pts, int& index, _FPOINT& direction) {
  if (pts.size() < 3) return 0;
  double best = 0.0;
  int bestIndex = -1;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
    double L = std::hypot(dx, dy);
    if (!(L > 0.0)) continue;
    double sum = 0.0;
    for (const _FPOINT& p : pts) {
      // A point on the line itself (or sharing an end) counts 0.
      double cross = dx * (p.y - pts[i].y) - dy * (p.x - pts[i].x);
      if (cross != 0.0) sum += DistanceAlongNormal(_FPOINT(dy, -dx), pts[i], pts[i + 1], p);
    }
    // Dividing by the length favours long segments. For (0, 0), (10, 0), (10, 4) the first scores
    // 4 / 10 = 0.4 and the second 10 / 4 = 2.5, so index 0 wins; on a tie the earlier one stays.
    double score = sum / L;
    if (bestIndex < 0 || score < best) {
      best = score;
      bestIndex = static_cast<int>(i);
    }
  }
  if (bestIndex < 0) return 0;
  index = bestIndex;
  direction = UnitVectorTo(pts[bestIndex], pts[bestIndex + 1]);
  return 1;
}

namespace {

using std::numbers::pi;

double RectifyLineAngle(double dx, double dy) {
  if (dx != 0.0) return std::atan(dy / dx) + pi;
  return dy > 0 ? pi / 2 : -pi / 2;
}

}  // namespace

int RectifyPolyline(const std::vector<_FPOINT>& src, const _FPOINT* direction, double angleTol,
                    std::vector<_FPOINT>& out) {
  if (src.size() < 3) return 0;
  _FPOINT dir;
  if (direction) {
    // A direction passed in is not normalised, so it must have length 1 for snapped segments to
    // keep their lengths.
    dir = *direction;
  } else {
    int index;
    if (!DominantDirection(src, index, dir)) return 0;
  }
  if (dir.x == 0.0 && dir.y == 0.0) return 0;
  const double main = RectifyLineAngle(dir.x, dir.y), tol = std::fabs(angleTol);
  std::vector<OffsetSegment> lines;
  for (size_t i = 0; i + 1 < src.size(); ++i) {
    const _FPOINT& p = src[i];
    double L = Dist(p, src[i + 1]);
    const double sx = src[i + 1].x - p.x, sy = src[i + 1].y - p.y;
    // Orientations compare modulo a half turn, so a line just either side of
    // the vertical counts as the same line; a snapped segment keeps its sense.
    double f = std::fmod(std::fabs(RectifyLineAngle(sx, sy) - main), pi);
    // Folds an angle near a half turn back towards 0: with tol 0.1, f = 3.1 becomes 0.04 and
    // counts as parallel.
    if (f > pi / 2 + tol) f = pi - f;
    _FPOINT end = src[i + 1];
    if (f < tol) {
      const double s = sx * dir.x + sy * dir.y < 0 ? -L : L;
      end = _FPOINT(p.x + s * dir.x, p.y + s * dir.y);
    } else if (f > pi / 2 - tol && f < pi / 2 + tol) {
      const double s = -sx * dir.y + sy * dir.x < 0 ? -L : L;
      end = _FPOINT(p.x - s * dir.y, p.y + s * dir.x);
    }
    lines.push_back(OffsetSegment{p, end});
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    _FPOINT X;
    // Snapping turns a segment about its start, so neighbours come apart until their lines are
    // crossed. Parallel neighbours do not cross, and the later one keeps its own start.
    if (OffsetLineIntersect(lines[i - 1].start, lines[i - 1].end, lines[i].start, lines[i].end, X)) {
      lines[i].start = X;
      lines[i - 1].end = X;
    }
  }
  out.clear();
  for (size_t i = 0; i < lines.size(); ++i) out.emplace_back(lines[i].start.x, lines[i].start.y, src[i].z);
  out.emplace_back(lines.back().end.x, lines.back().end.y, src[lines.size()].z);
  if (SameXY(src.front(), src.back()) && out.size() > 2) {
    size_t m = out.size();
    _FPOINT X;
    double t;
    // The closing corner may lie at most half the first side's length beyond that side's ends.
    // Otherwise the midpoint is used, so nearly parallel sides cannot throw the corner far away.
    if (OffsetLineIntersect(out[0], out[1], out[m - 2], out[m - 1], X, &t) && t > -0.5 && t < 1.5) {
      X.z = out[0].z;
      out[0] = out[m - 1] = X;
    } else {
      _FPOINT mid((out[0].x + out[m - 1].x) / 2, (out[0].y + out[m - 1].y) / 2, (out[0].z + out[m - 1].z) / 2);
      out[0] = out[m - 1] = mid;
    }
  }
  return 1;
}
