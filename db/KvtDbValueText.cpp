// KvtDb: the text forms of a cell: canonical text, display text, all values
// of a one-to-many link joined, the list of texts and the search text.
#include <algorithm>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldText.h"
#include "db/KvtDbFieldType.h"
#include "util/HxAngle.h"
#include "util/HxFormat.h"
#include "util/HxSafeCopy.h"
#include "util/HxWideText.h"

namespace {

void Empty(char16_t* buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
}

// A stored link field keeps its key (a string-pool text or a 32-bit integer)
// whatever its type says: a type whose values are not 4-byte integers cannot
// read the key.
bool KeyNotReadableByType(const KvtDbField* f) {
  if (!DbStoredLink(f) || f->GetStorageCode() != kFtInteger) return false;
  const int base = GetBaseTypeOfCode(f->Type);
  return base != kFtInteger && base != kFtColor && base != kFtTextAlign;
}

// A String or Numeric value, whose text is the value as the table keeps it.
bool TextIsTheValue(const _DBFIELD_DATA& d) {
  const int type = d.pField ? d.pField->Type : -1;
  return d.pValue && (type == kFtString || type == kFtNumeric) && !KeyNotReadableByType(d.pField);
}

// The canonical text of a value of the field.
void CellText(const KvtDbField* f, const void* value, char16_t* buffer, int capacity) {
  if (value && KeyNotReadableByType(f)) {
    KvtCopyToBuffer(HxFormat(u"%d", RecGet<int32_t>(value, 0)), buffer, capacity);
    return;
  }
  f->ValueToText(value, buffer, capacity);
}

void CellDisplay(const KvtDbField* display, const KvtDbField* f, const void* value, char16_t* buffer, int capacity) {
  if (value && KeyNotReadableByType(f)) {
    CellText(f, value, buffer, capacity);
    return;
  }
  KvtDbField::FormatDisplay(display, f, value, buffer, capacity);
}

// Joins the non-empty texts with the separator into the buffer.
void JoinTexts(const std::vector<std::u16string>& texts, const char16_t* separator, char16_t* buffer, int capacity) {
  std::u16string joined;
  for (const std::u16string& t : texts) {
    if (t.empty()) continue;
    if (!joined.empty()) joined += separator;
    joined += t;
  }
  KvtCopyToBuffer(joined, buffer, capacity);
}

}  // namespace

int KvtDb::GetText(int field, int record, char16_t* buffer, int capacity, int follow) {
  return GetTextEx(field, record, buffer, capacity, follow ? 10 : 1);
}

int KvtDb::GetTextEx(int field, int record, char16_t* buffer, int capacity, int depth) {
  Empty(buffer, capacity);
  _DBFIELD_DATA d;
  if (!GetData(field, record, &d, depth < 1 ? 1 : depth)) return 0;
  if (!d.byNull) CellText(d.pField, d.pValue, buffer, capacity);
  return 1;
}

int KvtDb::GetTextDegreesEx(int field, int record, double* degrees, int depth) {
  *degrees = 0;
  _DBFIELD_DATA d;
  if (!GetData(field, record, &d, depth < 1 ? 1 : depth)) return 0;
  if (d.byNull) return 1;
  if (d.pValue && d.pField && d.pField->Type == kFtDegree && !KeyNotReadableByType(d.pField)) {
    *degrees = HxDmsReadBack(RecGet<double>(d.pValue, 0), kDegreeTextDecimals);
    return 1;
  }
  // The parser reads at most a sign and the 199 units after it.
  char16_t text[256];
  CellText(d.pField, d.pValue, text, 256);
  *degrees = HxParseDegrees(text);
  return 1;
}

int KvtDb::GetTextViewEx(int field, int record, char16_t* buffer, int capacity, int depth,
                         std::u16string_view* text) {
  *text = {};
  Empty(buffer, capacity);
  _DBFIELD_DATA d;
  if (!GetData(field, record, &d, depth < 1 ? 1 : depth)) return 0;
  if (d.byNull || !buffer || capacity <= 0) return 1;
  // Viewed where it is stored; a value the read made (a computed cell's)
  // dies with d, so its text is copied into buffer.
  if (TextIsTheValue(d) && !d.pHolder) {
    *text = HxView(static_cast<const char16_t*>(d.pValue)).substr(0, static_cast<size_t>(capacity) - 1);
    return 1;
  }
  CellText(d.pField, d.pValue, buffer, capacity);
  *text = HxView(buffer);
  return 1;
}

int KvtDb::GetDispText(int field, int record, char16_t* buffer, int capacity, int follow, const char16_t* separator) {
  return GetDispTextEx(field, record, buffer, capacity, follow ? 10 : 0, separator);
}

int KvtDb::GetDispTextEx(int field, int record, char16_t* buffer, int capacity, int depth,
                         const char16_t* separator) {
  Empty(buffer, capacity);
  if (!separator) separator = u" ";
  const KvtDbField* own = GetField(field);
  if (depth <= 0) {
    _DBFIELD_DATA d;
    if (!GetData(field, record, &d, 1)) return 0;
    if (!d.byNull) CellDisplay(own, d.pField, d.pValue, buffer, capacity);
    return 1;
  }
  KvtDbDataList list;
  if (!GetDataList(field, record, &list, depth) || list.empty()) return 0;
  if (list.size() == 1) {
    if (!list[0].byNull) CellDisplay(own, list[0].pField, list[0].pValue, buffer, capacity);
    return 1;
  }
  std::vector<std::u16string> texts;
  char16_t one[1024];
  for (const _DBFIELD_DATA& d : list) {
    if (d.byNull) continue;
    CellDisplay(own, d.pField, d.pValue, one, 1024);
    texts.emplace_back(one);
  }
  JoinTexts(texts, separator, buffer, capacity);
  return 1;
}

int KvtDb::GetTextJoined(int field, int record, char16_t* buffer, int capacity, int follow) {
  return GetTextJoinedEx(field, record, buffer, capacity, follow ? 10 : 0);
}

int KvtDb::GetTextJoinedEx(int field, int record, char16_t* buffer, int capacity, int depth) {
  Empty(buffer, capacity);
  if (depth <= 0) {
    const void* value = GetRawValue(field, record, 0);
    if (!value) return 0;
    CellText(GetField(field), value, buffer, capacity);
    return 1;
  }
  KvtDbDataList list;
  if (!GetDataList(field, record, &list, depth) || list.empty()) return 0;
  std::vector<std::u16string> texts;
  std::vector<char16_t> one(8192);
  for (const _DBFIELD_DATA& d : list) {
    CellText(d.pField, d.pValue, one.data(), static_cast<int>(one.size()));
    texts.emplace_back(one.data());
  }
  JoinTexts(texts, u" ", buffer, capacity);
  return 1;
}

int KvtDb::GetTextList(int field, int record, std::vector<std::u16string>* list) {
  if (!list) return 0;
  KvtDbDataList values;
  GetDataList(field, record, &values, 10);
  std::vector<char16_t> one(8192);
  int added = 0;
  for (const _DBFIELD_DATA& d : values) {
    CellText(d.pField, d.pValue, one.data(), static_cast<int>(one.size()));
    if (!one[0]) continue;
    list->emplace_back(one.data());
    ++added;
  }
  return added;
}

int KvtDb::GetSearchText(int field, int record, char16_t* buffer, int capacity, int follow) {
  return GetSearchTextEx(field, record, buffer, capacity, follow ? 10 : 1);
}

int KvtDb::GetSearchTextEx(int field, int record, char16_t* buffer, int capacity, int depth) {
  Empty(buffer, capacity);
  _DBFIELD_DATA d;
  if (!GetData(field, record, &d, depth < 1 ? 1 : depth)) return 0;
  if (d.pValue && KeyNotReadableByType(d.pField)) CellText(d.pField, d.pValue, buffer, capacity);
  else d.pField->ValueToShortText(d.pValue, buffer, capacity);
  return 1;
}

// The conveniences hold the text to 8191 units, in a buffer on the stack
// that the text forms write before it is read (no allocation, no zero fill:
// the converters call them for every cell); a String or Numeric cell's text
// is copied once, from the value while the cell's data holds it.
constexpr int kTextStringCapacity = 8192;

std::u16string KvtDb::GetTextString(int field, int record, int depth) {
  _DBFIELD_DATA d;
  if (!GetData(field, record, &d, depth < 1 ? 1 : depth) || d.byNull) return {};
  if (TextIsTheValue(d))
    return std::u16string(HxView(static_cast<const char16_t*>(d.pValue)).substr(0, kTextStringCapacity - 1));
  char16_t buffer[kTextStringCapacity];
  CellText(d.pField, d.pValue, buffer, kTextStringCapacity);
  return buffer;
}

std::u16string KvtDb::GetDispTextString(int field, int record, int depth) {
  char16_t buffer[kTextStringCapacity];
  GetDispTextEx(field, record, buffer, kTextStringCapacity, depth);
  return buffer;
}
