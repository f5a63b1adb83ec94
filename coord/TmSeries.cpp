/*
 * Converts between longitude/latitude and scaled transverse Mercator metres by power series in the
 * distance from a central meridian. TmSeriesEllipsoid::Set derives the eccentricities and arc
 * coefficients that every later step reads, so it has to run before Arc, TmSeriesForward or
 * TmSeriesInverse. TmSeriesParams keeps one such record per datum, each with its own lon0.
 * SetCentralLon writes that meridian into both, and Inverse, as well as Forward without
 * centralFromPoint, depends on it. DeltaAt overwrites the stored meridian as a side effect.
 */
#include "coord/TmSeries.h"

#include "coord/Ellipsoids.h"
#include "coord/UtmZones.h"

#include <cmath>
#include <numbers>

namespace {
using std::numbers::pi;
constexpr double kK0 = 0.9996;
constexpr double kRadToDeg = 180.0 / pi;
}  // namespace

// Needs aKm >= bKm > 0, otherwise the square roots give NaN. The coefficients A to F are cut off
// after the tenth power of the eccentricity; for a sphere A is 1, the rest are 0 and Arc reduces
// to radius times angle. lon0 is left as it was.
void TmSeriesEllipsoid::Set(double aKm, double bKm) {
  a = aKm;
  b = bKm;
  e2 = (a * a - b * b) / (a * a);
  ep2 = (a * a - b * b) / (b * b);
  e = std::sqrt(e2);
  ep = std::sqrt(ep2);
  const double e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2, e10 = e8 * e2;
  A = 1.0 + 3.0 / 4 * e2 + 45.0 / 64 * e4 + 175.0 / 256 * e6 + 11025.0 / 16384 * e8 + 43659.0 / 65536 * e10;
  B = 3.0 / 4 * e2 + 15.0 / 16 * e4 + 525.0 / 512 * e6 + 2205.0 / 2048 * e8 + 72765.0 / 65536 * e10;
  C = 15.0 / 64 * e4 + 105.0 / 256 * e6 + 2205.0 / 4096 * e8 + 10395.0 / 16384 * e10;
  D = 35.0 / 512 * e6 + 315.0 / 2048 * e8 + 31185.0 / 131072 * e10;
  E = 315.0 / 16384 * e8 + 3465.0 / 65536 * e10;
  F = 693.0 / 131072 * e10;
}

double TmSeriesEllipsoid::Arc(double phi, double semiMajor) const {
  return semiMajor * (1.0 - e2) *
         (A * phi - B / 2.0 * std::sin(2.0 * phi) + C / 4.0 * std::sin(4.0 * phi) - D / 6.0 * std::sin(6.0 * phi) +
          E / 8.0 * std::sin(8.0 * phi) - F / 10.0 * std::sin(10.0 * phi));
}

void TmSeriesNormalize(double& lon, double& lat) {
  // fmod first brings far-off values within one turn, so the loop below runs at most once: -550
  // becomes -190, then 170. Values in 180..360 are kept, so 350 stays 350.
  if (lon < -360.0) lon = -std::fmod(std::fabs(lon), 360.0);
  if (lon > 360.0) lon = std::fmod(lon, 360.0);
  while (lon < -180.0) lon += 360.0;
  if (lat < -180.0) lat = -std::fmod(std::fabs(lat), 180.0);
  if (lat > 180.0) lat = std::fmod(lat, 180.0);
  while (lat < -90.0) lat += 180.0;
  while (lat > 90.0) lat -= 180.0;
}

void TmSeriesForward(double phi, double lam, double lon0, const TmSeriesEllipsoid& el, double* easting,
                     double* northing, double* convergence) {
  double dl = lam - lon0;
  // The two longitudes may be counted from different turns: 359 degrees against a meridian at -3
  // differ by 362, which becomes 2. The series only holds for the short way round.
  if (dl < -pi) dl += 2.0 * pi;
  else if (dl > pi) dl -= 2.0 * pi;
  const double s = std::sin(phi), c = std::cos(phi), t = std::tan(phi);
  const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  const double eta2 = el.ep2 * c * c, eta4 = eta2 * eta2;
  const double nu = el.a / std::sqrt(1.0 - el.e2 * s * s);
  const double arc = el.Arc(phi, el.a);
  const double c3 = c * c * c, c5 = c3 * c * c, c7 = c5 * c * c;
  const double dl2 = dl * dl, dl3 = dl2 * dl, dl4 = dl2 * dl2, dl5 = dl4 * dl, dl6 = dl4 * dl2, dl7 = dl6 * dl,
               dl8 = dl4 * dl4;
  // Still in kilometres inside the brackets: 500.0 is the false easting, and the last factor turns
  // the sum into metres. A point on the central meridian gets exactly 500000.
  if (easting) {
    *easting = (kK0 * (dl * nu * c + dl3 / 6.0 * nu * c3 * (1.0 - t2 + eta2) +
                       dl5 / 120.0 * nu * c5 * (5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * t2 * eta2) +
                       dl7 / 5040.0 * nu * c7 * (61.0 - 479.0 * t2 + 179.0 * t4 - t6)) +
                500.0) *
               1000.0;
  }
  // No offset is added, so southern latitudes give negative northings.
  if (northing) {
    *northing = kK0 *
                (arc + dl2 / 2.0 * nu * s * c + dl4 / 24.0 * nu * s * c3 * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta4) +
                 dl6 / 720.0 * nu * s * c5 * (61.0 - 58.0 * t2 + t4 + 270.0 * eta2 - 330.0 * t2 * eta2) +
                 dl8 / 40320.0 * nu * s * c7 * (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6)) *
                1000.0;
  }
  // To first order this is dl * sin(phi): one degree east of the meridian at latitude 35 gives
  // about 0.574 degrees, and west of it the sign flips.
  if (convergence) {
    const double c2 = c * c;
    *convergence = (1.0 + dl2 * c2 / 3.0 * (1.0 + 3.0 * eta2 + 2.0 * eta4) + dl4 * c2 * c2 / 15.0 * (2.0 - t2)) *
                   c * t * dl;
  }
}

void TmSeriesInverse(double easting, double northing, const TmSeriesEllipsoid& el, double* lon, double* lat) {
  const double am = 1000.0 * el.a;
  const double m = northing / kK0;
  // Meridian radius of curvature, the derivative of the arc by latitude, which makes the loop
  // below a Newton iteration.
  auto radius = [&](double p) {
    const double s = std::sin(p);
    const double w = std::sqrt(1.0 - el.e2 * s * s);
    return am * (1.0 - el.e2) / (w * w * w);
  };
  double phi1 = 0.0;
  // Finds the latitude on the central meridian whose arc equals m. The arc is taken with am so
  // that both are in metres. The count is fixed; there is no convergence test.
  for (int i = 1; i <= 9; ++i) phi1 = phi1 - (el.Arc(phi1, am) - m) / radius(phi1);
  const double s1 = std::sin(phi1), c1 = std::cos(phi1);
  const double w1 = std::sqrt(1.0 - el.e2 * s1 * s1);
  const double r1 = radius(phi1);
  const double n1 = am / w1;
  const double t = std::tan(phi1), t2 = t * t, t4 = t2 * t2;
  const double eta = el.ep * c1, eta2 = eta * eta;
  // Undoes false easting and scale: 599960 gives 99960 / 0.9996 = 100000 m.
  const double d = (easting - 500000.0) / kK0;
  const double d2 = d * d, d3 = d2 * d, d4 = d2 * d2, d5 = d4 * d, d6 = d4 * d2;
  const double n3 = n1 * n1 * n1, n5 = n3 * n1 * n1;
  const double phi = phi1 - d2 * t / (2.0 * r1 * n1) + d4 * t / (24.0 * r1 * n3) * (5.0 + 3.0 * t2 + eta2 - 9.0 * t2 * eta2) -
                     d6 * t / (720.0 * r1 * n5) * (61.0 + 90.0 * t2 + 45.0 * t4);
  const double dl = d / (n1 * c1) - d3 / (6.0 * n3 * c1) * (1.0 + 2.0 * t2 + eta2) +
                    d5 / (120.0 * n5 * c1) * (5.0 + 28.0 * t2 + 24.0 * t4);
  *lat = phi * kRadToDeg;
  *lon = (el.lon0 + dl) * kRadToDeg;
}

TmSeriesParams::TmSeriesParams() {
  bessel.Set(kBessel1841AKm, kBessel1841SemiMinorKm);
  grs80.Set(kGrs80AKm, kGrs80SemiMinorKmToCm);
}

// Both records get the same meridian, so calls for either datum work in the same band.
double TmSeriesParams::SetCentralLon(double lon) {
  const double lon0 = UtmBandCentralLon(lon) / 180.0 * pi;
  bessel.lon0 = lon0;
  grs80.lon0 = lon0;
  return lon0;
}

void TmSeriesParams::Forward(double lon, double lat, double* easting, double* northing, int centralFromPoint,
                             int datum, double* convergence) const {
  TmSeriesNormalize(lon, lat);
  // Western longitudes go on as 180..360, for example -75 as 285; TmSeriesForward takes the extra
  // turn out of the difference.
  if (lon < 0.0) lon += 360.0;
  else if (lon > 360.0) lon -= 360.0;
  const TmSeriesEllipsoid& el = Record(datum);
  // A meridian taken from the point is used for this call only and not stored, so a following
  // Inverse still works from el.lon0.
  const double lon0 = centralFromPoint ? UtmBandCentralLon(lon) / 180.0 * pi : el.lon0;
  TmSeriesForward(lat / 180.0 * pi, lon / 180.0 * pi, lon0, el, easting, northing, convergence);
}

void TmSeriesParams::Inverse(double easting, double northing, _FPOINT* lonOut, double* lat, int datum) const {
  double lon = 0.0, la = 0.0;
  TmSeriesInverse(easting, northing, Record(datum), &lon, &la);
  TmSeriesNormalize(lon, la);
  // Only x of the point is written; its other members keep their values.
  if (lonOut) lonOut->x = lon;
  if (lat) *lat = la;
}

int TmSeriesParams::DeltaAt(double lon, double lat, double step, double* dEasting, double* dNorthing,
                            const double* centralLon) {
  // Both points are projected from one meridian, so a step across a band edge, say from 137.9 to
  // 138.1, still gives a continuous difference. Datum 0 selects the Bessel record.
  SetCentralLon(centralLon ? *centralLon : lon);
  double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
  Forward(lon, lat, &e1, &n1, 0, 0, nullptr);
  Forward(lon + step, lat + step, &e2, &n2, 0, 0, nullptr);
  if (dEasting) *dEasting = std::fabs(e1 - e2);
  if (dNorthing) *dNorthing = std::fabs(n1 - n2);
  return 1;
}

void TmSeriesParams::SetRotation(double sine, double cosine, double cx, double cy) {
  rotSin = sine;
  rotCos = cosine;
  rotCx = cx;
  rotCy = cy;
}

// A positive sine turns x towards y: about (0, 0) with sine 1 and cosine 0, (1, 0) goes to (0, 1).
// The offsets are taken before out is written, so in and out may be the same point.
void TmSeriesParams::Rotate(const _FPOINT& in, _FPOINT& out) const {
  const double dx = in.x - rotCx, dy = in.y - rotCy;
  out.x = dx * rotCos - dy * rotSin + rotCx;
  out.y = dx * rotSin + dy * rotCos + rotCy;
  out.z = in.z;
}
