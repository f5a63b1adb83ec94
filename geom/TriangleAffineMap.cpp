/*
 * Solves the six coefficients of an affine map as one linear system, two equations per control
 * pair, and finds the triangle holding a point by scanning in order.
 */
#include "geom/TriangleAffineMap.h"

#include "geom/LinearSolve.h"

int SolveTriangleAffine(const _FPOINT from[3], const _FPOINT to[3], double c[6]) {
  // Rows are seven wide with the right-hand side in column 6, where the solution is read
  // afterwards.
  double m[6 * 7] = {};
  for (int k = 0; k < 3; ++k) {
    double* rx = m + (2 * k) * 7;
    double* ry = m + (2 * k + 1) * 7;
    rx[0] = from[k].x, rx[1] = from[k].y, rx[2] = 1, rx[6] = to[k].x;
    ry[3] = from[k].x, ry[4] = from[k].y, ry[5] = 1, ry[6] = to[k].y;
  }
  if (SolveLinearSystem(m, 6) != 1) return 0;
  for (int i = 0; i < 6; ++i) c[i] = m[i * 7 + 6];
  return 1;
}

int TriangleAffineMap::FindFirst(const _FPOINT& p) const {
  for (size_t i = 0; i < m_triangles.size(); ++i)
    if (Holds(i, p)) return static_cast<int>(i);
  return -1;
}
