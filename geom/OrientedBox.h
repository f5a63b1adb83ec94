// Boxes of point sets in a frame turned to a direction, Savitzky-Golay
// smoothing of point and value sequences, and a square Gaussian kernel.
#pragma once

#include <vector>

#include "util/HxRecords.h"

// 1 with the corners of the points' box in the frame turned to (a, b); 0 when it has no area.
int OrientedBounds(const std::vector<_FPOINT>& points, double a, double b, _FPOINT corners[4]);
int OrientedBoundsL(const std::vector<_LPOINT>& points, double a, double b, _LPOINT corners[4]);
// The largest of ten shrunk copies of the oriented box whose corners lie inside the polygon.
int OrientedInnerBox(const std::vector<_FPOINT>& polygon, double a, double b, _FPOINT corners[4]);
int OrientedInnerBoxL(const std::vector<_LPOINT>& polygon, double a, double b, _LPOINT corners[4]);

enum : int { SMOOTH_CLOSED = 1, SMOOTH_Z = 2 };
// The sum of the 2m + 1 weights written; 0 for m outside 1..14.
int SmoothingWeights(int m, int32_t* weights);
int SmoothPolyline(const _FPOINT* points, int count, std::vector<_FPOINT>& out, int halfWidth, int flags);
int SmoothValues(const double* values, int count, std::vector<double>& out, int halfWidth, int flags);

// (2h + 1)^2 weights summing to 1 (sigma 3); empty for h outside 1..10.
class GaussKernel {
public:
  explicit GaussKernel(int h);
  double At(int i, int j) const;
  double AtUnchecked(int i, int j) const { return weights[static_cast<size_t>(i + half) * (2 * half + 1) + (j + half)]; }
  int HalfWidth() const { return half; }

private:
  int half = 0;
  std::vector<double> weights;
};
