// The Japanese plane-rectangular coordinate system: 19 transverse Mercator
// zones (scale 0.9999 on each zone's central meridian) on the Bessel ellipsoid
// (Tokyo datum, datum index 0) or GRS80 (JGD2000/JGD2011, datum index 1).
// Plane points are metres from the zone origin, x east and y north; geographic
// points are degrees, x longitude and y latitude; z passes through.
#pragma once

#include "util/HxRecords.h"

struct EllipsoidDef {
  double a = 0.0;   // semi-major axis, metres
  double rf = 0.0;  // inverse flattening
  double f = 0.0;
  double e2 = 0.0;  // first eccentricity squared
  char name[32] = {};

  // f and e2 from rf.
  void Update();
};

// Entry 0 "Bessel", 1 "GRS-80"; the copy comes back updated. Other indexes give entry 1.
EllipsoidDef PlaneRectEllipsoid(int datum);

struct DmsAngle {
  int degrees = 0;
  int minutes = 0;
  double seconds = 0.0;
  double ToDegrees() const { return degrees + minutes / 60.0 + seconds / 3600.0; }
};

// Rows 1..19: origin latitude, then origin longitude; row 0 is all zero.
extern const DmsAngle PlaneRectZoneTable[20][2];

// Meridian arc from the equator to phi (radians) for the nine coefficients A..I.
double MeridianArc(double phi, double a1e2, const double coef[9]);

// One zone (or custom origin) on one ellipsoid, with its series coefficients.
struct PlaneRectParams {
  int zone = 0;
  double lon0 = 0.0;  // radians
  double lat0 = 0.0;  // radians
  int datum = 0;
  double m0 = 0.9999;
  EllipsoidDef ellipsoid;
  double a1e2 = 0.0;  // a(1 - e2)
  double c = 0.0;     // a / sqrt(1 - e2)
  double ep2 = 0.0;   // e'2
  double coef[9] = {};
  double s0 = 0.0;
  double e2n[8] = {};  // e2, e4, ..., e16
  // The arc's periodic terms as coefficients of sin(2k phi), k = 1..8, and
  // the series back from the rectifying latitude, of sin(2k mu), k = 1..5.
  double arcSin[8] = {};
  double footSin[5] = {};

  void Init(int zoneNumber, int datumIndex);
  // Origin in degrees (x longitude, y latitude).
  void InitAt(const _FPOINT& originDeg, int datumIndex, double scale);
  int Forward(const _FPOINT& geo, _FPOINT& plane) const;
  int Inverse(const _FPOINT& plane, _FPOINT& geo, double* convergence) const;

private:
  void Derive();
  // The meridian arc from sin and cos of phi, summed by Clenshaw's recurrence.
  double Arc(double phi, double s, double c) const;
  // The latitude whose arc is m, with its sine and cosine.
  double Footpoint(double m, double& s, double& c) const;
};

// A custom-origin context (zone 0) for both directions.
struct PlaneRectPair {
  PlaneRectParams inverse;
  PlaneRectParams forward;
  void InitAt(const _FPOINT& originDeg, int datumIndex, double scale);
  int Forward(const _FPOINT& geo, _FPOINT& plane) const { return forward.Forward(geo, plane); }
  int Inverse(const _FPOINT& plane, _FPOINT& geo) const { return inverse.Inverse(plane, geo, nullptr); }
};

// The process-wide converter: built once, read-only afterwards, safe from any thread.
class PlaneRectConverter {
public:
  static const PlaneRectConverter& Get();
  // 0 and nothing written for a zone outside 1..19 or a datum other than 0 and 1.
  int Inverse(int zone, int datum, const _FPOINT& plane, _FPOINT& geo, double* convergence) const;
  int Forward(int zone, int datum, const _FPOINT& geo, _FPOINT& plane) const;

private:
  PlaneRectConverter();
  void Build();
  PlaneRectParams m_inverse[2][19];
  PlaneRectParams m_forward[2][19];
};

// The zone when 1..19 (origin longitude and latitude in radians into out[0], out[1]), else 0.
int PlaneRectOrigin(int zone, double* out);

// The hint when 1..19; else the zone whose origin is nearest by |dlon| + |dlat|
// (the lower zone on a tie). origin receives (lon0, lat0) in radians and the point's z.
int PlaneRectSelectKei(const _FPOINT& geo, _FPOINT* origin, int hint);
