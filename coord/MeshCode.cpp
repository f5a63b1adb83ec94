/*
 * Turns longitude and latitude into grid-square codes and back by splitting the position into ever
 * finer rows and columns. MeshCell holds the digits of a third-level cell and steps to its
 * neighbours; the finer codes take the third-level code and append digits computed from the same
 * point. The code-reading functions peel the digits off again from the right. Sheet names and zone
 * choice are separate look-ups by position or area code.
 */
#include "coord/MeshCode.h"

#include "coord/TmSeries.h"

#include "util/HxFormat.h"
#include "util/HxWideText.h"

#include <cmath>

namespace {

// Both ends are inclusive, and NaN fails the comparisons.
bool InArea(double lon, double lat) { return lon >= 100.0 && lon <= 180.0 && lat >= 0.0 && lat <= 70.0; }

}  // namespace

// Each level takes the whole part of what the coarser levels left over. For 139.76, 35.68: p = 53,
// u = 39, q = 4 (8 * 0.52), v = 6 (8 * 0.76), r = 1, w = 0, so the code is 53394610 with fractions
// 0.8 east and 0.6 north.
int MeshCell::FromLonLat(double lon, double lat, MeshCell* cell, double* fracLon, double* fracLat) {
  if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > 1e6 || std::fabs(lat) > 1e6) return 0;
  MeshCell c;
  c.p = static_cast<int>(1.5 * lat);
  c.u = static_cast<int>(lon - 100.0);
  c.q = static_cast<int>(8.0 * (1.5 * lat - c.p));
  c.v = static_cast<int>(8.0 * (lon - (c.u + 100)));
  c.r = static_cast<int>(10.0 * (12.0 * lat - 8.0 * c.p - c.q));
  c.w = static_cast<int>(10.0 * (8.0 * (lon - (c.u + 100)) - c.v));
  if (fracLat) *fracLat = 120.0 * lat - 80.0 * c.p - 10.0 * c.q - c.r;
  if (fracLon) *fracLon = 80.0 * (lon - (c.u + 100)) - 10.0 * c.v - c.w;
  if (cell) *cell = c;
  return c.Code();
}

// Third-level digits run 0 to 9 and second-level digits 0 to 7, so the carry differs by level:
// 53394690 steps to 53395600. The area is not tested.
int MeshCell::North() {
  if (++r > 9) {
    r = 0;
    if (++q > 7) {
      q = 0;
      ++p;
    }
  }
  return Code();
}

// The borrow mirrors North: r falls from 0 to 9 and takes one from q, which falls from 0 to 7 and
// takes one from p.
int MeshCell::South() {
  if (--r < 0) {
    r = 9;
    if (--q < 0) {
      q = 7;
      --p;
    }
  }
  return Code();
}

// East carries from w through v into u: 53394609 steps to 53394700, and West leads back.
int MeshCell::East() {
  if (++w > 9) {
    w = 0;
    if (++v > 7) {
      v = 0;
      ++u;
    }
  }
  return Code();
}

int MeshCell::West() {
  if (--w < 0) {
    w = 9;
    if (--v < 0) {
      v = 7;
      --u;
    }
  }
  return Code();
}

int MeshCode2FromLonLat(double lon, double lat) {
  if (!InArea(lon, lat)) return 0;
  // The small margin lifts a point that rounding left just under a cell edge into the cell it
  // belongs to.
  const int i = static_cast<int>(std::floor((lon - 100.0) * 8.0 + 1e-10));
  if (i <= 0) return 0;
  const int j = static_cast<int>(std::floor(lat * 12.0 + 1e-9));
  if (j <= 0) return 0;
  // For 139.76, 35.68: i = 318 and j = 428, giving 53, 39, 4 and 6, so 533946.
  const int code = (j / 8) * 10000 + (i / 8) * 100 + (j % 8) * 10 + (i % 8);
  // Rows below 10 or above 99 do not give six digits, so latitudes under about 6.67 or from about
  // 66.67 return 0.
  return (code >= 100000 && code <= 999999) ? code : 0;
}

int MeshCode3FromLonLat(double lon, double lat) {
  if (!InArea(lon, lat)) return 0;
  return MeshCell::FromLonLat(lon, lat, nullptr, nullptr, nullptr);
}

namespace {

// Digits are 1 south-west, 2 south-east, 3 north-west, 4 north-east. Cell edges are even multiples
// of width and height counted from zero, so parity alone tells the half: 139.76 / 0.00625 and
// 35.68 * 240 floor to 22361 and 8563, both odd, giving 4.
int QuadrantDigit(double lon, double lat, double width, double height) {
  const int64_t h = static_cast<int64_t>(std::floor(lon / width));
  const int64_t l = static_cast<int64_t>(std::floor(lat / height));
  return static_cast<int>((h % 2) + 2 * (l % 2) + 1);
}

}  // namespace

int MeshCode4FromLonLat(double lon, double lat) {
  if (!InArea(lon, lat)) return 0;
  return MeshCode3FromLonLat(lon, lat) * 10 + QuadrantDigit(lon, lat, 0.00625, 1.0 / 240.0);
}

// The tenth digit no longer fits an int, hence the widening before the multiplication.
int64_t MeshCode5FromLonLat(double lon, double lat) {
  if (!InArea(lon, lat)) return 0;
  return static_cast<int64_t>(MeshCode4FromLonLat(lon, lat)) * 10 + QuadrantDigit(lon, lat, 0.003125, 1.0 / 480.0);
}

int64_t MeshCode6FromLonLat(double lon, double lat) {
  if (!InArea(lon, lat)) return 0;
  return MeshCode5FromLonLat(lon, lat) * 10 + QuadrantDigit(lon, lat, 0.0015625, 1.0 / 960.0);
}

int64_t MeshCode100mFromLonLat(double lon, double lat) {
  if (!InArea(lon, lat)) return 0;
  // A third-level cell is ten rows of 1/1200 degree high and ten columns of 0.00125 degree wide,
  // so the remainder by 10 is the position inside it.
  const int64_t row = static_cast<int64_t>(std::floor(lat / (1.0 / 1200.0))) % 10;
  const int64_t col = static_cast<int64_t>(std::floor(lon / 0.00125)) % 10;
  return static_cast<int64_t>(MeshCode3FromLonLat(lon, lat)) * 100 + row * 10 + col;
}

int MeshCodeToLonLat(int64_t code, double* lon, double* lat) {
  if (code > 1000 && code < 10000) code *= 100;
  int quadrant = 0, r = 0, w = 0;
  bool third = false;
  // The order matters: a 9-digit code loses its quadrant digit here and is then read as an 8-digit
  // one below.
  if (code >= 100000000 && code <= 999999999) {
    quadrant = static_cast<int>(code % 10);
    code /= 10;
  }
  if (code >= 10000000 && code <= 99999999) {
    r = static_cast<int>((code / 10) % 10);
    w = static_cast<int>(code % 10);
    code /= 100;
    third = true;
  }
  // Codes of 7 digits, or of 10 and more, are still too large here and fail.
  if (code < 0 || code > 999999) return 0;
  // Summed in whole arc seconds before the one division: 533946 gives 128400 / 3600 = 35.6667
  // north and 503100 / 3600 = 139.75 east.
  double la = ((code / 10000) * 2400 + ((code / 10) % 10) * 300) / 3600.0;
  double lo = ((((code / 100) % 100) + 100) * 3600 + (code % 10) * 450) / 3600.0;
  if (third) {
    lo += w * 0.0125;
    la += r / 120.0;
  }
  if (quadrant == 2 || quadrant == 4) lo += 0.00625;
  if (quadrant == 3 || quadrant == 4) la += 1.0 / 240.0;
  if (lon) *lon = lo;
  if (lat) *lat = la;
  return 1;
}

int MeshCodeToRect(int64_t code, _FRECT& out) {
  double w, h;
  if (code >= 1000 && code <= 9999) {
    w = 1.0;
    h = 2.0 / 3.0;
  } else if (code >= 100000 && code <= 999999) {
    w = 0.125;
    h = 1.0 / 12.0;
  } else if (code >= 10000000 && code <= 99999999) {
    w = 0.0125;
    h = 1.0 / 120.0;
  } else if (code >= 100000000 && code <= 999999999) {
    w = 0.00625;
    h = 1.0 / 240.0;
  } else {
    return 0;
  }
  double lon = 0.0, lat = 0.0;
  if (!MeshCodeToLonLat(code <= 9999 ? code * 100 : code, &lon, &lat)) return 0;
  out = _FRECT(lon, lat, lon + w, lat + h);
  return 1;
}

int MeshCodeToIndex(int code, int* column, int* row) {
  const bool first = code >= 1000 && code <= 9999;
  if (first) code *= 100;
  // Indices count second-level cells from the corner of 3022, as 176 = 22 * 8 and 240 = 30 * 8.
  // 533946 gives column 142, row 188; 5339 gives 17 and 23 after the division by 8.
  int c = (code % 10) + ((code % 10000) / 100) * 8 - 176;
  int r = ((code % 100) / 10) + (code / 10000) * 8 - 240;
  if (first) {
    c /= 8;
    r /= 8;
  }
  if (column) *column = c;
  if (row) *row = r;
  return 1;
}

// Undoes MeshCodeToIndex for indices that are not negative: 142 and 188 give 533946 again.
int MeshIndexToCode(int column, int row, int secondLevel) {
  if (secondLevel) return (column % 8) + (row % 8) * 10 + (column / 8) * 100 + (row / 8) * 10000 + 302200;
  return column + row * 100 + 3022;
}

int PlaneRectKeiFromAreaCode(int areaCode, double lon, double lat) {
  switch (areaCode / 1000) {
    case 2: case 3: case 4: case 5: case 6: return 10;
    case 7: case 8: case 9: case 10: case 11: case 12: case 14: return 9;
    case 13:
      // The order of the tests matters: the third one takes what lies between 140.5 and 143 only
      // because both sides have already returned.
      if (lat <= 28.0 && lon >= 143.0) return 19;
      if (lat <= 28.0 && lon <= 140.5) return 18;
      if (lat <= 28.0) return 14;
      return 9;
    case 15: case 19: case 20: case 22: return 8;
    case 16: case 17: case 21: case 23: return 7;
    case 18: case 24: case 25: case 26: case 27: case 29: case 30: return 6;
    case 28: case 31: case 33: return 5;
    case 36: case 37: case 38: case 39: return 4;
    case 32: case 34: case 35: return 3;
    case 40: case 41: case 43: case 44: case 45: return 2;
    case 42: return 1;
    case 46: return (lon < 130.0 || lat < 30.0) ? 1 : 2;
    case 47:
      if (lon >= 130.0) return 17;
      if (lon <= 120.0) return 16;
      return 15;
    default: return 0;
  }
}

std::u16string IntlSheetName(double lon, double lat) {
  // Casting a NaN or an infinity to int has no defined result, so such input leaves first.
  if (!std::isfinite(lon) || !std::isfinite(lat)) return std::u16string();
  TmSeriesNormalize(lon, lat);
  const char16_t band = static_cast<char16_t>(u'A' + static_cast<int>(std::fabs(lat) / 4.0));
  const char16_t hemisphere = lat >= 0.0 ? u'N' : u'S';
  while (lon < 0.0) lon += 360.0;
  const int zone = lon < 180.0 ? static_cast<int>(lon / 6.0 + 31.0) : static_cast<int>(31.0 - (360.0 - lon) / 6.0);
  return HxFormat(u"%c%c%02d", hemisphere, band, zone);
}

int ParseIntlSheetName(const char16_t* text, _FRECT& out) {
  if (!text || !*text) return 0;
  std::u16string s(HxView(text));
  HxMakeUpperAscii(s);
  if (s.size() < 2) return 0;
  const bool south = s[0] == u'S';
  const int zone = s.size() > 2 ? HxToInt(std::u16string_view(s).substr(2)) : 0;
  const double b = (s[1] - u'A') * 4.0;
  out.x1 = (static_cast<double>(zone) - 31.0) * 6.0;  // any int zone, without overflow
  out.x2 = out.x1 + 6.0;
  // Southern bands count away from the equator, so the box is mirrored: NI54 spans 32 to 36 and
  // SI54 spans -36 to -32, both with longitudes 138 to 144.
  out.y1 = south ? -b - 4.0 : b;
  out.y2 = south ? -b : b + 4.0;
  return 1;
}
