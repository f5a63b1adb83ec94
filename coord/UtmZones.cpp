/*
 * Derives zone, central meridian and latitude band from degrees, and turns UTM metres into grid
 * references. Longitudes are folded into 0..360 before a zone or band is taken. The formatters
 * share one source of square letters; two of them also share a helper that reduces the metres to
 * the square, while the third prints them unreduced.
 */
#include "coord/UtmZones.h"

#include "util/HxFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Longitude folded into 0..360 (360 itself stays 360).
double LonTo360(double lon) {
  // NaN and infinities count as longitude 0, so they land in zone 31.
  if (!std::isfinite(lon)) return 0.0;
  // fmod brings far values near in one step, so the loops below run a turn at most: -725 becomes
  // -5, then 355.
  if (lon < -360.0) lon = -std::fmod(std::fabs(lon), 360.0);
  if (lon > 360.0) lon = std::fmod(lon, 360.0);
  while (lon < -180.0) lon += 360.0;
  while (lon < 0.0) lon += 360.0;
  return lon;
}

// The 100 km square letters: no I and no O.
constexpr char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";

}  // namespace

int UtmZoneFromLon(double lon) {
  const double l = LonTo360(lon);
  // Zone 31 starts at 0 degrees and zone 1 at 180: 139.7 gives 54.28, cut to 54, and 183 gives 31
  // - 29.5 = 1.5, cut to 1.
  return l < 180.0 ? static_cast<int>(l / 6.0 + 31.0) : static_cast<int>(31.0 - (360.0 - l) / 6.0);
}

int UtmBandCentralLon(double lon) {
  const double l = LonTo360(lon);
  // A longitude on an edge belongs to the band east of it: 6 gives edge 12 and centre 9.
  for (int edge = 6; edge <= 360; edge += 6) {
    if (edge > l) return edge - 3;
  }
  return 363;
}

int UtmCentralMeridian(int zone) {
  // Any int: zones far outside 1..60 give the nearest int, never an overflow.
  const int64_t lon = 6 * static_cast<int64_t>(zone) - 183;
  return static_cast<int>(std::clamp<int64_t>(lon, INT_MIN, INT_MAX));
}

int UtmLatBand(double lat) {
  static constexpr char kBands[] = "CDEFGHJKLMNPQRSTUVWX";
  // The negated tests also catch NaN, which would otherwise reach the table index.
  if (!(lat >= -80.0) || !(lat < 84.0)) return ' ';
  // Band X is 12 degrees high. Without this line latitude 82 would give index 20, the string's
  // terminating zero.
  if (lat >= 72.0) return 'X';
  return kBands[static_cast<int>(std::floor((lat + 80.0) / 8.0))];
}

std::u16string MgrsSquareLetters(int zone, int easting, int northing) {
  // The letter pattern repeats after six zones; the second modulo keeps the set in 0..5 for
  // negative zones.
  const int set = ((zone % 6) + 6) % 6;
  const int e = easting > 0 ? easting / 100000 : 0;
  const int n = northing > 0 ? northing / 100000 : 0;
  // Rows repeat after 20 letters, shifted by five in even sets. Zone 54, easting 386000, northing
  // 3950000: the row is (39 + 5) % 20 = 4, E, and the column (3 + 15) % 24 = 18, U.
  const char row = (set % 2 == 1) ? kLetters[n % 20] : kLetters[(n + 5) % 20];
  int k = 15;
  if (set == 1 || set == 4) k = 23;
  if (set == 2 || set == 5) k = 7;
  const char column = kLetters[(e + k) % 24];
  return HxFormat(u"%c%c", column, row);
}

namespace {

std::u16string FormatSquare(int zone, int band, int e, int n, int precision, bool compact) {
  const std::u16string sq = MgrsSquareLetters(zone, e, n);
  const char16_t* s = sq.c_str();
  const char16_t c = static_cast<char16_t>(band);
  // Matches the letters, which also take negative values as 0.
  if (e < 0) e = 0;
  if (n < 0) n = 0;
  switch (precision) {
    case 100000: return HxFormat({compact, u"%2d%c%s", u"%2d%c-%s"}, zone, c, s);
    case 10000:
      return HxFormat({compact, u"%2d%c%s%d%d", u"%2d%c-%s-%d-%d"}, zone, c, s, (e / 10000) % 10, (n / 10000) % 10);
    case 1000:
      // The modulo drops the part the square letters already tell: easting 386123 prints 86 here.
      return HxFormat({compact, u"%2d%c%s%02d%02d", u"%2d%c-%s-%02d-%02d"}, zone, c, s, (e / 1000) % 100,
                      (n / 1000) % 100);
    case 100:
      return HxFormat({compact, u"%2d%c%s%03d%03d", u"%2d%c-%s-%03d-%03d"}, zone, c, s, (e / 100) % 1000,
                      (n / 100) % 1000);
    case 10:
      return HxFormat({compact, u"%2d%c%s%04d%04d", u"%2d%c-%s-%04d-%04d"}, zone, c, s, (e / 10) % 10000,
                      (n / 10) % 10000);
    case 1:
      return HxFormat({compact, u"%2d%c%s%05d%05d", u"%2d%c-%s-%05d-%05d"}, zone, c, s, e % 100000, n % 100000);
    default: return std::u16string();
  }
}

}  // namespace

std::u16string MgrsFormat(int zone, int band, int easting, int northing, int precision) {
  return FormatSquare(zone, band, easting, northing, precision, false);
}

std::u16string MgrsFormatCompact(int zone, int band, int easting, int northing, int precision) {
  return FormatSquare(zone, band, easting, northing, precision, true);
}

// Prints the whole easting and northing beside the letters, so 386123 at precision 100 gives 3861,
// not 861. Negative values keep their sign here, though the letters take them as 0.
std::u16string MgrsFormatFull(int zone, int band, int easting, int northing, int precision) {
  const std::u16string sq = MgrsSquareLetters(zone, easting, northing);
  const char16_t* s = sq.c_str();
  const char16_t c = static_cast<char16_t>(band);
  switch (precision) {
    case 100000: return HxFormat(u"%2d%c-%s", zone, c, s);
    case 10000: return HxFormat(u"%2d%c-%s-%d0-%d0", zone, c, s, easting / 10000, northing / 10000);
    // Both numbers carry the trailing 0 at this precision, as at 10 km.
    case 1000: return HxFormat(u"%2d%c-%s-%02d0-%02d0", zone, c, s, easting / 1000, northing / 1000);
    case 100: return HxFormat(u"%2d%c-%s-%03d-%03d", zone, c, s, easting / 100, northing / 100);
    case 10: return HxFormat(u"%2d%c-%s-%04d-%04d", zone, c, s, easting / 10, northing / 10);
    case 1: return HxFormat(u"%2d%c-%s-%05d-%05d", zone, c, s, easting, northing);
    default: return std::u16string();
  }
}
