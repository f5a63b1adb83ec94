// Fixed-tolerance comparisons of the geometry code.
#pragma once

#include <cmath>

// The fixed tolerance of the point-in-polygon and quad-tree tests.
constexpr double kGeomTolerance = 1e-10;

inline int NearlyEqual(double a, double b) { return std::fabs(a - b) < kGeomTolerance ? 1 : 0; }
inline int NearlyEqualTol(double a, double b, double tol) { return std::fabs(a - b) < tol ? 1 : 0; }
inline int WithinTol(double a, double b, double tol) { return std::fabs(a - b) <= tol ? 1 : 0; }
