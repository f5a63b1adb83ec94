/*
 * Finds where a point lies in a quadrilateral as parameters (u, v), then blends a target's corners
 * or scales a grid by them. SetCorners has to run first: it turns the corners into coefficients of
 * two quadratics, which ToUnit solves through QuadRoot for the mapping methods. SetCornersAligned
 * swaps the quadrilateral for an inner rectangle found by AlignedInnerRect and maps that rectangle
 * into the target with the old coefficients before storing the new ones.
 */
#include "geom/QuadCornerMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/GeomRecords.h"
#include "geom/PointInPolygon.h"

int QuadRoot(double a, double b, double c, double& t) {
  double D = b * b - 4 * a * c;
  if (D < 0) return 0;
  double q = b > 0 ? b + std::sqrt(D) : b - std::sqrt(D);
  // b and the root of D are added with equal signs, so no digits cancel; the second root then
  // comes from c / q. With a = 0, q is -b and c / q solves the linear equation.
  q = -q / 2;
  if (a == 0) {
    if (q == 0) return 0;  // a = b = 0: no equation left to solve
    t = c / q;
  } else if (q == 0) {
    t = 0;
  } else {
    double r1 = q / a, r2 = c / q;
    if (r1 * (r1 - 1) < 0) t = r1;
    else if (r2 * (r2 - 1) < 0) t = r2;
    else if (r2 * (r2 - 1) > r1 * (r1 - 1)) t = r1;
    else t = r2;
  }
  return 1;
}

void QuadCornerMap::SetCorners(const _FPOINT c[4]) {
  for (int i = 0; i < 4; ++i) {
    cornerX[i] = c[i].x;
    cornerY[i] = c[i].y;
  }
  const double *x = cornerX, *y = cornerY;
  // k[0] and k[2] to k[5] serve u; k[1] and k[6] to k[9] are the same terms with corners 1 and 3
  // exchanged, for v. k[0] is 0 when edges 0-3 and 1-2 are parallel, which makes the equation for
  // u linear.
  k[0] = -(x[2] - x[1]) * (y[3] - y[0]) + (x[3] - x[0]) * (y[2] - y[1]);
  k[1] = -(x[2] - x[3]) * (y[1] - y[0]) + (x[1] - x[0]) * (y[2] - y[3]);
  k[2] = x[2] - x[1] + x[0] - x[3];
  k[3] = (x[1] - x[0]) * (y[3] - y[0]);
  k[4] = y[2] - y[1] + y[0] - y[3];
  k[5] = (x[3] - x[0]) * (y[1] - y[0]);
  k[6] = x[2] - x[3] + x[0] - x[1];
  k[7] = k[5];
  k[8] = y[2] - y[3] + y[0] - y[1];
  k[9] = k[3];
  failures = 0;
}

// u runs from edge 0-1 to edge 3-2, v from edge 0-3 to edge 1-2.
int QuadCornerMap::ToUnit(const _FPOINT& p, double& u, double& v) {
  const double *x = cornerX, *y = cornerY;
  double dx = p.x - x[0], dy = p.y - y[0];
  int ok = 1;
  if (!QuadRoot(k[0], k[2] * dy - k[3] - dx * k[4] + k[5], (x[1] - x[0]) * dy - dx * (y[1] - y[0]), u)) {
    ++failures;
    u = kUnmapped;
    ok = 0;
  }
  if (!QuadRoot(k[1], k[6] * dy - k[7] - dx * k[8] + k[9], (x[3] - x[0]) * dy - dx * (y[3] - y[0]), v)) {
    ++failures;
    v = kUnmapped;
    ok = 0;
  }
  return ok;
}

int QuadCornerMap::MapPoint(const _FPOINT& p, const _FPOINT t[4], _FPOINT& out) {
  double u, v;
  int ok = ToUnit(p, u, v);
  // ToUnit has already counted each missing parameter, so one unmapped point adds two or three to
  // failures.
  if (!ok) ++failures;
  out.x = (t[1].x * (1 - u) + t[2].x * u) * v + (t[0].x * (1 - u) + t[3].x * u) * (1 - v);
  out.y = (t[1].y * (1 - u) + t[2].y * u) * v + (t[0].y * (1 - u) + t[3].y * u) * (1 - v);
  out.z = p.z;
  return ok;
}

int QuadCornerMap::MapToGrid(const _FPOINT& p, _LPOINT& out, int width, int height) {
  double u, v;
  int ok = ToUnit(p, u, v);
  if (!ok) ++failures;
  // u = 1 gives width itself, so the results for the unit square run from 0 to width inclusive.
  out = _LPOINT(HxRound(width * u), HxRound(height * v), HxRound(p.z));
  return ok;
}

int QuadCornerMap::MapPointInt(const _FPOINT& p, const _FPOINT target[4], _LPOINT& out) {
  _FPOINT f;
  int ok = MapPoint(p, target, f);
  out = LPointFromFPoint(f);
  return ok;
}

int QuadCornerMap::SetCornersAligned(const _FPOINT corners[4], _FPOINT target[4]) {
  SetCorners(corners);
  int longest = 0;
  double best = 0;
  for (int i = 0; i < 4; ++i) {
    const _FPOINT &a = corners[i], &b = corners[(i + 1) % 4];
    double len = std::hypot(a.x - b.x, a.y - b.y);
    if (len > best) {
      best = len;
      longest = i;
    }
  }
  const _FPOINT &a = corners[longest], &b = corners[(longest + 1) % 4];
  _FPOINT R[4], M[4];
  if (!AlignedInnerRect(std::vector<_FPOINT>(corners, corners + 4), a.x - b.x, a.y - b.y, R)) return 0;
  // The images wait in M because each MapPoint call still reads the old target; a failure here
  // leaves target untouched.
  for (int i = 0; i < 4; ++i)
    if (!MapPoint(R[i], target, M[i])) return 0;
  if (failures > 0) return 0;
  SetCorners(R);
  for (int i = 0; i < 4; ++i) target[i] = M[i];
  return 1;
}

void RotateCornerPoints(_FPOINT* points, int n, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < n; ++i) {
    double x = points[i].x, y = points[i].y;
    points[i].x = x * c - y * s;
    points[i].y = x * s + y * c;
  }
}

int AlignedInnerRect(const std::vector<_FPOINT>& corners, double dx, double dy, _FPOINT out[4]) {
  if (corners.empty()) return 0;
  // Only the line's slope matters, so (1, 1) and (-1, -1) both give 45 degrees; dx = 0 is taken
  // apart to avoid the division.
  double theta = dx == 0 ? std::numbers::pi / 2 : (dy != 0 ? std::atan(dy / dx) : 0.0);
  std::vector<_FPOINT> pts = corners;
  double cx = 0, cy = 0;
  for (const _FPOINT& p : pts) cx += p.x, cy += p.y;
  cx /= static_cast<double>(pts.size());
  cy /= static_cast<double>(pts.size());
  for (_FPOINT& p : pts) p.x -= cx, p.y -= cy;
  RotateCornerPoints(pts.data(), static_cast<int>(pts.size()), -theta);
  _FRECT bounds(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
  for (const _FPOINT& p : pts) {
    bounds.x1 = std::min(bounds.x1, p.x), bounds.y1 = std::min(bounds.y1, p.y);
    bounds.x2 = std::max(bounds.x2, p.x), bounds.y2 = std::max(bounds.y2, p.y);
  }
  if (bounds.x2 <= bounds.x1 || bounds.y2 <= bounds.y1) return 0;
  _FPOINT c[4];
  // Tries 100%, 90% and so on down to 10%, stopping at the first box whose four corners lie
  // inside.
  for (int s = 0; s < 10; ++s) {
    _FRECT R = bounds;
    ScaleFRect(R, 1 - 0.1 * s);
    R.GetCorners(c);
    bool inside = true;
    for (int i = 0; i < 4 && inside; ++i) inside = PointInPolygon(c[i], pts) == 1;
    if (inside) break;
  }
  for (int i = 0; i < 4; ++i) c[i].z = 0;
  RotateCornerPoints(c, 4, theta);
  for (int i = 0; i < 4; ++i) out[i] = _FPOINT(c[i].x + cx, c[i].y + cy, 0);
  return 1;
}
