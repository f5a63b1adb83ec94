#include "coord/GeoRef.h"

#include "coord/EpsgCrs.h"
#include "coord/PlaneRect.h"
#include "coord/WebMercator.h"
#include "geom/Angle.h"
#include "geom/FitParam.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char16_t kPseudoMercator[] = u"@Pseudo-Mercator";
// The EPSG code of the JGD2011 datum (6612 is JGD2000's): a user-defined
// system on 6612 is read by GDAL as JGD2000 whatever its citation says.
constexpr int kJgd2011Datum = 1128;

bool Contains(const std::u16string& s, const char16_t* part) { return s.find(part) != std::u16string::npos; }

int Max1(int d) { return d > 0 ? d : 1; }

}  // namespace

void GeoRefInfo::Clear() {
  const std::u16string keepNothing;
  rasterPoint = _FPOINT();
  modelPoint = _FPOINT();
  pixelScale = _FPOINT(1.0, 1.0, 0.0);
  modelType = 0;
  rasterType = 1;
  geographicType = geodeticDatum = ellipsoid = projectedCsType = projection = coordTransform = linearUnits = 0;
  natOriginLon = natOriginLat = falseEasting = falseNorthing = scaleAtNatOrigin = 0.0;
  geogLinearUnits = geogAngularUnits = 0;
  geogLinearUnitSize = geogAngularUnitSize = semiMajor = semiMinor = 0.0;
  hasTiePoint = hasPixelScale = hasTransform = 0;
  std::memset(transform, 0, sizeof(transform));
  scaleDenominator = 0;
  pageText = keepNothing;
  paramText = keepNothing;
  noData.clear();
  zoneByOrigin = 0;
}

void GeoRefInfo::SetCrsText(const char* text) {
  if (text) paramText = HxNarrowToCString(text);
}

double GeoRefInfo::GetRotation() const {
  if (transform[0] == 0.0 && transform[1] == 0.0) return 0.0;
  return Atan2Positive(transform[0], transform[1]);
}

int PlaneRectKeiByOrigin(double lon, double lat) {
  for (int zone = 1; zone <= 19; ++zone) {
    if (std::fabs(lon - PlaneRectZoneTable[zone][1].ToDegrees()) < 0.1 &&
        std::fabs(lat - PlaneRectZoneTable[zone][0].ToDegrees()) < 0.1)
      return zone;
  }
  return 0;
}

int CrsCodeToCoordInfo(CoordInfo& frame, int code, double originLon, double originLat, int d) {
  _COORDINFO& c = frame.InfoForEdit();
  auto set = [&](int kei, int zone, int datum, int result) {
    c.CoordType = 1;
    c.RectKei = static_cast<uint32_t>(kei);
    c.UtmZone = static_cast<uint32_t>(zone);
    c.JGD = static_cast<uint8_t>(datum);
    return result;
  };
  if (code >= 30161 && code <= 30179) return set(code - 30160, 0, d, 1);
  if (code >= 2443 && code <= 2461) return set(code - 2442, 0, Max1(d), 1);
  if (code >= 6669 && code <= 6687) return set(code - 6668, 0, 2, 1);
  if (code >= 32601 && code <= 32660) return set(0, code - 32600, Max1(d), 1);
  if (code >= 32701 && code <= 32760) return set(0, code - 32700, Max1(d), 1);
  if (code == 32767) return set(PlaneRectKeiByOrigin(originLon, originLat), 0, d, 2);
  if (code >= 20000) return set(0, (code % 100) % 61, d, 1);
  if (code >= 3092 && code <= 3096) return set(0, code - 3041, 0, 1);
  if (code >= 3097 && code <= 3101) return set(0, code - 3046, Max1(d), 1);
  if (code >= 6688 && code <= 6692) return set(0, code - 6637, 2, 1);
  return 0;
}

namespace {

// Where the raster lies in its model space: the lower left corner and the
// size, or the four corners of a rotated raster (lower left first, counter-
// clockwise from the top left as the frame holds them).
struct RasterPlacement {
  double left = 0, bottom = 0, w = 0, h = 0;
  bool rotated = false;
  bool tie = false;
  _FPOINT quad[4];
};

// The placement from the tie point and pixel scale, else from the
// transformation; false when the file has neither. A file without a model
// type takes one from its extent (degrees where it fits the globe).
bool PlaceRaster(GeoRefInfo& g, double W, double H, RasterPlacement& p) {
  p.tie = g.hasTiePoint && g.hasPixelScale;
  auto fromTie = [&]() {
    p.w = W * g.pixelScale.x;
    p.h = H * g.pixelScale.y;
    p.left = g.modelPoint.x - g.rasterPoint.x * g.pixelScale.x;
    p.bottom = g.modelPoint.y - (H - g.rasterPoint.y) * g.pixelScale.y;
  };
  if (g.modelType < 1) {
    if (!p.tie) return false;
    g.modelType = 1;
    fromTie();
    double l = p.left, b = p.bottom;
    if (g.rasterType == 2) {
      l -= g.pixelScale.x / 2.0;
      b += g.pixelScale.y / 2.0;
    }
    if (l >= -180.1 && l + p.w <= 180.1 && b > -90.0 && b + p.h < 90.0) g.modelType = 2;
  }
  if (p.tie) {
    fromTie();
    return true;
  }
  if (!g.hasTransform) return false;
  const double* m = g.transform;
  auto map = [&](double col, double row) { return _FPOINT(m[0] * col + m[1] * row + m[3], m[4] * col + m[5] * row + m[7]); };
  const _FPOINT p00 = map(0, 0), pw0 = map(W, 0), p0h = map(0, H), pwh = map(W, H), c = map(W / 2.0, H / 2.0);
  p.w = std::hypot(pw0.x - p00.x, pw0.y - p00.y);
  p.h = std::hypot(p0h.x - p00.x, p0h.y - p00.y);
  p.left = c.x - p.w / 2.0;
  p.bottom = c.y - p.h / 2.0;
  if (m[1] != 0.0 || m[4] != 0.0) {
    p.rotated = true;
    p.quad[0] = p0h;
    p.quad[1] = p00;
    p.quad[2] = pw0;
    p.quad[3] = pwh;
  }
  return true;
}

// The frame's datum (0 Tokyo, 1 JGD2000 or WGS 84, 2 JGD2011) from the
// ellipsoid and the geographic codes; `flags` gains 2 where a code names it.
int DatumOfCodes(const GeoRefInfo& g, int& flags) {
  int d = 0;
  switch (g.ellipsoid) {
    case 7019: case 7025: case 7030: case 7031: case 7032: case 7033: case 7041: case 7043: case 7049:
      d = 1;
      flags |= 2;
      break;
    default: break;
  }
  if (g.geographicType == 4019 || g.geographicType == 4326) {
    d = 1;
    flags |= 2;
  }
  if (g.projectedCsType != 0) flags |= 2;
  if (g.geodeticDatum == 6612) d = 1;
  if (g.geodeticDatum == 6668 || g.geodeticDatum == kJgd2011Datum) d = 2;
  return d;
}

}  // namespace

int GeoRefInfo::ToCoordInfo(CoordInfo& out, int width, int height) {
  int flags = 1;
  RasterPlacement place;
  if (!PlaceRaster(*this, width, height, place)) return 0;
  double &left = place.left, &bottom = place.bottom, &w = place.w, &h = place.h;
  const bool rotated = place.rotated;
  _FPOINT(&quad)[4] = place.quad;
  int d = DatumOfCodes(*this, flags);
  // Pixel is point: the tie point names the centre of its pixel, whose upper
  // left corner lies half a pixel left and half a pixel up (as GDAL reads it).
  if (rasterType == 2 && place.tie) {
    left -= pixelScale.x / 2.0;
    bottom += pixelScale.y / 2.0;
  }
  _COORDINFO& c = out.InfoForEdit();
  // The georeference decides the Web Mercator flag too: a frame used before
  // for a Web Mercator file keeps none of it.
  c.WebMercator = 0;
  if (!paramText.empty()) {
    if ((Contains(paramText, u"2011") && Contains(paramText, u"Japan")) || Contains(paramText, u"JGD_2011") ||
        Contains(paramText, u"JGD2011"))
      d = 2;
    else if (Contains(paramText, u"JGD_2000") || Contains(paramText, u"JGD2000"))
      d = 1;
    if (Contains(paramText, kPseudoMercator)) c.WebMercator = 1;
  }
  const size_t at = pageText.find(kPseudoMercator);
  if (at != std::u16string::npos) {
    c.WebMercator = 1;
    pageText.erase(at, std::char_traits<char16_t>::length(kPseudoMercator));
  }

  auto placeCorners = [&](CoordInfoPoint* qp, int32_t& rotatedFlag) {
    if (rotated) {
      for (int i = 0; i < 4; ++i) qp[i] = quad[i];
      rotatedFlag = 1;
      c.CornersFree = 1;
    } else {
      qp[0] = _FPOINT(left, bottom);
      qp[2] = _FPOINT(left + w, bottom + h);
    }
  };
  // The block's 4-byte packing leaves the scale fields off 8-byte boundaries.
  void* scaleField = nullptr;
  const bool wgs84Code = geographicType == 4326 || (projectedCsType >= 32601 && projectedCsType <= 32660) ||
                         (projectedCsType >= 32701 && projectedCsType <= 32760);
  if (modelType == 1 && EpsgCrs(projectedCsType).Mercator == 1) {
    // Web Mercator metres: the frame is the degree frame drawn in Web
    // Mercator, its corners the metres taken back to degrees.
    c.CoordType = 2;
    c.JGD = 1;
    c.Wgs84 = 0;
    c.WebMercator = 1;
    auto degrees = [](const _FPOINT& metres) {
      _FPOINT lonLat;
      LonLatFromMercatorMeters(metres, lonLat);
      return lonLat;
    };
    if (rotated) {
      for (_FPOINT& q : quad) q = degrees(q);
    } else {
      const _FPOINT lowerLeft = degrees(_FPOINT(left, bottom)), upperRight = degrees(_FPOINT(left + w, bottom + h));
      left = lowerLeft.x;
      bottom = lowerLeft.y;
      w = upperRight.x - lowerLeft.x;
      h = upperRight.y - lowerLeft.y;
    }
    placeCorners(c.DegQP, c.DegRotated);
    flags |= 2 | 4;
    scaleField = &c.DegScaleDenomi;
  } else if (modelType == 1) {
    c.CoordType = 1;
    // A southern UTM zone of WGS 84 (327zz) is held as its zone with the
    // false northing of 10,000 km taken off: the frame has one form of each
    // zone, whose northings run negative south of the equator.
    if (projectedCsType >= 32701 && projectedCsType <= 32760) {
      constexpr double kSouthernFalseNorthing = 10000000.0;
      bottom -= kSouthernFalseNorthing;
      for (_FPOINT& q : quad) q.y -= kSouthernFalseNorthing;
    }
    placeCorners(c.RectQP, c.RectRotated);
    int r = CrsCodeToCoordInfo(out, projectedCsType, natOriginLon, natOriginLat, d);
    if (r == 0) r = CrsCodeToCoordInfo(out, geographicType, natOriginLon, natOriginLat, d);
    zoneByOrigin = r == 2 ? 1 : 0;
    if (r != 0) flags |= 4;
    if (projection >= 16000 && projection <= 16999) {
      c.RectKei = 0;
      c.UtmZone = static_cast<uint32_t>((projection % 100) % 61);
      flags |= 4;
    }
    c.Wgs84 = (wgs84Code && c.JGD == 1 && c.RectKei == 0 && c.UtmZone != 0) ? 1 : 0;
    scaleField = &c.RectScaleDenomi;
  } else if (modelType == 2) {
    c.CoordType = 2;
    placeCorners(c.DegQP, c.DegRotated);
    if (geodeticDatum == 6612 && d < 1) d = 1;
    if (geographicType == 6668 && d <= 1) d = 2;
    if (d == 0 && geographicType == 4612) d = 1;
    c.JGD = static_cast<uint8_t>(d);
    c.Wgs84 = (geographicType == 4326 && d == 1) ? 1 : 0;
    scaleField = &c.DegScaleDenomi;
  } else {
    return 0;
  }
  if (scaleDenominator > 0) {
    const double scale = scaleDenominator;
    std::memcpy(scaleField, &scale, sizeof scale);
    flags |= 8;
  }
  out.Update();
  return flags;
}

void GeoTiffCrsInfo::Clear() {
  frame.reset();  // the copy is owned: dropping it deletes it
  tmSet = 0;
  geodeticDatum = 6612;
  projectedCs = coordTransform = linearUnits = 0;
  natOriginLon = natOriginLat = falseEasting = falseNorthing = scaleAtNatOrigin = 0.0;
  citation[0] = 0;
  hasTransform = 0;
  std::memset(transform, 0, sizeof(transform));
}

int GeoTiffCrsInfo::HasFrame() const { return (frame && !frame->IsPaper()) ? 1 : 0; }

void GeoTiffCrsInfo::SetCitation(const char16_t* text) {
  if (!text) return;
  HxToNarrowZ(text, citation, sizeof(citation));
}

namespace {

int JgdSetting() { return HxConfGetInt(u"GeoTiff", u"JGD2011", 0); }

}  // namespace

void GeoTiffCrsInfo::FromCoordInfo(const CoordInfo* source, int width, int height) {
  frame.reset();
  Clear();
  if (!source || source->IsPaper()) return;
  frame = std::make_unique<CoordInfo>();
  frame->SetData(source->Info());
  tmSet = 0;
  const _COORDINFO& c = frame->Info();
  if (c.CornersFree) {
    const std::vector<_FPOINT> src = {_FPOINT(0, height), _FPOINT(0, 0), _FPOINT(width, 0), _FPOINT(width, height)};
    _FPOINT q[4];
    frame->GetCorners(q);
    // A Web Mercator frame's file holds metres.
    if (frame->IsDeg() && frame->IsWebMercator() == 1)
      for (_FPOINT& corner : q) MercatorMetersAt(_FPOINT(corner), corner, 0.0);
    const std::vector<_FPOINT> dst(q, q + 4);
    FitParam fit;
    if (FitAffine(src, dst, fit, nullptr, 0)) {
      hasTransform = 1;
      std::memset(transform, 0, sizeof(transform));
      transform[0] = fit.coef[0];
      transform[1] = fit.coef[1];
      transform[3] = fit.coef[2];
      transform[4] = fit.coef[3];
      transform[5] = fit.coef[4];
      transform[7] = fit.coef[5];
      transform[15] = 1.0;
    }
  }
  geodeticDatum = frame->IsJgd2011() ? kJgd2011Datum : frame->IsJgd() ? 6612 : 6301;
  if (citation[0] == 0) {
    const int s = JgdSetting();
    const bool as2011 = frame->IsJgd2011() || (frame->GetDatum() == 1 && s > 0);
    // Frames read as WGS 84 and Web Mercator frames are named by their codes alone.
    const bool ownCode = (c.JGD == 1 && c.Wgs84 == 1) || (frame->IsDeg() && frame->IsWebMercator() == 1);
    if (frame->IsJgd() && !ownCode) {
      std::u16string text;
      if (frame->IsRectNoKei()) {
        text = as2011 ? HxFormat(u"PCS Name = JGD_2011_UTM_Zone_%02dN|GCS Name = GCS_JGD_2011|Datum = JGD_2011| "
                                 u"Ellipsoid = GRS_1980|Primem = Greenwich||",
                                 frame->GetUtmZone())
                      : HxFormat(u"PCS Name = JGD_2000_UTM_Zone_%02dN|GCS Name = GCS_JGD_2000|Datum = JGD_2000| "
                                 u"Ellipsoid = GRS_1980|Primem = Greenwich||",
                                 frame->GetUtmZone());
      } else if (frame->IsRect()) {
        text = as2011 ? u"Transverse Mercator; Japan Geodetic Datum 2011; GRS80|"
                      : u"Transverse Mercator; Japan Geodetic Datum 2000; GRS80|";
      } else if (frame->IsDeg()) {
        text = as2011 ? u"GCS Name = GCS_JGD_2011|Datum = JGD_2011|Ellipsoid = GRS_1980|Primem = Greenwich||"
                      : u"GCS Name = GCS_JGD_2000|Datum = JGD_2000|Ellipsoid = GRS_1980|Primem = Greenwich||";
      }
      if (!text.empty()) SetCitation(text.c_str());
    }
  }
  if (frame->IsWebMercator() == 1 && description.find(kPseudoMercator) == std::u16string::npos)
    description = kPseudoMercator;
}

void GeoTiffCrsInfo::SetPlaneRectParams(int flag) {
  tmSet = 0;
  if (!flag || !frame) return;
  if (!frame->IsRect() || frame->IsRectNoKei()) return;
  projectedCs = 32767;
  coordTransform = 1;
  linearUnits = 9001;
  const int zone = frame->GetRectKei();
  if (zone < 1 || zone > 19) return;
  natOriginLon = PlaneRectZoneTable[zone][1].ToDegrees();
  natOriginLat = PlaneRectZoneTable[zone][0].ToDegrees();
  falseEasting = falseNorthing = 0.0;
  scaleAtNatOrigin = 0.9999;
  if (frame->IsJgd2011()) {
    if (citation[0] == 0) SetCitation(u"Transverse Mercator; Japan Geodetic Datum 2011; GRS80|");
    geodeticDatum = kJgd2011Datum;
  } else if (frame->IsJgd()) {
    if (citation[0] == 0) {
      SetCitation(JgdSetting() > 0 ? u"Transverse Mercator; Japan Geodetic Datum 2011; GRS80|"
                                   : u"Transverse Mercator; Japan Geodetic Datum 2000; GRS80|");
    }
    geodeticDatum = 6612;
  } else {
    geodeticDatum = 6301;
  }
  tmSet = 1;
}

std::string GeoTiffNoDataText(std::string_view raw) {
  while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\0')) raw.remove_suffix(1);
  std::string text(raw);
  double v = 0;
  return GeoTiffNoDataValue(text, &v) ? text : std::string();
}

bool GeoTiffNoDataValue(const std::string& text, double* value) {
  if (text.empty() || text.size() > 64) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (!end || *end != 0) return false;
  *value = v;
  return true;
}
