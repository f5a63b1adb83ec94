// Single-point conversions between longitude/latitude, the plane-rectangular
// zones and UTM on a datum (non-zero: GRS80; zero: Bessel 1841), and the small
// numeric tools of the frames. Every conversion takes its projection state per
// call, so any thread may convert at any time.
#pragma once

#include "util/HxRecords.h"

#include <cstdint>

class TmParams;

// The plane-rectangular inverse of the zone: 0 and nothing written outside 1..19.
int PlaneRectToLonLat(int zone, const _FPOINT& plane, _FPOINT& geo, int datum, double* convergence);
// A zone below 1 or above 19 is first chosen for the point and written back.
int LonLatToPlaneRect(const _FPOINT& geo, int& zone, _FPOINT& plane, int datum);
int PlaneRectToPlaneRect(int zoneFrom, const _FPOINT& plane, int zoneTo, _FPOINT& out, int datum);

// UTM (hemisphere "N") in the zone holding the longitude zoneLon (degrees),
// one way and the other. The result is written whether UTM accepts the point
// or not; z passes through. The forward gives 1 when UTM accepted the point.
int UtmForwardInZoneOf(double zoneLon, const _FPOINT& geo, int datum, _FPOINT& utm);
int UtmInverseInZoneOf(double zoneLon, const _FPOINT& utm, int datum, _FPOINT& geo);

// UTM in the zone holding zoneLon; where UTM refuses the point, the series
// projection on the band of seriesLon, which also gives the convergence (radians). Always 1.
int UtmOrSeriesForward(const _FPOINT& geo, _FPOINT& utm, double zoneLon, double seriesLon, int datum,
                       double* convergence);
// The same with the zone and the band of the central meridian cm (degrees).
int LonLatToUtmAt(const _FPOINT& geo, _FPOINT& utm, double cm, int datum, double* convergence);
int UtmToLonLatAt(const _FPOINT& utm, _FPOINT& geo, double cm, int datum);

// A UTM record set up with the library defaults, for callers that ask for
// "the shared one"; each thread gets its own.
TmParams& GetSharedTmParams();

// 0: lengths of degree frames through UTM; other values: the geodesic on that
// ellipsoid code. Set at start-up only.
void SetGeodesicEllipsoid(int code);
int GetGeodesicEllipsoid();

int64_t RoundHalfAway64(double x);
inline double ClampUnit(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }
// The box of x and y over the points (count at least 1).
_FRECT PointsBox(const _FPOINT* points, int count);
// 1e-10 x the larger side of the points' box, at most 1e-6.
double PointSetEpsilon(const _FPOINT* points, int count);
double RoundToDecimals(double x, int decimals);
// Through the degrees:minutes:seconds text with that many decimals of the seconds.
double RoundDegreesDms(double x, int decimals);
double FloorToStep(double x, double step);
double CeilToStep(double x, double step);
