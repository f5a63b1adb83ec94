// The reference ellipsoids of the coordinate code, each named once: semi-major
// axis in metres and inverse flattening as their defining documents give them.
#pragma once

struct Ellipsoid {
  double a;     // semi-major axis, metres
  double invF;  // inverse flattening 1/f
  constexpr double F() const { return 1.0 / invF; }
};

// Bessel 1841, the ellipsoid of the Tokyo datum: a and 1/f as Japan's survey
// regulations before 2002 gave them (EPSG:7004 writes 1/f = 299.1528128).
inline constexpr Ellipsoid kBessel1841{6377397.155, 299.152813};
// Its semi-minor axis as commonly published, rounded to the millimetre
// (a (1 - f) is 6356078.96283 m); the conic ring areas are taken with it.
inline constexpr double kBessel1841SemiMinor = 6356078.963;

// GRS80 (Moritz, "Geodetic Reference System 1980", Bulletin Geodesique 54,
// 1980; EPSG:7019): the ellipsoid of JGD2000 and JGD2011.
inline constexpr Ellipsoid kGrs80{6378137.0, 298.257222101};
// Its semi-minor axis to the tenth of a millimetre, as the same paper gives it.
inline constexpr double kGrs80SemiMinor = 6356752.3141;

// WGS 84 (NIMA TR8350.2, 3rd edition, 2000; EPSG:7030).
inline constexpr Ellipsoid kWgs84{6378137.0, 298.257223563};

// Kilometre forms for the code that works in kilometres. Bessel's are written
// as decimals of their own: the metre values divided by 1000 differ from them
// in the last bit. The GRS80 semi-minor axis of the series projection is
// rounded to the centimetre.
inline constexpr double kBessel1841AKm = 6377.397155;
inline constexpr double kBessel1841SemiMinorKm = 6356.078963;
inline constexpr double kGrs80AKm = kGrs80.a / 1000.0;
inline constexpr double kWgs84AKm = kWgs84.a / 1000.0;
inline constexpr double kGrs80SemiMinorKmToCm = 6356.75231;
