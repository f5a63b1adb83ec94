// UTM zones, central meridians, latitude bands and MGRS-style grid references.
#pragma once

#include <string>

// Zone 1..60 of a longitude (no Norway or Svalbard exceptions).
int UtmZoneFromLon(double lon);
// Central longitude (0..360 measure) of the 6-degree band holding the longitude: 3..357, 363 at 360.
int UtmBandCentralLon(double lon);
// 6 x zone - 183, without a range test (clamped to the int range, never overflowing).
int UtmCentralMeridian(int zone);
// The band letter's code, or a space outside -80..84 (and for NaN).
int UtmLatBand(double lat);

// The two letters of the 100 km square (negative eastings and northings are
// taken as 0: the squares are defined for the northern hemisphere only).
std::u16string MgrsSquareLetters(int zone, int easting, int northing);
// Precision 1, 10, 100, 1000, 10000 or 100000 metres; any other gives "".
std::u16string MgrsFormat(int zone, int band, int easting, int northing, int precision);
std::u16string MgrsFormatCompact(int zone, int band, int easting, int northing, int precision);
std::u16string MgrsFormatFull(int zone, int band, int easting, int northing, int precision);
