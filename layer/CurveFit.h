// Curve fitting of shape curves: the interpolating cubic spline through the
// points with a number of segments per span, thinned to a tolerance.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

// The spline through the points with `segments` per span (4 when 0 or
// less); with t > 0 the samples are reduced with tolerance 0.3 t and then
// simplified with tolerance t. 1 fitted; 0 when fewer than 4 distinct
// points (out holds the input).
int CurveFit(const _FPOINT* points, int count, HxArray<_FPOINT>& out, double t, int segments);
int CurveFitArray(const HxArray<_FPOINT>& points, HxArray<_FPOINT>& out, double t, int segments);
