// Conversions of the legacy and oldest table forms' cells (their layouts
// are those the two older writers used) and their narrow texts.
#include "db/KvtDbOldValues.h"

#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbFileCircle.h"
#include "db/KvtDbFileParts.h"
#include "doc/BlockFile.h"
#include "render/style/StyleFileRecords.h"
#include "render/style/StyleRecords.h"
#include "util/HxCodePage.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"

namespace {

const uint8_t* B(const void* p) { return static_cast<const uint8_t*>(p); }
uint8_t* B(void* p) { return static_cast<uint8_t*>(p); }

// Offsets and count are bytes, and both buffers must be long enough for them. The two ranges must
// not overlap, since memcpy does not allow it.
void Copy(void* dst, int to, const void* src, int from, int bytes) { std::memcpy(B(dst) + to, B(src) + from, static_cast<size_t>(bytes)); }

// Head of a converted record: `size` when the legacy head is `legacySize`, else 0.
void Head(void* cell, const void* legacy, int legacySize, int size) {
  // A head of another size does not stop the conversion: the record gets size 0 while the calling
  // converter goes on copying its other parts. Circle alone tests the head itself and returns.
  RecPut<int32_t>(cell, 0, RecGet<int32_t>(legacy, 0) == legacySize ? size : 0);
}

void FontFace(void* cell, const void* legacy) {  // 68 -> 108
  Head(cell, legacy, 68, kFontFaceSize);
  Copy(cell, 4, legacy, 4, 4);
  // The name record fills the rest of both forms: 68 - 8 = 60 bytes in and 108 - 16 = 92 bytes
  // out, the sizes of LOGFONTA and LOGFONTW. Cell bytes 8 to 15 are not written.
  HxWidenNameRecord(B(legacy) + 8, B(cell) + 16);
}

void TextSize(void* cell, const void* legacy) {  // 32 -> 40
  Head(cell, legacy, 32, kTextSizeSize);
  Copy(cell, 4, legacy, 4, 4);
  Copy(cell, 16, legacy, 8, 24);
}

void TextBox(void* cell, const void* legacy) {  // 68 -> 104
  Head(cell, legacy, 68, kTextBoxSize);
  Copy(cell, 4, legacy, 4, 24);
  // No legacy value stands behind this int; the legacy bytes at 28 go to 36 instead.
  RecPut<int32_t>(cell, 28, 1);
  // Each entry is legacy offset, cell offset, byte count: {28, 36, 4} moves four bytes from 28 to
  // 36. Cell bytes that no entry names, such as 32 to 35, keep what the caller put there.
  const int moves[][3] = {{28, 36, 4}, {32, 52, 4}, {36, 64, 4}, {40, 68, 4}, {44, 72, 4},
                          {48, 76, 1}, {49, 77, 1}, {52, 80, 4}, {56, 84, 1}};
  for (const auto& m : moves) Copy(cell, m[1], legacy, m[0], m[2]);
}

// Three 28-byte blocks, 28 bytes apart in the legacy form (4, 32, 60), are spread to 40 bytes
// apart (4, 44, 84). Legacy bytes 88 to 103 are not carried over.
void ArcArrow(void* cell, const void* legacy) {  // 104 -> 140
  Head(cell, legacy, 104, kArcArrowSize);
  Copy(cell, 4, legacy, 4, 28);
  Copy(cell, 44, legacy, 32, 28);
  Copy(cell, 84, legacy, 60, 28);
}

// The nested records grow, so everything behind them shifts: the font at 16 ends at 84 in the
// legacy form but at 124 in the cell. Each nested converter checks its own head as well.
void TextAttrib(void* cell, const void* legacy) {  // 232 -> 316
  Head(cell, legacy, 232, kTextAttribSize);
  Copy(cell, 8, legacy, 8, 4);
  FontFace(B(cell) + 16, B(legacy) + 16);
  Copy(cell, 124, legacy, 84, 4);
  TextSize(B(cell) + 128, B(legacy) + 88);
  TextBox(B(cell) + 168, B(legacy) + 120);
  Copy(cell, 272, legacy, 188, 12);
  Copy(cell, 284, legacy, 200, 8);
  Copy(cell, 292, legacy, 208, 4);
  Copy(cell, 296, legacy, 212, 1);
}

// The legacy cell's pen (164 bytes at 4) and brush (at 168) are converted
// and the cell is made from their stored forms, with the double and the int.
void Circle(void* cell, const void* legacy) {  // 328 -> 492
  // A wrong size leaves the whole cell as the caller prepared it.
  if (RecGet<int32_t>(legacy, 0) != 328) return;
  uint8_t record[kCircleFileSize] = {};
  RecPut<int32_t>(record, 0, kCircleFileSize);
  _ARCPEN pen;
  ArcPenFromLegacy(B(legacy) + 4, pen);
  _ARCPENFILE storedPen;
  ArcPenToFile(pen, storedPen);
  std::memcpy(record + 4, &storedPen, sizeof storedPen);
  _POLBRUSH brush;
  PolBrushFromLegacy(B(legacy) + 168, brush);
  _POLBRUSHFILE storedBrush;
  PolBrushToFile(brush, storedBrush);
  std::memcpy(record + 264, &storedBrush, sizeof storedBrush);
  Copy(record, 452, legacy, 296, 8);
  Copy(record, 460, legacy, 304, 4);
  CircleFileToCell(record, B(cell));
}

}  // namespace

// Writes just the bytes for which the legacy form has data, so the caller must clear the cell
// first, as ReadOldest does.
void ConvertLegacyValue(int storageClass, void* cell, const void* legacy) {
  switch (storageClass) {
    case 3: case 4: case 6: case 16: case 21: case 23: Copy(cell, 0, legacy, 0, 8); break;
    case 5: case 14: Copy(cell, 0, legacy, 0, 1); break;
    // Nothing is carried over for these classes.
    case 7: case 8: case 9: case 10: break;
    case 11: FontFace(cell, legacy); break;
    case 13: TextSize(cell, legacy); break;
    case 17: Circle(cell, legacy); break;
    case 18: ArcArrow(cell, legacy); break;
    case 22: case 26: TextBox(cell, legacy); break;
    case 24: Copy(cell, 0, legacy, 0, 12); break;
    case 25: TextAttrib(cell, legacy); break;
    default:
      // Classes up to 26 without a case of their own, such as 1 or 12, are plain four-byte values;
      // above 26 the cell stays untouched.
      if (storageClass <= 26) Copy(cell, 0, legacy, 0, 4);
      break;
  }
}

// Classes 17 and 18 are first rebuilt as legacy cells; the others already have the legacy layout
// and pass straight through.
void ConvertOldestValue(int storageClass, void* cell, const void* oldest) {
  if (storageClass == 17) {
    uint8_t legacy[328] = {};
    // A head of 0 makes Circle return without touching the cell.
    RecPut<int32_t>(legacy, 0, RecGet<int32_t>(oldest, 0) == kOldestCircleSize ? 328 : 0);
    Copy(legacy, 4, oldest, 4, 164);
    Copy(legacy, 168, oldest, 168, 112);
    // The legacy brush is 8 bytes longer, which moves the double from 288 to 296 and the int from
    // 296 to 304. Its float at 116 is not among the copied bytes and would stay 0 without this
    // line.
    RecPut<float>(legacy, 168 + 116, 1.0f);
    Copy(legacy, 296, oldest, 288, 8);
    Copy(legacy, 304, oldest, 296, 4);
    ConvertLegacyValue(storageClass, cell, legacy);
    return;
  }
  if (storageClass == 18) {
    uint8_t legacy[104];
    std::memcpy(legacy, oldest, sizeof legacy);
    // Must precede the loop: a value of 200 becomes 0 here, and then the float at 40 is cleared
    // too.
    RecPut<int32_t>(legacy, 32, RecGet<int32_t>(legacy, 32) % 100);
    for (int at : {4, 32, 60})
      if (RecGet<int32_t>(legacy, at) == 0) RecPut<float>(legacy, at + 8, 0.0f);
    ConvertLegacyValue(storageClass, cell, legacy);
    return;
  }
  ConvertLegacyValue(storageClass, cell, oldest);
}

// The text ends at the first zero byte or after `count` bytes, so a field filled to its full width
// needs no terminator.
std::u16string OldNarrowText(const void* bytes, size_t count) {
  const char* p = static_cast<const char*>(bytes);
  return HxToWString(std::string_view(p, strnlen(p, count)), HxNarrowCodePageInUse());
}

std::u16string OldReadNarrowText(CFile* file, int64_t position, int64_t count) {
  // Empty also stands for a failed seek or a short read, so callers cannot tell these from an
  // absent text.
  if (count <= 0 || !DocSeekBlock(file, 0, position, static_cast<uint64_t>(count))) return {};
  std::vector<char> text(static_cast<size_t>(count));
  if (!DocReadExact(file, text.data(), text.size())) return {};
  return OldNarrowText(text.data(), text.size());
}

int OldReadDaoBlock(CFile* file, KvtDb& t, int64_t position, int64_t length) {
  // 14 is the 8-byte head plus the terminators of six empty texts; the block must be longer than
  // that.
  if (length <= 14 || !DocSeekBlock(file, 0, position, static_cast<uint64_t>(length))) return 0;
  std::vector<char> block(static_cast<size_t>(length));
  if (!DocReadExact(file, block.data(), block.size()) || RecGet<int32_t>(block.data(), 0) != 56) return 0;
  KvtDbDaoLink l;
  l.Mode = RecGet<int32_t>(block.data(), 4);
  std::u16string* texts[] = {&l.Title, &l.Path, &l.Connect, &l.SQL, &l.TableName, &l.QueryName};
  size_t at = 8;
  for (std::u16string* text : texts) {
    if (at >= block.size()) break;
    *text = OldNarrowText(block.data() + at, block.size() - at);
    // Steps over the text and its zero: "AB" at 8 puts the next text at 11. An unterminated last
    // text puts `at` past the end, which stops the loop and leaves the remaining texts empty.
    at += strnlen(block.data() + at, block.size() - at) + 1;
  }
  // The table is changed only after the whole block has been read, so a return of 0 leaves its
  // link as it was.
  t.GetDaoLink() = l;
  t.SetLinkDefined(1);
  t.SetLinkActive(1);
  return 1;
}

bool OldRowCountFits(int64_t rows, uint64_t cellBytes, uint64_t fileBytes) {
  constexpr int64_t kRowsWithoutColumns = 16 * 1024 * 1024;
  // Leaves room to add up to 1024 to an accepted count without overflowing an int.
  if (rows < 0 || rows > INT32_MAX - 1024) return false;
  if (cellBytes == 0) return rows <= kRowsWithoutColumns;
  // Dividing avoids the overflow that rows * cellBytes could give: 1000 file bytes with 8-byte
  // cells allow 125 rows.
  return static_cast<uint64_t>(rows) <= fileBytes / cellBytes;
}
