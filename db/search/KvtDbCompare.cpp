// Three-way comparison of stored values by base type, the locale order of
// texts, and the record comparisons built on them.
#include <cmath>
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbRecordStore.h"
#include "db/search/KvtDbCompare.h"
#include "platform/com/OleDecimal.h"
#include "util/HxRecords.h"
#include "util/HxTextMatch.h"

namespace {

// Orders two stored values by base type as -1, 0 or 1, and orders records by walking their fields
// until the first difference. CompareValues gives -2 where there is nothing to compare: a null
// value or a type without an order. CompareRecords, CompareRecordsByFields and CompareRecordsWith
// pass over such a field as if it were equal, whereas CompareRecordsMapped stops and returns -2.
// Callers therefore must not read a negative result simply as less.
template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Records: valid when their size word equals the type's size.
int CompareRecordValues(const void* a, const void* b, int size) {
  const bool va = RecGet<int32_t>(a, 0) == size, vb = RecGet<int32_t>(b, 0) == size;
  // Two invalid records are equal, and an invalid one sorts before a valid one. Valid ones are
  // ordered by their bytes, which is a fixed order but not a numeric one.
  if (!va && !vb) return 0;
  if (va != vb) return va ? 1 : -1;
  const int c = std::memcmp(a, b, static_cast<size_t>(size));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

int CompareTextLocale(const char16_t* a, const char16_t* b) {
  // Null counts as empty text. Only the codes 1 and 3 mean less and greater; any other code counts
  // as equal.
  switch (HxCompareText(a ? a : u"", b ? b : u"", 0)) {
    case 1: return -1;
    case 3: return 1;
    default: return 0;
  }
}

bool LessTextLocale(const std::u16string& a, const std::u16string& b) {
  return CompareTextLocale(a.c_str(), b.c_str()) < 0;
}

// Compares instead of subtracting, since 2147483647 minus -1 would overflow an int.
int CompareInt(const int* a, const int* b) { return Sign(*a, *b); }

int ComparePointX(const _FPOINT2D* a, const _FPOINT2D* b) { return Sign(a->x, b->x); }

// Works in place and returns whether something changed, not how many characters: a-b:c becomes
// a_b_c and gives 1.
int ReplaceDashColon(char16_t* text) {
  if (!text) return 0;
  int replaced = 0;
  for (; *text; ++text)
    if (*text == u'-' || *text == u':') {
      *text = u'_';
      replaced = 1;
    }
  return replaced;
}

// baseType must be the type of both values, since it alone decides how many bytes are read behind
// each pointer.
int CompareValues(const void* a, const void* b, int baseType) {
  if (!a || !b) return -2;
  switch (baseType) {
    case kFtString:
      return CompareTextLocale(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));
    case kFtInteger:
    case kFtColor:
      return Sign(RecGet<int32_t>(a, 0), RecGet<int32_t>(b, 0));
    case kFtInteger64:
      return Sign(RecGet<int64_t>(a, 0), RecGet<int64_t>(b, 0));
    case kFtReal:
    case kFtRotation: {
      const double x = RecGet<double>(a, 0), y = RecGet<double>(b, 0);
      return y > x ? -1 : x > y ? 1 : 0;  // a NaN compares equal to everything
    }
    case kFtBool:
      return Sign(RecGet<int8_t>(a, 0), RecGet<int8_t>(b, 0));
    case kFtDecimal: {
      // Copied into locals, so the stored bytes need no particular alignment.
      DECIMAL x, y;
      std::memcpy(&x, a, sizeof x);
      std::memcpy(&y, b, sizeof y);
      const HRESULT r = VarDecCmp(&x, &y);
      return r == VARCMP_LT ? -1 : r == VARCMP_EQ ? 0 : r == VARCMP_GT ? 1 : 0;
    }
    case kFtFontFace: return CompareRecordValues(a, b, kFontFaceSize);
    case kFtTextSize: return CompareRecordValues(a, b, kTextSizeSize);
    case kFtCircle: return CompareRecordValues(a, b, kCircleSize);
    case kFtArcArrow: return CompareRecordValues(a, b, kArcArrowSize);
    case kFtTextBox:
    case kFtChart: return CompareRecordValues(a, b, kTextBoxSize);
    default: return -2;
  }
}

// ---- records -----------------------------------------------------------------------------

int CompareRecords(KvtDb& table, int a, int b) {
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
    if (!DbHasColumn(f) || !DbIsPlainStored(f)) continue;
    _DBFIELD_DATA da;
    table.GetData(i, a, &da, 10);
    // A linked value of another type is not read as this field's type.
    const void* va = da.pField && DbCellBaseType(da.pField) == DbCellBaseType(f) ? da.pValue : nullptr;
    const int r = CompareValues(va, table.GetRawValue(i, b, 0), DbCellBaseType(f));
    if (r == -1 || r == 1) return r;
  }
  return 0;
}

int CompareRecordsByFields(KvtDb& table, int a, int b, const std::vector<int>& fields) {
  // The list order is the sort priority. Indexes without a field, virtual links and live
  // calculated fields are ignored, and an empty list gives 0.
  for (int i : fields) {
    const KvtDbField* f = table.GetField(i);
    if (!f || DbVirtualLink(f) || DbIsLiveCalc(f)) continue;
    const int r =
        CompareValues(table.GetRawValue(i, a, 0), table.GetRawValue(i, b, 0), DbCellBaseType(f));
    if (r == -1 || r == 1) return r;
  }
  return 0;
}

int CompareRecordsWith(KvtDb& table, int a, int b, KvtDb* other) {
  if (!other) return -2;
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
    if (!DbIsPlainStored(f)) continue;
    const KvtDbField* g = other->GetField(i);
    // A missing field or another base type also gives -1, so -1 here does not prove that record a
    // is smaller.
    if (!g || DbCellBaseType(g) != DbCellBaseType(f)) return -1;
    const int r =
        CompareValues(table.GetRawValue(i, a, 0), other->GetRawValue(i, b, 0), DbCellBaseType(f));
    if (r == -1 || r == 1) return r;
  }
  return 0;
}

int CompareRecordsMapped(KvtDb& table, int a, int b, KvtDb* other, const std::vector<int>& map) {
  if (!other || a < 0 || a >= RecordStore(table).capacity || b < 0 || b >= other->GetCapacity()) return -2;
  for (int i = 0; i < table.GetFieldCount() && static_cast<size_t>(i) < map.size(); ++i) {
    // Map entries are one-based: with {2, 0, 1}, field 0 is compared with field 1 of other, field
    // 1 is skipped and field 2 is compared with field 0. A negative entry ends the comparison with
    // -1, unless the field is a virtual link or live calculated and so skipped anyway.
    const int m = map[static_cast<size_t>(i)];
    const KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
    if (m == 0 || DbVirtualLink(f) || DbIsLiveCalc(f)) continue;
    if (m < 0) return -1;
    const KvtDbField* g = other->GetField(m - 1);
    // Values of different sizes are never read as one type.
    if (!g || g->GetValueSize() != f->GetValueSize()) return -2;
    const int r =
        CompareValues(table.GetRawValue(i, a, 0), other->GetRawValue(m - 1, b, 0), DbCellBaseType(f));
    if (r == -2 || r == -1 || r == 1) return r;
  }
  return 0;
}
