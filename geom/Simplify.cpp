/*
 * Thins polylines in three ways, each finishing its work in separate storage before dst is
 * written, which is what lets dst be src. The cone pass and Douglas-Peucker choose input vertices
 * by index. The strip reduction grows a convex hull for each run of points, fits a centre line to
 * it and joins neighbouring lines at the midpoint of their projected ends, so its vertices are
 * new.
 */
#include "geom/Simplify.h"

#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "geom/Angle.h"

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

int ToleranceCone(double dx, double dy, double& lo, double& hi, double tol) {
  double d = VectorAngle(dx, dy);
  if (tol < 1e-13) {
    lo = hi = d;
    return 0;
  }
  // The squared length of the tangent from O to the circle. At zero or below, O lies in or on the
  // circle and no direction can be ruled out.
  double e = dx * dx + dy * dy - tol * tol;
  if (e <= 0) {
    lo = 0;
    hi = kTwoPi;
    return -1;
  }
  // The half angle comes from the right triangle of tangent and radius. For (5, 0) and tol 3 the
  // tangent is 4 and f about 0.64, so lo wraps to about 5.64 while hi stays 0.64, and hi < lo
  // marks a cone across direction 0.
  double f = VectorAngle(std::sqrt(e), tol);
  lo = d - f;
  if (lo < 0) lo += kTwoPi;
  hi = d + f;
  if (hi > kTwoPi) hi -= kTwoPi;
  return 1;
}

double SegmentDistanceSq(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p) {
  // A segment of zero length would divide by zero below.
  if (a.x == b.x && a.y == b.y) return PointDistanceSq(a, p);
  double ex = b.x - a.x, ey = b.y - a.y;
  // Position of the foot of the perpendicular along a to b; outside 0 to 1 the nearer end point
  // counts instead of the infinite line.
  double t = (ex * (p.x - a.x) + ey * (p.y - a.y)) / (ex * ex + ey * ey);
  if (t <= 0) return PointDistanceSq(a, p);
  if (t >= 1) return PointDistanceSq(b, p);
  return PointDistanceSq(_FPOINT(a.x + t * ex, a.y + t * ey), p);
}

namespace {

struct Cone {
  double lo = 0, hi = kTwoPi;

  bool Excludes(double theta) const {
    // An ordinary cone excludes what lies outside its bounds, a wrapped one only the gap between
    // hi and lo.
    if (hi > lo) return theta < lo || theta > hi;
    return hi < theta && theta < lo;
  }
  // Moves each bound only to a value inside the current cone.
  void Narrow(double lo2, double hi2) {
    if (hi > lo) {
      if (lo < lo2 && lo2 < hi) lo = lo2;
      if (lo < hi2 && hi2 < hi) hi = hi2;
    } else {
      if (lo2 > lo || lo2 < hi) lo = lo2;
      if (hi2 < hi || hi2 > lo) hi = hi2;
    }
  }
};

inline double Dist(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The forward pass: indexes of the kept vertices.
std::vector<int> ConeKeptVertices(const std::vector<_FPOINT>& P, double tol) {
  const int n = static_cast<int>(P.size());
  std::vector<int> kept = {0};
  // K is the last kept vertex, and cone and reach are both measured from it, so all three must
  // change together at a break.
  int K = 0;
  Cone cone;
  ToleranceCone(P[1].x - P[0].x, P[1].y - P[0].y, cone.lo, cone.hi, tol);
  double reach = Dist(P[1], P[0]);
  for (int j = 2; j < n; ++j) {
    const _FPOINT& cur = P[j];
    double o = Dist(cur, P[K]);
    // Direction alone would miss a line that doubles back on itself. With tol 1 and a farthest
    // distance of 10, a point at distance 8.5 breaks the run because 10 > 9.5.
    bool breakHere = reach > o + tol;
    if (!breakHere) {
      reach = std::max(reach, o);
      breakHere = cone.Excludes(VectorAngle(cur.x - P[K].x, cur.y - P[K].y));
    }
    if (breakHere) {
      // The vertex before the failing one is kept, and the new cone starts from it towards the
      // current point. Since j grows, kept indexes are strictly increasing and no vertex is kept
      // twice.
      K = j - 1;
      kept.push_back(K);
      ToleranceCone(cur.x - P[K].x, cur.y - P[K].y, cone.lo, cone.hi, tol);
      reach = Dist(cur, P[K]);
      continue;
    }
    double lo2, hi2;
    // A point within tol of the kept vertex puts no limit on the direction, so the cone stays as
    // it is.
    if (ToleranceCone(cur.x - P[K].x, cur.y - P[K].y, lo2, hi2, tol) != -1) cone.Narrow(lo2, hi2);
  }
  kept.push_back(n - 1);
  return kept;
}

}  // namespace

int SimplifyPolyline(const _FPOINT* src, int count, double tol, _FPOINT* dst) {
  if (count < 2) return 0;
  std::vector<_FPOINT> P;
  std::vector<int> kept;
  try {
    P.assign(src, src + count);
    double lo, hi;
    // A result of 0 means the tolerance is too small for a cone, so the points are copied
    // unchanged.
    if (ToleranceCone(P[1].x - P[0].x, P[1].y - P[0].y, lo, hi, tol) == 0) {
      for (int i = 0; i < count; ++i) dst[i] = P[i];
      return count;
    }
    kept = ConeKeptVertices(P, tol);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int m = static_cast<int>(kept.size());
  for (int j = 0; j < m; ++j) {
    const _FPOINT& k = P[kept[j]];
    // x and y come from the kept vertex, but z is taken at the proportional position in the input:
    // with 10 points reduced to 4, the z values come from indexes 0, 3, 6 and 9. At least the
    // first and last vertex are kept, so m - 1 is never zero.
    int zi = std::min(count - 1, HxRound(static_cast<double>(j) * (count - 1) / (m - 1)));
    dst[j] = _FPOINT(k.x, k.y, P[zi].z);
  }
  return m;
}

namespace {

// A line through (x, y) with direction (dx, dy), which need not have unit length but must not be
// zero.
struct StripLine {
  double x, y, dx, dy;

  _FPOINT Project(const _FPOINT& p) const {
    // Signed offset from the line divided by the length of the direction. For direction (1, 0)
    // through the origin, (3, 2) gives t = 2 and lands on (3, 0).
    double t = (dx * (p.y - y) - (p.x - x) * dy) / (dx * dx + dy * dy);
    return _FPOINT(p.x + t * dy, p.y - t * dx, p.z);
  }
};

// Counter-clockwise convex hull of working points, grown one point at a time.
class StripHull {
public:
  explicit StripHull(const std::vector<_FPOINT>& pts) : P(pts) {}

  void Reset(int a, int b) { hull = {a, b}; }
  const std::vector<int>& Vertices() const { return hull; }

  static int Turn(const _FPOINT& A, const _FPOINT& B, const _FPOINT& C) {
    double v = (B.x - A.x) * (C.y - A.y) - (C.x - A.x) * (B.y - A.y);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
  }

  // 1 when the hull changed.
  int Add(int a) {
    if (hull.size() == 2) return AddToSegment(a);
    const int h = static_cast<int>(hull.size());
    auto V = [&](int i) -> const _FPOINT& { return P[hull[((i % h) + h) % h]]; };
    int c = -1, b = -1;
    bool collStart = false, collEnd = false;
    for (int i = 0; i < h && (c < 0 || b < 0); ++i) {
      // A negative turn means the point sees this edge from outside. The visible edges form one
      // chain: c is the vertex where it starts and b the vertex where it ends.
      if (Turn(V(i), V(i + 1), P[a]) >= 0) continue;
      if (c < 0) {
        int t = Turn(V(i - 1), V(i), P[a]);
        if (t >= 0) {
          c = i;
          collStart = t == 0;
        }
      }
      if (b < 0) {
        int t = Turn(V(i + 1), V(i + 2), P[a]);
        if (t >= 0) {
          b = (i + 1) % h;
          collEnd = t == 0;
        }
      }
    }
    // No visible edge means the point lies inside or on the hull.
    if (c < 0 || b < 0) return 0;
    // The new hull is the point followed by the old vertices from b round to c, without ends that
    // became collinear. For a square 0, 1, 2, 3 with a point beyond edge 1-2, c is 1 and b is 2,
    // giving a, 2, 3, 0, 1.
    int from = collEnd ? b + 1 : b;
    int to = collStart ? c - 1 : c;
    int n = ((to - from) % h + h) % h + 1;
    other.clear();
    other.push_back(a);
    for (int k = 0; k < n; ++k) other.push_back(hull[(from + k) % h]);
    hull.swap(other);
    return 1;
  }

private:
  int AddToSegment(int a) {
    const _FPOINT &h0 = P[hull[0]], &h1 = P[hull[1]], &pa = P[a];
    int t = Turn(h0, h1, pa);
    if (t > 0) {
      hull.push_back(a);
      return 1;
    }
    if (t < 0) {
      // A point on the right goes between the two, which keeps the triangle counter-clockwise.
      hull.insert(hull.begin() + 1, a);
      return 1;
    }
    // A collinear point can only lengthen the segment. With ends at 0 and 4 and a point at -1, g
    // is 4 and hh is -5, so the first end moves. The result is still 0, because the strip keeps
    // zero width and its line stays valid.
    bool byX = h0.x != h1.x;
    double g = byX ? h1.x - h0.x : h1.y - h0.y;
    double hh = byX ? pa.x - h1.x : pa.y - h1.y;
    if (g * hh > 0) hull[1] = a;
    else if (std::fabs(hh) > std::fabs(g)) hull[0] = a;
    return 0;
  }

  const std::vector<_FPOINT>& P;
  std::vector<int> hull, other;
};

// The narrowest strip holding the hull: its width and centre line.
double NarrowestStrip(const std::vector<_FPOINT>& P, const std::vector<int>& hull, double limit, StripLine& line) {
  const int h = static_cast<int>(hull.size());
  // line is written only for a strip narrower than limit; otherwise limit itself comes back.
  double best = limit;
  // A narrowest strip around a convex polygon has one side along an edge, so trying each edge with
  // its farthest vertex is enough.
  for (int q = 0; q < h; ++q) {
    const _FPOINT& A = P[hull[(q + h - 1) % h]];
    const _FPOINT& B = P[hull[q]];
    double ex = B.x - A.x, ey = B.y - A.y, e = std::hypot(ex, ey);
    if (!(e > 0)) continue;
    double far = 0;
    int farIndex = -1;
    for (int r = 0; r < h; ++r) {
      if (r == q || r == (q + h - 1) % h) continue;
      const _FPOINT& R = P[hull[r]];
      double cross = ex * (R.y - A.y) - (R.x - A.x) * ey;
      if (cross >= far) {
        far = cross;
        farIndex = r;
      }
    }
    double width = far / e;
    if (width < best) {
      best = width;
      const _FPOINT& F = farIndex >= 0 ? P[hull[farIndex]] : B;
      // The centre line runs parallel to the edge, halfway between B and the farthest vertex. For
      // (0,0), (4,0), (2,1) the lower edge gives width 1 and a line through (3, 0.5).
      line = StripLine{(F.x + B.x) / 2, (F.y + B.y) / 2, ex, ey};
    }
  }
  return best;
}

inline bool SameXY(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

// Extends each run greedily until its hull no longer fits the strip. Neighbouring runs share a
// vertex, and neighbours in P must differ in x or y, or a run would start with a zero direction.
std::vector<_FPOINT> ReduceRuns(const std::vector<_FPOINT>& P, double tol) {
  const int k = static_cast<int>(P.size());
  const double W = 2 * tol;
  std::vector<_FPOINT> out;
  out.reserve(k);
  StripHull hull(P);
  _FPOINT pend;
  int s = 0, i = 1;
  while (i < k) {
    hull.Reset(s, i);
    StripLine L{P[s].x, P[s].y, P[i].x - P[s].x, P[i].y - P[s].y};
    ++i;
    while (i < k) {
      if (!hull.Add(i)) {
        ++i;
        continue;
      }
      // Fitting into a copy leaves L as the line of the points accepted so far when the new point
      // fails.
      StripLine candidate = L;
      double best = NarrowestStrip(P, hull.Vertices(), W + 1, candidate);
      if (!(W >= best)) break;
      L = candidate;
      ++i;
    }
    _FPOINT q1 = L.Project(P[s]);
    if (out.empty()) {
      out.push_back(q1);
    } else {
      // The shared vertex has one projection on the previous line (pend) and one on this line
      // (q1); their midpoint becomes the joint.
      _FPOINT mid((pend.x + q1.x) / 2, (pend.y + q1.y) / 2, (pend.z + q1.z) / 2);
      if (!SameXY(mid, out.back())) out.push_back(mid);
    }
    pend = L.Project(P[i - 1]);
    s = i - 1;
  }
  if (out.empty() || !SameXY(pend, out.back())) out.push_back(pend);
  return out;
}

}  // namespace

int ReducePolyline(const _FPOINT* src, int count, double tol, _FPOINT* dst) {
  if (count < 2) return 0;
  std::vector<_FPOINT> out;
  try {
    std::vector<_FPOINT> P;
    P.reserve(count);
    // Repeats are dropped here to give ReduceRuns the distinct neighbours it needs.
    for (int i = 0; i < count; ++i)
      if (i == 0 || !SameXY(src[i], src[i - 1])) P.push_back(src[i]);
    if (P.size() < 2) return 0;
    out = ReduceRuns(P, tol);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (out.size() < 2) return 0;
  // Back-and-forth spikes: A, B, A becomes A.
  int m = 0;
  for (size_t j = 0; j < out.size(); ++j) {
    if (j >= 2 && SameXY(out[j], out[j - 2])) {
      if (m > 0) --m;
      continue;
    }
    dst[m++] = out[j];
  }
  return m < 2 ? 0 : m;
}

// src must not point into list, which is emptied first. Unlike the other two methods, fewer than
// two points are copied rather than reported as 0.
int SimplifyPolylineDPToList(const _FPOINT* src, int count, double tol, std::vector<_FPOINT>& list) {
  list.clear();
  if (count < 2) {
    list.assign(src, src + std::max(count, 0));
    return static_cast<int>(list.size());
  }
  // The recursion on an explicit stack: a range is split at its farthest point.
  const double t2 = tol * tol;
  std::vector<char> keep(count, 0);
  keep[0] = keep[count - 1] = 1;
  std::vector<std::pair<int, int>> ranges = {{0, count - 1}};
  while (!ranges.empty()) {
    // A copy of the pair, so it outlives the pop and later growth of the stack.
    auto [a, b] = ranges.back();
    ranges.pop_back();
    double best = 0;
    int idx = -1;
    for (int i = a + 1; i < b; ++i) {
      double d = SegmentDistanceSq(src[a], src[b], src[i]);
      if (idx < 0 || d > best) {
        best = d;
        idx = i;
      }
    }
    // Squares are compared, and strictly: with tol 2 a point exactly 2 away (4 against 4) is
    // dropped. If even the farthest point is near enough, the whole range collapses to its ends.
    if (idx < 0 || !(t2 < best)) continue;
    keep[idx] = 1;
    ranges.emplace_back(idx, b);
    ranges.emplace_back(a, idx);
  }
  for (int i = 0; i < count; ++i)
    if (keep[i]) list.push_back(src[i]);
  return static_cast<int>(list.size());
}

int SimplifyPolylineDP(const _FPOINT* src, int count, double tol, _FPOINT* dst) {
  std::vector<_FPOINT> list;
  int n = SimplifyPolylineDPToList(src, count, tol, list);
  for (int i = 0; i < n; ++i) dst[i] = list[i];
  return n;
}
