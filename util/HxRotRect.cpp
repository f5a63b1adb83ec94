#include <algorithm>
#include <cmath>
#include <numbers>

#include "util/HxRecords.h"

namespace {

using std::numbers::pi;

double Distance(const _FPOINT& a, const _FPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Tiny angles become 0, negative ones move into [0, 2pi).
double SnapAngle(double a) {
  if (std::fabs(a) < 1e-10) return 0.0;
  if (a < 0.0) a += 2 * pi;
  return a;
}

}  // namespace

void HxRotRect::GetCorners(_FPOINT out[4]) const {
  double c = std::cos(angle), s = std::sin(angle);
  const double u[4] = {-width / 2, -width / 2, width / 2, width / 2};
  const double v[4] = {-height / 2, height / 2, height / 2, -height / 2};
  for (int i = 0; i < 4; ++i) {
    out[i].x = cx + c * u[i] + s * v[i];
    out[i].y = cy - s * u[i] + c * v[i];
  }
}

void HxRotRect::SetFromCorners(const _FPOINT p[4], HxRotRect& out) {
  out.cx = (p[0].x + p[1].x + p[2].x + p[3].x) / 4;
  out.cy = (p[0].y + p[1].y + p[2].y + p[3].y) / 4;
  out.width = (Distance(p[0], p[3]) + Distance(p[1], p[2])) / 2;
  out.height = (Distance(p[0], p[1]) + Distance(p[3], p[2])) / 2;
  double h = SnapAngle((std::atan2(p[3].y - p[0].y, p[3].x - p[0].x) +
                        std::atan2(p[2].y - p[1].y, p[2].x - p[1].x)) / 2);
  double k = SnapAngle((std::atan2(p[1].y - p[0].y, p[1].x - p[0].x) +
                        std::atan2(p[2].y - p[3].y, p[2].x - p[3].x)) / 2 - pi / 2);
  if (std::fabs(h - k) < pi / 2) out.angle = (h + k) / 2;
  else out.angle = std::fabs(k) > std::fabs(h) ? h : k;
}

void HxRotRect::GetBounds(_FRECT& out) const {
  if (angle == 0.0) {
    out = _FRECT(cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2);
    return;
  }
  _FPOINT c[4];
  GetCorners(c);
  out = _FRECT(c[0].x, c[0].y, c[0].x, c[0].y);
  for (int i = 1; i < 4; ++i) {
    out.x1 = std::min(out.x1, c[i].x);
    out.y1 = std::min(out.y1, c[i].y);
    out.x2 = std::max(out.x2, c[i].x);
    out.y2 = std::max(out.y2, c[i].y);
  }
}

HxRotRect& HxRotRect::Union(const HxRotRect& other) {
  _FRECT a, b;
  if (angle != other.angle) {  // also when either is NaN
    GetBounds(a);
    other.GetBounds(b);
  } else {
    a = _FRECT(cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2);
    b = _FRECT(other.cx - other.width / 2, other.cy - other.height / 2, other.cx + other.width / 2,
               other.cy + other.height / 2);
  }
  double left = std::min(a.x1, b.x1), right = std::max(a.x2, b.x2);
  double bottom = std::min(a.y1, b.y1), top = std::max(a.y2, b.y2);
  cx = (left + right) / 2;
  width = (right - cx) * 2;
  cy = (bottom + top) / 2;
  height = (top - cy) * 2;
  // With different angles the result is the axis-parallel box around both.
  if (!(angle == other.angle)) angle = 0.0;
  return *this;
}
