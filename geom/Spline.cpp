/*
 * Turns polylines into smooth curves by cubic Hermite splines, B-splines or Bezier segments.
 * SplineWork must be loaded, then solved, then sampled, because the solve fills the tangents that
 * Sample reads from the shared block; SplinePolyline drives this order and can thin the result
 * with the Simplify functions. The Hermite and Bezier curves run through their points, whereas the
 * B-spline is only drawn towards them. For closed input, SplinePolyline and BezierThroughPoints
 * add a neighbour at each end to smooth the seam, then cut the extra segments off.
 */
#include "geom/Spline.h"

#include <algorithm>
#include <cmath>

#include "geom/LinearSolve.h"
#include "geom/Simplify.h"

namespace {
constexpr int kJacobiSweeps = 10;
inline bool SameXY(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }
inline bool SameXYZ(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
}  // namespace

void HermiteSegment::Set(const double d[3], const double s[3], const double e[3], int n) {
  dx = d[0], dy = d[1], dz = d[2];
  sx = s[0], sy = s[1], sz = s[2];
  ex = e[0], ey = e[1], ez = e[2];
  if (n < 4) {
    // Without a usable step count, the larger whole x or y extent decides, one step per 4 units
    // within 4 to 100: 90.7 gives 22, 10 gives 4 and 1000 gives 100.
    double m = std::floor(std::max(std::fabs(std::trunc(dx)), std::fabs(std::trunc(dy))) / 4);
    n = m >= 100 ? 100 : (m > 4 ? static_cast<int>(m) : 4);  // NaN gives 4
  }
  steps = n;
}

// Appends steps + 1 points, both ends included, and returns the total size of out, not the number
// added.
int HermiteSegment::Sample(double x, double y, double z, std::vector<_FPOINT>& out) const {
  out.emplace_back(x, y, z);
  for (int i = 1; i <= steps; ++i) {
    double t = static_cast<double>(i) / steps;
    // Cubic Hermite weights for the delta, the start tangent and the end tangent. At t = 1 they
    // are 1, 0, 0, so the segment ends on the next point whatever the tangents are.
    double h1 = t * t * (3 - 2 * t), h2 = t * (t - 1) * (t - 1), h3 = t * t * (t - 1);
    out.emplace_back(x + dx * h1 + sx * h2 + ex * h3, y + dy * h1 + sy * h2 + ey * h3,
                     z + dz * h1 + sz * h2 + ez * h3);
  }
  return static_cast<int>(out.size());
}

int SplineWork::Load(const _FPOINT* pts, int n, int isFlat) {
  flat = isFlat;
  std::vector<_FPOINT> kept;
  kept.reserve(static_cast<size_t>(std::max(n, 0)));
  // Only neighbouring repeats are dropped, since they would make a chord of zero length and a
  // ratio divided by zero. Equal points further apart stay.
  for (int i = 0; i < n; ++i)
    if (kept.empty() || !SameXYZ(kept.back(), pts[i])) kept.push_back(pts[i]);
  count = static_cast<int>(kept.size());
  // One zeroed block holds all the arrays, count values each. Entries the open solve never sets,
  // such as lower[0], therefore stay 0.
  block.assign(static_cast<size_t>(ARRAYS) * count, 0.0);
  double *x = A(X), *y = A(Y), *z = A(Z);
  for (int i = 0; i < count; ++i) {
    x[i] = kept[i].x;
    y[i] = kept[i].y;
    z[i] = kept[i].z;
  }
  // The points are loaded either way; 0 only says that there are fewer than 4.
  return count >= 4 ? 1 : 0;
}

// Deltas and chord-length ratios of the given number of segments.
void SplineWork::Deltas(int segments, bool cyclic) {
  const int m = count;
  double *x = A(X), *y = A(Y), *z = A(Z), *dx = A(DX), *dy = A(DY), *dz = A(DZ), *ratio = A(RATIO);
  std::vector<double> len(m);
  for (int i = 0; i < segments; ++i) {
    int j = (i + 1) % m;
    dx[i] = x[j] - x[i];
    dy[i] = y[j] - y[i];
    // In a flat open curve, chords are measured in x and y only, and with zero z tangents each
    // sampled segment holds the z of its starting point.
    dz[i] = (flat && !cyclic) ? 0.0 : z[j] - z[i];
    len[i] = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i] + dz[i] * dz[i]);
  }
  if (cyclic) {
    // Each ratio compares a chord with the next one, so chords of 2 and 4 give 0.5. It converts a
    // tangent from the scale of the next segment to that of this one.
    for (int i = 0; i < m; ++i) ratio[i] = len[i] / len[(i + 1) % m];
  } else {
    for (int i = 0; i + 1 < segments; ++i) ratio[i] = len[i] / len[i + 1];
    ratio[segments - 1] = 1.0;
  }
}

// Finds the tangents at which neighbouring segments agree in second derivative at each inner
// point, with zero second derivative at both ends. The matrix is shared by the three axes; only
// the right side differs.
void SplineWork::SolveOpen() {
  const int m = count;
  if (m < 2) return;
  Deltas(m - 1, false);
  double *ratio = A(RATIO), *lower = A(LOWER), *diag = A(DIAG), *upper = A(UPPER);
  const Array d[3] = {DX, DY, DZ}, t[3] = {TX, TY, TZ}, e[3] = {EX, EY, EZ};
  diag[0] = 2;
  upper[0] = ratio[0];
  // With equal chords r is 1 and the row becomes 1, 4, 1 against 3 times the sum of the two
  // deltas.
  for (int j = 1; j < m - 1; ++j) {
    double r = ratio[j - 1];
    lower[j] = 1;
    diag[j] = 2 * r * (1 + r);
    upper[j] = r * r * ratio[j];
  }
  lower[m - 1] = 1;
  diag[m - 1] = 2 * ratio[m - 2];
  for (int axis = 0; axis < 3; ++axis) {
    const double* D = A(d[axis]);
    double* T = A(t[axis]);
    T[0] = 3 * D[0];
    for (int j = 1; j < m - 1; ++j) {
      double r = ratio[j - 1];
      T[j] = 3 * (D[j - 1] + r * r * D[j]);
    }
    T[m - 1] = 3 * D[m - 2];
    JacobiOpen(T);
    double* E = A(e[axis]);
    // The end tangent of a segment is the start tangent of the next, rescaled by the chord ratio.
    // This keeps the direction continuous even though the solve is approximate.
    for (int j = 0; j < m - 1; ++j) E[j] = ratio[j] * T[j + 1];
  }
}

// Approximate solve: 10 Jacobi sweeps from x = rhs / diag.
void SplineWork::JacobiOpen(double* rhs) {
  const int m = count;
  const double *lower = A(LOWER), *diag = A(DIAG), *upper = A(UPPER);
  std::vector<double> x(m), next(m);
  for (int j = 0; j < m; ++j) x[j] = rhs[j] / diag[j];
  // Each sweep reads only values of the previous one, hence the two buffers. With equal chords the
  // error at least halves per sweep, so ten sweeps leave less than a thousandth of it. The
  // solution replaces rhs.
  for (int sweep = 0; sweep < kJacobiSweeps; ++sweep) {
    next[0] = (rhs[0] - upper[0] * x[1]) / diag[0];
    for (int j = 1; j < m - 1; ++j) next[j] = (rhs[j] - lower[j] * x[j - 1] - upper[j] * x[j + 1]) / diag[j];
    next[m - 1] = (rhs[m - 1] - lower[m - 1] * x[m - 2]) / diag[m - 1];
    x.swap(next);
  }
  std::copy(x.begin(), x.end(), rhs);
}

// Here each point is an inner point, with indexes wrapping round and a chord from the last point
// to the first. The first point must not be repeated at the end, or that chord would have zero
// length.
void SplineWork::SolveClosed() {
  const int m = count;
  if (m < 2) return;
  Deltas(m, true);
  double *ratio = A(RATIO), *lower = A(LOWER), *diag = A(DIAG), *upper = A(UPPER);
  const Array d[3] = {DX, DY, DZ}, t[3] = {TX, TY, TZ}, e[3] = {EX, EY, EZ};
  for (int j = 0; j < m; ++j) {
    double r = ratio[(j - 1 + m) % m];
    lower[j] = 1;
    diag[j] = 2 * r * (1 + r);
    upper[j] = r * r * ratio[j];
  }
  for (int axis = 0; axis < 3; ++axis) {
    const double* D = A(d[axis]);
    double* T = A(t[axis]);
    for (int j = 0; j < m; ++j) {
      double r = ratio[(j - 1 + m) % m];
      T[j] = 3 * (D[(j - 1 + m) % m] + r * r * D[j]);
    }
    JacobiClosed(T);
    double* E = A(e[axis]);
    for (int j = 0; j < m; ++j) E[j] = ratio[j] * T[(j + 1) % m];
  }
}

void SplineWork::JacobiClosed(double* rhs) {
  const int m = count;
  const double *lower = A(LOWER), *diag = A(DIAG), *upper = A(UPPER);
  std::vector<double> x(m), next(m);
  for (int j = 0; j < m; ++j) x[j] = rhs[j] / diag[j];
  for (int sweep = 0; sweep < kJacobiSweeps; ++sweep) {
    for (int j = 0; j < m; ++j)
      next[j] = (rhs[j] - lower[j] * x[(j - 1 + m) % m] - upper[j] * x[(j + 1) % m]) / diag[j];
    x.swap(next);
  }
  std::copy(x.begin(), x.end(), rhs);
}

// Each segment writes both of its ends, so inner points appear twice in out. segmentStarts
// receives the index in out where each segment begins.
void SplineWork::Sample(std::vector<_FPOINT>& out, int steps, std::vector<size_t>* segmentStarts) const {
  const double *x = A(X), *y = A(Y), *z = A(Z);
  for (int i = 0; i + 1 < count; ++i) {
    const double d[3] = {A(DX)[i], A(DY)[i], A(DZ)[i]};
    const double t[3] = {A(TX)[i], A(TY)[i], A(TZ)[i]};
    const double e[3] = {A(EX)[i], A(EY)[i], A(EZ)[i]};
    HermiteSegment seg;
    seg.Set(d, t, e, steps);
    if (segmentStarts) segmentStarts->push_back(out.size());
    seg.Sample(x[i], y[i], z[i], out);
  }
}

namespace {

// Thins the samples: strip reduction at 0.3 tol, then the cone pass at tol.
void ThinSamples(std::vector<_FPOINT>& out, double tol) {
  std::vector<_FPOINT> reduced(out.size());
  int f = ReducePolyline(out.data(), static_cast<int>(out.size()), tol * 0.3, reduced.data());
  // This also covers the 0 and -1 results; the samples then stay as they were.
  if (f <= 2) return;
  reduced.resize(f);
  int g = SimplifyPolyline(reduced.data(), f, tol, out.data());
  // If the second pass collapses the line, the strip result is used instead.
  if (g < 2 || (g == 2 && SameXY(out[0], out[1]))) out = reduced;
  else out.resize(g);
}

}  // namespace

// Returns 1 with a curve, or 0 with a plain copy of the input when too few points remain for a
// spline. pts must not point into out, which is cleared first.
int SplinePolyline(const _FPOINT* pts, int n, std::vector<_FPOINT>& out, double tol, int steps) {
  out.clear();
  // Zero or less means 4 fixed steps, while 1 to 3 pass through and let HermiteSegment::Set choose
  // by length.
  const int s = steps > 0 ? steps : 4;
  const bool closed = n > 0 && SameXY(pts[0], pts[n - 1]);
  SplineWork work;
  if (!closed) {
    if (!work.Load(pts, n, 1)) {
      out.assign(pts, pts + std::max(n, 0));
      return 0;
    }
    work.SolveOpen();
    work.Sample(out, s);
  } else {
    std::vector<_FPOINT> ext;
    ext.reserve(static_cast<size_t>(n) + 2);
    // The open solver then sees real neighbours on both sides of the seam. A closed square A B C D
    // A becomes D A B C D A B, whose 6 segments are cut back to the middle 4.
    if (n >= 2) ext.push_back(pts[n - 2]);
    ext.insert(ext.end(), pts, pts + n);
    if (n >= 2) ext.push_back(pts[1]);
    if (!work.Load(ext.data(), static_cast<int>(ext.size()), 1)) {
      out.assign(pts, pts + n);
      return 0;
    }
    work.SolveOpen();
    std::vector<_FPOINT> scratch;
    std::vector<size_t> starts;
    work.Sample(scratch, s, &starts);
    // Drop the two added segments at either end.
    out.assign(scratch.begin() + static_cast<long>(starts[1]), scratch.begin() + static_cast<long>(starts.back()));
  }
  if (tol > 0) {
    ThinSamples(out, tol);
    // Thinning can move both ends separately, so the ring is closed again.
    if (closed && !out.empty()) out.back() = out.front();
  }
  return out.empty() ? 0 : 1;
}

int SplinePolylineArray(const std::vector<_FPOINT>& src, std::vector<_FPOINT>& out, double tol, int steps) {
  return SplinePolyline(src.data(), static_cast<int>(src.size()), out, tol, steps);
}

int ResamplePolyline(const std::vector<_FPOINT>& src, std::vector<_FPOINT>& out, double tol, int steps,
                     unsigned flags) {
  out.clear();
  // A line too short for a spline is passed on unsmoothed, so three distinct open points still
  // give a result of 1. src and out must be different vectors.
  if (!SplinePolylineArray(src, out, tol, steps > 3 ? steps : 20)) out = src;
  if (tol > 0 && (flags & 1)) {
    int c = SimplifyPolyline(out.data(), static_cast<int>(out.size()), tol, out.data());
    if (c < 2) return 0;
    if (c == 2 && SameXY(out[0], out[1])) return 0;
    out.resize(c);
  }
  return out.size() > 1 ? 1 : 0;
}

// Uniform cubic B-spline weight, zero from distance 2 on. At distances 0 and 1 it is 4/6 and 1/6,
// and the weights at whole-number spacing add up to 1.
double BSplineBasis(double x) {
  double a = std::fabs(x);
  if (a < 1) return (3 * a * a * a - 6 * a * a + 4) / 6;
  if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
  return 0;
}

void BSplinePoint(double t, const std::vector<_FPOINT>& src, _FPOINT& out) {
  const int k = static_cast<int>(src.size());
  out = _FPOINT(0, 0, 0);
  // Indexes beyond the ends reuse the end point. At t = -1 the weights all fall on the first point
  // and at t = k on the last, so the curve reaches both; at t = 0 it is at (5 * P0 + P1) / 6. src
  // must not be empty.
  for (int i = -2; i <= k + 1; ++i) {
    double w = BSplineBasis(t - i);
    if (w == 0.0) continue;
    const _FPOINT& v = src[std::clamp(i, 0, k - 1)];
    out.x += w * v.x;
    out.y += w * v.y;
    out.z += w * v.z;
  }
}

int SamplePolylineByParam(const std::vector<_FPOINT>& src, std::vector<_FPOINT>& out, double step) {
  out.clear();
  const double k = static_cast<double>(src.size());
  // The parameter runs from -1 to k, a span of k + 1, so 4 points at step 0.5 give 11 values.
  // Testing !(step > 0) also rejects NaN, and the cap is checked before any sampling.
  if (src.empty() || !(step > 0) || (k + 1) / step > kMaxBSplineSamples) return 0;
  for (double t = -1.0; t <= k; t += step) {
    _FPOINT p;
    BSplinePoint(t, src, p);
    if (!out.empty() && SameXYZ(p, out.front())) continue;
    out.push_back(p);
  }
  return out.size() > 1 ? 1 : 0;
}

namespace {

// One axis of the Bezier continuity system for n points: S and R per point.
int SolveBezierAxis(const std::vector<double>& p, std::vector<double>& S, std::vector<double>& R) {
  // The unknowns alternate: column 2j is S[j], the control point after point j, and 2j + 1 is
  // R[j], the one before the next point. The matrix is dense, so 100 points need 200 by 201
  // values.
  const int n = static_cast<int>(p.size()), rows = 2 * n, w = rows + 1;
  std::vector<double> m(static_cast<size_t>(rows) * w, 0.0);
  auto at = [&](int r, int c) -> double& { return m[static_cast<size_t>(r) * w + c]; };
  // Zero second derivative at the start: p0 - 2 S0 + R0 = 0.
  at(0, 0) = -2, at(0, 1) = 1, at(0, rows) = -p[0];
  for (int j = 1; j < n; ++j) {
    // Equal first derivatives at point j: it lies midway between R[j-1] and S[j].
    at(2 * j - 1, 2 * (j - 1) + 1) = 1, at(2 * j - 1, 2 * j) = 1, at(2 * j - 1, rows) = 2 * p[j];
    // Equal second derivatives at point j; the point itself cancels out, leaving 0 on the right.
    at(2 * j, 2 * (j - 1)) = 1, at(2 * j, 2 * (j - 1) + 1) = -2, at(2 * j, 2 * j) = 2, at(2 * j, 2 * j + 1) = -1;
  }
  // The last pair belongs to an extra segment from the last point to itself, with zero second
  // derivative at its end. The sampling functions here do not draw it.
  at(rows - 1, 2 * (n - 1)) = 1, at(rows - 1, 2 * (n - 1) + 1) = -2, at(rows - 1, rows) = -p[n - 1];
  int ok = SolveLinearSystem(m.data(), rows);
  S.resize(n);
  R.resize(n);
  for (int j = 0; j < n; ++j) {
    S[j] = at(2 * j, rows);
    R[j] = at(2 * j + 1, rows);
  }
  return ok;
}

double Coord(const _FPOINT& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

_FPOINT BezierAt(const _FPOINT& p0, const _FPOINT& s, const _FPOINT& r, const _FPOINT& p1, double t) {
  double a = (1 - t) * (1 - t) * (1 - t), b = 3 * t * (1 - t) * (1 - t), c = 3 * t * t * (1 - t), d = t * t * t;
  return _FPOINT(a * p0.x + b * s.x + c * r.x + d * p1.x, a * p0.y + b * s.y + c * r.y + d * p1.y,
                 a * p0.z + b * s.z + c * r.z + d * p1.z);
}

}  // namespace

// Solves each axis separately. first[j] and second[j] shape the segment from point j to j + 1.
// When a solve fails, both vectors are already resized and may hold some finished axes.
int BezierControlPoints(const std::vector<_FPOINT>& pts, std::vector<_FPOINT>& first, std::vector<_FPOINT>& second) {
  const int n = static_cast<int>(pts.size());
  if (n < 2 || n > kMaxBezierPoints) return 0;
  first.assign(n, _FPOINT());
  second.assign(n, _FPOINT());
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double> p(n), S, R;
    for (int j = 0; j < n; ++j) p[j] = Coord(pts[j], axis);
    if (!SolveBezierAxis(p, S, R)) return 0;
    for (int j = 0; j < n; ++j) {
      double* fs = axis == 0 ? &first[j].x : (axis == 1 ? &first[j].y : &first[j].z);
      double* sr = axis == 0 ? &second[j].x : (axis == 1 ? &second[j].y : &second[j].z);
      *fs = S[j];
      *sr = R[j];
    }
  }
  return 1;
}

// Appends to out without clearing it. Segments are sampled without their end, so each joint is
// written once and the last point is added separately.
int BezierThroughPoints(const std::vector<_FPOINT>& in, int steps, std::vector<_FPOINT>& out) {
  const int n = static_cast<int>(in.size());
  if (n < 4 || steps < 1) return 0;
  if (SameXYZ(in.front(), in.back())) {
    std::vector<_FPOINT> ext, scratch;
    ext.push_back(in[n - 2]);
    ext.insert(ext.end(), in.begin(), in.end());
    ext.push_back(in[1]);
    std::vector<_FPOINT> s1, r1;
    if (BezierControlPoints(ext, s1, r1)) {
      const int m = static_cast<int>(ext.size());
      for (int i = 0; i + 1 < m; ++i)
        for (int k = 0; k < steps; ++k)
          scratch.push_back(BezierAt(ext[i], s1[i], r1[i], ext[i + 1], static_cast<double>(k) / steps));
      scratch.push_back(ext[m - 1]);
      // Cuts one segment from each end. For 5 points and 8 steps, 49 samples shrink to 33, running
      // from in[0] to the equal last point.
      out.insert(out.end(), scratch.begin() + steps, scratch.end() - steps);
      return 1;
    }
  }
  std::vector<_FPOINT> S, R;
  // Also reached by closed input whose extended form could not be solved; it is then fitted as an
  // open line.
  if (!BezierControlPoints(in, S, R)) return 0;
  for (int i = 0; i + 1 < n; ++i)
    for (int k = 0; k < steps; ++k)
      out.push_back(BezierAt(in[i], S[i], R[i], in[i + 1], static_cast<double>(k) / steps));
  out.push_back(in[n - 1]);
  return 1;
}

int BezierWindowControls(const _FPOINT pts[4], int axis, double first[4], double second[4]) {
  std::vector<double> p(4), S, R;
  for (int j = 0; j < 4; ++j) p[j] = Coord(pts[j], axis);
  int ok = SolveBezierAxis(p, S, R);
  std::copy(S.begin(), S.end(), first);
  std::copy(R.begin(), R.end(), second);
  return ok;
}

// Fits each segment from a window of just 4 points, so moving a point affects only nearby segments
// and the work grows linearly. Neighbouring segments meet at the points, but their tangents come
// from different windows and need not agree exactly. Appends to out.
int BezierThroughPointsLocal(const std::vector<_FPOINT>& in, std::vector<_FPOINT>& out) {
  const int n = static_cast<int>(in.size());
  if (n < 4) return 0;
  const int steps = 8;
  for (int i = 0; i + 1 < n; ++i) {
    // Inner segments sit in the middle of their window, the first and last at its edge. For 6
    // points the windows start at 0, 0, 1, 2, 2 and seg is 0, 1, 1, 1, 2.
    int window = i == 0 ? 0 : (i == n - 2 ? n - 4 : i - 1);
    int seg = i == 0 ? 0 : (i == n - 2 ? 2 : 1);
    _FPOINT s, r;
    for (int axis = 0; axis < 3; ++axis) {
      double f[4], g[4];
      BezierWindowControls(&in[window], axis, f, g);
      (axis == 0 ? s.x : (axis == 1 ? s.y : s.z)) = f[seg];
      (axis == 0 ? r.x : (axis == 1 ? r.y : r.z)) = g[seg];
    }
    for (int k = 0; k < steps; ++k) out.push_back(BezierAt(in[i], s, r, in[i + 1], static_cast<double>(k) / steps));
  }
  out.push_back(in[n - 1]);
  return 1;
}
