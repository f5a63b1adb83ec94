/*
 * Replaces the contents of an array with the spline that SplinePolyline draws through the given
 * points, and passes on its result.
 */
#include "layer/CurveFit.h"

#include <vector>

#include "geom/Spline.h"

int CurveFit(const _FPOINT* points, int count, HxArray<_FPOINT>& out, double t, int segments) {
  // The points may be out's own.
  const std::vector<_FPOINT> input(points, points + (points && count > 0 ? count : 0));
  out.RemoveAll();
  if (input.empty()) return 0;
  std::vector<_FPOINT> curve;
  const int fitted = SplinePolyline(input.data(), static_cast<int>(input.size()), curve, t, segments);
  for (const _FPOINT& p : curve) out.Add(p);
  return fitted;
}

int CurveFitArray(const HxArray<_FPOINT>& points, HxArray<_FPOINT>& out, double t, int segments) {
  return CurveFit(points.GetData(), static_cast<int>(points.GetSize()), out, t, segments);
}
