// Transverse Mercator and UTM on one working record (series and error bits
// after the GEOTRANS modules, with this system's UTM rules: no false northing
// in the south, a zone override, latitudes -80.5..89.99 degrees).
// A record is working state: every conversion writes into it, so each thread
// (or frame) converts with a record of its own.
#pragma once

#include "coord/Ellipsoids.h"
#include "util/HxRecords.h"

// Transverse Mercator layer error bits.
enum : int {
  kTmLatError = 0x0001,
  kTmLonError = 0x0002,
  kTmEastingError = 0x0004,
  kTmNorthingError = 0x0008,
  kTmOriginLatError = 0x0010,
  kTmCentralMeridianError = 0x0020,
  kTmAError = 0x0040,
  kTmInvFError = 0x0080,
  kTmScaleError = 0x0100,
  kTmLonWarning = 0x0200,
};

// UTM layer error bits.
enum : int {
  kUtmLatError = 0x0001,
  kUtmLonError = 0x0002,
  kUtmEastingError = 0x0004,
  kUtmNorthingError = 0x0008,
  kUtmZoneError = 0x0010,
  kUtmHemisphereError = 0x0020,
  kUtmZoneOverrideError = 0x0040,
  kUtmAError = 0x0080,
  kUtmInvFError = 0x0100,
};

// A datum flag: non-zero is GRS80, zero is Bessel 1841 (coord/Ellipsoids.h).
// A new record starts on WGS 84 with its derived constants precomputed.
class TmParams {
public:
  double a = kWgs84.a;
  double f = kWgs84.F();
  double es = 0.00669437999014138;
  double ebs = 0.0067394967565869;
  double originLat = 0.0;
  double originLon = 0.0;
  double falseNorthing = 0.0;
  double falseEasting = 0.0;
  double scale = 1.0;
  double ap = 6367449.1458008;
  double bp = 16038.508696861;
  double cp = 16.832613334334;
  double dp = 0.021984404273757;
  double ep = 3.1148371319283e-05;
  double deltaEasting = 40000000.0;
  double deltaNorthing = 40000000.0;
  double utmA = kWgs84.a;
  double utmF = kWgs84.F();
  int zoneOverride = 0;
  // Set once SetTm has derived the constants above from its arguments: a
  // call with the same arguments again (a UTM conversion sets its zone on
  // every point) leaves them as they are.
  bool tmDerived = false;

  // Transverse Mercator layer (radians).
  int SetTm(double a, double f, double originLat, double centralMeridian, double falseEasting,
            double falseNorthing, double scale);
  void GetTm(double* a, double* f, double* originLat, double* centralMeridian, double* falseEasting,
             double* falseNorthing, double* scale) const;
  int GeoToTm(double lat, double lon, double* easting, double* northing) const;
  int TmToGeo(double easting, double northing, double* lat, double* lon) const;

  // UTM layer (radians).
  int SetUtm(double a, double f, int zone);
  void GetUtm(double* a, double* f, int* zone) const;
  int GeoToUtm(double lat, double lon, int* zone, char* hemisphere, double* easting, double* northing);
  int UtmToGeo(int zone, char hemisphere, double easting, double northing, double* lat, double* lon);
  // The UTM layer in the zone override, set up once for many points:
  // SetUtmZone sets the Transverse Mercator layer for the zone (a zone
  // error without one), then GeoToUtmInZone and UtmToGeoInZone (northern
  // hemisphere) give what GeoToUtm and UtmToGeo give in that zone.
  int SetUtmZone();
  int GeoToUtmInZone(double lat, double lon, double* easting, double* northing) const;
  int UtmToGeoInZone(double easting, double northing, double* lat, double* lon) const;

  // Degree-level helpers.
  int SetZoneFromLon(double lon);
  int SetUtmDatum(int zone, int datum);
  int DegToUtm(double lon, double lat, double* easting, double* northing, int* zoneUsed);
  int UtmToDeg(double easting, double northing, double* lon, double* lat, int zone, char hemisphere);

private:
  // The meridian arc from the equator to lat; ArcOf takes the latitude's sine and cosine.
  double Arc(double lat) const;
  double ArcOf(double lat, double s, double c) const;
  // GeoToTm on the layer as set, with the UTM easting and northing bits.
  int TmToUtmBits(double lat, double lon, double* easting, double* northing) const;
};

// Degree-level forward: 1 on success, 0 on any UTM error bit. With
// zoneFromLon the zone override becomes the point's own zone.
int TmForward(TmParams& params, double lon, double lat, double* easting, double* northing, int zoneFromLon,
              int datum);
// Inverse in the stored zone override, hemisphere "N"; the outputs are always written.
int TmInverse(TmParams& params, double easting, double northing, double* lon, double* lat, int datum);

// Easting and northing differences of a step of `step` degrees in both
// directions, on GRS80, in the zone of the reference longitude (or of the point).
int UtmDeltaAt(TmParams& params, double lon, double lat, double step, double* dEasting, double* dNorthing,
               const _FPOINT* reference);
