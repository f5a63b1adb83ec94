// KvtDb::SetText: a cell set from text, converted by the storage class of
// its field: numbers, null Reals, flags, decimals, dates, the record types
// through their parsers, and Circle and ArcArrow records from tokens.
#include <cmath>
#include <cstring>
#include <string_view>

#include "db/KvtDb.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbDateText.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbValueRecords.h"
#include "db/StringPool.h"
#include "db/edit/KvtDbChangeMarks.h"
#include "db/edit/KvtDbSetText.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/edit/KvtDbUndo.h"
#include "platform/com/OleDecimal.h"
#include "util/HxAngle.h"
#include "util/HxNumber.h"
#include "util/HxRecords.h"
#include "util/HxWideText.h"

namespace {

// All 64 bits set is a NaN, so std::isnan in StoreText finds a null Real again and no ordinary
// number equals it.
constexpr uint64_t kNullRealBits = ~uint64_t{0};

bool IsNullWord(std::u16string_view t) { return HxEqualsNoCase(t, u"NUL") || HxEqualsNoCase(t, u"NULL"); }

// BOOL from text: a leading integer, or words for true when that gives 0.
int BoolFromText(std::u16string_view t) {
  const int n = HxToInt(t);
  // A result of 0 counts as a number only when the text starts with the digit 0; otherwise the
  // words below get their turn.
  if (n != 0 || (!t.empty() && t[0] == u'0')) return n;
  // The first letter decides here, so "true", "Yes" and "t" give 1. "on" needs the whole word,
  // because "off" starts with the same letter and has to give 0.
  if (!t.empty() && (t[0] == u'T' || t[0] == u't' || t[0] == u'Y' || t[0] == u'y')) return 1;
  return HxEqualsNoCase(t, u"on") ? 1 : 0;
}

// Converts token i as its place asks and writes it at base + offset. The base lets one table of
// places serve repeated parts: 0 for a Circle, the stride times the part number for an ArcArrow.
void PutToken(uint8_t* record, const KvtTokenPlace& place, int base, const KvtTokenList& tokens, size_t i) {
  const int at = base + place.offset;
  switch (place.kind) {
    case KvtTokenPlace::kInt: RecPut<int32_t>(record, at, tokens.Int(i)); break;
    case KvtTokenPlace::kFloat: RecPut<float>(record, at, tokens.Float(i)); break;
    case KvtTokenPlace::kByte: RecPut<uint8_t>(record, at, tokens.Byte(i)); break;
    case KvtTokenPlace::kDouble: RecPut<double>(record, at, tokens.Real(i)); break;
  }
}

constexpr char16_t kRecordSeparators[] = u" (,)[];:hwp";

bool CircleFromText(const char16_t* text, uint8_t* record) {
  KvtTokenList tokens(text, kRecordSeparators, 256, 17);
  // Nine tokens are required and at most 17 are used. With 12 tokens, places 0 to 11 are filled
  // and 12 to 16 add nothing to the zeroed record.
  if (tokens.size() < 9) return false;
  std::memset(record, 0, kCircleSize);
  RecPut<int32_t>(record, 0, kCircleSize);
  for (size_t i = 0; i < tokens.size() && i < 17; ++i) PutToken(record, kCircleTokenPlaces[i], 0, tokens, i);
  return true;
}

bool ArcArrowFromText(const char16_t* text, uint8_t* record) {
  KvtTokenList tokens(text, kRecordSeparators, 512, 22);
  if (tokens.size() < 18) return false;
  std::memset(record, 0, kArcArrowSize);
  RecPut<int32_t>(record, 0, kArcArrowSize);
  // Tokens run part by part: for k = 1 and j = 3, token 9 is read and lands one stride after the
  // same place of part 0.
  for (int k = 0; k < 3; ++k)
    for (size_t j = 0; j < 6; ++j) PutToken(record, kArcArrowTokenPlaces[j], kArcArrowPartStride * k, tokens, j + 6 * static_cast<size_t>(k));
  // The trailing tokens 18 to 20 count only as a set of three; with 19 or 20 tokens none of them
  // is used.
  if (tokens.size() >= 21)
    for (int k = 0; k < 3; ++k)
      RecPut<uint8_t>(record, kArcArrowPartByte + kArcArrowPartStride * k, tokens.Byte(18 + static_cast<size_t>(k)));
  return true;
}

// Parses a record-valued type into `record`; false when the text does not parse.
bool ParseRecordText(const KvtDbField* f, int storage, const char16_t* text, uint8_t* record) {
  switch (storage) {
    case kFtFontFace: return TextToFont(text, record) != 0;
    case kFtColor: {
      DWORD word = 0;
      if (!TextToColor(text, &word, f->Cmyk)) return false;
      RecPut<DWORD>(record, 0, word);
      return true;
    }
    case kFtTextSize: return TextToTextSize(text, record) != 0;
    case kFtTextBox:
    case kFtChart: return TextToTextBox(text, record) != 0;
    case kFtScaleCtrl: return TextToScaleCtrl(text, record) != 0;
    case kFtTextAttrib: return TextToTextAttrib(text, record) != 0;
    case kFtCircle: return CircleFromText(text, record);
    case kFtArcArrow: return ArcArrowFromText(text, record);
    default: return false;
  }
}

}  // namespace

int SetText(KvtDb& table, int field, int record, const char16_t* text, int flags) {
  if (!text || !RecordStore(table).IsAddress(field, record)) return 0;
  KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(field)].get();
  if (f->GetValueSize() <= 0 || !f->GetSlot(record)) return 0;
  if ((flags & kDbSetUnion) && RecordStore(table).owner) {
    std::vector<int> members;
    if (RecordStore(table).owner->GetUnionMembers(RecordStore(table).kind, record, members) > 1) {
      int answer = 0;
      // Clearing kDbSetUnion keeps the nested call from expanding the same union again. The |=
      // calls every member whatever the earlier ones answered, so 1 means that at least one
      // accepted the text.
      for (int m : members) answer |= SetText(table, field, m, text, flags & ~kDbSetUnion);
      return answer;
    }
  }
  return StoreText(table, field, record, text, flags);
}

// Expects an address that SetText has checked: neither the field nor the cell is tested here. The
// answer is also 1 when the cell already holds the value, in which case no undo entry is pushed
// and the record is not marked.
int StoreText(KvtDb& table, int field, int record, const char16_t* text, int flags) {
  KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(field)].get();
  uint8_t* cell = static_cast<uint8_t*>(f->GetSlot(record));
  const std::u16string_view t = HxView(text);
  // An empty text and "0" can convert to the same number; the null byte keeps them apart. Through
  // nullSame, typing "0" over an empty integer cell still counts as a change.
  const uint8_t nullByte = t.empty() ? 1 : 0;
  const bool nullSame = f->IsNull(record) == nullByte;
  const int storage = f->GetStorageCode();
  // Writes `n` bytes (and the null byte when asked) after recording the old value.
  auto write = [&](const void* bytes, size_t n, bool withNull) {
    // PushUndo reads the old value out of the cell itself, so it has to run before the memcpy.
    if (RecordStore(table).WantsUndo(flags)) PushUndo(table, field, record, flags & kDbSetJoinStep);
    std::memcpy(cell, bytes, n);
    if (withNull) f->SetNull(record, nullByte);
    MarkRecordChanged(table, record);
    return 1;
  };
  switch (storage) {
    case kFtString:
    case kFtNumeric: {
      const auto* stored = static_cast<const char16_t*>(f->GetValuePtr(record));
      // Equal text ends the work only when the cell has a handle. A cell with handle 0 is stored
      // again even if it reads as the same text.
      if (stored && HxView(stored) == t && RecGet<uint32_t>(cell, 0) != 0) return 1;
      // Asked before PushUndo, so that a refused text leaves no undo entry behind.
      if (!StringPool::Holds(text)) return 0;
      if (RecordStore(table).WantsUndo(flags)) PushUndo(table, field, record, flags & kDbSetJoinStep);
      if (!StoreString(table, f, record, text)) return 0;
      f->SetNull(record, nullByte);
      MarkRecordChanged(table, record);
      return 1;
    }
    case kFtInteger:
    case kFtIntegerZeroForward:
    case kFtEnum: {
      const int32_t v = HxRound(HxParseNumber(text));
      if (RecGet<int32_t>(cell, 0) == v && nullSame) return 1;
      return write(&v, 4, true);
    }
    case kFtInteger64: {
      // Read as an integer and not through a double, which holds every whole number exactly only
      // up to 9007199254740992 (2 to the power 53).
      const int64_t v = HxToInt64(t);
      if (RecGet<int64_t>(cell, 0) == v && nullSame) return 1;
      return write(&v, 8, true);
    }
    case kFtReal:
    case kFtRotation: {
      const double old = RecGet<double>(cell, 0);
      if (IsNullWord(t)) {
        // A null Real lives in the value bits alone: a NaN already there counts as unchanged, and
        // the write below leaves the null byte as it is.
        if (std::isnan(old)) return 1;
        return write(&kNullRealBits, 8, false);
      }
      // A sexagesimal field shows "d:mm:ss": it takes that form back too.
      const bool dms = (f->Flags & kFieldHex) && std::u16string_view(text).find(u':') != std::u16string_view::npos;
      const double v = dms ? HxParseDegrees(text) : HxParseNumber(text);
      if (!std::isnan(old) && old == v && nullSame) return 1;
      return write(&v, 8, true);
    }
    case kFtBool: {
      const int n = BoolFromText(t);
      if (RecGet<uint8_t>(cell, 0) == n) return 1;
      const uint8_t b = static_cast<uint8_t>(n);
      return write(&b, 1, false);
    }
    case kFtDegree: {
      const double v = HxParseDegrees(text);
      if (RecGet<double>(cell, 0) == v) return 1;
      return write(&v, 8, false);
    }
    case kFtDecimal: {
      DECIMAL d{};
      if (VarDecFromStr(text, 0, 0, &d) != S_OK) d = DECIMAL{};
      // The comparison is by bytes, so equal amounts at different scales, such as 10 at scale 1
      // and 100 at scale 2, count as a change. A text that does not convert has become zero by now
      // and is stored as such.
      if (std::memcmp(cell, &d, sizeof d) == 0 && nullSame) return 1;
      return write(&d, sizeof d, true);
    }
    case kFtMask:
    case kFtTextAlign: {
      const uint8_t b = static_cast<uint8_t>(HxToInt(t));
      if (RecGet<uint8_t>(cell, 0) == b) return 1;
      return write(&b, 1, false);
    }
    case kFtDateTime: {
      const double v = TextToDateTime(t, f->DateTimeTypeEx);
      if (RecGet<double>(cell, 0) == v) return 1;
      return write(&v, 8, false);
    }
    case kFtFontFace:
    case kFtColor:
    case kFtTextSize:
    case kFtTextBox:
    case kFtScaleCtrl:
    case kFtTextAttrib:
    case kFtChart:
    case kFtCircle:
    case kFtArcArrow:
      return StoreRecordText(table, field, record, text, storage, flags);
    default:
      return 0;
  }
}

int StoreRecordText(KvtDb& table, int field, int record, const char16_t* text, int storage, int flags) {
  KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(field)].get();
  uint8_t* cell = static_cast<uint8_t*>(f->GetSlot(record));
  const int size = f->GetValueSize();
  std::vector<uint8_t> parsed(static_cast<size_t>(std::max(size, kCircleSize)), 0);
  const bool tokens = storage == kFtCircle || storage == kFtArcArrow;
  // Circle and ArcArrow texts without their required token change nothing.
  if (tokens && !ParseRecordText(f, storage, text, parsed.data())) return 0;
  // For the types not read from tokens the undo entry goes on before the text is parsed. When
  // parsing fails it is taken off again, and the cell, which is written only from the finished
  // buffer, keeps its old bytes.
  const bool pushed = RecordStore(table).WantsUndo(flags);
  if (pushed) PushUndo(table, field, record, flags & kDbSetJoinStep);
  if (!tokens && !ParseRecordText(f, storage, text, parsed.data())) {
    if (pushed) DropLastUndo(table);
    return 0;
  }
  std::memcpy(cell, parsed.data(), static_cast<size_t>(size));
  MarkRecordChanged(table, record);
  return 1;
}
