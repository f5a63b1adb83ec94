// The survey's grid-square record files: a header record with the code, the
// sheet name and a flag a row, then a record of decimetre heights for every
// row the header marks present, northern row first.
#include "elev/KvtGsiMesh.h"

#include <memory>
#include <string>
#include <vector>

#include "coord/MeshCode.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"

namespace {

constexpr int kGsiHeaderRecord = 1011;

// Five characters just hold -9999, the mark for no data; other values stay in decimetres.
int32_t GsiHeightField(const char* field) {
  const int32_t v = HxParseIntA(field, 5);
  return v == -9999 ? kHMeshNoData : v;
}

// Reads exactly n bytes; false at the end of the file or on a read error.
bool GsiReadExact(CFile* file, char* buffer, unsigned n) {
  try {
    return file->Read(buffer, n) == n;
  } catch (const CFileException&) {
    return false;
  }
}

}  // namespace

std::u16string GsiFieldText(const char* bytes, int length) {
  int n = 0;
  while (n < length && bytes[n]) ++n;
  // Both kinds of blank may alternate, so the loop runs until neither is at the end. The cast
  // matters where char is signed, as 0x81 would be negative there.
  for (;;) {
    if (n > 0 && bytes[n - 1] == ' ') {
      --n;
    } else if (n > 1 && static_cast<unsigned char>(bytes[n - 2]) == 0x81 && bytes[n - 1] == 0x40) {
      n -= 2;  // a full-width blank
    } else {
      break;
    }
  }
  std::u16string out;
  if (n > 0) HxNarrowToCStringN(bytes, n, out);
  return out;
}

KvtGsiMesh::KvtGsiMesh() { m_fHeightFactor = 0.1; }

int KvtGsiMesh::ReadFile(CFile*) { return 0; }

int KvtGsiMesh::Load(const std::u16string& path) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  const int result = ReadFile(file.get());
  file.reset();
  // The title is set even when reading failed, from whatever code and name are held by then.
  m_strTitle = m_bTitleIsSheetName ? SheetName : HxFormat(u"%d %s", MeshCode, SheetName.c_str());
  return result;
}

int KvtGsiMesh::ReadRecordFile(CFile* file, int columns, int digits, int lowest, int highest, int recordSize) {
  if (!file) return 0;
  char header[kGsiHeaderRecord];
  if (!GsiReadExact(file, header, kGsiHeaderRecord)) return 0;
  try {
    // The header may be 1010 or 1011 bytes long. When its LF is already at 1009, the byte read too
    // many belongs to the first data record, so the file steps back to 1010.
    if (header[1009] == '\n')
      file->Seek(1010, CFile::begin);
    else if (header[1010] != '\n')
      return 0;
  } catch (const CFileException&) {
    return 0;
  }
  const int code = HxParseIntA(header, digits);
  if (code < lowest || code > highest) return 0;
  MeshCode = code;
  _FRECT extent;
  if (MeshCodeToRect(code, extent)) m_Extent = extent;
  m_nCoordType = 2;
  SheetName = GsiFieldText(header + 58, 20);
  // Cells that already have the right size are reused, such as those from the constructors.
  if ((m_nWidth != columns || m_nHeight != columns || !m_pCells) && !AllocCells(columns, columns, false)) return 0;
  std::vector<char> record(static_cast<size_t>(recordSize));
  int result = 1;
  for (int r = 0; r < columns && result; ++r) {
    // Records run from north to south but row 0 is the southern one: with 200 columns, record 0
    // goes to row 199.
    int32_t* row = m_pCells.get() + static_cast<size_t>(columns - 1 - r) * columns;
    // An unmarked row has no record in the file, so nothing may be read for it, or all later rows
    // would shift.
    if (header[225 + r] != '1') {
      for (int c = 0; c < columns; ++c) row[c] = kHMeshAbsent;
      continue;
    }
    // A last byte other than LF means the records are out of step, and reading stops.
    if (!GsiReadExact(file, record.data(), static_cast<unsigned>(recordSize)) || record.back() != '\n') {
      result = 0;
      break;
    }
    for (int c = 0; c < columns; ++c) row[c] = GsiHeightField(record.data() + 9 + 5 * c);
  }
  if (result) UpdateMinMax();
  return result;
}

KvtGsiMesh50::KvtGsiMesh50() {
  m_fUPP = 50.0;
  m_nCoordType = 2;
  AllocCells(200, 200);
}

// The record size is 9 leading bytes, 200 fields of 5 and 2 bytes of line end: 1011. The other
// grids follow suit, with 1611 for 320 columns and 411 for 80.
int KvtGsiMesh50::ReadFile(CFile* file) { return ReadRecordFile(file, 200, 6, 300000, 699999, 1011); }

KvtGsiMesh250::KvtGsiMesh250() {
  m_fUPP = 250.0;
  m_nCoordType = 2;
  AllocCells(320, 320);
}

int KvtGsiMesh250::ReadFile(CFile* file) { return ReadRecordFile(file, 320, 4, 3000, 6999, 1611); }

KvtGsiMesh1000::KvtGsiMesh1000() {
  m_fUPP = 1000.0;
  m_nCoordType = 2;
  AllocCells(80, 80);
}

int KvtGsiMesh1000::ReadFile(CFile* file) { return ReadRecordFile(file, 80, 4, 3000, 6999, 411); }
