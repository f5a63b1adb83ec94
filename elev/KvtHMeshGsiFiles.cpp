// The survey's second text form of a plane grid (a data text of tenths of a
// metre and a header CSV in the narrow code page), and a point list of the
// cell centres.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "coord/ProjectionEntry.h"
#include "coord/SheetNumber.h"
#include "db/KvtDb.h"
#include "elev/HMeshNumeric.h"
#include "elev/KvtHMesh.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxXmlFile.h"

namespace {

// Stand-ins of the data text for the two markers.
constexpr int kGsiNoData = -9999;
constexpr int kGsiAbsent = -1111;

void WriteBytes(CFile* file, const std::string& bytes) { file->Write(bytes.data(), static_cast<unsigned>(bytes.size())); }

// Converts through a buffer of two bytes per UTF-16 unit plus two spare. A conversion that returns
// zero or less writes no bytes and reports no error.
void WriteNarrowLine(CFile* file, const std::u16string& line) {
  std::string bytes(line.size() * 2 + 2, '\0');
  const int n = HxToNarrow(line.data(), static_cast<int>(line.size()), bytes.data(), static_cast<int>(bytes.size()));
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  WriteBytes(file, bytes);
}

}  // namespace

// Either path may be empty to leave that file out; with both empty the call returns 0. Both
// temporaries are written in full before the first commit, so a failed write replaces neither
// target.
int KvtHMesh::WriteGsiFiles(const std::u16string& dataPath, const std::u16string& headerPath, int surveyYear,
                            int surveyValue, int revisionYear) {
  // Each file is written under a temporary name and renamed into place when all is written.
  std::unique_ptr<HxXmlSaveFile> data, header;
  if (!dataPath.empty() && !(data = HxXmlSaveFile::Create(dataPath))) return 0;
  if (!headerPath.empty() && !(header = HxXmlSaveFile::Create(headerPath))) return 0;
  if (!WriteGsiHeader(data.get(), header.get(), surveyYear, surveyValue, revisionYear)) return 0;
  if (data && !data->Commit()) return 0;
  if (header && !header->Commit()) return 0;
  return 1;
}

// Writes the data text as well as the header, each only if its file is given. Coordinate type 1 is
// required because the corners and the sheet number are worked out from plane coordinates in zone
// m_nKei. A CFileException from a write becomes a return of 0.
int KvtHMesh::WriteGsiHeader(CFile* data, CFile* header, int surveyYear, int surveyValue, int revisionYear) {
  if (m_nCoordType != 1 || !HasCells() || (!data && !header)) return 0;
  try {
    if (data) {
      std::string line;
      for (int k = 0; k < m_nHeight; ++k) {
        const int row = m_nHeight - 1 - k;
        line = HxFormatA("      %4d", k + 1);
        for (int c = 0; c < m_nWidth; ++c) {
          const int32_t cell = Cell(c, row);
          // Markers are tested before scaling, since they are not heights. A cell of 12345 at
          // factor 0.001 is 12.345 m and is written as 123.
          int v = cell == kHMeshAbsent        ? kGsiAbsent
                  : HMeshIsMarker(cell)        ? kGsiNoData
                                               : HxRound(cell * m_fHeightFactor * 10);
          if (m_pDb) {
            const int stored = m_pDb->GetInt(0, row * m_nWidth + c + 1);
            if (stored == kGsiNoData || stored == kGsiAbsent) v = stored;
          }
          // Fields follow each other without a separator, so a reader has to split them by width.
          line += HxFormatA("%5d", v);
        }
        line += "\r\n";
        WriteBytes(data, line);
      }
    }
    if (header) {
      const _FRECT& e = m_Extent;
      WriteNarrowLine(header, HxFormat(u"測量年,%d,%d\r\n", surveyYear, surveyValue));
      WriteNarrowLine(header, HxFormat(u"修正年,%d\r\n", revisionYear));
      WriteNarrowLine(header, HxFormat(u"東西方向の点数,%d\r\n", m_nWidth));
      WriteNarrowLine(header, HxFormat(u"南北方向の点数,%d\r\n", m_nHeight));
      WriteNarrowLine(header, HxFormat(u"東西方向のデータ間隔,%.0f\r\n", m_fUPP));
      WriteNarrowLine(header, HxFormat(u"南北方向のデータ間隔,%.0f\r\n", m_fUPP));
      struct Corner {
        const char16_t* name;
        double x, y;
      };
      const Corner corners[4] = {{u"左下", e.x1, e.y1}, {u"右下", e.x2, e.y1}, {u"右上", e.x2, e.y2}, {u"左上", e.x1, e.y2}};
      for (const Corner& corner : corners) {
        _FPOINT geo;
        PlaneRectToLonLat(m_nKei, _FPOINT(corner.x, corner.y), geo, m_nJgd, nullptr);
        WriteNarrowLine(header, HxFormat(u"区画%sの緯度,%.3f\r\n", corner.name, DegreesToDmsNumber(geo.y)));
        WriteNarrowLine(header, HxFormat(u"区画%sの経度,%.3f\r\n", corner.name, DegreesToDmsNumber(geo.x)));
      }
      char16_t sheet[32] = {};
      // Plane coordinates can be negative, and a bare cast would round those toward zero: floor
      // takes -0.5 to -1, the cast alone to 0.
      SheetNumber2500(m_nKei, static_cast<int>(std::floor(e.x1)), static_cast<int>(std::floor(e.y1)), sheet);
      WriteNarrowLine(header, HxFormat(u"図名,%s\r\n", sheet));
      WriteNarrowLine(header, HxFormat(u"記録レコード数,%d\r\n", m_nHeight));
      WriteNarrowLine(header, HxFormat(u"平面直角座標系番号,%d\r\n", m_nKei));
      // Centimetres, X the northing.
      WriteNarrowLine(header, HxFormat(u"区画左下X座標,%.0f\r\n", e.y1 * 100));
      WriteNarrowLine(header, HxFormat(u"区画左下Y座標,%.0f\r\n", e.x1 * 100));
      WriteNarrowLine(header, HxFormat(u"区画右上X座標,%.0f\r\n", e.y2 * 100));
      WriteNarrowLine(header, HxFormat(u"区画右上Y座標,%.0f\r\n", e.x2 * 100));
      WriteNarrowLine(header, u"コメント,\r\n");
      // One flag line per line of the data text, with the same numbers from 1.
      for (int k = 0; k < m_nHeight; ++k) WriteNarrowLine(header, HxFormat(u"レコード%dのフラグ,       1\r\n", k + 1));
    }
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

// Forces bit 0 of the flags, so x always precedes y here. The rename happens only after every
// point is written.
int KvtHMesh::SavePointText(const std::u16string& path, int coordDecimals, int heightDecimals, int flags) {
  if (m_nCoordType != 1 || !HasCells()) return 0;
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  return WritePointText(file.get(), coordDecimals, heightDecimals, flags | 1) && file->Commit() ? 1 : 0;
}

int KvtHMesh::WritePointText(CFile* file, int coordDecimals, int heightDecimals, int flags) {
  if (!file || !HasCells()) return 0;
  const int a = std::clamp(coordDecimals, 0, 20);
  int b = heightDecimals;
  // A negative count derives the decimals from the height step: 0.001 gives 3. The small addend
  // keeps a logarithm of 2.9999999999 from truncating to 2. A factor that is not positive gives 0.
  if (b < 0) b = m_fHeightFactor > 0 ? std::clamp(static_cast<int>(std::log10(1.0 / m_fHeightFactor) + 1e-9), 0, 10) : 0;
  b = std::min(b, 20);
  const double dx = (m_Extent.x2 - m_Extent.x1) / m_nWidth, dy = (m_Extent.y2 - m_Extent.y1) / m_nHeight;
  std::string text;
  try {
    for (int index = 0; index < m_nWidth * m_nHeight; ++index) {
      const int32_t cell = m_pCells[index];
      // Skipped cells still use up their index, so the numbers in the list may have gaps but still
      // identify the cell.
      if (cell == kHMeshAbsent) continue;
      const int c = index % m_nWidth, r = index / m_nWidth;
      const double x = m_Extent.x1 + dx * (c + 0.5), y = m_Extent.y1 + dy * (r + 0.5);
      double z = 0;
      // No-data cells are listed with height 0, and only this attribute tells them from a real
      // height of 0.
      int attribute = kGsiNoData;
      if (!HMeshIsMarker(cell)) {
        z = cell * m_fHeightFactor;
        attribute = m_pDb ? m_pDb->GetInt(0, index + 1) : 1;
      }
      text += HxFormatA("%d,%0.*f,%0.*f,%0.*f,%d\r\n", index, a, (flags & 1) ? x : y, a, (flags & 1) ? y : x, b, z,
                        attribute);
      // Text is flushed in batches to bound memory; the write after the loop sends the remainder.
      if (text.size() > 60000) {
        WriteBytes(file, text);
        text.clear();
      }
    }
    WriteBytes(file, text);
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}
