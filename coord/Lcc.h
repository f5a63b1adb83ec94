// Lambert conformal conic with two standard parallels (after the GEOTRANS
// module), its reduced form, and ring areas measured through it.
#pragma once

#include "util/HxRecords.h"

struct LccParams {
  double a = 0.0;
  double f = 0.0;
  double e = 0.0;
  double halfE = 0.0;
  double lat1 = 0.0, lat2 = 0.0, lon0 = 0.0;  // radians
  double n = 0.0;                             // cone constant
  double lat0 = 0.0;                          // the cone's own origin latitude
  double k0 = 1.0;
  double rho0 = 0.0;
  double t0 = 0.0;
  double unit = 1000.0;

  // Parallels and origin in degrees; results come out as metres x 1000 / unit.
  // Parallels symmetric about the equator (a flat cone) are taken as one
  // standard parallel at the first of them, which keeps the cone defined.
  void Set(double parallel1, double parallel2, const _FPOINT& origin, double unitDivisor, double semiMajor,
           double semiMinor);
  void Forward(const _FPOINT& in, _FPOINT& out) const;
  void ForwardInPlace(_FPOINT& p) const { Forward(p, p); }
  // 1, or -1 when the latitude iteration does not settle.
  int Inverse(const _FPOINT& in, _FPOINT& out) const;

private:
  double M(double phi) const;
  double T(double phi) const;
};

// The reduced record: x and y measured from the origin point.
struct LccBasicParams {
  double e = 0.0;
  double n = 0.0;
  double radiusFactor = 0.0;
  double rho0 = 0.0;
  double lon0Deg = 0.0;
  double scale = 1.0;  // 1000 / unit

  void Set(double parallel1, double parallel2, const _FPOINT& origin, double unitDivisor, double semiMajor,
           double semiMinor);
  void Forward(_FPOINT& p) const;
};

// Signed area of a ring (x and y), positive for a clockwise ring with y upwards; 0 below 3 points:
// PolygonAreaArray of geom/PolygonArea.h under the name the ring-area code uses.
double PointsSignedArea(const _FPOINT* points, int count);

// Area (square metres) and planar length of a longitude/latitude ring through
// a conic on Bessel 1841 fitted to the ring; 0 for fewer than 3 points.
int GeoRingAreaLcc(const _FPOINT* ring, int count, double* area, double* length);
