/*
 * Turns a frame's kind, zone and datum into GeoTIFF codes, and turns the stored codes back into
 * model type, zone and JGD flag. Both directions share the GeoTiffParams record, and the code
 * ranges in GeoTiffParamsGet must match the offsets GeoTiffParamsSet adds. The origin is not
 * written here, so the return value of GeoTiffParamsGet depends on the caller having filled it.
 */
#include "image/TiffGeoParams.h"

#include <algorithm>
#include <iterator>

#include "geom/Angle.h"
#include "util/HxConf.h"

namespace {

void ClearCorners(GeoTiffParams& p) {
  std::fill(std::begin(p.corners), std::end(p.corners), 0.0);
  p.modelType = p.ellipsoid = p.crsCode = p.userValue = 0;
}

}  // namespace

void GeoTiffParamsSet(GeoTiffParams& p, double x1, double y1, double x2, double y2, int kind, int zone, int datum,
                      int userValue) {
  std::fill(std::begin(p.rotation), std::end(p.rotation), 0.0);
  if (kind != 1 && kind != 2 && kind != 4) return ClearCorners(p);
  const double corners[6] = {x1, y1, 1.0, x2, y2, 1.0};
  std::copy(std::begin(corners), std::end(corners), p.corners);
  // UTM is stored as 1 too; GeoTiffParamsGet recognises it by the code. Kind 4 with zone 54 stores
  // 32654 and comes back as model 4, zone 54.
  p.modelType = kind == 2 ? 2 : 1;
  p.ellipsoid = datum == 1 ? 7019 : 7004;
  // JGD zone 9 gives 2451, or 30169 with the setting at 0. The ellipsoid stays 7019 either way, so
  // the JGD flag survives the Tokyo code.
  if (kind == 1)
    p.crsCode = datum == 1 && HxConfGetInt(u"GeoTiff", u"JGD", 1) != 0 ? 2442 + zone : 30160 + zone;
  else if (kind == 2)
    p.crsCode = datum == 1 ? 4612 : 4301;
  else
    p.crsCode = 32600 + zone;
  p.userValue = userValue;
}

int GeoTiffJgdEllipsoid(int e) {
  switch (e) {
    case 7019: case 7025: case 7030: case 7031: case 7032: case 7033: case 7041: case 7043: case 7049: return 1;
    default: return 0;
  }
}

int GeoTiffParamsGet(const GeoTiffParams& p, double origin[3], double corners[6], int* modelType, int* zone,
                     int* jgd, int* userValue) {
  if (origin) std::copy(std::begin(p.origin), std::end(p.origin), origin);
  if (corners) std::copy(std::begin(p.corners), std::end(p.corners), corners);
  if (userValue) *userValue = p.userValue;
  const int c = p.crsCode;
  int z = 0, model = p.modelType, flag = GeoTiffJgdEllipsoid(p.ellipsoid);
  if (c >= 30161 && c <= 30179) {
    z = c - 30160, model = 1;
  } else if (c >= 2443 && c <= 2461) {
    z = c - 2442, model = 1, flag = 1;
  } else if (c >= 32601 && c <= 32660) {
    z = c - 32600, model = 4, flag = 1;
  } else if (c >= 32701 && c <= 32760) {
    z = c - 32700, model = 4, flag = 1;
  } else if (c == 32767) {
    // A user-defined code says nothing of the units, so the corners decide: (139, 35) and (140,
    // 36) pass as degrees, while metre values outside that range give 1.
    model = IsLonLatRange(p.corners[0], p.corners[1]) && IsLonLatRange(p.corners[3], p.corners[4]) ? 2 : 1;
    if (p.geographicCode == 4612) flag = 1;
  } else if (c < 20000) {
    if (c == 4301) model = 2;
    else if (c == 4612) model = 2, flag = 1;
  } else {
    z = c % 100 % 61, model = 4;
  }
  if (modelType) *modelType = model;
  if (zone) *zone = z;
  if (jgd) *jgd = flag;
  return p.origin[2] > 0 && p.corners[2] > 0 ? 1 : 0;
}

void GeoTiffParamsClearExtra(GeoTiffParams& p) {
  p.corners[2] = p.corners[5] = 0.0;
  p.crsCode = p.ellipsoid = p.userValue = p.geographicCode = 0;
  std::fill(std::begin(p.rotation), std::end(p.rotation), 0.0);
}

double GeoTiffParamsRotation(const GeoTiffParams& p) {
  if (p.rotation[0] == 0 && p.rotation[1] == 0) return 0.0;
  // The first value is the y of the angle, the second its x.
  return Atan2Positive(p.rotation[1], p.rotation[0]);
}

int IsLonLatRange(double x, double y) { return x >= -180 && x <= 180 && y > -90 && y < 90 ? 1 : 0; }
