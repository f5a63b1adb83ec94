// KvtDb: a cell read as a number (int, 64-bit int, double, colour) by the
// base type of the resolved field; other types go through their canonical text.
#include <cmath>
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbNumbers.h"
#include "db/KvtDbRenderKey.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldDefs.h"
#include "geom/DecimalRounding.h"
#include "util/HxRecords.h"
#include "platform/com/OleDecimal.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"

namespace {

enum NumberKind { kAsInt, kAsInt64, kAsDouble, kAsColor };

// Half away from zero, truncated; NaN and values beyond the type give 0.
int64_t RoundHalfAway64(double x) {
  const double r = x > 0 ? x + 0.5 : x - 0.5;
  return std::isfinite(r) && std::fabs(r) < 9.2e18 ? static_cast<int64_t>(r) : 0;
}

int64_t Truncate64(double x) { return std::isfinite(x) && std::fabs(x) < 9.2e18 ? static_cast<int64_t>(x) : 0; }

DECIMAL DecimalAt(const void* v) {
  DECIMAL d;
  std::memcpy(&d, v, sizeof d);
  return d;
}

}  // namespace

// One routine for the four number getters over one value of a field; the
// answer in the double for kAsDouble, else in the 64-bit integer.
static void CellNumber(const KvtDbField* f, const void* v, NumberKind kind, int64_t* i, double* x) {
  *i = 0;
  *x = 0.0;
  const bool storedKey = DbStoredLink(f) && f->GetStorageCode() == kFtInteger;
  const int base = storedKey ? kFtInteger : DbStoredLink(f) ? kFtString : f->GetBaseType();
  switch (base) {
    case kFtInteger:
      *i = RecGet<int32_t>(v, 0);
      *x = static_cast<double>(*i);
      return;
    case kFtInteger64: {
      const int64_t n = RecGet<int64_t>(v, 0);
      *i = (kind == kAsInt || kind == kAsColor) ? static_cast<int32_t>(n) : n;
      *x = static_cast<double>(n);
      return;
    }
    case kFtReal: {
      const double r = RecGet<double>(v, 0);
      *x = r;
      *i = kind == kAsColor ? static_cast<int32_t>(Truncate64(r)) : RoundHalfAway64(r);
      if (kind == kAsInt) *i = static_cast<int32_t>(*i);
      return;
    }
    case kFtColor: {
      const int32_t c = RecGet<int32_t>(v, 0);
      *i = kind == kAsColor && f->Cmyk ? static_cast<int64_t>(CmykToRgb(static_cast<DWORD>(c))) : c;
      *x = static_cast<double>(c);
      return;
    }
    case kFtDecimal:
      if (kind != kAsColor) {
        const DECIMAL dec = DecimalAt(v);
        if (kind == kAsInt) {
          LONG n = 0;
          if (VarI4FromDec(&dec, &n) == S_OK) *i = n;
        } else if (kind == kAsInt64) {
          LONGLONG n = 0;
          if (VarI8FromDec(&dec, &n) == S_OK) *i = n;
        } else {
          double r = 0.0;
          if (VarR8FromDec(&dec, &r) == S_OK) *x = r;
        }
        return;
      }
      break;
    case kFtTextSize:
      if (kind == kAsDouble) {
        *x = RecGet<double>(v, 16);
        return;
      }
      break;
    default:
      break;
  }
  char16_t text[512];
  text[0] = 0;
  f->ValueToText(v, text, kind == kAsDouble ? 512 : 100);
  if (kind == kAsDouble) *x = HxParseNumber(text);
  else if (kind == kAsInt64) *i = HxToInt64(HxView(text));
  else *i = HxToInt(HxView(text));
}

static bool ReadNumber(KvtDb& db, int field, int record, int depth, NumberKind kind, int64_t* i, double* x) {
  *i = 0;
  *x = 0.0;
  _DBFIELD_DATA d;
  if (!db.GetData(field, record, &d, depth) || !d.pValue) return false;
  CellNumber(d.pField, d.pValue, kind, i, x);
  return true;
}

int64_t DbCellAsInt64(const KvtDbField* field, const void* value, int asInt) {
  int64_t i = 0;
  double x = 0.0;
  if (field && value) CellNumber(field, value, asInt ? kAsInt : kAsInt64, &i, &x);
  return i;
}

int KvtDb::GetInt(int field, int record, int depth) {
  int64_t i;
  double x;
  ReadNumber(*this, field, record, depth, kAsInt, &i, &x);
  return static_cast<int>(i);
}

int64_t KvtDb::GetInt64(int field, int record, int depth) {
  int64_t i;
  double x;
  ReadNumber(*this, field, record, depth, kAsInt64, &i, &x);
  return i;
}

double KvtDb::GetDouble(int field, int record, int depth) {
  int64_t i;
  double x;
  ReadNumber(*this, field, record, depth, kAsDouble, &i, &x);
  return x;
}

COLORREF KvtDb::GetColor(int field, int record, int depth) {
  int64_t i;
  double x;
  ReadNumber(*this, field, record, depth, kAsColor, &i, &x);
  return static_cast<COLORREF>(i);
}

// ---- render keys ----

namespace {
constexpr int kRenderKeyFieldNumeric = 9;

// Floored, or rounded with halves away from zero; beyond the int range the
// key saturates as the rounding does (a value above every key takes the
// largest), and a value that is no number gives 0.
int RenderKeyOfReal(double v, int floorKeys) { return HxRound(floorKeys ? FloorNudged(v) : v); }
}  // namespace

int RenderKeyFloorOf(KvtDb* table) { return table && table->GetKeyInt(u"RenderKeyFloor", 0) == 1 ? 1 : 0; }

int RowRenderKey(KvtDb* table, int field, int row, int* key, int floorKeys) {
  if (!table || !key) return 0;
  _DBFIELD_DATA data;
  if (!table->GetData(field, row, &data, 1) || !data.pValue || !data.pField) return 0;
  const KvtDbField* f = data.pField;
  if (floorKeys < 0) floorKeys = RenderKeyFloorOf(table);
  if (f->EnumDef && f->EnumDef->Head.Count != 0) {
    *key = RecGet<int32_t>(data.pValue, 0);
    return 1;
  }
  switch (f->GetBaseType()) {
    case 0: {
      const std::u16string text = table->GetTextString(field, row, 1);
      if (f->Type == kRenderKeyFieldNumeric) *key = RenderKeyOfReal(HxToDouble(text), floorKeys);
      else *key = HxToInt(text);
      break;
    }
    case 4:
    case 16: *key = RenderKeyOfReal(RecGet<double>(data.pValue, 0), floorKeys); break;
    case 5: *key = *static_cast<const BYTE*>(data.pValue); break;
    default: *key = RecGet<int32_t>(data.pValue, 0); break;
  }
  return 1;
}
