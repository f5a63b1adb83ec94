// Small dense linear-algebra solvers of the fitting and spline code.
#pragma once

#include <cstdint>
#include <vector>

// Gauss-Jordan elimination with partial pivoting on an n x (n + 1) matrix
// stored row by row (the right-hand side is the last column). 1 when every
// pivot has magnitude >= 1e-12; the solution is left in the last column.
int SolveLinearSystem(double* m, int n);

// Crout LU decomposition with implicit pivoting, in place. 0 for an all-zero row.
int LuDecompose(double** rows, int n, int32_t* pivots, double& sign);
// Solves LU x = b in place of b.
void LuBackSubstitute(double* const* rows, int n, const int32_t* pivots, double* b);

// Replaces the matrix by the TRANSPOSE of its inverse (the callers read it
// column by column). 0 when a row is all zeros; other singular matrices are
// not detected (a zero pivot becomes 1e-20).
int InvertMatrixLU(double** rows, int n);
// The same on n*n values stored row by row.
int InvertMatrixArray(std::vector<double>& values, int n);

// Gauss-Jordan inversion with full pivoting: a (n x n, row by row) is
// inverted in place and b (n x m, row by row) replaced by the solutions.
int GaussJordanInvert(double* a, int n, double* b, int m);
