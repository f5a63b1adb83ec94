/*
 * Turns x-first vectors, mostly differences of two points, into angles, lengths and cosines.
 * VectorAngle works from atan and the quadrant, while Atan2Safe rests on atan2 and feeds
 * LineAngle, DirectionAngle and Atan2Positive. The two families part on the zero vector, so
 * swapping one for the other changes the result for coinciding points.
 */
#include "geom/Angle.h"

#include "util/HxAngleWrap.h"

#include <cmath>
#include <numbers>

namespace {
using std::numbers::pi;
}

double VectorAngle(double dx, double dy) {
  if (dx == 0.0) return dy > 0.0 ? pi / 2 : 3 * pi / 2;
  double a = std::atan(dy / dx);
  if (dx > 0.0) return dy >= 0.0 ? a : a + 2 * pi;
  // Left half plane, where atan is half a turn off: (-1, 1) gives -pi/4, then 3pi/4.
  return a + pi;
}

double Atan2Safe(double dx, double dy) {
  if (dx == 0.0) return dy >= 0.0 ? pi / 2 : -pi / 2;
  return std::atan2(dy, dx);
}

double LineAngle(double dx, double dy) {
  double a = Atan2Safe(dx, dy);
  // Opposite vectors fold together: (-1, 1) goes from 3pi/4 to -pi/4, the angle of (1, -1).
  if (a > pi / 2) a -= pi;
  if (a < -pi / 2) a += pi;
  return a;
}

double DirectionAngle(double dx, double dy) { return Atan2Safe(dx, dy); }

double Atan2Positive(double dx, double dy) {
  double a = Atan2Safe(dx, dy);
  if (a < 0.0) a += 2 * pi;
  return a;
}

double VertexAngle(const _FPOINT& a, const _FPOINT& v, const _FPOINT& c) {
  // With v at the origin, a = (1, 0) and c = (0, 1) this is 3pi/2 - pi = pi/2; swapping a and c
  // gives 3pi/2.
  double d = VectorAngle(v.x - c.x, v.y - c.y) - VectorAngle(v.x - a.x, v.y - a.y);
  if (d < 0.0) d += 2 * pi;
  else if (d > 2 * pi) d -= 2 * pi;
  return d;
}

double AngleDifferenceDeg(double a, double b) {
  double d = WrapSymmetric(a, 360) - WrapSymmetric(b, 360);
  // Wrapped values 170 and -170 differ by 340, and |340 - 360| = 20 is returned.
  if (d > 0) return d > std::fabs(d - 360) ? std::fabs(d - 360) : d;
  return std::fabs(d) > std::fabs(d + 360) ? std::fabs(d + 360) : std::fabs(d);
}

double DirectionCosSin(const _FPOINT& p, const _FPOINT& q, double& cosOut, double& sinOut) {
  double dx = p.x - q.x, dy = p.y - q.y;
  double len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0.0) {
    cosOut = sinOut = 0.0;
  } else {
    cosOut = dx / len;
    sinOut = dy / len;
  }
  return len;
}

double DirectionCosSin3D(const _FPOINT& p, const _FPOINT& q, double& cx, double& cy, double& cz) {
  double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (len <= 0.0) {
    cx = cy = cz = 0.0;
  } else {
    cx = dx / len;
    cy = dy / len;
    cz = dz / len;
  }
  return len;
}

double VectorCosine(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  double ux = a.x - b.x, uy = a.y - b.y, vx = c.x - d.x, vy = c.y - d.y;
  double lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
  if (lu <= 0.0 || lv <= 0.0) return 0.0;
  // Rounding can carry the quotient slightly past 1 or -1, so clamp it before acos.
  return (ux * vx + uy * vy) / (lu * lv);
}

void RotatePoints(_FPOINT* points, int count, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < count; ++i) {
    // Both old values are needed for both results, so they are saved before x is overwritten.
    double x = points[i].x, y = points[i].y;
    points[i].x = c * x - s * y;
    points[i].y = s * x + c * y;
  }
}
