// Signed areas and centroids of rings (positive for rings running clockwise
// when y grows upwards; shoelace formula), and the angular order of points
// about a centre.
#pragma once

#include <vector>

#include "util/HxRecords.h"

double FPolygonSignedArea(const std::vector<_FPOINT>& ring);
double PolygonArea(const std::vector<_FPOINT>& ring);
double PolygonAreaVector(const std::vector<_FPOINT>& ring);
double PolygonAreaArray(const _FPOINT* ring, int count);
double TriangleSignedArea(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);
// 1 with (centroid x, centroid y, signed area); 0 and (0, 0, 0) for a zero area.
int PolygonCentroid(const std::vector<_FPOINT>& ring, _FPOINT* out);
int PolygonCentroidArray(const _FPOINT* ring, int count, _FPOINT* out);

// Comparison for sorting points by increasing angle about a centre that
// belongs to the sort (never shared between threads).
struct CompareAngleAroundCentre {
  _FPOINT centre;
  int operator()(const _FPOINT& p, const _FPOINT& q) const;
  bool Less(const _FPOINT& p, const _FPOINT& q) const { return (*this)(p, q) < 0; }
};
