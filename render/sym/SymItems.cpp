/*
 * Plane geometry for symbol lines: bounding boxes, distances and angles, walking along a polyline,
 * placing parts and shifting a line sideways. A _SYMPOS pairs a point with nSeg, the index of the
 * segment it lies on; MoveAlong and MoveBy update both through Walk, and the angle functions read
 * them back. Lengths and angles use x and y alone. No function here keeps state between calls.
 */
#include "render/sym/SymItems.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/Angle.h"
#include "geom/SegmentCross.h"

namespace {


void GrowBox(_FRECT& r, const std::vector<_FPOINT>& points, double mx, double my) {
  if (points.empty()) {
    r = _FRECT();
    return;
  }
  // Starting from the first point keeps the origin out of the box unless a point lies there.
  r = {points[0].x - mx, points[0].y - my, points[0].x + mx, points[0].y + my};
  for (const _FPOINT& p : points) {
    r.x1 = std::min(r.x1, p.x - mx);
    r.y1 = std::min(r.y1, p.y - my);
    r.x2 = std::max(r.x2, p.x + mx);
    r.y2 = std::max(r.y2, p.y + my);
  }
}

double Mean(double a, double b) { return (a - b) / 2 + b; }

}  // namespace

void _SYMARC::UpdateBox(double factor) {
  // Half the line width lies on each side of the points. The factor scales this margin and not the
  // points: width 0.6 with factor 2 gives 0.6.
  const double m = fWidth > 0 ? fWidth / 2 * factor : 0;
  GrowBox(rcBox, points, m, m);
}

double _SYMARC::GetLength() const { return PolylinePlaneLength(Count(), points.data()); }

void _SYMPNT::UpdateBox(double factor) {
  const double mx = (fWidth > 0 ? fHalfX + fWidth / 2 : fHalfX) * factor;
  const double my = (fWidth > 0 ? fHalfY + fWidth / 2 : fHalfY) * factor;
  GrowBox(rcBox, points, mx, my);
}

void _SYMPOL::UpdateBox() { GrowBox(rcBox, points, 0, 0); }

double PlaneDistance(const _FPOINT& a, const _FPOINT& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  if (dx == 0 && dy == 0) return 0;
  return std::sqrt(dx * dx + dy * dy);
}

double PolylinePlaneLength(int n, const _FPOINT* points) {
  double sum = 0;
  for (int i = 1; i < n; ++i) sum += PlaneDistance(points[i - 1], points[i]);
  return sum;
}

// Takes the vector from b to a, so callers pass the far end first.
double SegmentAngle(const _FPOINT& a, const _FPOINT& b) { return VectorAngle(a.x - b.x, a.y - b.y); }

// Measures d from b towards a. The points must differ, as len is a divisor; PolylineCutPoint calls
// this only when len > d >= 0.
_FPOINT PointAtDistance(const _FPOINT& a, const _FPOINT& b, double d) {
  const double len = PlaneDistance(a, b);
  _FPOINT p;
  p.x = b.x + (a.x - b.x) * d / len;
  p.y = b.y + (a.y - b.y) * d / len;
  return p;
}

// Finds the point at length d from one end. Measured from the start, the result is the index of
// the first vertex past the cut; from the end, of the last vertex before it. For vertices at x =
// 0, 10, 20 and d = 12, the start gives x = 12 and index 2, the end x = 8 and index 0. A d beyond
// the length yields the far end point.
int PolylineCutPoint(_FPOINT& out, const _FPOINT* v, int n, double d, int fromStart) {
  if (n <= 0) return 0;
  if (fromStart == 1) {
    if (d <= 0) {
      out = v[0];
      return 0;
    }
    for (int i = 0; i + 1 < n; ++i) {
      const double len = PlaneDistance(v[i], v[i + 1]);
      if (len > d) {
        out = PointAtDistance(v[i + 1], v[i], d);
        return i + 1;
      }
      d -= len;
    }
    out = v[n - 1];
    return n - 1;
  }
  if (d <= 0) {
    out = v[n - 1];
    return std::max(n - 2, 0);
  }
  for (int i = n - 1; i > 0; --i) {
    const double len = PlaneDistance(v[i], v[i - 1]);
    if (len > d) {
      out = PointAtDistance(v[i - 1], v[i], d);
      return i - 1;
    }
    d -= len;
  }
  out = v[0];
  return 0;
}

namespace {

// Moves pos by d along the line, forward when positive and back when negative. pts receives the
// starting point, the vertices passed and the new position. When 0 is returned for a line with
// points, pos stands on one of its end vertices.
int Walk(const _SYMARC& line, _SYMPOS& pos, double d, _FPOINT* pts, int capacity, int* count, bool vertexStep) {
  const std::vector<_FPOINT>& v = line.points;
  const int n = line.Count();
  if (d == 0) {
    if (count) *count = 0;
    return 1;
  }
  if (n == 0) return 0;
  int& i = pos.nSeg;
  // For MoveAlong exactly -1 is not a distance but a step to the next vertex, held at the last
  // one; MoveBy takes it as a distance.
  if (d == -1 && vertexStep) {
    if (i + 1 < n) ++i;
    i = std::clamp(i, 0, n - 1);
    pos.x = v[static_cast<size_t>(i)].x;
    pos.y = v[static_cast<size_t>(i)].y;
    return 1;
  }
  int written = 0;
  // Points beyond the capacity are dropped while the walk goes on, so count can be lower than the
  // number of points met.
  auto record = [&](double x, double y) {
    if (pts && written < capacity) {
      pts[written].x = x;
      pts[written].y = y;
      ++written;
    }
  };
  auto finish = [&](int result) {
    if (count) *count = written;
    return result;
  };
  record(pos.x, pos.y);
  const _FPOINT here{pos.x, pos.y, 0};
  if (d > 0) {
    if (i >= n - 1) {
      i = n - 1;
      pos.x = v[static_cast<size_t>(n - 1)].x;
      pos.y = v[static_cast<size_t>(n - 1)].y;
      return finish(0);
    }
    i = std::max(i, 0);
    const _FPOINT& r = v[static_cast<size_t>(i + 1)];
    const double c = PlaneDistance(here, r);
    // An exact hit on the next vertex ends here with nSeg still naming the segment before it,
    // while the loop below gives a later inner vertex the segment after it. GetAngleAndRest
    // handles both.
    if (d <= c) {
      if (c > 0) {
        pos.x += (r.x - pos.x) * d / c;
        pos.y += (r.y - pos.y) * d / c;
      }
      record(pos.x, pos.y);
      return finish(1);
    }
    record(r.x, r.y);
    d -= c;
    // From x = 4 on vertices 0, 10, 20 with d = 9, 6 are used up to the first vertex and 3 remain,
    // so pos ends at 13 with nSeg 1 and the points are 4, 10, 13.
    for (int j = i + 1; j + 1 < n; ++j) {
      const _FPOINT& a = v[static_cast<size_t>(j)];
      const _FPOINT& b = v[static_cast<size_t>(j + 1)];
      const double len = PlaneDistance(a, b);
      if (d < len) {
        pos.x = a.x + (b.x - a.x) * d / len;
        pos.y = a.y + (b.y - a.y) * d / len;
        i = j;
        record(pos.x, pos.y);
        return finish(1);
      }
      record(b.x, b.y);
      d -= len;
    }
    pos.x = v[static_cast<size_t>(n - 1)].x;
    pos.y = v[static_cast<size_t>(n - 1)].y;
    i = n - 1;
    // A remainder of 0 means the distance ended exactly on the last vertex, which still counts as
    // covered.
    return finish(d == 0 ? 1 : 0);
  }
  if (i <= 0) {
    i = 0;
    pos.x = v[0].x;
    pos.y = v[0].y;
    return finish(0);
  }
  i = std::min(i, n - 1);
  d = -d;
  // Going back, the nearest vertex is the start of the current segment. From x = 14 in segment 1
  // with d = -9, 4 lead to x = 10 and 5 more to x = 5 in segment 0.
  const _FPOINT& r = v[static_cast<size_t>(i)];
  const double c = PlaneDistance(here, r);
  if (d <= c) {
    if (c > 0) {
      pos.x += (r.x - pos.x) * d / c;
      pos.y += (r.y - pos.y) * d / c;
    }
    record(pos.x, pos.y);
    return finish(1);
  }
  record(r.x, r.y);
  d -= c;
  for (int j = i; j > 0; --j) {
    const _FPOINT& a = v[static_cast<size_t>(j)];
    const _FPOINT& b = v[static_cast<size_t>(j - 1)];
    const double len = PlaneDistance(a, b);
    if (d < len) {
      pos.x = a.x + (b.x - a.x) * d / len;
      pos.y = a.y + (b.y - a.y) * d / len;
      i = j - 1;
      record(pos.x, pos.y);
      return finish(1);
    }
    record(b.x, b.y);
    d -= len;
  }
  pos.x = v[0].x;
  pos.y = v[0].y;
  i = 0;
  return finish(d == 0 ? 1 : 0);
}

}  // namespace

int MoveAlong(const _SYMARC& line, _SYMPOS& pos, double d, _FPOINT* pts, int capacity, int* count) {
  return Walk(line, pos, d, pts, capacity, count, true);
}

int MoveBy(const _SYMARC& line, _SYMPOS& pos, double d, _FPOINT* pts, int capacity, int* count) {
  return Walk(line, pos, d, pts, capacity, count, false);
}

double GetAngleAndRest(const _SYMARC& line, const _SYMPOS& pos, double* rest) {
  const std::vector<_FPOINT>& v = line.points;
  const int n = line.Count();
  if (n < 2) {
    if (rest) *rest = 0;
    return 0;
  }
  // A walk to the end leaves nSeg at n - 1, where no segment starts, so the last segment is used
  // instead.
  const int i = std::clamp(pos.nSeg, 0, n - 2);
  const _FPOINT& a = v[static_cast<size_t>(i)];
  const _FPOINT& b = v[static_cast<size_t>(i + 1)];
  const double a0 = SegmentAngle(b, a);
  if (rest) *rest = PlaneDistance(_FPOINT{pos.x, pos.y, 0}, b);
  // On an inner vertex the directions of the two segments meeting there are averaged. Both ends
  // are tested because nSeg may name either segment.
  if (pos.x == a.x && pos.y == a.y && i > 0) return Mean(a0, SegmentAngle(a, v[static_cast<size_t>(i - 1)]));
  if (pos.x == b.x && pos.y == b.y && i < n - 2) return Mean(a0, SegmentAngle(v[static_cast<size_t>(i + 2)], b));
  return a0;
}

double GetAngleAt(const _SYMARC& line, const _SYMPOS& pos) { return GetAngleAndRest(line, pos, nullptr); }

namespace {

// Halves the wider of the two angles at c. Sides at 0 and pi/2 have it on the far side, so pi is
// added to their middle: 5pi/4. Sides at 0 and 3pi/2 are more than pi apart, so the plain middle,
// 3pi/4, already lies in it.
double Bisector(const _FPOINT& p, const _FPOINT& c, const _FPOINT& q) {
  const double a1 = SegmentAngle(p, c), a2 = SegmentAngle(q, c);
  const double lo = std::min(a1, a2), hi = std::max(a1, a2);
  if (hi - lo > std::numbers::pi) return (hi - lo) / 2 + lo;
  double r = (hi - lo) / 2 + lo + std::numbers::pi;
  if (r > (2 * std::numbers::pi)) r -= (2 * std::numbers::pi);
  return r;
}

}  // namespace

double GetVertexAngle(const _SYMARC& line, const _SYMPOS& pos) {
  const std::vector<_FPOINT>& v = line.points;
  const int n = line.Count();
  if (n < 2) return 0;
  const int i = std::clamp(pos.nSeg, 0, n - 1);
  const bool closed = v[0].x == v[static_cast<size_t>(n - 1)].x && v[0].y == v[static_cast<size_t>(n - 1)].y;
  // First and last vertex are the same point here, so both get one angle, from the neighbours on
  // either side of the joint.
  if (closed && n > 2 && (i == 0 || i == n - 1)) return Bisector(v[static_cast<size_t>(n - 2)], v[0], v[1]);
  // An open end has a single neighbour, so it gives the direction of its segment instead of a
  // bisector.
  if (i == n - 1) return SegmentAngle(v[static_cast<size_t>(n - 1)], v[static_cast<size_t>(n - 2)]);
  if (i == 0) return SegmentAngle(v[1], v[0]);
  return Bisector(v[static_cast<size_t>(i - 1)], v[static_cast<size_t>(i)], v[static_cast<size_t>(i + 1)]);
}

// Turns v first and then scales along the target's axes, so unequal sx and sy stretch the turned
// shape. A zero vector lands on (ox, oy).
_FPOINT PlaceVector(const _FPOINT& v, double ox, double oy, double angle, double sx, double sy) {
  const double r = std::sqrt(v.x * v.x + v.y * v.y);
  const double phi = std::atan2(v.y, v.x) + angle;
  _FPOINT out;
  out.x = ox + r * std::cos(phi) * sx;
  out.y = oy + r * std::sin(phi) * sy;
  return out;
}

// The point (px, py) lies back units from a along the segment: with px = 10, angle 0, length 6,
// back 2 and scales of 1, x runs from 8 to 14.
void PlaceSegment(_FPOINT& a, _FPOINT& b, double px, double py, double angle, double length, double back, double sx,
                  double sy) {
  const double ux = std::cos(angle) * sx, uy = std::sin(angle) * sy;
  a.x = px - back * ux;
  a.y = py - back * uy;
  b.x = px + (length - back) * ux;
  b.y = py + (length - back) * uy;
}

// Treats both pairs as endless lines, so the crossing may lie outside either segment. Parallel
// lines give 0 and leave out untouched.
int LineIntersection(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
                     _FPOINT* out) {
  const SegmentCrossTerms k = CrossTerms(ax, ay, bx, by, cx, cy, dx, dy);
  if (k.den == 0) return 0;
  const double t = k.sNum / k.den;
  if (out) {
    out->x = ax + t * (bx - ax);
    out->y = ay + t * (by - ay);
    out->z = 0;
  }
  return 1;
}

_FPOINT UnitVector(const _FPOINT& from, const _FPOINT& to) {
  const double len = PlaneDistance(from, to);
  _FPOINT u;
  if (len > 0) {
    u.x = (to.x - from.x) / len;
    u.y = (to.y - from.y) / len;
  }
  return u;
}

// Halves go away from zero: 1.26 with unit 0.1 is 12.6 steps, rounded to 13, which gives 1.3. A
// unit of 1 or more, or one that is not positive, rounds to whole numbers.
double RoundToUnit(double v, double unit) {
  if (!(unit > 0) || unit >= 1) return static_cast<double>(HxRound(v));
  const double k = v / unit;
  return std::trunc(k >= 0 ? k + 0.5 : k - 0.5) * unit;
}

// Shifts each segment by d, to the right of its direction for positive d with y upwards, and joins
// neighbours where their lines cross. For (0, 0), (10, 0), (10, 10) and d = 1 the crossing is (11,
// -1), giving (0, -1), (11, -1), (11, 10). The result is empty for d = 0, a null pointer or fewer
// than two points.
std::vector<_FPOINT> OffsetPolyline(const _FPOINT* p, int n, double d, double unit) {
  std::vector<_FPOINT> out;
  if (d == 0 || n < 2 || !p) return out;
  struct Seg {
    _FPOINT a, b;
  };
  std::vector<Seg> s(static_cast<size_t>(n - 1));
  for (int k = 0; k + 1 < n; ++k) {
    const _FPOINT u = UnitVector(p[k], p[k + 1]);
    Seg& g = s[static_cast<size_t>(k)];
    g.a = {p[k].x + d * u.y, p[k].y - d * u.x, p[k].z};
    g.b = {p[k + 1].x + d * u.y, p[k + 1].y - d * u.x, p[k + 1].z};
  }
  auto rounded = [&](const _FPOINT& q) {
    return _FPOINT{RoundToUnit(q.x, unit), RoundToUnit(q.y, unit), RoundToUnit(q.z, 1)};
  };
  out.reserve(static_cast<size_t>(2 * n + 2));
  // Limit for sharp corners: the crossing is used directly only when it lies within 2 * |d| of
  // both shifted ends.
  const double c = 2 * std::fabs(d);
  bool skip = false;
  for (int j = 0; j + 2 < n; ++j) {
    Seg& sj = s[static_cast<size_t>(j)];
    Seg& sk = s[static_cast<size_t>(j + 1)];
    if (skip)
      skip = false;
    else
      out.push_back(rounded(sj.a));
    _FPOINT P;
    // Parallel neighbours have no crossing. On a straight run sj.b and sk.a coincide, so the point
    // is written once, as the next start.
    if (!LineIntersection(sj.a.x, sj.a.y, sj.b.x, sj.b.y, sk.a.x, sk.a.y, sk.b.x, sk.b.y, &P)) continue;
    const double o = PlaneDistance(sj.b, P), b = PlaneDistance(sk.a, P);
    if (o <= c && b <= c) {
      sk.a = P;
      continue;
    }
    const _FPOINT t = UnitVector(sj.a, sj.b);
    const _FPOINT toP = UnitVector(sj.b, P);
    // The lines meet too far ahead, so the tip is cut off: one point goes c beyond sj's end and
    // the next start moves c towards the crossing.
    if (toP.x * t.x + toP.y * t.y > 0) {
      out.push_back({sj.b.x + toP.x * c, sj.b.y + toP.y * c, sj.b.z});
      const _FPOINT k = UnitVector(sk.a, P);
      sk.a.x += k.x * c;
      sk.a.y += k.y * c;
    } else {
      // The crossing lies behind sj's end. If it is still ahead of sj's start it becomes the next
      // start; otherwise skip keeps the next round from writing its own.
      const _FPOINT fromStart = UnitVector(sj.a, P);
      if (fromStart.x * t.x + fromStart.y * t.y > 0)
        sk.a = P;
      else
        skip = true;
    }
  }
  out.push_back(rounded(s.back().a));
  out.push_back(rounded(s.back().b));
  // A closed line gets one shared point at both ends, so the result closes exactly. It lies |d|
  // from p[0] towards the crossing: on the outside of a square corner with |d| = 1 the crossing is
  // about 1.41 away and the added point 1.
  if (n > 2 && p[0].x == p[n - 1].x && p[0].y == p[n - 1].y && out.size() >= 2) {
    const size_t m = out.size();
    _FPOINT Q;
    if (LineIntersection(out[1].x, out[1].y, out[0].x, out[0].y, out[m - 2].x, out[m - 2].y, out[m - 1].x,
                         out[m - 1].y, &Q)) {
      const _FPOINT u = UnitVector(p[0], Q);
      const _FPOINT J{p[0].x + std::fabs(d) * u.x, p[0].y + std::fabs(d) * u.y, 0};
      out.insert(out.begin(), J);
      out.push_back(J);
    }
  }
  return out;
}
