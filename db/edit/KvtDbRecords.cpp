// KvtDb: making rows available (capacity growth), initialising, clearing and
// copying rows, and adding, inserting, deleting, packing and moving records.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "db/KvtDb.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbNumberBatch.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbServices.h"
#include "db/edit/KvtDbAutoNumber.h"
#include "db/edit/KvtDbChangeMarks.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetText.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/edit/KvtDbUndo.h"
#include "doc/KvtKeyList.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

namespace {

// Zeroes the cells of rows `from` .. the field's last row, but those of rows
// `keepFrom` .. `keepTo` - 1, and the null bytes of rows `from` .. last.
void ZeroRowsFrom(KvtDbField* f, int from, int keepFrom = 0, int keepTo = 0) {
  const int size = f->GetValueSize();
  if (size <= 0 || from < 0) return;
  // Offsets are clamped to the array, so a row past the end costs nothing. The lambda takes the
  // end row as exclusive.
  const auto zero = [&](size_t startRow, size_t endRow) {
    const size_t start = std::min(startRow * static_cast<size_t>(size), f->Values.size());
    const size_t end = std::min(endRow * static_cast<size_t>(size), f->Values.size());
    if (start < end) std::memset(f->Values.data() + start, 0, end - start);
  };
  // One more than the whole rows, so a partial last row is covered as well: 100 bytes of 8-byte
  // cells give 13, and 13 * 8 = 104 is clamped to 100.
  const size_t all = f->Values.size() / static_cast<size_t>(size) + 1;
  if (keepFrom < keepTo) {
    zero(static_cast<size_t>(from), static_cast<size_t>(std::max(from, keepFrom)));
    zero(static_cast<size_t>(std::max(from, keepTo)), all);
  } else {
    zero(static_cast<size_t>(from), all);
  }
  // The null bytes are reset for the kept rows too; the keep range spares only their cells.
  if (static_cast<size_t>(from) < f->NullFlags.size())
    std::fill(f->NullFlags.begin() + from, f->NullFlags.end(), 0);
}

// Grows the field's link index to `capacity` entries, zeroed from `from`.
void GrowLinkIndex(KvtDbField* f, int capacity, int from) {
  // A field without a link index, or with an index of another class, is left alone.
  auto* index = dynamic_cast<KvtDbLinkIndexArray*>(f->Link.LinkIndex.get());
  if (!index) return;
  index->entries.resize(static_cast<size_t>(capacity), 0);
  if (from >= 0 && static_cast<size_t>(from) < index->entries.size())
    std::fill(index->entries.begin() + from, index->entries.end(), 0);
}

// Whether the field's main column holds rows 0 .. rows - 1.
bool HoldsRows(const KvtDbField* f, int rows) {
  const int size = f->GetValueSize();
  return size > 0 && f->Values.size() >= static_cast<size_t>(rows) * static_cast<size_t>(size);
}

}  // namespace

// Lowering the count leaves the cells of the dropped rows in place. Raising it clears nothing
// itself: only a growth inside Reserve zeroes the rows past the old count.
int SetRecordCount(KvtDb& table, int n) {
  if (n < 0) return 0;
  if (!Reserve(table, n)) return 0;
  RecordStore(table).records = n;
  return 1;
}

// With 0 as `unsetTo` the range of rows to spare is empty, so a growth zeroes every cell past the
// records.
int Reserve(KvtDb& table, int row) { return GrowRows(table, row, 0); }

// Spares the cells of rows record count + 1 .. row - 1 from zeroing when the table grows. The
// caller must fill them, as they hold no defined value until then.
int ReserveForReading(KvtDb& table, int row) { return GrowRows(table, row, row); }

// Makes `row` usable in every column, or answers 0 with the capacity unchanged. The steps go in
// order: enlarge all columns, clear what lies past the records, and only then publish the new
// capacity.
int GrowRows(KvtDb& table, int row, int unsetTo) {
  if (row < 0) return 0;
  // One spare row is kept after `row`: with capacity 257, row 255 passes (256 < 257) and row 256
  // makes the table grow.
  if (row + 1 < RecordStore(table).capacity) return 1;
  // Adding the old capacity about doubles the table each time, so adding records one by one does
  // not reallocate at every step. Row 256 at capacity 257 asks for 256 + 257 + 257 = 770 rows.
  int capacity = row + RecordStore(table).capacity + 257;
  for (int attempt = 0;; ++attempt) {
    bool ok = true;
    // The cells past the records are cleared below (once), but those left to the reader.
    for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields)
      if (f->GetValueSize() > 0 && !f->ReserveRows(capacity, RecordStore(table).records + 1)) {
        ok = false;
        break;
      }
    if (ok) break;
    // Second refusal: some columns may have been enlarged and others not. The rows past the
    // records are cleared in all of them, and the capacity stays at the old value, which every
    // column still covers.
    if (attempt == 1) {
      for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields)
        ZeroRowsFrom(f.get(), RecordStore(table).records + 1);
      return 0;
    }
    // The first refusal leads to one more try with the smallest useful size, without the doubling.
    capacity = row + 257;
  }
  for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields) {
    ZeroRowsFrom(f.get(), RecordStore(table).records + 1, RecordStore(table).records + 1, unsetTo);
    GrowLinkIndex(f.get(), capacity, RecordStore(table).records + 1);
  }
  // Set only once every column and link index has been enlarged, since other code takes rows below
  // the capacity as present.
  RecordStore(table).capacity = capacity;
  RecordStore(table).status.resize(static_cast<size_t>(capacity), 0);
  // The resize zeroes only the bytes it adds; those of old rows past the records, left by deleted
  // records for instance, have to be cleared here.
  if (static_cast<size_t>(RecordStore(table).records) + 1 < RecordStore(table).status.size())
    std::fill(RecordStore(table).status.begin() + RecordStore(table).records + 1, RecordStore(table).status.end(),
              BYTE{0});
  return 1;
}

// Makes room for `n` records after the last one. The highest row used is record count + n, so it
// has to be below the capacity: 250 records, 6 more and capacity 257 need no growth.
int ReserveMore(KvtDb& table, int n) {
  if (RecordStore(table).records + n < RecordStore(table).capacity) return 1;
  return Reserve(table, RecordStore(table).records + n);
}

// ---- one row --------------------------------------------------------------------------

int ClearRecord(KvtDb& table, int row) {
  // Works on any valid row, also one past the records, which is how InitRecord prepares a new
  // record. Fields without a cell for the row are passed over, and the null bytes are not touched.
  if (!table.IsRowValid(row)) return 0;
  for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields) {
    void* cell = f->GetSlot(row);
    if (!cell) continue;
    // A pooled text cell holds a key, not characters, so it is emptied through the field. Zeroing
    // the key is the fallback when the field refuses the empty text.
    if (f->Strings) {
      if (!f->SetStringValue(row, u"")) std::memset(cell, 0, static_cast<size_t>(f->GetValueSize()));
    } else {
      std::memset(cell, 0, static_cast<size_t>(f->GetValueSize()));
    }
  }
  if (BYTE* status = RecordStore(table).StatusAt(row)) *status = 0;
  table.SetModified(TRUE);
  return 1;
}

int CopyRawValue(KvtDb& table, int field, int row, KvtDb& source, int sourceField, int sourceRow) {
  // Copies one value between fields that may belong to different tables. It answers 0, with the
  // target unchanged, when either field is absent, the target has no column or the two kinds of
  // storage do not match.
  KvtDbField* f = table.GetField(field);
  const KvtDbField* s = source.GetField(sourceField);
  if (!f || !s || f->GetValueSize() <= 0) return 0;
  const bool dstPool = f->Strings || f->Blobs;
  const bool srcPool = s->Strings || s->Blobs;
  // Plain cells copy only between cells of one size; pooled values between pools of one kind.
  if (dstPool != srcPool || (!dstPool && f->GetValueSize() != s->GetValueSize())) return 0;
  // Both are pooled here, but a text must not go into a blob pool nor a blob into a text pool.
  if (dstPool && (f->Strings != nullptr) != (s->Strings != nullptr)) return 0;
  const void* bytes = source.GetRawValue(sourceField, sourceRow, 0);
  if (bytes) return SetRawValue(table, field, row, bytes, 0);
  // Without source bytes a blob field is given a blob of zero length, so the old one does not
  // stay. For other fields the target keeps its value and the answer is 0.
  if (f->Blobs) return SetBlobBytes(table, field, row, nullptr, 0, 0);
  return 0;
}

namespace {

// Whether copying the field's cell of row `source` to row `row` would leave
// the row as it is (SetRawValue's own test, made before the copy): the same
// text, or the same bytes of a cell that is not a blob.
bool HoldsSameCell(const KvtDbField* f, int row, int source) {
  const int size = f->GetValueSize();
  if (size <= 0) return false;
  const int storage = f->GetStorageCode();
  // Blobs are reported as different without a look, so InitRecord copies them every time.
  if (storage == kFtBlob || storage == kFtDbInDb) return false;
  const void* cell = f->GetSlot(row);
  const void* from = f->GetSlot(source);
  if (!cell || !from) return false;
  const bool text = storage == kFtString || storage == kFtNumeric;
  // The common cells first: texts of the pool (one key, or two keys of one
  // text; a key the pool does not hold reads as the empty text), or plain bytes.
  if (text && f->Strings) {
    // Different keys do not prove different texts, so the texts are compared when the keys differ.
    const uint32_t key = RecGet<uint32_t>(cell, 0), fromKey = RecGet<uint32_t>(from, 0);
    if (key == fromKey) return true;
    const char16_t* stored = FieldStringAt(f->Strings.get(), key);
    const char16_t* value = FieldStringAt(f->Strings.get(), fromKey);
    return TextsEqual(stored ? stored : u"", value ? value : u"");
  }
  // The comparison is by bytes, so 0.0 and -0.0 count as different and the copy is made.
  if (!text && !f->Strings && !f->Blobs) return std::memcmp(cell, from, static_cast<size_t>(size)) == 0;
  // What is left are cells read through GetValuePtr, such as texts kept outside a string pool.
  const void* value = f->GetValuePtr(source);
  if (!value) return false;
  if (text) {
    const auto* stored = static_cast<const char16_t*>(f->GetValuePtr(row));
    return stored && HxView(stored) == HxView(static_cast<const char16_t*>(value));
  }
  return std::memcmp(cell, value, static_cast<size_t>(size)) == 0;
}

}  // namespace

int InitRecord(KvtDb& table, int row, int source, int number) {
  // Nothing happens when a row is its own source: it is not numbered either, even with `number`
  // set.
  if (row == source) return 1;
  if (!table.IsRowValid(row)) return 0;
  // Callers ask for a blank record by passing a source that is no valid row; AddRecords and
  // InsertRecords use the capacity for this, one past the last row.
  if (!table.IsRowValid(source)) {
    ClearRecord(table, row);
  } else {
    for (int i = 0; i < table.GetFieldCount(); ++i) {
      const KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
      // Without `number`, auto-number fields keep what the row holds. Cells that already match are
      // skipped to save a write.
      if (DbIsLiveCalc(f) || (!number && f->AutoNumber) || HoldsSameCell(f, row, source)) continue;
      CopyRawValue(table, i, row, table, i, source);
    }
    if (row >= 0 && source >= 0) RecordStore(table).CopyStatus(row, source);
  }
  // Has to follow the copy, which with `number` set also writes the source's values into the
  // auto-number cells.
  if (number) NumberRecord(table, row);
  return 1;
}

// Bit 1 of `options` limits the copy to fields with an AttachKey; bit 2 also writes the current
// time into the date fields tied to the copied fields. With 0, all fields but live calculations
// are copied and nothing is stamped.
int CopyRecordEx(KvtDb& table, int target, int source, int options) {
  if (!table.IsRowValid(target) || !table.IsRowValid(source)) return 0;
  if (target == source) return 1;
  std::u16string now;
  // The time is read once, so all date fields stamped by one call get the same text. tm_year
  // counts from 1900 and tm_mon from 0, hence the two additions.
  if (options & 2) {
    const time_t t = time(nullptr);
    struct tm lt {};
    localtime_r(&t, &lt);
    now = HxFormat(u"%04d/%02d/%02d %02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                   lt.tm_min, lt.tm_sec);
  }
  std::vector<int> copied;
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
    if (DbIsLiveCalc(f) || ((options & 1) && !f->AttachKey)) continue;
    CopyRawValue(table, i, target, table, i, source);
    copied.push_back(i);
  }
  // The date fields are stamped after the copy, which would overwrite them.
  for (int i : copied) {
    // Neither condition depends on the field, so the loop ends at its first pass when there is
    // nothing to stamp.
    if (!(options & 2) || !table.GetKeyListPart()) break;
    // The key list names the date field for each field: for a field Price the key is
    // "@Price@Date@" and its value is the name of the field to stamp. An empty value or an unknown
    // name is skipped.
    std::u16string key(u"@");
    key += RecordStore(table).fields[static_cast<size_t>(i)]->Name;
    key += u"@Date@";
    const std::u16string dateField = table.GetKeyListPart()->GetKeyString(key.c_str());
    if (dateField.empty()) continue;
    const int stamp = table.FindField(dateField.c_str());
    if (stamp >= 0) SetText(table, stamp, target, now.c_str(), 0);
  }
  if (target >= 0 && source >= 0) RecordStore(table).CopyStatus(target, source);
  return 1;
}

namespace {

// CopyRawValue of a plain cell (not pooled, text nor blob, between fields of
// one size) or of a text between two string pools, without its look-ups: 1
// when the cell changed, 0 when not; -1 for a field that takes CopyRawValue.
int CopyCellDirect(KvtDb& table, KvtDbField* f, int field, const KvtDbField* s, int target, int source) {
  // Mixed storage is left to CopyRawValue, which knows how to refuse it; this path must take only
  // pairs it can copy without further checks.
  if (f->Blobs || s->Blobs || (f->Strings == nullptr) != (s->Strings == nullptr)) return -1;
  const int storage = f->GetStorageCode();
  const bool text = storage == kFtString || storage == kFtNumeric;
  if (storage == kFtBlob || storage == kFtDbInDb || text != (f->Strings != nullptr)) return -1;
  const int size = f->GetValueSize();
  const int sourceSize = s->GetValueSize();
  // Text cells may differ in size, as the text goes through SetTextCell; plain cells are copied
  // byte by byte and must be equally wide.
  if (size <= 0 || sourceSize <= 0 || (!text && sourceSize != size)) return -1;
  const void* from = s->GetValuePtr(source);
  void* cell = f->GetSlot(target);
  // Reported as unchanged rather than -1, as CopyRawValue would not write a missing text or plain
  // value either.
  if (!from || !cell) return 0;
  if (text) return SetTextCell(table, f, field, target, static_cast<const char16_t*>(from), 0) ? 1 : 0;
  if (std::memcmp(cell, from, static_cast<size_t>(size)) == 0) return 0;
  std::memmove(cell, from, static_cast<size_t>(size));
  return 1;
}

}  // namespace

// Pairs the fields of the two tables by position, not by name, and ignores those beyond the
// shorter list. Unlike CopyRecordEx it does not copy the status byte. CopyRecordMapped is the
// variant for tables with different fields.
int CopyRecord(KvtDb& table, int target, int source, KvtDb* sourceTable) {
  if (!sourceTable || !table.IsRowValid(target) || !sourceTable->IsRowValid(source)) return 0;
  if (sourceTable == &table && target == source) return 1;
  // The row is marked once, after its cells: every mark after the first
  // leaves the marks as they were (the "@TimeStamp@" cell, copied or not,
  // ends with the time of the last mark either way).
  struct Quiet {
    KvtDb& table;
    const int held;
    // Restores the earlier setting on every way out, an exception included.
    ~Quiet() { SuppressChangeMarks(table, held); }
  } quiet{table, SuppressChangeMarks(table, 1)};
  int changed = 0;
  const int n = std::min(table.GetFieldCount(), sourceTable->GetFieldCount());
  for (int i = 0; i < n; ++i) {
    KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
    if (!DbHasColumn(f)) continue;
    const int direct = CopyCellDirect(table, f, i, sourceTable->GetField(i), target, source);
    changed |= direct >= 0 ? direct : CopyRawValue(table, i, target, *sourceTable, i, source);
  }
  // The earlier setting must be back before MarkRecordChanged runs, or its mark would be held back
  // as well. The destructor then sets the same value again, which changes nothing. If the caller
  // had already suppressed marks, none is made here.
  SuppressChangeMarks(table, quiet.held);
  if (changed && !quiet.held) MarkRecordChanged(table, target);
  return 1;
}

// Copies by a map as BuildFieldMap makes it, one entry for each target field. Entry 3 copies
// source field 2 raw, -3 copies source field 2 as text, and 0 leaves the target cell alone.
// Counting from one is what lets field 0 carry a sign.
int CopyRecordMapped(KvtDb& table, int target, int source, KvtDb* sourceTable,
                                     const std::vector<int>& map) {
  if (!sourceTable || !table.IsRowValid(target) || !sourceTable->IsRowValid(source)) return 0;
  std::vector<char16_t> text(8192);
  const int n = table.GetFieldCount();
  int i = 0;
  for (; i < n && static_cast<size_t>(i) < map.size(); ++i) {
    const int m = map[static_cast<size_t>(i)];
    if (m > 0) {
      CopyRawValue(table, i, target, *sourceTable, m - 1, source);
    } else if (m < 0) {
      sourceTable->GetTextEx(-m - 1, source, text.data(), static_cast<int>(text.size()), 1);
      SetText(table, i, target, text.data(), 0);
    }
  }
  // A map shorter than the field list gives 0, although the fields it covers have been copied by
  // then.
  return i == n ? 1 : 0;
}

int BuildFieldMap(const KvtDb& table, KvtDb* sourceTable, std::vector<int>& map) {
  map.clear();
  if (!sourceTable) return 0;
  for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields) {
    // Each field gets an entry even when nothing is to be copied, since CopyRecordMapped reads the
    // map by field position.
    if (!DbIsPlainStored(f.get())) {
      map.push_back(0);
      continue;
    }
    int found = -1;
    // An exact name wins over whatever FindField would choose, so it is looked for first.
    for (int j = 0; j < sourceTable->GetFieldCount() && found < 0; ++j)
      if (std::u16string_view(sourceTable->GetFieldName(j)) == std::u16string_view(f->Name)) found = j;
    if (found < 0) found = sourceTable->FindField(f->Name);
    if (found < 0) {
      map.push_back(0);
      continue;
    }
    const bool same = sourceTable->GetField(found)->GetStorageType() == f->GetStorageType();
    // Equal storage allows the raw copy; otherwise the negative entry sends the value through its
    // text form. Source field 4 becomes 5 or -5.
    map.push_back(same ? found + 1 : -(found + 1));
  }
  // Empty only for a table without fields. A map of zeros, where no name matched, still answers 1.
  return map.empty() ? 0 : 1;
}

// Moves cells and null bytes of `count` rows and answers the number of rows moved, 0 when nothing
// was done. Source rows outside the target range keep their old cells, so the caller has to
// initialise them.
int MoveRows(KvtDb& table, int target, int source, int count) {
  if (target < 0 || source < 0 || count <= 0) return 0;
  if (!Reserve(table, std::max(target, source) + count)) return 0;
  if (target == source) return 0;
  for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields) {
    const int size = f->GetValueSize();
    if (!HoldsRows(f.get(), std::max(target, source) + count)) continue;
    // The two ranges may overlap, as when InsertRecords shifts a long tail by a few rows, so
    // memmove is required. Pooled values move as their cells, without a change to the pool.
    std::memmove(f->Values.data() + static_cast<size_t>(target) * size,
                 f->Values.data() + static_cast<size_t>(source) * size, static_cast<size_t>(count) * size);
    if (f->NullFlags.size() >= static_cast<size_t>(std::max(target, source) + count))
      std::memmove(f->NullFlags.data() + target, f->NullFlags.data() + source, static_cast<size_t>(count));
  }
  for (int i = 0; i < count; ++i)
    if (BYTE* status = RecordStore(table).StatusAt(source + i)) *status |= 1;
  table.SetModified(TRUE);
  return count;
}

// ---- records ------------------------------------------------------------------------------

int AddRecords(KvtDb& table, int count, int templ) {
  if (count <= 0) return 0;
  if (RecordStore(table).multiUser.IsOn()) return KvtDbGetServices().MultiUserOp(table, kDbMuAdd, count, templ, 0);
  // Taken before the growth, so a template number is accepted only if that row existed when the
  // call was made.
  const int oldCapacity = RecordStore(table).capacity;
  if (!ReserveMore(table, count)) return 0;
  // The capacity after the growth is no valid row, which makes InitRecord clear the new records
  // instead of copying.
  const int source = templ >= 0 && templ < oldCapacity ? templ : RecordStore(table).capacity;
  KvtDbNumberBatch batch(table, RecordStore(table).records + 1);
  for (int i = 0; i < count; ++i) {
    // The count rises only after the row is ready, so record count + 1 is the next free row at
    // each pass: 10 records and a count of 3 fill rows 11, 12 and 13.
    InitRecord(table, RecordStore(table).records + 1, source, 1);
    ++RecordStore(table).records;
  }
  table.SetModified(TRUE);
  return 1;
}

int InsertRecords(KvtDb& table, int position, int count, int templ) {
  if (count <= 0) return 0;
  // A position out of range means appending.
  if (position < 0 || position > RecordStore(table).records + 1) position = RecordStore(table).records + 1;
  if (RecordStore(table).multiUser.IsOn())
    return KvtDbGetServices().MultiUserOp(table, kDbMuInsert, position, count, templ);
  if (!ReserveMore(table, count)) return 0;
  if (position > RecordStore(table).records) return AddRecords(table, count, templ);
  // Moves the records from `position` to the last one. With 10 records, inserting 2 at 4 moves 10
  // - 4 + 1 = 7 rows, 4 .. 10, to 6 .. 12.
  MoveRows(table, position + count, position, RecordStore(table).records - position + 1);
  // The template may be among the records just moved: in that example template 5 is now row 7.
  if (templ >= position) templ += count;
  const int source = templ >= 0 && templ < RecordStore(table).capacity ? templ : RecordStore(table).capacity;
  // The records moved up lie at rows up to record count + count.
  KvtDbNumberBatch batch(table, RecordStore(table).records + count);
  for (int i = 0; i < count; ++i) {
    // The opened rows still hold the cells of the records that moved up, so each one is cleared or
    // overwritten from the template.
    InitRecord(table, position + i, source, 1);
    ++RecordStore(table).records;
  }
  RecordStore(table).selection.RecordsInserted(position, count);
  table.SetModified(TRUE);
  return 1;
}

// Closes the gap by moving the later records down. A position just past the last record is
// accepted: it removes nothing but still answers 1, marks the table modified and clears the undo.
int DeleteRecords(KvtDb& table, int position, int count) {
  if (count <= 0 || position < 0 || position > RecordStore(table).records + 1) return 0;
  if (RecordStore(table).multiUser.IsOn())
    return KvtDbGetServices().MultiUserOp(table, kDbMuDelete, position, count, 0);
  // Limits the count to the records present: deleting 5 at 8 of 10 records removes 3.
  count = std::min(count, RecordStore(table).records - position + 1);
  if (count > 0) {
    // Deleting 2 at 4 of 10 records gives 10 - 4 - 2 + 1 = 5, so rows 6 .. 10 go to 4 .. 8. Rows 9
    // and 10 keep their old cells past the new count until they are reused.
    const int moved = RecordStore(table).records - position - count + 1;  // rows r with r + count <= record count
    for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields) {
      const int size = f->GetValueSize();
      if (moved <= 0 || !HoldsRows(f.get(), RecordStore(table).records + 1)) continue;
      std::memmove(f->Values.data() + static_cast<size_t>(position) * size,
                   f->Values.data() + static_cast<size_t>(position + count) * size, static_cast<size_t>(moved) * size);
      if (f->NullFlags.size() > static_cast<size_t>(RecordStore(table).records))
        std::memmove(f->NullFlags.data() + position, f->NullFlags.data() + position + count,
                     static_cast<size_t>(moved));
    }
    if (moved > 0 && static_cast<size_t>(RecordStore(table).records) < RecordStore(table).status.size())
      std::memmove(RecordStore(table).status.data() + position, RecordStore(table).status.data() + position + count,
                   static_cast<size_t>(moved));
    RecordStore(table).records -= count;
  }
  table.SetModified(TRUE);
  RecordStore(table).selection.RecordsRemoved(position, count);
  ClearUndo(table);
  return 1;
}

// Removes the flagged records in one pass; `remove` is indexed by record number, and records
// beyond its end stay. Removing 2 and 4 of 5 copies 3 to 2 and 5 to 3. `write` never passes `r`,
// so no record is overwritten before it is read. Selection, undo and the modified mark are left to
// the callers.
int PackRecords(KvtDb& table, const std::vector<uint8_t>& remove) {
  int write = 1, removed = 0;
  for (int r = 1; r <= RecordStore(table).records; ++r) {
    if (static_cast<size_t>(r) < remove.size() && remove[static_cast<size_t>(r)]) {
      ++removed;
      continue;
    }
    if (write != r) {
      CopyRecordEx(table, write, r, 0);
      // A record moves whole: its empty cells stay empty on the new number.
      for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields)
        if (f->GetValueSize() > 0) f->SetNull(write, f->IsNull(r));
    }
    ++write;
  }
  // Lowered after the loop, which needs the old count as its bound.
  RecordStore(table).records -= removed;
  return removed;
}

int DeleteSelected(KvtDb& table) {
  if (RecordStore(table).multiUser.IsOn()) return KvtDbGetServices().MultiUserOp(table, kDbMuDeleteSelected, 0, 0, 0);
  if (RecordStore(table).selection.IsEmpty()) return 0;
  // One byte more than there are records, so that record r is found at index r; index 0 is not
  // used.
  std::vector<uint8_t> remove(static_cast<size_t>(RecordStore(table).records) + 1, 0);
  for (int r : RecordStore(table).selection.Records())
    if (r >= 1 && r <= RecordStore(table).records) remove[static_cast<size_t>(r)] = 1;
  PackRecords(table, remove);
  // The selected numbers now belong to other records or to none.
  table.ClearSelection();
  table.SetModified(TRUE);
  ClearUndo(table);
  return 1;
}

// `keep` is read by record number, so it must reach index n; keep[0] is not looked at. Only the
// value 1 keeps a record, any other byte removes it.
int KeepRecords(KvtDb& table, const uint8_t* keep, int n) {
  if (!keep || n < 0) return 0;
  // A list longer than the table first raises the record count, so that each of its entries has a
  // record.
  if (n > RecordStore(table).records && !SetRecordCount(table, n)) return 0;
  // Records 1 .. n whose byte is 1 stay, in order; the others and every
  // record beyond n go. The selection follows its records to their new numbers.
  std::vector<uint8_t> selected(static_cast<size_t>(RecordStore(table).records) + 1, 0);
  for (int r : RecordStore(table).selection.Records())
    if (r >= 1 && r <= RecordStore(table).records) selected[static_cast<size_t>(r)] = 1;
  std::vector<uint8_t> remove(static_cast<size_t>(RecordStore(table).records) + 1, 0);
  std::vector<int> selection;
  // Counts just as `write` does in PackRecords, which gives the new number of each kept record.
  // Keeping 1, 3 and 4 of 4 with record 3 selected leaves record 2 selected.
  int next = 1;
  for (int r = 1; r <= RecordStore(table).records; ++r) {
    const bool stays = r <= n && keep[r] == 1;
    remove[static_cast<size_t>(r)] = stays ? 0 : 1;
    if (!stays) continue;
    if (selected[static_cast<size_t>(r)]) selection.push_back(next);
    ++next;
  }
  PackRecords(table, remove);
  RecordStore(table).selection.Replace(std::move(selection));
  table.SetModified(TRUE);
  ClearUndo(table);
  return 1;
}

// Opens blank rows at `to`, copies the records there and deletes the old ones. Moving record 2 to
// 5 puts it before the old record 5; once row 2 is deleted it ends as number 4.
int MoveRecords(KvtDb& table, int to, int from, int count) {
  if (to == from || count <= 0 || to < 0 || from < 0) return 0;
  if (RecordStore(table).multiUser.IsOn()) return KvtDbGetServices().MultiUserOp(table, kDbMuMove, to, from, count);
  if (!InsertRecords(table, to, count, -1)) return 0;
  // Records at or after `to` were pushed up by the insertion: moving 5 to 2 finds the record at
  // row 6.
  const int source = from >= to ? from + count : from;
  for (int i = 0; i < count; ++i) CopyRecordEx(table, to + i, source + i, 0);
  DeleteRecords(table, source, count);
  return 1;
}

// ---- whether a row holds data --------------------------------------------------------------

namespace {

bool IsZero(const uint8_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (v[i]) return false;
  return true;
}

// Whether a resolved value holds data, by the storage of its field.
bool ValueHoldsData(const KvtDbField* f, const void* value) {
  if (!value) return false;
  const int storage = f->GetStorageCode();
  switch (storage) {
    case kFtString:
    case kFtNumeric: return static_cast<const char16_t*>(value)[0] != 0;
    // A stored 0 cannot be told from an unset cell here, so it counts as no data.
    case kFtInteger:
    case kFtIntegerZeroForward:
    case kFtEnum: return RecGet<int32_t>(value, 0) != 0;
    case kFtScaleCtrl: return RecGet<int32_t>(value, 0) != 0;
    case kFtInteger64:
    case kFtFraction: return RecGet<int64_t>(value, 0) != 0;
    case kFtReal:
    case kFtDegree:
    case kFtRotation: return RecGet<double>(value, 0) != 0.0;
    case kFtDateTime: {
      const double d = RecGet<double>(value, 0);
      // Zero and values outside these bounds count as no data; NaN fails the comparisons and does
      // too.
      return d != 0.0 && d >= -693959.0 && d <= 2958465.0;
    }
    case kFtBool:
    case kFtMask:
    case kFtColor:
    // For these kinds any value at all is data, so a stored false counts.
    case kFtTextAlign: return true;
    // Bytes 0 .. 3 are not tested: a value with only those set counts as empty.
    case kFtDecimal: return !IsZero(static_cast<const uint8_t*>(value) + 8, 8) ||
                            !IsZero(static_cast<const uint8_t*>(value) + 4, 4);
    case kFtFontFace:
    case kFtTextSize:
    case kFtCircle:
    case kFtArcArrow:
    case kFtTextBox:
    case kFtChart:
    // These structures begin with their own size. A zeroed cell has 0 there and so counts as
    // empty.
    case kFtTextAttrib: return RecGet<int32_t>(value, 0) == f->GetValueSize();
    case kFtBlob:
    case kFtDbInDb: return true;  // a value pointer means a blob is present
    default: return false;
  }
}

}  // namespace

// Stops at the first plain stored field with data; calculated values do not make a row count as
// filled.
int HasData(KvtDb& table, int row) {
  if (!table.IsRowValid(row)) return 0;
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    if (!DbIsPlainStored(RecordStore(table).fields[static_cast<size_t>(i)].get())) continue;
    _DBFIELD_DATA d;
    // The value is judged by the field GetData returns with it, not by field i, so that storage
    // and value belong together.
    if (table.GetData(i, row, &d, 10) && d.pField && ValueHoldsData(d.pField, d.pValue)) return 1;
  }
  return 0;
}
