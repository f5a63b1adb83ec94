// Binary sample grids: SRTM ".hgt" tiles (named by their south-west corner)
// and ".dem" grids with their ".HDR" header. Samples are 16-bit integers, the
// first file row the northern one; heights in whole metres.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "elev/HMeshTextLines.h"
#include "elev/KvtHMesh.h"
#include "util/HxCLocale.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "platform/win/WinAsciiCase.h"

namespace {

// The file length alone tells the tile's resolution, at two bytes a sample: 1201 x 1201 x 2 =
// 2884802.
constexpr uint64_t kHgt3Bytes = 2884802;   // 1201 x 1201 samples
constexpr uint64_t kHgt1Bytes = 25934402;  // 3601 x 3601 samples

// Putting the value together from bytes makes the result independent of the machine's byte order.
// The last cast brings back the sign: FF FE read as big-endian is 0xFFFE, which becomes -2.
int16_t HgtSample(const BYTE* p, bool bigEndian) {
  const uint16_t v = bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
  return static_cast<int16_t>(v);
}

// Reads up to `rows` rows of `rowBytes` bytes; file row k goes to grid row
// Height - 1 - k through `store`. A short read ends the reading.
template <typename Store>
void HgtReadRows(CFile* file, int rows, size_t rowBytes, Store store) {
  // One buffer serves all rows, so store must take what it needs before it returns.
  std::vector<BYTE> row(rowBytes);
  file->SeekToBegin();
  for (int k = 0; k < rows; ++k) {
    if (file->Read(row.data(), static_cast<unsigned>(rowBytes)) < rowBytes) break;
    store(k, row.data());
  }
}

// The leading integer of at most 8 characters; false when the field is longer.
bool HgtNameField(const std::u16string& text, size_t from, size_t to, int* value) {
  // Eight characters at most also keep the number within an int. An empty field passes and reads
  // as 0, and parsing stops at the first character that is not a digit, so "139.hgt" gives 139.
  if (to < from || to - from > 8) return false;
  std::string digits;
  for (size_t i = from; i < to; ++i) digits += static_cast<char>(text[i] < 128 ? text[i] : '?');
  *value = static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
  return true;
}

}  // namespace

// The last N or S must stand before the last E or W, both in capitals. "S05W070" gives latitude -5
// and longitude -70, so the extent runs from -70 to -69 and from -5 to -4. On failure the extent
// is left alone.
int KvtHMesh::ReadHgt(const std::u16string& name, _FRECT* extent) {
  const size_t lat = name.find_last_of(u"NS"), lon = name.find_last_of(u"EW");
  if (lat == std::u16string::npos || lon == std::u16string::npos || lat > lon) return 0;
  int latitude = 0, longitude = 0;
  if (!HgtNameField(name, lat + 1, lon, &latitude) || !HgtNameField(name, lon + 1, name.size(), &longitude)) return 0;
  if (name[lat] == u'S') latitude = -latitude;
  if (name[lon] == u'W') longitude = -longitude;
  *extent = _FRECT(longitude, latitude, longitude + 1.0, latitude + 1.0);
  return 1;
}

// Expects m_Extent to hold the tile's whole-degree square already, and shifts its edges in place,
// so the extent must be set anew before another call. Without withCells only the extent and grid
// size are prepared.
int KvtHMesh::ReadHgtSamples(CFile* file, int extend, int withCells) {
  if (!file) return 0;
  m_nCoordType = 2;
  m_fHeightFactor = 1.0;
  m_nJgd = 1;
  try {
    const uint64_t length = file->GetLength();
    const int n = length == kHgt3Bytes ? 1200 : length == kHgt1Bytes ? 3600 : 0;
    if (n == 0) return 0;
    // Cells centred on the samples: the tile's corner samples lie on its
    // whole-degree edges, so the extent reaches half a sample beyond them.
    const double half = 0.5 / n;
    m_Extent.x1 -= half;
    m_Extent.y2 += half;
    // With extend all n + 1 samples are kept and the extent grows on each side. Without it the
    // eastern column and southern row are dropped and the extent only shifts by half a sample. The
    // cell size is 1/n degree either way: 1201 cells over 1201/1200 degrees, or 1200 cells over 1
    // degree.
    if (extend) {
      m_Extent.x2 += half;
      m_Extent.y1 -= half;
    } else {
      m_Extent.x2 -= half;
      m_Extent.y1 += half;
    }
    const int size = extend ? n + 1 : n;
    SetGridSize(size, size);
    if (!withCells) return 1;
    if (!AllocCells(size, size)) return 0;
    // A file row has n + 1 samples even when only n are kept. Reading fewer would shift each
    // following row.
    const size_t rowBytes = static_cast<size_t>(n + 1) * 2;
    HgtReadRows(file, size, rowBytes, [&](int k, const BYTE* row) {
      int32_t* cells = m_pCells.get() + static_cast<size_t>(size - 1 - k) * size;
      for (int c = 0; c < size; ++c) {
        const BYTE* p = row + 2 * c;
        const int16_t s = HgtSample(p, true);
        // The absent pattern is tested on the raw bytes before the other cases, since as a number
        // it would pass for an ordinary negative height.
        if (p[0] == 0x87 && p[1] == 0xFC) cells[c] = kHMeshAbsent;
        else if (s == 0 || s == -32768) cells[c] = kHMeshNoData;
        else cells[c] = s;
      }
    });
  } catch (const CFileException&) {
    return 0;
  }
  UpdateMinMax();
  return 1;
}

int KvtHMesh::ReadDem(const std::u16string& path, _FRECT* extent) {
  HxPathParts parts(path.c_str());
  if (!HxEqualsNoCase(parts.Extension(), u".dem")) return 0;
  const std::u16string header = parts.WithExtension(u".HDR");
  std::unique_ptr<CFile> file(HxOpenReadFile(header.c_str()));
  std::string text;
  if (!file || !HMeshReadAllText(file.get(), &text)) return 0;
  long long rows = -1, cols = -1, bands = -1, bits = -1;
  double ulx = 0, uly = 0, xdim = 0, ydim = 0;
  // One bit for each required key, so 255 means that all eight were seen, in whatever order.
  // BYTEORDER and NODATA are optional and have no bit; without BYTEORDER the samples are read as
  // big-endian.
  int found = 0;
  bool bigEndian = true, hasNoData = false;
  long long noData = 0;
  for (std::string_view line : HMeshSplitLines(text)) {
    const std::vector<std::string_view> t = HMeshSplitTokens(line, " \t,");
    if (t.size() < 2) continue;
    std::string key(t[0]);
    WinAsciiMakeUpper(key);
    const std::string value(t[1]);
    // The C locale keeps the point as decimal sign whatever the user's settings are.
    auto number = [&] { return strtod_l(value.c_str(), nullptr, HxCLocale()); };
    auto integer = [&] { return std::strtoll(value.c_str(), nullptr, 10); };
    if (key == "NROWS") rows = integer(), found |= 1;
    else if (key == "NCOLS") cols = integer(), found |= 2;
    else if (key == "NBANDS") bands = integer(), found |= 4;
    else if (key == "NBITS") bits = integer(), found |= 8;
    else if (key == "ULXMAP") ulx = number(), found |= 16;
    else if (key == "ULYMAP") uly = number(), found |= 32;
    else if (key == "XDIM") xdim = number(), found |= 64;
    else if (key == "YDIM") ydim = number(), found |= 128;
    else if (key == "BYTEORDER") bigEndian = !(value == "I" || value == "i");
    else if (key == "NODATA") noData = integer(), hasNoData = true;
  }
  if (found != 255 || bands != 1 || bits != 16) return 0;
  if (rows <= 0 || cols <= 0 || rows > INT32_MAX || cols > INT32_MAX) return 0;
  SetGridSize(static_cast<int>(cols), static_cast<int>(rows));
  m_bDemBigEndian = bigEndian;
  // A NODATA value outside the 16-bit range could not match a sample, so it is handled as if none
  // were given.
  m_nDemNoData = hasNoData && noData >= INT16_MIN && noData <= INT16_MAX ? static_cast<int>(noData) : kDemNoNoData;
  // The header gives the centre of the upper left cell, and the extent needs its outer corner:
  // ULXMAP 100 with XDIM 0.5 gives a western edge of 99.75.
  const double x1 = ulx - xdim / 2, y2 = uly + ydim / 2;
  *extent = _FRECT(x1, y2 - ydim * m_nHeight, x1 + xdim * m_nWidth, y2);
  m_nCoordType = 2;
  m_fHeightFactor = 1.0;
  m_nJgd = 1;
  return 1;
}

// ReadDem must have run first, since the size, byte order and no-data value come from the members
// it sets.
int KvtHMesh::ReadDemSamples(CFile* file) {
  const int width = m_nWidth, height = m_nHeight;
  if (!file || width <= 1 || height <= 1) return 0;
  try {
    // The grid must be one the file can hold.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 > file->GetLength()) return 0;
    if (!AllocCells(width, height)) return 0;
    HgtReadRows(file, height, static_cast<size_t>(width) * 2, [&](int k, const BYTE* row) {
      int32_t* cells = m_pCells.get() + static_cast<size_t>(height - 1 - k) * width;
      for (int c = 0; c < width; ++c) {
        const int16_t s = HgtSample(row + 2 * c, m_bDemBigEndian);
        // The header's NODATA value, and 0 as before, are no data.
        cells[c] = s == 0 || s == m_nDemNoData ? kHMeshNoData : s;
      }
    });
  } catch (const CFileException&) {
    // A read that fails midway must not leave a partly filled grid behind.
    DropCells();
    return 0;
  }
  UpdateMinMax();
  return 1;
}
