// Grid-square ("mesh") codes of longitude/latitude cells (first level 1 x 2/3
// degree down to the tenth of a third-level cell), their corners and boxes, and
// a few look-ups that name areas: the plane-rectangular zone of an
// administrative area code, optional tables of first-level cells, and the
// names of 1:1,000,000 sheets.
#pragma once

#include "util/HxRecords.h"

#include <cstdint>
#include <string>

// A third-level cell: first-level row p and column u, second-level q, v, third-level r, w.
struct MeshCell {
  int p = 0, u = 0, q = 0, v = 0, r = 0, w = 0;
  int Code() const { return p * 1000000 + u * 10000 + q * 1000 + v * 100 + r * 10 + w; }
  // The cell of the point (no area test) and the point's fractions inside it.
  static int FromLonLat(double lon, double lat, MeshCell* cell, double* fracLon, double* fracLat);
  int North();
  int East();
  int South();
  int West();
};

// Codes of the cell holding the point; 0 outside 100..180 E, 0..70 N.
int MeshCode2FromLonLat(double lon, double lat);
int MeshCode3FromLonLat(double lon, double lat);
int MeshCode4FromLonLat(double lon, double lat);
int64_t MeshCode5FromLonLat(double lon, double lat);
int64_t MeshCode6FromLonLat(double lon, double lat);
int64_t MeshCode100mFromLonLat(double lon, double lat);

// South-west corner of a 4-, 6-, 8- or 9-digit code; 0 for a code it does not read.
int MeshCodeToLonLat(int64_t code, double* lon, double* lat);
// Box of a 4-, 6-, 8- or 9-digit code (x longitude, y latitude); 0 for other lengths.
int MeshCodeToRect(int64_t code, _FRECT& out);
int MeshCodeToIndex(int code, int* column, int* row);
int MeshIndexToCode(int column, int row, int secondLevel);

// Plane-rectangular zone of an administrative area code (prefecture = code / 1000).
int PlaneRectKeiFromAreaCode(int areaCode, double lon, double lat);
// From the optional text resources "MESH_KEI" and "MESH1NAME" (absent: 0 / null).
int MeshKeiLookup(int firstLevelCode);
const char16_t* MeshNameLookup(int firstLevelCode);

std::u16string IntlSheetName(double lon, double lat);
int ParseIntlSheetName(const char16_t* text, _FRECT& out);
