// Four-corner bilinear mapping: the bilinear parameters (u, v) of a point
// in a source quadrilateral, and the point with the same parameters in a
// target quadrilateral. Corners in the order of _FRECT::GetCorners.
#pragma once

#include <vector>

#include "util/HxRecords.h"

class QuadCornerMap {
public:
  int failures = 0;  // failures counted since the last SetCorners
  double k[10] = {};
  double cornerX[4] = {};
  double cornerY[4] = {};

  void SetCorners(const _FPOINT corners[4]);
  // 1 when both parameters were found; a parameter not found is 1000.
  int ToUnit(const _FPOINT& p, double& u, double& v);
  int MapPoint(const _FPOINT& p, const _FPOINT target[4], _FPOINT& out);
  int MapToGrid(const _FPOINT& p, _LPOINT& out, int width, int height);
  int MapPointInt(const _FPOINT& p, const _FPOINT target[4], _LPOINT& out);
  // Replaces the quadrilateral by the largest rectangle along its longest
  // edge that fits inside, and target by that rectangle's image.
  int SetCornersAligned(const _FPOINT corners[4], _FPOINT target[4]);

  static constexpr double kUnmapped = 1000;
};

// A root of a*t^2 + b*t + c = 0, preferring one inside (0, 1); 0 when none.
int QuadRoot(double a, double b, double c, double& t);
void RotateCornerPoints(_FPOINT* points, int n, double angle);
// The corners of the largest box (in 10% steps) aligned with (dx, dy) inside the quadrilateral.
int AlignedInnerRect(const std::vector<_FPOINT>& corners, double dx, double dy, _FPOINT out[4]);
