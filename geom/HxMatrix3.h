// 3x3 matrix for plane transforms. Points are row vectors [x y 1]
// multiplied from the left; translation lies in row 2. A new matrix is the
// identity.
#pragma once

class HxMatrix3 {
public:
  double m[3][3];

  HxMatrix3() { SetIdentity(); }

  void SetIdentity();
  void SetTranslate(double tx, double ty);
  void SetScale(double sx, double sy);
  void SetFlipY(double h);       // y' = h - y
  void SetRotate(double angle);  // counter-clockwise for y upwards

  // this * other: this is applied first.
  HxMatrix3 Multiply(const HxMatrix3& other) const;
  void PostMultiply(const HxMatrix3& other) { *this = Multiply(other); }
  // In-place Gauss-Jordan inversion with full pivoting; 0 when a pivot's
  // magnitude falls below 1e-100 (the matrix is then unusable).
  int Invert();

  void Apply(double x, double y, double& ox, double& oy) const {
    ox = x * m[0][0] + y * m[1][0] + m[2][0];
    oy = x * m[0][1] + y * m[1][1] + m[2][1];
  }

  static HxMatrix3 Translate(double tx, double ty);
  static HxMatrix3 Scale(double sx, double sy);
  static HxMatrix3 Rotate(double angle);
  static HxMatrix3 FlipY(double h);
};
