// The survey's 10 m and 5 m grids: the size, extent and row flags come from a
// header CSV beside the data file (a label and a value a line, or one line of
// values); the data file holds one line of five-byte decimetre fields a row.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "elev/HMeshTextLines.h"
#include "elev/KvtGsiMesh.h"
#include "util/HxCLocale.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"

namespace {

std::string GsiItemAscii(const std::vector<std::u16string>& items, size_t i) {
  std::string s;
  if (i < items.size())
    for (char16_t ch : items[i]) s += ch < 0x80 ? static_cast<char>(ch) : ' ';
  return s;
}

long long GsiItemInt(const std::vector<std::u16string>& items, size_t i) {
  return std::strtoll(GsiItemAscii(items, i).c_str(), nullptr, 10);
}

double GsiItemDouble(const std::vector<std::u16string>& items, size_t i) {
  return strtod_l(GsiItemAscii(items, i).c_str(), nullptr, HxCLocale());
}

// Degrees, minutes and seconds of three items.
double GsiItemDegrees(const std::vector<std::u16string>& items, size_t i) {
  return GsiItemDouble(items, i) + GsiItemDouble(items, i + 1) / 60 + GsiItemDouble(items, i + 2) / 3600;
}

uint64_t GsiFileLength(CFile* file) {
  try {
    return file->GetLength();
  } catch (const CFileException&) {
    return 0;
  }
}

// A grid of width x height that the two files could describe: within the
// cell cap, every row a flag in the header or a line of the data, every
// column five bytes of a data line.
bool GsiGridFits(long long width, long long height, CFile* header, CFile* data) {
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  const uint64_t dataBytes = GsiFileLength(data), headerBytes = GsiFileLength(header);
  if (static_cast<uint64_t>(width) > dataBytes / 5 + 1) return false;
  if (static_cast<uint64_t>(height) > headerBytes / 2 + dataBytes / 10 + 1) return false;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kHMeshMaxCells;
}

// The five-byte field of column c at `at` in the line: absent when the line
// ends before it, no data for -9999.
int32_t GsiLineField(std::string_view line, size_t at) {
  if (at >= line.size()) return kHMeshAbsent;
  const int32_t v = HxParseIntA(line.data() + at, static_cast<int>(std::min<size_t>(5, line.size() - at)));
  return v == -9999 ? kHMeshNoData : v;
}

// The first of the candidate header paths that opens.
CFile* GsiOpenHeader(CFile* data, const std::vector<const char16_t*>& forms) {
  const std::u16string path = data ? data->GetFilePath() : std::u16string();
  if (path.empty()) return nullptr;
  HxPathParts parts(path.c_str());
  for (const char16_t* form : forms) {
    const std::u16string candidate = HxFormat(HxRuntimeFormat(form), parts.Drive(), parts.Folder(), parts.Name());
    if (CFile* file = HxOpenReadFile(candidate.c_str())) return file;
  }
  return nullptr;
}

}  // namespace

int ReadGsiHeaderCsv(CFile* header, std::vector<std::u16string>& items) {
  items.assign(1, std::u16string());
  if (!header) return 0;
  std::string text;
  if (!HMeshReadAllText(header, &text)) return 0;
  auto wide = [](const std::string& field) {
    std::u16string out;
    if (!field.empty()) HxNarrowToCStringN(field.data(), static_cast<int>(field.size()), out);
    return out;
  };
  const std::vector<std::string_view> lines = HMeshSplitLines(text);
  for (std::string_view line : lines) {
    const std::vector<std::string> fields = HMeshCsvFields(line);
    items.push_back(fields.size() > 1 ? wide(fields[1]) : std::u16string());
  }
  if (items.size() >= 20) return 1;
  items.assign(1, std::u16string());
  if (!lines.empty())
    for (const std::string& field : HMeshCsvFields(lines[0])) items.push_back(wide(field));
  return 2;
}

int KvtGsiMesh::ReadWithHeader(CFile*, CFile*) { return 0; }

int KvtGsiMesh::ReadHeaderAndData(const std::u16string& headerPath, const std::u16string& dataPath) {
  std::unique_ptr<CFile> header(HxOpenReadFile(headerPath.c_str()));
  std::unique_ptr<CFile> data(HxOpenReadFile(dataPath.c_str()));
  return header && data ? ReadWithHeader(header.get(), data.get()) : 0;
}

// ---- 10 m grids -------------------------------------------------------------------------

KvtGsiMesh10::KvtGsiMesh10() {
  m_fUPP = 10.0;
  m_nCoordType = 2;
  m_nJgd = 0;
  m_bTitleIsSheetName = true;
}

int KvtGsiMesh10::ReadFile(CFile* file) {
  std::unique_ptr<CFile> header(
      GsiOpenHeader(file, {u"%s%s%s.csv", u"%s%s..\\HEADER\\%s.csv", u"%s%s..\\旧ヘッダ\\%s.csv"}));
  return header ? ReadWithHeader(header.get(), file) : 0;
}

int KvtGsiMesh10::ReadWithHeader(CFile* header, CFile* data) {
  std::vector<std::u16string> items;
  if (!ReadGsiHeaderCsv(header, items) || items.size() < 20) return 0;
  const long long width = GsiItemInt(items, 5), height = GsiItemInt(items, 6);
  if (!GsiGridFits(width, height, header, data)) return 0;
  std::string text;
  if (!HMeshReadAllText(data, &text)) return 0;
  if (!AllocCells(static_cast<int>(width), static_cast<int>(height), false)) return 0;
  m_Extent = _FRECT(GsiItemDegrees(items, 10), GsiItemDegrees(items, 7), GsiItemDegrees(items, 16),
                    GsiItemDegrees(items, 13));
  SheetName = items[19];
  m_fUPP = 10.0;
  std::fill(m_pCells.get(), m_pCells.get() + width * height, kHMeshAbsent);
  const std::vector<std::string_view> lines = HMeshSplitLines(text);
  size_t next = 0;
  for (int r = 0; r < m_nHeight && next < lines.size(); ++r) {
    // A row without a flag in the header is absent.
    if (GsiItemInt(items, 28 + static_cast<size_t>(r)) == 0) continue;
    const std::string_view line = lines[next++];
    int32_t* row = m_pCells.get() + static_cast<size_t>(m_nHeight - 1 - r) * m_nWidth;
    for (int c = 0; c < m_nWidth; ++c) row[c] = GsiLineField(line, 10 + 5 * static_cast<size_t>(c));
  }
  UpdateMinMax();
  return 1;
}

// ---- 5 m grids --------------------------------------------------------------------------

KvtGsiMesh5::KvtGsiMesh5() {
  m_fUPP = 5.0;
  m_nCoordType = 1;
  m_nJgd = 1;
  m_bTitleIsSheetName = true;
  AllocCells(400, 300);
}

int KvtGsiMesh5::ReadFile(CFile* file) {
  std::unique_ptr<CFile> header(GsiOpenHeader(file, {u"%s%s%s.csv", u"%s%s..\\Header\\%s.csv"}));
  return header ? ReadWithHeader(header.get(), file) : 0;
}

int KvtGsiMesh5::ReadWithHeader(CFile* header, CFile* data) {
  std::vector<std::u16string> items;
  const int form = ReadGsiHeaderCsv(header, items);
  if (!form || items.size() < 20) return 0;
  const long long width = GsiItemInt(items, 3), height = GsiItemInt(items, 4);
  const double cellX = GsiItemDouble(items, 5), cellY = GsiItemDouble(items, 6);
  if (cellX != cellY || !(cellX > 0) || cellX > 1000) return 0;
  if (!GsiGridFits(width, height, header, data)) return 0;
  std::string text;
  if (!HMeshReadAllText(data, &text)) return 0;
  if (!AllocCells(static_cast<int>(width), static_cast<int>(height), false)) return 0;
  m_fUPP = cellX;
  SheetName = items.size() > 15 ? items[15] : std::u16string();
  m_nKei = static_cast<int>(std::clamp<long long>(GsiItemInt(items, 17), 0, 19));
  m_Extent = _FRECT(GsiItemDouble(items, 19) / 100, GsiItemDouble(items, 18) / 100, GsiItemDouble(items, 21) / 100,
                    GsiItemDouble(items, 20) / 100);
  std::fill(m_pCells.get(), m_pCells.get() + width * height, kHMeshAbsent);
  const std::vector<std::string_view> lines = HMeshSplitLines(text);
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    int gridRow;
    size_t first;
    if (form == 1) {
      // The row number (1 the northern row) at bytes 6 to 9.
      const int number = line.size() > 6 ? HxParseIntA(line.data() + 6, static_cast<int>(std::min<size_t>(4, line.size() - 6))) : 0;
      if (number < 1 || number > m_nHeight) continue;
      gridRow = m_nHeight - number;
      first = 10;
    } else {
      // One line a row from the southern row; the row's flag may drop it.
      if (k >= static_cast<size_t>(m_nHeight)) break;
      if (items.size() > 23 + k && GsiItemInt(items, 23 + k) <= 0) continue;
      gridRow = static_cast<int>(k);
      first = 0;
    }
    int32_t* row = m_pCells.get() + static_cast<size_t>(gridRow) * m_nWidth;
    for (int c = 0; c < m_nWidth; ++c) row[c] = GsiLineField(line, first + 5 * static_cast<size_t>(c));
  }
  UpdateMinMax();
  return 1;
}
