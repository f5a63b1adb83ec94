// KvtDb: the record window over a table file. The file stays open; the
// first field's column is read whole (the key column of table links and of
// the finders), every other value is fetched into row 0 on demand.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "db/BlobPool.h"
#include "db/KvtDbRecordStore.h"
#include "db/io/KvtDbRead.h"
#include "db/io/KvtDbWindow.h"
#include "db/KvtDb.h"
#include "db/KvtDbStoredSettings.h"
#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbNumbers.h"
#include "db/io/KvtDbFileCircle.h"
#include "db/io/KvtDbFileParts.h"
#include "db/StringPool.h"
#include "doc/BlockFile.h"
#include "doc/ObjectFileHeader.h"
#include "doc/ObjectFileHeaderV6.h"
#include "util/HxFileBase.h"
#include "util/HxNotify.h"
#include "util/HxOpenFile.h"

namespace {

// The open table file of a windowed table.
class KvtDbWindowFile : public KvtDbWindowReader {
public:
  // The window owns the open file, so the file lives as long as this reader and is released with
  // it.
  explicit KvtDbWindowFile(std::unique_ptr<CFile> file) : m_file(std::move(file)) {}
  int LoadRecord(KvtDb& table, int record) override;

private:
  int LoadCell(KvtDb& table, int field, int64_t column, int record);
  // For a Circle column: 1 raw 492-byte cells, 0 480-byte records (probed once).
  int IsRawCircle(int field, int64_t column);

  std::unique_ptr<CFile> m_file;
  std::vector<int> m_rawCircle;  // -1 not probed yet
};

// The answer is kept for each field because the probe reads from the file. The probe also moves
// the file position, so LoadCell seeks again afterwards.
int KvtDbWindowFile::IsRawCircle(int field, int64_t column) {
  // Growing with -1 marks the new fields as not probed and keeps the answers already found for
  // lower field numbers.
  if (m_rawCircle.size() <= static_cast<size_t>(field)) m_rawCircle.resize(static_cast<size_t>(field) + 1, -1);
  int& raw = m_rawCircle[static_cast<size_t>(field)];
  // A seek that fails is stored as 0 as well, so the column is then read as 480-byte records and
  // is not probed again.
  if (raw < 0) raw = DocSeekBlock(m_file.get(), 0, column, 0) && ProbeRawCells(m_file.get(), 1024) ? 1 : 0;
  return raw;
}

// Fetches one value into the field's slot for row 0. Pool types store a key in the cell, while the
// other types store the value bytes themselves.
int KvtDbWindowFile::LoadCell(KvtDb& t, int i, int64_t column, int record) {
  KvtDbField* f = t.GetField(i);
  const int size = f->GetValueSize();
  // A field without a stored value has nothing to fetch, which counts as success so that
  // LoadRecord goes on to the next field.
  if (size <= 0) return 1;
  void* cell = f->GetSlot(0);
  if (!cell) return 0;
  CFile* file = m_file.get();
  const int storage = f->GetStorageType();
  // A pool column is not an array of equal cells, so the file is placed at the column's start and
  // the pool itself finds the record's entry.
  if (storage == kFtString || storage == kFtBlob || storage == kFtDbInDb) {
    if (!DocSeekBlock(file, 0, column, 0)) return 0;
    uint32_t key = 0;
    if (storage == kFtString) {
      // The pool is made when first needed. If none can be made, the key stays 0 and the cell is
      // still written, so that it does not keep the key of the record loaded before.
      if (!f->Strings) f->Strings = FieldNewStringPool();
      if (f->Strings) key = f->Strings->ReadOne(file, record);
    } else {
      if (!f->Blobs) f->Blobs = FieldNewBlobPool();
      if (f->Blobs) key = f->Blobs->ReadOne(file, record);
    }
    RecPut<uint32_t>(cell, 0, key);
    return 1;
  }
  // Circle columns hold 480-byte records unless the file has raw cells.
  const bool records = storage == kFtCircle && size == kCircleSize && !IsRawCircle(i, column);
  // The step between rows is the size in the file, which for Circle records differs from the cell
  // size in memory.
  const int stride = records ? kCircleFileSize : size;
  // With a column at 1000 and record 3, a 480-byte stride gives 1000 + 3 * 480 = 2440. The product
  // is formed in 64 bits because a large table can pass the range of int.
  const int64_t at = column + static_cast<int64_t>(record) * stride;
  if (!DocSeekBlock(file, 0, at, static_cast<uint64_t>(stride))) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(stride));
  if (!DocReadExact(file, bytes.data(), bytes.size())) return 0;
  // The 480-byte form has to be converted to the cell's layout; other values have the same size in
  // file and memory and are copied as they are.
  if (records)
    CircleFileToCell(bytes.data(), static_cast<uint8_t*>(cell));
  else
    std::memcpy(cell, bytes.data(), bytes.size());
  return 1;
}

// Brings row 0 to the wanted record in two passes, first the values and then the null bytes.
// Record 0, the file's own row 0, is accepted too.
int KvtDbWindowFile::LoadRecord(KvtDb& t, int record) {
  if (!t.GetFieldCount() || record < 0 || record > t.GetRecordCount()) return 0;
  // Asking again for the record already in row 0 costs no file access. This relies on the window
  // record being reset to kNoRecord whenever row 0 holds something else.
  if (record == t.GetWindowRecord()) return 1;
  const std::vector<int64_t>& columns = t.GetWindowOffsets();
  for (int i = 0; i < t.GetFieldCount(); ++i) {
    // A field beyond the end of the offset table gets offset 0. That fails the load for a field
    // with stored values and does not matter for one without.
    const int64_t column = static_cast<size_t>(i) < columns.size() ? columns[static_cast<size_t>(i)] : 0;
    if (t.GetField(i)->GetValueSize() > 0 && (column <= 0 || !LoadCell(t, i, column, record))) return 0;
  }
  // The record's null bytes go with its values, so that row 0 answers for it.
  const std::vector<int64_t>& nulls = t.GetWindowNullOffsets();
  for (int i = 0; i < t.GetFieldCount() && static_cast<size_t>(i) < nulls.size(); ++i) {
    KvtDbField* f = t.GetField(i);
    const int64_t column = nulls[static_cast<size_t>(i)];
    // An offset of 0 means the file has no null bytes for this field. The test on NullFlags also
    // guards the write to element 0 below.
    if (column <= 0 || !f->IsNullable() || f->NullFlags.empty()) continue;
    uint8_t flag = 0;
    // Null columns hold one byte per row, so a column at 5000 has the byte of record 7 at 5007.
    if (!DocSeekBlock(m_file.get(), 0, column + record, 1) || !DocReadExact(m_file.get(), &flag, 1)) return 0;
    f->NullFlags[0] = flag;
  }
  // The number is stored only after both passes have finished, because the early return above
  // trusts it.
  t.SetWindowRecord(record);
  return 1;
}

}  // namespace

// Checks the headers first, then reads the fields, the first column, the special rows and the
// sections, and installs the reader last. Until then the local pointer owns the file, so each
// early return releases it.
int OpenRecordWindow(KvtDb& table, const std::u16string& path, int* error) {
  NotifyLevelGuard quiet(0);
  // The caller may pass no error pointer; the result is 0 either way.
  auto fail = [&](int code) {
    if (error) *error = code;
    return 0;
  };
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return fail(KvtErrRead);
  ObjectFileHeader header;
  int headerError = 0;
  if (!header.Read(file.get(), &headerError)) {
    // A table image of the older form is one the window does not open, not a
    // file that fails to read.
    file->Seek(0, CFile::begin);
    ObjectFileHeaderV6 older;
    // Any outcome but Unread means that an older prologue was recognised, so the caller is told
    // "unsupported" instead of "read error".
    const bool olderForm =
        ReadSectionPrologueV6(file.get(), kObjectKindDb, &older, &headerError) != SectionPrologueV6::Unread;
    return fail(olderForm ? KvtErrUnsupported : KvtErrRead);
  }
  if (header.m_nKind != kObjectKindDb || header.m_nVersion < ObjectFileHeader::kVersion)
    return fail(KvtErrUnsupported);
  KvtDbNdvHead head{};
  if (!DocReadExact(file.get(), &head, sizeof head)) return fail(KvtErrRead);
  // The size stored in the head must match the structure exactly, since the entries are used
  // straight from it below.
  if (head.nSize != static_cast<int32_t>(sizeof head)) return fail(KvtErrBadBlock);
  const _FILEPTR* e = head.entries;
  CFile* f = file.get();

  ReadFilePtrString(f, &e[kNdvTitle], DbStoredSettings(table).title, 0, 0);
  // The stored count leaves out row 0, so the directory is given count + 1 rows, or -1 when the
  // count is negative and there are no rows to check.
  if (!NdvReadFieldDirectory(table, f, 0, e[kNdvFields],
                             e[kNdvRecordsEntry].count >= 0 ? int64_t{e[kNdvRecordsEntry].count} + 1 : -1))
    return fail(KvtErrBadBlock);
  RecordStore(table).headerRecords = e[kNdvRecordsEntry].count;
  std::vector<int64_t>& offsets = RecordStore(table).window.Offsets();
  offsets.clear();
  const _FILEPTR& rec = e[kNdvRecordsEntry];
  if (rec.count >= 0) {
    // The sum is made in 64 bits and checked against the file length before the int addition
    // below, which would overflow for the largest count.
    if (!NdvRowCountFits(table, int64_t{rec.count} + 1, f->GetLength())) return fail(KvtErrBadBlock);
    const int rows = rec.count + 1;
    // Only the first field keeps a column of every row; the others hold row 0.
    for (int i = 0; i < table.GetFieldCount(); ++i)
      if (RecordStore(table).fields[static_cast<size_t>(i)]->GetValueSize() > 0 &&
          !RecordStore(table).fields[static_cast<size_t>(i)]->ReserveRows(i == 0 ? rows : 0))
        return fail(KvtErrRowsReserve);
    // A count of 100 gives 101 rows with row 0 and a capacity of 102, and the status array is
    // sized to that capacity.
    RecordStore(table).capacity = rows + 1;
    RecordStore(table).status.assign(static_cast<size_t>(RecordStore(table).capacity), 0);
    RecordStore(table).records = rec.count;
    if (NdvReadOffsetTable(f, 0, rec.offset, table.GetFieldCount(), offsets) &&
        (!NdvSeek(f, 0, offsets[0]) || !ReadColumn(table, f, 0, 0, rows)) && error)
      *error = KvtErrRead;
    std::vector<int64_t>& nulls = RecordStore(table).window.NullOffsets();
    // An offset table that cannot be read is emptied, so that LoadRecord finds no null columns
    // instead of following partial offsets.
    if (e[kNdvNulls].count <= 0 || !NdvReadOffsetTable(f, 0, e[kNdvNulls].offset, table.GetFieldCount(), nulls))
      nulls.clear();
    if (!nulls.empty())
      for (int i = 0; i < table.GetFieldCount(); ++i) {
        const KvtDbField* field = RecordStore(table).fields[static_cast<size_t>(i)].get();
        // At most 16 null bytes are read here, and never more than the field has room for.
        // LoadRecord later fetches the byte of the wanted record into element 0.
        const int n = std::min<int>(16, static_cast<int>(field->NullFlags.size()));
        if (nulls[static_cast<size_t>(i)] != 0 && n > 0 && NdvSeek(f, 0, nulls[static_cast<size_t>(i)]))
          ReadNullColumn(table, f, i, 0, n);
      }
  }
  // This vector serves the special rows and then their null bytes; the second table of offsets
  // replaces the first.
  std::vector<int64_t> special;
  if (e[kNdvSpecial].count > 0 && NdvReadOffsetTable(f, 0, e[kNdvSpecial].offset, table.GetFieldCount(), special))
    for (int i = 0; i < table.GetFieldCount(); ++i)
      if (NdvSeek(f, 0, special[static_cast<size_t>(i)]))
        ReadSpecialColumn(table, f, i, 0, kNdvSpecialRows);
  if (e[kNdvSpecialNulls].count >= 0 && e[kNdvSpecialNulls].offset > 0 &&
      NdvReadOffsetTable(f, 0, e[kNdvSpecialNulls].offset, table.GetFieldCount(), special))
    for (int i = 0; i < table.GetFieldCount(); ++i)
      if (special[static_cast<size_t>(i)] != 0 && NdvSeek(f, 0, special[static_cast<size_t>(i)]))
        ReadSpecialNullColumn(table, f, i, 0, kNdvSpecialRows);
  NdvReadDaoBlock(f, table, e[kNdvDao], 0);
  NdvReadSections(f, table, head, 0, kNdvReadAll, nullptr);
  NdvReadAdoBlock(f, table, e[kNdvAdo], 0);

  TakeNdvHead(table, head);
  table.SetModified(FALSE);
  table.SetPathName(path);
  // Row 0 now holds the file's row 0 and not a loaded record, so the first LoadRecord call must
  // not take its early return.
  RecordStore(table).window.SetRecord(KvtDbRecordWindow::kNoRecord);
  table.SetWindowReader(std::make_unique<KvtDbWindowFile>(std::move(file)));
  return 1;
}

// ---- finders: the first field's column is in memory ------------------------------------------

namespace {

// The first record whose first field, read as the number getters read it
// (`KvtDb::GetInt`, or `KvtDb::GetInt64` when wide), equals the key; the
// first field's column is in memory, so no other record is loaded.
int FindFirstFieldNumber(KvtDb& table, int64_t key, bool wide) {
  // Searches memory from row 1, since row 0 is the window's slot and may hold a copy of some
  // record. The first match ends the search, and the result is that of loading it.
  const KvtDbField* f = table.GetField(0);
  if (!f) return 0;
  for (int r = 1; r <= RecordStore(table).records; ++r) {
    const void* value = f->GetValuePtr(r);
    if (value && DbCellAsInt64(f, value, wide ? 0 : 1) == key) return table.LoadWindowRecord(r);
  }
  return 0;
}

}  // namespace

int FindWindowRecordByInt(KvtDb& table, int key) { return FindFirstFieldNumber(table, key, false); }

int FindWindowRecordByInt64(KvtDb& table, int64_t key) { return FindFirstFieldNumber(table, key, true); }

// Compares texts exactly, with regard to case, in the form ValueToText gives them. An empty key
// matches the first record whose text is empty.
int FindWindowRecordByText(KvtDb& table, const char16_t* text) {
  const KvtDbField* f = table.GetField(0);
  if (!f || !text) return 0;
  std::vector<char16_t> buffer(4096);
  for (int r = 1; r <= RecordStore(table).records; ++r) {
    // Cleared for each row so that a value which writes no text is compared as empty and not as
    // the text of the row before.
    buffer[0] = 0;
    f->ValueToText(f->GetValuePtr(r), buffer.data(), static_cast<int>(buffer.size()));
    if (std::u16string_view(buffer.data()) == text) return table.LoadWindowRecord(r);
  }
  return 0;
}
