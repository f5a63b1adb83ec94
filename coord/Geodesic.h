// Ground distances on the ellipsoid (Vincenty's inverse, NGS INVERSE
// iteration, and Karney's geodesic) and on a sphere of 6371.012 km:
// distances, azimuths, destinations, great-circle densification and planar
// polyline lengths. Angles in degrees, latitude before longitude in the
// argument lists.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

struct Ellipsoid;

// The length in metres of the shortest geodesic between two points of the
// ellipsoid by Karney's method (C. F. F. Karney, "Algorithms for geodesics",
// J. Geodesy 87, 2013), as GeographicLib solves it: right to nanometres for
// every pair of points, nearly antipodal ones and poles included.
double KarneyDistance(const Ellipsoid& e, double lat1, double lon1, double lat2, double lon2);
// The ellipsoid of an ellipsoid code of the functions below.
const Ellipsoid& EllipsoidOfCode(int ellipsoid);

// Ellipsoid codes: 2 WGS84, 3 Bessel 1841, any other GRS80.
double GeodesicDistance(double lat1, double lon1, double lat2, double lon2, int ellipsoid);
// A distance of 0 gives the start point back.
void GeodesicDestination(double lat, double lon, double distance, double azimuth, double* latOut, double* lonOut,
                         int ellipsoid);

double SphericalDistance(double lat1, double lon1, double lat2, double lon2);
void SphericalDestination(double lat, double lon, double distance, double azimuth, double* latOut, double* lonOut);
// Flag 0x1000 folds the result into -180..180.
double SphericalAzimuth(double lat1, double lon1, double lat2, double lon2, int flags);
// Inner points every `step` metres along the great circle (end points excluded).
int GreatCircleDensify(const _FPOINT& p0, const _FPOINT& p1, HxArray<_FPOINT>& out, double step);

double PolylineLength2D(const HxArray<_FPOINT>& points);
double PolylineLength3D(const HxArray<_FPOINT>& points);
double PolylineLength2D(const _FPOINT* points, int count);
