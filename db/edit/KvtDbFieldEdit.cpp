// KvtDb: creating, changing, deleting, moving, duplicating and sorting
// fields, with the renumbering of the field references that TextAttrib
// values hold.
#include <algorithm>
#include <cstring>
#include <utility>

#include "db/KvtDb.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbServices.h"
#include "db/KvtDbValueRecords.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbSetText.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/edit/KvtDbUndo.h"
#include "db/link/KvtDbRefresh.h"
#include "util/HxProgress.h"
#include "util/HxSafeCopy.h"

namespace {

// Offset of the referenced field index in a TextAttrib value.
constexpr int kTextAttribFieldOffset = 8;
constexpr int kConvertTextUnits = 8192;

}  // namespace

int AddField(KvtDb& table, int type, int align, int charSize) {
  auto f = std::make_unique<KvtDbField>(type);
  f->Align = align;
  f->CharSize = charSize;
  return InsertField(table, std::move(f));
}

int AddFieldNamed(KvtDb& table, int type, const char16_t* name, int align, int charSize) {
  auto f = std::make_unique<KvtDbField>(type);
  f->Align = align;
  f->CharSize = charSize;
  HxSafeCopy(f->Name, name ? name : u"", 256);
  return InsertField(table, std::move(f));
}

int AddFieldCopy(KvtDb& table, const KvtDbField* definition) {
  if (!definition) return 0;
  return InsertField(table, definition->Clone());
}

int AddFieldFromLegacy(KvtDb& table, const KvtDbFieldTemplate& record) {
  auto f = std::make_unique<KvtDbField>(0);
  f->SetFromLegacy(record);
  // Set after the record is read, so it replaces whatever date format SetFromLegacy left in the
  // field.
  if (f->Type == kFtDateTime) f->DateTimeType = 18;
  return InsertField(table, std::move(f));
}

int AddFieldFromTemplate(KvtDb& table, const KvtDbFieldTemplate& record) {
  auto f = std::make_unique<KvtDbField>(0);
  f->SetFromTemplate(record);
  if (f->Type == kFtDateTime) f->DateTimeType = 18;
  return InsertField(table, std::move(f));
}

// Takes ownership in every case. Rows are reserved up to the table's capacity before the field
// joins the list, so a failed allocation drops the definition and leaves the table as it was. The
// string or blob pool is created before RefreshField sees the field.
int InsertField(KvtDb& table, std::unique_ptr<KvtDbField> owned) {
  if (!owned) return 0;
  KvtDbField* definition = owned.get();
  if (definition->GetValueSize() > 0 && !definition->ReserveRows(RecordStore(table).capacity)) return 0;
  RecordStore(table).fields.push_back(std::move(owned));
  const int index = table.GetFieldCount() - 1;
  const int storage = definition->GetStorageType();
  if (storage == kFtString) definition->Strings = FieldNewStringPool();
  if (storage == kFtBlob || storage == kFtDbInDb) definition->Blobs = FieldNewBlobPool();
  RefreshField(table, index);
  if (definition->AutoNumber && definition->GetValueSize() > 0) {
    // Existing records are numbered by their own row, so records 1 to 3 get 1, 2 and 3, and row 0
    // gets 0.
    for (int row = 0; row <= RecordStore(table).records; ++row) {
      void* cell = definition->GetSlot(row);
      if (!cell) continue;
      const int size = definition->GetValueSize();
      if (size == 4) RecPut<int32_t>(cell, 0, row);
      else if (definition->Type == kFtInteger64) RecPut<int64_t>(cell, 0, row);
      else if (definition->Type == kFtReal) RecPut<double>(cell, 0, row);
    }
  }
  table.SetModified(TRUE);
  return 1;
}

// The index must be valid; it isn't checked here. Later fields move down by one, and remapping the
// references to them and refreshing the table are left to the caller.
std::unique_ptr<KvtDbField> TakeField(KvtDb& table, int index) {
  std::unique_ptr<KvtDbField> f = std::move(RecordStore(table).fields[static_cast<size_t>(index)]);
  RecordStore(table).fields.erase(RecordStore(table).fields.begin() + index);
  return f;
}

void RemoveAllFields(KvtDb& table) { RecordStore(table).DeleteFields(); }

// Rewrites each color in place, from the table's first row, which lies below 0, up to the last
// record. It must run only once per change of the Cmyk setting, since a second pass would convert
// converted values again.
void ConvertColorStorage(KvtDb& table, KvtDbField* f, bool fromCmyk) {
  for (int row = kDbFirstRow; row <= RecordStore(table).records; ++row) {
    void* cell = f->GetSlot(row);
    if (!cell) continue;
    const DWORD v = RecGet<DWORD>(cell, 0);
    RecPut<DWORD>(cell, 0, fromCmyk ? CmykToRgb(v) : RgbToCmyk(v));
  }
}

// Gives the field at index a new definition by one of two ways. When the stored form stays the
// same, the old column and pools are handed to a clone; otherwise a new field is filled through
// texts and then put in the old one's place. In both cases the old field object is destroyed, so
// pointers to it obtained earlier must not be used after a successful call.
int ChangeField(KvtDb& table, int index, const KvtDbField* definition, HxProgress* progress) {
  KvtDbField* old = table.GetField(index);
  if (!old || !definition) return 0;
  const int oldSize = old->GetValueSize(), newSize = definition->GetValueSize();
  // The column must be rebuilt when storage type, value size or nullability differ, unless neither
  // definition has a column, as then there is nothing to carry over.
  const bool convert = (old->GetStorageType() != definition->GetStorageType() || oldSize != newSize ||
                        old->IsNullable() != definition->IsNullable()) &&
                       !(oldSize == 0 && newSize == 0);
  if (!convert) {
    std::unique_ptr<KvtDbField> copy(definition->Clone());
    if (newSize > 0 && !copy->ReserveRows(RecordStore(table).capacity)) return 0;
    // The copy takes over the old field's column, null bytes and pools.
    copy->Values.swap(old->Values);
    copy->SpecialValues.swap(old->SpecialValues);
    copy->NullFlags.swap(old->NullFlags);
    copy->SpecialNullFlags.swap(old->SpecialNullFlags);
    copy->Strings.swap(old->Strings);
    copy->Blobs.swap(old->Blobs);
    KvtDbField* now = copy.get();
    // The replaced field stays alive until the end of this block because old still points to it
    // and its Type and Cmyk are read below.
    const std::unique_ptr<KvtDbField> replaced =
        std::exchange(RecordStore(table).fields[static_cast<size_t>(index)], std::move(copy));
    RefreshField(table, index);
    table.SetModified(TRUE);
    // The swapped-in column still holds colors in the old encoding, so they are converted when the
    // two definitions disagree on Cmyk.
    if (old->Type == kFtColor && now->Type == kFtColor && newSize > 0 && (old->Cmyk != 0) != (now->Cmyk != 0))
      ConvertColorStorage(table, now, old->Cmyk != 0);
    return 1;
  }
  // The new definition is appended first so that both fields exist side by side while the texts
  // are copied. The old pointer survives the growth of the list, which owns the fields through
  // pointers.
  if (!AddFieldCopy(table, definition)) return 0;
  const int last = table.GetFieldCount() - 1;
  const int oldStorage = old->GetStorageType();
  // The storage type was read above, before Type is overwritten; from here on the old field is
  // read as a field of that type instead of as a link.
  if (DbStoredLink(old)) old->Type = oldStorage;
  const int depth = oldSize > 0 ? 1 : 10;
  const unsigned mask =
      HxProgress::GetStepMask(static_cast<unsigned>(RecordStore(table).records > 0 ? RecordStore(table).records : 0));
  std::vector<char16_t> text(kConvertTextUnits);
  for (int row = kDbFirstRow; row <= RecordStore(table).records; ++row) {
    // Progress is reported only on some rows: a mask of 15 would give rows 1, 17, 33 and so on. A
    // nonzero Step ends the copying; the remaining rows keep what the new field started with, and
    // the exchange below still takes place.
    if (progress && row > 0 && (static_cast<unsigned>(row) & mask) == 1 &&
        progress->Step(row, RecordStore(table).records))
      break;
    table.GetTextEx(index, row, text.data(), kConvertTextUnits, depth);
    SetText(table, last, row, text.data(), 0);
  }
  // The new field is last, so taking it out shifts no other index and no references need
  // remapping. The assignment destroys the old field.
  RecordStore(table).fields[static_cast<size_t>(index)] = TakeField(table, last);
  KvtDbField* now = table.GetField(index);
  if (now->RenderMainKey) {
    const int ex = table.GetFieldTypeEx(index);
    if (ex != 1 && ex != 4 && ex != 7 && ex != 8 && ex != 9 && ex != 12 && ex != 16) now->RenderMainKey = 0;
  }
  // Kept across Refresh so that the key settled above stands whatever Refresh does to it.
  const uint8_t renderKey = now->RenderMainKey;
  Refresh(table, 0xffff);
  now->RenderMainKey = renderKey;
  table.SetModified(TRUE);
  return 1;
}

// Rewrites the field index inside each TextAttrib value, where map[old] is the new index. Negative
// references and those beyond the map stay as they are. Each reordering must apply its map exactly
// once, since a second pass would take new indexes for old ones.
void RemapFieldRefs(KvtDb& table, KvtDbField* definition, const std::vector<int>& map) {
  if (!definition || definition->GetStorageCode() != kFtTextAttrib || DbStoredLink(definition)) return;
  if (definition->GetValueSize() < kTextAttribSize) return;
  auto remap = [&](int row) {
    void* cell = definition->GetSlot(row);
    if (!cell) return;
    const int32_t ref = RecGet<int32_t>(cell, kTextAttribFieldOffset);
    if (ref >= 0 && static_cast<size_t>(ref) < map.size())
      RecPut<int32_t>(cell, kTextAttribFieldOffset, map[static_cast<size_t>(ref)]);
  };
  for (int row = 0; row <= RecordStore(table).records; ++row) remap(row);
  // Rows below 0 hold values too, and their references must follow the fields like those of the
  // records.
  for (int row = -1; row >= kDbFirstRow; --row) remap(row);
}

void RemapAll(KvtDb& table, const std::vector<int>& map) {
  for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields)
    RemapFieldRefs(table, f.get(), map);
}

int _DeleteField(KvtDb& table, int index) {
  if (!RecordStore(table).IsFieldIndex(index)) return 0;
  std::vector<int> map(RecordStore(table).fields.size());
  // Deleting field 2 of 5 gives the map 0, 1, 1, 2, 3: a reference to the deleted field goes to
  // the one before it, or becomes -1 when field 0 is deleted.
  for (size_t i = 0; i < map.size(); ++i)
    map[i] = static_cast<int>(i) < index ? static_cast<int>(i) : static_cast<int>(i) - 1;
  RemapAll(table, map);
  TakeField(table, index);
  Refresh(table, 0xffff);
  table.SetModified(TRUE);
  return 1;
}

int DeleteField(KvtDb& table, int index) {
  if (!_DeleteField(table, index)) return 0;
  // Undo steps are recorded by field index, and the indexes have just shifted, so the store is
  // emptied. _DeleteField leaves this to its caller.
  ClearUndo(table);
  return 1;
}

// The position to is the field's index after the move, and the fields between the two places shift
// by one to close the gap. Moving field 1 to 3 among five gives the map 0, 3, 1, 2, 4. Equal
// positions answer 0, as nothing moves.
int _MoveField(KvtDb& table, int to, int from) {
  if (!RecordStore(table).IsFieldIndex(to) || !RecordStore(table).IsFieldIndex(from) || to == from) return 0;
  std::vector<int> map(RecordStore(table).fields.size());
  for (size_t i = 0; i < map.size(); ++i) {
    const int k = static_cast<int>(i);
    if (k == from) map[i] = to;
    else if (from < to && k > from && k <= to) map[i] = k - 1;
    else if (from > to && k >= to && k < from) map[i] = k + 1;
    else map[i] = k;
  }
  RecordStore(table).fields.insert(RecordStore(table).fields.begin() + to, TakeField(table, from));
  RemapAll(table, map);
  Refresh(table, 0xffff);
  return 1;
}

int MoveField(KvtDb& table, int to, int from) {
  if (!_MoveField(table, to, from)) return 0;
  ClearUndo(table);
  return 1;
}

int DuplicateField(KvtDb& table, int position, int source) {
  KvtDbField* src = table.GetField(source);
  if (!src || !AddFieldCopy(table, src)) return 0;
  const int last = table.GetFieldCount() - 1;
  for (int row = 0; row <= RecordStore(table).records; ++row) {
    const void* bytes = table.GetRawValue(source, row, 0);
    if (bytes) SetRawValue(table, last, row, bytes, 0);
  }
  // Moved only after the values are copied, since the move can shift source. A position outside 0
  // .. last - 1 leaves the duplicate at the end.
  if (position >= 0 && position <= last - 1) _MoveField(table, position, last);
  return 1;
}

// FieldIndex carries each field's old position through the sort, from which the map is then built.
// RtValue1 values of 30, 10 and 20 give the map 2, 0, 1. Fields with equal values may end up in
// either order, because std::sort is not stable.
void SortFields(KvtDb& table) {
  if (RecordStore(table).fields.size() < 2) return;
  for (size_t i = 0; i < RecordStore(table).fields.size(); ++i)
    RecordStore(table).fields[i]->FieldIndex = static_cast<int>(i);
  std::sort(RecordStore(table).fields.begin(), RecordStore(table).fields.end(),
            [](const std::unique_ptr<KvtDbField>& a, const std::unique_ptr<KvtDbField>& b) {
              return CompareFieldOrder(a.get(), b.get()) < 0;
            });
  std::vector<int> map(RecordStore(table).fields.size());
  for (size_t i = 0; i < RecordStore(table).fields.size(); ++i) {
    const int old = RecordStore(table).fields[i]->FieldIndex;
    if (old >= 0 && static_cast<size_t>(old) < map.size()) map[static_cast<size_t>(old)] = static_cast<int>(i);
  }
  RemapAll(table, map);
}

int CompareFieldOrder(const KvtDbField* a, const KvtDbField* b) {
  return a->RtValue1 < b->RtValue1 ? -1 : a->RtValue1 > b->RtValue1 ? 1 : 0;
}

int SetFieldCharSize(KvtDb& table, int index, int size) {
  KvtDbField* f = table.GetField(index);
  if (!f) return 0;
  f->CharSize = size;
  table.SetModified(TRUE);
  return 1;
}

// Recalculates by switching the field to a live formula and back: the second ChangeField reads the
// computed values as texts and stores them in a new column. The work is done from a clone because
// ChangeField replaces the object f points to.
int RecalcStoredField(KvtDb& table, int index, HxProgress* progress) {
  KvtDbField* f = table.GetField(index);
  if (!f || !DbIsFrozenCalc(f) || f->CalcTrigger != 1) return 0;
  KvtDbGetServices().CompileCalcField(table, index);
  std::unique_ptr<KvtDbField> copy(f->Clone());
  copy->CalcTrigger = 0;
  ChangeField(table, index, copy.get(), progress);
  copy->CalcTrigger = 1;
  ChangeField(table, index, copy.get(), progress);
  return 1;
}

int RecalcStoredFields(KvtDb& table, HxProgress* progress) {
  int any = 0;
  for (int i = 0; i < table.GetFieldCount(); ++i)
    if (RecalcStoredField(table, i, progress)) any = 1;
  return any;
}

// ---- copying values between fields ---------------------------------------------------

namespace {

// Where a member lies in a TextAttrib record and how many bytes it takes, looked up by the field
// type that stores the same bytes.
struct TextAttribPart {
  int type;
  int offset;
  int bytes;
};

// Parts of a TextAttrib value by the type they hold.
const TextAttribPart* FindTextAttribPart(int type) {
#define KVT_TEXT_ATTRIB_PART(type, member) \
  { type, offsetof(KvtTextAttribRecord, member), sizeof(KvtTextAttribRecord::member) }
  // Offsets and sizes come from the record itself, so the table follows changes of its layout.
  // Chart and TextBox share one member.
  static const TextAttribPart parts[] = {
      KVT_TEXT_ATTRIB_PART(kFtFontFace, Font),      KVT_TEXT_ATTRIB_PART(kFtColor, Color),
      KVT_TEXT_ATTRIB_PART(kFtTextSize, TextSize),  KVT_TEXT_ATTRIB_PART(kFtTextBox, TextBox),
      KVT_TEXT_ATTRIB_PART(kFtChart, TextBox),      KVT_TEXT_ATTRIB_PART(kFtScaleCtrl, ScaleCtrl),
      KVT_TEXT_ATTRIB_PART(kFtRotation, Rotation),  KVT_TEXT_ATTRIB_PART(kFtTextAlign, TextAlign),
      KVT_TEXT_ATTRIB_PART(kFtMask, Mask),
  };
#undef KVT_TEXT_ATTRIB_PART
  for (const TextAttribPart& p : parts)
    if (p.type == type) return &p;
  return nullptr;
}

}  // namespace

// Bit 1 of options limits the copy to the selected records, and bit 2 reads the source at depth 10
// instead of 1. The answer is 1 as soon as one cell was stored, even if others failed.
int CopyFieldValues(KvtDb& table, int target, int source, int options) {
  KvtDbField* dst = table.GetField(target);
  KvtDbField* src = table.GetField(source);
  if (!dst || !src) return 0;
  _DBFIELD_DATA ref;
  table.ResolveField(source, &ref, (options & 2) ? 10 : 1);
  // These kinds take their values from elsewhere and have no cells of their own to write.
  if (DbVirtualLink(dst) || DbIsLiveCalc(dst) || DbIsRank(dst)) return 0;
  const int depth = (options & 2) ? 10 : 1;
  std::vector<int> records;
  if (options & 1)
    records = RecordStore(table).selection.Records();
  else
    for (int r = 1; r <= RecordStore(table).records; ++r) records.push_back(r);
  const int dstStorage = dst->GetStorageCode();
  const int srcBase = src->GetBaseType();
  std::vector<char16_t> text(8000);
  int any = 0;
  for (int r : records) {
    int ok = 0;
    const TextAttribPart* part = nullptr;
    // Only the matching part of a TextAttrib target changes: a color source replaces the color and
    // leaves font, size and the rest. The value is patched in a copy and written whole through
    // SetRawValue, not in the cell directly.
    if (dstStorage == kFtTextAttrib && srcBase != kFtTextAttrib && (part = FindTextAttribPart(src->Type))) {
      _DBFIELD_DATA d;
      const void* cell = dst->GetSlot(r);
      if (table.GetData(source, r, &d, depth) && d.pValue && cell) {
        std::vector<uint8_t> value(static_cast<const uint8_t*>(cell),
                                   static_cast<const uint8_t*>(cell) + kTextAttribSize);
        std::memcpy(value.data() + part->offset, d.pValue, static_cast<size_t>(part->bytes));
        ok = SetRawValue(table, target, r, value.data(), 0);
      }
    } else if (srcBase == kFtTextAttrib && dstStorage != kFtTextAttrib && (part = FindTextAttribPart(dst->Type)) &&
               dst->Type != kFtChart) {
      _DBFIELD_DATA d;
      if (table.GetData(source, r, &d, depth) && d.pValue)
        ok = SetRawValue(table, target, r, static_cast<const uint8_t*>(d.pValue) + part->offset, 0);
    } else if (dst->GetStorageType() == srcBase && (srcBase == kFtInteger || srcBase == kFtReal)) {
      _DBFIELD_DATA d;
      if (table.GetData(source, r, &d, depth) && d.pValue)
        ok = SetRawValue(table, target, r, d.pValue, 0);
    } else {
      table.GetTextEx(source, r, text.data(), static_cast<int>(text.size()), depth);
      ok = SetText(table, target, r, text.data(), 0);
    }
    if (ok) any = 1;
  }
  return any;
}
