/*
 * Builds, combines, inverts and applies affine transforms held as six doubles. Translation,
 * scaling and rotation each make a temporary matrix and go through Multiply, whose order argument
 * picks which operand a point meets first. Points go through Apply in double and are narrowed only
 * when stored. Null arguments and singular matrices give InvalidParameter with nothing changed.
 */
#include "platform/gdiplus/GdipMatrix.h"

#include <cmath>

namespace Gdiplus {
namespace {

// a then b: a point goes through a first.
void Compose(const double* a, const double* b, double* out) {
  const double r[6] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
                       a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3],
                       a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
  // r is complete before out is written, because Multiply passes one of the operands as out.
  for (int i = 0; i < 6; ++i) out[i] = r[i];
}

}  // namespace

Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
  m_m[0] = m11; m_m[1] = m12; m_m[2] = m21; m_m[3] = m22; m_m[4] = dx; m_m[5] = dy;
  return Ok;
}

Status Matrix::GetElements(REAL* m) const {
  if (!m) return InvalidParameter;
  for (int i = 0; i < 6; ++i) m[i] = static_cast<REAL>(m_m[i]);
  return Ok;
}

Status Matrix::Multiply(const Matrix* other, MatrixOrder order) {
  if (!other) return InvalidParameter;
  // With a scale of 2 held, prepending a move of 10 gives an offset of 20; appending it gives 10.
  if (order == MatrixOrderPrepend)
    Compose(other->m_m, m_m, m_m);
  else
    Compose(m_m, other->m_m, m_m);
  return Ok;
}

Status Matrix::Translate(REAL dx, REAL dy, MatrixOrder order) {
  const Matrix t(1, 0, 0, 1, dx, dy);
  return Multiply(&t, order);
}

Status Matrix::Scale(REAL sx, REAL sy, MatrixOrder order) {
  const Matrix t(sx, 0, 0, sy, 0, 0);
  return Multiply(&t, order);
}

Status Matrix::Rotate(REAL angle, MatrixOrder order) {
  // Degrees, clockwise on a y-down surface.
  const double r = angle * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
  Matrix t;
  // Written straight into the doubles, since the constructor would round sine and cosine to REAL.
  t.m_m[0] = c; t.m_m[1] = s; t.m_m[2] = -s; t.m_m[3] = c;
  return Multiply(&t, order);
}

Status Matrix::RotateAt(REAL angle, const PointF& center, MatrixOrder order) {
  // Prepended steps go in reverse, so that a point still meets the move to the origin first, then
  // the turn, then the move back.
  if (order == MatrixOrderPrepend) {
    Translate(center.X, center.Y, MatrixOrderPrepend);
    Rotate(angle, MatrixOrderPrepend);
    return Translate(-center.X, -center.Y, MatrixOrderPrepend);
  }
  Translate(-center.X, -center.Y, MatrixOrderAppend);
  Rotate(angle, MatrixOrderAppend);
  return Translate(center.X, center.Y, MatrixOrderAppend);
}

Status Matrix::Invert() {
  const double det = m_m[0] * m_m[3] - m_m[1] * m_m[2];
  if (det == 0 || !std::isfinite(det)) return InvalidParameter;
  const double a = m_m[3] / det, b = -m_m[1] / det, c = -m_m[2] / det, d = m_m[0] / det;
  // The old offset undone through the inverted linear part: scale 2 with offset 10 becomes scale
  // 0.5 with offset -5.
  const double e = -(m_m[4] * a + m_m[5] * c), f = -(m_m[4] * b + m_m[5] * d);
  m_m[0] = a; m_m[1] = b; m_m[2] = c; m_m[3] = d; m_m[4] = e; m_m[5] = f;
  return Ok;
}

bool Matrix::IsIdentity() const {
  return m_m[0] == 1 && m_m[1] == 0 && m_m[2] == 0 && m_m[3] == 1 && m_m[4] == 0 && m_m[5] == 0;
}

bool Matrix::IsInvertible() const {
  const double det = m_m[0] * m_m[3] - m_m[1] * m_m[2];
  return det != 0 && std::isfinite(det);
}

void Matrix::Apply(double& x, double& y) const {
  const double nx = x * m_m[0] + y * m_m[2] + m_m[4];
  y = x * m_m[1] + y * m_m[3] + m_m[5];
  x = nx;
}

Status Matrix::TransformPoints(PointF* pts, INT count) const {
  if (!pts || count < 0) return InvalidParameter;
  for (INT i = 0; i < count; ++i) {
    double x = pts[i].X, y = pts[i].Y;
    Apply(x, y);
    pts[i] = PointF(REAL(x), REAL(y));
  }
  return Ok;
}

Status Matrix::TransformPoints(Point* pts, INT count) const {
  if (!pts || count < 0) return InvalidParameter;
  for (INT i = 0; i < count; ++i) {
    double x = pts[i].X, y = pts[i].Y;
    Apply(x, y);
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    pts[i] = Point(INT(std::lround(x)), INT(std::lround(y)));
  }
  return Ok;
}

}  // namespace Gdiplus
