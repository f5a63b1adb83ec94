#include "image/TiffGeoTags.h"

#include "coord/CoordInfo.h"
#include "coord/WebMercator.h"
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
  _COORDINFO c = frame.Info();
  const bool wgs84 = c.JGD == 1 && c.Wgs84 == 1;
  if (frame.IsDeg()) return wgs84 && c.WebMercator != 1 ? 4326 : CoordInfo::GetEpsgCode(c);
  if (frame.IsRectNoKei()) {
    // The datums' own UTM codes cover zones 51 to 55; elsewhere (and for
    // frames read as WGS 84) the WGS 84 zone, which JGD agrees with.
    const int z = frame.GetUtmZone();
    if (wgs84 || z < 51 || z > 55) return 32600 + z;
    return CoordInfo::GetEpsgCode(c);
  }
  // The setting JGD of section GeoTiff at 0 writes JGD zones with the Tokyo
  // datum's codes, for readers that know no other.
  if (frame.IsJgd() && HxConfGetInt(u"GeoTiff", u"JGD", 1) == 0) c.JGD = 0;
  c.UtmZone = 0;
  return CoordInfo::GetEpsgCode(c);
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
  const bool mercator = frame.IsDeg() && frame.IsWebMercator() == 1;
  char text[64];
  std::snprintf(text, sizeof text, "KVT(%d)", static_cast<int>(frame.GetScaleDenomi()));
  *software = text;
  if (crs.hasTransform) {
    tags->push_back(Doubles(34264, std::vector<double>(crs.transform, crs.transform + 16)));
  } else {
    _FRECT b;
    frame.GetBounds(b);
    if (mercator) {
      // Web Mercator frames hold degrees; the file holds the metres.
      _FPOINT lowerLeft, upperRight;
      MercatorMetersAt(_FPOINT(b.x1, b.y1), lowerLeft, 0.0);
      MercatorMetersAt(_FPOINT(b.x2, b.y2), upperRight, 0.0);
      b = _FRECT(lowerLeft.x, lowerLeft.y, upperRight.x, upperRight.y);
    }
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
  key(1024, 0, 1, frame.IsDeg() && !mercator ? 2 : 1);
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
  } else if (frame.IsDeg() && !mercator) {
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
