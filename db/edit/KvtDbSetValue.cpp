// KvtDb: cells set from raw bytes, from numbers and from blobs, and the
// rebuild of a text column's string pool when the pool refuses a text.
#include <cmath>
#include <cstring>

#include "db/BlobPool.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtMemo.h"
#include "db/StringPool.h"
#include "db/edit/KvtDbChangeMarks.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/edit/KvtDbUndo.h"
#include "platform/com/OleDecimal.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxRecords.h"
#include "util/HxWideText.h"

namespace {

bool IsTextStorage(int storage) { return storage == kFtString || storage == kFtNumeric; }
bool IsBlobStorage(int storage) { return storage == kFtBlob || storage == kFtDbInDb; }

// The length of a typed blob record (head and payload) as its head states it;
// 0 when the head is not one.
int TypedBlobLength(const void* bytes) {
  if (!bytes || RecGet<uint32_t>(bytes, 0) != kMemoMagic) return 0;
  // The payload length is unsigned. Above INT32_MAX - kMemoHeadBytes the sum with the head would
  // not fit an int, so such a head counts as none.
  const uint32_t payload = RecGet<uint32_t>(bytes, 8);
  return payload <= static_cast<uint32_t>(INT32_MAX - kMemoHeadBytes) ? static_cast<int>(payload) + kMemoHeadBytes : 0;
}

}  // namespace

// ---- text columns -----------------------------------------------------------------------

int RebuildStringPool(KvtDb& table, KvtDbField* f) {
  if (!f->Strings) return 0;
  // Row 0 has a cell of its own besides the numbered records, so it takes part too.
  const int rows = RecordStore(table).records + 1;
  std::vector<uint32_t> keys(static_cast<size_t>(rows), 0);
  for (int r = 0; r < rows; ++r)
    if (const void* cell = f->GetSlot(r)) keys[static_cast<size_t>(r)] = RecGet<uint32_t>(cell, 0);
  CMemFile file;
  StringPoolPtr fresh = FieldNewStringPool();
  if (!fresh) return 0;
  try {
    // The handles travel in keys, a copy of the cells. ReadFile gets the same array, and what it
    // leaves there is written back to the cells at the end.
    if (!f->Strings->WriteFile(&file, keys.data(), rows, nullptr)) return 0;
    file.Seek(0, CFile::begin);
    fresh->ReadFile(&file, keys.data(), rows, nullptr);
  } catch (const CFileException&) {
    return 0;
  }
  // Pool and handles change only from here on, after both writing and reading went through. A
  // failure earlier returns with the old pool and the old cells still matching each other.
  f->Strings = std::move(fresh);
  for (int r = 0; r < rows; ++r)
    if (void* cell = f->GetSlot(r)) RecPut<uint32_t>(cell, 0, keys[static_cast<size_t>(r)]);
  return 1;
}

int StoreString(KvtDb& table, KvtDbField* f, int record, const char16_t* text) {
  if (f->SetStringValue(record, text)) return 1;
  // The rebuild is tried once, and the text is offered a second time only if it succeeded; a
  // second refusal gives 0.
  return RebuildStringPool(table, f) && f->SetStringValue(record, text) ? 1 : 0;
}

bool TextsEqual(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a. For "ab" and "abc" it stops with
  // the terminator against c, which is unequal; two terminators mean equal texts.
  return *a == *b;
}

int SetTextCell(KvtDb& table, KvtDbField* f, int field, int record, const char16_t* text, int flags) {
  const auto* stored = static_cast<const char16_t*>(f->GetValuePtr(record));
  // A null on either side skips this shortcut. A null text that gets past the next check is stored
  // as the empty text.
  if (stored && text && TextsEqual(stored, text)) return 0;
  if (!StringPool::Holds(text)) return 0;
  if (RecordStore(table).WantsUndo(flags)) PushUndo(table, field, record, flags & kDbSetJoinStep);
  return StoreString(table, f, record, text ? text : u"");
}

// ---- raw bytes ----------------------------------------------------------------------------

int SetRawValue(KvtDb& table, int field, int record, const void* bytes, int flags) {
  if (!RecordStore(table).IsAddress(field, record)) return 0;
  KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(field)].get();
  const int size = f->GetValueSize();
  void* cell = size > 0 ? f->GetSlot(record) : nullptr;
  if (!cell) return 0;
  if ((flags & kDbSetUnion) && RecordStore(table).owner) {
    std::vector<int> members;
    if (RecordStore(table).owner->GetUnionMembers(RecordStore(table).kind, record, members) > 1) {
      int answer = 0;
      for (int m : members) answer |= SetRawValue(table, field, m, bytes, flags & ~kDbSetUnion);
      return answer;
    }
  }
  const int storage = f->GetStorageCode();
  const int step = flags & kDbSetJoinStep;
  if (IsBlobStorage(storage)) {
    if (RecordStore(table).WantsUndo(flags)) PushUndo(table, field, record, step);
    // Bytes without a typed head give length 0, and the cell is then emptied instead of refused.
    // Blobs are not compared with the old value here, unlike in SetBlobBytes.
    const int length = TypedBlobLength(bytes);
    StoreBlob(table, f, record, length ? bytes : nullptr, length);
  } else if (IsTextStorage(storage)) {
    if (!SetTextCell(table, f, field, record, static_cast<const char16_t*>(bytes), flags)) return 0;
  } else {
    // The source must have at least as many readable bytes as the field's value size. Equal bytes
    // answer 0 here, while StoreText answers 1 for an unchanged cell, so the two results do not
    // mean the same.
    if (!bytes || std::memcmp(cell, bytes, static_cast<size_t>(size)) == 0) return 0;
    if (RecordStore(table).WantsUndo(flags)) PushUndo(table, field, record, step);
    // memmove allows the source to overlap the cell, as it may when it points into the same
    // column.
    std::memmove(cell, bytes, static_cast<size_t>(size));
  }
  MarkRecordChanged(table, record);
  return 1;
}

// ---- numbers --------------------------------------------------------------------------------

namespace {

// Tells SetNumber which argument carries the value: i for the two integer sources, d for the
// double.
enum NumberSource { kFromInt, kFromInt64, kFromDouble };

int64_t RoundHalfAway(double x) {
  // The cast below cuts toward zero, so adding the half first gives 2.5 -> 3.0 -> 3 and -2.5 ->
  // -3.0 -> -3.
  const double r = x > 0 ? x + 0.5 : x - 0.5;
  // Casting a double outside the int64_t range is undefined, and the range ends near 9.22e18. NaN,
  // infinities and larger values give 0 instead.
  return std::isfinite(r) && std::fabs(r) < 9.2e18 ? static_cast<int64_t>(r) : 0;
}

}  // namespace

int SetNumber(KvtDb& table, int field, int record, int source, int64_t i, double d) {
  if (!RecordStore(table).IsAddress(field, record)) return 0;
  KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(field)].get();
  const int size = f->GetValueSize();
  uint8_t* cell = size > 0 ? static_cast<uint8_t*>(f->GetSlot(record)) : nullptr;
  if (!cell) return 0;
  const int storage = f->GetStorageCode();
  if (IsTextStorage(storage)) {
    std::u16string text;
    if (source == kFromInt) text = HxFormat(u"%d", static_cast<int>(i));
    else if (source == kFromInt64) text = HxFormat(u"%I64d", static_cast<long long>(i));
    else text = HxFormatNumber(d, storage == kFtNumeric ? f->Disp2 : 3);
    // A text cell takes SetRawValue's answer, so it gives 0 when the same digits are already
    // there, where an unchanged integer cell gives 1.
    return SetRawValue(table, field, record, text.c_str(), 0);
  }
  // The value as the three stored forms.
  const double asDouble = source == kFromDouble ? d : static_cast<double>(i);
  const int64_t asInt64 = source == kFromDouble ? RoundHalfAway(d) : i;
  const int32_t asInt = static_cast<int32_t>(asInt64);
  // Staging buffer for the converted value, sized for the largest case, the 16 bytes of a DECIMAL.
  // n says how many bytes are compared and copied.
  uint8_t value[16] = {};
  size_t n = 0;
  bool compare = true;
  switch (storage) {
    case kFtInteger:
    case kFtIntegerZeroForward:
    case kFtTextAlign:
    case kFtEnum:
      RecPut<int32_t>(value, 0, source == kFromDouble ? HxRound(d) : asInt);
      n = 4;
      break;
    case kFtInteger64:
      RecPut<int64_t>(value, 0, asInt64);
      n = 8;
      break;
    case kFtReal:
    case kFtDegree:
    case kFtRotation:
      RecPut<double>(value, 0, asDouble);
      n = 8;
      break;
    case kFtBool:
    case kFtMask:
      value[0] = static_cast<uint8_t>(source == kFromDouble ? HxRound(d) : asInt);
      n = 1;
      break;
    case kFtDecimal: {
      DECIMAL dec{};
      if (source == kFromInt) VarDecFromI4(asInt, &dec);
      else if (source == kFromInt64) VarDecFromI8(i, &dec);
      else VarDecFromR8(d, &dec);
      std::memcpy(value, &dec, sizeof dec);
      n = 16;
      break;
    }
    case kFtColor:
      RecPut<int32_t>(value, 0, source == kFromDouble ? HxRound(d) : asInt);
      n = 4;
      // A colour is written and its record marked even when the value is the same.
      compare = false;
      break;
    case kFtTextSize: {
      // Only a double can set a text size. The whole record is replaced: its size at offset 0, the
      // number at offset 16 and zeros elsewhere. It does not fit the 16-byte buffer, so it is
      // copied to the cell directly.
      if (source != kFromDouble) return 0;
      uint8_t record40[kTextSizeSize] = {};
      RecPut<int32_t>(record40, 0, kTextSizeSize);
      RecPut<double>(record40, 16, d);
      std::memcpy(cell, record40, sizeof record40);
      MarkRecordChanged(table, record);
      return 1;
    }
    case kFtDateTime:
      RecPut<double>(value, 0, asDouble);
      n = 8;
      // A date given as a double is written without comparing; one given as an integer is compared
      // first.
      compare = source != kFromDouble;
      break;
    default:
      return 0;
  }
  if (compare && std::memcmp(cell, value, n) == 0) {
    // Doubles compare by value: two NaNs are unequal and written again.
    const bool nan = n == 8 && (storage == kFtReal || storage == kFtDegree || storage == kFtRotation ||
                                storage == kFtDateTime) && std::isnan(asDouble);
    // The unchanged cell is neither written nor marked. A mask reports this as 0, the other types
    // as 1.
    if (!nan) return storage == kFtMask ? 0 : 1;
  }
  std::memcpy(cell, value, n);
  MarkRecordChanged(table, record);
  return 1;
}

int SetInt(KvtDb& table, int field, int record, int value) {
  return SetNumber(table, field, record, kFromInt, value, 0.0);
}
int SetInt64(KvtDb& table, int field, int record, int64_t value) {
  return SetNumber(table, field, record, kFromInt64, value, 0.0);
}
int SetDouble(KvtDb& table, int field, int record, double value) {
  return SetNumber(table, field, record, kFromDouble, 0, value);
}

// ---- blobs ------------------------------------------------------------------------------------

void StoreBlob(KvtDb& /*table*/, KvtDbField* f, int record, const void* bytes, int length) {
  void* cell = f->GetSlot(record);
  if (!cell) return;
  if (!f->Blobs) f->Blobs = FieldNewBlobPool();
  // Always a fresh slot: a cell copied from another row may share the old one.
  const uint32_t handle =
      f->Blobs && bytes && length > 0 ? FieldBlobSet(f->Blobs.get(), 0, bytes, length) : 0;
  // Only the handle in this cell is replaced. The former blob is left in the pool, where another
  // row may still refer to it. Handle 0 stands for no blob.
  RecPut<uint32_t>(cell, 0, handle);
}

int SetBlobBytes(KvtDb& table, int field, int record, const void* bytes, int length, int flags) {
  if (!RecordStore(table).IsAddress(field, record)) return 0;
  KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(field)].get();
  if (!IsBlobStorage(f->GetStorageCode()) || f->GetValueSize() <= 0 || !f->GetSlot(record)) return 0;
  int storedLength = 0;
  const void* stored = f->GetValuePtr(record, &storedLength);
  // Only a non-empty blob can count as unchanged. Emptying a cell that is already empty still
  // pushes undo when wanted, marks the record and answers 1.
  if (stored && bytes && length > 0 && storedLength == length && std::memcmp(stored, bytes, static_cast<size_t>(length)) == 0)
    return 0;
  if (RecordStore(table).WantsUndo(flags)) PushUndo(table, field, record, flags & kDbSetJoinStep);
  StoreBlob(table, f, record, bytes, bytes ? length : 0);
  MarkRecordChanged(table, record);
  return 1;
}

int SetBlob(KvtDb& table, int field, int record, const KvtDbBlobView* view, int flags) {
  if (!view || !view->pData) return SetBlobBytes(table, field, record, nullptr, 0, flags);
  int length = TypedBlobLength(view->pData);
  // The length in the head wins unless the view states a shorter one. A head length of 100 gives
  // 100 with nLength 0 or 120, but 80 with nLength 80. Without a typed head nLength is used as it
  // is.
  if (length == 0 || (view->nLength > 0 && length > view->nLength)) length = view->nLength;
  return SetBlobBytes(table, field, record, view->pData, length, flags);
}

std::vector<uint8_t> KvtDbWrapTableImage(KvtBase* document) {
  std::unique_ptr<MediaMemo> memo(MemoFromObject(document));
  if (!memo || !memo->IsValid()) return {};
  const BYTE* block = memo->GetBlock();
  // The bytes are copied out while the memo is alive, since it is destroyed on return.
  return std::vector<uint8_t>(block, block + memo->GetSize());
}

int SetBlobFromDocument(KvtDb& table, int field, int record, KvtBase* document, int flags) {
  if (!document) return SetBlobBytes(table, field, record, nullptr, 0, flags);
  const std::vector<uint8_t> blob = KvtDbWrapTableImage(document);
  // A document that gives no valid memo leaves the cell alone, whereas a null document above
  // empties it.
  if (blob.empty()) return 0;
  return SetBlobBytes(table, field, record, blob.data(), static_cast<int>(blob.size()), flags);
}
