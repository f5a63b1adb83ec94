// Ellipsoidal Mercator (after the GEOTRANS module); a sphere (f = 0) is accepted.
#pragma once

#include "coord/Ellipsoids.h"
#include "util/HxRecords.h"

enum : int {
  kMercLatError = 0x0001,
  kMercLonError = 0x0002,
  kMercOriginLatError = 0x0010,
  kMercCentralMeridianError = 0x0020,
  kMercAError = 0x0040,
};

struct MercatorParams {
  // A new record is WGS 84 with its derived constants precomputed.
  double a = kWgs84.a;
  double f = kWgs84.F();
  double e = 0.08181919084262188;
  double es = 0.00669437999014138;
  double originLat = 0.0;  // latitude of true scale, radians
  double originLon = 0.0;
  double falseNorthing = 0.0;
  double falseEasting = 0.0;
  double scale = 1.0;
  double ab = 0.003356551468879694;
  double bb = 6.57187271079536e-06;
  double cb = 1.764564338702e-08;
  double db = 5.328478445e-11;

  int Set(double semiMajor, double semiMinor, double trueScaleLat, double centralMeridian, double fe, double fn,
          double* scaleOut);
  // Degrees in, metres out; z untouched.
  int Forward(const _FPOINT& in, _FPOINT& out) const;
  int Inverse(const _FPOINT& in, _FPOINT& out) const;
};
