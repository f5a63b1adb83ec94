// Conversions of the legacy and oldest table forms' cells (their layouts
// are those the two older writers used) and their narrow texts.
#include "db/io/KvtDbOldValues.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldDefs.h"
#include "db/io/KvtDbFileCircle.h"
#include "db/io/KvtDbFileParts.h"
#include "db/KvtDbValueRecords.h"
#include "doc/BlockFile.h"
#include "style/StyleFileRecords.h"
#include "style/StyleRecords.h"
#include "util/HxCodePage.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"

namespace {

const uint8_t* B(const void* p) { return static_cast<const uint8_t*>(p); }
uint8_t* B(void* p) { return static_cast<uint8_t*>(p); }

void Copy(void* dst, int to, const void* src, int from, int bytes) { std::memcpy(B(dst) + to, B(src) + from, static_cast<size_t>(bytes)); }

// The legacy forms of the record-valued types (narrow font names, no second
// to fourth leader point, shorter arrow parts).
#pragma pack(push, 4)
struct LegacyFontFace {  // 68 bytes
  int32_t Size;
  uint32_t Color;
  uint8_t Font[HX_NAME_RECORD_NARROW];  // a LOGFONTA
};
// Two integers and three doubles fill the 32 bytes without gaps, so the copies are read as they
// lie in the file.
struct LegacyTextSize {  // 32 bytes
  int32_t Size;
  int32_t F;
  double H;
  double W;
  double P;
};
struct LegacyTextBox {  // 68 bytes
  int32_t Size;
  uint8_t Frame[24];  // FrameKind to Frame24 of KvtTextBoxRecord
  float X1;
  float Y1;
  uint32_t LeaderStyle;
  uint32_t LeaderColor;
  float LeaderWidth;
  uint8_t NotScaled[2];  // the low two bytes of KvtTextBoxRecord::NotScaled
  uint8_t Reserved50[2];
  float Margin;
  uint8_t Flag56;
  uint8_t Reserved57[11];
};
// The parts start at offsets 4, 32 and 60. ConvertOldestValue uses these numbers directly, so the
// layout must not shift.
struct LegacyArcArrow {  // 104 bytes
  int32_t Size;
  uint8_t Parts[3][28];  // the first 28 bytes of each 40-byte arrow part
  uint8_t Reserved88[16];
};
struct LegacyTextAttrib {  // 232 bytes
  int32_t Size;
  uint8_t Reserved4[4];
  int32_t FieldIndex;
  uint8_t Reserved12[4];
  LegacyFontFace Font;
  uint32_t Color;
  LegacyTextSize TextSize;
  LegacyTextBox TextBox;
  ScaleDispControl ScaleCtrl;
  double Rotation;
  int32_t TextAlign;
  uint8_t Mask;
  uint8_t Reserved213[19];
};
#pragma pack(pop)
static_assert(sizeof(LegacyFontFace) == 68 && sizeof(LegacyTextSize) == 32 && sizeof(LegacyTextBox) == 68);
static_assert(offsetof(LegacyTextBox, X1) == 28 && offsetof(LegacyTextBox, NotScaled) == 48);
static_assert(offsetof(LegacyTextBox, Margin) == 52 && offsetof(LegacyTextBox, Flag56) == 56);
static_assert(sizeof(LegacyArcArrow) == 104 && sizeof(LegacyTextAttrib) == 232);
static_assert(offsetof(LegacyTextAttrib, Color) == 84 && offsetof(LegacyTextAttrib, TextSize) == 88);
static_assert(offsetof(LegacyTextAttrib, TextBox) == 120 && offsetof(LegacyTextAttrib, ScaleCtrl) == 188);
static_assert(offsetof(LegacyTextAttrib, Rotation) == 200 && offsetof(LegacyTextAttrib, TextAlign) == 208);
static_assert(offsetof(LegacyTextAttrib, Mask) == 212);

// The converters update the record in the cell: bytes the legacy form does
// not hold keep what the cell had. The head becomes the current size when
// the legacy head is the legacy size, else 0.
template <typename Legacy>
int32_t ConvertedHead(const Legacy& legacy, int32_t size) {
  // A legacy font face with Size 68 gets the current size; one with Size 0 or 70 gets 0, though
  // its other members are still converted.
  return legacy.Size == static_cast<int32_t>(sizeof(Legacy)) ? size : 0;
}

void FontFace(KvtFontFaceRecord& c, const LegacyFontFace& l) {
  c.Size = ConvertedHead(l, kFontFaceSize);
  c.Color = l.Color;
  HxWidenNameRecord(l.Font, &c.Font);
}

void TextSize(KvtTextSizeRecord& c, const LegacyTextSize& l) {
  c.Size = ConvertedHead(l, kTextSizeSize);
  c.F = l.F;
  c.H = l.H, c.W = l.W, c.P = l.P;
}

// The frame members lie in the same order in both forms and are copied as one run of 24 bytes.
void TextBox(KvtTextBoxRecord& c, const LegacyTextBox& l) {
  c.Size = ConvertedHead(l, kTextBoxSize);
  std::memcpy(reinterpret_cast<uint8_t*>(&c) + offsetof(KvtTextBoxRecord, FrameKind), l.Frame, sizeof l.Frame);
  // The single leader point of the legacy form goes to index 1 of the point arrays; index 0 keeps
  // what the cell had.
  c.PointCount = 1;
  c.X[1] = l.X1;
  c.Y[1] = l.Y1;
  c.LeaderStyle = l.LeaderStyle;
  c.LeaderColor = l.LeaderColor;
  c.LeaderWidth = l.LeaderWidth;
  // Two bytes go into the low half of the wider member, and its upper bytes stay as they were.
  std::memcpy(&c.NotScaled, l.NotScaled, sizeof l.NotScaled);
  c.Margin = l.Margin;
  c.Flag84 = l.Flag56;
}

void ArcArrow(void* cell, const void* legacy) {  // 104 -> 140
  const auto l = ValueRecordAt<LegacyArcArrow>(legacy);
  RecPut<int32_t>(cell, 0, ConvertedHead(l, kArcArrowSize));
  // The last 12 bytes of each 40-byte part have no legacy source and keep the cell's content. The
  // current parts lie further apart, so the three are copied one by one.
  for (int k = 0; k < 3; ++k)
    std::memcpy(B(cell) + kArcArrowPartOffset + kArcArrowPartStride * k, l.Parts[k], sizeof l.Parts[k]);
}

// The nested font, text size and text box have heads of their own, each checked apart from the
// outer one.
void TextAttrib(KvtTextAttribRecord& c, const LegacyTextAttrib& l) {
  c.Size = ConvertedHead(l, kTextAttribSize);
  c.FieldIndex = l.FieldIndex;
  FontFace(c.Font, l.Font);
  c.Color = l.Color;
  TextSize(c.TextSize, l.TextSize);
  TextBox(c.TextBox, l.TextBox);
  c.ScaleCtrl = l.ScaleCtrl;
  c.Rotation = l.Rotation;
  c.TextAlign = l.TextAlign;
  c.Mask = l.Mask;
}

// A cell's record converted from the legacy record in place.
template <typename Current, typename Legacy>
void Convert(void (*convert)(Current&, const Legacy&), void* cell, const void* legacy) {
  // Works on a copy that starts from the cell's present record, then puts it back. This is what
  // keeps the members that a converter doesn't set.
  auto c = ValueRecordAt<Current>(cell);
  convert(c, ValueRecordAt<Legacy>(legacy));
  PutValueRecord(cell, c);
}

// The legacy cell's pen (164 bytes at 4) and brush (at 168) are converted
// and the cell is made from their stored forms, with the double and the int.
void Circle(void* cell, const void* legacy) {  // 328 -> 492
  // With any other head the cell stays as it is.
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
  // The stored pen and brush are longer than the legacy ones, so the double moves from 296 to 452
  // and the integer from 304 to 460.
  Copy(record, 452, legacy, 296, 8);
  Copy(record, 460, legacy, 304, 4);
  CircleFileToCell(record, B(cell));
}

}  // namespace

// The cell must have room for the current form of its class, which for records is larger than the
// legacy one. Classes without a case copy 4 bytes up to 26 and nothing above, so class 2 gets 4
// bytes and class 27 is left alone.
void ConvertLegacyValue(int storageClass, void* cell, const void* legacy) {
  switch (storageClass) {
    case 3: case 4: case 6: case 16: case 21: case 23: Copy(cell, 0, legacy, 0, 8); break;
    case 5: case 14: Copy(cell, 0, legacy, 0, 1); break;
    // Nothing is copied for these classes, and the cell keeps its content.
    case 7: case 8: case 9: case 10: break;
    case 11: Convert(FontFace, cell, legacy); break;
    case 13: Convert(TextSize, cell, legacy); break;
    case 17: Circle(cell, legacy); break;
    case 18: ArcArrow(cell, legacy); break;
    case 22: case 26: Convert(TextBox, cell, legacy); break;
    case 24: Copy(cell, 0, legacy, 0, 12); break;
    case 25: Convert(TextAttrib, cell, legacy); break;
    default:
      if (storageClass <= 26) Copy(cell, 0, legacy, 0, 4);
      break;
  }
}

// Brings an oldest cell into the legacy form first and lets ConvertLegacyValue do the rest.
// Circles and arc arrows are the two classes that differ; the others go straight on.
void ConvertOldestValue(int storageClass, void* cell, const void* oldest) {
  if (storageClass == 17) {
    uint8_t legacy[328] = {};
    // A head of the wrong size becomes 0, which makes Circle leave the cell untouched.
    RecPut<int32_t>(legacy, 0, RecGet<int32_t>(oldest, 0) == kOldestCircleSize ? 328 : 0);
    Copy(legacy, 4, oldest, 4, 164);
    // The oldest brush area is 8 bytes shorter, 168 to 287 against 168 to 295, so the double and
    // the integer behind it move up by 8. The float at 284 is not taken from the oldest cell and
    // is set to 1.
    Copy(legacy, 168, oldest, 168, 112);
    RecPut<float>(legacy, 168 + 116, 1.0f);
    Copy(legacy, 296, oldest, 288, 8);
    Copy(legacy, 304, oldest, 296, 4);
    ConvertLegacyValue(storageClass, cell, legacy);
    return;
  }
  if (storageClass == 18) {
    // The changes are made on a copy, as the input is const.
    uint8_t legacy[104];
    std::memcpy(legacy, oldest, sizeof legacy);
    // Offset 32 is the first integer of the second part, and its last two digits are kept. This
    // must come before the test for 0 below: 200 becomes 0, and then the float at offset 40 is
    // cleared too.
    RecPut<int32_t>(legacy, 32, RecGet<int32_t>(legacy, 32) % 100);
    for (int at : {4, 32, 60})
      if (RecGet<int32_t>(legacy, at) == 0) RecPut<float>(legacy, at + 8, 0.0f);
    ConvertLegacyValue(storageClass, cell, legacy);
    return;
  }
  ConvertLegacyValue(storageClass, cell, oldest);
}

// The length is bounded by count, so a text that fills its cell without a NUL is read whole and
// not beyond.
std::u16string OldNarrowText(const void* bytes, size_t count) {
  const char* p = static_cast<const char*>(bytes);
  return HxToWString(std::string_view(p, strnlen(p, count)), HxNarrowCodePageInUse());
}

// The position counts from the start of the file, so callers add their base first. An empty text
// is returned for a count of 0 or less and for a failed seek or read.
std::u16string OldReadNarrowText(CFile* file, int64_t position, int64_t count) {
  if (count <= 0 || !DocSeekBlock(file, 0, position, static_cast<uint64_t>(count))) return {};
  std::vector<char> text(static_cast<size_t>(count));
  if (!DocReadExact(file, text.data(), text.size())) return {};
  return OldNarrowText(text.data(), text.size());
}

int OldReadDaoBlock(CFile* file, KvtDb& t, int64_t position, int64_t length) {
  // Two integers and the NULs of six empty texts make 14 bytes, so a block must be longer than
  // that to hold any text.
  if (length <= 14 || !DocSeekBlock(file, 0, position, static_cast<uint64_t>(length))) return 0;
  std::vector<char> block(static_cast<size_t>(length));
  if (!DocReadExact(file, block.data(), block.size()) || RecGet<int32_t>(block.data(), 0) != 56) return 0;
  KvtDbDaoLink l;
  l.Mode = RecGet<int32_t>(block.data(), 4);
  std::u16string* texts[] = {&l.Title, &l.Path, &l.Connect, &l.SQL, &l.TableName, &l.QueryName};
  size_t at = 8;
  for (std::u16string* text : texts) {
    // A block that ends early leaves the remaining texts empty. If the last text has no NUL, the
    // step below moves one past the end, and this test stops the loop.
    if (at >= block.size()) break;
    *text = OldNarrowText(block.data() + at, block.size() - at);
    at += strnlen(block.data() + at, block.size() - at) + 1;
  }
  // The link is put into the table after the block has been read, so a return of 0 leaves the
  // table's link unchanged.
  t.GetDaoLink() = l;
  t.SetLinkDefined(1);
  t.PutLinkActive(1);
  return 1;
}

// Dividing the file size avoids a product that could overflow: with 8-byte cells, 8000 bytes allow
// 1000 rows and 7999 allow 999. Callers add row 0 in 64 bits, so a count of INT32_MAX is turned
// down here and does not wrap.
bool OldRowCountFits(int64_t rows, uint64_t cellBytes, uint64_t fileBytes) {
  constexpr int64_t kRowsWithoutColumns = 16 * 1024 * 1024;
  if (rows < 0 || rows > INT32_MAX - 1024) return false;
  // Without cell bytes the file size says nothing about the rows, so a fixed limit of 16777216
  // applies.
  if (cellBytes == 0) return rows <= kRowsWithoutColumns;
  return static_cast<uint64_t>(rows) <= fileBytes / cellBytes;
}
