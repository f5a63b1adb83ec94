/*
 * Answers the geometric questions of the network code: tolerant equality, point in triangle,
 * surface height, normals, and small helpers for ordering, boxes and table growth. The tolerant
 * tests go through TinCompare, which takes its epsilon from the frame passed in, while the two
 * point-in-triangle tests take a plain tolerance instead. TinPointAlong is the shared
 * interpolation step behind the height calculation. Nothing is kept between calls.
 */
#include "elev/TinPredicates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "coord/CoordInfo.h"
#include "geom/Angle.h"
#include "geom/Outcode.h"
#include "geom/PointInTriangle.h"
#include "geom/SegmentCross.h"

namespace {

double EpsilonOf(const CoordInfo* tin) { return tin ? tin->GetEpsilon() : 0.0; }

// The frame's tolerance as ClassifySegmentCross compares.
struct TinTolerance {
  const CoordInfo* tin;
  bool Less(double u, double v) const { return TinCompare(tin, u, v, 0) < 0; }
  bool Greater(double u, double v) const { return TinCompare(tin, u, v, 0) > 0; }
  bool Equal(double u, double v) const { return TinCompare(tin, u, v, 0) == 0; }
};

bool Between(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

}  // namespace

int TinCompare(const CoordInfo* tin, double a, double b, double extra) {
  // Tolerant equality does not chain: with epsilon 0.5, 0 equals 0.4 and 0.4 equals 0.8, but 0
  // does not equal 0.8. For sorting, use the exact TinComparePoints.
  if (std::fabs(a - b) < EpsilonOf(tin) + extra) return 0;
  return a > b ? 1 : -1;
}

int TinSamePoint(const CoordInfo* tin, const _FPOINT& p, const _FPOINT& q, double extra) {
  return TinCompare(tin, p.x, q.x, extra) == 0 && TinCompare(tin, p.y, q.y, extra) == 0 ? 1 : 0;
}

int TinSamePointInt(const CoordInfo* tin, const int p[2], const _FPOINT& q, double extra) {
  return TinSamePoint(tin, _FPOINT(p[0], p[1], 0), q, extra);
}

// Based on the parametric intersection of two lines, with every comparison
// tolerant by the frame's epsilon.
int TinSegmentCross(const CoordInfo* tin, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                    _FPOINT* at) {
  return ClassifySegmentCross(a, b, c, d, TinTolerance{tin}, 0, at);
}

namespace {

double DefaultEpsilon() {
  // A freshly constructed frame supplies the tolerance when the caller passes a negative one.
  CoordInfo frame;
  return frame.GetEpsilon();
}

struct TriangleOffsets {
  double dx[3], dy[3];
};

TriangleOffsets OffsetsFrom(const _FPOINT& p, const _FPOINT* v) {
  TriangleOffsets d{};
  for (int i = 0; i < 3; ++i) {
    d.dx[i] = v[i].x - p.x;
    d.dy[i] = v[i].y - p.y;
  }
  return d;
}

// Offsets below 1 apart are scaled up by their spread so that the cross
// products keep their sign far from the underflow.
void ScaleOffsets(TriangleOffsets& d) {
  double mx = 0, mn = INFINITY;
  for (int i = 0; i < 3; ++i) {
    for (double v : {std::fabs(d.dx[i]), std::fabs(d.dy[i])}) {
      mx = std::max(mx, v);
      mn = std::min(mn, v);
    }
  }
  // Dividing by a positive spread keeps every sign. Largest 0.003 and smallest 0.001 give e 0.002,
  // so they become 1.5 and 0.5. Equal magnitudes give 0 and are left unscaled.
  const double e = mx - mn;
  if (e != 0 && e < 1)
    for (int i = 0; i < 3; ++i) {
      d.dx[i] /= e;
      d.dy[i] /= e;
    }
}

void Crosses(const TriangleOffsets& d, double c[3]) {
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    // Each value is twice the signed area of p with one side; all three share a sign when p is
    // inside, whichever way the corners run.
    c[i] = d.dx[i] * d.dy[j] - d.dy[i] * d.dx[j];
  }
}

// The side test of the point-in-triangle tests: p within the side's box and
// at the same fraction along it in x and in y.
bool OnSideByFractions(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, double t) {
  // Without the box test, a point on the side's extension would pass, since its fractions also
  // agree.
  if (PointOutcode(p, TinSegmentBox(a, b)) != 0) return false;
  // For a side (0,0)-(4,2) and p (2,1), both fractions are 0.5. A side parallel to an axis divides
  // by zero, and the infinity or NaN fails the comparison, so such a side never passes here.
  const double f = (p.y - a.y) / (b.y - a.y);
  const double g = (p.x - a.x) / (b.x - a.x);
  return std::fabs(f - g) < t;
}

}  // namespace

int TinPointInTriangle(const _FPOINT& p, const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, double t) {
  if (t < 0) t = DefaultEpsilon();
  const _FPOINT v[4] = {p0, p1, p2, p0};
  for (int k = 0; k < 3; ++k) {
    const _FPOINT &a = v[k], &b = v[k + 1];
    // Sides nearly parallel to an axis are settled first, because OnSideByFractions cannot confirm
    // them.
    if (std::fabs(a.x - b.x) < t && std::fabs(a.x - p.x) < t && Between(p.y, a.y, b.y)) return 1;
    if (std::fabs(a.y - b.y) < t && std::fabs(a.y - p.y) < t && Between(p.x, a.x, b.x)) return 1;
  }
  for (int i = 0; i < 3; ++i)
    if (std::fabs(v[i].x - p.x) < t && std::fabs(v[i].y - p.y) < t) return 1;
  if (PointInTriangle(p, p0, p1, p2, TriangleBoundary::kClosed)) return 1;
  // Last chance for a point that the closed test puts just outside a sloping side.
  for (int k = 0; k < 3; ++k)
    if (OnSideByFractions(p, v[k], v[k + 1], t)) return 1;
  return 0;
}

int TinPointInTriangle3(const _FPOINT& p, const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, double t) {
  if (t < 0) t = DefaultEpsilon();
  const _FPOINT v[4] = {p0, p1, p2, p0};
  TriangleOffsets d = OffsetsFrom(p, v);
  // A point exactly on a corner is answered before scaling.
  for (int i = 0; i < 3; ++i)
    if (d.dx[i] == 0 && d.dy[i] == 0) return 1;
  ScaleOffsets(d);
  double c[3];
  Crosses(d, c);
  // From here t is measured against cross products of the scaled offsets, not against distances.
  if ((c[0] > t && c[1] > t && c[2] > t) || (c[0] < -t && c[1] < -t && c[2] < -t)) return 1;
  // A small cross product only says that p is near the line through a side, which also runs on
  // beyond the triangle; hence the check along the side and the separate answer 2.
  if (std::fabs(c[0]) <= t || std::fabs(c[1]) <= t || std::fabs(c[2]) <= t) {
    for (int k = 0; k < 3; ++k)
      if (OnSideByFractions(p, v[k], v[k + 1], t)) return 1;
    return 2;
  }
  return 0;
}

double TinPointAlong(const _FPOINT& p, const _FPOINT& q, _FPOINT* out, double value, int axis) {
  // The parameter is not limited to 0..1, so a value beyond the ends extrapolates. With z 10 at p
  // and 20 at q, value 15 gives 0.5. The two ends must differ along the chosen axis for a finite
  // result; an unknown axis gives p itself.
  double r = 0;
  switch (axis) {
    case 1: r = (value - p.x) / (q.x - p.x); break;
    case 2: r = (value - p.y) / (q.y - p.y); break;
    case 3: r = (value - p.z) / (q.z - p.z); break;
    default: r = 0; break;
  }
  if (out) *out = _FPOINT(p.x + r * (q.x - p.x), p.y + r * (q.y - p.y), p.z + r * (q.z - p.z));
  return r;
}

int TinTriangleHeight(const CoordInfo* tin, const _FPOINT& p, const _FPOINT& p0, const _FPOINT& p1,
                      const _FPOINT& p2, double* z) {
  double h = 0;
  const _FPOINT v[4] = {p0, p1, p2, p0};
  // A level triangle needs no interpolation, and a point on a corner takes that corner's height as
  // stored.
  if (p0.z == p1.z && p1.z == p2.z) {
    h = p0.z;
  } else if (TinSamePoint(tin, p, p0, 0)) {
    h = p0.z;
  } else if (TinSamePoint(tin, p, p1, 0)) {
    h = p1.z;
  } else if (TinSamePoint(tin, p, p2, 0)) {
    h = p2.z;
  } else {
    bool done = false;
    for (int k = 0; k < 3 && !done; ++k) {
      const _FPOINT &a = v[k], &b = v[k + 1];
      _FPOINT q;
      // When p lies on the line of a side parallel to an axis, that side alone gives the height,
      // interpolated along its other coordinate. This also keeps an upright side through p away
      // from the cut below.
      if (TinCompare(tin, a.x, b.x, 0) == 0 && TinCompare(tin, a.x, p.x, 0) == 0) {
        TinPointAlong(a, b, &q, p.y, 2);
        h = q.z;
        done = true;
      } else if (TinCompare(tin, a.y, b.y, 0) == 0 && TinCompare(tin, a.y, p.y, 0) == 0) {
        TinPointAlong(a, b, &q, p.x, 1);
        h = q.z;
        done = true;
      }
    }
    if (!done) {
      _FPOINT x[2];
      int n = 0;
      // The upright line through p is cut with the sides, and the height is then interpolated
      // between the two cuts. Corners (0,0,0), (4,0,0), (2,4,8) and p (1,1) give cuts (1,0,0) and
      // (1,2,4), so the height is 2.
      for (int k = 0; k < 3 && n < 2; ++k) {
        _FPOINT q;
        const double r = TinPointAlong(v[k], v[k + 1], &q, p.x, 1);
        // An upright side yields an infinite or NaN parameter and is passed over. A cut through a
        // corner shows up on two sides, so the repeat is skipped to leave room for a different
        // second point.
        if (r >= 0 && r <= 1 && (n == 0 || !TinSamePoint(tin, q, x[0], 0))) x[n++] = q;
      }
      if (n == 2) {
        _FPOINT q;
        TinPointAlong(x[0], x[1], &q, p.y, 2);
        h = q.z;
      } else {
        // Without two cuts the corner heights are averaged, weighted by one over their distance.
        // Zero distances are answered first, as they would divide by zero.
        const double d0 = TinDistance(p, p0), d1 = TinDistance(p, p1), d2 = TinDistance(p, p2);
        if (d0 == 0) h = p0.z;
        else if (d1 == 0) h = p1.z;
        else if (d2 == 0) h = p2.z;
        else h = (p0.z / d0 + p1.z / d1 + p2.z / d2) / (1 / d0 + 1 / d1 + 1 / d2);
      }
    }
  }
  if (z) *z = h;
  return 1;
}

int TinTriangleDirectionsOk(const _FPOINT* points, int a, int b, int c) {
  // Only directions near 0 degrees are refused; one near 180 passes, so the order of a, b and c
  // affects the answer.
  auto near = [&](int from, int to) {
    const double deg = VectorAngle(points[to].x - points[from].x, points[to].y - points[from].y) * 180.0 / M_PI;
    return deg < 5.0 || deg > 355.0;
  };
  return near(b, a) || near(c, a) || near(c, b) ? 0 : 1;
}

void TinTriangleCentre(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, _FPOINT* centre) {
  // The centre lies one third of the way from the midpoint of p0-p1 to p2. For one coordinate with
  // 0, 3 and 10, the midpoint is 1.5 and the result 4.33, stored as 4.
  const _FPOINT m((p0.x + p1.x) / 2, (p0.y + p1.y) / 2, (p0.z + p1.z) / 2);
  auto one = [](double far, double mid) {
    return static_cast<double>(HxRound((far - mid) * 0.3333333333333333 + mid));
  };
  *centre = _FPOINT(one(p2.x, m.x), one(p2.y, m.y), one(p2.z, m.z));
}

void TinTriangleNormal(const CoordInfo* frame, const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2,
                       _FPOINT* normal) {
  // The corners are taken in reverse, so a counter-clockwise triangle gets a downward normal:
  // (0,0), (1,0), (0,1) at equal height give z -1.
  _FPOINT c = p0, b = p1, a = p2;
  if (frame && frame->IsType(2)) {
    frame->DegToUtm(p0, c, -1);
    frame->DegToUtm(p1, b, -1);
    frame->DegToUtm(p2, a, -1);
    // The original heights are put back after the conversion, so x and y alone come from it.
    c.z = p0.z;
    b.z = p1.z;
    a.z = p2.z;
  }
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  // Corners on one line have no normal; length 0 gives a zero vector instead of a division by
  // zero.
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  *normal = len > 0 ? _FPOINT(nx / len, ny / len, nz / len) : _FPOINT(0, 0, 0);
}

std::string* ExtractAfterKeyA(std::string* out, const char* text, const char* key) {
  out->clear();
  if (!text || !key) return out;
  const char* at = std::strstr(text, key);
  if (!at) return out;
  at += std::strlen(key);
  // The skipped character is normally a separator: after the key, ",36" gives "36". The check
  // keeps at + 1 from passing the terminator when the key ends the text.
  if (*at) out->assign(at + 1);
  return out;
}

_FRECT TinSegmentBox(const _FPOINT& p, const _FPOINT& q) {
  return _FRECT(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
}

// The box must already cover a real point, because its present bounds take part in each minimum
// and maximum.
void TinExtendBox(_FRECT& box, const _FPOINT& p) {
  box.x1 = std::min(box.x1, p.x);
  box.y1 = std::min(box.y1, p.y);
  box.x2 = std::max(box.x2, p.x);
  box.y2 = std::max(box.y2, p.y);
}

int TinComparePoints(const _FPOINT& p, const _FPOINT& q) {
  if (p.x != q.x) return p.x > q.x ? 1 : -1;
  if (p.y != q.y) return p.y > q.y ? 1 : -1;
  if (p.z != q.z) return p.z > q.z ? 1 : -1;
  return 0;
}

// Compares position by position, so the same corners in another order count as different; SortInt3
// can bring them into one order.
int TinCompareTriangles(const int a[3], const int b[3]) {
  for (int i = 0; i < 3; ++i)
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  return 0;
}

double TinDistance2(const _FPOINT& p, const _FPOINT& q) {
  const double dx = p.x - q.x, dy = p.y - q.y;
  return dx * dx + dy * dy;
}

double TinDistance(const _FPOINT& p, const _FPOINT& q) { return std::sqrt(TinDistance2(p, q)); }

void SortInt3(int& a, int& b, int& c) {
  // The first two exchanges bring the smallest value to a, and the third orders the rest: 3,2,1
  // becomes 2,3,1, then 1,3,2, then 1,2,3.
  if (a > b) std::swap(a, b);
  if (a > c) std::swap(a, c);
  if (b > c) std::swap(b, c);
}

void Int3FromDoubles(int out[3], double a, double b, double c) {
  out[0] = HxRound(a);
  out[1] = HxRound(b);
  out[2] = HxRound(c);
}

int TinGrowCapacity(int capacity, int n) {
  // Small tables double and large ones grow by 100000 unless n asks for more: capacity 1000 with n
  // 10 gives 2000, and 500000 gives 600000. The sum is formed in 64 bits so that the limit check
  // sees it before it could overflow.
  const long long grow = std::max<long long>(std::min(capacity, 100000), static_cast<long long>(n) + 256);
  const long long next = capacity + grow;
  return next > 0x7FFFFFF0LL ? -1 : static_cast<int>(next);
}
