// Smooth curves through polyline vertices: the chord-length cubic spline
// (tangents from 10 Jacobi sweeps, natural ends), the uniform cubic
// B-spline with repeated end vertices, and piecewise cubic Bezier curves.
#pragma once

#include <vector>

#include "util/HxRecords.h"

// One cubic Hermite segment: delta, start and end tangents, steps.
struct HermiteSegment {
  double dx = 0, dy = 0, dz = 0;
  double sx = 0, sy = 0, sz = 0;
  double ex = 0, ey = 0, ez = 0;
  int steps = 4;

  // A count below 4 becomes max(|trunc dx|, |trunc dy|) / 4, clamped to 4..100.
  void Set(const double delta[3], const double start[3], const double end[3], int steps);
  // Appends steps + 1 points from (x, y, z); returns out's size.
  int Sample(double x, double y, double z, std::vector<_FPOINT>& out) const;
};

// Working record of one spline computation.
class SplineWork {
public:
  // 1 when at least 4 vertices remain after dropping repeated ones.
  int Load(const _FPOINT* pts, int n, int flat);
  void SolveOpen();
  void SolveClosed();
  // Appends the samples of every segment; the joint vertices occur twice.
  // segmentStarts (when given) receives the index in out where each segment starts.
  void Sample(std::vector<_FPOINT>& out, int steps, std::vector<size_t>* segmentStarts = nullptr) const;
  int GetCount() const { return count; }

private:
  enum Array { X, Y, Z, DX, DY, DZ, TX, TY, TZ, EX, EY, EZ, RATIO, LOWER, DIAG, UPPER, ARRAYS };
  double* A(Array a) { return block.data() + static_cast<size_t>(a) * count; }
  const double* A(Array a) const { return block.data() + static_cast<size_t>(a) * count; }
  void Deltas(int segments, bool cyclic);
  void JacobiOpen(double* rhs);
  void JacobiClosed(double* rhs);

  int flat = 0;
  int count = 0;
  std::vector<double> block;
};

// 1 when out holds points; 0 when fewer than 4 distinct points (out = input).
int SplinePolyline(const _FPOINT* pts, int n, std::vector<_FPOINT>& out, double tol, int steps);
int SplinePolylineArray(const std::vector<_FPOINT>& src, std::vector<_FPOINT>& out, double tol, int steps);
// Spline with 20 steps unless more than 3 are asked; flags bit 0 simplifies by tol.
int ResamplePolyline(const std::vector<_FPOINT>& src, std::vector<_FPOINT>& out, double tol, int steps,
                     unsigned flags);

double BSplineBasis(double x);
void BSplinePoint(double t, const std::vector<_FPOINT>& src, _FPOINT& out);
// B-spline samples from t = -1 by step while t <= count.
int SamplePolylineByParam(const std::vector<_FPOINT>& src, std::vector<_FPOINT>& out, double step);

int BezierThroughPoints(const std::vector<_FPOINT>& in, int steps, std::vector<_FPOINT>& out);
int BezierControlPoints(const std::vector<_FPOINT>& pts, std::vector<_FPOINT>& first, std::vector<_FPOINT>& second);
int BezierThroughPointsLocal(const std::vector<_FPOINT>& in, std::vector<_FPOINT>& out);
int BezierWindowControls(const _FPOINT pts[4], int axis, double first[4], double second[4]);

// Largest input the Bezier solvers take (their system grows with the square).
constexpr int kMaxBezierPoints = 1000;
// Most samples SamplePolylineByParam makes.
constexpr int kMaxBSplineSamples = 1000000;
