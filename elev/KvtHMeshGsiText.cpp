// The survey's fixed-width mesh text (".mem", ".sem", ".tem"): a 1011-byte
// header record, then one record of tenths of a metre for every row that
// holds a height, northern row first.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "coord/MeshCode.h"
#include "elev/HMeshNumeric.h"
#include "elev/KvtHMesh.h"
#include "util/HxCLocale.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"

namespace {

// Writes a mesh out as sheet text: the sheet code is settled, the rows are scanned for heights,
// the header and the records are built in memory, and then both go to the file. The row flags from
// the scan drive both the flag columns of the header and the choice of rows to record, so the two
// agree. Header fields sit at fixed byte offsets in a string of spaces, which leaves unused
// columns blank.
constexpr int kGsiHeaderBytes = 1011;
// The widest grid whose record stays within 8192 bytes, and the tallest
// whose row flags stay clear of the datum flag at 744.
constexpr int kGsiMaxColumns = 1636;
constexpr int kGsiMaxRows = 519;

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace

int KvtHMesh::WriteGsiText(CFile* file, int code) {
  if (code < 300000 || code > 700000) {
    // A code out of range is replaced by one derived from the south-west corner. Rounding to whole
    // steps of 1/8 and 1/12 degree keeps a corner such as 139.7499999 out of the sheet to the
    // west: it becomes 1118 * 0.125 = 139.75.
    const double lon = HxRound(m_Extent.x1 / 0.125) * 0.125;
    const double lat = HxRound(m_Extent.y1 / 0.08333333333333333) * 0.08333333333333333;
    code = lon >= 100 && lon <= 180 && lat >= 0 && lat <= 70 ? MeshCode2FromLonLat(lon, lat) : 0;
  }
  if (!file || !HasCells()) return 0;
  // Wider or taller grids do not fit the record layout.
  if (m_nWidth > kGsiMaxColumns || m_nHeight > kGsiMaxRows) return 0;
  std::vector<bool> rowHasHeight(static_cast<size_t>(m_nHeight), false);
  for (int k = 0; k < m_nHeight; ++k) {
    // Cells are stored southern row first, so with 200 rows k = 0 reads row 199.
    const int r = m_nHeight - 1 - k;
    for (int c = 0; c < m_nWidth && !rowHasHeight[k]; ++c) rowHasHeight[k] = !HMeshIsMarker(Cell(c, r));
  }
  std::string header(kGsiHeaderBytes, ' ');
  char text[64];
  auto field = [&header, &text](int at, int width) { CopyTextField(&header[at], text, width); };
  const locale_t c = HxCLocale();
  // snprintf follows the thread's locale, and the C locale keeps the decimal mark a point. A
  // return added before the restore below would leave the caller in this locale.
  const locale_t old = uselocale(c);
  std::snprintf(text, sizeof text, "%06d25000", code);
  field(0, 11);
  std::snprintf(text, sizeof text, "%04d", CurrentYear());
  field(19, 4);
  std::snprintf(text, sizeof text, "%04d%04d", m_nWidth, m_nHeight);
  field(23, 8);
  const double edges[4] = {m_Extent.y1, m_Extent.x1, m_Extent.y2, m_Extent.x2};
  for (int i = 0; i < 4; ++i) {
    if (m_nCoordType == 2)
      DegreesToDmsText(edges[i], text, 0);
    else
      std::snprintf(text, sizeof text, "%7f", edges[i]);
    field(29 + 7 * i, 7);
  }
  header[57] = '1';
  std::string title(static_cast<size_t>(m_strTitle.size()) * 2 + 2, '\0');
  HxToNarrow(m_strTitle.c_str(), -1, title.data(), static_cast<int>(title.size()));
  CopyTextField(&header[58], title.c_str(), 20);
  header[78] = '1';
  header[99] = header[120] = header[141] = '0';
  std::snprintf(text, sizeof text, "%03d", m_nHeight);
  field(142, 3);
  for (int k = 0; k < m_nHeight; ++k) header[225 + k] = rowHasHeight[k] ? '1' : '0';
  if (m_nJgd == 1) {
    header[744] = '1';
    const int at[8] = {765, 773, 790, 798, 807, 815, 824, 832};
    const double corners[8] = {m_Extent.y1, m_Extent.x1, m_Extent.y1, m_Extent.x2,
                               m_Extent.y2, m_Extent.x1, m_Extent.y2, m_Extent.x2};
    for (int i = 0; i < 8; ++i) {
      if (m_nCoordType == 2)
        DegreesToDmsText(corners[i], text, 1);
      else
        std::snprintf(text, sizeof text, "%8.1f", corners[i]);
      field(at[i], 8);
    }
  }
  header[1009] = '\r';
  header[1010] = '\n';
  std::string records;
  for (int k = 0; k < m_nHeight; ++k) {
    if (!rowHasHeight[k]) continue;
    // Nine bytes of code and row number, five per cell and two for the line end: 200 columns give
    // 1011 bytes.
    std::string record(static_cast<size_t>(m_nWidth) * 5 + 11, ' ');
    // Skipped rows are counted too, so a gap in the numbers matches a '0' flag in the header.
    std::snprintf(text, sizeof text, "%06d%03d", code, k + 1);
    CopyTextField(&record[0], text, 9);
    const int r = m_nHeight - 1 - k;
    for (int col = 0; col < m_nWidth; ++col) {
      const int32_t cell = Cell(col, r);
      // Cell 12347 at factor 0.01 is 123.47 m and is written as 01235.
      std::snprintf(text, sizeof text, "%05d", HMeshIsMarker(cell) ? -9999 : HxRound(cell * m_fHeightFactor * 10));
      CopyTextField(&record[9 + 5 * static_cast<size_t>(col)], text, 5);
    }
    record[record.size() - 2] = '\r';
    record[record.size() - 1] = '\n';
    records += record;
  }
  uselocale(old);
  try {
    file->Write(header.data(), static_cast<unsigned>(header.size()));
    if (!records.empty()) file->Write(records.data(), static_cast<unsigned>(records.size()));
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}
