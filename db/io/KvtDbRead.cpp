// KvtDb: reading the table file (".ndv"). Every count, length and offset
// from the file is checked against the file before rows are made or bytes
// are read; images of the older forms go to their readers.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/BlobPool.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbStoredSettings.h"
#include "db/StringPool.h"
#include "db/edit/KvtDbRecords.h"
#include "db/io/KvtDbOldV6.h"
#include "db/io/KvtDbRead.h"
#include "db/io/KvtDbFileCircle.h"
#include "db/io/KvtDbFileParts.h"
#include "doc/BlockFile.h"
#include "doc/ObjectFileHeader.h"
#include "util/HxFileBase.h"
#include "util/HxNotify.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"

// ---- columns -----------------------------------------------------------------------------

namespace {

// The cells of rows first .. first + count - 1 of the main or side column;
// null when the column does not hold them.
uint8_t* CellsFor(KvtDbField* f, int first, int count, bool special) {
  const int size = f->GetValueSize();
  if (size <= 0 || count <= 0 || first < 0 || !f->GetSlot(0)) return nullptr;
  HxRawBytes& v = special ? f->SpecialValues : f->Values;
  if (special && first + count > kNdvSpecialRows) return nullptr;
  const uint64_t end = (static_cast<uint64_t>(first) + static_cast<uint64_t>(count)) * static_cast<uint64_t>(size);
  if (end > v.size()) return nullptr;
  return v.data() + static_cast<size_t>(first) * static_cast<size_t>(size);
}

// The pool keys of a text or blob column, every cell written (0 when the
// pool cannot be made or its head is bad). The pools write the keys straight
// into the cells when they are aligned for them.
BOOL ReadKeys(CFile* file, KvtDbField* f, uint8_t* cells, int count) {
  const size_t bytes = static_cast<size_t>(count) * 4;
  std::vector<uint32_t> staged;
  uint32_t* keys = reinterpret_cast<uint32_t*>(cells);
  if (reinterpret_cast<uintptr_t>(cells) % alignof(uint32_t) != 0) {
    staged.assign(static_cast<size_t>(count), 0);
    keys = staged.data();
  }
  int got = 0;
  if (f->GetStorageType() == kFtString) {
    if (!f->Strings) f->Strings = FieldNewStringPool();
    const char* key = f->Confidential ? KvtDbProtectedColumnKey().c_str() : nullptr;
    if (f->Strings) got = f->Strings->ReadFile(file, keys, count, key);
  } else {
    if (!f->Blobs) f->Blobs = FieldNewBlobPool();
    if (f->Blobs) got = f->Blobs->ReadFile(file, keys, count);
  }
  // The pools fill every key they are given unless they give 0 (no pool, a bad head).
  if (got == 0) std::memset(keys, 0, bytes);
  if (!staged.empty()) std::memcpy(cells, staged.data(), bytes);
  return got > 0;
}

// Reads the cells of rows first .. first + count - 1. Every cell of the range
// is written, also when the column is short (cells not read are zeroed), so
// that a column reserved unset for the reader holds no stray bytes.
BOOL ReadCells(CFile* file, KvtDbField* f, int first, int count, bool special) {
  const int size = f->GetValueSize();
  if (size <= 0) return TRUE;
  uint8_t* cells = CellsFor(f, first, count, special);
  if (!cells) return FALSE;
  const int storage = f->GetStorageType();
  if (storage == kFtString || storage == kFtBlob || storage == kFtDbInDb) return ReadKeys(file, f, cells, count);
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(size);
  if (storage == kFtCircle && size == kCircleSize && !ProbeRawCells(file, std::min(count, 1024))) {
    int i = 0;
    if (static_cast<uint64_t>(count) * kCircleFileSize <= DocRemaining(file))
      while (i < count && ReadCellRecord(file, cells + static_cast<size_t>(i) * kCircleSize)) ++i;
    std::memset(cells + static_cast<size_t>(i) * kCircleSize, 0, static_cast<size_t>(count - i) * kCircleSize);
    return i == count ? TRUE : FALSE;
  }
  return DocReadExact(file, cells, bytes) ? TRUE : FALSE;  // zeroed when short
}

BOOL ReadNulls(CFile* file, KvtDbField* f, int first, int count, bool special) {
  if (!f->IsNullable() || count <= 0 || first < 0) return FALSE;
  std::vector<uint8_t>& v = special ? f->SpecialNullFlags : f->NullFlags;
  if (static_cast<uint64_t>(first) + static_cast<uint64_t>(count) > v.size()) return FALSE;
  return DocReadExact(file, v.data() + first, static_cast<uint64_t>(count)) ? TRUE : FALSE;
}

}  // namespace

BOOL ReadColumn(KvtDb& table, CFile* file, int field, int first, int count) {
  KvtDbField* f = table.GetField(field);
  return f && file ? ReadCells(file, f, first, count, false) : FALSE;
}

BOOL ReadSpecialColumn(KvtDb& table, CFile* file, int field, int first, int count) {
  KvtDbField* f = table.GetField(field);
  return f && file ? ReadCells(file, f, first, count, true) : FALSE;
}

BOOL ReadNullColumn(KvtDb& table, CFile* file, int field, int first, int count) {
  KvtDbField* f = table.GetField(field);
  return f && file ? ReadNulls(file, f, first, count, false) : FALSE;
}

BOOL ReadSpecialNullColumn(KvtDb& table, CFile* file, int field, int first, int count) {
  KvtDbField* f = table.GetField(field);
  return f && file ? ReadNulls(file, f, first, count, true) : FALSE;
}

// ---- the image ---------------------------------------------------------------------------

namespace {

// Columns of a column offset table (entries 2, 3, 21, 22) over `rows` rows.
enum class ColumnKind { Values, Special, Nulls, SpecialNulls };

// The value columns of rows `from` .. `to` - 1, reserved unset for the
// reader: whatever it has not written when it is done (or when the file layer
// throws) is zeroed, as a reserve would have zeroed it.
class UnsetRows {
public:
  UnsetRows(KvtDb& t, int from, int to) : m_t(t), m_from(from), m_to(to), m_written(static_cast<size_t>(t.GetFieldCount())) {}
  ~UnsetRows() {
    for (int i = 0; i < m_t.GetFieldCount() && m_from < m_to; ++i) {
      KvtDbField* f = m_t.GetField(i);
      const size_t size = f ? static_cast<size_t>(std::max(f->GetValueSize(), 0)) : 0;
      if (!size || (static_cast<size_t>(i) < m_written.size() && m_written[static_cast<size_t>(i)])) continue;
      const size_t start = std::min(f->Values.size(), static_cast<size_t>(m_from) * size);
      const size_t end = std::min(f->Values.size(), static_cast<size_t>(m_to) * size);
      if (start < end) std::memset(f->Values.data() + start, 0, end - start);
    }
  }
  UnsetRows(const UnsetRows&) = delete;
  UnsetRows& operator=(const UnsetRows&) = delete;
  // ReadCells wrote every cell of the field's rows 0 .. to - 1.
  void Written(int field) {
    if (field >= 0 && static_cast<size_t>(field) < m_written.size()) m_written[static_cast<size_t>(field)] = true;
  }

private:
  KvtDb& m_t;
  int m_from, m_to;
  std::vector<bool> m_written;
};

// 0 done (maybe with *incomplete set), 9 when the progress object stopped it.
// The value columns that were read whole are told to `unset`.
int ReadColumnSet(KvtDb& t, CFile* file, uint64_t base, const _FILEPTR& e, int rows, ColumnKind kind,
                  HxProgress* progress, bool* incomplete, UnsetRows* unset = nullptr) {
  std::vector<int64_t> slots;
  const int fields = t.GetFieldCount();
  if (!NdvReadOffsetTable(file, base, e.offset, fields, slots)) {
    if (fields > 0 && (kind == ColumnKind::Values || kind == ColumnKind::Special)) *incomplete = true;
    return 0;
  }
  for (int i = 0; i < fields; ++i) {
    const int64_t slot = slots[static_cast<size_t>(i)];
    const bool nulls = kind == ColumnKind::Nulls || kind == ColumnKind::SpecialNulls;
    if (nulls && slot == 0) continue;
    bool ok = NdvSeek(file, base, slot);
    if (ok) {
      switch (kind) {
        case ColumnKind::Values:
          ok = ReadColumn(t, file, i, 0, rows);
          // Every cell of a column that holds the rows is written, read or zeroed.
          if (unset && CellsFor(t.GetField(i), 0, rows, false)) unset->Written(i);
          break;
        case ColumnKind::Special:
          ok = ReadSpecialColumn(t, file, i, 0, rows);
          break;
        case ColumnKind::Nulls:
          ok = ReadNullColumn(t, file, i, 0, rows);
          break;
        case ColumnKind::SpecialNulls:
          ok = ReadSpecialNullColumn(t, file, i, 0, rows);
          break;
      }
    }
    if (!ok && kind == ColumnKind::Values) *incomplete = true;
    if (kind == ColumnKind::Values && progress && progress->Step(i + 1, fields)) return KvtErrStopped;
  }
  return 0;
}

void ReadLinkCaches(KvtDb& t, CFile* file, uint64_t base, const _FILEPTR& e) {
  const int fields = t.GetFieldCount();
  if (e.count <= 0 || fields <= 0) return;
  const uint64_t bytes = static_cast<uint64_t>(fields) * sizeof(_FILEPTR);
  if (!DocSeekBlock(file, base, e.offset, bytes)) return;
  std::vector<_FILEPTR> table(static_cast<size_t>(fields));
  if (!DocReadExact(file, table.data(), bytes)) return;
  const uint64_t rows = static_cast<uint64_t>(t.GetRecordCount()) + 1;
  for (int i = 0; i < fields; ++i) {
    const _FILEPTR& c = table[static_cast<size_t>(i)];
    if (c.count <= 0 || !DocSeekBlock(file, base, c.offset, rows * 4)) continue;
    auto index = std::make_unique<KvtDbLinkIndexArray>();
    index->entries.assign(static_cast<size_t>(std::max<int64_t>(t.GetCapacity(), static_cast<int64_t>(rows))), 0);
    if (!DocReadExact(file, index->entries.data(), rows * 4)) continue;
    KvtDbField* f = t.GetField(i);
    f->SetLinkIndex(std::move(index));
  }
}

void ReadPairs(KvtDb& t, CFile* file, uint64_t base, const _FILEPTR& e) {
  if (e.count <= 0 || !DocSeekBlock(file, base, e.offset, 0)) return;
  KvtDbPairRecord pair{};
  for (int i = 0; i < e.count && DocReadExact(file, &pair, sizeof pair); ++i)
    t.SetPairValue(static_cast<int>(pair.key >> 32), static_cast<int>(pair.key & 0xFFFFFFFF), pair.value);
}

void ReadLinkBuffer(CMemFile& buffer, CFile* file, uint64_t base, const _FILEPTR& e) {
  if (e.count <= 0 || e.length < 0 || !DocSeekBlock(file, base, e.offset, static_cast<uint64_t>(e.length))) return;
  buffer.SetLength(0);
  buffer.SeekToBegin();
  HxCopyFileData(file, &buffer, static_cast<uint64_t>(e.length));
  buffer.SetLength(static_cast<uint64_t>(e.length));
  buffer.SeekToBegin();
}

}  // namespace

BOOL ReadNdv(KvtDb& table, CFile* file, int* error, HxProgress* progress, int flags) {
  NotifyLevelGuard quiet(0);
  auto fail = [&](int code) {
    if (error) *error = code;
    return FALSE;
  };
  if (!file) return fail(KvtErrRead);
  if (error) *error = KvtErrNone;
  const uint64_t base = file->GetPosition();
  {
    ObjectFileHeader header;
    int headerError = 0;
    if (!header.Read(file, &headerError) || header.m_nKind != kObjectKindDb ||
        header.m_nVersion < ObjectFileHeader::kVersion) {
      file->Seek(static_cast<int64_t>(base), CFile::begin);
      int older = 0;
      const BOOL ok = ReadSections(table, file, &older, progress, flags);
      if (error) *error = older;  // 0, or what the older reader reports
      return ok;
    }
  }
  KvtDbNdvHead head{};
  if (!DocReadExact(file, &head, sizeof head)) return fail(KvtErrRead);
  if (head.nSize != static_cast<int32_t>(sizeof head)) return fail(KvtErrBadBlock);
  const _FILEPTR* e = head.entries;

  std::u16string title;
  ReadFilePtrString(file, &e[kNdvTitle], title, base, 0);
  const std::u16string only = table.GetKeyString(u"_@tmpdbsel@_");
  if (!only.empty() && only != title) return FALSE;
  DbStoredSettings(table).title = title;

  const bool fullRead = (flags & kNdvFlagRecords) != 0 && e[kNdvRecordsEntry].count >= 0;
  if (!NdvReadFieldDirectory(table, file, base, e[kNdvFields], fullRead ? int64_t{e[kNdvRecordsEntry].count} + 1 : -1))
    return fail(KvtErrBadBlock);
  RecordStore(table).headerRecords = e[kNdvRecordsEntry].count;
  if (progress) progress->SetText(file->GetFilePath());

  bool incomplete = false;
  const _FILEPTR& rec = e[kNdvRecordsEntry];
  if (rec.count >= 0) {
    const bool full = (flags & kNdvFlagRecords) != 0;
    if (full && !NdvRowCountFits(table, int64_t{rec.count} + 1, file->GetLength())) return fail(KvtErrBadBlock);
    const int rows = full ? rec.count + 1 : 1;
    // The cells the columns are read into are not cleared first.
    const int unsetFrom = RecordStore(table).records + 1, capacity = RecordStore(table).capacity;
    if (!ReserveForReading(table, rows)) return fail(KvtErrRowsReserve);
    UnsetRows unset(table, unsetFrom, RecordStore(table).capacity != capacity ? rows : unsetFrom);
    RecordStore(table).records = rows - 1;
    if (rec.offset > 0) {
      if (ReadColumnSet(table, file, base, rec, rows, ColumnKind::Values, full ? progress : nullptr, &incomplete,
                        &unset))
        return fail(KvtErrStopped);
      if (e[kNdvNulls].count >= 0 && e[kNdvNulls].offset > 0)
        ReadColumnSet(table, file, base, e[kNdvNulls], rows, ColumnKind::Nulls, nullptr, &incomplete);
    }
  }
  if ((flags & kNdvFlagSpecialRows) && e[kNdvSpecial].count > 0) {
    ReadColumnSet(table, file, base, e[kNdvSpecial], kNdvSpecialRows, ColumnKind::Special, nullptr, &incomplete);
    if (e[kNdvSpecialNulls].count >= 0 && e[kNdvSpecialNulls].offset > 0)
      ReadColumnSet(table, file, base, e[kNdvSpecialNulls], kNdvSpecialRows, ColumnKind::SpecialNulls, nullptr,
                    &incomplete);
  }
  NdvReadDaoBlock(file, table, e[kNdvDao], base);
  if ((flags & kNdvFlagRecords) && (flags & kNdvFlagLinkCaches)) ReadLinkCaches(table, file, base, e[kNdvCaches]);
  const std::u16string scriptBase = table.GetLastIoPath();
  NdvReadSections(file, table, head, base, flags, scriptBase.empty() ? nullptr : scriptBase.c_str());
  NdvReadAdoBlock(file, table, e[kNdvAdo], base);
  NdvReadMultiUser(file, table, e[kNdvMultiUser], base);
  ReadPairs(table, file, base, e[kNdvPairs]);
  ReadLinkBuffer(DbStoredSettings(table).linkBuffer, file, base, e[kNdvLinkBuffer]);

  TakeNdvHead(table, head);
  if (incomplete && error) *error = KvtErrRead;
  const BOOL refreshed = (flags & kNdvFlagRecords) ? NdvRefreshLinks(table, error) : TRUE;
  table.SetModified(FALSE);
  return refreshed;
}

void TakeNdvHead(KvtDb& table, const KvtDbNdvHead& head) {
  DbStoredSettings(table).lockField = head.nLockField;
  DbStoredSettings(table).lockFlags = head.nLockFlags;
  DbStoredSettings(table).linkActive = head.nLinkActive;
  DbStoredSettings(table).dispMode = head.nDispMode;
  DbStoredSettings(table).optionValue = head.nOptionValue < 1 ? 100 : head.nOptionValue;
  DbStoredSettings(table).dispOption = head.byDispOption;
}

void PutNdvHead(const KvtDb& table, KvtDbNdvHead& head) {
  head.nLockField = DbStoredSettings(table).lockField;
  head.nDispMode = DbStoredSettings(table).dispMode;
  head.nLockFlags = DbStoredSettings(table).lockFlags;
  head.nLinkActive = DbStoredSettings(table).linkActive;
  head.nOptionValue = DbStoredSettings(table).optionValue;
  head.byDispOption = static_cast<uint8_t>(DbStoredSettings(table).dispOption);
}

BOOL ReadBinary(KvtDb& table, CFile* file, int* error, HxProgress* progress) {
  NotifyLevelGuard quiet(0);
  return ReadNdv(table, file, error, progress, kNdvReadAll);
}
