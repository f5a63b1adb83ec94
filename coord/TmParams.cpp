/*
 * Projects between latitude and longitude in radians and transverse Mercator metres, using power
 * series in the distance from the central meridian, and layers UTM on top with its zone choice and
 * range checks. SetTm must derive the constants before a projection runs; SetUtm merely stores an
 * ellipsoid and a zone, which the UTM calls later hand to SetTm. The same object holds both
 * layers, so a UTM call that picks its own zone replaces the current projection. The InZone
 * methods are const and rely on SetUtmZone having prepared it. The degree-based functions at the
 * end wrap these and return 1 or 0 instead of error bits.
 */
#include "coord/TmParams.h"

#include "coord/UtmZones.h"

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;
// Stops short of the pole, where the cosine reaches zero and the tangent used by the series has no
// finite value.
constexpr double kMaxLat = 89.99 * pi / 180.0;
constexpr double kUtmMinLat = -80.5 * pi / 180.0;
constexpr double kMaxDelta = 9.0 * pi / 180.0;  // beyond this from the central meridian: a warning bit
// A longitude difference below this (radians) is taken as on the central meridian.
constexpr double kOnMeridianLon = 2e-10;
// An easting this close (metres) to the false easting is taken as on the central meridian.
constexpr double kOnMeridianEasting = 0.0001;
// A latitude this little below the equator (radians) is taken as on it.
constexpr double kEquatorLat = 1e-9;
// GEOTRANS's UTM adds 2 pi and a margin of 1e-10 to a negative longitude.
constexpr double kNegativeLonShift = 2.0 * pi + 1e-10;

}  // namespace

double TmParams::Arc(double lat) const { return ArcOf(lat, std::sin(lat), std::cos(lat)); }

// The meridian arc's series in the sines of 2, 4, 6 and 8 times the latitude,
// made from the latitude's own sine and cosine by the double- and
// sum-angle formulas.
double TmParams::ArcOf(double lat, double s, double c) const {
  // UTM has its origin on the equator, so the origin's arc is had without any series work.
  if (lat == 0.0) return 0.0;
  // c2 is cos(2 lat) as a product, which loses less precision near 45 degrees than the difference
  // of two squares.
  const double s2 = 2.0 * s * c, c2 = (c - s) * (c + s);
  const double s4 = 2.0 * s2 * c2, c4 = (c2 - s2) * (c2 + s2);
  const double s6 = s4 * c2 + c4 * s2, s8 = 2.0 * s4 * c4;
  return ap * lat - bp * s2 + cp * s4 - dp * s6 + ep * s8;
}

int TmParams::SetTm(double pa, double pf, double lat0, double lon0, double fe, double fn, double k0) {
  int bits = 0;
  // pf is the flattening itself, about 1/298, while the range check is made on its inverse.
  const double invF = 1.0 / pf;
  if (pa <= 0.0) bits |= kTmAError;
  if (invF < 250.0 || invF > 350.0) bits |= kTmInvFError;
  if (lat0 < -pi / 2.0 || lat0 > pi / 2.0) bits |= kTmOriginLatError;
  if (lon0 < -pi || lon0 > 2.0 * pi) bits |= kTmCentralMeridianError;
  if (k0 < 0.3 || k0 > 3.0) bits |= kTmScaleError;
  // Rejected parameters leave the object as it was, with the previous projection still in force.
  if (bits) return bits;

  // Folds 190 degrees to -170 before the comparison below, so the stored and the new meridian are
  // compared in the same form.
  if (lon0 > pi) lon0 -= 2.0 * pi;
  // UTM conversions call SetTm for each point; exact equality with the stored values lets repeated
  // calls skip the derivation.
  if (tmDerived && a == pa && f == pf && originLat == lat0 && originLon == lon0 && falseNorthing == fn &&
      falseEasting == fe && scale == k0)
    return 0;
  a = pa;
  f = pf;
  originLat = lat0;
  originLon = lon0;
  falseNorthing = fn;
  falseEasting = fe;
  scale = k0;
  es = 2.0 * f - f * f;
  // The second eccentricity squared, es / (1 - es).
  ebs = 1.0 / (1.0 - es) - 1.0;

  const double b = a * (1.0 - f);
  // n is the third flattening. The five coefficients below are the meridian arc's series in powers
  // of n, up to the fifth.
  const double n = (a - b) / (a + b);
  const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
  ap = a * (1.0 - n + 5.0 * (n2 - n3) / 4.0 + 81.0 * (n4 - n5) / 64.0);
  bp = 3.0 * a * (n - n2 + 7.0 * (n3 - n4) / 8.0 + 55.0 * n5 / 64.0) / 2.0;
  cp = 15.0 * a * (n2 - n3 + 3.0 * (n4 - n5) / 4.0) / 16.0;
  dp = 35.0 * a * (n3 - n4 + 11.0 * n5 / 16.0) / 48.0;
  ep = 315.0 * a * (n4 - n5) / 512.0;

  // The accepted range: what the edges of the projection's domain reach.
  double scratch = 0.0;
  // GeoToTm already works here because every constant it reads is set above. The first call
  // supplies the northing limit near the pole; the second replaces the easting limit with the one
  // on the equator. Each then gets a metre of margin.
  GeoToTm(kMaxLat, originLon + pi / 2.0, &deltaEasting, &deltaNorthing);
  GeoToTm(0.0, originLon + pi / 2.0, &deltaEasting, &scratch);
  deltaNorthing += 1.0;
  deltaEasting += 1.0;
  tmDerived = true;
  return 0;
}

void TmParams::GetTm(double* pa, double* pf, double* lat0, double* lon0, double* fe, double* fn,
                     double* k0) const {
  if (pa) *pa = a;
  if (pf) *pf = f;
  if (lat0) *lat0 = originLat;
  if (lon0) *lon0 = originLon;
  if (fe) *fe = falseEasting;
  if (fn) *fn = falseNorthing;
  if (k0) *k0 = scale;
}

int TmParams::GeoToTm(double lat, double lon, double* easting, double* northing) const {
  int bits = 0;
  if (lat < -kMaxLat || lat > kMaxLat) bits |= kTmLatError;
  if (lon > pi) lon -= 2.0 * pi;
  // A window that straddles the 180 degree meridian fails the plain test, so it is tried again
  // with both longitudes on the 0 to 360 scale. With the origin at 177 and a point at -179, the
  // second test sees 181 inside 87 to 267.
  if (lon < originLon - pi / 2.0 || lon > originLon + pi / 2.0) {
    const double l = lon < 0.0 ? lon + 2.0 * pi : lon;
    const double l0 = originLon < 0.0 ? originLon + 2.0 * pi : originLon;
    if (l < l0 - pi / 2.0 || l > l0 + pi / 2.0) bits |= kTmLonError;
  }
  // An error returns before either output is written.
  if (bits) return bits;

  double dl = lon - originLon;
  if (std::fabs(dl) > kMaxDelta) bits |= kTmLonWarning;
  // Takes the short way round: -179 minus 177 is -356, which becomes 4 degrees.
  if (dl > pi) dl -= 2.0 * pi;
  if (dl < -pi) dl += 2.0 * pi;
  if (std::fabs(dl) < kOnMeridianLon) dl = 0.0;

  double s = 0.0, c = 0.0;
  ::sincos(lat, &s, &c);
  const double t = s / c;
  const double c2 = c * c, c3 = c2 * c, c5 = c3 * c2, c7 = c5 * c2;
  const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  // eta is the second eccentricity squared times cos² of the latitude; nu below is the radius of
  // curvature in the prime vertical.
  const double eta = ebs * c2, eta2 = eta * eta, eta3 = eta2 * eta, eta4 = eta3 * eta;
  const double nu = a / std::sqrt(1.0 - es * s * s);
  const double m = ArcOf(lat, s, c), m0 = Arc(originLat);

  // The northing terms multiply even powers of dl and the easting terms odd ones, so points
  // mirrored about the central meridian share a northing and have opposite easting offsets.
  const double t2n = nu * s * c * scale / 2.0;
  const double t3n = nu * s * c3 * scale * (5.0 - t2 + 9.0 * eta + 4.0 * eta2) / 24.0;
  const double t4n = nu * s * c5 * scale *
                     (61.0 - 58.0 * t2 + t4 + 270.0 * eta - 330.0 * t2 * eta + 445.0 * eta2 + 324.0 * eta3 -
                      680.0 * t2 * eta2 + 88.0 * eta4 - 600.0 * t2 * eta3 - 192.0 * t2 * eta4) /
                     720.0;
  const double t5n = nu * s * c7 * scale * (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6) / 40320.0;
  const double dl2 = dl * dl, dl3 = dl2 * dl, dl4 = dl2 * dl2, dl5 = dl4 * dl, dl6 = dl4 * dl2, dl7 = dl6 * dl,
               dl8 = dl4 * dl4;
  *northing = falseNorthing + (m - m0) * scale + dl2 * t2n + dl4 * t3n + dl6 * t4n + dl8 * t5n;

  const double t6e = nu * c * scale;
  const double t7e = nu * c3 * scale * (1.0 - t2 + eta) / 6.0;
  const double t8e = nu * c5 * scale *
                     (5.0 - 18.0 * t2 + t4 + 14.0 * eta - 58.0 * t2 * eta + 13.0 * eta2 + 4.0 * eta3 -
                      64.0 * t2 * eta2 - 24.0 * t2 * eta3) /
                     120.0;
  const double t9e = nu * c7 * scale * (61.0 - 479.0 * t2 + 179.0 * t4 - t6) / 5040.0;
  *easting = falseEasting + dl * t6e + dl3 * t7e + dl5 * t8e + dl7 * t9e;
  return bits;
}

int TmParams::TmToGeo(double easting, double northing, double* lat, double* lon) const {
  int bits = 0;
  // Unlike in GeoToTm, range errors here do not end the call: the bits are recorded and a latitude
  // and longitude are still written.
  if (easting < falseEasting - deltaEasting || easting > falseEasting + deltaEasting) bits |= kTmEastingError;
  if (northing < falseNorthing - deltaNorthing || northing > falseNorthing + deltaNorthing)
    bits |= kTmNorthingError;

  // The meridian's radius of curvature at the equator.
  const double sr0 = a * (1.0 - es);
  // Takes off the false northing and the scale, then adds the origin's arc, so m is the true arc
  // length from the equator.
  const double m = Arc(originLat) + (northing - falseNorthing) / scale;
  // The footpoint latitude by Newton's steps on the meridian arc (whose
  // derivative is the meridian's radius of curvature), at most five; they
  // end once a step is below 1e-15 radians (a few nanometres).
  double phi1 = m / sr0;
  for (int i = 0; i < 5; ++i) {
    double s1 = 0.0, c1 = 0.0;
    ::sincos(phi1, &s1, &c1);
    const double w = 1.0 - es * s1 * s1;
    const double sr = a * (1.0 - es) / (w * std::sqrt(w));
    const double step = (m - ArcOf(phi1, s1, c1)) / sr;
    phi1 = phi1 + step;
    // The negated comparison also ends the loop when the step is NaN.
    if (!(std::fabs(step) >= 1e-15)) break;
  }
  double sn = 0.0, c = 0.0;
  ::sincos(phi1, &sn, &c);
  const double t = sn / c;
  const double w = 1.0 - es * sn * sn, rootW = std::sqrt(w);
  // rho is the meridian's radius of curvature and nu that of the prime vertical, both at the
  // footpoint latitude. The corrections that follow are series in d, the distance from the central
  // meridian in metres.
  const double rho = a * (1.0 - es) / (w * rootW);
  const double nu = a / rootW;
  const double t2 = t * t, t4 = t2 * t2;
  const double eta = ebs * c * c, eta2 = eta * eta, eta3 = eta2 * eta, eta4 = eta3 * eta;
  double d = easting - falseEasting;
  if (std::fabs(d) < kOnMeridianEasting) d = 0.0;

  const double k2 = scale * scale, k3 = k2 * scale, k4 = k2 * k2, k5 = k4 * scale, k6 = k4 * k2, k7 = k6 * scale,
               k8 = k4 * k4;
  const double nu3 = nu * nu * nu, nu5 = nu3 * nu * nu, nu7 = nu5 * nu * nu;
  const double t10 = t / (2.0 * rho * nu * k2);
  const double t11 = t * (5.0 + 3.0 * t2 + eta - 4.0 * eta2 - 9.0 * t2 * eta) / (24.0 * rho * nu3 * k4);
  const double t12 = t *
                     (61.0 + 90.0 * t2 + 46.0 * eta + 45.0 * t4 - 252.0 * t2 * eta - 3.0 * eta2 + 100.0 * eta3 -
                      66.0 * t2 * eta2 - 90.0 * t4 * eta + 88.0 * eta4 + 225.0 * t4 * eta2 + 84.0 * t2 * eta3 -
                      192.0 * t2 * eta4) /
                     (720.0 * rho * nu5 * k6);
  const double t13 = t * (1385.0 + 3633.0 * t2 + 4095.0 * t4 + 1575.0 * t4 * t2) / (40320.0 * rho * nu7 * k8);
  const double d2 = d * d, d3 = d2 * d, d4 = d2 * d2, d5 = d4 * d, d6 = d4 * d2, d7 = d6 * d, d8 = d4 * d4;
  // The footpoint lies on the central meridian at the same northing; these even terms correct its
  // latitude for the distance d.
  double phi = phi1 - d2 * t10 + d4 * t11 - d6 * t12 + d8 * t13;

  const double t14 = 1.0 / (nu * c * scale);
  const double t15 = (1.0 + 2.0 * t2 + eta) / (6.0 * nu3 * c * k3);
  const double t16 = (5.0 + 6.0 * eta + 28.0 * t2 - 3.0 * eta2 + 8.0 * t2 * eta + 24.0 * t4 - 4.0 * eta3 +
                      4.0 * t2 * eta2 + 24.0 * t2 * eta3) /
                     (120.0 * nu5 * c * k5);
  const double t17 = (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t4 * t2) / (5040.0 * nu7 * c * k7);
  const double dl = d * t14 - d3 * t15 + d5 * t16 - d7 * t17;
  double lam = originLon + dl;
  *lat = phi;
  *lon = lam;

  if (std::fabs(phi) > pi / 2.0) bits |= kTmNorthingError;
  // Brings a result that crossed the 180 degree meridian back into range: 183 becomes -177.
  if (lam > pi) {
    lam -= 2.0 * pi;
    if (std::fabs(lam) > pi) bits |= kTmEastingError;
  } else if (lam < -pi) {
    lam += 2.0 * pi;
    if (std::fabs(lam) > pi) bits |= kTmEastingError;
  }
  *lon = lam;
  // The allowed difference shrinks with the cosine because meridians converge: 9 degrees on the
  // equator, 4.5 at latitude 60.
  if (std::fabs(dl) > kMaxDelta * std::cos(phi)) bits |= kTmLonWarning;
  return bits;
}

int TmParams::SetUtm(double pa, double pf, int zone) {
  int bits = 0;
  const double invF = 1.0 / pf;
  if (pa <= 0.0) bits |= kUtmAError;
  if (invF < 250.0 || invF > 350.0) bits |= kUtmInvFError;
  if (zone < 0 || zone > 60) bits |= kUtmZoneOverrideError;
  if (bits) return bits;
  // Only the UTM settings change here; the projection constants stay as they are until the next
  // SetTm. Zone 0 means that the zone is chosen from each point.
  utmA = pa;
  utmF = pf;
  zoneOverride = zone;
  return 0;
}

void TmParams::GetUtm(double* pa, double* pf, int* zone) const {
  if (pa) *pa = utmA;
  if (pf) *pf = utmF;
  if (zone) *zone = zoneOverride;
}

namespace {

double UtmCentralMeridianRad(int zone) {
  // Zone 54 gives 141. Zone 30 gives 357, which SetTm folds to -3.
  const int deg = zone >= 31 ? 6 * zone - 183 : 6 * zone + 177;
  return deg * pi / 180.0;
}

// The range checks a UTM conversion starts with, and the folds of a latitude
// just south of the equator and of a negative longitude: the error bits, 0
// for a point in range.
int UtmFoldInput(double& lat, double& lon) {
  int bits = 0;
  // Written so that NaN fails the ranges too.
  if (!(lat >= kUtmMinLat && lat <= kMaxLat)) bits |= kUtmLatError;
  if (!(lon >= -pi && lon <= 2.0 * pi)) bits |= kUtmLonError;
  if (bits) return bits;
  if (lat > -kEquatorLat && lat < 0.0) lat = 0.0;
  if (lon < 0.0) lon += kNegativeLonShift;
  return 0;
}

}  // namespace

int TmParams::GeoToUtm(double lat, double lon, int* zone, char* hemisphere, double* easting, double* northing) {
  if (const int bits = UtmFoldInput(lat, lon)) return bits;
  const int latDeg = static_cast<int>(lat * 180.0 / pi);
  const int lonDeg = static_cast<int>(lon * 180.0 / pi);
  // Longitude 141 gives 31 + 23.5, so zone 54; longitude 181 gives 30.17 - 29, so zone 1.
  int z = lon < pi ? static_cast<int>(31.0 + (lon * 180.0 / pi) / 6.0)
                   : static_cast<int>((lon * 180.0 / pi) / 6.0 - 29.0);
  if (z > 60) z = 1;
  // Southern Norway and Svalbard.
  if (latDeg > 55 && latDeg < 64 && lonDeg > -1 && lonDeg < 3) z = 31;
  // The comparisons use whole, truncated degrees: this one covers latitudes from 56 to just under
  // 64 and longitudes from 3 to just under 12, widening zone 32 at the expense of zone 31.
  if (latDeg > 55 && latDeg < 64 && lonDeg > 2 && lonDeg < 12) z = 32;
  if (latDeg > 71 && lonDeg > -1 && lonDeg < 9) z = 31;
  // From 72 degrees north, zones 31, 33, 35 and 37 are widened to cover the places of 32, 34 and
  // 36.
  if (latDeg > 71 && lonDeg > 8 && lonDeg < 21) z = 33;
  if (latDeg > 71 && lonDeg > 20 && lonDeg < 33) z = 35;
  if (latDeg > 71 && lonDeg > 32 && lonDeg < 42) z = 37;
  // A fixed zone comes last so that it also beats the exceptions above.
  if (zoneOverride) z = zoneOverride;

  *zone = z;
  *hemisphere = lat < 0.0 ? 'S' : 'N';
  // The false northing is 0 in both hemispheres, so a southern point gets a negative northing
  // rather than one counted from 10,000,000.
  SetTm(utmA, utmF, 0.0, UtmCentralMeridianRad(z), 500000.0, 0.0, 0.9996);
  return TmToUtmBits(lat, lon, easting, northing);
}

int TmParams::TmToUtmBits(double lat, double lon, double* easting, double* northing) const {
  int bits = 0;
  GeoToTm(lat, lon, easting, northing);
  if (*easting < 100000.0 || *easting > 900000.0) bits |= kUtmEastingError;
  if (*northing < -10000000.0 || *northing > 10000000.0) bits |= kUtmNorthingError;
  return bits;
}

// Derives the projection of the fixed zone once, after which the const InZone methods can convert
// many points without changing the object. Call it again after changing the zone or the ellipsoid.
// Zone 0 is refused, as there is no point to choose from.
int TmParams::SetUtmZone() {
  if (zoneOverride < 1 || zoneOverride > 60) return kUtmZoneError;
  return SetTm(utmA, utmF, 0.0, UtmCentralMeridianRad(zoneOverride), 500000.0, 0.0, 0.9996) ? kUtmAError : 0;
}

int TmParams::GeoToUtmInZone(double lat, double lon, double* easting, double* northing) const {
  if (const int bits = UtmFoldInput(lat, lon)) return bits;
  return TmToUtmBits(lat, lon, easting, northing);
}

int TmParams::UtmToGeo(int zone, char hemisphere, double easting, double northing, double* lat, double* lon) {
  int bits = 0;
  if (zone < 1 || zone > 60) bits |= kUtmZoneError;
  // The letter is only checked; it does not shift the northing, so southern points must come in
  // with negative northings.
  if (hemisphere != 'S' && hemisphere != 'N') bits |= kUtmHemisphereError;
  SetTm(utmA, utmF, 0.0, UtmCentralMeridianRad(zone), 500000.0, 0.0, 0.9996);
  return bits | UtmToGeoInZone(easting, northing, lat, lon);
}

int TmParams::UtmToGeoInZone(double easting, double northing, double* lat, double* lon) const {
  int bits = 0;
  if (easting < 100000.0 || easting > 900000.0) bits |= kUtmEastingError;
  if (northing < -10000000.0 || northing > 10000000.0) bits |= kUtmNorthingError;
  const int tm = TmToGeo(easting, northing, lat, lon);
  // The longitude warning is masked out, so distance from the central meridian alone does not make
  // UTM refuse a point.
  bits |= tm & (kTmEastingError | kTmNorthingError);
  if (*lat < kUtmMinLat || *lat > kMaxLat) bits |= kUtmNorthingError;
  return bits;
}

int TmParams::SetZoneFromLon(double lon) {
  zoneOverride = UtmZoneFromLon(lon);
  return zoneOverride;
}

int TmParams::SetUtmDatum(int zone, int datum) {
  return datum ? SetUtm(kGrs80.a, kGrs80.F(), zone) : SetUtm(kBessel1841.a, kBessel1841.F(), zone);
}

int TmParams::DegToUtm(double lon, double lat, double* easting, double* northing, int* zoneUsed) {
  int zone = 0;
  char hemisphere = 'N';
  // Longitude comes first in this function's arguments but second in GeoToUtm's. If the input is
  // refused, zone is still 0 and that is what zoneUsed receives.
  const int bits = GeoToUtm(lat / 180.0 * pi, lon / 180.0 * pi, &zone, &hemisphere, easting, northing);
  if (zoneUsed) *zoneUsed = zone;
  return bits == 0 ? 1 : 0;
}

int TmParams::UtmToDeg(double easting, double northing, double* lon, double* lat, int zone, char hemisphere) {
  double phi = 0.0, lam = 0.0;
  const int bits = UtmToGeo(zone, hemisphere, easting, northing, &phi, &lam);
  *lat = phi * 180.0 / pi;
  *lon = lam * 180.0 / pi;
  return bits == 0 ? 1 : 0;
}

namespace {

// Writes the ellipsoid directly and leaves zoneOverride alone, unlike SetUtmDatum, which sets
// both.
void SetDatum(TmParams& params, int datum) {
  const Ellipsoid& e = datum ? kGrs80 : kBessel1841;
  params.utmA = e.a;
  params.utmF = e.F();
}

}  // namespace

int TmForward(TmParams& params, double lon, double lat, double* easting, double* northing, int zoneFromLon,
              int datum) {
  // The zone stays in params after the call, so later calls without zoneFromLon keep using it, as
  // does TmInverse.
  if (zoneFromLon) params.zoneOverride = UtmZoneFromLon(lon);
  SetDatum(params, datum);
  return params.DegToUtm(lon, lat, easting, northing, nullptr);
}

int TmInverse(TmParams& params, double easting, double northing, double* lon, double* lat, int datum) {
  SetDatum(params, datum);
  // The zone must have been fixed beforehand; with zoneOverride at 0 the call returns 0.
  return params.UtmToDeg(easting, northing, lon, lat, params.zoneOverride, 'N');
}

int UtmDeltaAt(TmParams& params, double lon, double lat, double step, double* dEasting, double* dNorthing,
               const _FPOINT* reference) {
  const int zone0 = reference ? UtmZoneFromLon(reference->x) : 0;
  params.SetUtmDatum(zone0, 1);
  double e1 = 0.0, n1 = 0.0, e2 = 0.0, n2 = 0.0;
  int used = 0;
  int ok = params.DegToUtm(lon, lat, &e1, &n1, &used);
  // Pins the second point to the first one's zone. Otherwise a step across longitude 144 would
  // compare an easting of zone 54 with one of zone 55. params is left on GRS80 with this zone.
  params.SetUtmDatum(used, 1);
  ok &= params.DegToUtm(lon + step, lat + step, &e2, &n2, nullptr);
  double de = std::fabs(e1 - e2), dn = std::fabs(n1 - n2);
  // Written so that NaN differences take the fallback as well as zero ones. There, a step of 1
  // degree at latitude 60 gives about 111319 m north and 55660 m east.
  if (!ok || !(de > 0.0) || !(dn > 0.0)) {
    // Outside the UTM domain: the sizes of the step on the GRS80 sphere of the same radius.
    const double r = kGrs80.a * step * pi / 180.0;
    de = std::fabs(r * std::cos(lat * pi / 180.0));
    dn = std::fabs(r);
  }
  if (dEasting) *dEasting = de;
  if (dNorthing) *dNorthing = dn;
  return 1;
}

