#include "elev/H3DCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "elev/KvtHMeshRender.h"
#include "util/HxConf.h"

namespace {
constexpr double kHalfAngleLimit = std::numbers::pi / 2 - 0.0001;
}  // namespace

H3DCamera::H3DCamera() {
  const double dir = HxConfGetDouble(u"BvParams", u"ViewPointDir", 180.0);
  const double elev = HxConfGetDouble(u"BvParams", u"ViewPointElevation", 45.0);
  SetView(0, elev / 180 * std::numbers::pi, dir / 180 * std::numbers::pi, _FPOINT(0, 0, 0), 0.1, 0.1, 2.0, 1.0);
  SetLight(std::numbers::pi / 4, std::numbers::pi / 4, 0.8, 1.0, 1.0, 0.2);
  PerspectivePower = 0;
  EarthRadius = 6370000.0;
}

void H3DCamera::SetView(double distance, double elevation, double direction, const _FPOINT& target,
                        double halfAngleX, double halfAngleY, double heightScale, double normalScale) {
  Distance = distance, Elevation = elevation, Direction = direction, Target = target;
  HalfAngleX = halfAngleX, HalfAngleY = halfAngleY, HeightScale = heightScale, NormalScale = normalScale;
  BuildMatrix(elevation, direction, target, heightScale);
}

void H3DCamera::BuildMatrix(double e, double d, const _FPOINT& t, double s) {
  const double ce = std::cos(-e);
  PerspectiveDepth = (Distance > 0 && ce != 0) ? std::fabs(Distance / ce) - 1 : 0;
  Perspective = PerspectiveDepth > 0 ? 1 : 0;
  double A[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, s, 0, -t.x, t.y, -t.z, 1};
  double B[16] = {std::cos(d), -std::sin(d), 0, 0, std::sin(d), std::cos(d), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double C[16] = {1, 0, 0, 0, 0, std::sin(e), std::cos(e), 0, 0, -std::cos(e), std::sin(e), 0, 0, 0, 0, 1};
  double D[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, Perspective ? -1 / PerspectiveDepth : 0, 0, 0, 0, 1};
  double BC[16], ABC[16], M[16];
  Matrix4Multiply(BC, B, C);
  Matrix4Multiply(ABC, A, BC);
  Matrix4Multiply(M, ABC, D);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) Matrix[i][j] = M[i * 4 + j];
}

void H3DCamera::SetLight(double le, double la, double ambient, double a, double b, double param) {
  LightElevation = le, LightAzimuth = la, Ambient = ambient, LightParam = param;
  const double n = std::sqrt(a * a + b * b);
  DiffuseWeight = n > 0 ? a / n : 0;
  SpecularWeight = n > 0 ? b / n : 0;
  LightVector[0] = std::cos(le) * std::cos(la + std::numbers::pi / 2);
  LightVector[1] = std::cos(le) * std::sin(la + std::numbers::pi / 2);
  LightVector[2] = std::sin(le);
  const double e = Elevation, d = Direction;
  ViewVector[0] = std::cos(-e) * std::cos(d + std::numbers::pi / 2);
  ViewVector[1] = std::cos(-e) * std::sin(d + std::numbers::pi / 2);
  ViewVector[2] = std::sin(-e);
}

void H3DCamera::Project(const _FPOINT& p, _FPOINT* out) const {
  const auto& M = Matrix;
  _FPOINT r(p.x * M[0][0] + p.y * M[1][0] + p.z * M[2][0] + M[3][0],
            p.x * M[0][1] + p.y * M[1][1] + p.z * M[2][1] + M[3][1],
            p.x * M[0][2] + p.y * M[1][2] + p.z * M[2][2] + M[3][2]);
  if (Perspective) {
    double w = p.x * M[0][3] + p.y * M[1][3] + p.z * M[2][3] + M[3][3];
    if (w > 1) {
      if (PerspectivePower > 0) w = std::pow(w, PerspectivePower);
      r.x /= w, r.y /= w;
    }
  }
  *out = r;
}

int H3DCamera::Normal(const _FPOINT* P, int count, _FPOINT* out) const {
  if (count <= 3) {
    TriangleNormal(P[1].x - P[0].x, P[1].y - P[0].y, P[1].z - P[0].z, P[2].x - P[1].x, P[2].y - P[1].y,
                   P[2].z - P[1].z, out);
    return 1;
  }
  // A closed polygon: the sum of the corners' cross products, turned.
  const double s = HeightScale * NormalScale;
  double x = 0, y = 0, z = 0;
  for (int i = 0; i < count; ++i) {
    const _FPOINT& p0 = P[i];
    const _FPOINT& p1 = P[(i + 1) % count];
    const _FPOINT& p2 = P[(i + 2) % count];
    const double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const double bx = p2.x - p1.x, by = p2.y - p1.y, bz = p2.z - p1.z;
    x += ay * bz - az * by, y += az * bx - ax * bz, z += ax * by - ay * bx;
  }
  x *= s, y *= s;
  const double len = std::sqrt(x * x + y * y + z * z);
  *out = len > 0 ? _FPOINT(-1 * x / len, -1 * y / len, -1 * z / len) : _FPOINT(0, 0, 0);
  return 1;
}

void H3DCamera::GetViewExtent(_FRECT* r) const {
  if (HalfAngleX > 0 && HalfAngleX < kHalfAngleLimit) {
    r->x1 = -Distance * std::tan(HalfAngleX);
    r->x2 = Distance * std::tan(HalfAngleX);
  }
  if (HalfAngleY > 0 && HalfAngleY < kHalfAngleLimit) {
    r->y1 = -Distance * std::tan(HalfAngleY);
    r->y2 = Distance * std::tan(HalfAngleY);
  }
}
