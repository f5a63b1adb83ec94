// H3DCamera: the working camera of the elevation renderers. A 4 x 4 view
// matrix from a viewing direction, elevation, target and height scale (a
// point is a row vector multiplied from the left), an optional perspective
// divide, and a light model that turns a unit surface normal into a
// brightness 0..255. One camera belongs to one rendering call.
#pragma once

#include <algorithm>
#include <cmath>

#include "util/HxRecords.h"

class H3DCamera {
public:
  // Reads "ViewPointDir" (default 180) and "ViewPointElevation" (default 45)
  // of section "BvParams", in degrees, then sets the default view and light.
  H3DCamera();

  void SetView(double distance, double elevation, double direction, const _FPOINT& target, double halfAngleX,
               double halfAngleY, double heightScale, double normalScale);
  // Reads the view's elevation and direction: call it after SetView.
  void SetLight(double lightElevation, double lightAzimuth, double ambient, double diffuse, double specular,
                double param);
  void SetLighting(double lightElevation, double lightAzimuth, double ambient, double diffuse, double specular,
                   double param) {
    SetLight(lightElevation, lightAzimuth, ambient, diffuse, specular, param);
  }
  void SetPerspectivePower(double power) { PerspectivePower = power; }
  // The perspective distance while the perspective is on; 0 otherwise,
  // whatever distance is stored.
  double GetPerspectiveDistance() const { return Perspective ? PerspectiveDepth : 0.0; }
  // The view SetView set: the distance (0 before a view is set), the target
  // and the half-angles in radians.
  double GetViewDistance() const { return Distance; }
  _FPOINT GetTarget() const { return Target; }
  double GetHalfAngleX() const { return HalfAngleX; }
  double GetHalfAngleY() const { return HalfAngleY; }

  void Project(const _FPOINT& in, _FPOINT* out) const;
  // Brightness of a unit normal: the ambient share plus the diffuse and
  // specular light (no specular light on a surface facing away from the
  // light); a zero normal or zero light weights give the ambient share alone.
  // (Inline: the renderers call it once or more a cell.)
  int Shade(const _FPOINT& normal) const {
    const _FPOINT& n = normal;
    // Only whether the normal has a length matters: its square tells as much.
    const double square = n.x * n.x + n.y * n.y + n.z * n.z;
    double l = 0;
    if (square > 0 && (DiffuseWeight != 0 || SpecularWeight != 0)) {
      const double* L = LightVector;
      const double raw = L[0] * n.x + L[1] * n.y + L[2] * n.z;
      const double g = std::clamp(raw, 0.0, 1.0);
      double h = 0;
      if (raw > 0) {
        const double r[3] = {2 * g * n.x - L[0], 2 * g * n.y - L[1], 2 * g * n.z - L[2]};
        h = std::clamp(ViewVector[0] * r[0] + ViewVector[1] * r[1] + ViewVector[2] * r[2], 0.0, 1.0);
      }
      l = std::clamp(g * DiffuseWeight + h * SpecularWeight, 0.0, 1.0);
    }
    return HxRound(255 * (1 - (1 - Ambient) * (1 - l)));
  }
  // The unit normal of a triangle (count <= 3) or of a closed polygon; x and
  // y take HeightScale x NormalScale in both, so a surface turned about the
  // vertical shades the same. A degenerate figure gives (0, 0, 0).
  int Normal(const _FPOINT* points, int count, _FPOINT* out) const;
  int Normal3(double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2, double z2,
              _FPOINT* out) const {
    TriangleNormal(x1 - x0, y1 - y0, z1 - z0, x2 - x1, y2 - y1, z2 - z1, out);
    return 1;
  }
  // The unit normal of a triangle from its edges u = P1 - P0 and v = P2 - P1.
  void TriangleNormal(double ux, double uy, double uz, double vx, double vy, double vz, _FPOINT* out) const {
    const double s = HeightScale * NormalScale;
    const double x = (uy * vz - uz * vy) * s, y = (uz * vx - ux * vz) * s, z = ux * vy - uy * vx;
    const double len = std::sqrt(x * x + y * y + z * z);
    *out = len > 0 ? _FPOINT(x / len, y / len, z / len) : _FPOINT(0, 0, 0);
  }
  void GetViewExtent(_FRECT* r) const;

  double Matrix[4][4] = {};
  int Perspective = 0;
  double PerspectivePower = 0;
  double Distance = 0;
  double PerspectiveDepth = 0;
  double Elevation = 0;
  double Direction = 0;
  double HalfAngleX = 0.1, HalfAngleY = 0.1;
  double HeightScale = 2.0;
  double NormalScale = 1.0;
  double LightElevation = 0, LightAzimuth = 0;
  double DiffuseWeight = 0, SpecularWeight = 0;
  double Ambient = 0.8;
  double LightParam = 0;
  double LightVector[3] = {};
  double ViewVector[3] = {};
  _FPOINT Target{};
  double EarthRadius = 6370000.0;

private:
  void BuildMatrix(double elevation, double direction, const _FPOINT& target, double heightScale);
};
