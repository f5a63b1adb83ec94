/*
 * Converts degrees to Mercator metres and back on an ellipsoid or a sphere. Set checks its input
 * and derives the eccentricity, the scale and the series coefficients; Forward and Inverse only
 * read them, so changing a or f alone would leave the record inconsistent.
 */
#include "coord/Mercator.h"

#include <cmath>
#include <numbers>

namespace {
using std::numbers::pi;
// The tangent in Forward grows without bound towards a pole, so latitudes stop just short of it.
constexpr double kMaxLat = 89.99 * pi / 180.0;
// Longitudes are folded by 2 pi only beyond pi and a margin of 1e-14, so a
// longitude within that margin past the antimeridian stays unfolded.
constexpr double kFoldAbove = pi + 1e-14;
}  // namespace

// Error bits are gathered before anything is stored: on failure the record and scaleOut stay as
// they were.
int MercatorParams::Set(double semiMajor, double semiMinor, double trueScaleLat, double centralMeridian, double fe,
                        double fn, double* scaleOut) {
  int bits = 0;
  if (semiMajor <= 0.0) bits |= kMercAError;
  if (trueScaleLat < -kMaxLat || trueScaleLat > kMaxLat) bits |= kMercOriginLatError;
  if (centralMeridian < -pi || centralMeridian > 2.0 * pi) bits |= kMercCentralMeridianError;
  if (bits) return bits;
  a = semiMajor;
  f = (semiMajor - semiMinor) / semiMajor;
  originLat = trueScaleLat;
  // A meridian of 270 degrees is accepted and kept as -90.
  originLon = centralMeridian > pi ? centralMeridian - 2.0 * pi : centralMeridian;
  falseNorthing = fn;
  falseEasting = fe;
  es = 2.0 * f - f * f;
  e = std::sqrt(es);
  const double s = std::sin(originLat);
  // This equals cos(lat) / sqrt(1 - es sin^2(lat)): 1 at the equator, 0.5 at latitude 60 on a
  // sphere.
  scale = 1.0 / (std::sqrt(1.0 - es * s * s) / std::cos(originLat));
  const double e4 = es * es, e6 = e4 * es, e8 = e6 * es;
  ab = es / 2.0 + 5.0 * e4 / 24.0 + e6 / 12.0 + 13.0 * e8 / 360.0;
  bb = 7.0 * e4 / 48.0 + 29.0 * e6 / 240.0 + 811.0 * e8 / 11520.0;
  cb = 7.0 * e6 / 120.0 + 81.0 * e8 / 1120.0;
  db = 4279.0 * e8 / 161280.0;
  if (scaleOut) *scaleOut = scale;
  return 0;
}

// Returns 0 on success, or error bits with out untouched.
int MercatorParams::Forward(const _FPOINT& in, _FPOINT& out) const {
  const double phi = in.y / 180.0 * pi;
  double lam = in.x / 180.0 * pi;
  int bits = 0;
  if (phi < -kMaxLat || phi > kMaxLat) bits |= kMercLatError;
  if (lam < -pi || lam > 2.0 * pi) bits |= kMercLonError;
  if (bits) return bits;
  if (lam > kFoldAbove) lam -= 2.0 * pi;
  const double es = e * std::sin(phi);
  const double y = scale * a * std::log(std::tan(pi / 4.0 + phi / 2.0) * std::pow((1.0 - es) / (1.0 + es), e / 2.0)) +
                   falseNorthing;
  // The difference is folded to take the short way round: from a central meridian of 170 to -170
  // it is -340, which becomes 20.
  double dl = lam - originLon;
  if (dl > kFoldAbove) dl -= 2.0 * pi;
  if (dl < -kFoldAbove) dl += 2.0 * pi;
  out.x = scale * a * dl + falseEasting;
  out.y = y;
  return 0;
}

int MercatorParams::Inverse(const _FPOINT& in, _FPOINT& out) const {
  double lam = originLon + (in.x - falseEasting) / (scale * a);
  // chi is the conformal latitude; the sine series after it turns it into the geodetic one without
  // iteration.
  const double chi = pi / 2.0 - 2.0 * std::atan(1.0 / std::exp((in.y - falseNorthing) / (scale * a)));
  const double phi = chi + ab * std::sin(2.0 * chi) + bb * std::sin(4.0 * chi) + cb * std::sin(6.0 * chi) +
                     db * std::sin(8.0 * chi);
  if (lam > kFoldAbove) lam -= 2.0 * pi;
  if (lam < -kFoldAbove) lam += 2.0 * pi;
  out.x = lam * 180.0 / pi;
  out.y = phi * 180.0 / pi;
  return 0;
}
