// KvtDb: writing the table file (".ndv"): the object file header, the table
// head, the field directory, the value and null-byte columns, the link
// blocks and the document's sections, each placed through its head entry.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "db/BlobPool.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbStoredSettings.h"
#include "db/StringPool.h"
#include "db/io/KvtDbFileCircle.h"
#include "db/io/KvtDbFileParts.h"
#include "db/io/KvtDbFile.h"
#include "db/io/KvtDbRead.h"
#include "db/link/KvtDbBulkLink.h"
#include "db/search/DbSearchCore.h"
#include "doc/BlockFile.h"
#include "doc/KvtAccess.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeader.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"

namespace {

thread_local std::optional<int64_t> t_pinnedTime;

uint64_t Here(CFile* file, uint64_t base) { return file->GetPosition() - base; }

// Writes a placeholder of `bytes` zero bytes; the position where it starts.
uint64_t Placeholder(CFile* file, size_t bytes) {
  const uint64_t at = file->GetPosition();
  std::vector<uint8_t> zero(bytes, 0);
  if (!zero.empty()) file->Write(zero.data(), static_cast<unsigned>(zero.size()));
  return at;
}

// Writes `bytes` at `at` and returns to the end of the file.
void Rewrite(CFile* file, uint64_t at, const void* data, size_t bytes) {
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(at), CFile::begin);
  if (bytes) file->Write(data, static_cast<unsigned>(bytes));
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

void WriteBytes(CFile* file, const void* data, uint64_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const unsigned piece = bytes > 0x40000000u ? 0x40000000u : static_cast<unsigned>(bytes);
    file->Write(p, piece);
    p += piece;
    bytes -= piece;
  }
}

}  // namespace

void KvtDbPinWriteTime(std::optional<int64_t> seconds) { t_pinnedTime = seconds; }
std::optional<int64_t> KvtDbPinnedWriteTime() { return t_pinnedTime; }

// ---- columns -----------------------------------------------------------------------------

namespace {

// The cells of rows first .. first + count - 1 of the main (special false) or
// side column, null when the column does not hold them.
const uint8_t* Cells(const KvtDbField* f, int first, int count, bool special) {
  const int size = f->GetValueSize();
  if (size <= 0 || count <= 0 || first < 0) return nullptr;
  const HxRawBytes& v = special ? f->SpecialValues : f->Values;
  const uint64_t end = (static_cast<uint64_t>(first) + static_cast<uint64_t>(count)) * static_cast<uint64_t>(size);
  if (end > v.size()) return nullptr;
  return v.data() + static_cast<size_t>(first) * static_cast<size_t>(size);
}

BOOL WriteCells(CFile* file, const KvtDbField* f, int first, int count, bool special) {
  const int size = f->GetValueSize();
  if (size <= 0) return TRUE;
  const uint8_t* cells = Cells(f, first, count, special);
  if (!cells) return FALSE;
  const int storage = f->GetStorageType();
  std::vector<uint32_t> keys(static_cast<size_t>(count));
  if (storage == kFtString || storage == kFtBlob || storage == kFtDbInDb)
    std::memcpy(keys.data(), cells, keys.size() * 4);
  if (storage == kFtString) return f->Strings ? f->Strings->WriteFile(file, keys.data(), count, nullptr) : FALSE;
  if (storage == kFtBlob || storage == kFtDbInDb) return f->Blobs ? f->Blobs->WriteFile(file, keys.data(), count) : FALSE;
  if (storage == kFtCircle && size == kCircleSize) {
    for (int i = 0; i < count; ++i)
      if (!WriteCellRecord(file, cells + static_cast<size_t>(i) * kCircleSize)) return FALSE;
    return TRUE;
  }
  WriteBytes(file, cells, static_cast<uint64_t>(count) * static_cast<uint64_t>(size));
  return TRUE;
}

BOOL WriteNulls(CFile* file, const KvtDbField* f, int first, int count, bool special) {
  if (!f->IsNullable() || count <= 0 || first < 0) return FALSE;
  const std::vector<uint8_t>& v = special ? f->SpecialNullFlags : f->NullFlags;
  if (static_cast<uint64_t>(first) + static_cast<uint64_t>(count) > v.size()) return FALSE;
  WriteBytes(file, v.data() + first, static_cast<uint64_t>(count));
  return TRUE;
}

}  // namespace

BOOL WriteColumn(KvtDb& table, CFile* file, int field, int first, int count) {
  const KvtDbField* f = table.GetField(field);
  return f && file ? WriteCells(file, f, first, count, false) : FALSE;
}

BOOL WriteSpecialColumn(KvtDb& table, CFile* file, int field, int first, int count) {
  const KvtDbField* f = table.GetField(field);
  return f && file ? WriteCells(file, f, first, count, true) : FALSE;
}

BOOL WriteNullColumn(KvtDb& table, CFile* file, int field, int first, int count) {
  const KvtDbField* f = table.GetField(field);
  return f && file ? WriteNulls(file, f, first, count, false) : FALSE;
}

BOOL WriteSpecialNullColumn(KvtDb& table, CFile* file, int field, int first, int count) {
  const KvtDbField* f = table.GetField(field);
  return f && file ? WriteNulls(file, f, first, count, true) : FALSE;
}

// ---- the image ---------------------------------------------------------------------------

namespace {

enum class ColumnKind { Values, Special, Nulls, SpecialNulls };

// An offset table of one int64 per field and the columns after it; the
// entry covers both. Null-byte columns of fields without null bytes get slot 0.
// False when the progress object asked to stop.
bool WriteColumnSet(KvtDb& t, CFile* file, uint64_t base, _FILEPTR* entry, int count, int rows, ColumnKind kind,
                    HxProgress* progress) {
  const int fields = t.GetFieldCount();
  entry->count = count;
  entry->offset = static_cast<int64_t>(Here(file, base));
  std::vector<int64_t> slots(static_cast<size_t>(fields), 0);
  const uint64_t at = Placeholder(file, slots.size() * 8);
  for (int i = 0; i < fields; ++i) {
    if (progress && progress->Step(i, fields)) return false;
    slots[static_cast<size_t>(i)] = static_cast<int64_t>(Here(file, base));
    switch (kind) {
      case ColumnKind::Values:
        WriteColumn(t, file, i, 0, rows);
        break;
      case ColumnKind::Special:
        WriteSpecialColumn(t, file, i, 0, rows);
        break;
      case ColumnKind::Nulls:
        if (!WriteNullColumn(t, file, i, 0, rows)) slots[static_cast<size_t>(i)] = 0;
        break;
      case ColumnKind::SpecialNulls:
        if (!WriteSpecialNullColumn(t, file, i, 0, rows)) slots[static_cast<size_t>(i)] = 0;
        break;
    }
  }
  Rewrite(file, at, slots.data(), slots.size() * 8);
  entry->length = static_cast<int64_t>(Here(file, base)) - entry->offset;
  return true;
}

void WriteFieldDirectory(KvtDb& t, CFile* file, uint64_t base, _FILEPTR* entry) {
  const int fields = t.GetFieldCount();
  if (fields <= 0) return;
  entry->count = fields;
  entry->offset = static_cast<int64_t>(Here(file, base));
  std::vector<_FILEPTR> table(static_cast<size_t>(fields));
  const uint64_t at = Placeholder(file, table.size() * sizeof(_FILEPTR));
  for (int i = 0; i < fields; ++i) {
    _FILEPTR& e = table[static_cast<size_t>(i)];
    e = {};
    e.count = 1;
    e.offset = static_cast<int64_t>(Here(file, base));
    t.GetField(i)->WriteBlock(file);
    e.length = static_cast<int64_t>(Here(file, base)) - e.offset;
  }
  Rewrite(file, at, table.data(), table.size() * sizeof(_FILEPTR));
  entry->length = static_cast<int64_t>(Here(file, base)) - entry->offset;
}

void WriteLinkCaches(KvtDb& t, CFile* file, uint64_t base, _FILEPTR* entry, int rows) {
  const int fields = t.GetFieldCount();
  entry->offset = static_cast<int64_t>(Here(file, base));
  std::vector<_FILEPTR> table(static_cast<size_t>(fields));
  const uint64_t at = Placeholder(file, table.size() * sizeof(_FILEPTR));
  for (int i = 0; i < fields; ++i) {
    const KvtDbField* f = t.GetField(i);
    const auto* index = dynamic_cast<const KvtDbLinkIndexArray*>(f->Link.LinkIndex.get());
    if (!f->Link.Status || !index) continue;
    std::vector<int32_t> cache(static_cast<size_t>(rows), 0);
    std::copy_n(index->entries.begin(), std::min(cache.size(), index->entries.size()), cache.begin());
    WriteFilePtrBlock(file, &table[static_cast<size_t>(i)], cache.data(), 4, rows, base, 0);
    ++entry->count;
  }
  Rewrite(file, at, table.data(), table.size() * sizeof(_FILEPTR));
  entry->length = static_cast<int64_t>(Here(file, base)) - entry->offset;
}

// A section writer that places itself at the position: the entry gets count
// 1 and the bytes written.
template <typename Write>
void WriteAt(CFile* file, uint64_t base, _FILEPTR* entry, Write write) {
  const int64_t offset = static_cast<int64_t>(Here(file, base));
  if (!write()) return;
  entry->count = 1;
  entry->offset = offset;
  entry->length = static_cast<int64_t>(Here(file, base)) - offset;
}

}  // namespace

BOOL WriteNdv(KvtDb& dbTable, CFile* file, int* error, HxProgress* progress, unsigned flags) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return FALSE;
  };
  if (!file) return fail(KvtErrWriteTable);
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeader header(kObjectKindDb);
    if (t_pinnedTime) header.PinWriteTime(*t_pinnedTime);
    if (!header.Write(file)) return fail(KvtErrWriteTable);

    KvtDbNdvHead head{};
    head.nSize = sizeof head;
    const uint64_t headAt = file->GetPosition();
    file->Write(&head, sizeof head);
    _FILEPTR* e = head.entries;

    WriteFilePtrString(file, &e[kNdvTitle], DbStoredSettings(dbTable).title, base, 0);
    WriteFieldDirectory(dbTable, file, base, &e[kNdvFields]);

    int n = (flags & kNdvFlagRowZeroOnly) ? 0 : RecordStore(dbTable).records;
    if (NdvDaoDefined(dbTable)) {
      NdvWriteDaoBlock(file, dbTable, &e[kNdvDao], base);
      if (DbStoredSettings(dbTable).linkActive) n = 0;
    }
    if (NdvAdoDefined(dbTable)) {
      NdvWriteAdoBlock(file, dbTable, &e[kNdvAdo], base);
      if (DbStoredSettings(dbTable).linkActive) n = 0;
    }

    if (progress) progress->SetText(file->GetFilePath());
    if ((flags & kNdvFlagRecords) && RecordStore(dbTable).capacity > 0) {
      if (!WriteColumnSet(dbTable, file, base, &e[kNdvRecordsEntry], n, n + 1, ColumnKind::Values, progress) ||
          !WriteColumnSet(dbTable, file, base, &e[kNdvNulls], n, n + 1, ColumnKind::Nulls, progress))
        return fail(KvtErrStopped);
    }
    if (flags & kNdvFlagSpecialRows) {
      WriteColumnSet(dbTable, file, base, &e[kNdvSpecial], kNdvSpecialRows, kNdvSpecialRows, ColumnKind::Special,
                     nullptr);
      WriteColumnSet(dbTable, file, base, &e[kNdvSpecialNulls], kNdvSpecialRows, kNdvSpecialRows,
                     ColumnKind::SpecialNulls, nullptr);
    }
    if ((flags & kNdvFlagRecords) && RecordStore(dbTable).capacity > 0)
      WriteLinkCaches(dbTable, file, base, &e[kNdvCaches], n + 1);
    if ((flags & kNdvFlagSelection) && !(flags & kNdvFlagRowZeroOnly) && !RecordStore(dbTable).selection.IsEmpty())
      WriteFilePtrBlock(file, &e[kNdvSelect], dbTable.Selection().data(), 4, dbTable.GetSelectedCount(), base, 0);
    if ((flags & kNdvFlagSearch) && DbStoredSettings(dbTable).search)
      WriteAt(file, base, &e[kNdvSearchEntry], [&] { return DbStoredSettings(dbTable).search->SaveToFile(*file); });
    if (flags & kNdvFlagStores) {
      std::as_const(dbTable).ValueStores().Blobs().WriteBlobSection(file, &e[kNdvBlobs], base);
      std::as_const(dbTable).ValueStores().NamedBlobs().WriteNamedBlobSection(file, &e[kNdvNamedBlobs], base);
    }
    KvtDbFontRecord font = NdvFontRecord(dbTable);
    WriteFilePtrBlock(file, &e[kNdvFont], &font, sizeof font, 1, base, 0);
    if (flags & kNdvFlagScript)
      WriteAt(file, base, &e[kNdvScriptEntry], [&] { return dbTable.Script().WriteScriptSection(file); });
    std::as_const(dbTable).KeyList().WriteKeyListSection(file, &e[kNdvKeyList], base);
    if (!std::as_const(dbTable).KeyList().GetKeyTextAll().empty())
      WriteFilePtrString(file, &e[kNdvKeyText], std::as_const(dbTable).KeyList().GetKeyTextAll(), base, 0);
    std::as_const(dbTable).XmlStore().WriteXmlObjectSection(file, &e[kNdvXml], base);
    if (flags & kNdvFlagStores) std::as_const(dbTable).ValueStores().Strings().WriteStringMapSection(file, &e[kNdvStringMap], base);
    KvtWriteAccessSection(dbTable, file, &e[kNdvAccess], base);
    if (RecordStore(dbTable).multiUser.HasStates()) NdvWriteMultiUser(file, dbTable, &e[kNdvMultiUser], base);
    if (!DbStoredSettings(dbTable).pairs.empty()) {
      std::vector<KvtDbPairRecord> pairs;
      pairs.reserve(DbStoredSettings(dbTable).pairs.size());
      for (const auto& [key, value] : DbStoredSettings(dbTable).pairs) pairs.push_back({key, value, 0});
      WriteFilePtrBlock(file, &e[kNdvPairs], pairs.data(), sizeof(KvtDbPairRecord), static_cast<int>(pairs.size()),
                        base, 0);
    }
    if (DbStoredSettings(dbTable).linkBuffer.GetLength() > 0) {
      const uint64_t length = DbStoredSettings(dbTable).linkBuffer.GetLength();
      e[kNdvLinkBuffer] = {1, 0, static_cast<int64_t>(length), static_cast<int64_t>(Here(file, base))};
      // Written from the buffer's bytes: the buffer's position is not moved.
      const BYTE* bytes = DbStoredSettings(dbTable).linkBuffer.GetBufferPtr();
      if (!bytes) return fail(KvtErrWriteTable);
      WriteBytes(file, bytes, length);
    }

    PutNdvHead(dbTable, head);
    Rewrite(file, headAt, &head, sizeof head);
  } catch (const CFileException&) {
    return fail(KvtErrWriteTable);
  } catch (const CMemoryException&) {
    return fail(KvtErrWriteTable);
  }
  if (flags & kNdvFlagAside) return TRUE;
  dbTable.SetModified(FALSE);
  // The outside table takes the rows after the file has them; a failure is
  // reported while the file stays written. Images in memory (duplicates,
  // embedded copies) write nothing outside.
  if (!dynamic_cast<CMemFile*>(file) && DbStoredSettings(dbTable).linkActive && NdvAdoDefined(dbTable) &&
      RecordStore(dbTable).records > 0 &&
      DbStoredSettings(dbTable).adoLink.Connect.find(u"{SQL Server}") != std::u16string::npos &&
      (DbStoredSettings(dbTable).adoLink.Value & 2)) {
    std::u16string message;
    if (!BulkUpdate(dbTable, &message) && error) *error = KvtErrDbBulkUpdate;
  }
  return TRUE;
}

BOOL WriteBinary(KvtDb& table, CFile* file, int* error, HxProgress* progress) {
  return WriteNdv(table, file, error, progress, kNdvWriteAll);
}
