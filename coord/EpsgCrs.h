// EPSG codes of the coordinate systems a frame can express: plane-rectangular
// and UTM zones on the Tokyo, JGD2000 and JGD2011 datums, WGS84/WGS72 UTM,
// longitude/latitude, and Web Mercator.
#pragma once

#include "coord/CoordInfo.h"

#include <string>

struct EpsgCrs {
  int Code = 0;
  int Kei = 0;
  int Zone = 0;
  int Datum = 0;  // 0 Tokyo, 1 JGD2000 (also WGS84, WGS72, Web Mercator), 2 JGD2011
  int Wgs84 = 0;
  int Wgs72 = 0;
  int Mercator = 0;
  int Status = 0;  // 0 unknown, 1 recognised, 2 UTM-numbered code of another datum

  EpsgCrs() = default;
  explicit EpsgCrs(const char16_t* text) { Parse(text); }
  explicit EpsgCrs(int code) { SetCode(code); }
  void Clear() { *this = EpsgCrs(); }
  int SetCode(int code);
  // "EPSG:6677", "6677", "urn:ogc:def:crs:EPSG::6677"; 0 for null or empty text.
  int Parse(const char16_t* text);
  int ParseA(const char* text);
  std::u16string GetName() const;
  int ApplyTo(_COORDINFO& block) const;
  int ApplyToFrame(CoordInfo& frame) const;
};

// The code reported for a project's frame: 1 and the code of
// CoordInfo::GetEpsgCode for plane and degree frames (0 where the frame's datum
// has none), 0 and code 0 for others.
int EpsgCodeFromBlock(const _COORDINFO& block, int* code);
// Kind: 1 plane-rectangular, 2 longitude/latitude, 4 UTM or other projected, 0 unknown.
int BlockFromEpsgCode(int code, int ellipsoid, _COORDINFO& block);
