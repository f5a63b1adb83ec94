// Circle cells between their 492-byte in-memory form and the 480-byte (and
// older 452-byte) stored forms. Pen and brush are kept in a cell with the
// in-memory layout packed at 4 bytes: the file forms replace each 8-byte
// pointer slot by a 4-byte presence flag, which is always 0 for a cell.
#include "db/io/KvtDbFileCircle.h"

#include <cstring>

#include "db/KvtDbFieldDefs.h"
#include "db/io/KvtDbFileParts.h"
#include "doc/BlockFile.h"
#include "util/HxFileBase.h"

namespace {

// Offsets in the cell: the pen at 4 (268 bytes), the brush at 272 (192 bytes),
// the double at 464, the int32 at 472 and 16 bytes at 476.
constexpr int kCellPen = 4, kCellBrush = 272, kCellDouble = 464, kCellInt = 472, kCellTail = 476;
// Offsets in the 480-byte record: the pen at 4 (260), the brush at 264 (188).
constexpr int kFilePen = 4, kFileBrush = 264, kFileDouble = 452, kFileInt = 460, kFileTail = 464;

struct Span {
  int cell, file, bytes;
};
// Pen: bytes 0-207 alike; the pattern-bitmap slot (cell 208, 8 bytes) is the
// flag at 208; the scale control 216 -> 212; the vector-symbol slot (cell
// 228) is the flag at 224; 236-267 -> 228-259 (the last 4 cell bytes are never stored).
constexpr Span kPen[] = {{0, 0, 208}, {216, 212, 12}, {236, 228, 28}};
// Brush: bytes 0-171 alike; the image slot (cell 172, 8 bytes) is the flag at
// 172; the scale control 180 -> 176.
constexpr Span kBrush[] = {{0, 0, 172}, {180, 176, 12}};

template <size_t N>
void ToFile(const Span (&spans)[N], const uint8_t* cell, uint8_t* file) {
  for (const Span& s : spans) std::memcpy(file + s.file, cell + s.cell, static_cast<size_t>(s.bytes));
}
template <size_t N>
void ToCell(const Span (&spans)[N], const uint8_t* file, uint8_t* cell) {
  for (const Span& s : spans) std::memcpy(cell + s.cell, file + s.file, static_cast<size_t>(s.bytes));
}

}  // namespace

void CircleCellToFile(const uint8_t* cell, uint8_t* r) {
  std::memset(r, 0, kCircleFileSize);
  RecPut<int32_t>(r, 0, RecGet<int32_t>(cell, 0) == kCircleSize ? kCircleFileSize : 0);
  ToFile(kPen, cell + kCellPen, r + kFilePen);
  ToFile(kBrush, cell + kCellBrush, r + kFileBrush);
  std::memcpy(r + kFileDouble, cell + kCellDouble, 8);
  std::memcpy(r + kFileInt, cell + kCellInt, 4);
  std::memcpy(r + kFileTail, cell + kCellTail, 16);
}

void CircleFileToCell(const uint8_t* r, uint8_t* cell) {
  std::memset(cell, 0, kCircleSize);
  RecPut<int32_t>(cell, 0, RecGet<int32_t>(r, 0) == kCircleFileSize ? kCircleSize : 0);
  ToCell(kPen, r + kFilePen, cell + kCellPen);
  ToCell(kBrush, r + kFileBrush, cell + kCellBrush);
  std::memcpy(cell + kCellDouble, r + kFileDouble, 8);
  std::memcpy(cell + kCellInt, r + kFileInt, 4);
  std::memcpy(cell + kCellTail, r + kFileTail, 16);
}

void CircleV6ToCell(const uint8_t* r, uint8_t* cell) {
  std::memset(cell, 0, kCircleSize);
  if (RecGet<int32_t>(r, 0) != 452) return;
  RecPut<int32_t>(cell, 0, kCircleSize);
  const uint8_t* pen = r + 4;
  uint8_t* cpen = cell + kCellPen;
  std::memcpy(cpen, pen, 128);
  cpen[127] = cpen[126] = 0;  // the caption ends inside its field
  std::memcpy(cpen + 128, pen + 128, 24);
  cpen[152] = pen[152], cpen[153] = pen[153], cpen[155] = pen[155];
  std::memcpy(cpen + 156, pen + 156, 48);
  std::memcpy(cpen + 204, pen + 204, 4);
  std::memcpy(cpen + 216, pen + 216, 12);
  const uint8_t* brush = r + 232;
  uint8_t* cbrush = cell + kCellBrush;
  std::memcpy(cbrush, brush, 128);
  cbrush[127] = cbrush[126] = 0;
  for (int at : {128, 132, 136, 140, 144, 152, 160, 168}) std::memcpy(cbrush + at, brush + at, 4);
  std::memcpy(cbrush + 148, brush + 148, 4);
  cbrush[164] = brush[164], cbrush[165] = brush[165], cbrush[166] = brush[166];
  std::memcpy(cbrush + 180, brush + 180, 12);
  std::memcpy(cell + kCellDouble, r + 424, 8);
  std::memcpy(cell + kCellInt, r + 432, 4);
}

int WriteCellRecord(CFile* file, const void* cell) {
  uint8_t r[kCircleFileSize];
  CircleCellToFile(static_cast<const uint8_t*>(cell), r);
  try {
    file->Write(r, sizeof r);
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

int ReadCellRecord(CFile* file, void* cell) {
  uint8_t r[kCircleFileSize];
  if (!DocReadExact(file, r, sizeof r)) return 0;
  CircleFileToCell(r, static_cast<uint8_t*>(cell));
  return 1;
}

int ProbeRawCells(CFile* file, int n) {
  const uint64_t at = file->GetPosition();
  int found = 0;
  uint8_t cell[kCircleSize];
  for (int i = 0; i < n && !found; ++i) {
    if (!DocReadExact(file, cell, sizeof cell)) break;
    found = RecGet<int32_t>(cell, 0) == kCircleSize;
  }
  file->Seek(static_cast<int64_t>(at), CFile::begin);
  return found;
}
