// The addresses a WMS client asks for: the query separator of a base URL,
// percent-encoding of query values, the GetMap request with the axis order
// of its version and coordinate system, and the cache file extension of an
// image format.
#pragma once

#include <string>
#include <vector>

#include "util/HxRecords.h"

// The base URL with "?" or "&" added so that parameters can follow (nothing
// when it already ends in either).
std::u16string WmsWithQuery(const std::u16string& base);

// 1 for the geographic systems whose axis order puts latitude first
// (EPSG:4326, EPSG:4612, EPSG:6668, in any case, also in their
// "urn:ogc:def:crs:EPSG::" form). CRS:84 and every other code give 0.
int WmsIsLatFirstCrs(const std::u16string& crs);

// "Wms" "UrlCodePage": 65001 (UTF-8, the default) or 932 (Shift_JIS: a
// double-byte character becomes two escapes written together).
int WmsUrlCodePage();
// Every byte but 0-9, A-Z, a-z, "*", "-", "." and "_" becomes "%XX" (upper-case hex).
std::string UrlEscapeBytes(const std::string& bytes, int codePage);
std::u16string UrlEscape(const std::u16string& text, int codePage);
std::u16string UrlEscape(const std::u16string& text);

// One GetMap request. At version 1.3 and above the CRS parameter is sent,
// and the box latitude first for the systems of WmsIsLatFirstCrs unless
// axisSwap is 0; below 1.3 the SRS parameter and the box x first.
struct WmsMapRequest {
  std::u16string baseUrl;
  std::u16string version = u"1.1.1";
  std::u16string srs;
  _FRECT rect{0, 0, 0, 0};
  int width = 0;
  int height = 0;
  std::vector<std::u16string> layers;
  std::u16string styles;
  std::u16string format = u"image/png";
  int axisSwap = 1;
  int codePage = 65001;
};
// Empty for an empty base URL.
std::u16string MakeGetMapUrl(const WmsMapRequest& request);
std::u16string MakeCapabilitiesUrl(const std::u16string& baseUrl, const std::u16string& version, int wmts);

// ".jpg" for a JPEG format, ".gif", ".tif", else ".png".
std::u16string WmsCacheExtension(const std::u16string& format);
