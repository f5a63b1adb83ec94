/*
 * Projects map points through a matrix that centres, turns, leans and then foreshortens them.
 * SetView builds that matrix, measures the projected outline of the view, enlarges the area if
 * needed and sets the offsets that place the picture. The Project methods read the matrix and
 * offsets, so the view has to be set up first: the matrix starts as zeros.
 */
#include "geom/HxPerspective.h"

#include <algorithm>
#include <cmath>

namespace {
// Where points at or behind the eye are put: far outside any picture.
constexpr double kBehindEye = -9999;
}

void Multiply4x4(double dst[16], const double a[16], const double b[16]) {
  double r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::copy(r, r + 16, dst);
}

void HxPerspective::BuildMatrix(double tilt, double rotation, const _FRECT& v, double distance,
                                double heightFactor) {
  double cx = (v.x1 + v.x2) / 2, cy = (v.y1 + v.y2) / 2;
  double st = std::sin(-tilt), ct = std::cos(-tilt);
  double sr = std::sin(rotation), cr = std::cos(rotation);
  // How far the eye is, measured along the leaned axis; its reciprocal is
  // the foreshortening that the last factor applies.
  double eye = (distance > 0 && ct != 0) ? std::fabs(distance / ct) - 1 : 0;
  // With distance 1001 and ct = 1 the eye is 1000 away: a point leaned 500 back gets depth 1.5,
  // one 1000 forward gets 0. A distance of 0 or less gives a term of 0, so depth stays 1 and
  // nothing shrinks.
  double depthTerm = eye > 0 ? 1 / eye : 0;
  double centre[16] = {}, turn[16] = {}, lean[16] = {}, depth[16] = {};
  // Moves the view's middle to the origin, reverses y and scales heights.
  centre[0] = 1, centre[5] = -1, centre[10] = heightFactor, centre[12] = -cx, centre[13] = cy, centre[15] = 1;
  turn[0] = cr, turn[1] = -sr, turn[4] = sr, turn[5] = cr, turn[10] = 1, turn[15] = 1;
  // At tilt 0 the ground's y goes wholly into depth; at a quarter turn it stays in the picture.
  lean[0] = 1, lean[5] = -st, lean[6] = ct, lean[9] = -ct, lean[10] = -st, lean[15] = 1;
  depth[0] = depth[5] = depth[10] = 1, depth[11] = depthTerm, depth[15] = 1;
  double turnLean[16], centred[16];
  Multiply4x4(turnLean, turn, lean);
  Multiply4x4(centred, centre, turnLean);
  Multiply4x4(matrix, centred, depth);
}

void HxPerspective::Project(const _FPOINT& in, _FPOINT& out) const {
  const double* m = matrix;
  double across = in.x * m[0] + in.y * m[4] + in.z * m[8] + m[12];
  double down = in.x * m[1] + in.y * m[5] + in.z * m[9] + m[13];
  double depth = in.x * m[3] + in.y * m[7] + in.z * m[11] + m[15];
  if (depth <= 0 && offsetX != 0 && offsetY != 0) {
    out = _FPOINT(kBehindEye, kBehindEye, in.z);
    return;
  }
  out = _FPOINT(across / depth + offsetX, down / depth + offsetY, in.z);
}

POINT HxPerspective::ProjectToPoint(double x, double y, double z) const {
  const double* m = matrix;
  // Rounds before the division as well as after, so results can differ from Project: 2.6 across at
  // depth 0.5 gives 6 here and 5.2 there, before the offset.
  int acrossPx = HxRound(x * m[0] + y * m[4] + z * m[8] + m[12]);
  int downPx = HxRound(x * m[1] + y * m[5] + z * m[9] + m[13]);
  double depth = x * m[3] + y * m[7] + z * m[11] + m[15];
  if (depth <= 0) return POINT{static_cast<int32_t>(kBehindEye), static_cast<int32_t>(kBehindEye)};
  return POINT{HxRound(acrossPx / depth) + offsetX, HxRound(downPx / depth) + offsetY};
}

POINT HxPerspective::ProjectIntToPoint(int x, int y, double z) const {
  return ProjectToPoint(static_cast<double>(x), static_cast<double>(y), z);
}

void HxPerspective::ProjectCorners(_FPOINT p[4]) const {
  _FPOINT c[4];
  view.GetCorners(c);
  for (int i = 0; i < 4; ++i) Project(_FPOINT(c[i].x, c[i].y, 0.0), p[i]);
}

namespace {
_FRECT BoxOf(const _FPOINT p[4]) {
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

void HxPerspective::SetView(double tilt, double rotation, const _FRECT& v, double distance,
                            double heightFactor, _FPOINT corners[8]) {
  // Project adds the offsets, so they must be 0 while the outline is measured.
  offsetX = offsetY = 0;
  BuildMatrix(tilt, rotation, v, distance, heightFactor);
  valid = 1;
  // Must precede ProjectCorners, which reads its corners from view.
  view = v;
  _FPOINT p[4];
  ProjectCorners(p);
  if (corners) std::copy(p, p + 4, corners);
  _FRECT box = BoxOf(p);
  // Both sides of the view divide here, so neither may be 0.
  double rw = box.Width() / view.Width(), rh = box.Height() / view.Height();
  double r = rw > rh ? rw : rh;
  // Both sides grow by the larger ratio to keep the view's shape: a 100 x 50 view with a 150 x 60
  // outline becomes 150 x 75. This is done once, and the new outline is measured again for the
  // offsets.
  if (r > 1) {
    double cx = (view.x1 + view.x2) / 2, cy = (view.y1 + view.y2) / 2;
    double w = view.Width() * r, h = view.Height() * r;
    view = _FRECT(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
    offsetX = offsetY = 0;
    BuildMatrix(tilt, rotation, view, distance, heightFactor);
    ProjectCorners(p);
    box = BoxOf(p);
  }
  offsetX = HxRound((view.x1 + view.x2) / 2 - (box.x1 + box.x2) / 2);
  offsetY = HxRound((view.y1 + view.y2) / 2 - (box.y1 + box.y2) / 2);
  if (corners) ProjectCorners(corners + 4);
}
