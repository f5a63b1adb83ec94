// The GeoTIFF tags the own TIFF writer adds for a coordinate frame: the
// Software text carrying the scale, the raster-to-model georeference, the
// GeoKey directory with the EPSG code of the frame, and their parameters.
#pragma once
#include "coord/GeoRef.h"

#include <cstdint>
#include <string>
#include <vector>

struct TiffGeoTag {
  uint16_t tag;
  uint16_t type;  // 2 ASCII, 3 SHORT, 12 DOUBLE
  uint32_t count;
  std::vector<uint8_t> bytes;  // little-endian values
};

// The EPSG code both TIFF writers write for the frame: the frame's own code
// (JGD2011 zones 6669..6687, JGD2000 2443..2461, Tokyo 30161..30179, the
// datums' UTM 51..55 codes, 4612, 6668, 4301, 3857 for Web Mercator), WGS 84
// (4326, 326xx) for frames read as WGS 84, 32600 + zone for other UTM zones.
// The setting JGD of section GeoTiff at 0 gives JGD zones the Tokyo codes.
int TiffGeoEpsgCode(const CoordInfo& frame);
// 1 for degree frames and plane frames in a plane-rectangular zone (1..19)
// or a UTM zone (1..60): the frames whose EPSG code names a datum.
int TiffGeoHasEpsgCode(const CoordInfo& frame);

// Software text and tags in the order they go into the data area; nothing
// when crs has no frame. code: the EPSG code of the frame, 0 for TiffGeoEpsgCode's.
// Web Mercator frames are written in metres under 3857.
// Degree frames carry the code in GeographicTypeGeoKey and ProjectedCSTypeGeoKey;
// projected frames in ProjectedCSTypeGeoKey only (the standard form: the code
// implies its base geographic CRS), plane frames in no zone with their datum
// and ellipsoid; user-defined transverse Mercator its parameters.
void TiffGeoBuildTags(const GeoTiffCrsInfo& crs, int width, int height, std::string* software,
                      std::vector<TiffGeoTag>* tags, int code = 0);
