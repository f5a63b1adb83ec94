#include "geom/HxBirdsEye.h"

#include <algorithm>
#include <cmath>

namespace {

// Where points behind the eye are drawn: off every picture.
constexpr double kUnseen = -9999;

// Bounding box of four points.
_FRECT OutlineBox(const _FPOINT p[4]) {
  _FRECT b(p[0].x, p[0].y, p[2].x, p[2].y);
  for (int i = 0; i < 4; ++i) {
    b.x1 = std::min(b.x1, p[i].x);
    b.y1 = std::min(b.y1, p[i].y);
    b.x2 = std::max(b.x2, p[i].x);
    b.y2 = std::max(b.y2, p[i].y);
  }
  return b;
}

}  // namespace

void Multiply4x4(double dst[16], const double a[16], const double b[16]) {
  double r[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
      r[row * 4 + col] = sum;
    }
  std::copy(r, r + 16, dst);
}

// Rows of the transform: east, north and up axes after turning and leaning,
// the view's middle moved to the origin, and a depth column.
void HxPerspective::BuildMatrix(double tilt, double rotation, const _FRECT& v, double distance,
                                double heightFactor) {
  const double midX = (v.x1 + v.x2) / 2, midY = (v.y1 + v.y2) / 2;
  const double sinLean = std::sin(-tilt), cosLean = std::cos(-tilt);
  const double sinTurn = std::sin(rotation), cosTurn = std::cos(rotation);
  // How far off the eye stands; without a distance, or seen edge-on, the view is parallel.
  const double eye = (distance > 0 && cosLean != 0) ? std::fabs(distance / cosLean) - 1 : 0;
  const double shrink = eye > 0 ? 1 / eye : 0;

  const double east[3] = {cosTurn, sinTurn * sinLean, -sinTurn * cosLean};
  const double north[3] = {sinTurn, -cosTurn * sinLean, cosTurn * cosLean};
  const double up[3] = {0, -cosLean, -sinLean};

  double* m = matrix;
  for (int col = 0; col < 3; ++col) {
    m[col] = east[col];
    m[4 + col] = -north[col];
    m[8 + col] = heightFactor * up[col];
    m[12 + col] = -midX * east[col] + midY * north[col];
  }
  for (int row = 0; row < 4; ++row) m[row * 4 + 3] = m[row * 4 + 2] * shrink + (row == 3 ? 1 : 0);
}

void HxPerspective::Project(const _FPOINT& in, _FPOINT& out) const {
  const double* m = matrix;
  const double px = in.x * m[0] + in.y * m[4] + in.z * m[8] + m[12];
  const double py = in.x * m[1] + in.y * m[5] + in.z * m[9] + m[13];
  const double w = in.x * m[3] + in.y * m[7] + in.z * m[11] + m[15];
  // While SetView measures the shape the offsets are still zero: divide anyway.
  if (w <= 0 && offsetX != 0 && offsetY != 0) {
    out = _FPOINT(kUnseen, kUnseen, in.z);
    return;
  }
  out = _FPOINT(px / w + offsetX, py / w + offsetY, in.z);
}

POINT HxPerspective::ProjectToPoint(double x, double y, double z) const {
  const double* m = matrix;
  const int px = HxRound(x * m[0] + y * m[4] + z * m[8] + m[12]);
  const int py = HxRound(x * m[1] + y * m[5] + z * m[9] + m[13]);
  const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
  if (w <= 0) return POINT{static_cast<int32_t>(kUnseen), static_cast<int32_t>(kUnseen)};
  return POINT{HxRound(px / w) + offsetX, HxRound(py / w) + offsetY};
}

POINT HxPerspective::ProjectIntToPoint(int x, int y, double z) const {
  return ProjectToPoint(static_cast<double>(x), static_cast<double>(y), z);
}

void HxPerspective::ProjectCorners(_FPOINT p[4]) const {
  _FPOINT c[4];
  view.GetCorners(c);
  for (int i = 0; i < 4; ++i) Project(_FPOINT(c[i].x, c[i].y, 0.0), p[i]);
}

void HxPerspective::SetView(double tilt, double rotation, const _FRECT& v, double distance,
                            double heightFactor, _FPOINT corners[8]) {
  view = v;
  offsetX = offsetY = 0;
  BuildMatrix(tilt, rotation, view, distance, heightFactor);
  valid = 1;

  _FPOINT outline[4];
  ProjectCorners(outline);
  if (corners) std::copy(outline, outline + 4, corners);
  _FRECT box = OutlineBox(outline);

  // Too big for the picture: widen the view round its middle and measure again.
  const double growX = box.Width() / view.Width(), growY = box.Height() / view.Height();
  const double grow = growX > growY ? growX : growY;
  if (grow > 1) {
    const double midX = (view.x1 + view.x2) / 2, midY = (view.y1 + view.y2) / 2;
    const double halfW = view.Width() * grow / 2, halfH = view.Height() * grow / 2;
    view = _FRECT(midX - halfW, midY - halfH, midX + halfW, midY + halfH);
    BuildMatrix(tilt, rotation, view, distance, heightFactor);
    ProjectCorners(outline);
    box = OutlineBox(outline);
  }

  offsetX = HxRound((view.x1 + view.x2) / 2 - (box.x1 + box.x2) / 2);
  offsetY = HxRound((view.y1 + view.y2) / 2 - (box.y1 + box.y2) / 2);
  if (corners) ProjectCorners(corners + 4);
}
