// Records between GeoTIFF georeferences and the frame: GeoRefInfo (what the
// GeoTIFF reader found) becomes a CoordInfo for an image size; GeoTiffCrsInfo
// (from a frame and an image size) is what the GeoTIFF writer writes.
#pragma once

#include "coord/CoordInfo.h"

#include <memory>
#include <string>
#include <string_view>

struct GeoRefInfo {
  _FPOINT rasterPoint;
  _FPOINT modelPoint;
  _FPOINT pixelScale;
  int modelType = 0;
  int rasterType = 1;
  int geographicType = 0;
  int geodeticDatum = 0;
  int ellipsoid = 0;
  int projectedCsType = 0;
  int projection = 0;
  int coordTransform = 0;
  int linearUnits = 0;
  double natOriginLon = 0.0;
  double natOriginLat = 0.0;
  double falseEasting = 0.0;
  double falseNorthing = 0.0;
  double scaleAtNatOrigin = 0.0;
  int geogLinearUnits = 0;
  double geogLinearUnitSize = 0.0;
  int geogAngularUnits = 0;
  double geogAngularUnitSize = 0.0;
  double semiMajor = 0.0;
  double semiMinor = 0.0;
  int hasTiePoint = 0;
  int hasPixelScale = 0;
  int hasTransform = 0;
  double transform[16] = {};
  int scaleDenominator = 0;
  std::u16string pageText;
  std::u16string paramText;
  // GDAL's no-data value of the samples (its tag 42113), as written; empty for none.
  std::string noData;
  int zoneByOrigin = 0;

  GeoRefInfo() { Clear(); }
  void Clear();
  void SetCrsText(const char* text);
  // 0 when no frame can be made; else 1 + 2 (a datum or system named) + 4
  // (the system recognised) + 8 (the scale denominator applied).
  int ToCoordInfo(CoordInfo& out, int width, int height);
  double GetRotation() const;
};

struct GeoTiffCrsInfo {
  std::unique_ptr<CoordInfo> frame;
  std::u16string description;
  int tmSet = 0;
  int geodeticDatum = 6612;
  int projectedCs = 0;
  int coordTransform = 0;
  int linearUnits = 0;
  double natOriginLon = 0.0;
  double natOriginLat = 0.0;
  double falseEasting = 0.0;
  double falseNorthing = 0.0;
  double scaleAtNatOrigin = 0.0;
  char citation[256] = {};
  int hasTransform = 0;
  double transform[16] = {};

  GeoTiffCrsInfo() { Clear(); }
  void Clear();
  void FromCoordInfo(const CoordInfo* source, int width, int height);
  void SetPlaneRectParams(int flag);
  int HasFrame() const;
  void SetCitation(const char16_t* text);
};

// 0 not recognised, 1 recognised, 2 zone found by the natural origin.
int CrsCodeToCoordInfo(CoordInfo& frame, int code, double originLon, double originLat, int datum);
// The first zone whose origin lies within 0.1 degree of the point in both axes, else 0.
int PlaneRectKeiByOrigin(double lon, double lat);

// GDAL's no-data text of a GeoTIFF (tag 42113) trimmed of blanks when it is
// a number ("-9999", "nan", "-3.4028234663852886e+38"), else empty.
std::string GeoTiffNoDataText(std::string_view raw);
// The number of a no-data text: false for an empty or bad one.
bool GeoTiffNoDataValue(const std::string& text, double* value);
