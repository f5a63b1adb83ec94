// Transverse Mercator in UTM form (scale 0.9996, false easting 500 km, no
// false northing) by the Gauss-Krueger series, on Bessel 1841 and GRS80 at
// once: the fallback of the UTM entry points and their meridian convergence.
#pragma once

#include "util/HxRecords.h"

struct TmSeriesEllipsoid {
  double a = 0.0;  // km
  double b = 0.0;  // km
  double e = 0.0;
  double ep = 0.0;
  double A = 0.0, B = 0.0, C = 0.0, D = 0.0, E = 0.0, F = 0.0;
  double lon0 = 0.0;  // radians
  double e2 = 0.0;
  double ep2 = 0.0;

  void Set(double aKm, double bKm);
  // Meridian arc in the unit of the given semi-major axis.
  double Arc(double phi, double semiMajor) const;
};

// Radians in; metres out; the convergence (radians) when asked for.
void TmSeriesForward(double phi, double lam, double lon0, const TmSeriesEllipsoid& el, double* easting,
                     double* northing, double* convergence);
// Metres in; degrees out (longitude may exceed 180 before normalisation).
void TmSeriesInverse(double easting, double northing, const TmSeriesEllipsoid& el, double* lon, double* lat);

class TmSeriesParams {
public:
  TmSeriesEllipsoid bessel;
  TmSeriesEllipsoid grs80;
  double rotCx = 0.0, rotCy = 0.0, rotCos = 1.0, rotSin = 0.0;

  TmSeriesParams();
  // The central meridian of the 6-degree band holding the longitude, in radians.
  double SetCentralLon(double lon);
  void Forward(double lon, double lat, double* easting, double* northing, int centralFromPoint, int datum,
               double* convergence) const;
  void Inverse(double easting, double northing, _FPOINT* lonOut, double* lat, int datum) const;
  int DeltaAt(double lon, double lat, double step, double* dEasting, double* dNorthing, const double* centralLon);
  void SetRotation(double sine, double cosine, double cx, double cy);
  void Rotate(const _FPOINT& in, _FPOINT& out) const;
  void CopyFrom(const TmSeriesParams& other) { *this = other; }

private:
  const TmSeriesEllipsoid& Record(int datum) const { return datum ? grs80 : bessel; }
};

// Longitude into -180..360 and latitude into -90..90 as the series expects.
void TmSeriesNormalize(double& lon, double& lat);
