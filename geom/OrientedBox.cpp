/*
 * Fits boxes to points along a given direction, smooths sequences by weighted averages and builds
 * a Gaussian kernel. For a box, the points are centred and turned so that the direction lies along
 * an axis, an upright box is taken there, and its corners are turned and moved back. The smoothing
 * functions share Plan, which limits the half-width and fills the weights before the averaging
 * starts.
 */
#include "geom/OrientedBox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "geom/Angle.h"
#include "geom/GeomRecords.h"
#include "geom/PointInPolygon.h"

namespace {

// Opposite directions give the same angle: (1, 1) and (-1, -1) both give pi / 4. Testing a first
// avoids the division by zero and makes (0, 0) count as vertical.
double DirectionAngleOf(double a, double b) {
  if (a == 0) return std::numbers::pi / 2;
  if (b == 0) return 0.0;
  return std::atan(b / a);
}

// The points centred on their mean and turned by -theta, with their box.
bool TurnedFrame(const std::vector<_FPOINT>& pts, double theta, std::vector<_FPOINT>& turned, _FPOINT& mean,
                 _FRECT& box) {
  if (pts.empty()) return false;
  mean = _FPOINT();
  for (const _FPOINT& p : pts) mean.x += p.x, mean.y += p.y;
  mean.x /= static_cast<double>(pts.size());
  mean.y /= static_cast<double>(pts.size());
  turned = pts;
  for (_FPOINT& p : turned) p.x -= mean.x, p.y -= mean.y;
  RotatePoints(turned.data(), static_cast<int>(turned.size()), -theta);
  box = _FRECT(turned[0].x, turned[0].y, turned[0].x, turned[0].y);
  for (const _FPOINT& p : turned)
    box = _FRECT(std::min(box.x1, p.x), std::min(box.y1, p.y), std::max(box.x2, p.x), std::max(box.y2, p.y));
  return box.Width() > 0 && box.Height() > 0;
}

void CornersBack(const _FRECT& box, double theta, const _FPOINT& mean, _FPOINT out[4]) {
  box.GetCorners(out);
  for (int i = 0; i < 4; ++i) out[i].z = 0;
  // Undoes TurnedFrame in reverse order: the turn must come before the mean is added, since the
  // points were turned about their mean.
  RotatePoints(out, 4, theta);
  for (int i = 0; i < 4; ++i) out[i].x += mean.x, out[i].y += mean.y;
}

int Oriented(const std::vector<_FPOINT>& pts, double a, double b, _FPOINT out[4], bool inner) {
  double theta = DirectionAngleOf(a, b);
  std::vector<_FPOINT> turned;
  _FPOINT mean;
  _FRECT box;
  if (!TurnedFrame(pts, theta, turned, mean, box)) return 0;
  if (inner) {
    _FRECT chosen;
    for (int k = 0; k < 10; ++k) {
      // Every try starts from the full box, so the factors 1, 0.9, 0.8 and so on do not compound,
      // and the first that passes is the largest.
      chosen = box;
      ScaleFRect(chosen, 1 - 0.1 * k);
      _FPOINT c[4];
      chosen.GetCorners(c);
      bool all = true;
      // Both sides of the test are in the turned frame. A corner on a polygon vertex counts as
      // outside, so an upright rectangle with direction (1, 0) fails at factor 1.
      for (int i = 0; i < 4 && all; ++i) all = PointInPolygon(c[i], turned) == 1;
      if (all) break;
    }
    box = chosen;
  }
  CornersBack(box, theta, mean, out);
  return 1;
}

std::vector<_FPOINT> ToF(const std::vector<_LPOINT>& pts) {
  std::vector<_FPOINT> f;
  f.reserve(pts.size());
  for (const _LPOINT& p : pts) f.emplace_back(p.x, p.y, p.z);
  return f;
}

int RoundCorners(int ok, const _FPOINT in[4], _LPOINT out[4]) {
  if (ok)
    for (int i = 0; i < 4; ++i) out[i] = LPointFromFPoint(in[i]);
  return ok;
}

}  // namespace

int OrientedBounds(const std::vector<_FPOINT>& points, double a, double b, _FPOINT corners[4]) {
  return Oriented(points, a, b, corners, false);
}

int OrientedInnerBox(const std::vector<_FPOINT>& polygon, double a, double b, _FPOINT corners[4]) {
  return Oriented(polygon, a, b, corners, true);
}

int OrientedBoundsL(const std::vector<_LPOINT>& points, double a, double b, _LPOINT corners[4]) {
  _FPOINT c[4];
  // c is passed as a pointer, so RoundCorners reads it after OrientedBounds has filled it.
  return RoundCorners(OrientedBounds(ToF(points), a, b, c), c, corners);
}

int OrientedInnerBoxL(const std::vector<_LPOINT>& polygon, double a, double b, _LPOINT corners[4]) {
  _FPOINT c[4];
  return RoundCorners(OrientedInnerBox(ToF(polygon), a, b, c), c, corners);
}

int SmoothingWeights(int m, int32_t* w) {
  if (m < 1 || m > 14) return 0;
  int sum = 0;
  for (int i = -m; i <= m; ++i) {
    // For m = 2 this is 17 - 5 * i * i: -3, 12, 17, 12, -3, with sum 35. For m = 1 it would give
    // 0, 5, 0 and smooth nothing, so 1, 2, 1 is used instead.
    int v = m == 1 ? (i == 0 ? 2 : 1) : 3 * m * m + 3 * m - 1 - 5 * i * i;
    w[i + m] = v;
    sum += v;
  }
  return sum;
}

namespace {

struct SmoothPlan {
  int c = 0;
  int sum = 0;
  int32_t w[29] = {};
};

bool Plan(int count, int m, SmoothPlan& plan) {
  // The half-width is at most count / 2, so 5 points with m = 4 use 2. Fewer than two points leave
  // 0 and the plan fails.
  plan.c = std::min(m, count / 2);
  if (plan.c >= 15) plan.c = 14;
  if (plan.c <= 0) return false;
  plan.sum = SmoothingWeights(plan.c, plan.w);
  return plan.sum > 0;
}

int Neighbour(int k, int count, bool closed) {
  if (!closed) return std::clamp(k, 0, count - 1);
  while (k < 0) k += count;
  while (k >= count) k -= count;
  return k;
}

}  // namespace

int SmoothPolyline(const _FPOINT* P, int count, std::vector<_FPOINT>& out, int m, int flags) {
  SmoothPlan plan;
  if (!Plan(count, m, plan)) return 0;
  // P must not point into out: results already written would enter the later averages.
  out.resize(count);
  for (int i = 0; i < count; ++i) {
    double x = 0, y = 0, z = 0;
    for (int j = -plan.c; j <= plan.c; ++j) {
      const _FPOINT& q = P[Neighbour(i + j, count, flags & SMOOTH_CLOSED)];
      x += plan.w[plan.c + j] * q.x;
      y += plan.w[plan.c + j] * q.y;
      z += plan.w[plan.c + j] * q.z;
    }
    out[i] = _FPOINT(x / plan.sum, y / plan.sum, (flags & SMOOTH_Z) ? z / plan.sum : P[i].z);
  }
  return count;
}

int SmoothValues(const double* v, int count, std::vector<double>& out, int m, int flags) {
  SmoothPlan plan;
  if (!Plan(count, m, plan)) return 0;
  out.resize(count);
  for (int i = 0; i < count; ++i) {
    double s = 0;
    for (int j = -plan.c; j <= plan.c; ++j) {
      int k = i + j;
      // One step round is enough, because Plan keeps the half-width within count / 2.
      if (flags & SMOOTH_CLOSED) k = k < 0 ? k + count : (k >= count ? k - count : k);
      else k = std::clamp(k, 0, count - 1);
      s += plan.w[plan.c + j] * v[k];
    }
    out[i] = s / plan.sum;
  }
  return count;
}

GaussKernel::GaussKernel(int h) {
  if (h <= 0 || h > 10) return;
  half = h;
  const int n = 2 * h + 1;
  const double sigma = 3;
  std::vector<double> g(n);
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += g[i] = std::exp(-(i - h) * (i - h) / (2 * sigma * sigma));
  for (double& v : g) v /= sum;
  weights.resize(static_cast<size_t>(n) * n);
  // g sums to 1, so the products of its entries over the square do too.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) weights[static_cast<size_t>(r) * n + c] = g[r] * g[c];
}

double GaussKernel::At(int i, int j) const {
  // The empty test is needed because half is 0 for a rejected size, which would let At(0, 0) read
  // an empty vector.
  if (weights.empty() || std::abs(i) > half || std::abs(j) > half) return 0;
  return AtUnchecked(i, j);
}
