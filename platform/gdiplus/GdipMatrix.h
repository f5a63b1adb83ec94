// An affine transform of GDI+ (m11 m12 m21 m22 dx dy, row vectors), used for
// world transforms and brush transforms.
#pragma once

#include "platform/gdiplus/GdipTypes.h"

namespace Gdiplus {

// The default order is prepend: a newly added transform acts on a point before those already held.
class Matrix {
 public:
  Matrix() = default;
  Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) { SetElements(m11, m12, m21, m22, dx, dy); }
  Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
  Status GetElements(REAL* m) const;
  Status Reset() { return SetElements(1, 0, 0, 1, 0, 0); }
  Status Multiply(const Matrix* other, MatrixOrder order = MatrixOrderPrepend);
  Status Translate(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status Scale(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status Rotate(REAL angle, MatrixOrder order = MatrixOrderPrepend);
  Status RotateAt(REAL angle, const PointF& center, MatrixOrder order = MatrixOrderPrepend);
  Status Invert();
  bool IsIdentity() const;
  bool IsInvertible() const;
  void Apply(double& x, double& y) const;
  Status TransformPoints(PointF* pts, INT count = 1) const;
  Status TransformPoints(Point* pts, INT count = 1) const;
  // Points into the matrix itself, so it shows later changes and must not outlive it.
  const double* Elements() const { return m_m; }

 private:
  // Kept in double although callers pass REAL, so a chain of multiplications loses less. x becomes
  // x * m_m[0] + y * m_m[2] + m_m[4].
  double m_m[6] = {1, 0, 0, 1, 0, 0};
};

}  // namespace Gdiplus
