/*
 * Solves and inverts small dense systems in the caller's own storage, so the input matrix is lost.
 * On the LU route LuDecompose factors once and records its row swaps, and LuBackSubstitute replays
 * them for each right-hand side; InvertMatrixLU feeds it the unit vectors one by one. The two
 * Gauss-Jordan routines work alone.
 */
#include "geom/LinearSolve.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr double kMinPivot = 1e-12;
constexpr double kTinyPivot = 1e-20;
}  // namespace

// A 0 has two forms: a zero pivot stops at once with the matrix half reduced, while a pivot below
// 1e-12 only clears ok and the solution is still computed. Example: rows (0 1 | 3) and (2 0 | 4)
// are swapped, the first is halved, and the last column reads 2, 3.
int SolveLinearSystem(double* m, int n) {
  const int w = n + 1;
  auto at = [&](int r, int c) -> double& { return m[r * w + c]; };
  int ok = 1;
  for (int i = 0; i < n; ++i) {
    int best = i;
    double big = std::fabs(at(i, i));
    for (int j = i + 1; j < n; ++j) {
      if (std::fabs(at(j, i)) > big) {
        big = std::fabs(at(j, i));
        best = j;
      }
    }
    // Written as a negation so that a NaN on the diagonal is refused too.
    if (!(big > 0.0)) return 0;
    if (big < kMinPivot) ok = 0;
    if (best != i)
      for (int c = 0; c <= n; ++c) std::swap(at(i, c), at(best, c));
    double pivot = at(i, i);
    if (pivot == 0.0) return 0;
    if (std::fabs(pivot) < kMinPivot) ok = 0;
    for (int c = i; c <= n; ++c) at(i, c) /= pivot;
    for (int k = 0; k < n; ++k) {
      if (k == i) continue;
      // Copied first, because the loop below overwrites this very element on its first pass.
      double f = at(k, i);
      for (int c = i; c <= n; ++c) at(k, c) -= f * at(i, c);
    }
  }
  return ok;
}

// Leaves U on and above the diagonal and L below it, with L's diagonal of ones implied. sign flips
// with each row swap, as a determinant needs. A 0 is returned before any row is changed.
int LuDecompose(double** rows, int n, int32_t* pivots, double& sign) {
  sign = 1.0;
  std::vector<double> scale(n);
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(rows[i][j]));
    if (big == 0.0) return 0;
    // Pivots are compared relative to their row's largest value: rows (2, 200) and (1, 1) score
    // 0.01 and 1, so the second wins.
    scale[i] = 1.0 / big;
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      double s = rows[i][j];
      for (int k = 0; k < i; ++k) s -= rows[i][k] * rows[k][j];
      rows[i][j] = s;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i < n; ++i) {
      double s = rows[i][j];
      for (int k = 0; k < j; ++k) s -= rows[i][k] * rows[k][j];
      rows[i][j] = s;
      double v = scale[i] * std::fabs(s);
      if (v >= big) {
        big = v;
        imax = i;
      }
    }
    if (imax != j) {
      // Swap the contents, not the row pointers: callers own the rows.
      for (int k = 0; k < n; ++k) std::swap(rows[imax][k], rows[j][k]);
      sign = -sign;
      // One way is enough, since the scale of the finished row j is not read again.
      scale[imax] = scale[j];
    }
    pivots[j] = imax;
    if (rows[j][j] == 0.0) rows[j][j] = kTinyPivot;
    for (int i = j + 1; i < n; ++i) rows[i][j] /= rows[j][j];
  }
  return 1;
}

void LuBackSubstitute(double* const* rows, int n, const int32_t* pivots, double* b) {
  // Index of the first nonzero right-hand value. Leading zeros contribute nothing, so the sums
  // start there, which saves work on unit vectors.
  int first = -1;
  for (int i = 0; i < n; ++i) {
    int ip = pivots[i];
    double s = b[ip];
    b[ip] = b[i];
    if (first >= 0) {
      for (int j = first; j < i; ++j) s -= rows[i][j] * b[j];
    } else if (s != 0.0) {
      first = i;
    }
    b[i] = s;
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int j = i + 1; j < n; ++j) s -= rows[i][j] * b[j];
    b[i] = s / rows[i][i];
  }
}

int InvertMatrixLU(double** rows, int n) {
  std::vector<int32_t> pivots(n);
  double sign;
  if (!LuDecompose(rows, n, pivots.data(), sign)) return 0;
  std::vector<double> inv(static_cast<size_t>(n) * n);
  for (int c = 0; c < n; ++c) {
    double* col = &inv[static_cast<size_t>(c) * n];
    col[c] = 1.0;
    LuBackSubstitute(rows, n, pivots.data(), col);
  }
  // Row c of the scratch holds column c of the inverse: copied as it is,
  // the result is the transpose of the inverse.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) rows[r][c] = inv[static_cast<size_t>(r) * n + c];
  return 1;
}

// The row pointers lead into values itself, so the result lands there; anything past n*n is left
// alone.
int InvertMatrixArray(std::vector<double>& values, int n) {
  if (n <= 0 || values.size() < static_cast<size_t>(n) * n) return 0;
  std::vector<double*> rows(n);
  for (int i = 0; i < n; ++i) rows[i] = &values[static_cast<size_t>(i) * n];
  return InvertMatrixLU(rows.data(), n);
}

// On 0 both a and b may already be partly reduced and must not be used.
int GaussJordanInvert(double* a, int n, double* b, int m) {
  auto A = [&](int r, int c) -> double& { return a[r * n + c]; };
  auto B = [&](int r, int c) -> double& { return b[r * m + c]; };
  std::vector<int> indxc(n), indxr(n), ipiv(n, 0);
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    int irow = 0, icol = 0;
    for (int j = 0; j < n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 0; k < n; ++k) {
        if (ipiv[k] == 0) {
          if (std::fabs(A(j, k)) >= big) {
            big = std::fabs(A(j, k));
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          return 0;
        }
      }
    }
    if (++ipiv[icol] > 1) return 0;
    if (irow != icol) {
      for (int l = 0; l < n; ++l) std::swap(A(irow, l), A(icol, l));
      for (int l = 0; l < m; ++l) std::swap(B(irow, l), B(icol, l));
    }
    indxr[i] = irow;
    indxc[i] = icol;
    if (A(icol, icol) == 0.0) return 0;
    double pivinv = 1.0 / A(icol, icol);
    // Putting 1 here before scaling lets the inverse grow in the matrix's own place: for the
    // single value 4 this gives 1 * 0.25 = 0.25.
    A(icol, icol) = 1.0;
    for (int l = 0; l < n; ++l) A(icol, l) *= pivinv;
    for (int l = 0; l < m; ++l) B(icol, l) *= pivinv;
    for (int ll = 0; ll < n; ++ll) {
      if (ll == icol) continue;
      double dum = A(ll, icol);
      A(ll, icol) = 0.0;
      for (int l = 0; l < n; ++l) A(ll, l) -= A(icol, l) * dum;
      for (int l = 0; l < m; ++l) B(ll, l) -= B(icol, l) * dum;
    }
  }
  // Row swaps made on the matrix turn into column swaps of its inverse and are undone last to
  // first. b needs no such step.
  for (int l = n - 1; l >= 0; --l) {
    if (indxr[l] != indxc[l])
      for (int k = 0; k < n; ++k) std::swap(A(k, indxr[l]), A(k, indxc[l]));
  }
  return 1;
}
