#include "image/TiffGeoTags.h"

#include "coord/CoordInfo.h"
#include "util/HxConf.h"

#include <cstdio>
#include <cstring>

namespace {

TiffGeoTag Doubles(uint16_t tag, const std::vector<double>& values) {
  TiffGeoTag t{tag, 12, static_cast<uint32_t>(values.size()), {}};
  t.bytes.resize(values.size() * 8);
  std::memcpy(t.bytes.data(), values.data(), t.bytes.size());
  return t;
}

}  // namespace

int TiffGeoEpsgCode(const CoordInfo& frame) {
  const bool jgd = frame.IsJgd() != 0;
  if (frame.IsDeg()) return frame.IsJgd2011() ? 6668 : jgd ? 4612 : 4301;
  if (frame.IsRectNoKei()) {
    const int z = frame.GetUtmZone();
    if (z >= 51 && z <= 55) return jgd ? 3046 + z : 3041 + z;
    return 32600 + z;
  }
  const int k = frame.GetRectKei();
  if (jgd && HxConfGetInt(u"GeoTiff", u"JGD", 1) != 0) return 2442 + k;
  return 30160 + k;
}

int TiffGeoHasEpsgCode(const CoordInfo& frame) {
  if (frame.IsDeg()) return 1;
  return (frame.GetRectKei() >= 1 && frame.GetRectKei() <= 19) || (frame.GetUtmZone() >= 1 && frame.GetUtmZone() <= 60)
             ? 1
             : 0;
}

void TiffGeoBuildTags(const GeoTiffCrsInfo& crs, int width, int height, std::string* software,
                      std::vector<TiffGeoTag>* tags, int code) {
  software->clear();
  tags->clear();
  if (!crs.HasFrame() || width <= 0 || height <= 0) return;
  const CoordInfo& frame = *crs.frame;
  char text[64];
  std::snprintf(text, sizeof text, "KVT(%d)", static_cast<int>(frame.GetScaleDenomi()));
  *software = text;
  if (crs.hasTransform) {
    tags->push_back(Doubles(34264, std::vector<double>(crs.transform, crs.transform + 16)));
  } else {
    _FRECT b;
    frame.GetBounds(b);
    tags->push_back(Doubles(33550, {(b.x2 - b.x1) / width, (b.y2 - b.y1) / height, 0.0}));
    tags->push_back(Doubles(33922, {0.0, 0.0, 0.0, b.x1, b.y2, 0.0}));
  }
  const bool jgd = frame.IsJgd() != 0;
  const std::string citation(crs.citation, strnlen(crs.citation, sizeof crs.citation));
  std::vector<uint16_t> keys;
  auto key = [&](int id, int location, int count, int value) {
    keys.insert(keys.end(), {static_cast<uint16_t>(id), static_cast<uint16_t>(location), static_cast<uint16_t>(count),
                             static_cast<uint16_t>(value)});
  };
  key(1024, 0, 1, frame.IsDeg() ? 2 : 1);
  key(1025, 0, 1, 1);
  std::vector<double> doubles;
  if (code == 0) code = TiffGeoEpsgCode(frame);
  if (crs.tmSet) {
    // A user-defined system's base is built from its keys: datum, angle unit
    // (degree; without it GDAL names the unit "unknown") and ellipsoid.
    key(2050, 0, 1, crs.geodeticDatum);
    key(2054, 0, 1, 9102);
    key(2056, 0, 1, jgd ? 7019 : 7004);
    key(3072, 0, 1, 32767);
    if (!citation.empty()) key(3073, 34737, static_cast<int>(citation.size()), 0);
    key(3074, 0, 1, crs.projectedCs);
    key(3075, 0, 1, crs.coordTransform);
    key(3076, 0, 1, crs.linearUnits);
    const int ids[5] = {3080, 3081, 3082, 3083, 3092};
    for (int i = 0; i < 5; ++i) key(ids[i], 34736, 1, i);
    doubles = {crs.natOriginLon, crs.natOriginLat, crs.falseEasting, crs.falseNorthing, crs.scaleAtNatOrigin};
  } else if (frame.IsDeg()) {
    // The geographic code names datum, ellipsoid and angle unit; a datum key
    // beside it would override the code's datum in GDAL's reading.
    key(2048, 0, 1, code);
    key(3072, 0, 1, code);
    if (!citation.empty()) key(3073, 34737, static_cast<int>(citation.size()), 0);
  } else if (TiffGeoHasEpsgCode(frame)) {
    // The projected code alone defines the CRS with its base geographic CRS,
    // as GDAL writes it. Geographic or datum keys beside it replace parts of
    // the code's base in GDAL's reading: the projected code in
    // GeographicTypeGeoKey gave a base with an unknown angle unit, JGD2000's
    // datum code put JGD2011 zones and WGS84 UTM zones on JGD2000.
    key(3072, 0, 1, code);
    if (!citation.empty()) key(3073, 34737, static_cast<int>(citation.size()), 0);
  } else {
    // A plane frame in neither a plane-rectangular nor a UTM zone: the UTM
    // grid code without a zone names no datum, so datum and ellipsoid go
    // beside it for our reader.
    key(2050, 0, 1, crs.geodeticDatum);
    key(2056, 0, 1, jgd ? 7019 : 7004);
    key(3072, 0, 1, code);
    if (!citation.empty()) key(3073, 34737, static_cast<int>(citation.size()), 0);
  }
  const uint16_t header[4] = {1, 1, 0, static_cast<uint16_t>(keys.size() / 4)};
  keys.insert(keys.begin(), header, header + 4);
  TiffGeoTag dir{34735, 3, static_cast<uint32_t>(keys.size()), {}};
  dir.bytes.resize(keys.size() * 2);
  std::memcpy(dir.bytes.data(), keys.data(), dir.bytes.size());
  tags->push_back(dir);
  if (!doubles.empty()) tags->push_back(Doubles(34736, doubles));
  if (!citation.empty())
    tags->push_back(TiffGeoTag{34737, 2, static_cast<uint32_t>(citation.size()),
                               std::vector<uint8_t>(citation.begin(), citation.end())});
}
