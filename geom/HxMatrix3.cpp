/*
 * Builds plane transforms and combines or inverts them. The setters start from the identity and
 * change only the entries they need, and the static makers wrap them. Since points are row
 * vectors, a chain of Multiply calls reads left to right in the order the steps act.
 */
#include "geom/HxMatrix3.h"

#include <cmath>
#include <utility>

void HxMatrix3::SetIdentity() {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0 : 0.0;
}

void HxMatrix3::SetTranslate(double tx, double ty) {
  SetIdentity();
  m[2][0] = tx;
  m[2][1] = ty;
}

void HxMatrix3::SetScale(double sx, double sy) {
  SetIdentity();
  m[0][0] = sx;
  m[1][1] = sy;
}

// With h = 100, y = 30 becomes 70; applying the flip twice gives the point back.
void HxMatrix3::SetFlipY(double h) {
  SetIdentity();
  m[1][1] = -1.0;
  m[2][1] = h;
}

void HxMatrix3::SetRotate(double angle) {
  SetIdentity();
  double c = std::cos(angle), s = std::sin(angle);
  m[0][0] = c;
  m[0][1] = s;
  m[1][0] = -s;
  m[1][1] = c;
}

HxMatrix3 HxMatrix3::Translate(double tx, double ty) {
  HxMatrix3 t;
  t.SetTranslate(tx, ty);
  return t;
}
HxMatrix3 HxMatrix3::Scale(double sx, double sy) {
  HxMatrix3 t;
  t.SetScale(sx, sy);
  return t;
}
HxMatrix3 HxMatrix3::Rotate(double angle) {
  HxMatrix3 t;
  t.SetRotate(angle);
  return t;
}
HxMatrix3 HxMatrix3::FlipY(double h) {
  HxMatrix3 t;
  t.SetFlipY(h);
  return t;
}

// Order matters: Translate(10, 0).Multiply(Scale(2, 2)) takes x = 1 to 22, the reverse order to
// 12.
HxMatrix3 HxMatrix3::Multiply(const HxMatrix3& o) const {
  HxMatrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += m[i][k] * o.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

int HxMatrix3::Invert() {
  int colPivot[3], rowPivot[3];
  for (int k = 0; k < 3; ++k) {
    colPivot[k] = k;
    rowPivot[k] = k;
    // Only rows and columns from k on are searched, as earlier ones already hold parts of the
    // inverse. For diag(2, 4, 1) the first pivot is the 4, so row and column 1 move to 0.
    double pivot = m[k][k];
    for (int i = k; i < 3; ++i)
      for (int j = k; j < 3; ++j)
        if (std::fabs(m[i][j]) > std::fabs(pivot)) {
          pivot = m[i][j];
          colPivot[k] = j;
          rowPivot[k] = i;
        }
    if (std::fabs(pivot) < 1e-100) return 0;
    if (int c = colPivot[k]; c > k)
      for (int j = 0; j < 3; ++j) {
        double t = m[j][k];
        m[j][k] = m[j][c];
        m[j][c] = -t;
      }
    if (int r = rowPivot[k]; r > k)
      for (int i = 0; i < 3; ++i) {
        double t = m[k][i];
        m[k][i] = m[r][i];
        m[r][i] = -t;
      }
    // The pivot row is scaled first because the elimination uses it, while column k must keep its
    // old values until the elimination is done.
    for (int j = 0; j < 3; ++j)
      if (j != k) m[k][j] = m[k][j] / -pivot;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        if (i != k && j != k) m[i][j] = m[i][j] + m[k][j] * m[i][k];
    for (int i = 0; i < 3; ++i)
      if (i != k) m[i][k] = m[i][k] / pivot;
    m[k][k] = 1.0 / pivot;
  }
  // Swaps are undone last to first, with roles exchanged: a column swap of the matrix is a row
  // swap of its inverse. Step 2 has nothing left to swap.
  for (int k = 1; k >= 0; --k) {
    if (int c = colPivot[k]; c > k)
      for (int i = 0; i < 3; ++i) {
        double t = m[k][i];
        m[k][i] = -m[c][i];
        m[c][i] = t;
      }
    if (int r = rowPivot[k]; r > k)
      for (int j = 0; j < 3; ++j) {
        double t = m[j][k];
        m[j][k] = -m[j][r];
        m[j][r] = t;
      }
  }
  return 1;
}
